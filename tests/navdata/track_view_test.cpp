// The Track dialog (its list lines in the three units, "&Show" with and without the best-map
// switch, the close box), CentreMapOn and the Positions dialog, on a real picture in a
// temporary store shown in the headless window.
#include "navdata/track_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/cooperation.h"
#include "core/records.h"
#include "core/state.h"
#include "core/text_helpers.h"
#include "core/track_lock.h"
#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "tracking/position_worker.h"
#include "maps/map_picture.h"
#include "overlay/status_line.h"
#include "platform/threads.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

constexpr int32_t PICTURE_WIDTH = 600;
constexpr int32_t PICTURE_HEIGHT = 500;
constexpr int32_t VIEW_WIDTH = 240;  // the view bitmap at 100% for the 240 x 268 map area
constexpr int32_t VIEW_HEIGHT = 268;

std::u16string Text(const WChar* text) { return std::u16string(text); }

// Whether the dialog is still open, not ended: a command of no control reaches only an open
// dialog's procedure, which ignores it.
bool StillOpen(HeadlessUi& h, DialogHandle d) {
  constexpr int NO_CONTROL = 9999;
  return h.PressButton(d, NO_CONTROL);
}

// 05-06-2002 14:03:27 at `knots`, at (latitude, longitude).
TrackPoint Point(float latitude, float longitude, float knots = 0.0f) {
  // The date is month first: month 5 and day 6 print as "05-06-2002". All points built here share
  // it, so the tests can compare the start of a line with one fixed text.
  TrackPoint p;
  p.latitude = latitude;
  p.longitude = longitude;
  p.month = 5;
  p.day = 6;
  p.year = 2002;
  p.hour = 14;
  p.minute = 3;
  p.second = 27;
  p.speed = knots;
  return p;
}

// The point `metres` due east of `from` on the ellipsoid.
TrackPoint EastOf(const TrackPoint& from, float metres) {
  float lat = 0.0f, lon = 0.0f;
  // GeodesicDirect writes the end point into `lat` and `lon`. The azimuth of 90 degrees means due
  // east, so the distance between the two points is `metres` apart from float rounding.
  GeodesicDirect(lat, lon, metres, from.latitude, from.longitude, 90.0f);
  // Copying `from` keeps its date, time and speed, so the points of a chained track differ only in
  // position.
  TrackPoint p = from;
  p.latitude = lat;
  p.longitude = lon;
  return p;
}

// Each test starts with a 600 x 500 picture open, calibrated and marked as loaded. The tests then
// set the track and scroll directly in the shared state, queue a script that acts as the user, and
// call the function that opens the dialog.
class TrackViewTest : public MapWindowTest {
 protected:
  TrackViewTest() {
    picture = MakePicture(PICTURE_WIDTH, PICTURE_HEIGHT, 8);
    const std::u16string path = Put("view.bmp", EncodeBmp(picture));
    EXPECT_EQ(OpenMapPicture(path.c_str()), 1);
    g.mapDefinition.calibration = NorthUpCalibration({50, 550, 300}, {50, 60, 450});
    WideCopy(g.currentBitmapPath, PATH_UNITS, path);
    WideCopy(g.currentMapFilePath, PATH_UNITS, u"\\view.map");
    g.mapLoaded.store(1);
    g.mapCalibrated.store(1);
  }

  // The track, as LoadTrack leaves it (pixels zero here: only the viewers read them).
  void SetTrack(const std::vector<TrackPoint>& points) {
    // The lock is held until the function returns, so the points, their pixels and the count
    // change together for anyone else who takes it.
    auto lock = LockTrackArrays();
    g.trackPoints = points;
    g.trackPoints.push_back(TrackPoint{});  // the spare entry
    // The pixel array has one entry per point plus one for the spare, the same length as the point
    // array. The count below leaves the spare out: two points give arrays of 3 and a count of 2.
    g.trackPixels.assign(points.size() + 1, PixelPoint{});
    g.trackCount.store(static_cast<int32_t>(points.size()));
  }

