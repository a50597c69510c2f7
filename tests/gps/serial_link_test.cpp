// The serial connection over real pseudo-terminals, with a simulated receiver: connect and
// disconnect, the line settings the port reports, the reader's buffer, and the failures.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "gps/garmin_link.h"
#include "gps/serial_port.h"
#include "platform/wide.h"
#include "gps_link_fixture.h"

// Drives the program's serial connection end to end: a simulated receiver runs on a
// pseudo-terminal, the settings choose port, protocol and speed, and a connect is started directly
// or through the menu command. What follows is read from the shared state in g, from the message
// boxes held by hui and from the device itself. Most tests start the simulator first, because its
// path exists only then, then apply the settings, then connect. The SerialPortLines tests use the
// port class alone, without the fixture, and the last test runs the simulator as a separate
// process.
extern char** environ;

namespace vm {
namespace {

using test::GARMIN;
using test::NMEA;
using test::WaitFor;

// The receiver's fix of the simulator's default position.
constexpr double SIM_LATITUDE = 48.1173;
constexpr double SIM_LONGITUDE = 11.5167;

class SerialLink : public test::GpsLinkTest {};

// Speed 0 keeps the receiver standing still, so FixNear can compare with fixed coordinates however
// late a fix is read.
sim::Options Nmea() {
  sim::Options o;
  o.rate = 20;
  o.speed = 0;
  return o;
}

sim::Options Garmin() {
  sim::Options o;
  o.protocol = sim::Protocol::Garmin;
  return o;
}

// What another program opening the same device sees of its settings.
termios ReportedSettings(const std::string& path) {
  // Zeroed first: if the open fails, the caller compares against an empty structure and its checks
  // fail, instead of reading indeterminate values.
  termios t{};
  // Opened while the program still holds the port, so this plain open has to succeed beside it.
  // O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_NONBLOCK keeps
  // the open from waiting for a carrier.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0) << path;
  if (fd >= 0) {
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
  }
  return t;
}

TEST_F(SerialLink, NmeaAt4800ReachesTheFixWithTheLineSettingsApplied) {
  StartSimulator(Nmea());
  UseSettings(0, NMEA, 2);  // COM1, 4800 bit/s, $GPRMC

  ASSERT_EQ(GpsConnect(), 1);
  EXPECT_EQ(g.gpsConnected.load(), 1);
  EXPECT_EQ(g.workerPaused.load(), 0);
  // 120 is the width for NMEA; a Garmin connection shows 80, and so does a connect that failed.
  EXPECT_EQ(g.statusBoxWidth.load(), 120);
  EXPECT_EQ(g.statusBoxHeight.load(), 15);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_TRUE(WaitFor([&] { return FixNear(SIM_LATITUDE, SIM_LONGITUDE); }, 3000))
      << g.gpsFix.latitude.load() << " " << g.gpsFix.longitude.load();

  termios t = ReportedSettings(sim->Path());
  EXPECT_EQ(cfgetispeed(&t), B4800);
  EXPECT_EQ(cfgetospeed(&t), B4800);
  // CSIZE masks the bits that hold the character size. They form one value, so they are compared
  // as a whole and not tested as a flag.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & PARENB) << "no parity";
  EXPECT_FALSE(t.c_cflag & CSTOPB) << "one stop bit";
  EXPECT_FALSE(t.c_cflag & CRTSCTS) << "no hardware flow control";
  EXPECT_TRUE(t.c_cflag & CREAD);
  // With CLOCAL the modem status lines are ignored, so a receiver that drives no carrier signal
  // can still be read.
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY)) << "no software flow control";
  // Any of these would alter the data: ICRNL, for example, turns the CR LF that ends a sentence
  // into LF LF, and ISTRIP cuts the eighth bit off binary bytes.
  EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT | IGNBRK))
      << "raw bytes in";
  EXPECT_FALSE(t.c_oflag & OPOST) << "raw bytes out";
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  // With VMIN and VTIME both 0 a read returns at once with whatever is there, possibly nothing, so
  // the waiting has to be done outside read().
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);

  GpsDisconnect();
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_TRUE(PositionsCleared());
  // A disconnect raises all three stop flags, the Garmin one too, although this was an NMEA link.
  EXPECT_EQ(g.readerStop.load(), 1);
  EXPECT_EQ(g.parserStop.load(), 1);
  EXPECT_EQ(g.garminStop.load(), 1);
  // The port is closed: the receiver sees nobody on the line any more.
  EXPECT_TRUE(WaitFor([&] { return !sim->ClientAttached(); }, 2000));
}

