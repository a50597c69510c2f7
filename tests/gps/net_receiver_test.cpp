// Receivers on the network: a COM port's line naming tcp://host:port (NMEA text over TCP) or
// gpsd://host:port. A TCP server in the test plays the receiver (or a stand-in for gpsd that
// checks the watch request); the real gpsd, when it is installed, reads vellomap-sim on a
// pseudo-terminal. The fixes that reach g.gpsFix must be the ones the parser's own decoder
// gives for the same sentences, every one of them, although TCP hands a whole fix over at
// once; and a sender that floods is held back by TCP, costs little and is still heard.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "gps/com_ports.h"
#include "gps/net_port.h"
#include "gps/nmea_parser.h"
#include "gps_link_fixture.h"
#include "tcp_server.h"
#include "nmea_test_support.h"

extern char** environ;

namespace vm {
namespace {

using test::NMEA;
using test::TcpServer;
using test::WaitFor;

constexpr int32_t RMC = 0;

// A port on 127.0.0.1 that nothing listens on (bound once by us, then let go).
int UnusedPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return ntohs(a.sin_port);
}

// The sentences of a recorded log, each with its CR LF, in order.
std::vector<std::string> LogSentences(const std::string& name) {
  std::ifstream in(std::string(VELLOMAP_TEST_DATA_DIR) + "/nmea/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty() && line[0] == '$') lines.push_back(line + "\r\n");
  }
  return lines;
}

struct Fix {
  float latitude, longitude;
  bool operator==(const Fix&) const = default;
};

// What the parser's own decoder makes of each chosen sentence: what a receiver on a serial
// line gives g.gpsFix, one after another.
std::vector<Fix> DecodedFixes(const std::vector<std::string>& sentences, int32_t kind) {
  std::vector<Fix> fixes;
  for (const std::string& s : sentences) {
    std::vector<uint16_t> units(s.begin(), s.end() - 2);  // up to the carriage return
    std::optional<NmeaFix> fix = DecodeSentence(SentenceUnits(units.data(), units.size()), kind);
    if (fix) fixes.push_back(Fix{fix->latitude, fix->longitude});
  }
  return fixes;
}

// Where a group of sentences starts: at a sentence of the chosen kind, or at the one before
// it (so that another sentence comes first in the same write).
enum class GroupStart { AtTheChosenSentence, OneBefore };

// The sentences grouped into the receiver's fixes, each group ending where the next starts.
// The server sends a group in one write.
std::vector<std::string> FixGroups(const std::vector<std::string>& sentences,
                                   const std::string& kind,
                                   GroupStart start = GroupStart::AtTheChosenSentence) {
  std::vector<std::string> groups;
  std::string group;
  const size_t back = start == GroupStart::OneBefore ? 1 : 0;
  for (size_t i = 0; i < sentences.size(); ++i) {
    const size_t next = i + back;
    if (i > 0 && next < sentences.size() && sentences[next].compare(3, 3, kind) == 0 &&
        !group.empty()) {
      groups.push_back(group);
      group.clear();
    }
    group += sentences[i];
  }
  if (!group.empty()) groups.push_back(group);
  return groups;
}

// Sends the groups as a receiver does its fixes, each in one write (after `between`'s text),
// one right after the other; false when the client left.
bool SendWhole(int client, const std::vector<std::string>& groups,
               const std::function<std::string()>& between = {}) {
  for (const std::string& group : groups) {
    if (!TcpServer::Send(client, between ? between() + group : group)) return false;
  }
  return true;
}

// The two sequences are the same; otherwise where they part.
void ExpectSameFixes(const std::vector<Fix>& seen, const std::vector<Fix>& expected) {
  size_t i = 0;
  while (i < seen.size() && i < expected.size() && seen[i] == expected[i]) ++i;
  EXPECT_EQ(i, expected.size()) << seen.size() << " fixes seen of " << expected.size()
                                << "; the first that differs is number " << i;
  EXPECT_EQ(seen.size(), expected.size());
}

class NetReceiver : public test::GpsLinkTest {
 protected:
  ~NetReceiver() override {
    // A lost connection's report must be over before the backend goes.
    hui.ServeFor(50);
    if (g.gpsConnected.load() == 1) GpsDisconnect();
    WaitForReceiverLostReport();
  }

  void UseAddress(const std::string& line) { PointComAt(1, line); }

  // No fix yet, as before the parser's first: a connection's fixes are its own.
  static void ForgetFix() {
    g.gpsFix.latitude.store(NO_FIX);
    g.gpsFix.longitude.store(NO_FIX);
  }

