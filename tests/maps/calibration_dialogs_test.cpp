/*
 * Turns typed reference points into stored map definitions and checks each stage: degrees to and
 * from their texts, then the two calibration dialogs and the menu commands, driven without a
 * screen. A test sets the shared state g and queues a script, then calls the function that shows
 * the dialog. The script runs inside that call, where it types, presses buttons, checks the
 * outcome and ends with a button that closes the dialog. Afterwards the test looks at the result
 * code, the recorded message boxes, g and the files of a temporary store. Scripts and message box
 * answers must be queued before the call or button press that uses them.
 */
#include "maps/calibration_dialogs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "maps/map_definition.h"
#include "maps/map_picture.h"
#include "platform/headless/headless_ui.h"
#include "resources/templates.h"
#include "core/bytes.h"
#include "core/state.h"
#include "tests/test_support.h"

namespace vm {
namespace {

// ---- degrees and their fields ----

TEST(FieldsToDegreesTest, DegreesPlusMinutesSignedByTheHemisphere) {
  // The hemisphere is a list index, 0 for E or N and 1 for W or S. The degrees and minutes are
  // added before the sign is applied, so "-5" and "30" give -5 + 0.5 = -4.5, which index 1 turns
  // into 4.5.
  struct Case {
    const char16_t* degrees;
    const char16_t* minutes;
    int hemisphere;
    float expected;
    bool exact = true;  // whole and half minutes come out exact
  } cases[] = {
      {u"48", u"30", 0, 48.5f},
      {u"11", u"45", 1, -11.75f},
      {u"", u"", 0, 0.0f},
      {u"", u"", 1, 0.0f},
      {u"", u"30", 1, -0.5f},         // empty degrees count as 0
      {u"7", u"", 0, 7.0f},           // empty minutes count as 0
      {u"0", u"30.00000", 1, -0.5f},
      {u"46", u"3.6", 0, 46.06f, false},  // decimal minutes
      {u"10", u"", -1, 10.0f},        // no selection is positive
      {u"10", u"", 2, 10.0f},         // as is any index but 1
      {u"-5", u"30", 1, 4.5f},        // the sign applies to the sum
  };
  for (const Case& c : cases) {
    const float v = FieldsToDegrees(c.degrees, c.minutes, c.hemisphere);
    // Whole, half and quarter degrees are sums of powers of two, such as 11 + 45 / 60 = 11.75, and
    // a float holds them exactly. 46 + 3.6 / 60 = 46.06 has no exact float, so that row allows the
    // few float steps of EXPECT_FLOAT_EQ.
    if (c.exact) {
      EXPECT_EQ(v, c.expected) << WideToUtf8(c.degrees) << " " << WideToUtf8(c.minutes);
    } else {
      EXPECT_FLOAT_EQ(v, c.expected) << WideToUtf8(c.degrees) << " " << WideToUtf8(c.minutes);
    }
  }
}

TEST(DegreesToFieldsTest, WholeDegreesTruncatedMinutesAndHemisphere) {
  // The degrees text never carries a sign: -0.5 becomes "0", "30.00000" and hemisphere 1, since
  // whole degrees of 0 could not show it. The values are binary fractions whose minutes end within
  // five decimals, for example 0.9375 * 60 = 56.25, so the texts can be compared exactly.
  struct Case {
    float value;
    const char16_t* degrees;
    const char16_t* minutes;
    int hemisphere;
  } cases[] = {
      {-0.5f, u"0", u"30.00000", 1},
      {48.5f, u"48", u"30.00000", 0},
      {-11.75f, u"11", u"45.00000", 1},
      {0.0f, u"0", u"0.00000", 0},
      {10.125f, u"10", u"7.50000", 0},
      {-179.9375f, u"179", u"56.25000", 1},
  };
  for (const Case& c : cases) {
    DegreeFields f = DegreesToFields(c.value);
    EXPECT_TRUE(WideEquals(f.degrees, c.degrees)) << c.value;
    EXPECT_TRUE(WideEquals(f.minutes, c.minutes)) << c.value;
    EXPECT_EQ(f.hemisphere, c.hemisphere) << c.value;
  }
}

TEST(DegreesToFieldsTest, FieldsReadBackWithinTheFiveDecimalsOfTheMinutes) {
  // 179.99 sets the tolerance: floats between 128 and 256 lie 2^-16, about 1.5e-5, apart, so a
  // single rounding step there uses most of the 2e-5. The truncated minutes add less than 2e-7.
  for (float v : {-0.5f, 14.1173f, -48.123456f, 179.99f, -0.00001f, 89.5f}) {
    DegreeFields f = DegreesToFields(v);
    // The minutes are truncated to 1/100000: at most 1/6000000 of a degree, plus float steps.
    EXPECT_NEAR(FieldsToDegrees(f.degrees, f.minutes, f.hemisphere), v, 2e-5) << v;
  }
}

// ---- the dialogs on the headless backend ----

constexpr int32_t PICTURE_WIDTH = 16;
constexpr int32_t PICTURE_HEIGHT = 8;

// A 16 x 8 picture of 256 colours, every pixel index 0.
std::vector<uint8_t> SmallPicture() {
  const uint32_t paletteBytes = 256 * 4;
  // A BMP row is padded to a multiple of four bytes. 16 pixels of one byte need no padding, so the
  // rows take just 16 * 8 = 128 bytes; another width may need a padded row length here.
  const uint32_t rows = PICTURE_WIDTH * PICTURE_HEIGHT;
  // The zero fill supplies every field not set below: compression 0 is uncompressed, and 0 colours
  // used means the full 256 of an 8-bit picture. The file is 14 + 40 + 1024 + 128 = 1206 bytes
  // long.
  std::vector<uint8_t> b(14 + 40 + paletteBytes + rows, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLeU32(&b[2], static_cast<uint32_t>(b.size()));
  // The rows begin right behind the palette, at 14 + 40 + 1024 = 1078.
  PutLeU32(&b[10], 14 + 40 + paletteBytes);
  PutLeU32(&b[14], 40);
  PutLeU32(&b[18], PICTURE_WIDTH);
  PutLeU32(&b[22], PICTURE_HEIGHT);
  PutLeU16(&b[26], 1);
  PutLeU16(&b[28], 8);
  PutLeU32(&b[34], rows);
  return b;
}

class CalibrationDialogTest : public ::testing::Test {
 protected:
  CalibrationDialogTest() : hui(240, 294) {}
  void SetUp() override {
    // The reset comes first because it would wipe the picture path and the loaded flag set below.
    ResetSharedState();
    hui.SetTemplateSource(&FindDialogTemplate, [](int id) { return &MenuBarTemplate(id); });
    SetUi(&hui);
    // A definition begun afresh takes its picture path from here. No file of this name is created,
    // so tests that need an open picture write one to the store themselves.
    WideCopy(g.currentBitmapPath, PATH_UNITS, u"\\pics\\new.bmp");
    g.mapLoaded = 1;
  }
  void TearDown() override {
    // The picture is closed while the backend is still installed. The backend pointer is then
    // taken out before hui is destroyed, so that ui() is not left pointing at a dead object, and
    // the last reset keeps g from leaking into the next test.
    CloseMapPicture();
    SetUi(nullptr);
    ResetSharedState();
  }

  // Values are grouped by coordinate, not by point: the first braces hold the x of points 1, 2 and
  // 3, the second their y, then the longitudes and the latitudes.
  struct Points {
    int32_t x[3], y[3];
    float longitude[3], latitude[3];
  };
  static MapDefinition Definition(const Points& p, const char16_t* mapPath,
                                  const char16_t* bitmapPath) {
    // The picture size keeps the defaults of MapDefinition; a test that expects one sets it on the
    // result.
    MapDefinition d;
    for (int k = 0; k < 3; ++k) {
      d.calibration.pixelX[k] = p.x[k];
      d.calibration.pixelY[k] = p.y[k];
      d.calibration.longitude[k] = p.longitude[k];
      d.calibration.latitude[k] = p.latitude[k];
    }
    WideCopy(d.mapFilePath, PATH_UNITS, mapPath);
    WideCopy(d.bitmapPath, PATH_UNITS, bitmapPath);
    return d;
  }
  // A definition of three distinct points, with a name.
  static MapDefinition Named() {
    // The points differ in both pixel and position, so "&Ok" raises no warning about them. The
    // coordinates are binary fractions that survive the trip through minutes of five decimals
    // (14.25 shows as 14 and 15.00000), which lets tests compare the stored definition exactly.
    return Definition({{10, 200, 30}, {20, 40, 180}, {14.25f, 14.75f, 14.5f}, {46.5f, 46.25f, 46.0f}},
                      u"\\alps.map", u"\\pics\\alps.bmp");
  }

  // Types a point's fields as a user would: x, y, and both coordinates as degrees, minutes
  // and hemisphere.
  void TypePoint(DialogHandle d, int k, const char16_t* x, const char16_t* y,
                 const char16_t* lonDeg, const char16_t* lonMin, int lonHem,
                 const char16_t* latDeg, const char16_t* latMin, int latHem) {
    // k counts from 0 while the messages count points from 1. Typing replaces what a field showed,
    // and an empty string clears it. TypeText returns false for a field that takes no typing,
    // hence the expectations.
    const CalibrationPointControls& p = CALIBRATION_POINT_CONTROLS[k];
    EXPECT_TRUE(hui.TypeText(d, p.pixelX, x));
    EXPECT_TRUE(hui.TypeText(d, p.pixelY, y));
    EXPECT_TRUE(hui.TypeText(d, p.longitudeDegrees, lonDeg));
    EXPECT_TRUE(hui.TypeText(d, p.longitudeMinutes, lonMin));
    ui().ComboSetSelection(d, p.longitudeHemisphere, lonHem);
    EXPECT_TRUE(hui.TypeText(d, p.latitudeDegrees, latDeg));
    EXPECT_TRUE(hui.TypeText(d, p.latitudeMinutes, latMin));
    ui().ComboSetSelection(d, p.latitudeHemisphere, latHem);
  }

  // Field by field; the units behind a path's terminator carry no meaning.
  static void ExpectSameDefinition(const MapDefinition& actual, const MapDefinition& expected) {
    // Coordinates are compared with no tolerance, so a definition that went through the text
    // fields matches only if its values survive five decimals of minutes. Use EXPECT_NEAR for
    // others, as for -12.3456.
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(actual.calibration.pixelX[k], expected.calibration.pixelX[k]) << "point " << k + 1;
      EXPECT_EQ(actual.calibration.pixelY[k], expected.calibration.pixelY[k]) << "point " << k + 1;
      EXPECT_EQ(actual.calibration.longitude[k], expected.calibration.longitude[k])
          << "point " << k + 1;
      EXPECT_EQ(actual.calibration.latitude[k], expected.calibration.latitude[k])
          << "point " << k + 1;
    }
    EXPECT_EQ(WideToUtf8(actual.mapFilePath), WideToUtf8(expected.mapFilePath));
    EXPECT_EQ(WideToUtf8(actual.bitmapPath), WideToUtf8(expected.bitmapPath));
    EXPECT_EQ(actual.bitmapWidth, expected.bitmapWidth);
    EXPECT_EQ(actual.bitmapHeight, expected.bitmapHeight);
  }
  // The definition file at `name` of the store, decoded; all 456 bytes must be there.
  MapDefinition FileDefinition(const std::string& name) {
    std::vector<uint8_t> bytes = store.ReadBytes(name);
    // A failed expectation does not stop the function, because ASSERT cannot be used where a value
    // is returned. The resize therefore pads a short or absent file with zeros, so that the
    // decoder has its full length to read.
    EXPECT_EQ(bytes.size(), MAP_DEFINITION_SIZE) << name;
    bytes.resize(MAP_DEFINITION_SIZE);
    return DecodeMapDefinition(bytes.data());
  }

  // Its root takes the place of the leading backslash in paths: "\alps.map" is alps.map here and
  // "\maps\new.map" is maps/new.map. Being declared before hui, it is created before it and
  // destroyed after it.
  test::TempStore store;
  HeadlessUi hui;
};

TEST_F(CalibrationDialogTest, OpensWithTheCurrentDefinitionInItsFields) {
  g.mapDefinition = Named();
  // With whole degrees of 0 the hemisphere list is the only place left for the sign. The latitude
  // below checks the same split with other numbers: 0.875 * 60 = 52.5 minutes.
  g.mapDefinition.calibration.longitude[1] = -0.5f;
  g.mapDefinition.calibration.latitude[2] = -33.875f;
  g.mapCalibrated = 1;
  hui.QueueDialogScript(DIALOG_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
    EXPECT_EQ(h.ItemText(d, IDC_CALIBRATION_MAP_PATH), u"\\alps.map");
    EXPECT_EQ(h.ItemText(d, IDC_CALIBRATION_BITMAP_PATH), u"\\pics\\alps.bmp");
    const CalibrationPointControls& p1 = CALIBRATION_POINT_CONTROLS[0];
    const CalibrationPointControls& p2 = CALIBRATION_POINT_CONTROLS[1];
    const CalibrationPointControls& p3 = CALIBRATION_POINT_CONTROLS[2];
    EXPECT_EQ(h.ItemText(d, p1.pixelX), u"10");
    EXPECT_EQ(h.ItemText(d, p3.pixelY), u"180");
    EXPECT_EQ(h.ItemText(d, p1.longitudeDegrees), u"14");
    EXPECT_EQ(h.ItemText(d, p1.longitudeMinutes), u"15.00000");
    EXPECT_EQ(h.ComboItems(d, p1.longitudeHemisphere), (std::vector<std::u16string>{u"E", u"W"}));
    EXPECT_EQ(h.ComboItems(d, p1.latitudeHemisphere), (std::vector<std::u16string>{u"N", u"S"}));
    EXPECT_EQ(ui().ComboGetSelection(d, p1.longitudeHemisphere), 0);
    // -0.5 shows as "W", 0 degrees and 30 minutes.
    EXPECT_EQ(ui().ComboGetSelection(d, p2.longitudeHemisphere), 1);
    EXPECT_EQ(h.ItemText(d, p2.longitudeDegrees), u"0");
    EXPECT_EQ(h.ItemText(d, p2.longitudeMinutes), u"30.00000");
    EXPECT_EQ(ui().ComboGetSelection(d, p3.latitudeHemisphere), 1);
    EXPECT_EQ(h.ItemText(d, p3.latitudeDegrees), u"33");
    EXPECT_EQ(h.ItemText(d, p3.latitudeMinutes), u"52.50000");
    // Every hemisphere list holds its two entries once.
    for (const CalibrationPointControls& p : CALIBRATION_POINT_CONTROLS)
      EXPECT_EQ(h.ComboItems(d, p.latitudeHemisphere).size(), 2u);
    h.PressButton(d, IDC_CALIBRATION_CLOSE);
  });
  EXPECT_EQ(ShowCalibrationDialog(), IDCANCEL);
  EXPECT_EQ(hui.DialogsOpened(), (std::vector<int>{DIALOG_CALIBRATION}));
}

TEST_F(CalibrationDialogTest, OkStoresTheShownValuesBackUnchanged) {
  MapDefinition d = Named();
  d.calibration.longitude[1] = -0.5f;
  d.calibration.latitude[0] = -12.3456f;  // minutes of five decimals do not hold it exactly
  g.mapDefinition = d;
  g.mapCalibrated = 1;
  hui.QueueDialogScript(DIALOG_CALIBRATION, [](HeadlessUi& h, DialogHandle dlg) {
    h.PressButton(dlg, IDC_CALIBRATION_OK);
    // OpenDialog returns the handle of a dialog that is still open and 0 once it has closed, so
    // this checks that the button press itself closed it. Other scripts compare with d to show
    // that it stayed open.
    EXPECT_EQ(h.OpenDialog(DIALOG_CALIBRATION), 0);
  });
  EXPECT_EQ(ShowCalibrationDialog(), IDOK);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.mapDefinition.calibration.longitude[1], -0.5f);
  EXPECT_NEAR(g.mapDefinition.calibration.latitude[0], -12.3456f, 2e-5);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[1], 200);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  // The file is compared with g and not with d: both were filled from the same fields, so they
  // agree exactly even where the truncated minutes moved the latitude slightly away from the one
  // in d.
  ExpectSameDefinition(FileDefinition("alps.map"), g.mapDefinition);
}

