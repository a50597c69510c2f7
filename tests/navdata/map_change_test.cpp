// The planned way and the waypoints follow the map: drawn by taps on one calibrated picture,
// they stand where they belong on the next one, whether the user loads it ("Load MAP") or the
// best-map choice switches to it. Where they belong comes from the pictures' own projection
// (GeographicLib's transverse Mercator, as in the geodesy tests), not from the program's
// calibration code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/nav_locks.h"
#include "core/records.h"
#include "core/state.h"
#include "maps/best_map.h"
#include "maps/map_catalogue.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "navdata/waypoint_store.h"
#include "resources/ids.h"
#include "tests/shell/two_maps_fixture.h"

namespace vm {
namespace {

using test::COARSE;
using test::FINE;

class MapChangeTest : public test::TwoMapsTest {
 protected:
  // A way of five vertices and three waypoints tapped on the coarse map around its middle.
  void DrawOnCoarseMap() {
    ScrollTo(600, 450);
    hui.Command(CMD_WAY_START_NEW);
    for (int i = 0; i < 5; ++i) Tap(20 + 45 * i, 30 + 40 * (i % 3));
    hui.Command(CMD_WAY_STOP);
    LoadWaypoints();
    const std::u16string names[] = {u"North", u"Middle", u"South"};
    for (int i = 0; i < 3; ++i) {
      hui.Command(CMD_WAYPOINT_CREATE);
      hui.QueueDialogScript(DIALOG_WAYPOINT_NAME, [name = names[i]](HeadlessUi& h, DialogHandle d) {
        h.TypeText(d, IDC_WAYPOINT_NAME, name);
        h.PressButton(d, IDC_WAYPOINT_NAME_OK);
      });
      Tap(60 + 50 * i, 40 + 90 * i);
    }
    ASSERT_EQ(g.wayCount.load(), 5);
    ASSERT_EQ(g.waypointCount.load(), 3);
  }

  // Every vertex and every waypoint within 2 pixels of where `map` shows its position, and
  // that position within 2 coarse pixels of where it was tapped.
  void ExpectPixelsFit(const test::SyntheticMap& map) {
    struct Placed {
      float latitude, longitude;
      int32_t x, y;
    };
    std::vector<Placed> placed;
    {
      auto lock = LockWayArray();
      for (int i = 0; i < g.wayCount.load(); ++i) {
        const WayVertex& v = g.wayVertices[static_cast<size_t>(i)];
        placed.push_back({v.latitude, v.longitude, v.x, v.y});
      }
    }
    {
      auto lock = LockWaypointArray();
      for (int i = 0; i < g.waypointCount.load(); ++i) {
        const Waypoint& w = g.waypoints[static_cast<size_t>(i)];
        placed.push_back({w.latitude, w.longitude, w.x, w.y});
      }
    }
    ASSERT_EQ(placed.size(), 8u);
    for (size_t i = 0; i < placed.size(); ++i) {
      SCOPED_TRACE(testing::Message() << map.name << ", point " << i);
      double x = 0.0, y = 0.0;
      map.PixelOf(placed[i].latitude, placed[i].longitude, x, y);
      EXPECT_LE(std::fabs(x - placed[i].x), 2.0);
      EXPECT_LE(std::fabs(y - placed[i].y), 2.0);
      double cx = 0.0, cy = 0.0;
      COARSE.PixelOf(placed[i].latitude, placed[i].longitude, cx, cy);
      EXPECT_LE(std::fabs(cx - tapped[i].x), 2.0) << "the position is not the tapped one";
      EXPECT_LE(std::fabs(cy - tapped[i].y), 2.0);
    }
  }

