// The headless backend's rasterizer, pixel by pixel, through real device contexts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/headless/headless_ui.h"
#include "platform/headless/raster.h"

namespace vm {
namespace {

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kRed = 0x0000FF;
constexpr Colour kYellow = 0x00FFFF;
constexpr Colour kBlue = 0xFF0000;

using Pixels = std::set<std::pair<int, int>>;

Pixels PixelsOf(HeadlessUi& hui, Colour colour) {
  Pixels out;
  for (int y = 0; y < hui.Height(); ++y)
    for (int x = 0; x < hui.Width(); ++x)
      if (hui.Pixel(x, y) == colour) out.insert({x, y});
  return out;
}

void Line(HeadlessUi& hui, int x1, int y1, int x2, int y2, Colour c, int16_t width) {
  hui.GetDC()->Polyline(x1, y1, x2, y2, c, width);
}

TEST(HeadlessRaster, StartsWhiteAndOutOfRangeIsMarked) {
  HeadlessUi hui(240, 294);
  EXPECT_EQ(hui.Width(), 240);
  EXPECT_EQ(hui.Height(), 294);
  EXPECT_EQ(hui.GetClientRect(), (Rect{0, 0, 240, 294}));
  EXPECT_EQ(PixelsOf(hui, kWhite).size(), 240u * 294u);
  EXPECT_EQ(hui.Pixel(240, 0), 0xFFFFFFFFu);
  EXPECT_EQ(hui.Pixel(0, -1), 0xFFFFFFFFu);
}

TEST(HeadlessRaster, ThinLinesHaveOnePixelPerStepAndBothEnds) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {{2, 3, 9, 6},   {9, 6, 2, 3},   {5, 5, 5, 5},  {0, 0, 30, 0},
                        {4, 20, 4, 2},  {1, 1, 20, 20}, {30, 2, 3, 17}, {10, 40, 13, 2}};
  for (const Case& c : cases) {
    for (int16_t width : {int16_t{0}, int16_t{1}}) {
      SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2
                                      << " width " << width);
      HeadlessUi hui(48, 48);
      Line(hui, c.x1, c.y1, c.x2, c.y2, kRed, width);
      Pixels p = PixelsOf(hui, kRed);
      int dx = c.x2 - c.x1, dy = c.y2 - c.y1;
      bool xMajor = std::abs(dx) >= std::abs(dy);
      EXPECT_EQ(p.size(), static_cast<size_t>(std::max(std::abs(dx), std::abs(dy)) + 1));
      EXPECT_TRUE(p.count({c.x1, c.y1}));
      EXPECT_TRUE(p.count({c.x2, c.y2}));
      std::set<int> steps;
      for (auto [x, y] : p) {
        steps.insert(xMajor ? x : y);
        // Each pixel is the nearest one to the ideal line on its column (or row).
        if (xMajor && dx != 0) {
          double ideal = c.y1 + double(x - c.x1) * dy / dx;
          EXPECT_LE(std::abs(y - ideal), 0.5) << x << "," << y;
        } else if (!xMajor) {
          double ideal = c.x1 + double(y - c.y1) * dx / dy;
          EXPECT_LE(std::abs(x - ideal), 0.5) << x << "," << y;
        }
      }
      EXPECT_EQ(steps.size(), p.size()) << "two pixels on one step";
    }
  }
}

TEST(HeadlessRaster, LineEndsDoNotDependOnTheirOrder) {
  HeadlessUi a(40, 40), b(40, 40);
  Line(a, 3, 7, 31, 18, kRed, 1);
  Line(b, 31, 18, 3, 7, kRed, 1);
  EXPECT_EQ(PixelsOf(a, kRed), PixelsOf(b, kRed));
}

TEST(HeadlessRaster, ThickLineCoversPenWidthAcrossAndRoundedEnds) {
  for (int16_t width : {int16_t{3}, int16_t{5}}) {
    SCOPED_TRACE(width);
    HeadlessUi hui(40, 30);
    Line(hui, 10, 15, 25, 15, kRed, width);
    const int half = width / 2;
    for (int x = 10; x <= 25; ++x)
      for (int y = 0; y < 30; ++y)
        EXPECT_EQ(hui.Pixel(x, y) == kRed, std::abs(y - 15) <= half) << x << "," << y;
    // Past each end point the pen reaches half its width on the axis, less off the axis.
    EXPECT_EQ(hui.Pixel(10 - half, 15), kRed);
    EXPECT_EQ(hui.Pixel(25 + half, 15), kRed);
    EXPECT_EQ(hui.Pixel(10 - half - 1, 15), kWhite);
    EXPECT_EQ(hui.Pixel(25 + half + 1, 15), kWhite);
    EXPECT_EQ(hui.Pixel(10 - half, 15 - half), width == 3 ? kRed : kWhite);
  }
}

