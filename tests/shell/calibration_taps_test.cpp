// Calibration by taps and the target by tap, end to end: a picture opened with "New Map
// (BMP)", three points tapped on it at a zoom and a scroll, their positions typed into the
// Manual Calibration dialog or taken from a receiver simulated on a pseudo-terminal (NMEA and
// Garmin), the definition file they write read back byte by byte and through "Load MAP", and
// the map it makes placing positions where an independent layout puts them. Then a target
// tapped on a calibrated map under the running position worker: its next cycle draws the
// status line and the line to the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/records.h"
#include "core/state.h"
#include "core/ui_sleep.h"
#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "geo/pixel_position.h"
#include "tracking/position_worker.h"
#include "gps/serial_link.h"
#include "maps/map_definition.h"
#include "maps/map_picture.h"
#include "overlay/overlays.h"
#include "platform/threads.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "tests/gps/gps_link_fixture.h"
#include "tests/maps/map_test_support.h"
#include "tests/shell/pick_mode_fixture.h"

namespace vm {
namespace {

using test::MAP_HEIGHT;
using test::WINDOW_WIDTH;

// ---- an independent layout of the picture ----

// A geographic position in degrees (north and east positive).
struct Geo {
  double latitude = 0;
  double longitude = 0;
};

// A north-up picture with square pixels of about 7.15 m: longitude grows by LON_STEP per
// pixel to the right, latitude falls by LAT_STEP per pixel downwards. At 50 degrees a degree
// of longitude is 0.643 of a degree of latitude on the ground, hence the ratio of the steps.
struct Layout {
  double longitude0, latitude0;  // position of picture pixel (0, 0)
  static constexpr double LON_STEP = 0.0001;
  static constexpr double LAT_STEP = 0.0000643;

  Geo At(double x, double y) const { return {latitude0 - LAT_STEP * y, longitude0 + LON_STEP * x}; }
};

// West of Greenwich and south of the equator, so that both negative hemispheres are typed.
constexpr Layout SOUTH_WEST{-3.0, -49.9};
// The layout of test::NorthUpCalibration: east of 14 E, south of 50 N.
constexpr Layout NORTH_EAST{14.0, 50.0};

// Picture pixel distance of PositionToPixel's answer for `where` from (x, y).
double PlacementError(const MapCalibration& c, const Geo& where, int32_t x, int32_t y) {
  int32_t gx = 0, gy = 0;
  PositionToPixel(c, static_cast<float>(where.longitude), static_cast<float>(where.latitude), gx,
                  gy);
  return std::hypot(gx - x, gy - y);
}

// The calibration of a definition file's first 48 bytes, decoded here from the little-endian
// fields at their offsets: all three x, all three y, the longitudes, the latitudes.
MapCalibration CalibrationInFile(const std::vector<uint8_t>& bytes) {
  MapCalibration c;
  for (int k = 0; k < 3; ++k) {
    c.pixelX[k] = GetLeS32(&bytes[0 + 4 * k]);
    c.pixelY[k] = GetLeS32(&bytes[12 + 4 * k]);
    c.longitude[k] = GetLeF32(&bytes[24 + 4 * k]);
    c.latitude[k] = GetLeF32(&bytes[36 + 4 * k]);
  }
  return c;
}

// Floats between a and b (0: the same float).
int64_t FloatsApart(float a, float b) {
  int64_t n = 0;
  for (float f = std::min(a, b); f < std::max(a, b) && n < 1000; ++n)
    f = std::nextafter(f, std::max(a, b));
  return n;
}

// ---- typed positions ----

// One coordinate as typed into the Manual Calibration dialog: whole degrees, minutes with five
// decimals and the hemisphere entry (1 is west or south).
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

