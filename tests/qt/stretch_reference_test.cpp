// StretchOnto against a plain reference, pixel by pixel: window pixel (x, y) of the
// destination shows the source pixel under its centre (a centre on the border of two source
// pixels takes the one before it), through the palette, black beyond it; pixels outside the
// picture, the image or the clip stay as they were. One kept copy serves every draw, as in
// the window, and each view is drawn over successive generations with the clip changing
// between draws, so a kept copy that went stale, or was kept incomplete, shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/qt/drawing.h"
#include "platform/qt/framebuffer.h"

namespace vm {
namespace {

// A palettized picture whose pixels are also held as plain indexes, rows from the top.
struct Picture {
  int32_t width, height;
  int bpp;
  size_t stride;
  std::vector<uint8_t> indexes;  // width * height, rows from the top
  std::vector<uint8_t> bits;     // stored lowest row first
  std::vector<uint8_t> palette;
  BitmapView view;

  Picture(int32_t w, int32_t h, int bitsPerPixel, int colours, uint64_t generation)
      : width(w), height(h), bpp(bitsPerPixel) {
    stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    indexes.assign(static_cast<size_t>(w) * h, 0);
    bits.assign(stride * h, 0);
    palette.assign(4 * static_cast<size_t>(colours), 0);
    for (int i = 0; i < colours; ++i) {
      palette[4 * i] = static_cast<uint8_t>(i * 53 + 7);       // blue
      palette[4 * i + 1] = static_cast<uint8_t>(200 - i * 3);  // green
      palette[4 * i + 2] = static_cast<uint8_t>(i * 29 + 1);   // red
    }
    Fill(1);
    view = {w, h, bpp, bits.data(), stride, palette.data(), colours, generation};
  }

  // Every pixel its own pattern, another for each `seed`; the stored bits follow.
  void Fill(uint32_t seed) {
    const int range = bpp == 4 ? 16 : 256;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint32_t v = (static_cast<uint32_t>(x) * 7919u + static_cast<uint32_t>(y) * 104729u +
                      seed * 2654435761u) ^
                     (seed << 5);
        uint8_t index = static_cast<uint8_t>((v >> 7) % range);
        indexes[static_cast<size_t>(y) * width + x] = index;
        uint8_t* row = bits.data() + static_cast<size_t>(height - 1 - y) * stride;
        if (bpp == 8) {
          row[x] = index;
        } else if (x % 2 == 0) {
          row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0x0F) | (index << 4));
        } else {
          row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0) | index);
        }
      }
    }
  }

  QRgb Colour(uint8_t index) const {
    if (index >= view.paletteCount) return qRgb(0, 0, 0);
    return qRgb(palette[4 * index + 2], palette[4 * index + 1], palette[4 * index]);
  }
};

// The source pixel (from the source's edge, of `s`) under the centre of window pixel `i` (of
// `d`): the centre lies at (i + 1/2) s / d, and a source pixel k holds the centres in
// (k, k + 1].
int64_t UnderCentre(int64_t i, int64_t s, int64_t d) {
  const int64_t numerator = (2 * i + 1) * s, denominator = 2 * d;
  return (numerator + denominator - 1) / denominator - 1;
}

// `before` with the reference stretch of `indexes` (as shown by `picture`'s palette) drawn on.
QImage Reference(QImage before, const Picture& picture, const std::vector<uint8_t>& indexes,
                 Rect source, Rect destination, const QRegion* clip) {
  const int64_t s = source.right - source.left, sh = source.bottom - source.top;
  const int64_t d = destination.right - destination.left;
  const int64_t dh = destination.bottom - destination.top;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      if (x < destination.left || x >= destination.right || y < destination.top ||
          y >= destination.bottom)
        continue;
      if (clip != nullptr && !clip->contains(QPoint(x, y))) continue;
      int64_t px = source.left + UnderCentre(x - destination.left, s, d);
      int64_t py = source.top + UnderCentre(y - destination.top, sh, dh);
      if (px < 0 || px >= picture.width || py < 0 || py >= picture.height) continue;
      before.setPixel(x, y, picture.Colour(indexes[py * picture.width + px]));
    }
  }
  return before;
}

struct Case {
  const char* legend;
  int32_t width, height;
  int bpp, colours;
  Rect source, destination;
};