TEST(HeadlessRaster, DiagonalThickLineIsWidePerpendicularToIt) {
  HeadlessUi hui(50, 50);
  Line(hui, 5, 5, 45, 45, kRed, 5);
  // Pixels within 2.5 of the 45-degree line: |x - y| / sqrt(2) <= 2.5, seven per column.
  int count = 0;
  for (int y = 0; y < 50; ++y) count += hui.Pixel(25, y) == kRed;
  EXPECT_EQ(count, 7);
  EXPECT_EQ(hui.Pixel(25, 22), kRed);
  EXPECT_EQ(hui.Pixel(25, 28), kRed);
  EXPECT_EQ(hui.Pixel(25, 21), kWhite);
}

TEST(HeadlessRaster, WidthFiveUnderWidthThreeGivesABorderedLine) {
  // The position cross: red width 5 under cyan or yellow width 3 on the same points.
  HeadlessUi hui(60, 60);
  const int X = 30, Y = 30;
  Line(hui, X - 10, Y, X + 10, Y, kRed, 5);
  Line(hui, X - 10, Y, X + 10, Y, kYellow, 3);
  for (int x = X - 10; x <= X + 10; ++x) {
    EXPECT_EQ(hui.Pixel(x, Y - 2), kRed);
    EXPECT_EQ(hui.Pixel(x, Y - 1), kYellow);
    EXPECT_EQ(hui.Pixel(x, Y), kYellow);
    EXPECT_EQ(hui.Pixel(x, Y + 1), kYellow);
    EXPECT_EQ(hui.Pixel(x, Y + 2), kRed);
    EXPECT_EQ(hui.Pixel(x, Y + 3), kWhite);
  }
  EXPECT_EQ(hui.Pixel(X + 11, Y), kYellow);
  EXPECT_EQ(hui.Pixel(X + 12, Y), kRed);
  EXPECT_EQ(hui.Pixel(X - 12, Y), kRed);
  // No yellow pixel shares an edge with the white background: the red border is closed.
  for (auto [x, y] : PixelsOf(hui, kYellow))
    for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}})
      EXPECT_NE(hui.Pixel(nx, ny), kWhite) << nx << "," << ny;
}

TEST(HeadlessRaster, LinesFarOutsideTheWindowAreClippedCheaply) {
  HeadlessUi hui(40, 40);
  Line(hui, -2000000000, 20, 2000000000, 20, kRed, 1);
  Line(hui, 20, -2000000000, 20, 2000000000, kBlue, 3);
  Line(hui, -1000000000, -1000000000, 1000000000, 1000000000, kYellow, 1);
  EXPECT_EQ(hui.Pixel(0, 20), kRed);
  EXPECT_EQ(hui.Pixel(39, 20), kRed);
  EXPECT_EQ(hui.Pixel(19, 0), kBlue);
  EXPECT_EQ(hui.Pixel(21, 39), kBlue);
  EXPECT_EQ(hui.Pixel(7, 7), kYellow);
  EXPECT_EQ(hui.Pixel(38, 38), kYellow);
}

TEST(HeadlessRaster, CircleOfRadiusThreeIsAnUnfilledRingInsideItsBox) {
  HeadlessUi hui(24, 24);
  hui.GetDC()->Ellipse({7, 7, 13, 13}, kRed, 1);  // centre (10, 10), radius 3
  Pixels ring = PixelsOf(hui, kRed);
  EXPECT_EQ(ring.size(), 16u);  // four on each side: rows 7 and 12 span 8..11, columns too
  // The box is half-open: the ring spans 7..12 on both axes, touching each side.
  std::set<int> xs, ys;
  for (auto [x, y] : ring) xs.insert(x), ys.insert(y);
  EXPECT_EQ(*xs.begin(), 7);
  EXPECT_EQ(*xs.rbegin(), 12);
  EXPECT_EQ(*ys.begin(), 7);
  EXPECT_EQ(*ys.rbegin(), 12);
  // Not filled, and the corners of the box are not part of a circle.
  for (int y = 9; y <= 10; ++y)
    for (int x = 9; x <= 10; ++x) EXPECT_EQ(hui.Pixel(x, y), kWhite);
  EXPECT_EQ(hui.Pixel(7, 7), kWhite);
  EXPECT_EQ(hui.Pixel(12, 12), kWhite);
  // Symmetric about the box centre, and closed: every ring pixel has two ring neighbours.
  for (auto [x, y] : ring) {
    EXPECT_TRUE(ring.count({19 - x, y}) && ring.count({x, 19 - y})) << x << "," << y;
    int neighbours = 0;
    for (int ny = y - 1; ny <= y + 1; ++ny)
      for (int nx = x - 1; nx <= x + 1; ++nx)
        neighbours += (nx != x || ny != y) && ring.count({nx, ny});
    EXPECT_GE(neighbours, 2) << x << "," << y;
  }
}

