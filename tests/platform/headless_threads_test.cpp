// The headless backend across threads: message boxes handed to the user-interface thread,
// drawing, menu and dialog updates from workers. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/headless/headless_ui.h"
#include "platform/threads.h"
#include "tests/platform/headless_test_window.h"

namespace vm {
namespace {

// Checks what the backend does when threads other than the one that built HeadlessUi call into it.
// Each test creates the backend on the test's own thread, which thereby becomes the user-interface
// thread, and starts workers that ask, draw or update controls. A worker's message box is only
// queued: the worker blocks in the call until the user-interface thread serves it through
// ServeUntil, ServeFor, ServeOtherThreads, RunMessageLoop or RunWithProgress. So a test has to
// serve before it joins such a worker, or the join would wait for good. The window message record
// is shared between tests, so the fixture empties it before and after each one.
class HeadlessThreadsTest : public testing::Test {
 protected:
  void SetUp() override { test::ResetWindowMessages(); }
  void TearDown() override { test::ResetWindowMessages(); }
};

// A three-way question is answered as queued (IDYES when nothing or an answer it has no
// button for is queued), from the user-interface thread and from a worker it serves.
TEST_F(HeadlessThreadsTest, AChoiceIsAnsweredAsQueuedOnEitherThread) {
  HeadlessUi hui(240, 294);
  // The queue is first in, first out across threads: q1 asked here takes IDNO, q2 asked by the
  // worker takes IDCANCEL, and q3 meets IDOK.
  for (int queued : {IDNO, IDCANCEL, IDOK}) hui.QueueMessageBoxAnswer(queued);
  const ChoiceButtons buttons{u"Way", u"Track"};
  EXPECT_EQ(hui.AskChoice(u"q1", u"c", buttons), IDNO);
  // 0 means "not answered yet", which works because no button id the box can return is 0.
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = hui.AskChoice(u"q2", u"c", buttons); });
  // Serving has to come before the join, as the worker cannot return from AskChoice until this
  // thread answers it.
  EXPECT_TRUE(hui.ServeUntil([&] { return answer.load() != 0; }, 5000));
  worker.join();
  EXPECT_EQ(answer.load(), IDCANCEL);
  EXPECT_EQ(hui.AskChoice(u"q3", u"c", buttons), IDYES);  // IDOK names no button
  EXPECT_EQ(hui.AskChoice(u"q4", u"c", buttons), IDYES);  // nothing queued
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_TRUE(boxes[0].fromUiThread);
  EXPECT_FALSE(boxes[1].fromUiThread);
  EXPECT_EQ(boxes[1].text, u"q2");
  EXPECT_EQ(boxes[1].flags, MB_YESNOCANCEL);
  // The caller names two buttons only; the third, Cancel, is added by the backend, in keeping with
  // the MB_YESNOCANCEL flags.
  EXPECT_EQ(boxes[1].buttons, (std::vector<std::u16string>{u"Way", u"Track", u"Cancel"}));
  EXPECT_EQ(boxes[1].answer, IDCANCEL);
}

TEST_F(HeadlessThreadsTest, BoxFromAWorkerWaitsUntilTheUiThreadServesIt) {
  HeadlessUi hui(240, 294);
  hui.QueueMessageBoxAnswer(IDCANCEL);
  std::atomic<int> answer{0};
  std::thread worker([&] {
    EXPECT_FALSE(hui.IsUiThread());
    answer = hui.MessageBox(u"GPS reciver was disconnected !!!", u"Communication GPS",
                            MB_OKCANCEL | MB_ICONERROR);
  });
  // The worker stays blocked while nobody serves.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits for the box to be queued, not merely for the thread to start; the deadline turns a box
  // that never arrives into a failed check instead of an endless loop.
  while (hui.PendingMessageBoxes() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(hui.PendingMessageBoxes(), 1);
  // Leaves time for a wrong early answer to appear, since answer would also be 0 if the check ran
  // at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(answer.load(), 0);
  EXPECT_TRUE(hui.MessageBoxes().empty());  // not shown yet
  EXPECT_TRUE(hui.ServeUntil([&] { return answer.load() != 0; }, 5000));
  worker.join();
  EXPECT_EQ(answer.load(), IDCANCEL);
  auto boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].fromUiThread);
  EXPECT_EQ(boxes[0].text, u"GPS reciver was disconnected !!!");
  EXPECT_EQ(boxes[0].caption, u"Communication GPS");
  // A served box moves from the pending count to the MessageBoxes record, so it is found in one
  // place or the other.
  EXPECT_EQ(hui.PendingMessageBoxes(), 0);
}

