// The Garmin link over a pseudo-terminal with a simulated receiver: the bytes we send, the
// position answer, refusals and garbled answers asked again, and receivers that stop
// answering (after about 5 s: these tests are few and each one a test case of its own).
#include "gps/garmin_link.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "gps_link_fixture.h"
#include "core/menus.h"

namespace vm {
namespace {

using test::GARMIN;
using test::NMEA;
using test::SecondsSince;
using test::WaitFor;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

class GarminLink : public test::GpsLinkTest {
 protected:
  sim::Simulator& StartGarmin(sim::Options o = {}) {
    o.protocol = sim::Protocol::Garmin;
    UseSettings(0, GARMIN, 3);
    return StartSimulator(o);
  }

  // The lost receiver's box of a connect that had no answer, naming COM1's device.
  std::u16string NoGarminAnswerText() {
    return u"GPS reciver was disconnected !!!\nNo Garmin answer on COM1: (" +
           Utf8ToWide(sim->Path()) +
           u") at 9600 bit/s. Is the receiver set to NMEA? Try GPS Setup > Find receiver.";
  }
};

// The receivers' degrees-per-radian constant differs from 180 / pi by about 1.3e-10 of the
// value: about 1e-8 degree at most; any framing fault would be far larger.
constexpr double DEGREE_CONSTANT_TOLERANCE = 2.5e-8;

const Bytes PRODUCT_REQUEST = {16, 254, 1, 32, 225, 16, 3};
const Bytes ACKNOWLEDGEMENT = {16, 6, 2, 10, 0, 238, 16, 3};
const Bytes POSITION_REQUEST = {16, 10, 2, 2, 0, 242, 16, 3};

Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The radians the simulator puts on the wire for a position in degrees.
double SimRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

bool HasByte(double value, uint8_t byte) {
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  for (uint8_t b : bytes)
    if (b == byte) return true;
  return false;
}

TEST_F(GarminLink, ConnectAsksForTheProductAndAcknowledgesTheAnswer) {
  StartGarmin();
  ASSERT_EQ(GpsConnect(), 1);
  EXPECT_EQ(g.gpsConnected.load(), 1);
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_EQ(g.statusBoxWidth.load(), 80);
  EXPECT_EQ(g.statusBoxHeight.load(), 15);
  EXPECT_EQ(g.parserStop.load(), 1) << "no NMEA parser under the Garmin protocol";
  EXPECT_TRUE(hui.MessageBoxes().empty());
  ASSERT_TRUE(WaitFor([&] { return sim->Received().size() >= 15; }, 2000));
  Sleep(50);
  EXPECT_EQ(sim->Received(), Join(PRODUCT_REQUEST, ACKNOWLEDGEMENT));
  EXPECT_EQ(sim->AcknowledgementsSeen(), 1);
}

TEST_F(GarminLink, SendPacketAndSendTextWriteExactlyTheirBytes) {
  sim::Options quiet;
  quiet.rmc = quiet.gga = false;
  StartSimulator(quiet);
  UseSettings(0, NMEA, 3);
  ASSERT_EQ(GpsConnect(), 1);

  SendPacket(GARMIN_POSITION_REQUEST);  // its single 0 unit is sent, the two at the end not
  ASSERT_TRUE(WaitFor([&] { return sim->Received().size() >= 8; }, 2000));
  const uint16_t astral[] = {'A', 'S', 'T', 'R', 'A', 'L', 0, 'X', 0};
  SendText(astral);
  ASSERT_TRUE(WaitFor([&] { return sim->Received().size() >= 14; }, 2000));
  Sleep(50);
  EXPECT_EQ(sim->Received(), Join(POSITION_REQUEST, Bytes{'A', 'S', 'T', 'R', 'A', 'L'}));
}

TEST_F(GarminLink, PositionInDegreesWithADoubledDleInTheDataReadOnce) {
  // Latitude 0.8 radians; a longitude whose double holds a byte 16.
  sim::Options o;
  o.position.latitude = 0.8 * 180.0 / std::numbers::pi;
  double longitude = 11.5;
  while (!HasByte(SimRadians(longitude), GARMIN_DLE)) longitude += 1e-7;
  o.position.longitude = longitude;
  StartGarmin(o);
  ASSERT_EQ(GpsConnect(), 1);

  double lon = -1, lat = -1;
  ASSERT_EQ(RequestGarminPosition(lon, lat), 1);
  EXPECT_NEAR(lat, 45.8366, 1e-4);
  EXPECT_NEAR(lat, SimRadians(o.position.latitude) * 57.29577950560105, 1e-12);
  EXPECT_NEAR(lon, SimRadians(longitude) * 57.29577950560105, 1e-12);
  EXPECT_TRUE(WaitFor([&] { return sim->AcknowledgementsSeen() == 2; }, 1000));
  EXPECT_EQ(sim->RequestsSeen(), 2);

  // On the wire the answer came as 16 17 16 16 with the data's 16 doubled as well.
  Bytes sent = sim->Sent();
  Bytes header = {16, 17, 16, 16};
  auto at = std::search(sent.begin(), sent.end(), header.begin(), header.end());
  ASSERT_NE(at, sent.end());
  Bytes doubled = {16, 16};
  EXPECT_NE(std::search(at + 4, sent.end(), doubled.begin(), doubled.end()), sent.end());
}

TEST_F(GarminLink, SuccessiveRequestsFollowAMovingReceiver) {
  sim::Options o;
  o.route = {{48.0, 11.0}, {48.01, 11.0}};  // north along a meridian
  o.speed = 200;                            // knots: about 100 m a second
  StartGarmin(o);
  ASSERT_EQ(GpsConnect(), 1);
  double previous = 0;
  for (int i = 0; i < 5; ++i) {
    double lon = 0, lat = 0;
    ASSERT_EQ(RequestGarminPosition(lon, lat), 1) << i;
    EXPECT_NEAR(lon, 11.0, DEGREE_CONSTANT_TOLERANCE);
    EXPECT_GE(lat, 48.0);
    EXPECT_LE(lat, 48.01);
    if (i > 0) {
      EXPECT_GT(lat, previous);
    }
    previous = lat;
    Sleep(100);
  }
  EXPECT_EQ(sim->AnswersSent(), 6);
}

// The acknowledgement and the position packet in one write, as a USB receiver hands them
// over: both are read from the queue, the second not lost behind the first.
TEST_F(GarminLink, AnAnswerWrittenWholeWithItsAcknowledgementIsRead) {
  sim::Options o;
  o.position = {47.5, 8.25};
  o.burst = true;
  StartGarmin(o);
  ASSERT_EQ(GpsConnect(), 1);
  for (int i = 0; i < 3; ++i) {
    double lon = 0, lat = 0;
    ASSERT_EQ(RequestGarminPosition(lon, lat), 1) << i;
    EXPECT_NEAR(lat, 47.5, DEGREE_CONSTANT_TOLERANCE);
    EXPECT_NEAR(lon, 8.25, DEGREE_CONSTANT_TOLERANCE);
  }
  EXPECT_EQ(sim->RequestsSeen(), 4) << "each asked once, the product request included";
}

// Two threads asking at once (the position worker and a calibration tap): one transaction
// waits for the other, and both get the receiver's position.
TEST_F(GarminLink, TwoThreadsAskingAtOnceBothGetThePosition) {
  sim::Options o;
  o.position = {47.5, 8.25};
  StartGarmin(o);
  ASSERT_EQ(GpsConnect(), 1);
  std::atomic<int> answered{0};
  auto ask = [&] {
    for (int i = 0; i < 4; ++i) {
      double lon = 0, lat = 0;
      if (RequestGarminPosition(lon, lat) == 1 && std::fabs(lat - 47.5) < 1e-6 &&
          std::fabs(lon - 8.25) < 1e-6)
        answered.fetch_add(1);
    }
  };
  OwnedThread other(ask);
  ask();
  other.Join();
  EXPECT_EQ(answered.load(), 8);
  EXPECT_EQ(sim->RequestsSeen(), 9) << "no request asked again";
}

TEST_F(GarminLink, ARefusalMakesItAskAgain) {
  sim::Options o;
  o.refuse = 3;
  StartGarmin(o);
  ASSERT_EQ(GpsConnect(), 1);
  EXPECT_EQ(sim->RequestsSeen(), 4);
  EXPECT_EQ(sim->RefusalsSent(), 3);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  double lon = 0, lat = 0;
  EXPECT_EQ(RequestGarminPosition(lon, lat), 1);
  EXPECT_NEAR(lat, 48.1173, DEGREE_CONSTANT_TOLERANCE);
}

TEST_F(GarminLink, AGarbledAnswerIsAskedForAgain) {
  sim::Options o;
  o.garble = 2;  // the product answer twice
  StartGarmin(o);
  ASSERT_EQ(GpsConnect(), 1);
  EXPECT_EQ(sim->RequestsSeen(), 3);
  double lon = 0, lat = 0;
  ASSERT_EQ(RequestGarminPosition(lon, lat), 1);
  EXPECT_NEAR(lat, 48.1173, DEGREE_CONSTANT_TOLERANCE);
  EXPECT_NEAR(lon, 11.5167, DEGREE_CONSTANT_TOLERANCE);
}

TEST_F(GarminLink, DisconnectEndsATransactionUnderWayAtOnce) {
  sim::Options o;
  o.silentAfter = 1;  // the product answer, then nothing
  StartGarmin(o);
  ASSERT_EQ(GpsConnect(), 1);
  std::atomic<int> result{-1};
  std::atomic<bool> zeroed{false};
  std::atomic<double> endedAt{0};
  auto start = Clock::now();
  OwnedThread worker([&] {
    double lon = 5, lat = 5;
    result.store(RequestGarminPosition(lon, lat));
    zeroed.store(lon == 0.0 && lat == 0.0);
    endedAt.store(SecondsSince(start));
  });
  Sleep(300);
  double disconnectedAt = SecondsSince(start);
  GpsDisconnect();
  worker.Join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_TRUE(zeroed.load());
  // At once: far below the 5 s a transaction waits for an answer, even on a loaded machine.
  EXPECT_LT(endedAt.load() - disconnectedAt, 1.0);
}

// ---- receivers that stop answering: about 5 s each ----

// "Connect" as Garmin to a receiver that speaks NMEA: the wait for its answer keeps the
// window answering (work handed to the user-interface thread runs meanwhile, not after), and
// the box says what was tried and what to try.
TEST_F(GarminLink, AConnectToAnNmeaReceiverKeepsTheWindowAnsweringAndSaysWhatToTry) {
  sim::Options o;
  o.protocol = sim::Protocol::Nmea;
  o.position = {49.97, 14.1};
  StartSimulator(o);
  UseSettings(0, GARMIN, 3);
  std::atomic<double> ranAfter{-1.0};
  const auto start = Clock::now();
  OwnedThread poster([&] {
    Sleep(500);
    hui.Post([&] { ranAfter.store(SecondsSince(start)); });
  });
  hui.Command(CMD_CONNECT);
  const double took = SecondsSince(start);
  poster.Join();
  EXPECT_GT(took, 4.5);
  ASSERT_GE(ranAfter.load(), 0.0) << "the posted work waited for the end of the connect";
  EXPECT_LT(ranAfter.load(), took - 1.0);
  ExpectOnlyBox(NoGarminAnswerText(), u"Communication GPS");
  const std::vector<HeadlessUi::ProgressRecord> progress = hui.ProgressBoxes();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].caption, u"Connect");
  EXPECT_FALSE(progress[0].open);
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 0);
  ExpectMenus(false);
}