  // What the typed fields mean: degrees + minutes / 60, negative in the west or south, as a
  // float32.
  float Degrees() const {
    const double d = std::stod(WideToUtf8(degrees)) + std::stod(WideToUtf8(minutes)) / 60.0;
    return static_cast<float>(hemisphere == 1 ? -d : d);
  }
};

struct TypedPosition {
  TypedCoordinate longitude, latitude;
};

// ---- 1. typed positions ----

class ManualCalibrationByTapsTest : public test::PickModeTest {
 protected:
  // The Manual Calibration dialog opens showing the tapped picture pixel and is answered with
  // `typed` and "&Ok".
  void AnswerManualDialog(PixelPoint shown, const TypedPosition& typed) {
    hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [shown, typed](HeadlessUi& h, DialogHandle d) {
      EXPECT_EQ(h.ItemText(d, IDC_MANUAL_X), Utf8ToWide(std::to_string(shown.x)));
      EXPECT_EQ(h.ItemText(d, IDC_MANUAL_Y), Utf8ToWide(std::to_string(shown.y)));
      h.TypeText(d, IDC_MANUAL_LON_DEGREES, typed.longitude.degrees);
      h.TypeText(d, IDC_MANUAL_LON_MINUTES, typed.longitude.minutes);
      ui().ComboSetSelection(d, IDC_MANUAL_LON_HEMISPHERE, typed.longitude.hemisphere);
      h.TypeText(d, IDC_MANUAL_LAT_DEGREES, typed.latitude.degrees);
      h.TypeText(d, IDC_MANUAL_LAT_MINUTES, typed.latitude.minutes);
      ui().ComboSetSelection(d, IDC_MANUAL_LAT_HEMISPHERE, typed.latitude.hemisphere);
      h.PressButton(d, IDC_MANUAL_OK);
    });
  }

  void Tap(int x, int y) {
    hui.StylusDown(x, y);
    hui.StylusMove(x, y);
    hui.StylusUp(x, y);
  }
};

// Three points tapped at 200 % (so that the tap's half pixels are truncated), each at its own
// scroll, with the positions the layout gives typed in; the definition written holds exactly
// the typed positions at the tapped pixels, and the map that "Load MAP" makes of it places a
// fourth position of the layout where the layout says.
TEST_F(ManualCalibrationByTapsTest, ThreeTypedPointsMakeAMapThatPlacesPositionsOfTheLayout) {
  ShowPicture(2000, 1500);
  hui.Command(CMD_ZOOM_200);
  ASSERT_EQ(g.mapView.scale.load(), 0.5f);
  struct Point {
    int command;
    int32_t scrollX, scrollY;
    int tapX, tapY;
    PixelPoint picture;  // trunc(tap * 0.5) + scroll
  } const points[] = {
      {CMD_MANUAL_POINT_1, 100, 40, 15, 25, {107, 52}},
      {CMD_MANUAL_POINT_2, 700, 60, 221, 31, {810, 75}},
      {CMD_MANUAL_POINT_3, 350, 600, 91, 251, {395, 725}},
  };
  std::array<TypedPosition, 3> typed;
  for (int k = 0; k < 3; ++k) {
    const Point& p = points[k];
    SCOPED_TRACE(k + 1);
    ScrollTo(p.scrollX, p.scrollY);
    ASSERT_EQ(g.mapView.scrollX.load(), p.scrollX);
    ASSERT_EQ(g.mapView.scrollY.load(), p.scrollY);
    const Geo where = SOUTH_WEST.At(p.picture.x, p.picture.y);
    typed[k] = {TypedCoordinate::Of(where.longitude), TypedCoordinate::Of(where.latitude)};
    ASSERT_EQ(typed[k].longitude.hemisphere, 1);
    ASSERT_EQ(typed[k].latitude.hemisphere, 1);

    hui.Command(p.command);
    ASSERT_EQ(g.pendingCalibrationPoint.load(), k + 1);
    hui.QueueMessageBoxAnswer(IDOK);
    if (k == 0) hui.QueueSaveFileName(u"\\taps.");
    AnswerManualDialog(p.picture, typed[k]);
    Tap(p.tapX, p.tapY);
    ASSERT_EQ(g.pendingCalibrationPoint.load(), 0);
    EXPECT_EQ(g.viewBusy.load(), 0);
    EXPECT_EQ(g.mapCalibrated.load(), k == 2 ? 1 : 0);
  }
  ASSERT_EQ(hui.FileDialogsAsked().size(), 1u) << "only the first point asks for the file";

  // The file, decoded field by field.
  const std::vector<uint8_t> bytes = store.ReadBytes("taps.map");
  ASSERT_EQ(bytes.size(), MAP_DEFINITION_SIZE);
  const MapCalibration inFile = CalibrationInFile(bytes);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(inFile.pixelX[k], points[k].picture.x);
    EXPECT_EQ(inFile.pixelY[k], points[k].picture.y);
    // The dialog's recipe takes the minutes through float32 arithmetic, which may land on
    // the float next to the one the typed decimal value rounds to.
    EXPECT_LE(FloatsApart(inFile.longitude[k], typed[k].longitude.Degrees()), 1)
        << inFile.longitude[k] << " for " << WideToUtf8(typed[k].longitude.minutes);
    EXPECT_LE(FloatsApart(inFile.latitude[k], typed[k].latitude.Degrees()), 1)
        << inFile.latitude[k] << " for " << WideToUtf8(typed[k].latitude.minutes);
  }
  EXPECT_EQ(GetLeS32(&bytes[448]), 2000);
  EXPECT_EQ(GetLeS32(&bytes[452]), 1500);
  const MapDefinition written = DecodeMapDefinition(bytes.data());
  EXPECT_TRUE(WideEquals(written.mapFilePath, u"\\taps.map"));
  EXPECT_TRUE(WideEquals(written.bitmapPath, u"\\pic.bmp"));

  // "Load MAP" of that file, after another picture had replaced the map.
  TypeInPicker(Put("other.bmp", test::EncodeBmp(test::MakePicture(640, 480, 8))));
  hui.Command(CMD_NEW_MAP);
  ASSERT_EQ(OpenPictureSize(), (PixelSize{640, 480}));
  ASSERT_EQ(g.mapCalibrated.load(), 0);
  TypeInPicker(u"\\taps.map");
  hui.Command(CMD_LOAD_MAP);
  ASSERT_EQ(g.mapLoaded.load(), 1);
  ASSERT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, u"\\pic.bmp"));
  EXPECT_EQ(OpenPictureSize(), (PixelSize{2000, 1500}));
  const MapCalibration& loaded = g.mapDefinition.calibration;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(loaded.pixelX[k], inFile.pixelX[k]);
    EXPECT_EQ(loaded.latitude[k], inFile.latitude[k]);
    EXPECT_EQ(loaded.longitude[k], inFile.longitude[k]);
  }

  // Reference point 2 itself, and positions of the layout inside and beside the triangle.
  EXPECT_LE(PlacementError(loaded, SOUTH_WEST.At(810, 75), 810, 75), 0.0);
  const std::pair<int32_t, int32_t> others[] = {{500, 300}, {420, 500}, {700, 250}, {300, 150}};
  for (const auto& [x, y] : others)
    EXPECT_LE(PlacementError(loaded, SOUTH_WEST.At(x, y), x, y), 2.0) << x << ", " << y;
}

