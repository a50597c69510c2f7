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

// Conversions at the platform boundary (host paths, host texts).
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);

// Compares a buffer with a text: equal when the units before the terminator match.
bool WideEquals(const WChar* text, std::u16string_view other);

}  // namespace vm
