// The switch to the most detailed map over a catalogue of calibrated maps of three scales over
// one area and one map elsewhere: which map wins (scales, ties, the edges of the current map
// and of the candidates, a position off the current map, skipped entries, no catalogue), what
// the switch leaves behind (view, paths, picture shown, target and track pixels), the gates of
// the map check, and the map check thread with a running ticker.
#include "maps/best_map.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "core/ui_sleep.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "tracking/position_worker.h"
#include "settings/best_map_options.h"
#include "maps/catalogue_index.h"
#include "maps/map_catalogue.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "navdata/track_store.h"
#include "platform/threads.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "shell/ticker.h"
#include "tests/gps/gps_link_fixture.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

// The comparison key: truncation of scale x 100000 toward zero, saturated where a crafted
// definition's scale (a picture of 2^31 pixels across a metre, an infinity, a NaN) leaves the
// int64 range instead of reaching an undefined conversion.
TEST(ScaleKeyTest, TruncatesAtTheResolutionAndSaturates) {
  struct Case {
    double scale;
    int64_t key;
  } cases[] = {
      {0.0, 0},
      {0.00001, 1},
      {0.0000099, 0},
      {1.2345678, 123456},
      {-1.2345678, -123456},  // toward zero
      {92233720368547.0, 9223372036854700032},
      {92233720368547.76, INT64_MAX},  // the product rounds to 2^63
      {1e300, INT64_MAX},
      {-1e300, INT64_MIN},
      {std::numeric_limits<double>::infinity(), INT64_MAX},
      {-std::numeric_limits<double>::infinity(), INT64_MIN},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleKey(c.scale), c.key) << c.scale;
}

// The keys of two calibrations, from their exact scales (0x1.1df185d370e13p-3 and
// 0x1.4e5920b6b2165p-3 pixels per metre): the second map is the more detailed.
TEST(ScaleKeyTest, GoldenKeysOfTwoCalibrations) {
  const struct {
    int32_t x[3], y[3];
    float lon[3], lat[3];
    int64_t key;
  } cases[] = {
      {{50, 1550, 900}, {50, 60, 1350}, {14.005f, 14.155f, 14.09f},
       {49.996785f, 49.99614f, 49.91319f}, 13962},
      {{120, 2210, 640}, {300, 150, 1720}, {8.51234f, 8.64321f, 8.47011f},
       {47.40112f, 47.38975f, 47.30821f}, 16325},
  };
  for (const auto& c : cases) {
    MapCalibration calibration;
    for (int i = 0; i < 3; ++i) {
      calibration.pixelX[i] = c.x[i];
      calibration.pixelY[i] = c.y[i];
      calibration.longitude[i] = c.lon[i];
      calibration.latitude[i] = c.lat[i];
    }
    EXPECT_EQ(ScaleKey(CalibrationScale(calibration)), c.key);
  }
}

constexpr int32_t SIDE = 300;  // every picture is SIDE by SIDE pixels

// A north-up calibration whose top-left pixel lies at (lon0, lat0), `degrees` of longitude
// per pixel (and the latitude step that makes the pixels square at 50 N), with its reference
// points at the pixels (x[i], y[i]).
MapCalibration Grid(float lon0, float lat0, float degrees,
                    std::array<int32_t, 3> x = {30, 270, 150},
                    std::array<int32_t, 3> y = {30, 40, 270}) {
  MapCalibration c;
  for (int i = 0; i < 3; ++i) {
    c.pixelX[i] = x[i];
    c.pixelY[i] = y[i];
    c.longitude[i] = lon0 + degrees * static_cast<float>(x[i]);
    c.latitude[i] = lat0 - degrees * 0.643f * static_cast<float>(y[i]);
  }
  return c;
}

// The maps of the catalogue: three over one area (coarse 0.0004, medium 0.0002 and fine
// 0.0001 degree per pixel, all with their top-left corner at 14 E, 50 N), one elsewhere.
const MapCalibration COARSE = Grid(14.0f, 50.0f, 0.0004f);
const MapCalibration MEDIUM = Grid(14.0f, 50.0f, 0.0002f);
const MapCalibration FINE = Grid(14.0f, 50.0f, 0.0001f);
const MapCalibration ELSEWHERE = Grid(20.0f, 45.0f, 0.0001f);

