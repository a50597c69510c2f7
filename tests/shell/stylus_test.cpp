#include "shell/stylus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "core/cooperation.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "maps/calibration_dialogs.h"
#include "maps/map_definition.h"
#include "overlay/overlays.h"
#include "tests/shell/pick_mode_fixture.h"
#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

class StylusTest : public test::ShellTest {};

TEST_F(StylusTest, PlainPressPausesTheWorkerUntilTheRelease) {
  g.mapLoaded = 1;
  hui.StylusDown(30, 40);
  EXPECT_EQ(g.workerPaused.load(), 1);
  hui.StylusUp(30, 40);
  EXPECT_EQ(g.workerPaused.load(), 0);
}

TEST_F(StylusTest, PressWithoutAMapStartsNoDrag) {
  hui.StylusDown(30, 40);
  EXPECT_EQ(g.workerPaused.load(), 0);
}

TEST_F(StylusTest, PressInAPickModeDrawsItsMarkAndStartsNoDrag) {
  g.mapLoaded = 1;
  g.pendingCalibrationPoint = 2;
  g.pressTimer = 25;
  g.mapCalibrated = 1;
  g.drawingWay = 1;
  hui.StylusDown(50, 60);
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_FALSE(hui.DrawCalls().empty());
  EXPECT_EQ(g.pressTimer.load(), 25);  // the handler stopped at the mark
}

TEST_F(StylusTest, PressWhileDrawingTheWayRestartsThePressTimer) {
  g.mapLoaded = 1;
  g.mapCalibrated = 1;
  g.drawingWay = 1;
  g.pressTimer = 25;
  hui.StylusDown(50, 60);
  EXPECT_EQ(g.pressTimer.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 1);
}

TEST_F(StylusTest, ReleaseDuringPlaybackEnablesTheCommandsAgain) {
  g.commandsEnabled = 0;
  hui.StylusUp(10, 10);
  EXPECT_EQ(g.commandsEnabled.load(), 1);
}

TEST(TapPicturePointTest, WindowTimesScaleTruncatedPlusScroll) {
  struct Case {
    float scale;
    int32_t scrollX, scrollY, x, y;
    int32_t pictureX, pictureY;
  } cases[] = {
      {2.0f, 100, 40, 10, 20, 120, 80}, {1.0f, 0, 0, 239, 267, 239, 267},
      {0.25f, 0, 0, 7, 9, 1, 2},  // 1.75 and 2.25 truncated
      {0.5f, 3, 5, 1, 1, 3, 5},   // 0.5 truncated to 0
      {4.0f, 8, 8, 3, 3, 20, 20},
  };
  for (const Case& c : cases) {
    ResetSharedState();
    g.mapView.scale.store(c.scale);
    g.mapView.scrollX.store(c.scrollX);
    g.mapView.scrollY.store(c.scrollY);
    const PixelPoint p = TapPicturePoint(c.x, c.y);
    EXPECT_EQ(p.x, c.pictureX) << "scale " << c.scale;
    EXPECT_EQ(p.y, c.pictureY) << "scale " << c.scale;
  }
  ResetSharedState();
}

// ---- the pick modes on a shown map ----

// A position typed into the Manual Calibration dialog: whole degrees, whole minutes and the
// hemisphere entry (1 is west or south).
struct TypedPosition {
  std::u16string lonDegrees, lonMinutes;
  int lonHemisphere;
  std::u16string latDegrees, latMinutes;
  int latHemisphere;
};

