// The best-map switch for a moving position on the demo store: with "\BestMap.set" missing it
// switches exactly where the plain switch does; with the look-ahead, the margin and the reason
// on, the demo route shows the same maps in the same order, each taken no earlier, with its
// reason; a border crossed back and forth a few pixels either way changes the map twice, not
// at every crossing; a corner of the town map clipped in passing is not switched to; and the
// options file is read byte by byte, a damaged one ignored.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/cooperation.h"
#include "core/state.h"
#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "geo/pixel_position.h"
#include "maps/best_map.h"
#include "settings/best_map_options.h"
#include "maps/catalogue_index.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/wide.h"
#include "tests/shell/shell_fixture.h"
#include "tools/demo/demo_store.h"

namespace vm {
namespace {

using demo::DemoMap;
using demo::DemoMaps;
using demo::LatLon;

constexpr float DEMO_METRES_PER_SECOND =
    static_cast<float>(demo::DEMO_SPEED_KNOTS * 1852.0 / 3600.0);

// One switch: where along the drive, to which map, and the reason shown.
struct Switch {
  int step;
  std::string map;
  std::u16string reason;
  bool operator==(const Switch&) const = default;
  friend void PrintTo(const Switch& s, std::ostream* out) {
    *out << "{" << s.step << ", " << s.map << ", " << WideToUtf8(s.reason) << "}";
  }
};

class MovingSwitchTest : public test::ShellTest {
 protected:
  MovingSwitchTest() {
    std::string error;
    EXPECT_TRUE(demo::WriteDemoStore(store.root(), error)) << error;
    ForgetCatalogue();
  }
  ~MovingSwitchTest() override {
    if (hui.WindowCreated() && !hui.WindowDestroyed()) hui.DestroyMainWindow();
    CloseMapPicture();
    ForgetCatalogue();
  }

  void Open(const DemoMap& map) {
    WideCopy(g.currentBitmapPath, PATH_UNITS, map.mapPath);
    OpenMapDefinition(MapRequest::User);
    ASSERT_EQ(g.mapCalibrated.load(), 1);
    shown = g.currentMapFilePath;
  }

  static const DemoMap& Named(const std::string& name) {
    for (const DemoMap& map : DemoMaps())
      if (map.name == name) return map;
    return DemoMaps().front();
  }

  // One look at the position, as the playback or the map check takes it: the moving switch
  // (or, `plain`, the switch that knows no additions) under one hold of the view.
  void Look(float longitude, float latitude, const Motion& motion, bool plain = false) {
    {
      const ViewHold view = TakeView(ViewOwner::Playback);
      ASSERT_TRUE(view);
      ASSERT_EQ(plain ? SwitchToBestMap(view, longitude, latitude)
                      : SwitchToBestMapMoving(view, longitude, latitude, motion),
                1);
    }
    if (shown != g.currentMapFilePath) {
      shown = g.currentMapFilePath;
      std::string name = "?";
      for (const DemoMap& map : DemoMaps())
        if (shown == map.mapPath) name = map.name;
      switches.push_back({step, name, SwitchReasonShown()});
    }
    ++step;
  }

  // The demo route closed back to its start, driven at the simulator's speed and looked at
  // every 100 m or so.
  void DriveTheRoute(bool plain = false) {
    const std::vector<LatLon>& route = demo::DemoRoute();
    for (size_t i = 0; i < route.size(); ++i) {
      const LatLon a = route[i], b = route[(i + 1) % route.size()];
      double metres = 0.0;
      Motion motion;
      GeodesicInverse(metres, motion.course, static_cast<float>(a.latitude),
                      static_cast<float>(a.longitude), static_cast<float>(b.latitude),
                      static_cast<float>(b.longitude));
      motion.metresPerSecond = DEMO_METRES_PER_SECOND;
      const int steps = std::max(1, static_cast<int>(metres / 100.0));
      for (int s = 0; s < steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        Look(static_cast<float>(a.longitude + (b.longitude - a.longitude) * t),
             static_cast<float>(a.latitude + (b.latitude - a.latitude) * t), motion, plain);
      }
    }
  }

  // The position of picture pixel (x, y) of a demo map.
  static LatLon PixelOf(const DemoMap& map, int32_t x, int32_t y) {
    MapDefinition d;
    ReadMapDefinition(map.mapPath, d);
    float longitude = 0, latitude = 0;
    PixelToPosition(d.calibration, longitude, latitude, x, y);
    return {latitude, longitude};
  }