// Inside all three maps of the area (fine pixel about (200, 155)).
constexpr float IN_ALL_LON = 14.02f, IN_ALL_LAT = 49.99f;
// Off the fine map (fine x about 450), inside the medium and the coarse one.
constexpr float OFF_FINE_LON = 14.045f, OFF_FINE_LAT = 49.99f;

// Writes the picture "<name>.bmp" (indices shifted by the name, so that the picture shown
// tells which map it is) and the definition "<name>.map" of a map; returns the picture.
TestPicture WriteMap(TempStore& store, const std::string& name, const MapCalibration& calibration,
                     int32_t width = SIDE, int32_t height = SIDE) {
  TestPicture p = MakePicture(width, height, 8);
  for (uint8_t& v : p.index) v = static_cast<uint8_t>((v + name.size() * 31 + name[0]) % 256);
  store.WriteBytes(name + ".bmp", EncodeBmp(p));
  MapDefinition d;
  d.calibration = calibration;
  WideCopy(d.mapFilePath, PATH_UNITS, u"\\" + Utf8ToWide(name) + u".map");
  WideCopy(d.bitmapPath, PATH_UNITS, u"\\" + Utf8ToWide(name) + u".bmp");
  d.bitmapWidth = width;
  d.bitmapHeight = height;
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(d, bytes.data());
  store.WriteBytes(name + ".map", bytes);
  return p;
}

// "Maps.dat" listing the definitions `paths` in this order.
void WriteCatalogue(TempStore& store, const std::vector<std::u16string>& paths) {
  std::vector<uint8_t> bytes;
  for (const std::u16string& path : paths) {
    MapEntry e;
    EXPECT_TRUE(WideCopy(e.path, MAP_ENTRY_UNITS, path));
    std::vector<uint8_t> entry(MAP_ENTRY_SIZE);
    EncodeMapEntry(e, entry.data());
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  store.WriteBytes("Maps.dat", bytes);
}

class BestMapTest : public MapWindowTest {
 protected:
  // A map: its picture "<name>.bmp" (a picture of its own, so that the one shown tells which
  // map it is) and its definition "<name>.map"; returns the definition's store path.
  std::u16string PutMap(const std::string& name, const MapCalibration& calibration,
                        int32_t width = SIDE, int32_t height = SIDE) {
    pictures[name] = WriteMap(store, name, calibration, width, height);
    return u"\\" + Utf8ToWide(name) + u".map";
  }

  void PutCatalogue(const std::vector<std::u16string>& paths) { WriteCatalogue(store, paths); }

  // Makes the map of definition `path` the current one, the way a switch does.
  void ShowMap(const std::u16string& path) {
    PutCatalogue({path});
    ASSERT_EQ(SwitchToBestMap(IN_ALL_LON, IN_ALL_LAT), 1);
    ASSERT_TRUE(WideEquals(g.currentMapFilePath, path));
    ASSERT_EQ(g.mapCalibrated.load(), 1);
  }

  // The picture `name` at 100% from its top-left corner. While connected the status line and
  // the direction arrow are drawn over the map area's lower right part, which is left out.
  std::string CompareShown(const std::string& name) {
    const TestPicture& p = pictures.at(name);
    const bool connected = g.gpsConnected.load() == 1;
    return CompareMapArea([&](int32_t x, int32_t y) {
      if (connected && x >= WINDOW_WIDTH - 110 && y >= MAP_HEIGHT - 70) return hui.Pixel(x, y);
      return ExpectedPixel(p, 1.0f, 0, 0, x, y);
    });
  }

  std::map<std::string, TestPicture> pictures;
};

TEST_F(BestMapTest, WithoutACatalogueNothingChangesAndTheViewStaysFree) {
  const std::u16string medium = PutMap("medium", MEDIUM);
  ShowMap(medium);
  for (const bool emptyFile : {false, true}) {
    SCOPED_TRACE(emptyFile ? "empty Maps.dat" : "no Maps.dat");
    if (emptyFile)
      store.WriteBytes("Maps.dat", {});
    else
      std::filesystem::remove(store.Path("Maps.dat"));
    PutMap("fine", FINE);
    EXPECT_EQ(SwitchToBestMap(IN_ALL_LON, IN_ALL_LAT), 0);
    EXPECT_EQ(g.viewBusy.load(), 0);
    EXPECT_TRUE(WideEquals(g.currentMapFilePath, medium));
    EXPECT_EQ(g.mapLoaded.load(), 1);
    EXPECT_EQ(g.mapCalibrated.load(), 1);
  }
}

TEST_F(BestMapTest, ABusyViewGivesUpWithoutTouchingTheMap) {
  const std::u16string medium = PutMap("medium", MEDIUM);
  ShowMap(medium);
  PutCatalogue({PutMap("fine", FINE)});
  g.viewBusy.store(1);
  g.tickerStop.store(1);  // no ticker: the wait for the view gives up at once
  EXPECT_EQ(SwitchToBestMap(IN_ALL_LON, IN_ALL_LAT), 0);
  EXPECT_EQ(g.viewBusy.load(), 1) << "the holder's lock stays";
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, medium));
  g.viewBusy.store(0);
}

