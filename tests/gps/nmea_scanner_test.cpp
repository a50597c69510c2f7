// Received bytes in every chunking a line or a network can bring them, through the scanner
// and the decoder with no thread: each row gives the chunks as they are read and the
// sentences whose fixes must come out, in order. A read may end anywhere; no sentence may
// be lost because another came in the same read, and noise may cost only its own line.
#include "gps/nmea_scanner.h"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "gps/nmea_parser.h"
#include "nmea_test_support.h"

namespace vm {
namespace {

using test::WithRightChecksum;

// Sentences with places of their own, so that a fix says which sentence gave it. Each ends
// with its carriage return and line feed.
const std::map<std::string, std::string>& Named() {
  static const std::map<std::string, std::string> named = {
      {"RMC1", "$GPRMC,120001,A,0101.000,N,00101.000,E,001.5,084.4,230394,003.1,W*00"},
      {"RMC2", "$GPRMC,120002,A,0202.000,N,00202.000,E,002.5,084.4,230394,003.1,W*00"},
      {"RMC3", "$GNRMC,120003,A,0303.000,S,00303.000,W,003.5,084.4,230394,003.1,W*00"},
      {"GGA1", "$GPGGA,120001,1101.000,N,01101.000,E,1,08,0.9,545.4,M,46.9,M,,*00"},
      {"GGA2", "$GPGGA,120002,1202.000,N,01202.000,E,1,08,0.9,545.4,M,46.9,M,,*00"},
      {"GSA", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*00"},
      {"GSV", "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*00"},
      {"VTG", "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*00"},
  };
  return named;
}

// The named sentence with its right checksum (without the line end).
std::string Sentence(const std::string& name) { return WithRightChecksum(Named().at(name)); }
std::string Line(const std::string& name) { return Sentence(name) + "\r\n"; }
std::string Lines(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* n : names) out += Line(n);
  return out;
}

// An RMC of exactly `units` units (its course field padded), with its right checksum.
std::string RmcOfLength(size_t units) {
  std::string head = "$GPRMC,120004,A,0404.000,N,00404.000,E,004.5,";
  const std::string tail = ",230394,003.1,W*00";
  head += std::string(units - head.size() - tail.size(), '0');
  return WithRightChecksum(head + tail);
}

std::vector<NmeaFix> FixesOf(const std::vector<std::string>& chunks, int32_t setting) {
  std::vector<NmeaFix> fixes;
  NmeaScanner scanner;
  for (const std::string& chunk : chunks) {
    DecodeReceivedBytes(
        scanner,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()),
        setting, [&fixes](const NmeaFix& fix) { fixes.push_back(fix); });
  }
  return fixes;
}

// What the decoder makes of each sentence on its own, in order.
std::vector<NmeaFix> FixesOfSentences(const std::vector<std::string>& sentences, int32_t setting) {
  std::vector<NmeaFix> fixes;
  for (const std::string& s : sentences) {
    test::SentenceBytes units(s);
    std::optional<NmeaFix> fix = DecodeSentence(units.units(), setting);
    EXPECT_TRUE(fix.has_value()) << "the row expects a fix of " << s;
    if (fix) fixes.push_back(*fix);
  }
  return fixes;
}

void ExpectSameFixes(const std::vector<NmeaFix>& seen, const std::vector<NmeaFix>& expected) {
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].latitude, expected[i].latitude) << "fix " << i;
    EXPECT_EQ(seen[i].longitude, expected[i].longitude) << "fix " << i;
    EXPECT_EQ(seen[i].speed, expected[i].speed) << "fix " << i;
  }
}

// The chunks of a text cut every `size` bytes.
std::vector<std::string> Cut(const std::string& text, size_t size) {
  std::vector<std::string> chunks;
  for (size_t k = 0; k < text.size(); k += size) chunks.push_back(text.substr(k, size));
  return chunks;
}

struct Row {
  const char* legend;
  std::vector<std::string> chunks;
  int32_t setting;
  std::vector<std::string> fixesOf;  // the sentences whose fixes come out, in order
};