  // Every fix published, once `count` have come or `seconds` have passed.
  std::vector<Fix> FixesPublished(size_t count, double seconds) {
    published.WaitForCount(count, static_cast<int>(seconds * 1000));
    Sleep(100);  // any more than expected would come now
    std::vector<Fix> fixes;
    for (const NmeaFix& f : published.Fixes()) fixes.push_back(Fix{f.latitude, f.longitude});
    return fixes;
  }

  test::PublishedFixes published;
};

// ---- the address of a port's line ----

struct AddressCase {
  const char* line;
  bool accepted;
  ReceiverKind kind;
  const char* host;
  const char* service;
};

class ReceiverAddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ReceiverAddressTable, LineGivesKindHostAndPort) {
  const AddressCase& c = GetParam();
  ReceiverAddress a;
  std::string failure;
  ASSERT_EQ(ParseReceiverAddress(c.line, a, failure), c.accepted) << c.line << ": " << failure;
  if (!c.accepted) {
    EXPECT_FALSE(failure.empty());
    return;
  }
  EXPECT_EQ(a.kind, c.kind);
  if (c.kind == ReceiverKind::SerialDevice) {
    EXPECT_EQ(a.device, c.line);
  } else {
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.service, c.service);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReceiverAddressTable,
    ::testing::Values(
        AddressCase{"/dev/ttyUSB0", true, ReceiverKind::SerialDevice, "", ""},
        AddressCase{"tcp://192.168.1.5:5000", true, ReceiverKind::NmeaOverTcp, "192.168.1.5",
                    "5000"},
        AddressCase{"tcp://boat.local", true, ReceiverKind::NmeaOverTcp, "boat.local", "10110"},
        AddressCase{"TCP://[::1]:10111", true, ReceiverKind::NmeaOverTcp, "::1", "10111"},
        AddressCase{"gpsd://", true, ReceiverKind::Gpsd, "localhost", "2947"},
        AddressCase{"gpsd://pi:2948/", true, ReceiverKind::Gpsd, "pi", "2948"},
        AddressCase{"tcp://host:99999", false, ReceiverKind::NmeaOverTcp, "", ""},
        AddressCase{"tcp://host:", false, ReceiverKind::NmeaOverTcp, "", ""},
        AddressCase{"gpsd://host:29x7", false, ReceiverKind::Gpsd, "", ""},
        AddressCase{"tcp://[::1", false, ReceiverKind::NmeaOverTcp, "", ""}));

// gpsd's JSON lines go, its sentences stay, however the pieces fall.
TEST(GpsdLineFilter, DropsTheLinesThatStartWithABraceAcrossPieces) {
  const std::string input =
      "{\"class\":\"VERSION\",\"release\":\"3.22\"}\r\n$GPRMC,1*00\r\n"
      "{\"class\":\"DEVICES\",\"devices\":[{\"path\":\"/dev/pts/3\"}]}\n$GPGGA,2,{x}*00\r\n";
  const std::string expected = "$GPRMC,1*00\r\n$GPGGA,2,{x}*00\r\n";
  for (size_t piece : {1u, 2u, 7u, 1000u}) {
    GpsdLineFilter filter;
    std::string out;
    for (size_t at = 0; at < input.size(); at += piece) {
      std::string chunk = input.substr(at, piece);
      std::vector<uint8_t> bytes(chunk.begin(), chunk.end());
      out.append(bytes.begin(), bytes.begin() + filter.Filter(bytes.data(), bytes.size()));
    }
    EXPECT_EQ(out, expected) << "pieces of " << piece;
  }
}

// ---- NMEA over TCP ----

// A whole fix per TCP write (GGA, RMC, GSA, GSV... of the Haicom log, the sentence before the
// RMC first), the writes one right after the other: every RMC fix reaches g.gpsFix in
// order, as the decoder gives it, none lost to a sentence that came in the same write.
TEST_F(NetReceiver, EveryFixOfALogSentInWholeFixesIsTheDecodersFix) {
  const std::vector<std::string> sentences = LogSentences("haicom-305N.log");
  const std::vector<Fix> expected = DecodedFixes(sentences, RMC);
  ASSERT_GE(expected.size(), 50u);
  TcpServer server([&](int client, TcpServer& s) {
    SendWhole(client, FixGroups(sentences, "RMC", GroupStart::OneBefore));
    s.WaitForEndOfFile(client);  // connected until the test has seen the last fix
  });
  UseAddress("tcp://127.0.0.1:" + std::to_string(server.port()));
  UseSettings(0, NMEA, 0 /* 1200 bit/s: ignored here */, RMC);
  ForgetFix();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(GpsConnect(), 1);
  EXPECT_EQ(g.gpsConnected.load(), 1);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_TRUE(published.WaitForCount(expected.size(), 20000));
  const double seconds = test::SecondsSince(start);
  ExpectSameFixes(FixesPublished(expected.size(), 0.0), expected);
  // Handed on as it comes, not at a line's pace: a 9600 bit/s line would carry the log in
  // some 24 s; the reader takes it in well under one (a third of that line's time allows
  // for a loaded machine).
  size_t bytes = 0;
  for (const std::string& sentence : sentences) bytes += sentence.size();
  EXPECT_LT(seconds, static_cast<double>(bytes) / 960.0 / 3) << bytes << " bytes";
  GpsDisconnect();
}