TEST(HeadlessRaster, WideCircleOutlineHasThePenWidth) {
  // The reference-point mark: radius 14, width 3, centred on (30, 30).
  HeadlessUi hui(60, 60);
  hui.GetDC()->Ellipse({16, 16, 44, 44}, kRed, 3);
  int row = 0, column = 0;
  for (int x = 0; x < 60; ++x) row += hui.Pixel(x, 30) == kRed;
  for (int y = 0; y < 60; ++y) column += hui.Pixel(30, y) == kRed;
  EXPECT_EQ(row, 6);  // three on each side
  EXPECT_EQ(column, 6);
  EXPECT_EQ(hui.Pixel(16, 30), kRed);
  EXPECT_EQ(hui.Pixel(18, 30), kRed);
  EXPECT_EQ(hui.Pixel(19, 30), kWhite);
  EXPECT_EQ(hui.Pixel(15, 30), kWhite);
  EXPECT_EQ(hui.Pixel(30, 30), kWhite);
}

TEST(HeadlessRaster, FillRectIsHalfOpen) {
  HeadlessUi hui(20, 20);
  hui.GetDC()->FillRect({2, 3, 5, 7}, kBlue);
  Pixels p = PixelsOf(hui, kBlue);
  EXPECT_EQ(p.size(), 12u);
  EXPECT_TRUE(p.count({2, 3}));
  EXPECT_TRUE(p.count({4, 6}));
  EXPECT_FALSE(p.count({5, 6}));
  EXPECT_FALSE(p.count({4, 7}));
}

TEST(HeadlessRaster, ClipRegionWithBothCornerBoxesRemoved) {
  // The map area of a 240 x 294 window with 26 pixels reserved at the bottom, the status box
  // (80 x 15) and the direction-arrow box (35 x 35) taken out, as the overlays clip.
  HeadlessUi hui(240, 294);
  const int right = 240, bottom = 268;
  Region r({81, 0, right, bottom});
  r.Union({0, 0, right, bottom - 15});
  r.Xor({right - 35, bottom - 35, right, bottom});
  auto dc = hui.GetDC();
  dc->SelectClipRegion(r);
  dc->FillRect({-10, -10, 300, 300}, kRed);
  for (int y = 0; y < 294; ++y)
    for (int x = 0; x < 240; ++x) {
      bool status = x < 81 && y >= bottom - 15 && y < bottom;
      bool arrow = x >= right - 35 && y >= bottom - 35 && y < bottom;
      bool painted = y < bottom && !status && !arrow;
      ASSERT_EQ(hui.Pixel(x, y), painted ? kRed : kWhite) << x << "," << y;
    }
  // Lines and circles are clipped by the same region.
  dc->Polyline(0, 260, 239, 260, kBlue, 1);
  EXPECT_EQ(hui.Pixel(80, 260), kWhite);
  EXPECT_EQ(hui.Pixel(81, 260), kBlue);
  EXPECT_EQ(hui.Pixel(204, 260), kBlue);
  EXPECT_EQ(hui.Pixel(205, 260), kWhite);
}

TEST(HeadlessRaster, EachContextStartsUnclipped) {
  HeadlessUi hui(20, 20);
  {
    auto dc = hui.GetDC();
    dc->SelectClipRegion(Region({0, 0, 5, 5}));
    dc->FillRect({0, 0, 20, 20}, kRed);
  }
  hui.GetDC()->FillRect({10, 10, 12, 12}, kBlue);
  EXPECT_EQ(hui.Pixel(6, 6), kWhite);
  EXPECT_EQ(hui.Pixel(11, 11), kBlue);
  EXPECT_EQ(hui.Presents(), 2);
}

