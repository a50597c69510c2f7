// A receiver behind the real gpsd: gpsd reads a recorded receiver log that vellomap-sim plays
// on a pseudo-terminal, and the program reads gpsd through a COM port's line
// "gpsd://127.0.0.1:PORT". The fixes must be the very ones the same log gives over the
// serial path, and the ones the parser's own decoder finds in the log.
//
// The logs are played whole, each second of them in one write, ten seconds a second: every
// RMC fix of the log comes through either way, none lost to the sentences around it.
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
#include "nmea_test_support.h"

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

// What the parser's own decoder makes of the log's RMC sentences, in order.
std::vector<Fix> DecodedFixes(const std::string& name) {
  std::ifstream in(LogPath(name));
  std::vector<Fix> fixes;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] != '$') continue;
    std::vector<uint16_t> units(line.begin(), line.end());
    std::optional<NmeaFix> fix = DecodeSentence(SentenceUnits(units.data(), units.size()), RMC);
    if (!fix) continue;
    fixes.push_back(Fix{fix->latitude, fix->longitude, fix->speed});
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

  // vellomap-sim replaying the log on a new pseudo-terminal, a second of it in each write,
  // not yet sending.
  sim::Simulator& OpenReplay(const std::string& name) {
    sim::Options o;
    o.replayFile = LogPath(name);
    o.replaySpeed = 10;
    o.burst = true;
    o.baud = 115200;
    sim = std::make_unique<sim::Simulator>(o);
    std::string error;
    EXPECT_TRUE(sim->Open(error)) << error;
    return *sim;
  }

  // Every fix the parser publishes, once `count` have come or `seconds` have passed.
  std::vector<Fix> FixesPublished(size_t count, double seconds) {
    published.WaitForCount(count, static_cast<int>(seconds * 1000));
    Sleep(200);  // any more than expected would come now
    std::vector<Fix> fixes;
    for (const NmeaFix& f : published.Fixes())
      fixes.push_back(Fix{f.latitude, f.longitude, f.speed});
    test::PublishedFixes::Clear();
    return fixes;
  }

  test::PublishedFixes published;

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
  const std::vector<Fix> serial = FixesPublished(decoded.size(), 30.0);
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
  const std::vector<Fix> viaGpsd = FixesPublished(decoded.size(), 30.0);
  GpsDisconnect();
  ExpectSameFixes(viaGpsd, serial, "gpsd");
}

INSTANTIATE_TEST_SUITE_P(Logs, GpsdReceiver, ::testing::Values("nl551e.log", "bu353s4.log"));

}  // namespace
}  // namespace vm
