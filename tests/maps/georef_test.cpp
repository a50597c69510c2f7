// "Import georeference...": world files and CSVs of reference points read, and pictures whose
// true positions are known (UTM north and south, EPSG codes, degrees, a CSV) calibrated through
// the real command on the headless window. The truth comes from GeographicLib's projections,
// independent of PROJ, which the import uses; every position the new calibration places must
// land within one pixel of its pixel. Bad input must leave the definition file byte for byte
// and the calibration flag as they were.
#include "maps/georef.h"

#include <gtest/gtest.h>

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/LambertConformalConic.hpp>
#include <GeographicLib/UTMUPS.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/cooperation.h"
#include "core/menus.h"
#include "geo/calibration.h"
#include "maps/georef_import.h"
#include "maps/map_definition.h"
#include "maps/map_picture.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

// ---- the readers ----

TEST(ParseWorldFileTest, SixNumbersInTheFileOrder) {
  struct Case {
    const char* text;
    WorldFile expected;
  } cases[] = {
      {"10\n0\n0\n-10\n650005\n5349995\n", {10, 0, 0, -10, 650005, 5349995}},
      {"  2.5 \r\n0.1\r\n-0.1\r\n-2.5\r\n1e5\r\n+5.5E6", {2.5, 0.1, -0.1, -2.5, 1e5, 5.5e6}},
      {"\xEF\xBB\xBF"
       "1\n0\n0\n-1\n0\n0\n\n\n",
       {1, 0, 0, -1, 0, 0}},                     // mark, blank lines
      {"0\n1\n1\n0\n3\n4", {0, 1, 1, 0, 3, 4}},  // rotated a quarter turn and mirrored
  };
  for (const Case& c : cases) {
    WorldFile w;
    const GeorefProblem p = ParseWorldFile(c.text, w);
    ASSERT_TRUE(p.ok()) << c.text;
    EXPECT_EQ(w.a, c.expected.a);
    EXPECT_EQ(w.d, c.expected.d);
    EXPECT_EQ(w.b, c.expected.b);
    EXPECT_EQ(w.e, c.expected.e);
    EXPECT_EQ(w.c, c.expected.c);
    EXPECT_EQ(w.f, c.expected.f);
  }
}

TEST(ParseWorldFileTest, RefusalsNameTheLine) {
  struct Case {
    const char* text;
    GeorefError error;
    int line;
  } cases[] = {
      {"10\n0\nzero\n-10\n650005\n5349995\n", GeorefError::NotWorldFile, 3},
      {"10\n0\n0\n-10\n650005\n", GeorefError::NotWorldFile, 6},  // five lines
      {"10\n0\n0\n-10\n650005\n5349995\n7\n", GeorefError::NotWorldFile, 7},
      {"10\n0\n0\n-10\n650005,5\n5349995\n", GeorefError::NotWorldFile, 5},  // decimal comma
      {"10\n0\n0\n-10\nnan\n5349995\n", GeorefError::NotWorldFile, 5},
      {"10\n0\n0\n-10\ninf\n5349995\n", GeorefError::NotWorldFile, 5},
      {"10 0\n0\n0\n-10\n1\n2\n", GeorefError::NotWorldFile, 1},
      {"0\n0\n0\n-10\n650005\n5349995\n", GeorefError::ZeroScale, 0},
      {"10\n5\n20\n10\n650005\n5349995\n", GeorefError::ZeroScale, 0},  // axes in a line
      {"", GeorefError::Empty, 0},
      {" \n\r\n", GeorefError::Empty, 0},
  };
  for (const Case& c : cases) {
    WorldFile w{1, 2, 3, 4, 5, 6};
    const GeorefProblem p = ParseWorldFile(c.text, w);
    EXPECT_EQ(p.error, c.error) << c.text;
    EXPECT_EQ(p.line, c.line) << c.text;
    EXPECT_EQ(w.a, 1);  // untouched
    EXPECT_EQ(w.f, 6);
  }
  GeorefProblem five{GeorefError::NotWorldFile, 6};
  EXPECT_EQ(GeorefProblemText(five, {}), u"Not a world file: line 6");
}