TEST_F(BestMapTest, TheSwitchShowsTheNewPicturesTopLeftAt100Percent) {
  const std::u16string coarse = PutMap("coarse", COARSE);
  const std::u16string fine = PutMap("fine", FINE);
  ShowMap(coarse);
  PutCatalogue({coarse, PutMap("medium", MEDIUM), fine, PutMap("elsewhere", ELSEWHERE)});
  g.mapView.scale.store(0.5f);
  g.mapView.scrollX.store(70);
  g.mapView.scrollY.store(90);

  EXPECT_EQ(SwitchToBestMap(IN_ALL_LON, IN_ALL_LAT), 1);

  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, fine));
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, u"\\fine.bmp"));
  EXPECT_EQ(g.mapDefinition.calibration.longitude[1], FINE.longitude[1]);
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_EQ(g.mapView.scale.load(), 1.0f);
  EXPECT_EQ(g.mapView.scrollX.load(), 0);
  EXPECT_EQ(g.mapView.scrollY.load(), 0);
  EXPECT_EQ(CompareShown("fine"), "");
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// Which map is current after a search: the catalogue (definition names, in order), the map
// shown before (empty: none), the position, and the map expected afterwards.
struct ChoiceCase {
  const char* name;
  std::vector<std::string> catalogue;
  std::string current;
  float longitude, latitude;
  std::string expected;
};

const ChoiceCase kChoices[] = {
    {"MostDetailedWinsWithoutAMap",
     {"coarse", "medium", "fine", "elsewhere"},
     "",
     IN_ALL_LON,
     IN_ALL_LAT,
     "fine"},
    {"MostDetailedWinsInAnyOrder",
     {"fine", "elsewhere", "medium", "coarse"},
     "",
     IN_ALL_LON,
     IN_ALL_LAT,
     "fine"},
    {"MoreDetailedReplacesTheCurrent",
     {"coarse", "fine"},
     "medium",
     IN_ALL_LON,
     IN_ALL_LAT,
     "fine"},
    {"CoarserNeverReplacesTheCurrent",
     {"coarse", "elsewhere"},
     "medium",
     IN_ALL_LON,
     IN_ALL_LAT,
     "medium"},
    {"OffTheCurrentMapTheBestThatShowsIt",
     {"fine", "coarse", "medium"},
     "fine",
     OFF_FINE_LON,
     OFF_FINE_LAT,
     "medium"},
    {"OffTheCurrentMapEvenTheCoarsest",
     {"elsewhere", "coarse"},
     "fine",
     OFF_FINE_LON,
     OFF_FINE_LAT,
     "coarse"},
    {"AMapElsewhereIsChosenThere", {"coarse", "elsewhere"}, "fine", 20.01f, 44.99f, "elsewhere"},
    {"NothingShowsThePosition", {"coarse", "medium", "elsewhere"}, "fine", 30.0f, 10.0f, "fine"},
    {"EqualScaleKeepsTheCurrent", {"medium2"}, "medium", IN_ALL_LON, IN_ALL_LAT, "medium"},
    {"EqualScalesTheFirstListedWins",
     {"medium2", "medium", "coarse"},
     "",
     IN_ALL_LON,
     IN_ALL_LAT,
     "medium2"},
    {"EqualScalesTheFirstListedWinsReversed",
     {"coarse", "medium", "medium2"},
     "",
     IN_ALL_LON,
     IN_ALL_LAT,
     "medium"},
    {"MissingAndUncalibratedEntriesAreSkipped",
     {"missing", "uncalibrated", "pictureless", "coarse"},
     "",
     IN_ALL_LON,
     IN_ALL_LAT,
     "coarse"},
};