  // The position of picture pixel (x, y) on the test map, and its pixel as the map places it.
  static TrackPoint AtPixel(int32_t x, int32_t y) {
    // Rows grow southwards, so y lowers the latitude. Pixel (300, 250) gives latitude 49.983925
    // and longitude 14.03. The two scales have the ratio 0.643, about the cosine of 50 degrees, so
    // a pixel covers nearly the same ground distance both ways.
    return Point(50.0f - 0.0000643f * static_cast<float>(y),
                 14.0f + 0.0001f * static_cast<float>(x));
  }
  static void PixelOf(const TrackPoint& p, int32_t& x, int32_t& y) {
    // PositionToPixel takes the longitude before the latitude, the reverse of Point. Tests take
    // their expected pixel from here rather than from AtPixel's arguments, because rounding can
    // move it slightly.
    PositionToPixel(g.mapDefinition.calibration, p.longitude, p.latitude, x, y);
  }

  // The list the Track dialog shows for the current track and unit.
  std::vector<std::u16string> ListShown() {
    std::vector<std::u16string> items;
    // The script has to be queued first: it runs while ShowTrackDialog has the dialog open, and
    // the list can be read only then. It fills `items` by reference before the call returns.
    hui.QueueDialogScript(DIALOG_TRACK, [&](HeadlessUi& h, DialogHandle d) {
      items = h.ListItems(d, IDC_TRACK_LIST);
    });
    ShowTrackDialog();
    return items;
  }

  // The map area shows the picture at 100% from (scrollX, scrollY).
  void ExpectShownAt(int32_t scrollX, int32_t scrollY) {
    // Both the stored scroll and the drawn pixels are compared, so a scroll that changed without a
    // repaint fails, and so does a repaint from the wrong place.
    EXPECT_EQ(g.mapView.scrollX.load(), scrollX);
    EXPECT_EQ(g.mapView.scrollY.load(), scrollY);
    EXPECT_EQ(CompareMapArea([&](int32_t x, int32_t y) {
                return ExpectedPixel(picture, 1.0f, scrollX, scrollY, x, y);
              }),
              "");
  }

  TestPicture picture;
};

// ---- the list lines ----

struct LineCase {
  const char* legend;
  int32_t unit;
  float knots;
  float metres;
  const char16_t* line;
};

TEST_F(TrackViewTest, FormatTrackLineInEachUnit) {
  // Speeds in kmph and mph are rounded by adding a half, while knots and all distances are
  // truncated. 10 knots are 18.52 kmph, plus 0.5 is 19.02, shown as 19; in mph 11.49 plus 0.5 is
  // 11.99, shown as 11. 5000 m are 2.699 nautical miles, shown as 2.6. The speed is at least three
  // characters wide and a longer one pushes the rest to the right. 40000 knots wrap to 40000 -
  // 65536 = -25536.
  const LineCase cases[] = {
      {"kilometres, 10 knots rounded to 19", 0, 10.0f, 2300.0f,
       u"05-06-2002  14:03:27  19 kmph 2.3 km"},
      {"nothing travelled", 0, 0.0f, 0.0f, u"05-06-2002  14:03:27   0 kmph 0.0 km"},
      {"below a kilometre, truncated", 0, 0.2f, 999.9f, u"05-06-2002  14:03:27   0 kmph 0.9 km"},
      {"tens of kilometres", 0, 1.0f, 12345.0f, u"05-06-2002  14:03:27   2 kmph 12.3 km"},
      {"speed wider than three", 0, 1000.0f, 0.0f, u"05-06-2002  14:03:27 1852 kmph 0.0 km"},
      {"miles: 999.8 thousandths", 1, 10.0f, 1609.0f, u"05-06-2002  14:03:27  11 mph 0.9 mil."},
      {"miles: 1000.4 thousandths", 1, 10.0f, 1610.0f, u"05-06-2002  14:03:27  11 mph 1.0 mil."},
      {"nautical miles, knots truncated", 2, 10.9f, 5000.0f,
       u"05-06-2002  14:03:27  10 knt 2.6 n.mil."},
      {"the speed as a 16-bit value", 2, 40000.0f, 0.0f,
       u"05-06-2002  14:03:27 -25536 knt 0.0 n.mil."},
      {"a damaged unit counts as the nearest", 7, 10.9f, 5000.0f,
       u"05-06-2002  14:03:27  10 knt 2.6 n.mil."},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // The unit is not a parameter: FormatTrackLine takes it from the shared settings, so it must
    // be stored before the call.
    g.userSettings.unit.store(c.unit);
    WChar line[TRACK_LINE_UNITS];
    FormatTrackLine(line, Point(50.0f, 14.0f, c.knots), c.metres);
    EXPECT_EQ(Text(line), std::u16string(c.line));
  }
}