// ---- 2. and 3. a receiver on a pseudo-terminal ----

// The worker on a thread of its own, stopped through workerStop and joined while the test
// thread (the user-interface thread) serves what the worker hands over to it.
class RunningWorker {
 public:
  explicit RunningWorker(HeadlessUi& hui) : hui_(hui) {
    g.workerStop.store(0);
    thread_ = OwnedThread([this] {
      PositionWorkerThread();
      done_.store(true);
    });
  }
  ~RunningWorker() {
    g.workerStop.store(1);
    EXPECT_TRUE(hui_.ServeUntil([this] { return done_.load(); }, 20000));
    thread_.Join();
  }

 private:
  HeadlessUi& hui_;
  std::atomic<bool> done_{false};
  OwnedThread thread_;
};

// The degrees the program makes of the radians a Garmin receiver sends for `degrees`.
float GarminDegrees(double degrees) {
  return static_cast<float>(degrees * std::numbers::pi / 180.0 * 57.29577950560105);
}

class ReceiverTapsTest : public test::GpsLinkTest {
 protected:
  ReceiverTapsTest() {
    ResetPositionWorker();
    g.reservedBottom.store(test::MENU_BAR);
    g.mapView.scale.store(1.0f);
  }
  ~ReceiverTapsTest() override {
    worker.reset();
    if (g.gpsConnected.load() == 1) GpsDisconnect();
    CloseMapPicture();
  }

