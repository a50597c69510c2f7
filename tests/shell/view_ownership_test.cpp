// Who owns the map while the threads really run: the ticker counting, the map check looking
// for a better map (a catalogue with a finer one that shows the position), the position worker
// recording, a pick mode waiting for its tap. What the user sees is asserted: a tap lands on
// the map shown when it is made, the files hold what the user did, a command answers within a
// second and the window closes within two.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/cooperation.h"
#include "core/records.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "core/ui_sleep.h"
#include "geo/calibration.h"
#include "tracking/position_worker.h"
#include "maps/best_map.h"
#include "maps/map_catalogue.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "navdata/track_store.h"
#include "overlay/status_line.h"
#include "platform/threads.h"
#include "resources/ids.h"
#include "settings/user_settings.h"
#include "shell/main_window.h"
#include "shell/shell_thread.h"
#include "shell/ticker.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/two_maps_fixture.h"

namespace vm {
namespace {

using test::COARSE;
using test::FINE;
using Clock = std::chrono::steady_clock;

// Where the receiver is: inside both maps, so that the map check prefers the finer one.
constexpr double HERE_LATITUDE = 46.51;
constexpr double HERE_LONGITUDE = 7.51;

// A thread that runs `step` again and again until it is stopped (and joined) by its
// destructor.
class Looping {
 public:
  explicit Looping(std::function<void()> step)
      : thread_([this, step = std::move(step)] {
          while (!stop_.load()) step();
        }) {}
  ~Looping() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Parks the first thread that reaches `point` until Release; later arrivals pass.
class Parking {
 public:
  explicit Parking(CooperationPoint point) : point_(point) {
    SetCooperationHook(point_, [this] {
      if (arrived_.exchange(true)) return;
      parked_.store(true);
      while (!released_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  ~Parking() {
    Release();
    SetCooperationHook(point_, nullptr);
  }
  void WaitParked() const {
    while (!parked_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Lets the parked thread go after `delay`, from another thread: the test's own thread may
  // meanwhile wait for what the parked one holds.
  void ReleaseAfter(std::chrono::milliseconds delay) {
    releaser_ = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      released_.store(true);
    });
  }
  // The test's own thread.
  void Release() {
    released_.store(true);
    if (releaser_.joinable()) releaser_.join();
  }

 private:
  CooperationPoint point_;
  std::atomic<bool> arrived_{false}, parked_{false}, released_{false};
  std::thread releaser_;
};

class ViewOwnershipTest : public test::TwoMapsTest {
 protected:
  ViewOwnershipTest() {
    coarse = PutMap(COARSE);
    fine = PutMap(FINE);
    EXPECT_EQ(AppendMapEntry(coarse.c_str()), 1);
    EXPECT_EQ(AppendMapEntry(fine.c_str()), 1);
    fineBytes = store.ReadBytes("fine.map");
    coarseBytes = store.ReadBytes("coarse.map");
    // The gates of the map check, all open: connected, centred, best map on.
    g.gpsConnected.store(1);
    g.gpsSettings.protocol.store(1);
    g.centreOnPosition.store(1);
    g.userSettings.checkBestMap.store(1);
    g.userSettings.writeEvery.store(0);
    g.workerFixLatitude.store(static_cast<float>(HERE_LATITUDE));
    g.workerFixLongitude.store(static_cast<float>(HERE_LONGITUDE));
    g.gpsFix.latitude.store(static_cast<float>(HERE_LATITUDE));
    g.gpsFix.longitude.store(static_cast<float>(HERE_LONGITUDE));
    g.mapCheckStop.store(0);  // as the main window's creation leaves it
    // The ticker counts the waits' limits.
    g.tickerStop.store(0);
    ticker.Start(TickerThread);
  }
  ~ViewOwnershipTest() override {
    mapCheck.reset();
    g.tickerStop.store(1);
    ticker.Join();
  }

  // The map check looking again and again (its thread waits 7 s between two looks).
  void StartMapCheck() {
    mapCheck = std::make_unique<Looping>([] {
      RunMapCheck();
      Sleep(1);
    });
  }

  bool ShowsFine() const { return WideEquals(g.currentMapFilePath, fine); }

  // The map area shows the picture of the current definition at the current view (the
  // direction arrow's box at its bottom-right corner aside).
  std::string ShowsCurrentMap() {
    const int32_t half = ARROW_BOX_SIZE / 2;
    return CompareShown(PictureOf(ShowsFine() ? FINE : COARSE), test::WINDOW_WIDTH - half,
                        test::MAP_HEIGHT - half, half + 1);
  }

  // The same above the row of the status line and the arrow box at the bottom of the map area.
  std::string ShowsCurrentMapAboveTheStatusLine() {
    const test::TestPicture p = PictureOf(ShowsFine() ? FINE : COARSE);
    const float s = g.mapView.scale.load();
    const int32_t sx = g.mapView.scrollX.load(), sy = g.mapView.scrollY.load();
    for (int32_t y = 0; y < test::MAP_HEIGHT - ARROW_BOX_SIZE - 4; ++y)
      for (int32_t x = 0; x < test::WINDOW_WIDTH; ++x)
        if (hui.Pixel(x, y) != test::ExpectedPixel(p, s, sx, sy, x, y))
          return "window (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
  }

  // The tapped picture point of the target, on `map`: where that map's own projection puts
  // the target's position, within 3 pixels.
  void ExpectTargetAt(const test::SyntheticMap& map, PixelPoint picture) {
    double x = 0.0, y = 0.0;
    map.PixelOf(g.targetLatitude.load(), g.targetLongitude.load(), x, y);
    EXPECT_LE(std::fabs(x - picture.x), 3.0) << map.name;
    EXPECT_LE(std::fabs(y - picture.y), 3.0) << map.name;
  }

  PixelPoint PictureOfTap(int x, int y) const {
    const float s = g.mapView.scale.load();
    return {static_cast<int32_t>(static_cast<float>(x) * s) + g.mapView.scrollX.load(),
            static_cast<int32_t>(static_cast<float>(y) * s) + g.mapView.scrollY.load()};
  }

  // A recorded drive: many points, so that placing the track on a new map takes a while.
  void RecordLongTrack(int points) {
    g.showTrack.store(1);
    g.recordingTrack.store(1);
    for (int i = 0; i < points; ++i) {
      ASSERT_TRUE(StoreTrackFix(10, 10, static_cast<float>(HERE_LATITUDE + 1e-6 * (i % 100)),
                                static_cast<float>(HERE_LONGITUDE), 1.0f));
      CommitTrackPoint();
    }
    g.recordingTrack.store(0);
    ASSERT_EQ(g.trackCount.load(), points);
  }

  // The tap at window (x, y) that confirms "Point 2." with a typed position; once
  // `stopMapCheck` has stopped the map check, the coarse map's file holds the point and the
  // fine map's file is as it was.
  void ConfirmPointTwoAt(int x, int y, const std::function<void()>& stopMapCheck) {
    const PixelPoint tap = PictureOfTap(x, y);
    hui.QueueMessageBoxAnswer(IDOK);
    TypeManualPosition(46.5, 7.5);
    Tap(x, y);
    EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
    stopMapCheck();
    EXPECT_EQ(store.ReadBytes("fine.map"), fineBytes);
    MapDefinition written;
    ASSERT_EQ(ReadMapDefinition(coarse.c_str(), written), 1);
    EXPECT_EQ(written.calibration.pixelX[1], tap.x);
    EXPECT_EQ(written.calibration.pixelY[1], tap.y);
    EXPECT_FLOAT_EQ(written.calibration.latitude[1], 46.5f);
  }

  void TypeManualPosition(double latitude, double longitude) {
    hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [=](HeadlessUi& h, DialogHandle d) {
      auto type = [&](double degrees, int degreesId, int minutesId) {
        const int whole = static_cast<int>(degrees);
        char minutes[32];
        std::snprintf(minutes, sizeof minutes, "%.5f", (degrees - whole) * 60.0);
        h.TypeText(d, degreesId, Utf8ToWide(std::to_string(whole)));
        h.TypeText(d, minutesId, Utf8ToWide(minutes));
      };
      type(longitude, IDC_MANUAL_LON_DEGREES, IDC_MANUAL_LON_MINUTES);
      type(latitude, IDC_MANUAL_LAT_DEGREES, IDC_MANUAL_LAT_MINUTES);
      h.PressButton(d, IDC_MANUAL_OK);
    });
  }

  std::u16string coarse, fine;
  std::vector<uint8_t> coarseBytes, fineBytes;
  ShellThread ticker;
  std::unique_ptr<Looping> mapCheck;
};

// ---- a calibration tap and the map check ----

// The stylus moves over the map while "Manual Calibrate" > "Point 2." waits for its tap; each
// move shows the mark on a fresh view. The map check, looking all the while, never switches
// under the mode: the confirmed tap is written into the definition of the map it was made on,
// and the finer map's file stays as it was.
TEST_F(ViewOwnershipTest, ACalibrationTapIsWrittenIntoTheMapItWasMadeOn) {
  LoadMap(coarse);
  hui.Command(CMD_MANUAL_POINT_2);
  ASSERT_EQ(g.pendingCalibrationPoint.load(), 2);
  StartMapCheck();
  std::mt19937 random(22);
  const auto start = Clock::now();
  int moves = 0;
  while (test::SecondsSince(start) < 4.0 && !ShowsFine()) {
    hui.StylusMove(static_cast<int>(random() % 240), static_cast<int>(random() % 268));
    ++moves;
  }
  ASSERT_TRUE(WideEquals(g.currentMapFilePath, coarse))
      << "the map changed under the mode after " << moves << " moves";
  ConfirmPointTwoAt(100, 120, [this] { mapCheck.reset(); });
}

// The map check has found its gates open and is about to take the view when "Point 2."
// begins; it then waits for the view the mode holds. The stylus moves and the tap all happen
// on the map the mode began on, and only that map's file changes.
TEST_F(ViewOwnershipTest, AMapCheckWaitingForTheViewNeverSwitchesUnderACalibrationPoint) {
  LoadMap(coarse);
  Parking parking(CooperationPoint::MapCheckGatesOpen);
  std::thread check([] { RunMapCheck(); });
  parking.WaitParked();
  hui.Command(CMD_MANUAL_POINT_2);
  ASSERT_EQ(g.pendingCalibrationPoint.load(), 2);
  parking.Release();
  for (int i = 0; i < 200; ++i) hui.StylusMove(10 + i % 200, 20 + i % 230);
  ASSERT_TRUE(WideEquals(g.currentMapFilePath, coarse));
  ConfirmPointTwoAt(60, 70, [&check] { check.join(); });
}

// ---- a target tapped while the map switches ----

// "Set Target" chosen while the switch is parked in the middle of its change (the fine map's
// definition in place, the overlays not yet placed): the command waits for the change to end,
// and the placement begins on the fine map, shown as the window shows it.
TEST_F(ViewOwnershipTest, ATargetChosenInTheMiddleOfASwitchWaitsForItsEnd) {
  LoadMap(coarse);
  Parking parking(CooperationPoint::MapChangePlacing);
  std::thread check([] { RunMapCheck(); });
  parking.WaitParked();
  parking.ReleaseAfter(std::chrono::milliseconds(300));
  hui.Command(CMD_SET_TARGET);
  check.join();
  ASSERT_EQ(g.placingTarget.load(), 1);
  ASSERT_TRUE(ShowsFine());
  EXPECT_EQ(ShowsCurrentMap(), "");
  const PixelPoint tap = PictureOfTap(120, 130);
  Tap(120, 130);
  ASSERT_EQ(g.targetSet.load(), 1);
  ExpectTargetAt(FINE, tap);
}

// "Set Target" chosen while the best-map switch runs: the placement begins on the map that
// the window shows, with the view the window shows it at, and the tap converts with that
// map's calibration. A long track makes the switch's placing of the overlays take a while.
TEST_F(ViewOwnershipTest, ATargetChosenDuringASwitchIsPlacedOnTheMapShown) {
  RecordLongTrack(20000);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    hui.Command(CMD_CLEAR_TARGET);
    LoadMap(coarse);
    std::thread check([] { RunMapCheck(); });
    Sleep(static_cast<uint32_t>(round));
    hui.Command(CMD_SET_TARGET);
    if (g.placingTarget.load() == 1) {
      // The mode holds the view: nothing changes the map until the tap.
      EXPECT_EQ(ShowsCurrentMap(), "") << "the mode began on a map the window does not show";
      const test::SyntheticMap& shown = ShowsFine() ? FINE : COARSE;
      const PixelPoint tap = PictureOfTap(120, 130);
      Tap(120, 130);
      ASSERT_EQ(g.targetSet.load(), 1);
      ExpectTargetAt(shown, tap);
    }
    check.join();
  }
}

// ---- two map changes at once ----

// "Load MAP" while the map check switches: every change runs whole, one after the other.
// Afterwards the paths, the definition and the picture shown belong to one map.
TEST_F(ViewOwnershipTest, LoadMapAndTheSwitchNeverRunTogether) {
  StartMapCheck();
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    TypeInPicker(round % 2 == 0 ? coarse : fine);
    hui.Command(CMD_LOAD_MAP);
    // The map check may switch again right after: the state is read under the view.
    auto hold = TakeView(ViewOwner::UserCommand, std::chrono::seconds(2));
    ASSERT_TRUE(hold);
    const bool isFine = ShowsFine();
    EXPECT_TRUE(isFine || WideEquals(g.currentMapFilePath, coarse));
    EXPECT_TRUE(WideEquals(g.currentBitmapPath, isFine ? u"\\fine.bmp" : u"\\coarse.bmp"));
    EXPECT_TRUE(WideEquals(CurrentDefinition().bitmapPath, g.currentBitmapPath));
    EXPECT_EQ(OpenPictureSize().width, isFine ? FINE.width : COARSE.width);
    EXPECT_EQ(ShowsCurrentMap(), "");
  }
  mapCheck.reset();
  EXPECT_EQ(store.ReadBytes("fine.map"), fineBytes);
  EXPECT_EQ(store.ReadBytes("coarse.map"), coarseBytes);
}

// "Load MAP" while a switch is parked in the middle of its change: the user's open waits for
// the switch to end and runs after it, whole; a wait that reaches its deadline meanwhile takes
// nothing from the switch.
TEST_F(ViewOwnershipTest, LoadMapWaitsForASwitchInTheMiddleOfItsChange) {
  LoadMap(coarse);
  Parking parking(CooperationPoint::MapChangePlacing);
  std::thread check([] { RunMapCheck(); });
  parking.WaitParked();
  EXPECT_FALSE(TakeView(ViewOwner::UserCommand, std::chrono::milliseconds(200)));
  EXPECT_EQ(ViewOwnerNow(), ViewOwner::MapCheck) << "the switch keeps the view past the wait";
  parking.ReleaseAfter(std::chrono::milliseconds(300));
  TypeInPicker(coarse);
  hui.Command(CMD_LOAD_MAP);
  check.join();
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, coarse)) << "the user's choice came last";
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, u"\\coarse.bmp"));
  EXPECT_TRUE(WideEquals(CurrentDefinition().bitmapPath, u"\\coarse.bmp"));
  EXPECT_EQ(OpenPictureSize().width, COARSE.width);
  EXPECT_EQ(ShowsCurrentMap(), "");
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// ---- commands during a pick mode ----

struct DuringModeCase {
  const char* name;
  int command;
  const char16_t* typedPath;  // the picker's answer, when the command opens one
  std::function<bool()> done;
};

class CommandDuringModeTest : public ViewOwnershipTest,
                              public testing::WithParamInterface<DuringModeCase> {};

// A command that needs the view, chosen while "Set Target" waits for its tap, ends the mode
// and does what it says at once: no wait for a view the mode itself holds.
TEST_P(CommandDuringModeTest, EndsTheModeAndAnswersWithinASecond) {
  LoadMap(coarse);
  hui.Command(CMD_SET_TARGET);
  ASSERT_EQ(g.placingTarget.load(), 1);
  if (GetParam().typedPath != nullptr) TypeInPicker(GetParam().typedPath);
  const auto start = Clock::now();
  hui.Command(GetParam().command);
  EXPECT_LT(test::SecondsSince(start), 1.0);
  EXPECT_TRUE(GetParam().done());
  EXPECT_EQ(g.placingTarget.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ZoomLoadAndNewMap, CommandDuringModeTest,
    testing::Values(DuringModeCase{"Zoom", CMD_ZOOM_200, nullptr,
                                   [] { return g.mapView.scale.load() == 0.5f; }},
                    DuringModeCase{"LoadMap", CMD_LOAD_MAP, u"\\fine.map",
                                   [] { return WideEquals(g.currentMapFilePath, u"\\fine.map"); }},
                    DuringModeCase{
                        "NewMap", CMD_NEW_MAP, u"\\fine.bmp",
                        [] { return g.mapLoaded.load() == 1 && g.mapCalibrated.load() == 0; }}),
    [](const testing::TestParamInfo<DuringModeCase>& info) { return info.param.name; });

// ---- the worker while a file picker is open ----

// The user browses in the "Load MAP" picker for a second and a half while a drive is
// recorded: the worker goes on and commits points meanwhile.
TEST_F(ViewOwnershipTest, TheTrackIsRecordedWhileThePickerIsOpen) {
  LoadMap(coarse);
  g.centreOnPosition.store(0);  // no switch: the recording alone is watched
  g.showTrack.store(1);
  g.recordingTrack.store(1);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) RunPositionWorkerCycle({1, 20, 20, 20});
  });
  int32_t before = -1, after = -1;
  hui.QueueDialogScript(DIALOG_LOAD_FILE, [&](HeadlessUi& h, DialogHandle d) {
    before = g.trackCount.load();
    const auto start = Clock::now();
    while (test::SecondsSince(start) < 1.5) UiAwareSleep(10);
    after = g.trackCount.load();
    h.TypeText(d, IDC_LOAD_PATH, u"\\coarse.map");
    h.PressButton(d, IDC_LOAD_OK);
  });
  hui.Command(CMD_LOAD_MAP);
  stop.store(true);
  worker.join();
  ASSERT_GE(before, 0);
  EXPECT_GT(after, before) << "no point was recorded while the picker was open";
}