TEST_F(HeadlessThreadsTest, UiThreadPollingWithServeOtherThreadsDoesNotDeadlock) {
  // The user-interface thread sleeps in a loop waiting for workers (as WaitForView does)
  // while each worker waits for its own message box.
  HeadlessUi hui(240, 294);
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i)
    workers.emplace_back([&] {
      // No answer is queued, so the box gives IDOK; what matters is that the call returns at all,
      // because finished is counted only after it.
      hui.MessageBox(u"Memory alloc error!!", u"Track error", MB_OK | MB_ICONERROR);
      finished.fetch_add(1);
    });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (finished.load() < 3 && std::chrono::steady_clock::now() < deadline) {
    // This call is what keeps the loop from deadlocking: with the sleep alone, the three workers
    // would stay inside MessageBox and finished would never reach 3.
    hui.ServeOtherThreads();
    Sleep(10);
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(finished.load(), 3);
  auto boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& b : boxes) EXPECT_FALSE(b.fromUiThread);
}

TEST_F(HeadlessThreadsTest, ServeOtherThreadsFromAWorkerServesNothing) {
  HeadlessUi hui(240, 294);
  std::atomic<bool> done{false};
  std::thread asker([&] {
    hui.MessageBox(u"q", u"c", MB_OK);
    done = true;
  });
  while (hui.PendingMessageBoxes() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Only the user-interface thread may answer boxes. The same call from another worker has to
  // return without taking the asker's box, so the pending count stays at 1.
  std::thread other([&] { hui.ServeOtherThreads(); });
  other.join();
  EXPECT_EQ(hui.PendingMessageBoxes(), 1);
  // A time of 0 still serves what is already waiting, which frees the asker so that it can be
  // joined.
  hui.ServeFor(0);
  asker.join();
  EXPECT_TRUE(done.load());
}

TEST_F(HeadlessThreadsTest, MessageLoopServesWorkersAndTakesTheirQuitAndDestroy) {
  HeadlessUi hui(240, 294);
  const std::thread::id uiThread = std::this_thread::get_id();
  std::thread worker([&] {
    // The worker gets past this line only once the loop below has served the box, so the remaining
    // requests reach a loop that is already running.
    hui.MessageBox(u"from worker", u"c", MB_OK);
    hui.InvalidateWindow();
    hui.DestroyMainWindow();  // posted to the user-interface thread
    // Posted after the destroy, so the loop handles WM_DESTROY first and then ends with 3.
    hui.PostQuitMessage(3);
  });
  EXPECT_EQ(hui.RunMessageLoop(), 3);
  worker.join();
  EXPECT_TRUE(hui.WindowDestroyed());
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  bool destroyed = false;
  for (const auto& m : test::WindowMessages()) {
    // The requests came from the worker, but the window procedure must still run on the
    // user-interface thread.
    EXPECT_EQ(m.thread, uiThread) << m.message;
    destroyed = destroyed || m.message == WM_DESTROY;
  }
  EXPECT_TRUE(destroyed);
}

TEST_F(HeadlessThreadsTest, BoxStillWaitingWhenTheBackendGoesIsCancelled) {
  // The answer and the thread object are declared outside the block because the worker may still
  // be storing its result after hui is gone.
  std::atomic<int> answer{0};
  std::thread worker;
  {
    HeadlessUi hui(240, 294);
    worker = std::thread([&] { answer = hui.MessageBox(u"q", u"c", MB_OKCANCEL); });
    // The backend must not go before the box is queued; otherwise the worker could call into a
    // destroyed object instead of being released by the destructor.
    while (hui.PendingMessageBoxes() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_EQ(answer.load(), IDCANCEL);
}

TEST_F(HeadlessThreadsTest, ThreeThreadsDrawAtOnce) {
  HeadlessUi hui(240, 294);
  const Colour colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  std::vector<std::thread> painters;
  for (int t = 0; t < 3; ++t)
    painters.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // One device context per round, released at the end of the round. That release is what
        // Presents counts: 3 threads times 20 rounds gives 60.
        auto dc = hui.GetDC();
        // Thread t owns rows t * 90 to t * 90 + 89, for example 90 to 179 for t = 1, so the final
        // picture does not depend on which thread draws last.
        dc->SelectClipRegion(Region({0, t * 90, 240, t * 90 + 90}));
        for (int y = t * 90 + 1; y < t * 90 + 90; y += 3)
          dc->Polyline(0, y, 239, y, colours[t], 3);  // clipped to its own band
        dc->Ellipse({10, t * 90 + 10, 60, t * 90 + 60}, colours[t], 2);
        (void)hui.Pixel(round, t * 90);
        (void)hui.DrawCalls().size();
      }
    });
  for (auto& p : painters) p.join();
  for (int t = 0; t < 3; ++t)
    for (int y = t * 90; y < t * 90 + 90; ++y)
      for (int x = 0; x < 240; x += 7) ASSERT_EQ(hui.Pixel(x, y), colours[t]) << x << "," << y;
  // The bands end at row 269, so row 271 must keep the white background.
  EXPECT_EQ(hui.Pixel(0, 271), 0xFFFFFFu);
  EXPECT_EQ(hui.Presents(), 60);
  // Each round records 30 lines (y offsets 1, 4, ... 88) and one ellipse, which makes 31; setting
  // the clip region is not counted.
  EXPECT_EQ(hui.DrawCalls().size(), 3u * 20u * 31u);
}

