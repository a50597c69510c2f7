#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/threads.h"
#include "shell/commands.h"
#include "shell/keep_awake.h"
#include "core/menus.h"
#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

using Clock = std::chrono::steady_clock;

class MainWindowTest : public test::ShellTest {
 protected:
  ~MainWindowTest() override {
    // A test that failed half-way still ends the threads it started.
    if (hui.WindowCreated() && !hui.WindowDestroyed()) hui.DestroyMainWindow();
  }
  // Runs the whole program; `inLoop` runs inside its message loop, then "&Exit".
  int RunProgram(std::function<void()> inLoop) {
    hui.Post([this, inLoop] {
      inLoop();
      hui.Command(CMD_EXIT);
    });
    return ProgramEntry();
  }
};

TEST_F(MainWindowTest, StartUpStateMenusAndSettingsFile) {
  ASSERT_FALSE(store.Exists("SetupG.set"));
  int code = RunProgram([&] {
    EXPECT_EQ(g.currentLatitude.load(), -500.0f);
    EXPECT_EQ(g.currentLongitude.load(), -500.0f);
    EXPECT_EQ(g.previousLatitude.load(), -500.0f);
    EXPECT_EQ(g.previousLongitude.load(), -500.0f);
    EXPECT_EQ(g.statusBoxWidth.load(), 80);
    EXPECT_EQ(g.statusBoxHeight.load(), 15);
    EXPECT_EQ(g.reservedBottom.load(), 26);
    EXPECT_LT(g.announcementTimer.load(), 5);
    EXPECT_EQ(g.mapView.scale.load(), 1.0f);
    // All zero but the play speed, whose pause of 1 s (entry 2) a user can follow.
    EXPECT_EQ(store.ReadBytes("SetupG.set"),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(g.userSettings.playSpeed.load(), 2);
    EXPECT_EQ(RunningPermanentThreads(), 4);  // worker, ticker, map check, keep-awake
    // The menus were brought in line with the start values.
    EXPECT_EQ(hui.MenuEnabled(CMD_CONNECT), true);
    EXPECT_EQ(hui.MenuEnabled(CMD_DISCONNECT), false);
    EXPECT_EQ(hui.MenuEnabled(CMD_GPS_POINT_1), false);
    EXPECT_EQ(hui.MenuEnabled(CMD_TRACK_STOP), false);
    EXPECT_EQ(hui.MenuEnabled(CMD_WAYPOINTS_SHOW), false);
    EXPECT_EQ(hui.MenuEnabled(CMD_WAY_START), false);
    EXPECT_EQ(hui.MenuChecked(CMD_CENTER_POSITION), true);
    EXPECT_EQ(hui.MenuChecked(CMD_DIRECTION_ARROW), true);
    EXPECT_EQ(hui.MenuChecked(CMD_ZOOM_100), true);
    EXPECT_EQ(hui.MenuEnabled(CMD_CLEAR_TARGET), false);
    EXPECT_TRUE(hui.MessageBoxes().empty());
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(hui.WindowDestroyed());
  EXPECT_EQ(RunningPermanentThreads(), 0);
}

TEST_F(MainWindowTest, ExistingSettingsAreReadNotReplaced) {
  store.WriteBytes("SetupG.set", {2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0});
  RunProgram([] {
    EXPECT_EQ(g.userSettings.voiceInterval, 2);
    EXPECT_EQ(g.userSettings.unit, 1);
    EXPECT_EQ(g.userSettings.writeEvery, 3);
  });
  EXPECT_EQ(store.ReadBytes("SetupG.set")[0], 2);
}

TEST_F(MainWindowTest, SecondInstanceOnlyActivatesTheFirst) {
  hui.SetAnotherInstanceRunning(true);
  EXPECT_EQ(ProgramEntry(), 0);
  EXPECT_EQ(hui.ActivateCalls(), 1);
  EXPECT_FALSE(hui.WindowCreated());
  EXPECT_FALSE(store.Exists("SetupG.set"));
  EXPECT_EQ(RunningPermanentThreads(), 0);
  EXPECT_EQ(g.reservedBottom.load(), 0);  // nothing of the start-up ran
}

// A start clears what saves killed part-way left in the store's root; a second start, which
// only brings the first to the front, must not touch the temporaries the first is writing.
TEST_F(MainWindowTest, AStartRemovesTheTemporariesOfKilledSavesOnceItRunsAlone) {
  store.WriteBytes("waypoints.dat", std::vector<uint8_t>(96, 1));
  store.WriteBytes(".waypoints.dat.vellomap-0a1b2c", std::vector<uint8_t>(50, 2));
  store.WriteBytes(".Gps.set.vellomap-zz9y8x", {3});
  store.WriteBytes(".hidden-notes", {4});
  hui.SetAnotherInstanceRunning(true);
  ProgramEntry();
  EXPECT_TRUE(store.Exists(".waypoints.dat.vellomap-0a1b2c"));
  hui.SetAnotherInstanceRunning(false);
  RunProgram([&] {
    EXPECT_FALSE(store.Exists(".waypoints.dat.vellomap-0a1b2c"));
    EXPECT_FALSE(store.Exists(".Gps.set.vellomap-zz9y8x"));
  });
  EXPECT_TRUE(store.Exists(".hidden-notes"));
  EXPECT_EQ(store.ReadBytes("waypoints.dat"), std::vector<uint8_t>(96, 1));
}

TEST_F(MainWindowTest, FailedWindowCreationEndsSilently) {
  hui.SetCreateMainWindowFails(true);
  EXPECT_EQ(ProgramEntry(), 0);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(RunningPermanentThreads(), 0);
}

TEST_F(MainWindowTest, MissingMenuBarIsReportedOnceAndMenuUpdatesDoNothing) {
  hui.SetMenuBarFails(true);
  RunProgram([&] {
    g.gpsConnected = 1;
    UpdateGpsMenu();
    UpdateMapMenus();
    EXPECT_EQ(hui.MenuUpdates(), 0);
    EXPECT_EQ(hui.MenuEnabled(CMD_CONNECT), std::nullopt);
    g.gpsConnected = 0;
  });
  std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"SHCreateMenuBar Failed");
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].flags, MB_OK);
}

