// Helpers of the Qt tests: one offscreen QApplication per test program and event pumping.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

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

// Calls `act` with the top modal widget of type W as soon as one shows, every 10 ms, until
// it returns true. The timer belongs to the caller's scope.
template <class W>
class WhenModal {
 public:
  explicit WhenModal(std::function<bool(W*)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (done_) return;
      if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) done_ = act_(w);
    });
    timer_.start(10);
  }
  bool done() const { return done_; }

 private:
  std::function<bool(W*)> act_;
  QTimer timer_;
  bool done_ = false;
};

}  // namespace vm::test
