// Pictures written as BMP files for the map tests, the headless window they are shown in, and
// the window pixels a picture shown at a zoom and scroll must give, computed from the
// picture itself.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "navdata/map_placing.h"
#include "maps/map_picture.h"
#include "overlay/overlays.h"
#include "platform/headless/headless_ui.h"
#include "resources/templates.h"
#include "core/bytes.h"
#include "core/state.h"
#include "tests/test_support.h"

namespace vm::test {

inline constexpr int32_t WINDOW_WIDTH = 240;
inline constexpr int32_t WINDOW_HEIGHT = 294;
inline constexpr int32_t MENU_BAR = 26;
inline constexpr int32_t MAP_HEIGHT = WINDOW_HEIGHT - MENU_BAR;  // 268
inline constexpr Colour UNTOUCHED = 0xFFFFFF;  // the window's white, which no palette holds

// A palettized picture: one palette index per pixel, top row first.
struct TestPicture {
  int32_t width = 0;
  int32_t height = 0;
  int bitCount = 8;
  int colours = 256;  // palette entries in the file
  std::vector<uint8_t> index;

  uint8_t At(int32_t x, int32_t y) const { return index[static_cast<size_t>(y) * width + x]; }
};

// Palette entry i: red i, green 37 i, blue 255 - i. Never white, all distinct.
inline Colour PaletteColour(int i) {
  return static_cast<Colour>(i & 0xFF) | (static_cast<Colour>((i * 37) & 0xFF) << 8) |
         (static_cast<Colour>(255 - (i & 0xFF)) << 16);
}

// A picture whose indices vary along both axes, so that a shift by one pixel or one row shows.
inline TestPicture MakePicture(int32_t width, int32_t height, int bitCount, int colours = 0) {
  TestPicture p;
  p.width = width;
  p.height = height;
  p.bitCount = bitCount;
  p.colours = colours ? colours : (bitCount == 8 ? 256 : 16);
  p.index.resize(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      p.index[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 5) % p.colours);
  return p;
}

struct BmpOptions {
  uint32_t headerSize = 40;
  bool topDown = false;
  size_t gapBeforeRows = 0;   // bytes between the palette and the rows
  size_t bytesAfterRows = 0;  // bytes after the last row
  uint32_t statedImageSize = 0;
  bool writeColoursUsed = true;  // false: colours used 0 (the full palette is written)
};

inline uint32_t Stride(const TestPicture& p) {
  return ((static_cast<uint32_t>(p.bitCount) * p.width + 31) >> 5) * 4;
}

// The picture as a BMP file.
inline std::vector<uint8_t> EncodeBmp(const TestPicture& p, const BmpOptions& o = {}) {
  const uint32_t colours = o.writeColoursUsed ? p.colours : (p.bitCount == 8 ? 256 : 16);
  const uint32_t stride = Stride(p);
  const size_t paletteAt = 14 + o.headerSize;
  const size_t rowsAt = paletteAt + 4 * colours + o.gapBeforeRows;
  std::vector<uint8_t> b(rowsAt + static_cast<size_t>(stride) * p.height + o.bytesAfterRows, 0xA5);
  std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(rowsAt), 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLeU32(&b[2], static_cast<uint32_t>(b.size()));
  PutLeU32(&b[10], static_cast<uint32_t>(rowsAt));
  PutLeU32(&b[14], o.headerSize);
  PutLeS32(&b[18], p.width);
  PutLeS32(&b[22], o.topDown ? -p.height : p.height);
  PutLeU16(&b[26], 1);
  PutLeU16(&b[28], static_cast<uint16_t>(p.bitCount));
  PutLeU32(&b[34], o.statedImageSize);
  PutLeU32(&b[46], o.writeColoursUsed ? colours : 0);
  for (uint32_t i = 0; i < colours; ++i) {
    const Colour c = PaletteColour(static_cast<int>(i));
    b[paletteAt + 4 * i] = ColourBlue(c);
    b[paletteAt + 4 * i + 1] = ColourGreen(c);
    b[paletteAt + 4 * i + 2] = ColourRed(c);
  }
  for (int32_t y = 0; y < p.height; ++y) {
    const int32_t fileRow = o.topDown ? y : p.height - 1 - y;
    uint8_t* row = &b[rowsAt + static_cast<size_t>(fileRow) * stride];
    std::fill(row, row + stride, 0);  // padding 0, as writers do
    for (int32_t x = 0; x < p.width; ++x) {
      if (p.bitCount == 8)
        row[x] = p.At(x, y);
      else
        row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? p.At(x, y) << 4 : p.At(x, y));
    }
  }
  return b;
}

