// Numbers in 16-bit character texts: reading the integers and decimals that receivers and
// dialogs give us, and writing the degree-and-minute texts of positions. The helpers keep no
// state and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wide.h"

namespace vm {

// value truncated toward zero, saturated at the ends of the 32-bit range (NaN gives 0), so
// that a float out of range never makes an undefined conversion.
int32_t TruncateToInt32(float value);

// Units before the first unit that is 0 or 13 (carriage return). Counting stops at INT16_MAX,
// so the count never wraps.
int16_t TextLength(const WChar* text);

// base raised to exponent (1 for an exponent of 0 or less) by repeated 32-bit multiplication;
// a power that does not fit wraps modulo 2^32 instead of overflowing.
int32_t IntPower(int32_t base, int32_t exponent);

// A decimal integer with an optional leading '-'. Units are not checked to be digits: each
// contributes its code minus 48, so "4A" reads as 4 * 10 + 17. Empty text gives 0. The sum is
// taken modulo 2^32, so a number too long for 32 bits wraps instead of overflowing.
int32_t ParseIntegerText(const WChar* text);

// A decimal number "[-]integer[.fraction]": the integer part read by ParseIntegerText, the
// fraction's digits divided by 10 to the power of their count (".05" is 5/100), the sign
// applying to both, the sum rounded once from double to float. Empty text gives 0.0. Only the
// first MAX_FRACTION_DIGITS fraction digits count: further ones are below float precision
// and would no longer give a power of ten that fits in 32 bits.
float ParseDecimalText(const WChar* text);
inline constexpr int MAX_FRACTION_DIGITS = 9;

// Writes value (never negative: minutes of an absolute coordinate) as its whole part, a point
// and exactly five fraction digits, truncated: 7.5 gives "7.50000". The text is always
// terminated within capacity units (empty when it does not fit).
void FormatFiveDecimals(WChar* out, size_t capacity, float value);

enum class CoordinateKind { Latitude, Longitude };

// Writes a position in degrees as hemisphere letter, whole degrees and minutes with five
// decimals: -48.5 as a latitude gives "S 48°30.00000'". The text is always terminated within
// capacity units (empty when it does not fit).
void DegreeMinuteText(WChar* out, size_t capacity, float value, CoordinateKind kind);

// An ASCII text copied unit for unit into a 16-bit buffer of `capacity` units, cut to fit and
// always terminated (nothing is written when capacity is 0).
void CopyAscii(const char* text, WChar* out, size_t capacity);

// A distance in metres, or in thousandths of a mile or of a nautical mile, as whole
// kilometres (miles, nautical miles) and the first decimal digit, both truncated: 1999.6 gives
// 1 and 9. Float rounding at great lengths never makes the digit negative or a second one.
struct WholeAndTenth {
  int32_t whole = 0;
  int32_t tenth = 0;
};
WholeAndTenth ThousandthsToWholeAndTenth(float thousandths);

template <size_t N>
void CopyAscii(const char* text, WChar (&out)[N]) {
  CopyAscii(text, out, N);
}
template <size_t N>
void FormatFiveDecimals(WChar (&out)[N], float value) {
  FormatFiveDecimals(out, N, value);
}
template <size_t N>
void DegreeMinuteText(WChar (&out)[N], float value, CoordinateKind kind) {
  DegreeMinuteText(out, N, value, kind);
}

}  // namespace vm
