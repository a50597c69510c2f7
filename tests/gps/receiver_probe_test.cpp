// Finding a receiver by itself: the checksum and the listening as tables of bytes, the places
// tried, the messages, and the search itself over pseudo-terminals with simulated receivers
// (vellomap-sim's strict line, which garbles what it sends while the program's side of the
// pseudo-terminal runs at another speed, as a real line does) and a silent one.
#include "gps/receiver_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gps/garmin_link.h"
#include "gps/gps_setup_dialog.h"
#include "gps/nmea_parser.h"
#include "gps/serial_port.h"
#include "platform/wide.h"
#include "tests/gps/silent_line.h"
#include "tests/gps/tcp_server.h"
#include "tests/shell/shell_fixture.h"
#include "tests/test_support.h"
#include "tools/sim/sim_core.h"

namespace vm {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

const std::string RMC =
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
const std::string GGA =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const std::string GLL = "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n";
const std::string GSV = "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n";
const std::string GNRMC =
    "$GNRMC,030723.000,A,3747.0878,S,17959.9999,E,0.66,181.39,311214,,,A*6D\r\n";

TEST(NmeaChecksum, MatchesTheExclusiveOrBetweenDollarAndStar) {
  struct Case {
    const char* legend;
    std::string sentence;
    bool right;
  } cases[] = {
      {"RMC", RMC.substr(0, RMC.size() - 2), true},
      {"GLL", "$GPGLL,4916.45,N,12311.12,W,225444,A*31", true},
      {"lower-case digits", "$GPGSA,A,3,,,,,,16,18,,22,24,,,3.6,2.1,2.2*3c", true},
      {"one bit changed in the body", "$GPGLL,4916.45,N,12311.13,W,225444,A*31", false},
      {"wrong digits", "$GPGLL,4916.45,N,12311.12,W,225444,A*30", false},
      {"no checksum", "$GPGLL,4916.45,N,12311.12,W,225444,A", false},
      {"a single digit", "$GPGLL,4916.45,N,12311.12,W,225444,A*3", false},
      {"not hexadecimal", "$GPGLL,4916.45,N,12311.12,W,225444,A*3G", false},
      {"no dollar", "GPGLL,4916.45,N,12311.12,W,225444,A*31", false},
      {"empty body", "$*00", true},
      {"too short", "$*0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NmeaChecksumRight(c.sentence), c.right) << c.legend;
}

// Pieces fed one after the other, and what the listener makes of them.
struct ListenCase {
  const char* legend;
  std::vector<Bytes> pieces;
  bool garminAsked;
  HeardVerdict verdict;
  int32_t sentence;
  bool wholeCycle;
};

Bytes Noise(size_t count, uint32_t seed) {
  Bytes out(count);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x >> 11);
  }
  return out;
}

Bytes Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return BytesOf(all);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ReceiverListener, TellsNmeaGarminAndGarbageApart) {
  const std::string badRmc = RMC.substr(0, RMC.size() - 4) + "6B\r\n";
  const std::string longLine = "$GPTXT," + std::string(120, 'A');
  const Bytes ack = FrameGarminPacket(GARMIN_ACK, Bytes{254, 0});
  Bytes badAck = ack;
  badAck[5] ^= 1;  // the checksum
  const ListenCase cases[] = {
      {"an epoch, then its first sentence again", {BytesOf(GGA + RMC + GSV), BytesOf(GGA)}, false,
       HeardVerdict::Nmea, SENTENCE_RMC, true},
      {"one epoch only", {BytesOf(GGA + RMC)}, false, HeardVerdict::Nmea, SENTENCE_RMC, false},
      {"GGA without RMC", {BytesOf(GGA + GSV + GGA)}, false, HeardVerdict::Nmea, SENTENCE_GGA,
       true},
      {"GLL only", {BytesOf(GLL + GLL)}, false, HeardVerdict::Nmea, SENTENCE_GLL, true},
      {"GSV only: NMEA, but no position sentence", {BytesOf(GSV)}, false, HeardVerdict::Nmea, -1,
       false},
      {"another talker's RMC", {BytesOf(GNRMC)}, false, HeardVerdict::Nmea, SENTENCE_RMC, false},
      {"a byte at a time",
       [] {
         std::vector<Bytes> v;
         for (char c : GGA + RMC) v.push_back(Bytes{static_cast<uint8_t>(c)});
         return v;
       }(),
       false, HeardVerdict::Nmea, SENTENCE_RMC, false},
      {"CR and LF in separate reads",
       {BytesOf(RMC.substr(0, RMC.size() - 1)), BytesOf("\n")}, false, HeardVerdict::Nmea,
       SENTENCE_RMC, false},
      {"a sentence ended by LF alone", {BytesOf(RMC.substr(0, RMC.size() - 2) + "\n")}, false,
       HeardVerdict::Nmea, SENTENCE_RMC, false},
      {"a wrong checksum counts for nothing", {BytesOf(badRmc)}, false, HeardVerdict::Undecided,
       -1, false},
      {"no checksum counts for nothing", {BytesOf("$GPGLL,4916.45,N,12311.12,W,225444,A\r\n")},
       false, HeardVerdict::Undecided, -1, false},
      {"text that never checks out is garbage at last", {Repeat(badRmc, 8)}, false,
       HeardVerdict::Garbage, -1, false},
      {"a sentence cut by the next '$'",
       {BytesOf(RMC.substr(0, 30) + GGA)}, false, HeardVerdict::Nmea, SENTENCE_GGA, false},
      {"a right checksum behind a line too long", {BytesOf(longLine + "*00\r\n")}, false,
       HeardVerdict::Undecided, -1, false},
      {"random bytes", {Noise(40, 1)}, false, HeardVerdict::Garbage, -1, false},
      {"too few random bytes to tell", {Noise(20, 2)}, false, HeardVerdict::Undecided, -1, false},
      {"leftovers of the speed before, then sentences", {Concat({Noise(24, 3), BytesOf(RMC)})},
       false, HeardVerdict::Nmea, SENTENCE_RMC, false},
      {"a Garmin acknowledgement of the product request", {ack}, true, HeardVerdict::Garmin, -1,
       false},
      {"a Garmin packet split in two reads", {Bytes(ack.begin(), ack.begin() + 3),
                                              Bytes(ack.begin() + 3, ack.end())},
       true, HeardVerdict::Garmin, -1, false},
      {"the same packet when nothing was asked", {ack}, false, HeardVerdict::Undecided, -1, false},
      {"a Garmin packet with a wrong checksum", {badAck}, true, HeardVerdict::Undecided, -1,
       false},
      {"noise around a Garmin answer", {Concat({Noise(10, 4), ack, Noise(30, 5)})}, true,
       HeardVerdict::Garmin, -1, false},
  };
  for (const ListenCase& c : cases) {
    SCOPED_TRACE(c.legend);
    ReceiverListener listener(c.garminAsked);
    for (const Bytes& piece : c.pieces) listener.Take(piece.data(), piece.size());
    EXPECT_EQ(listener.Verdict(), c.verdict);
    EXPECT_EQ(listener.Sentence(), c.sentence);
    EXPECT_EQ(listener.HeardAWholeCycle(), c.wholeCycle);
  }
}