TEST_F(TrackViewTest, FormatTrackLinePadsDateAndTime) {
  // No unit is set here, so the expected "kmph" relies on the fixture starting with unit 0. 3
  // knots are 5.56 kmph, plus 0.5 is 6.06, shown as 6.
  TrackPoint p = Point(50.0f, 14.0f, 3.0f);
  p.month = 12;
  p.day = 1;
  p.year = 1999;
  p.hour = 0;
  p.minute = 0;
  p.second = 9;
  WChar line[TRACK_LINE_UNITS];
  FormatTrackLine(line, p, 1000.0f);
  EXPECT_EQ(Text(line), u"12-01-1999  00:00:09   6 kmph 1.0 km");
}

// The line is written without printf; over random points it is what printf wrote, letter
// for letter, in every unit.
TEST_F(TrackViewTest, FormatTrackLineIsWhatPrintfWrote) {
  // The formats are indexed by unit, so the loop draws only units 0 to 2. In "%2.2d" the 2 is a
  // minimum: a year of 2002 prints in full and a year of 7 prints as "07".
  static constexpr const char* FORMATS[3] = {
      "%2.2d-%2.2d-%2.2d  %2.2d:%2.2d:%2.2d %3d kmph %d.%d km",
      "%2.2d-%2.2d-%2.2d  %2.2d:%2.2d:%2.2d %3d mph %d.%d mil.",
      "%2.2d-%2.2d-%2.2d  %2.2d:%2.2d:%2.2d %3d knt %d.%d n.mil.",
  };
  // The seed is fixed and the unsigned arithmetic wraps at 32 bits, so each run goes through the
  // same cases and a failing case number can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 20000; ++i) {
    const int32_t unit = static_cast<int32_t>(next() % 3);
    g.userSettings.unit.store(unit);
    // Speeds run from -100 to 39899.5 knots in half knots, which takes in negative figures and
    // ones that do not fit in 16 bits.
    TrackPoint p = Point(50.0f, 14.0f, static_cast<float>(next() % 80000) * 0.5f - 100.0f);
    // The date and time bytes go up to 255, far beyond real ones, so that fields of three digits
    // are compared as well.
    p.month = static_cast<uint8_t>(next() % 256);
    p.day = static_cast<uint8_t>(next() % 256);
    p.year = static_cast<decltype(p.year)>(next() % 3000);
    p.hour = static_cast<uint8_t>(next() % 256);
    p.minute = static_cast<uint8_t>(next() % 256);
    p.second = static_cast<uint8_t>(next() % 256);
    // Starting with case 0, every seventh distance is multiplied by 100 and can come near
    // 10,000,000,000 metres, more than a 32-bit integer holds.
    const float metres = static_cast<float>(next() % 100000000) * (i % 7 == 0 ? 100.0f : 0.37f);
    WChar line[TRACK_LINE_UNITS];
    FormatTrackLine(line, p, metres);

    float d = metres;
    // ConvertDistance changes `d` in place to thousandths of the current unit, so the unit must
    // already be stored. The expected distance relies on the two helpers here; the fixed cases in
    // FormatTrackLineInEachUnit are what pin the conversion figures themselves.
    ConvertDistance(&d);
    const WholeAndTenth split = ThousandthsToWholeAndTenth(d);
    const double knots = static_cast<double>(p.speed);
    // The half is added before a cast that truncates towards zero, so negative speeds do not round
    // symmetrically: -100 knots are -185.19 kmph, plus 0.5 is -184.69, which becomes -184.
    const double figure = unit == 0   ? knots * 1.8518518518518516 + 0.5
                          : unit == 1 ? knots * 1.1494252873563218 + 0.5
                                      : knots;
    // The cast goes through 32 bits first because converting a double straight to a 16-bit type is
    // undefined when the value does not fit. This way 40000 becomes -25536.
    const int speed = static_cast<int16_t>(static_cast<int32_t>(figure));
    char text[TRACK_LINE_UNITS];
    std::snprintf(text, sizeof text, FORMATS[unit], p.month, p.day, p.year, p.hour, p.minute,
                  p.second, speed, static_cast<int>(split.whole), static_cast<int>(split.tenth));
    // ASSERT ends the test at the first difference, so one mistake in the format does not report
    // thousands of failures.
    ASSERT_EQ(Text(line), Utf8ToWide(text)) << "case " << i;
  }
}

