// Receivers that hand over each fix in one write, as USB receivers do, through the real
// serial link over a pseudo-terminal (vellomap-sim in bursts): every sentence of the chosen
// kind reaches the fix, in order, as the decoder makes it of the sentence alone, none lost to
// the sentences that came in the same write, whichever comes first (GGA as SiRF receivers
// send it, RMC as u-blox ones), at 10 fixes a second on a 115200 bit/s line. The receivers
// of tests/data replayed one second per write give every fix of theirs too, and the RMC
// fixes are the ones gpsd decoded from the same logs.
#include <algorithm>
#include <filesystem>
#include <fstream>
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

constexpr int32_t BAUD_115200 = 7;  // the speed index of "\Gps.set"

// What the decoder makes of each line of `bytes` on its own, in order.
std::vector<NmeaFix> DecodedFixes(const std::string& bytes, int32_t setting) {
  std::vector<NmeaFix> fixes;
  for (size_t start = bytes.find('$'); start != std::string::npos;
       start = bytes.find('$', start + 1)) {
    const size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) break;
    test::SentenceBytes sentence(std::string_view(bytes).substr(start, end - start));
    if (auto fix = DecodeSentence(sentence.units(), setting)) fixes.push_back(*fix);
  }
  return fixes;
}

void ExpectSameFixes(const std::vector<NmeaFix>& seen, const std::vector<NmeaFix>& expected) {
  size_t i = 0;
  while (i < seen.size() && i < expected.size() && seen[i].latitude == expected[i].latitude &&
         seen[i].longitude == expected[i].longitude && seen[i].speed == expected[i].speed)
    ++i;
  EXPECT_EQ(seen.size(), expected.size()) << "fixes seen, of the decoder's";
  EXPECT_EQ(i, std::min(seen.size(), expected.size())) << "the first that differs";
}

class BurstReceiver : public test::GpsLinkTest {
 protected:
  ~BurstReceiver() override {
    if (g.gpsConnected.load() == 1) GpsDisconnect();
  }

  std::vector<NmeaFix> Published() const { return published.Fixes(); }

  // Once the simulator has stopped: waits until what it sent has all been taken and the
  // fixes have stopped coming, then disconnects.
  void SettleAndDisconnect(size_t expected) {
    published.WaitForCount(expected, 10000);
    WaitFor([] { return g.receiveQueue.Size() == 0; }, 5000);
    Sleep(200);  // anything still on its way
    GpsDisconnect();
  }

  test::PublishedFixes published;
};

struct BurstCase {
  const char* name;
  std::vector<std::string> order;
  int32_t chosen;
  int baud = 115200;
  int speedIndex = BAUD_115200;  // the same speed as "\Gps.set" gives it
  double rate = 10;              // fixes a second
  int fixes = 25;                // how many to send
};

class BurstOrders : public BurstReceiver, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(BurstOrders, EveryFixOfTheChosenKindArrivesWhateverComesFirst) {
  const BurstCase& c = GetParam();
  sim::Options o;
  o.order = c.order;
  o.burst = true;
  o.rate = c.rate;
  o.baud = c.baud;
  o.circleCentre = sim::GeoPoint{48.137, 11.575};  // each fix somewhere else
  o.circleRadius = 300;
  o.speed = 40;
  StartSimulator(o);
  UseSettings(0, NMEA, c.speedIndex, c.chosen);
  ASSERT_EQ(GpsConnect(), 1);
  ASSERT_TRUE(WaitFor([&] { return sim->FixesSent() >= c.fixes; }, 30000));
  sim->Stop();
  const int fixesSent = sim->FixesSent();
  const std::vector<uint8_t> sent = sim->Sent();
  const std::vector<NmeaFix> expected =
      DecodedFixes(std::string(sent.begin(), sent.end()), c.chosen);
  SettleAndDisconnect(expected.size());

  ASSERT_EQ(expected.size(), static_cast<size_t>(fixesSent)) << "one of the kind in each";
  ExpectSameFixes(Published(), expected);
  EXPECT_EQ(g.gpsFix.latitude.load(), expected.back().latitude) << "the newest is the fix";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, BurstOrders,
    ::testing::Values(BurstCase{"SirfOrderRmcChosen", {"gga", "rmc", "gsa", "gsv"}, 0},
                      BurstCase{"SirfOrderGgaChosen", {"gga", "rmc", "gsa", "gsv"}, 1},
                      BurstCase{"UbloxOrderRmcChosen", {"rmc", "gga", "gsa", "gsv", "gll"}, 0},
                      BurstCase{"UbloxOrderGgaChosen", {"rmc", "gga", "gsa", "gsv", "gll"}, 1},
                      // Slower lines and rates: a fix a second at 4800 bit/s, five at 38400.
                      BurstCase{"SirfOrderAt4800", {"gga", "rmc", "gsa", "gsv"}, 0, 4800, 2, 1, 4},
                      BurstCase{
                          "UbloxOrderAt38400", {"rmc", "gga", "gsa", "gsv"}, 1, 38400, 5, 5, 12}),
    [](const ::testing::TestParamInfo<BurstCase>& info) { return info.param.name; });