// ---- bitmaps ----

std::vector<uint8_t> GreyPalette(int count) {
  std::vector<uint8_t> p;
  for (int i = 0; i < count; ++i) p.insert(p.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  return p;
}
Colour Grey(int i) { return static_cast<Colour>(i) * 0x010101u; }

TEST(HeadlessRaster, PaletteEntriesAreBlueGreenRed) {
  const uint8_t palette[] = {0x10, 0x20, 0x30, 0x99, 0xAA, 0xBB, 0xCC, 0x00};
  BitmapView b;
  b.palette = palette;
  b.paletteCount = 2;
  EXPECT_EQ(PaletteColour(b, 0), 0x102030u);  // red 0x30, green 0x20, blue 0x10
  EXPECT_EQ(PaletteColour(b, 1), 0xAABBCCu);
  EXPECT_EQ(PaletteColour(b, 2), 0x000000u);  // beyond the palette: black
  EXPECT_EQ(PaletteColour(b, -1), 0x000000u);
}

TEST(HeadlessRaster, SixtyFourPixelViewStretchedOverTwoHundredFortyPixels) {
  // The view bitmap at 400%: 64 pixels wide (60 rounded up) onto a 240-pixel window, a
  // factor of 3.75. Two rows, stored bottom first: the top picture row holds 0..63, the
  // bottom row 100..163.
  const int w = 64, h = 2;
  std::vector<uint8_t> bits(static_cast<size_t>(w) * h);
  for (int x = 0; x < w; ++x) {
    bits[static_cast<size_t>(1) * w + x] = static_cast<uint8_t>(x);  // stored row 1 = top
    bits[x] = static_cast<uint8_t>(100 + x);                        // stored row 0 = bottom
  }
  std::vector<uint8_t> palette = GreyPalette(256);
  BitmapView b{w, h, 8, bits.data(), static_cast<size_t>(w), palette.data(), 256};
  HeadlessUi hui(240, 294);
  hui.GetDC()->StretchBitmap(b, {0, 0, w, h}, {0, 0, 240, 268});
  // Each source column covers 3 or 4 window pixels, in order, none skipped.
  std::vector<int> span(w, 0);
  int last = -1;
  for (int x = 0; x < 240; ++x) {
    Colour c = hui.Pixel(x, 0);
    int index = static_cast<int>(c & 0xFF);
    ASSERT_EQ(c, Grey(index));
    ASSERT_GE(index, last);
    ASSERT_LE(index, last + 1);
    last = index;
    ++span[static_cast<size_t>(index)];
    EXPECT_EQ(hui.Pixel(x, 267), Grey(100 + index)) << "bottom window row, bottom picture row";
  }
  EXPECT_EQ(last, 63);
  int threes = 0;
  for (int s : span) {
    EXPECT_TRUE(s == 3 || s == 4) << s;
    threes += s == 3;
  }
  EXPECT_EQ(threes, 16);  // 48 columns of 4 and 16 of 3 make 240
  EXPECT_EQ(hui.Pixel(3, 0), Grey(0));
  EXPECT_EQ(hui.Pixel(4, 0), Grey(1));
  EXPECT_EQ(hui.Pixel(0, 133), Grey(0));    // 133 * 2 / 268 = 0: top picture row
  EXPECT_EQ(hui.Pixel(0, 134), Grey(100));  // 134 * 2 / 268 = 1: bottom picture row
  EXPECT_EQ(hui.Pixel(0, 268), kWhite);     // below the destination
}

TEST(HeadlessRaster, FourBitBitmapWithOddWidth) {
  // 5 pixels wide, 4 bits: 3 bytes of pixels padded to a stride of 4. High nibble first.
  // Picture (top row first): 1 2 3 4 5 / 6 7 8 9 10. The padding nibble is 15, beyond the
  // palette of 11 entries, and must never be read.
  const uint8_t bits[] = {
      0x67, 0x89, 0xAF, 0xFF,  // stored row 0: the bottom picture row
      0x12, 0x34, 0x5F, 0xFF,  // stored row 1: the top picture row
  };
  std::vector<uint8_t> palette = GreyPalette(11);
  for (int i = 0; i < 11; ++i) palette[static_cast<size_t>(i) * 4] = 0x40;  // blue 0x40
  BitmapView b{5, 2, 4, bits, 4, palette.data(), 11};
  HeadlessUi hui(10, 4);
  hui.GetDC()->StretchBitmap(b, {0, 0, 6, 2}, {0, 0, 6, 2});  // one column past the picture
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(hui.Pixel(x, 0), 0x400000u | Grey(1 + x) % 0x10000u) << x;
    EXPECT_EQ(hui.Pixel(x, 1), 0x400000u | Grey(6 + x) % 0x10000u) << x;
  }
  EXPECT_EQ(hui.Pixel(5, 0), kWhite);  // outside the picture: left as it was
  EXPECT_EQ(hui.Pixel(5, 1), kWhite);
}