// ---- a map command that opens nothing ----

// A map command that ends without a new map: the picker closed, a file that is not there, a
// definition whose picture is gone, a picture that is no BMP. The chooser stays open until
// the worker has committed a point meanwhile.
struct KeptMapCase {
  const char* name;
  int command;            // CMD_LOAD_MAP, CMD_NEW_MAP or CMD_LIST_OF_MAPS ("&Select")
  const char16_t* typed;  // the file typed, or the catalogue entry selected; null: closed
};

class KeptMapTest : public ViewOwnershipTest, public testing::WithParamInterface<KeptMapCase> {
 protected:
  // Waits (at most 10 s) for the worker to commit a point after `count`.
  static bool CommittedAfter(int32_t count) {
    const auto start = Clock::now();
    while (g.trackCount.load() <= count) {
      if (test::SecondsSince(start) > 10.0) return false;
      UiAwareSleep(5);
    }
    return true;
  }

  // The chooser of the command: answers once a point was committed while it is open.
  void QueueChooser(const KeptMapCase& c, bool& committedDuring) {
    const bool list = c.command == CMD_LIST_OF_MAPS;
    hui.QueueDialogScript(list ? DIALOG_LIST_OF_MAPS : DIALOG_LOAD_FILE,
                          [&c, &committedDuring, list](HeadlessUi& h, DialogHandle d) {
                            committedDuring = CommittedAfter(g.trackCount.load());
                            if (c.typed == nullptr) {
                              h.PressButton(d, list ? IDCANCEL : IDC_LOAD_CLOSE);
                            } else if (list) {
                              const std::vector<std::u16string> items =
                                  h.ListItems(d, IDC_MAPS_LIST);
                              for (size_t i = 0; i < items.size(); ++i)
                                if (items[i] == c.typed)
                                  ui().ListSetSelection(d, IDC_MAPS_LIST, static_cast<int>(i));
                              h.PressButton(d, IDC_MAPS_SELECT);
                            } else {
                              h.TypeText(d, IDC_LOAD_PATH, c.typed);
                              h.PressButton(d, IDC_LOAD_OK);
                            }
                          });
  }
};

