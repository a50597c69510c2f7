#include "maps/map_open.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "core/file_pickers.h"
#include "core/menus.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "core/window_title.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "maps/map_definition.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace vm {
namespace {

// Set once at start, read by every map change (any thread that owns the view).
std::atomic<NavigationPlacer> navigationPlacer{nullptr};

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

// The view rebuilt at `scale` under the caller's hold: the scroll shifted so that the centre
// stays (`recentre` Always for a resized window, whose scale stays), the scale stored, and the
// picture closed and opened again, which builds the view bitmap for it. A reopen that fails
// leaves no map shown and ends a pick mode waiting on it: it has nothing left to tap on.
void RebuildView(const ViewHold& view, float scale, Recentre recentre) {
  const float oldScale = g.mapView.scale.load();
  if (recentre == Recentre::Always)
    ShiftScrollToNewView(scale, CurrentMapArea());
  else
    RecentreForScale(scale, oldScale);
  g.mapView.scale.store(scale);
  UpdateMapMenus();
  UpdateWindowTitle();
  CloseMapPicture();
  if (OpenMapPicture(g.currentBitmapPath) == 1) {
    ClampScroll();
    ReadVisibleRows();
    g.mapLoaded.store(1);
    RenderMapView();
    return;
  }
  (void)view;  // the proof that the caller owns the view
  UpdateWindowTitle();
  if (PickModeHoldsView()) {
    EndPickMode();
    UpdateMapMenus();
  }
}

// The target's pixel on the map now current: the trilateration, or the polar projection
// when that falls outside the picture.
void ReprojectTarget() {
  const MapCalibration& c = g.mapDefinition.calibration;
  const float longitude = g.targetLongitude.load();
  const float latitude = g.targetLatitude.load();
  const PixelSize picture = OpenPictureSize();
  int32_t x = 0, y = 0;
  PositionToPixel(c, longitude, latitude, x, y);
  if (x < 0 || x > picture.width || y < 0 || y > picture.height)
    ProjectOffPicture(c, longitude, latitude, x, y);
  g.targetPixel.x.store(x);
  g.targetPixel.y.store(y);
}

void ShowLoadError(const std::u16string& text) {
  ui().MessageBox(text.c_str(), FILE_MISSING_CAPTION, MB_OK | MB_ICONERROR);
}

// A file the user named that does not open is said so once, with what is wrong with it: not
// there, a folder, or refused by the system (the picture a definition names is named with
// that definition); the program's own choice of a map stays silent. An empty path is a
// cancelled picker, no file named; a file that opens but is no picture was refused already.
void ReportUnopened(MapRequest request, const WChar* path, const WChar* ofMap = nullptr) {
  if (request != MapRequest::User || path[0] == 0) return;
  const std::u16string file = path;
  std::string reason;
  switch (WhyUnreadable(path, reason)) {
    case ReadRefusal::None:
      return;
    case ReadRefusal::Missing:
      ShowLoadError(ofMap == nullptr ? std::u16string(FILE_MISSING_TEXT)
                                     : u"Picture " + file + u" of " + ofMap + u" does not exist");
      return;
    case ReadRefusal::Folder:
      ShowLoadError(file + u" is a folder");
      return;
    case ReadRefusal::Denied:
      ShowLoadError(u"Cannot read " + file + u": " + Utf8ToWide(reason));
      return;
  }
}

// A definition file that holds no byte at all.
bool IsEmptyFile(const WChar* path) {
  File file;
  return file.Open(path, OpenMode::ReadExisting) && file.Size() == 0;
}

}  // namespace

void RecentreForScale(float newScale, float oldScale) {
  const MapArea area = CurrentMapArea();
  if (static_cast<int32_t>(newScale * 100.0f) == static_cast<int32_t>(oldScale * 100.0f)) return;
  ShiftScrollToNewView(newScale, area);
}

void ChangeScale(const ViewHold& view, float scale) {
  RebuildView(view, scale, Recentre::ForScale);
}