// A right sentence split anywhere into two reads is still found.
TEST(ReceiverListener, FindsASentenceSplitAtEveryOffset) {
  const std::string text = RMC;
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    ReceiverListener listener(false);
    listener.Take(reinterpret_cast<const uint8_t*>(text.data()), cut);
    listener.Take(reinterpret_cast<const uint8_t*>(text.data()) + cut, text.size() - cut);
    EXPECT_EQ(listener.RightSentences(), 1) << cut;
  }
}

// ---- the places and the messages ----

class ProbePlaces : public ::testing::Test {
 protected:
  void WriteComPorts(const std::string& text) { store.WriteBytes("ComPorts.txt", BytesOf(text)); }
  test::TempStore store;
};

TEST_F(ProbePlaces, AreTheComPortsInOrderThenTheOtherDevicesPresent) {
  const std::string folder = store.Path("dev");
  std::filesystem::create_directory(folder);
  for (const char* name : {"ttyFAKE2", "ttyFAKE0", "ttyFAKE1", "other0"})
    std::ofstream(folder + "/" + name).put('\n');
  // COM1: and COM4: name devices that the pattern also finds; COM5: repeats COM1:.
  WriteComPorts(folder + "/ttyFAKE1\n\n\n" + folder + "/ttyFAKE2\n" + folder +
                "/ttyFAKE1\ntcp://localhost:1\n");
  std::vector<ProbeTarget> found = ProbeTargets({folder + "/ttyFAKE*", folder + "/nothing*"});
  std::vector<ProbeTarget> expected = {
      {folder + "/ttyFAKE1", 0}, {"/dev/ttyACM0", 1},      {"/dev/ttyS0", 2},
      {folder + "/ttyFAKE2", 3}, {"tcp://localhost:1", 5}, {"/dev/ttyS2", 6},
      {"/dev/ttyS3", 7},         {folder + "/ttyFAKE0", -1},
  };
  EXPECT_EQ(found, expected);
}