  void TypeInPicker(const std::u16string& path) {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

  // A 2000 by 1500 picture opened with "New Map (BMP)", at `zoom`, scrolled to (x, y).
  void ShowPicture(int zoom, int32_t scrollX, int32_t scrollY) {
    store.WriteBytes("pic.bmp", test::EncodeBmp(test::MakePicture(2000, 1500, 8)));
    TypeInPicker(u"\\pic.bmp");
    hui.Command(CMD_NEW_MAP);
    ASSERT_EQ(g.mapLoaded.load(), 1);
    hui.Command(zoom);
    ScrollTo(scrollX, scrollY);
  }

  void ScrollTo(int32_t x, int32_t y) {
    g.mapView.scrollX.store(x);
    g.mapView.scrollY.store(y);
    ClampScroll();
    ASSERT_EQ(g.mapView.scrollX.load(), x);
    ASSERT_EQ(g.mapView.scrollY.load(), y);
    ASSERT_EQ(ReadVisibleRows(), 1);
  }

  // A new simulated receiver on COM1: and "Connect" to it.
  void Connect(sim::Options o) {
    UseSettings(0, o.protocol == sim::Protocol::Garmin ? test::GARMIN : test::NMEA,
                o.protocol == sim::Protocol::Garmin ? 3 : 2);
    StartSimulator(std::move(o));
    hui.Command(CMD_CONNECT);
    ASSERT_EQ(g.gpsConnected.load(), 1);
  }

  // "Disconnect" and the receiver switched off.
  void Disconnect() {
    hui.Command(CMD_DISCONNECT);
    ASSERT_EQ(g.gpsConnected.load(), 0);
    sim->Stop();
    sim.reset();
  }

  void Tap(int x, int y) {
    hui.StylusDown(x, y);
    hui.StylusMove(x, y);
    hui.StylusUp(x, y);
  }

  std::optional<MapCalibration> CalibrationWritten(const std::string& name) {
    const std::vector<uint8_t> bytes = store.ReadBytes(name);
    if (bytes.size() != MAP_DEFINITION_SIZE) return std::nullopt;
    return CalibrationInFile(bytes);
  }

  std::unique_ptr<RunningWorker> worker;
};

// An NMEA receiver that sends sentences without a fix: the tap is ignored and the point keeps
// waiting, holding the view; once a sentence with a fix has come, the next tap stores the
// receiver's position at its pixel and writes the definition.
TEST_F(ReceiverTapsTest, NmeaPointIgnoresTheTapWithoutAFixAndStoresTheFixLater) {
  ShowPicture(CMD_ZOOM_50, 300, 200);
  sim::Options o;
  o.protocol = sim::Protocol::Nmea;
  o.invalid = true;  // RMC with status V, as a receiver sends before its first fix
  o.rate = 5.0;
  Connect(o);
  ASSERT_TRUE(hui.ServeUntil([&] { return sim->SentencesSent() >= 6; }, 10000));
  hui.ServeFor(300);  // the parser has seen them
  ASSERT_EQ(g.gpsFix.latitude.load(), NO_FIX) << "a sentence without a fix gave a position";

  hui.Command(CMD_GPS_POINT_2);
  ASSERT_EQ(g.pendingCalibrationPoint.load(), 2);
  ASSERT_EQ(g.calibrationFromGps.load(), 1);
  hui.QueueMessageBoxAnswer(IDOK);
  hui.QueueSaveFileName(u"\\nmea.");
  Tap(30, 45);
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 2) << "the point goes on waiting";
  EXPECT_EQ(g.viewBusy.load(), 1);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[1], 0);
  EXPECT_FALSE(store.Exists("nmea.map"));
  EXPECT_EQ(g.mapCalibrated.load(), 0);

  // A fix at 48 07.038 N, 11 31.000 E arrives among the receiver's own sentences; it is sent
  // until the parser has taken one whole.
  const std::string rmc =
      sim::NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
  for (int tries = 0; tries < 100 && g.gpsFix.latitude.load() == NO_FIX; ++tries) {
    sim->WriteRaw(std::vector<uint8_t>(rmc.begin(), rmc.end()));
    hui.ServeFor(100);
  }
  ASSERT_TRUE(FixNear(48.1173, 11.516667, 1e-5));
  const float latitude = g.gpsFix.latitude.load(), longitude = g.gpsFix.longitude.load();

  hui.QueueMessageBoxAnswer(IDOK);
  Tap(101, 77);  // picture (300 + 202, 200 + 154)
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(hui.FileDialogsAsked().size(), 1u) << "the file was chosen at the first tap";
  const std::optional<MapCalibration> written = CalibrationWritten("nmea.map");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->pixelX[1], 502);
  EXPECT_EQ(written->pixelY[1], 354);
  EXPECT_EQ(written->latitude[1], latitude);
  EXPECT_EQ(written->longitude[1], longitude);
  EXPECT_EQ(written->pixelX[0], 0) << "the other points stay as they were";
  EXPECT_EQ(written->latitude[2], 0.0f);
  EXPECT_EQ(g.mapCalibrated.load(), 0);
  EXPECT_EQ(hui.MessageBoxes().size(), 2u) << "a question at each tap and nothing else";
}

