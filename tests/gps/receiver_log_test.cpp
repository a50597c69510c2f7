// "Record receiver...": the bytes that came over a real link (vellomap-sim on a
// pseudo-terminal) are in the log, whole and in order, with their times; vellomap-sim
// --replay plays the log back into the program, which then sees the same fixes, at the
// recorded pace or faster; a write that fails stops the recording with one box and leaves
// the link alone; starts and stops while bytes flow leave every log whole.
#include "gps/receiver_log.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "gps/nmea_parser.h"
#include "gps_link_fixture.h"
#include "nmea_test_support.h"

namespace vm {
namespace {

using test::NMEA;
using test::WaitFor;

constexpr int32_t RMC = 0;
constexpr double KNOTS = 60.0;  // fast enough that every fix differs from the one before

struct Fix {
  float latitude, longitude, speed;
  bool operator==(const Fix&) const = default;
};

struct TimedFix {
  Fix fix;
  double seconds;  // since the watch began
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Joined(const std::vector<sim::LogChunk>& chunks) {
  std::vector<uint8_t> bytes;
  for (const sim::LogChunk& c : chunks) bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
  return bytes;
}

// The RMC fixes that the parser's own decoder finds in the bytes, repeats run together.
std::vector<Fix> DecodedFixes(const std::vector<uint8_t>& bytes) {
  std::vector<Fix> fixes;
  size_t at = 0;
  while ((at = std::find(bytes.begin() + static_cast<long>(at), bytes.end(), '$') - bytes.begin()) <
         bytes.size()) {
    const auto end = std::find(bytes.begin() + static_cast<long>(at), bytes.end(), '\r');
    if (end == bytes.end()) break;
    std::vector<uint16_t> units(bytes.begin() + static_cast<long>(at), end);
    std::optional<NmeaFix> fix = DecodeSentence(SentenceUnits(units.data(), units.size()), RMC);
    if (fix) {
      Fix f{fix->latitude, fix->longitude, fix->speed};
      if (fixes.empty() || !(fixes.back() == f)) fixes.push_back(f);
    }
    at = static_cast<size_t>(end - bytes.begin());
  }
  return fixes;
}

// Where `part` lies in `whole`, or npos.
size_t Find(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& part) {
  if (part.empty()) return 0;
  auto it = std::search(whole.begin(), whole.end(), part.begin(), part.end());
  return it == whole.end() ? std::string::npos : static_cast<size_t>(it - whole.begin());
}

// A file size limit for the whole process while it lives (the writes past it fail with
// EFBIG instead of raising SIGXFSZ), then the old limit back.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  bool set() const { return set_; }

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
  bool set_ = false;
};

class ReceiverLogTest : public test::GpsLinkTest {
 protected:
  ~ReceiverLogTest() override {
    StopReceiverRecording();
    hui.ServeFor(50);
    WaitForReceiverLogReport();
  }

  // A receiver circling fast, RMC only, `rate` fixes a second.
  static sim::Options Circling(double rate, int baud = 4800) {
    sim::Options o;
    o.circleCentre = sim::GeoPoint{47.3769, 8.5417};
    o.circleRadius = 300;
    o.speed = KNOTS;
    o.rate = rate;
    o.gga = false;
    o.baud = baud;
    return o;
  }

  // A simulator on a new pseudo-terminal, COM1: pointed at it, not yet sending: started once
  // the program is connected, it loses no byte to the link's start.
  sim::Simulator& OpenSimulator(sim::Options options) {
    sim = std::make_unique<sim::Simulator>(std::move(options));
    std::string error;
    EXPECT_TRUE(sim->Open(error)) << error;
    PointComAt(1, sim->Path());
    return *sim;
  }

  // Samples g.gpsFix every millisecond until `count` different fixes were seen or `seconds`
  // passed. A fix counts once it reads the same twice (the parser stores its fields one after
  // the other).
  static std::vector<TimedFix> WatchFixes(size_t count, double seconds) {
    std::vector<TimedFix> seen;
    Fix last{NO_FIX, NO_FIX, NO_FIX};
    const auto start = std::chrono::steady_clock::now();
    while (seen.size() < count && test::SecondsSince(start) < seconds) {
      Fix now{g.gpsFix.latitude.load(), g.gpsFix.longitude.load(), g.gpsFix.speed.load()};
      if (now == last && now.latitude != NO_FIX && (seen.empty() || !(seen.back().fix == now)))
        seen.push_back({now, test::SecondsSince(start)});
      last = now;
      Sleep(1);
    }
    return seen;
  }