TEST(HeadlessRaster, SourceRowsCountFromTheTopAndBadIndicesAreBlack) {
  // Four rows stored bottom first: stored row k holds index k for every pixel.
  const uint8_t bits[] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
  std::vector<uint8_t> palette = GreyPalette(3);  // index 3 is beyond it
  BitmapView b{4, 4, 8, bits, 4, palette.data(), 3};
  HeadlessUi hui(8, 8);
  auto dc = hui.GetDC();
  dc->StretchBitmap(b, {0, 1, 4, 2}, {0, 0, 4, 1});  // picture row 1 from the top = stored 2
  dc->StretchBitmap(b, {0, 0, 4, 1}, {0, 1, 4, 2});  // the top picture row = stored 3
  EXPECT_EQ(hui.Pixel(0, 0), Grey(2));
  EXPECT_EQ(hui.Pixel(0, 1), 0x000000u);
}

TEST(HeadlessRaster, InvalidBitmapsDrawNothing) {
  const uint8_t bits[] = {1, 1, 1, 1};
  std::vector<uint8_t> palette = GreyPalette(2);
  HeadlessUi hui(8, 8);
  auto dc = hui.GetDC();
  BitmapView shortStride{4, 1, 8, bits, 3, palette.data(), 2};
  BitmapView badDepth{4, 1, 24, bits, 4, palette.data(), 2};
  BitmapView noBits{4, 1, 8, nullptr, 4, palette.data(), 2};
  for (const BitmapView& b : {shortStride, badDepth, noBits})
    dc->StretchBitmap(b, {0, 0, 4, 1}, {0, 0, 8, 8});
  BitmapView good{4, 1, 8, bits, 4, palette.data(), 2};
  dc->StretchBitmap(good, {0, 0, 0, 1}, {0, 0, 8, 8});  // empty source
  dc->StretchBitmap(good, {0, 0, 4, 1}, {8, 8, 0, 0});  // reversed destination
  EXPECT_EQ(PixelsOf(hui, kWhite).size(), 64u);
}

// ---- text ----

TEST(HeadlessRaster, TextFillsItsCellsAndClipsToTheRectangle) {
  HeadlessUi hui(60, 40);
  hui.GetDC()->DrawText(u"1.", {20, 20, 40, 40}, kRed, kYellow, DeviceContext::TextAlign::Left);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      bool cell = x >= 20 && x < 32 && y >= 20 && y < 28;
      Colour c = hui.Pixel(x, y);
      if (cell)
        EXPECT_TRUE(c == kRed || c == kYellow) << x << "," << y;
      else
        EXPECT_EQ(c, kWhite) << x << "," << y;
    }
  // '1' is the middle column 0x7F of its cell: seven rows of text colour at x = 22.
  for (int y = 20; y < 27; ++y) EXPECT_EQ(hui.Pixel(22, y), kRed);
  EXPECT_EQ(hui.Pixel(22, 27), kYellow);
  EXPECT_GT(PixelsOf(hui, kRed).size(), 10u);

  HeadlessUi small(60, 40);
  small.GetDC()->DrawText(u"AAAA", {0, 0, 10, 5}, kRed, kYellow, DeviceContext::TextAlign::Left);
  for (auto [x, y] : PixelsOf(small, kRed)) EXPECT_TRUE(x < 10 && y < 5) << x << "," << y;
  for (auto [x, y] : PixelsOf(small, kYellow)) EXPECT_TRUE(x < 10 && y < 5) << x << "," << y;
  EXPECT_EQ(small.Pixel(6, 1), kRed);  // the second 'A' starts at 6
}

