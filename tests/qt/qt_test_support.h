// Helpers of the Qt tests: one offscreen QApplication per test program and event pumping.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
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
// until it has closed. An answer may do nothing the first time (a dialog that ignores its
// first accept); `act` returns false when the widget is not ready for it yet. A widget still
// open and on top `giveUpMs` after its answer ignores it: it is rejected, so that the test
// goes on and fails (done() stays false) instead of hanging. The timer belongs to the
// caller's scope.
template <class W>
class WhenModal {
 public:
  explicit WhenModal(std::function<bool(W*)> act, int giveUpMs = GIVE_UP_MS)
      : act_(std::move(act)), giveUpMs_(giveUpMs) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(10);
  }
  static constexpr int GIVE_UP_MS = 10000;

  // True once a widget has been answered and has closed since (hidden or destroyed), by the
  // answer and not by this helper giving up on it.
  bool done() const { return answered_ && !gaveUp_ && Closed(); }
  // True when the answered widget ignored its answer for `giveUpMs` and was rejected.
  bool gaveUp() const { return gaveUp_; }
  // How many times `act` has been called (retries included).
  int tries() const { return tries_; }

 private:
  bool Closed() const { return target_.isNull() || !target_->isVisible(); }

  void Tick() {
    if (answered_ && Closed()) {
      timer_.stop();
      return;
    }
    auto* top = qobject_cast<W*>(QApplication::activeModalWidget());
    if (top == nullptr) return;
    // Once answered, only that widget is acted on again, and only while it is on top
    // (a box it opened itself waits above it).
    if (answered_ && top != target_.data()) return;
    if (answered_ && sinceAnswer_.elapsed() > giveUpMs_) {
      gaveUp_ = true;
      if (auto* dialog = qobject_cast<QDialog*>(top))
        dialog->reject();
      else
        top->close();
      return;
    }
    ++tries_;
    if (act_(top) && !answered_) {
      answered_ = true;
      target_ = top;
      sinceAnswer_.start();
    }
  }

  std::function<bool(W*)> act_;
  const int giveUpMs_;
  QTimer timer_;
  QPointer<W> target_;
  QElapsedTimer sinceAnswer_;
  bool answered_ = false;
  bool gaveUp_ = false;
  int tries_ = 0;
};

// Puts `name` in a file chooser's name field, as typing it there does, whether or not the
// field has the keyboard focus. (QFileDialog::selectFile leaves the field as it is while the
// field has the focus, which a shown chooser soon has; an accept then finds no name.) False
// when the chooser has no name field.
inline bool EnterFileName(QFileDialog* chooser, const QString& name) {
  auto* field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (field == nullptr) return false;
  field->setText(name);
  return true;
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~PaintCounter() override { widget_->removeEventFilter(this); }
  int count() const { return count_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

 private:
  QWidget* widget_;
  int count_ = 0;
};

}  // namespace vm::test