TEST_F(CalibrationDialogTest, OkWithAnEmptyMapPathDoesNothingAndStaysOpen) {
  hui.QueueDialogScript(DIALOG_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
    // The point is typed so that there is something to lose. Without a map path "&Ok" must neither
    // copy it to g, where pixelX[0] stays 0, nor show a box, nor write a file.
    TypePoint(d, 0, u"1", u"2", u"14", u"0", 0, u"46", u"0", 0);
    h.PressButton(d, IDC_CALIBRATION_OK);
    EXPECT_EQ(h.OpenDialog(DIALOG_CALIBRATION), d);
    EXPECT_EQ(g.mapCalibrated.load(), 0);
    EXPECT_EQ(g.mapDefinition.calibration.pixelX[0], 0);
    h.PressButton(d, IDC_CALIBRATION_CLOSE);
  });
  EXPECT_EQ(ShowCalibrationDialog(), IDCANCEL);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_TRUE(std::filesystem::is_empty(store.root()));
}

TEST_F(CalibrationDialogTest, TypedPointsAreWrittenWithThePictureSizeAndCalibrateTheMap) {
  store.WriteBytes("small.bmp", SmallPicture());
  // The picture has to be open before "&Ok", as the size written to the definition is that of the
  // open picture, 16 x 8, and is not typed anywhere.
  ASSERT_EQ(OpenMapPicture(u"\\small.bmp"), 1);
  hui.QueueDialogScript(DIALOG_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
    EXPECT_TRUE(h.TypeText(d, IDC_CALIBRATION_MAP_PATH, u"\\maps\\new.map"));
    // West 11 and 45 gives -11.75, and 12 and 7.5 gives 12 + 0.125 = 12.125. The empty minutes of
    // 47 count as 0, and south 33 and 52.5 gives -33.875. The pixels (300, -4) and (5, 400) lie
    // outside the 16 x 8 picture and are accepted as typed.
    TypePoint(d, 0, u"10", u"20", u"11", u"45", 1, u"48", u"30", 0);
    TypePoint(d, 1, u"300", u"-4", u"12", u"7.5", 0, u"47", u"", 0);
    TypePoint(d, 2, u"5", u"400", u"0", u"30", 1, u"33", u"52.5", 1);
    h.PressButton(d, IDC_CALIBRATION_OK);
  });
  // The folder must exist before the dialog is shown, since a write into a folder that does not
  // exist is reported as an error. Creating it after queueing is early enough, because the script
  // runs only inside ShowCalibrationDialog.
  std::filesystem::create_directory(store.Path("maps"));
  EXPECT_EQ(ShowCalibrationDialog(), IDOK);
  EXPECT_TRUE(hui.MessageBoxes().empty());

  // The picture path comes from the fresh definition.
  MapDefinition expected = Definition(
      {{10, 300, 5}, {20, -4, 400}, {-11.75f, 12.125f, -0.5f}, {48.5f, 47.0f, -33.875f}},
      u"\\maps\\new.map", u"\\pics\\new.bmp");
  expected.bitmapWidth = PICTURE_WIDTH;
  expected.bitmapHeight = PICTURE_HEIGHT;
  ExpectSameDefinition(FileDefinition("maps/new.map"), expected);
  ExpectSameDefinition(g.mapDefinition, expected);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
}

