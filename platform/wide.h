// UTF-16 texts in fixed buffers, as every path and message of Vellomap travels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

using WChar = char16_t;

// Units before the terminating 0 unit, never looking past `capacity` units.
size_t WideLength(const WChar* text, size_t capacity = SIZE_MAX);

// Copies `source` into a buffer of `capacity` units, always terminated. Returns false (and
// leaves the buffer empty) when the text does not fit: texts are never cut silently.
bool WideCopy(WChar* destination, size_t capacity, std::u16string_view source);

// How many units of `text` a cut to at most `maxUnits` units keeps: the whole text when it
// fits; otherwise `maxUnits`, or one unit fewer where the cut would fall between the two units
// of a surrogate pair (a character beyond U+FFFF, an emoji say). A character is kept whole or
// left out, never halved; units that are no pair are counted as they stand.
size_t WholeCharacterUnits(std::u16string_view text, size_t maxUnits);

// Ends the text of a fixed buffer of `capacity` units inside it: the last unit becomes 0, and
// a text that ran up to it is cut there by WholeCharacterUnits (the first half of a pair that
// the last unit would have completed becomes 0 too).
void EndInside(WChar* text, size_t capacity);

// Conversions at the platform boundary (host paths, host texts).
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);

// Compares a buffer with a text: equal when the units before the terminator match.
bool WideEquals(const WChar* text, std::u16string_view other);

}  // namespace vm
