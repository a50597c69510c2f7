// The parser thread over the shared receive queue, with a second thread filling the queue
// the way the serial reader does: one byte or a chunk at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "gps/nmea_parser.h"
#include "nmea_test_support.h"
#include "platform/threads.h"
#include "core/records.h"
#include "core/state.h"

namespace vm {
namespace {

using test::AppendChunkLikeReader;
using test::FeedLikeReceiver;

constexpr double TOLERANCE = 5e-5;  // degrees: what the float steps cost at most

const std::string RMC_EXAMPLE =
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

// Polls `done` every millisecond for at most `ms` milliseconds.
bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(1);
  }
  return true;
}

// The parser thread as the connect routine starts it, and the disconnect that ends it.
// started(): the thread has set the fix to NO_FIX, as it does first.
class ParserThread {
 public:
  ParserThread() {
    g.parserStop.store(0);
    thread_ = OwnedThread([this] { exitCode_.store(NmeaParserThread(nullptr)); });
    started_ = WaitFor([] { return g.gpsFix.speed.load() == NO_FIX; }, 2000);
  }
  bool started() const { return started_; }
  ~ParserThread() { Stop(); }
  void Stop() {
    g.parserStop.store(1);
    thread_.Join();
  }
  uint32_t exitCode() const { return exitCode_.load(); }

 private:
  std::atomic<uint32_t> exitCode_{0};
  OwnedThread thread_;
  bool started_ = false;
};

// A receiver that repeats a burst every 30 ms until told to stop, as real ones repeat their
// sentences every second.
class RepeatingReceiver {
 public:
  RepeatingReceiver(std::string burst, size_t chunk)
      : thread_([this, burst, chunk] {
          while (!stop_.load()) {
            FeedLikeReceiver(burst, chunk);
            Sleep(30);
          }
        }) {}
  ~RepeatingReceiver() {
    stop_.store(true);
    thread_.Join();
  }

 private:
  std::atomic<bool> stop_{false};
  OwnedThread thread_;
};

bool FixPublished() { return g.gpsFix.speed.load() != NO_FIX; }  // speed is stored last

class NmeaThread : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override { ResetSharedState(); }
};

TEST_F(NmeaThread, StartsWithNoFixAndEndsWithExitCodeOne) {
  test::SetFix(1.0f, 2.0f, 3.0f);
  AppendChunkLikeReader("$GPRMC");  // came on this connection before the parser ran
  ParserThread parser;
  ASSERT_TRUE(parser.started());
  EXPECT_EQ(g.gpsFix.latitude.load(), NO_FIX);
  EXPECT_EQ(g.gpsFix.longitude.load(), NO_FIX);
  EXPECT_TRUE(WaitFor([] { return g.receiveQueue.Size() == 0; }, 2000)) << "taken";
  parser.Stop();
  EXPECT_EQ(parser.exitCode(), 1u);
  // The fix survives the end of the thread.
  EXPECT_EQ(g.gpsFix.latitude.load(), NO_FIX);
}