class BestMapChoice : public BestMapTest, public ::testing::WithParamInterface<ChoiceCase> {
 protected:
  std::u16string Definition(const std::string& name) {
    if (name == "coarse") return PutMap(name, COARSE);
    if (name == "medium") return PutMap(name, MEDIUM);
    // The medium map again under another name: the same scale exactly.
    if (name == "medium2") return PutMap(name, MEDIUM);
    if (name == "fine") return PutMap(name, FINE);
    if (name == "elsewhere") return PutMap(name, ELSEWHERE);
    if (name == "uncalibrated")  // a fine map whose reference points 1 and 2 share a pixel
      return PutMap(name, Grid(14.0f, 50.0f, 0.00005f, {30, 30, 150}, {30, 30, 270}));
    if (name == "pictureless") {  // a fine calibration naming no picture
      MapDefinition d;
      d.calibration = Grid(14.0f, 50.0f, 0.00005f);
      d.bitmapWidth = d.bitmapHeight = SIDE;
      std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
      EncodeMapDefinition(d, bytes.data());
      return Put("pictureless.map", bytes);
    }
    return u"\\" + Utf8ToWide(name) + u".map";  // no such file
  }
};

TEST_P(BestMapChoice, MakesTheExpectedMapCurrent) {
  const ChoiceCase& c = GetParam();
  if (!c.current.empty()) ShowMap(Definition(c.current));
  std::vector<std::u16string> paths;
  for (const std::string& name : c.catalogue) paths.push_back(Definition(name));
  PutCatalogue(paths);

  EXPECT_EQ(SwitchToBestMap(c.longitude, c.latitude), 1);

  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, u"\\" + Utf8ToWide(c.expected) + u".map"))
      << WideToUtf8(g.currentMapFilePath);
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, u"\\" + Utf8ToWide(c.expected) + u".bmp"));
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_EQ(CompareShown(c.expected), "");
}

INSTANTIATE_TEST_SUITE_P(Catalogues, BestMapChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

// A position exactly at a reference point has that point's pixel: reference points on the
// edges put it on the edges exactly.
struct EdgeCase {
  const char* name;
  int32_t x, y;     // the reference point the position sits on
  bool current;     // the map with that point is the current one (else a candidate)
  bool countsAsOn;  // the position counts as on that map
};

const EdgeCase kEdges[] = {
    {"CandidateLeftEdge", 0, 150, false, false},
    {"CandidateTopEdge", 150, 0, false, false},
    {"CandidateRightEdge", SIDE, 150, false, false},
    {"CandidateBottomEdge", 150, SIDE, false, false},
    {"CandidateOnePixelIn", 1, 1, false, true},
    {"CandidateLastPixel", SIDE - 1, SIDE - 1, false, true},
    {"CurrentLeftEdge", 0, 150, true, true},
    {"CurrentTopEdge", 150, 0, true, true},
    {"CurrentRightEdge", SIDE, 150, true, true},
    {"CurrentBottomEdge", 150, SIDE, true, true},
};

class BestMapEdges : public BestMapTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(BestMapEdges, CandidatesExcludeTheirEdgesTheCurrentMapIncludesThem) {
  const EdgeCase& e = GetParam();
  // The fine map with reference point 1 at the edge pixel; its other two well inside.
  const std::array<int32_t, 3> xs = {e.x, e.x > 150 ? 40 : 260, 150};
  const std::array<int32_t, 3> ys = {e.y, e.y > 150 ? 60 : 240, e.y > 150 ? 30 : 280};
  const MapCalibration edge = Grid(14.0f, 50.0f, 0.0001f, xs, ys);
  const float longitude = edge.longitude[0], latitude = edge.latitude[0];
  int32_t px = 0, py = 0;
  PositionToPixel(edge, longitude, latitude, px, py);
  ASSERT_EQ(px, e.x);
  ASSERT_EQ(py, e.y);

  const std::u16string edgeMap = PutMap("edge", edge);
  // The other map: coarser than the edge map, and showing the position well inside.
  const std::u16string coarse = PutMap("coarse", Grid(13.9f, 50.1f, 0.0008f));
  if (e.current) {
    ShowMap(edgeMap);
    PutCatalogue({coarse});
  } else {
    ShowMap(coarse);
    PutCatalogue({edgeMap});
  }

  EXPECT_EQ(SwitchToBestMap(longitude, latitude), 1);

  // The current edge map stays while the position counts as on it (the coarse map would take
  // over otherwise); the edge map as a candidate replaces the coarse one only when the
  // position counts as on it.
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, e.countsAsOn ? edgeMap : coarse))
      << WideToUtf8(g.currentMapFilePath);
}

