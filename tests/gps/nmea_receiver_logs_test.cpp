// Real receivers: the recorded output of 16 receivers, each with the gpsd daemon's decoding of
// the same lines beside it (NAME.log.chk: every input line followed by the JSON reports gpsd
// made; "lat" and "lon" of its TPV reports are an independent decoding).
//
// Every RMC, GGA and GLL sentence of the logs is decoded by DecodeSentence. The test reads the
// sentences' fields on its own to say what each must give:
//
// - A sentence carries a position unless it is an RMC whose status is V (the receiver's
//   navigation warning: no valid fix) or its latitude field is empty (no fix yet). Every
//   sentence that carries a position must be accepted, and its latitude and longitude must
//   agree with gpsd's within 5e-5 degree (the float steps of our conversion cost up to ~3e-5
//   degree at longitudes near 180).
// - Every sentence that we reject must be one that carries no position by that rule, and gpsd
//   must not have taken a position from it either: the reports right after it in the .chk
//   hold no latitude. That is what "rejected rightly" means here.
//
// gpsd's position for a sentence: gpsd reports a cycle's position after whichever sentence
// ends its cycle, so the reference is the first TPV report with a latitude that follows the
// sentence before any position sentence with other coordinates. Sentences with the same
// coordinate text share gpsd's decoding. gpsd gives no position at all for some sentences
// that carry one (a GGA whose fix quality is 0, a receiver's simulated or all-zero fixes);
// those are checked against an exact decoding of the text in double precision instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gps/nmea_parser.h"
#include "nmea_test_support.h"

