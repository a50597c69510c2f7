// How good a calibration is, end to end in the headless window: three points tapped on a
// picture with their positions typed into the Manual Calibration dialog, the figures shown
// after the third, again by "Calibrate Info" (and with a warning once a point is moved onto
// the line of the others), and "Check calibration..." with a fourth tapped point whose known
// position is typed: its residual in metres and pixels, or nothing when "&Close" cancels.
// The picture's layout is independent of the program: longitude and latitude linear in the
// pixel, so that its true scale follows from the ellipsoid's radii of curvature.
#include "maps/calibration_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "core/state.h"
#include "maps/calibration_dialogs.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "tests/shell/pick_mode_fixture.h"

namespace vm {
namespace {

// ---- the picture's layout ----

// A north-up picture of about 7.15 m a pixel: longitude grows by LON_STEP per pixel to the
// right, latitude falls by LatStep() per pixel downwards, from (LON0, LAT0) at pixel (0, 0).
// A degree of latitude is M pi / 180 metres and one of longitude N cos(lat) pi / 180, with the
// meridian and prime-vertical radii of curvature M and N of GRS 80; the latitude step makes
// the pixels square on the ground at the picture's middle row.
constexpr double LON0 = 14.0, LAT0 = 50.0;
constexpr double LON_STEP = 0.0001;
constexpr int32_t PICTURE_WIDTH = 2000, PICTURE_HEIGHT = 1500;

// Metres per degree of longitude and of latitude at `latitude` degrees.
void MetresPerDegree(double latitude, double& longitudeMetres, double& latitudeMetres) {
  constexpr double A = 6378137.0, F = 1.0 / 298.257222101;
  const double e2 = F * (2.0 - F);
  const double phi = latitude * std::numbers::pi / 180.0;
  const double w = 1.0 - e2 * std::sin(phi) * std::sin(phi);
  const double n = A / std::sqrt(w);
  const double m = A * (1.0 - e2) / (w * std::sqrt(w));
  longitudeMetres = std::numbers::pi / 180.0 * n * std::cos(phi);
  latitudeMetres = std::numbers::pi / 180.0 * m;
}

double LatStep() {
  static const double step = [] {
    // Latitude of the middle row, found with a first guess of the step.
    double lonMetres = 0, latMetres = 0;
    MetresPerDegree(LAT0, lonMetres, latMetres);
    const double guess = LON_STEP * lonMetres / latMetres;
    MetresPerDegree(LAT0 - guess * PICTURE_HEIGHT / 2.0, lonMetres, latMetres);
    return LON_STEP * lonMetres / latMetres;
  }();
  return step;
}

struct Geo {
  double latitude, longitude;
};
Geo At(double x, double y) { return {LAT0 - LatStep() * y, LON0 + LON_STEP * x}; }

// Metres per pixel of the layout at picture row y.
void TrueScale(double y, double& across, double& down) {
  double lonMetres = 0, latMetres = 0;
  MetresPerDegree(At(0, y).latitude, lonMetres, latMetres);
  across = LON_STEP * lonMetres;
  down = LatStep() * latMetres;
}

// ---- typed positions ----

// One coordinate as typed: whole degrees, minutes with five decimals, the hemisphere entry.
struct TypedCoordinate {
  std::u16string degrees, minutes;
  int hemisphere = 0;
  static TypedCoordinate Of(double value) {
    const double a = std::fabs(value);
    const int whole = static_cast<int>(a);
    char m[32];
    std::snprintf(m, sizeof m, "%.5f", (a - whole) * 60.0);
    return {Utf8ToWide(std::to_string(whole)), Utf8ToWide(m), value < 0 ? 1 : 0};
  }
};

// Two numbers read back from a shown line with its printf format (each "%.Nf" read as a
// double).
std::vector<double> Scan2(const std::string& line, const char* printfFormat) {
  std::string format;
  for (const char* f = printfFormat; *f != 0; ++f) {
    if (f[0] == '%' && f[1] == '.' && f[2] != 0 && f[3] == 'f') {
      format += "%lf";
      f += 3;
    } else {
      format += *f;
    }
  }
  double a = NAN, b = NAN;
  if (std::sscanf(line.c_str(), format.c_str(), &a, &b) != 2) return {};
  return {a, b};
}

std::vector<std::string> Lines(const std::u16string& text) {
  std::vector<std::string> lines;
  std::string all = WideToUtf8(text), line;
  for (char c : all) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

// Three points spread over the picture.
const PixelPoint POINTS[3] = {{200, 150}, {1800, 300}, {700, 1350}};

class CalibrationReportTest : public test::PickModeTest {
 protected:
  // The Manual Calibration dialog shows `shown` and is answered with the layout's position of
  // picture pixel (x, y) and "&Ok".
  void AnswerManualDialog(PixelPoint shown, double x, double y) {
    const Geo where = At(x, y);
    const TypedCoordinate lon = TypedCoordinate::Of(where.longitude);
    const TypedCoordinate lat = TypedCoordinate::Of(where.latitude);
    hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [=](HeadlessUi& h, DialogHandle d) {
      EXPECT_EQ(h.ItemText(d, IDC_MANUAL_X), Utf8ToWide(std::to_string(shown.x)));
      EXPECT_EQ(h.ItemText(d, IDC_MANUAL_Y), Utf8ToWide(std::to_string(shown.y)));
      h.TypeText(d, IDC_MANUAL_LON_DEGREES, lon.degrees);
      h.TypeText(d, IDC_MANUAL_LON_MINUTES, lon.minutes);
      ui().ComboSetSelection(d, IDC_MANUAL_LON_HEMISPHERE, lon.hemisphere);
      h.TypeText(d, IDC_MANUAL_LAT_DEGREES, lat.degrees);
      h.TypeText(d, IDC_MANUAL_LAT_MINUTES, lat.minutes);
      ui().ComboSetSelection(d, IDC_MANUAL_LAT_HEMISPHERE, lat.hemisphere);
      h.PressButton(d, IDC_MANUAL_OK);
    });
  }

  void Tap(int x, int y) {
    hui.StylusDown(x, y);
    hui.StylusMove(x, y);
    hui.StylusUp(x, y);
  }

  // The window pixel that shows picture pixel p once the view is scrolled near it.
  PixelPoint ScrollNear(PixelPoint p) {
    ScrollTo(p.x - 100, p.y - 100);
    return {p.x - g.mapView.scrollX.load(), p.y - g.mapView.scrollY.load()};
  }

  // The three points tapped and typed through the real commands: the map is calibrated.
  void CalibrateByTaps() {
    ShowPicture(PICTURE_WIDTH, PICTURE_HEIGHT);
    const int commands[3] = {CMD_MANUAL_POINT_1, CMD_MANUAL_POINT_2, CMD_MANUAL_POINT_3};
    for (int k = 0; k < 3; ++k) {
      const PixelPoint tap = ScrollNear(POINTS[k]);
      hui.Command(commands[k]);
      ASSERT_EQ(g.pendingCalibrationPoint.load(), k + 1);
      hui.QueueMessageBoxAnswer(IDOK);  // "Write calibrated point?"
      if (k == 0) hui.QueueSaveFileName(u"\\check.");
      AnswerManualDialog(POINTS[k], POINTS[k].x, POINTS[k].y);
      Tap(tap.x, tap.y);
      ASSERT_EQ(g.pendingCalibrationPoint.load(), 0);
      ASSERT_EQ(g.mapCalibrated.load(), k == 2 ? 1 : 0);
    }
  }

  std::vector<MessageBoxRecord> ReportBoxes() {
    std::vector<MessageBoxRecord> boxes;
    for (const MessageBoxRecord& b : hui.MessageBoxes())
      if (b.caption == CALIBRATION_REPORT_CAPTION && b.flags != (MB_OKCANCEL | MB_ICONWARNING))
        boxes.push_back(b);
    return boxes;
  }

  // The figures' lines of the three well-spread points: scale and rotation of the layout,
  // their share of the picture from the pixels, and no warning.
  void ExpectFiguresOfTheLayout(const std::vector<std::string>& lines) {
    ASSERT_EQ(lines.size(), 3u) << "scale, rotation, span and no warning";
    const std::vector<double> scale = Scan2(lines[0], SCALE_LINE);
    ASSERT_EQ(scale.size(), 2u) << lines[0];
    double across = 0, down = 0;
    TrueScale(PICTURE_HEIGHT / 2.0, across, down);
    // Shown with two decimals; the layout's scale across changes by 0.2 % over the picture.
    EXPECT_NEAR(scale[0], across, 0.02);
    EXPECT_NEAR(scale[1], down, 0.01);
    EXPECT_EQ(lines[1], "Rotation: 0.0\xC2\xB0 (north clockwise from up)");
    const PixelPoint a = POINTS[0], b = POINTS[1], c = POINTS[2];
    const double cross =
        std::fabs(double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x));
    const int percent =
        static_cast<int>(cross * 0.5 / (double(PICTURE_WIDTH) * PICTURE_HEIGHT) * 100.0 + 0.5);
    EXPECT_EQ(lines[2], "Reference points span " + std::to_string(percent) + " % of the picture");
  }
};

TEST_F(CalibrationReportTest, TheThirdPointShowsTheFiguresOfTheCalibration) {
  hui.ClearMessageBoxes();
  CalibrateByTaps();
  const std::vector<MessageBoxRecord> reports = ReportBoxes();
  ASSERT_EQ(reports.size(), 1u) << "one box, after the third point only";
  EXPECT_EQ(hui.MessageBoxes().back().text, reports[0].text) << "after the point was stored";
  EXPECT_EQ(reports[0].flags, MB_OK | MB_ICONINFORMATION);
  ExpectFiguresOfTheLayout(Lines(reports[0].text));
  EXPECT_EQ(hui.MenuEnabled(CMD_CHECK_CALIBRATION), true);
  ExpectMapAnswers();
}

TEST_F(CalibrationReportTest, CalibrateInfoShowsTheFiguresAndWarnsOfPointsInALine) {
  CalibrateByTaps();
  // "&Close": the figures of the calibration in force.
  hui.ClearMessageBoxes();
  hui.QueueDialogScript(DIALOG_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
    h.PressButton(d, IDC_CALIBRATION_CLOSE);
  });
  hui.Command(CMD_CALIBRATE_INFO);
  std::vector<MessageBoxRecord> reports = ReportBoxes();
  ASSERT_EQ(reports.size(), 1u);
  ExpectFiguresOfTheLayout(Lines(reports[0].text));

