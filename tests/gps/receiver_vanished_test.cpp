// A serial receiver that vanishes mid-stream (a USB receiver unplugged: here the simulator's
// side of the pseudo-terminal closed while it sends). The program says "GPS reciver was
// disconnected !!!" titled "Communication GPS" once, as for a dropped network receiver, and is
// disconnected with "Connect" available again; the reader neither spins nor hangs; and a
// receiver on a new pseudo-terminal connects afterwards. For each protocol, since all three
// share the reader. Below that, the port itself: a hung-up line reads 0 at once, says so in
// Dropped(), and from then on only sleeps.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "gps/serial_port.h"
#include "gps_link_fixture.h"

namespace vm {
namespace {

using test::GARMIN;
using test::NMEA;
using test::SecondsSince;
using test::TRIPMATE;
using test::WaitFor;

// CPU seconds this process has used, all its threads together.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Case {
  const char* name;
  sim::Protocol protocol;
  int32_t setting;   // the protocol of "\Gps.set"
  int32_t baudRate;  // its speed index
};

class ReceiverVanished : public test::GpsLinkTest, public ::testing::WithParamInterface<Case> {
 protected:
  ~ReceiverVanished() override {
    // A lost receiver's report must be over before the backend goes.
    hui.ServeFor(50);
    if (g.gpsConnected.load() == 1) GpsDisconnect();
    WaitForReceiverLostReport();
  }

  sim::Options Receiver(double latitude, double longitude) const {
    sim::Options o;
    o.protocol = GetParam().protocol;
    o.rate = 10;
    o.position = {latitude, longitude};
    return o;
  }

  // "Connect" to a new receiver at the position and waits until the link carries its bytes.
  void ConnectTo(double latitude, double longitude) {
    StartSimulator(Receiver(latitude, longitude));
    UseSettings(0, GetParam().setting, GetParam().baudRate);
    hui.Command(CMD_CONNECT);
    ASSERT_EQ(g.gpsConnected.load(), 1);
    ASSERT_TRUE(hui.MessageBoxes().empty());
    ASSERT_TRUE(WaitFor([] { return SerialReaderThreadId() != 0; }, 2000));
    if (GetParam().protocol == sim::Protocol::Garmin) {
      // The product request went out and was answered, or the connect would have failed.
      EXPECT_GE(sim->RequestsSeen(), 1);
    } else {
      ASSERT_TRUE(WaitFor([&] { return FixNear(latitude, longitude); }, 5000))
          << "the receiver is heard";
    }
  }
};

TEST_P(ReceiverVanished, ReportedOnceDisconnectedWithoutSpinningAndConnectsAgain) {
  ConnectTo(48.1173, 11.5167);
  ExpectMenus(true);

  // Mid-stream, the receiver goes: its side of the line closes.
  sim->Stop();
  const auto vanished = std::chrono::steady_clock::now();
  sim.reset();

  EXPECT_TRUE(hui.ServeUntil([&] { return !hui.MessageBoxes().empty(); }, 5000))
      << "the lost receiver is reported";
  const double noticed = SecondsSince(vanished);
  EXPECT_LT(noticed, 5.0);
  WaitForReceiverLostReport();
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_EQ(SerialReaderThreadId(), 0) << "the reader has ended";
  EXPECT_TRUE(PositionsCleared());
  hui.PumpMessages();
  ExpectMenus(false);  // "Connect" is available again

  // Nothing spins and nothing reports again: over the next second the reader does not wake,
  // the process uses a small part of one CPU (a spinning thread takes all of one), and no
  // second box comes.
  const uint64_t wakeUpsBefore = SerialReaderWakeUps();
  const double cpuBefore = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  hui.ServeFor(1000);
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const double wall = SecondsSince(start);
  EXPECT_LE(SerialReaderWakeUps() - wakeUpsBefore, 1u);
  EXPECT_LT(cpu, 0.5 * wall) << cpu << " CPU seconds in " << wall << " s";
  ExpectOnlyBox(u"GPS reciver was disconnected !!!", u"Communication GPS");
  RecordProperty("noticed_ms", static_cast<int>(noticed * 1000));

  // A receiver plugged in again appears on a new pseudo-terminal: "Connect" reaches it.
  hui.ClearMessageBoxes();
  ConnectTo(47.3769, 8.5417);
  ExpectMenus(true);
  GpsDisconnect();
  hui.ServeFor(300);
  EXPECT_TRUE(hui.MessageBoxes().empty()) << "a disconnect by the user is not a lost receiver";
}

INSTANTIATE_TEST_SUITE_P(Protocols, ReceiverVanished,
                         ::testing::Values(Case{"Nmea", sim::Protocol::Nmea, NMEA, 2},
                                           Case{"Garmin", sim::Protocol::Garmin, GARMIN, 3},
                                           Case{"Tripmate", sim::Protocol::Tripmate, TRIPMATE, 2}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// ---- the port itself, on a pseudo-terminal of the test's own ----

class HungUpPort : public ::testing::Test {
 protected:
  HungUpPort() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    const char* name = ptsname(master);
    EXPECT_NE(name, nullptr);
    if (name) path = name;
  }
  ~HungUpPort() override {
    if (master >= 0) close(master);
  }

  int master = -1;
  std::string path;
};

TEST_F(HungUpPort, ReadsWhatCameThenSaysDroppedOnceAndOnlySleepsAfterwards) {
  SerialPort port;
  ASSERT_TRUE(port.Open(path)) << port.OpenFailure();
  ASSERT_TRUE(port.Configure(4800));
  uint8_t buffer[64];

  // A quiet line is no hang-up: the time-out passes, nothing is read.
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 50), 0u);
  EXPECT_FALSE(port.Dropped());

  // Bytes are read as they come.
  ASSERT_EQ(write(master, "$GPRMC", 6), 6);
  ASSERT_EQ(port.Read(buffer, sizeof buffer, 2000), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "$GPRMC");
  EXPECT_FALSE(port.Dropped());

  // The other side closes: the next look returns at once, and says so.
  close(master);
  master = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(buffer, sizeof buffer, ReceiverPort::WAIT_FOREVER), 0u);
  EXPECT_LT(SecondsSince(start), 1.0) << "a hung-up line does not wait for ever";
  EXPECT_TRUE(port.Dropped());

  // From then on every look sleeps out its time (no spinning for a caller that loops)...
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(port.Read(buffer, sizeof buffer, 40), 0u);
  EXPECT_GE(SecondsSince(start), 0.11);
  EXPECT_TRUE(port.Dropped());

  // ...and an interrupt still ends such a sleep at once.
  port.Interrupt();
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 5000), 0u);
  EXPECT_LT(SecondsSince(start), 2.5);

  // Opened again on a line that is there, the port is no longer dropped.
  master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  ASSERT_TRUE(port.Open(ptsname(master))) << port.OpenFailure();
  EXPECT_FALSE(port.Dropped());
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 20), 0u);
  EXPECT_FALSE(port.Dropped());
}

}  // namespace
}  // namespace vm