// What the user sees of the map and its overlays.
struct ShownMap {
  std::u16string mapFile, picture;
  std::vector<uint8_t> definition;
  int32_t scrollX = 0, scrollY = 0;
  float scale = 0.0f;
  PixelSize size;
  int32_t loaded = 0, calibrated = 0, targetX = 0, targetY = 0;
  bool operator==(const ShownMap&) const = default;
};

ShownMap ReadShownMap() {
  ShownMap m;
  m.mapFile = g.currentMapFilePath;
  m.picture = g.currentBitmapPath;
  m.definition.resize(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(CurrentDefinition(), m.definition.data());
  m.scrollX = g.mapView.scrollX.load();
  m.scrollY = g.mapView.scrollY.load();
  m.scale = g.mapView.scale.load();
  m.size = OpenPictureSize();
  m.loaded = g.mapLoaded.load();
  m.calibrated = g.mapCalibrated.load();
  m.targetX = g.targetPixel.x.load();
  m.targetY = g.targetPixel.y.load();
  return m;
}

// The map shown before the command stays shown whole (its picture, its definition, its view
// and the target placed on it), and the worker records the drive before, during and after.
TEST_P(KeptMapTest, TheMapShownStaysAndTheTrackGoesOn) {
  const KeptMapCase& c = GetParam();
  MapDefinition noPicture;
  WideCopy(noPicture.mapFilePath, PATH_UNITS, u"\\nopic.map");
  WideCopy(noPicture.bitmapPath, PATH_UNITS, u"\\gone.bmp");
  noPicture.calibration = FINE.WellShapedCalibration();
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(noPicture, bytes.data());
  Put("nopic.map", bytes);
  Put("junk.bmp", std::vector<uint8_t>(3000, 0x42));
  ASSERT_EQ(AppendMapEntry(u"\\nopic.map"), 1);
  ASSERT_EQ(AppendMapEntry(u"\\gone.map"), 1);

  LoadMap(coarse);
  g.centreOnPosition.store(0);  // no switch, no scroll by the worker: the map stays still
  hui.Command(CMD_ZOOM_50);
  ASSERT_EQ(g.mapView.scale.load(), 2.0f);
  g.targetLatitude.store(static_cast<float>(HERE_LATITUDE));
  g.targetLongitude.store(static_cast<float>(HERE_LONGITUDE));
  g.targetSet.store(1);
  {
    const ViewHold view = TakeView(ViewOwner::UserCommand);
    ASSERT_TRUE(view);
    PlaceNavigationDataOnMap(view);
  }
  g.showTrack.store(1);
  g.recordingTrack.store(1);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) RunPositionWorkerCycle({1, 20, 20, 20});
  });
  ASSERT_TRUE(CommittedAfter(0)) << "the worker records on the map shown";
  ShownMap before;
  {
    const ViewHold view = TakeView(ViewOwner::UserCommand, std::chrono::seconds(2));
    ASSERT_TRUE(view);
    before = ReadShownMap();
  }
  ASSERT_EQ(before.loaded, 1);
  ASSERT_EQ(before.calibrated, 1);

  bool committedDuring = false;
  QueueChooser(c, committedDuring);
  hui.Command(c.command);
  const int32_t afterCommand = g.trackCount.load();
  const bool committedAfter = CommittedAfter(afterCommand);
  ShownMap after;
  std::string shown;
  {
    const ViewHold view = TakeView(ViewOwner::UserCommand, std::chrono::seconds(2));
    ASSERT_TRUE(view);
    after = ReadShownMap();
    shown = ShowsCurrentMapAboveTheStatusLine();
  }
  stop.store(true);
  worker.join();

  EXPECT_TRUE(committedDuring) << "no point was committed while the chooser was open";
  EXPECT_TRUE(committedAfter) << "the recording ended with the command";
  EXPECT_EQ(g.recordingTrack.load(), 1);
  EXPECT_TRUE(after == before) << "map file " << WideToUtf8(after.mapFile) << ", picture "
                               << WideToUtf8(after.picture) << ", loaded " << after.loaded
                               << ", calibrated " << after.calibrated << ", scale " << after.scale
                               << ", scroll " << after.scrollX << "," << after.scrollY;
  EXPECT_EQ(shown, "");
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(g.mapCheckAllowed.load(), 1);
  hui.PumpMessages();
  EXPECT_EQ(ShowsCurrentMapAboveTheStatusLine(), "") << "after the repaint";
}