// One row of the speed table. baudRate is an index and not a speed: for NMEA, 0 stands for 1200
// bit/s and 3 for 9600, while Garmin gives 9600 for both 0 and 7.
struct SpeedCase {
  const char* legend;
  int32_t protocol;
  int32_t baudRate;
  int simBaud;  // what the line ran at before
  speed_t expected;
};

class SerialLinkSpeed : public test::GpsLinkTest,
                        public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SerialLinkSpeed, IsTheTableEntryOr9600ForGarmin) {
  const SpeedCase& c = GetParam();
  sim::Options o = c.protocol == GARMIN ? Garmin() : Nmea();
  // The line starts at a speed other than the expected one, so a match shows that the connect
  // changed it. In the row with index 9 both are 2400, which shows the speed was left alone.
  o.baud = c.simBaud;
  StartSimulator(o);
  UseSettings(0, c.protocol, c.baudRate);
  ASSERT_EQ(GpsConnect(), 1);
  termios t = ReportedSettings(sim->Path());
  EXPECT_EQ(cfgetospeed(&t), c.expected);
  EXPECT_EQ(cfgetispeed(&t), c.expected);
  EXPECT_EQ(g.statusBoxWidth.load(), c.protocol == GARMIN ? 80 : 120);
}

INSTANTIATE_TEST_SUITE_P(Table, SerialLinkSpeed,
                         ::testing::Values(SpeedCase{"Nmea1200", NMEA, 0, 4800, B1200},
                                           SpeedCase{"Nmea9600", NMEA, 3, 4800, B9600},
                                           SpeedCase{"Nmea115200", NMEA, 7, 4800, B115200},
                                           SpeedCase{"GarminIndex0Is9600", GARMIN, 0, 4800, B9600},
                                           SpeedCase{"GarminIndex7Is9600", GARMIN, 7, 4800, B9600},
                                           SpeedCase{"NmeaIndexOutsideTheTableKeepsThePortsSpeed",
                                                     NMEA, 9, 2400, B2400}),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) {
                           // The legend becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return info.param.legend;
                         });

