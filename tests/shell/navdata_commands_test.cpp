// The planned way and the waypoints through the menu and the stylus of the headless window,
// on a calibrated picture: vertices added by taps and measured, saved, cleared and loaded
// again; waypoints created by a tap and a name, then targeted, located and deleted through
// the Waypoints list. Each command ends with the view lock free and the map answering.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/nav_locks.h"
#include "core/records.h"
#include "core/state.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "navdata/waypoint_store.h"
#include "overlay/overlays.h"
#include "resources/ids.h"
#include "tests/shell/pick_mode_fixture.h"

namespace vm {
namespace {

class NavdataCommandsTest : public test::PickModeTest {
 protected:
  // A picture shown and calibrated north-up, scrolled into its middle.
  void ShowCalibratedPicture() {
    picture = ShowPicture(2000, 1500);
    g.mapDefinition.calibration = test::NorthUpCalibration();
    g.mapCalibrated.store(1);
    ScrollTo(300, 200);
  }

  // A tap shorter than a second (the ticker's count stays below 10).
  void Tap(int x, int y) {
    hui.StylusDown(x, y);
    hui.StylusUp(x, y);
  }

  void NameNextWaypoint(const std::u16string& name) {
    hui.QueueDialogScript(DIALOG_WAYPOINT_NAME, [name](HeadlessUi& h, DialogHandle d) {
      h.TypeText(d, IDC_WAYPOINT_NAME, name);
      h.PressButton(d, IDC_WAYPOINT_NAME_OK);
    });
  }

  void CreateWaypoint(const std::u16string& name, int x, int y) {
    hui.Command(CMD_WAYPOINT_CREATE);
    ASSERT_EQ(g.placingWaypoint.load(), 1);
    ASSERT_EQ(g.viewBusy.load(), 1) << "the mode holds the view until its tap";
    NameNextWaypoint(name);
    Tap(x, y);
    EXPECT_EQ(g.placingWaypoint.load(), 0);
    EXPECT_EQ(g.viewBusy.load(), 0);
  }

  // The next Waypoints list answers with list index `index` chosen ("&Select"), or with
  // "&Cancel" when it is -1; it checks the names it lists.
  void ChooseInList(int index, const std::vector<std::u16string>& listed) {
    hui.QueueDialogScript(DIALOG_WAYPOINTS_LIST, [index, listed](HeadlessUi& h, DialogHandle d) {
      EXPECT_EQ(h.ListItems(d, IDC_WAYPOINTS_LIST), listed);
      if (index < 0) {
        h.PressButton(d, IDC_WAYPOINTS_CANCEL);
        return;
      }
      ui().ListSetSelection(d, IDC_WAYPOINTS_LIST, index);
      h.PressButton(d, IDC_WAYPOINTS_SELECT);
    });
  }

  std::vector<std::u16string> StoredNames() {
    std::vector<std::u16string> names;
    const std::vector<uint8_t> bytes = store.ReadBytes("waypoints.dat");
    for (size_t at = 0; at + WAYPOINT_SIZE <= bytes.size(); at += WAYPOINT_SIZE) {
      const Waypoint w = DecodeWaypoint(&bytes[at]);
      names.emplace_back(w.name);
    }
    return names;
  }

  Waypoint WaypointNumber(int i) {
    auto lock = LockWaypointArray();
    return g.waypoints.at(static_cast<size_t>(i));
  }

  test::TestPicture picture;