std::vector<Row> Rows() {
  const std::string sirfEpoch1 = Lines({"GGA1", "RMC1", "GSA", "GSV"});  // GGA first
  const std::string sirfEpoch2 = Lines({"GGA2", "RMC2", "GSA", "GSV"});
  const std::string ubloxEpoch1 = Lines({"RMC1", "VTG", "GGA1", "GSA"});  // RMC first
  const std::string ubloxEpoch2 = Lines({"RMC2", "VTG", "GGA2", "GSA"});
  std::string wrongChecksum = Sentence("RMC1");
  wrongChecksum.back() = wrongChecksum.back() == '0' ? '1' : '0';
  const std::string rmc1 = Sentence("RMC1");
  const std::string noChecksum = rmc1.substr(0, rmc1.size() - 3);
  return {
      {"one byte at a time, RMC behind GGA",
       Cut(sirfEpoch1 + sirfEpoch2, 1),
       SENTENCE_RMC,
       {Sentence("RMC1"), Sentence("RMC2")}},
      {"one byte at a time, GGA behind RMC",
       Cut(ubloxEpoch1 + ubloxEpoch2, 1),
       SENTENCE_GGA,
       {Sentence("GGA1"), Sentence("GGA2")}},
      {"whole epochs, GGA first, RMC chosen",
       {sirfEpoch1, sirfEpoch2},
       SENTENCE_RMC,
       {Sentence("RMC1"), Sentence("RMC2")}},
      {"whole epochs, GGA first, GGA chosen",
       {sirfEpoch1, sirfEpoch2},
       SENTENCE_GGA,
       {Sentence("GGA1"), Sentence("GGA2")}},
      {"whole epochs, RMC first, GGA chosen",
       {ubloxEpoch1, ubloxEpoch2},
       SENTENCE_GGA,
       {Sentence("GGA1"), Sentence("GGA2")}},
      {"whole epochs, RMC first, RMC chosen",
       {ubloxEpoch1, ubloxEpoch2},
       SENTENCE_RMC,
       {Sentence("RMC1"), Sentence("RMC2")}},
      {"two epochs in one read",
       {sirfEpoch1 + sirfEpoch2},
       SENTENCE_RMC,
       {Sentence("RMC1"), Sentence("RMC2")}},
      {"an epoch and a half, then the rest",
       {sirfEpoch1 + sirfEpoch2.substr(0, 40), sirfEpoch2.substr(40)},
       SENTENCE_GGA,
       {Sentence("GGA1"), Sentence("GGA2")}},
      {"carriage return and line feed in reads of their own",
       {Sentence("RMC1"), "\r", "\n" + Sentence("RMC2"), "\r", "\n"},
       SENTENCE_RMC,
       {Sentence("RMC1"), Sentence("RMC2")}},
      {"a read ending inside the checksum",
       {rmc1.substr(0, rmc1.size() - 1), rmc1.substr(rmc1.size() - 1) + "\r\n"},
       SENTENCE_RMC,
       {Sentence("RMC1")}},
      {"lines ended by a line feed alone",
       {Sentence("RMC1") + "\n" + Sentence("RMC2") + "\n"},
       SENTENCE_RMC,
       {Sentence("RMC1"), Sentence("RMC2")}},
      {"a sentence of 200 characters is dropped, the next taken",
       {RmcOfLength(200) + "\r\n" + Line("RMC2")},
       SENTENCE_RMC,
       {Sentence("RMC2")}},
      {"a run of 200 characters without a line end ends at the next '$'",
       {std::string(200, 'x'), "$GPRMC," + std::string(200, '1') + Line("RMC3")},
       SENTENCE_RMC,
       {Sentence("RMC3")}},
      {"a sentence of the longest length held is taken",
       {RmcOfLength(NMEA_MAX_SENTENCE_UNITS) + "\r\n"},
       SENTENCE_RMC,
       {RmcOfLength(NMEA_MAX_SENTENCE_UNITS)}},
      {"one unit longer is dropped",
       {RmcOfLength(NMEA_MAX_SENTENCE_UNITS + 1) + "\r\n"},
       SENTENCE_RMC,
       {}},
      {"garbage between sentences",
       {"\x01\xff garbage",
        Line("RMC1") + "** more \x80 noise ,,,\r\n\r\n" + Line("RMC2") + std::string("\0\0\0", 3)},
       SENTENCE_RMC,
       {Sentence("RMC1"), Sentence("RMC2")}},
      {"a bad checksum costs that sentence only",
       {wrongChecksum + "\r\n" + Line("RMC2")},
       SENTENCE_RMC,
       {Sentence("RMC2")}},
      {"no checksum is accepted",
       {noChecksum + "\r\n" + Line("RMC2")},
       SENTENCE_RMC,
       {noChecksum, Sentence("RMC2")}},
      {"a second '$' inside a sentence starts it again",
       {"$GPRMC,120001,A,0101.0" + Line("RMC2")},
       SENTENCE_RMC,
       {Sentence("RMC2")}},
      {"a sentence cut short by the next of the same kind, in reads of three bytes",
       Cut("$GPGGA,120001,1101.000,N,011" + Line("GGA2") + Line("RMC1"), 3),
       SENTENCE_GGA,
       {Sentence("GGA2")}},
      {"a sentence with no line end yet gives nothing",
       {Line("RMC1") + Sentence("RMC2")},
       SENTENCE_RMC,
       {Sentence("RMC1")}},
      {"no sentence chosen gives nothing", {sirfEpoch1}, 3, {}},
  };
}

