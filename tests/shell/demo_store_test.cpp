// The demo store that vellomap-demo writes, opened by the program itself: every map opens
// calibrated, the catalogue lists them, the waypoints and the way load, the settings say what
// the demo needs, and the simulator's route crosses the maps so that the best-map switch
// moves from the coarse map to the detailed ones and back. And the map named at start.
#include "tools/demo/demo_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "geo/calibration.h"
#include "gps/gps_settings.h"
#include "maps/best_map.h"
#include "maps/bmp_header.h"
#include "maps/map_catalogue.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "navdata/way_store.h"
#include "navdata/waypoint_store.h"
#include "platform/files.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "settings/user_settings.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "tests/shell/shell_fixture.h"
#include "tools/sim/sim_core.h"

namespace vm {
namespace {

using demo::DemoMap;
using demo::DemoMaps;
using demo::DEMO_TARGET_WAYPOINT;
using demo::DemoPlace;
using demo::DemoRoute;
using demo::DemoWaypoints;
using demo::LatLon;

std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

class DemoStoreTest : public test::ShellTest {
 protected:
  DemoStoreTest() {
    std::string error;
    written = demo::WriteDemoStore(store.root(), error);
    EXPECT_TRUE(written) << error;
  }
  ~DemoStoreTest() override {
    if (hui.WindowCreated() && !hui.WindowDestroyed()) hui.DestroyMainWindow();
    CloseMapPicture();
    FreeWay();
    FreeWaypoints();
  }

  // Opens a definition as "Load MAP" does once the path is chosen.
  void Open(const std::u16string& path) {
    WideCopy(g.currentBitmapPath, PATH_UNITS, path);
    OpenMapDefinition(MapRequest::User);
  }

  // The bytes of the file at a store path.
  std::vector<uint8_t> StoreFile(const char16_t* storePath) {
    return ReadHostFile(HostPath(storePath));
  }

  // The colour of picture pixel (x, y), counted from the top-left corner, read from the BMP
  // file itself: blue + green + red.
  int BrightnessOf(const DemoMap& map, int x, int y) {
    const std::vector<uint8_t> bytes = StoreFile(map.bmpPath);
    BmpLayout layout;
    EXPECT_EQ(DecodeBmpLayout(bytes.data(), bytes.size(), bytes.size(), layout), BmpRefusal::None);
    EXPECT_EQ(layout.bitCount, 8);
    const int row = layout.topDown ? y : layout.height - 1 - y;
    const uint8_t index =
        bytes.at(layout.rowsOffset + static_cast<size_t>(row) * layout.stride + x);
    const uint8_t* entry = &bytes.at(layout.paletteOffset + PALETTE_ENTRY_SIZE * index);
    return entry[0] + entry[1] + entry[2];
  }

  // The most detailed demo map whose area holds the position, or nullptr when the position
  // lies within `margin` degrees of an edge of a map (where the calibrated picture and its
  // nominal area may disagree by a pixel or two).
  static const DemoMap* ExpectedMap(LatLon p, double margin) {
    const DemoMap* expected = nullptr;
    for (const DemoMap& map : DemoMaps()) {
      const double inside = std::min({p.latitude - map.south, map.north - p.latitude,
                                      p.longitude - map.west, map.east - p.longitude});
      if (std::fabs(inside) < margin) return nullptr;
      if (inside > 0) expected = &map;  // DemoMaps() runs from coarse to detailed
    }
    return expected;
  }