TEST(ParseReferencePointsCsvTest, HeaderSeparatorsAndComments) {
  const char* texts[] = {
      "x,y,lat,lon\n10,20,48.5,11.25\n900,30,48.5,11.5\n40,700,48.25,11.25\n",
      "\xEF\xBB\xBF"
      "10;20;48.5;11.25\r\n900;30;48.5;11.5\r\n# a comment\r\n\r\n"
      "40;700;48.25;11.25\r\n",
      "10\t20\t48.5\t11.25\n900\t30\t48.5\t11.5\n40\t700\t48.25\t11.25\n",
      "\"x\",\"y\",\"lat\",\"lon\"\n\"10\",\"20\",\"48.5\",\"11.25\",name\n900,30,48.5,11.5\n"
      "40,700,48.25,11.25",
  };
  for (const char* text : texts) {
    std::vector<GeorefPoint> points;
    const GeorefProblem p = ParseReferencePointsCsv(text, points);
    ASSERT_TRUE(p.ok()) << text;
    ASSERT_EQ(points.size(), 3u) << text;
    EXPECT_EQ(points[0].pixelX, 10);
    EXPECT_EQ(points[0].pixelY, 20);
    EXPECT_EQ(points[0].latitude, 48.5);
    EXPECT_EQ(points[0].longitude, 11.25);
    EXPECT_EQ(points[2].pixelY, 700);
    EXPECT_EQ(points[2].latitude, 48.25);
  }
}

TEST(ParseReferencePointsCsvTest, RefusalsNameTheLine) {
  struct Case {
    const char* text;
    GeorefError error;
    int line;
  } cases[] = {
      {"x,y,lat,lon\n10,20,48.5,11.25\n900,thirty,48.5,11.5\n40,700,48,11\n",
       GeorefError::BadCsvLine, 3},
      {"10,20,48.5,11.25\n900,30,48.5\n40,700,48,11\n", GeorefError::BadCsvLine, 2},
      {"10,20,48.5,11.25\n900,30,91,11.5\n40,700,48,11\n", GeorefError::LatitudeOutOfRange, 2},
      {"10,20,48.5,11.25\n900,30,48,-180.5\n40,700,48,11\n", GeorefError::LongitudeOutOfRange, 2},
      {"10,20,48.5,11.25\n900,30,48.5,11.5\n", GeorefError::TooFewPoints, 0},
      {"x,y,lat,lon\n", GeorefError::Empty, 0},
      {"", GeorefError::Empty, 0},
  };
  for (const Case& c : cases) {
    std::vector<GeorefPoint> points;
    const GeorefProblem p = ParseReferencePointsCsv(c.text, points);
    EXPECT_EQ(p.error, c.error) << c.text;
    EXPECT_EQ(p.line, c.line) << c.text;
    EXPECT_TRUE(points.empty());
  }
}

TEST(CornerReferencePixelsTest, SetInFromThreeCorners) {
  const auto p = CornerReferencePixels(1001, 801);
  EXPECT_EQ(p[0].x, 50);
  EXPECT_EQ(p[0].y, 40);
  EXPECT_EQ(p[1].x, 950);
  EXPECT_EQ(p[1].y, 40);
  EXPECT_EQ(p[2].x, 50);
  EXPECT_EQ(p[2].y, 760);
}

TEST(CalibrationFromPointsTest, RefusesWhatNoMapCanBeMadeOf) {
  const auto row = [](double x, double y, double lat, double lon, int line) {
    return GeorefPoint{x, y, lat, lon, line};
  };
  struct Case {
    const char* name;
    std::vector<GeorefPoint> points;
    int32_t width, height;
    GeorefError error;
    int line;
  } cases[] = {
      {"far outside",
       {row(10, 10, 48, 11, 1), row(600, 10, 48, 11.1, 2), row(10, 1500, 47.9, 11, 3)},
       640,
       480,
       GeorefError::PointFarOutside,
       3},
      {"nearly in a line",
       {row(0, 0, 48, 11, 1), row(600, 3, 48, 11.1, 2), row(300, 1, 47.99, 11.05, 3)},
       640,
       480,
       GeorefError::Collinear,
       0},
      {"positions in a line",
       {row(0, 0, 48, 11, 1), row(600, 0, 48, 11.1, 2), row(0, 400, 48, 11.2, 3)},
       640,
       480,
       GeorefError::Collinear,
       0},
      {"one position",
       {row(0, 0, 48, 11, 1), row(600, 0, 48, 11, 2), row(0, 400, 48, 11, 3)},
       640,
       480,
       GeorefError::Collinear,
       0},
      {"beyond the pole",
       {row(0, 0, 89.9, 11, 1), row(600, 0, 89.9, 11.1, 2), row(0, 100, 89.99, 11, 3)},
       640,
       480,
       GeorefError::LatitudeOutOfRange,
       0},
      {"tiny picture",
       {row(0, 0, 48, 11, 1), row(1, 0, 48, 11.1, 2), row(0, 1, 47.9, 11, 3)},
       1,
       480,
       GeorefError::PictureTooSmall,
       0},
      {"two points",
       {row(0, 0, 48, 11, 1), row(600, 0, 48, 11.1, 2)},
       640,
       480,
       GeorefError::TooFewPoints,
       0},
  };
  for (const Case& c : cases) {
    GeorefCalibration out;
    out.largestError = 7;
    const GeorefProblem p = CalibrationFromPoints(c.points, c.width, c.height, out);
    EXPECT_EQ(p.error, c.error) << c.name;
    EXPECT_EQ(p.line, c.line) << c.name;
    EXPECT_EQ(out.largestError, 7) << c.name;  // untouched
  }
}