INSTANTIATE_TEST_SUITE_P(
    CancelledAndFailed, KeptMapTest,
    testing::Values(KeptMapCase{"LoadMapCancelled", CMD_LOAD_MAP, nullptr},
                    KeptMapCase{"LoadMapOfAMissingDefinition", CMD_LOAD_MAP, u"\\gone.map"},
                    KeptMapCase{"LoadMapWhosePictureIsMissing", CMD_LOAD_MAP, u"\\nopic.map"},
                    KeptMapCase{"NewMapCancelled", CMD_NEW_MAP, nullptr},
                    KeptMapCase{"NewMapOfAMissingPicture", CMD_NEW_MAP, u"\\gone.bmp"},
                    KeptMapCase{"NewMapOfAFileThatIsNoBmp", CMD_NEW_MAP, u"\\junk.bmp"},
                    KeptMapCase{"SelectCancelled", CMD_LIST_OF_MAPS, nullptr},
                    KeptMapCase{"SelectOfAMissingDefinition", CMD_LIST_OF_MAPS, u"\\gone.map"},
                    KeptMapCase{"SelectWhosePictureIsMissing", CMD_LIST_OF_MAPS, u"\\nopic.map"}),
    [](const testing::TestParamInfo<KeptMapCase>& info) { return info.param.name; });

