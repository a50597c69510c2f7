// The position worker: single cycles driven from the test (the gates, the no-fix rule, the
// recording cadence, the Positions dialog), and the running thread end to end over a
// receiver simulated on a pseudo-terminal and a calibrated picture in the headless window
// (the cross where an independent computation puts it, its blinking, the status line, the
// spoken distance), a Garmin receiver that falls silent, and the worker handshake raced
// against map changes.
#include "tracking/position_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "core/ui_sleep.h"
#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "gps/serial_link.h"
#include "maps/map_picture.h"
#include "navdata/unsaved_data.h"
#include "overlay/overlays.h"
#include "overlay/status_line.h"
#include "platform/threads.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "tests/gps/gps_link_fixture.h"
#include "tests/gps/nmea_test_support.h"
#include "tests/maps/map_test_support.h"
#include "voice/announcer.h"

namespace vm {
namespace {

using test::MAP_HEIGHT;
using test::WINDOW_WIDTH;

// The rests of a worker driven cycle by cycle: none, so that the tests run at once.
constexpr WorkerRests NO_RESTS{0, 0, 0, 0};

// A calibrated north-up map over the pixels (50, 50), (1550, 60), (900, 1350) of a picture
// of 2000 by 1500: about 0.0001 degree per pixel east of 14 E, south of 50 N.
const MapCalibration& Calibration() {
  static const MapCalibration c = test::NorthUpCalibration();
  return c;
}

// The gates of the worker open for a fix taken from g.gpsFix, with no receiver and no map
// picture behind them (the drawing does nothing without a picture shown).
void OpenGatesForNmea() {
  g.gpsSettings.protocol = test::NMEA;
  g.mapDefinition.calibration = Calibration();
  g.mapCalibrated.store(1);
  g.gpsConnected.store(1);
}

void SetFix(float latitude, float longitude, float speed = 0.0f) {
  g.gpsFix.latitude.store(latitude);
  g.gpsFix.longitude.store(longitude);
  g.gpsFix.speed.store(speed);
}

class WorkerCycleTest : public test::ShellTest {
 protected:
  WorkerCycleTest() {
    ResetPositionWorker();
    g.reservedBottom.store(test::MENU_BAR);
    g.currentLatitude.store(NO_POSITION);
    g.currentLongitude.store(NO_POSITION);
    g.previousLatitude.store(NO_POSITION);
    g.previousLongitude.store(NO_POSITION);
    OpenGatesForNmea();
  }
  ~WorkerCycleTest() override {
    g.gpsConnected.store(0);
    ResetSharedState();
  }
};

TEST_F(WorkerCycleTest, EachClosedGateKeepsTheWorkerIdleAndNotBusy) {
  SetFix(49.97f, 14.1f);
  struct Gate {
    const char* name;
    Flag* flag;
    int32_t closedValue;
    WorkerState expected;
  };
  const Gate gates[] = {
      {"mapCalibrated", &g.mapCalibrated, 0, WorkerState::Idle},
      {"gpsConnected", &g.gpsConnected, 0, WorkerState::Idle},
      {"workerPaused", &g.workerPaused, 1, WorkerState::Idle},
      {"commandsEnabled", &g.commandsEnabled, 0, WorkerState::Idle},
      {"viewBusy", &g.viewBusy, 1, WorkerState::Held},
  };
  for (const Gate& gate : gates) {
    SCOPED_TRACE(gate.name);
    const int32_t open = gate.flag->load();
    gate.flag->store(gate.closedValue);
    EXPECT_EQ(RunPositionWorkerCycle(NO_RESTS), gate.expected);
    EXPECT_EQ(g.workerBusy.load(), 0);
    EXPECT_EQ(g.currentLatitude.load(), NO_POSITION) << "nothing of the fix was used";
    EXPECT_EQ(g.workerFixLatitude.load(), 0.0f);
    gate.flag->store(open);
  }
  EXPECT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
  EXPECT_EQ(g.workerBusy.load(), 0);
  EXPECT_EQ(g.currentLatitude.load(), 49.97f);
}

// Fixes that count as none: the cycle ends silently, the worker fix reads what was taken (0.0
// for the parser's marker) and the current and previous position keep their values.
TEST_F(WorkerCycleTest, NoFixLeavesThePositionsAndDrawsNothing) {
  struct Case {
    const char* name;
    float latitude, longitude;
    float workerLatitude, workerLongitude;
  };
  const Case cases[] = {
      {"the parser's marker", NO_FIX, NO_FIX, 0.0f, 0.0f},
      {"near the equator", 0.00005f, 14.1f, 0.00005f, 14.1f},
      {"near the prime meridian", 49.97f, -0.00009f, 49.97f, -0.00009f},
      {"both zero", 0.0f, 0.0f, 0.0f, 0.0f},
  };
  g.currentLatitude.store(49.0f);
  g.currentLongitude.store(14.0f);
  g.previousLatitude.store(48.0f);
  g.previousLongitude.store(13.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFix(c.latitude, c.longitude);
    hui.ClearDrawCalls();
    const int32_t phase = g.blinkPhase.load();
    EXPECT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Searching);
    EXPECT_EQ(g.workerFixLatitude.load(), c.workerLatitude);
    EXPECT_EQ(g.workerFixLongitude.load(), c.workerLongitude);
    EXPECT_EQ(g.currentLatitude.load(), 49.0f);
    EXPECT_EQ(g.previousLongitude.load(), 13.0f);
    EXPECT_EQ(g.blinkPhase.load(), phase) << "only processed cycles flip the phase";
    EXPECT_TRUE(hui.DrawCalls().empty());
  }
}

// An NMEA fix that no new one has followed for 5 s is no position: the receiver lost its
// fix. A receiver standing still gives the same values anew, and they are a position.
TEST_F(WorkerCycleTest, AnNmeaFixNotRenewedFor5SecondsIsNoFix) {
  SetFix(49.97f, 14.1f);
  g.gpsFix.published.fetch_add(1);
  ASSERT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
  Sleep(300);
  EXPECT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking) << "0.3 s old";
  Sleep(5000);
  EXPECT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Searching) << "5.3 s old";
  EXPECT_EQ(g.workerFixLatitude.load(), 0.0f);
  EXPECT_EQ(g.currentLatitude.load(), 49.97f) << "the last position is kept";
  g.gpsFix.published.fetch_add(1);  // the same values, received again
  EXPECT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
}