// ---- the command on pictures whose positions are known ----

struct LonLatTruth {
  double longitude, latitude;
};

// The true position of map coordinates (x, y) of a world file, by GeographicLib.
using Truth = std::function<LonLatTruth(double x, double y)>;

Truth UtmTruth(int zone, bool north) {
  return [zone, north](double x, double y) {
    double lat = 0, lon = 0;
    GeographicLib::UTMUPS::Reverse(zone, north, x, y, lat, lon);
    return LonLatTruth{lon, lat};
  };
}

// RGF93 / Lambert-93 (EPSG:2154): conformal conic on GRS 80, standard parallels 49 and 44,
// origin 46.5 N 3 E at 700000, 6600000.
Truth Lambert93Truth() {
  return [](double x, double y) {
    const GeographicLib::LambertConformalConic lcc(6378137.0, 1 / 298.257222101, 49.0, 44.0, 1.0);
    double ox = 0, oy = 0;
    lcc.Forward(3.0, 46.5, 3.0, ox, oy);
    double lat = 0, lon = 0;
    lcc.Reverse(3.0, x - 700000.0, y - 6600000.0 + oy, lat, lon);
    return LonLatTruth{lon, lat};
  };
}

Truth DegreesTruth() {
  return [](double x, double y) { return LonLatTruth{x, y}; };
}

struct WorldCase {
  const char* name;
  int32_t width, height;
  const char* extension;  // of the world file beside "pic.bmp"
  WorldFile world;
  // What the user types in the system dialog; both empty: no dialog is expected.
  const char16_t* zone;
  int hemisphere;
  const char16_t* epsg;
  Truth truth;
};

void PrintTo(const WorldCase& c, std::ostream* os) { *os << c.name; }

// A world file of pixel size `size` (map units), rotated by `degrees`, whose top-left pixel
// centre is (x, y).
WorldFile Rotated(double size, double degrees, double x, double y) {
  const double t = degrees * 3.14159265358979323846 / 180.0;
  return {size * std::cos(t), -size * std::sin(t), -size * std::sin(t), -size * std::cos(t), x, y};
}

// A north-up world file in degrees around latitude `lat`, whose pixels are as wide on the
// ground as they are high (as a picture must be for the three-point calibration).
WorldFile DegreesNorthUp(double lon, double lat, double latStep) {
  const double lonStep = latStep / std::cos(lat * 3.14159265358979323846 / 180.0);
  return {lonStep, 0, 0, -latStep, lon, lat};
}

