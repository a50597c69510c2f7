/*
 * Bounded handling of 0-terminated UTF-16 buffers, and conversion between UTF-16 and UTF-8. The
 * buffer functions take capacities in units, with the terminator counted in. Cutting goes through
 * WholeCharacterUnits, so a surrogate pair is not split. The two converters do not fail: what
 * cannot be decoded becomes U+FFFD and the rest of the text is still converted.
 */
#include "platform/wide.h"

namespace vm {

size_t WideLength(const WChar* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

bool WideCopy(WChar* destination, size_t capacity, std::u16string_view source) {
  if (capacity == 0) return false;
  // The terminator needs a unit too: capacity 4 takes three units, and a source of four leaves the
  // buffer empty.
  if (source.size() + 1 > capacity) {
    destination[0] = 0;
    return false;
  }
  for (size_t i = 0; i < source.size(); ++i) destination[i] = source[i];
  destination[source.size()] = 0;
  return true;
}

namespace {
bool IsHighSurrogate(WChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(WChar c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

size_t WholeCharacterUnits(std::u16string_view text, size_t maxUnits) {
  if (text.size() <= maxUnits) return text.size();
  // Reading text[maxUnits] is in range because the text is longer than maxUnits here.
  if (maxUnits > 0 && IsHighSurrogate(text[maxUnits - 1]) && IsLowSurrogate(text[maxUnits]))
    return maxUnits - 1;
  return maxUnits;
}

void EndInside(WChar* text, size_t capacity) {
  if (capacity == 0) return;
  // True when no terminator stands before the last unit. The cut must come before the last unit is
  // zeroed, as it reads that unit to recognise a pair: with capacity 4 and 'a', 'b', D83D, DE00 it
  // keeps two units and zeroes the third.
  if (WideLength(text, capacity - 1) == capacity - 1)
    text[WholeCharacterUnits(std::u16string_view(text, capacity), capacity - 1)] = 0;
  text[capacity - 1] = 0;
}

bool WideEquals(const WChar* text, std::u16string_view other) {
  return std::u16string_view(text, WideLength(text)) == other;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: no byte yields more than one unit, and four bytes make at most a
  // pair.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    uint32_t c;
    size_t extra;
    if (b < 0x80) {
      c = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    bool ok = true;
    for (size_t k = 1; k <= extra; ++k) {
      // The bounds test comes first, so a sequence cut off by the end of the text is rejected
      // without reading past it.
      if (i + k >= text.size() || (static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    }
    // The shortest form only, and only Unicode scalar values: an overlong form ("\xC0\xAF"
    // for '/', "\xE0\x80\x80" for a terminator), an encoded surrogate or a value past U+10FFFF
    // is no character, and taking it would let a text say one thing to a check and another
    // once decoded.
    static constexpr uint32_t SMALLEST[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < SMALLEST[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out += u'\uFFFD';
      // Only the lead byte is skipped, so a valid character after a broken sequence survives: E2
      // 82 41 becomes U+FFFD, U+FFFD, 'A'.
      ++i;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace vm
