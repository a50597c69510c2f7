// The program's waiting threads cost nothing while nothing happens: the NMEA parser sleeps
// until bytes arrive, the position worker through its whole rest, the map check between
// its looks at the ticker; each still wakes at once for its stop flag. Counted by the
// kernel's own account of each thread's sleeps (voluntary context switches), not by time.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "core/records.h"
#include "core/state.h"
#include "gps/nmea_parser.h"
#include "tracking/position_worker.h"
#include "gps/serial_link.h"
#include "maps/best_map.h"
#include "nmea_test_support.h"
#include "platform/threads.h"

namespace vm {
namespace {

using Clock = std::chrono::steady_clock;

// How long each quiet spell is watched, and the most sleeps a thread may begin in it. A
// thread that looked every 10 or 20 ms would sleep 25 to 50 times in this spell.
constexpr uint32_t QUIET_MS = 500;
constexpr long MOST_SLEEPS_WHEN_QUIET = 4;

int ThisThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

// How many times the thread has gone to sleep so far.
long Sleeps(int tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    Sleep(1);
  }
  return true;
}

// A thread whose id is known once it runs.
class CountedThread {
 public:
  explicit CountedThread(std::function<void()> body)
      : thread_([this, body] {
          tid_.store(ThisThreadId());
          body();
          done_.store(true);
        }) {
    WaitFor([this] { return tid_.load() != 0; }, 5000);
  }
  int tid() const { return tid_.load(); }
  bool done() const { return done_.load(); }
  void Join() { thread_.Join(); }

  // The sleeps the thread begins during a quiet spell of QUIET_MS.
  long SleepsWhileQuiet() const {
    const long before = Sleeps(tid());
    Sleep(QUIET_MS);
    return Sleeps(tid()) - before;
  }