// The same fixes as over a pseudo-terminal: the simulator replays the log to the serial path
// a second in each write, the server sends it over TCP all at once, and g.gpsFix goes
// through the same positions.
TEST_F(NetReceiver, TheFixesEqualThoseOfTheSerialPathForTheSameLog) {
  const std::string log = std::string(VELLOMAP_TEST_DATA_DIR) + "/nmea/nl551e.log";
  const std::vector<std::string> sentences = LogSentences("nl551e.log");
  const size_t wanted = DecodedFixes(sentences, RMC).size();
  ASSERT_GE(wanted, 8u);

  sim::Options o;
  o.replayFile = log;
  o.replaySpeed = 10;
  o.burst = true;
  o.baud = 115200;
  StartSimulator(o);
  UseSettings(0, NMEA, 7, RMC);
  ForgetFix();
  ASSERT_EQ(GpsConnect(), 1);
  const std::vector<Fix> serial = FixesPublished(wanted, 30.0);
  GpsDisconnect();
  sim->Stop();
  test::PublishedFixes::Clear();

  TcpServer server([&](int client, TcpServer& s) {
    std::string all;
    for (const std::string& sentence : sentences) all += sentence;
    TcpServer::Send(client, all);
    s.WaitForEndOfFile(client);
  });
  UseAddress("tcp://localhost:" + std::to_string(server.port()));
  ForgetFix();
  ASSERT_EQ(GpsConnect(), 1);
  const std::vector<Fix> tcp = FixesPublished(wanted, 30.0);

  EXPECT_EQ(serial.size(), wanted) << "the serial path took every fix";
  ExpectSameFixes(tcp, serial);
  GpsDisconnect();
}

// A sender that writes as fast as TCP takes it, for seconds: the reader reads no faster than
// it can hand on, so TCP holds the sender back (it gets little sent), the link's threads stay
// well under 5 % of a core, nothing it sent is lost, and the sentences it sends last come
// through.
TEST_F(NetReceiver, AFloodingSenderIsHeldBackCostsLittleAndIsStillHeard) {
  const std::string older =
      test::WithRightChecksum(
          "$GPRMC,120000,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*00") +
      "\r\n";
  const std::string newest =
      test::WithRightChecksum(
          "$GPRMC,120001,A,4907.038,N,01231.000,E,022.4,084.4,230394,003.1,W*00") +
      "\r\n";
  constexpr double FLOOD_SECONDS = 3.0;
  std::string block;
  while (block.size() < 8192) block += older;
  const size_t perBlock = block.size() / older.size();
  std::atomic<bool> measuring{false}, floodOver{false};
  std::atomic<size_t> sentencesSent{0};
  TcpServer server([&](int client, TcpServer& s) {
    int sendBuffer = 16384;
    ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    while (!measuring.load() && !s.stopping()) Sleep(1);
    const auto start = std::chrono::steady_clock::now();
    while (test::SecondsSince(start) < FLOOD_SECONDS && TcpServer::Send(client, block))
      sentencesSent.fetch_add(perBlock);
    floodOver.store(true);
    for (int i = 0; i < 20 && TcpServer::Send(client, newest); ++i) sentencesSent.fetch_add(1);
    s.WaitForEndOfFile(client);
  });
  UseAddress("tcp://127.0.0.1:" + std::to_string(server.port()));
  UseSettings(0, NMEA, 2, RMC);
  ForgetFix();
  ASSERT_EQ(GpsConnect(), 1);
  ASSERT_TRUE(
      WaitFor([] { return SerialReaderThreadId() != 0 && NmeaParserThreadId() != 0; }, 2000));
  const int reader = SerialReaderThreadId(), parser = NmeaParserThreadId();
  const double cpuBefore = test::ThreadCpuSeconds(reader) + test::ThreadCpuSeconds(parser);
  const auto start = std::chrono::steady_clock::now();
  measuring.store(true);
  ASSERT_TRUE(WaitFor([&] { return floodOver.load(); }, 20000));
  const double seconds = test::SecondsSince(start);
  const double cpu = test::ThreadCpuSeconds(reader) + test::ThreadCpuSeconds(parser) - cpuBefore;
  const size_t sentDuringFlood = sentencesSent.load();

  // All of it arrives in the end, the newest last.
  EXPECT_TRUE(published.WaitForCount(sentencesSent.load(), 60000));
  Sleep(100);
  EXPECT_EQ(published.Fixes().size(), sentencesSent.load()) << "every sentence sent, once";
  EXPECT_TRUE(FixNear(49.1173, 12.5167)) << "the newest sentence came through";
  RecordProperty("cpu_share_per_mille", static_cast<int>(cpu / seconds * 1000));
  RecordProperty("sentences_in_flood", static_cast<int>(sentDuringFlood));
  EXPECT_LT(cpu / seconds, 0.05) << cpu << " s of CPU in " << seconds << " s";
  // Unchecked, loopback TCP takes hundreds of megabytes in three seconds; held back, the
  // sender gets about what the reader takes (some 50 kB a second) and the buffers hold.
  EXPECT_LT(sentDuringFlood * older.size(), 1'000'000u) << "the sender was not held back";
  GpsDisconnect();
}