void ZoomCommand(float scale) {
  if (g.mapLoaded.load() != 1) return;
  const ViewHold view = TakeViewForCommand();
  if (!view) return;
  if (g.mapLoaded.load() == 1) ChangeScale(view, scale);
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
  // A pick mode waiting for its tap keeps the view (the hold is joined), so that the tap
  // converts on the picture the new area shows; any other owner is done in a moment and is
  // waited for instead of leaving the old view stretched over the new area.
  const ViewHold view = TakeView(ViewOwner::UserCommand);
  if (!view || g.mapLoaded.load() != 1) return;
  RebuildView(view, scale, Recentre::Always);
}

namespace {

// The picker of a map command: a waiting pick mode ends, and while the user chooses the
// best-map switch is held off (the view stays free, so the worker goes on recording). The
// choice lands in `chosen`; empty when cancelled.
void ChooseMapFile(WChar (&chosen)[PATH_UNITS], const WChar* filter) {
  EndPickMode();
  const MapCheckHeldOff heldOff;
  PickFileToOpenInto(chosen, filter);
}

// Set by the picture import's commands before they open a picture; written and read on the
// user-interface thread only.
PictureImportHooks pictureImport;

// The picture at `path` opened beside the one shown, at the top-left corner at 100%, under
// the caller's hold: it replaces the open picture only once it has opened. A picture that
// does not open leaves the map shown as it was, its scroll and scale included.
bool OpenPictureAtTopLeft(const WChar* path) {
  const int32_t scrollX = g.mapView.scrollX.load(), scrollY = g.mapView.scrollY.load();
  const float scale = g.mapView.scale.load();
  g.mapView.scrollX.store(0);
  g.mapView.scrollY.store(0);
  g.mapView.scale.store(1.0f);
  if (OpenMapPicture(path) == 1) return true;
  g.mapView.scrollX.store(scrollX);
  g.mapView.scrollY.store(scrollY);
  g.mapView.scale.store(scale);
  return false;
}

// The end of a map command whatever it did: the menus follow the map, and an area without a
// map shows the window's background.
void FinishMapCommand() {
  if (g.mapLoaded.load() != 1) ClearMapArea();
  UpdateMapMenus();
  UpdateGpsMenu();
  UpdateWindowTitle();
}

// The chosen picture opened uncalibrated, with an empty definition and no target, under the
// caller's hold; true when it is shown. One that does not open keeps the map shown, whole.
bool OpenChosenPicture(const ViewHold& view, const WChar* chosen) {
  if (!OpenPictureAtTopLeft(chosen)) {
    ReportUnopened(MapRequest::User, chosen);
    FinishMapCommand();
    return false;
  }
  WideCopy(g.currentBitmapPath, PATH_UNITS, chosen);
  g.mapCalibrated.store(0);
  ClearMapDefinition(view);
  g.targetSet.store(0);
  ReadVisibleRows();
  g.mapLoaded.store(1);
  RenderMapView();
  FinishMapCommand();
  return true;
}

}  // namespace

void SetPictureImportHooks(const PictureImportHooks& hooks) { pictureImport = hooks; }

void OpenNewPicture(const WChar* filter) {
  WChar chosen[PATH_UNITS] = {};
  ChooseMapFile(chosen, filter);
  OpenPicture(chosen);
}

void OpenPicture(const WChar* path) {
  WChar chosen[PATH_UNITS] = {};
  WideCopy(chosen, PATH_UNITS, path);
  if (chosen[0] == 0) return;  // cancelled: the map shown stays
  // A picture of another format is converted first, with the view free (the worker goes on
  // recording under the progress box) and the best-map switch held off.
  PictureOffer offer = PictureOffer::NotMine;
  if (pictureImport.offer != nullptr) {
    const MapCheckHeldOff heldOff;
    offer = pictureImport.offer(chosen);
    if (offer == PictureOffer::Declined) return;  // as a cancel: the map shown stays
  }
  bool opened = false;
  {
    const ViewHold view = TakeViewForCommand();
    if (!view) return;
    opened = OpenChosenPicture(view, chosen);
  }
  // The georeference is applied as a calibration change of its own, once the view is free.
  if (opened && offer == PictureOffer::Imported && pictureImport.opened != nullptr)
    pictureImport.opened();
}