std::string WorldFileText(const WorldFile& w) {
  char text[400];
  std::snprintf(text, sizeof text, "%.12g\n%.12g\n%.12g\n%.12g\n%.12f\n%.12f\n", w.a, w.d, w.b, w.e,
                w.c, w.f);
  return text;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class GeorefCommandTest : public MapWindowTest {
 protected:
  GeorefCommandTest() {
    hui.CreateMenuBar(MENU_BAR_MAIN);
    ForgetGeoreferenceSystem();
  }

  void TypeInPicker(const std::u16string& path) {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

  // "New Map (BMP)" of a fresh picture "pic.bmp".
  void ShowPicture(int32_t width, int32_t height) {
    TypeInPicker(Put("pic.bmp", EncodeBmp(MakePicture(width, height, 4))));
    hui.Command(CMD_NEW_MAP);
    ASSERT_EQ(g.mapLoaded.load(), 1);
    ASSERT_EQ(g.mapCalibrated.load(), 0);
  }

  // "Load MAP" of "pic.map", calibrated north-up, naming "pic.bmp" of 600 by 500.
  void ShowCalibratedMap() {
    Put("pic.bmp", EncodeBmp(MakePicture(600, 500, 4)));
    Put("pic.map", NorthUpPicDefinition());
    TypeInPicker(u"\\pic.map");
    hui.Command(CMD_LOAD_MAP);
    ASSERT_EQ(g.mapLoaded.load(), 1);
    ASSERT_EQ(g.mapCalibrated.load(), 1);
  }

  void AnswerSystem(const char16_t* zone, int hemisphere, const char16_t* epsg) {
    hui.QueueDialogScript(DIALOG_GEOREFERENCE, [=](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_GEOREF_UTM_ZONE, zone);
      h.ComboSetSelection(dialog, IDC_GEOREF_HEMISPHERE, hemisphere);
      h.TypeText(dialog, IDC_GEOREF_EPSG, epsg);
      h.PressButton(dialog, IDC_GEOREF_OK);
    });
  }

  // Every pixel of `pixels` must be where the current calibration places its true position.
  void ExpectPlaced(const std::vector<std::array<double, 2>>& pixels,
                    const std::function<LonLatTruth(double, double)>& positionOfPixel) {
    const MapCalibration& c = g.mapDefinition.calibration;
    for (const auto& p : pixels) {
      const LonLatTruth t = positionOfPixel(p[0], p[1]);
      int32_t x = 0, y = 0;
      PositionToPixel(c, static_cast<float>(t.longitude), static_cast<float>(t.latitude), x, y);
      EXPECT_LE(std::fabs(x - p[0]), 1.0)
          << "pixel " << p[0] << ", " << p[1] << " went to " << x << ", " << y;
      EXPECT_LE(std::fabs(y - p[1]), 1.0)
          << "pixel " << p[0] << ", " << p[1] << " went to " << x << ", " << y;
    }
  }

  // The three reference points, the four corners and the centre of a picture.
  static std::vector<std::array<double, 2>> CheckPixels(const MapCalibration& c, int32_t w,
                                                        int32_t h) {
    std::vector<std::array<double, 2>> pixels;
    for (int k = 0; k < 3; ++k) pixels.push_back({double(c.pixelX[k]), double(c.pixelY[k])});
    const double r = w - 1, b = h - 1;
    for (const auto& p : {std::array<double, 2>{0, 0}, {r, 0}, {0, b}, {r, b}, {r / 2, b / 2}})
      pixels.push_back(p);
    return pixels;
  }

  std::vector<std::u16string> BoxTexts() {
    std::vector<std::u16string> texts;
    for (const MessageBoxRecord& m : hui.MessageBoxes()) texts.push_back(m.text);
    return texts;
  }
};

class WorldFileImport : public GeorefCommandTest,
                        public ::testing::WithParamInterface<WorldCase> {};

TEST_P(WorldFileImport, PlacesTheCornersCentreAndPointsWithinOnePixel) {
  const WorldCase& c = GetParam();
  ShowPicture(c.width, c.height);
  Put(std::string("pic") + c.extension, Bytes(WorldFileText(c.world)));
  const bool asks = c.zone[0] != 0 || c.epsg[0] != 0;
  if (asks) AnswerSystem(c.zone, c.hemisphere, c.epsg);
  // A target set before: it moves to where the new calibration puts it.
  const LonLatTruth centre =
      c.truth(c.world.a * (c.width - 1) / 2 + c.world.b * (c.height - 1) / 2 + c.world.c,
              c.world.d * (c.width - 1) / 2 + c.world.e * (c.height - 1) / 2 + c.world.f);
  g.targetLongitude.store(static_cast<float>(centre.longitude));
  g.targetLatitude.store(static_cast<float>(centre.latitude));
  g.targetSet.store(1);
  hui.ClearMessageBoxes();

  hui.Command(CMD_GEOREF_IMPORT);

  std::vector<int> expectedDialogs = {DIALOG_LOAD_FILE};
  if (asks) expectedDialogs.push_back(DIALOG_GEOREFERENCE);
  EXPECT_EQ(hui.DialogsOpened(), expectedDialogs);
  ASSERT_EQ(g.mapCalibrated.load(), 1);
  const auto boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, GEOREF_IMPORT_CAPTION);
  EXPECT_EQ(boxes[0].text.rfind(u"Map calibrated from \\pic" + Utf8ToWide(c.extension), 0), 0u)
      << WideToUtf8(boxes[0].text);

  // The definition file beside the picture holds what the map now uses.
  const std::vector<uint8_t> bytes = store.ReadBytes("pic.map");
  ASSERT_EQ(bytes.size(), MAP_DEFINITION_SIZE);
  const MapDefinition d = DecodeMapDefinition(bytes.data());
  EXPECT_TRUE(WideEquals(d.mapFilePath, u"\\pic.map"));
  EXPECT_TRUE(WideEquals(d.bitmapPath, u"\\pic.bmp"));
  EXPECT_EQ(d.bitmapWidth, c.width);
  EXPECT_EQ(d.bitmapHeight, c.height);
  EXPECT_EQ(std::memcmp(&d.calibration, &g.mapDefinition.calibration, sizeof d.calibration), 0);
  const auto corners = CornerReferencePixels(c.width, c.height);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(d.calibration.pixelX[k], corners[k].x);
    EXPECT_EQ(d.calibration.pixelY[k], corners[k].y);
  }

  const WorldFile w = c.world;
  ExpectPlaced(CheckPixels(d.calibration, c.width, c.height), [&](double col, double row) {
    return c.truth(w.a * col + w.b * row + w.c, w.d * col + w.e * row + w.f);
  });
  EXPECT_LE(std::abs(g.targetPixel.x.load() - (c.width - 1) / 2), 1);
  EXPECT_LE(std::abs(g.targetPixel.y.load() - (c.height - 1) / 2), 1);
}