// The view bitmap's size for the 240 x 268 map area at `scale`.
inline PixelSize ViewFor(float scale) {
  int32_t w = static_cast<int32_t>(static_cast<float>(WINDOW_WIDTH) * scale);
  if (w % 8) w += 8 - w % 8;
  return {w, static_cast<int32_t>(static_cast<float>(MAP_HEIGHT) * scale)};
}

// The scroll the view may have: inside the picture, 0 when the view is larger.
inline int32_t Clamped(int32_t scroll, int32_t view, int32_t picture) {
  if (view > picture) return 0;
  return std::max(0, std::min(scroll, picture - view));
}

// What window pixel (x, y) of the map area shows: the nearest-neighbour stretch of the view
// onto the 240 x 268 area, the view starting at the scroll (a 16-colour picture at the even
// pixel at or left of it) and the band (palette entry 255 or 15) where the picture ends. An
// index beyond a short palette, the band's included, shows the palette's last colour.
inline Colour ExpectedPixel(const TestPicture& p, float scale, int32_t scrollX, int32_t scrollY,
                            int32_t x, int32_t y) {
  const PixelSize v = ViewFor(scale);
  const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x) * v.width / WINDOW_WIDTH);
  const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * v.height / MAP_HEIGHT);
  const int32_t startX = v.width < p.width ? (p.bitCount == 4 ? scrollX / 2 * 2 : scrollX) : 0;
  const int32_t startY = v.height < p.height ? scrollY : 0;
  const int32_t px = startX + sx, py = startY + sy;
  const int index = px >= p.width || py >= p.height ? (p.bitCount == 8 ? 255 : 15) : p.At(px, py);
  return PaletteColour(std::min(index, p.colours - 1));
}

