// The map drawn on the Qt backend after every step of a walk of scrolls, each zoom, small and
// large moves in every direction and past every edge of the picture, against the full render
// of the same view worked out from the picture itself: window pixel (x, y) of the 480 x 614 map
// area shows the view pixel under its centre, the view starting at the scroll (a 16-colour
// picture at the even pixel at or left of it), the band (index 255 or 15) where the picture
// ends. One framebuffer and its kept copy serve the whole walk, as in the window, so a view
// whose rows were kept, moved in the ring or shown from the file's map, or a stretch that kept
// a stale conversion, shows as a wrong pixel. Bottom-up pictures are shown from the map where
// the view lies inside them; top-down ones are copied into the ring; a file the system will not
// map is read a row at a time; halfway through the walk the picture stops being mapped (or
// starts) and later goes back.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "maps/map_picture.h"
#include "platform/qt/drawing.h"
#include "platform/qt/framebuffer.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

constexpr int32_t WIDTH = 480, HEIGHT = 640, AREA_HEIGHT = HEIGHT - MENU_BAR;

struct PictureCase {
  const char* name;
  int bitCount;
  int32_t width, height;
  bool topDown;
  bool mapped;
};

const PictureCase kPictures[] = {
    // Larger than the view at every zoom (1920 x 2456 at 25 %).
    {"bottom_up_256", 8, 2400, 2600, false, true},
    {"top_down_256", 8, 2400, 2600, true, true},
    // 16 colours of odd width: the last byte of a row holds one pixel.
    {"bottom_up_16_odd", 4, 2401, 2600, false, true},
    {"read_256", 8, 2400, 2600, false, false},
    // Narrower and lower than the view at 25 % and 50 %: bands right and below.
    {"small_256", 8, 700, 500, false, true},
};
const float kScales[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};

class ScrollRender
    : public ::testing::TestWithParam<std::tuple<PictureCase, float>> {
 protected:
  TempStore store;
  HeadlessUi hui{WIDTH, HEIGHT};
  void SetUp() override {
    ResetSharedState();
    g.reservedBottom.store(MENU_BAR);
    SetUi(&hui);
  }
  void TearDown() override {
    CloseMapPicture();
    SetPictureMapping(true);
    SetUi(nullptr);
    ResetSharedState();
  }
};

// The first window pixel of the map area where `image` differs from the full render of the
// view at the current scroll, as a message; empty when every pixel agrees.
std::string FirstWrongPixel(const QImage& image, const TestPicture& p) {
  const PixelSize v = ViewBitmapSize();
  const int ppb = p.bitCount == 8 ? 1 : 2;
  const int32_t scrollX = g.mapView.scrollX.load(), scrollY = g.mapView.scrollY.load();
  const int32_t startX = v.width < p.width ? scrollX / ppb * ppb : 0;
  const int32_t startY = v.height < p.height ? scrollY : 0;
  const int band = p.bitCount == 8 ? 255 : 15;
  std::vector<int32_t> columns(WIDTH);
  for (int32_t x = 0; x < WIDTH; ++x)
    columns[x] = startX + static_cast<int32_t>((int64_t{2} * x + 1) * v.width - 1) / (2 * WIDTH);
  for (int32_t y = 0; y < AREA_HEIGHT; ++y) {
    const int32_t py =
        startY + static_cast<int32_t>(((int64_t{2} * y + 1) * v.height - 1) / (2 * AREA_HEIGHT));
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int32_t x = 0; x < WIDTH; ++x) {
      const int32_t px = columns[x];
      const int index = px < p.width && py < p.height ? p.At(px, py) : band;
      const Colour want = PaletteColour(std::min(index, p.colours - 1));
      const QRgb got = line[x];
      const Colour have = static_cast<Colour>(qRed(got)) | static_cast<Colour>(qGreen(got)) << 8 |
                          static_cast<Colour>(qBlue(got)) << 16;
      if (have != want)
        return "window pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
               std::to_string(have) + ", expected " + std::to_string(want) + " (picture pixel " +
               std::to_string(px) + ", " + std::to_string(py) + ")";
    }
  }
  return {};
}