TEST_F(SerialLink, ConnectAndDisconnectCommandsSetTheMenus) {
  StartSimulator(Nmea());
  UseSettings(0, NMEA, 2);
  hui.Command(CMD_CONNECT);
  EXPECT_EQ(g.gpsConnected.load(), 1);
  ExpectMenus(true);
  EXPECT_TRUE(WaitFor([&] { return FixNear(SIM_LATITUDE, SIM_LONGITUDE); }, 3000));

  hui.Command(CMD_CONNECT);  // already connected: nothing but the refresh
  EXPECT_EQ(g.gpsConnected.load(), 1);
  EXPECT_TRUE(hui.MessageBoxes().empty());

  hui.Command(CMD_DISCONNECT);
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_TRUE(PositionsCleared());
  ExpectMenus(false);
  EXPECT_TRUE(hui.MessageBoxes().empty());

  // And again: the port is free for the next connection.
  hui.Command(CMD_CONNECT);
  EXPECT_EQ(g.gpsConnected.load(), 1);
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// port counts from 0 as in the settings, so 0 is reported as COM1 and 8 as COM9.
struct MissingCase {
  int32_t port;
  const char16_t* firstLine;
  const char* device;  // the second line's device: a store path, or "" for the port name
  const char* reason;
};

class SerialLinkMissing : public test::GpsLinkTest,
                          public ::testing::WithParamInterface<MissingCase> {};

TEST_P(SerialLinkMissing, DeviceShowsUnableToOpenAndChangesNothing) {
  const MissingCase& c = GetParam();
  std::string lines;
  // Eight lines name devices for COM1 to COM8, so port index 8 finds no line and fails for a
  // different reason than the others.
  for (int n = 1; n <= 8; ++n) lines += store.Path("no-such-device") + "\n";
  store.WriteBytes("ComPorts.txt", std::vector<uint8_t>(lines.begin(), lines.end()));
  UseSettings(c.port, NMEA, 2);
  // Three bytes in the queue and a raised stop flag serve as markers: a failed connect must
  // neither empty the queue nor reset the flag.
  const uint8_t held[] = {'$', 'G', 'P'};
  g.receiveQueue.Push(held, sizeof held);
  g.readerStop.store(1);

  hui.Command(CMD_CONNECT);
  // The fallback name is fixed to COM9, so a row without a device path only fits port index 8.
  const std::string device = *c.device ? store.Path(c.device) : "COM9";
  ExpectOnlyBox(std::u16string(c.firstLine) + u"\n" + Utf8ToWide(device + ": " + c.reason),
                u"Communication error");
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_EQ(g.receiveQueue.Size(), sizeof held);
  EXPECT_EQ(g.readerStop.load(), 1);
  EXPECT_EQ(g.parserStop.load(), 1);
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_EQ(g.statusBoxWidth.load(), 80);
  ExpectMenus(false);
}

INSTANTIATE_TEST_SUITE_P(Table, SerialLinkMissing,
                         ::testing::Values(MissingCase{0, u"Unable to open COM1:",
                                                       "no-such-device",
                                                       "No such file or directory"},
                                           MissingCase{7, u"Unable to open COM8:",
                                                       "no-such-device",
                                                       "No such file or directory"},
                                           MissingCase{8, u"Unable to open COM9:", "",
                                                       "no device is named for this port"}));

TEST_F(SerialLink, AFileThatIsNoTerminalIsNamedWithTheReason) {
  store.WriteBytes("not-a-port", std::vector<uint8_t>{'x'});
  // PointComAt counts COM ports from 1 and UseSettings from 0: 2 here and 1 below both mean COM2.
  PointComAt(2, store.Path("not-a-port"));
  UseSettings(1, NMEA, 2);
  EXPECT_EQ(GpsConnect(), 0);
  ExpectOnlyBox(u"Unable to open COM2:\n" + Utf8ToWide(store.Path("not-a-port")) +
                    u": not a serial port",
                u"Communication error");
}

TEST_F(SerialLink, Port7OpensTheEighthLineOfComPorts) {
  // The 8 is the COM number, counted from 1; the setting for the same port is 7.
  StartSimulator(Nmea(), 8);
  UseSettings(7, NMEA, 2);
  ASSERT_EQ(GpsConnect(), 1);
  EXPECT_TRUE(WaitFor([&] { return FixNear(SIM_LATITUDE, SIM_LONGITUDE); }, 3000));
}

TEST_F(SerialLink, APortHeldByAnotherConnectionCannotBeOpened) {
  StartSimulator(Nmea());
  // The second holder lives in this same process, so the port must be refused per open connection
  // and not per process.
  SerialPort other;
  ASSERT_TRUE(other.Open(sim->Path()));
  UseSettings(0, NMEA, 2);
  EXPECT_EQ(GpsConnect(), 0);
  ExpectOnlyBox(u"Unable to open COM1:\n" + Utf8ToWide(sim->Path()) +
                    u": in use by another program",
                u"Communication error");
  other.Close();
  // The same connect now succeeds, so the refused attempt left nothing behind that blocks a later
  // one.
  EXPECT_EQ(GpsConnect(), 1);
}

TEST_F(SerialLink, BytesNobodyTakesWaitInTheQueueAndTheLineHoldsTheRest) {
  // A Garmin link has no parser: the queue is only taken from by the transactions.
  StartSimulator(Garmin());
  UseSettings(0, GARMIN, 3);
  ASSERT_EQ(GpsConnect(), 1);
  Sleep(200);  // the rest of the product answer
  ClearReceiveBuffer();  // as a transaction does; here the test is the queue's consumer

  // More than the queue holds: what does not fit stays in the pseudo-terminal (and the
  // simulator's write waits), none of it is dropped.
  std::vector<uint8_t> bytes(RECEIVE_QUEUE_BYTES + 3000);
  // 13 is odd, so the pattern runs through all 256 byte values before it repeats (5, 18, 31, ...).
  // A swapped or missing byte shows up in the comparison, and a lost run of exactly 256 in the
  // size check.
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 13 + 5);
  // Written from a second thread, because the write cannot finish until the loop below takes
  // bytes. The thread uses bytes by reference, so it is joined before the comparison.
  OwnedThread writer([&] { sim->WriteRaw(bytes); });
  // Taking starts only once the queue is nearly full; otherwise it might never fill and the case
  // would not be tested.
  ASSERT_TRUE(WaitFor([] { return g.receiveQueue.Space() < 1000; }, 10000))
      << g.receiveQueue.Size();
  std::vector<uint8_t> taken;
  while (taken.size() < bytes.size()) {
    uint8_t piece[4096];
    const size_t n = g.receiveQueue.Pop(piece, sizeof piece);
    taken.insert(taken.end(), piece, piece + n);
    // An empty Pop is not the end, since the reader may still be refilling the queue. Only 3 s
    // without a byte ends the loop, and the size check then fails instead of the test hanging.
    if (n == 0 && !WaitFor([] { return g.receiveQueue.Size() > 0; }, 3000)) break;
  }
  writer.Join();
  ASSERT_EQ(taken.size(), bytes.size());
  EXPECT_EQ(taken, bytes) << "every byte, in order";
}