INSTANTIATE_TEST_SUITE_P(Pixels, BestMapEdges, ::testing::ValuesIn(kEdges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BestMapTest, TheTargetAndTheTrackGetTheirPixelsOnTheNewMap) {
  ShowMap(PutMap("coarse", COARSE));
  PutCatalogue({PutMap("fine", FINE)});
  // A recorded point and an inside target; then the same switch with a target off the picture.
  g.showTrack.store(1);
  g.recordingTrack.store(1);
  ASSERT_TRUE(StoreTrackFix(1, 2, 49.995f, 14.01f, 0.0f));
  CommitTrackPoint();
  g.targetSet.store(1);
  g.targetLongitude.store(14.025f);
  g.targetLatitude.store(49.992f);

  ASSERT_EQ(SwitchToBestMap(IN_ALL_LON, IN_ALL_LAT), 1);
  ASSERT_TRUE(WideEquals(g.currentMapFilePath, u"\\fine.map"));

  int32_t x = 0, y = 0;
  PositionToPixel(FINE, 14.025f, 49.992f, x, y);
  ASSERT_GT(x, 0);
  ASSERT_LT(x, SIDE);
  EXPECT_EQ(g.targetPixel.x.load(), x);
  EXPECT_EQ(g.targetPixel.y.load(), y);
  PositionToPixel(FINE, 14.01f, 49.995f, x, y);
  ASSERT_EQ(g.trackCount.load(), 1);
  EXPECT_EQ(g.trackPixels[0].x, x);
  EXPECT_EQ(g.trackPixels[0].y, y);
  EXPECT_FALSE(x == 1 && y == 2) << "the pixel stored with the fix was kept";

  // Back to the coarse map (the position off the fine one), with the target far off both.
  PutCatalogue({u"\\coarse.map"});
  g.targetLongitude.store(15.0f);
  g.targetLatitude.store(49.0f);
  ASSERT_EQ(SwitchToBestMap(OFF_FINE_LON + 0.01f, OFF_FINE_LAT), 1);
  ASSERT_TRUE(WideEquals(g.currentMapFilePath, u"\\coarse.map"));
  ProjectOffPicture(COARSE, 15.0f, 49.0f, x, y);
  EXPECT_EQ(g.targetPixel.x.load(), x);
  EXPECT_EQ(g.targetPixel.y.load(), y);
  g.showTrack.store(0);
  g.recordingTrack.store(0);
  FreeTrack();
}

// ---- the map check ----

class MapCheckTest : public BestMapTest {
 protected:
  // The medium map shown, the fine one listed, every gate open and the worker's fix inside
  // the fine map.
  void SetUpOpenGates() {
    ShowMap(PutMap("medium", MEDIUM));
    PutCatalogue({PutMap("coarse", COARSE), u"\\medium.map", PutMap("fine", FINE)});
    g.gpsConnected.store(1);
    g.mapCheckAllowed.store(1);
    g.centreOnPosition.store(1);
    g.userSettings.checkBestMap.store(1);
    g.workerFixLongitude.store(IN_ALL_LON);
    g.workerFixLatitude.store(IN_ALL_LAT);
    g.mapCheckStop.store(0);  // as the window's creation leaves it
  }
};

struct GateCase {
  const char* name;
  void (*close)();
};

const GateCase kGates[] = {
    {"NotConnected", [] { g.gpsConnected.store(0); }},
    {"CalibrateInfoOpen", [] { g.mapCheckAllowed.store(0); }},
    {"NotCentred", [] { g.centreOnPosition.store(0); }},
    {"SettingOff", [] { g.userSettings.checkBestMap.store(0); }},
    {"NotCalibrated", [] { g.mapCalibrated.store(0); }},
    {"ViewHeld",
     [] {
       g.viewBusy.store(1);
       g.tickerStop.store(1);  // no ticker: the wait for the view gives up at once
     }},
};

class MapCheckGate : public MapCheckTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(MapCheckGate, AClosedGateChangesNothing) {
  SetUpOpenGates();
  GetParam().close();
  const int32_t calibrated = g.mapCalibrated.load();
  const int32_t busy = g.viewBusy.load();
  EXPECT_EQ(RunMapCheck(), 0);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, u"\\medium.map"));
  EXPECT_EQ(g.mapCalibrated.load(), calibrated);
  EXPECT_EQ(g.viewBusy.load(), busy);
  EXPECT_EQ(CompareShown("medium"), "");
  g.viewBusy.store(0);
}

