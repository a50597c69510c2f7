#include "shell/commands.h"

#include <gtest/gtest.h>

#include "core/menus.h"
#include "gps/serial_link.h"
#include "shell/stylus.h"
#include "tests/shell/pick_mode_fixture.h"
#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

// Commands on the user-interface thread with a menu bar and no permanent threads.
class CommandsTest : public test::ShellTest {
 protected:
  // The menu bar has to exist before a test asks for enabled or checked items. EXPECT is used
  // because GoogleTest's ASSERT macros cannot be used in a constructor.
  CommandsTest() { EXPECT_TRUE(hui.CreateMenuBar(MENU_BAR_MAIN)); }
};

// The map counts as calibrated, a target is set and a track is recording, so that the commands are
// not refused for another reason and one that got through would show in the flags below.
TEST_F(CommandsTest, EveryCommandIsIgnoredWhilePlaybackRuns) {
  g.commandsEnabled = 0;
  g.mapCalibrated = 1;
  g.targetSet = 1;
  g.recordingTrack = 1;
  g.trackPoints.resize(2);
  g.trackCount = 1;
  int updates = hui.MenuUpdates();
  for (int id : {CMD_CENTER_POSITION, CMD_DIRECTION_ARROW, CMD_WAYPOINTS_HIDE, CMD_CLEAR_TARGET,
                 CMD_SET_TARGET, CMD_TRACK_STOP, CMD_TRACK_CLEAR, CMD_WAY_START, CMD_OPTIONS,
                 CMD_GPS_SETUP, CMD_ABOUT, CMD_EXIT}) {
    hui.Command(id);
  }
  EXPECT_TRUE(hui.DialogsOpened().empty());
  EXPECT_FALSE(hui.WindowDestroyed());
  // An unchanged count tells this refusal from the one on an uncalibrated map, which still
  // refreshes the menus.
  EXPECT_EQ(hui.MenuUpdates(), updates);
  EXPECT_EQ(g.centreOnPosition.load(), 1);
  EXPECT_EQ(g.drawDirectionArrow.load(), 1);
  EXPECT_EQ(g.showWaypoints.load(), 1);
  EXPECT_EQ(g.targetSet.load(), 1);
  EXPECT_EQ(g.placingTarget.load(), 0);
  EXPECT_EQ(g.recordingTrack.load(), 1);
  EXPECT_EQ(g.trackCount.load(), 1);
  EXPECT_EQ(g.drawingWay.load(), 0);
  EXPECT_EQ(g.workerStop.load(), 0);
  EXPECT_EQ(g.commandsEnabled.load(), 0);
}

// Nothing else redraws the window once the receiver is gone: the disconnect asks for the
// redraw that takes the status box, the arrow and the cross away, whichever way it comes.
TEST_F(CommandsTest, ADisconnectRedrawsTheWindow) {
  g.gpsConnected = 1;
  int before = hui.Invalidations();
  hui.Command(CMD_DISCONNECT);
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_GT(hui.Invalidations(), before) << "Disconnect";
  g.gpsConnected = 1;
  before = hui.Invalidations();
  hui.QueueMessageBoxAnswer(IDOK);
  ReportGarminReceiverLost();
  EXPECT_EQ(g.gpsConnected.load(), 0);
  EXPECT_GT(hui.Invalidations(), before) << "the receiver lost";
}

// HandleCommand is called directly for its return value. The known command at the end shows that
// the function does not simply answer false to everything.
TEST_F(CommandsTest, UnknownIdentifiersAreNotCommands) {
  EXPECT_FALSE(HandleCommand(40003));
  EXPECT_FALSE(HandleCommand(1000));
  EXPECT_TRUE(HandleCommand(CMD_CENTER_POSITION));
}

// Options that need a calibrated map only refresh the menus on an uncalibrated one, except
// "Center my position", which toggles in any case.
struct ToggleCase {
  int command;
  // A pointer to member lets one loop set and read a different flag of g for each row.
  Flag SharedState::*flag;
  int32_t before;
  int32_t afterCalibrated;
  // Equal to `before` where the command is refused. The direction arrow, for example, goes from 1
  // to 0 on a calibrated map but stays 1 on an uncalibrated one.
  int32_t afterUncalibrated;
  int menuItem;  // checked or enabled item that shows the flag
};