  std::vector<WayVertex> Vertices() {
    auto lock = LockWayArray();
    return {g.wayVertices.begin(), g.wayVertices.begin() + g.wayCount.load()};
  }
};

TEST_F(NavdataCommandsTest, WaypointsAreCreatedByATapAndAName) {
  ShowCalibratedPicture();
  LoadWaypoints();
  CreateWaypoint(u"Hut", 40, 50);
  CreateWaypoint(u"Lake", 150, 120);
  EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"Hut", u"Lake"}));
  ASSERT_EQ(g.waypointCount.load(), 2);
  // The record is the tapped picture pixel and its position on this map.
  const Waypoint lake = WaypointNumber(1);
  EXPECT_EQ(lake.x, 150 + 300);
  EXPECT_EQ(lake.y, 120 + 200);
  float longitude = 0.0f, latitude = 0.0f;
  PixelToPosition(g.mapDefinition.calibration, longitude, latitude, 450, 320);
  EXPECT_EQ(lake.longitude, longitude);
  EXPECT_EQ(lake.latitude, latitude);
  // Both marks are on the view the mode ended with.
  EXPECT_EQ(hui.Pixel(40, 50), WAYPOINT_CROSS_COLOUR);
  EXPECT_EQ(hui.Pixel(150, 120), WAYPOINT_CROSS_COLOUR);
  ExpectMapAnswers();
}

TEST_F(NavdataCommandsTest, ACancelledNameCreatesNothingAndFreesTheView) {
  ShowCalibratedPicture();
  LoadWaypoints();
  hui.Command(CMD_WAYPOINT_CREATE);
  hui.QueueDialogScript(DIALOG_WAYPOINT_NAME, [](HeadlessUi& h, DialogHandle d) {
    h.TypeText(d, IDC_WAYPOINT_NAME, u"never mind");
    h.PressButton(d, IDC_WAYPOINT_NAME_CANCEL);
  });
  Tap(60, 60);
  EXPECT_EQ(g.waypointCount.load(), 0);
  EXPECT_FALSE(store.Exists("waypoints.dat"));
  ExpectMapAnswers();
}

TEST_F(NavdataCommandsTest, TheWaypointCommandsOnAnUncalibratedMapOnlyRefresh) {
  ShowPicture(2000, 1500);
  for (int command : {CMD_WAYPOINT_CREATE, CMD_WAYPOINT_DELETE, CMD_WAYPOINT_SET_TARGET,
                      CMD_WAYPOINT_LOCATE}) {
    SCOPED_TRACE(command);
    hui.Command(command);
    EXPECT_EQ(g.placingWaypoint.load(), 0);
    EXPECT_EQ(g.viewBusy.load(), 0);
    EXPECT_EQ(hui.OpenDialog(DIALOG_WAYPOINTS_LIST), 0);
  }
  EXPECT_EQ(g.targetSet.load(), 0);
}

// "Set Target" and "Create" without a calibrated map do nothing, and a box says why: no map
// open, or the map open not calibrated.
TEST_F(NavdataCommandsTest, PlacingCommandsWithoutACalibratedMapSayWhy) {
  struct Case {
    int command;
    const char16_t* caption;
    const char16_t* noMap;
    const char16_t* uncalibrated;
  } cases[] = {
      {CMD_SET_TARGET, u"Set Target", u"No map is open: load a calibrated map to set the target.",
       u"This map is not calibrated: calibrate it to set the target."},
      {CMD_WAYPOINT_CREATE, u"Create",
       u"No map is open: load a calibrated map to create a waypoint.",
       u"This map is not calibrated: calibrate it to create a waypoint."},
  };
  for (bool pictureShown : {false, true}) {
    if (pictureShown) ShowPicture(2000, 1500);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.command << (pictureShown ? " uncalibrated" : " no map"));
      hui.ClearMessageBoxes();
      hui.Command(c.command);
      const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, pictureShown ? c.uncalibrated : c.noMap);
      EXPECT_EQ(boxes[0].caption, c.caption);
      EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONINFORMATION);
      EXPECT_EQ(g.placingTarget.load(), 0);
      EXPECT_EQ(g.placingWaypoint.load(), 0);
      EXPECT_EQ(g.viewBusy.load(), 0);
    }
  }
  // On a calibrated map neither says anything: the pick mode begins.
  ShowCalibratedPicture();
  hui.ClearMessageBoxes();
  hui.Command(CMD_SET_TARGET);
  EXPECT_EQ(g.placingTarget.load(), 1);
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