TEST_F(WorkerCycleTest, AnUnknownProtocolGivesNoFix) {
  SetFix(49.97f, 14.1f);
  for (int32_t protocol : {3, -1, 1000}) {
    g.gpsSettings.protocol = protocol;
    EXPECT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Searching) << protocol;
    EXPECT_EQ(g.workerFixLatitude.load(), 0.0f);
  }
}

TEST_F(WorkerCycleTest, OnlyAChangedFixShiftsTheCurrentPositionIntoThePreviousOne) {
  SetFix(49.97f, 14.1f);
  ASSERT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
  EXPECT_EQ(g.currentLatitude.load(), 49.97f);
  EXPECT_EQ(g.currentLongitude.load(), 14.1f);
  EXPECT_EQ(g.previousLatitude.load(), NO_POSITION);

  ASSERT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
  EXPECT_EQ(g.previousLatitude.load(), NO_POSITION) << "the same fix changes nothing";

  SetFix(49.97f, 14.2f);  // same latitude, new longitude
  ASSERT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
  EXPECT_EQ(g.previousLatitude.load(), 49.97f);
  EXPECT_EQ(g.previousLongitude.load(), 14.1f);
  EXPECT_EQ(g.currentLongitude.load(), 14.2f);
}

TEST_F(WorkerCycleTest, TheBlinkPhaseFlipsAfterEveryProcessedCycle) {
  SetFix(49.97f, 14.1f);
  std::vector<int32_t> phases;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
    phases.push_back(g.blinkPhase.load());
  }
  EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 0, 1}));
}

