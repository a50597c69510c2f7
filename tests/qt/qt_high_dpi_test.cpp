// The real main window at a device pixel ratio of 2, or 1.5 (QT_SCALE_FACTOR, offscreen): at 100 %
// one picture pixel is one screen pixel, so a line one pixel wide in the picture is one screen
// pixel wide on the screen; the map area counts screen pixels; the pointer's positions are
// screen pixels too, so a wheel step keeps the picture pixel under it; the menu bar keeps its
// size on the desktop.
#include <gtest/gtest.h>

#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/state.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/qt/qt_ui.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"
#include "tests/qt/qt_map_suite.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"

namespace vm {
namespace {

using test::Pump;

// The device pixel ratio: 2 unless the build names another (the 1.5 of a desktop scaled by
// 150 %).
#ifndef VELLOMAP_TEST_RATIO
#define VELLOMAP_TEST_RATIO 2
#define QtHighDpiTest QtHighDpi2Test
#else
#define QtHighDpiTest QtHighDpi15Test
#endif
constexpr double RATIO = VELLOMAP_TEST_RATIO;
// Device pixels of `logical` device-independent ones.
int Device(int logical) { return static_cast<int>(std::lround(logical * RATIO)); }
constexpr int32_t PICTURE_WIDTH = 1200;
constexpr int32_t PICTURE_HEIGHT = 1400;
// The picture is index 0 but for a one-pixel column and a one-pixel row of index 1.
constexpr int32_t LINE_COLUMN = 101;
constexpr int32_t LINE_ROW = 51;
constexpr int MAP_HEIGHT = QtUi::DEFAULT_HEIGHT - QtUi::MENU_BAR_HEIGHT;  // device-independent

class QtHighDpiTest : public test::QtMapSuite {
 protected:
  static void SetUpTestSuite() {
    // A screen of 1200 by 1000 device-independent pixels, room for the default window.
    const std::string screen = test::UseOffscreenScreen(Device(1200), Device(1000));
    setenv("QT_SCALE_FACTOR", std::to_string(RATIO).c_str(), 1);
    OpenWindow();
    std::remove(screen.c_str());
    test::TestPicture picture = test::MakePicture(PICTURE_WIDTH, PICTURE_HEIGHT, 8);
    for (int32_t y = 0; y < PICTURE_HEIGHT; ++y)
      for (int32_t x = 0; x < PICTURE_WIDTH; ++x)
        picture.index[static_cast<size_t>(y) * PICTURE_WIDTH + x] =
            (x == LINE_COLUMN || y == LINE_ROW) ? 1 : 0;
    store_->WriteBytes("lines.bmp", test::EncodeBmp(picture));
  }
  static void TearDownTestSuite() { CloseWindow(); }
  static void Show(float scale, int32_t x, int32_t y) { ShowPicture(u"\\lines.bmp", scale, x, y); }
};

TEST_F(QtHighDpiTest, TheMapAreaCountsScreenPixels) {
  ASSERT_EQ(Window()->devicePixelRatioF(), RATIO);
  EXPECT_EQ(Window()->size(), QSize(QtUi::DEFAULT_WIDTH, QtUi::DEFAULT_HEIGHT));
  // The map area is twice as wide and high in window pixels; the strip the shell keeps for
  // the menu bar stays its own 26.
  EXPECT_EQ(ui_->GetClientRect(),
            (Rect{0, 0, Device(QtUi::DEFAULT_WIDTH), Device(MAP_HEIGHT) + QtUi::MENU_BAR_HEIGHT}));
  // The menu bar keeps its size on the desktop: twice as many screen pixels.
  QWidget* bar = ui_->MenuButton(MENU_BUTTON_PROG)->parentWidget();
  EXPECT_EQ(bar->geometry(), QRect(0, MAP_HEIGHT, QtUi::DEFAULT_WIDTH, QtUi::MENU_BAR_HEIGHT));
}

TEST_F(QtHighDpiTest, AtFullScaleAOnePixelLineIsOneScreenPixelWide) {
  Show(1.0f, 0, 0);
  const QImage screen = Window()->grab().toImage();
  ASSERT_EQ(screen.size(), QSize(Device(QtUi::DEFAULT_WIDTH), Device(QtUi::DEFAULT_HEIGHT)));
  const QRgb line = Rgb(test::PaletteColour(1));
  const QRgb ground = Rgb(test::PaletteColour(0));
  auto at = [&](int x, int y) { return screen.pixel(x, y) | 0xFF000000u; };
  // Screen pixel (x, y) shows picture pixel (x, y).
  for (int y : {0, 300, Device(MAP_HEIGHT) - 1}) {
    EXPECT_EQ(at(LINE_COLUMN, y), line) << "row " << y;
    EXPECT_EQ(at(LINE_COLUMN - 1, y), ground) << "row " << y;
    EXPECT_EQ(at(LINE_COLUMN + 1, y), ground) << "row " << y;
  }
  for (int x : {0, 500, Device(QtUi::DEFAULT_WIDTH) - 1}) {
    EXPECT_EQ(at(x, LINE_ROW), line) << "column " << x;
    EXPECT_EQ(at(x, LINE_ROW - 1), ground) << "column " << x;
    EXPECT_EQ(at(x, LINE_ROW + 1), ground) << "column " << x;
  }
}

TEST_F(QtHighDpiTest, AtDoubleScaleTheLineIsTwoScreenPixelsWide) {
  // 200 % from it: each picture pixel two screen pixels, the line at 2 x 101 and 2 x 101 + 1.
  Show(0.5f, 0, 0);
  const QImage screen = Window()->grab().toImage();
  const QRgb line = Rgb(test::PaletteColour(1));
  const QRgb ground = Rgb(test::PaletteColour(0));
  EXPECT_EQ(screen.pixel(2 * LINE_COLUMN - 1, 400) | 0xFF000000u, ground);
  EXPECT_EQ(screen.pixel(2 * LINE_COLUMN, 400) | 0xFF000000u, line);
  EXPECT_EQ(screen.pixel(2 * LINE_COLUMN + 1, 400) | 0xFF000000u, line);
  EXPECT_EQ(screen.pixel(2 * LINE_COLUMN + 2, 400) | 0xFF000000u, ground);
}

TEST_F(QtHighDpiTest, AWheelStepKeepsThePictureScreenPixelUnderThePointer) {
  Show(1.0f, 0, 0);
  // Qt's position (50, 60) is screen pixel (100, 120) at a ratio of 2, (75, 90) at 1.5: the
  // picture pixel there at 100 %.
  const int x = static_cast<int>(50 * RATIO), y = static_cast<int>(60 * RATIO);
  QWheelEvent event(QPointF(50, 60), QPointF(Window()->mapToGlobal(QPoint(50, 60))), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Window(), &event);
  Pump();
  ASSERT_EQ(g.mapView.scale.load(), 0.5f);
  EXPECT_EQ(g.mapView.scrollX.load(), x - x / 2);
  EXPECT_EQ(g.mapView.scrollY.load(), y - y / 2);
}

}  // namespace
}  // namespace vm