const WorldCase WORLD_CASES[] = {
    // UTM zone 32 north near Munich, 10 m pixels turned by 3 degrees.
    {"utm32n", 1200, 900, ".bpw", Rotated(10.0, 3.0, 690005.0, 5340005.0), u"32", 0, u"",
     UtmTruth(32, true)},
    // UTM zone 56 south at Sydney, 5 m pixels, north up.
    {"utm56s", 1000, 800, ".wld", Rotated(5.0, 0.0, 330002.5, 6255002.5), u"56", 1, u"",
     UtmTruth(56, false)},
    // ETRS89 / UTM 32N by its EPSG code, 2 m pixels turned by -8 degrees.
    {"epsg25832", 1000, 800, ".bmpw", Rotated(2.0, -8.0, 480001.0, 5600001.0), u"", 0, u"25832",
     UtmTruth(32, true)},
    // Lambert-93 around Paris: the EPSG code, named as PROJ names it, wins over a zone typed
    // beside it.
    {"epsg2154", 900, 700, ".bpw", Rotated(8.0, 1.5, 640004.0, 6870004.0), u"31", 0, u"EPSG:2154",
     Lambert93Truth()},
    // Degrees: no system asked for.
    {"degrees", 600, 450, ".wld", DegreesNorthUp(14.2, 50.1, 0.00005), u"", 0, u"", DegreesTruth()},
};