class StylusModeTest : public test::PickModeTest {
 protected:
  // The Manual Calibration dialog opens showing the tapped pixel and is answered with "&Ok"
  // and `typed`.
  void AnswerManualDialog(PixelPoint shown, const TypedPosition& typed) {
    hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [shown, typed](HeadlessUi& h, DialogHandle d) {
      EXPECT_EQ(h.ItemText(d, IDC_MANUAL_X), Utf8ToWide(std::to_string(shown.x)));
      EXPECT_EQ(h.ItemText(d, IDC_MANUAL_Y), Utf8ToWide(std::to_string(shown.y)));
      h.TypeText(d, IDC_MANUAL_LON_DEGREES, typed.lonDegrees);
      h.TypeText(d, IDC_MANUAL_LON_MINUTES, typed.lonMinutes);
      ui().ComboSetSelection(d, IDC_MANUAL_LON_HEMISPHERE, typed.lonHemisphere);
      h.TypeText(d, IDC_MANUAL_LAT_DEGREES, typed.latDegrees);
      h.TypeText(d, IDC_MANUAL_LAT_MINUTES, typed.latMinutes);
      ui().ComboSetSelection(d, IDC_MANUAL_LAT_HEMISPHERE, typed.latHemisphere);
      h.PressButton(d, IDC_MANUAL_OK);
    });
  }

  // A tap: press, a move on the spot and the release.
  void Tap(int x, int y) {
    hui.StylusDown(x, y);
    hui.StylusMove(x, y);
    hui.StylusUp(x, y);
  }

  // The definition file `name` of the store, decoded; nullopt when it is not 456 bytes.
  std::optional<MapDefinition> StoredDefinition(const std::string& name) {
    const std::vector<uint8_t> bytes = store.ReadBytes(name);
    if (bytes.size() != MAP_DEFINITION_SIZE) return std::nullopt;
    return DecodeMapDefinition(bytes.data());
  }

  int MessageBoxesWith(const std::u16string& text) {
    int n = 0;
    for (const MessageBoxRecord& box : hui.MessageBoxes()) n += box.text == text ? 1 : 0;
    return n;
  }

  // Pixels of `colour` in the box of `radius` around window pixel (x, y).
  int CountColour(int32_t x, int32_t y, int32_t radius, Colour colour) {
    int n = 0;
    for (int32_t j = y - radius; j <= y + radius; ++j)
      for (int32_t i = x - radius; i <= x + radius; ++i) n += hui.Pixel(i, j) == colour ? 1 : 0;
    return n;
  }

  static std::vector<uint8_t> Bytes(const MapDefinition& d) {
    std::vector<uint8_t> b(MAP_DEFINITION_SIZE);
    EncodeMapDefinition(d, b.data());
    return b;
  }
};

// The three points of a map typed in at 50 %: each asks "Write calibrated point?", the first
// also where the definition goes; each writes the definition, and only the third makes the
// map calibrated. After every point the map answers again.
TEST_F(StylusModeTest, ManualPointsAreStoredWrittenAndThePointThreeCalibrates) {
  ShowPicture(2000, 1500);
  hui.Command(CMD_ZOOM_50);
  ScrollTo(100, 40);
  struct Point {
    int command;
    int x, y;
    PixelPoint picture;
    TypedPosition typed;
    float longitude, latitude;
  } points[] = {
      {CMD_MANUAL_POINT_1, 10, 20, {120, 80}, {u"11", u"45", 1, u"48", u"30", 0}, -11.75f, 48.5f},
      {CMD_MANUAL_POINT_2, 200, 30, {500, 100}, {u"12", u"0", 0, u"48", u"15", 0}, 12.0f, 48.25f},
      {CMD_MANUAL_POINT_3, 90, 250, {280, 540}, {u"11", u"30", 0, u"47", u"45", 1}, 11.5f, -47.75f},
  };
  int k = 0;
  for (const Point& p : points) {
    SCOPED_TRACE(k + 1);
    hui.Command(p.command);
    ASSERT_EQ(g.pendingCalibrationPoint.load(), k + 1);
    ASSERT_EQ(g.viewBusy.load(), 1);
    hui.QueueMessageBoxAnswer(IDOK);
    if (k == 0) hui.QueueSaveFileName(u"\\\\alps.");  // a doubled backslash, a trailing point
    AnswerManualDialog(p.picture, p.typed);
    ASSERT_EQ(g.mapView.scale.load(), 2.0f);
    Tap(p.x, p.y);

    EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
    EXPECT_EQ(g.mapCalibrated.load(), k == 2 ? 1 : 0);
    const MapCalibration& c = g.mapDefinition.calibration;
    EXPECT_EQ(c.pixelX[k], p.picture.x);
    EXPECT_EQ(c.pixelY[k], p.picture.y);
    EXPECT_EQ(c.longitude[k], p.longitude);
    EXPECT_EQ(c.latitude[k], p.latitude);
    EXPECT_TRUE(WideEquals(g.mapDefinition.mapFilePath, u"\\alps.map"));
    const std::optional<MapDefinition> written = StoredDefinition("alps.map");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(Bytes(*written), Bytes(g.mapDefinition));
    EXPECT_EQ(written->bitmapWidth, 2000);
    EXPECT_EQ(written->bitmapHeight, 1500);
    EXPECT_TRUE(WideEquals(written->bitmapPath, u"\\pic.bmp"));
    EXPECT_EQ(written->calibration.pixelX[k], p.picture.x);
    ASSERT_EQ(MessageBoxesWith(WRITE_POINT_QUESTION), k + 1);
    // The last question (point 3 is followed by the calibration's figures).
    MessageBoxRecord box;
    for (const MessageBoxRecord& b : hui.MessageBoxes())
      if (b.text == WRITE_POINT_QUESTION) box = b;
    EXPECT_EQ(box.caption, WRITE_POINT_CAPTION);
    EXPECT_EQ(box.flags, MB_OKCANCEL | MB_ICONWARNING);
    ++k;
  }
  // Only the first point needed a file name.
  ASSERT_EQ(hui.FileDialogsAsked().size(), 1u);
  const FileDialogRecord picker = hui.FileDialogsAsked()[0];
  EXPECT_TRUE(picker.save);
  EXPECT_EQ(picker.filterName, u"Map file");
  EXPECT_EQ(picker.pattern, u"*.map");
  EXPECT_EQ(hui.MenuEnabled(CMD_WAY_START), true) << "the menus know the map is calibrated";
  ExpectMapAnswers();
}