INSTANTIATE_TEST_SUITE_P(Gates, MapCheckGate, ::testing::ValuesIn(kGates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapCheckTest, WithEveryGateOpenTheWorkersFixChoosesTheMap) {
  SetUpOpenGates();
  EXPECT_EQ(RunMapCheck(), 1);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, u"\\fine.map"));
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(CompareShown("fine"), "");
  // The fine map is the most detailed: the next look changes nothing.
  EXPECT_EQ(RunMapCheck(), 1);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, u"\\fine.map"));
}

// The search runs without the view: parked in the middle of it, the map check leaves the view
// to others. The user opens the fine map meanwhile and scrolls it; the map check, which chose
// the fine map against the medium one it saw, looks again against the map now shown and
// leaves it as it is (a switch would open it afresh at its top-left corner).
TEST_F(MapCheckTest, TheSearchLeavesTheViewFreeAndLooksAgainWhenTheMapChangedMeanwhile) {
  SetUpOpenGates();
  std::mutex lock;
  std::condition_variable changed;
  bool parked = false, resume = false;
  const std::thread::id mainThread = std::this_thread::get_id();
  SetCatalogueSearchHook([&] {
    if (std::this_thread::get_id() == mainThread) return;
    std::unique_lock<std::mutex> hold(lock);
    if (parked) return;  // only the first search waits
    parked = true;
    changed.notify_all();
    changed.wait(hold, [&] { return resume; });
  });
  int result = -1;
  OwnedThread check([&] { result = RunMapCheck(); });
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return parked; }));
  }
  EXPECT_EQ(ViewOwnerNow(), ViewOwner::None) << "the search holds no view";
  WideCopy(g.currentBitmapPath, PATH_UNITS, u"\\fine.map");
  OpenMapDefinition(MapRequest::User);
  ASSERT_TRUE(WideEquals(g.currentMapFilePath, u"\\fine.map"));
  g.mapView.scrollX.store(30);
  {
    const std::lock_guard<std::mutex> hold(lock);
    resume = true;
  }
  changed.notify_all();
  check.Join();
  SetCatalogueSearchHook({});
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, u"\\fine.map"));
  EXPECT_EQ(g.mapView.scrollX.load(), 30) << "the fine map was not opened again";
}

// The map check looks ahead along the receiver's course (from its previous position to the
// current one) at the fix's speed: heading east fast enough to leave the fine map within the
// ten seconds of the look-ahead, it keeps the medium map; standing, it takes the fine one.
TEST_F(MapCheckTest, LooksAheadAlongTheReceiversCourseAndSpeed) {
  SetUpOpenGates();
  ASSERT_TRUE(SaveBestMapOptions({10, 0, 0}));
  g.previousLongitude.store(IN_ALL_LON - 0.0005f);
  g.previousLatitude.store(IN_ALL_LAT);
  g.currentLongitude.store(IN_ALL_LON);
  g.currentLatitude.store(IN_ALL_LAT);
  g.gpsFix.speed.store(300.0f);  // knots: 1.5 km east in ten seconds, off the fine map
  EXPECT_EQ(RunMapCheck(), 1);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, u"\\medium.map"));
  g.gpsFix.speed.store(0.0f);
  EXPECT_EQ(RunMapCheck(), 1);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, u"\\fine.map"));
}

