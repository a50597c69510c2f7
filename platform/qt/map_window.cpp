#include "platform/qt/map_window.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPointingDevice>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QGestureEvent>
#include <QtWidgets/QPinchGesture>
#include <cmath>

#include "platform/qt/qt_ui.h"

namespace vm {

namespace {

// Stylus positions travel as 16-bit signed numbers.
int Clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

intptr_t StylusParam(QPoint p) { return MakeStylusParam(Clamp16(p.x()), Clamp16(p.y())); }

// The key state that mouse messages carry: the left button is down.
constexpr uintptr_t MK_LBUTTON = 0x0001;

// Wheel turn of one notch (eighths of a degree, as Qt counts): one zoom step.
constexpr int WHEEL_NOTCH = 120;
// A pinch whose fingers have spread to this factor since the last step makes the next step in
// (its inverse the next step out): half-way, in ratio, between two zoom steps.
const double PINCH_STEP = std::sqrt(2.0);

// The virtual key of a Qt key the shell knows; 0 for the others.
uintptr_t VirtualKey(int key) {
  switch (key) {
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_F1:
      return VK_F1;
    case Qt::Key_Plus:
    case Qt::Key_Equal:  // the plus key without Shift
      return 0xBB;
    case Qt::Key_Minus:
      return 0xBD;
    default:
      if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<uintptr_t>('A' + (key - Qt::Key_A));
      return 0;
  }
}

}  // namespace

MapWindow::MapWindow(QtUi& ui) : ui_(ui) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // the framebuffer covers every pixel
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);           // a map definition or a picture dropped from a file manager
  grabGesture(Qt::PinchGesture);  // two fingers on a touch screen
}

void MapWindow::SetMenuBar(QWidget* bar) {
  bar_ = bar;
  bar_->installEventFilter(this);  // a double-click on its free area
  PlaceMenuBar();
  bar_->show();
}

void MapWindow::ToggleFullScreen() {
  if (!isFullScreen()) {
    ShowFullScreenFrom(geometry());
    return;
  }
  showNormal();
  // Not every window system puts the window back by itself.
  if (normal_.isValid()) setGeometry(normal_);
}

void MapWindow::ShowFullScreenFrom(const QRect& normal) {
  normal_ = normal;
  showFullScreen();
}

QRect MapWindow::NormalPlace() const {
  return isFullScreen() && normal_.isValid() ? normal_ : geometry();
}

QPoint MapWindow::WindowPixel(QPointF position) const {
  const qreal ratio = devicePixelRatioF();
  return QPoint(static_cast<int>(std::floor(position.x() * ratio)),
                static_cast<int>(std::floor(position.y() * ratio)));
}

bool MapWindow::eventFilter(QObject* watched, QEvent* event) {
  // The bar's buttons take their own clicks: what reaches the bar is its free area.
  if (watched == bar_ && event->type() == QEvent::MouseButtonDblClick) {
    ToggleFullScreen();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool MapWindow::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    // A touchpad's pinch: its value is the growth of the scale since the last event.
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      Pinched(1.0 + gesture->value(), gesture->position());
      return true;
    }
    if (gesture->gestureType() == Qt::BeginNativeGesture) pinchScale_ = 1.0;
  }
  if (event->type() == QEvent::Gesture) {
    // A touch screen's pinch: its scale factor is the growth since the last update.
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
      gestures->accept(pinch);
      if (pinch->state() == Qt::GestureStarted) pinchScale_ = 1.0;
      pinching_ = pinch->state() == Qt::GestureStarted || pinch->state() == Qt::GestureUpdated;
      if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
        Pinched(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
      return true;
    }
  }
  return QWidget::event(event);
}

void MapWindow::Pinched(double factor, QPointF centre) {
  if (!(factor > 0.0)) return;
  pinchScale_ *= factor;
  int steps = 0;
  while (pinchScale_ >= PINCH_STEP) {
    pinchScale_ /= 2.0;
    ++steps;
  }
  while (pinchScale_ <= 1.0 / PINCH_STEP) {
    pinchScale_ *= 2.0;
    --steps;
  }
  SendZoomSteps(steps, centre);
}

void MapWindow::SendZoomSteps(int steps, QPointF at) {
  if (steps == 0) return;
  const uintptr_t distance = static_cast<uint16_t>(static_cast<int16_t>(steps * WHEEL_DELTA));
  MainWindowProc(WM_MOUSEWHEEL, distance << 16, StylusParam(WindowPixel(at)));
}

void MapWindow::wheelEvent(QWheelEvent* event) {
  // Fine-grained wheels and touchpads send parts of a notch: they add up to whole steps.
  wheelRest_ += event->angleDelta().y();
  const int steps = wheelRest_ / WHEEL_NOTCH;
  wheelRest_ -= steps * WHEEL_NOTCH;
  event->accept();
  SendZoomSteps(steps, event->position());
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
  MainWindowProc(WM_LBUTTONDOWN, MK_LBUTTON, StylusParam(WindowPixel(event->position())));
}

void MapWindow::mouseMoveEvent(QMouseEvent* event) {
  // Without mouse tracking, moves arrive only while a button is held.
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  // The moves Qt makes of the first finger of a pinch are no drag.
  if (pinching_ && event->pointingDevice() != nullptr &&
      event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen)
    return;
  MainWindowProc(WM_MOUSEMOVE, MK_LBUTTON, StylusParam(WindowPixel(event->position())));
}

void MapWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  MainWindowProc(WM_LBUTTONUP, 0, StylusParam(WindowPixel(event->position())));
}

void MapWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier) {
    ToggleFullScreen();
    return;
  }
  const uintptr_t key = VirtualKey(event->key());
  // Alt and Meta combinations are the desktop's, but for the arrow keys, which scroll the map
  // with any modifier.
  const bool arrow = key >= VK_LEFT && key <= VK_DOWN;
  if (key == 0 || (!arrow && (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))))
    return QWidget::keyPressEvent(event);
  const intptr_t modifiers = (event->modifiers() & Qt::ControlModifier) ? KEY_CONTROL : 0;
  MainWindowProc(WM_KEYDOWN, key, modifiers);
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