// Each way a point can be refused ends the mode without a change: the lock comes back and the
// map answers.
TEST_F(StylusModeTest, ARefusedPointEndsTheModeAndChangesNothing) {
  enum class Refusal { CancelTheQuestion, CancelThePicker, CloseTheDialog };
  for (Refusal refusal :
       {Refusal::CancelTheQuestion, Refusal::CancelThePicker, Refusal::CloseTheDialog}) {
    SCOPED_TRACE(static_cast<int>(refusal));
    ShowPicture(2000, 1500);
    ScrollTo(300, 200);
    hui.Command(CMD_MANUAL_POINT_2);
    ASSERT_EQ(g.viewBusy.load(), 1);
    const MapDefinition before = g.mapDefinition;
    hui.ClearMessageBoxes();
    const size_t pickers = hui.FileDialogsAsked().size();
    switch (refusal) {
      case Refusal::CancelTheQuestion:
        hui.QueueMessageBoxAnswer(IDCANCEL);
        break;
      case Refusal::CancelThePicker:
        hui.QueueMessageBoxAnswer(IDOK);
        hui.QueueSaveFileName(std::nullopt);
        break;
      case Refusal::CloseTheDialog:
        hui.QueueMessageBoxAnswer(IDOK);
        hui.QueueSaveFileName(u"\\closed.");
        hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
          h.TypeText(d, IDC_MANUAL_LON_DEGREES, u"9");
          h.PressButton(d, IDC_MANUAL_CLOSE);
        });
        break;
    }
    Tap(40, 50);
    EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
    EXPECT_EQ(MessageBoxesWith(WRITE_POINT_QUESTION), 1);
    EXPECT_EQ(hui.FileDialogsAsked().size(),
              pickers + (refusal == Refusal::CancelTheQuestion ? 0u : 1u));
    if (refusal == Refusal::CloseTheDialog) {
      // The file was chosen before the dialog; nothing was written to it.
      EXPECT_TRUE(WideEquals(g.mapDefinition.mapFilePath, u"\\closed.map"));
      EXPECT_FALSE(store.Exists("closed.map"));
    } else {
      EXPECT_EQ(g.mapDefinition.mapFilePath[0], 0);
    }
    EXPECT_EQ(std::memcmp(&Bytes(g.mapDefinition)[0], &Bytes(before)[0], MAP_CALIBRATION_SIZE), 0)
        << "the reference points changed";
    EXPECT_TRUE(WideEquals(g.mapDefinition.bitmapPath, before.bitmapPath));
    EXPECT_EQ(g.mapCalibrated.load(), 0);
    // The mark of the move is gone with the mode.
    EXPECT_EQ(CompareShown(test::MakePicture(2000, 1500, 8)), "");
    ExpectMapAnswers();
  }
}