TEST_F(CalibrationDialogTest, AllZeroPointsAreStoredAfterTheWarningAndCalibrateTheMap) {
  hui.QueueDialogScript(DIALOG_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
    EXPECT_TRUE(h.TypeText(d, IDC_CALIBRATION_MAP_PATH, u"\\zero.map"));
    h.PressButton(d, IDC_CALIBRATION_OK);
  });
  hui.QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(ShowCalibrationDialog(), IDOK);
  auto boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // All three points coincide in pixel and in position, yet the box names a single pair and only
  // its pixel: one coincidence is reported at a time.
  EXPECT_EQ(boxes[0].text,
            u"Reference points must differ.\nPoints 1 and 2 are at the same picture pixel.\n"
            u"Save anyway?");
  EXPECT_EQ(boxes[0].caption, u"Calibration");
  EXPECT_EQ(boxes[0].flags, MB_OKCANCEL | MB_ICONWARNING);
  std::vector<uint8_t> bytes = store.ReadBytes("zero.map");
  ASSERT_EQ(bytes.size(), MAP_DEFINITION_SIZE);
  // The first 48 bytes are the twelve calibration values of four bytes each: x, y, longitude and
  // latitude for three points.
  for (size_t i = 0; i < 48; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_TRUE(WideEquals(g.mapDefinition.mapFilePath, u"\\zero.map"));
}

