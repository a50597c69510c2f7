// Random bytes into each protocol for a few seconds: nothing crashes or hangs, the receive
// queue never holds more than it can, every transaction ends by its time-out or by the
// disconnect.
#include <atomic>
#include <cmath>
#include <random>

#include "gps/garmin_link.h"
#include "gps_link_fixture.h"

namespace vm {
namespace {

using test::GARMIN;
using test::NMEA;
using test::SecondsSince;
using test::TRIPMATE;
using test::WaitFor;
using Clock = std::chrono::steady_clock;

class LinkNoise : public test::GpsLinkTest {
 protected:
  sim::Options Noise(uint32_t seed) {
    sim::Options o;
    o.protocol = sim::Protocol::Noise;
    o.seed = seed;
    o.noiseBytesPerSecond = 6000;
    return o;
  }
};

// Samples the receive queue while the link runs.
class CountWatcher {
 public:
  CountWatcher()
      : thread_([this] {
          while (!stop_.load()) {
            if (g.receiveQueue.Size() > RECEIVE_QUEUE_BYTES) outOfRange_.store(true);
            Sleep(1);
          }
        }) {}
  ~CountWatcher() { Stop(); }
  void Stop() {
    stop_.store(true);
    thread_.Join();
  }
  bool OutOfRange() const { return outOfRange_.load(); }

 private:
  std::atomic<bool> stop_{false}, outOfRange_{false};
  OwnedThread thread_;
};

TEST_F(LinkNoise, NmeaReaderAndParserTakeNoise) {
  StartSimulator(Noise(11));
  UseSettings(0, NMEA, 7);
  CountWatcher watcher;
  ASSERT_EQ(GpsConnect(), 1);
  Sleep(3000);
  auto start = Clock::now();
  GpsDisconnect();
  EXPECT_LT(SecondsSince(start), 1.0);
  watcher.Stop();
  EXPECT_FALSE(watcher.OutOfRange());
  EXPECT_TRUE(std::isfinite(g.gpsFix.latitude.load()));
  EXPECT_TRUE(std::isfinite(g.gpsFix.longitude.load()));
  EXPECT_GT(sim->Sent().size(), 10000u);
}

TEST_F(LinkNoise, GarminConnectOverNoiseEndsByItsTimeOut) {
  StartSimulator(Noise(12));
  UseSettings(0, GARMIN, 3);
  CountWatcher watcher;
  auto start = Clock::now();
  EXPECT_EQ(GpsConnect(), 0);
  double took = SecondsSince(start);
  EXPECT_GT(took, 4.5);
  EXPECT_LT(took, 11.0);  // twice the time-out and more: a loaded machine is slow too
  ExpectOnlyBox(u"GPS reciver was disconnected !!!\nNo Garmin answer on COM1: (" +
                    Utf8ToWide(sim->Path()) +
                    u") at 9600 bit/s. Is the receiver set to NMEA? Try GPS Setup > Find receiver.",
                u"Communication GPS");
  EXPECT_EQ(g.gpsConnected.load(), 0);
  watcher.Stop();
  EXPECT_FALSE(watcher.OutOfRange());
}

TEST_F(LinkNoise, GarminRequestsAmidNoiseEachEndAndGiveOnlyRealPositions) {
  sim::Options o;
  o.protocol = sim::Protocol::Garmin;
  sim::Simulator& receiver = StartSimulator(o);
  UseSettings(0, GARMIN, 3);
  ASSERT_EQ(GpsConnect(), 1);

  // Noise over the receiver's answers, in bursts of every size.
  std::atomic<bool> noisy{true};
  OwnedThread noise([&] {
    std::mt19937 random(13);
    while (noisy.load()) {
      std::vector<uint8_t> burst(random() % 64);
      for (uint8_t& b : burst) b = random() % 5 == 0 ? GARMIN_DLE : static_cast<uint8_t>(random());
      receiver.WriteRaw(burst);
      Sleep(random() % 20);
    }
  });
  CountWatcher watcher;
  int answered = 0;
  auto start = Clock::now();
  while (SecondsSince(start) < 3.0) {
    auto asked = Clock::now();
    double lon = 0, lat = 0;
    int result = RequestGarminPosition(lon, lat);
    // Each of its three waits gives up after about 5 s, and refusals after about 5 s in all:
    // noise that mimics a packet can stretch one request, but never past these.
    EXPECT_LT(SecondsSince(asked), 21.0);
    if (result == 1) {
      ++answered;
      EXPECT_NEAR(lat, 48.1173, 1e-6);
      EXPECT_NEAR(lon, 11.5167, 1e-6);
    } else {
      EXPECT_EQ(lon, 0.0);
      EXPECT_EQ(lat, 0.0);
    }
  }
  noisy.store(false);
  noise.Join();
  watcher.Stop();
  EXPECT_FALSE(watcher.OutOfRange());
  RecordProperty("answered", answered);
}

TEST_F(LinkNoise, TripmateGreetingGoesOutWhileNoiseComesIn) {
  StartSimulator(Noise(14));
  UseSettings(0, TRIPMATE, 2);
  CountWatcher watcher;
  ASSERT_EQ(GpsConnect(), 1);
  Sleep(1000);
  GpsDisconnect();
  watcher.Stop();
  EXPECT_FALSE(watcher.OutOfRange());
  std::string greeting;
  for (int i = 0; i < 20; ++i) greeting += "ASTRAL\r\n";
  EXPECT_EQ(sim->Received(), std::vector<uint8_t>(greeting.begin(), greeting.end()));
}

}  // namespace
}  // namespace vm
