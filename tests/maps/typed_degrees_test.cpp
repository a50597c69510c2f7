#include "maps/typed_degrees.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "maps/calibration_dialogs.h"

namespace vm {
namespace {

constexpr int NONE = -1;  // no list selection
constexpr int LIST_POSITIVE = HEMISPHERE_POSITIVE;
constexpr int LIST_NEGATIVE = HEMISPHERE_NEGATIVE;
constexpr DegreeAxis LON = DegreeAxis::Longitude;
constexpr DegreeAxis LAT = DegreeAxis::Latitude;

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

// Whole degrees and minutes with the list's hemisphere, as the dialogs show a stored value and
// as they were always typed, are stored bit for bit as before. The expected words are the
// float results of the recipe (minutes read in float, hundredths of them rounded to float,
// times 100/60 in double, added to the degrees in float), worked out once.
TEST(TypedDegreesTest, WholeDegreesAndMinutesAreStoredBitForBitAsBefore) {
  struct Case {
    const char16_t* degrees;
    const char16_t* minutes;
    int list;
    DegreeAxis axis;
    uint32_t expected;
  } cases[] = {
      {u"46", u"3.6", LIST_POSITIVE, LAT, 0x42383d71u},       // 46.060001
      {u"11", u"42.9408", LIST_POSITIVE, LON, 0x413b736du},   // 11.71568
      {u"48", u"7.40741", LIST_NEGATIVE, LAT, 0xc2407e6bu},   // -48.123455
      {u"179", u"59.99999", LIST_NEGATIVE, LON, 0xc3340000u}, // rounds to -180 exactly
      {u"89", u"59.99999", LIST_POSITIVE, LAT, 0x42b40000u},  // rounds to 90 exactly
      {u"0", u"0.00001", LIST_NEGATIVE, LON, 0xb432f4fbu},
      {u"48", u"30", NONE, LAT, 0x42420000u},                 // 48.5
      {u"", u"", LIST_NEGATIVE, LAT, 0x80000000u},            // empty fields: 0, signed as ever
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.degrees) + " " + WideToUtf8(c.minutes));
    const TypedDegrees typed = ParseTypedDegrees(c.degrees, c.minutes, c.list, c.axis);
    ASSERT_EQ(typed.problem, DegreeProblem::None);
    EXPECT_EQ(Bits(typed.value), c.expected);
    EXPECT_EQ(Bits(typed.value), Bits(FieldsToDegrees(c.degrees, c.minutes, c.list)));
  }
  // Every value the Calibration dialog can show comes back as FieldsToDegrees reads it.
  for (float v = -179.875f; v < 180.0f; v += 7.3125f) {
    const DegreeFields f = DegreesToFields(v);
    const TypedDegrees typed = ParseTypedDegrees(f.degrees, f.minutes, f.hemisphere, LON);
    ASSERT_EQ(typed.problem, DegreeProblem::None) << v;
    EXPECT_EQ(Bits(typed.value), Bits(FieldsToDegrees(f.degrees, f.minutes, f.hemisphere))) << v;
  }
}

TEST(TypedDegreesTest, DecimalDegreesSignsAndHemisphereLettersAreRead) {
  const float degrees = 11.71568f;  // 0x413b736d, the nearest float to 11.71568
  struct Case {
    const char16_t* degrees;
    const char16_t* minutes;
    int list;
    DegreeAxis axis;
    float expected;
  } cases[] = {
      {u"11.71568", u"", LIST_POSITIVE, LON, degrees},
      {u"11,71568", u"", LIST_POSITIVE, LON, degrees},      // a decimal comma
      {u"-11.71568", u"", LIST_POSITIVE, LON, -degrees},
      {u"11.71568", u"", LIST_NEGATIVE, LON, -degrees},      // the list's W
      {u"-11.71568", u"", LIST_NEGATIVE, LON, -degrees},     // a typed sign decides, no double minus
      {u"+11.71568", u"", LIST_NEGATIVE, LON, degrees},
      {u"11.71568 W", u"", LIST_POSITIVE, LON, -degrees},
      {u"w11.71568", u"", LIST_POSITIVE, LON, -degrees},
      {u"E 11.71568", u"", LIST_NEGATIVE, LON, degrees},     // the letter over the list
      {u"  11.71568\u00B0 ", u"", NONE, LON, degrees},       // blanks and a degree sign
      {u"48.5S", u"", LIST_POSITIVE, LAT, -48.5f},
      {u"N 48.5", u"", LIST_NEGATIVE, LAT, 48.5f},
      {u"11.71568", u"0", LIST_POSITIVE, LON, degrees},      // minutes of 0 stay allowed
      {u"11.71568", u"0.00000", LIST_POSITIVE, LON, degrees},
      {u"-5", u"30", LIST_POSITIVE, LON, -5.5f},             // the sign covers the minutes
      {u"-5", u"30", LIST_NEGATIVE, LON, -5.5f},
      {u"48S", u"30", LIST_POSITIVE, LAT, -48.5f},
      {u"11", u"45,5'", LIST_POSITIVE, LON, 11.758333f},     // comma and minute mark
      {u"180", u"", LIST_NEGATIVE, LON, -180.0f},            // the ends themselves
      {u"90.0", u"", LIST_POSITIVE, LAT, 90.0f},
      {u".5", u"", LIST_POSITIVE, LAT, 0.5f},
      {u"012", u"", LIST_POSITIVE, LAT, 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.degrees) + " | " + WideToUtf8(c.minutes));
    const TypedDegrees typed = ParseTypedDegrees(c.degrees, c.minutes, c.list, c.axis);
    ASSERT_EQ(typed.problem, DegreeProblem::None);
    EXPECT_FLOAT_EQ(typed.value, c.expected);
  }
  // The decimal text is read once into the nearest float.
  EXPECT_EQ(Bits(ParseTypedDegrees(u"11.71568", u"", NONE, LON).value), 0x413b736du);
  EXPECT_EQ(Bits(ParseTypedDegrees(u"-48,12345", u"", NONE, LAT).value), 0xc2407e6au);
}

