/*
 * Software drawing on a PixelBuffer: thin and thick lines, ellipse outlines, filled rectangles,
 * one line of text and palette bitmaps. A primitive first cuts its loops down to the framebuffer,
 * then decides for each remaining pixel whether the shape covers it, measuring from the original,
 * uncut coordinates so that clipping does not shift the shape. Accepted pixels go through Plot,
 * which applies the clipping region. Coordinates are widened before they are subtracted or
 * multiplied, and narrowed to 32 bits only once they are known to be in range.
 */
#include "platform/headless/raster.h"

#include <algorithm>
#include <cstdlib>

#include "platform/headless/font.h"

namespace vm {

namespace {

// Products of two coordinate differences need up to 66 bits.
using Int128 = __int128;

// C++ division truncates towards zero, so a negative inexact quotient must go one lower: -7 / 2
// gives -3 with remainder -1, and the result becomes -4.
Int128 FloorDiv(Int128 a, Int128 b) {  // b > 0
  Int128 q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}

// 4 * cross^2 <= w^2 * len2, exact while the numbers fit, else in long double (only for
// segments millions of pixels long, where the last bit does not matter).
bool WithinPerpendicular(Int128 cross, int width, Int128 len2) {
  Int128 w2 = static_cast<Int128>(width) * width;
  // With cross and len2 below 2^61, 4 * cross^2 stays below 2^124 and w2 * len2 below 2^123, so
  // both fit a signed 128-bit integer.
  Int128 limit = (static_cast<Int128>(1) << 61);
  if (cross < limit && cross > -limit && len2 < limit)
    return 4 * cross * cross <= w2 * len2;
  long double c = static_cast<long double>(cross);
  return 4.0L * c * c <= static_cast<long double>(w2) * static_cast<long double>(len2);
}

}  // namespace

// The pixel count is taken from the clamped members, which are declared before `pixels` and so are
// initialised first. A negative size gives an empty buffer.
PixelBuffer::PixelBuffer(int32_t w, int32_t h, Colour fill)
    : width(std::max(w, 0)), height(std::max(h, 0)),
      pixels(static_cast<size_t>(width) * height, fill) {}

void PixelBuffer::Fill(Colour c) { std::fill(pixels.begin(), pixels.end(), c); }

void PixelBuffer::Resize(int32_t w, int32_t h, Colour fill) {
  // Needs a second buffer because a pixel's index depends on the width: going from width 4 to 6,
  // pixel (1, 2) moves from index 9 to 13.
  PixelBuffer next(w, h, fill);
  for (int32_t y = 0; y < std::min(height, next.height); ++y)
    for (int32_t x = 0; x < std::min(width, next.width); ++x)
      next.pixels[static_cast<size_t>(y) * next.width + x] = At(x, y);
  *this = std::move(next);
}

// A rectangle outside the framebuffer comes out with its edges crossed or equal; the callers'
// half-open loops then run zero times, so they need no emptiness test.
Rect Raster::Visible(Rect r) const {
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, fb_.width),
          std::min(r.bottom, fb_.height)};
}

void Raster::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour, int width) {
  if (width <= 1)
    ThinLine(x1, y1, x2, y2, colour);
  else
    ThickLine(x1, y1, x2, y2, colour, width);
}