TEST(WorkerTables, SettingsOutsideTheirTablesCountAsTheNearestEntry) {
  struct Case {
    int32_t index, writeEvery, interval;
  };
  const Case cases[] = {{0, 5, 100},  {4, 500, 6000},      {6, 500, 36000},
                        {7, 500, -1}, {-1, 5, 100},        {5, 500, 18000},
                        {8, 500, -1}, {INT32_MIN, 5, 100}, {INT32_MAX, 500, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(WriteEveryCycles(c.index), c.writeEvery) << c.index;
    EXPECT_EQ(AnnouncementIntervalTicks(c.index), c.interval) << c.index;
  }
}

// "Start" on an empty track, then processed cycles with a new fix each: the first commits at
// once, then every N-th; the entry behind the committed ones holds the latest fix.
struct CadenceCase {
  const char* name;
  int32_t writeEvery;  // the setting as read, possibly out of range
  int cycles;
  std::vector<int> committedCycles;  // 1-based
};

class RecordingCadenceTest : public WorkerCycleTest,
                             public ::testing::WithParamInterface<CadenceCase> {};

float LatitudeOfCycle(int cycle) { return 49.9f + 0.001f * static_cast<float>(cycle); }

TEST_P(RecordingCadenceTest, CommitsTheFirstCycleAndThenEveryNth) {
  const CadenceCase& c = GetParam();
  g.userSettings.writeEvery.store(c.writeEvery);
  hui.Command(CMD_TRACK_START);
  ASSERT_EQ(g.recordingTrack.load(), 1);
  ASSERT_EQ(g.showTrack.load(), 1);
  for (int cycle = 1; cycle <= c.cycles; ++cycle) {
    SetFix(LatitudeOfCycle(cycle), 14.1f, 3.5f);
    ASSERT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking) << cycle;
  }
  ASSERT_EQ(g.trackCount.load(), static_cast<int32_t>(c.committedCycles.size()));
  EXPECT_EQ(g.trackPointPending.load(), 1);
  ASSERT_GT(g.trackPoints.size(), c.committedCycles.size());
  ASSERT_GT(g.trackPixels.size(), c.committedCycles.size());
  for (size_t i = 0; i < c.committedCycles.size(); ++i) {
    EXPECT_EQ(g.trackPoints[i].latitude, LatitudeOfCycle(c.committedCycles[i])) << i;
    EXPECT_EQ(g.trackPoints[i].speed, 3.5f);
  }
  const size_t pending = c.committedCycles.size();
  EXPECT_EQ(g.trackPoints[pending].latitude, LatitudeOfCycle(c.cycles));
  int32_t x = 0, y = 0;
  PositionToPixel(Calibration(), 14.1f, LatitudeOfCycle(c.cycles), x, y);
  EXPECT_EQ(g.trackPixels[pending].x, x);
  EXPECT_EQ(g.trackPixels[pending].y, y);
}

INSTANTIATE_TEST_SUITE_P(WriteEvery, RecordingCadenceTest,
                         ::testing::Values(CadenceCase{"every5", 0, 12, {1, 6, 11}},
                                           CadenceCase{"every10", 1, 12, {1, 11}},
                                           CadenceCase{"every500", 4, 12, {1}},
                                           CadenceCase{"belowTheTable", -1, 12, {1, 6, 11}},
                                           CadenceCase{"beyondTheTable", 9, 12, {1}}),
                         [](const ::testing::TestParamInfo<CadenceCase>& info) {
                           return info.param.name;
                         });

TEST_F(WorkerCycleTest, AStartAfterAStopCommitsItsFirstPointAtOnce) {
  g.userSettings.writeEvery.store(0);
  hui.Command(CMD_TRACK_START);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SetFix(LatitudeOfCycle(cycle), 14.1f);
    ASSERT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
  }
  EXPECT_EQ(g.trackCount.load(), 1);
  hui.Command(CMD_TRACK_STOP);
  EXPECT_EQ(g.trackCount.load(), 1) << "stopping keeps the count";
  SetFix(LatitudeOfCycle(4), 14.1f);
  ASSERT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
  EXPECT_EQ(g.trackCount.load(), 1);
  hui.Command(CMD_TRACK_START);
  SetFix(LatitudeOfCycle(5), 14.1f);
  ASSERT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
  EXPECT_EQ(g.trackCount.load(), 2);
  EXPECT_EQ(g.trackPoints[1].latitude, LatitudeOfCycle(5));
}

// With the Positions dialog open the worker writes the fix into its two controls.
TEST_F(WorkerCycleTest, TheOpenPositionsDialogShowsTheFix) {
  SetFix(48.5f, -0.5f);
  std::u16string longitude, latitude;
  hui.QueueDialogScript(DIALOG_POSITIONS, [&](HeadlessUi& h, DialogHandle dialog) {
    g.positionsDialog.store(dialog);
    g.positionsDialogOpen.store(1);
    EXPECT_EQ(RunPositionWorkerCycle(NO_RESTS), WorkerState::Tracking);
    WChar text[100];
    h.GetItemText(dialog, IDC_POSITIONS_LONGITUDE, text, 100);
    longitude = text;
    h.GetItemText(dialog, IDC_POSITIONS_LATITUDE, text, 100);
    latitude = text;
    g.positionsDialogOpen.store(0);
    h.EndDialog(dialog, 0);
  });
  hui.DialogBox(DIALOG_POSITIONS, [](DialogHandle, DialogEvent, int) { return true; });
  EXPECT_EQ(longitude, u"W 0\u00B030.00000'");
  EXPECT_EQ(latitude, u"N 48\u00B030.00000'");
}

// ---- the running worker over a simulated receiver ----

// The worker on a thread of its own, stopped through workerStop and joined while the test
// thread (the user-interface thread) serves the boxes it may be waiting for.
class RunningWorker {
 public:
  RunningWorker(HeadlessUi& hui, std::function<void()> body) : hui_(hui) {
    g.workerStop.store(0);
    thread_ = OwnedThread([this, body = std::move(body)] {
      body();
      done_.store(true);
    });
  }
  ~RunningWorker() {
    g.workerStop.store(1);
    EXPECT_TRUE(hui_.ServeUntil([this] { return done_.load(); }, 20000));
    thread_.Join();
  }