TEST_F(CommandsTest, OptionTogglesAndTheirMenuMarks) {
  const ToggleCase cases[] = {
      {CMD_CENTER_POSITION, &SharedState::centreOnPosition, 1, 0, 0, CMD_CENTER_POSITION},
      {CMD_CENTER_POSITION, &SharedState::centreOnPosition, 0, 1, 1, CMD_CENTER_POSITION},
      {CMD_DIRECTION_ARROW, &SharedState::drawDirectionArrow, 1, 0, 1, CMD_DIRECTION_ARROW},
      {CMD_DIRECTION_ARROW, &SharedState::drawDirectionArrow, 0, 1, 0, CMD_DIRECTION_ARROW},
      {CMD_WAYPOINTS_HIDE, &SharedState::showWaypoints, 1, 0, 1, CMD_WAYPOINTS_SHOW},
      {CMD_WAYPOINTS_SHOW, &SharedState::showWaypoints, 0, 1, 0, CMD_WAYPOINTS_SHOW},
  };
  for (int calibrated : {1, 0}) {
    for (const ToggleCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.command << " calibrated " << calibrated);
      g.mapCalibrated = calibrated;
      (g.*c.flag) = c.before;
      int updates = hui.MenuUpdates();
      hui.Command(c.command);
      int32_t expected = calibrated ? c.afterCalibrated : c.afterUncalibrated;
      EXPECT_EQ((g.*c.flag).load(), expected);
      EXPECT_GT(hui.MenuUpdates(), updates);  // refreshed in every case
      // "Show" carries no check mark in this test: it is enabled exactly while the waypoints are
      // hidden. With the flag at 0 on an uncalibrated map it is therefore still expected to be
      // enabled, although choosing it changes nothing there.
      if (c.menuItem == CMD_WAYPOINTS_SHOW) {
        EXPECT_EQ(hui.MenuEnabled(CMD_WAYPOINTS_SHOW), expected == 0);
      } else {
        EXPECT_EQ(hui.MenuChecked(c.menuItem), expected != 0);
      }
    }
  }
}

TEST_F(CommandsTest, SetTargetHoldsTheViewUntilClearTargetCancelsIt) {
  g.mapCalibrated = 1;
  g.targetSet = 1;
  hui.Command(CMD_SET_TARGET);
  EXPECT_EQ(g.viewBusy.load(), 1);
  EXPECT_EQ(g.placingTarget.load(), 1);
  // The old target is dropped by the command itself, not by the tap that follows, so cancelling
  // below does not bring it back.
  EXPECT_EQ(g.targetSet.load(), 0);
  // Enabled although targetSet is 0, because the same item also cancels a placement in progress.
  EXPECT_EQ(hui.MenuEnabled(CMD_CLEAR_TARGET), true);

  hui.Command(CMD_CLEAR_TARGET);
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(g.placingTarget.load(), 0);
  EXPECT_EQ(g.targetSet.load(), 0);
  EXPECT_EQ(hui.MenuEnabled(CMD_CLEAR_TARGET), false);
}

TEST_F(CommandsTest, SetTargetOnAnUncalibratedMapOnlyRefreshes) {
  g.targetSet = 1;
  int updates = hui.MenuUpdates();
  hui.Command(CMD_SET_TARGET);
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(g.placingTarget.load(), 0);
  // The refusal has to come before the old target is dropped, or an uncalibrated map would lose
  // it.
  EXPECT_EQ(g.targetSet.load(), 1);
  EXPECT_GT(hui.MenuUpdates(), updates);
}

// Neither a target nor a placement exists here, so the command has no lock of its own to return.
// Resetting viewBusy regardless would release a lock that another mode holds.
TEST_F(CommandsTest, ClearTargetWithNothingToClearLeavesTheViewLockAlone) {
  g.viewBusy = 1;  // held by someone else, say a calibration point
  hui.Command(CMD_CLEAR_TARGET);
  EXPECT_EQ(g.viewBusy.load(), 1);
}

