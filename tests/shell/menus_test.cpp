#include "core/menus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/threads.h"
#include "shell/shell_thread.h"
#include "shell/ticker.h"
#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

class MenusTest : public test::ShellTest {
 protected:
  MenusTest() { EXPECT_TRUE(hui.CreateMenuBar(MENU_BAR_MAIN)); }
  bool Enabled(int id) { return hui.MenuEnabled(id).value(); }
  bool Checked(int id) { return hui.MenuChecked(id).value(); }
};

struct GpsCase {
  int32_t connected;
  bool calibratePoints, setup, connect, disconnect;
};

TEST_F(MenusTest, GpsMenuFollowsTheConnection) {
  const GpsCase cases[] = {
      {1, true, false, false, true},
      {0, false, true, true, false},
      {1, true, false, false, true},
  };
  for (const GpsCase& c : cases) {
    SCOPED_TRACE(c.connected);
    g.gpsConnected = c.connected;
    UpdateGpsMenu();
    for (int id : {CMD_GPS_POINT_1, CMD_GPS_POINT_2, CMD_GPS_POINT_3}) {
      EXPECT_EQ(Enabled(id), c.calibratePoints) << id;
    }
    EXPECT_EQ(Enabled(CMD_GPS_SETUP), c.setup);
    EXPECT_EQ(Enabled(CMD_CONNECT), c.connect);
    EXPECT_EQ(Enabled(CMD_DISCONNECT), c.disconnect);
    // The manual points are no business of the GPS menu.
    EXPECT_TRUE(Enabled(CMD_MANUAL_POINT_2));
  }
}

TEST_F(MenusTest, MapMenuPairsAndGroups) {
  struct Case {
    int32_t showWaypoints, calibrated, recording, showTrack;
  };
  const Case cases[] = {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.showWaypoints << c.calibrated << c.recording << c.showTrack);
    g.showWaypoints = c.showWaypoints;
    g.mapCalibrated = c.calibrated;
    g.recordingTrack = c.recording;
    g.showTrack = c.showTrack;
    UpdateMapMenus();
    EXPECT_EQ(Enabled(CMD_WAYPOINTS_SHOW), c.showWaypoints == 0);
    EXPECT_EQ(Enabled(CMD_WAYPOINTS_HIDE), c.showWaypoints == 1);
    for (int id : {CMD_WAY_START_NEW, CMD_WAY_START, CMD_WAY_STOP, CMD_WAY_LOAD, CMD_WAY_SAVE,
                   CMD_WAY_UNDO, CMD_WAY_CLEAR, CMD_WAY_INFO, CMD_GPX_IMPORT}) {
      EXPECT_EQ(Enabled(id), c.calibrated == 1) << id;
    }
    EXPECT_EQ(Enabled(CMD_TRACK_START), c.recording == 0);
    EXPECT_EQ(Enabled(CMD_TRACK_STOP), c.recording == 1);
    EXPECT_EQ(Enabled(CMD_TRACK_VIEW), c.showTrack == 1);
    EXPECT_EQ(Enabled(CMD_TRACK_PLAY), c.showTrack == 1);
    // Items neither update touches stay enabled.
    for (int id : {CMD_SET_TARGET, CMD_WAYPOINT_CREATE, CMD_CALIBRATE_INFO, CMD_TRACK_CLEAR,
                   CMD_GPX_EXPORT}) {
      EXPECT_TRUE(Enabled(id)) << id;
    }
  }
}

TEST_F(MenusTest, MapMenuMarksAndClearTarget) {
  struct Case {
    int32_t arrow, centre, showPoints, targetSet, placingTarget;
    bool arrowMarked, centreMarked, pointsMarked, clearTargetEnabled;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 0, true, true, true, true},
      {0, 0, 0, 0, 0, false, false, false, false},
      {2, 2, 2, 0, 1, true, true, false, true},  // "not 0" versus "exactly 1"
      {0, 1, 0, 0, 0, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.arrow << c.centre << c.showPoints << c.targetSet
                                    << c.placingTarget);
    g.drawDirectionArrow = c.arrow;
    g.centreOnPosition = c.centre;
    g.showCalibrationPoints = c.showPoints;
    g.targetSet = c.targetSet;
    g.placingTarget = c.placingTarget;
    UpdateMapMenus();
    EXPECT_EQ(Checked(CMD_DIRECTION_ARROW), c.arrowMarked);
    EXPECT_EQ(Checked(CMD_CENTER_POSITION), c.centreMarked);
    EXPECT_EQ(Checked(CMD_SHOW_POINT), c.pointsMarked);
    EXPECT_EQ(Enabled(CMD_CLEAR_TARGET), c.clearTargetEnabled);
  }
}