TEST_F(ProbePlaces, LabelsAndMessagesNameTheDeviceAndThePort) {
  EXPECT_EQ(ProbeTargetLabel({"/dev/ttyACM0", 1}), u"COM2: /dev/ttyACM0");
  EXPECT_EQ(ProbeTargetLabel({"/dev/ttyUSB3", -1}), u"/dev/ttyUSB3");
  struct Case {
    ProbeResult result;
    std::u16string message;
  } cases[] = {
      {{true, {"/dev/ttyACM0", 1}, 1, 3, SENTENCE_RMC},
       u"Found NMEA 0183 at 9600 bit/s on /dev/ttyACM0 (COM2:)"},
      {{true, {"/dev/ttyUSB0", 0}, 0, 3, -1},
       u"Found GRMN (Garmin binary) at 9600 bit/s on /dev/ttyUSB0 (COM1:)"},
      {{true, {"/dev/pts/4", 7}, 1, 7, SENTENCE_GGA},
       u"Found NMEA 0183 at 115200 bit/s on /dev/pts/4 (COM8:)"},
      {{true, {"tcp://gps.local:2000", 2}, 1, -1, SENTENCE_RMC},
       u"Found NMEA 0183 on tcp://gps.local:2000 (COM3:)"},
      {{true, {"/dev/ttyUSB3", -1}, 1, 2, SENTENCE_RMC},
       u"Found NMEA 0183 at 4800 bit/s on /dev/ttyUSB3, which no COM port names: put its path "
       u"on a line of ComPorts.txt to use it"},
      {{}, u"No receiver found on COM1: to COM8: or the serial devices present."},
  };
  for (const Case& c : cases) EXPECT_EQ(ProbeResultMessage(c.result), c.message);
}

// ---- the search over pseudo-terminals ----

// What a progress box would show, kept; "Cancel" pressed once a text satisfies `cancelWhen`.
class RecordingReport final : public ProgressReport {
 public:
  std::function<bool(const std::u16string&)> cancelWhen;
  std::vector<std::u16string> texts;
  std::vector<int> percents;
  void Show(const WChar* text, int percent) override {
    texts.emplace_back(text);
    percents.push_back(percent);
    if (cancelWhen && cancelWhen(texts.back())) cancelled_ = true;
  }
  bool Cancelled() override { return cancelled_; }
  int Mentioning(const std::string& path) const {
    int n = 0;
    for (const std::u16string& t : texts) n += t.find(Utf8ToWide(path)) != std::u16string::npos;
    return n;
  }

 private:
  bool cancelled_ = false;
};

using test::SilentLine;
using test::TcpServer;

std::unique_ptr<sim::Simulator> StartSim(sim::Protocol protocol, int baud,
                                         const std::string& sentences = "rmc,gga") {
  sim::Options o;
  o.protocol = protocol;
  o.baud = baud;
  // Three fixes a second (what 4800 bit/s still carries of two sentences): a whole cycle comes
  // well within a listen even when a loaded machine delays the simulator by a second.
  o.rate = 3.0;
  o.strictBaud = true;
  o.rmc = sentences.find("rmc") != std::string::npos;
  o.gga = sentences.find("gga") != std::string::npos;
  o.gll = sentences.find("gll") != std::string::npos;
  auto s = std::make_unique<sim::Simulator>(o);
  std::string error;
  if (!s->Open(error)) ADD_FAILURE() << error;
  s->Start();
  return s;
}

// The strict line of the simulator is what makes a wrong speed meaningful on a
// pseudo-terminal: at another speed the listener hears garbage, at its own the sentences.
TEST(ReceiverProbeLine, TheSimulatorsStrictLineIsGarbageAtAnotherSpeed) {
  auto nmea = StartSim(sim::Protocol::Nmea, 38400);
  SerialPort port;
  ASSERT_TRUE(port.Open(nmea->Path()));
  for (int speed : {9600, 38400}) {
    SCOPED_TRACE(speed);
    ASSERT_TRUE(port.Configure(speed));
    ReceiverListener listener(false);
    uint8_t buffer[512];
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (listener.Verdict() == HeardVerdict::Undecided && std::chrono::steady_clock::now() < end)
      listener.Take(buffer, port.Read(buffer, sizeof buffer, 100));
    EXPECT_EQ(listener.Verdict(), speed == 38400 ? HeardVerdict::Nmea : HeardVerdict::Garbage);
  }
}