TEST_F(CommandsTest, CalibrationPointCommandsStartTheirModes) {
  struct Case {
    int command;
    int32_t connected;
    int32_t point;  // 0: nothing starts
    int32_t fromGps;
  };
  const Case cases[] = {
      {CMD_MANUAL_POINT_1, 0, 1, 0}, {CMD_MANUAL_POINT_2, 0, 2, 0}, {CMD_MANUAL_POINT_3, 0, 3, 0},
      {CMD_GPS_POINT_1, 1, 1, 1},    {CMD_GPS_POINT_2, 1, 2, 1},    {CMD_GPS_POINT_3, 1, 3, 1},
      {CMD_GPS_POINT_2, 0, 0, 0},  // no receiver: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    g.mapLoaded = 1;
    g.gpsConnected = c.connected;
    // No tap ends the modes in this loop, so the lock and the pending point are cleared by hand.
    // Otherwise the next command would find the view taken and be dropped.
    g.viewBusy = 0;
    g.pendingCalibrationPoint = 0;
    g.calibrationFromGps = 0;
    hui.Command(c.command);
    EXPECT_EQ(g.pendingCalibrationPoint.load(), c.point);
    EXPECT_EQ(g.calibrationFromGps.load(), c.fromGps);
    EXPECT_EQ(g.viewBusy.load(), c.point != 0 ? 1 : 0);
  }
  // Without a picture nothing starts.
  g.mapLoaded = 0;
  g.viewBusy = 0;
  g.pendingCalibrationPoint = 0;
  // A manual point needs no receiver, so the absent picture is the only reason left to refuse it.
  hui.Command(CMD_MANUAL_POINT_1);
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// The mode commands on a shown map: each holds the view from the command to the release that
// ends the mode; meanwhile the arrow keys are ignored, afterwards the map answers again.
class ModeCommandsTest : public test::PickModeTest {};

TEST_F(ModeCommandsTest, CalibrationPointsHoldTheViewUntilTheReleaseGivesItBack) {
  struct Case {
    int command;
    int32_t fromGps;
  } cases[] = {
      {CMD_MANUAL_POINT_1, 0}, {CMD_MANUAL_POINT_3, 0}, {CMD_GPS_POINT_2, 1}, {CMD_GPS_POINT_3, 1}};
  ShowPicture(2000, 1500);
  ScrollTo(200, 100);
  g.gpsConnected = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    hui.Command(c.command);
    ASSERT_EQ(g.viewBusy.load(), 1);
    EXPECT_EQ(g.calibrationFromGps.load(), c.fromGps);
    hui.Key(VK_DOWN);
    EXPECT_EQ(g.mapView.scrollY.load(), 100) << "the mode owns the view";
    // Another mode command ends the waiting mode at once and starts its own, which holds the
    // view in turn ("Set Target" needs a calibrated map: it changes nothing here).
    const int32_t point = g.pendingCalibrationPoint.load();
    const int32_t other = point == 2 ? 1 : 2;
    hui.Command(other == 1 ? CMD_MANUAL_POINT_1 : CMD_MANUAL_POINT_2);
    hui.Command(CMD_SET_TARGET);
    EXPECT_EQ(g.pendingCalibrationPoint.load(), other);
    EXPECT_EQ(g.calibrationFromGps.load(), 0);
    EXPECT_EQ(g.placingTarget.load(), 0);
    ASSERT_EQ(g.viewBusy.load(), 1);
    hui.QueueMessageBoxAnswer(IDCANCEL);  // "Write calibrated point?"
    hui.StylusDown(30, 30);
    hui.StylusUp(30, 30);
    EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
    ExpectMapAnswers();
  }
}