TEST(HeadlessRaster, TextAlignmentAndUnknownCharacters) {
  struct Case {
    DeviceContext::TextAlign align;
    int left;  // first column of the one-character cell
  };
  for (Case c : {Case{DeviceContext::TextAlign::Left, 10}, Case{DeviceContext::TextAlign::Centre, 57},
                 Case{DeviceContext::TextAlign::Right, 104}}) {
    HeadlessUi hui(120, 20);
    const char16_t text[] = {0x4E2D, 0};  // no glyph: a hollow box
    hui.GetDC()->DrawText(text, {10, 2, 110, 18}, kRed, kYellow, c.align);
    for (int y = 2; y < 9; ++y) {
      EXPECT_EQ(hui.Pixel(c.left, y), kRed) << c.left;
      EXPECT_EQ(hui.Pixel(c.left + 4, y), kRed);
    }
    EXPECT_EQ(hui.Pixel(c.left + 2, 5), kYellow);
    EXPECT_EQ(hui.Pixel(c.left - 1, 5), kWhite);
    EXPECT_EQ(hui.Pixel(c.left + 6, 5), kWhite);
  }
}

TEST(HeadlessRaster, TextIsClippedByTheRegionToo) {
  HeadlessUi hui(40, 20);
  auto dc = hui.GetDC();
  dc->SelectClipRegion(Region({0, 0, 9, 20}));
  dc->DrawText(u"HH", {0, 0, 40, 20}, kRed, kYellow, DeviceContext::TextAlign::Left);
  EXPECT_EQ(hui.Pixel(0, 3), kRed);
  EXPECT_EQ(hui.Pixel(10, 3), kWhite);  // the second 'H' is outside the region
  EXPECT_EQ(hui.Pixel(9, 0), kWhite);
}

// A region replayed step by step: a map area less a corner, then cut to a picture.
TEST(HeadlessRaster, RegionsReplayUnionExclusiveOrAndIntersection) {
  Region r({0, 0, 100, 100});
  r.Union({100, 0, 120, 10});
  r.Xor({80, 80, 100, 100});
  r.Intersect({0, 0, 90, 90});
  struct Point {
    int32_t x, y;
    bool in;
  };
  const Point points[] = {{0, 0, true},    {89, 79, true},   {85, 85, false}, {89, 89, false},
                          {95, 50, false}, {110, 5, false},  {50, 89, true},  {50, 90, false}};
  for (const Point& p : points) EXPECT_EQ(r.Contains(p.x, p.y), p.in) << p.x << "," << p.y;
}

TEST(HeadlessRaster, DrawCallsAreLoggedWithTheirClip) {
  HeadlessUi hui(40, 40);
  auto dc = hui.GetDC();
  dc->Polyline(1, 2, 3, 4, kRed, 5);
  Region r({0, 0, 10, 10});
  r.Xor({5, 5, 10, 10});
  dc->SelectClipRegion(r);
  dc->Ellipse({7, 7, 13, 13}, kBlue, 2);
  dc->DrawText(u"x", {0, 0, 9, 9}, kRed, kYellow, DeviceContext::TextAlign::Right);
  std::vector<DrawCall> calls = hui.DrawCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, DrawCall::Kind::Polyline);
  EXPECT_EQ((std::vector<int>{calls[0].x1, calls[0].y1, calls[0].x2, calls[0].y2, calls[0].width}),
            (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(calls[0].clip.has_value());
  EXPECT_EQ(calls[1].kind, DrawCall::Kind::Ellipse);
  EXPECT_EQ(calls[1].rect, (Rect{7, 7, 13, 13}));
  ASSERT_TRUE(calls[1].clip.has_value());
  EXPECT_EQ(calls[1].clip->steps().size(), 2u);
  EXPECT_EQ(calls[2].text, u"x");
  EXPECT_EQ(calls[2].background, kYellow);
  hui.ClearDrawCalls();
  EXPECT_TRUE(hui.DrawCalls().empty());
}

TEST(HeadlessRaster, ResizeKeepsPixelsAndSavePngWritesAFile) {
  HeadlessUi hui(10, 10);
  hui.GetDC()->FillRect({0, 0, 10, 10}, kBlue);
  hui.Resize(12, 8);
  EXPECT_EQ(hui.GetClientRect(), (Rect{0, 0, 12, 8}));
  EXPECT_EQ(hui.Pixel(9, 7), kBlue);
  EXPECT_EQ(hui.Pixel(11, 0), kWhite);
  std::string path = testing::TempDir() + "headless_raster_test.png";
  ASSERT_TRUE(hui.SavePng(path));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char head[8] = {};
  EXPECT_EQ(std::fread(head, 1, 8, f), 8u);
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ(head[2], 'N');
  EXPECT_FALSE(hui.SavePng("/nonexistent-dir/x.png"));
}

}  // namespace
}  // namespace vm