struct ListCase {
  const char* legend;
  int32_t unit;
  std::vector<float> steps;  // metres east from each point to the next
  // One ending for each list line, so there is always one more than there are steps.
  std::vector<std::u16string> endings;
};

TEST_F(TrackViewTest, ListSumsTheStepsOnTheEllipsoid) {
  const ListCase cases[] = {
      {"one point", 0, {}, {u" 0.0 km"}},
      {"unit 1, 1609 m", 1, {1609.0f}, {u" 0.0 mil.", u" 0.9 mil."}},
      {"unit 1, 1610 m", 1, {1610.0f}, {u" 0.0 mil.", u" 1.0 mil."}},
      {"the total grows",
       0,
       {1050.0f, 1300.0f, 40.0f},
       {u" 0.0 km", u" 1.0 km", u" 2.3 km", u" 2.3 km"}},
      {"nautical miles", 2, {1000.0f, 1000.0f}, {u" 0.0 n.mil.", u" 0.5 n.mil.", u" 1.0 n.mil."}},
  };
  // Each line shows the distance travelled from the first point, summed before it is truncated.
  // Steps of 1050, 1300 and 40 m give totals of 1050, 2350 and 2390 m, shown as 1.0, 2.3 and 2.3
  // km. Adding up truncated figures would lose the remainders.
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.legend);
    g.userSettings.unit.store(c.unit);
    std::vector<TrackPoint> points{Point(49.99f, 14.01f, 10.0f)};
    for (float step : c.steps) points.push_back(EastOf(points.back(), step));
    SetTrack(points);
    const std::vector<std::u16string> items = ListShown();
    // The sizes must agree before the loop, which indexes `endings` by list line.
    ASSERT_EQ(items.size(), c.endings.size());
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      const std::u16string& ending = c.endings[i];
      // The subtraction below is unsigned: a line shorter than its ending would wrap round and
      // make substr throw.
      ASSERT_GE(items[i].size(), ending.size());
      EXPECT_EQ(items[i].substr(items[i].size() - ending.size()), ending);
      // 20 units are the date (10), two spaces and the time (8).
      EXPECT_EQ(items[i].substr(0, 20), u"05-06-2002  14:03:27");
    }
  }
  EXPECT_FALSE(hui.WaitCursorOn());
}

TEST_F(TrackViewTest, NoDialogForAnEmptyTrack) {
  // SetTrack still stores the spare entry here, so the point array has one element while the count
  // is 0. The dialog has to judge emptiness by the count.
  SetTrack({});
  ShowTrackDialog();
  EXPECT_TRUE(hui.DialogsOpened().empty());
}

TEST_F(TrackViewTest, DialogOpensWithTheBestMapBoxClearAndTheWaitCursorShown) {
  SetTrack({AtPixel(300, 250), AtPixel(310, 250)});
  // It starts as true, the opposite of what is expected, so the test also fails if the script
  // never runs.
  bool checked = true;
  hui.QueueDialogScript(DIALOG_TRACK, [&](HeadlessUi& h, DialogHandle d) {
    checked = h.GetCheck(d, IDC_TRACK_BEST_MAP);
  });
  ShowTrackDialog();
  EXPECT_FALSE(checked);
  const std::vector<bool> log = hui.WaitCursorLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_TRUE(log[0]);
  EXPECT_FALSE(log.back());
}

// ---- "&Show" ----

TEST_F(TrackViewTest, ShowWithoutSelectionDoesNothing) {
  SetTrack({AtPixel(300, 250), AtPixel(310, 260)});
  // Scroll values other than zero show up both a reset to the corner and an unwanted centring.
  g.mapView.scrollX.store(7);
  g.mapView.scrollY.store(9);
  bool stillOpen = false;
  hui.QueueDialogScript(DIALOG_TRACK, [&](HeadlessUi& h, DialogHandle d) {
    EXPECT_TRUE(h.PressButton(d, IDC_TRACK_SHOW));
    stillOpen = StillOpen(h, d);
  });
  ShowTrackDialog();
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);
  EXPECT_EQ(g.centreOnPosition.load(), 1);
  EXPECT_EQ(g.mapView.scrollX.load(), 7);
  EXPECT_EQ(g.mapView.scrollY.load(), 9);
}

