// The progress box: a modal dialog with a line of text, a bar and a "Cancel" button, shown
// while a task runs on a thread of its own.
//
// The task never touches a widget: what it shows goes into a small shared record under its
// own lock, and a timer of the user-interface thread copies it into the box every
// PROGRESS_POLL_MS. "Cancel", Escape and the close box only raise the record's cancel flag,
// which the task reads; the box closes once the task has returned, so the user-interface
// thread joins a thread that has already ended.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "platform/qt/map_window.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_ui.h"

namespace vm {

namespace {

// How often the box looks at what the task has shown, and whether it has ended.
constexpr int PROGRESS_POLL_MS = 30;

// Shared by the task's thread (writes text and percent, reads cancelled, sets done) and the
// user-interface thread (reads text and percent, sets cancelled, reads done).
struct ProgressShared {
  std::mutex mutex;  // guards text, percent and changed
  std::u16string text;
  int percent = 0;
  bool changed = false;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
};

class SharedReport final : public ProgressReport {
 public:
  explicit SharedReport(ProgressShared& shared) : shared_(shared) {}
  void Show(const WChar* text, int percent) override {
    std::lock_guard lock(shared_.mutex);
    shared_.text = text ? std::u16string(text) : std::u16string();
    shared_.percent = std::clamp(percent, 0, 100);
    shared_.changed = true;
  }
  bool Cancelled() override { return shared_.cancelled.load(); }

 private:
  ProgressShared& shared_;
};

// Escape and the close box arrive as reject(): they cancel the task instead of closing the
// box, which waits for the task to return.
class ProgressDialog final : public QDialog {
 public:
  ProgressDialog(QWidget* over, ProgressShared& shared) : QDialog(over), shared_(shared) {}
  void reject() override { Cancel(); }
  void Cancel() {
    shared_.cancelled.store(true);
    if (cancelButton) cancelButton->setEnabled(false);
  }
  QPushButton* cancelButton = nullptr;

 private:
  ProgressShared& shared_;
};

}  // namespace

bool QtUi::RunWithProgress(const WChar* caption, ProgressTask task) {
  if (!IsUiThread()) return CallOnUi([&] { return RunWithProgress(caption, task); }, false);
  ProgressShared shared;
  SharedReport report(shared);

  ProgressDialog box(window_, shared);
  box.setWindowTitle(QStringOf(caption));
  box.setModal(true);
  auto* layout = new QVBoxLayout(&box);
  auto* text = new QLabel(&box);
  text->setWordWrap(true);
  text->setMinimumWidth(280);
  auto* bar = new QProgressBar(&box);
  bar->setRange(0, 100);
  bar->setValue(0);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &box);
  cancel->setProperty("vellomapProgressCancel", true);
  box.cancelButton = cancel;
  layout->addWidget(text);
  layout->addWidget(bar);
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
  QObject::connect(cancel, &QPushButton::clicked, &box, [&box] { box.Cancel(); });

  QTimer poll;
  poll.setInterval(PROGRESS_POLL_MS);
  QObject::connect(&poll, &QTimer::timeout, &box, [&] {
    {
      std::lock_guard lock(shared.mutex);
      if (shared.changed) {
        text->setText(QStringOf(shared.text.c_str()));
        bar->setValue(shared.percent);
        shared.changed = false;
      }
    }
    if (shared.done.load()) box.done(QDialog::Accepted);
  });

  std::thread worker([&] {
    if (task) task(report);
    shared.done.store(true);
  });
  poll.start();
  box.exec();
  poll.stop();
  // The box closes by itself only for a task that has returned; closed otherwise (the
  // program ending under it), it asks the task to end before the thread is joined.
  if (!shared.done.load()) shared.cancelled.store(true);
  worker.join();
  return !shared.cancelled.load();
}

}  // namespace vm