// A receiver without a fix ignores the tap and the mode waits for the next one; with a fix the
// receiver's position is stored at the tapped pixel.
TEST_F(StylusModeTest, GpsPointWaitsForAnNmeaFixAndThenStoresIt) {
  ShowPicture(2000, 1500);
  ScrollTo(100, 40);
  g.gpsConnected = 1;
  g.gpsSettings.protocol = 1;  // NMEA 0183
  g.gpsFix.latitude = NO_FIX;
  g.gpsFix.longitude = NO_FIX;
  hui.Command(CMD_GPS_POINT_1);
  ASSERT_EQ(g.pendingCalibrationPoint.load(), 1);
  ASSERT_EQ(g.calibrationFromGps.load(), 1);

  hui.QueueMessageBoxAnswer(IDOK);
  hui.QueueSaveFileName(u"\\gps.");
  Tap(10, 20);
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 1) << "the mode goes on";
  EXPECT_EQ(g.viewBusy.load(), 1);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[0], 0);
  EXPECT_FALSE(store.Exists("gps.map"));
  for (int dialog : hui.DialogsOpened())
    EXPECT_NE(dialog, DIALOG_MANUAL_CALIBRATION) << "no Manual Calibration dialog for the receiver";

  g.gpsFix.latitude = 48.1173f;
  g.gpsFix.longitude = 11.5167f;
  hui.QueueMessageBoxAnswer(IDOK);
  Tap(30, 60);
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
  EXPECT_EQ(hui.FileDialogsAsked().size(), 1u) << "the file was chosen at the first tap";
  const MapCalibration& c = g.mapDefinition.calibration;
  EXPECT_EQ(c.pixelX[0], 130);
  EXPECT_EQ(c.pixelY[0], 100);
  EXPECT_EQ(c.latitude[0], 48.1173f);
  EXPECT_EQ(c.longitude[0], 11.5167f);
  const std::optional<MapDefinition> written = StoredDefinition("gps.map");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(Bytes(*written), Bytes(g.mapDefinition));
  EXPECT_EQ(g.mapCalibrated.load(), 0);
  ExpectMapAnswers();
}

// A definition that cannot be written is reported once; the point is stored all the same and
// point 3 still calibrates the map.
TEST_F(StylusModeTest, AFailedWriteIsReportedOnceAndKeepsThePoint) {
  ShowPicture(2000, 1500);
  ASSERT_TRUE(WideCopy(g.mapDefinition.mapFilePath, PATH_UNITS, u"\\no such folder\\x.map"));
  hui.Command(CMD_MANUAL_POINT_3);
  hui.QueueMessageBoxAnswer(IDOK);
  AnswerManualDialog({70, 80}, {u"14", u"30", 0, u"50", u"0", 0});
  Tap(70, 80);
  EXPECT_EQ(MessageBoxesWith(u"Write error !!!"), 1);
  for (const MessageBoxRecord& box : hui.MessageBoxes()) {
    if (box.text == u"Write error !!!") {
      EXPECT_EQ(box.caption, u"Map Error");
    }
  }
  EXPECT_TRUE(hui.FileDialogsAsked().empty()) << "the definition already names its file";
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[2], 70);
  EXPECT_EQ(g.mapDefinition.calibration.longitude[2], 14.5f);
  EXPECT_EQ(g.mapDefinition.calibration.latitude[2], 50.0f);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  ExpectMapAnswers();
}

// While a calibration point waits, the moving stylus shows its mark alone on a fresh view.
TEST_F(StylusModeTest, MovingShowsOneCalibrationMarkOnAFreshView) {
  const test::TestPicture picture = ShowPicture(2000, 1500);
  ScrollTo(100, 40);
  hui.Command(CMD_MANUAL_POINT_1);
  hui.StylusMove(50, 60);
  EXPECT_GT(CountColour(50, 60, 16, CALIBRATION_MARK_COLOUR), 0);
  hui.StylusMove(150, 180);
  EXPECT_GT(CountColour(150, 180, 16, CALIBRATION_MARK_COLOUR), 0);
  // Outside the new mark the picture shows: the first mark is gone.
  EXPECT_EQ(CompareShown(picture, 150 + 8, 180 + 8, 24), "");
  EXPECT_EQ(g.viewBusy.load(), 1) << "the mode holds the view between its renders";
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 1);
  hui.QueueMessageBoxAnswer(IDCANCEL);
  hui.StylusUp(150, 180);
  EXPECT_EQ(CompareShown(picture), "");
  ExpectMapAnswers();
}