// A receiver that floods the line, far faster than any serial line: the reader takes no
// more than it hands on, the pseudo-terminal holds the rest (the writer waits), the link's
// threads stay well under 5 % of a core, every sentence arrives and the last is the fix.
TEST_F(BurstReceiver, AFloodOnTheLineIsHeldBackAndEverySentenceArrives) {
  sim::Options quiet;
  quiet.rmc = quiet.gga = false;  // the test writes the sentences itself
  StartSimulator(quiet);
  UseSettings(0, NMEA, BAUD_115200, SENTENCE_RMC);
  ASSERT_EQ(GpsConnect(), 1);
  ASSERT_TRUE(WaitFor([] { return SerialReaderThreadId() != 0 && NmeaParserThreadId() != 0; },
                      2000));
  const std::string older = test::WithRightChecksum(
                                "$GPRMC,120000,A,4807.038,N,01131.000,E,022.4,084.4,230394,,*00") +
                            "\r\n";
  const std::string newest = test::WithRightChecksum(
                                 "$GPRMC,120001,A,4907.038,N,01231.000,E,022.4,084.4,230394,,*00") +
                             "\r\n";
  std::vector<uint8_t> piece;
  constexpr int SENTENCES_A_PIECE = 10;  // less than one read: each write waits a pause at most
  for (int i = 0; i < SENTENCES_A_PIECE; ++i) piece.insert(piece.end(), older.begin(), older.end());
  constexpr double FLOOD_SECONDS = 2.0;

  const int reader = SerialReaderThreadId(), parser = NmeaParserThreadId();
  const double cpuBefore = test::ThreadCpuSeconds(reader) + test::ThreadCpuSeconds(parser);
  const auto start = std::chrono::steady_clock::now();
  size_t sentences = 0;
  while (test::SecondsSince(start) < FLOOD_SECONDS) {
    sim->WriteRaw(piece);  // waits while the pseudo-terminal is full
    sentences += SENTENCES_A_PIECE;
  }
  const double seconds = test::SecondsSince(start);
  const double cpu = test::ThreadCpuSeconds(reader) + test::ThreadCpuSeconds(parser) - cpuBefore;
  sim->WriteRaw(std::vector<uint8_t>(newest.begin(), newest.end()));
  ++sentences;

  EXPECT_TRUE(published.WaitForCount(sentences, 30000));
  Sleep(100);
  EXPECT_EQ(Published().size(), sentences) << "every sentence written, once";
  EXPECT_TRUE(FixNear(49.1173, 12.5167)) << "the newest sentence is the fix";
  EXPECT_LT(cpu / seconds, 0.05) << cpu << " s of CPU in " << seconds << " s";
  // Unchecked, a pseudo-terminal takes tens of megabytes in two seconds; held back, about
  // what the reader takes (some 50 kB a second) and the buffers hold.
  EXPECT_LT(sentences * older.size(), 1'000'000u) << "the writer was not held back";
  RecordProperty("sentences", static_cast<int>(sentences));
}

// gpsd's positions (its TPV reports) in a log's .chk.
std::vector<std::pair<double, double>> GpsdPositions(const std::string& chkPath) {
  std::ifstream in(chkPath);
  std::vector<std::pair<double, double>> positions;
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"class\":\"TPV\"") == std::string::npos) continue;
    const size_t lat = line.find("\"lat\":");
    const size_t lon = line.find("\"lon\":");
    if (lat == std::string::npos || lon == std::string::npos) continue;
    positions.emplace_back(std::strtod(line.c_str() + lat + 6, nullptr),
                           std::strtod(line.c_str() + lon + 6, nullptr));
  }
  return positions;
}

struct LogCase {
  std::string log;
  int32_t chosen;
};

class BurstLogs : public BurstReceiver, public ::testing::WithParamInterface<LogCase> {};

TEST_P(BurstLogs, EveryFixOfTheLogArrivesWrittenOneSecondAtATime) {
  const LogCase& c = GetParam();
  const std::string path = test::NmeaLogPath(c.log);
  const std::vector<NmeaFix> expected =
      DecodedFixes(test::ReceiverBytes(test::ReadFileBytes(path)), c.chosen);

  sim::Options o;
  o.replayFile = path;
  o.replaySpeed = 10;  // ten of the log's seconds a second
  o.burst = true;
  o.baud = 115200;
  StartSimulator(o);
  UseSettings(0, NMEA, BAUD_115200, c.chosen);
  ASSERT_EQ(GpsConnect(), 1);
  ASSERT_TRUE(WaitFor([&] { return sim->ReplayFinished(); }, 40000));
  sim->Stop();
  SettleAndDisconnect(expected.size());

  const std::vector<NmeaFix> seen = Published();
  ExpectSameFixes(seen, expected);
  if (c.chosen != SENTENCE_RMC) return;
  // An RMC gives a position only with a valid fix, as gpsd takes it. gpsd reports a cycle's
  // position once the cycle ends, and the log's last cycle never does: its fix is left out.
  const auto gpsd = GpsdPositions(path + ".chk");
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    const NmeaFix& f = seen[i];
    const bool known = std::any_of(gpsd.begin(), gpsd.end(), [&f](const auto& p) {
      return std::fabs(p.first - f.latitude) < 5e-5 && std::fabs(p.second - f.longitude) < 5e-5;
    });
    EXPECT_TRUE(known) << f.latitude << ", " << f.longitude << " is none of gpsd's";
  }
}

std::vector<LogCase> LogCases() {
  std::vector<std::string> logs;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VELLOMAP_TEST_DATA_DIR) + "/nmea"))
    if (entry.path().extension() == ".log") logs.push_back(entry.path().filename().string());
  std::sort(logs.begin(), logs.end());
  std::vector<LogCase> cases;
  for (const std::string& log : logs)
    for (int32_t chosen : {SENTENCE_RMC, SENTENCE_GGA}) cases.push_back({log, chosen});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Logs, BurstLogs, ::testing::ValuesIn(LogCases()),
                         [](const ::testing::TestParamInfo<LogCase>& info) {
                           std::string name = info.param.log.substr(0, info.param.log.size() - 4);
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + (info.param.chosen == SENTENCE_RMC ? "_Rmc" : "_Gga");
                         });

}  // namespace
}  // namespace vm