INSTANTIATE_TEST_SUITE_P(Pictures, WorldFileImport, ::testing::ValuesIn(WORLD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeorefCommandTest, TheSystemChosenIsOfferedAgain) {
  ShowPicture(400, 300);
  Put("pic.bpw", Bytes(WorldFileText(Rotated(10.0, 0.0, 690005.0, 5340005.0))));
  AnswerSystem(u"33", 1, u"");
  hui.Command(CMD_GEOREF_IMPORT);
  ASSERT_EQ(g.mapCalibrated.load(), 1);

  std::u16string shownZone;
  std::vector<std::u16string> hemispheres;
  int shownHemisphere = -1;
  hui.QueueDialogScript(DIALOG_GEOREFERENCE, [&](HeadlessUi& h, DialogHandle dialog) {
    shownZone = h.ItemText(dialog, IDC_GEOREF_UTM_ZONE);
    hemispheres = h.ComboItems(dialog, IDC_GEOREF_HEMISPHERE);
    shownHemisphere = h.ComboGetSelection(dialog, IDC_GEOREF_HEMISPHERE);
    h.PressButton(dialog, IDC_GEOREF_CLOSE);
  });
  hui.Command(CMD_GEOREF_IMPORT);
  EXPECT_EQ(shownZone, u"33");
  EXPECT_EQ(hemispheres, (std::vector<std::u16string>{u"N", u"S"}));
  EXPECT_EQ(shownHemisphere, 1);
}

TEST_F(GeorefCommandTest, AZoneOutOfRangeKeepsTheDialogOpen) {
  ShowPicture(400, 300);
  Put("pic.bpw", Bytes(WorldFileText(Rotated(10.0, 0.0, 690005.0, 5340005.0))));
  bool stayedOpen = false;
  hui.QueueDialogScript(DIALOG_GEOREFERENCE, [&](HeadlessUi& h, DialogHandle dialog) {
    h.TypeText(dialog, IDC_GEOREF_UTM_ZONE, u"61");
    h.PressButton(dialog, IDC_GEOREF_OK);
    stayedOpen = h.DialogOpen(dialog);
    h.TypeText(dialog, IDC_GEOREF_UTM_ZONE, u"32");
    h.PressButton(dialog, IDC_GEOREF_OK);
  });
  hui.Command(CMD_GEOREF_IMPORT);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  ASSERT_GE(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts()[0], u"The UTM zone must be 1 to 60, or an EPSG code given");
}

// A CSV of reference points on a north-up picture in degrees (true positions linear in the
// pixel): the fourth point is off by a third of a pixel, the fit still places every point,
// the corners and the centre within a pixel.
TEST_F(GeorefCommandTest, ACsvOfFourPointsOneOfThemNoisy) {
  const int32_t width = 800, height = 600;
  ShowPicture(width, height);
  const WorldFile truthMap = DegreesNorthUp(9.5, 47.3, 0.00004);
  const auto truthAt = [&](double col, double row) {
    return LonLatTruth{truthMap.a * col + truthMap.c, truthMap.e * row + truthMap.f};
  };
  const std::array<double, 2> pixels[] = {{30, 40}, {760, 25}, {50, 570}, {700, 500}};
  std::string csv = "pixel x;pixel y;latitude;longitude\n";
  for (int i = 0; i < 4; ++i) {
    // The noisy one: its position belongs to a pixel a third of a pixel away.
    const LonLatTruth t = truthAt(pixels[i][0] + (i == 3 ? 0.33 : 0), pixels[i][1]);
    char row[120];
    std::snprintf(row, sizeof row, "%.0f;%.0f;%.9f;%.9f\n", pixels[i][0], pixels[i][1], t.latitude,
                  t.longitude);
    csv += row;
  }
  Put("points.csv", Bytes(csv));
  TypeInPicker(u"\\points.csv");  // nothing beside the picture: the picker
  hui.ClearMessageBoxes();
  hui.Command(CMD_GEOREF_IMPORT);

  ASSERT_EQ(g.mapCalibrated.load(), 1);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind(u"Map calibrated from \\points.csv", 0), 0u);
  std::vector<std::array<double, 2>> check =
      CheckPixels(g.mapDefinition.calibration, width, height);
  for (const auto& p : pixels) check.push_back(p);
  ExpectPlaced(check, truthAt);
  EXPECT_TRUE(store.Exists("pic.map"));
}

// A picture without a definition of its own, beside a "pic.map" already there (another
// map's definition): that file is left as it is, the save picker names the new one, and
// cancelling the picker changes nothing.
TEST_F(GeorefCommandTest, AnExistingDefinitionBesideThePictureIsNotOverwritten) {
  ShowPicture(800, 600);
  const WorldFile t = DegreesNorthUp(9.5, 47.3, 0.00004);
  std::string csv;
  for (const std::array<double, 2> r : {std::array<double, 2>{30, 40}, {760, 25}, {50, 570}}) {
    char line[120];
    std::snprintf(line, sizeof line, "%.0f,%.0f,%.9f,%.9f\n", r[0], r[1], t.e * r[1] + t.f,
                  t.a * r[0] + t.c);
    csv += line;
  }
  Put("points.csv", Bytes(csv));
  const std::vector<uint8_t> foreign(MAP_DEFINITION_SIZE, 0x5A);
  Put("pic.map", foreign);

  TypeInPicker(u"\\points.csv");
  hui.QueueSaveFileName(std::nullopt);
  hui.ClearMessageBoxes();
  hui.Command(CMD_GEOREF_IMPORT);
  EXPECT_EQ(g.mapCalibrated.load(), 0);
  EXPECT_EQ(store.ReadBytes("pic.map"), foreign);
  EXPECT_FALSE(store.Exists("other.map"));
  ASSERT_EQ(hui.FileDialogsAsked().size(), 1u);

  TypeInPicker(u"\\points.csv");
  hui.QueueSaveFileName(std::u16string(u"\\other.map"));
  hui.ClearMessageBoxes();
  hui.Command(CMD_GEOREF_IMPORT);
  ASSERT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_EQ(store.ReadBytes("pic.map"), foreign);
  const std::vector<uint8_t> bytes = store.ReadBytes("other.map");
  ASSERT_EQ(bytes.size(), MAP_DEFINITION_SIZE) << WideToUtf8(g.mapDefinition.mapFilePath);
  EXPECT_TRUE(WideEquals(DecodeMapDefinition(bytes.data()).mapFilePath, u"\\other.map"));
  EXPECT_TRUE(WideEquals(g.mapDefinition.mapFilePath, u"\\other.map"));
}

