// The rules of who owns the map, with real threads competing: one owner at a time, a wait that
// reaches its deadline takes nothing from the holder, the owner's own thread joins its hold,
// stop flags end the waits at once, and the hold-offs and pauses nest.
#include "core/cooperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/state.h"

namespace vm {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class CooperationTest : public ::testing::Test {
 protected:
  CooperationTest() { ResetSharedState(); }
  ~CooperationTest() override { ResetSharedState(); }
};

// A thread that holds the view until told to give it back.
class Holder {
 public:
  explicit Holder(ViewOwner who)
      : thread_([this, who] {
          ViewHold hold = TryTakeView(who);
          taken_.store(static_cast<bool>(hold));
          while (!release_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }) {
    while (!taken_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Holder() {
    release_.store(true);
    thread_.join();
  }
  void ReleaseAfter(std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
    release_.store(true);
  }

 private:
  std::atomic<bool> taken_{false}, release_{false};
  std::thread thread_;
};

TEST_F(CooperationTest, AWaitPastItsDeadlineTakesNothingFromTheHolder) {
  Holder holder(ViewOwner::MapCheck);
  const auto start = Clock::now();
  const ViewHold hold = TakeView(ViewOwner::UserCommand, std::chrono::milliseconds(150));
  EXPECT_FALSE(hold);
  EXPECT_GE(SecondsSince(start), 0.14);
  EXPECT_EQ(ViewOwnerNow(), ViewOwner::MapCheck);
  EXPECT_EQ(g.viewBusy.load(), 1);
}

TEST_F(CooperationTest, AWaiterGetsTheViewOnceTheHolderGivesItBack) {
  ViewOwner ownerAfter = ViewOwner::None;
  {
    Holder holder(ViewOwner::Worker);
    std::thread waiter([&] {
      const ViewHold hold = TakeView(ViewOwner::Playback, std::chrono::seconds(5));
      if (hold) ownerAfter = ViewOwnerNow();
    });
    holder.ReleaseAfter(std::chrono::milliseconds(100));
    waiter.join();
  }
  EXPECT_EQ(ownerAfter, ViewOwner::Playback);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// Four threads take and give back the view 2000 times each: never two holders at once.
TEST_F(CooperationTest, OneOwnerAtATime) {
  std::atomic<int> inside{0}, overlaps{0};
  std::thread threads[4];
  const ViewOwner owners[4] = {ViewOwner::UserCommand, ViewOwner::Worker, ViewOwner::MapCheck,
                               ViewOwner::Playback};
  for (int t = 0; t < 4; ++t)
    threads[t] = std::thread([&, who = owners[t]] {
      for (int taken = 0; taken < 2000;) {
        const ViewHold hold = TakeView(who, std::chrono::seconds(5));
        if (!hold) continue;
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        if (ViewOwnerNow() != who) overlaps.fetch_add(1);
        inside.fetch_sub(1);
        ++taken;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

TEST_F(CooperationTest, TheOwnersThreadJoinsItsHoldAndAJoinedHoldGivesNothingBack) {
  ViewHold outer = TryTakeView(ViewOwner::MapCheck);
  ASSERT_TRUE(outer);
  EXPECT_TRUE(ThisThreadOwnsView());
  {
    ViewHold inner = TakeView(ViewOwner::UserCommand, std::chrono::milliseconds(0));
    EXPECT_TRUE(inner);
    inner.GiveBack();
    EXPECT_EQ(ViewOwnerNow(), ViewOwner::MapCheck) << "the joined hold gave the view back";
  }
  bool other = true;
  std::thread([&] { other = static_cast<bool>(TryTakeView(ViewOwner::Worker)); }).join();
  EXPECT_FALSE(other);
  outer.GiveBack();
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_FALSE(ThisThreadOwnsView());
}

// The map check waiting for a view held elsewhere ends at once when it is told to stop, and
// so does every other waiter once the waits are stopped: the shutdown's joins never wait.
TEST_F(CooperationTest, StopFlagsEndTheWaitsAtOnce) {
  struct Case {
    ViewOwner waiter;
    void (*stop)();
  } cases[] = {
      {ViewOwner::MapCheck, [] { g.mapCheckStop.store(1); }},
      {ViewOwner::Playback, [] { StopViewWaits(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.waiter));
    ResetSharedState();
    g.mapCheckStop.store(0);
    Holder holder(ViewOwner::PickMode);
    std::atomic<double> waited{-1.0};
    bool got = true;
    std::thread waiter([&] {
      const auto start = Clock::now();
      got = static_cast<bool>(TakeView(c.waiter, std::chrono::seconds(8)));
      waited.store(SecondsSince(start));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto stopped = Clock::now();
    c.stop();
    waiter.join();
    EXPECT_FALSE(got);
    EXPECT_LT(SecondsSince(stopped), 1.0);
    EXPECT_GE(waited.load(), 0.09);
  }
}

TEST_F(CooperationTest, HoldOffsAndPausesNestAndEndWithTheLast) {
  {
    const MapCheckHeldOff first;
    {
      const MapCheckHeldOff second;
      EXPECT_EQ(g.mapCheckAllowed.load(), 0);
    }
    EXPECT_EQ(g.mapCheckAllowed.load(), 0) << "the first hold-off still stands";
  }
  EXPECT_EQ(g.mapCheckAllowed.load(), 1);
  {
    const WorkerPause first;
    {
      const WorkerKeptOut second;  // the worker is not in a cycle: no wait
      EXPECT_EQ(g.workerPaused.load(), 1);
    }
    EXPECT_EQ(g.workerPaused.load(), 1);
  }
  EXPECT_EQ(g.workerPaused.load(), 0);
}

// A worker inside its cycle is waited for: the guard ends only once workerBusy is 0.
TEST_F(CooperationTest, WorkerKeptOutWaitsForTheCycleToEnd) {
  g.workerBusy.store(1);
  std::thread worker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    g.workerBusy.store(0);
  });
  const auto start = Clock::now();
  {
    const WorkerKeptOut out;
    EXPECT_GE(SecondsSince(start), 0.14);
    EXPECT_EQ(g.workerBusy.load(), 0);
    EXPECT_EQ(g.workerPaused.load(), 1);
  }
  worker.join();
}

TEST_F(CooperationTest, APickModeHoldsTheViewAndTheMapCheckUntilItEnds) {
  ASSERT_TRUE(BeginPickMode());
  g.placingTarget.store(1);
  EXPECT_TRUE(PickModeHoldsView());
  EXPECT_TRUE(PickModeView());
  EXPECT_EQ(ViewOwnerNow(), ViewOwner::PickMode);
  EXPECT_EQ(g.mapCheckAllowed.load(), 0);
  // A second mode ends the first and takes its place.
  ASSERT_TRUE(BeginPickMode());
  EXPECT_EQ(g.placingTarget.load(), 0);
  EXPECT_EQ(g.mapCheckAllowed.load(), 0);
  EndPickMode();
  EXPECT_FALSE(PickModeHoldsView());
  EXPECT_FALSE(PickModeView());
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(g.mapCheckAllowed.load(), 1);
}

}  // namespace
}  // namespace vm
