// Tools > "Export georeference..." on a calibrated map of the headless window: the VRT read
// back through GDAL carries the three reference points and a 7 x 7 grid whose positions are
// the program's own PixelToPosition; gdalwarp of the VRT lands the reference points within one
// pixel of where the program has them; the world file's fit places them within the residual
// the box states.
#include "import/georef_export.h"

#include <gdal.h>
#include <gdal_alg.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/state.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "maps/map_picture.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

void RunTool(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

class GeorefExportTest : public MapWindowTest {
 protected:
  GeorefExportTest() { hui.CreateMenuBar(MENU_BAR_MAIN); }

  // "Load MAP" of "pic.map", calibrated north up, naming "pic.bmp" of 600 by 500.
  void ShowCalibratedMap() {
    Put("pic.bmp", EncodeBmp(picture));
    Put("pic.map", NorthUpPicDefinition());
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, u"\\pic.map");
      h.PressButton(dialog, IDC_LOAD_OK);
    });
    hui.Command(CMD_LOAD_MAP);
    ASSERT_EQ(g.mapCalibrated.load(), 1);
  }

  const TestPicture picture = MakePicture(600, 500, 8);
};

TEST_F(GeorefExportTest, TheVrtsControlPointsAreThePrograms) {
  ShowCalibratedMap();
  EXPECT_EQ(hui.MenuEnabled(CMD_GEOREF_EXPORT), std::optional<bool>(true));
  hui.ClearMessageBoxes();
  hui.Command(CMD_GEOREF_EXPORT);
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_EQ(hui.MessageBoxes()[0].caption, GEOREF_EXPORT_CAPTION);
  EXPECT_NE(hui.MessageBoxes()[0].text.find(u"with 52 control points"), std::u16string::npos);
  const MapCalibration c = g.mapDefinition.calibration;

  GDALAllRegister();
  GDALDatasetH vrt = GDALOpen(store.Path("pic.vrt").c_str(), GA_ReadOnly);
  ASSERT_NE(vrt, nullptr);
  EXPECT_EQ(GDALGetRasterXSize(vrt), 600);
  ASSERT_EQ(GDALGetGCPCount(vrt), 3 + EXPORT_GRID_POINTS * EXPORT_GRID_POINTS);
  const GDAL_GCP* gcps = GDALGetGCPs(vrt);
  for (int i = 0; i < GDALGetGCPCount(vrt); ++i) {
    const int32_t x = static_cast<int32_t>(gcps[i].dfGCPPixel - 0.5);
    const int32_t y = static_cast<int32_t>(gcps[i].dfGCPLine - 0.5);
    EXPECT_EQ(gcps[i].dfGCPPixel, x + 0.5);
    float lon = 0, lat = 0;
    PixelToPosition(c, lon, lat, x, y);
    EXPECT_NEAR(gcps[i].dfGCPX, lon, 1e-7) << i;
    EXPECT_NEAR(gcps[i].dfGCPY, lat, 1e-7) << i;
    if (i < 3) {
      EXPECT_EQ(x, c.pixelX[i]);
      EXPECT_EQ(y, c.pixelY[i]);
    }
  }
  // The palette comes along: pixel values read through the VRT show the picture's colours.
  GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(vrt, 1));
  ASSERT_NE(table, nullptr);
  const GDALColorEntry* e = GDALGetColorEntry(table, 200);
  EXPECT_EQ(Colour(e->c1) | Colour(e->c2) << 8 | Colour(e->c3) << 16, PaletteColour(200));
  GDALClose(vrt);

  // gdalwarp with a thin-plate spline through the points: each reference point's position
  // lands on the picture's pixel there, or a neighbour of it.
  RunTool("gdalwarp -q -tps -r near -t_srs EPSG:4326 " + store.Path("pic.vrt") + " " +
          store.Path("warped.tif"));
  GDALDatasetH warped = GDALOpen(store.Path("warped.tif").c_str(), GA_ReadOnly);
  ASSERT_NE(warped, nullptr);
  double t[6];
  ASSERT_EQ(GDALGetGeoTransform(warped, t), CE_None);
  for (int k = 0; k < 3; ++k) {
    const double u = (c.longitude[k] - t[0]) / t[1], v = (c.latitude[k] - t[3]) / t[5];
    uint8_t value = 0;
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(warped, 1), GF_Read, int(u), int(v), 1, 1, &value, 1,
                           1, GDT_Byte, 0, 0),
              CE_None);
    bool near = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        near = near ||
               picture.index[size_t(c.pixelY[k] + dy) * 600 + size_t(c.pixelX[k] + dx)] == value;
    EXPECT_TRUE(near) << "reference point " << k + 1;
  }
  GDALClose(warped);
}

TEST_F(GeorefExportTest, TheWorldFileFitsWithinItsStatedResidual) {
  ShowCalibratedMap();
  const GeorefExport made =
      ExportGeoreference(g.mapDefinition.calibration, store.Path("pic.bmp"), 600, 500);
  ASSERT_TRUE(made.ok()) << WideToUtf8(made.problem);
  EXPECT_EQ(made.worldFile, store.Path("pic.bpw"));
  EXPECT_LT(made.worldFileResidualPixels, 2.0);
  // GDAL opens the BMP with the world file beside it.
  GDALAllRegister();
  GDALDatasetH bmp = GDALOpen(store.Path("pic.bmp").c_str(), GA_ReadOnly);
  ASSERT_NE(bmp, nullptr);
  double t[6];
  ASSERT_EQ(GDALGetGeoTransform(bmp, t), CE_None);
  GDALClose(bmp);
  const MapCalibration c = g.mapDefinition.calibration;
  for (int k = 0; k < 3; ++k) {
    const double x = c.pixelX[k] + 0.5, y = c.pixelY[k] + 0.5;
    const float lon = static_cast<float>(t[0] + t[1] * x + t[2] * y);
    const float lat = static_cast<float>(t[3] + t[4] * x + t[5] * y);
    int32_t px = 0, py = 0;
    PositionToPixel(c, lon, lat, px, py);
    EXPECT_LE(std::hypot(px - c.pixelX[k], py - c.pixelY[k]), made.worldFileResidualPixels + 1.0)
        << "reference point " << k + 1;
  }
}

TEST_F(GeorefExportTest, NothingForAMapNotCalibrated) {
  Put("pic.bmp", EncodeBmp(picture));
  hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
    h.TypeText(dialog, IDC_LOAD_PATH, u"\\pic.bmp");
    h.PressButton(dialog, IDC_LOAD_OK);
  });
  hui.Command(CMD_NEW_MAP);
  ASSERT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(hui.MenuEnabled(CMD_GEOREF_EXPORT), std::optional<bool>(false));
  hui.Command(CMD_GEOREF_EXPORT);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_FALSE(store.Exists("pic.vrt"));
  EXPECT_FALSE(store.Exists("pic.bpw"));
}

}  // namespace
}  // namespace vm::test
