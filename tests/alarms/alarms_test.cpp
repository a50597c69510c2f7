// The off-way and arrival alarms: their rules over a row of cycles (a table of simulated
// paths), and the position worker running them on fixes along a way, with the words played
// through the headless backend and the marks on the status line.
#include "alarms/alarms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "geo/geodesic.h"
#include "tracking/position_worker.h"
#include "navdata/way_store.h"
#include "overlay/status_line.h"
#include "settings/alarm_settings.h"
#include "tests/maps/map_test_support.h"
#include "tests/shell/shell_fixture.h"
#include "voice/words.h"

namespace vm {
namespace {

// ---- the rules ----

// What each cycle says: "" nothing, "off", "on", "arrived".
std::string Said(uint32_t bits) {
  std::string out;
  if (bits & ALARM_OFF_ROUTE) out += "off";
  if (bits & ALARM_ON_ROUTE) out += "on";
  if (bits & ALARM_ARRIVED) out += "arrived";
  return out;
}

struct OffWayCase {
  const char* legend;
  std::vector<double> distances;  // metres from the way, one a cycle; the limit is 100 m
  std::vector<std::string> said;
  bool offAtEnd;
};

const OffWayCase OFF_WAY_CASES[] = {
    {"along the way", {0, 40, 99, 100, 12}, {"", "", "", "", ""}, false},
    {"one stray fix says nothing", {10, 150, 10, 160, 10}, {"", "", "", "", ""}, false},
    {"two cycles beyond", {10, 150, 150, 400, 900}, {"", "", "off", "", ""}, true},
    {"just beyond the limit", {100, 100.5, 100.5}, {"", "", "off"}, true},
    {"off from the first fix", {300, 300}, {"", "off"}, true},
    {"back on after two within",
     {150, 150, 20, 150, 20, 20, 20},
     {"", "off", "", "", "", "on", ""},
     false},
    {"off and on again", {150, 150, 0, 0, 150, 150}, {"", "off", "", "on", "", "off"}, true},
};

class OffWayRules : public ::testing::TestWithParam<OffWayCase> {};

TEST_P(OffWayRules, SaysWhatThePathCalls) {
  const OffWayCase& c = GetParam();
  AlarmWatch watch;
  std::vector<std::string> said;
  for (const double d : c.distances) {
    AlarmCycle cycle;
    cycle.offWayOn = true;
    cycle.wayLoaded = true;
    cycle.offWayLimit = 100.0;
    cycle.wayDistance = d;
    said.push_back(Said(watch.Step(cycle)));
  }
  EXPECT_EQ(said, c.said) << c.legend;
  EXPECT_EQ(watch.OffWay(), c.offAtEnd) << c.legend;
}

INSTANTIATE_TEST_SUITE_P(Paths, OffWayRules, ::testing::ValuesIn(OFF_WAY_CASES));

TEST(OffWayRulesTest, SwitchedOffOrANewWayClearsTheMarkWithoutAWord) {
  AlarmWatch watch;
  AlarmCycle off;
  off.offWayOn = true;
  off.wayLoaded = true;
  off.offWayLimit = 100.0;
  off.wayDistance = 300.0;
  watch.Step(off);
  ASSERT_EQ(Said(watch.Step(off)), "off");

  AlarmCycle switchedOff = off;
  switchedOff.offWayOn = false;
  EXPECT_EQ(Said(watch.Step(switchedOff)), "");
  EXPECT_FALSE(watch.OffWay());
  // On again and still away: two cycles again before it says so.
  EXPECT_EQ(Said(watch.Step(off)), "");
  EXPECT_EQ(Said(watch.Step(off)), "off");

  AlarmCycle newWay = off;
  newWay.wayChanged = true;
  newWay.wayDistance = 10.0;
  EXPECT_EQ(Said(watch.Step(newWay)), "");
  EXPECT_FALSE(watch.OffWay());

  AlarmCycle noWay = off;
  noWay.wayLoaded = false;
  EXPECT_EQ(Said(watch.Step(noWay)), "");
  EXPECT_EQ(Said(watch.Step(noWay)), "");
  EXPECT_FALSE(watch.OffWay());
}

struct ArrivalCase {
  const char* legend;
  // Metres from the target, one a cycle; the radius is 50 m. A negative value: the target
  // moved (to another place) in that cycle, at its absolute value.
  std::vector<double> distances;
  std::vector<std::string> said;
};

const ArrivalCase ARRIVAL_CASES[] = {
    {"approach and pass",
     {300, 120, 60, 50, 30, 10, 45, 80},
     {"", "", "", "arrived", "", "", "", ""}},
    {"once while within twice the radius",
     {40, 90, 100, 20, 99, 5},
     {"arrived", "", "", "", "", ""}},
    {"again after leaving twice the radius",
     {40, 100.5, 49, 101, 60, 50},
     {"arrived", "", "arrived", "", "", "arrived"}},
    {"a new target while within",
     {10, 10, -10, 10, -30},
     {"arrived", "", "arrived", "", "arrived"}},
    {"never near", {500, 51, 50.5, 400}, {"", "", "", ""}},
};

class ArrivalRules : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(ArrivalRules, SaysArrivedOncePerVisit) {
  const ArrivalCase& c = GetParam();
  AlarmWatch watch;
  std::vector<std::string> said;
  float targetLatitude = 50.0f;
  for (const double d : c.distances) {
    if (d < 0) targetLatitude += 0.001f;
    AlarmCycle cycle;
    cycle.arrivalOn = true;
    cycle.targetSet = true;
    cycle.targetLatitude = targetLatitude;
    cycle.targetLongitude = 14.0f;
    cycle.arrivalRadius = 50.0;
    cycle.targetDistance = d < 0 ? -d : d;
    said.push_back(Said(watch.Step(cycle)));
  }
  EXPECT_EQ(said, c.said) << c.legend;
}

INSTANTIATE_TEST_SUITE_P(Paths, ArrivalRules, ::testing::ValuesIn(ARRIVAL_CASES));

TEST(ArrivalRulesTest, ATargetClearedAndSetAgainOrTheAlarmOffReArms) {
  AlarmWatch watch;
  AlarmCycle at;
  at.arrivalOn = true;
  at.targetSet = true;
  at.targetLatitude = 50.0f;
  at.targetLongitude = 14.0f;
  at.arrivalRadius = 20.0;
  at.targetDistance = 5.0;
  EXPECT_EQ(Said(watch.Step(at)), "arrived");
  EXPECT_TRUE(watch.Arrived());
  AlarmCycle cleared = at;
  cleared.targetSet = false;
  EXPECT_EQ(Said(watch.Step(cleared)), "");
  EXPECT_FALSE(watch.Arrived());
  EXPECT_EQ(Said(watch.Step(at)), "arrived");
  AlarmCycle off = at;
  off.arrivalOn = false;
  EXPECT_EQ(Said(watch.Step(off)), "");
  EXPECT_EQ(Said(watch.Step(at)), "arrived");
}

// ---- the worker running them ----

constexpr WorkerRests NO_RESTS{0, 0, 0, 0};

class WorkerAlarmsTest : public test::ShellTest {
 protected:
  WorkerAlarmsTest() {
    ResetPositionWorker();
    ResetAlarms();
    g.reservedBottom.store(test::MENU_BAR);
    g.currentLatitude.store(NO_POSITION);
    g.previousLatitude.store(NO_POSITION);
    g.gpsSettings.protocol = 1;  // NMEA 0183
    g.mapDefinition.calibration = test::NorthUpCalibration();
    g.mapCalibrated.store(1);
    g.mapLoaded.store(1);
    g.gpsConnected.store(1);
  }
  ~WorkerAlarmsTest() override {
    g.gpsConnected.store(0);
    alarmSettings.offWay.store(0);
    alarmSettings.arrival.store(0);
    alarmSettings.offWayDistance.store(0);
    alarmSettings.arrivalRadius.store(0);
    ResetAlarms();
    FreeWay();
    ResetSharedState();
  }