// Three points from a Garmin receiver, each asked for its position at the release; the
// receiver is moved between the points by connecting to one standing elsewhere. Point 3 makes
// the map calibrated, and the calibration places positions of the receiver's layout where the
// layout puts them.
TEST_F(ReceiverTapsTest, GarminPointsFromThreePlacesCalibrateTheMap) {
  ShowPicture(CMD_ZOOM_25, 400, 300);
  ASSERT_EQ(g.mapView.scale.load(), 4.0f);
  struct Point {
    int command;
    int tapX, tapY;
    PixelPoint picture;  // tap * 4 + scroll
  } const points[] = {
      {CMD_GPS_POINT_1, 20, 15, {480, 360}},
      {CMD_GPS_POINT_2, 210, 40, {1240, 460}},
      {CMD_GPS_POINT_3, 100, 230, {800, 1220}},
  };
  for (int k = 0; k < 3; ++k) {
    const Point& p = points[k];
    SCOPED_TRACE(k + 1);
    const Geo where = NORTH_EAST.At(p.picture.x, p.picture.y);
    sim::Options o;
    o.protocol = sim::Protocol::Garmin;
    o.position = {where.latitude, where.longitude};
    Connect(o);
    hui.Command(p.command);
    ASSERT_EQ(g.pendingCalibrationPoint.load(), k + 1);
    ASSERT_EQ(g.calibrationFromGps.load(), 1);
    hui.QueueMessageBoxAnswer(IDOK);
    if (k == 0) hui.QueueSaveFileName(u"\\garmin.");
    const int requests = sim->RequestsSeen();
    Tap(p.tapX, p.tapY);
    EXPECT_GT(sim->RequestsSeen(), requests) << "the release asked the receiver";
    ASSERT_EQ(g.pendingCalibrationPoint.load(), 0);
    const MapCalibration& c = g.mapDefinition.calibration;
    EXPECT_EQ(c.pixelX[k], p.picture.x);
    EXPECT_EQ(c.pixelY[k], p.picture.y);
    EXPECT_EQ(c.latitude[k], GarminDegrees(where.latitude));
    EXPECT_EQ(c.longitude[k], GarminDegrees(where.longitude));
    EXPECT_EQ(g.mapCalibrated.load(), k == 2 ? 1 : 0);
    Disconnect();
  }
  EXPECT_EQ(hui.FileDialogsAsked().size(), 1u);
  const std::optional<MapCalibration> written = CalibrationWritten("garmin.map");
  ASSERT_TRUE(written.has_value());
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(written->pixelX[k], points[k].picture.x);
    EXPECT_EQ(written->pixelY[k], points[k].picture.y);
    EXPECT_EQ(written->latitude[k], g.mapDefinition.calibration.latitude[k]);
    EXPECT_EQ(written->longitude[k], g.mapDefinition.calibration.longitude[k]);
  }
  const std::pair<int32_t, int32_t> others[] = {{850, 700}, {1000, 500}, {700, 1000}};
  for (const auto& [x, y] : others)
    EXPECT_LE(PlacementError(*written, NORTH_EAST.At(x, y), x, y), 2.0) << x << ", " << y;
}

// ---- 3. the target by tap ----

class TargetTapTest : public ReceiverTapsTest {
 protected:
  static constexpr int32_t SCROLL_X = 900;
  static constexpr int32_t SCROLL_Y = 350;