// Blocks of `block` x `block` pixels (a power of two), each of one index: a reduction by up
// to the block's size keeps every block's colour, so that what a window pixel shows names
// the picture pixel it comes from.
inline TestPicture BlockPicture(int32_t width, int32_t height, int bitCount, int32_t block) {
  TestPicture p;
  p.width = width;
  p.height = height;
  p.bitCount = bitCount;
  p.colours = bitCount == 8 ? 256 : 16;
  p.index.resize(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      p.index[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(((x / block) * 3 + (y / block) * 7) % (p.colours - 1));
  return p;
}

// The first pixel of a map area of `width` by `height` window pixels (`pixel` gives what each
// shows) that does not show the block of a BlockPicture whose picture pixel the stylus's
// conversion gives for it, at the current zoom and scroll; a pixel within a window pixel of a
// block's edge is skipped (the picture must lie within a window pixel of where it belongs),
// and beyond the picture the band's colour shows. Then the other way, as the overlays place
// a picture pixel (PictureToWindow): every block's centre in view shows its block. Empty when
// all agree.
template <typename Pixel>
std::string CompareShownBlocks(const TestPicture& p, int32_t block, int32_t width,
                               int32_t height, Pixel pixel) {
  const float s = g.mapView.scale.load();
  const int32_t sx = g.mapView.scrollX.load(), sy = g.mapView.scrollY.load();
  const double margin = s + 1.0;
  int checked = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t px = static_cast<int32_t>(static_cast<float>(x) * s) + sx;
      const int32_t py = static_cast<int32_t>(static_cast<float>(y) * s) + sy;
      auto nearEdge = [&](int32_t v, int32_t size) {
        const int32_t in = v % block;
        return in < margin || block - in < margin || std::abs(v - size) < margin;
      };
      if (nearEdge(px, p.width) || nearEdge(py, p.height)) continue;
      const bool inside = px < p.width && py < p.height;
      const Colour want = PaletteColour(inside ? p.At(px, py) : (p.bitCount == 8 ? 255 : 15));
      ++checked;
      if (pixel(x, y) != want)
        return "window (" + std::to_string(x) + ", " + std::to_string(y) + ") picture (" +
               std::to_string(px) + ", " + std::to_string(py) + ")";
    }
  if (checked < width * height / 8) return "too few pixels away from the edges";
  for (int32_t by = block / 2; by < p.height; by += block)
    for (int32_t bx = block / 2; bx < p.width; bx += block) {
      const int32_t x = PictureToWindow(bx, sx, s), y = PictureToWindow(by, sy, s);
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      if (pixel(x, y) != PaletteColour(p.At(bx, by)))
        return "block centre (" + std::to_string(bx) + ", " + std::to_string(by) +
               ") not at window (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  return {};
}

// A north-up map of about 0.0001 degree per pixel east of 14 E, south of 50 N, with its
// reference points at the picture pixels (x[i], y[i]); the default suits a picture of 2000
// by 1500.
inline MapCalibration NorthUpCalibration(std::array<int32_t, 3> x = {50, 1550, 900},
                                         std::array<int32_t, 3> y = {50, 60, 1350}) {
  MapCalibration c;
  for (int i = 0; i < 3; ++i) {
    c.pixelX[i] = x[i];
    c.pixelY[i] = y[i];
    c.longitude[i] = 14.0f + 0.0001f * static_cast<float>(x[i]);
    c.latitude[i] = 50.0f - 0.0000643f * static_cast<float>(y[i]);
  }
  return c;
}

// The bytes of a definition file "\pic.map" naming "\pic.bmp" of 600 by 500, calibrated
// north up with points at (50, 50), (550, 60) and (300, 450).
inline std::vector<uint8_t> NorthUpPicDefinition() {
  MapDefinition d;
  d.calibration = NorthUpCalibration({50, 550, 300}, {50, 60, 450});
  WideCopy(d.mapFilePath, PATH_UNITS, u"\\pic.map");
  WideCopy(d.bitmapPath, PATH_UNITS, u"\\pic.bmp");
  d.bitmapWidth = 600;
  d.bitmapHeight = 500;
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(d, bytes.data());
  return bytes;
}

// Fresh shared state, a temporary store and a 240 x 294 headless window whose bottom 26
// pixels belong to the menu bar; the test thread is the user-interface thread.
class MapWindowTest : public ::testing::Test {
 protected:
  MapWindowTest() : hui(WINDOW_WIDTH, WINDOW_HEIGHT) {
    ResetSharedState();
    g.reservedBottom.store(MENU_BAR);
    g.statusBoxWidth.store(80);
    g.statusBoxHeight.store(15);
    hui.SetTemplateSource(&FindDialogTemplate,
                          [](int id) -> const std::vector<MenuButtonTemplate>* {
                            const std::vector<MenuButtonTemplate>& bar = MenuBarTemplate(id);
                            return bar.empty() ? nullptr : &bar;
                          });
    // Every map change places the navigation data, as from the program's window creation.
    PlaceNavigationDataOnEveryMap();
    SetUi(&hui);
  }
  ~MapWindowTest() override {
    CloseMapPicture();
    SetUi(nullptr);
    ResetSharedState();
  }

  // Writes `bytes` as store file `name`; returns its store path ("\name").
  std::u16string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    store.WriteBytes(name, bytes);
    return u"\\" + std::u16string(name.begin(), name.end());
  }

  // The first map-area pixel that differs from `expected`, as a failure message; empty when
  // all agree. Rows below the map area must stay untouched.
  template <typename Expected>
  std::string CompareMapArea(Expected expected) {
    for (int32_t y = 0; y < WINDOW_HEIGHT; ++y)
      for (int32_t x = 0; x < WINDOW_WIDTH; ++x) {
        const Colour want = y < MAP_HEIGHT ? expected(x, y) : UNTOUCHED;
        const Colour got = hui.Pixel(x, y);
        if (got != want) {
          char text[120];
          std::snprintf(text, sizeof text, "window (%d, %d): 0x%06X, expected 0x%06X", x, y, got,
                        want);
          return text;
        }
      }
    return {};
  }

  TempStore store;
  HeadlessUi hui;
};

}  // namespace vm::test
