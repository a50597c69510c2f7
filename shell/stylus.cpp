// The arrow keys and the stylus on the map. The press, move and release share the pick
// modes started by the menu commands (calibration point, target, waypoint), the drag of the
// map and the vertices of the planned way.
#include "shell/stylus.h"

#include "maps/map_keys.h"
#include "overlay/overlays.h"
#include "platform/ui.h"
#include "shell/state.h"

namespace vm {

namespace {

// The window position of the stylus at the previous drag step (user-interface thread).
struct DragOrigin {
  int32_t x = 0, y = 0;
} dragOrigin;

bool MapCalibrated() { return g.mapCalibrated.load() == 1; }

}  // namespace

intptr_t HandleKeyDown(uintptr_t key) { return HandleMapKey(key); }

intptr_t HandleStylusDown(intptr_t lParam) {
  int x = StylusX(lParam), y = StylusY(lParam);
  if (g.mapLoaded.load() == 1) {
    if (g.pendingCalibrationPoint.load() != 0) {
      DrawCalibrationMark(x, y, g.pendingCalibrationPoint.load());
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
    g.workerPaused.store(1);
  }
  if (MapCalibrated() && g.drawingWay.load() == 1) g.pressTimer.store(0);
  return 0;
}

intptr_t HandleStylusMove(intptr_t lParam) {
  // TODO(maps): the mark of the active pick mode on a freshly rendered view, and the drag
  //   step (scroll by the stylus movement times the scale, ClampScroll, ReadVisibleRows,
  //   RenderMapView, new dragOrigin).
  (void)lParam;
  return 0;
}

intptr_t HandleStylusUp(intptr_t lParam) {
  (void)lParam;
  // A release during a playback ends it after the point being shown.
  if (g.commandsEnabled.load() == 0) g.commandsEnabled.store(1);
  // TODO(later): the confirmation of a pending calibration point, the target and waypoint
  //   placement taps, and the vertex append while way drawing is on.
  if (g.workerPaused.load() == 1) g.workerPaused.store(0);
  return 0;
}

}  // namespace vm