struct ShowCase {
  const char* legend;
  int32_t x, y;  // the chosen point's picture pixel (about)
};

TEST_F(TrackViewTest, ShowCentresThePointInsideThePicture) {
  // The view starts half its size before the point and is held within the picture, so scrollX lies
  // in 0 to 360 and scrollY in 0 to 232. The middle point gives about (180, 116), unclamped. The
  // top-left one gives (-110, -122), held at (0, 0), and the bottom-right one (470, 356), held at
  // (360, 232). The last case clamps x only.
  const ShowCase cases[] = {
      {"middle", 300, 250},
      {"top-left corner", 10, 12},
      {"bottom-right corner", 590, 490},
      {"left edge, middle height", 30, 260},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // The cases share one fixture, so what the previous "&Show" changed is put back. Filling the
    // window as well means the earlier picture cannot satisfy the pixel comparison.
    g.highlightedTrackPoint.store(-1);
    g.centreOnPosition.store(1);
    g.mapView.scrollX.store(0);
    g.mapView.scrollY.store(0);
    hui.Fill(UNTOUCHED);
    const TrackPoint chosen = AtPixel(c.x, c.y);
    // The chosen point stands between two others, so a highlight of 1 cannot be confused with the
    // first point, the last one or the unset value -1.
    SetTrack({AtPixel(100, 100), chosen, AtPixel(200, 200)});
    int32_t px = 0, py = 0;
    PixelOf(chosen, px, py);
    // This confirms that AtPixel's plain scale agrees with the calibration to within 2 pixels, so
    // each case really tests the corner or edge it names.
    ASSERT_NEAR(px, c.x, 2);
    ASSERT_NEAR(py, c.y, 2);

    int result = 0;
    bool stillOpen = true;
    hui.QueueDialogScript(DIALOG_TRACK, [&](HeadlessUi& h, DialogHandle d) {
      h.ListSetSelection(d, IDC_TRACK_LIST, 1);
      EXPECT_TRUE(h.PressButton(d, IDC_TRACK_SHOW));
      stillOpen = StillOpen(h, d);
      result = 1;
    });
    ShowTrackDialog();
    ASSERT_EQ(result, 1);
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(g.highlightedTrackPoint.load(), 1);
    EXPECT_EQ(g.centreOnPosition.load(), 0);
    ExpectShownAt(Clamped(px - VIEW_WIDTH / 2, VIEW_WIDTH, PICTURE_WIDTH),
                  Clamped(py - VIEW_HEIGHT / 2, VIEW_HEIGHT, PICTURE_HEIGHT));
    EXPECT_FALSE(hui.WaitCursorOn());
  }
}

TEST_F(TrackViewTest, ShowWaitsForTheWorkerToLeaveItsCycle) {
  const TrackPoint chosen = AtPixel(300, 250);
  SetTrack({chosen});
  int32_t px = 0, py = 0;
  PixelOf(chosen, px, py);
  // Plays the worker: inside its cycle, converting and drawing under the view, for 300 ms.
  std::atomic<bool> inside{false};
  OwnedThread worker([&] {
    // The hold lives until the lambda ends, so the view is given back only after workerBusy has
    // returned to 0. `inside` is set last: once the test thread sees it, the busy flag is already
    // up.
    ViewHold view = TryTakeView(ViewOwner::Worker);
    g.workerBusy.store(1);
    inside.store(true);
    Sleep(300);
    g.workerBusy.store(0);
  });
  while (!inside.load()) std::this_thread::yield();
  // The clock starts after the worker has entered its cycle, so part of the 300 ms may already
  // have passed. That is why the lower bound below is 290.
  const auto start = std::chrono::steady_clock::now();
  // With -1 as the start value, a script that never ran fails the lower bound.
  int64_t shownAfter = -1;
  hui.QueueDialogScript(DIALOG_TRACK, [&](HeadlessUi& h, DialogHandle d) {
    h.ListSetSelection(d, IDC_TRACK_LIST, 0);
    EXPECT_TRUE(h.PressButton(d, IDC_TRACK_SHOW));
    shownAfter = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  });
  ShowTrackDialog();
  worker.Join();
  EXPECT_GE(shownAfter, 290);
  // The upper bound tells a wait that ends with the cycle from one that goes on long after it.
  EXPECT_LT(shownAfter, 3000);
  EXPECT_EQ(g.highlightedTrackPoint.load(), 0);
  ExpectShownAt(Clamped(px - VIEW_WIDTH / 2, VIEW_WIDTH, PICTURE_WIDTH),
                Clamped(py - VIEW_HEIGHT / 2, VIEW_HEIGHT, PICTURE_HEIGHT));
}