TEST_F(HeadlessThreadsTest, WorkersUpdateMenusAndOpenDialogTextsDirectly) {
  // The position worker writes into the Positions dialog while it is open, and menu updates
  // come from the worker, the playback and the map check threads.
  static const DialogTemplate positions{
      300, u"Positions", 100, 60, {{ControlKind::ReadOnlyEdit, 10, u"", {0, 0, 80, 10}}}};
  static const std::vector<MenuButtonTemplate> menu = {
      {40066, u"GPS", {{40011, u"Connect", {}}, {40012, u"Disconnect", {}}}}};
  HeadlessUi hui(240, 294);
  hui.SetTemplateSource([](int id) { return id == 300 ? &positions : nullptr; },
                        [](int id) { return id == 145 ? &menu : nullptr; });
  ASSERT_TRUE(hui.CreateMenuBar(145));
  // 0 means that no dialog is open. The script publishes the handle, the worker picks it up, and
  // the close handler sets it back to 0.
  std::atomic<DialogHandle> handle{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    int n = 0;
    while (!stop.load()) {
      DialogHandle d = handle.load();
      // The worker may have loaded the handle just before the dialog closed; a write through a
      // closed handle has no effect.
      if (d) hui.SetItemText(d, 10, n % 2 ? u"50.00001" : u"50.00002");
      hui.EnableMenuItem(40011, n % 2 == 0);
      hui.CheckMenuItem(40012, n % 2 == 0);
      ++n;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::u16string seen;
  hui.QueueDialogScript(300, [&](HeadlessUi& h, DialogHandle d) {
    handle = d;
    // The script stays here until a worker's text arrives, which proves that the write lands while
    // the dialog is open.
    EXPECT_TRUE(h.ServeUntil([&] { return !h.ItemText(d, 10).empty(); }, 5000));
    seen = h.ItemText(d, 10);
    (void)h.MenuEnabled(40011);
  });
  hui.DialogBox(300, [&](DialogHandle d, DialogEvent e, int id) {
    // The script presses no button, so when it returns the dialog is closed through IDCANCEL, and
    // this branch ends it.
    if (e == DialogEvent::Command && id == IDCANCEL) {
      handle = 0;
      hui.EndDialog(d, IDCANCEL);
    }
    return true;
  });
  stop = true;
  worker.join();
  // Either text is right, because the worker keeps alternating between the two reads of the
  // control.
  EXPECT_TRUE(seen == u"50.00001" || seen == u"50.00002");
  EXPECT_GT(hui.MenuUpdates(), 0);
  EXPECT_TRUE(hui.MenuEnabled(40011).has_value());
}

// A progress box runs its task on a thread of its own while the user-interface thread serves
// that thread's message box (a task that asks something does not deadlock), records what the
// task shows, and returns once the task has returned.
TEST_F(HeadlessThreadsTest, ProgressTaskRunsOffTheUiThreadWhichServesItsBoxes) {
  HeadlessUi hui(240, 294);
  hui.QueueMessageBoxAnswer(IDCANCEL);
  // Starts as true so that a task that never ran would fail the check below.
  std::atomic<bool> taskOnUiThread{true};
  std::atomic<int> answer{0};
  bool finished = hui.RunWithProgress(u"Find receiver", [&](ProgressReport& report) {
    taskOnUiThread = hui.IsUiThread();
    // Percentages are held to 0 to 100: -5 is recorded as 0, and the 250 shown later as 100.
    report.Show(u"one", -5);
    answer = hui.MessageBox(u"asked from the task", u"Task", MB_OKCANCEL);
    report.Show(u"two", 250);
    // Answering the task's own message box with IDCANCEL is not the same as pressing Cancel on the
    // progress box.
    EXPECT_FALSE(report.Cancelled());
  });
  EXPECT_TRUE(finished);
  EXPECT_FALSE(taskOnUiThread.load());
  EXPECT_EQ(answer.load(), IDCANCEL);
  std::vector<HeadlessUi::ProgressRecord> boxes = hui.ProgressBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Find receiver");
  EXPECT_EQ(boxes[0].texts, (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_EQ(boxes[0].percents, (std::vector<int>{0, 100}));
  EXPECT_FALSE(boxes[0].cancelled);
  EXPECT_FALSE(boxes[0].open);
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_FALSE(hui.MessageBoxes()[0].fromUiThread);
  EXPECT_FALSE(hui.PressProgressCancel()) << "no box is open any more";
}

// "Cancel", pressed from another thread or by the user-interface thread once a text shows,
// reaches the task, which ends; the box then reports the cancel.
TEST_F(HeadlessThreadsTest, ProgressCancelReachesTheTask) {
  HeadlessUi hui(240, 294);
  auto waitForCancel = [](ProgressReport& report) {
    // The time limit lets a lost cancel fail the check below rather than hang the test.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!report.Cancelled() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(report.Cancelled());
  };
  // The predicate is given the shown text, so "first" leaves the task running and "second" cancels
  // it.
  hui.QueueProgressCancel([](const std::u16string& text) { return text == u"second"; });
  EXPECT_FALSE(hui.RunWithProgress(u"By text", [&](ProgressReport& report) {
    report.Show(u"first", 10);
    // Gives the user-interface thread time to look at "first", so that a cancel on the wrong text
    // would be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(report.Cancelled());
    report.Show(u"second", 20);
    waitForCancel(report);
  }));
  std::atomic<bool> started{false};
  // Pressing Cancel works only while a box is open, so this thread waits for the task itself to
  // report that it has started.
  std::thread user([&] {
    while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(hui.PressProgressCancel());
  });
  EXPECT_FALSE(hui.RunWithProgress(u"By press", [&](ProgressReport& report) {
    started = true;
    waitForCancel(report);
  }));
  user.join();
  std::vector<HeadlessUi::ProgressRecord> boxes = hui.ProgressBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].cancelled);
  EXPECT_TRUE(boxes[1].cancelled);
}

}  // namespace
}  // namespace vm