TEST_P(ScrollRender, EveryStepDrawsWhatAFullRenderDraws) {
  const PictureCase& c = std::get<0>(GetParam());
  const float scale = std::get<1>(GetParam());
  SetPictureMapping(c.mapped);
  const TestPicture picture = MakePicture(c.width, c.height, c.bitCount);
  BmpOptions options;
  options.topDown = c.topDown;
  store.WriteBytes("walk.bmp", EncodeBmp(picture, options));
  // Dated back: a file written in the last few seconds is read whole on every redraw, which
  // would keep nothing from one step to the next.
  std::filesystem::last_write_time(
      store.Path("walk.bmp"), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  g.mapView.scale.store(scale);
  ASSERT_EQ(OpenMapPicture(u"\\walk.bmp"), 1);
  EXPECT_EQ(PictureMapped(), c.mapped);
  const PixelSize view = ViewBitmapSize();
  const int32_t w = c.width, h = c.height;
  // A small scroll: 4 window pixels; a step of one picture pixel; large: more than the view.
  const int32_t d = std::max(1, static_cast<int32_t>(4.0f * scale));
  const int32_t midX = w / 2 + 1, midY = h / 3;
  const std::vector<std::pair<int32_t, int32_t>> walk = {
      {midX, midY},
      {midX + d, midY},
      {midX, midY},
      {midX, midY + d},
      {midX, midY},
      {midX + d, midY + d},
      {midX - d, midY - d},
      {midX - d + 1, midY - d},
      {midX - d + 1, midY - d + 1},
      {midX - d + 1, midY - d + 1},
      {midX + 3 * d, midY - 2 * d},
      {midX + view.width + 8, midY - view.height - 1},
      {midX - view.width + 8, midY + view.height - 1},
      {0, 0},
      {d, d},
      {-5, -5},
      {w, h},
      {w - d, h - d},
      {w - view.width + 1, 0},
      {0, h - view.height + 1},
      {w / 2, h / 2},
      {w / 2 - (view.width - 8), h / 2 + (view.height - 1)},
  };
  Framebuffer framebuffer(QSize(WIDTH, HEIGHT));
  const Rect area{0, 0, WIDTH, AREA_HEIGHT};
  for (size_t k = 0; k < walk.size(); ++k) {
    // Halfway the picture stops being mapped (or starts), and later goes back: a view shown
    // from the map passes to rows held, and back.
    if (k == walk.size() / 2 || k == 3 * walk.size() / 4) SetPictureMapping(!PictureMapped());
    g.mapView.scrollX.store(walk[k].first);
    g.mapView.scrollY.store(walk[k].second);
    ClampScroll();
    ASSERT_EQ(ReadVisibleRows(), 1);
    {
      auto dc = MakeDeviceContext(framebuffer, nullptr);
      dc->SelectClipRegion(Region(area));
      ASSERT_TRUE(WithViewBitmap(
          [&](const BitmapView& v) { dc->StretchBitmap(v, Rect{0, 0, v.width, v.height}, area); }));
    }
    const QImage image = framebuffer.Copy();
    ASSERT_EQ(FirstWrongPixel(image, picture), "")
        << "step " << k << " to (" << walk[k].first << ", " << walk[k].second << "), scroll ("
        << g.mapView.scrollX.load() << ", " << g.mapView.scrollY.load() << ")";
    // Below the map area nothing is drawn.
    ASSERT_EQ(image.pixel(WIDTH / 2, AREA_HEIGHT + 5), qRgb(255, 255, 255)) << "step " << k;
  }
}

std::string RenderCaseName(const ::testing::TestParamInfo<std::tuple<PictureCase, float>>& info) {
  return std::string(std::get<0>(info.param).name) + "_at_" +
         std::to_string(static_cast<int>(100.0f / std::get<1>(info.param)));
}

INSTANTIATE_TEST_SUITE_P(Zooms, ScrollRender,
                         ::testing::Combine(::testing::ValuesIn(kPictures),
                                            ::testing::ValuesIn(kScales)),
                         RenderCaseName);

}  // namespace
}  // namespace vm::test

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