  // One worker cycle on the fix; the words it played.
  std::vector<std::string> CycleAt(float latitude, float longitude) {
    const size_t before = hui.SoundsPlayed().size();
    g.gpsFix.latitude.store(latitude);
    g.gpsFix.longitude.store(longitude);
    g.gpsFix.published.fetch_add(1);
    EXPECT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
    std::vector<std::string> words;
    const auto sounds = hui.SoundsPlayed();
    for (size_t i = before; i < sounds.size(); ++i) {
      std::string name = "?";
      for (const WordSound& w : WordSounds()) {
        if (w.size == sounds[i].size() && std::memcmp(w.bytes, sounds[i].data(), w.size) == 0) {
          name = w.name;
        }
      }
      words.push_back(name);
    }
    return words;
  }

  bool StatusTextShown(const std::u16string& part) {
    for (const DrawCall& call : hui.DrawCalls()) {
      if (call.kind == DrawCall::Kind::DrawText && call.text.find(part) != std::u16string::npos) {
        return true;
      }
    }
    return false;
  }
};

using Words = std::vector<std::string>;

// A way east along 49.97 N from 14.05 E to 14.15 E, and a drive beside it: along, then 300 m
// north of it for three fixes, then back.
TEST_F(WorkerAlarmsTest, OffRouteAndOnRouteAlongASimulatedDrive) {
  ASSERT_TRUE(ReplaceWayVertices({WayVertex{0, 0, 49.97f, 14.05f}, WayVertex{0, 0, 49.97f, 14.10f},
                                  WayVertex{0, 0, 49.97f, 14.15f}}));
  alarmSettings.offWay.store(1);
  alarmSettings.offWayDistance.store(1);  // 100 m
  float northLatitude = 0.0f;
  float northLongitude = 0.0f;
  GeodesicDirect(northLatitude, northLongitude, 300.0f, 49.97f, 14.08f, 0.0f);

  EXPECT_EQ(CycleAt(49.97f, 14.06f), Words{});
  EXPECT_EQ(CycleAt(49.9703f, 14.07f), Words{});  // some 33 m north: on the way
  EXPECT_EQ(CycleAt(northLatitude, 14.08f), Words{});
  EXPECT_EQ(StatusMarks(), 0) << "one fix away is no alarm";
  hui.ClearDrawCalls();
  EXPECT_EQ(CycleAt(northLatitude, 14.085f), Words{"SOUNDOFFROUTE"});
  EXPECT_EQ(StatusMarks(), STATUS_MARK_OFF_ROUTE);
  EXPECT_TRUE(StatusTextShown(u"Off route")) << "the mark has a box of its own without a target";
  hui.ClearDrawCalls();
  EXPECT_EQ(CycleAt(northLatitude, 14.09f), Words{});
  EXPECT_TRUE(StatusTextShown(u"Off route")) << "redrawn every cycle";
  EXPECT_EQ(CycleAt(49.97f, 14.095f), Words{});
  EXPECT_EQ(CycleAt(49.9701f, 14.10f), Words{"SOUNDONROUTE"});
  EXPECT_EQ(StatusMarks(), 0);
  EXPECT_EQ(CycleAt(49.97f, 14.11f), Words{});

  // Past the way's end by more than the distance: off again.
  EXPECT_EQ(CycleAt(49.97f, 14.17f), Words{});
  EXPECT_EQ(CycleAt(49.97f, 14.18f), Words{"SOUNDOFFROUTE"});
}

TEST_F(WorkerAlarmsTest, ANewWayIsMeasuredFromTheNextFix) {
  ASSERT_TRUE(
      ReplaceWayVertices({WayVertex{0, 0, 49.97f, 14.05f}, WayVertex{0, 0, 49.97f, 14.15f}}));
  alarmSettings.offWay.store(1);
  alarmSettings.offWayDistance.store(0);  // 50 m
  EXPECT_EQ(CycleAt(49.99f, 14.1f), Words{});
  EXPECT_EQ(CycleAt(49.99f, 14.1f), Words{"SOUNDOFFROUTE"});
  // A way through the position replaces it: the mark goes without a word, none follows.
  ASSERT_TRUE(
      ReplaceWayVertices({WayVertex{0, 0, 49.99f, 14.05f}, WayVertex{0, 0, 49.99f, 14.15f}}));
  EXPECT_EQ(CycleAt(49.99f, 14.1f), Words{});
  EXPECT_EQ(StatusMarks(), 0);
  EXPECT_EQ(CycleAt(49.99f, 14.11f), Words{});
  // Without a way the alarm has nothing to say.
  FreeWay();
  EXPECT_EQ(CycleAt(49.95f, 14.11f), Words{});
  EXPECT_EQ(CycleAt(49.95f, 14.11f), Words{});
}

TEST_F(WorkerAlarmsTest, ArrivedOnceAtTheTargetShownOnTheStatusLine) {
  alarmSettings.arrival.store(1);
  alarmSettings.arrivalRadius.store(1);  // 50 m
  g.targetLatitude.store(49.97f);
  g.targetLongitude.store(14.1f);
  g.targetSet.store(1);
  // Fixes 200, 80, 30, 10, 70 and 150 m west of the target, then 30 m again.
  const float metres[] = {200.0f, 80.0f, 30.0f, 10.0f, 70.0f, 150.0f, 30.0f};
  const Words expected[] = {{}, {}, {"SOUNDARRIVED"}, {}, {}, {}, {"SOUNDARRIVED"}};
  for (size_t i = 0; i < std::size(metres); ++i) {
    SCOPED_TRACE(testing::Message() << "fix " << i << ", " << metres[i] << " m");
    float latitude = 0.0f;
    float longitude = 0.0f;
    GeodesicDirect(latitude, longitude, metres[i], 49.97f, 14.1f, 270.0f);
    hui.ClearDrawCalls();
    // The announcement timer stands still without the ticker: the alarm's word alone.
    EXPECT_EQ(CycleAt(latitude, longitude), expected[i]);
    EXPECT_EQ(StatusMarks() == STATUS_MARK_ARRIVED, metres[i] <= 100.0f && i >= 2 && i != 5);
    if (i == 2) {
      EXPECT_TRUE(StatusTextShown(u"  Arrived")) << "after the distance on the status line";
    }
  }
}

// The user-interface thread replaces the way over and over while the worker runs its cycles
// on a thread of its own: the index is taken from whole ways only (the lock, the generation),
// and once the replacing stops the alarm follows the last way.
TEST_F(WorkerAlarmsTest, AWayReplacedWhileTheWorkerRuns) {
  alarmSettings.offWay.store(1);
  alarmSettings.offWayDistance.store(1);  // 100 m
  const std::vector<WayVertex> through = {WayVertex{0, 0, 49.97f, 14.05f},
                                          WayVertex{0, 0, 49.97f, 14.15f}};
  const std::vector<WayVertex> away = {WayVertex{0, 0, 49.90f, 14.05f},
                                       WayVertex{0, 0, 49.90f, 14.10f},
                                       WayVertex{0, 0, 49.90f, 14.15f}};
  g.gpsFix.latitude.store(49.97f);
  g.gpsFix.longitude.store(14.1f);
  std::atomic<bool> stop{false};
  std::atomic<int> cycles{0};
  std::thread worker([&] {
    while (!stop.load()) {
      g.gpsFix.published.fetch_add(1);
      RunPositionWorkerCycle(NO_RESTS);
      cycles.fetch_add(1);
    }
  });
  for (int round = 0; round < 100; ++round) {
    EXPECT_TRUE(ReplaceWayVertices(round % 2 == 0 ? away : through));
    const int seen = cycles.load();
    if (!hui.ServeUntil([&] { return cycles.load() >= seen + 2; }, 10000)) {
      ADD_FAILURE() << "the worker stopped running its cycles";
      break;
    }
  }
  EXPECT_TRUE(ReplaceWayVertices(away));
  const int seen = cycles.load();
  EXPECT_TRUE(hui.ServeUntil([&] { return cycles.load() >= seen + 3; }, 10000));
  stop.store(true);
  worker.join();
  EXPECT_EQ(StatusMarks(), STATUS_MARK_OFF_ROUTE) << "the last way lies 7.8 km south";
}

}  // namespace
}  // namespace vm