TEST_F(TrackViewTest, ShowWithBestMapAndNoCatalogueLeavesTheDialogOpen) {
  SetTrack({AtPixel(300, 250), AtPixel(400, 300)});
  g.mapView.scrollX.store(5);
  g.mapView.scrollY.store(6);
  // Drawing done before this point is dropped, so the check for no draw calls concerns "&Show"
  // alone.
  hui.ClearDrawCalls();
  bool stillOpen = false;
  hui.QueueDialogScript(DIALOG_TRACK, [&](HeadlessUi& h, DialogHandle d) {
    h.ListSetSelection(d, IDC_TRACK_LIST, 1);
    h.SetCheck(d, IDC_TRACK_BEST_MAP, true);
    EXPECT_TRUE(h.PressButton(d, IDC_TRACK_SHOW));
    stillOpen = StillOpen(h, d);
  });
  ShowTrackDialog();
  EXPECT_TRUE(stillOpen);
  // The best-map switch has to come before any change: when it fails, the highlight, the centring,
  // the scroll and the window all stay as they were.
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);
  EXPECT_EQ(g.centreOnPosition.load(), 1);
  EXPECT_EQ(g.mapView.scrollX.load(), 5);
  EXPECT_EQ(g.mapView.scrollY.load(), 6);
  EXPECT_TRUE(hui.DrawCalls().empty());
  EXPECT_TRUE(hui.MessageBoxes().empty());  // a failed switch here says nothing
}

TEST_F(TrackViewTest, ShowWithBestMapAndNoCoveringMapUsesTheCurrentMap) {
  // A catalogue with one map, far away from the track.
  MapDefinition elsewhere;
  elsewhere.calibration = NorthUpCalibration({50, 550, 300}, {50, 60, 450});
  // The picture spans only about 0.06 degrees of longitude, so ten degrees put this map well away
  // from the track.
  for (int i = 0; i < 3; ++i) elsewhere.calibration.longitude[i] += 10.0f;
  WideCopy(elsewhere.mapFilePath, PATH_UNITS, u"\\far.map");
  WideCopy(elsewhere.bitmapPath, PATH_UNITS, u"\\far.bmp");
  elsewhere.bitmapWidth = PICTURE_WIDTH;
  elsewhere.bitmapHeight = PICTURE_HEIGHT;
  std::vector<uint8_t> definition(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(elsewhere, definition.data());
  // The definition and its picture are really stored, so the catalogue entry leads to a complete
  // map and distance is the reason it is not chosen.
  Put("far.map", definition);
  Put("far.bmp", EncodeBmp(MakePicture(PICTURE_WIDTH, PICTURE_HEIGHT, 8)));
  MapEntry entry;
  WideCopy(entry.path, MAP_ENTRY_UNITS, u"\\far.map");
  std::vector<uint8_t> catalogue(MAP_ENTRY_SIZE);
  EncodeMapEntry(entry, catalogue.data());
  Put("Maps.dat", catalogue);

  const TrackPoint chosen = AtPixel(400, 300);
  SetTrack({AtPixel(300, 250), chosen});
  int32_t px = 0, py = 0;
  PixelOf(chosen, px, py);
  bool stillOpen = true;
  hui.QueueDialogScript(DIALOG_TRACK, [&](HeadlessUi& h, DialogHandle d) {
    h.ListSetSelection(d, IDC_TRACK_LIST, 1);
    h.SetCheck(d, IDC_TRACK_BEST_MAP, true);
    EXPECT_TRUE(h.PressButton(d, IDC_TRACK_SHOW));
    stillOpen = StillOpen(h, d);
  });
  ShowTrackDialog();
  // Unlike the case with no catalogue, finding no covering map is not a failure: the current map
  // stays and "&Show" finishes as usual, closing the dialog.
  EXPECT_FALSE(stillOpen);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, u"\\view.map"));
  EXPECT_EQ(g.highlightedTrackPoint.load(), 1);
  ExpectShownAt(Clamped(px - VIEW_WIDTH / 2, VIEW_WIDTH, PICTURE_WIDTH),
                Clamped(py - VIEW_HEIGHT / 2, VIEW_HEIGHT, PICTURE_HEIGHT));
}

