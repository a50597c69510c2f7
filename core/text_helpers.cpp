/*
 * Converts between numbers and 16-bit texts. Parsing measures the text with TextLength first, so a
 * carriage return ends a number just as a 0 does, and then accumulates digits in unsigned
 * arithmetic. Formatting splits a float into whole and fraction with TruncateToInt32, prints them
 * into a local char buffer and widens that for the caller; DegreeMinuteText builds its minutes on
 * FormatFiveDecimals.
 */
#include "core/text_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace vm {

namespace {

constexpr WChar MINUS = u'-';
constexpr WChar POINT = u'.';
constexpr WChar CARRIAGE_RETURN = 13;

// ParseIntegerText over the first `count` units of `units`. Horner's rule modulo 2^32 gives
// the same value as summing (unit - 48) * 10^(units to its right), in linear time.
int32_t ParseIntegerUnits(const WChar* units, int count) {
  bool negative = count > 0 && units[0] == MINUS;
  uint32_t value = 0;
  for (int k = negative ? 1 : 0; k < count; ++k) {
    value = value * 10u + (static_cast<uint32_t>(units[k]) - 48u);
  }
  // Negating while still unsigned lets "-2147483648" through without signed overflow, as its
  // magnitude does not fit in int32_t.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);  // modular since C++20
}

std::u16string Widen(const char* ascii) {
  std::u16string text;
  for (const char* c = ascii; *c; ++c) text.push_back(static_cast<WChar>(*c));
  return text;
}

}  // namespace

int32_t TruncateToInt32(float value) {
  if (std::isnan(value)) return 0;
  // The bound is 2^31 because a float cannot hold INT32_MAX; from there on the cast below would be
  // undefined.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int16_t TextLength(const WChar* text) {
  int16_t n = 0;
  while (n < INT16_MAX && text[n] != 0 && text[n] != CARRIAGE_RETURN) ++n;
  return n;
}

int32_t IntPower(int32_t base, int32_t exponent) {
  uint32_t result = 1;
  for (int32_t k = 0; k < exponent; ++k) result *= static_cast<uint32_t>(base);
  return static_cast<int32_t>(result);
}

int32_t ParseIntegerText(const WChar* text) { return ParseIntegerUnits(text, TextLength(text)); }

// For "-12.25" the point is at 3, whole is -12, and the fraction 25 with scale 100 becomes -25,
// giving -0.25 - 12 = -12.25. Without a point, point equals n and the fraction stays 0.
float ParseDecimalText(const WChar* text) {
  const int n = TextLength(text);
  int point = 0;
  while (point < n && text[point] != POINT) ++point;

  const int32_t whole = point == 0 ? 0 : ParseIntegerUnits(text, point);
  double fraction = 0.0;
  int32_t scale = 1;
  if (point < n - 1) {
    int digits = n - 1 - point;
    if (digits > MAX_FRACTION_DIGITS) digits = MAX_FRACTION_DIGITS;
    fraction = ParseIntegerUnits(text + point + 1, digits);
    scale = IntPower(10, digits);
  }
  if (n > 0 && text[0] == MINUS) fraction = -fraction;  // "-0.5": the sign covers the fraction
  return static_cast<float>(fraction / static_cast<double>(scale) + static_cast<double>(whole));
}

void FormatFiveDecimals(WChar* out, size_t capacity, float value) {
  const int32_t whole = TruncateToInt32(value);
  const int32_t fraction = TruncateToInt32((value - static_cast<float>(whole)) * 100000.0f);
  char text[32];
  // The precision keeps the fraction's leading zeros: 0.0625 gives whole 0 and fraction 6250,
  // printed as "0.06250".
  std::snprintf(text, sizeof text, "%ld.%5.5ld", static_cast<long>(whole),
                static_cast<long>(fraction));
  WideCopy(out, capacity, Widen(text));  // empty when it does not fit
}

void CopyAscii(const char* text, WChar* out, size_t capacity) {
  if (capacity == 0) return;
  size_t i = 0;
  // i + 1 leaves room for the terminator. The cast through unsigned char keeps a byte above 127
  // from being sign-extended.
  for (; i + 1 < capacity && text[i] != 0; ++i)
    out[i] = static_cast<WChar>(static_cast<unsigned char>(text[i]));
  out[i] = 0;
}

WholeAndTenth ThousandthsToWholeAndTenth(float thousandths) {
  WholeAndTenth split;
  split.whole = TruncateToInt32(thousandths * 0.001f);
  // The product is taken in 64 bits because a whole above 2147483 times 1000 no longer fits in 32.
  const float rest = thousandths - static_cast<float>(static_cast<int64_t>(split.whole) * 1000);
  // If the product above rounds up to the next whole, rest is negative and the clamp gives 0.
  split.tenth = std::clamp(TruncateToInt32(rest * 0.01f), 0, 9);
  return split;
}

void DegreeMinuteText(WChar* out, size_t capacity, float value, CoordinateKind kind) {
  const float magnitude = std::fabs(value);
  const int32_t degrees = TruncateToInt32(magnitude);
  const float minutes = (magnitude - static_cast<float>(degrees)) * 60.0f;

  char degreesText[16];
  std::snprintf(degreesText, sizeof degreesText, "%d", static_cast<int>(degrees));
  WChar minutesText[32];
  FormatFiveDecimals(minutesText, minutes);

  // Zero, and -0.0 too, is not less than 0 and so reads as north or east.
  const bool negative = value < 0.0f;
  WChar hemisphere;
  if (kind == CoordinateKind::Longitude) {
    hemisphere = negative ? u'W' : u'E';
  } else {
    hemisphere = negative ? u'S' : u'N';
  }
  std::u16string text(1, hemisphere);
  text += u' ';
  text += Widen(degreesText);
  text += u'\u00B0';  // degree sign
  text += minutesText;
  text += u'\'';
  WideCopy(out, capacity, text);  // empty when it does not fit
}

}  // namespace vm