void LoadMapCommand() {
  WChar chosen[PATH_UNITS] = {};
  ChooseMapFile(chosen, u"Map file\0*.map\0");
  if (chosen[0] == 0) return;  // cancelled: the map shown stays
  const ViewHold view = TakeViewForCommand();
  if (!view) return;
  WideCopy(g.currentBitmapPath, PATH_UNITS, chosen);
  OpenMapDefinition(view, MapRequest::User);
  if (g.mapLoaded.load() != 1) ClearMapArea();
}

void OpenMapDefinition(const ViewHold& view, MapRequest request) {
  // The definition is read aside (over a copy of the current one, so that a short file
  // replaces only its leading part) and its picture opened beside the one shown: the map
  // shown is replaced, whole, only once both have opened. Until then a failure leaves it as
  // it was, and the requested path goes, so that a zoom reopens the open picture.
  WChar definitionPath[PATH_UNITS];
  CopyWideString(definitionPath, g.currentBitmapPath);
  MapDefinition read = g.mapDefinition;
  const int readResult = ReadMapDefinition(definitionPath, read);
  // An empty file holds nothing to open (read over the copy, it would reopen the map shown).
  const bool empty = readResult == 1 && IsEmptyFile(definitionPath);
  // A definition that names no picture: its reference points belong to no picture we know,
  // and pairing them with the open one would misplace every position on it.
  const bool opened =
      readResult == 1 && !empty && read.bitmapPath[0] != 0 && OpenPictureAtTopLeft(read.bitmapPath);
  if (!opened) {
    WideCopy(g.currentBitmapPath, PATH_UNITS, OpenPicturePath());
    if (empty) {
      if (request == MapRequest::User) ShowLoadError(std::u16string(definitionPath) + u" is empty");
    } else if (readResult != 1)
      ReportUnopened(request, definitionPath);
    else if (read.bitmapPath[0] != 0)
      ReportUnopened(request, read.bitmapPath, definitionPath);
    FinishMapCommand();
    return;
  }
  CopyWideString(g.currentMapFilePath, definitionPath);
  ReplaceDefinition(view, read);
  CopyWideString(g.currentBitmapPath, g.mapDefinition.bitmapPath);
  g.mapCalibrated.store(1);
  ReadVisibleRows();
  g.mapLoaded.store(1);
  // The overlays get their pixels on the new map before the first render, which would
  // otherwise draw them where they lay on the old one.
  PlaceNavigationDataOnMap(view);
  RenderMapView();
  FinishMapCommand();
}

void OpenMapDefinition(MapRequest request) {
  {
    const ViewHold view = TakeView(ViewOwner::UserCommand);
    if (!view) return;
    OpenMapDefinition(view, request);
  }
  if (g.mapLoaded.load() != 1) ClearMapArea();
}

void ReplaceCalibration(const ViewHold& view, const MapDefinition& definition, bool calibrated) {
  ReplaceDefinition(view, definition);
  if (calibrated) g.mapCalibrated.store(1);
  if (g.mapCalibrated.load() == 1) PlaceNavigationDataOnMap(view);
  UpdateWindowTitle();
}

void SetNavigationPlacer(NavigationPlacer placer) { navigationPlacer.store(placer); }

void PlaceNavigationDataOnMap(const ViewHold& view) {
  (void)view;  // the proof that the caller owns the view: nobody draws meanwhile
  ReachCooperationPoint(CooperationPoint::MapChangePlacing);
  if (NavigationPlacer place = navigationPlacer.load()) place();
  if (g.targetSet.load() != 0) ReprojectTarget();
}

}  // namespace vm
