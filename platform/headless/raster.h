// The headless backend's software rasterizer: the drawing primitives of DeviceContext on a
// framebuffer of COLORREF pixels. Every primitive writes only pixels inside the framebuffer
// and inside the clipping region; coordinates far outside the window are fine (the work is
// bounded by the window, not by the shape).
//
// Shapes, pixel for pixel:
// - Line, width 0 or 1: the pixel of each column (x-major lines) or row (y-major lines)
//   nearest to the ideal line, halves rounded towards +infinity; both end points included.
// - Line, width w > 1: every pixel whose centre lies within w/2 of the segment (a capsule:
//   round ends that reach w/2 past the end points), as a geometric pen does.
// - Ellipse: the outline only, inside the half-open box: of the ellipse inscribed in the box's
//   outer edges (pixels whose centre is inside it; they span l..r-1 and t..b-1), width 1 takes
//   the pixels that have a 4-neighbour outside it.
//   Width w > 1: those, plus the pixels inside it that are not inside the ellipse shrunk by
//   w pixels on each side (a band w pixels wide). Never filled.
// - Text: one line of the built-in 5x7 font (font.h), 6 pixels per character, at the top of
//   the rectangle, aligned left, centred or right; the background colour fills the text's own
//   cells (as an opaque text background does), and everything is clipped to the rectangle.
// - Stretch: nearest neighbour; destination pixel (dx, dy) takes source pixel
//   (sx0 + (dx - dx0) * sw / dw, sy0 + (dy - dy0) * sh / dh), integer division, with source
//   rows counted from the top of the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui.h"

namespace vm {

// Pixels row by row, top row first. Not locked: the backend holds its lock around every use.
struct PixelBuffer {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Colour> pixels;

  PixelBuffer(int32_t w, int32_t h, Colour fill);
  bool InRange(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Colour At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  void Fill(Colour c);
  // New size; the pixels that exist in both sizes are kept, the new ones get `fill`.
  void Resize(int32_t w, int32_t h, Colour fill);
};

// Draws on a framebuffer through an optional clipping region (nullptr: the whole window).
class Raster {
 public:
  Raster(PixelBuffer& fb, const Region* clip) : fb_(fb), clip_(clip) {}

  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour, int width);
  void Ellipse(Rect box, Colour colour, int width);
  void FillRect(Rect rect, Colour colour);
  void Text(const WChar* text, Rect rect, Colour textColour, Colour background,
            DeviceContext::TextAlign align);
  void Stretch(const BitmapView& bitmap, Rect source, Rect destination);

 private:
  void Plot(int32_t x, int32_t y, Colour c) {
    if (fb_.InRange(x, y) && (!clip_ || clip_->Contains(x, y)))
      fb_.pixels[static_cast<size_t>(y) * fb_.width + x] = c;
  }
  // `r` intersected with the framebuffer (may come out empty).
  Rect Visible(Rect r) const;
  void ThinLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Colour colour);
  void ThickLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Colour colour, int width);

  PixelBuffer& fb_;
  const Region* clip_;
};

// The colour of a palette index: entries are blue, green, red, reserved; an index beyond the
// palette is black.
Colour PaletteColour(const BitmapView& bitmap, int index);

// Units of the text before its terminator, and the width in pixels it takes in the font.
int32_t TextWidth(const WChar* text);

}  // namespace vm