// The server goes away: the lost receiver's box once, the link closed, the menu disconnected.
TEST_F(NetReceiver, TheServerClosingReportsTheLostReceiverOnce) {
  TcpServer server([&](int client, TcpServer&) {
    // A receiver's fix a few times a second (the first may come before the parser runs).
    for (int i = 0; i < 5; ++i) {
      TcpServer::Send(client, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,*11\r\n");
      Sleep(200);
    }
    ::shutdown(client, SHUT_RDWR);
  });
  UseAddress("tcp://127.0.0.1:" + std::to_string(server.port()));
  UseSettings(0, NMEA, 2, RMC);
  ForgetFix();
  hui.Command(CMD_CONNECT);
  ASSERT_EQ(g.gpsConnected.load(), 1);
  ExpectMenus(true);
  EXPECT_TRUE(WaitFor([&] { return FixNear(48.1173, 11.5167); }, 3000)) << "it was heard";

  EXPECT_TRUE(hui.ServeUntil([&] { return !hui.MessageBoxes().empty(); }, 5000));
  WaitForReceiverLostReport();
  hui.ServeFor(500);  // a second report would have come by now
  ExpectOnlyBox(u"GPS reciver was disconnected !!!", u"Communication GPS");
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_EQ(SerialReaderThreadId(), 0) << "the reader has ended";
  EXPECT_TRUE(PositionsCleared());
  hui.PumpMessages();
  ExpectMenus(false);

  // And the port can be connected again (to a server that is there).
  TcpServer again([&](int client, TcpServer& s) { s.WaitForEndOfFile(client); });
  UseAddress("tcp://127.0.0.1:" + std::to_string(again.port()));
  EXPECT_EQ(GpsConnect(), 1);
  GpsDisconnect();
}

// "Disconnect" closes the socket: the server reads the end of the connection.
TEST_F(NetReceiver, DisconnectClosesTheConnection) {
  std::atomic<bool> sawEnd{false};
  TcpServer server([&](int client, TcpServer& s) { sawEnd.store(s.WaitForEndOfFile(client)); });
  UseAddress("tcp://127.0.0.1:" + std::to_string(server.port()));
  UseSettings(0, NMEA, 2, RMC);
  ASSERT_EQ(GpsConnect(), 1);
  ASSERT_TRUE(WaitFor([&] { return server.accepted() == 1; }, 3000));
  Sleep(200);
  EXPECT_FALSE(sawEnd.load()) << "connected";

  const auto start = std::chrono::steady_clock::now();
  hui.Command(CMD_DISCONNECT);
  EXPECT_LT(test::SecondsSince(start), 1.0) << "the reader's wait ended at once";
  EXPECT_TRUE(WaitFor([&] { return sawEnd.load(); }, 3000)) << "the server saw the close";
  EXPECT_EQ(g.gpsConnected.load(), 0);
  hui.ServeFor(300);
  EXPECT_TRUE(hui.MessageBoxes().empty()) << "a disconnect is no lost receiver";
}

struct UnreachableCase {
  const char* form;  // %d: a port nobody listens on
  const char* reason;
};

class NetReceiverUnreachable : public NetReceiver,
                               public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(NetReceiverUnreachable, ShowsUnableToOpenWithTheAddressAndTheReason) {
  const int port = UnusedPort();
  char line[128];
  char reason[128];
  std::snprintf(line, sizeof line, GetParam().form, port);
  std::snprintf(reason, sizeof reason, GetParam().reason, port);
  UseAddress(line);
  UseSettings(0, NMEA, 2, RMC);
  ForgetFix();
  hui.Command(CMD_CONNECT);
  ExpectOnlyBox(u"Unable to open COM1:\n" + Utf8ToWide(std::string(line) + ": " + reason),
                u"Communication error");
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 0);
  ExpectMenus(false);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetReceiverUnreachable,
    ::testing::Values(UnreachableCase{"tcp://127.0.0.1:%d", "Connection refused"},
                      UnreachableCase{"gpsd://127.0.0.1:%d", "Connection refused"},
                      UnreachableCase{"tcp://127.0.0.1:%d0000", "not a port number: \"%d0000\""}));