// The window is 160 x 120.
const Case CASES[] = {
    {"25 %", 400, 320, 8, 256, {0, 0, 400, 320}, {20, 10, 120, 90}},
    {"25 %, 16 colours, odd width", 403, 322, 4, 16, {1, 2, 401, 322}, {10, 20, 110, 100}},
    {"50 %, scrolled", 333, 251, 8, 256, {37, 21, 277, 221}, {0, 0, 120, 100}},
    {"50 %, 16 colours, scrolled by an odd column",
     241,
     203,
     4,
     16,
     {5, 3, 205, 183},
     {7, 9, 107, 99}},
    {"100 %", 141, 97, 8, 256, {0, 0, 141, 97}, {3, 4, 144, 101}},
    {"100 %, 16 colours, odd start", 141, 97, 4, 16, {3, 1, 138, 96}, {11, 13, 146, 108}},
    {"200 %, scrolled", 95, 71, 8, 256, {13, 9, 83, 64}, {0, 0, 140, 110}},
    {"200 %, 16 colours, odd width", 61, 49, 4, 16, {1, 1, 60, 48}, {2, 3, 120, 97}},
    {"400 %", 47, 33, 8, 200, {3, 2, 43, 31}, {0, 0, 160, 116}},
    {"400 %, 16 colours", 31, 29, 4, 12, {1, 2, 31, 29}, {5, 1, 125, 109}},
    {"three to seven", 63, 45, 4, 16, {0, 0, 63, 45}, {1, 2, 148, 107}},
    {"seven to three, a short palette", 301, 227, 8, 100, {0, 0, 301, 227}, {4, 4, 133, 101}},
    {"the view partly outside the picture", 90, 70, 8, 256, {-20, -15, 110, 85}, {0, 0, 130, 100}},
    {"16 colours, the view beyond every edge, reduced",
     151,
     121,
     4,
     16,
     {-30, -20, 181, 131},
     {3, 5, 109, 81}},
    {"the destination partly outside the window",
     200,
     150,
     8,
     256,
     {0, 0, 200, 150},
     {-37, -23, 163, 127}},
    {"16 colours, enlarged past the window's edges",
     41,
     37,
     4,
     16,
     {0, 0, 41, 37},
     {-15, -9, 190, 176}},
};

TEST(StretchReferenceTest, EveryPixelShowsTheSourcePixelUnderItsCentre) {
  const QRegion whole(0, 0, 160, 120);  // covers every destination: the same as none
  const QRegion pieces = QRegion(0, 0, 90, 50) | QRegion(60, 30, 70, 80) | QRegion(5, 100, 150, 9);
  const QRegion strip(40, 0, 13, 120);
  struct Step {
    const char* legend;
    bool newGeneration;  // a new generation with new bits; otherwise the bits change under
                         // the same generation, which promises they did not: the kept
                         // pixels show
    const QRegion* clip;
  };
  const Step steps[] = {
      {"changed", true, nullptr},
      {"unchanged, clipped", false, &pieces},
      {"changed again, clipped to the whole window", true, &whole},
      {"unchanged", false, nullptr},
      {"changed again, clipped", true, &pieces},
      {"unchanged, another clip", false, &strip},
      {"changed again", true, nullptr},
      {"unchanged, clipped to the whole window", false, &whole},
  };
  IndexedCopy copy;
  uint64_t generation = 1000;
  uint32_t seed = 1;
  for (const Case& c : CASES) {
    Picture picture(c.width, c.height, c.bpp, c.colours, ++generation);
    std::vector<uint8_t> shown = picture.indexes;  // what the kept copy holds once drawn
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << c.legend << ", " << step.legend);
      picture.Fill(++seed);
      if (step.newGeneration) {
        picture.view.generation = ++generation;
        shown = picture.indexes;
      }
      QImage before(160, 120, QImage::Format_RGB32);
      before.fill(qRgb(1, 2, 3));
      QImage expected = Reference(before, picture, shown, c.source, c.destination, step.clip);
      ASSERT_NE(expected, before);  // the case draws something
      QImage ours = before.copy();
      StretchOnto(ours, copy, picture.view, c.source, c.destination, step.clip);
      int differing = 0;
      for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
          if (ours.pixel(x, y) != expected.pixel(x, y) && differing++ < 3)
            ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << ours.pixel(x, y)
                          << " instead of " << expected.pixel(x, y);
      EXPECT_EQ(differing, 0);
    }
  }
}

// Generation 0 promises nothing: every draw reads the bits again, clipped or not.
TEST(StretchReferenceTest, GenerationZeroReadsTheBitsOnEveryDraw) {
  const QRegion pieces = QRegion(0, 0, 70, 40) | QRegion(50, 20, 60, 90);
  IndexedCopy copy;
  for (int bpp : {8, 4}) {
    Picture picture(87, 61, bpp, bpp == 4 ? 16 : 256, 0);
    const Rect source{0, 0, 87, 61}, destination{1, 2, 131, 93};
    for (const QRegion* clip :
         {static_cast<const QRegion*>(nullptr), &pieces, static_cast<const QRegion*>(nullptr)}) {
      SCOPED_TRACE(testing::Message() << bpp << (clip ? ", clipped" : ""));
      picture.Fill(static_cast<uint32_t>(bpp) * 100 + (clip ? 1 : 2));
      QImage before(160, 120, QImage::Format_RGB32);
      before.fill(qRgb(9, 9, 9));
      QImage expected = Reference(before, picture, picture.indexes, source, destination, clip);
      QImage ours = before.copy();
      StretchOnto(ours, copy, picture.view, source, destination, clip);
      EXPECT_EQ(ours, expected);
    }
  }
}

}  // namespace
}  // namespace vm