// "Cancel" of the wait ends it at once: disconnected, no box.
TEST_F(GarminLink, CancellingTheConnectWaitDisconnectsWithoutABox) {
  sim::Options o;
  o.silentAfter = 0;
  StartGarmin(o);
  hui.QueueProgressCancel([](const std::u16string& text) {
    return text.find(u"Waiting for a Garmin answer on COM1: (") == 0;
  });
  const auto start = Clock::now();
  hui.Command(CMD_CONNECT);
  EXPECT_LT(SecondsSince(start), 3.0);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 0);
  ExpectMenus(false);
  EXPECT_TRUE(WaitFor([&] { return !sim->ClientAttached(); }, 2000)) << "the port is closed";
}

TEST_F(GarminLink, EndlessRefusalsEndAfterAboutFiveSeconds) {
  sim::Options o;
  o.refuse = 1'000'000'000;
  StartGarmin(o);
  auto start = Clock::now();
  EXPECT_EQ(GpsConnect(), 0);
  double took = SecondsSince(start);
  EXPECT_GT(took, 4.5);
  EXPECT_LT(took, 11.0);  // twice the time-out and more: a loaded machine is slow too
  EXPECT_GT(sim->RequestsSeen(), 10) << "every refusal asks again";
  ExpectOnlyBox(NoGarminAnswerText(), u"Communication GPS");
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 0);
}

