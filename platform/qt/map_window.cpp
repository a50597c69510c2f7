#include "platform/qt/map_window.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include "platform/qt/qt_ui.h"

namespace vm {

namespace {

// Stylus positions travel as 16-bit signed numbers.
int Clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

intptr_t StylusParam(const QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  return MakeStylusParam(Clamp16(p.x()), Clamp16(p.y()));
}

// The key state that mouse messages carry: the left button is down.
constexpr uintptr_t MK_LBUTTON = 0x0001;

}  // namespace

MapWindow::MapWindow(QtUi& ui) : ui_(ui) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // the framebuffer covers every pixel
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);  // a map definition or a picture dropped from a file manager
}

void MapWindow::SetMenuBar(QWidget* bar) {
  bar_ = bar;
  PlaceMenuBar();
  bar_->show();
}

void MapWindow::PlaceMenuBar() {
  if (bar_) bar_->setGeometry(0, height() - QtUi::MENU_BAR_HEIGHT, width(), QtUi::MENU_BAR_HEIGHT);
}

void MapWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  ui_.WindowPainted(painter, event->rect());
}

void MapWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceMenuBar();
  ui_.WindowResized(width(), height());
}

void MapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ui_.InvalidateWindow();
}

void MapWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  MainWindowProc(WM_LBUTTONDOWN, MK_LBUTTON, StylusParam(event));
}

void MapWindow::mouseMoveEvent(QMouseEvent* event) {
  // Without mouse tracking, moves arrive only while a button is held.
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  MainWindowProc(WM_MOUSEMOVE, MK_LBUTTON, StylusParam(event));
}

void MapWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  MainWindowProc(WM_LBUTTONUP, 0, StylusParam(event));
}

void MapWindow::keyPressEvent(QKeyEvent* event) {
  uintptr_t key = 0;
  switch (event->key()) {
    case Qt::Key_Left:
      key = VK_LEFT;
      break;
    case Qt::Key_Up:
      key = VK_UP;
      break;
    case Qt::Key_Right:
      key = VK_RIGHT;
      break;
    case Qt::Key_Down:
      key = VK_DOWN;
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  MainWindowProc(WM_KEYDOWN, key, 0);
}

void MapWindow::closeEvent(QCloseEvent* event) {
  // The window is not closed by Qt: the shutdown destroys it (and ends the program).
  event->ignore();
  ui_.WindowCloseRequested();
}

namespace {

// The first local file among what is dragged; empty when there is none.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

void MapWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MapWindow::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  const QByteArray path = file.toUtf8();
  MainWindowProc(WM_DROPFILES, 0, reinterpret_cast<intptr_t>(path.constData()));
}

}  // namespace vm
