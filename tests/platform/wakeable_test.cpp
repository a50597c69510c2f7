// Waits that other threads end early: a store to a watched flag wakes the waiter at once, a
// deadline still ends a wait nobody wakes, a change of a word the waiter does not watch
// costs it no look, and no wake-up is lost between a waiter's test and its sleep. Real
// threads; run under ThreadSanitizer too.
#include "platform/wakeable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough that a wait which ends by it, instead of by a wake-up, shows plainly.
constexpr auto LONG_DEADLINE = 20s;

TEST(WakeableTest, AStoreToTheWatchedFlagEndsTheWaitEarly) {
  WakingFlag stop{0};
  std::atomic<bool> waiting{false};
  std::thread setter([&] {
    while (!waiting.load()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);  // most likely asleep by now
    stop.store(1);
  });
  const auto start = Clock::now();
  waiting.store(true);
  const bool done = WaitForChange({&stop}, start + LONG_DEADLINE, [&] { return stop.load() == 1; });
  const auto elapsed = Clock::now() - start;
  setter.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(stop.load(), 1);
  EXPECT_LT(elapsed, LONG_DEADLINE / 4);  // woken, not timed out (loaded machine allowed)
}

TEST(WakeableTest, TheDeadlineEndsAWaitThatNobodyWakes) {
  WakingFlag flag{0};
  int looks = 0;
  const auto start = Clock::now();
  const bool done = WaitForChangeMs({&flag}, 150, [&] {
    ++looks;
    return flag.load() == 1;
  });
  const auto elapsed = Clock::now() - start;
  EXPECT_FALSE(done);
  EXPECT_GE(elapsed, 150ms);
  EXPECT_LT(elapsed, 5s);
  EXPECT_EQ(looks, 2);  // at once, and at the deadline: no look in between
}

TEST(WakeableTest, AConditionAlreadyTrueReturnsAtOnce) {
  WakingFlag flag{1};
  int looks = 0;
  const auto start = Clock::now();
  EXPECT_TRUE(WaitForChange({&flag}, start + LONG_DEADLINE, [&] {
    ++looks;
    return flag.load() == 1;
  }));
  EXPECT_EQ(looks, 1);
  EXPECT_LT(Clock::now() - start, LONG_DEADLINE / 4);
}

TEST(WakeableTest, ChangesOfAnUnwatchedWordCostTheWaiterNoLook) {
  WakingFlag watched{0};
  WakingFlag other{0};
  std::atomic<bool> stopChanging{false};
  std::thread changer([&] {
    while (!stopChanging.load()) {
      other.fetch_add(1);
      std::this_thread::sleep_for(1ms);
    }
  });
  std::atomic<int> looks{0};
  const bool done = WaitForChangeMs({&watched}, 200, [&] {
    looks.fetch_add(1);
    return watched.load() == 1;
  });
  stopChanging.store(true);
  changer.join();
  EXPECT_FALSE(done);
  EXPECT_GT(other.load(), 0);
  EXPECT_EQ(looks.load(), 2);
}

TEST(WakeableTest, AnyOfSeveralWatchedWordsWakesAndAPlainWordIsNotifiedByHand) {
  WakingFlag stop{0};
  std::atomic<int32_t> count{0};  // a plain atomic whose writer notifies, as the receive count
  std::atomic<bool> waiting{false};
  std::thread writer([&] {
    while (!waiting.load()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(30ms);
    count.store(7);
    NotifyChange(&count);
  });
  const auto start = Clock::now();
  waiting.store(true);
  const bool done = WaitForChange({&stop, &count}, start + LONG_DEADLINE,
                                  [&] { return stop.load() != 0 || count.load() != 0; });
  writer.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(count.load(), 7);
  EXPECT_EQ(stop.load(), 0);
  EXPECT_LT(Clock::now() - start, LONG_DEADLINE / 4);
}

// Every way of changing a flag wakes its waiters.
struct Change {
  const char* name;
  std::function<void(WakingFlag&)> apply;  // from 0 to something else
};
const Change kChanges[] = {
    {"store", [](WakingFlag& f) { f.store(1); }},
    {"assignment", [](WakingFlag& f) { f = 1; }},
    {"exchange", [](WakingFlag& f) { f.exchange(1); }},
    {"fetch_add", [](WakingFlag& f) { f.fetch_add(1); }},
    {"fetch_sub", [](WakingFlag& f) { f.fetch_sub(1); }},
    {"increment", [](WakingFlag& f) { ++f; }},
    {"decrement", [](WakingFlag& f) { f--; }},
    {"add_assign", [](WakingFlag& f) { f += 3; }},
    {"compare_exchange_strong",
     [](WakingFlag& f) {
       int32_t expected = 0;
       f.compare_exchange_strong(expected, 1);
     }},
};

class WakingFlagChange : public testing::TestWithParam<Change> {};

TEST_P(WakingFlagChange, WakesTheWaiter) {
  WakingFlag flag{0};
  std::atomic<bool> waiting{false};
  std::thread changer([&] {
    while (!waiting.load()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    GetParam().apply(flag);
  });
  const auto start = Clock::now();
  waiting.store(true);
  const bool done = WaitForChange({&flag}, start + LONG_DEADLINE, [&] { return flag.load() != 0; });
  changer.join();
  EXPECT_TRUE(done);
  EXPECT_LT(Clock::now() - start, LONG_DEADLINE / 4);
}

INSTANTIATE_TEST_SUITE_P(Changes, WakingFlagChange, testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Two threads hand a token back and forth many times, each waiting with a deadline far
// beyond the test's time-out: one lost wake-up would stall a round for the whole deadline.
TEST(WakeableTest, NoWakeUpIsLostInAThousandHandOvers) {
  constexpr int32_t ROUNDS = 1000;
  WakingFlag ping{0};
  WakingFlag pong{0};
  std::atomic<int> timedOut{0};
  std::thread partner([&] {
    for (int32_t i = 1; i <= ROUNDS; ++i) {
      if (!WaitForChange({&ping}, Clock::now() + 60s, [&] { return ping.load() == i; }))
        timedOut.fetch_add(1);
      pong.store(i);
    }
  });
  const auto start = Clock::now();
  for (int32_t i = 1; i <= ROUNDS; ++i) {
    ping.store(i);
    if (!WaitForChange({&pong}, Clock::now() + 60s, [&] { return pong.load() == i; }))
      timedOut.fetch_add(1);
  }
  partner.join();
  EXPECT_EQ(timedOut.load(), 0);
  EXPECT_EQ(pong.load(), ROUNDS);
  // A thousand rounds of two wake-ups each; even a loaded machine is far below a lost one.
  EXPECT_LT(Clock::now() - start, 30s);
}

// Several waiters on one flag: a single store wakes them all.
TEST(WakeableTest, OneStoreWakesEveryWaiter) {
  constexpr int WAITERS = 4;
  WakingFlag go{0};
  std::atomic<int> woken{0};
  std::atomic<int> started{0};
  std::thread waiters[WAITERS];
  for (auto& t : waiters) {
    t = std::thread([&] {
      started.fetch_add(1);
      if (WaitForChange({&go}, Clock::now() + LONG_DEADLINE, [&] { return go.load() == 1; }))
        woken.fetch_add(1);
    });
  }
  while (started.load() < WAITERS) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(30ms);
  const auto start = Clock::now();
  go.store(1);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), WAITERS);
  EXPECT_LT(Clock::now() - start, LONG_DEADLINE / 4);
}

}  // namespace
}  // namespace vm
