#include "shell/commands.h"

#include <string>

#include "core/cooperation.h"
#include "core/menus.h"
#include "core/nav_locks.h"
#include "core/state.h"
#include "core/ui_sleep.h"
#include "gps/gps_setup_dialog.h"
#include "gps/receiver_log.h"
#include "gps/serial_link.h"
#include "import/georef_export.h"
#include "import/picture_import_command.h"
#include "maps/calibration_dialogs.h"
#include "maps/calibration_report.h"
#include "maps/georef_import.h"
#include "maps/map_catalogue.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "maps/overview.h"
#include "navdata/gpx.h"
#include "navdata/track_store.h"
#include "navdata/track_view.h"
#include "navdata/unsaved_data.h"
#include "navdata/way_store.h"
#include "navdata/waypoint_store.h"
#include "overlay/overlays.h"
#include "platform/ui.h"
#include "resources/ids.h"
#include "settings/setup_dialog.h"
#include "shell/help.h"
#include "shell/session.h"
#include "shell/shell_thread.h"
#include "shell/stylus.h"

namespace vm {

namespace {

// 0 becomes 1, anything else 0.
void Flip(Flag& flag) { flag.store(flag.load() == 0 ? 1 : 0); }

// A calibration point placed by the next tap: from the receiver or typed in afterwards.
// The mode holds the view until the release that ends it (shell/stylus.cpp).
void StartCalibrationPoint(int point, int fromGps) {
  if (g.mapLoaded.load() != 1 || !BeginPickMode()) return;
  PrepareMapDefinition(PickModeView());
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

// The thread of a track playback: joined by the next "Play" (once the previous playback has
// left its loop) and at the end of the program.
ShellThread& PlaybackThread() {
  static ShellThread thread;
  return thread;
}

// The map shown afresh after a command that changes what its overlays show (a way or track
// loaded, cleared or cut back, the waypoints shown or hidden), so that the change is seen at
// once and not only at the position worker's next redraw, which never comes while no receiver
// is connected. A pick mode's view is rendered under its hold; nothing while another owner
// keeps the view: its own render follows.
void RefreshMapView() {
  if (g.mapLoaded.load() == 1) RenderMapView();
}

// The Waypoints list for a command on one waypoint: its index, or -1 when none was chosen.
// A command that places something on the map, chosen without a calibrated map: nothing
// happens, and a box says why. `what` ends the sentence ("set the target").
void SayNoCalibratedMap(const std::u16string& what, const WChar* caption) {
  const std::u16string text = g.mapLoaded.load() != 1
                                  ? u"No map is open: load a calibrated map to " + what + u"."
                                  : u"This map is not calibrated: calibrate it to " + what + u".";
  ui().MessageBox(text.c_str(), caption, MB_OK | MB_ICONINFORMATION);
}

int32_t ChooseWaypoint() {
  g.selectedWaypoint.store(-1);
  ShowWaypointsListDialog();
  return g.selectedWaypoint.load();
}

// The chosen waypoint's stored pixel and position, when it still exists.
bool WaypointAt(int32_t index, Waypoint& waypoint) {
  auto lock = LockWaypointArray();
  if (index < 0 || index >= g.waypointCount.load() ||
      static_cast<size_t>(index) >= g.waypoints.size())
    return false;
  waypoint = g.waypoints[static_cast<size_t>(index)];
  return true;
}

// "Set as Target": the waypoint's pixel turned into a position on the current map and back
// into a pixel; a target placement waiting for its tap ends with it.
void TargetWaypoint(const Waypoint& waypoint) {
  StoreTargetAt({waypoint.x, waypoint.y});
  // Only the target placement is ended, as "Clear Target" does: another mode goes on.
  if (g.placingTarget.load() == 1) EndPickMode();
  g.targetSet.store(1);
}

// One question before a waypoint goes for good.
bool ConfirmWaypointDelete(int32_t index) {
  Waypoint waypoint;
  if (!WaypointAt(index, waypoint)) return false;
  const std::u16string text = u"Delete the waypoint \"" + std::u16string(waypoint.name) + u"\"?";
  return ui().MessageBox(text.c_str(), u"Delete", MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

bool AboutDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Command && commandId == IDCANCEL) {
    ui().EndDialog(dialog, IDCANCEL);
    return true;
  }
  return event == DialogEvent::Init;
}

}  // namespace

void EndPlayback() {
  g.commandsEnabled.store(1);
  // The playback leaves its loop after the point it shows; each step is short (its pause,
  // the wait for the worker, a map switch whose wait for the view gives up on its own).
  while (g.playbackIdle.load() == 0) UiAwareSleep(10);
  PlaybackThread().Join();
}

bool ConfirmUnsavedDataLoss() { return ConfirmTrackLoss() && ConfirmWayLoss(); }

void ShowAboutDialog() { ui().DialogBox(DIALOG_ABOUT, AboutDialogProc); }

bool HandleCommand(int id) {
  // While a track playback runs the menu is dead.
  if (g.commandsEnabled.load() == 0) return true;

  switch (id) {
    // ---- Prog ----
    case CMD_EXIT:
      // A recorded track or a drawn way that no file holds is saved first, or kept on Cancel.
      if (!ConfirmUnsavedDataLoss()) return true;
      // No automatic map switch opens a picture again behind the closing one.
      g.mapCheckStop.store(1);
      SaveSessionAtExit();  // before the map closes
      if (g.mapLoaded.load() == 1) CloseMapPicture();
      g.workerStop.store(1);
      ui().DestroyMainWindow();
      if (MapPictureOpen()) CloseMapPicture();
      return true;
    case CMD_LIST_OF_MAPS:
      ShowListOfMapsDialog();
      return true;
    case CMD_LOAD_MAP:
      LoadMapCommand();
      return true;
    case CMD_NEW_MAP:
      NewMapCommand();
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
      ZoomCommand(ZoomScale(id));
      return true;
    case CMD_ZOOM_12:
    case CMD_ZOOM_6:
    case CMD_ZOOM_3:
    case CMD_ZOOM_1_5:
    case CMD_ZOOM_0_7:
      ZoomToScale(static_cast<float>(8 << (id - CMD_ZOOM_12)));
      return true;
    case CMD_WHOLE_MAP:
      WholeMapCommand();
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
        // A view that stays with another owner drops the command, refresh included. The mode
        // holds the view until the release that places the target, or "Clear Target".
        if (!BeginPickMode()) return true;
        g.placingTarget.store(1);
        g.targetSet.store(0);
      } else {
        SayNoCalibratedMap(u"set the target", u"Set Target");
      }
      UpdateMapMenus();
      return true;
    case CMD_CLEAR_TARGET:
      if (g.targetSet.load() == 1 || g.placingTarget.load() == 1) {
        // Only the target placement is ended: a set target cleared during another mode (a
        // calibration point) leaves that mode waiting.
        if (g.placingTarget.load() == 1) EndPickMode();
        g.targetSet.store(0);
        RefreshMapView();
      }
      UpdateMapMenus();
      return true;
    case CMD_DIRECTION_ARROW:
      if (g.mapCalibrated.load() == 1) Flip(g.drawDirectionArrow);
      UpdateMapMenus();
      return true;

    // ---- Map: track ----
    case CMD_TRACK_START: {
      // The flags first, then the memory.
      g.showTrack.store(1);
      g.recordingTrack.store(1);
      g.trackPointPending.store(0);
      const MapKeptStill still;
      RebuildTrackPixels();
      UpdateMapMenus();
      return true;
    }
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
      if (!ConfirmTrackLoss()) return true;
      // The worker stops extending the track before it is replaced.
      g.trackPointPending.store(0);
      g.recordingTrack.store(0);
      g.showTrack.store(1);
      {
        // The track's pixels come from the calibration of the map shown.
        const MapKeptStill still;
        LoadTrack();
      }
      RefreshMapView();
      UpdateMapMenus();
      return true;
    case CMD_TRACK_CLEAR:
      if (!ConfirmTrackLoss()) return true;
      // Nothing lets the worker into the track any more; once it is outside its cycle the
      // track is released.
      g.showTrack.store(0);
      g.recordingTrack.store(0);
      g.trackPointPending.store(0);
      {
        const WorkerKeptOut workerOut;
        FreeTrack();
      }
      RefreshMapView();
      UpdateMapMenus();
      return true;
    case CMD_TRACK_PLAY:
      if (g.trackCount.load() != 0) {
        // A playback a tap has ended may still be inside its pause or its step: it leaves its
        // loop and is joined first, or the dead menu below would let it play on (and the
        // join in Start wait for the rest of its track).
        EndPlayback();
        // A pick mode would keep every step of the playback from the view.
        EndPickMode();
        RefreshMapView();
        // The menu goes dead and the worker idle until the playback ends or a tap ends it.
        g.commandsEnabled.store(0);
        PlaybackThread().Start(PlayTrackThread);
      }
      return true;
    case CMD_TRACK_VIEW:
      if (g.trackCount.load() != 0) ShowTrackDialog();
      return true;
    case CMD_ACTUAL_POSITIONS:
      ShowPositionsDialog();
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
      if (!ConfirmWayLoss()) return true;
      g.showWay.store(1);
      g.drawingWay.store(1);
      ReplaceWayVertices({});
      {
        const MapKeptStill still;
        RebuildTrackPixels();
      }
      RefreshMapView();
      UpdateMapMenus();
      return true;
    case CMD_WAY_SAVE:
      SaveWay();
      UpdateMapMenus();
      return true;
    case CMD_WAY_LOAD:
      if (!ConfirmWayLoss()) return true;
      g.showWay.store(1);
      {
        const MapKeptStill still;
        LoadWay();
      }
      RefreshMapView();
      UpdateMapMenus();
      return true;
    case CMD_WAY_UNDO:
      // An empty way: nothing, not even a refresh.
      if (g.wayCount.load() != 0 && UndoWayVertex()) {
        RefreshMapView();
        UpdateMapMenus();
      }
      return true;
    case CMD_WAY_CLEAR:
      if (!ConfirmWayLoss()) return true;
      g.showWay.store(0);
      g.drawingWay.store(0);
      ReplaceWayVertices({});
      {
        const MapKeptStill still;
        RebuildTrackPixels();
      }
      UpdateMapMenus();
      RefreshMapView();
      return true;
    case CMD_WAY_INFO:
      ShowWayInfo();
      UpdateMapMenus();
      return true;

    // ---- Map: waypoints ----
    case CMD_WAYPOINTS_SHOW:
      if (g.mapCalibrated.load() == 1) g.showWaypoints.store(1);
      RefreshMapView();
      UpdateMapMenus();
      return true;
    case CMD_WAYPOINTS_HIDE:
      if (g.mapCalibrated.load() == 1) g.showWaypoints.store(0);
      RefreshMapView();
      UpdateMapMenus();
      return true;
    case CMD_WAYPOINT_CREATE:
      if (g.mapCalibrated.load() == 1) {
        // A view that stays with another owner drops the command, refresh included. The mode
        // holds the view until the release that places the waypoint.
        if (!BeginPickMode()) return true;
        g.placingWaypoint.store(1);
      } else {
        SayNoCalibratedMap(u"create a waypoint", u"Create");
      }
      UpdateMapMenus();
      return true;
    case CMD_WAYPOINT_DELETE:
      if (g.mapCalibrated.load() == 1) {
        const int32_t chosen = ChooseWaypoint();
        if (chosen != -1 && ConfirmWaypointDelete(chosen)) DeleteWaypoint(chosen);
      }
      UpdateMapMenus();
      return true;
    case CMD_WAYPOINT_SET_TARGET:
      if (g.mapCalibrated.load() == 1) {
        Waypoint waypoint;
        if (WaypointAt(ChooseWaypoint(), waypoint)) {
          TargetWaypoint(waypoint);
          RefreshMapView();
        }
      }
      UpdateMapMenus();
      return true;
    case CMD_WAYPOINT_LOCATE:
      if (g.mapCalibrated.load() == 1) {
        Waypoint waypoint;
        if (WaypointAt(ChooseWaypoint(), waypoint)) CentreMapOn(waypoint.latitude, waypoint.longitude);
      }
      UpdateMapMenus();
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
    case CMD_HELP:
      ShowHelp();
      return true;

    // ---- Tools ----
    case CMD_GPX_EXPORT:
      ExportGpx();
      return true;
    case CMD_GPX_IMPORT:
      // Imported positions need a calibrated map to get their pixels.
      if (g.mapCalibrated.load() == 1) {
        {
          const MapKeptStill still;
          ImportGpx();
        }
        RefreshMapView();
      }
      UpdateMapMenus();
      return true;
    case CMD_PICTURE_IMPORT:
      ImportPictureCommand();
      return true;
    case CMD_GEOREF_EXPORT:
      ExportGeoreferenceCommand();
      return true;
    case CMD_GEOREF_IMPORT:
      ImportGeoreferenceCommand();
      UpdateMapMenus();
      return true;
    case CMD_CHECK_CALIBRATION:
      CheckCalibrationCommand();
      UpdateMapMenus();
      return true;
    case CMD_RECORD_RECEIVER:
      RecordReceiverCommand();
      UpdateGpsMenu();
      return true;

    default:
      return false;
  }
}

}  // namespace vm
