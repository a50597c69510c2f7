#include "navdata/track_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/cooperation.h"
#include "core/menus.h"
#include "core/records.h"
#include "core/state.h"
#include "core/text_helpers.h"
#include "core/track_lock.h"
#include "core/ui_sleep.h"
#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "maps/best_map.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "overlay/status_line.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "resources/ids.h"
#include "settings/user_settings.h"

namespace vm {

namespace {

// Ticks of the 100 ms ticker (3 seconds) that the viewers give the position worker to leave
// its cycle before they move the view.
constexpr int32_t WORKER_WAIT_TICKS = 30;

// How long a playback step waits before it tries again when another owner kept the view.
constexpr uint32_t VIEW_RETRY_MS = 10;

// Knots to kilometres and to miles per hour, as the list shows them.
constexpr double KNOTS_TO_KMPH = 1.8518518518518516;
constexpr double KNOTS_TO_MPH = 1.1494252873563218;

// Texts are fixed buffers of 100 units.
constexpr size_t TEXT_UNITS = 100;

constexpr WChar NO_TARGET[] = u"No Target";
constexpr WChar MAP_ERROR_TEXT[] = u"Loading map error!!!";
constexpr WChar MAP_ERROR_CAPTION[] = u"Map error";

// A double truncated toward zero into 32 bits, saturated at the ends (NaN gives 0).
int32_t TruncateDouble(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The speed column: knots converted to the unit, rounded half up (knots truncated), and kept
// as a 16-bit value.
int16_t SpeedFigure(float knots, int32_t unit) {
  const double speed = static_cast<double>(knots);
  int32_t figure = 0;
  if (unit == 0)
    figure = TruncateDouble(speed * KNOTS_TO_KMPH + 0.5);
  else if (unit == 1)
    figure = TruncateDouble(speed * KNOTS_TO_MPH + 0.5);
  else
    figure = TruncateDouble(speed);
  return static_cast<int16_t>(figure);  // modulo 2^16, as the 16-bit field holds it
}

// A point of the track, copied under the track lock: false when the index is outside the
// committed points or the array (a track cleared or replaced meanwhile).
bool TrackPointAt(int32_t index, TrackPoint& point) {
  auto lock = LockTrackArrays();
  if (index < 0 || index >= g.trackCount.load() ||
      static_cast<size_t>(index) >= g.trackPoints.size())
    return false;
  point = g.trackPoints[static_cast<size_t>(index)];
  return true;
}

// The committed points, copied under the track lock, so that the list can be filled without
// holding it.
std::vector<TrackPoint> CopyTrack() {
  auto lock = LockTrackArrays();
  const size_t count =
      std::min(static_cast<size_t>(std::max(g.trackCount.load(), 0)), g.trackPoints.size());
  return std::vector<TrackPoint>(g.trackPoints.begin(),
                                 g.trackPoints.begin() + static_cast<std::ptrdiff_t>(count));
}

int32_t ToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Puts picture pixel (x, y) in the middle of the view (half of the view bitmap's width and
// height to its left and above it), then keeps the view inside the picture.
void CentreScrollOn(int32_t x, int32_t y) {
  const PixelSize view = ViewBitmapSize();
  g.mapView.scrollX.store(ToInt32(static_cast<int64_t>(x) - view.width / 2));
  g.mapView.scrollY.store(ToInt32(static_cast<int64_t>(y) - view.height / 2));
  ClampScroll();
}

// The position's pixel on the current map (the caller holds the view).
void PixelOf(float longitude, float latitude, int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  PositionToPixel(g.mapDefinition.calibration, longitude, latitude, x, y);
}

// Gives the position worker up to 3 seconds of workerWaitTimer to leave its cycle, polling
// every 10 ms. True when it left (or was not in one). A ticker that has stopped counts no
// ticks: the wait then gives up instead of lasting for ever.
bool WaitForWorkerToLeave() {
  g.workerWaitTimer.store(0);
  while (g.workerBusy.load() == 1) {
    if (g.workerWaitTimer.load() >= WORKER_WAIT_TICKS || g.tickerStop.load() == 1) return false;
    UiAwareSleep(10);
  }
  return true;
}

uint32_t PlaybackPause() {
  const int32_t last = static_cast<int32_t>(std::size(PLAY_SPEED_MS)) - 1;
  return static_cast<uint32_t>(PLAY_SPEED_MS[std::clamp(g.userSettings.playSpeed.load(), 0, last)]);
}

// ---- the Track dialog ----

void FillTrackList(DialogHandle dialog) {
  BeginWaitCursor();
  const std::vector<TrackPoint> points = CopyTrack();
  std::vector<std::u16string> lines;
  lines.reserve(points.size());
  float total = 0.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0) {
      double metres = 0.0;
      float bearing = 0.0f;
      GeodesicInverse(metres, bearing, points[i].latitude, points[i].longitude,
                      points[i - 1].latitude, points[i - 1].longitude);
      total += static_cast<float>(metres);
    }
    WChar line[TRACK_LINE_UNITS];
    FormatTrackLine(line, points[i], total);
    lines.emplace_back(line);
  }
  ui().ListSetItems(dialog, IDC_TRACK_LIST, std::move(lines));
  EndWaitCursor();
}

// "&Show": the chosen point in the middle of the map, on the best map first when the box is
// ticked. Nothing selected, or a best-map switch that fails, leaves the dialog open.
void ShowChosenPoint(DialogHandle dialog) {
  const int32_t index = ui().ListGetSelection(dialog, IDC_TRACK_LIST);
  if (index < 0) return;
  TrackPoint point;
  if (!TrackPointAt(index, point)) return;
  {
    // The switch and the move to the point are one change of the view.
    const ViewHold view = TakeViewForCommand();
    if (!view) return;
    if (ui().GetCheck(dialog, IDC_TRACK_BEST_MAP) &&
        SwitchToBestMap(view, point.longitude, point.latitude) == 0)
      return;
    BeginWaitCursor();
    int32_t x = 0, y = 0;
    PixelOf(point.longitude, point.latitude, x, y);
    g.highlightedTrackPoint.store(index);
    g.centreOnPosition.store(0);
    CentreScrollOn(x, y);
    ReadVisibleRows();
    RenderMapView();
  }
  UpdateMapMenus();
  EndWaitCursor();
  ui().EndDialog(dialog, IDOK);
}

bool TrackDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Init) {
    ui().SetCheck(dialog, IDC_TRACK_BEST_MAP, false);
    FillTrackList(dialog);
    return true;
  }
  switch (commandId) {
    case IDC_TRACK_SHOW:
      ShowChosenPoint(dialog);
      return true;
    case IDCANCEL:
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

// ---- the Positions dialog ----

bool PositionsDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Init) {
    if (g.targetSet.load() == 1) {
      WChar text[TEXT_UNITS];
      DegreeMinuteText(text, g.targetLongitude.load(), CoordinateKind::Longitude);
      ui().SetItemText(dialog, IDC_POSITIONS_TARGET_LONGITUDE, text);
      DegreeMinuteText(text, g.targetLatitude.load(), CoordinateKind::Latitude);
      ui().SetItemText(dialog, IDC_POSITIONS_TARGET_LATITUDE, text);
    } else {
      ui().SetItemText(dialog, IDC_POSITIONS_TARGET_LONGITUDE, NO_TARGET);
      ui().SetItemText(dialog, IDC_POSITIONS_TARGET_LATITUDE, NO_TARGET);
    }
    // From here on the position worker writes the live position into the dialog.
    g.positionsDialog.store(dialog);
    g.positionsDialogOpen.store(1);
    return true;
  }
  if (commandId == IDCANCEL) {
    // The worker stops writing before the window goes away.
    g.positionsDialogOpen.store(0);
    g.positionsDialog.store(0);
    ui().EndDialog(dialog, IDCANCEL);
    return true;
  }
  return false;
}