// A CSV whose fourth point is 40 pixels off: the user is asked, and Cancel changes nothing
// while OK calibrates.
TEST_F(GeorefCommandTest, APointFarFromTheFitIsAskedAbout) {
  ShowPicture(800, 600);
  const WorldFile t = DegreesNorthUp(9.5, 47.3, 0.00004);
  std::string csv;
  const std::array<double, 3> rows[] = {{30, 40, 0}, {760, 25, 0}, {50, 570, 0}, {700, 500, 40}};
  for (const auto& r : rows) {
    char line[120];
    std::snprintf(line, sizeof line, "%.0f,%.0f,%.9f,%.9f\n", r[0], r[1], t.e * r[1] + t.f,
                  t.a * (r[0] + r[2]) + t.c);
    csv += line;
  }
  Put("pic.csv", Bytes(csv));
  for (const int answer : {IDCANCEL, IDOK}) {
    hui.ClearMessageBoxes();
    hui.QueueMessageBoxAnswer(answer);
    hui.Command(CMD_GEOREF_IMPORT);
    const auto boxes = hui.MessageBoxes();
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind(u"The reference points place the source's points up to ", 0), 0u)
        << WideToUtf8(boxes[0].text);
    EXPECT_EQ(boxes[0].flags, MB_OKCANCEL | MB_ICONWARNING);
    EXPECT_EQ(g.mapCalibrated.load(), answer == IDOK ? 1 : 0);
    EXPECT_EQ(store.Exists("pic.map"), answer == IDOK);
  }
}

// ---- bad input changes nothing ----

struct BadCase {
  const char* name;
  const char* file;  // written beside the picture; nullptr: none
  const char* contents;
  const char16_t* pickerAnswer;  // typed into the picker when nothing is beside; nullptr: closed
  const char16_t* zone;          // answered in the system dialog; nullptr: dialog closed
  const char16_t* epsg;
  const char16_t* message;  // the one box; nullptr: no box at all
};

const char* const UTM_WORLD = "10\n0\n0\n-10\n690005\n5340005\n";

const BadCase BAD_CASES[] = {
    {"not_a_number", "pic.bpw", "10\n0\nten\n-10\n690005\n5340005\n", nullptr, nullptr, nullptr,
     u"Not a world file: line 3"},
    {"five_lines", "pic.wld", "10\n0\n0\n-10\n690005\n", nullptr, nullptr, nullptr,
     u"Not a world file: line 6"},
    {"zero_scale", "pic.bpw", "0\n0\n0\n0\n690005\n5340005\n", nullptr, nullptr, nullptr,
     u"The world file gives the pixels no size"},
    {"collinear_csv", "pic.csv", "10,10,48.0,11.0\n200,200,48.1,11.1\n400,400,48.2,11.2\n", nullptr,
     nullptr, nullptr, u"The reference points are in a line"},
    {"latitude_out_of_range", "pic.csv",
     "x,y,lat,lon\n10,10,95.0,11.0\n500,10,48.1,11.1\n"
     "10,400,48.2,11.2\n",
     nullptr, nullptr, nullptr, u"Latitude out of range (-90 to 90): line 2"},
    {"unknown_epsg", "pic.bpw", UTM_WORLD, nullptr, u"", u"99999",
     u"Unknown coordinate system EPSG:99999"},
    {"epsg_of_an_ellipsoid", "pic.bpw", UTM_WORLD, nullptr, u"", u"7030",
     u"Unknown coordinate system EPSG:7030"},
    {"outside_the_system", "pic.bpw", "10\n0\n0\n-10\n69000005\n95340005\n", nullptr, u"32", u"",
     nullptr},  // PROJ's verdict decides the text, checked below to be a refusal
    {"system_dialog_closed", "pic.bpw", UTM_WORLD, nullptr, nullptr, nullptr, nullptr},
    {"no_file_picker_closed", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"no_file_named_missing", nullptr, nullptr, u"\\nothing.wld", nullptr, nullptr,
     u"File does not exist !!!"},
    {"empty_file", "pic.wld", "", nullptr, nullptr, nullptr,
     u"No world file or reference points found"},
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadGeoreference : public GeorefCommandTest, public ::testing::WithParamInterface<BadCase> {
 protected:
  void Run(const BadCase& c) {
    if (c.file) Put(c.file, Bytes(c.contents));
    if (!c.file && c.pickerAnswer) TypeInPicker(c.pickerAnswer);
    if (c.zone) AnswerSystem(c.zone, 0, c.epsg);
    hui.ClearMessageBoxes();
    hui.Command(CMD_GEOREF_IMPORT);
  }

  void ExpectRefused(const BadCase& c) {
    const std::vector<std::u16string> texts = BoxTexts();
    if (c.message) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], c.message);
      EXPECT_EQ(hui.MessageBoxes()[0].caption, GEOREF_IMPORT_CAPTION);
    } else if (std::string(c.name) == "outside_the_system") {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_NE(texts[0].find(u"EPSG:32632"), std::u16string::npos) << WideToUtf8(texts[0]);
    } else {
      EXPECT_TRUE(texts.empty());
    }
  }
};

