// "Whole map" and the steps beyond 25% in the real window (offscreen): the overview built
// under the Qt progress box, and every picture pixel shown where the conversion of positions
// puts it, through the Qt backend's own stretch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/state.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "maps/overview.h"
#include "overlay/overlays.h"
#include "platform/qt/qt_ui.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qt/qt_window_suite.h"
#include "tests/test_support.h"

namespace vm {
namespace {

constexpr int32_t MENU_BAR = 26;
constexpr int32_t BLOCK = 256;

// What the framebuffer shows at each map-area pixel, against the picture's blocks.
std::string CompareBlocks(const QImage& image, const test::TestPicture& p, int32_t width,
                          int32_t height) {
  return test::CompareShownBlocks(p, BLOCK, width, height, [&](int32_t x, int32_t y) {
    const QRgb c = image.pixel(x, y);
    return static_cast<Colour>(qRed(c)) | (static_cast<Colour>(qGreen(c)) << 8) |
           (static_cast<Colour>(qBlue(c)) << 16);
  });
}

TEST(QtOverviewTest, WholeMapAndTheStepsBeyondShowEachPicturePixelWhereItBelongs) {
  QtUi* ui = nullptr;
  test::TempStore* store = nullptr;
  test::OpenSuiteWindow(ui, store, MENU_BAR);
  setenv("XDG_CACHE_HOME", store->Path("cache").c_str(), 1);
  const test::TestPicture picture = test::BlockPicture(9000, 5000, 8, BLOCK);
  store->WriteBytes("big.bmp", test::EncodeBmp(picture));
  OpenPicture(u"\\big.bmp");
  ASSERT_EQ(g.mapLoaded.load(), 1);
  const Rect client = ui->GetClientRect();
  const int32_t width = client.right, height = client.bottom - MENU_BAR;

  MainWindowProc(WM_COMMAND, CMD_WHOLE_MAP, 0);
  test::Pump();
  EXPECT_GT(ViewReduction(), 1);
  EXPECT_EQ(g.mapView.scrollX.load(), 0);
  const float s = g.mapView.scale.load();
  EXPECT_LT(PictureToWindow(picture.width - 1, 0, s), width);
  EXPECT_LT(PictureToWindow(picture.height - 1, 0, s), height);
  EXPECT_EQ(CompareBlocks(ui->FramebufferCopy(), picture, width, height), "");

  MainWindowProc(WM_COMMAND, CMD_ZOOM_12, 0);
  test::Pump();
  ASSERT_EQ(g.mapView.scale.load(), 8.0f);
  g.mapView.scrollX.store(1237);
  g.mapView.scrollY.store(555);
  ClampScroll();
  ReadVisibleRows();
  RenderMapView();
  test::Pump();
  EXPECT_EQ(ViewReduction(), 8);
  EXPECT_EQ(CompareBlocks(ui->FramebufferCopy(), picture, width, height), "");

  CloseMapPicture();
  unsetenv("XDG_CACHE_HOME");
  test::CloseSuiteWindow(ui, store);
}

}  // namespace
}  // namespace vm
