// The sequences that replace or rebuild the map on the screen: a new picture ("New Map
// (BMP)"), a map definition ("Load MAP", the catalogue's "&Select", the best-map switch), a
// new calibration (Calibrate Info "&Ok", a tapped third point, an imported georeference), a
// zoom change and a resized window.
//
// Each is one map change: it owns the view (core/cooperation.h) from the choice to its end,
// replaces the definition, the paths and the picture under that one hold, and places every
// overlay (target, track with its pending point, way, waypoints) on the new calibration
// before the view is given back. The position worker converts and draws only while it owns
// the view, so it never sees half a change. After every open of a map the view starts at the
// picture's top-left corner at 100%.
#pragma once

#include "core/cooperation.h"
#include "core/records.h"
#include "platform/wide.h"

namespace vm {

// Shifts the scroll so that the picture point at the window centre stays there across a
// change of scale (picture pixels per window pixel) from `oldScale` to `newScale`; nothing
// when the two agree to the hundredth. Uses the view bitmap still built for the old scale.
void RecentreForScale(float newScale, float oldScale);

// The zoom change to `scale` (picture pixels per window pixel) of the map shown, under the
// caller's hold of the view: recentres, closes the picture and opens it again at the new
// scale. The scale is stored only here, together with the view bitmap built for it, so that
// whoever owns the view finds the two agreeing. A reopen that fails leaves no map shown.
void ChangeScale(const ViewHold& view, float scale);

// A zoom item chosen: a waiting pick mode ends, the view is taken (a view that stays with
// another owner for 8 seconds drops the zoom, scale included) and ChangeScale runs. Nothing
// without a map shown. User-interface thread.
void ZoomCommand(float scale);

// The window's client area changed size: the view is rebuilt the way a zoom change does, so
// that the picture point at the centre of the map area stays at its centre. Nothing without
// a map shown, when the map area is empty (the map stays open until the window grows again),
// or when another owner keeps the view for 8 seconds. A pick mode waiting for its tap has its
// view rebuilt under its own hold, which it keeps; a reopen that fails then ends it.
// User-interface thread.
void ResizeMapView();

// Who asks for a map: the user, who named the file ("Load MAP", the catalogue's "&Select") and
// is told when it does not exist, or the program's own choice of the best map, which says
// nothing.
enum class MapRequest { User, Automatic };

// The message for a file the user named that does not exist (text, caption; error icon).
inline constexpr const WChar* FILE_MISSING_TEXT = u"File does not exist !!!";
inline constexpr const WChar* FILE_MISSING_CAPTION = u"Load error";

// "New Map (BMP)": a waiting pick mode ends; the open picker for "*.bmp" (or `filter`), with
// the map check held off (not the view: the worker goes on meanwhile); then OpenPicture.
void OpenNewPicture(const WChar* filter = u"Bitmap file\0*.bmp\0");
// The picture `path` (empty: none chosen) opened as "New Map (BMP)" opens it: a picture of
// another format first goes through the picture import's hooks when they are set (see
// PictureImportHooks); then, under the view, the picture opens uncalibrated with an empty
// definition and no target, opened beside the map shown and replacing it only once it has
// opened. No picture (a cancel, a declined conversion) changes nothing; a picture that does
// not open keeps the map that was shown, whole (a missing one is reported with
// FILE_MISSING_TEXT).
void OpenPicture(const WChar* path);

// What the picture import (a library above this one) does inside "New Map (BMP)".
enum class PictureOffer {
  NotMine,   // a BMP the program shows, or a file no one reads: opened as it is
  Declined,  // the user did not want it converted, or the conversion failed: as a cancel
  Imported,  // converted: the path now names the new BMP, which opens
};
struct PictureImportHooks {
  // With the view free and the map check held off, for the picked path (PATH_UNITS units,
  // replaced by the new BMP's path when Imported).
  PictureOffer (*offer)(WChar* path) = nullptr;
  // After an Imported picture has opened, with the view free: its georeference applied, or
  // the reason told.
  void (*opened)() = nullptr;
};
void SetPictureImportHooks(const PictureImportHooks& hooks);

// "Load MAP": as "New Map (BMP)", with the picker for "*.map", and the chosen definition
// opened by OpenMapDefinition for the user. A cancelled picker changes nothing.
void LoadMapCommand();

// Opens the map whose definition path stands in g.currentBitmapPath, under the caller's hold
// of the view: reads the definition and opens the picture it names beside the map shown; once
// both have opened they replace it, at 100% from the top-left corner, calibrated, with the
// overlays placed on it. Anything that fails before (a definition that cannot be read, one
// that names no picture, a picture that does not open) keeps the map that was shown whole:
// its picture, definition, paths, calibration, view and overlays; g.currentBitmapPath names
// its picture again. For MapRequest::User a definition or picture that does not exist is
// reported with FILE_MISSING_TEXT. Any thread.
void OpenMapDefinition(const ViewHold& view, MapRequest request);

// The same, taking the view itself (joined when the calling thread holds it already) and
// clearing the map area afterwards when no map is shown. Nothing when another owner keeps
// the view for 8 seconds.
void OpenMapDefinition(MapRequest request = MapRequest::Automatic);

// A new calibration for the map shown (Calibrate Info "&Ok", a tapped reference point, an
// imported georeference), under the caller's hold: `definition` replaces the current one
// whole, the map is calibrated when `calibrated`, and then the overlays are placed on it.
void ReplaceCalibration(const ViewHold& view, const MapDefinition& definition, bool calibrated);

// The pixels of the track (its pending point included), the planned way, the waypoints and
// the target recomputed for the current calibration, under the caller's hold of the view:
// the last step of every map change. The target is placed here; the rest by the placer that
// the navigation data's library (above this one) sets.
void PlaceNavigationDataOnMap(const ViewHold& view);

// What places the track, the way and the waypoints on the map just changed, under the change's
// hold of the view; nullptr (as at start) places none. Set once, before the first map opens
// (navdata/map_placing.h: PlaceNavigationDataOnEveryMap).
using NavigationPlacer = void (*)();
void SetNavigationPlacer(NavigationPlacer placer);

}  // namespace vm