TEST_F(NavdataCommandsTest, TheListTargetsLocatesAndDeletesTheChosenWaypoint) {
  ShowCalibratedPicture();
  LoadWaypoints();
  CreateWaypoint(u"A", 20, 30);
  CreateWaypoint(u"B", 100, 80);
  CreateWaypoint(u"C", 200, 240);
  const std::vector<std::u16string> abc{u"A", u"B", u"C"};

  // "Set as Target" on B: the target is B's pixel made a position and a pixel again.
  ChooseInList(1, abc);
  hui.Command(CMD_WAYPOINT_SET_TARGET);
  EXPECT_EQ(g.targetSet.load(), 1);
  const Waypoint b = WaypointNumber(1);
  float longitude = 0.0f, latitude = 0.0f;
  PixelToPosition(g.mapDefinition.calibration, longitude, latitude, b.x, b.y);
  EXPECT_EQ(g.targetLongitude.load(), longitude);
  EXPECT_EQ(g.targetLatitude.load(), latitude);
  int32_t x = 0, y = 0;
  PositionToPixel(g.mapDefinition.calibration, longitude, latitude, x, y);
  EXPECT_EQ(g.targetPixel.x.load(), x);
  EXPECT_EQ(g.targetPixel.y.load(), y);
  EXPECT_EQ(hui.MenuEnabled(CMD_CLEAR_TARGET), true);
  // The target cross is on the view at once, and "Clear Target" takes it away at once.
  const int32_t tx = x - g.mapView.scrollX.load(), ty = y - g.mapView.scrollY.load();
  EXPECT_EQ(hui.Pixel(tx, ty), TARGET_INNER_COLOUR);
  hui.Command(CMD_CLEAR_TARGET);
  EXPECT_NE(hui.Pixel(tx, ty), TARGET_INNER_COLOUR);
  ChooseInList(1, abc);
  hui.Command(CMD_WAYPOINT_SET_TARGET);
  ASSERT_EQ(g.targetSet.load(), 1);

  // "Locate" C: the view is centred on it and no longer follows the receiver.
  ChooseInList(2, abc);
  hui.Command(CMD_WAYPOINT_LOCATE);
  const Waypoint c = WaypointNumber(2);
  const PixelSize view = ViewBitmapSize();
  EXPECT_EQ(g.mapView.scrollX.load(), c.x - view.width / 2);
  EXPECT_EQ(g.mapView.scrollY.load(), c.y - view.height / 2);
  EXPECT_EQ(g.centreOnPosition.load(), 0);

  // Cancelled lists change nothing.
  const std::vector<uint8_t> before = store.ReadBytes("waypoints.dat");
  for (int command : {CMD_WAYPOINT_DELETE, CMD_WAYPOINT_SET_TARGET, CMD_WAYPOINT_LOCATE}) {
    ChooseInList(-1, abc);
    hui.Command(command);
  }
  EXPECT_EQ(store.ReadBytes("waypoints.dat"), before);
  EXPECT_EQ(g.targetLongitude.load(), longitude);
  EXPECT_EQ(g.mapView.scrollX.load(), c.x - view.width / 2);

  // "Delete" A, asked once and cancelled: nothing goes.
  ChooseInList(0, abc);
  hui.QueueMessageBoxAnswer(IDCANCEL);
  hui.Command(CMD_WAYPOINT_DELETE);
  EXPECT_EQ(store.ReadBytes("waypoints.dat"), before);
  EXPECT_EQ(g.waypointCount.load(), 3);

  // "Delete" A, confirmed: the file and the list keep B and C, in that order.
  hui.ClearMessageBoxes();
  ChooseInList(0, abc);
  hui.QueueMessageBoxAnswer(IDOK);
  hui.Command(CMD_WAYPOINT_DELETE);
  EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"B", u"C"}));
  EXPECT_EQ(g.waypointCount.load(), 2);
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "one question, nothing else";
  EXPECT_EQ(boxes[0].text, u"Delete the waypoint \"A\"?");
  EXPECT_EQ(boxes[0].flags, MB_OKCANCEL | MB_ICONWARNING);
  ExpectMapAnswers();
}