namespace vm {
namespace {

constexpr double TOLERANCE = 5e-5;  // degrees

struct Position {
  double latitude, longitude;
};

// The fields of a sentence line as the test reads them: split at commas, up to the '*'.
std::vector<std::string> Fields(const std::string& sentence) {
  std::vector<std::string> fields;
  std::string body = sentence.substr(0, sentence.find('*'));
  std::stringstream in(body);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!body.empty() && body.back() == ',') fields.push_back("");
  return fields;
}

std::string FieldOr(const std::vector<std::string>& fields, size_t n) {
  return n < fields.size() ? fields[n] : std::string();
}

// The setting that chooses a sentence, from its header; nothing for other sentences.
std::optional<int32_t> PositionSentenceSetting(const std::string& line, size_t dollar = 0) {
  if (line.size() < dollar + 7 || line[dollar] != '$' || line[dollar + 6] != ',') return {};
  const std::string kind = line.substr(dollar + 3, 3);
  if (kind == "RMC") return SENTENCE_RMC;
  if (kind == "GGA") return SENTENCE_GGA;
  if (kind == "GLL") return SENTENCE_GLL;
  return {};
}

// The coordinate fields of a position sentence: latitude, N/S, longitude, E/W.
struct Coordinates {
  std::string latitude, north, longitude, east;
  std::string Key() const { return latitude + "," + north + "," + longitude + "," + east; }
};

Coordinates CoordinatesOf(const std::vector<std::string>& fields, int32_t setting) {
  const size_t first = setting == SENTENCE_GLL ? 1 : setting == SENTENCE_GGA ? 2 : 3;
  return {FieldOr(fields, first), FieldOr(fields, first + 1), FieldOr(fields, first + 2),
          FieldOr(fields, first + 3)};
}

// Degrees and minutes run together, decoded exactly in double precision.
double ExactDegrees(const std::string& value, const std::string& hemisphere, char negative) {
  const double v = std::strtod(value.c_str(), nullptr);
  const double degrees = std::floor(v / 100.0);
  const double result = degrees + (v - 100.0 * degrees) / 60.0;
  return !hemisphere.empty() && hemisphere[0] == negative ? -result : result;
}

// A gpsd TPV report's "lat" and "lon"; nothing when the report has no position.
std::optional<Position> TpvPosition(const std::string& report) {
  if (report.rfind("{\"class\":\"TPV\"", 0) != 0) return {};
  const size_t lat = report.find("\"lat\":");
  const size_t lon = report.find("\"lon\":");
  if (lat == std::string::npos || lon == std::string::npos) return {};
  return Position{std::strtod(report.c_str() + lat + 6, nullptr),
                  std::strtod(report.c_str() + lon + 6, nullptr)};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// gpsd's decoding of one log: positions by sentence text and by coordinate text, and the
// sentences right after which gpsd reported a position.
struct GpsdDecoding {
  std::map<std::string, Position> bySentence;
  std::map<std::string, Position> byCoordinates;
  std::map<std::string, bool> positionRightAfter;
  int positionReports = 0;
};

GpsdDecoding ReadGpsdDecoding(const std::string& chk) {
  struct Item {
    std::string sentence;  // empty for a report
    std::string coordinates;
    std::optional<Position> position;
  };
  std::vector<Item> items;
  GpsdDecoding gpsd;
  std::string lastInput;
  for (const std::string& line : Lines(chk)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '{') {
      std::optional<Position> position = TpvPosition(line);
      if (position) {
        items.push_back({"", "", position});
        ++gpsd.positionReports;
        if (!lastInput.empty()) gpsd.positionRightAfter[lastInput] = true;
      }
      continue;
    }
    lastInput = line;
    if (auto setting = PositionSentenceSetting(line)) {
      items.push_back({line, CoordinatesOf(Fields(line), *setting).Key(), {}});
    }
  }
  for (size_t n = 0; n < items.size(); ++n) {
    if (items[n].sentence.empty()) continue;
    for (size_t m = n + 1; m < items.size(); ++m) {
      if (!items[m].sentence.empty()) {
        if (items[m].coordinates != items[n].coordinates) break;
        continue;
      }
      gpsd.bySentence.emplace(items[n].sentence, *items[m].position);
      gpsd.byCoordinates.emplace(items[n].coordinates, *items[m].position);
      break;
    }
  }
  return gpsd;
}

std::vector<std::string> LogNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(test::NmeaLogPath(""))) {
    if (entry.path().extension() == ".log") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NmeaReceiverLogs, EverySentenceAgreesWithGpsdOrIsRightlyRejected) {
  const std::vector<std::string> names = LogNames();
  ASSERT_EQ(names.size(), 16u);
  int withPosition = 0, comparedWithGpsd = 0, rejected = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const GpsdDecoding gpsd =
        ReadGpsdDecoding(test::ReadFileBytes(test::NmeaLogPath(name + ".chk")));
    const std::string bytes = test::ReceiverBytes(test::ReadFileBytes(test::NmeaLogPath(name)));
    ASSERT_FALSE(bytes.empty());
    int comparedHere = 0;
    for (const std::string& line : Lines(bytes)) {
      // A sentence runs from its '$' to the end of its line, where its carriage return stood;
      // binary output of some receivers may come before it on the same line.
      for (size_t dollar = line.find('$'); dollar != std::string::npos;
           dollar = line.find('$', dollar + 1)) {
        const std::optional<int32_t> setting = PositionSentenceSetting(line, dollar);
        if (!setting) continue;
        const std::string sentence = line.substr(dollar);
        SCOPED_TRACE(sentence);
        const std::vector<std::string> fields = Fields(sentence);
        const Coordinates c = CoordinatesOf(fields, *setting);
        // RMC's status V and GGA's quality 0 are the receiver's own "no fix".
        const bool warning =
            (*setting == SENTENCE_RMC && FieldOr(fields, 2).find('V') != std::string::npos) ||
            (*setting == SENTENCE_GGA && FieldOr(fields, 6) == "0");
        const bool carriesPosition = !warning && !c.latitude.empty();

        test::SentenceBytes units(sentence);
        const std::optional<NmeaFix> fix = DecodeSentence(units.units(), *setting);
        if (!carriesPosition) {
          ++rejected;
          EXPECT_FALSE(fix.has_value());
          EXPECT_FALSE(gpsd.positionRightAfter.count(sentence)) << "gpsd took a position from it";
          continue;
        }
        ++withPosition;
        ASSERT_TRUE(fix.has_value());
        Position reference{ExactDegrees(c.latitude, c.north, 'S'),
                           ExactDegrees(c.longitude, c.east, 'W')};
        auto bySentence = gpsd.bySentence.find(sentence);
        auto byCoordinates = gpsd.byCoordinates.find(c.Key());
        if (bySentence != gpsd.bySentence.end()) {
          reference = bySentence->second;
          ++comparedHere;
        } else if (byCoordinates != gpsd.byCoordinates.end()) {
          reference = byCoordinates->second;
          ++comparedHere;
        }
        EXPECT_NEAR(fix->latitude, reference.latitude, TOLERANCE);
        EXPECT_NEAR(fix->longitude, reference.longitude, TOLERANCE);
        if (*setting == SENTENCE_RMC) {
          EXPECT_NEAR(fix->speed, std::strtod(FieldOr(fields, 7).c_str(), nullptr), 1e-5);
        } else {
          EXPECT_EQ(fix->speed, 0.0f);
        }
      }
    }
    // Where gpsd decoded any position at all, the pairing found some of ours.
    if (gpsd.positionReports > 0) {
      EXPECT_GT(comparedHere, 0);
    }
    comparedWithGpsd += comparedHere;
  }
  // Counted outside this code: the logs hold 1003 sentences with a position (one of them the
  // last line of ublox-8.log, cut off in the recording and so not in gpsd's input), 933 of
  // which gpsd decoded, and 364 without one: 333 without a position at all and 31 GGA of
  // quality 0 that still carry an old one, from none of which gpsd took a position either.
  EXPECT_EQ(withPosition, 1003);
  EXPECT_EQ(comparedWithGpsd, 933);
  EXPECT_EQ(rejected, 364);
}

}  // namespace
}  // namespace vm