// Writes into a track line as printf's "%W.Pd" and plain text would, cut to the line.
struct LineWriter {
  WChar (&line)[TRACK_LINE_UNITS];
  size_t at = 0;

  LineWriter& Put(WChar unit) {
    if (at + 1 < TRACK_LINE_UNITS) line[at++] = unit;
    return *this;
  }
  LineWriter& Text(const char* text) {
    for (; *text != 0; ++text) Put(static_cast<WChar>(*text));
    return *this;
  }
  // At least `precision` digits (zeros in front), a minus sign before them when negative,
  // and spaces in front up to `width` units.
  LineWriter& Int(int64_t value, size_t width, size_t precision) {
    char digits[24];
    size_t n = 0;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (n < precision) digits[n++] = '0';
    if (value < 0) digits[n++] = '-';
    for (size_t pad = n; pad < width; ++pad) Put(u' ');
    while (n > 0) Put(static_cast<WChar>(digits[--n]));
    return *this;
  }
  void End() { line[at] = 0; }
};

}  // namespace

void FormatTrackLine(WChar (&line)[TRACK_LINE_UNITS], const TrackPoint& point, float metres) {
  // A unit outside 0..2 (a damaged settings file) counts as the nearest one, as the distance
  // conversion does.
  const int32_t unit = std::clamp(g.userSettings.unit.load(), 0, 2);
  float d = metres;
  ConvertDistance(&d);
  const WholeAndTenth distance = ThousandthsToWholeAndTenth(d);
  const int speed = SpeedFigure(point.speed, unit);

  // "%2.2d-%2.2d-%2.2d  %2.2d:%2.2d:%2.2d %3d kmph %d.%d km" (mph and mil., knt and n.mil.),
  // written without printf: a day's track has 86,400 lines to write at once.
  static constexpr const char* SPEED_UNITS[3] = {" kmph ", " mph ", " knt "};
  static constexpr const char* DISTANCE_UNITS[3] = {" km", " mil.", " n.mil."};
  LineWriter out{line};
  out.Int(point.month, 2, 2).Text("-").Int(point.day, 2, 2).Text("-").Int(point.year, 2, 2);
  out.Text("  ").Int(point.hour, 2, 2).Text(":").Int(point.minute, 2, 2).Text(":");
  out.Int(point.second, 2, 2).Text(" ").Int(speed, 3, 1).Text(SPEED_UNITS[unit]);
  out.Int(distance.whole, 0, 1).Text(".").Int(distance.tenth, 0, 1).Text(DISTANCE_UNITS[unit]);
  out.End();
}