// ---- the overlays follow the calibration ----

// Calibrate Info "&Ok" with a reference point moved: the target stands where the new
// calibration puts its position, as do the track's committed and pending points.
TEST_F(ViewOwnershipTest, CalibrateInfoOkPlacesTheOverlaysOnTheNewCalibration) {
  LoadMap(coarse);
  g.centreOnPosition.store(0);
  g.targetLatitude.store(static_cast<float>(HERE_LATITUDE));
  g.targetLongitude.store(static_cast<float>(HERE_LONGITUDE));
  g.targetSet.store(1);
  g.showTrack.store(1);
  g.recordingTrack.store(1);
  ASSERT_TRUE(StoreTrackFix(1, 1, 46.505f, 7.505f, 0.0f));
  CommitTrackPoint();
  ASSERT_TRUE(StoreTrackFix(2, 2, 46.507f, 7.507f, 0.0f));  // pending
  hui.QueueDialogScript(DIALOG_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
    const std::u16string x = h.ItemText(d, IDC_CALIBRATION_X1);
    h.TypeText(d, IDC_CALIBRATION_X1, Utf8ToWide(std::to_string(std::stoi(WideToUtf8(x)) + 40)));
    h.PressButton(d, IDC_CALIBRATION_OK);
  });
  hui.QueueMessageBoxAnswer(IDOK);  // the calibration's figures
  hui.Command(CMD_CALIBRATE_INFO);
  const MapCalibration c = CurrentDefinition().calibration;
  ASSERT_NE(c.pixelX[0], COARSE.WellShapedCalibration().pixelX[0]) << "the point did not move";
  int32_t x = 0, y = 0;
  PositionToPixel(c, static_cast<float>(HERE_LONGITUDE), static_cast<float>(HERE_LATITUDE), x, y);
  EXPECT_EQ(g.targetPixel.x.load(), x);
  EXPECT_EQ(g.targetPixel.y.load(), y);
  auto lock = LockTrackArrays();
  ASSERT_EQ(g.trackCount.load(), 1);
  ASSERT_EQ(g.trackPointPending.load(), 1);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    PositionToPixel(c, g.trackPoints[i].longitude, g.trackPoints[i].latitude, x, y);
    EXPECT_EQ(g.trackPixels[i].x, x);
    EXPECT_EQ(g.trackPixels[i].y, y);
  }
}