TEST_F(CalibrationDialogTest, CoincidentPointsAreNamedAndCancelKeepsTheDialogOpen) {
  struct Case {
    const char* legend;
    int a, b;  // the points made to coincide (0-based)
    bool samePixel;
    const char16_t* text;
  } cases[] = {
      {"pixel of 1 and 3", 0, 2, true,
       u"Reference points must differ.\nPoints 1 and 3 are at the same picture pixel.\n"
       u"Save anyway?"},
      {"position of 2 and 3", 1, 2, false,
       u"Reference points must differ.\nPoints 2 and 3 have the same longitude and latitude.\n"
       u"Save anyway?"},
      {"position of 1 and 2", 0, 1, false,
       u"Reference points must differ.\nPoints 1 and 2 have the same longitude and latitude.\n"
       u"Save anyway?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The boxes recorded for the previous row would otherwise be counted with those of this one.
    hui.ClearMessageBoxes();
    MapDefinition start = Named();
    // Only one kind of coincidence is made per row. The other coordinates of the point keep their
    // distinct values, so the text shows which comparison caught it.
    if (c.samePixel) {
      start.calibration.pixelX[c.b] = start.calibration.pixelX[c.a];
      start.calibration.pixelY[c.b] = start.calibration.pixelY[c.a];
    } else {
      start.calibration.longitude[c.b] = start.calibration.longitude[c.a];
      start.calibration.latitude[c.b] = start.calibration.latitude[c.a];
    }
    MapDefinition before = Named();
    g.mapDefinition = before;
    g.mapCalibrated = 1;
    // The row before ended with a saved file, which would make the check that Cancel writes
    // nothing fail.
    std::filesystem::remove(store.Path("alps.map"));
    hui.QueueDialogScript(DIALOG_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
      // The user types the coinciding point over the shown one.
      const DegreeFields lon = DegreesToFields(start.calibration.longitude[c.b]);
      const DegreeFields lat = DegreesToFields(start.calibration.latitude[c.b]);
      TypePoint(d, c.b, Utf8ToWide(std::to_string(start.calibration.pixelX[c.b])).c_str(),
                Utf8ToWide(std::to_string(start.calibration.pixelY[c.b])).c_str(), lon.degrees,
                lon.minutes, lon.hemisphere, lat.degrees, lat.minutes, lat.hemisphere);
      // Each answer is queued just before the press that needs it: Cancel for the first box, OK
      // for the second.
      h.QueueMessageBoxAnswer(IDCANCEL);
      h.PressButton(d, IDC_CALIBRATION_OK);
      EXPECT_EQ(h.OpenDialog(DIALOG_CALIBRATION), d);  // back to mend the points
      EXPECT_FALSE(store.Exists("alps.map"));
      ExpectSameDefinition(g.mapDefinition, before);
      h.QueueMessageBoxAnswer(IDOK);
      h.PressButton(d, IDC_CALIBRATION_OK);  // saved anyway
      EXPECT_EQ(h.OpenDialog(DIALOG_CALIBRATION), 0);
    });
    EXPECT_EQ(ShowCalibrationDialog(), IDOK);
    auto boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, c.text);
    // The second press asks the same question again. A refused warning is not remembered, and
    // saving needs an explicit OK.
    EXPECT_EQ(boxes[1].text, c.text);
    EXPECT_EQ(store.ReadBytes("alps.map").size(), MAP_DEFINITION_SIZE);
    EXPECT_EQ(g.mapDefinition.calibration.pixelX[c.b], start.calibration.pixelX[c.b]);
    EXPECT_EQ(g.mapDefinition.calibration.longitude[c.b], start.calibration.longitude[c.b]);
  }
}