void ShowTrackDialog() {
  if (g.trackCount.load() == 0) return;
  ui().DialogBox(DIALOG_TRACK, TrackDialogProc);
}

namespace {

// How the track moves at point j, for the best-map switch's look-ahead: the course from the
// point before, the speed recorded at the point. Standing at the first point.
Motion PlaybackMotion(int32_t j, const TrackPoint& point) {
  TrackPoint before;
  if (j == 0 || !TrackPointAt(j - 1, before)) return {};
  double distance = 0.0;
  Motion motion;
  GeodesicInverse(distance, motion.course, before.latitude, before.longitude, point.latitude,
                  point.longitude);
  if (distance > 0.0) motion.metresPerSecond = point.speed * (1852.0f / 3600.0f);
  return motion;
}

}  // namespace

int PlayTrackThread() {
  if (!WaitForWorkerToLeave()) g.commandsEnabled.store(1);  // the playback is given up
  g.playbackIdle.store(0);
  int32_t j = 0;
  while (g.commandsEnabled.load() == 0) {
    // A tap re-enables the commands while this step runs: "Clear" or "Load" may then have
    // freed or replaced the track under it. A point that is gone ends the playback.
    TrackPoint point;
    if (!TrackPointAt(j, point)) {
      g.commandsEnabled.store(1);
      break;
    }
    const bool bestMap = g.userSettings.checkBestMap.load() != 0;
    // The switch, the move to the point and its render are one change of the view.
    ViewHold view = TakeView(ViewOwner::Playback);
    if (!view && !bestMap && MapPictureOpen()) {
      // Another owner kept the view: the same point again once it may be free.
      Sleep(VIEW_RETRY_MS);
      continue;
    }
    if (!view || (bestMap && SwitchToBestMapMoving(view, point.longitude, point.latitude,
                                                   PlaybackMotion(j, point)) == 0)) {
      view.GiveBack();
      if (bestMap && HasUi())
        ui().MessageBox(MAP_ERROR_TEXT, MAP_ERROR_CAPTION, MB_OK | MB_ICONERROR);
      g.commandsEnabled.store(1);
      break;
    }
    int32_t x = 0, y = 0;
    PixelOf(point.longitude, point.latitude, x, y);
    g.centreOnPosition.store(0);
    g.highlightedTrackPoint.store(j);
    CentreScrollOn(x, y);
    if (ReadVisibleRows() == 0) {
      // Without a picture there is nothing to show, and trying again would never succeed.
      g.commandsEnabled.store(1);
      break;
    }
    RenderMapView();
    view.GiveBack();
    UpdateMapMenus();
    if (j + 1 >= g.trackCount.load()) g.commandsEnabled.store(1);  // the last point is shown
    Sleep(PlaybackPause());
    ++j;
  }
  g.playbackIdle.store(1);
  return 1;
}

void CentreMapOn(float latitude, float longitude) {
  {
    const ViewHold view = TakeViewForCommand();
    if (!view) return;
    if (g.userSettings.checkBestMap.load() == 1 && SwitchToBestMap(view, longitude, latitude) == 0)
      return;
    BeginWaitCursor();
    int32_t x = 0, y = 0;
    PixelOf(longitude, latitude, x, y);
    g.centreOnPosition.store(0);
    CentreScrollOn(x, y);
    ReadVisibleRows();
    RenderMapView();
  }
  UpdateMapMenus();
  EndWaitCursor();
}

void ShowPositionsDialog() { ui().DialogBox(DIALOG_POSITIONS, PositionsDialogProc); }

}  // namespace vm
