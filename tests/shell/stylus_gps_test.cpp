// "Gps Calibrate" with a Garmin receiver simulated on a pseudo-terminal: the release asks the
// receiver for its position and stores it at the tapped pixel; a receiver that does not answer
// leaves the tap ignored and the mode waiting for the next one.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "maps/map_picture.h"
#include "resources/ids.h"
#include "core/records.h"
#include "core/state.h"
#include "shell/stylus.h"
#include "tests/gps/gps_link_fixture.h"
#include "tests/maps/map_test_support.h"

namespace vm {
namespace {

class GarminCalibrationTest : public test::GpsLinkTest {
 protected:
  GarminCalibrationTest() {
    g.reservedBottom.store(test::MENU_BAR);
    g.mapView.scale.store(1.0f);
  }
  ~GarminCalibrationTest() override { CloseMapPicture(); }

  // A Garmin receiver at `latitude`, `longitude`, connected, and a picture shown with
  // "New Map (BMP)".
  void ConnectAndShowMap(double latitude, double longitude, int silentAfter = -1) {
    sim::Options o;
    o.protocol = sim::Protocol::Garmin;
    o.position = {latitude, longitude};
    o.silentAfter = silentAfter;
    UseSettings(0, test::GARMIN, 3);
    StartSimulator(o);
    ASSERT_EQ(GpsConnect(), 1);
    ASSERT_EQ(g.gpsConnected.load(), 1);
    const test::TestPicture p = test::MakePicture(1200, 900, 8);
    const std::vector<uint8_t> bmp = test::EncodeBmp(p);
    store.WriteBytes("pic.bmp", bmp);
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, u"\\pic.bmp");
      h.PressButton(dialog, IDC_LOAD_OK);
    });
    hui.Command(CMD_NEW_MAP);
    ASSERT_EQ(g.mapLoaded.load(), 1);
    g.mapView.scrollX.store(100);
    g.mapView.scrollY.store(50);
    ASSERT_EQ(ReadVisibleRows(), 1);
  }

  void Tap(int x, int y) {
    hui.StylusDown(x, y);
    hui.StylusUp(x, y);
  }
};

// The degrees the program makes of the radians the simulator sends for `degrees`.
float ReceivedDegrees(double degrees) {
  return static_cast<float>(degrees * std::numbers::pi / 180.0 * 57.29577950560105);
}

TEST_F(GarminCalibrationTest, TheReleaseStoresTheReceiversPositionAtTheTappedPixel) {
  ConnectAndShowMap(47.25, 12.75);
  hui.Command(CMD_GPS_POINT_2);
  ASSERT_EQ(g.pendingCalibrationPoint.load(), 2);
  ASSERT_EQ(g.calibrationFromGps.load(), 1);
  hui.QueueMessageBoxAnswer(IDOK);
  hui.QueueSaveFileName(u"\\garmin.");
  Tap(20, 30);

  EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
  const MapCalibration& c = g.mapDefinition.calibration;
  EXPECT_EQ(c.pixelX[1], 120);
  EXPECT_EQ(c.pixelY[1], 80);
  EXPECT_NEAR(c.latitude[1], ReceivedDegrees(47.25), 1e-5);
  EXPECT_NEAR(c.longitude[1], ReceivedDegrees(12.75), 1e-5);
  const std::vector<uint8_t> written = store.ReadBytes("garmin.map");
  ASSERT_EQ(written.size(), MAP_DEFINITION_SIZE);
  const MapDefinition d = DecodeMapDefinition(written.data());
  EXPECT_EQ(d.calibration.latitude[1], c.latitude[1]);
  EXPECT_EQ(d.calibration.pixelX[1], 120);
  EXPECT_EQ(d.bitmapWidth, 1200);
  EXPECT_EQ(g.mapCalibrated.load(), 0);
}

// The receiver answers the connection and then nothing: after its time-out the tap is ignored
// and the point still waits, holding the view.
TEST_F(GarminCalibrationTest, AReceiverThatDoesNotAnswerLeavesTheModeWaiting) {
  ConnectAndShowMap(47.25, 12.75, /*silentAfter=*/1);
  hui.Command(CMD_GPS_POINT_1);
  hui.QueueMessageBoxAnswer(IDOK);
  hui.QueueSaveFileName(u"\\silent.");
  Tap(20, 30);
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 1);
  EXPECT_EQ(g.viewBusy.load(), 1);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[0], 0);
  EXPECT_FALSE(store.Exists("silent.map"));
  // The next tap, answered with Cancel, ends it.
  hui.QueueMessageBoxAnswer(IDCANCEL);
  Tap(20, 30);
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

}  // namespace
}  // namespace vm