TEST_F(MapCheckTest, TheThreadSwitchesWithinOnePeriodOfTheTicker) {
  SetUpOpenGates();
  g.mapView.scrollX.store(30);  // scrolled by the user
  g.tickerStop.store(0);
  g.mapCheckStop.store(0);
  const auto start = std::chrono::steady_clock::now();
  OwnedThread ticker([] { TickerThread(); });
  OwnedThread check([] { MapCheckThread(); });

  // The switch puts the view at the new picture's top-left corner.
  const auto limit = start + std::chrono::seconds(2 * MAP_CHECK_PERIOD_TICKS / 10);
  bool began = false;
  while (!began && std::chrono::steady_clock::now() < limit) {
    began = g.mapView.scrollX.load() == 0;
    if (!began) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Then it ends, with the view free and the new map calibrated.
  while (began && std::chrono::steady_clock::now() < limit + std::chrono::seconds(5) &&
         (g.mapCalibrated.load() != 1 || g.viewBusy.load() != 0))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g.mapCheckStop.store(1);
  check.Join();
  g.tickerStop.store(1);
  ticker.Join();

  ASSERT_TRUE(began) << "no switch within two periods";
  // 70 ticks of at least 100 ms each, the first one possibly at once.
  EXPECT_GE(elapsed, std::chrono::milliseconds(6800));
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, u"\\fine.map"));
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(CompareShown("fine"), "");
}

TEST_F(MapCheckTest, TheThreadEndsPromptlyWhenStoppedWhileItCounts) {
  g.mapCheckStop.store(0);
  OwnedThread check([] { MapCheckThread(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  g.mapCheckStop.store(1);
  check.Join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// ---- the map check with the real position worker over a simulated receiver ----

class MapCheckReceiverTest : public GpsLinkTest {
 protected:
  MapCheckReceiverTest() { g.reservedBottom.store(MENU_BAR); }
  ~MapCheckReceiverTest() override {
    StopMapCheck();
    g.workerStop.store(1);
    EXPECT_TRUE(hui.ServeUntil([this] { return workerDone.load(); }, 20000));
    worker.Join();
    CloseMapPicture();
  }
  void StopMapCheck() {
    g.mapCheckStop.store(1);
    check.Join();
  }

  std::atomic<bool> workerDone{false};
  OwnedThread worker;
  OwnedThread check;
};

TEST_F(MapCheckReceiverTest, TheReceiversPositionBringsTheMoreDetailedMap) {
  WriteMap(store, "medium", MEDIUM);
  WriteMap(store, "fine", FINE);
  WriteCatalogue(store, {u"\\medium.map"});
  ASSERT_EQ(SwitchToBestMap(IN_ALL_LON, IN_ALL_LAT), 1);
  ASSERT_EQ(g.mapCalibrated.load(), 1);
  hui.Command(CMD_ZOOM_50);  // the user zoomed out: a switch starts again at 100%
  ASSERT_EQ(g.mapView.scale.load(), 2.0f);
  WriteCatalogue(store, {u"\\medium.map", u"\\fine.map"});
  g.userSettings.checkBestMap.store(1);
  g.centreOnPosition.store(1);

  sim::Options o;
  o.protocol = sim::Protocol::Nmea;
  o.position = {IN_ALL_LAT, IN_ALL_LON};
  UseSettings(0, NMEA, 2);
  StartSimulator(std::move(o));
  hui.Command(CMD_CONNECT);
  ASSERT_EQ(g.gpsConnected.load(), 1);
  g.workerStop.store(0);
  worker = OwnedThread([this] {
    PositionWorkerThread();
    workerDone.store(true);
  });
  g.mapCheckStop.store(0);
  const auto start = std::chrono::steady_clock::now();
  check = OwnedThread([] { MapCheckThread(); });

  const bool switched = hui.ServeUntil(
      [] {
        return g.mapView.scale.load() == 1.0f && g.mapCalibrated.load() == 1 &&
               g.viewBusy.load() == 0;
      },
      2 * MAP_CHECK_PERIOD_TICKS * 100);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  StopMapCheck();
  g.workerPaused.store(1);
  WaitUntilWorkerIdle();

  ASSERT_TRUE(switched);
  EXPECT_GE(elapsed, std::chrono::milliseconds(6800));
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, u"\\fine.map"));
  EXPECT_EQ(g.mapDefinition.calibration.longitude[1], FINE.longitude[1]);
  EXPECT_NEAR(g.workerFixLongitude.load(), IN_ALL_LON, 1e-4);
  EXPECT_NEAR(g.workerFixLatitude.load(), IN_ALL_LAT, 1e-4);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  g.workerPaused.store(0);
}

}  // namespace
}  // namespace vm::test