 private:
  std::atomic<int> tid_{0};
  std::atomic<bool> done_{false};
  OwnedThread thread_;
};

class IdleWakeUpsTest : public testing::Test {
 protected:
  IdleWakeUpsTest() { ResetSharedState(); }
  ~IdleWakeUpsTest() override {
    g.parserStop.store(1);
    g.workerStop.store(1);
    g.mapCheckStop.store(1);
    ResetSharedState();
  }
};

TEST_F(IdleWakeUpsTest, TheParserSleepsUntilBytesArriveAndThenDecodes) {
  g.gpsSettings.sentence = SENTENCE_RMC;
  g.parserStop.store(0);
  CountedThread parser([] { NmeaParserThread(nullptr); });
  ASSERT_TRUE(WaitFor([] { return g.gpsFix.speed.load() == NO_FIX; }, 5000));
  ASSERT_GE(Sleeps(parser.tid()), 0) << "no per-thread accounts in /proc";

  EXPECT_LE(parser.SleepsWhileQuiet(), MOST_SLEEPS_WHEN_QUIET);

  // Bytes in small chunks, as a serial line brings them: the parser wakes and decodes.
  test::FeedLikeReceiver("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n",
                         4);
  ASSERT_TRUE(WaitFor([] { return g.gpsFix.speed.load() != NO_FIX; }, 5000));
  EXPECT_NEAR(g.gpsFix.latitude.load(), 48.1173, 5e-5);
  EXPECT_NEAR(g.gpsFix.longitude.load(), 11.5167, 5e-5);
  EXPECT_FLOAT_EQ(g.gpsFix.speed.load(), 22.4f);
  EXPECT_TRUE(WaitFor([] { return g.receiveQueue.Size() == 0; }, 5000));  // all taken

  // Quiet again; then the disconnect's stop ends it without waiting for bytes.
  EXPECT_LE(parser.SleepsWhileQuiet(), MOST_SLEEPS_WHEN_QUIET);
  g.parserStop.store(1);
  EXPECT_TRUE(WaitFor([&] { return parser.done(); }, 2000));
  parser.Join();
}

TEST_F(IdleWakeUpsTest, TheParserWaitingForTheEndOfASentenceSleepsUntilMoreComes) {
  g.gpsSettings.sentence = SENTENCE_RMC;
  g.parserStop.store(0);
  CountedThread parser([] { NmeaParserThread(nullptr); });
  ASSERT_TRUE(WaitFor([] { return g.gpsFix.speed.load() == NO_FIX; }, 5000));

  // The header and part of the fields: the parser now waits for the carriage return.
  test::AppendChunkLikeReader("$GPRMC,123519,A,4807.038,N,011");
  Sleep(100);
  EXPECT_LE(parser.SleepsWhileQuiet(), MOST_SLEEPS_WHEN_QUIET);
  EXPECT_EQ(g.gpsFix.speed.load(), NO_FIX);
  test::AppendChunkLikeReader("31.000,W,001.5,084.4,230394,003.1,W*78\r\n");
  ASSERT_TRUE(WaitFor([] { return g.gpsFix.speed.load() != NO_FIX; }, 5000));
  EXPECT_NEAR(g.gpsFix.longitude.load(), -11.5167, 5e-5);
  EXPECT_FLOAT_EQ(g.gpsFix.speed.load(), 1.5f);

  // Stopped in the middle of the next sentence: it ends at once, the fix untouched.
  test::AppendChunkLikeReader("$GPRMC,123520,A,4907.038,N,");
  Sleep(50);
  g.parserStop.store(1);
  EXPECT_TRUE(WaitFor([&] { return parser.done(); }, 2000));
  parser.Join();
  EXPECT_NEAR(g.gpsFix.latitude.load(), 48.1173, 5e-5);
}

// The reader wakes the parser once a chunk is wholly in the buffer, and the parser then
// looks at once: one sleep a chunk. A parser that waited for the end of its poll after each
// wake-up would sleep twice a chunk. Run alone: other tests beside it would only add sleeps.
TEST_F(IdleWakeUpsTest, TheParserSleepsOnceForEachChunkTheReaderAppends) {
  g.gpsSettings.sentence = SENTENCE_RMC;
  g.parserStop.store(0);
  CountedThread parser([] { NmeaParserThread(nullptr); });
  ASSERT_TRUE(WaitFor([] { return g.gpsFix.speed.load() == NO_FIX; }, 5000));
  ASSERT_GE(Sleeps(parser.tid()), 0) << "no per-thread accounts in /proc";
  Sleep(50);

  const std::string sentence =
      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
  constexpr size_t CHUNK = 3;
  const long chunks = static_cast<long>((sentence.size() + CHUNK - 1) / CHUNK);
  const long before = Sleeps(parser.tid());
  for (size_t at = 0; at < sentence.size(); at += CHUNK) {
    const size_t n = std::min(CHUNK, sentence.size() - at);
    test::AppendChunkLikeReader(std::string_view(sentence).substr(at, n));
    Sleep(20);  // a line at 1200 bit/s brings three bytes in 25 ms
  }
  EXPECT_TRUE(WaitFor([] { return g.gpsFix.speed.load() != NO_FIX; }, 5000));
  const long sleeps = Sleeps(parser.tid()) - before;
  EXPECT_FLOAT_EQ(g.gpsFix.speed.load(), 22.4f);
  EXPECT_GE(sleeps, chunks / 2);  // it did sleep between the chunks
  // A busy machine adds sleeps (a wake-up that finds the lock taken); the other way gives
  // two a chunk at the least.
  EXPECT_LE(sleeps, chunks * 7 / 4) << chunks << " chunks";

  g.parserStop.store(1);
  EXPECT_TRUE(WaitFor([&] { return parser.done(); }, 2000));
  parser.Join();
}

TEST_F(IdleWakeUpsTest, TheIdleWorkerSleepsThroughItsRestAndStopsAtOnce) {
  // No calibrated map: the first gate is closed, the worker rests two seconds a look.
  g.workerStop.store(0);
  CountedThread worker([] { PositionWorkerThread(); });
  Sleep(50);
  EXPECT_LE(worker.SleepsWhileQuiet(), MOST_SLEEPS_WHEN_QUIET);
  const auto stopped = Clock::now();
  g.workerStop.store(1);
  EXPECT_TRUE(WaitFor([&] { return worker.done(); }, 1500));  // not the rest of two seconds
  worker.Join();
  EXPECT_LT(Clock::now() - stopped, std::chrono::milliseconds(1900));
  EXPECT_EQ(g.workerBusy.load(), 0);
}

TEST_F(IdleWakeUpsTest, TheMapCheckLooksAtTheTickerRarelyAndStopsAtOnce) {
  g.mapCheckStop.store(0);
  CountedThread check([] { MapCheckThread(); });
  Sleep(50);
  EXPECT_LE(check.SleepsWhileQuiet(), MOST_SLEEPS_WHEN_QUIET);
  g.mapCheckStop.store(1);
  EXPECT_TRUE(WaitFor([&] { return check.done(); }, 1500));
  check.Join();
}

}  // namespace
}  // namespace vm