TEST_F(CalibrationDialogTest, CloseOnAFreshMapLeavesThePreparedDefinition) {
  g.mapDefinition = Named();
  g.mapDefinition.mapFilePath[0] = 0;  // unnamed and uncalibrated: a fresh definition begins
  // A leftover width shows that the old definition is replaced as a whole: the comparison below
  // expects the default size, not 640.
  g.mapDefinition.bitmapWidth = 640;
  hui.QueueDialogScript(DIALOG_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
    EXPECT_EQ(h.ItemText(d, IDC_CALIBRATION_BITMAP_PATH), u"\\pics\\new.bmp");
    EXPECT_EQ(h.ItemText(d, CALIBRATION_POINT_CONTROLS[1].pixelX), u"0");
    h.TypeText(d, IDC_CALIBRATION_MAP_PATH, u"\\typed.map");
    h.PressButton(d, IDC_CALIBRATION_CLOSE);
  });
  EXPECT_EQ(ShowCalibrationDialog(), IDCANCEL);
  // The expected result is a default definition holding just the current picture path. The typed
  // "\typed.map" is absent because closing drops what was typed, while the fresh definition
  // prepared on opening stays.
  MapDefinition fresh;
  WideCopy(fresh.bitmapPath, PATH_UNITS, u"\\pics\\new.bmp");
  ExpectSameDefinition(g.mapDefinition, fresh);
  EXPECT_EQ(g.mapCalibrated.load(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(store.root()));
}

TEST_F(CalibrationDialogTest, TheSystemsCancelClosesWithoutChanges) {
  g.mapDefinition = Named();
  g.mapCalibrated = 1;
  hui.QueueDialogScript(DIALOG_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
    h.TypeText(d, CALIBRATION_POINT_CONTROLS[0].pixelX, u"77");
    // IDCANCEL is a command of its own beside the Close button, and this dialog treats both alike.
    // The manual calibration dialog ignores it.
    h.PressButton(d, IDCANCEL);
    EXPECT_EQ(h.OpenDialog(DIALOG_CALIBRATION), 0);
  });
  EXPECT_EQ(ShowCalibrationDialog(), IDCANCEL);
  ExpectSameDefinition(g.mapDefinition, Named());
}

TEST_F(CalibrationDialogTest, AFailedWriteIsReportedAndTheTypedDefinitionBecomesCurrent) {
  g.mapDefinition = Named();
  g.mapCalibrated = 1;
  hui.QueueDialogScript(DIALOG_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
    h.TypeText(d, IDC_CALIBRATION_MAP_PATH, u"\\no such folder\\x.map");
    h.PressButton(d, IDC_CALIBRATION_OK);
  });
  // The result is IDOK despite the failed write: the box only reports it, the dialog closes, and
  // the typed definition is used from memory even though no file holds it.
  EXPECT_EQ(ShowCalibrationDialog(), IDOK);
  auto boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Write error !!!");
  EXPECT_EQ(boxes[0].caption, u"Map Error");
  EXPECT_TRUE(WideEquals(g.mapDefinition.mapFilePath, u"\\no such folder\\x.map"));
  EXPECT_EQ(g.mapCalibrated.load(), 1);
}

// A path longer than a definition holds (99 characters) is refused, never cut: the box the
// pickers show, nothing written, the definition as it was, the dialog open for a shorter one.
TEST_F(CalibrationDialogTest, APathTooLongIsRefusedAndTheDialogStaysOpen) {
  // A path field has 100 units, one of them for the terminator. The backslash and 99 letters make
  // 100 characters, one too many.
  const std::u16string longMap = u"\\" + std::u16string(99, u'm');  // 100 characters
  const std::u16string longBitmap = u"\\" + std::u16string(120, u'b');
  struct Case {
    const char* legend;
    std::u16string mapPath, bitmapPath;
  } cases[] = {{"Map :", longMap, u"\\pics\\alps.bmp"},
               {"Path for Bitmap picture:", u"\\alps.map", longBitmap},
               {"both", longMap, longBitmap}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    g.mapDefinition = Named();
    // The map is uncalibrated, but its name alone keeps the definition from being begun afresh. A
    // fresh one would show "\pics\new.bmp" as its picture path and fail the comparison with
    // Named() below.
    g.mapCalibrated = 0;
    hui.ClearMessageBoxes();
    hui.QueueDialogScript(DIALOG_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
      h.TypeText(d, IDC_CALIBRATION_MAP_PATH, c.mapPath);
      h.TypeText(d, IDC_CALIBRATION_BITMAP_PATH, c.bitmapPath);
      // A valid change beside the refused path shows that nothing is taken over in part: pixelX[0]
      // must still be 10 afterwards.
      h.TypeText(d, CALIBRATION_POINT_CONTROLS[0].pixelX, u"77");
      h.PressButton(d, IDC_CALIBRATION_OK);
      EXPECT_EQ(h.OpenDialog(DIALOG_CALIBRATION), d) << "the dialog stays open";
      h.PressButton(d, IDC_CALIBRATION_CLOSE);
    });
    EXPECT_EQ(ShowCalibrationDialog(), IDCANCEL);
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    // The row with both paths too long also gives a single box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Path too long (at most 99 characters) !!!");
    EXPECT_EQ(boxes[0].caption, u"File error");
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(std::filesystem::is_empty(store.root())) << "nothing written";
    ExpectSameDefinition(g.mapDefinition, Named());
    EXPECT_EQ(g.mapCalibrated.load(), 0);
  }
}

