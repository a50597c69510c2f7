#include "shell/session.h"

#include "core/cooperation.h"
#include "core/menus.h"
#include "core/records.h"
#include "core/state.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"

namespace vm {

namespace {

// Set by the first SaveSessionAtExit of a window (user-interface thread only).
bool savedThisRun = false;

}  // namespace

Session CurrentSession() {
  Session session;
  // Only a map with a definition comes back: a bare picture has no calibration to keep.
  if (g.mapLoaded.load() == 1 && g.mapDefinition.mapFilePath[0] != 0)
    session.mapPath = g.currentMapFilePath;
  if (!session.mapPath.empty()) {
    session.scale = g.mapView.scale.load();
    session.scrollX = g.mapView.scrollX.load();
    session.scrollY = g.mapView.scrollY.load();
  }
  session.centreOnPosition = g.centreOnPosition.load() != 0;
  if (g.targetSet.load() == 1) {
    session.targetSet = true;
    session.targetLatitude = g.targetLatitude.load();
    session.targetLongitude = g.targetLongitude.load();
  }
  return session;
}

void BeginSessionRun() { savedThisRun = false; }

void SaveSessionAtExit() {
  if (savedThisRun) return;
  savedThisRun = true;
  Session session;
  {
    // The paths belong to the map's owner: a best-map switch may be under way.
    const ViewHold view = TakeView(ViewOwner::UserCommand);
    if (!view) return;
    session = CurrentSession();
  }
  // A session that cannot be written costs only the next start's convenience: no box.
  WriteSession(session);
}

void RestoreSession(bool mapNamed) {
  const std::optional<Session> session = ReadSession();
  if (!session) return;
  g.centreOnPosition.store(session->centreOnPosition ? 1 : 0);
  if (session->targetSet) {
    // Placed on the map by the map's open, as every map change places it.
    g.targetLatitude.store(session->targetLatitude);
    g.targetLongitude.store(session->targetLongitude);
    g.targetSet.store(1);
  }
  UpdateMapMenus();
  if (mapNamed) return;
  {
    const ViewHold view = TakeView(ViewOwner::UserCommand);
    if (view && !session->mapPath.empty()) {
      WideCopy(g.currentBitmapPath, PATH_UNITS, session->mapPath.c_str());
      // Silent: a map moved or deleted since is simply not shown.
      OpenMapDefinition(view, MapRequest::Automatic);
    }
    if (g.mapLoaded.load() != 1) {
      // No map to place the target on: it goes, as it never stands without one.
      g.targetSet.store(0);
      UpdateMapMenus();
      return;
    }
    if (session->scale != g.mapView.scale.load()) ChangeScale(view, session->scale);
    if (g.mapLoaded.load() != 1) return;
    g.mapView.scrollX.store(session->scrollX);
    g.mapView.scrollY.store(session->scrollY);
    ClampScroll();
    ReadVisibleRows();
    RenderMapView();
  }
  UpdateMapMenus();
}

}  // namespace vm