 private:
  HeadlessUi& hui_;
  std::atomic<bool> done_{false};
  OwnedThread thread_;
};

// The window pixel of the cross's centre for picture pixel (x, y) with the view at 100%
// scrolled to (scrollX, scrollY): the picture-to-window conversion, one pixel up and left.
std::pair<int32_t, int32_t> CrossCentre(int32_t x, int32_t y, int32_t scrollX, int32_t scrollY) {
  const float scale = 1.0f;
  return {static_cast<int32_t>(static_cast<float>(x - scrollX) * (1.0f / scale)) - 1,
          static_cast<int32_t>(static_cast<float>(y - scrollY) * (1.0f / scale)) - 1};
}

bool IsCrossInner(Colour c) {
  return c == POSITION_INNER_BLINK_COLOUR || c == POSITION_INNER_COLOUR;
}

class PositionWorkerTest : public test::GpsLinkTest {
 protected:
  static constexpr int32_t SCROLL_X = 900;
  static constexpr int32_t SCROLL_Y = 350;

  PositionWorkerTest() {
    ResetPositionWorker();
    g.reservedBottom.store(test::MENU_BAR);
    g.mapView.scale.store(1.0f);
  }
  ~PositionWorkerTest() override {
    worker.reset();
    if (g.gpsConnected.load() == 1) GpsDisconnect();
    CloseMapPicture();
  }

  // "Load MAP" of a calibrated definition of a 2000 by 1500 picture, the view scrolled to
  // (SCROLL_X, SCROLL_Y) and kept there ("Center my position" off).
  void ShowCalibratedMap() {
    const test::TestPicture picture = test::MakePicture(2000, 1500, 8);
    const std::vector<uint8_t> bmp = test::EncodeBmp(picture);
    store.WriteBytes("area.bmp", bmp);
    MapDefinition d;
    d.calibration = Calibration();
    WideCopy(d.mapFilePath, PATH_UNITS, u"\\area.map");
    WideCopy(d.bitmapPath, PATH_UNITS, u"\\area.bmp");
    std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
    EncodeMapDefinition(d, bytes.data());
    store.WriteBytes("area.map", bytes);
    LoadMap(u"\\area.map");
    ASSERT_EQ(g.mapCalibrated.load(), 1);
    g.centreOnPosition.store(0);
    g.mapView.scrollX.store(SCROLL_X);
    g.mapView.scrollY.store(SCROLL_Y);
  }

  void LoadMap(const std::u16string& path) {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
    hui.Command(CMD_LOAD_MAP);
  }

  void ConnectNmea(sim::Options o) {
    o.protocol = sim::Protocol::Nmea;
    UseSettings(0, test::NMEA, 2);  // COM1, 4800 bit/s, $GPRMC
    StartSimulator(std::move(o));
    hui.Command(CMD_CONNECT);
    ASSERT_EQ(g.gpsConnected.load(), 1);
  }

  void ConnectGarmin(sim::Options o) {
    o.protocol = sim::Protocol::Garmin;
    UseSettings(0, test::GARMIN, 3);
    StartSimulator(std::move(o));
    hui.Command(CMD_CONNECT);
    ASSERT_EQ(g.gpsConnected.load(), 1);
  }

  void StartWorker() {
    worker = std::make_unique<RunningWorker>(hui, [] { PositionWorkerThread(); });
  }

  // The worker kept out (paused) and outside its cycle, so that the window and the worker
  // fix can be read together.
  void HoldWorker() {
    g.workerPaused.store(1);
    WaitUntilWorkerIdle();
  }
  void ReleaseWorker() { g.workerPaused.store(0); }

  // The centre of the cross as drawn: the middle of the box of its inner colours in the map
  // area above the two bottom boxes.
  std::optional<std::pair<int32_t, int32_t>> CrossInWindow() {
    int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    for (int32_t y = 0; y < MAP_HEIGHT - 40; ++y)
      for (int32_t x = 0; x < WINDOW_WIDTH; ++x)
        if (IsCrossInner(hui.Pixel(x, y))) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    if (left > right) return std::nullopt;
    return std::make_pair((left + right) / 2, (top + bottom) / 2);
  }

  // The cross centre the worker's latest fix must give.
  std::pair<int32_t, int32_t> PredictedCross(float latitude, float longitude) {
    int32_t x = 0, y = 0;
    PositionToPixel(Calibration(), longitude, latitude, x, y);
    return CrossCentre(x, y, SCROLL_X, SCROLL_Y);
  }