  // "Load MAP" of a calibrated definition of a 2000 by 1500 picture, shown at 100 % scrolled
  // to (SCROLL_X, SCROLL_Y) and kept there.
  void ShowCalibratedMap() {
    store.WriteBytes("area.bmp", test::EncodeBmp(test::MakePicture(2000, 1500, 8)));
    MapDefinition d;
    d.calibration = test::NorthUpCalibration();
    WideCopy(d.mapFilePath, PATH_UNITS, u"\\area.map");
    WideCopy(d.bitmapPath, PATH_UNITS, u"\\area.bmp");
    std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
    EncodeMapDefinition(d, bytes.data());
    store.WriteBytes("area.map", bytes);
    TypeInPicker(u"\\area.map");
    hui.Command(CMD_LOAD_MAP);
    ASSERT_EQ(g.mapCalibrated.load(), 1);
    g.centreOnPosition.store(0);
    g.mapView.scrollX.store(SCROLL_X);
    g.mapView.scrollY.store(SCROLL_Y);
  }

  // The worker kept out (paused) and outside its cycle, so that the window can be read.
  void HoldWorker() {
    g.workerPaused.store(1);
    WaitUntilWorkerIdle();
  }
  void ReleaseWorker() { g.workerPaused.store(0); }

  int CountInMapArea(Colour colour) {
    int n = 0;
    for (int32_t y = 0; y < MAP_HEIGHT; ++y)
      for (int32_t x = 0; x < WINDOW_WIDTH; ++x) n += hui.Pixel(x, y) == colour ? 1 : 0;
    return n;
  }

  // The status box's two black edges: the top one along its width and the right one up its
  // height, at the bottom left of the map area (the picture's palette has no black).
  bool StatusBoxEdgesShown() {
    const int32_t width = g.statusBoxWidth.load(), height = g.statusBoxHeight.load();
    const int32_t top = MAP_HEIGHT - height;
    for (int32_t x = 0; x <= width; ++x)
      if (hui.Pixel(x, top) != 0x000000) return false;
    for (int32_t y = top; y < MAP_HEIGHT; ++y)
      if (hui.Pixel(width, y) != 0x000000) return false;
    return true;
  }

  // A pixel of `colour` within `radius` of window pixel (x, y).
  bool ColourNear(int32_t x, int32_t y, int32_t radius, Colour colour) {
    for (int32_t j = y - radius; j <= y + radius; ++j)
      for (int32_t i = x - radius; i <= x + radius; ++i)
        if (hui.Pixel(i, j) == colour) return true;
    return false;
  }

  // Waits for `flips` changes of the blink phase: the worker has ended that many processed
  // cycles.
  bool WaitForCycles(int flips) {
    int32_t phase = g.blinkPhase.load();
    for (int n = 0; n < flips; ++n) {
      if (!hui.ServeUntil([&] { return g.blinkPhase.load() != phase; }, 10000)) return false;
      phase = g.blinkPhase.load();
    }
    return true;
  }
};