// "Set as Target" while a target placement waits ends that mode and gives its lock back; a
// lock held by anyone else stays with its holder.
TEST_F(NavdataCommandsTest, SetAsTargetFreesOnlyTheTargetPlacementsLock) {
  ShowCalibratedPicture();
  LoadWaypoints();
  CreateWaypoint(u"A", 20, 30);
  hui.Command(CMD_SET_TARGET);
  ASSERT_EQ(g.placingTarget.load(), 1);
  ChooseInList(0, {u"A"});
  hui.Command(CMD_WAYPOINT_SET_TARGET);
  EXPECT_EQ(g.placingTarget.load(), 0);
  EXPECT_EQ(g.targetSet.load(), 1);
  EXPECT_EQ(g.viewBusy.load(), 0);

  g.viewBusy.store(1);  // a best-map switch of another thread
  ChooseInList(0, {u"A"});
  hui.Command(CMD_WAYPOINT_SET_TARGET);
  EXPECT_EQ(g.targetSet.load(), 1);
  EXPECT_EQ(g.viewBusy.load(), 1) << "another holder's lock was taken from it";
  g.viewBusy.store(0);
}

// A way drawn with taps: each short tap adds the tapped picture pixel, a long press drags
// instead; "Undo" takes the last vertex back; the length, the file, "Clear" and "Load".
TEST_F(NavdataCommandsTest, AWayIsDrawnMeasuredSavedClearedAndLoaded) {
  ShowCalibratedPicture();
  hui.Command(CMD_WAY_START_NEW);
  EXPECT_EQ(g.drawingWay.load(), 1);
  EXPECT_EQ(g.showWay.load(), 1);
  Tap(10, 20);
  Tap(100, 20);
  Tap(100, 200);
  // A press held for a second is a drag: no vertex.
  hui.StylusDown(50, 50);
  g.pressTimer.store(12);
  hui.StylusMove(40, 50);
  hui.StylusUp(40, 50);
  EXPECT_EQ(g.mapView.scrollX.load(), 310) << "the long press dragged the map";
  ScrollTo(300, 200);
  RenderMapView();
  Tap(200, 200);
  ASSERT_EQ(g.wayCount.load(), 4);
  hui.Command(CMD_WAY_UNDO);
  // The vertex taken back is gone from the view too: nothing of the way at (200, 200).
  EXPECT_EQ(hui.Pixel(200, 200), test::ExpectedPixel(picture, 1.0f, 300, 200, 200, 200));
  std::vector<WayVertex> v = Vertices();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].x, 310);
  EXPECT_EQ(v[0].y, 220);
  EXPECT_EQ(v[2].x, 400);
  EXPECT_EQ(v[2].y, 400);
  // The way is drawn: the line between the first two vertices is on the view.
  EXPECT_EQ(hui.Pixel(55, 20), WAY_INNER_COLOUR);

  // "Info": the length of the two legs, 3 % added, in km.
  hui.Command(CMD_WAY_INFO);
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_EQ(hui.MessageBoxes()[0].caption, u"Plan way Info");
  EXPECT_EQ(hui.MessageBoxes()[0].text.rfind(u"Distance: ", 0), 0u);
  EXPECT_NE(hui.MessageBoxes()[0].text.find(u" km"), std::u16string::npos);

  hui.QueueSaveFileName(u"\\trip.");
  hui.Command(CMD_WAY_SAVE);
  const std::vector<uint8_t> bytes = store.ReadBytes("trip.way");
  ASSERT_EQ(bytes.size(), 24u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(GetLeF32(&bytes[8 * i]), v[i].latitude);
    EXPECT_EQ(GetLeF32(&bytes[8 * i + 4]), v[i].longitude);
  }

  hui.Command(CMD_WAY_CLEAR);
  EXPECT_EQ(g.wayCount.load(), 0);
  EXPECT_EQ(g.showWay.load(), 0);
  EXPECT_EQ(g.drawingWay.load(), 0);
  EXPECT_EQ(CompareShown(picture), "") << "the cleared way is still drawn";

  hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle d) {
    h.TypeText(d, IDC_LOAD_PATH, u"\\trip.way");
    h.PressButton(d, IDC_LOAD_OK);
  });
  hui.Command(CMD_WAY_LOAD);
  EXPECT_EQ(g.showWay.load(), 1);
  EXPECT_EQ(g.drawingWay.load(), 0) << "loading does not start drawing";
  const std::vector<WayVertex> loaded = Vertices();
  ASSERT_EQ(loaded.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded[i].x, v[i].x);
    EXPECT_EQ(loaded[i].y, v[i].y);
  }
  // Taps no longer add vertices once drawing is off.
  Tap(30, 30);
  EXPECT_EQ(g.wayCount.load(), 3);
  hui.Command(CMD_WAY_START);
  Tap(30, 30);
  EXPECT_EQ(g.wayCount.load(), 4) << "\"Start\" goes on with the loaded way";
  ExpectMapAnswers();
}