// The reader is blocked here on the full queue and not on the port, so the disconnect has to end
// that wait as well.
TEST_F(SerialLink, DisconnectEndsAReaderWaitingForRoomAtOnce) {
  StartSimulator(Garmin());
  UseSettings(0, GARMIN, 3);
  ASSERT_EQ(GpsConnect(), 1);
  // Nobody takes from the queue: it fills and the reader waits for room.
  const std::vector<uint8_t> bytes(RECEIVE_QUEUE_BYTES + 2000, 'x');
  OwnedThread writer([&] { sim->WriteRaw(bytes); });
  ASSERT_TRUE(WaitFor([] { return g.receiveQueue.Space() < 1000; }, 10000));
  Sleep(100);  // past the pause after its last read: now it waits for room
  const auto start = std::chrono::steady_clock::now();
  GpsDisconnect();
  EXPECT_LT(test::SecondsSince(start), 1.0);
  EXPECT_EQ(SerialReaderThreadId(), 0) << "the reader has ended";
  writer.Join();
}

// The counterpart to the full queue: the reader waits on the port for bytes that never come, and
// the disconnect must not depend on one arriving.
TEST_F(SerialLink, DisconnectEndsTheThreadsAtOnceOnASilentLine) {
  sim::Options o = Nmea();
  o.rmc = o.gga = false;  // says nothing
  StartSimulator(o);
  UseSettings(0, NMEA, 2);
  ASSERT_EQ(GpsConnect(), 1);
  Sleep(100);
  auto start = std::chrono::steady_clock::now();
  GpsDisconnect();
  EXPECT_LT(test::SecondsSince(start), 1.0);
  EXPECT_EQ(g.gpsFix.latitude.load(), NO_FIX);  // the parser ran, nothing came
}

