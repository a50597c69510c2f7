// A map shown in the headless window for the tests of the stylus pick modes: the picture is
// opened through "New Map (BMP)" from a real file in the temporary store, and the helpers
// check that the map answers the arrow keys and the zoom again once a mode is over.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "maps/map_picture.h"
#include "resources/ids.h"
#include "core/state.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {

class PickModeTest : public MapWindowTest {
 protected:
  PickModeTest() {
    hui.CreateMenuBar(MENU_BAR_MAIN);
    // No ticker runs here: a stopped one makes a wait for a view that stays busy give up at
    // once, so that a lock that is never given back fails the test instead of hanging it.
    g.tickerStop.store(1);
  }

  // The "Load File" dialog answers with `path` typed in.
  void TypeInPicker(const std::u16string& path) {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

  // A picture opened with "New Map (BMP)": uncalibrated, with an empty definition.
  TestPicture ShowPicture(int32_t width = 2000, int32_t height = 1500, int bitCount = 8) {
    TestPicture p = MakePicture(width, height, bitCount);
    TypeInPicker(Put("pic.bmp", EncodeBmp(p)));
    hui.Command(CMD_NEW_MAP);
    EXPECT_EQ(g.mapLoaded.load(), 1);
    return p;
  }

  // Moves the view to a scroll and shows it there.
  void ScrollTo(int32_t x, int32_t y) {
    g.mapView.scrollX.store(x);
    g.mapView.scrollY.store(y);
    ClampScroll();
    ASSERT_EQ(ReadVisibleRows(), 1);
  }

  // The shown picture matches the model (everywhere, or outside the box of `radius` window
  // pixels around (skipX, skipY) where a mark may stand).
  std::string CompareShown(const TestPicture& p, int32_t skipX = -1000, int32_t skipY = -1000,
                           int32_t radius = 0) {
    const float s = g.mapView.scale.load();
    const int32_t sx = g.mapView.scrollX.load(), sy = g.mapView.scrollY.load();
    return CompareMapArea([&](int32_t x, int32_t y) {
      if (std::abs(x - skipX) <= radius && std::abs(y - skipY) <= radius) return hui.Pixel(x, y);
      return ExpectedPixel(p, s, sx, sy, x, y);
    });
  }

  // The view lock is free and the map answers: an arrow key scrolls by 50 picture pixels and
  // a zoom item rebuilds the view at its scale (and back to 100 %).
  void ExpectMapAnswers() {
    EXPECT_EQ(g.viewBusy.load(), 0);
    const int32_t before = g.mapView.scrollX.load();
    hui.Key(VK_RIGHT);
    EXPECT_EQ(g.mapView.scrollX.load(), before + 50) << "the arrow key was ignored";
    hui.Key(VK_LEFT);
    EXPECT_EQ(g.mapView.scrollX.load(), before);
    hui.Command(CMD_ZOOM_200);
    EXPECT_EQ(g.mapView.scale.load(), 0.5f) << "the zoom was dropped";
    EXPECT_EQ(ViewBitmapSize(), ViewFor(0.5f));
    hui.Command(CMD_ZOOM_100);
    EXPECT_EQ(ViewBitmapSize(), ViewFor(1.0f));
    EXPECT_EQ(g.mapLoaded.load(), 1);
    EXPECT_EQ(g.viewBusy.load(), 0);
  }
};

}  // namespace vm::test
