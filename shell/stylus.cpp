// The arrow keys and the stylus on the map. The press, move and release share the pick
// modes started by the menu commands (calibration point, target, waypoint), the drag of the
// map and the vertices of the planned way.
//
// A pick mode holds the view from its command to the release that ends it (core/cooperation.h),
// so that the position worker and the map check stay away from the view. While it waits,
// every mark it shows is drawn on a freshly rendered view, rendered under the mode's own hold.
// Every way a mode ends gives the view back, and the view is rendered once more without the
// mark.
#include "shell/stylus.h"

#include <optional>

#include "core/cooperation.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "gps/garmin_link.h"
#include "core/text_helpers.h"
#include "maps/calibration_dialogs.h"
#include "maps/calibration_report.h"
#include "core/file_pickers.h"
#include "maps/map_definition.h"
#include "maps/map_keys.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "navdata/track_store.h"
#include "navdata/way_store.h"
#include "navdata/waypoint_store.h"
#include "overlay/overlays.h"
#include "platform/ui.h"
#include "settings/average_settings.h"
#include "core/menus.h"
#include "core/state.h"
#include "core/view_transform.h"

namespace vm {

namespace {

// The window position of the stylus at the previous drag step (user-interface thread).
struct DragOrigin {
  int32_t x = 0, y = 0;
} dragOrigin;

// A press shorter than this many ticks of the ticker (1 s) while a way is drawn is a tap.
constexpr int32_t PRESS_TAP_TICKS = 10;

bool MapCalibrated() { return g.mapCalibrated.load() == 1; }

// The drag under way: the worker stays idle from the press that began it to the release.
std::optional<WorkerPause> dragPause;

// A mode has ended and given the view back: the view without its mark, and the menus that
// show the target and the calibration.
void AfterModeEnded() {
  RenderMapView();
  UpdateMapMenus();
}

void EndCalibrationPoint() {
  EndPickMode();
  AfterModeEnded();
}

// Where the definition of a map calibrated by tapping is saved: the save picker, the name
// completed with ".map" and cleaned of a doubled leading backslash and a trailing point.
// False when the picker was cancelled.
bool ChooseDefinitionFile(MapDefinition& d) {
  PickFileToSave(u"Map file\0*.map\0");
  if (g.saveFilePath[0] == 0) return false;
  AppendExtension(g.saveFilePath, u"map");
  const WChar* name = g.saveFilePath;
  if (name[0] == name[1]) ++name;
  WChar* path = d.mapFilePath;
  CopyWideString(path, name);
  const size_t length = WideLength(path, PATH_UNITS);
  if (length > 0 && path[length - 1] == u'.') path[length - 1] = 0;
  return true;
}

enum class PointPosition {
  Taken,      // the position is there
  NoFix,      // the receiver has none yet: the tap is ignored and the mode stays
  Cancelled,  // the user closed the Manual Calibration dialog: the mode ends
};

// The position of the tapped calibration point: the Garmin receiver asked now, the last NMEA
// fix, or typed into the Manual Calibration dialog.
PointPosition TakePointPosition(PixelPoint tap, float& longitude, float& latitude) {
  if (g.calibrationFromGps.load() == 1) {
    if (g.gpsSettings.protocol == PROTOCOL_GARMIN) {
      double lon = 0.0, lat = 0.0;
      if (RequestGarminPosition(lon, lat) == 0) return PointPosition::NoFix;
      longitude = static_cast<float>(lon);
      latitude = static_cast<float>(lat);
      return PointPosition::Taken;
    }
    if (GpsAverageSeconds() > 0) {
      switch (TakeAveragedGpsPosition(g.pendingCalibrationPoint.load(), GpsAverageSeconds(),
                                      longitude, latitude)) {
        case AveragedFix::Taken:
          return PointPosition::Taken;
        case AveragedFix::NoFix:
          return PointPosition::NoFix;
        case AveragedFix::Cancelled:
          return PointPosition::Cancelled;
      }
    }
    latitude = g.gpsFix.latitude.load();
    longitude = g.gpsFix.longitude.load();
    if (IsNoFix(latitude)) return PointPosition::NoFix;
    return PointPosition::Taken;
  }
  g.calibrationTapPixel.x.store(tap.x);
  g.calibrationTapPixel.y.store(tap.y);
  // Only "&Ok" gives a position: a dialog that ended any other way (or could not be shown)
  // leaves manualLatitude and manualLongitude as an earlier point left them.
  const int result = ShowManualCalibrationDialog();
  if (result != IDOK || g.calibrationCancelled.load() == 1) return PointPosition::Cancelled;
  longitude = g.manualLongitude.load();
  latitude = g.manualLatitude.load();
  return PointPosition::Taken;
}

// The release that completes a calibration point: confirmed, given a file and a position,
// stored in the current definition and written. A refused point ends the mode unchanged; a
// tap without a receiver position is ignored and the mode goes on.
void ConfirmCalibrationPoint(int32_t x, int32_t y) {
  const int32_t point = g.pendingCalibrationPoint.load();
  if (point < 1 || point > 3) {
    EndCalibrationPoint();
    return;
  }
  if (ui().MessageBox(WRITE_POINT_QUESTION, WRITE_POINT_CAPTION, MB_OKCANCEL | MB_ICONWARNING) !=
      IDOK) {
    EndCalibrationPoint();
    return;
  }
  // The point goes into a copy of the definition, which replaces the current one whole.
  MapDefinition d = g.mapDefinition;
  if (d.mapFilePath[0] == 0) {
    if (!ChooseDefinitionFile(d)) {
      EndCalibrationPoint();
      return;
    }
    // The chosen file stays the definition's, also when this tap finds no receiver position.
    ReplaceDefinition(PickModeView(), d);
  }
  const PixelPoint tap = TapPicturePoint(x, y);
  float longitude = 0.0f, latitude = 0.0f;
  switch (TakePointPosition(tap, longitude, latitude)) {
    case PointPosition::NoFix:
      return;
    case PointPosition::Cancelled:
      EndCalibrationPoint();
      return;
    case PointPosition::Taken:
      break;
  }
  // The mode holds the view: the worker, which converts only while it owns the view, and the
  // map check stay away while the calibration changes here.
  const int k = point - 1;
  d.calibration.latitude[k] = latitude;
  d.calibration.longitude[k] = longitude;
  d.calibration.pixelX[k] = tap.x;
  d.calibration.pixelY[k] = tap.y;
  const PixelSize picture = OpenPictureSize();
  d.bitmapWidth = picture.width;
  d.bitmapHeight = picture.height;
  // A failed write is reported by the writer; the point stays stored all the same.
  WriteMapDefinition(d);
  // What the overlays show was placed with the calibration the map had before (or with the
  // map shown before this picture): once the map is calibrated it moves to where the new
  // calibration puts it, within the mode's hold.
  ReplaceCalibration(PickModeView(), d, point == 3);
  // The third point completes the calibration: how good it is, measured while the mode still
  // holds the view (no map switch meanwhile) and shown over the view without the mark.
  const bool third = point == 3;
  const CalibrationQuality quality = third ? CurrentCalibrationQuality() : CalibrationQuality{};
  EndCalibrationPoint();
  if (third) ShowCalibrationFigures(quality);
}

// The release that places the target: the tapped pixel's position, and the pixel of that
// position as the map places it.
void PlaceTarget(int32_t x, int32_t y) {
  StoreTargetAt(TapPicturePoint(x, y));
  EndPickMode();
  g.targetSet.store(1);
  AfterModeEnded();
}

}  // namespace

void StoreTargetAt(PixelPoint picture) {
  const MapCalibration c = CurrentCalibration();
  float longitude = 0.0f, latitude = 0.0f;
  PixelToPosition(c, longitude, latitude, picture.x, picture.y);
  g.targetLongitude.store(longitude);
  g.targetLatitude.store(latitude);
  int32_t px = picture.x, py = picture.y;
  PositionToPixel(c, longitude, latitude, px, py);
  g.targetPixel.x.store(px);
  g.targetPixel.y.store(py);
}

PixelPoint TapPicturePoint(int32_t x, int32_t y) {
  return ViewTransform::Current().ToPicture(x, y);
}

intptr_t HandleKeyDown(uintptr_t key) { return HandleMapKey(key); }

intptr_t HandleStylusDown(intptr_t lParam) {
  int x = StylusX(lParam), y = StylusY(lParam);
  if (g.mapLoaded.load() == 1) {
    if (g.pendingCalibrationPoint.load() != 0) {
      DrawCalibrationMark(x, y, g.pendingCalibrationPoint.load());
      return 0;
    }
    if (MapCalibrated() && g.checkingCalibration.load() == 1) {
      DrawCalibrationMark(x, y, CHECK_POINT_NUMBER);
      return 0;
    }
    if (MapCalibrated() && g.placingTarget.load() == 1) {
      // The target mark draws nothing while placingTarget is set: the press shows no mark.
      DrawTargetMark(x, y);
      return 0;
    }
    if (MapCalibrated() && g.placingWaypoint.load() == 1) {
      DrawWaypointMark(x, y, u"");
      return 0;
    }
    // A drag may begin: the worker stays idle until the release.
    dragOrigin = {x, y};
    if (!dragPause) dragPause.emplace();
  }
  if (MapCalibrated() && g.drawingWay.load() == 1) g.pressTimer.store(0);
  return 0;
}

intptr_t HandleStylusMove(intptr_t lParam) {
  const int x = StylusX(lParam), y = StylusY(lParam);
  // The mark the tap would place, alone on a fresh view.
  if (g.mapLoaded.load() == 1 && g.pendingCalibrationPoint.load() != 0) {
    RenderMapView();
    DrawCalibrationMark(x, y, g.pendingCalibrationPoint.load());
    return 0;
  }
  if (MapCalibrated()) {
    if (g.checkingCalibration.load() == 1) {
      RenderMapView();
      DrawCalibrationMark(x, y, CHECK_POINT_NUMBER);
      return 0;
    }
    if (g.placingTarget.load() == 1) {
      RenderMapView();
      // The target mark is hidden while the target is being placed; here it is that mark.
      g.placingTarget.store(0);
      DrawTargetMark(x, y);
      g.placingTarget.store(1);
      return 0;
    }
    if (g.placingWaypoint.load() == 1) {
      RenderMapView();
      DrawWaypointMark(x, y, u"");
      return 0;
    }
  }
  // The drag: only one that a plain press began, on a view nobody else owns, and while a way
  // is drawn only once the press has lasted a second (a shorter one is a tap that adds a
  // vertex). The origin moves only with a step, so a held-back first step jumps the whole
  // distance since the press.
  if (!dragPause) return 0;
  if (g.drawingWay.load() != 0 && g.pressTimer.load() < PRESS_TAP_TICKS) return 0;
  const ViewHold view = TakeView(ViewOwner::UserCommand);
  if (!view) return 0;
  const ViewTransform transform = ViewTransform::Current();
  g.mapView.scrollX.store(transform.scrollX - transform.ToPictureDistance(x - dragOrigin.x));
  g.mapView.scrollY.store(transform.scrollY - transform.ToPictureDistance(y - dragOrigin.y));
  ClampScroll();
  ReadVisibleRows();
  RenderMapView();
  dragOrigin = {x, y};
  return 0;
}

intptr_t HandleStylusUp(intptr_t lParam) {
  const int x = StylusX(lParam), y = StylusY(lParam);
  // A release during a playback ends it after the point being shown.
  if (g.commandsEnabled.load() == 0) g.commandsEnabled.store(1);

  if (g.pendingCalibrationPoint.load() != 0) {
    // Without a picture there is nothing to place the point on: the mode ends.
    if (g.mapLoaded.load() == 1)
      ConfirmCalibrationPoint(x, y);
    else
      EndCalibrationPoint();
  } else if (g.checkingCalibration.load() == 1) {
    // "Check calibration...": the known position of the tapped pixel; the mode ends here and
    // the tap does nothing else (no way vertex).
    CheckCalibrationTap(TapPicturePoint(x, y));
  } else {
    if (g.placingTarget.load() == 1) {
      if (MapCalibrated()) {
        PlaceTarget(x, y);
      } else {
        // A map that lost its calibration has no position for the tap: the mode ends.
        EndPickMode();
        AfterModeEnded();
      }
    }
    if (g.placingWaypoint.load() == 1) {
      g.placingWaypoint.store(0);
      // The mode keeps the view through the name dialog, so that no map switch changes the
      // calibration the tapped pixel is placed with; the view goes back after the creation.
      if (MapCalibrated()) CreateWaypointAt(TapPicturePoint(x, y));
      EndPickMode();
      AfterModeEnded();
    }
    // A short press while a way is drawn adds a vertex. The view is held meanwhile, so that
    // no map switch changes the calibration between the tap and its position.
    if (g.drawingWay.load() == 1 && g.pressTimer.load() < PRESS_TAP_TICKS) {
      const ViewHold view = TakeView(ViewOwner::UserCommand);
      if (view) AppendWayVertex(TapPicturePoint(x, y));
    }
  }
  // The drag, if any, is over and the position worker may run again.
  dragPause.reset();
  return 0;
}

void PressIsNoTap() {
  if (g.pressTimer.load() < PRESS_TAP_TICKS) g.pressTimer.store(PRESS_TAP_TICKS);
}

}  // namespace vm