  bool written = false;
};

TEST_F(DemoStoreTest, CatalogueListsEveryMapAndEachOpensCalibrated) {
  ASSERT_TRUE(written);
  const std::vector<DemoMap>& maps = DemoMaps();
  ASSERT_EQ(maps.size(), 4u);
  ASSERT_EQ(CountMapEntries(), 4);
  std::vector<double> scales;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(maps[i].name);
    MapEntry entry;
    ASSERT_EQ(ReadMapEntry(i, entry), 1);
    EXPECT_EQ(std::u16string(entry.path), maps[i].mapPath);

    Open(entry.path);
    EXPECT_EQ(g.mapLoaded.load(), 1);
    EXPECT_EQ(g.mapCalibrated.load(), 1);
    EXPECT_TRUE(hui.MessageBoxes().empty());
    EXPECT_EQ(std::u16string(g.currentMapFilePath), maps[i].mapPath);
    EXPECT_EQ(std::u16string(g.mapDefinition.bitmapPath), maps[i].bmpPath);
    EXPECT_EQ(OpenPictureSize(), (PixelSize{maps[i].width, maps[i].height}));
    EXPECT_EQ(g.mapDefinition.bitmapWidth, maps[i].width);
    EXPECT_EQ(g.mapDefinition.bitmapHeight, maps[i].height);
    EXPECT_FALSE(CalibrationHasCoincidentPoints(g.mapDefinition.calibration));

    // Each map is clearly more detailed than every coarser map that holds its middle, so that
    // the best-map switch prefers it there.
    const double scale = CalibrationScale(g.mapDefinition.calibration);
    const LatLon middle{(maps[i].north + maps[i].south) / 2, (maps[i].west + maps[i].east) / 2};
    int around = 0;
    for (int j = 0; j < i; ++j) {
      if (middle.latitude > maps[j].south && middle.latitude < maps[j].north &&
          middle.longitude > maps[j].west && middle.longitude < maps[j].east) {
        EXPECT_GT(scale, 3 * scales[j]) << "than " << maps[j].name;
        ++around;
      }
    }
    EXPECT_EQ(around, i == 0 ? 0 : i == 1 ? 1 : 2);  // region; valley in it; the others in both
    scales.push_back(scale);

    // The picture agrees with its calibration: the four corners of the map's area fall on
    // the picture's corners within two pixels, and the dot of every town on the picture lies
    // where the position Vellomap computes for it is (the dot's colour is the darkest of the
    // palette).
    const MapCalibration& c = g.mapDefinition.calibration;
    const struct {
      double lat, lon;
      int x, y;
    } corners[] = {{maps[i].north, maps[i].west, 0, 0},
                   {maps[i].north, maps[i].east, maps[i].width, 0},
                   {maps[i].south, maps[i].west, 0, maps[i].height},
                   {maps[i].south, maps[i].east, maps[i].width, maps[i].height}};
    for (const auto& corner : corners) {
      int32_t x = 0, y = 0;
      PositionToPixel(c, static_cast<float>(corner.lon), static_cast<float>(corner.lat), x, y);
      EXPECT_NEAR(x, corner.x, 2) << corner.lat << "," << corner.lon;
      EXPECT_NEAR(y, corner.y, 2) << corner.lat << "," << corner.lon;
    }
    int dots = 0;
    for (const demo::DemoPlace& town : demo::DemoTowns()) {
      int32_t x = 0, y = 0;
      PositionToPixel(c, static_cast<float>(town.position.longitude),
                      static_cast<float>(town.position.latitude), x, y);
      if (x < 20 || y < 20 || x >= maps[i].width - 20 || y >= maps[i].height - 20) continue;
      EXPECT_LT(BrightnessOf(maps[i], x, y), 100)
          << WideToUtf8(town.name) << " at pixel " << x << "," << y;
      ++dots;
    }
    EXPECT_GE(dots, 1);
  }
  // The two detailed maps lie side by side: neither holds a corner of the other.
  const DemoMap& town = maps[2];
  const DemoMap& castlerow = maps[3];
  EXPECT_TRUE(town.east < castlerow.west || castlerow.east < town.west ||
              town.north < castlerow.south || castlerow.north < town.south);
}

TEST_F(DemoStoreTest, WaypointsAndPlannedWayLoad) {
  ASSERT_TRUE(written);
  Open(DemoMaps().front().mapPath);
  ASSERT_EQ(g.mapCalibrated.load(), 1);

  LoadWaypoints();
  const std::vector<demo::DemoPlace>& places = demo::DemoWaypoints();
  ASSERT_EQ(g.waypointCount.load(), static_cast<int32_t>(places.size()));
  ASSERT_GE(places.size(), 3u);
  for (size_t i = 0; i < places.size(); ++i) {
    const Waypoint& w = g.waypoints[i];
    EXPECT_EQ(std::u16string(w.name), places[i].name);
    EXPECT_FLOAT_EQ(w.latitude, static_cast<float>(places[i].position.latitude));
    EXPECT_FLOAT_EQ(w.longitude, static_cast<float>(places[i].position.longitude));
    // On the region map, which shows them all.
    EXPECT_GT(w.x, 0);
    EXPECT_LT(w.x, DemoMaps().front().width);
    EXPECT_GT(w.y, 0);
    EXPECT_LT(w.y, DemoMaps().front().height);
  }

  hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
    h.TypeText(dialog, IDC_LOAD_PATH, demo::DEMO_WAY_PATH);
    h.PressButton(dialog, IDC_LOAD_OK);
  });
  LoadWay();
  EXPECT_TRUE(hui.MessageBoxes().empty());
  const std::vector<LatLon>& way = demo::DemoWay();
  ASSERT_EQ(g.wayCount.load(), static_cast<int32_t>(way.size()));
  for (size_t i = 0; i < way.size(); ++i) {
    EXPECT_FLOAT_EQ(g.wayVertices[i].latitude, static_cast<float>(way[i].latitude));
    EXPECT_FLOAT_EQ(g.wayVertices[i].longitude, static_cast<float>(way[i].longitude));
  }
}

