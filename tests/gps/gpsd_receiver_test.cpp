// A receiver behind the real gpsd: gpsd reads a recorded receiver log that vellomap-sim plays
// on a pseudo-terminal, and the program reads gpsd through a COM port's line
// "gpsd://127.0.0.1:PORT". The fixes must be the very ones the same log gives over the
// serial path, and the ones the parser's own decoder finds in the log.
//
// The logs are played with their RMC sentences only: the parser examines one sentence a pass
// and empties the buffer behind it, so of a receiver's burst of sentences it may miss the RMC
// on any link when the machine is busy; alone, a quarter of a second apart, none is missed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gps/nmea_parser.h"
#include "gps_link_fixture.h"

extern char** environ;

namespace vm {
namespace {

using test::NMEA;
using test::WaitFor;

constexpr int32_t RMC = 0;

struct Fix {
  float latitude, longitude, speed;
  bool operator==(const Fix&) const = default;
};

std::string LogPath(const std::string& name) {
  return std::string(VELLOMAP_TEST_DATA_DIR) + "/nmea/" + name;
}

// What the parser's own decoder makes of the log's RMC sentences, repeats run together.
std::vector<Fix> DecodedFixes(const std::string& name) {
  std::ifstream in(LogPath(name));
  std::vector<Fix> fixes;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] != '$') continue;
    std::vector<uint16_t> units(line.begin(), line.end());
    std::optional<NmeaFix> fix = DecodeSentence(SentenceUnits(units.data(), units.size()), RMC);
    if (!fix) continue;
    Fix f{fix->latitude, fix->longitude, fix->speed};
    if (fixes.empty() || !(fixes.back() == f)) fixes.push_back(f);
  }
  return fixes;
}

// A port on 127.0.0.1 that nothing listens on (bound once, then let go).
int UnusedPort() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return ntohs(a.sin_port);
}

std::string FindGpsd() {
  for (const char* path : {"/usr/sbin/gpsd", "/usr/local/sbin/gpsd", "/usr/bin/gpsd"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// gpsd in the foreground on one device, stopped and reaped when this goes.
class GpsdProcess {
 public:
  GpsdProcess(const std::string& gpsd, int port, const std::string& control,
              const std::string& device) {
    std::vector<std::string> args = {gpsd, "-N",    "-n",  "-b", "-S", std::to_string(port),
                                     "-F", control, device};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    started_ = ::posix_spawn(&pid_, gpsd.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
  }
  ~GpsdProcess() {
    if (!started_) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return started_; }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
};

class GpsdReceiver : public test::GpsLinkTest, public ::testing::WithParamInterface<const char*> {
 protected:
  ~GpsdReceiver() override {
    hui.ServeFor(50);
    if (g.gpsConnected.load() == 1) GpsDisconnect();
    WaitForReceiverLostReport();
  }

  // The log's RMC sentences (and its comment lines) in a file of the store; its path.
  std::string RmcOnly(const std::string& name) {
    std::ifstream in(LogPath(name));
    std::string text;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("#", 0) == 0 || line.compare(0, 6, "$GPRMC") == 0) text += line + "\n";
    store.WriteBytes("rmc.log", std::vector<uint8_t>(text.begin(), text.end()));
    return store.Path("rmc.log");
  }

  // vellomap-sim replaying the log's RMC sentences on a new pseudo-terminal, not yet sending.
  sim::Simulator& OpenReplay(const std::string& name) {
    sim::Options o;
    o.replayFile = RmcOnly(name);
    o.replaySpeed = 4;
    o.baud = 19200;
    sim = std::make_unique<sim::Simulator>(o);
    std::string error;
    EXPECT_TRUE(sim->Open(error)) << error;
    return *sim;
  }

  // Samples g.gpsFix every millisecond until `count` different fixes were seen or `seconds`
  // passed; a fix counts once it reads the same twice.
  static std::vector<Fix> WatchFixes(size_t count, double seconds) {
    std::vector<Fix> seen;
    Fix last{NO_FIX, NO_FIX, NO_FIX};
    const auto start = std::chrono::steady_clock::now();
    while (seen.size() < count && test::SecondsSince(start) < seconds) {
      Fix now{g.gpsFix.latitude.load(), g.gpsFix.longitude.load(), g.gpsFix.speed.load()};
      if (now == last && now.latitude != NO_FIX && (seen.empty() || !(seen.back() == now)))
        seen.push_back(now);
      last = now;
      Sleep(1);
    }
    return seen;
  }

  static void ExpectSameFixes(const std::vector<Fix>& seen, const std::vector<Fix>& expected,
                              const char* path) {
    size_t i = 0;
    while (i < seen.size() && i < expected.size() && seen[i] == expected[i]) ++i;
    EXPECT_EQ(i, expected.size()) << path << ": " << seen.size() << " fixes seen of "
                                  << expected.size() << "; the first that differs is number " << i;
    EXPECT_EQ(seen.size(), expected.size()) << path;
  }
};

TEST_P(GpsdReceiver, TheFixesEqualThoseOfTheSerialPathForTheSameLog) {
  const std::string gpsd = FindGpsd();
  if (gpsd.empty()) GTEST_SKIP() << "gpsd is not installed (apt-get install gpsd)";
  const std::string name = GetParam();
  const std::vector<Fix> decoded = DecodedFixes(name);
  ASSERT_GE(decoded.size(), 8u) << name;
  UseSettings(0, NMEA, 2, RMC);

  // The serial path: the simulator's pseudo-terminal on COM1:.
  OpenReplay(name);
  PointComAt(1, sim->Path());
  ASSERT_TRUE(test::ConnectAndAwaitParser());
  sim->Start();
  const std::vector<Fix> serial = WatchFixes(decoded.size(), 60.0);
  GpsDisconnect();
  sim.reset();
  ExpectSameFixes(serial, decoded, "serial");

  // gpsd on a new pseudo-terminal; COM1: names gpsd.
  OpenReplay(name);
  const int port = UnusedPort();
  GpsdProcess daemon(gpsd, port, store.Path("gpsd.sock"), sim->Path());
  ASSERT_TRUE(daemon.started());
  PointComAt(1, "gpsd://127.0.0.1:" + std::to_string(port));
  // gpsd takes a moment to listen.
  bool connected = false;
  const auto start = std::chrono::steady_clock::now();
  while (!connected && test::SecondsSince(start) < 20.0) {
    hui.ClearMessageBoxes();
    connected = test::ConnectAndAwaitParser();
    if (!connected) Sleep(200);
  }
  ASSERT_TRUE(connected) << "gpsd on port " << port;
  // The watch request must have reached gpsd before the first sentence does: gpsd hands a
  // client only what arrives after it.
  Sleep(1000);
  sim->Start();
  const std::vector<Fix> viaGpsd = WatchFixes(decoded.size(), 60.0);
  GpsDisconnect();
  ExpectSameFixes(viaGpsd, serial, "gpsd");
}

INSTANTIATE_TEST_SUITE_P(Logs, GpsdReceiver, ::testing::Values("nl551e.log", "bu353s4.log"));

}  // namespace
}  // namespace vm