TEST_P(BadGeoreference, LeavesACalibratedMapAsItWas) {
  const BadCase& c = GetParam();
  ShowCalibratedMap();
  const std::vector<uint8_t> before = store.ReadBytes("pic.map");
  const MapCalibration calibration = g.mapDefinition.calibration;
  Run(c);
  ExpectRefused(c);
  EXPECT_EQ(store.ReadBytes("pic.map"), before);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_EQ(std::memcmp(&calibration, &g.mapDefinition.calibration, sizeof calibration), 0);
  EXPECT_TRUE(WideEquals(g.mapDefinition.mapFilePath, u"\\pic.map"));
}

TEST_P(BadGeoreference, LeavesANewPictureUncalibratedWithoutADefinition) {
  const BadCase& c = GetParam();
  ShowPicture(600, 500);
  Run(c);
  ExpectRefused(c);
  EXPECT_FALSE(store.Exists("pic.map"));
  EXPECT_EQ(g.mapCalibrated.load(), 0);
  EXPECT_EQ(g.mapDefinition.mapFilePath[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadGeoreference, ::testing::ValuesIn(BAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A definition that cannot be written (its stored path names a folder that does not exist):
// the box says so, and the map keeps its calibration.
TEST_F(GeorefCommandTest, AFailedWriteKeepsTheOldCalibration) {
  Put("pic.bmp", EncodeBmp(MakePicture(600, 500, 4)));
  MapDefinition d;
  d.calibration = NorthUpCalibration({50, 550, 300}, {50, 60, 450});
  WideCopy(d.mapFilePath, PATH_UNITS, u"\\gone\\pic.map");
  WideCopy(d.bitmapPath, PATH_UNITS, u"\\pic.bmp");
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(d, bytes.data());
  Put("pic.map", bytes);
  TypeInPicker(u"\\pic.map");
  hui.Command(CMD_LOAD_MAP);
  ASSERT_EQ(g.mapCalibrated.load(), 1);
  Put("pic.wld", Bytes(WorldFileText(DegreesNorthUp(14.2, 50.1, 0.00005))));
  hui.ClearMessageBoxes();

  hui.Command(CMD_GEOREF_IMPORT);

  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Write error !!!"});
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_EQ(std::memcmp(&d.calibration, &g.mapDefinition.calibration, sizeof d.calibration), 0);
  EXPECT_EQ(store.ReadBytes("pic.map"), bytes);
  // The view was given back.
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_TRUE(TryTakeView(ViewOwner::UserCommand));
}

TEST_F(GeorefCommandTest, TheMenuItemNeedsAPicture) {
  ShowPicture(400, 300);
  EXPECT_EQ(hui.MenuEnabled(CMD_GEOREF_IMPORT), true);
  hui.Command(CMD_NEW_MAP);  // the picker closed: the picture stays
  EXPECT_EQ(hui.MenuEnabled(CMD_GEOREF_IMPORT), true);
  CloseMapPicture();
  UpdateMapMenus();
  ASSERT_EQ(g.mapLoaded.load(), 0);
  EXPECT_EQ(hui.MenuEnabled(CMD_GEOREF_IMPORT), false);
}

TEST_F(GeorefCommandTest, NothingWithoutAPicture) {
  Put("pic.wld", Bytes(WorldFileText(DegreesNorthUp(14.2, 50.1, 0.00005))));
  hui.Command(CMD_GEOREF_IMPORT);
  EXPECT_TRUE(hui.DialogsOpened().empty());
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.mapCalibrated.load(), 0);
}

}  // namespace
}  // namespace vm::test