TEST_F(DemoStoreTest, SettingsAreThoseOfTheDemo) {
  ASSERT_TRUE(written);
  GpsSettings gps;
  ASSERT_EQ(ReadGpsSettings(gps), 1);
  EXPECT_EQ(gps.port, 0);      // COM1
  EXPECT_EQ(gps.protocol, 1);  // NMEA 0183
  EXPECT_EQ(BAUD_RATES[gps.baudRate], 4800);
  EXPECT_EQ(gps.sentence, 0);  // $GPRMC, which the simulator sends
  vm::sim::Options sim;
  EXPECT_EQ(sim.baud, 0) << "the simulator's default speed is no longer 4800";
  EXPECT_TRUE(sim.rmc);

  UserSettings user;
  ASSERT_EQ(ReadUserSettings(user), 1);
  EXPECT_EQ(user.checkBestMap.load(), 1);
  EXPECT_LT(user.voiceInterval.load(), 7);  // 7 is "Off"
}

TEST_F(DemoStoreTest, RouteCrossesFromTheCoarseMapIntoTheDetailedOnesAndBack) {
  ASSERT_TRUE(written);
  // The route as printed is the one the simulator reads.
  const std::string routeText = demo::DemoRouteText();
  const char* argv[] = {"vellomap-sim", "--route", routeText.c_str()};
  vm::sim::Options options;
  std::string error;
  bool help = false;
  ASSERT_TRUE(vm::sim::ParseArguments(3, argv, options, error, help)) << error;
  const std::vector<LatLon>& route = demo::DemoRoute();
  ASSERT_EQ(options.route.size(), route.size());
  for (size_t i = 0; i < route.size(); ++i) {
    EXPECT_NEAR(options.route[i].latitude, route[i].latitude, 1e-5);
    EXPECT_NEAR(options.route[i].longitude, route[i].longitude, 1e-5);
  }

  // The demo starts on the coarse map, with the receiver outside the detailed ones.
  const DemoMap& region = DemoMaps().front();
  Open(region.mapPath);
  ASSERT_EQ(g.mapCalibrated.load(), 1);
  ASSERT_EQ(ExpectedMap(route.front(), 0.0015), &region);

  // Along the route, closed back to its first point as the simulator drives it, every 100 m
  // or so: the best-map switch shows the most detailed map there is for the position.
  constexpr double MARGIN = 0.0015;  // degrees: about 110 m north-south, 110 m east-west
  std::vector<int> visits(DemoMaps().size(), 0);
  std::vector<std::string> order;  // the maps in the order they became the current one
  std::u16string shown = g.currentMapFilePath;
  int checked = 0;
  for (size_t i = 0; i < route.size(); ++i) {
    const LatLon a = route[i], b = route[(i + 1) % route.size()];
    const int steps = std::max(
        1,
        static_cast<int>(std::hypot(b.latitude - a.latitude, b.longitude - a.longitude) / 0.001));
    for (int s = 0; s < steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      const LatLon p{a.latitude + (b.latitude - a.latitude) * t,
                     a.longitude + (b.longitude - a.longitude) * t};
      ASSERT_EQ(SwitchToBestMap(static_cast<float>(p.longitude), static_cast<float>(p.latitude)),
                1);
      if (shown != g.currentMapFilePath) {
        shown = g.currentMapFilePath;
        for (size_t m = 0; m < DemoMaps().size(); ++m)
          if (shown == DemoMaps()[m].mapPath) order.push_back(DemoMaps()[m].name);
      }
      const DemoMap* expected = ExpectedMap(p, MARGIN);
      if (!expected) continue;
      ++checked;
      ASSERT_EQ(std::u16string(g.currentMapFilePath), expected->mapPath)
          << "at " << p.latitude << "," << p.longitude;
      EXPECT_EQ(g.mapCalibrated.load(), 1);
      ++visits[expected - DemoMaps().data()];
    }
  }
  EXPECT_GT(checked, 50);
  // Every map has its turn, the town and Castlerow maps each on the way out and on the way
  // back, and the switch went both ways (back to the region map at the end of the loop).
  ASSERT_EQ(visits.size(), 4u);
  for (size_t m = 0; m < visits.size(); ++m) EXPECT_GT(visits[m], 3) << DemoMaps()[m].name;
  // The maps in the order the switch showed them along the loop: out through the valley and
  // the town to Castlerow, and back.
  const std::vector<std::string> expectedOrder = {"valley", "town", "valley", "castlerow",
                                                  "valley", "town", "valley", "region"};
  EXPECT_EQ(order, expectedOrder);
  EXPECT_EQ(std::u16string(g.currentMapFilePath), region.mapPath);
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// ---- The map definition named at start ----

class StartMapTest : public DemoStoreTest {
 protected:
  // Runs the whole program with `startMap`; `inLoop` runs inside its message loop, then
  // "&Exit".
  int RunProgram(const std::string& startMap, std::function<void()> inLoop) {
    hui.Post([this, inLoop] {
      inLoop();
      hui.Command(CMD_EXIT);
    });
    return ProgramEntry(startMap);
  }
};

TEST_F(StartMapTest, HostPathInsideTheStoreOpensAsItsStorePath) {
  ASSERT_TRUE(written);
  const DemoMap& region = DemoMaps().front();
  int loaded = -1, calibrated = -1;
  std::u16string mapPath;
  const int code = RunProgram(store.Path("demo/region.map"), [&] {
    loaded = g.mapLoaded.load();
    calibrated = g.mapCalibrated.load();
    mapPath = g.currentMapFilePath;
    EXPECT_EQ(OpenPictureSize(), (PixelSize{region.width, region.height}));
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(calibrated, 1);
  EXPECT_EQ(mapPath, region.mapPath);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(RunningPermanentThreads(), 0);
}

TEST_F(StartMapTest, HostPathOutsideTheStoreIsUsedAsItIs) {
  ASSERT_TRUE(written);
  // A copy of the valley definition outside the store: its picture path is still a store
  // path, so the picture opens from the store.
  test::TempStore elsewhere;  // a second directory; the store itself moves there too
  const std::string outside = elsewhere.Path("valley-copy.map");
  const std::string storeRoot = store.root();
  setenv("VELLOMAP_STORE", storeRoot.c_str(), 1);
  ResetStoreRoot();
  elsewhere.WriteBytes("valley-copy.map", StoreFile(DemoMaps()[1].mapPath));

  int calibrated = -1;
  std::u16string mapPath;
  RunProgram(outside, [&] {
    calibrated = g.mapCalibrated.load();
    mapPath = g.currentMapFilePath;
  });
  EXPECT_EQ(calibrated, 1);
  EXPECT_EQ(mapPath, Utf8ToWide(outside));
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

TEST_F(StartMapTest, MissingDefinitionIsReportedAndTheProgramRunsWithoutAMap) {
  ASSERT_TRUE(written);
  int loaded = -1;
  RunProgram(store.Path("demo/no-such.map"), [&] { loaded = g.mapLoaded.load(); });
  EXPECT_EQ(loaded, 0);
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, FILE_MISSING_TEXT);
  EXPECT_EQ(boxes[0].caption, FILE_MISSING_CAPTION);
}

// A definition dropped on the window opens as one named at start, in place of the map shown;
// during a playback the drop is ignored, as a menu command is.
TEST_F(StartMapTest, ADroppedDefinitionReplacesTheMapShown) {
  ASSERT_TRUE(written);
  const DemoMap& region = DemoMaps().front();
  const DemoMap& valley = DemoMaps()[1];
  std::u16string before, during, after;
  RunProgram(store.Path("demo/region.map"), [&] {
    before = g.currentMapFilePath;
    const std::string dropped = store.Path("demo/valley.map");
    g.commandsEnabled.store(0);
    MainWindowProc(WM_DROPFILES, 0, reinterpret_cast<intptr_t>(dropped.c_str()));
    during = g.currentMapFilePath;
    g.commandsEnabled.store(1);
    MainWindowProc(WM_DROPFILES, 0, reinterpret_cast<intptr_t>(dropped.c_str()));
    after = g.currentMapFilePath;
    EXPECT_EQ(g.mapCalibrated.load(), 1);
    EXPECT_EQ(OpenPictureSize(), (PixelSize{valley.width, valley.height}));
  });
  EXPECT_EQ(before, region.mapPath);
  EXPECT_EQ(during, region.mapPath) << "ignored during a playback";
  EXPECT_EQ(after, valley.mapPath);
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

TEST_F(StartMapTest, NoArgumentOpensNoMap) {
  ASSERT_TRUE(written);
  // A store without a last session (the demo's names the region map).
  std::filesystem::remove(store.Path("Session.set"));
  int loaded = -1;
  RunProgram({}, [&] { loaded = g.mapLoaded.load(); });
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(g.currentMapFilePath[0], 0);
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// The demo starts with its target on a waypoint ahead on the route and the voice on, so that
// the distance on the status line, the line to the target and the spoken distance show from
// the first fix; with no argument its session opens the region map.
TEST_F(StartMapTest, TheDemoStartsWithATargetAheadOnItsRoute) {
  ASSERT_TRUE(written);
  const DemoMap& region = DemoMaps().front();
  const DemoPlace& mill = DemoWaypoints()[DEMO_TARGET_WAYPOINT];
  EXPECT_EQ(std::u16string(mill.name), u"Castlerow mill");
  int targetSet = -1;
  float latitude = 0, longitude = 0;
  int32_t x = -1, y = -1;
  std::u16string mapPath;
  RunProgram({}, [&] {
    targetSet = g.targetSet.load();
    latitude = g.targetLatitude.load();
    longitude = g.targetLongitude.load();
    x = g.targetPixel.x.load();
    y = g.targetPixel.y.load();
    mapPath = g.currentMapFilePath;
  });
  EXPECT_EQ(mapPath, region.mapPath);
  EXPECT_EQ(targetSet, 1);
  EXPECT_EQ(latitude, static_cast<float>(mill.position.latitude));
  EXPECT_EQ(longitude, static_cast<float>(mill.position.longitude));
  EXPECT_GT(x, 0);
  EXPECT_LT(x, region.width);
  EXPECT_GT(y, 0);
  EXPECT_LT(y, region.height);
  // Ahead: the route's first point is far from it, and the route comes within 1.5 km.
  const auto kilometres = [](const LatLon& a, const LatLon& b) {
    const double north = (a.latitude - b.latitude) * 111.2;
    const double east = (a.longitude - b.longitude) * 111.2 * std::cos(a.latitude * M_PI / 180);
    return std::sqrt(north * north + east * east);
  };
  double nearest = 1e9;
  for (const LatLon& p : DemoRoute()) nearest = std::min(nearest, kilometres(p, mill.position));
  EXPECT_LT(nearest, 1.5);
  EXPECT_GT(kilometres(DemoRoute().front(), mill.position), 5.0);
  UserSettings user;
  ASSERT_EQ(ReadUserSettings(user), 1);
  EXPECT_EQ(user.voiceInterval.load(), 1) << "the distance spoken every 30 seconds";
}

}  // namespace
}  // namespace vm
