// The user-interface thread's waits never deadlock with a thread that waits for a message
// box from it.
#include "core/ui_sleep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/threads.h"
#include "core/menus.h"
#include "navdata/unsaved_data.h"
#include "shell/shell_thread.h"
#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

class UiSleepTest : public test::ShellTest {};

// A thread that holds `flag` at 1 while it asks a message box, then clears it.
std::thread HoldWhileAsking(Flag& flag, std::atomic<bool>& asking, int& answer) {
  flag = 1;
  return std::thread([&flag, &asking, &answer] {
    asking = true;
    answer = ui().MessageBox(u"GPS reciver was disconnected !!!", u"Communication GPS",
                             MB_OK | MB_ICONERROR);
    flag = 0;
  });
}

TEST_F(UiSleepTest, TrackClearWaitsForAWorkerThatAsksAMessageBox) {
  g.trackPoints.resize(3);
  g.trackCount = 3;
  MarkTrackKept();  // as a file holds it: "Clear" asks nothing of its own
  std::atomic<bool> asking{false};
  int answer = 0;
  std::thread worker = HoldWhileAsking(g.workerBusy, asking, answer);
  while (!asking) Sleep(1);
  ASSERT_TRUE(hui.CreateMenuBar(MENU_BAR_MAIN));
  hui.Command(CMD_TRACK_CLEAR);  // waits for workerBusy == 0 on this (the UI) thread
  worker.join();
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(g.trackCount.load(), 0);
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_FALSE(hui.MessageBoxes()[0].fromUiThread);
}

TEST_F(UiSleepTest, WaitForViewServesTheThreadThatHoldsTheView) {
  std::atomic<bool> asking{false};
  int answer = 0;
  g.waitTimer = 0;  // no ticker here: the wait can only end by the view being released
  std::thread holder = HoldWhileAsking(g.viewBusy, asking, answer);
  while (!asking) Sleep(1);
  EXPECT_EQ(WaitForView(), 1);
  holder.join();
  EXPECT_EQ(answer, IDOK);
}

TEST_F(UiSleepTest, JoiningAThreadBlockedOnAMessageBoxServesIt) {
  ShellThread thread;
  std::atomic<bool> asking{false};
  thread.Start([&] {
    asking = true;
    return ui().MessageBox(u"Write error !!!", u"Map Error", MB_OK);
  });
  while (!asking) Sleep(1);
  thread.Join();
  EXPECT_FALSE(thread.Running());
  EXPECT_EQ(hui.MessageBoxes().size(), 1u);
}

TEST_F(UiSleepTest, OtherThreadsJustSleep) {
  std::atomic<double> seconds{0};
  std::thread other([&] {
    auto start = std::chrono::steady_clock::now();
    UiAwareSleep(50);
    seconds = test::SecondsSince(start);
  });
  other.join();
  EXPECT_GE(seconds.load(), 0.045);
  EXPECT_EQ(hui.PendingMessageBoxes(), 0);
}

}  // namespace
}  // namespace vm