// "ComPorts.txt" with these lines for COM1: on and paths that do not exist for the rest, so
// that the machine's own serial devices are left alone.
void WriteComPorts(const test::TempStore& store, const std::vector<std::string>& lines) {
  std::string text;
  for (int com = 0; com < 8; ++com)
    text += (com < static_cast<int>(lines.size()) ? lines[com]
                                                  : store.Path("none" + std::to_string(com))) +
            "\n";
  store.WriteBytes("ComPorts.txt", BytesOf(text));
}

class ReceiverSearch : public ::testing::Test {
 protected:
  void UsePorts(const std::vector<std::string>& lines) { WriteComPorts(store, lines); }
  ProbeResult Find(RecordingReport& report) { return FindReceiver(ProbeTargets({}), report); }

  test::TempStore store;
  SilentLine silent;
};

// Two receivers and a silent device: the first receiver in port order is found with its
// protocol, speed and the sentence it sends; the silent device costs one speed only.
TEST_F(ReceiverSearch, FindsTheFirstReceiverWithItsSettings) {
  struct Case {
    const char* legend;
    sim::Protocol protocol;
    int baud;
    const char* sentences;
    int32_t protocolSetting, baudRate, sentence;
  } cases[] = {
      {"NMEA at 38400 sending GGA and GLL", sim::Protocol::Nmea, 38400, "gga,gll", 1, 5,
       SENTENCE_GGA},
      {"NMEA at 4800 sending RMC and GGA", sim::Protocol::Nmea, 4800, "rmc,gga", 1, 2,
       SENTENCE_RMC},
      {"NMEA at 115200, the last speed, sending GLL only", sim::Protocol::Nmea, 115200, "gll", 1,
       7, SENTENCE_GLL},
      {"Garmin", sim::Protocol::Garmin, 9600, "", 0, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    auto first = StartSim(c.protocol, c.baud, c.sentences);
    // Behind it another receiver of the other protocol, at another speed.
    auto second = c.protocol == sim::Protocol::Garmin ? StartSim(sim::Protocol::Nmea, 19200)
                                                      : StartSim(sim::Protocol::Garmin, 9600);
    UsePorts({silent.Path(), store.Path("missing"), first->Path(), second->Path()});
    RecordingReport report;
    ProbeResult r = Find(report);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.target, (ProbeTarget{first->Path(), 2}));
    EXPECT_EQ(r.protocol, c.protocolSetting);
    EXPECT_EQ(r.baudRate, c.baudRate);
    EXPECT_EQ(r.sentence, c.sentence);
    EXPECT_EQ(report.Mentioning(silent.Path()), 1) << "silent: its other speeds are skipped";
    EXPECT_EQ(report.Mentioning(second->Path()), 0) << "the search ends at the first found";
    ASSERT_FALSE(report.texts.empty());
    EXPECT_EQ(report.texts.front(), u"Trying " + Utf8ToWide(silent.Path()) +
                                        u" (COM1:) at 9600 bit/s...");
    for (size_t i = 1; i < report.percents.size(); ++i)
      EXPECT_GE(report.percents[i], report.percents[i - 1]);
  }
}

TEST_F(ReceiverSearch, FindsNothingWhereThereIsNoReceiver) {
  auto noise = StartSim(sim::Protocol::Noise, 9600);
  UsePorts({silent.Path(), noise->Path()});
  RecordingReport report;
  ProbeResult r = Find(report);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(report.Mentioning(silent.Path()), 1);
  EXPECT_EQ(report.Mentioning(noise->Path()), 6) << "line noise is tried at every speed";
  EXPECT_EQ(ProbeResultMessage(r), u"No receiver found on COM1: to COM8: or the serial devices present.");
}