TEST_F(TrackViewTest, CloseBoxClosesWithoutChange) {
  SetTrack({AtPixel(300, 250), AtPixel(400, 300)});
  g.mapView.scrollX.store(3);
  g.mapView.scrollY.store(4);
  hui.ClearDrawCalls();
  bool stillOpen = true;
  hui.QueueDialogScript(DIALOG_TRACK, [&](HeadlessUi& h, DialogHandle d) {
    // A line is selected first, to show that selecting alone changes nothing until "&Show" is
    // pressed.
    h.ListSetSelection(d, IDC_TRACK_LIST, 1);
    EXPECT_TRUE(h.PressButton(d, IDCANCEL));
    stillOpen = StillOpen(h, d);
  });
  ShowTrackDialog();
  EXPECT_FALSE(stillOpen);
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);
  EXPECT_EQ(g.centreOnPosition.load(), 1);
  EXPECT_EQ(g.mapView.scrollX.load(), 3);
  EXPECT_EQ(g.mapView.scrollY.load(), 4);
  EXPECT_TRUE(hui.DrawCalls().empty());
}

// ---- CentreMapOn ----

TEST_F(TrackViewTest, CentreMapOnCentresAndTurnsCentringOff) {
  // The second point clamps on both axes in opposite directions: 580 - 120 = 460 is held at 360,
  // and 20 - 134 = -114 at 0.
  const ShowCase cases[] = {{"middle", 320, 240}, {"near the top right", 580, 20}};
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // The first case turns centring off, so it is turned on again for the next one to prove the
    // change.
    g.centreOnPosition.store(1);
    const TrackPoint at = AtPixel(c.x, c.y);
    int32_t px = 0, py = 0;
    PixelOf(at, px, py);
    CentreMapOn(at.latitude, at.longitude);
    EXPECT_EQ(g.centreOnPosition.load(), 0);
    EXPECT_EQ(g.highlightedTrackPoint.load(), -1);  // no track point concerned
    ExpectShownAt(Clamped(px - VIEW_WIDTH / 2, VIEW_WIDTH, PICTURE_WIDTH),
                  Clamped(py - VIEW_HEIGHT / 2, VIEW_HEIGHT, PICTURE_HEIGHT));
    EXPECT_FALSE(hui.WaitCursorOn());
  }
}

TEST_F(TrackViewTest, CentreMapOnDoesNothingWhenTheBestMapSwitchFails) {
  // CentreMapOn has no tick box to read, so here the user setting asks for the best map.
  g.userSettings.checkBestMap.store(1);  // and no catalogue
  g.mapView.scrollX.store(11);
  g.mapView.scrollY.store(12);
  hui.ClearDrawCalls();
  const TrackPoint at = AtPixel(320, 240);
  CentreMapOn(at.latitude, at.longitude);
  EXPECT_EQ(g.centreOnPosition.load(), 1);
  EXPECT_EQ(g.mapView.scrollX.load(), 11);
  EXPECT_EQ(g.mapView.scrollY.load(), 12);
  EXPECT_TRUE(hui.DrawCalls().empty());
}

// ---- the Positions dialog ----

struct PositionsCase {
  const char* legend;
  int32_t targetSet;
  float latitude, longitude;
  const char16_t* longitudeText;
  const char16_t* latitudeText;
};