  // How far the arrow's pixels lie east of the middle of their own extent (positive: the tip
  // is east), in the arrow box at the bottom right of the map area; nothing without an arrow.
  std::optional<double> ArrowLeansEast() {
    double sum = 0.0;
    int32_t count = 0, low = INT32_MAX, high = INT32_MIN;
    for (int32_t y = MAP_HEIGHT - ARROW_BOX_SIZE; y < MAP_HEIGHT; ++y)
      for (int32_t x = WINDOW_WIDTH - ARROW_BOX_SIZE; x < WINDOW_WIDTH; ++x)
        if (hui.Pixel(x, y) == DIRECTION_ARROW_COLOUR) {
          sum += x;
          ++count;
          low = std::min(low, x);
          high = std::max(high, x);
        }
    if (count == 0) return std::nullopt;
    return sum / count - (low + high) / 2.0;
  }

  // Status-line texts drawn since the draw calls were last cleared.
  std::vector<std::u16string> StatusTexts() {
    std::vector<std::u16string> texts;
    for (const DrawCall& call : hui.DrawCalls())
      if (call.kind == DrawCall::Kind::DrawText && call.rect.left <= 2 &&
          call.rect.bottom >= MAP_HEIGHT - 2 && call.rect.bottom <= MAP_HEIGHT)
        texts.push_back(call.text);
    return texts;
  }

  std::unique_ptr<RunningWorker> worker;
};

// A receiver standing at a known place: the cross appears at the window pixel that the
// calibration gives for the simulated position, and its inner colour alternates.
TEST_F(PositionWorkerTest, TheCrossIsDrawnWhereTheCalibrationPutsTheReceiverAndBlinks) {
  ShowCalibratedMap();
  sim::Options o;
  o.position = {49.97, 14.1};
  ConnectNmea(o);
  StartWorker();

  const auto want = PredictedCross(49.97f, 14.1f);
  ASSERT_TRUE(hui.ServeUntil([&] { return CrossInWindow().has_value(); }, 15000));
  // The colour at the centre, sampled while the worker runs: both phases show, in turn.
  std::vector<Colour> seen;
  const bool alternated = hui.ServeUntil(
      [&] {
        const Colour c = hui.Pixel(want.first, want.second);
        if (IsCrossInner(c) && (seen.empty() || seen.back() != c)) seen.push_back(c);
        return seen.size() >= 3;
      },
      15000);
  EXPECT_TRUE(alternated) << seen.size() << " colours seen";

  HoldWorker();
  const std::optional<std::pair<int32_t, int32_t>> got = CrossInWindow();
  ASSERT_TRUE(got.has_value());
  EXPECT_NEAR(got->first, want.first, 1);
  EXPECT_NEAR(got->second, want.second, 1);
  EXPECT_NEAR(g.currentLatitude.load(), 49.97, 1e-5);
  EXPECT_NEAR(g.currentLongitude.load(), 14.1, 1e-5);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  ReleaseWorker();
}

// A receiver moving along a route: the cross follows the worker's fix, always where the
// calibration puts that fix, and the previous position trails the current one.
TEST_F(PositionWorkerTest, TheCrossFollowsAMovingReceiver) {
  ShowCalibratedMap();
  sim::Options o;
  // From window x 50 to 200 and back, some 10 s each way.
  o.route = {{49.97, 14.095}, {49.97, 14.11}};
  o.speed = 200.0;  // knots: some 100 m, about 14 pixels, a second
  o.rate = 4.0;
  g.drawDirectionArrow.store(1);
  ConnectNmea(o);
  StartWorker();

  std::vector<std::pair<int32_t, int32_t>> crosses;
  for (int look = 0; look < 2; ++look) {
    ASSERT_TRUE(hui.ServeUntil(
        [&] { return g.previousLatitude.load() != NO_POSITION && CrossInWindow().has_value(); },
        15000));
    if (look == 1) hui.ServeFor(1500);
    HoldWorker();
    const auto got = CrossInWindow();
    ASSERT_TRUE(got.has_value());
    const auto want = PredictedCross(g.workerFixLatitude.load(), g.workerFixLongitude.load());
    EXPECT_NEAR(got->first, want.first, 1) << look;
    EXPECT_NEAR(got->second, want.second, 1) << look;
    EXPECT_NE(g.previousLongitude.load(), g.currentLongitude.load());
    // The arrow points the way the receiver goes: its barbs weigh its pixels toward the tip.
    const double east = g.currentLongitude.load() - g.previousLongitude.load();
    const std::optional<double> lean = ArrowLeansEast();
    ASSERT_TRUE(lean.has_value()) << "no arrow drawn";
    EXPECT_GT(*lean * east, 0.0) << "the arrow points against the travel, look " << look;
    crosses.push_back(*got);
    ReleaseWorker();
  }
  EXPECT_GT(std::abs(crosses[1].first - crosses[0].first), 5) << "the cross has moved";
}

