// The main window: the whole client area shows the framebuffer, the menu bar lies over its
// bottom strip. Stylus, keys, size changes and the close box become window messages.
#pragma once

#include <QtWidgets/QWidget>

namespace vm {

class QtUi;

class MapWindow final : public QWidget {
 public:
  explicit MapWindow(QtUi& ui);
  // Puts `bar` over the bottom strip of the client area.
  void SetMenuBar(QWidget* bar);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void PlaceMenuBar();

  QtUi& ui_;
  QWidget* bar_ = nullptr;
};

}  // namespace vm
