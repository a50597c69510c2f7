// Decoding single NMEA sentences: a table of sentences, the setting, and what each must give;
// their checksums; then the same sentences among others, as bytes received.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gps/nmea_parser.h"
#include "nmea_test_support.h"
#include "core/state.h"

namespace vm {
namespace {

using test::SentenceBytes;

// Decimal degrees of whole degrees and minutes, exactly (the reference, not the float steps).
constexpr double Deg(double degrees, double minutes) { return degrees + minutes / 60.0; }

// The float steps cost up to ~3e-5 degree near 180 degrees of longitude.
constexpr double TOLERANCE = 5e-5;

// The sentences of the tables carry a right checksum where they carry one
// (test::WithRightChecksum), so that each is accepted or rejected for what its legend says.
struct Accepted {
  const char* legend;
  // Where a row ends in '*' and two digits, those digits need not be right as written: both tests
  // that walk this table pass the text through test::WithRightChecksum first. That is why a row
  // may simply say "*00".
  std::string sentence;  // from '$' up to, not including, the carriage return
  int32_t setting;
  // Signed decimal degrees, south and west negative, written with Deg() from the whole degrees and
  // minutes in the sentence: 12118.85628,W becomes -Deg(121, 18.85628).
  double latitude, longitude;
  // In knots, and 0 in the GGA and GLL rows, as well as for an RMC whose speed field is empty.
  float speed;
};

// Two tests walk these rows: one decodes each sentence alone, the other puts it between further
// text in a byte stream. A new row must therefore hold one sentence with no line end in it, and
// its position must differ from the good sentence of its kind if a mix-up is to show.
std::vector<Accepted> AcceptedCases() {
  // One side of the field limit: 'N' and 98 letters make 99 units and are accepted, while the row
  // "field of 100 units" in RejectedCases has one letter more and is refused. The leading N also
  // keeps the latitude positive, as the first unit decides the hemisphere.
  const std::string longHemisphere = "N" + std::string(98, 'x');  // 99 units: fits
  return {
      {"RMC example", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
       SENTENCE_RMC, Deg(48, 7.038), Deg(11, 31), 22.4f},
      {"RMC course and date are not read",
       "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,not a course,,,,,", SENTENCE_RMC,
       Deg(48, 7.038), Deg(11, 31), 22.4f},
      {"RMC from another talker",
       "$GNRMC,000941.00,A,4404.13387,N,12118.85628,W,0.029,,100117,,,A*7D", SENTENCE_RMC,
       Deg(44, 4.13387), -Deg(121, 18.85628), 0.029f},
      {"RMC empty speed is 0", "$GPRMC,123519,A,4807.038,N,01131.000,E,,084.4,230394,003.1,W*6A",
       SENTENCE_RMC, Deg(48, 7.038), Deg(11, 31), 0.0f},
      {"RMC speed as last field, before the checksum",
       "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4*00", SENTENCE_RMC, Deg(48, 7.038), Deg(11, 31),
       22.4f},
      {"RMC speed as last field, no checksum", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4",
       SENTENCE_RMC, Deg(48, 7.038), Deg(11, 31), 22.4f},
      {"RMC empty status is no warning", "$GPRMC,123519,,4807.038,N,01131.000,E,1.5,,,,",
       SENTENCE_RMC, Deg(48, 7.038), Deg(11, 31), 1.5f},
      {"GGA south and west", "$GPGGA,123519,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*47",
       SENTENCE_GGA, -Deg(48, 7.038), -Deg(11, 31), 0.0f},
      {"GGA position with an empty fix quality",
       "$GPGGA,120317,4221.4394,N,01321.9948,E,,00,,,M,,M,,", SENTENCE_GGA, Deg(42, 21.4394),
       Deg(13, 21.9948), 0.0f},
      {"GGA position with fix quality 2 (differential)",
       "$GPGGA,120317,4221.4394,N,01321.9948,E,2,00,,,M,,M,,", SENTENCE_GGA, Deg(42, 21.4394),
       Deg(13, 21.9948), 0.0f},
      {"GGA from the GLONASS talker",
       "$GLGGA,081412.000,5541.1956,N,03737.2877,E,1,5,4.87,66.2,M,14.5,M,,*6A", SENTENCE_GGA,
       Deg(55, 41.1956), Deg(37, 37.2877), 0.0f},
      {"GLL with time and status", "$GPGLL,4916.45,N,12311.12,W,225444,A*1D", SENTENCE_GLL,
       Deg(49, 16.45), -Deg(123, 11.12), 0.0f},
      {"GLL of old receivers ends after the hemisphere", "$GPGLL,4916.45,N,12311.12,W*31",
       SENTENCE_GLL, Deg(49, 16.45), -Deg(123, 11.12), 0.0f},
      {"GLL old form without checksum", "$GPGLL,4916.45,N,12311.12,W", SENTENCE_GLL, Deg(49, 16.45),
       -Deg(123, 11.12), 0.0f},
      {"GLL status is not read", "$GPGLL,3854.5087,N,07726.4523,W,125106,V,S*55", SENTENCE_GLL,
       Deg(38, 54.5087), -Deg(77, 26.4523), 0.0f},
      {"lowercase hemisphere letters keep positive",
       "$GPGGA,123519,4807.038,s,01131.000,w,1,08,0.9,545.4,M,46.9,M,,*47", SENTENCE_GGA,
       Deg(48, 7.038), Deg(11, 31), 0.0f},
      {"empty hemisphere fields keep positive",
       "$GPGGA,123519,4807.038,,01131.000,,1,08,0.9,545.4,M,46.9,M,,*47", SENTENCE_GGA,
       Deg(48, 7.038), Deg(11, 31), 0.0f},
      {"hemisphere judged by its first unit",
       "$GPGGA,123519,4807.038,SOUTH,01131.000,WEST,1,08,0.9,545.4,M,46.9,M,,*47", SENTENCE_GGA,
       -Deg(48, 7.038), -Deg(11, 31), 0.0f},
      {"a field of 99 units fits",
       "$GPGGA,123519,4807.038," + longHemisphere + ",01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
       SENTENCE_GGA, Deg(48, 7.038), Deg(11, 31), 0.0f},
      {"nine fraction digits fit",
       "$GPGGA,123519,4807.038000000,N,01131.000000000,E,1,08,0.9,545.4,M,46.9,M,,", SENTENCE_GGA,
       Deg(48, 7.038), Deg(11, 31), 0.0f},
      {"nine integer digits fit",
       "$GPGGA,123519,000004807.038,N,000001131.000,E,1,08,0.9,545.4,M,46.9,M,,", SENTENCE_GGA,
       Deg(48, 7.038), Deg(11, 31), 0.0f},
      {"longitude near 180",
       "$GPRMC,030723.000,A,3747.0878,S,17959.9999,E,0.66,181.39,311214,,,A*7D", SENTENCE_RMC,
       -Deg(37, 47.0878), Deg(179, 59.9999), 0.66f},
  };
}

TEST(DecodeSentence, AcceptedSentences) {
  for (const Accepted& c : AcceptedCases()) {
    SCOPED_TRACE(c.legend);
    SentenceBytes bytes(test::WithRightChecksum(c.sentence));
    std::optional<NmeaFix> fix = DecodeSentence(bytes.units(), c.setting);
    // An ASSERT, because the lines below dereference the optional. It ends the whole test at the
    // first row without a fix, so the rows after that one go unchecked in that run.
    ASSERT_TRUE(fix.has_value()) << c.sentence;
    // Floats between 128 and 256 lie about 1.5e-5 apart, so TOLERANCE allows some three float
    // steps at a longitude near 180.
    EXPECT_NEAR(fix->latitude, c.latitude, TOLERANCE);
    EXPECT_NEAR(fix->longitude, c.longitude, TOLERANCE);
    EXPECT_EQ(fix->speed, c.speed);  // exactly the float of the receiver's text
  }
}

// No expected values here: a rejected sentence is one for which DecodeSentence returns an empty
// optional. Which check refused it is not visible to the tests, so each row should have a single
// fault, the one its legend names.
struct Rejected {
  const char* legend;
  std::string sentence;
  int32_t setting;
};

// Two rows depend on how their literals are split. "\0" and "\xB0" each end a literal, since a
// digit right behind them would be read as part of the escape. The row with the zero byte also
// gives its length, 33 (15 units, the zero, then 17), because a std::string made from a bare
// pointer would stop at the zero.
std::vector<Rejected> RejectedCases() {
  // A good header, time and status A, so that a row built on it fails for what follows and not for
  // its beginning.
  const std::string rmcStart = "$GPRMC,123519,A,";
  return {
      {"RMC status V", "$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*7D",
       SENTENCE_RMC},
      {"RMC V anywhere in the status", "$GPRMC,123519,AV,4807.038,N,01131.000,E,022.4,,,,",
       SENTENCE_RMC},
      {"GGA empty latitude", "$GPGGA,123519,,,,,0,00,,,M,,M,,*66", SENTENCE_GGA},
      {"GGA old position of fix quality 0",
       "$GPGGA,120317,4221.4394,N,01321.9948,E,0,00,,,M,,M,,*59", SENTENCE_GGA},
      {"GGA zero position of a receiver without fix",
       "$GPGGA,212406.000,0000.0000000,N,00000.0000000,E,0,00,0.0,0.000,M,0.000,M,,0000*6E",
       SENTENCE_GGA},
      {"GGA empty longitude", "$GPGGA,123519,4807.038,N,,,0,00,,,M,,M,,", SENTENCE_GGA},
      {"RMC status A with empty position", "$GPRMC,123519,A,,,,,0.0,,230394,,,", SENTENCE_RMC},
      {"GLL without position", "$GPGLL,,,,,,V,N*64", SENTENCE_GLL},
      {"GLL with time but no position", "$GPGLL,,,,,191418.00,V,N*4E", SENTENCE_GLL},
      {"another kind", "$GPGSV,3,1,10,03,41,050,46,07,60,317,49,08,34,315,45,11,35,148,45*71",
       SENTENCE_RMC},
      {"GGA while RMC is chosen",
       "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", SENTENCE_RMC},
      {"RMC while GGA is chosen", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,,,", SENTENCE_GGA},
      {"RMC while GLL is chosen", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,,,", SENTENCE_GLL},
      {"setting 3 chooses nothing", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,,,", 3},
      {"setting -1 chooses nothing", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,,,", -1},
      {"shorter than a header", "$GPRM", SENTENCE_RMC},
      {"no dollar", "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,,,", SENTENCE_RMC},
      // Cut short: the sentence ends before a field that its kind reads.
      {"RMC ends in the status", "$GPRMC,123519,A", SENTENCE_RMC},
      {"RMC ends after the latitude", rmcStart + "4807.038", SENTENCE_RMC},
      {"RMC ends in the latitude hemisphere", rmcStart + "4807.038,N", SENTENCE_RMC},
      {"RMC ends after the longitude", rmcStart + "4807.038,N,01131.000", SENTENCE_RMC},
      {"RMC ends before the speed", rmcStart + "4807.038,N,01131.000,E", SENTENCE_RMC},
      {"RMC checksum before the speed", rmcStart + "4807.038,N,01131.000,E*44", SENTENCE_RMC},
      {"GGA ends after the latitude hemisphere", "$GPGGA,123519,4807.038,N*3A", SENTENCE_GGA},
      {"GGA checksum after the longitude", "$GPGGA,123519,4807.038,N,01131.000*47", SENTENCE_GGA},
      {"GLL ends after the longitude", "$GPGLL,4916.45,N,12311.12", SENTENCE_GLL},
      {"GLL checksum after the longitude", "$GPGLL,4916.45,N,12311.12*31", SENTENCE_GLL},
      {"GLL header only", "$GPGLL", SENTENCE_GLL},
      {"RMC cut short by the next sentence",
       rmcStart + "4807.038,N,011$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
       SENTENCE_RMC},
      // Line noise: NMEA text is printable ASCII.
      {"line feed inside", rmcStart + "4807.038,N,01131\n.000,E,022.4,,,,", SENTENCE_RMC},
      {"zero byte inside",
       rmcStart + std::string("4807.038,N,0113\0"
                              "1.000,E,022.4,,,,",
                              33),
       SENTENCE_RMC},
      {"high byte inside",
       rmcStart + "4807.038,N,01131.000,E,022\xB0"
                  "4,,,,",
       SENTENCE_RMC},
      // Too long for the field buffer or the 32-bit arithmetic.
      {"field of 100 units",
       "$GPGGA,123519,4807.038,N" + std::string(99, 'x') + ",01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
       SENTENCE_GGA},
      {"speed field of 100 units",
       rmcStart + "4807.038,N,01131.000,E,22.4" + std::string(96, '0') + ",,,,", SENTENCE_RMC},
      {"ten fraction digits", "$GPGGA,123519,4807.0380000000,N,01131.000,E,1,08,,,M,,M,,",
       SENTENCE_GGA},
      {"ten integer digits", "$GPGGA,123519,4807.038,N,0000001131.000,E,1,08,,,M,,M,,",
       SENTENCE_GGA},
      {"speed with ten fraction digits", rmcStart + "4807.038,N,01131.000,E,22.4000000000,,,,",
       SENTENCE_RMC},
  };
}

TEST(DecodeSentence, RejectedSentences) {
  for (const Rejected& c : RejectedCases()) {
    SCOPED_TRACE(c.legend);
    // With a wrong checksum every row carrying one would be refused for that alone, and the test
    // would pass without reaching the fault in the legend.
    SentenceBytes bytes(test::WithRightChecksum(c.sentence));
    EXPECT_FALSE(DecodeSentence(bytes.units(), c.setting).has_value()) << c.sentence;
  }
}

// Text that is no number, or a number no receiver on Earth reports, is no fix: the sentence
// goes as a malformed one does, whatever else it holds.
TEST(DecodeSentence, AbsurdValuesAreNoFix) {
  // The same good beginning as in RejectedCases, so the number that follows is what gets the
  // sentence refused.
  const std::string rmc = "$GPRMC,123519,A,";
  // Some rows lie just past a limit: 9000.001 is 90 degrees and 0.001 minute, about 90.000017, and
  // 18000.01 is about 180.00017. Their partners exactly on the limit are in
  // TheEdgesOfTheRangesAreFixes; move both together if a range changes. This table is local, so
  // its rows are not run through the byte stream tests.
  const Rejected cases[] = {
      {"latitude in exponent form", rmc + "1e30,N,01131.000,E,022.4,,,,", SENTENCE_RMC},
      {"latitude NaN", "$GPGGA,123519,NaN,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", SENTENCE_GGA},
      {"longitude of tildes", "$GPGGA,123519,4807.038,N,~~~~~~~~~,E,1,08,,,M,,M,,", SENTENCE_GGA},
      {"longitude infinity", "$GPGLL,4916.45,N,inf,W", SENTENCE_GLL},
      {"letter O for a zero", rmc + "48O7.038,N,01131.000,E,022.4,,,,", SENTENCE_RMC},
      {"blank after a coordinate", rmc + "4807.038 ,N,01131.000,E,022.4,,,,", SENTENCE_RMC},
      {"two points", rmc + "4807..038,N,01131.000,E,022.4,,,,", SENTENCE_RMC},
      {"plus sign", rmc + "+4807.038,N,01131.000,E,022.4,,,,", SENTENCE_RMC},
      {"a minus alone", rmc + "-,N,01131.000,E,022.4,,,,", SENTENCE_RMC},
      {"latitude beyond 90", rmc + "9000.001,N,01131.000,E,022.4,,,,", SENTENCE_RMC},
      {"latitude beyond -90", rmc + "9100.000,S,01131.000,E,022.4,,,,", SENTENCE_RMC},
      {"longitude beyond 180", rmc + "4807.038,N,18000.01,E,022.4,,,,", SENTENCE_RMC},
      {"longitude beyond -180", "$GPGLL,4916.45,N,99999999.9,W", SENTENCE_GLL},
      {"speed of minus a billion knots", rmc + "4807.038,N,01131.000,E,-999999999,,,,",
       SENTENCE_RMC},
      {"negative speed", rmc + "4807.038,N,01131.000,E,-0.5,,,,", SENTENCE_RMC},
      {"speed above 2000 knots", rmc + "4807.038,N,01131.000,E,2000.1,,,,", SENTENCE_RMC},
      {"speed in exponent form", rmc + "4807.038,N,01131.000,E,1e3,,,,", SENTENCE_RMC},
      {"speed NaN", rmc + "4807.038,N,01131.000,E,NaN,,,,", SENTENCE_RMC},
  };
  for (const Rejected& c : cases) {
    SCOPED_TRACE(c.legend);
    SentenceBytes bytes(test::WithRightChecksum(c.sentence));
    EXPECT_FALSE(DecodeSentence(bytes.units(), c.setting).has_value()) << c.sentence;
  }
}

// The edges themselves are places and speeds: taken exactly.
TEST(DecodeSentence, TheEdgesOfTheRangesAreFixes) {
  // Three upper limits in one sentence: 90 degrees, 180 degrees and 2000 knots. West turns the
  // longitude into -180, so the range check has to include both ends.
  SentenceBytes north(test::WithRightChecksum("$GPRMC,123519,A,9000.000,N,18000.000,W,2000,,,,"));
  std::optional<NmeaFix> fix = DecodeSentence(north.units(), SENTENCE_RMC);
  ASSERT_TRUE(fix.has_value());
  // Exact comparison holds here because the float steps lose nothing on these values: 9000 times
  // 0.01f is about 89.999998, which rounds to the float 90, and no minutes remain to be added.
  EXPECT_EQ(fix->latitude, 90.0f);
  EXPECT_EQ(fix->longitude, -180.0f);
  EXPECT_EQ(fix->speed, 2000.0f);
  // The opposite signs, -90 and +180, and coordinates written without a decimal point, which are
  // whole numbers of minutes.
  SentenceBytes south(test::WithRightChecksum("$GPGGA,123519,9000,S,18000,E,1,08,,,M,,M,,"));
  fix = DecodeSentence(south.units(), SENTENCE_GGA);
  ASSERT_TRUE(fix.has_value());
  EXPECT_EQ(fix->latitude, -90.0f);
  EXPECT_EQ(fix->longitude, 180.0f);
}

// Six units decide: '$', two talker letters that may be anything, and the three letters of the
// chosen kind in capitals. A setting outside the three kinds, such as 3, matches no header.
TEST(SentenceHeaderMatches, AnyTalkerAndTheThreeLetters) {
  struct Case {
    const char* header;
    int32_t setting;
    bool matches;
  } cases[] = {
      {"$GPRMC", SENTENCE_RMC, true},  {"$GNRMC", SENTENCE_RMC, true},
      {"$xyRMC", SENTENCE_RMC, true},  {"$GPGGA", SENTENCE_GGA, true},
      {"$GLGGA", SENTENCE_GGA, true},  {"$GPGLL", SENTENCE_GLL, true},
      {"$GPRMB", SENTENCE_RMC, false}, {"$GPGGA", SENTENCE_GLL, false},
      {"$GPGLL", SENTENCE_GGA, false}, {"$GPrmc", SENTENCE_RMC, false},
      {"#GPRMC", SENTENCE_RMC, false}, {"$GPRMC", 3, false},
  };
  for (const Case& c : cases) {
    // The header stands alone, without fields or checksum. A match therefore tells the kind and
    // nothing about the rest: "$GPGLL" matches here, yet DecodeSentence refuses it in the row "GLL
    // header only".
    SentenceBytes bytes(c.header);
    EXPECT_EQ(SentenceHeaderMatches(bytes.units(), c.setting), c.matches)
        << c.header << " setting " << c.setting;
  }
}

TEST(NmeaCoordinateDegrees, DegreesAndMinutesRunTogether) {
  // The last two digits before the point are minutes and those in front of them degrees: 4807.038
  // is 48 + 7.038 / 60 = 48.1173, and 01131.000 is 11 + 31 / 60 = 11.516667.
  EXPECT_NEAR(NmeaCoordinateDegrees(u"4807.038"), 48.1173, 1e-5);
  EXPECT_NEAR(NmeaCoordinateDegrees(u"01131.000"), 11.516667, 1e-5);
  // An empty text converts to 0, a real place on the equator or the prime meridian. The conversion
  // cannot report a missing coordinate, so DecodeSentence has to refuse empty fields itself, as
  // the rows with an empty position in RejectedCases demand.
  EXPECT_EQ(NmeaCoordinateDegrees(u""), 0.0f);
  // Exactly it would be 89.99999983, which is nearer to 90 than to the next float below, about
  // 89.9999924.
  EXPECT_EQ(NmeaCoordinateDegrees(u"8959.99999"), 90.0f);
}

TEST(NmeaCoordinateDegrees, KeepsTheFloatSteps) {
  // 179 degrees 30.5 minutes is 179.508333...; the nearest float is 179.50833129882812, but the
  // float steps land one float below it: v = 17930.5f * 0.01f = 179.30499267578125f,
  // float(0.30499267578125 * 1.6666666666666667) = 0.5083211064338684f, plus 179 in float.
  // Worked out step by step in IEEE single and double precision outside this code.
  EXPECT_EQ(NmeaCoordinateDegrees(u"17930.5"), 179.50831604003906f);
  // Exactly it is 175 + 18.8935 / 60 = 175.3148917, so the float steps end about 2.7e-5 too low.
  // That is within TOLERANCE, so a change to the arithmetic could pass the sentence tables; these
  // exact comparisons catch it.
  EXPECT_EQ(NmeaCoordinateDegrees(u"17518.8935"), 175.3148651123047f);
}

TEST(NmeaChecksum, AWrongOneRejectsTheSentenceAndNoneIsNoFault) {
  // The checksum is the exclusive or of the characters between '$' and '*', 6A for this text. In
  // the noise row below, the 8 of 4807.038 became a 9, which flips the lowest bit: the right value
  // would be 6B, so the 6A carried there is wrong.
  const std::string body = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
  struct Case {
    const char* legend;
    std::string sentence;
    // Expected of both calls in the loop. Each sentence is otherwise complete and in range, so its
    // checksum alone decides whether DecodeSentence gives a fix.
    bool accepted;
  } cases[] = {
      {"right, in capitals", body + "*6A", true},
      {"right, in small letters", body + "*6a", true},
      {"none carried", body, true},
      {"one digit off", body + "*6B", false},
      {"a digit changed by noise in the position",
       "$GPRMC,123519,A,4807.039,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", false},
      {"a star without digits", body + "*", false},
      {"a star and one digit", body + "*6", false},
      {"not hexadecimal", body + "*6G", false},
      {"text after the digits", body + "*6A ", false},
      // Read as a number the old way, "4A" gave 57; it is a checksum, and a wrong one.
      {"the speed's noise in a GGA",
       "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Taken as written, without test::WithRightChecksum, which would repair the very digits under
    // test.
    SentenceBytes bytes(c.sentence);
    EXPECT_EQ(NmeaChecksumOk(bytes.units()), c.accepted) << c.sentence;
    // Position 3 is behind the '$' and the two talker letters. The setting has to fit the
    // sentence: a GGA decoded as RMC would be refused for its kind, and the row would pass without
    // its checksum mattering.
    const int32_t setting = c.sentence.compare(3, 3, "GGA") == 0 ? SENTENCE_GGA : SENTENCE_RMC;
    EXPECT_EQ(DecodeSentence(bytes.units(), setting).has_value(), c.accepted) << c.sentence;
  }
}

// The same sentences among others as bytes received: a rejected sentence gives nothing and
// takes nothing from the sentences behind it; an accepted one gives its fix between the
// others.
std::vector<NmeaFix> FixesOf(const std::string& bytes, int32_t setting) {
  std::vector<NmeaFix> fixes;
  // A new scanner for each call, so no unfinished sentence is carried from one table row to the
  // next. All the bytes go in as one piece; splits between reads are not tried here.
  NmeaScanner scanner;
  DecodeReceivedBytes(
      scanner,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      setting, [&fixes](const NmeaFix& fix) { fixes.push_back(fix); });
  return fixes;
}

// A good sentence of each kind at a place of its own (latitude 1, 2 and 3 degrees), so that
// what comes out says which one it was.
const std::string GOOD_OF_EVERY_KIND =
    "$GPRMC,123519,A,0100.000,N,00100.000,E,001.0,084.4,230394,003.1,W*6A\r\n"
    "$GPGGA,123519,0200.000,N,00200.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
    "$GPGLL,0300.000,N,00300.000,E,225444,A*1D\r\n";

// The digits in the constant do not belong to these positions, so each line gets its right
// checksum here; left as they are, the good sentences would be refused as well.
std::string GoodOfEveryKind() {
  std::string out;
  for (size_t k = 0; k < GOOD_OF_EVERY_KIND.size();) {
    // Each line of the constant must end in CR LF, the last one too. Without it find() returns
    // npos, end + 2 wraps round to 1, and the loop would start over without end.
    const size_t end = GOOD_OF_EVERY_KIND.find("\r\n", k);
    // The line end is cut off before the checksum is set and put back afterwards, since the
    // sentence handed over must stop where its checksum does.
    out += test::WithRightChecksum(GOOD_OF_EVERY_KIND.substr(k, end - k)) + "\r\n";
    k = end + 2;
  }
  return out;
}

// Relies on the settings RMC, GGA and GLL being 0, 1 and 2, in the order of the lines in
// GOOD_OF_EVERY_KIND: setting 1 gives 2, the latitude of the GGA line.
float GoodLatitude(int32_t setting) { return static_cast<float>(setting + 1); }

TEST(ReceivedSentences, ARejectedOneLeavesTheNextOfItsKindAlone) {
  for (const Rejected& c : RejectedCases()) {
    SCOPED_TRACE(c.legend);
    // The rows with setting 3 and -1 are left out: the good sentences would give no fix either,
    // and the count of one below could not hold.
    if (c.setting < SENTENCE_RMC || c.setting > SENTENCE_GLL) continue;  // nothing is chosen
    // A line end inside is two lines: what is behind it starts no sentence of its own.
    const std::vector<NmeaFix> fixes =
        FixesOf(test::WithRightChecksum(c.sentence) + "\r\n" + GoodOfEveryKind(), c.setting);
    // One fix means both halves hold. None would mean the rejected sentence took the good one down
    // with it, two that it gave a fix itself. The good sentences of the other two kinds do not
    // count, as the setting passes them over.
    ASSERT_EQ(fixes.size(), 1u) << c.sentence;
    EXPECT_EQ(fixes[0].latitude, GoodLatitude(c.setting));
  }
}

TEST(ReceivedSentences, AnAcceptedOneGivesItsFixBeforeTheNextOfItsKind) {
  for (const Accepted& c : AcceptedCases()) {
    SCOPED_TRACE(c.legend);
    const std::vector<NmeaFix> fixes =
        FixesOf("garbage before the sentence, " + test::WithRightChecksum(c.sentence) +
                    "\r\n$GPGSV,1,1,00*79\r\n" + GoodOfEveryKind(),
                c.setting);
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_NEAR(fixes[0].latitude, c.latitude, TOLERANCE);
    EXPECT_NEAR(fixes[0].longitude, c.longitude, TOLERANCE);
    EXPECT_EQ(fixes[0].speed, c.speed);
    // The order matters too: the good sentence's latitude in second place shows that the accepted
    // one was finished at its own line end, with or without a checksum, and swallowed nothing of
    // what followed.
    EXPECT_EQ(fixes[1].latitude, GoodLatitude(c.setting));
  }
}

}  // namespace
}  // namespace vm
