// A suite of Qt tests on the real main window (qt_window_suite.h) that shows pictures of its
// temporary store as maps: opened the way a map opens, at a given scale and scroll.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/state.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/qt/qt_ui.h"
#include "platform/wide.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qt/qt_window_suite.h"
#include "tests/test_support.h"

namespace vm::test {

// Makes the offscreen platform show one screen of `width` by `height` pixels: a screen
// description written to a temporary file that the platform's options name. Before the
// application is made (OpenWindow), which reads the file; returns its path, to be removed
// then.
inline std::string UseOffscreenScreen(int width, int height) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string config =
      std::string(tmp ? tmp : "/tmp") + "/vellomap-screen-" + std::to_string(getpid()) + ".json";
  std::ofstream(config) << "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": "
                        << width << ", \"height\": " << height
                        << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  return config;
}

class QtMapSuite : public ::testing::Test {
 protected:
  static void OpenWindow() { OpenSuiteWindow(ui_, store_, QtUi::MENU_BAR_HEIGHT); }
  static void CloseWindow() {
    CloseMapPicture();
    CloseSuiteWindow(ui_, store_);
  }
  void TearDown() override {
    CloseMapPicture();
    g.mapView.scale.store(1.0f);
  }

  static QWidget* Window() { return ui_->MainWidget(); }

  // The store's picture `path` ("\name.bmp") opened as the map's picture, shown at `scale`
  // from the scroll (x, y).
  static void ShowPicture(const std::u16string& path, float scale, int32_t x, int32_t y) {
    WideCopy(g.currentBitmapPath, PATH_UNITS, path);
    g.mapView.scale.store(scale);
    g.mapView.scrollX.store(x);
    g.mapView.scrollY.store(y);
    ASSERT_EQ(OpenMapPicture(g.currentBitmapPath), 1);
    g.mapLoaded.store(1);
    ClampScroll();
    ASSERT_EQ(ReadVisibleRows(), 1);
    RenderMapView();
    Pump();
  }

  // The colour a window pixel shows for palette colour `c`.
  static QRgb Rgb(Colour c) { return qRgb(ColourRed(c), ColourGreen(c), ColourBlue(c)); }

  static inline QtUi* ui_ = nullptr;
  static inline TempStore* store_ = nullptr;
};

}  // namespace vm::test
