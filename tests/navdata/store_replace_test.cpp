// The track and the planned way replaced whole (a file loaded, a GPX path taken in, the way
// emptied) while other threads draw and look at them: at every moment a holder of the store's
// lock finds one whole track or way, its count and its arrays agreeing and every pixel that
// of its position on the map shown. And a map change that comes while a replacement is
// computing its pixels aside does not leave the new points on the old map.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/nav_locks.h"
#include "core/records.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "geo/calibration.h"
#include "navdata/store_arrays.h"
#include "navdata/track_store.h"
#include "navdata/way_store.h"
#include "overlay/overlays.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"

namespace vm {
namespace {

// Replacement k holds SIZES[k % 6] points; each of its points has the latitude of its
// replacement, so that a look at the arrays tells which replacement it sees.
constexpr size_t SIZES[] = {0, 1, 700, 3, 2500, 2};
constexpr int ROUNDS = 48;

float LatitudeOf(int replacement) { return 49.95f + 0.0001f * static_cast<float>(replacement); }
float LongitudeOf(size_t i) { return 14.01f + 0.00005f * static_cast<float>(i); }

std::vector<TrackPoint> TrackOf(int replacement) {
  std::vector<TrackPoint> points(SIZES[replacement % 6]);
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].latitude = LatitudeOf(replacement);
    points[i].longitude = LongitudeOf(i);
    points[i].speed = static_cast<float>(i);
  }
  return points;
}

std::vector<WayVertex> WayOf(int replacement) {
  std::vector<WayVertex> vertices(SIZES[replacement % 6]);
  for (size_t i = 0; i < vertices.size(); ++i) {
    vertices[i].latitude = LatitudeOf(replacement);
    vertices[i].longitude = LongitudeOf(i);
  }
  return vertices;
}

// What a look at a store found wrong, or empty.
struct Look {
  std::string fault;
  void Check(bool ok, const std::string& what) {
    if (!ok && fault.empty()) fault = what;
  }
};

// The replacement a store shows, from its points' latitudes; -1 for none (an empty store).
int ReplacementShown(float latitude) {
  for (int k = 0; k < ROUNDS; ++k)
    if (latitude == LatitudeOf(k)) return k;
  return -2;
}

// Looks at the first, the middle and the last point: one replacement, its size, each pixel
// on the map.
template <typename Position, typename Pixel>
void LookAtPoints(Look& look, size_t count, size_t entries, Position position, Pixel pixel) {
  look.Check(entries >= count, "fewer entries than the count");
  if (count == 0 || entries < count) return;
  const int shown = ReplacementShown(position(0).first);
  look.Check(shown >= 0, "points of no replacement");
  if (shown < 0) return;
  look.Check(count == SIZES[shown % 6], "a count that is not its replacement's");
  for (size_t i : {size_t{0}, count / 2, count - 1}) {
    const auto [latitude, longitude] = position(i);
    look.Check(latitude == LatitudeOf(shown), "points of two replacements");
    look.Check(longitude == LongitudeOf(i), "a point out of its place");
    int32_t x = 0, y = 0;
    PositionToPixel(g.mapDefinition.calibration, longitude, latitude, x, y);
    const PixelPoint p = pixel(i);
    look.Check(p.x == x && p.y == y, "a pixel that is not its position's on the map");
  }
}

void LookAtTrack(Look& look) {
  auto lock = LockTrackArrays();
  const size_t count = static_cast<size_t>(g.trackCount.load());
  look.Check(g.trackPoints.size() == g.trackPixels.size(), "arrays of two sizes");
  look.Check(g.trackPointPending.load() == 0, "a pending point no fix stored");
  LookAtPoints(
      look, count, std::min(g.trackPoints.size(), g.trackPixels.size()),
      [](size_t i) { return std::pair(g.trackPoints[i].latitude, g.trackPoints[i].longitude); },
      [](size_t i) { return g.trackPixels[i]; });
}

void LookAtWay(Look& look) {
  auto lock = LockWayArray();
  const size_t count = static_cast<size_t>(g.wayCount.load());
  look.Check(g.wayVertices.size() >= count + 1, "no room for the next vertex");
  LookAtPoints(
      look, count, g.wayVertices.size(),
      [](size_t i) { return std::pair(g.wayVertices[i].latitude, g.wayVertices[i].longitude); },
      [](size_t i) {
        return PixelPoint{g.wayVertices[i].x, g.wayVertices[i].y};
      });
}

class StoreReplaceTest : public test::MapWindowTest {
 protected:
  StoreReplaceTest() {
    hui.CreateMenuBar(MENU_BAR_MAIN);
    g.mapDefinition.calibration = test::NorthUpCalibration();
    g.mapCalibrated.store(1);
    g.showTrack.store(1);
    g.showWay.store(1);
    RebuildTrackPixels();
    RebuildWayPixels();
  }
  ~StoreReplaceTest() override {
    pixelsPlacedAsideHook.store(nullptr);
    StopOthers();
    FreeTrack();
    FreeWay();
  }