// "Set Target" and a tap while the worker tracks an NMEA receiver: the target is set at the
// tapped pixel, and the worker's next cycle draws the status box and the line from the cross
// to the target, neither of which it drew before.
TEST_F(TargetTapTest, ATappedTargetBringsTheStatusLineAndTheTargetLine) {
  ShowCalibratedMap();
  g.userSettings.unit.store(0);  // metres
  sim::Options o;
  o.protocol = sim::Protocol::Nmea;
  o.position = {49.97, 14.1};  // picture (1000, 467), window (100, 117)
  Connect(o);
  worker = std::make_unique<RunningWorker>(hui);
  ASSERT_TRUE(hui.ServeUntil([&] { return g.currentLatitude.load() != NO_POSITION; }, 15000));
  ASSERT_TRUE(WaitForCycles(2));

  HoldWorker();
  int32_t crossX = 0, crossY = 0;
  PositionToPixel(g.mapDefinition.calibration, g.workerFixLongitude.load(),
                  g.workerFixLatitude.load(), crossX, crossY);
  crossX -= SCROLL_X + 1;  // the cross is centred one pixel up and left of the position
  crossY -= SCROLL_Y + 1;
  ASSERT_TRUE(ColourNear(crossX, crossY, 1, POSITION_INNER_COLOUR) ||
              ColourNear(crossX, crossY, 1, POSITION_INNER_BLINK_COLOUR))
      << "no cross at (" << crossX << ", " << crossY << ")";
  EXPECT_EQ(CountInMapArea(POSITION_TARGET_LINE_COLOUR), 0) << "a target line without a target";
  EXPECT_FALSE(StatusBoxEdgesShown()) << "a status box without a target";
  ReleaseWorker();

  hui.Command(CMD_SET_TARGET);
  ASSERT_EQ(g.placingTarget.load(), 1);
  ASSERT_EQ(g.viewBusy.load(), 1);
  hui.ClearDrawCalls();
  const int tapX = 200, tapY = 40;
  Tap(tapX, tapY);
  ASSERT_EQ(g.targetSet.load(), 1);
  EXPECT_EQ(g.placingTarget.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
  float longitude = 0, latitude = 0;
  PixelToPosition(g.mapDefinition.calibration, longitude, latitude, SCROLL_X + tapX,
                  SCROLL_Y + tapY);
  EXPECT_EQ(g.targetLongitude.load(), longitude);
  EXPECT_EQ(g.targetLatitude.load(), latitude);
  const Geo layout = NORTH_EAST.At(SCROLL_X + tapX, SCROLL_Y + tapY);
  EXPECT_NEAR(latitude, layout.latitude, 2 * Layout::LAT_STEP);
  EXPECT_NEAR(longitude, layout.longitude, 2 * Layout::LON_STEP);
  const int32_t targetX = g.targetPixel.x.load() - SCROLL_X;
  const int32_t targetY = g.targetPixel.y.load() - SCROLL_Y;
  EXPECT_LE(std::abs(targetX - tapX), 1);
  EXPECT_LE(std::abs(targetY - tapY), 1);

  // Two flips of the phase: at least one whole cycle, drawing included, after the tap.
  ASSERT_TRUE(WaitForCycles(2));
  HoldWorker();
  EXPECT_TRUE(StatusBoxEdgesShown());
  // Along the line from the cross to the target, away from both marks.
  const int line = CountInMapArea(POSITION_TARGET_LINE_COLOUR);
  EXPECT_GT(line, 100) << "the line to the target is missing";
  for (double t : {0.3, 0.5, 0.7}) {
    const int32_t x = static_cast<int32_t>(crossX + t * (targetX - crossX));
    const int32_t y = static_cast<int32_t>(crossY + t * (targetY - crossY));
    EXPECT_TRUE(ColourNear(x, y, 2, POSITION_TARGET_LINE_COLOUR)) << x << ", " << y;
  }
  // The target mark under the line's end: its arms to the right and up, away from the line.
  EXPECT_EQ(hui.Pixel(targetX + 6, targetY), TARGET_INNER_COLOUR);
  EXPECT_EQ(hui.Pixel(targetX, targetY - 6), TARGET_INNER_COLOUR);

  // The status text: the speed in km/h and the distance from the worker's fix to the target.
  double distance = 0.0;
  float bearing = 0.0f;
  GeodesicInverse(distance, bearing, g.workerFixLatitude.load(), g.workerFixLongitude.load(),
                  latitude, longitude);
  ASSERT_GT(distance, 500.0);
  ASSERT_LT(distance, 1000.0);
  const int metres = static_cast<int>(static_cast<double>(static_cast<float>(distance)) + 0.5);
  const int kmph = static_cast<int>(o.speed * (1.0 / 0.54) + 0.5);
  char text[40];
  std::snprintf(text, sizeof text, "%3d kmph   %3d m", kmph, metres);
  std::vector<std::u16string> shown;
  for (const DrawCall& call : hui.DrawCalls())
    if (call.kind == DrawCall::Kind::DrawText && call.rect.left == 0 &&
        call.rect.bottom == MAP_HEIGHT)
      shown.push_back(call.text);
  ASSERT_FALSE(shown.empty()) << "no status text drawn";
  EXPECT_EQ(WideToUtf8(shown.back()), text);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  ReleaseWorker();
}

}  // namespace
}  // namespace vm
