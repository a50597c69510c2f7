// Decoding single NMEA sentences: a table of sentences, the setting, and what each must give;
// then the same rejected sentences through a whole parser pass over the receive buffer.
#include <gtest/gtest.h>

#include <optional>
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

// One row of the accepted table. Both the direct decoding test and the parser pass test read it,
// so a new row must hold on its own as well as with text before and behind it in the receive
// buffer.
struct Accepted {
  const char* legend;
  std::string sentence;  // from '$' up to, not including, the carriage return
  // Picks the one sentence kind that is decoded; the same text under another setting is rejected,
  // as rows of the rejected table show.
  int32_t setting;
  // Signed degrees, south and west negative. They are kept in double so that the reference adds no
  // float error of its own: 4807.038 is 48 + 7.038 / 60 = 48.1173.
  double latitude, longitude;
  // The number as the RMC text gives it, without a change of unit: "022.4" is 22.4f. GGA and GLL
  // rows expect 0, because no speed is read from those kinds.
  float speed;
};

// Each row varies a detail that decoding must tolerate. Do not count on the text after '*' being
// verified: the rows with S and W, and with both hemisphere fields empty, carry the same *47
// although their letters give different XOR sums, and all of them must be accepted.
std::vector<Accepted> AcceptedCases() {
  // Counterpart of the rejected row with 'N' and 99 more units, which makes 100; together they pin
  // the limit from both sides. The leading 'N' keeps the latitude positive, since only the first
  // unit decides the sign.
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
      {"GGA position whatever the fix quality",
       "$GPGGA,120317,4221.4394,N,01321.9948,E,0,00,,,M,,M,,*59", SENTENCE_GGA, Deg(42, 21.4394),
       Deg(13, 21.9948), 0.0f},
      {"GGA from the GLONASS talker",
       "$GLGGA,081412.000,5541.1956,N,03737.2877,E,1,5,4.87,66.2,M,14.5,M,,*6A", SENTENCE_GGA,
       Deg(55, 41.1956), Deg(37, 37.2877), 0.0f},
      {"GGA zero position of a receiver without fix",
       "$GPGGA,212406.000,0000.0000000,N,00000.0000000,E,0,00,0.0,0.000,M,0.000,M,,0000*6E",
       SENTENCE_GGA, 0.0, 0.0, 0.0f},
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

// Decodes each sentence alone, without the receive buffer or the shared state, so a failure here
// points to the decoding and not to the way a pass finds its sentence.
TEST(DecodeSentence, AcceptedSentences) {
  for (const Accepted& c : AcceptedCases()) {
    SCOPED_TRACE(c.legend);
    SentenceBytes bytes(c.sentence);
    std::optional<NmeaFix> fix = DecodeSentence(bytes.units(), c.setting);
    // This has to be an ASSERT because the lines below dereference the optional. The price is that
    // the first row without a fix ends the test and later rows are not run.
    ASSERT_TRUE(fix.has_value()) << c.sentence;
    EXPECT_NEAR(fix->latitude, c.latitude, TOLERANCE);
    EXPECT_NEAR(fix->longitude, c.longitude, TOLERANCE);
    EXPECT_EQ(fix->speed, c.speed);  // exactly the float of the receiver's text
  }
}

// One row of the rejected table. It has no expected values, because a rejected sentence must give
// no fix at all, not even the fields read before the fault was met.
struct Rejected {
  const char* legend;
  std::string sentence;
  int32_t setting;
};

// Two rows depend on how their literals are split. After "\0" and "\xB0" a new literal starts, or
// the digit that follows would become part of the escape. The zero byte row also passes its
// length, 33, because a string built from a plain literal would stop at the zero byte; change the
// text and the length must change with it.
std::vector<Rejected> RejectedCases() {
  // Ends in a comma, after a valid header, time and status A, so appended text starts at the
  // latitude field. Rows built on it are thus rejected for something behind the status.
  const std::string rmcStart = "$GPRMC,123519,A,";
  return {
      {"RMC status V", "$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*7D",
       SENTENCE_RMC},
      {"RMC V anywhere in the status", "$GPRMC,123519,AV,4807.038,N,01131.000,E,022.4,,,,",
       SENTENCE_RMC},
      {"GGA empty latitude", "$GPGGA,123519,,,,,0,00,,,M,,M,,*66", SENTENCE_GGA},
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
    SentenceBytes bytes(c.sentence);
    // An EXPECT is enough here, as nothing is dereferenced; one wrongly accepted row does not hide
    // the rows after it.
    EXPECT_FALSE(DecodeSentence(bytes.units(), c.setting).has_value()) << c.sentence;
  }
}

// The two units after '$' may be anything, even "xy", while the three letters must match in full
// and in upper case. "$GPRMB" differs from RMC in the last letter only, so comparing fewer letters
// would fail here. Setting 3 matches no header.
TEST(SentenceHeaderMatches, AnyTalkerAndTheThreeLetters) {
  struct Case {
    // Exactly six units with no comma behind them: the match must not need a seventh unit.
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
    SentenceBytes bytes(c.header);
    EXPECT_EQ(SentenceHeaderMatches(bytes.units(), c.setting), c.matches)
        << c.header << " setting " << c.setting;
  }
}

TEST(NmeaCoordinateDegrees, DegreesAndMinutesRunTogether) {
  // The last two integer digits belong to the minutes: 48 degrees and 7.038 minutes, and 7.038 /
  // 60 = 0.1173.
  EXPECT_NEAR(NmeaCoordinateDegrees(u"4807.038"), 48.1173, 1e-5);
  EXPECT_NEAR(NmeaCoordinateDegrees(u"01131.000"), 11.516667, 1e-5);
  // Empty text gives the same 0 as a real position on the equator, so the result alone cannot tell
  // the two apart. A missing latitude has to be rejected by DecodeSentence, as the rows with empty
  // position fields require.
  EXPECT_EQ(NmeaCoordinateDegrees(u""), 0.0f);
  // Floats near 8960 lie about 0.001 apart, so the nearest one to 8959.99999 is 8960 itself.
  // Scaled by 0.01 that is about 89.6, and 0.6 * 1.6666667 makes a full degree: 89 + 1 = 90.
  EXPECT_EQ(NmeaCoordinateDegrees(u"8959.99999"), 90.0f);
}

// Exact comparison is the point of this test: a rewrite in double, or as degrees plus minutes /
// 60, would come closer to the true value and still fail.
TEST(NmeaCoordinateDegrees, KeepsTheFloatSteps) {
  // 179 degrees 30.5 minutes is 179.508333...; the nearest float is 179.50833129882812, but the
  // float steps land one float below it: v = 17930.5f * 0.01f = 179.30499267578125f,
  // float(0.30499267578125 * 1.6666666666666667) = 0.5083211064338684f, plus 179 in float.
  // Worked out step by step in IEEE single and double precision outside this code.
  EXPECT_EQ(NmeaCoordinateDegrees(u"17930.5"), 179.50831604003906f);
  // The exact value is 175.314892, so this result is about 2.7e-5 degree low. Part of that is lost
  // at once: the nearest float to 17518.8935 is 17518.892578. Errors of this size are why
  // TOLERANCE cannot be much tighter.
  EXPECT_EQ(NmeaCoordinateDegrees(u"17518.8935"), 175.3148651123047f);
}

// The same sentences through a whole pass over the receive buffer: a rejected sentence changes
// nothing in the fix, and the pass empties the buffer.
class ParserPass : public ::testing::Test {
 protected:
  // The tests work on the global g, so each starts from a reset. parserStop is stored after the
  // reset, so it is 0 whatever the reset leaves there.
  void SetUp() override {
    ResetSharedState();
    g.parserStop.store(0);
  }
  // Resets once more, so that the fix, setting and count of the last test do not reach other tests
  // of the same program.
  void TearDown() override { ResetSharedState(); }
};

// Shows that a pass judges only the first sentence in the buffer. If that one is rejected, the
// pass neither searches on for a usable one nor writes part of a fix.
TEST_F(ParserPass, RejectedSentenceChangesNothing) {
  for (const Rejected& c : RejectedCases()) {
    // Text that does not start with '$' begins no sentence: the pass would rightly take the
    // first one behind it.
    if (c.sentence.empty() || c.sentence[0] != '$') continue;
    SCOPED_TRACE(c.legend);
    g.gpsSettings.sentence = c.setting;
    // None of the sentences in the buffer gives 1, 2 or 3, so a write to a single field would
    // show. The values are set anew for each row, so one failing row does not spoil the next.
    test::SetFix(1.0f, 2.0f, 3.0f);
    // Behind it a good sentence of every kind, which the pass must not use.
    test::FillReceiveBuffer(
        c.sentence + "\r\n" +
        "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
        "$GPGGA,123519,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
        "$GPGLL,4916.45,N,12311.12,W,225444,A*1D\r\n");
    NmeaParserPass();
    // Exact equality is right here: the stored value must be left untouched, not recomputed.
    EXPECT_EQ(g.gpsFix.latitude.load(), 1.0f);
    EXPECT_EQ(g.gpsFix.longitude.load(), 2.0f);
    EXPECT_EQ(g.gpsFix.speed.load(), 3.0f);
    // The count returns to 0 after a rejection too, so the good sentences behind it are dropped
    // and not kept for the next pass.
    EXPECT_EQ(g.receiveCount.load(), 0);
  }
}

// The text before the sentence has commas but no '$', so the pass must skip it. The carriage
// return ends the sentence, which matters for rows without a checksum, and the GSV behind it must
// not disturb the result.
TEST_F(ParserPass, AcceptedSentenceIsPublished) {
  for (const Accepted& c : AcceptedCases()) {
    SCOPED_TRACE(c.legend);
    g.gpsSettings.sentence = c.setting;
    // Needed in every round: many neighbouring rows expect the same position, and without it a
    // pass that published nothing could succeed on the values of the row before.
    test::SetFix(NO_FIX, NO_FIX, NO_FIX);
    test::FillReceiveBuffer("garbage before the sentence, " + c.sentence +
                            "\r\n$GPGSV,1,1,00*79\r\n");
    NmeaParserPass();
    EXPECT_NEAR(g.gpsFix.latitude.load(), c.latitude, TOLERANCE);
    EXPECT_NEAR(g.gpsFix.longitude.load(), c.longitude, TOLERANCE);
    // The speed is published together with the position, so for GGA and GLL rows the 0 of the
    // decoded fix must replace the value set above.
    EXPECT_EQ(g.gpsFix.speed.load(), c.speed);
    EXPECT_EQ(g.receiveCount.load(), 0);
  }
}

// The price of judging only the first sentence: a usable RMC directly behind a GSV is lost with
// the rest of the buffer, and the fix waits for a later burst that has the chosen kind in front.
TEST_F(ParserPass, FirstSentenceOfAnotherKindDiscardsTheWholeBuffer) {
  g.gpsSettings.sentence = SENTENCE_RMC;
  test::SetFix(1.0f, 2.0f, 3.0f);
  test::FillReceiveBuffer(
      "$GPGSV,3,1,10,03,41,050,46,07,60,317,49,08,34,315,45,11,35,148,45*71\r\n"
      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
  NmeaParserPass();
  EXPECT_EQ(g.gpsFix.latitude.load(), 1.0f);
  EXPECT_EQ(g.receiveCount.load(), 0);

  // The next pass, after a receiver's next burst, catches the RMC at the front.
  test::FillReceiveBuffer(
      "$GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*69\r\n");
  NmeaParserPass();
  // The fix was not set again between the passes, so the step from 1 to 48.1173 can only come from
  // the second one.
  EXPECT_NEAR(g.gpsFix.latitude.load(), Deg(48, 7.038), TOLERANCE);
}

// Without a '$' there is nothing to decode, yet the count must still go back to 0; the text is not
// kept in the hope that a later burst completes it.
TEST_F(ParserPass, NoSentenceInTheBufferEmptiesIt) {
  g.gpsSettings.sentence = SENTENCE_RMC;
  test::SetFix(1.0f, 2.0f, 3.0f);
  test::FillReceiveBuffer("no sentence begins here\r\n");
  NmeaParserPass();
  EXPECT_EQ(g.gpsFix.latitude.load(), 1.0f);
  EXPECT_EQ(g.receiveCount.load(), 0);
}

TEST_F(ParserPass, CountOutsideTheBufferIsClamped) {
  // A count beyond the buffer (never written by the reader, but not trusted either) must not
  // make the pass read past the last unit.
  g.gpsSettings.sentence = SENTENCE_RMC;
  test::SetFix(1.0f, 2.0f, 3.0f);
  // Stored directly, with no text put into the buffer by this test. The checks below see only the
  // fix and the count; a read beyond the buffer itself would show up reliably only under a memory
  // checker such as AddressSanitizer.
  g.receiveCount.store(5000);
  NmeaParserPass();
  EXPECT_EQ(g.gpsFix.latitude.load(), 1.0f);
  EXPECT_EQ(g.receiveCount.load(), 0);
}

}  // namespace
}  // namespace vm