  std::u16string shown;
  std::vector<Switch> switches;
  int step = 0;
};

std::vector<std::string> MapsOf(const std::vector<Switch>& switches) {
  std::vector<std::string> maps;
  for (const Switch& s : switches) maps.push_back(s.map);
  return maps;
}

TEST_F(MovingSwitchTest, WithoutTheOptionsFileItSwitchesWhereThePlainSwitchDoes) {
  Open(DemoMaps().front());
  DriveTheRoute(/*plain=*/true);
  const std::vector<Switch> plain = switches;
  ASSERT_EQ(MapsOf(plain), (std::vector<std::string>{"valley", "town", "valley", "castlerow",
                                                     "valley", "town", "valley", "region"}));
  switches.clear();
  step = 0;
  Open(DemoMaps().front());
  DriveTheRoute();
  EXPECT_EQ(switches, plain);
  for (const Switch& s : switches) EXPECT_EQ(s.reason, u"") << "no reason shown when off";
}

TEST_F(MovingSwitchTest, TheDemoRouteWithLookAheadMarginAndReasons) {
  Open(DemoMaps().front());
  DriveTheRoute(/*plain=*/true);
  const std::vector<Switch> plain = switches;
  ASSERT_EQ(plain.size(), 8u);

  ASSERT_TRUE(SaveBestMapOptions({10, 8, 1}));
  switches.clear();
  step = 0;
  Open(DemoMaps().front());
  DriveTheRoute();
  const std::vector<std::u16string> reasons = {
      u"More detailed map: valley.map (1:40,000)", u"More detailed map: town.map (1:11,000)",
      u"Off the map shown: valley.map (1:40,000)", u"More detailed map: castlerow.map (1:11,000)",
      u"Off the map shown: valley.map (1:40,000)", u"More detailed map: town.map (1:11,000)",
      u"Off the map shown: valley.map (1:40,000)", u"Off the map shown: region.map (1:150,000)"};
  ASSERT_EQ(switches.size(), reasons.size());
  int later = 0;
  for (size_t i = 0; i < switches.size(); ++i) {
    SCOPED_TRACE(switches[i].map);
    EXPECT_EQ(switches[i].map, plain[i].map);
    EXPECT_EQ(switches[i].reason, reasons[i]);
    // A more detailed map is taken no earlier than at its edge; leaving a map is as before.
    if (reasons[i].starts_with(u"More")) {
      EXPECT_GE(switches[i].step, plain[i].step);
      later += switches[i].step > plain[i].step ? 1 : 0;
    } else {
      EXPECT_EQ(switches[i].step, plain[i].step);
    }
  }
  // Into the valley and the town on the way out, the position ahead comes onto the map a
  // step after the position itself.
  EXPECT_EQ(later, 2);
}

TEST_F(MovingSwitchTest, ABorderCrossedBackAndForthChangesTheMapTwice) {
  const DemoMap& town = Named("town");
  const int32_t y = town.height / 2;
  // Three pixels either side of the town map's west edge, then well inside, then again.
  std::vector<int32_t> xs;
  for (int i = 0; i < 10; ++i) xs.insert(xs.end(), {-3, 3});
  xs.push_back(14);
  for (int i = 0; i < 10; ++i) xs.insert(xs.end(), {3, -3});

  const auto cross = [&](bool plain) {
    switches.clear();
    step = 0;
    Open(Named("valley"));
    for (const int32_t x : xs) {
      const LatLon p = PixelOf(town, x, y);
      Look(static_cast<float>(p.longitude), static_cast<float>(p.latitude), Motion{}, plain);
    }
  };
  cross(/*plain=*/true);
  EXPECT_EQ(switches.size(), 38u) << "the plain switch changes the map at every crossing";

  ASSERT_TRUE(SaveBestMapOptions({10, 8, 1}));
  cross(/*plain=*/false);
  const std::vector<Switch> expected = {
      {20, "town", u"More detailed map: town.map (1:11,000)"},
      {22, "valley", u"Off the map shown: valley.map (1:40,000)"}};
  EXPECT_EQ(switches, expected);
}

TEST_F(MovingSwitchTest, ACornerClippedInPassingIsNotSwitchedTo) {
  const DemoMap& town = Named("town");
  // Diagonally past the town map's top-left corner, its picture shown for ten pixels of the
  // way, at a speed that takes 40 pixels in the ten seconds of the look-ahead.
  MapDefinition d;
  ReadMapDefinition(town.mapPath, d);
  const float metresPerPixel = static_cast<float>(1.0 / CalibrationScale(d.calibration));
  const auto pass = [&](int32_t lookAhead) {
    ASSERT_TRUE(SaveBestMapOptions({lookAhead, 0, 1}));
    switches.clear();
    step = 0;
    Open(Named("valley"));
    for (int32_t x = -30; x <= 40; x += 2) {
      const LatLon p = PixelOf(town, x, 10 - x);
      const LatLon next = PixelOf(town, x + 2, 8 - x);
      double metres = 0.0;
      Motion motion;
      GeodesicInverse(metres, motion.course, static_cast<float>(p.latitude),
                      static_cast<float>(p.longitude), static_cast<float>(next.latitude),
                      static_cast<float>(next.longitude));
      motion.metresPerSecond = 4.0f * metresPerPixel;
      Look(static_cast<float>(p.longitude), static_cast<float>(p.latitude), motion);
    }
  };
  pass(0);
  EXPECT_EQ(MapsOf(switches), (std::vector<std::string>{"town", "valley"}))
      << "without the look-ahead the corner is shown and left";
  pass(10);
  EXPECT_TRUE(switches.empty());
}

// The reason is drawn over the top of the map area by every render while it is shown, and
// not at all with the option off.
TEST_F(MovingSwitchTest, TheReasonIsDrawnOverTheMapWhileShown) {
  ASSERT_TRUE(hui.CreateMainWindow());
  const auto drawnTexts = [&] {
    std::vector<std::u16string> texts;
    for (const DrawCall& c : hui.DrawCalls())
      if (c.kind == DrawCall::Kind::DrawText && c.rect.top == 0) texts.push_back(c.text);
    return texts;
  };
  const LatLon inTown = PixelOf(Named("town"), 100, 100);
  for (const int32_t showReason : {0, 1}) {
    SCOPED_TRACE(showReason);
    ASSERT_TRUE(SaveBestMapOptions({0, 0, showReason}));
    Open(Named("valley"));
    hui.ClearDrawCalls();
    Look(static_cast<float>(inTown.longitude), static_cast<float>(inTown.latitude), Motion{});
    ASSERT_EQ(MapsOf(switches).back(), "town");
    if (showReason == 1) {
      EXPECT_EQ(drawnTexts(),
                std::vector<std::u16string>{u"More detailed map: town.map (1:11,000)"});
      hui.ClearDrawCalls();
      RenderMapView();
      EXPECT_EQ(drawnTexts().size(), 1u) << "drawn again by the next render";
    } else {
      EXPECT_TRUE(drawnTexts().empty());
      EXPECT_EQ(SwitchReasonShown(), u"");
    }
  }
}

TEST_F(MovingSwitchTest, TheOptionsFileIsReadByteByByteAndADamagedOneIgnored) {
  EXPECT_EQ(CurrentBestMapOptions(), BestMapOptions{});
  ASSERT_TRUE(SaveBestMapOptions({30, 5, 1}));
  EXPECT_EQ(store.ReadBytes("BestMap.set"),
            (std::vector<uint8_t>{30, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(CurrentBestMapOptions(), (BestMapOptions{30, 5, 1}));
  const std::vector<std::vector<uint8_t>> damaged = {
      {30, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0},        // short
      {30, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0},  // long
      {0x59, 2, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0},   // 601 seconds
      {30, 0, 0, 0, 101, 0, 0, 0, 1, 0, 0, 0},   // 101 pixels
      {30, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0},     // a flag of 2
      {30, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}};
  for (const std::vector<uint8_t>& bytes : damaged) {
    store.WriteBytes("BestMap.set", bytes);
    EXPECT_EQ(CurrentBestMapOptions(), BestMapOptions{});
  }
}

TEST(MapScaleTextTest, TwoSignificantDigitsWithThousandsSeparated) {
  const struct {
    double metresPerPixel;
    const char16_t* text;
  } cases[] = {{1.3229, u"1:5,000"},  {0.0026458, u"1:10"}, {1.0, u"1:3,800"},
               {100.0, u"1:380,000"}, {5.0, u"1:19,000"},   {0.000264583, u"1:1"},
               {26.3, u"1:99,000"},   {26.44, u"1:100,000"}};
  for (const auto& c : cases) EXPECT_EQ(MapScaleText(1.0 / c.metresPerPixel), c.text);
  EXPECT_EQ(MapScaleText(0.0), u"");
}

}  // namespace
}  // namespace vm
