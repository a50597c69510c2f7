// Helpers of the Qt tests: one offscreen QApplication per test program and event pumping.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace vm::test {

// The application of the test program, made on first use (the calling thread becomes the
// user-interface thread). Offscreen unless the environment asks for a platform. It is never
// destroyed: at process exit Qt's own thread storage may already be gone.
inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "vellomap-qt-test";
  static char* argv[] = {name, nullptr};
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return *app;
}

// Processes events until `done` holds; false after `timeoutMs` without it.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Processes the events that are waiting now, deferred deletions included.
inline void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the next modal widget of type W: calls `act` with it as soon as it is the top modal
// widget, then again on every tick (10 ms) while that same widget is still open and on top,
// until it has closed. An answer may do nothing the first time (a file dialog whose
// selection races its file-system model ignores an accept); `act` returns false when the
// widget is not ready for it yet. The timer belongs to the caller's scope.
template <class W>
class WhenModal {
 public:
  explicit WhenModal(std::function<bool(W*)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(10);
  }
  // True once a widget has been answered and has closed since (hidden or destroyed).
  bool done() const { return answered_ && (target_.isNull() || !target_->isVisible()); }
  // How many times `act` has been called (retries included).
  int tries() const { return tries_; }

 private:
  void Tick() {
    if (done()) {
      timer_.stop();
      return;
    }
    auto* top = qobject_cast<W*>(QApplication::activeModalWidget());
    if (top == nullptr) return;
    // Once answered, only that widget is acted on again, and only while it is on top
    // (a box it opened itself waits above it).
    if (answered_ && top != target_.data()) return;
    ++tries_;
    if (act_(top) && !answered_) {
      answered_ = true;
      target_ = top;
    }
  }

  std::function<bool(W*)> act_;
  QTimer timer_;
  QPointer<W> target_;
  bool answered_ = false;
  int tries_ = 0;
};

}  // namespace vm::test