TEST(NmeaScanner, EveryChunkingGivesTheFixesOfTheRowInOrder) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.legend);
    ExpectSameFixes(FixesOf(row.chunks, row.setting), FixesOfSentences(row.fixesOf, row.setting));
  }
}

// Two sentences cut into two reads at every offset of the first, and of the second: both
// fixes, always, and cut into three reads at every pair of offsets of the first.
TEST(NmeaScanner, ASplitAtEveryOffsetLosesNothing) {
  const std::string text = Line("GGA1") + Line("RMC1") + Line("RMC2");
  const std::vector<NmeaFix> expected =
      FixesOfSentences({Sentence("RMC1"), Sentence("RMC2")}, SENTENCE_RMC);
  for (size_t at = 0; at <= text.size(); ++at) {
    SCOPED_TRACE("cut at " + std::to_string(at));
    ExpectSameFixes(FixesOf({text.substr(0, at), text.substr(at)}, SENTENCE_RMC), expected);
  }
  const std::string rmc = Line("RMC1");
  const std::vector<NmeaFix> one = FixesOfSentences({Sentence("RMC1")}, SENTENCE_RMC);
  for (size_t a = 0; a <= rmc.size(); ++a) {
    for (size_t b = a; b <= rmc.size(); ++b) {
      SCOPED_TRACE("cuts at " + std::to_string(a) + " and " + std::to_string(b));
      ExpectSameFixes(
          FixesOf({rmc.substr(0, a), rmc.substr(a, b - a), rmc.substr(b)}, SENTENCE_RMC), one);
    }
  }
}

// What the scanner hands on: the units from '$' up to the line end, whatever came around.
TEST(NmeaScanner, HandsOnTheSentenceFromItsDollarToItsLineEnd) {
  NmeaScanner scanner;
  std::vector<std::string> sentences;
  for (char c : std::string("noise$GPGSA,A*1E\r\n\n$$GPVTG,x\r$GPZDA")) {
    if (!scanner.Push(static_cast<uint8_t>(c))) continue;
    std::string s;
    for (uint16_t u : scanner.Sentence()) s += static_cast<char>(u);
    sentences.push_back(s);
  }
  EXPECT_EQ(sentences, (std::vector<std::string>{"$GPGSA,A*1E", "$GPVTG,x"}));
}

}  // namespace
}  // namespace vm