TEST_F(GarminLink, ASilentReceiverMakesConnectFailAfterAboutFiveSeconds) {
  sim::Options o;
  o.silentAfter = 0;
  StartGarmin(o);
  auto start = Clock::now();
  hui.Command(CMD_CONNECT);
  double took = SecondsSince(start);
  EXPECT_GT(took, 4.8);
  EXPECT_LT(took, 11.0);
  ExpectOnlyBox(NoGarminAnswerText(), u"Communication GPS");
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_TRUE(PositionsCleared());
  ExpectMenus(false);
  EXPECT_EQ(sim->RequestsSeen(), 1) << "silence is not answered with a new request";
  EXPECT_TRUE(WaitFor([&] { return !sim->ClientAttached(); }, 2000)) << "the port is closed";
}

// The position worker's path: a position request whose answer is cut short fails after about
// 5 s; the worker then reports the lost receiver from its own thread.
TEST_F(GarminLink, AnAnswerCutShortMakesThePositionRequestReportTheLostReceiver) {
  sim::Options o;
  o.silentAfter = 1;
  StartGarmin(o);
  hui.Command(CMD_CONNECT);
  ASSERT_EQ(g.gpsConnected.load(), 1);
  ExpectMenus(true);
  g.currentLatitude.store(48.0f);

  std::atomic<int> result{-1};
  std::atomic<double> took{0};
  std::atomic<bool> done{false};
  OwnedThread worker([&] {
    auto start = Clock::now();
    double lon = 5, lat = 5;
    result.store(RequestGarminPosition(lon, lat));
    took.store(SecondsSince(start));
    if (result.load() == 0) ReportGarminReceiverLost();
    done.store(true);
  });
  // The acknowledgement and half of the position packet, then nothing.
  ASSERT_TRUE(WaitFor([&] { return sim->RequestsSeen() == 2; }, 2000));
  sim->WriteRaw(Join(Bytes{16, 6, 2, 10, 0, 238, 16, 3}, Bytes{16, 17, 16, 16, 1, 2, 3, 4}));
  EXPECT_TRUE(hui.ServeUntil([&] { return done.load(); }, 10000));
  worker.Join();

  EXPECT_EQ(result.load(), 0);
  EXPECT_GT(took.load(), 4.8);
  EXPECT_LT(took.load(), 11.0);
  ExpectOnlyBox(u"GPS reciver was disconnected !!!", u"Communication GPS");
  EXPECT_FALSE(hui.MessageBoxes()[0].fromUiThread);
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_TRUE(PositionsCleared());
  ExpectMenus(false);
}

}  // namespace
}  // namespace vm