// A network line is connected to once, without speeds: an NMEA sender on TCP behind a
// device that does not exist is found on its COM port, with the sentence it sends.
TEST_F(ReceiverSearch, FindsAnNmeaSenderOnTheNetworkWithoutSpeeds) {
  // A GGA and a GLL ten times a second, each pair in one write, until the search lets go.
  TcpServer sender([](int client, TcpServer& server) {
    while (!server.stopping()) {
      if (!TcpServer::Send(client, GGA + GLL)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const std::string line = "tcp://127.0.0.1:" + std::to_string(sender.port());
  UsePorts({store.Path("missing"), line});
  RecordingReport report;
  ProbeResult r = Find(report);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.target, (ProbeTarget{line, 1}));
  EXPECT_EQ(r.protocol, 1);
  EXPECT_EQ(r.baudRate, -1);
  EXPECT_EQ(r.sentence, SENTENCE_GGA);
  EXPECT_EQ(report.texts, (std::vector<std::u16string>{u"Trying " + Utf8ToWide(line) + u" (COM2:)..."}));
  EXPECT_EQ(ProbeResultMessage(r), u"Found NMEA 0183 on " + Utf8ToWide(line) + u" (COM2:)");
}

// Cancelled in the middle, it stops at once: nothing found, no port tried after it.
TEST_F(ReceiverSearch, ACancelEndsTheSearchAtOnceWithNothingFound) {
  auto nmea = StartSim(sim::Protocol::Nmea, 38400);
  auto garmin = StartSim(sim::Protocol::Garmin, 9600);
  UsePorts({nmea->Path(), garmin->Path()});
  RecordingReport report;
  const std::u16string cancelAt = u"Trying " + Utf8ToWide(nmea->Path()) + u" (COM1:) at 19200";
  report.cancelWhen = [&](const std::u16string& text) { return text.rfind(cancelAt, 0) == 0; };
  auto start = std::chrono::steady_clock::now();
  ProbeResult r = Find(report);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(r.found);
  ASSERT_FALSE(report.texts.empty());
  EXPECT_EQ(report.texts.back().rfind(cancelAt, 0), 0u) << "nothing tried after the cancel";
  EXPECT_EQ(report.Mentioning(garmin->Path()), 0);
  EXPECT_TRUE(garmin->Received().empty());
  // Two wrong speeds of at most PROBE_LISTEN_MS each came before; the cancel itself ends the
  // search without listening.
  EXPECT_LT(seconds, 2 * PROBE_LISTEN_MS / 1000.0 + 1.5);
}

}  // namespace
}  // namespace vm

// ---- through the GPS Setup dialog ----

namespace vm {
namespace {

class FindReceiverDialog : public test::ShellTest {
 protected:
  FindReceiverDialog() { SetFindReceiverDevicePatterns({}); }
  ~FindReceiverDialog() override { SetFindReceiverDevicePatterns(SerialDevicePatterns()); }

  void UsePorts(const std::vector<std::string>& lines) { WriteComPorts(store, lines); }
  // Opens GPS Setup, presses "Find receiver", hands the dialog to `then` and returns the
  // dialog's result.
  int FindThen(std::function<void(DialogHandle)> then) {
    hui.QueueDialogScript(DIALOG_GPS_SETUP, [then](HeadlessUi& h, DialogHandle d) {
      EXPECT_TRUE(h.PressButton(d, IDC_GPS_FIND));
      then(d);
    });
    return ShowGpsSetupDialog();
  }
  std::vector<int> Selections(DialogHandle d) {
    std::vector<int> s;
    for (int id : {IDC_GPS_PORT, IDC_GPS_PROTOCOL, IDC_GPS_SPEED, IDC_GPS_SENTENCE})
      s.push_back(hui.ComboGetSelection(d, id));
    return s;
  }

  SilentLine silent;
};

// From an empty store: the receiver is found, the boxes show it, nothing is stored until
// "&Ok", which stores the port's index, NMEA 0183, the speed and the sentence it sends.
TEST_F(FindReceiverDialog, FillsTheBoxesAndOnlyOkStoresThem) {
  auto nmea = StartSim(sim::Protocol::Nmea, 38400, "gga,gll");
  auto garmin = StartSim(sim::Protocol::Garmin, 9600);
  UsePorts({silent.Path(), store.Path("missing"), nmea->Path(), garmin->Path()});
  int result = FindThen([&](DialogHandle d) {
    EXPECT_EQ(Selections(d), (std::vector<int>{2, 1, 5, 1}));  // COM3, NMEA, 38400, $GPGGA
    EXPECT_EQ(hui.ComboItems(d, IDC_GPS_PORT)[2], u"COM3: " + Utf8ToWide(nmea->Path()));
    EXPECT_FALSE(store.Exists("Gps.set"));
    hui.PressButton(d, IDC_GPS_OK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(store.ReadBytes("Gps.set"),
            (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0}));
  std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"Found NMEA 0183 at 38400 bit/s on " + Utf8ToWide(nmea->Path()) + u" (COM3:)");
  EXPECT_EQ(boxes[0].caption, u"Find receiver");
  std::vector<HeadlessUi::ProgressRecord> progress = hui.ProgressBoxes();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].caption, u"Find receiver");
  EXPECT_FALSE(progress[0].cancelled);
  EXPECT_FALSE(progress[0].open);
  ASSERT_FALSE(progress[0].texts.empty());
  EXPECT_EQ(progress[0].texts.back(),
            u"Trying " + Utf8ToWide(nmea->Path()) + u" (COM3:) at 38400 bit/s...");
}

// A found receiver replaces stored values the boxes could not show, even where it is the
// box's default entry; the sentence, which a Garmin link does not use, stays as stored.
TEST_F(FindReceiverDialog, AFoundGarminReplacesValuesTheBoxesCouldNotShow) {
  auto garmin = StartSim(sim::Protocol::Garmin, 9600);
  UsePorts({garmin->Path()});
  store.WriteBytes("Gps.set", Bytes{9, 0, 0, 0, 7, 0, 0, 0, 100, 0, 0, 0, 5, 0, 0, 0});
  FindThen([&](DialogHandle d) { hui.PressButton(d, IDC_GPS_OK); });
  EXPECT_EQ(store.ReadBytes("Gps.set"),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0}));
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_EQ(hui.MessageBoxes()[0].text, u"Found GRMN (Garmin binary) at 9600 bit/s on " +
                                            Utf8ToWide(garmin->Path()) + u" (COM1:)");
}

