#include "shell/commands.h"

#include "core/file_pickers.h"
#include "core/menus.h"
#include "core/state.h"
#include "core/ui_sleep.h"
#include "gps/gps_setup_dialog.h"
#include "gps/serial_link.h"
#include "maps/calibration_dialogs.h"
#include "maps/map_catalogue.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "navdata/track_store.h"
#include "platform/ui.h"
#include "resources/ids.h"
#include "settings/setup_dialog.h"

namespace vm {

namespace {

// 0 becomes 1, anything else 0.
void Flip(Flag& flag) { flag.store(flag.load() == 0 ? 1 : 0); }

// A calibration point placed by the next tap: from the receiver or typed in afterwards.
// The mode holds the view lock until the release that ends it (shell/stylus.cpp).
void StartCalibrationPoint(int point, int fromGps) {
  if (g.mapLoaded.load() != 1 || !TakeViewWhenFree()) return;
  PrepareMapDefinition();
  g.pendingCalibrationPoint.store(point);
  g.calibrationFromGps.store(fromGps);
}

// Picture pixels per window pixel of a zoom item: "25%" shows 4 picture pixels in one.
float ZoomScale(int id) {
  switch (id) {
    case CMD_ZOOM_25:
      return 4.0f;
    case CMD_ZOOM_50:
      return 2.0f;
    case CMD_ZOOM_200:
      return 0.5f;
    case CMD_ZOOM_400:
      return 0.25f;
    default:
      return 1.0f;
  }
}

bool AboutDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Command && commandId == IDCANCEL) {
    ui().EndDialog(dialog, IDCANCEL);
    return true;
  }
  return event == DialogEvent::Init;
}

}  // namespace

void ShowAboutDialog() { ui().DialogBox(DIALOG_ABOUT, AboutDialogProc); }