TEST(TypedDegreesTest, AnythingElseIsRefusedWithWhatIsWrong) {
  struct Case {
    const char16_t* degrees;
    const char16_t* minutes;
    DegreeAxis axis;
    DegreeProblem problem;
  } cases[] = {
      {u"abc", u"", LON, DegreeProblem::NotDegrees},
      {u"11.7.1", u"", LON, DegreeProblem::NotDegrees},
      {u"11.71568 N", u"", LON, DegreeProblem::NotDegrees},  // a latitude's letter
      {u"48.5 E", u"", LAT, DegreeProblem::NotDegrees},
      {u"-11 W", u"", LON, DegreeProblem::NotDegrees},       // a sign and a letter
      {u"N 48 S", u"", LAT, DegreeProblem::NotDegrees},
      {u"--5", u"", LON, DegreeProblem::NotDegrees},
      {u"-", u"", LON, DegreeProblem::NotDegrees},
      {u"4A", u"", LON, DegreeProblem::NotDegrees},          // once read as 57
      {u"11 42", u"", LON, DegreeProblem::NotDegrees},
      {u"11", u"6O", LON, DegreeProblem::NotMinutes},
      {u"11", u"-5", LON, DegreeProblem::NotMinutes},
      {u"11", u"60", LON, DegreeProblem::NotMinutes},
      {u"11", u"59.9999999", LON, DegreeProblem::NotMinutes},  // 60 once read as a float
      {u"11", u"100", LON, DegreeProblem::NotMinutes},
      {u"11", u"4294967326", LON, DegreeProblem::NotMinutes},  // 2^32 + 30 would wrap to 30
      {u"11.5", u"30", LON, DegreeProblem::DecimalWithMinutes},
      {u"90.00001", u"", LAT, DegreeProblem::BeyondRange},
      {u"-91", u"", LAT, DegreeProblem::BeyondRange},
      {u"90", u"0.5", LAT, DegreeProblem::BeyondRange},
      {u"180", u"1", LON, DegreeProblem::BeyondRange},
      {u"181", u"", LON, DegreeProblem::BeyondRange},
      {u"10871568", u"", LON, DegreeProblem::BeyondRange},
      {u"4294967307", u"", LAT, DegreeProblem::BeyondRange},  // 2^32 + 11 would wrap to 11
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.degrees) + " | " + WideToUtf8(c.minutes));
    const TypedDegrees typed = ParseTypedDegrees(c.degrees, c.minutes, LIST_POSITIVE, c.axis);
    EXPECT_EQ(typed.problem, c.problem);
    EXPECT_EQ(typed.value, 0.0f);
  }
}

TEST(TypedDegreesTest, TheRefusalNamesTheFieldAndWhatWasTyped) {
  EXPECT_EQ(DegreeProblemText(DegreeProblem::NotDegrees, u"Lon.", u"1l.5", u"", LON),
            u"Lon. degrees: \"1l.5\" is not a number of degrees.\nType for example 11.71568, "
            u"-11.71568, 11,71568, 11.71568 W, or whole degrees and their minutes.");
  EXPECT_EQ(DegreeProblemText(DegreeProblem::NotDegrees, u"Lat.", u"x", u"", LAT),
            u"Lat. degrees: \"x\" is not a number of degrees.\nType for example 48.12345, "
            u"-48.12345, 48,12345, 48.12345 S, or whole degrees and their minutes.");
  EXPECT_EQ(DegreeProblemText(DegreeProblem::NotMinutes, u"Point 2 Lat.", u"48", u"75", LAT),
            u"Point 2 Lat. minutes: \"75\" is not a number of minutes from 0 to below 60.");
  EXPECT_EQ(DegreeProblemText(DegreeProblem::DecimalWithMinutes, u"Lon.", u"11.5", u"30", LON),
            u"Lon.: decimal degrees \"11.5\" and minutes \"30\" at once.\nClear the minutes or "
            u"type whole degrees.");
  EXPECT_EQ(DegreeProblemText(DegreeProblem::BeyondRange, u"Lat.", u"91", u"", LAT),
            u"Lat.: \"91\" lies beyond 90 degrees north or south.");
  EXPECT_EQ(DegreeProblemText(DegreeProblem::BeyondRange, u"Point 3 Lon.", u"180", u"1", LON),
            u"Point 3 Lon.: \"180\" \"1\" lies beyond 180 degrees east or west.");
  EXPECT_EQ(DegreeProblemText(DegreeProblem::None, u"Lon.", u"1", u"", LON), u"");
}

}  // namespace
}  // namespace vm