TEST_F(TrackViewTest, PositionsDialogShowsTheTarget) {
  // The first case has valid coordinates but no target set, so the text must follow the flag and
  // not the values. The sign picks the letter: -48.5 gives S 48°30' and -3.75 gives W 3°45'. These
  // values are exact in a float, so the five decimals of the minutes come out as zeros.
  const PositionsCase cases[] = {
      {"no target", 0, -48.5f, 11.5f, u"No Target", u"No Target"},
      {"south and east", 1, -48.5f, 11.5f, u"E 11°30.00000'", u"S 48°30.00000'"},
      {"north and west", 1, 50.25f, -3.75f, u"W 3°45.00000'", u"N 50°15.00000'"},
  };
  for (const PositionsCase& c : cases) {
    SCOPED_TRACE(c.legend);
    g.targetSet.store(c.targetSet);
    g.targetLatitude.store(c.latitude);
    g.targetLongitude.store(c.longitude);
    std::u16string lon, lat;
    int32_t openDuring = 0;
    DialogHandle handleDuring = 0, dialog = 0;
    hui.QueueDialogScript(DIALOG_POSITIONS, [&](HeadlessUi& h, DialogHandle d) {
      dialog = d;
      lon = h.ItemText(d, IDC_POSITIONS_TARGET_LONGITUDE);
      lat = h.ItemText(d, IDC_POSITIONS_TARGET_LATITUDE);
      openDuring = g.positionsDialogOpen.load();
      handleDuring = g.positionsDialog.load();
      EXPECT_TRUE(h.PressButton(d, IDCANCEL));
    });
    ShowPositionsDialog();
    EXPECT_EQ(lon, std::u16string(c.longitudeText));
    EXPECT_EQ(lat, std::u16string(c.latitudeText));
    // The flag and the handle belong together: both are set while the dialog is open and both are
    // back to 0 once it has closed, so no stale handle stays in the shared state.
    EXPECT_EQ(openDuring, 1);
    EXPECT_NE(dialog, 0);
    EXPECT_EQ(handleDuring, dialog);
    EXPECT_EQ(g.positionsDialogOpen.load(), 0);
    EXPECT_EQ(g.positionsDialog.load(), 0);
    EXPECT_FALSE(hui.DialogOpen(dialog));
  }
}

TEST_F(TrackViewTest, PositionWorkerFillsTheOpenPositionsDialog) {
  g.gpsConnected.store(1);
  g.gpsSettings.protocol = 1;  // NMEA 0183: the worker takes the parser's fix
  const TrackPoint fix = AtPixel(300, 250);
  g.gpsFix.latitude.store(fix.latitude);
  g.gpsFix.longitude.store(fix.longitude);
  std::u16string lon, lat, before;
  hui.QueueDialogScript(DIALOG_POSITIONS, [&](HeadlessUi& h, DialogHandle d) {
    // The field is read before the cycle runs, which proves that the text found afterwards came
    // from the worker.
    before = h.ItemText(d, IDC_POSITIONS_LONGITUDE);
    // The cycle runs on the test's own thread inside the dialog script, so the dialog is certain
    // to be open and no waiting is needed.
    EXPECT_EQ(RunPositionWorkerCycle(WorkerRests{0, 0, 0, 0}), WorkerState::Tracking);
    lon = h.ItemText(d, IDC_POSITIONS_LONGITUDE);
    lat = h.ItemText(d, IDC_POSITIONS_LATITUDE);
  });
  ShowPositionsDialog();
  WChar expectLon[100], expectLat[100];
  // The expected texts come from the same kind of formatting call the dialog's fields can be
  // compared with, so this test checks that each coordinate reaches its own field; the layout is
  // pinned by PositionsDialogShowsTheTarget.
  DegreeMinuteText(expectLon, fix.longitude, CoordinateKind::Longitude);
  DegreeMinuteText(expectLat, fix.latitude, CoordinateKind::Latitude);
  EXPECT_EQ(before, u"");
  EXPECT_EQ(lon, Text(expectLon));
  EXPECT_EQ(lat, Text(expectLat));
  // Closed: the next cycle writes nowhere.
  EXPECT_EQ(g.positionsDialogOpen.load(), 0);
  EXPECT_EQ(RunPositionWorkerCycle(WorkerRests{0, 0, 0, 0}), WorkerState::Tracking);
  // Clears the busy flag so that nothing later waits for a cycle that is not running, as "&Show"
  // would.
  g.workerBusy.store(0);
}

}  // namespace
}  // namespace vm::test
