#include "core/menus.h"

#include "platform/ui.h"
#include "resources/ids.h"
#include "core/state.h"
#include "core/ui_sleep.h"

namespace vm {

namespace {

// Limit of WaitForView in ticks of 100 ms.
constexpr int32_t VIEW_WAIT_TICKS = 80;

constexpr int ZOOM_ITEMS[] = {CMD_ZOOM_25, CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_200, CMD_ZOOM_400};
// The steps beyond 25%, checked as the five are.
constexpr int FARTHER_ZOOM_ITEMS[] = {CMD_ZOOM_12, CMD_ZOOM_6, CMD_ZOOM_3, CMD_ZOOM_1_5,
                                      CMD_ZOOM_0_7};

void Enable(int id, bool enabled) { ui().EnableMenuItem(id, enabled); }
void Check(int id, bool checked) { ui().CheckMenuItem(id, checked); }

}  // namespace

int ZoomItemForScale(float scale) {
  // Percent of picture pixels per window pixel, truncated: 4.0 ("25%") is 400. The product
  // is taken in double precision, so that no float rounding lifts it to the next integer.
  int percent = static_cast<int>(static_cast<double>(scale) * 100.0);
  switch (percent) {
    case 400:
      return CMD_ZOOM_25;
    case 200:
      return CMD_ZOOM_50;
    case 100:
      return CMD_ZOOM_100;
    case 50:
      return CMD_ZOOM_200;
    case 25:
      return CMD_ZOOM_400;
    case 800:
      return CMD_ZOOM_12;
    case 1600:
      return CMD_ZOOM_6;
    case 3200:
      return CMD_ZOOM_3;
    case 6400:
      return CMD_ZOOM_1_5;
    case 12800:
      return CMD_ZOOM_0_7;
    case 1000:
      return 0;
    default:
      return -1;
  }
}

void UpdateMapMenus() {
  if (!HasUi() || !ui().HasMenuBar()) return;

  bool waypointsShown = g.showWaypoints.load() == 1;
  Enable(CMD_WAYPOINTS_SHOW, !waypointsShown);
  Enable(CMD_WAYPOINTS_HIDE, waypointsShown);

  bool calibrated = g.mapCalibrated.load() == 1;
  for (int id : {CMD_WAY_START_NEW, CMD_WAY_START, CMD_WAY_STOP, CMD_WAY_LOAD, CMD_WAY_SAVE,
                 CMD_WAY_UNDO, CMD_WAY_CLEAR, CMD_WAY_INFO}) {
    Enable(id, calibrated);
  }
  // "Tools": an import places what it reads on the map, so it needs the calibration. The
  // export stays enabled: the track grows in the worker without a menu update, and with
  // nothing to export the command says so.
  Enable(CMD_GPX_IMPORT, calibrated);
  // A georeference makes the open picture a calibrated map: it needs a picture.
  Enable(CMD_GEOREF_IMPORT, g.mapLoaded.load() == 1);
  Enable(CMD_CHECK_CALIBRATION, calibrated);
  Enable(CMD_GEOREF_EXPORT, calibrated);

  bool recording = g.recordingTrack.load() == 1;
  Enable(CMD_TRACK_START, !recording);
  Enable(CMD_TRACK_STOP, recording);

  bool trackShown = g.showTrack.load() == 1;
  Enable(CMD_TRACK_VIEW, trackShown);
  Enable(CMD_TRACK_PLAY, trackShown);

  Check(CMD_DIRECTION_ARROW, g.drawDirectionArrow.load() != 0);
  Check(CMD_CENTER_POSITION, g.centreOnPosition.load() != 0);
  Check(CMD_SHOW_POINT, g.showCalibrationPoints.load() == 1);
  Enable(CMD_CLEAR_TARGET, g.targetSet.load() == 1 || g.placingTarget.load() == 1);

  int marked = ZoomItemForScale(g.mapView.scale.load());
  if (marked < 0) return;
  for (int id : ZOOM_ITEMS) Check(id, id == marked);
  for (int id : FARTHER_ZOOM_ITEMS) Check(id, id == marked);
}

void UpdateGpsMenu() {
  if (!HasUi() || !ui().HasMenuBar()) return;
  bool connected = g.gpsConnected.load() == 1;
  for (int id : {CMD_GPS_POINT_1, CMD_GPS_POINT_2, CMD_GPS_POINT_3}) Enable(id, connected);
  Enable(CMD_GPS_SETUP, !connected);
  Enable(CMD_CONNECT, !connected);
  Enable(CMD_DISCONNECT, connected);
  Check(CMD_RECORD_RECEIVER, g.recordingReceiver.load() == 1);
}

int WaitForView() {
  if (g.viewBusy.load() == 0) return 1;
  g.waitTimer.store(0);
  // waitTimer is shared by every waiter, and each one sets it to 0 when it begins: the ticks
  // of this wait are counted from the changes it sees, so that another thread's wait beginning
  // meanwhile (the map check, a playback) does not make this one last longer than 8 seconds.
  int32_t last = 0;
  int32_t counted = 0;
  for (;;) {
    if (g.viewBusy.load() == 0) return 1;
    UiAwareSleep(10);
    const int32_t now = g.waitTimer.load();
    counted += now >= last ? now - last : now;
    last = now;
    if (counted >= VIEW_WAIT_TICKS) return 0;
    // A stopped ticker (the program is shutting down) no longer advances waitTimer: the wait
    // gives up rather than keep its thread, and the join of that thread, waiting for ever.
    if (g.tickerStop.load() == 1) return 0;
  }
}

}  // namespace vm