// The status line only once a target is set; the distance spoken at the interval is the
// announcer's sequence for the distance to the target.
TEST_F(PositionWorkerTest, WithATargetTheStatusLineShowsAndTheDistanceIsSpoken) {
  ShowCalibratedMap();
  g.userSettings.voiceInterval.store(0);  // "10 sec."
  g.userSettings.unit.store(0);           // metres
  sim::Options o;
  o.position = {49.97, 14.1};
  ConnectNmea(o);
  StartWorker();

  ASSERT_TRUE(hui.ServeUntil([&] { return CrossInWindow().has_value(); }, 15000));
  hui.ClearDrawCalls();
  hui.ServeFor(1200);  // two processed cycles
  EXPECT_TRUE(StatusTexts().empty()) << "no status line without a target";
  EXPECT_TRUE(hui.SoundsPlayed().empty());

  // A target some 1250 m north of the receiver.
  const float targetLatitude = 49.97f + 0.01124f;
  double distance = 0.0;
  float bearing = 0.0f;
  GeodesicInverse(distance, bearing, 49.97f, 14.1f, targetLatitude, 14.1f);
  ASSERT_GT(distance, 1220.0);
  ASSERT_LT(distance, 1280.0);
  HoldWorker();
  g.targetLatitude.store(targetLatitude);
  g.targetLongitude.store(14.1f);
  g.targetSet.store(1);
  g.announcementTimer.store(0);
  hui.ClearDrawCalls();
  ReleaseWorker();
  ASSERT_TRUE(hui.ServeUntil([&] { return !StatusTexts().empty(); }, 5000));
  const std::u16string shown = StatusTexts().back();
  EXPECT_NE(shown.find(u"km"), std::u16string::npos) << std::string(shown.begin(), shown.end());
  EXPECT_TRUE(hui.SoundsPlayed().empty()) << "the interval has not passed";

  // The interval passes: the next cycle with phase 1 speaks and starts the timer again.
  g.announcementTimer.store(101);
  ASSERT_TRUE(hui.ServeUntil(
      [&] { return !hui.SoundsPlayed().empty() && g.announcementTimer.load() < 100; }, 10000));
  HoldWorker();
  const std::vector<std::vector<uint8_t>> spoken = hui.SoundsPlayed();
  AnnounceDistance(static_cast<float>(distance));
  const std::vector<std::vector<uint8_t>> all = hui.SoundsPlayed();
  ASSERT_EQ(all.size(), 2 * spoken.size());
  for (size_t i = 0; i < spoken.size(); ++i)
    EXPECT_EQ(all[spoken.size() + i], spoken[i]) << "word " << i;
  ReleaseWorker();

  // With "Off" nothing is spoken however long the timer has run.
  g.userSettings.voiceInterval.store(7);
  g.announcementTimer.store(100000);
  const size_t before = hui.SoundsPlayed().size();
  hui.ServeFor(1500);
  EXPECT_EQ(hui.SoundsPlayed().size(), before);
}

// ---- no fix ----

bool HasText(const std::vector<std::u16string>& texts, const std::u16string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Connected to a receiver that has no fix yet (RMC status V, GGA without a position): the
// status box says so, with or without a target, and no cross is drawn.
TEST_F(PositionWorkerTest, AReceiverWithoutAFixShowsNoFix) {
  ShowCalibratedMap();
  sim::Options o;
  o.position = {49.97, 14.1};
  o.invalid = true;
  ConnectNmea(o);
  hui.ClearDrawCalls();
  StartWorker();
  ASSERT_TRUE(hui.ServeUntil([&] { return sim->SentencesSent() >= 2; }, 10000));
  ASSERT_TRUE(hui.ServeUntil([&] { return HasText(StatusTexts(), u"No fix"); }, 5000));
  EXPECT_FALSE(CrossInWindow().has_value());
  EXPECT_EQ(g.currentLatitude.load(), NO_POSITION);
}

// A receiver that loses its fix: its cross goes from the map within about 5 s and the
// status box says "No fix"; the worker's last position stays.
TEST_F(PositionWorkerTest, TheCrossOfALostFixGoesAndNoFixShows) {
  ShowCalibratedMap();
  std::string log;
  for (int second = 0; second < 30; ++second) {
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "1200%02d.00", second);
    const char* status = second < 3 ? "A" : "V";
    log += test::WithRightChecksum(std::string("$GPRMC,") + stamp + "," + status +
                                   ",4958.2000,N,01406.0000,E,0.0,,030127,,,A*00") +
           "\n";
  }
  store.WriteBytes("lost.log", std::vector<uint8_t>(log.begin(), log.end()));
  sim::Options o;
  o.replayFile = store.root() + "/lost.log";
  ConnectNmea(o);
  StartWorker();
  ASSERT_TRUE(hui.ServeUntil([&] { return CrossInWindow().has_value(); }, 10000));
  hui.ClearDrawCalls();  // "No fix" showed before the first sentence came
  // The lines the receiver had sent when the cross went: the three fixes and at least the
  // first "V" behind them (a count, not a clock, so that a loaded machine cannot blur it).
  int sentWhenGone = 0;
  ASSERT_TRUE(hui.ServeUntil(
      [&] {
        if (CrossInWindow().has_value()) return false;
        sentWhenGone = sim->SentencesSent();
        return true;
      },
      15000));
  EXPECT_GE(sentWhenGone, 4) << "the cross stays while fixes come";
  ASSERT_TRUE(hui.ServeUntil([&] { return HasText(StatusTexts(), u"No fix"); }, 3000));
  EXPECT_NEAR(g.currentLatitude.load(), 49.97f, 1e-4);
}