  // The overlays drawn without a pause, as the position worker does, and the store looked at
  // under its lock on a third thread, until stopped.
  void StartOthers(std::function<void(Look&)> lookAtStore) {
    drawer = std::thread([this] {
      while (!stop.load()) {
        DrawTrack();
        DrawWay();
        draws.fetch_add(1);
      }
    });
    looker = std::thread([this, lookAtStore] {
      while (!stop.load()) {
        Look look;
        lookAtStore(look);
        looks.fetch_add(1);
        if (!look.fault.empty()) {
          std::lock_guard lock(faultMutex);
          if (fault.empty()) fault = look.fault;
        }
      }
    });
    while (draws.load() == 0 || looks.load() == 0) std::this_thread::yield();
  }
  void StopOthers() {
    stop.store(true);
    if (drawer.joinable()) drawer.join();
    if (looker.joinable()) looker.join();
  }

  void TypeInPicker(const std::u16string& path) {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

  std::thread drawer;
  std::thread looker;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> draws{0};
  std::atomic<int64_t> looks{0};
  std::mutex faultMutex;
  std::string fault;
};

class StoreReplaceRaceTest;

struct ReplaceCase {
  const char* how;
  std::function<void(Look&)> lookAtStore;
  // Makes replacement k the store's contents (a file loader is never given an empty
  // replacement, which leaves the store as it was).
  std::function<void(StoreReplaceRaceTest&, int k)> replace;
};

class StoreReplaceRaceTest : public StoreReplaceTest, public ::testing::WithParamInterface<size_t> {
 public:
  using StoreReplaceTest::store;
  using StoreReplaceTest::TypeInPicker;
  HeadlessUi& Ui() { return hui; }
};

void LoadTrackFile(StoreReplaceRaceTest& t, int k) {
  const std::vector<TrackPoint> points = TrackOf(k);
  std::vector<uint8_t> bytes(points.size() * TRACK_POINT_SIZE);
  for (size_t i = 0; i < points.size(); ++i) EncodeTrackPoint(points[i], &bytes[i * 20]);
  t.store.WriteBytes("r.trk", bytes);
  t.TypeInPicker(u"\\r.trk");
  t.Ui().Command(CMD_TRACK_LOAD);
}

void LoadWayFile(StoreReplaceRaceTest& t, int k) {
  const std::vector<WayVertex> vertices = WayOf(k);
  std::vector<uint8_t> bytes(vertices.size() * 8);
  for (size_t i = 0; i < vertices.size(); ++i) {
    PutLeF32(&bytes[i * 8], vertices[i].latitude);
    PutLeF32(&bytes[i * 8 + 4], vertices[i].longitude);
  }
  t.store.WriteBytes("r.way", bytes);
  t.TypeInPicker(u"\\r.way");
  t.Ui().Command(CMD_WAY_LOAD);
}

const std::vector<ReplaceCase>& Cases() {
  static const std::vector<ReplaceCase> cases = {
      {"ReplaceTrackPoints", LookAtTrack,
       [](StoreReplaceRaceTest&, int k) { ASSERT_TRUE(ReplaceTrackPoints(TrackOf(k))); }},
      {"Track Load", LookAtTrack,
       [](StoreReplaceRaceTest& t, int k) {
         if (SIZES[k % 6] != 0) LoadTrackFile(t, k);
       }},
      {"ReplaceWayVertices", LookAtWay,
       [](StoreReplaceRaceTest&, int k) { ASSERT_TRUE(ReplaceWayVertices(WayOf(k))); }},
      {"Way Load and Clear", LookAtWay,
       [](StoreReplaceRaceTest& t, int k) {
         if (SIZES[k % 6] != 0)
           LoadWayFile(t, k);
         else
           t.Ui().Command(CMD_WAY_CLEAR);
       }},
  };
  return cases;
}

TEST_P(StoreReplaceRaceTest, EveryLookFindsOneWholeReplacementOnTheMap) {
  const ReplaceCase& c = Cases()[GetParam()];
  SCOPED_TRACE(c.how);
  StartOthers(c.lookAtStore);
  for (int k = 1; k < ROUNDS; ++k) {
    c.replace(*this, k);
    if (HasFatalFailure()) return;
  }
  const int64_t looked = looks.load();
  StopOthers();
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_GT(looked, 1) << "the looking thread never ran alongside";
  {
    std::lock_guard lock(faultMutex);
    EXPECT_EQ(fault, "") << "seen while the store was being replaced";
  }
  // The last replacement is the one in place, whole.
  Look last;
  c.lookAtStore(last);
  EXPECT_EQ(last.fault, "");
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreReplaceRaceTest, ::testing::Range<size_t>(0, Cases().size()));

// ---- a map change while the new pixels are computed aside ----

// The map the hook switches to, as a best-map switch does: the definition replaced and the
// stores recomputed for it.
MapCalibration OtherMap() { return test::NorthUpCalibration({70, 1400, 1000}, {30, 90, 1250}); }

void ChangeTheMap() {
  g.mapDefinition.calibration = OtherMap();
  RebuildTrackPixels();
  RebuildWayPixels();
}

TEST_F(StoreReplaceTest, AReplacementDuringAMapChangeLiesOnTheNewMap) {
  const struct {
    const char* store;
    std::function<bool()> replace;
    void (*look)(Look&);
  } cases[] = {
      {"track", [] { return ReplaceTrackPoints(TrackOf(2)); }, LookAtTrack},
      {"way", [] { return ReplaceWayVertices(WayOf(2)); }, LookAtWay},
  };
  for (const auto& c : cases) {
    g.mapDefinition.calibration = test::NorthUpCalibration();
    pixelsPlacedAsideHook.store(&ChangeTheMap);
    EXPECT_TRUE(c.replace()) << c.store;
    pixelsPlacedAsideHook.store(nullptr);
    ASSERT_TRUE(SameCalibration(g.mapDefinition.calibration, OtherMap())) << "no map change";
    // Every point, not only the three a look takes: the map is the same from now on.
    Look look;
    c.look(look);
    EXPECT_EQ(look.fault, "") << c.store;
    {
      auto track = LockTrackArrays();
      auto way = LockWayArray();
      const bool isTrack = c.look == LookAtTrack;
      const size_t count = static_cast<size_t>(isTrack ? g.trackCount.load() : g.wayCount.load());
      ASSERT_EQ(count, 700u) << c.store;
      for (size_t i = 0; i < count; ++i) {
        WayVertex v = isTrack ? WayVertex{g.trackPixels[i].x, g.trackPixels[i].y,
                                          g.trackPoints[i].latitude, g.trackPoints[i].longitude}
                              : g.wayVertices[i];
        int32_t x = 0, y = 0;
        PositionToPixel(OtherMap(), v.longitude, v.latitude, x, y);
        ASSERT_TRUE(v.x == x && v.y == y) << c.store << " point " << i;
      }
    }
  }
}

// ---- the contracts without other threads ----

TEST_F(StoreReplaceTest, AReplacedTrackIsCommittedWholeWithNothingPendingOrHighlighted) {
  g.highlightedTrackPoint.store(5);
  ASSERT_TRUE(ReplaceTrackPoints(TrackOf(3)));
  {
    auto lock = LockTrackArrays();
    EXPECT_EQ(g.trackCount.load(), 3);
    EXPECT_EQ(g.trackPoints.size(), 3u);
    EXPECT_EQ(g.trackPixels.size(), 3u);
    EXPECT_EQ(g.trackPoints[2].speed, 2.0f);
  }
  EXPECT_EQ(g.trackPointPending.load(), 0);
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);
  EXPECT_EQ(hui.WaitCursorLog().back(), false);