bool HandleCommand(int id) {
  // While a track playback runs the menu is dead.
  if (g.commandsEnabled.load() == 0) return true;

  switch (id) {
    // ---- Prog ----
    case CMD_EXIT:
      if (g.mapLoaded.load() == 1) CloseMapPicture();
      g.workerStop.store(1);
      ui().DestroyMainWindow();
      if (MapPictureOpen()) CloseMapPicture();
      return true;
    case CMD_LIST_OF_MAPS:
      ShowListOfMapsDialog();
      return true;
    case CMD_LOAD_MAP:
      if (WaitForView() == 0) return true;
      PickFileToOpen(u"Map file\0*.map\0");
      OpenMapDefinition(MapRequest::User);
      return true;
    case CMD_NEW_MAP:
      OpenNewPicture();
      return true;
    case CMD_OPTIONS:
      ShowSetupDialog();
      return true;

    // ---- Zoom ----
    case CMD_ZOOM_25:
    case CMD_ZOOM_50:
    case CMD_ZOOM_100:
    case CMD_ZOOM_200:
    case CMD_ZOOM_400:
      if (g.mapLoaded.load() != 1 || WaitForView() == 0) return true;
      {
        const float old = g.mapView.scale.load();
        g.mapView.scale.store(ZoomScale(id));
        UpdateMapMenus();
        ReloadAtScale(old, g.currentBitmapPath);
      }
      return true;

    // ---- Map: calibration ----
    case CMD_CALIBRATE_INFO:
      CalibrateInfoCommand();
      return true;
    case CMD_MANUAL_POINT_1:
      StartCalibrationPoint(1, 0);
      return true;
    case CMD_MANUAL_POINT_2:
      StartCalibrationPoint(2, 0);
      return true;
    case CMD_MANUAL_POINT_3:
      StartCalibrationPoint(3, 0);
      return true;
    case CMD_GPS_POINT_1:
    case CMD_GPS_POINT_2:
    case CMD_GPS_POINT_3:
      if (g.gpsConnected.load() == 1) {
        StartCalibrationPoint(id == CMD_GPS_POINT_1 ? 1 : id == CMD_GPS_POINT_2 ? 2 : 3, 1);
      }
      return true;
    case CMD_SHOW_POINT:
      ShowPointCommand();
      return true;

    // ---- Map: position and target ----
    case CMD_CENTER_POSITION:
      Flip(g.centreOnPosition);
      UpdateMapMenus();
      return true;
    case CMD_SET_TARGET:
      if (g.mapCalibrated.load() == 1) {
        // A busy view drops the command, refresh included. The mode holds the lock until
        // the release that places the target, or "Clear Target".
        if (!TakeViewWhenFree()) return true;
        g.placingTarget.store(1);
        g.targetSet.store(0);
      }
      UpdateMapMenus();
      return true;
    case CMD_CLEAR_TARGET:
      if (g.targetSet.load() == 1 || g.placingTarget.load() == 1) {
        // Only the target placement's own lock is given back: a set target cleared during
        // another mode (a calibration point) leaves that mode its lock.
        if (g.placingTarget.exchange(0) == 1) g.viewBusy.store(0);
        g.targetSet.store(0);
      }
      UpdateMapMenus();
      return true;
    case CMD_DIRECTION_ARROW:
      if (g.mapCalibrated.load() == 1) Flip(g.drawDirectionArrow);
      UpdateMapMenus();
      return true;

    // ---- Map: track ----
    case CMD_TRACK_START:
      // The flags first, then the memory.
      g.showTrack.store(1);
      g.recordingTrack.store(1);
      g.trackPointPending.store(0);
      RebuildTrackPixels();
      UpdateMapMenus();
      return true;
    case CMD_TRACK_STOP:
      g.recordingTrack.store(0);
      g.trackPointPending.store(0);
      UpdateMapMenus();
      return true;
    case CMD_TRACK_SAVE:
      SaveTrack();
      UpdateMapMenus();
      return true;
    case CMD_TRACK_LOAD:
      // The worker stops extending the track before it is replaced.
      g.trackPointPending.store(0);
      g.recordingTrack.store(0);
      g.showTrack.store(1);
      LoadTrack();
      UpdateMapMenus();
      return true;
    case CMD_TRACK_CLEAR:
      // Nothing lets the worker into the track any more; once it is outside its cycle the
      // track is released.
      g.showTrack.store(0);
      g.recordingTrack.store(0);
      g.trackPointPending.store(0);
      WaitUntilWorkerIdle();
      FreeTrack();
      UpdateMapMenus();
      return true;
    case CMD_TRACK_PLAY:
    case CMD_TRACK_VIEW:
    case CMD_ACTUAL_POSITIONS:
      // TODO(navdata): the track playback, the Track dialog (138), the Positions dialog (139).
      return true;

    // ---- Map: planned way ----
    case CMD_WAY_START:
      g.showWay.store(1);
      g.drawingWay.store(1);
      UpdateMapMenus();
      return true;
    case CMD_WAY_STOP:
      g.showWay.store(1);
      g.drawingWay.store(0);
      UpdateMapMenus();
      return true;
    case CMD_WAY_START_NEW:
      // TODO(navdata): g.showWay = 1; g.drawingWay = 1; g.wayCount = 0; RebuildTrackPixels();
      //   UpdateMapMenus();
      return true;
    case CMD_WAY_SAVE:
    case CMD_WAY_LOAD:
    case CMD_WAY_UNDO:
    case CMD_WAY_CLEAR:
    case CMD_WAY_INFO:
      // TODO(navdata): SaveWay, LoadWay, the undo of the last vertex, the clear with
      //   RebuildTrackPixels and DrawWay, the way information box.
      return true;

    // ---- Map: waypoints ----
    case CMD_WAYPOINTS_SHOW:
      if (g.mapCalibrated.load() == 1) g.showWaypoints.store(1);
      UpdateMapMenus();
      return true;
    case CMD_WAYPOINTS_HIDE:
      if (g.mapCalibrated.load() == 1) g.showWaypoints.store(0);
      UpdateMapMenus();
      return true;
    case CMD_WAYPOINT_CREATE:
    case CMD_WAYPOINT_DELETE:
    case CMD_WAYPOINT_SET_TARGET:
    case CMD_WAYPOINT_LOCATE:
      // TODO(navdata): the waypoint placement mode and the Waypoints list commands (141).
      return true;

    // ---- GPS ----
    case CMD_CONNECT:
      if (g.gpsConnected.load() == 0) GpsConnect();
      UpdateGpsMenu();
      return true;
    case CMD_DISCONNECT:
      if (g.gpsConnected.load() == 1) GpsDisconnect();
      UpdateGpsMenu();
      return true;
    case CMD_GPS_SETUP:
      // The settings never change under an open connection.
      if (g.gpsConnected.load() == 0) ShowGpsSetupDialog();
      return true;

    // ---- Info ----
    case CMD_ABOUT:
      ShowAboutDialog();
      return true;

    default:
      return false;
  }
}

}  // namespace vm