// ---- Garmin ----

TEST_F(PositionWorkerTest, AGarminReceiverThatFallsSilentIsReportedOnceAndAskedNoMore) {
  ShowCalibratedMap();
  sim::Options o;
  o.position = {49.97, 14.1};
  o.silentAfter = 4;  // the product request and three positions
  ConnectGarmin(o);
  StartWorker();

  // The menu is refreshed once the box has been answered.
  ASSERT_TRUE(hui.ServeUntil(
      [&] {
        return g.gpsConnected.load() == 0 && hui.MessageBoxes().size() == 1 &&
               hui.MenuEnabled(CMD_CONNECT) == true;
      },
      20000));
  ExpectOnlyBox(u"GPS reciver was disconnected !!!", u"Communication GPS");
  ExpectMenus(false);
  EXPECT_TRUE(PositionsCleared());
  const int requests = sim->RequestsSeen();
  EXPECT_GE(requests, 5);
  hui.ServeFor(2500);  // the idle worker looks again
  EXPECT_EQ(sim->RequestsSeen(), requests) << "no request after the loss";
  EXPECT_EQ(hui.MessageBoxes().size(), 1u);
}

TEST_F(PositionWorkerTest, ADisconnectDuringAGarminRequestShowsNoMessage) {
  ShowCalibratedMap();
  sim::Options o;
  o.position = {49.97, 14.1};
  o.silentAfter = 1;  // answers the connection only: every position request waits
  ConnectGarmin(o);
  StartWorker();

  ASSERT_TRUE(hui.ServeUntil([&] { return sim->RequestsSeen() >= 2; }, 10000));
  hui.Command(CMD_DISCONNECT);
  EXPECT_EQ(g.gpsConnected.load(), 0);
  hui.ServeFor(1000);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.workerBusy.load(), 0);
  ExpectMenus(false);
}

// A Garmin position carries no speed: its track points record 0, not what an earlier NMEA
// connection left in the parser's fix (a speed, or its "no fix" marker).
TEST_F(PositionWorkerTest, GarminTrackPointsRecordNoStaleSpeed) {
  ShowCalibratedMap();
  for (float left : {37.5f, NO_FIX}) {
    SCOPED_TRACE(left);
    SetFix(49.0f, 14.0f, left);
    sim::Options o;
    o.position = {49.97, 14.1};
    ConnectGarmin(o);
    const int32_t first = g.trackCount.load();
    hui.Command(CMD_TRACK_START);
    ASSERT_EQ(g.recordingTrack.load(), 1);
    StartWorker();
    ASSERT_TRUE(hui.ServeUntil([&] { return g.trackCount.load() >= first + 2; }, 15000));
    HoldWorker();
    for (int32_t i = first; i < g.trackCount.load(); ++i) {
      EXPECT_EQ(g.trackPoints[i].speed, 0.0f) << i;
      EXPECT_NEAR(g.trackPoints[i].latitude, 49.97f, 1e-4) << i;
    }
    worker.reset();
    ReleaseWorker();
    hui.Command(CMD_TRACK_STOP);
    GpsDisconnect();
    sim->Stop();
    sim.reset();
  }
}