// 99 characters fit: written to exactly the path typed.
TEST_F(CalibrationDialogTest, APathOf99CharactersIsKeptWhole) {
  // The backslash and 98 letters are 99 characters, which with the terminator fill the 100 units
  // exactly.
  const std::u16string mapPath = u"\\" + std::u16string(98, u'm');
  const std::u16string bitmapPath = u"\\" + std::u16string(98, u'b');
  g.mapDefinition = Named();
  g.mapCalibrated = 1;
  hui.QueueDialogScript(DIALOG_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
    h.TypeText(d, IDC_CALIBRATION_MAP_PATH, mapPath);
    h.TypeText(d, IDC_CALIBRATION_BITMAP_PATH, bitmapPath);
    h.PressButton(d, IDC_CALIBRATION_OK);
  });
  EXPECT_EQ(ShowCalibrationDialog(), IDOK);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  // The file has no extension: the name is used just as typed, with nothing appended.
  const MapDefinition written = FileDefinition(std::string(98, 'm'));
  EXPECT_TRUE(WideEquals(written.mapFilePath, mapPath));
  EXPECT_TRUE(WideEquals(written.bitmapPath, bitmapPath));
  EXPECT_TRUE(WideEquals(g.mapDefinition.mapFilePath, mapPath));
}

// A definition whose picture path fills its field and ends in an emoji shows the path without
// the emoji (never half of it), and "&Ok" stores what was shown: the path, then 0 units.
TEST_F(CalibrationDialogTest, AFullPathEndingInAnEmojiIsShownAndStoredWithoutHalfOfIt) {
  // 98 units are kept, and the emoji adds the two halves of a surrogate pair, making 100. Cutting
  // only the last unit to gain a terminator would leave half a character, so both halves have to
  // go.
  const std::u16string kept = u"\\" + std::u16string(97, u'b');
  const std::u16string stored = kept + u"\U0001F600";  // 100 units, no terminator
  ASSERT_EQ(stored.size(), PATH_UNITS);
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(Definition({{10, 200, 30}, {20, 40, 180}, {14.25f, 14.75f, 14.5f},
                                  {46.5f, 46.25f, 46.0f}},
                                 u"\\full.map", u""),
                      bytes.data());
  // The picture path starts at byte 248 and its 100 units of two bytes end at 448. It is written
  // straight into the encoded bytes to fill the field completely, with no terminator.
  for (size_t i = 0; i < PATH_UNITS; ++i) PutLeU16(&bytes[248 + 2 * i], stored[i]);
  store.WriteBytes("full.map", bytes);
  ASSERT_EQ(ReadMapDefinition(u"\\full.map", g.mapDefinition), 1);
  g.mapCalibrated = 1;
  std::u16string shown;
  hui.QueueDialogScript(DIALOG_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
    shown = h.ItemText(d, IDC_CALIBRATION_BITMAP_PATH);
    h.PressButton(d, IDC_CALIBRATION_OK);
  });
  EXPECT_EQ(ShowCalibrationDialog(), IDOK);
  EXPECT_EQ(shown, kept);
  const std::vector<uint8_t> written = store.ReadBytes("full.map");
  ASSERT_EQ(written.size(), MAP_DEFINITION_SIZE);
  // Units 98 and 99, where the two halves of the emoji stood, must now both be 0.
  for (size_t i = 0; i < PATH_UNITS; ++i)
    EXPECT_EQ(GetLeU16(&written[248 + 2 * i]), i < kept.size() ? kept[i] : 0) << i;
}

TEST_F(CalibrationDialogTest, ManualCalibrationOkGivesTheTypedPosition) {
  g.calibrationTapPixel.x = 123;
  g.calibrationTapPixel.y = -7;
  // Set beforehand so that the check inside the script proves that opening the dialog clears it.
  // Only Close sets it again.
  g.calibrationCancelled = 1;
  hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
    EXPECT_EQ(h.ItemText(d, IDC_MANUAL_X), u"123");
    EXPECT_EQ(h.ItemText(d, IDC_MANUAL_Y), u"-7");
    EXPECT_FALSE(h.TypeText(d, IDC_MANUAL_X, u"5"));  // read-only
    EXPECT_EQ(h.ItemText(d, IDC_MANUAL_LON_DEGREES), u"");
    EXPECT_EQ(h.ItemText(d, IDC_MANUAL_LAT_MINUTES), u"");
    EXPECT_EQ(h.ComboItems(d, IDC_MANUAL_LON_HEMISPHERE), (std::vector<std::u16string>{u"E", u"W"}));
    EXPECT_EQ(h.ComboItems(d, IDC_MANUAL_LAT_HEMISPHERE), (std::vector<std::u16string>{u"N", u"S"}));
    EXPECT_EQ(ui().ComboGetSelection(d, IDC_MANUAL_LON_HEMISPHERE), 0);
    EXPECT_EQ(ui().ComboGetSelection(d, IDC_MANUAL_LAT_HEMISPHERE), 0);
    EXPECT_EQ(g.calibrationCancelled.load(), 0);
    h.TypeText(d, IDC_MANUAL_LON_DEGREES, u"11");
    h.TypeText(d, IDC_MANUAL_LON_MINUTES, u"45");
    ui().ComboSetSelection(d, IDC_MANUAL_LON_HEMISPHERE, 1);
    h.TypeText(d, IDC_MANUAL_LAT_DEGREES, u"48");
    h.TypeText(d, IDC_MANUAL_LAT_MINUTES, u"30");
    h.PressButton(d, IDC_MANUAL_OK);
  });
  EXPECT_EQ(ShowManualCalibrationDialog(), IDOK);
  EXPECT_FLOAT_EQ(g.manualLongitude.load(), -11.75f);
  EXPECT_FLOAT_EQ(g.manualLatitude.load(), 48.5f);
  EXPECT_EQ(g.calibrationCancelled.load(), 0);
}