  // The coarse picture pixels tapped, vertices first, then waypoints (scroll 600, 450).
  std::vector<PixelPoint> tapped = {
      {620, 480}, {665, 520}, {710, 560}, {755, 480}, {800, 520},
      {660, 490}, {710, 580}, {760, 670},
  };
};

TEST_F(MapChangeTest, LoadingAnotherMapPlacesTheWayAndTheWaypointsOnIt) {
  const std::u16string coarse = PutMap(COARSE);
  const std::u16string fine = PutMap(FINE);
  LoadMap(coarse);
  DrawOnCoarseMap();
  ExpectPixelsFit(COARSE);
  LoadMap(fine);
  ExpectPixelsFit(FINE);
  LoadMap(coarse);
  ExpectPixelsFit(COARSE);
}

TEST_F(MapChangeTest, TheBestMapSwitchPlacesTheWayAndTheWaypointsOnTheFinerMap) {
  const std::u16string coarse = PutMap(COARSE);
  const std::u16string fine = PutMap(FINE);
  ASSERT_EQ(AppendMapEntry(coarse.c_str()), 1);
  ASSERT_EQ(AppendMapEntry(fine.c_str()), 1);
  LoadMap(coarse);
  DrawOnCoarseMap();
  float latitude = 0.0f, longitude = 0.0f;
  {
    auto lock = LockWayArray();
    latitude = g.wayVertices[2].latitude;
    longitude = g.wayVertices[2].longitude;
  }
  ASSERT_EQ(SwitchToBestMap(longitude, latitude), 1);
  ASSERT_TRUE(WideEquals(g.currentMapFilePath, fine));
  EXPECT_EQ(g.viewBusy.load(), 0);
  ExpectPixelsFit(FINE);
}

// A picture calibrated by taps takes the way and the waypoints drawn on the map shown before
// it: once its third point makes it calibrated, they stand where it shows their positions.
TEST_F(MapChangeTest, CalibratingAPictureByTapsPlacesTheWayAndTheWaypointsOnIt) {
  const std::u16string coarse = PutMap(COARSE);
  LoadMap(coarse);
  DrawOnCoarseMap();
  const std::u16string finePicture =
      Put("bare.bmp", test::EncodeBmp(test::MakePicture(FINE.width, FINE.height, 8)));
  TypeInPicker(finePicture);
  hui.Command(CMD_NEW_MAP);
  ASSERT_EQ(g.mapLoaded.load(), 1);
  ASSERT_EQ(g.mapCalibrated.load(), 0);
  const int commands[] = {CMD_MANUAL_POINT_1, CMD_MANUAL_POINT_2, CMD_MANUAL_POINT_3};
  const PixelPoint taps[] = {{30, 40}, {220, 60}, {120, 250}};  // window pixels at scroll 0
  for (int k = 0; k < 3; ++k) {
    hui.Command(commands[k]);
    hui.QueueMessageBoxAnswer(IDOK);
    if (k == 0) hui.QueueSaveFileName(u"\\bare.map");
    // The position the picture shows at the tapped pixel, typed as degrees and minutes.
    double latitude = 0.0, longitude = 0.0;
    FINE.PositionOf(taps[k].x, taps[k].y, latitude, longitude);
    hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [=](HeadlessUi& h, DialogHandle d) {
      auto type = [&](double degrees, int degreesId, int minutesId, int hemisphereId) {
        const double a = std::fabs(degrees);
        const int whole = static_cast<int>(a);
        char minutes[32];
        std::snprintf(minutes, sizeof minutes, "%.5f", (a - whole) * 60.0);
        h.TypeText(d, degreesId, Utf8ToWide(std::to_string(whole)));
        h.TypeText(d, minutesId, Utf8ToWide(minutes));
        // Index 0 is east or north, 1 west or south.
        ui().ComboSetSelection(d, hemisphereId, degrees < 0 ? 1 : 0);
      };
      type(longitude, IDC_MANUAL_LON_DEGREES, IDC_MANUAL_LON_MINUTES, IDC_MANUAL_LON_HEMISPHERE);
      type(latitude, IDC_MANUAL_LAT_DEGREES, IDC_MANUAL_LAT_MINUTES, IDC_MANUAL_LAT_HEMISPHERE);
      h.PressButton(d, IDC_MANUAL_OK);
    });
    Tap(taps[k].x, taps[k].y);
    ASSERT_EQ(g.pendingCalibrationPoint.load(), 0);
  }
  ASSERT_EQ(g.mapCalibrated.load(), 1);
  ExpectPixelsFit(FINE);
}

}  // namespace
}  // namespace vm
