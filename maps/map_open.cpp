#include "maps/map_open.h"

#include <cstdint>

#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "core/file_pickers.h"
#include "maps/map_definition.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "navdata/track_store.h"
#include "navdata/way_store.h"
#include "navdata/waypoint_store.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "core/menus.h"
#include "core/state.h"
#include "core/ui_sleep.h"

namespace vm {
namespace {

// Ticks of workerWaitTimer (100 ms each) that a zoom change waits for the worker's cycle.
constexpr int32_t ZOOM_WORKER_WAIT_TICKS = 30;

struct MapArea {
  int32_t width = 0;
  int32_t height = 0;
};
MapArea CurrentMapArea() {
  const Rect client = ui().GetClientRect();
  return {client.right, client.bottom - g.reservedBottom.load()};
}

// The scroll shift that keeps the centre of the map area on the same picture point when the
// view bitmap built now is replaced by one for `newScale` and `area`.
void ShiftScrollToNewView(float newScale, MapArea area) {
  if (!MapPictureOpen()) return;
  const PixelSize view = ViewBitmapSize();
  g.mapView.scrollX.fetch_add(
      static_cast<int32_t>(static_cast<float>(view.width) * 0.5f) -
      static_cast<int32_t>(static_cast<float>(area.width) * newScale * 0.5f));
  g.mapView.scrollY.fetch_add(
      static_cast<int32_t>(static_cast<float>(view.height) * 0.5f) -
      static_cast<int32_t>(static_cast<float>(area.height) * newScale * 0.5f));
}

enum class Recentre { ForScale, Always };

// Who holds the view lock while the view is rebuilt: the rebuild takes it, or a pick mode
// (calibration point, target, waypoint) owns the view until its tap and the rebuild runs
// under the mode's lock, lending it only to the row read and the render.
enum class ViewLock { TakeIt, HeldByPickMode };

bool PickModeOwnsView() {
  return g.viewBusy.load() == 1 &&
         (g.pendingCalibrationPoint.load() != 0 || g.placingTarget.load() == 1 ||
          g.placingWaypoint.load() == 1 || g.checkingCalibration.load() == 1);
}

// A pick mode whose map could not be shown again has nothing left to tap on: it ends.
void EndPickModes() {
  g.pendingCalibrationPoint.store(0);
  g.placingTarget.store(0);
  g.placingWaypoint.store(0);
  g.checkingCalibration.store(0);
}

// The zoom change's sequence; `recentre` Always for a resized window, whose scale stays.
void ReloadView(float oldScale, const WChar* path, Recentre recentre,
                ViewLock lock = ViewLock::TakeIt) {
  // The lock is taken at once, with one atomic step: nothing can start a row read or a
  // render in between.
  if (lock == ViewLock::TakeIt && !TryTakeView()) {
    // The zoom is lost, like a render that finds the lock held; the scale goes back to the
    // one the view bitmap was built for, so that the overlays and the taps do not convert
    // with a scale the picture is not shown at.
    g.mapView.scale.store(oldScale);
    UpdateMapMenus();
    return;
  }
  g.workerWaitTimer.store(0);
  while (g.workerBusy.load() == 1 && g.workerWaitTimer.load() < ZOOM_WORKER_WAIT_TICKS)
    UiAwareSleep(10);
  g.workerPaused.store(1);

  const float scale = g.mapView.scale.load();
  if (recentre == Recentre::Always)
    ShiftScrollToNewView(scale, CurrentMapArea());
  else
    RecentreForScale(scale, oldScale);
  CloseMapPicture();

  if (OpenMapPicture(path) == 1) {
    ClampScroll();
    ReleaseView();
    ReadVisibleRows();
    g.mapLoaded.store(1);
    RenderMapView();
    if (lock == ViewLock::HeldByPickMode) TakeViewBack();
  } else {
    ReleaseView();
    if (lock == ViewLock::HeldByPickMode) {
      EndPickModes();
      UpdateMapMenus();
    }
  }
  g.workerPaused.store(0);
}

// The target's pixel on the newly opened map: the trilateration, or the polar projection
// when that falls outside the picture.
void ReprojectTarget() {
  const MapCalibration& c = g.mapDefinition.calibration;
  const float longitude = g.targetLongitude.load();
  const float latitude = g.targetLatitude.load();
  const PixelSize picture = OpenPictureSize();
  int32_t x = 0, y = 0;
  PositionToPixel(c, longitude, latitude, x, y);
  if (x < 0 || x > picture.width || y < 0 || y > picture.height) {
    // The projection runs with the view lock held, as every change of what the worker draws.
    const bool took = TryTakeView();
    ProjectOffPicture(c, longitude, latitude, x, y);
    if (took) ReleaseView();
  }
  g.targetPixel.x.store(x);
  g.targetPixel.y.store(y);
}

// A file the user named that is not there is said so once; the program's own choice of a
// map stays silent. An empty path is a cancelled picker, no file named.
void ReportIfMissing(MapRequest request, const WChar* path) {
  if (request != MapRequest::User || path[0] == 0 || StoreFileExists(path)) return;
  ui().MessageBox(FILE_MISSING_TEXT, FILE_MISSING_CAPTION, MB_OK | MB_ICONERROR);
}

}  // namespace

void RecentreForScale(float newScale, float oldScale) {
  const MapArea area = CurrentMapArea();
  if (static_cast<int32_t>(newScale * 100.0f) == static_cast<int32_t>(oldScale * 100.0f)) return;
  ShiftScrollToNewView(newScale, area);
}

void ReloadAtScale(float oldScale, const WChar* path) {
  ReloadView(oldScale, path, Recentre::ForScale);
}

void ResizeMapView() {
  if (g.mapLoaded.load() != 1) return;
  const MapArea area = CurrentMapArea();
  // A window no higher than the menu bar has no map area: the view stays as it is, and the
  // next resize that gives the map room again rebuilds it.
  if (area.width <= 0 || area.height <= 0) return;
  // A view bitmap that already fits the new area needs no rebuild.
  const float scale = g.mapView.scale.load();
  if (ViewBitmapSize() == ViewBitmapSizeFor(area.width, area.height, scale)) return;
  // A pick mode waiting for its tap keeps the view: it is rebuilt under the mode's lock, so
  // that the tap converts on the picture the new area shows.
  if (PickModeOwnsView()) {
    ReloadView(scale, g.currentBitmapPath, Recentre::Always, ViewLock::HeldByPickMode);
    return;
  }
  // Any other holder (a render of another thread) is done in a moment: the resize waits for
  // it instead of leaving the old view stretched over the new area.
  if (g.viewBusy.load() == 1 && WaitForView() == 0) return;
  ReloadView(scale, g.currentBitmapPath, Recentre::Always);
}

namespace {
// Set by the picture import's commands before they open a picture; written and read on the
// user-interface thread only.
PictureImportHooks pictureImport;
}  // namespace

void SetPictureImportHooks(const PictureImportHooks& hooks) { pictureImport = hooks; }

void OpenNewPicture(const WChar* filter) {
  // The view is held from the choice of the file to the new picture's first render, so that
  // no best-map switch changes the paths or the definition meanwhile.
  if (!TakeViewWhenFree()) return;
  PickFileToOpen(filter);
  OpenChosenPicture();
}

void OpenChosenPicture() {
  PictureOffer offer = PictureOffer::NotMine;
  if (g.currentBitmapPath[0] != 0 && pictureImport.offer != nullptr) {
    offer = pictureImport.offer(g.currentBitmapPath);
    if (offer == PictureOffer::Declined) g.currentBitmapPath[0] = 0;
  }
  if (g.currentBitmapPath[0] == 0) {
    CloseMapPicture();
    ReleaseView();
    ClearMapArea();
    UpdateMapMenus();
    UpdateGpsMenu();
    return;
  }
  g.mapCalibrated.store(0);
  WaitUntilWorkerIdle();
  ClearMapDefinition();
  CloseMapPicture();
  g.mapView.scrollX.store(0);
  g.mapView.scrollY.store(0);
  g.mapView.scale.store(1.0f);
  g.targetSet.store(0);

  const int opened = OpenMapPicture(g.currentBitmapPath);
  ReleaseView();
  if (opened == 1) {
    ReadVisibleRows();
    g.mapLoaded.store(1);
    RenderMapView();
  } else {
    g.mapLoaded.store(0);
    ClearMapArea();
    ReportIfMissing(MapRequest::User, g.currentBitmapPath);
  }
  UpdateMapMenus();
  UpdateGpsMenu();
  if (opened == 1 && offer == PictureOffer::Imported && pictureImport.opened != nullptr)
    pictureImport.opened();
}

namespace {

// The definition open; `viewHeld` when the caller holds the view lock for the whole sequence
// (the best-map switch): the lock is lent to the row read, the target and the render of the
// newly opened picture and taken back afterwards. With the lock held the map area is not
// cleared here: the caller clears it once it lets the lock go.
void OpenDefinition(MapRequest request, bool viewHeld) {
  // The definition is read aside (over a copy of the current one, so that a short file
  // replaces only its leading part) and takes the current one's place only once the position
  // worker, which converts with the current calibration, is out of its cycle.
  MapDefinition read = g.mapDefinition;
  const int readResult = ReadMapDefinition(g.currentBitmapPath, read);
  if (readResult == 1 && read.bitmapPath[0] == 0) {
    // A definition that names no picture: its reference points belong to no picture we know,
    // and pairing them with the open one would misplace every position on it. The open map
    // stays whole; the picker's result goes, so that a zoom reopens the open picture.
    WideCopy(g.currentBitmapPath, PATH_UNITS, OpenPicturePath());
    if (g.mapLoaded.load() != 1) ClearMapArea();
    UpdateMapMenus();
    UpdateGpsMenu();
    return;
  }
  CopyWideString(g.currentMapFilePath, g.currentBitmapPath);
  g.mapCalibrated.store(0);
  WaitUntilWorkerIdle();
  g.mapDefinition = read;
  if (readResult != 1) {
    CloseMapPicture();
    ClearMapArea();
    ReportIfMissing(request, g.currentMapFilePath);
  } else {
    CopyWideString(g.currentBitmapPath, g.mapDefinition.bitmapPath);
    CloseMapPicture();
    g.mapView.scrollX.store(0);
    g.mapView.scrollY.store(0);
    g.mapView.scale.store(1.0f);
    if (OpenMapPicture(g.currentBitmapPath) == 1) {
      if (viewHeld) ReleaseView();
      g.mapCalibrated.store(1);
      ReadVisibleRows();
      g.mapLoaded.store(1);
      // The target too gets its pixel on the new map before the first render, which
      // would otherwise draw it where it lay on the old one.
      PlaceNavigationDataOnMap();
      RenderMapView();
      if (viewHeld) TakeViewBack();
    } else {
      g.mapLoaded.store(0);
      ClearMapArea();
      ReportIfMissing(request, g.currentBitmapPath);
    }
  }
  UpdateMapMenus();
  UpdateGpsMenu();
}

}  // namespace

void PlaceNavigationDataOnMap() {
  RebuildTrackPixels();
  RebuildWayPixels();
  LoadWaypoints();
  if (g.targetSet.load() != 0) ReprojectTarget();
}

void OpenMapDefinition(MapRequest request) { OpenDefinition(request, false); }

void OpenMapDefinitionWithViewHeld(MapRequest request) { OpenDefinition(request, true); }

}  // namespace vm