// What users type: decimal degrees with a point or a comma, a sign or a hemisphere letter,
// with the minutes left empty; stored as the nearest float, never as a run of digits.
TEST_F(CalibrationDialogTest, ManualCalibrationTakesDecimalDegrees) {
  // The list indices show which source of the sign wins. In the first two rows a typed minus makes
  // the longitude negative although the list says E, and list index 1 does so for the unsigned
  // latitude. In the last row the letters W and s outrank lists left at E and N.
  struct Case {
    const char16_t *lon, *lat;
    int lonList, latList;
    uint32_t lonBits, latBits;
  } cases[] = {
      {u"11.71568", u"48.12345", 0, 0, 0x413b736du, 0x42407e6au},
      {u"-11.71568", u"48,12345", 0, 1, 0xc13b736du, 0xc2407e6au},
      {u"11,71568 W", u"s 48.12345", 0, 0, 0xc13b736du, 0xc2407e6au},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.lon) + " " + WideToUtf8(c.lat));
    hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
      h.TypeText(d, IDC_MANUAL_LON_DEGREES, c.lon);
      ui().ComboSetSelection(d, IDC_MANUAL_LON_HEMISPHERE, c.lonList);
      h.TypeText(d, IDC_MANUAL_LAT_DEGREES, c.lat);
      ui().ComboSetSelection(d, IDC_MANUAL_LAT_HEMISPHERE, c.latList);
      h.PressButton(d, IDC_MANUAL_OK);
    });
    EXPECT_EQ(ShowManualCalibrationDialog(), IDOK);
    EXPECT_TRUE(hui.MessageBoxes().empty());
    // Comparing the bits demands the nearest float itself, with no tolerance. The negative values
    // differ from the positive ones in the top bit alone, as 0xc13b736d does from 0x413b736d.
    EXPECT_EQ(std::bit_cast<uint32_t>(g.manualLongitude.load()), c.lonBits);
    EXPECT_EQ(std::bit_cast<uint32_t>(g.manualLatitude.load()), c.latBits);
  }
}

// A field that holds no coordinate is named in a box; the dialog stays open, nothing is
// handed back, and the mended fields are taken.
TEST_F(CalibrationDialogTest, ManualCalibrationRefusesWhatIsNoCoordinateAndStaysOpen) {
  struct Case {
    const char16_t *lonDegrees, *lonMinutes, *latDegrees;
    const char16_t* text;
  } cases[] = {
      {u"11.7x", u"", u"48", u"Lon. degrees: \"11.7x\" is not a number of degrees.\nType for "
                             u"example 11.71568, -11.71568, 11,71568, 11.71568 W, or whole "
                             u"degrees and their minutes."},
      {u"11", u"75", u"48", u"Lon. minutes: \"75\" is not a number of minutes from 0 to below 60."},
      {u"11", u"", u"91", u"Lat.: \"91\" lies beyond 90 degrees north or south."},
      {u"11.5", u"30", u"48", u"Lon.: decimal degrees \"11.5\" and minutes \"30\" at once.\n"
                              u"Clear the minutes or type whole degrees."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    hui.ClearMessageBoxes();
    // These marker values must survive both the opening of the dialog and the refused "&Ok", which
    // shows that nothing is handed back until every field has been read.
    g.manualLongitude = 3.0f;
    g.manualLatitude = 4.0f;
    hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
      h.TypeText(d, IDC_MANUAL_LON_DEGREES, c.lonDegrees);
      h.TypeText(d, IDC_MANUAL_LON_MINUTES, c.lonMinutes);
      h.TypeText(d, IDC_MANUAL_LAT_DEGREES, c.latDegrees);
      h.PressButton(d, IDC_MANUAL_OK);
      EXPECT_EQ(h.OpenDialog(DIALOG_MANUAL_CALIBRATION), d);
      EXPECT_EQ(g.manualLongitude.load(), 3.0f);
      EXPECT_EQ(g.manualLatitude.load(), 4.0f);
      // All fields that some row spoils are typed again, so the second press succeeds in each of
      // them. The latitude minutes were never filled, which is why the decimal 48.5 is accepted.
      h.TypeText(d, IDC_MANUAL_LON_DEGREES, u"11");
      h.TypeText(d, IDC_MANUAL_LON_MINUTES, u"45");
      h.TypeText(d, IDC_MANUAL_LAT_DEGREES, u"48.5");
      h.PressButton(d, IDC_MANUAL_OK);
    });
    EXPECT_EQ(ShowManualCalibrationDialog(), IDOK);
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, u"Manual Calibration");
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(g.manualLongitude.load(), 11.75f);
    EXPECT_EQ(g.manualLatitude.load(), 48.5f);
    EXPECT_EQ(g.calibrationCancelled.load(), 0);
  }
}