TEST_F(MainWindowTest, KeepAwakeHoldsBothTimeoutsAndRestoresTheSavedOnesAtExit) {
  hui.SetDeviceIdleTimeouts(60, 120);
  RunProgram([&] {
    // The first keep-awake pass comes right after the thread starts.
    ASSERT_TRUE(hui.ServeUntil([&] { return hui.IdleTimeoutLog().size() >= 2; }, 2000));
    EXPECT_EQ(hui.GetIdleTimeout(IdleTimeout::Battery), 172800);
    EXPECT_EQ(hui.GetIdleTimeout(IdleTimeout::External), 172800);
    EXPECT_EQ(savedBatteryIdleTimeout.load(), 60);
    EXPECT_EQ(savedExternalIdleTimeout.load(), 120);
  });
  std::vector<IdleTimeoutSet> log = hui.IdleTimeoutLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], (IdleTimeoutSet{IdleTimeout::Battery, 172800}));
  EXPECT_EQ(log[1], (IdleTimeoutSet{IdleTimeout::External, 172800}));
  // The restore is the very last thing written: no keep-awake pass comes after it.
  EXPECT_EQ(log[log.size() - 2], (IdleTimeoutSet{IdleTimeout::Battery, 60}));
  EXPECT_EQ(log[log.size() - 1], (IdleTimeoutSet{IdleTimeout::External, 120}));
  EXPECT_EQ(hui.GetIdleTimeout(IdleTimeout::Battery), 60);
  EXPECT_EQ(hui.GetIdleTimeout(IdleTimeout::External), 120);
}

TEST_F(MainWindowTest, TickerCountsTenthsOfASecond) {
  RunProgram([&] {
    const Clock::time_point start = Clock::now();
    g.waitTimer = 0;
    g.pressTimer = 0;
    Sleep(1000);
    const int32_t counted = g.waitTimer.load();
    // Never faster than the clock: no more tenths than have passed (measured, as a loaded
    // machine may sleep longer than asked), and one for a tick right after the reset.
    const double passedTenths = test::SecondsSince(start) * 10;
    EXPECT_GE(counted, 8);
    EXPECT_LE(counted, passedTenths + 1.0);
    EXPECT_GE(g.linkTimer.load(), 8);
    EXPECT_GE(g.workerWaitTimer.load(), 8);
    EXPECT_GE(g.pressTimer.load(), 8);
  });
}

