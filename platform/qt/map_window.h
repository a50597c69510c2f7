// The main window: the whole client area shows the framebuffer, the menu bar lies over its
// bottom strip. Stylus, wheel, pinch, keys, size changes and the close box become window
// messages; F11 and a double-click on the menu bar's free area switch full screen.
//
// Window pixels are device pixels: at a device pixel ratio of 2 the map area of a window
// 480 wide is 960 window pixels wide, so that 100 % shows one picture pixel per screen pixel.
// Qt's positions (device-independent) are multiplied by the ratio on their way in.
#pragma once

#include <QtWidgets/QWidget>

namespace vm {

class QtUi;

class MapWindow final : public QWidget {
 public:
  explicit MapWindow(QtUi& ui);
  // Puts `bar` over the bottom strip of the client area.
  void SetMenuBar(QWidget* bar);
  // Full screen on when off, off when on (back to the place and size it had before).
  void ToggleFullScreen();
  // Full screen, going back to `normal` (the client area's place and size) when it ends.
  void ShowFullScreenFrom(const QRect& normal);
  // The client area's place and size out of full screen.
  QRect NormalPlace() const;
  // The window pixel (device pixel) at Qt position `position`.
  QPoint WindowPixel(QPointF position) const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void PlaceMenuBar();
  // A pinch's scale since its start (or its last step) grown by `factor` at Qt position
  // `centre`: one zoom step each time it doubles or halves.
  void Pinched(double factor, QPointF centre);
  // Sends `steps` zoom steps (in positive, out negative) about Qt position `at`.
  void SendZoomSteps(int steps, QPointF at);

  QtUi& ui_;
  QWidget* bar_ = nullptr;
  int wheelRest_ = 0;        // wheel turn not yet worth a step (eighths of a degree)
  double pinchScale_ = 1.0;  // scale of the pinch under way since its last step
  QRect normal_;             // where full screen goes back to
  bool pinching_ = false;    // two fingers on the touch screen: the first one drags nothing
};

}  // namespace vm