// In the Calibration dialog a refused field names its point; nothing is written and the
// definition stays as it was. Decimal degrees typed there are written as read.
TEST_F(CalibrationDialogTest, CalibrationRefusesAFieldOfItsPointAndTakesDecimalDegrees) {
  g.mapDefinition = Named();
  g.mapCalibrated = 1;
  hui.QueueDialogScript(DIALOG_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
    const CalibrationPointControls& p2 = CALIBRATION_POINT_CONTROLS[1];
    h.TypeText(d, p2.latitudeDegrees, u"-90.5");
    // Point 2 shows 46 and 15.00000 at first. The minutes are cleared because decimal degrees
    // together with minutes are refused for that reason, and the range check is what is wanted
    // here.
    h.TypeText(d, p2.latitudeMinutes, u"");
    h.PressButton(d, IDC_CALIBRATION_OK);
    EXPECT_EQ(h.OpenDialog(DIALOG_CALIBRATION), d);
    EXPECT_FALSE(store.Exists("alps.map"));
    ExpectSameDefinition(g.mapDefinition, Named());
    // The minutes are still empty from the first try, as a refusal leaves the fields alone. For
    // the longitude they are cleared below, and its letter W makes it negative although the list
    // still stands at E.
    h.TypeText(d, p2.latitudeDegrees, u"46,12345");
    h.TypeText(d, p2.longitudeDegrees, u"14.71568 W");
    h.TypeText(d, p2.longitudeMinutes, u"");
    h.PressButton(d, IDC_CALIBRATION_OK);
  });
  EXPECT_EQ(ShowCalibrationDialog(), IDOK);
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Point 2 Lat.: \"-90.5\" lies beyond 90 degrees north or south.");
  EXPECT_EQ(boxes[0].caption, u"Calibration");
  MapDefinition expected = Named();
  expected.calibration.latitude[1] = 46.12345f;
  expected.calibration.longitude[1] = -14.71568f;
  ExpectSameDefinition(FileDefinition("alps.map"), expected);
  ExpectSameDefinition(g.mapDefinition, expected);
}

TEST_F(CalibrationDialogTest, ManualCalibrationIgnoresEveryCommandButOkAndClose) {
  g.manualLongitude = 3.0f;
  g.manualLatitude = 4.0f;
  hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
    h.TypeText(d, IDC_MANUAL_LON_DEGREES, u"9");
    // Even the system's IDCANCEL leaves this dialog open; among the others are ids of its own
    // fields, which are no commands to act on.
    for (int id : {IDCANCEL, IDC_MANUAL_X, IDC_MANUAL_LON_HEMISPHERE, 1006, 4242}) {
      h.PressButton(d, id);
      EXPECT_EQ(h.OpenDialog(DIALOG_MANUAL_CALIBRATION), d) << id;
    }
    EXPECT_EQ(g.manualLongitude.load(), 3.0f);
    h.PressButton(d, IDC_MANUAL_CLOSE);
    EXPECT_EQ(h.OpenDialog(DIALOG_MANUAL_CALIBRATION), 0);
  });
  EXPECT_EQ(ShowManualCalibrationDialog(), IDCANCEL);
  // Close does not restore the earlier 3 and 4 but sets both to 0, and the typed 9 is lost. A
  // caller has to tell a cancelled dialog from a real position at 0, 0 by calibrationCancelled or
  // the result code.
  EXPECT_EQ(g.manualLongitude.load(), 0.0f);
  EXPECT_EQ(g.manualLatitude.load(), 0.0f);
  EXPECT_EQ(g.calibrationCancelled.load(), 1);
}

// ---- the menu commands ----

TEST_F(CalibrationDialogTest, CalibrateInfoOpensTheDialogOnlyWithAPictureAndHoldsOffTheMapCheck) {
  g.mapLoaded = 0;
  CalibrateInfoCommand();
  EXPECT_TRUE(hui.DialogsOpened().empty());

  g.mapLoaded = 1;
  // Neither 0 nor 1, so the check below also fails if the script never ran.
  int checkAllowedInside = -1;
  hui.QueueDialogScript(DIALOG_CALIBRATION, [&](HeadlessUi& h, DialogHandle d) {
    checkAllowedInside = g.mapCheckAllowed.load();
    h.PressButton(d, IDC_CALIBRATION_CLOSE);
  });
  CalibrateInfoCommand();
  EXPECT_EQ(hui.DialogsOpened(), (std::vector<int>{DIALOG_CALIBRATION}));
  // The count covers both calls, so the first one, made without a picture, must not have repainted
  // anything.
  EXPECT_EQ(hui.Invalidations(), 1);  // the map is repainted where the dialog was
  EXPECT_EQ(checkAllowedInside, 0);
  EXPECT_EQ(g.mapCheckAllowed.load(), 1);
}

TEST_F(CalibrationDialogTest, ShowPointFlipsOnACalibratedMapAndRefreshesTheMenu) {
  // The menu bar has to exist before the command runs, as the check mark is read back from it at
  // the end of each step.
  ASSERT_TRUE(hui.CreateMenuBar(MENU_BAR_MAIN));
  struct Step {
    int calibrated, before, after;
  } steps[] = {
      {0, 0, 0},  // not calibrated: unchanged
      {1, 0, 1},
      {1, 1, 0},
      {1, 5, 0},  // anything but 0 becomes 0
  };
  for (const Step& s : steps) {
    g.mapCalibrated = s.calibrated;
    g.showCalibrationPoints = s.before;
    // The counters keep growing over the steps, so each step is measured from its own starting
    // values.
    const int updates = hui.MenuUpdates();
    const int invalidations = hui.Invalidations();
    ShowPointCommand();
    EXPECT_EQ(g.showCalibrationPoints.load(), s.after) << s.calibrated << " " << s.before;
    // The menu is refreshed even on an uncalibrated map, where the setting does not change and no
    // repaint follows.
    EXPECT_GT(hui.MenuUpdates(), updates);
    // A flip repaints the map, so that the marks appear or go at once.
    EXPECT_EQ(hui.Invalidations(), invalidations + (s.calibrated == 1 ? 1 : 0));
    EXPECT_EQ(hui.MenuChecked(CMD_SHOW_POINT), std::optional<bool>(s.after == 1));
  }
}

}  // namespace
}  // namespace vm