// After "Load MAP" of another map the pending point of a recording stands on the new map
// too, not where the old one put it (a false segment until the next fix).
TEST_F(ViewOwnershipTest, TheTracksPendingPointIsPlacedOnTheNewMap) {
  LoadMap(coarse);
  g.showTrack.store(1);
  g.recordingTrack.store(1);
  ASSERT_TRUE(StoreTrackFix(1, 1, 46.505f, 7.505f, 0.0f));
  CommitTrackPoint();
  ASSERT_TRUE(StoreTrackFix(2, 2, 46.507f, 7.507f, 0.0f));  // pending
  LoadMap(fine);
  auto lock = LockTrackArrays();
  ASSERT_EQ(g.trackPointPending.load(), 1);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    double x = 0.0, y = 0.0;
    FINE.PixelOf(g.trackPoints[i].latitude, g.trackPoints[i].longitude, x, y);
    EXPECT_LE(std::fabs(x - g.trackPixels[i].x), 2.0);
    EXPECT_LE(std::fabs(y - g.trackPixels[i].y), 2.0);
  }
}

// ---- the zoom's scale ----

// Zooms chosen while another thread keeps reading the view (as the worker and the playback
// do): whoever holds the view finds the scale the view bitmap was built for, and no zoom is
// lost.
TEST_F(ViewOwnershipTest, WhoeverHoldsTheViewFindsTheScaleOfItsBitmap) {
  LoadMap(coarse);
  g.centreOnPosition.store(0);
  std::atomic<int> mismatches{0};
  std::atomic<int> looks{0};
  {
    Looping reader([&] {
      auto hold = TryTakeView(ViewOwner::Worker);
      if (!hold) return;
      if (MapPictureOpen() && ViewBitmapSize() != test::ViewFor(g.mapView.scale.load()))
        ++mismatches;
      ++looks;
    });
    const int zooms[] = {CMD_ZOOM_200, CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_25, CMD_ZOOM_400};
    const float scales[] = {0.5f, 2.0f, 1.0f, 4.0f, 0.25f};
    for (int i = 0; i < 150; ++i) {
      hui.Command(zooms[i % 5]);
      ASSERT_EQ(g.mapView.scale.load(), scales[i % 5]) << "zoom " << i << " was lost";
    }
  }
  EXPECT_GT(looks.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
}

// A zoom chosen while the worker owns the view: the zoom waits, and the worker, all the while,
// finds the scale its view bitmap was built for; then the zoom is done.
TEST_F(ViewOwnershipTest, AZoomWaitsForTheWorkerAndLeavesItsScaleAlone) {
  LoadMap(coarse);
  std::atomic<bool> holding{false};
  bool agreed = false;
  std::thread worker([&] {
    ViewHold view = TryTakeView(ViewOwner::Worker);
    holding.store(view ? true : false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    agreed = g.mapView.scale.load() == 1.0f && ViewBitmapSize() == test::ViewFor(1.0f);
  });
  while (!holding.load()) std::this_thread::yield();
  hui.Command(CMD_ZOOM_200);
  worker.join();
  EXPECT_TRUE(agreed) << "the worker found a scale its view bitmap was not built for";
  EXPECT_EQ(g.mapView.scale.load(), 0.5f);
  EXPECT_EQ(ViewBitmapSize(), test::ViewFor(0.5f));
}

// ---- shutdown ----

class ShutdownDuringModeTest : public test::ShellTest {};

// The window closed while "Set Target" waits for its tap and the map check has found the
// view held: it is gone within 2 seconds (the shutdown's own half-second pause included).
TEST_F(ShutdownDuringModeTest, TheWindowClosesWithinTwoSeconds) {
  hui.CreateMenuBar(MENU_BAR_MAIN);
  const test::TestPicture coarsePicture = test::MakePicture(COARSE.width, COARSE.height, 8);
  store.WriteBytes("coarse.bmp", test::EncodeBmp(coarsePicture));
  MapDefinition d;
  d.calibration = COARSE.WellShapedCalibration();
  WideCopy(d.bitmapPath, PATH_UNITS, u"\\coarse.bmp");
  WideCopy(d.mapFilePath, PATH_UNITS, u"\\coarse.map");
  d.bitmapWidth = COARSE.width;
  d.bitmapHeight = COARSE.height;
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(d, bytes.data());
  store.WriteBytes("coarse.map", bytes);
  ASSERT_EQ(AppendMapEntry(u"\\coarse.map"), 1);
  WriteUserSettings(UserSettings(0, 1, 0, 0, 0));
  Clock::time_point closed;
  hui.Post([&] {
    g.gpsConnected.store(1);
    g.workerFixLatitude.store(static_cast<float>(HERE_LATITUDE));
    g.workerFixLongitude.store(static_cast<float>(HERE_LONGITUDE));
    hui.Command(CMD_SET_TARGET);
    ASSERT_EQ(g.placingTarget.load(), 1);
    // The map check's period passes: it looks while the mode waits.
    const auto start = Clock::now();
    while (test::SecondsSince(start) < 7.6) UiAwareSleep(10);
    closed = Clock::now();
    hui.Send(WM_CLOSE, 0, 0);
  });
  ProgramEntry("\\coarse.map");
  EXPECT_LT(test::SecondsSince(closed), 2.0);
  EXPECT_EQ(RunningPermanentThreads(), 0);
}

}  // namespace
}  // namespace vm
