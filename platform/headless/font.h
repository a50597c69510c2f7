// The headless backend's built-in bitmap font: 5 by 7 pixel glyphs for printable ASCII and
// the degree sign, in cells of 6 by 8 pixels (one blank column on the right, one blank row
// below). Characters without a glyph are drawn as a hollow box.
#pragma once

#include <cstdint>

#include "platform/wide.h"

namespace vm {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kFontCellWidth = 6;
inline constexpr int kFontCellHeight = 8;

// Five column bytes, left column first; bit 0 of each byte is the top row.
const uint8_t* GlyphColumns(WChar c);

}  // namespace vm