  // Point 3 moved (pixel and position) onto the line through points 1 and 2, one pixel off.
  const PixelPoint onLine = {1000, 226};  // the line runs through (1000, 225)
  const Geo where = At(onLine.x, onLine.y);
  hui.ClearMessageBoxes();
  hui.QueueDialogScript(DIALOG_CALIBRATION, [=](HeadlessUi& h, DialogHandle d) {
    const CalibrationPointControls& p3 = CALIBRATION_POINT_CONTROLS[2];
    const TypedCoordinate lon = TypedCoordinate::Of(where.longitude);
    const TypedCoordinate lat = TypedCoordinate::Of(where.latitude);
    h.TypeText(d, p3.pixelX, Utf8ToWide(std::to_string(onLine.x)));
    h.TypeText(d, p3.pixelY, Utf8ToWide(std::to_string(onLine.y)));
    h.TypeText(d, p3.longitudeDegrees, lon.degrees);
    h.TypeText(d, p3.longitudeMinutes, lon.minutes);
    h.TypeText(d, p3.latitudeDegrees, lat.degrees);
    h.TypeText(d, p3.latitudeMinutes, lat.minutes);
    h.PressButton(d, IDC_CALIBRATION_OK);
  });
  hui.Command(CMD_CALIBRATE_INFO);
  ASSERT_EQ(g.mapDefinition.calibration.pixelY[2], onLine.y) << "the dialog stored point 3";
  reports = ReportBoxes();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].flags, MB_OK | MB_ICONWARNING);
  const std::vector<std::string> lines = Lines(reports[0].text);
  ASSERT_EQ(lines.size(), 4u);
  int factor = 0;
  ASSERT_EQ(std::sscanf(lines[3].c_str(), IN_A_LINE_WARNING, &factor), 1) << lines[3];
  EXPECT_GT(factor, 100) << "a triangle one pixel high across the picture";
  EXPECT_EQ(lines[2], "Reference points span 0 % of the picture");
}