TEST_F(NmeaThread, DecodesTheChosenSentenceFromAFillingBuffer) {
  struct Case {
    const char* legend;
    int32_t setting;
    std::string burst;
    size_t chunk;
    double latitude, longitude;
    float speed;
  } cases[] = {
      {"RMC, units one by one", SENTENCE_RMC, RMC_EXAMPLE + "\r\n", 1, 48.1173, 11.516667, 22.4f},
      {"GGA south and west, chunks of 16", SENTENCE_GGA,
       "$GPGGA,123519,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*48\r\n", 16, -48.1173,
       -11.516667, 0.0f},
      {"GGA with an empty fix quality, no checksum", SENTENCE_GGA,
       "$GPGGA,123519,4807.038,S,01131.000,W,,00,,,M,,M,,\r\n", 1, -48.1173, -11.516667, 0.0f},
      {"RMC from the GN talker", SENTENCE_RMC,
       "$GNRMC,000941.00,A,4404.13387,N,12118.85628,W,0.029,,100117,,,A*7D\r\n", 1, 44.068898,
       -121.314271, 0.029f},
      {"GLL", SENTENCE_GLL, "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n", 4, 49.274167,
       -123.185333, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ResetSharedState();
    g.gpsSettings.sentence = c.setting;
    ParserThread parser;
    ASSERT_TRUE(parser.started());
    {
      RepeatingReceiver receiver(c.burst, c.chunk);
      ASSERT_TRUE(WaitFor(FixPublished, 5000));
    }
    parser.Stop();
    EXPECT_NEAR(g.gpsFix.latitude.load(), c.latitude, TOLERANCE);
    EXPECT_NEAR(g.gpsFix.longitude.load(), c.longitude, TOLERANCE);
    EXPECT_EQ(g.gpsFix.speed.load(), c.speed);
  }
}

TEST_F(NmeaThread, RejectedSentencesLeaveTheFixAlone) {
  struct Case {
    const char* legend;
    int32_t setting;
    std::string burst;
  } cases[] = {
      {"RMC status V", SENTENCE_RMC,
       "$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*7D\r\n"},
      {"GGA empty latitude", SENTENCE_GGA, "$GPGGA,123519,,,,,0,00,,,M,,M,,*6B\r\n"},
      {"RMC cut before the speed", SENTENCE_RMC, "$GPRMC,123519,A,4807.038,N,01131.000,E\r\n"},
      {"GGA while RMC is chosen", SENTENCE_RMC,
       "$GPGGA,123519,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*48\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ResetSharedState();
    g.gpsSettings.sentence = c.setting;
    ParserThread parser;
    ASSERT_TRUE(parser.started());
    // The burst arrives whole, then the parser gets several passes over it.
    for (int burst = 0; burst < 5; ++burst) {
      FeedLikeReceiver(c.burst, 8);
      Sleep(40);
    }
    parser.Stop();
    EXPECT_EQ(g.gpsFix.latitude.load(), NO_FIX);
    EXPECT_EQ(g.gpsFix.longitude.load(), NO_FIX);
    EXPECT_EQ(g.gpsFix.speed.load(), NO_FIX);
  }
}

// "GPS Setup" and connecting write the settings on the user-interface thread while the
// parser runs: the sentence chosen then is the one decoded from the next pass on.
TEST_F(NmeaThread, ASentenceChosenWhileThePassesRunIsTakenFromThenOn) {
  g.gpsSettings.sentence = SENTENCE_RMC;
  ParserThread parser;
  ASSERT_TRUE(parser.started());
  RepeatingReceiver receiver(
      RMC_EXAMPLE + "\r\n" +
          "$GPGGA,123519,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*48\r\n",
      8);
  // RMC is north of the equator, GGA south of it.
  const auto latitudeComes = [](double latitude) {
    return WaitFor([latitude] { return std::fabs(g.gpsFix.latitude.load() - latitude) < 1e-4; },
                   5000);
  };
  EXPECT_TRUE(latitudeComes(48.1173));
  g.gpsSettings = GpsSettings{0, 1, 3, SENTENCE_GGA};  // as the connect reads the file
  EXPECT_TRUE(latitudeComes(-48.1173));
  g.gpsSettings.sentence = SENTENCE_RMC;  // as the dialog's Ok stores a field
  EXPECT_TRUE(latitudeComes(48.1173));
}

TEST_F(NmeaThread, ACarriageReturnThatComesLateCompletesTheSentence) {
  g.gpsSettings.sentence = SENTENCE_RMC;
  ParserThread parser;
  ASSERT_TRUE(parser.started());
  FeedLikeReceiver(RMC_EXAMPLE, 1);
  ASSERT_TRUE(WaitFor([] { return g.receiveQueue.Size() == 0; }, 2000)) << "taken";
  Sleep(60);
  ASSERT_EQ(g.gpsFix.speed.load(), NO_FIX) << "decoded before its carriage return";
  FeedLikeReceiver("\r\n", 1);
  ASSERT_TRUE(WaitFor(FixPublished, 2000));
  EXPECT_NEAR(g.gpsFix.latitude.load(), 48.1173, TOLERANCE);
  EXPECT_NEAR(g.gpsFix.longitude.load(), 11.516667, TOLERANCE);
  EXPECT_EQ(g.gpsFix.speed.load(), 22.4f);
}

TEST_F(NmeaThread, DisconnectInTheMiddleOfASentenceLeavesTheFix) {
  g.gpsSettings.sentence = SENTENCE_RMC;
  ParserThread parser;
  ASSERT_TRUE(parser.started());
  FeedLikeReceiver("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4", 4);
  ASSERT_TRUE(WaitFor([] { return g.receiveQueue.Size() == 0; }, 2000)) << "taken";
  const auto before = std::chrono::steady_clock::now();
  parser.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(parser.exitCode(), 1u);
  EXPECT_EQ(g.gpsFix.latitude.load(), NO_FIX);
  EXPECT_EQ(g.gpsFix.longitude.load(), NO_FIX);
  EXPECT_EQ(g.gpsFix.speed.load(), NO_FIX);
}

// A real receiver's whole output through the thread, at the pace of a fast serial line:
// every value that ever shows in the fix is one that a sentence of the log decodes to (each
// field checked on its own: the three are separate stores).
TEST_F(NmeaThread, RealLogThroughTheThreadPublishesOnlyItsOwnSentences) {
  struct Case {
    const char* log;
    int32_t setting;
  } cases[] = {{"bu353s4.log", SENTENCE_RMC}, {"bu353s4.log", SENTENCE_GGA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    ResetSharedState();
    const std::string bytes = test::ReceiverBytes(test::ReadFileBytes(test::NmeaLogPath(c.log)));
    ASSERT_FALSE(bytes.empty());

    std::set<float> latitudes{NO_FIX}, longitudes{NO_FIX}, speeds{NO_FIX};
    for (size_t start = bytes.find('$'); start != std::string::npos;
         start = bytes.find('$', start + 1)) {
      const size_t end = bytes.find('\r', start);
      if (end == std::string::npos) break;
      test::SentenceBytes sentence(std::string_view(bytes).substr(start, end - start));
      if (auto fix = DecodeSentence(sentence.units(), c.setting)) {
        latitudes.insert(fix->latitude);
        longitudes.insert(fix->longitude);
        speeds.insert(fix->speed);
      }
    }
    ASSERT_GT(latitudes.size(), 1u);

    g.gpsSettings.sentence = c.setting;
    ParserThread parser;
    ASSERT_TRUE(parser.started());
    std::atomic<bool> fed{false};
    OwnedThread receiver([&] {
      FeedLikeReceiver(bytes, 1, 8);
      fed.store(true);
    });
    int samples = 0;
    while (!fed.load()) {
      EXPECT_TRUE(latitudes.count(g.gpsFix.latitude.load()));
      EXPECT_TRUE(longitudes.count(g.gpsFix.longitude.load()));
      EXPECT_TRUE(speeds.count(g.gpsFix.speed.load()));
      ++samples;
      Sleep(1);
    }
    receiver.Join();
    parser.Stop();
    EXPECT_GT(samples, 10);
    EXPECT_NE(g.gpsFix.speed.load(), NO_FIX) << "no sentence of the log was taken";
  }
}

}  // namespace
}  // namespace vm