// "&Close" and the close box after a search store nothing, whatever it found.
TEST_F(FindReceiverDialog, CloseAfterASearchStoresNothing) {
  auto garmin = StartSim(sim::Protocol::Garmin, 9600);
  UsePorts({garmin->Path()});
  const Bytes stored{6, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0};
  for (int button : {IDC_GPS_CLOSE, IDCANCEL}) {
    SCOPED_TRACE(button);
    store.WriteBytes("Gps.set", stored);
    int result = FindThen([&](DialogHandle d) {
      EXPECT_EQ(Selections(d), (std::vector<int>{0, 0, 3, 1}));
      hui.PressButton(d, button);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(store.ReadBytes("Gps.set"), stored);
  }
}

// "Cancel" in the progress box: the search stops at the device it was trying, the boxes stay
// as they were, no message is shown and nothing is stored.
TEST_F(FindReceiverDialog, CancelInTheProgressBoxChangesNothing) {
  auto nmea = StartSim(sim::Protocol::Nmea, 4800);
  UsePorts({silent.Path(), nmea->Path()});
  const std::u16string silentPath = Utf8ToWide(silent.Path());
  hui.QueueProgressCancel(
      [&](const std::u16string& text) { return text.find(silentPath) != std::u16string::npos; });
  int result = FindThen([&](DialogHandle d) {
    EXPECT_EQ(Selections(d), (std::vector<int>{0, 0, 3, 0}));  // the defaults, as opened
    hui.PressButton(d, IDC_GPS_CLOSE);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(store.Exists("Gps.set"));
  EXPECT_TRUE(hui.MessageBoxes().empty());
  std::vector<HeadlessUi::ProgressRecord> progress = hui.ProgressBoxes();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_TRUE(progress[0].cancelled);
  EXPECT_FALSE(progress[0].open);
  for (const std::u16string& text : progress[0].texts)
    EXPECT_EQ(text.find(Utf8ToWide(nmea->Path())), std::u16string::npos) << "tried after cancel";
}

TEST_F(FindReceiverDialog, SaysSoWhenNothingIsFound) {
  UsePorts({silent.Path()});
  FindThen([&](DialogHandle d) {
    EXPECT_EQ(Selections(d), (std::vector<int>{0, 0, 3, 0}));
    hui.PressButton(d, IDC_GPS_CLOSE);
  });
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_EQ(hui.MessageBoxes()[0].text,
            u"No receiver found on COM1: to COM8: or the serial devices present.");
  EXPECT_EQ(hui.MessageBoxes()[0].flags, MB_OK | MB_ICONWARNING);
}

}  // namespace
}  // namespace vm