  // An empty track keeps one zero entry in each array.
  ASSERT_TRUE(ReplaceTrackPoints({}));
  EXPECT_EQ(g.trackCount.load(), 0);
  EXPECT_EQ(g.trackPoints.size(), 1u);
  EXPECT_EQ(g.trackPixels.size(), 1u);
}

TEST_F(StoreReplaceTest, AReplacementWithoutMemoryLeavesTheStoreAsItWas) {
  ASSERT_TRUE(ReplaceTrackPoints(TrackOf(3)));
  ASSERT_TRUE(ReplaceWayVertices(WayOf(3)));
  trackEntryLimit.store(699);
  wayEntryLimit.store(701);  // 700 vertices need room for 702
  EXPECT_FALSE(ReplaceTrackPoints(TrackOf(2)));
  EXPECT_FALSE(ReplaceWayVertices(WayOf(2)));
  trackEntryLimit.store(SIZE_MAX);
  wayEntryLimit.store(SIZE_MAX);
  Look track, way;
  LookAtTrack(track);
  LookAtWay(way);
  EXPECT_EQ(track.fault, "");
  EXPECT_EQ(way.fault, "");
  EXPECT_EQ(g.trackCount.load(), 3);
  EXPECT_EQ(g.wayCount.load(), 3);
  EXPECT_EQ(g.trackPoints[0].latitude, LatitudeOf(3));
  EXPECT_EQ(g.wayVertices[0].latitude, LatitudeOf(3));
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

TEST_F(StoreReplaceTest, AnEmptyWayHasRoomForTwoVerticesEvenWithoutMemoryForANewArray) {
  ASSERT_TRUE(ReplaceWayVertices(WayOf(3)));
  EXPECT_GE(g.wayVertices.size(), 5u);
  ASSERT_TRUE(ReplaceWayVertices({}));
  EXPECT_EQ(g.wayCount.load(), 0);
  EXPECT_EQ(g.wayVertices.size(), 2u);

  ASSERT_TRUE(ReplaceWayVertices(WayOf(3)));
  wayEntryLimit.store(1);
  EXPECT_TRUE(ReplaceWayVertices({}));
  wayEntryLimit.store(SIZE_MAX);
  EXPECT_EQ(g.wayCount.load(), 0);
  EXPECT_GE(g.wayVertices.size(), 2u) << "the old array stays";
}

}  // namespace
}  // namespace vm