// A fourth point tapped and its position typed: 10 pixels beside where the layout shows it,
// then exactly there. The residual comes first, then the figures; the mode gives the view
// back and the map answers again.
TEST_F(CalibrationReportTest, CheckCalibrationShowsTheResidualOfATappedPoint) {
  CalibrateByTaps();
  double across = 0, down = 0;
  TrueScale(1150, across, down);
  struct Case {
    double typedX, typedY;  // the picture pixel whose layout position is typed
    double pixels, metres;  // the residual expected
  };
  // Near point 3, so that the walk back from the pixel, which measures its distance with the
  // scale between two reference points, adds well under a pixel of its own.
  const PixelPoint tapped = {900, 1150};
  const Case cases[] = {
      {910, 1150, 10.0, 10.0 * across},
      {900, 1140, 10.0, 10.0 * down},
      {900, 1150, 0.0, 0.0},
  };
  // While a way is drawn, a short tap adds a vertex: not the tap of the check.
  hui.Command(CMD_WAY_START);
  ASSERT_EQ(g.drawingWay.load(), 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typedX + k.typedY);
    const PixelPoint window = ScrollNear(tapped);
    hui.ClearMessageBoxes();
    hui.ClearDrawCalls();
    hui.Command(CMD_CHECK_CALIBRATION);
    ASSERT_EQ(g.checkingCalibration.load(), 1);
    ASSERT_EQ(g.viewBusy.load(), 1) << "the mode holds the view";
    hui.StylusDown(window.x, window.y);
    EXPECT_EQ(g.workerPaused.load(), 0) << "a press in the mode starts no drag";
    hui.StylusMove(window.x, window.y);
    bool markShown = false;
    for (const DrawCall& call : hui.DrawCalls())
      markShown |= call.kind == DrawCall::Kind::DrawText && call.text == u"4.";
    EXPECT_TRUE(markShown) << "the mark follows the stylus";
    AnswerManualDialog(tapped, k.typedX, k.typedY);
    hui.StylusUp(window.x, window.y);
    EXPECT_EQ(g.checkingCalibration.load(), 0);
    EXPECT_EQ(g.viewBusy.load(), 0);
    EXPECT_EQ(g.wayCount.load(), 0) << "the check's tap added a way vertex";

    const std::vector<MessageBoxRecord> reports = ReportBoxes();
    ASSERT_EQ(reports.size(), 1u);
    const std::vector<std::string> lines = Lines(reports[0].text);
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<double> residual = Scan2(lines[0], RESIDUAL_LINE);
    ASSERT_EQ(residual.size(), 2u) << lines[0];
    EXPECT_NEAR(residual[0], k.metres, 1.5 * across) << lines[0];
    EXPECT_NEAR(residual[1], k.pixels, 1.5) << lines[0];
    ExpectFiguresOfTheLayout({lines.begin() + 1, lines.end()});
    ExpectMapAnswers();
  }
  // The calibration itself is untouched by a check.
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[2], POINTS[2].x);
}