// An answer that holds no usable position (latitude beyond 90 degrees) is no fix for that
// cycle: nothing drawn, the link stays up and the next request follows.
TEST_F(PositionWorkerTest, AGarminAnswerWithoutAUsablePositionIsNoFix) {
  ShowCalibratedMap();
  sim::Options o;
  o.position = {95.0, 14.1};
  ConnectGarmin(o);
  StartWorker();

  ASSERT_TRUE(hui.ServeUntil([&] { return sim->RequestsSeen() >= 5; }, 15000));
  EXPECT_EQ(g.gpsConnected.load(), 1);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.currentLatitude.load(), NO_POSITION);
  EXPECT_FALSE(CrossInWindow().has_value());
}

// A lost receiver's box while the user-interface thread waits for the worker ("Clear" of the
// track): the wait serves the box, both end.
TEST_F(PositionWorkerTest, ALostReceiversBoxDoesNotDeadlockWithTrackClear) {
  ShowCalibratedMap();
  sim::Options o;
  o.position = {49.97, 14.1};
  o.silentAfter = 3;
  ConnectGarmin(o);
  hui.Command(CMD_TRACK_START);
  StartWorker();

  // The third request goes unanswered: the worker sits in it, busy, for about 5 s.
  ASSERT_TRUE(hui.ServeUntil([&] { return sim->RequestsSeen() >= 4; }, 15000));
  ASSERT_TRUE(hui.ServeUntil([&] { return g.workerBusy.load() == 1; }, 2000));
  // As a file holds the track (the worker, stuck in its request, adds nothing): "Clear" asks
  // nothing of its own.
  MarkTrackKept();
  const auto start = std::chrono::steady_clock::now();
  hui.Command(CMD_TRACK_CLEAR);
  EXPECT_LT(test::SecondsSince(start), 15.0);
  EXPECT_EQ(g.showTrack.load(), 0);
  ASSERT_TRUE(hui.ServeUntil([&] { return hui.MessageBoxes().size() == 1; }, 10000));
  ExpectOnlyBox(u"GPS reciver was disconnected !!!", u"Communication GPS");
  EXPECT_EQ(g.gpsConnected.load(), 0);
}

// ---- the handshake ----

// Map changes raced against a fast-cycling worker: whoever clears mapCalibrated and then
// sees workerBusy at 0 may replace the calibration while the worker goes on. Under
// ThreadSanitizer a worker still inside its cycle would show as a race on the definition.
TEST_F(WorkerCycleTest, ClearingTheCalibrationAndWaitingKeepsTheWorkerOut) {
  SetFix(49.97f, 14.1f);
  std::atomic<int> processed{0};
  {
    // A worker that rests after its processed cycles only, so that it mostly sits outside
    // its cycle and comes to its gates a thousand times a second.
    RunningWorker running(hui, [&] {
      while (g.workerStop.load() == 0)
        if (RunPositionWorkerCycle(WorkerRests{0, 0, 0, 1}) == WorkerState::Tracking)
          processed.fetch_add(1);
    });
    const MapCalibration a = Calibration();
    const MapCalibration b = test::NorthUpCalibration({60, 1500, 800}, {70, 40, 1300});
    // Changes as fast as the handshake lets them, for two seconds and until the worker has
    // processed 200 cycles between them.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; test::SecondsSince(start) < 2.0 || processed.load() < 200; ++i) {
      g.mapCalibrated.store(0);
      WaitUntilWorkerIdle();
      g.mapDefinition.calibration = i % 2 ? a : b;
      g.mapCalibrated.store(1);
      std::this_thread::yield();
      ASSERT_LT(test::SecondsSince(start), 60.0) << processed.load() << " cycles processed";
    }
  }
  EXPECT_GE(processed.load(), 200);
}

// The same with "Load MAP" replacing the open map and its picture under a running worker.
TEST_F(PositionWorkerTest, LoadMapUnderARunningWorker) {
  ShowCalibratedMap();
  sim::Options o;
  o.position = {49.97, 14.1};
  ConnectNmea(o);
  StartWorker();
  ASSERT_TRUE(hui.ServeUntil([&] { return CrossInWindow().has_value(); }, 15000));
  for (int i = 0; i < 6; ++i) {
    LoadMap(u"\\area.map");
    ASSERT_EQ(g.mapCalibrated.load(), 1);
    g.centreOnPosition.store(0);
    g.mapView.scrollX.store(SCROLL_X);
    g.mapView.scrollY.store(SCROLL_Y);
    hui.ServeFor(200 + 100 * i);
  }
  const auto want = PredictedCross(49.97f, 14.1f);
  ASSERT_TRUE(hui.ServeUntil([&] { return CrossInWindow().has_value(); }, 5000));
  HoldWorker();
  const auto got = CrossInWindow();
  ASSERT_TRUE(got.has_value());
  EXPECT_NEAR(got->first, want.first, 1);
  EXPECT_NEAR(got->second, want.second, 1);
  ReleaseWorker();
}

}  // namespace
}  // namespace vm