TEST_F(MenusTest, ZoomMarkFollowsTheScale) {
  const int zoomItems[] = {CMD_ZOOM_25, CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_200, CMD_ZOOM_400};
  struct Case {
    float scale;
    int marked;  // 0: none marked
  };
  // Run in order: "any other value" keeps the marks of the case before it.
  const Case cases[] = {{4.0f, CMD_ZOOM_25},  {2.0f, CMD_ZOOM_50},   {1.0f, CMD_ZOOM_100},
                        {0.5f, CMD_ZOOM_200}, {0.25f, CMD_ZOOM_400}, {3.0f, CMD_ZOOM_400},
                        {10.0f, 0},           {0.3f, 0},             {1.0f, CMD_ZOOM_100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    g.mapView.scale = c.scale;
    UpdateMapMenus();
    for (int id : zoomItems) EXPECT_EQ(Checked(id), id == c.marked) << id;
  }
}

TEST_F(MenusTest, ZoomItemForScaleTruncatesThePercentage) {
  EXPECT_EQ(ZoomItemForScale(0.25f), CMD_ZOOM_400);
  EXPECT_EQ(ZoomItemForScale(0.259f), CMD_ZOOM_400);  // 25.9 truncates to 25
  EXPECT_EQ(ZoomItemForScale(0.249f), -1);
  EXPECT_EQ(ZoomItemForScale(10.0f), 0);
  EXPECT_EQ(ZoomItemForScale(4.0f), CMD_ZOOM_25);
  // The product is taken in double precision: the float nearest 0.26 lies just below it,
  // 25.99999... per cent, which a float product would round up to 26 before the truncation.
  EXPECT_EQ(ZoomItemForScale(0.26f), CMD_ZOOM_400);
  EXPECT_EQ(ZoomItemForScale(0.51f), CMD_ZOOM_200);
  EXPECT_EQ(ZoomItemForScale(1.01f), CMD_ZOOM_100);
  EXPECT_EQ(ZoomItemForScale(2.01f), CMD_ZOOM_50);
}

TEST(MenusWithoutMenuBar, UpdatesChangeNothing) {
  test::TempStore store;
  HeadlessUi hui(240, 294);
  test::InstallResources(hui);
  SetUi(&hui);
  ResetSharedState();
  hui.SetMenuBarFails(true);
  EXPECT_FALSE(hui.CreateMenuBar(MENU_BAR_MAIN));
  g.gpsConnected = 1;
  UpdateMapMenus();
  UpdateGpsMenu();
  EXPECT_EQ(hui.MenuUpdates(), 0);
  EXPECT_EQ(hui.MenuEnabled(CMD_CONNECT), std::nullopt);
  SetUi(nullptr);
}

TEST_F(MenusTest, WaitForViewReturnsAtOnceWhenTheViewIsFree) {
  g.waitTimer = 55;
  EXPECT_EQ(WaitForView(), 1);
  EXPECT_EQ(g.waitTimer.load(), 55);  // not even reset
  EXPECT_EQ(g.viewBusy.load(), 0);    // and not taken
}

// At shutdown the ticker is told to stop before the permanent threads are joined. A thread
// that waits for the view then (the map check thread, while a pick mode holds the lock) can
// no longer be timed, and must give up instead of keeping the join waiting for ever.
TEST_F(MenusTest, WaitForViewGivesUpOnceTheTickerIsStopped) {
  g.tickerStop = 1;
  g.viewBusy = 1;
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = WaitForView(); });
  for (int slept = 0; slept < 2000 && result.load() == -1; slept += 10) Sleep(10);
  EXPECT_EQ(result.load(), 0);
  g.viewBusy = 0;  // lets a waiter that did not give up end
  waiter.join();
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// The ticker runs; another thread holds the view lock for `holdMs`.
class WaitForViewTiming : public MenusTest {
 protected:
  WaitForViewTiming() {
    g.tickerStop = 0;
    ticker.Start(TickerThread);
  }
  ~WaitForViewTiming() override {
    g.tickerStop = 1;
    ticker.Join();
  }
  double TimedWait(int holdMs, int& result) {
    g.viewBusy = 1;
    std::atomic<bool> release{false};
    std::thread holder([&] {
      for (int slept = 0; slept < holdMs && !release; slept += 10) Sleep(10);
      g.viewBusy = 0;
    });
    auto start = std::chrono::steady_clock::now();
    result = WaitForView();
    double seconds = test::SecondsSince(start);
    release = true;
    holder.join();
    return seconds;
  }
  ShellThread ticker;
};

TEST_F(WaitForViewTiming, HeldThreeSecondsReturnsOneAfterThree) {
  int result = -1;
  double seconds = TimedWait(3000, result);
  EXPECT_EQ(result, 1);
  EXPECT_GT(seconds, 2.9);
  EXPECT_LT(seconds, 6.5);
}

TEST_F(WaitForViewTiming, HeldTenSecondsGivesUpAfterEight) {
  int result = -1;
  double seconds = TimedWait(10000, result);
  EXPECT_EQ(result, 0);
  EXPECT_GT(seconds, 7.8);
  EXPECT_LT(seconds, 16.5);
}

}  // namespace
}  // namespace vm