TEST_F(CalibrationReportTest, CloseCancelsTheCheckWithTheViewFree) {
  CalibrateByTaps();
  const MapCalibration before = g.mapDefinition.calibration;
  hui.ClearMessageBoxes();
  hui.Command(CMD_CHECK_CALIBRATION);
  ASSERT_EQ(g.checkingCalibration.load(), 1);
  hui.Command(CMD_CHECK_CALIBRATION);  // again while waiting: no second wait for the view
  EXPECT_EQ(g.checkingCalibration.load(), 1);
  hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
    h.TypeText(d, IDC_MANUAL_LON_DEGREES, u"9");
    h.PressButton(d, IDC_MANUAL_CLOSE);
  });
  Tap(50, 60);
  EXPECT_EQ(g.checkingCalibration.load(), 0);
  EXPECT_TRUE(hui.MessageBoxes().empty()) << "nothing to report";
  EXPECT_EQ(std::memcmp(&before, &g.mapDefinition.calibration, sizeof before), 0);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  ExpectMapAnswers();
}

TEST_F(CalibrationReportTest, CheckCalibrationNeedsACalibratedMap) {
  ShowPicture(PICTURE_WIDTH, PICTURE_HEIGHT);
  EXPECT_EQ(hui.MenuEnabled(CMD_CHECK_CALIBRATION), false);
  hui.Command(CMD_CHECK_CALIBRATION);
  EXPECT_EQ(g.checkingCalibration.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
  Tap(50, 60);
  for (int dialog : hui.DialogsOpened()) EXPECT_NE(dialog, DIALOG_MANUAL_CALIBRATION);
  ExpectMapAnswers();
}

}  // namespace
}  // namespace vm