// "Set Target": the moving stylus drags the target mark over a freshly rendered map; the
// release places the target there.
TEST_F(StylusModeTest, SetTargetFollowsTheStylusAndTheReleasePlacesIt) {
  const test::TestPicture picture = ShowPicture(2000, 1500);
  g.mapDefinition.calibration = test::NorthUpCalibration();
  g.mapCalibrated = 1;
  ScrollTo(400, 300);
  hui.Command(CMD_SET_TARGET);
  ASSERT_EQ(g.placingTarget.load(), 1);
  ASSERT_EQ(g.viewBusy.load(), 1);

  hui.StylusDown(60, 70);
  EXPECT_EQ(g.workerPaused.load(), 0) << "a press in a mode starts no drag";
  hui.StylusMove(60, 70);
  EXPECT_EQ(hui.Pixel(60, 70), TARGET_INNER_COLOUR);
  hui.StylusMove(150, 200);
  EXPECT_EQ(hui.Pixel(150, 200), TARGET_INNER_COLOUR);
  EXPECT_EQ(CompareShown(picture, 150, 200, 12), "") << "only one target mark";
  EXPECT_EQ(g.placingTarget.load(), 1);
  EXPECT_EQ(g.viewBusy.load(), 1);

  hui.StylusUp(150, 200);
  EXPECT_EQ(g.placingTarget.load(), 0);
  EXPECT_EQ(g.targetSet.load(), 1);
  const MapCalibration c = test::NorthUpCalibration();
  float longitude = 0, latitude = 0;
  PixelToPosition(c, longitude, latitude, 550, 500);
  EXPECT_EQ(g.targetLongitude.load(), longitude);
  EXPECT_EQ(g.targetLatitude.load(), latitude);
  int32_t x = 0, y = 0;
  PositionToPixel(c, longitude, latitude, x, y);
  EXPECT_EQ(g.targetPixel.x.load(), x);
  EXPECT_EQ(g.targetPixel.y.load(), y);
  EXPECT_LE(std::abs(x - 550), 1);
  EXPECT_LE(std::abs(y - 500), 1);
  EXPECT_EQ(hui.MenuEnabled(CMD_CLEAR_TARGET), true);
  // The new view shows the target at its pixel.
  EXPECT_EQ(hui.Pixel(x - 400, y - 300), TARGET_INNER_COLOUR);
  ExpectMapAnswers();
}

// Whatever flag a mode left set, the release ends it and gives the lock back: nothing can
// freeze the map.
TEST_F(StylusModeTest, EveryModeEndsAtTheReleaseEvenWithoutItsCondition) {
  struct Case {
    const char* name;
    int32_t calibrated;
    int32_t pendingPoint, placingTarget, placingWaypoint;
  } cases[] = {
      {"waypoint placement", 1, 0, 0, 1},
      {"waypoint placement on a map that lost its calibration", 0, 0, 0, 1},
      {"target placement on a map that lost its calibration", 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowPicture(2000, 1500);
    ScrollTo(200, 200);
    g.mapCalibrated = c.calibrated;
    ASSERT_TRUE(BeginPickMode());  // the mode holds the view, as its command makes it
    g.pendingCalibrationPoint = c.pendingPoint;
    g.placingTarget = c.placingTarget;
    g.placingWaypoint = c.placingWaypoint;
    hui.StylusDown(20, 20);
    hui.StylusMove(25, 25);
    hui.StylusUp(25, 25);
    EXPECT_EQ(g.placingWaypoint.load(), 0);
    EXPECT_EQ(g.placingTarget.load(), 0);
    EXPECT_EQ(g.targetSet.load(), 0);
    EXPECT_EQ(g.workerPaused.load(), 0);
    ExpectMapAnswers();
  }
}

// A calibration point whose picture went away has nothing to be placed on: the release ends it.
TEST_F(StylusModeTest, ACalibrationPointWithoutAPictureEndsAtTheRelease) {
  ASSERT_TRUE(BeginPickMode());
  g.pendingCalibrationPoint = 2;
  hui.StylusUp(10, 10);
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

}  // namespace
}  // namespace vm