TEST_F(ModeCommandsTest, SetTargetHoldsTheViewUntilTheReleasePlacesTheTarget) {
  ShowPicture(2000, 1500);
  // The flag alone lets the command start; the calibration is what turns the tapped pixel into a
  // position at the release.
  g.mapDefinition.calibration = test::NorthUpCalibration();
  g.mapCalibrated = 1;
  ScrollTo(200, 100);
  hui.Command(CMD_SET_TARGET);
  ASSERT_EQ(g.viewBusy.load(), 1);
  hui.Key(VK_RIGHT);
  EXPECT_EQ(g.mapView.scrollX.load(), 200) << "the mode owns the view";
  hui.StylusDown(40, 50);
  hui.StylusUp(40, 50);
  EXPECT_EQ(g.targetSet.load(), 1);
  EXPECT_EQ(g.placingTarget.load(), 0);
  ExpectMapAnswers();
  // "Clear Target" of the target that is set needs no lock and gives none back.
  hui.Command(CMD_CLEAR_TARGET);
  EXPECT_EQ(g.targetSet.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// A target that is set, cleared while a calibration point waits: the point's mode keeps its
// lock, so that nothing else reads the view until its tap.
TEST_F(ModeCommandsTest, ClearTargetDuringACalibrationPointLeavesTheModeItsLock) {
  ShowPicture(2000, 1500);
  g.targetSet = 1;
  hui.Command(CMD_MANUAL_POINT_1);
  ASSERT_EQ(g.viewBusy.load(), 1);
  // The lock may be given back only when a placement is cancelled. Here viewBusy is 1 on behalf of
  // the calibration point, so it cannot serve as the sign of one.
  hui.Command(CMD_CLEAR_TARGET);
  EXPECT_EQ(g.targetSet.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 1);
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 1);
  hui.QueueMessageBoxAnswer(IDCANCEL);
  // A release without a preceding press is enough to end the mode.
  hui.StylusUp(5, 5);
  ExpectMapAnswers();
}

TEST_F(CommandsTest, TrackStopAndClearAndWayStartStop) {
  g.showTrack = 1;
  g.recordingTrack = 1;
  g.trackPointPending = 1;
  g.trackPoints.resize(5);
  g.trackPixels.resize(5);
  g.trackCount = 4;
  g.highlightedTrackPoint = 2;
  hui.Command(CMD_TRACK_STOP);
  EXPECT_EQ(g.recordingTrack.load(), 0);
  EXPECT_EQ(g.trackPointPending.load(), 0);
  EXPECT_EQ(g.showTrack.load(), 1);
  EXPECT_EQ(hui.MenuEnabled(CMD_TRACK_START), true);
  EXPECT_EQ(hui.MenuEnabled(CMD_TRACK_PLAY), true);

  hui.QueueMessageBoxAnswer(IDNO);  // "Save the track?": Discard
  hui.Command(CMD_TRACK_CLEAR);
  EXPECT_EQ(g.showTrack.load(), 0);
  EXPECT_TRUE(g.trackPoints.empty());
  EXPECT_TRUE(g.trackPixels.empty());
  EXPECT_EQ(g.trackCount.load(), 0);
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);
  EXPECT_EQ(hui.MenuEnabled(CMD_TRACK_PLAY), false);
  EXPECT_EQ(hui.MenuEnabled(CMD_TRACK_VIEW), false);

  hui.Command(CMD_WAY_START);
  EXPECT_EQ(g.showWay.load(), 1);
  EXPECT_EQ(g.drawingWay.load(), 1);
  hui.Command(CMD_WAY_STOP);
  EXPECT_EQ(g.showWay.load(), 1);
  EXPECT_EQ(g.drawingWay.load(), 0);
}

TEST_F(CommandsTest, AboutOpensDialog142AndClosesOnCancel) {
  bool wasOpen = false, stayedOpenOnOk = false;
  // The script is queued before the command that opens the dialog. It writes to the two locals by
  // reference, and they are checked after the command has returned.
  hui.QueueDialogScript(DIALOG_ABOUT, [&](HeadlessUi& h, DialogHandle d) {
    wasOpen = h.DialogOpen(d);
    h.PressButton(d, IDOK);  // not its command
    stayedOpenOnOk = h.DialogOpen(d);
    h.PressButton(d, IDCANCEL);
  });
  hui.Command(CMD_ABOUT);
  EXPECT_EQ(hui.DialogsOpened(), std::vector<int>{DIALOG_ABOUT});
  EXPECT_TRUE(wasOpen);
  EXPECT_TRUE(stayedOpenOnOk);
}

TEST_F(CommandsTest, GpsSetupOnlyWhileDisconnected) {
  g.gpsConnected = 1;
  hui.Command(CMD_GPS_SETUP);
  EXPECT_TRUE(hui.DialogsOpened().empty());
  g.gpsConnected = 0;
  hui.Command(CMD_GPS_SETUP);
  EXPECT_EQ(hui.DialogsOpened(), std::vector<int>{DIALOG_GPS_SETUP});
  hui.Command(CMD_OPTIONS);
  // DialogsOpened keeps adding up in opening order, so the earlier setup dialog is still listed.
  // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
  EXPECT_EQ(hui.DialogsOpened(), (std::vector<int>{DIALOG_GPS_SETUP, DIALOG_SETUP}));
}

}  // namespace
}  // namespace vm