TEST_F(NavdataCommandsTest, UndoOfAnEmptyWayAndTheTrackViewersOfAnEmptyTrackDoNothing) {
  ShowCalibratedPicture();
  const int updates = hui.MenuUpdates();
  hui.Command(CMD_WAY_UNDO);
  EXPECT_EQ(hui.MenuUpdates(), updates) << "not even a refresh";
  hui.Command(CMD_TRACK_VIEW);
  hui.Command(CMD_TRACK_PLAY);
  EXPECT_EQ(g.commandsEnabled.load(), 1);
  EXPECT_EQ(g.playbackIdle.load(), 1);
  for (int opened : hui.DialogsOpened()) EXPECT_NE(opened, DIALOG_TRACK);
}

// Without a receiver nothing redraws the map on its own: the commands that change what the
// overlays show redraw it themselves, so that the change is seen at once.
TEST_F(NavdataCommandsTest, OverlayCommandsShowTheirChangeAtOnce) {
  ShowCalibratedPicture();
  LoadWaypoints();
  CreateWaypoint(u"Hut", 40, 50);
  hui.Command(CMD_WAY_START_NEW);
  Tap(100, 150);
  Tap(200, 150);
  hui.Command(CMD_WAY_STOP);
  hui.QueueSaveFileName(u"\\w.way");
  hui.Command(CMD_WAY_SAVE);
  const Colour picture150 = test::ExpectedPixel(picture, 1.0f, 300, 200, 150, 150);
  const Colour pictureHut = test::ExpectedPixel(picture, 1.0f, 300, 200, 40, 50);
  ASSERT_EQ(hui.Pixel(150, 150), WAY_INNER_COLOUR);
  ASSERT_EQ(hui.Pixel(40, 50), WAYPOINT_CROSS_COLOUR);

  hui.Command(CMD_WAYPOINTS_HIDE);
  EXPECT_EQ(hui.Pixel(40, 50), pictureHut) << "the hidden waypoint is still shown";
  hui.Command(CMD_WAYPOINTS_SHOW);
  EXPECT_EQ(hui.Pixel(40, 50), WAYPOINT_CROSS_COLOUR);
  hui.Command(CMD_WAY_START_NEW);
  EXPECT_EQ(hui.Pixel(150, 150), picture150) << "the dropped way is still shown";
  hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle d) {
    h.TypeText(d, IDC_LOAD_PATH, u"\\w.way");
    h.PressButton(d, IDC_LOAD_OK);
  });
  hui.Command(CMD_WAY_LOAD);
  EXPECT_EQ(hui.Pixel(150, 150), WAY_INNER_COLOUR) << "the loaded way is not shown";
  hui.Command(CMD_WAY_CLEAR);
  EXPECT_EQ(hui.Pixel(150, 150), picture150) << "the cleared way is still shown";
  EXPECT_EQ(g.viewBusy.load(), 0);
}

}  // namespace
}  // namespace vm