  static std::vector<Fix> FixesOf(const std::vector<TimedFix>& timed) {
    std::vector<Fix> fixes;
    for (const TimedFix& t : timed) fixes.push_back(t.fix);
    return fixes;
  }

  std::vector<sim::LogChunk> LogChunks(const std::string& name, bool* complete = nullptr) {
    std::vector<sim::LogChunk> chunks;
    EXPECT_TRUE(sim::ParseReceiverLog(ReadText(store.Path(name)), chunks, complete))
        << name << " has no receiver log header";
    return chunks;
  }

  // Records `fixes` RMC fixes from a circling receiver into "\<name>" through the command,
  // connected after the recording started and disconnected before it stops; returns the
  // fixes the program saw meanwhile. The log then holds everything the simulator sent.
  std::vector<Fix> RecordDrive(const std::string& name, size_t fixes) {
    OpenSimulator(Circling(1));
    UseSettings(0, NMEA, 2, RMC);
    hui.QueueSaveFileName(u"\\" + std::u16string(name.begin(), name.end() - 7));  // "x."
    RecordReceiverCommand();
    EXPECT_TRUE(RecordingReceiver());
    EXPECT_TRUE(test::ConnectAndAwaitParser());
    sim->Start();
    std::vector<TimedFix> seen = WatchFixes(fixes, 30.0);
    sim->Stop();
    const size_t sent = sim->Sent().size();
    EXPECT_TRUE(WaitFor([&] { return Joined(LogChunks(name)).size() >= sent; }, 10000))
        << "the reader has not logged all " << sent << " bytes";
    // The last bytes may finish a fix.
    for (const TimedFix& t : WatchFixes(1, 0.3))
      if (!(t.fix == seen.back().fix)) seen.push_back(t);
    GpsDisconnect();
    EXPECT_TRUE(RecordingReceiver()) << "a disconnect does not end the recording";
    RecordReceiverCommand();
    EXPECT_FALSE(RecordingReceiver());
    sim.reset();
    return FixesOf(seen);
  }
};

TEST_F(ReceiverLogTest, TheLogHoldsEveryByteReceivedInOrderWithNonDecreasingTimes) {
  StartSimulator(Circling(4));
  UseSettings(0, NMEA, 2, RMC);
  hui.QueueSaveFileName(u"\\drive.");
  RecordReceiverCommand();
  ASSERT_TRUE(RecordingReceiver());
  EXPECT_EQ(hui.MenuChecked(CMD_RECORD_RECEIVER), std::optional<bool>(true));
  std::vector<FileDialogRecord> asked = hui.FileDialogsAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  ASSERT_TRUE(store.Exists("drive.nmealog")) << "the point gets the log's extension";

  ASSERT_EQ(GpsConnect(), 1);
  ASSERT_TRUE(WaitFor([&] { return sim->SentencesSent() >= 10; }, 20000));
  sim->Stop();
  const std::vector<uint8_t> sent = sim->Sent();
  ASSERT_TRUE(
      WaitFor([&] { return Joined(LogChunks("drive.nmealog")).size() >= sent.size(); }, 10000));
  GpsDisconnect();
  RecordReceiverCommand();
  EXPECT_FALSE(RecordingReceiver());
  EXPECT_EQ(hui.MenuChecked(CMD_RECORD_RECEIVER), std::optional<bool>(false));
  EXPECT_TRUE(hui.MessageBoxes().empty());

  const std::string text = ReadText(store.Path("drive.nmealog"));
  EXPECT_EQ(text.compare(0, sizeof RECEIVER_LOG_HEADER - 1, RECEIVER_LOG_HEADER), 0);
  bool complete = false;
  std::vector<sim::LogChunk> chunks;
  ASSERT_TRUE(sim::ParseReceiverLog(text, chunks, &complete));
  EXPECT_TRUE(complete) << "every record is whole";
  EXPECT_EQ(Joined(chunks), sent) << "exactly the bytes on the line, in order";
  ASSERT_GE(chunks.size(), 10u);
  for (size_t i = 1; i < chunks.size(); ++i)
    EXPECT_LE(chunks[i - 1].ms, chunks[i].ms) << "record " << i;
  // Ten fixes at four a second: the times span at least the nine gaps between them.
  EXPECT_GE(chunks.back().ms - chunks.front().ms, 9u * 250u * 8u / 10u);
}

// The recorded drive replayed: the same fixes at the recorded pace, and ten times faster a
// replay that takes a good deal less time (measured at the simulator, which paces it).
TEST_F(ReceiverLogTest, ReplayGivesTheSameFixesAtTheRecordedPaceOrFaster) {
  const std::vector<Fix> recorded = RecordDrive("drive.nmealog", 6);
  const std::vector<sim::LogChunk> chunks = LogChunks("drive.nmealog");
  const std::vector<Fix> decoded = DecodedFixes(Joined(chunks));
  ASSERT_GE(decoded.size(), 6u);
  EXPECT_EQ(recorded, decoded) << "the program saw every fix the log holds";
  const double logSeconds = static_cast<double>(chunks.back().ms - chunks.front().ms) / 1000.0;
  ASSERT_GE(logSeconds, 4.0);

  std::vector<double> took;  // from the start of the replay to its last byte on the line
  for (double speed : {1.0, 10.0}) {
    SCOPED_TRACE(speed);
    sim::Options o;
    o.replayFile = store.Path("drive.nmealog");
    o.replaySpeed = speed;
    o.baud = 115200;  // room for ten times the recorded pace
    OpenSimulator(o);
    test::PublishedFixes published;  // every fix, not only those a look at the fix catches
    ASSERT_TRUE(test::ConnectAndAwaitParser());
    const auto start = std::chrono::steady_clock::now();
    sim->Start();
    // Until the log's last fix has come and the replay has ended.
    std::vector<Fix> seen;
    Fix last{NO_FIX, NO_FIX, NO_FIX};
    std::optional<double> finished;
    while ((!finished || seen.empty() || !(seen.back() == decoded.back())) &&
           test::SecondsSince(start) < 30.0) {
      Fix now{g.gpsFix.latitude.load(), g.gpsFix.longitude.load(), g.gpsFix.speed.load()};
      if (now == last && now.latitude != NO_FIX && (seen.empty() || !(seen.back() == now)))
        seen.push_back(now);
      last = now;
      if (!finished && sim->ReplayFinished()) finished = test::SecondsSince(start);
      Sleep(1);
    }
    GpsDisconnect();
    sim->Stop();
    EXPECT_EQ(sim->Sent(), Joined(chunks)) << "the replay sends the log's bytes";
    ASSERT_TRUE(finished.has_value());
    took.push_back(*finished);
    std::vector<Fix> all;  // repeats run together, as in `decoded`
    for (const NmeaFix& f : published.Fixes()) {
      const Fix fix{f.latitude, f.longitude, f.speed};
      if (all.empty() || !(all.back() == fix)) all.push_back(fix);
    }
    EXPECT_EQ(all, decoded) << "every fix of the log, in order, at either pace";
    sim.reset();
  }
  // The simulator never sends a record before its time, so the lower bounds hold on any
  // machine; ten times the pace is far quicker than the recorded one.
  EXPECT_GE(took[0], logSeconds * 0.99) << "at the recorded pace";
  EXPECT_GE(took[1], logSeconds / 10 * 0.99) << "at ten times the pace";
  EXPECT_LT(took[1], took[0] / 3) << "the log spans " << logSeconds << " s";
}

// A file that cannot grow (a file size limit stands in for a full disk): one box, the
// recording stops, the link goes on, and what was written stays readable.
TEST_F(ReceiverLogTest, AWriteErrorStopsTheRecordingWithOneBoxAndTheLinkGoesOn) {
  StartSimulator(Circling(10, 9600));
  UseSettings(0, NMEA, 3, RMC);
  hui.QueueSaveFileName(u"\\full.nmealog");
  constexpr rlim_t LIMIT = 1024;
  FileSizeLimit limit(LIMIT);
  ASSERT_TRUE(limit.set());
  RecordReceiverCommand();
  ASSERT_TRUE(RecordingReceiver());
  ASSERT_EQ(GpsConnect(), 1);

  ASSERT_TRUE(hui.ServeUntil([&] { return !hui.MessageBoxes().empty(); }, 20000))
      << "no box for the failed write";
  WaitForReceiverLogReport();
  EXPECT_FALSE(RecordingReceiver());
  EXPECT_EQ(g.recordingReceiver.load(), 0);
  EXPECT_EQ(hui.MenuChecked(CMD_RECORD_RECEIVER), std::optional<bool>(false));
  ExpectOnlyBox(RECEIVER_LOG_WRITE_FAILED, RECEIVER_LOG_WRITE_FAILED_CAPTION);

  // The link goes on: connected, and new fixes keep coming.
  EXPECT_EQ(g.gpsConnected.load(), 1);
  test::ForgetFix();
  EXPECT_EQ(WatchFixes(3, 10.0).size(), 3u);
  hui.ServeFor(200);
  EXPECT_EQ(hui.MessageBoxes().size(), 1u) << "the failure is told once";

  bool complete = true;
  const std::vector<sim::LogChunk> chunks = LogChunks("full.nmealog", &complete);
  EXPECT_LE(std::filesystem::file_size(store.Path("full.nmealog")), LIMIT);
  ASSERT_FALSE(chunks.empty());
  GpsDisconnect();
  sim->Stop();
  EXPECT_EQ(Find(sim->Sent(), Joined(chunks)), 0u) << "the whole records are the first bytes";
}

// The name from the picker and the file the log goes to.
TEST_F(ReceiverLogTest, APointAtTheEndOfTheNameGetsTheLogsExtension) {
  const std::pair<std::u16string, std::string> cases[] = {{u"\\d.", "d.nmealog"},
                                                          {u"\\drive.", "drive.nmealog"},
                                                          {u"\\drive", "drive"},
                                                          {u"\\drive.txt", "drive.txt"},
                                                          {u"\\\\twice.", "twice.nmealog"}};
  for (const auto& [picked, file] : cases) {
    hui.QueueSaveFileName(picked);
    RecordReceiverCommand();
    EXPECT_TRUE(RecordingReceiver()) << file;
    RecordReceiverCommand();
    EXPECT_FALSE(RecordingReceiver()) << file;
    EXPECT_EQ(ReadText(store.Path(file)), RECEIVER_LOG_HEADER) << file;
  }
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

TEST_F(ReceiverLogTest, CancellingThePickerRecordsNothing) {
  hui.QueueSaveFileName(std::nullopt);
  RecordReceiverCommand();
  EXPECT_FALSE(RecordingReceiver());
  EXPECT_EQ(g.recordingReceiver.load(), 0);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_NE(hui.MenuChecked(CMD_RECORD_RECEIVER), std::optional<bool>(true));
}

TEST_F(ReceiverLogTest, ALogThatCannotBeCreatedIsToldAndNothingRecords) {
  hui.QueueSaveFileName(u"\\no such folder\\drive.nmealog");
  RecordReceiverCommand();
  EXPECT_FALSE(RecordingReceiver());
  EXPECT_EQ(g.recordingReceiver.load(), 0);
  ExpectOnlyBox(std::u16string(RECEIVER_LOG_CREATE_FAILED) + u"\n\\no such folder\\drive.nmealog",
                RECEIVER_LOG_CAPTION);
  const uint8_t bytes[] = {'$', 'G', 'P'};
  RecordReceivedBytes(bytes, sizeof bytes);  // nothing to write to: no harm
  EXPECT_EQ(hui.MessageBoxes().size(), 1u);
}

// Starts and stops from this thread while the reader appends: every log is whole, its
// bytes a piece of what was sent, and the pieces of the logs come one after another.
TEST_F(ReceiverLogTest, StartsAndStopsWhileBytesFlowLeaveEveryLogWhole) {
  sim::Options o = Circling(20, 115200);
  o.gga = true;
  o.gll = true;
  StartSimulator(o);
  UseSettings(0, NMEA, 7, RMC);
  ASSERT_EQ(GpsConnect(), 1);
  ASSERT_TRUE(WaitFor([&] { return sim->SentencesSent() > 3; }, 10000));
  constexpr int ROUNDS = 30;
  for (int i = 0; i < ROUNDS; ++i) {
    const std::u16string path = u"\\part" + std::u16string(1, u'a' + i % 26) +
                                std::u16string(1, u'a' + i / 26) + u".nmealog";
    ASSERT_TRUE(StartReceiverRecording(path.c_str()));
    Sleep(5 + i % 7 * 5);
    StopReceiverRecording();
    Sleep(i % 3);
  }
  GpsDisconnect();
  sim->Stop();
  const std::vector<uint8_t> sent = sim->Sent();
  size_t after = 0;
  size_t logged = 0;
  for (int i = 0; i < ROUNDS; ++i) {
    const std::string name =
        std::string("part") + char('a' + i % 26) + char('a' + i / 26) + ".nmealog";
    bool complete = false;
    const std::vector<sim::LogChunk> chunks = LogChunks(name, &complete);
    EXPECT_TRUE(complete) << name;
    const std::vector<uint8_t> bytes = Joined(chunks);
    logged += bytes.size();
    const size_t at =
        Find(std::vector<uint8_t>(sent.begin() + static_cast<long>(after), sent.end()), bytes);
    ASSERT_NE(at, std::string::npos) << name << " is no piece of what was sent after the last";
    after += at + bytes.size();
  }
  EXPECT_GT(logged, 0u);
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// ---- the log as vellomap-sim reads it ----

// A log cut at any byte (a crash mid-write) gives exactly the records before the cut.
TEST(ReceiverLogFormat, ALogCutAnywhereGivesTheWholeRecordsBeforeTheCut) {
  const std::vector<std::pair<uint64_t, std::string>> records = {
      {0, "$GPRMC,1*00\r\n"},
      {17, std::string("\x10\x06\x02\xfe\x00\x10\x10\n\x03", 9)},
      {17, "x"},
      {1234567, "\n\n"}};
  std::string text = RECEIVER_LOG_HEADER;
  std::vector<size_t> ends;  // where each record ends
  for (const auto& [ms, bytes] : records) {
    text += std::to_string(ms) + " " + std::to_string(bytes.size()) + "\n" + bytes + "\n";
    ends.push_back(text.size());
  }
  for (size_t cut = sizeof RECEIVER_LOG_HEADER - 1; cut <= text.size(); ++cut) {
    std::vector<sim::LogChunk> chunks;
    bool complete = false;
    ASSERT_TRUE(sim::ParseReceiverLog(text.substr(0, cut), chunks, &complete)) << cut;
    const size_t whole =
        static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
    ASSERT_EQ(chunks.size(), whole) << "cut at " << cut;
    for (size_t i = 0; i < whole; ++i) {
      EXPECT_EQ(chunks[i].ms, records[i].first);
      EXPECT_EQ(std::string(chunks[i].bytes.begin(), chunks[i].bytes.end()), records[i].second);
    }
    const bool atARecordEnd = cut == sizeof RECEIVER_LOG_HEADER - 1 ||
                              std::find(ends.begin(), ends.end(), cut) != ends.end();
    EXPECT_EQ(complete, atARecordEnd) << "cut at " << cut;
  }
}

TEST(ReceiverLogFormat, ATextWithoutTheHeaderIsNoReceiverLog) {
  std::vector<sim::LogChunk> chunks;
  EXPECT_FALSE(sim::ParseReceiverLog("$GPRMC,1*00\r\n", chunks));
  EXPECT_FALSE(sim::ParseReceiverLog("vellomap receiver log 2\n0 1\nx\n", chunks));
  EXPECT_TRUE(chunks.empty());
  // Times that go back are no log of ours: the records stop there.
  bool complete = true;
  EXPECT_TRUE(sim::ParseReceiverLog(std::string(RECEIVER_LOG_HEADER) + "5 1\na\n4 1\nb\n", chunks,
                                    &complete));
  EXPECT_EQ(chunks.size(), 1u);
  EXPECT_FALSE(complete);
}

TEST(ReceiverLogFormat, ReplaySpeedTakesANumberOrMax) {
  struct Case {
    const char* value;
    bool accepted;
    double speed;
  };
  for (const Case& c : {Case{"10", true, 10.0}, Case{"0.5", true, 0.5}, Case{"0", true, 0.0},
                        Case{"max", true, 0.0}, Case{"-1", false, 0}, Case{"fast", false, 0}}) {
    const char* argv[] = {"vellomap-sim", "--replay", "x.nmealog", "--replay-speed", c.value};
    sim::Options o;
    std::string error;
    bool help = false;
    EXPECT_EQ(sim::ParseArguments(5, argv, o, error, help), c.accepted) << c.value << ": " << error;
    if (c.accepted) {
      EXPECT_EQ(o.replaySpeed, c.speed) << c.value;
      EXPECT_EQ(o.replayFile, "x.nmealog");
    }
  }
}

// A receiver log that vellomap-sim cannot use is refused when it opens, not played as text.
TEST(ReceiverLogFormat, ALogWithNoWholeRecordIsRefused) {
  test::TempStore store;
  store.WriteBytes("cut.nmealog",
                   {'v', 'e', 'l', 'l', 'o', 'm', 'a', 'p', ' ',  'r', 'e', 'c', 'e',  'i', 'v',
                    'e', 'r', ' ', 'l', 'o', 'g', ' ', '1', '\n', '3', ' ', '9', '\n', '$', 'G'});
  sim::Options o;
  o.replayFile = store.Path("cut.nmealog");
  sim::Simulator s(o);
  std::string error;
  EXPECT_FALSE(s.Open(error));
  EXPECT_NE(error.find("no whole record"), std::string::npos) << error;
}

}  // namespace
}  // namespace vm