struct ShutdownCase {
  const char* name;
  std::function<void(HeadlessUi&)> close;
};

class ShutdownTest : public MainWindowTest,
                     public testing::WithParamInterface<ShutdownCase> {};

TEST_P(ShutdownTest, EndsEveryThreadWithinASecondAndReleasesTheNavigationData) {
  Clock::time_point closed;
  hui.Post([&] {
    g.trackPoints.resize(3);
    g.trackPixels.resize(3);
    g.trackCount = 2;
    g.wayVertices.resize(2);
    g.wayCount = 1;
    g.waypoints.resize(4);
    g.waypointCount = 3;
    g.highlightedTrackPoint = 1;
    // "Save the track?" and "Save the way?": Discard both.
    hui.QueueMessageBoxAnswer(IDNO);
    hui.QueueMessageBoxAnswer(IDNO);
    closed = Clock::now();
    GetParam().close(hui);
  });
  int code = ProgramEntry();
  double seconds = test::SecondsSince(closed);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(hui.QuitCode(), 0);
  EXPECT_TRUE(hui.WindowDestroyed());
  EXPECT_EQ(RunningPermanentThreads(), 0);
  EXPECT_GE(seconds, 0.5);  // the pause that lets the polling threads end
  EXPECT_LT(seconds, 2.0);  // more than twice the pause: a loaded machine is slow too
  EXPECT_EQ(g.workerStop.load(), 1);
  EXPECT_EQ(g.tickerStop.load(), 1);
  EXPECT_EQ(g.keepAwakeStop.load(), 1);
  EXPECT_TRUE(g.trackPoints.empty());
  EXPECT_TRUE(g.trackPixels.empty());
  EXPECT_EQ(g.trackCount.load(), 0);
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);
  EXPECT_TRUE(g.wayVertices.empty());
  EXPECT_EQ(g.wayCount.load(), 0);
  EXPECT_TRUE(g.waypoints.empty());
  EXPECT_EQ(g.waypointCount.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ExitAndCloseBox, ShutdownTest,
    testing::Values(ShutdownCase{"Exit", [](HeadlessUi& h) { h.Command(CMD_EXIT); }},
                    ShutdownCase{"CloseBox", [](HeadlessUi& h) { h.Send(WM_CLOSE, 0, 0); }}),
    [](const testing::TestParamInfo<ShutdownCase>& info) { return info.param.name; });

// The menu is dead while a track plays back, but the close box is not. The playback thread
// reads the track arrays up to the track count at every step, so the shutdown ends it (as a
// tap on the map would) and waits until it has left its loop before the track is freed.
TEST_F(MainWindowTest, CloseBoxDuringAPlaybackEndsItBeforeTheTrackIsFreed) {
  std::atomic<bool> sawFreedTrack{false};
  std::thread playback;
  hui.Post([&] {
    g.trackPoints.resize(3);
    g.trackPixels.resize(3);
    g.trackCount = 3;
    g.commandsEnabled = 0;  // what "Play" does before it starts the thread
    g.playbackIdle = 0;
    playback = std::thread([&] {
      for (int step = 0; g.commandsEnabled.load() == 0 && step < 300; ++step) {
        if (g.trackCount.load() != 3) sawFreedTrack = true;
        Sleep(10);
      }
      if (g.trackCount.load() != 3) sawFreedTrack = true;
      g.playbackIdle = 1;
    });
    hui.QueueMessageBoxAnswer(IDNO);  // "Save the track?": Discard
    hui.Send(WM_CLOSE, 0, 0);
  });
  ProgramEntry();
  EXPECT_EQ(g.playbackIdle.load(), 1);  // the playback had ended when the program did
  playback.join();
  EXPECT_FALSE(sawFreedTrack.load());
  EXPECT_EQ(g.trackCount.load(), 0);
  EXPECT_TRUE(g.trackPoints.empty());
}

TEST_F(MainWindowTest, SecondDestroyDoesNothing) {
  RunProgram([] {});
  size_t logged = hui.IdleTimeoutLog().size();
  OnDestroy();
  EXPECT_EQ(hui.IdleTimeoutLog().size(), logged);
}

}  // namespace
}  // namespace vm