void Raster::ThinLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Colour colour) {
  int64_t dx = x2 - x1, dy = y2 - y1;
  if (std::llabs(dx) >= std::llabs(dy)) {
    // One pixel per column, walking left to right whatever the order of the end points.
    if (dx < 0) std::swap(x1, x2), std::swap(y1, y2), dx = -dx, dy = -dy;
    // Here |dx| >= |dy|, so dx is zero only when both end points coincide. The division below
    // would then be by zero.
    if (dx == 0) {
      Plot(static_cast<int32_t>(x1), static_cast<int32_t>(y1), colour);
      return;
    }
    int64_t from = std::max<int64_t>(x1, 0), to = std::min<int64_t>(x2, fb_.width - 1);
    for (int64_t x = from; x <= to; ++x) {
      Int128 t = x - x1;
      // Computes floor(t * dy / dx + 1/2) in integers. From (0, 0) to (4, 2), t = 1 gives (4 + 4)
      // / 8 = 1; with dy = -2 it gives 0, so halves go up in both directions.
      Int128 y = y1 + FloorDiv(2 * t * dy + dx, 2 * static_cast<Int128>(dx));
      // The range test comes before the cast, since a narrowed value could wrap round into the
      // window.
      if (y >= 0 && y < fb_.height) Plot(static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
    }
  } else {
    // One pixel per row, walking top to bottom.
    if (dy < 0) std::swap(x1, x2), std::swap(y1, y2), dx = -dx, dy = -dy;
    // No zero-length case is needed in this branch: |dy| > |dx| means dy is not zero.
    int64_t from = std::max<int64_t>(y1, 0), to = std::min<int64_t>(y2, fb_.height - 1);
    for (int64_t y = from; y <= to; ++y) {
      Int128 t = y - y1;
      Int128 x = x1 + FloorDiv(2 * t * dx + dy, 2 * static_cast<Int128>(dy));
      if (x >= 0 && x < fb_.width) Plot(static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
    }
  }
}

void Raster::ThickLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Colour colour,
                       int width) {
  // Half the width rounded up, so the search box holds the whole capsule: width 3 reaches 2 pixels
  // for a radius of 1.5.
  const int64_t reach = (width + 1) / 2;
  int64_t left = std::max<int64_t>(std::min(x1, x2) - reach, 0);
  int64_t right = std::min<int64_t>(std::max(x1, x2) + reach + 1, fb_.width);
  int64_t top = std::max<int64_t>(std::min(y1, y2) - reach, 0);
  int64_t bottom = std::min<int64_t>(std::max(y1, y2) + reach + 1, fb_.height);
  const Int128 vx = x2 - x1, vy = y2 - y1;
  const Int128 len2 = vx * vx + vy * vy;
  const Int128 w2 = static_cast<Int128>(width) * width;
  for (int64_t y = top; y < bottom; ++y) {
    for (int64_t x = left; x < right; ++x) {
      Int128 px = x - x1, py = y - y1;
      // dot / len2 is the pixel's position along the segment, 0 at the first end and 1 at the
      // second. Comparing dot with 0 and len2 picks the nearest part without dividing.
      Int128 dot = px * vx + py * vy;
      bool in;
      // Distances are compared as 4 * d^2 <= w^2, which avoids halving an odd width: for width 3,
      // offset (1, 1) gives 8 <= 9 and is in, (2, 0) gives 16 and is out. A zero-length line
      // becomes a disc.
      if (len2 == 0 || dot <= 0) {
        in = 4 * (px * px + py * py) <= w2;  // beyond the first end point
      } else if (dot >= len2) {
        Int128 qx = x - x2, qy = y - y2;
        in = 4 * (qx * qx + qy * qy) <= w2;  // beyond the second end point
      } else {
        in = WithinPerpendicular(px * vy - py * vx, width, len2);
      }
      if (in) Plot(static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
    }
  }
}

void Raster::Ellipse(Rect box, Colour colour, int width) {
  if (box.right < box.left) std::swap(box.left, box.right);
  if (box.bottom < box.top) std::swap(box.top, box.bottom);
  if (box.right == box.left || box.bottom == box.top) return;
  if (width < 1) width = 1;
  // The ellipse inscribed in the box's outer edges; a pixel belongs to it when its centre
  // does. Doubled coordinates keep every number an integer: the pixel centre x + 0.5 is
  // 2x + 1, the centre of the box l + r, the semi-axes r - l and b - t.
  const long double cx = static_cast<long double>(box.left) + box.right;
  const long double cy = static_cast<long double>(box.top) + box.bottom;
  const long double a = static_cast<long double>(box.right) - box.left;
  const long double b = static_cast<long double>(box.bottom) - box.top;
  const long double ai = a - 2.0L * width, bi = b - 2.0L * width;
  const bool innerEmpty = width == 1 || ai <= 0 || bi <= 0;
  // X^2 / sa^2 + Y^2 / sb^2 <= 1, multiplied out to avoid division. In a 4 by 4 box at the origin,
  // pixel (1, 0) gives 160 <= 256 and is in; the corner (0, 0) gives 288 and is out.
  auto inside = [&](int64_t x, int64_t y, long double sa, long double sb) {
    long double X = 2.0L * x + 1 - cx, Y = 2.0L * y + 1 - cy;
    return X * X * sb * sb + Y * Y * sa * sa <= sa * sa * sb * sb;
  };
  Rect v = Visible(box);
  for (int64_t y = v.top; y < v.bottom; ++y) {
    for (int64_t x = v.left; x < v.right; ++x) {
      if (!inside(x, y, a, b)) continue;
      // Neighbours are tested against the ellipse, not the window, so a shape cut by the window's
      // border gets no false outline there.
      bool edge = !inside(x - 1, y, a, b) || !inside(x + 1, y, a, b) ||
                  !inside(x, y - 1, a, b) || !inside(x, y + 1, a, b);
      if (edge || (!innerEmpty && !inside(x, y, ai, bi)))
        Plot(static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
    }
  }
}

void Raster::FillRect(Rect rect, Colour colour) {
  Rect v = Visible(rect);
  for (int32_t y = v.top; y < v.bottom; ++y)
    for (int32_t x = v.left; x < v.right; ++x) Plot(x, y, colour);
}

int32_t TextWidth(const WChar* text) {
  return text ? static_cast<int32_t>(WideLength(text, 4096)) * kFontCellWidth : 0;
}

void Raster::Text(const WChar* text, Rect rect, Colour textColour, Colour background,
                  DeviceContext::TextAlign align) {
  const int32_t width = TextWidth(text);
  // Null or empty text stops here, before `text` is read again, and paints no background either.
  if (width == 0) return;
  int64_t x0 = rect.left;
  if (align == DeviceContext::TextAlign::Right) {
    x0 = static_cast<int64_t>(rect.right) - width;
  } else if (align == DeviceContext::TextAlign::Centre) {
    // Rounding down keeps the odd pixel on the same side whether or not the text fits: 3 spare
    // pixels shift it by 1, 3 missing ones by -2.
    x0 = rect.left + static_cast<int64_t>(
                         FloorDiv(static_cast<int64_t>(rect.right) - rect.left - width, 2));
  }
  const int64_t y0 = rect.top;
  auto inRect = [&](int64_t x, int64_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
  };
  // The opaque background covers the text's cells, not the whole rectangle.
  Rect cells = Visible(rect);
  cells.left = static_cast<int32_t>(std::max<int64_t>(cells.left, x0));
  cells.right = static_cast<int32_t>(std::min<int64_t>(cells.right, x0 + width));
  cells.bottom = static_cast<int32_t>(std::min<int64_t>(cells.bottom, y0 + kFontCellHeight));
  // The background must go down before the glyphs, or it would cover them.
  FillRect(cells, background);
  const size_t count = static_cast<size_t>(width / kFontCellWidth);
  for (size_t i = 0; i < count; ++i) {
    // One byte per glyph column, with the lowest bit as the top row.
    const uint8_t* columns = GlyphColumns(text[i]);
    const int64_t gx = x0 + static_cast<int64_t>(i) * kFontCellWidth;
    if (gx >= rect.right || gx + kGlyphWidth <= rect.left) continue;
    // inRect runs first and bounds the 64-bit position by the rectangle's 32-bit edges, so the
    // casts after it lose nothing.
    for (int col = 0; col < kGlyphWidth; ++col)
      for (int row = 0; row < kGlyphHeight; ++row)
        if ((columns[col] >> row) & 1 && inRect(gx + col, y0 + row) &&
            fb_.InRange(static_cast<int32_t>(gx + col), static_cast<int32_t>(y0 + row)))
          Plot(static_cast<int32_t>(gx + col), static_cast<int32_t>(y0 + row), textColour);
  }
}

Colour PaletteColour(const BitmapView& bitmap, int index) {
  if (!bitmap.palette || index < 0 || index >= bitmap.paletteCount) return 0x000000;
  // Red ends up in the low byte: entry bytes 10 20 30 00 (hex) become 0x102030.
  const uint8_t* e = bitmap.palette + static_cast<size_t>(index) * 4;
  return static_cast<Colour>(e[2]) | (static_cast<Colour>(e[1]) << 8) |
         (static_cast<Colour>(e[0]) << 16);
}

void Raster::Stretch(const BitmapView& bitmap, Rect source, Rect destination) {
  const int bpp = bitmap.bitsPerPixel;
  if (!bitmap.bits || (bpp != 4 && bpp != 8) || bitmap.width <= 0 || bitmap.height <= 0)
    return;
  // Rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes.
  const size_t rowBytes = (static_cast<size_t>(bitmap.width) * bpp + 7) / 8;
  if (bitmap.stride < rowBytes) return;  // rows would overlap: nothing sensible to draw
  const int64_t sw = static_cast<int64_t>(source.right) - source.left;
  const int64_t sh = static_cast<int64_t>(source.bottom) - source.top;
  const int64_t dw = static_cast<int64_t>(destination.right) - destination.left;
  const int64_t dh = static_cast<int64_t>(destination.bottom) - destination.top;
  // Reversed rectangles draw nothing rather than a mirrored picture, and dw and dh are non-zero
  // for the divisions below.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  Rect v = Visible(destination);
  for (int32_t dy = v.top; dy < v.bottom; ++dy) {
    // Visible never lowers the top edge, so the offset is not negative and the division rounds
    // down. Stretching 2 rows to 4 takes source rows 0, 0, 1, 1.
    int64_t sy = source.top + static_cast<int64_t>((static_cast<Int128>(dy) - destination.top) * sh / dh);
    if (sy < 0 || sy >= bitmap.height) continue;  // outside the picture: left as it is
    // Rows are stored bottom row first: in a picture 3 high, sy = 0 reads stored row 2.
    const uint8_t* row =
        bitmap.bits + static_cast<size_t>(bitmap.height - 1 - sy) * bitmap.stride;
    for (int32_t dx = v.left; dx < v.right; ++dx) {
      int64_t sx =
          source.left + static_cast<int64_t>((static_cast<Int128>(dx) - destination.left) * sw / dw);
      if (sx < 0 || sx >= bitmap.width) continue;
      int index;
      if (bpp == 8) {
        index = row[sx];
      } else {
        uint8_t pair = row[sx / 2];
        index = (sx % 2 == 0) ? (pair >> 4) : (pair & 0x0F);  // high nibble is the left pixel
      }
      Plot(dx, dy, PaletteColour(bitmap, index));
    }
  }
}

}  // namespace vm