// ---- gpsd ----

// A stand-in for gpsd: it waits for the watch request, answers with its VERSION and DEVICES
// reports and then sends the log's sentences with more reports between them.
TEST_F(NetReceiver, GpsdWatchRequestIsSentAndOnlyTheSentencesArriveInOrder) {
  const std::vector<std::string> sentences = LogSentences("bu353s4.log");
  const std::vector<Fix> expected = DecodedFixes(sentences, RMC);
  ASSERT_GE(expected.size(), 5u);
  std::string request;
  TcpServer server([&](int client, TcpServer& s) {
    request = TcpServer::ReadLine(client);
    if (request != NetPort::GPSD_WATCH_REQUEST) return;
    TcpServer::Send(client,
                    "{\"class\":\"VERSION\",\"release\":\"3.22\",\"proto_major\":3}\r\n"
                    "{\"class\":\"DEVICES\",\"devices\":[{\"class\":\"DEVICE\"}]}\r\n"
                    "{\"class\":\"WATCH\",\"enable\":true,\"nmea\":true}\r\n");
    // A TPV report with a position of its own before each fix: taken for a sentence, it
    // would put a wrong fix into the sequence.
    SendWhole(client, FixGroups(sentences, "RMC"), [] {
      return std::string("{\"class\":\"TPV\",\"lat\":1.5,\"lon\":2.5,\"x\":\"$GPRMC\"}\r\n");
    });
    s.WaitForEndOfFile(client);
  });
  UseAddress("gpsd://127.0.0.1:" + std::to_string(server.port()));
  UseSettings(0, NMEA, 2, RMC);
  ForgetFix();
  ASSERT_EQ(GpsConnect(), 1);
  const std::vector<Fix> seen = FixesPublished(expected.size(), 30.0);
  EXPECT_EQ(request, NetPort::GPSD_WATCH_REQUEST);
  ExpectSameFixes(seen, expected);
  GpsDisconnect();
}

std::string FindGpsd() {
  for (const char* path : {"/usr/sbin/gpsd", "/usr/local/sbin/gpsd", "/usr/bin/gpsd"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// The real gpsd reads vellomap-sim's pseudo-terminal; the program reads gpsd.
TEST_F(NetReceiver, RealGpsdHandsOnTheSimulatorsFix) {
  const std::string gpsd = FindGpsd();
  if (gpsd.empty()) GTEST_SKIP() << "gpsd is not installed (apt-get install gpsd)";

  sim::Options o;
  o.position = {47.3769, 8.5417};
  o.rate = 2;
  StartSimulator(o);
  const int port = UnusedPort();
  const std::string portText = std::to_string(port);
  const std::string control = store.Path("gpsd.sock");
  std::vector<std::string> args = {gpsd,     "-N", "-n",    "-b",       "-S",
                                   portText, "-F", control, sim->Path()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, gpsd.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{pid};

  UseAddress("gpsd://127.0.0.1:" + portText);
  UseSettings(0, NMEA, 2, RMC);
  // gpsd takes a moment to listen.
  bool connected = false;
  const auto start = std::chrono::steady_clock::now();
  while (!connected && test::SecondsSince(start) < 10.0) {
    hui.ClearMessageBoxes();
    connected = GpsConnect() == 1;
    if (!connected) Sleep(200);
  }
  ASSERT_TRUE(connected) << "gpsd on port " << port;
  EXPECT_TRUE(WaitFor([&] { return FixNear(47.3769, 8.5417); }, 20000))
      << "fix " << g.gpsFix.latitude.load() << ", " << g.gpsFix.longitude.load();
  GpsDisconnect();
}

}  // namespace
}  // namespace vm