TEST(SerialPortLines, APseudoTerminalHasNoModemLinesToRaise) {
  // Linux pseudo-terminals implement no modem control ioctls (TIOCMBIS, TIOCMGET): there the
  // attempt fails and the link goes on; a real device is tested below when one is named.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  SerialPort port;
  ASSERT_TRUE(port.Open(ptsname(master)));
  EXPECT_TRUE(port.Configure(4800));
  EXPECT_FALSE(port.RaiseModemLines());
  int lines = 0;
  // Asks the kernel directly, to show that the false above comes from the pseudo-terminal and not
  // from a port that is closed.
  EXPECT_NE(ioctl(port.fd(), TIOCMGET, &lines), 0);
  close(master);
}

TEST(SerialPortLines, ARealDeviceRaisesDtrAndRts) {
  const char* device = std::getenv("VELLOMAP_TEST_SERIAL_DEVICE");
  if (!device || !*device)
    GTEST_SKIP() << "set VELLOMAP_TEST_SERIAL_DEVICE to a serial device (e.g. /dev/ttyS0)";
  SerialPort port;
  ASSERT_TRUE(port.Open(device));
  int lines = 0;
  // Opening a serial device usually raises both lines by itself, so they are cleared first; only
  // then does finding them set show that RaiseModemLines did it. The ioctl takes a pointer to the
  // mask, hence the assignment inside the argument.
  ASSERT_EQ(ioctl(port.fd(), TIOCMBIC, &(lines = TIOCM_DTR | TIOCM_RTS)), 0);
  EXPECT_TRUE(port.Configure(4800));
  EXPECT_TRUE(port.RaiseModemLines());
  ASSERT_EQ(ioctl(port.fd(), TIOCMGET, &lines), 0);
  EXPECT_TRUE(lines & TIOCM_DTR);
  EXPECT_TRUE(lines & TIOCM_RTS);
  termios t{};
  ASSERT_EQ(tcgetattr(port.fd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B4800);
  // One comparison covers four settings: with only CS8 left under the mask, parity, the second
  // stop bit and hardware flow control are all off.
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
}

// The failures differ in kind: /dev/null can be opened but is no terminal, while the last path
// does not exist. After them the port must not count as open.
TEST(SerialPortLines, OpeningFailsForWhatIsNoTerminal) {
  SerialPort port;
  EXPECT_FALSE(port.Open("/dev/null"));
  EXPECT_FALSE(port.Open(""));
  EXPECT_FALSE(port.Open("/no/such/device"));
  EXPECT_FALSE(port.IsOpen());
}

// The program itself, as a user runs it: its first line is the path to point COM1: at.
TEST_F(SerialLink, TheSimulatorProgramOnAPseudoTerminalServesConnect) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end, from which the path is read below.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // The position differs from the simulator's default, so a matching fix shows that the arguments
  // were used. The list must end with a null pointer.
  const char* argv[] = {
      VELLOMAP_SIM_PROGRAM, "--protocol", "nmea", "--rate",     "10", "--position",
      "45.5,-73.25",        "--talker",   "GN",   "--duration", "20", nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, or 0 on success, and does not report through
  // errno.
  ASSERT_EQ(posix_spawn(&pid, VELLOMAP_SIM_PROGRAM, &actions, nullptr,
                        const_cast<char* const*>(argv), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go: while it is open, the read loop would never see
  // the end of the pipe if the program died before printing a full line.
  close(out[1]);
  std::string path;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') path += c;
  close(out[0]);
  // rfind with start position 0 can only match at the beginning, so this is a prefix test.
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

  // The fixture did not start this simulator, so COM1 is pointed at its path by hand.
  PointComAt(1, path);
  UseSettings(0, NMEA, 2);
  hui.Command(CMD_CONNECT);
  EXPECT_EQ(g.gpsConnected.load(), 1);
  EXPECT_TRUE(WaitFor([&] { return FixNear(45.5, -73.25); }, 5000))
      << g.gpsFix.latitude.load() << " " << g.gpsFix.longitude.load();
  hui.Command(CMD_DISCONNECT);
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_TRUE(hui.MessageBoxes().empty());

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A normal exit with status 0 means the program handled SIGTERM and ended by itself; one killed
  // by the signal would fail here.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vm
