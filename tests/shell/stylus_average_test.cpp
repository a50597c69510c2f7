// "Gps Calibrate" with "Average 10 s" chosen, over an NMEA receiver simulated on a
// pseudo-terminal whose fixes carry errors of a known spread: the tap collects the fixes
// under a progress box, the mean is stored at the tapped pixel, and the figures of the
// completed calibration state the point's own uncertainty.
#include <gtest/gtest.h>

#include <string>

#include "core/records.h"
#include "core/state.h"
#include "geo/geodesic.h"
#include "maps/map_picture.h"
#include "resources/ids.h"
#include "settings/average_settings.h"
#include "tests/gps/gps_link_fixture.h"
#include "tests/maps/map_test_support.h"

namespace vm {
namespace {

class AveragedCalibrationTest : public test::GpsLinkTest {
 protected:
  AveragedCalibrationTest() {
    g.reservedBottom.store(test::MENU_BAR);
    g.mapView.scale.store(1.0f);
  }
  ~AveragedCalibrationTest() override {
    gpsAverageChoice.store(0);
    CloseMapPicture();
  }
};

TEST_F(AveragedCalibrationTest, TheThirdPointIsTheMeanOfTenSecondsOfFixes) {
  sim::Options o;
  o.position = {47.3, 12.8};
  o.positionNoise = 3.0;
  o.rate = 10.0;
  o.baud = 115200;
  UseSettings(0, test::NMEA, 7);
  StartSimulator(o);
  ASSERT_TRUE(test::ConnectAndAwaitParser());
  const test::TestPicture p = test::MakePicture(1200, 900, 8);
  store.WriteBytes("pic.bmp", test::EncodeBmp(p));
  hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
    h.TypeText(dialog, IDC_LOAD_PATH, u"\\pic.bmp");
    h.PressButton(dialog, IDC_LOAD_OK);
  });
  hui.Command(CMD_NEW_MAP);
  ASSERT_EQ(g.mapLoaded.load(), 1);
  // Points 1 and 2 typed before, in a named definition.
  MapDefinition d = g.mapDefinition;
  WideCopy(d.mapFilePath, PATH_UNITS, u"\\pic.map");
  d.calibration.pixelX[0] = 0;
  d.calibration.pixelY[0] = 0;
  d.calibration.latitude[0] = 47.31f;
  d.calibration.longitude[0] = 12.78f;
  d.calibration.pixelX[1] = 1100;
  d.calibration.pixelY[1] = 0;
  d.calibration.latitude[1] = 47.31f;
  d.calibration.longitude[1] = 12.82f;
  g.mapDefinition = d;

  gpsAverageChoice.store(1);  // "Average 10 s"
  hui.Command(CMD_GPS_POINT_3);
  ASSERT_EQ(g.pendingCalibrationPoint.load(), 3);
  hui.QueueMessageBoxAnswer(IDOK);
  hui.StylusDown(500, 600);
  hui.StylusUp(500, 600);
  GpsDisconnect();

  const std::vector<HeadlessUi::ProgressRecord> progress = hui.ProgressBoxes();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].caption, u"Gps Calibrate");
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
  const MapCalibration& c = g.mapDefinition.calibration;
  EXPECT_EQ(c.pixelX[2], 500);
  // Some 100 fixes of 3 m error each way: their mean within a metre and a half.
  EXPECT_LT(GeodesicDistance(c.latitude[2], c.longitude[2], 47.3f, 12.8f), 1.5);
  const std::vector<uint8_t> written = store.ReadBytes("pic.map");
  ASSERT_EQ(written.size(), MAP_DEFINITION_SIZE);
  EXPECT_EQ(DecodeMapDefinition(written.data()).calibration.latitude[2], c.latitude[2]);

  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().caption, u"Calibration");
  const std::u16string& figures = boxes.back().text;
  const size_t at = figures.find(u"Point 3: mean of ");
  ASSERT_NE(at, std::u16string::npos) << std::string(figures.begin(), figures.end());
  EXPECT_NE(figures.find(u" m (95 %)", at), std::u16string::npos);
  // The last text of the progress box and the figures give the same count and spread.
  const std::u16string& last = progress[0].texts.back();
  const std::u16string count = last.substr(7, last.find(u' ', 7) - 7);
  EXPECT_EQ(figures.substr(at + 17, count.size() + 7), count + u" fixes,");
}

}  // namespace
}  // namespace vm
