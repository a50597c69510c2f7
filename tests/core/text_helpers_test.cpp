// The numeric text helpers: reading integers and decimals from 16-bit texts, and writing
// degree-and-minute texts.
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vm {
namespace {

TEST(TextLength, StopsAtZeroOrCarriageReturn) {
  struct Case {
    std::u16string text;
    int16_t length;
  } cases[] = {
      {u"", 0},   {u"12\r", 2}, {u"12\r34", 2}, {u"abc", 3}, {std::u16string(u"ab\0cd", 5), 2},
      {u"\r", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextLength(c.text.c_str()), c.length) << std::string(c.text.begin(), c.text.end());
  }
}

// 40000 units do not fit the int16_t result, whose top is 32767; a wrapped count would be 40000 -
// 65536 = -25536.
TEST(TextLength, SaturatesInsteadOfWrapping) {
  std::vector<WChar> text(40000, u'7');
  text.push_back(0);
  EXPECT_EQ(TextLength(text.data()), INT16_MAX);
}

// The product is kept modulo 2^32, so 10^10 gives 10000000000 - 2 * 4294967296 = 1410065408.
// Signed overflow is undefined behaviour in C++, so the multiplication must not simply overflow an
// int32_t.
TEST(IntPower, RepeatedMultiplicationWrapsInsteadOfOverflowing) {
  struct Case {
    int32_t base, exponent, result;
  } cases[] = {
      {10, 0, 1},           {10, 1, 10}, {10, 9, 1000000000},
      {7, 3, 343},          {-2, 3, -8}, {2, 31, INT32_MIN},  // 2^31 modulo 2^32
      {10, 10, 1410065408},                                   // 10^10 modulo 2^32
      {10, 32, 0},                                            // 10^32 = 2^32 * 5^32
      {10, -1, 1},                                            // no multiplication at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntPower(c.base, c.exponent), c.result) << c.base << "^" << c.exponent;
  }
}

// A unit counts as its code minus 48, weighted by its place. `1.5` therefore gives 1 * 100 - 2 *
// 10 + 5 = 85: the point is a digit worth -2, not a stop.
TEST(ParseIntegerText, Examples) {
  struct Case {
    std::u16string text;
    int32_t value;
  } cases[] = {
      {u"-42", -42},
      {u"007", 7},
      {u"", 0},
      {u"-", 0},
      {u"12\r34", 12},
      {u"2147483647", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      // Units are not checked to be digits: 'A' counts 65 - 48 = 17.
      {u"4A", 4 * 10 + 17},
      {u"1.5", 1 * 100 + (46 - 48) * 10 + 5},
      // Too long for 32 bits: the sum wraps modulo 2^32 (and UBSan sees no overflow).
      {u"2147483648", INT32_MIN},
      {u"99999999999", 1215752191},  // 99999999999 - 23 * 2^32
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIntegerText(c.text.c_str()), c.value)
        << std::string(c.text.begin(), c.text.end());
  }
}

// The sign must be kept apart from the whole part, because in `-0.5` that part is 0 and cannot
// carry it. The fraction is its digits over a power of ten set by their number: `.05` is 5 / 100.
// The comparison is exact, so a result one float step away fails.
TEST(ParseDecimalText, Examples) {
  struct Case {
    std::u16string text;
    float value;
  } cases[] = {
      {u"12.5", 12.5f},
      {u"-12.5", -12.5f},
      {u"-0.5", -0.5f},
      {u"-.5", -0.5f},
      {u"12.", 12.0f},
      {u".05", 0.05f},  // leading zeros of the fraction count
      {u"7", 7.0f},
      {u"", 0.0f},
      {u".", 0.0f},
      {u"022.4", 22.4f},
      {u"4807.038", 4807.038f},
      {u"12.5\r99", 12.5f},
      {u"0.123456789", 0.123456789f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimalText(c.text.c_str()), c.value)
        << std::string(c.text.begin(), c.text.end());
  }
}

// 10^9 is the largest power of ten in an int32_t, so `1.1234567891` is read as 1 + 123456789 /
// 10^9 and its tenth fraction digit is dropped.
TEST(ParseDecimalText, LongFractionKeepsItsFirstNineDigits) {
  // Ten or more fraction digits would need 10^10 or more, which no 32-bit power holds.
  EXPECT_EQ(ParseDecimalText(u"1.1234567891"), static_cast<float>(1.123456789));
  std::u16string forty = u"0." + std::u16string(40, u'5');
  EXPECT_EQ(ParseDecimalText(forty.c_str()), static_cast<float>(0.555555555));
}

// The wrapped number itself means nothing here, so the test asks just for a finite result.
TEST(ParseDecimalText, HugeIntegerPartWrapsWithoutUndefinedBehaviour) {
  std::u16string text = std::u16string(60, u'9') + u".5";
  float value = ParseDecimalText(text.c_str());
  EXPECT_TRUE(std::isfinite(value));
}

// Rounding to five places would turn 59.999996 into `60.00000`, a full degree when the number is a
// count of minutes. NaN has no digits to write and comes out as zero.
TEST(FormatFiveDecimals, WholePartPointAndFiveTruncatedDigits) {
  struct Case {
    float value;
    std::u16string text;
  } cases[] = {
      {7.5f, u"7.50000"},
      {30.0f, u"30.00000"},
      {0.000004f, u"0.00000"},
      {0.0f, u"0.00000"},
      {59.999996f, u"59.99999"},  // truncated, not rounded up to 60
      {7.0378876f, u"7.03788"},
      {12.00001f, u"12.00000"},  // 12.00001f is a little below 12.00001
      {std::numeric_limits<float>::quiet_NaN(), u"0.00000"},
  };
  for (const Case& c : cases) {
    WChar out[100];
    FormatFiveDecimals(out, c.value);
    EXPECT_EQ(std::u16string(out), c.text) << c.value;
  }
}

// Eight characters and the terminator make 9, so 8 units is the closest miss. No shortened number
// may be left behind, as it could pass for a real one.
TEST(FormatFiveDecimals, TooSmallBufferStaysEmptyAndTerminated) {
  WChar out[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  FormatFiveDecimals(out, 30.0f);  // "30.00000" needs 9 units
  EXPECT_EQ(out[0], 0);
}

TEST(DegreeMinuteText, HemisphereDegreesAndMinutes) {
  struct Case {
    float value;
    CoordinateKind kind;
    std::u16string text;
  } cases[] = {
      {-48.5f, CoordinateKind::Latitude, u"S 48\u00B030.00000'"},
      {-0.5f, CoordinateKind::Longitude, u"W 0\u00B030.00000'"},
      {11.5f, CoordinateKind::Longitude, u"E 11\u00B030.00000'"},
      {0.25f, CoordinateKind::Latitude, u"N 0\u00B015.00000'"},
      {0.0f, CoordinateKind::Longitude, u"E 0\u00B00.00000'"},
      {-179.75f, CoordinateKind::Longitude, u"W 179\u00B045.00000'"},
      // The minutes of 48.1173f: (48.1172981 - 48) * 60 = 7.0378876 in float.
      {48.1173f, CoordinateKind::Latitude, u"N 48\u00B07.03788'"},
      {-400.0f, CoordinateKind::Latitude, u"S 400\u00B00.00000'"},
  };
  for (const Case& c : cases) {
    WChar out[100];
    DegreeMinuteText(out, c.value, c.kind);
    EXPECT_EQ(std::u16string(out), c.text) << c.value;
  }
}

TEST(DegreeMinuteText, TooSmallBufferStaysEmptyAndTerminated) {
  WChar out[6];
  DegreeMinuteText(out, -48.5f, CoordinateKind::Latitude);
  EXPECT_EQ(out[0], 0);
}

// Converting a float outside the int32_t range is undefined in C++, so large values and NaN need
// handling of their own: 3.0e9 lies above 2147483647 and stops there.
TEST(TruncateToInt32, TowardZeroAndSaturated) {
  EXPECT_EQ(TruncateToInt32(2.9f), 2);
  EXPECT_EQ(TruncateToInt32(-2.9f), -2);
  EXPECT_EQ(TruncateToInt32(3.0e9f), INT32_MAX);
  EXPECT_EQ(TruncateToInt32(-3.0e9f), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(TruncateToInt32(std::numeric_limits<float>::infinity()), INT32_MAX);
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

// The tenth comes from what remains after the whole units: 12345 leaves 345, so 3. It has to stay
// within 0 to 9, so the negative rest of the last case must count as 0.
TEST(ThousandthsToWholeAndTenth, WholeUnitsAndTheFirstDecimalBothTruncated) {
  struct Case {
    float thousandths;
    int32_t whole, tenth;
  } cases[] = {
      {0.0f, 0, 0},          {999.9f, 0, 9},       {1000.0f, 1, 0},
      {1999.6f, 1, 9},       {12345.0f, 12, 3},    {100099.0f, 100, 0},
      // At a billion thousandths the float steps are 64 apart and the product rounds up to
      // the next whole unit: the rest is -128, which once made a decimal of -1.
      {1060029888.0f, 1060030, 0},
  };
  for (const Case& c : cases) {
    const WholeAndTenth split = ThousandthsToWholeAndTenth(c.thousandths);
    EXPECT_EQ(split.whole, c.whole) << c.thousandths;
    EXPECT_EQ(split.tenth, c.tenth) << c.thousandths;
  }
}

// One of the four units goes to the terminator, so three characters fit.
TEST(CopyAscii, CutToTheBufferAndAlwaysTerminated) {
  WChar four[4] = {u'x', u'x', u'x', u'x'};
  CopyAscii("abcdef", four);
  EXPECT_EQ(std::u16string(four), u"abc");
  WChar wide[8];
  CopyAscii("9 km", wide);
  EXPECT_EQ(std::u16string(wide), u"9 km");
  WChar untouched = u'x';
  // With a size of 0 there is no room even for the terminator, so nothing may be written.
  CopyAscii("abc", &untouched, 0);
  EXPECT_EQ(untouched, u'x');
}

}  // namespace
}  // namespace vm
