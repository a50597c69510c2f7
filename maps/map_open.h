// The sequences that replace or rebuild the map on the screen: a new picture ("New Map
// (BMP)"), a map definition ("Load MAP", the catalogue's "&Select"), a zoom change and a
// resized window. Each keeps the position worker out while the picture is replaced (it clears
// mapCalibrated and waits for workerBusy, or pauses the worker and holds the view lock) and
// after every open of a map the view starts at the picture's top-left corner at 100%.
// User-interface thread.
#pragma once

#include "platform/wide.h"

namespace vm {

// Shifts the scroll so that the picture point at the window centre stays there across a
// change of scale (picture pixels per window pixel) from `oldScale` to `newScale`; nothing
// when the two agree to the hundredth. Uses the view bitmap still built for the old scale.
void RecentreForScale(float newScale, float oldScale);

// The zoom change, after the caller has set g.mapView.scale: with the worker kept out and the
// view lock held, recentres, closes the picture and opens `path` again at the new scale.
// Nothing when the view lock is held. A reopen that fails leaves no map shown.
void ReloadAtScale(float oldScale, const WChar* path);

// The window's client area changed size: the view is rebuilt the way a zoom change does, so
// that the picture point at the centre of the map area stays at its centre. Nothing without
// a map shown, when the map area is empty (the map stays open until the window grows again),
// or while the view lock is held by anything but a pick mode. A pick mode waiting for its tap
// has its view rebuilt under its own lock, which it keeps; a reopen that fails then ends it.
void ResizeMapView();

// Who asks for a map: the user, who named the file ("Load MAP", the catalogue's "&Select") and
// is told when it does not exist, or the program's own choice of the best map, which says
// nothing.
enum class MapRequest { User, Automatic };

// The message for a file the user named that does not exist (text, caption; error icon).
inline constexpr const WChar* FILE_MISSING_TEXT = u"File does not exist !!!";
inline constexpr const WChar* FILE_MISSING_CAPTION = u"Load error";

// "New Map (BMP)": the open picker for "*.bmp" (or `filter`); the chosen picture opens
// uncalibrated with an empty definition and no target. A cancelled picker leaves no map shown;
// a picture that does not exist is reported with FILE_MISSING_TEXT and leaves no map shown.
// Whenever no map is shown afterwards the map area is cleared. A picture of another format
// goes through the picture import's hooks when they are set (see PictureImportHooks).
void OpenNewPicture(const WChar* filter = u"Bitmap file\0*.bmp\0");
// The rest of "New Map (BMP)" once the picture is chosen: with the view lock held (given back
// here) and the picture's path in currentBitmapPath.
void OpenChosenPicture();

// What the picture import (a library above this one) does inside "New Map (BMP)".
enum class PictureOffer {
  NotMine,   // a BMP the program shows, or a file no one reads: opened as it is
  Declined,  // the user did not want it converted, or the conversion failed: as a cancel
  Imported,  // converted: the path now names the new BMP, which opens
};
struct PictureImportHooks {
  // With the view lock held, for the picked path (PATH_UNITS units, replaced by the new
  // BMP's path when Imported).
  PictureOffer (*offer)(WChar* path) = nullptr;
  // After an Imported picture has opened: its georeference applied, or the reason told.
  void (*opened)() = nullptr;
};
void SetPictureImportHooks(const PictureImportHooks& hooks);

// Opens the map whose definition path stands in g.currentBitmapPath: reads the definition,
// opens the picture it names at 100%, marks the map calibrated and places the target on the
// new map. A definition that cannot be read leaves no map shown and the map area cleared; for
// MapRequest::User a definition or picture that does not exist is reported with
// FILE_MISSING_TEXT. A definition that names no picture changes nothing at all: the open map
// keeps its picture, its definition, its paths, its calibration and its view (its reference
// points belong to some other picture).
void OpenMapDefinition(MapRequest request = MapRequest::Automatic);

// The pixels of the track, the planned way, the waypoints and the target recomputed for the
// current calibration: after a map is opened, and after a tapped reference point changed the
// calibration of a calibrated map.
void PlaceNavigationDataOnMap();

// OpenMapDefinition by a caller that holds the view lock `viewBusy` and keeps it afterwards:
// the lock is lent only to the row read and the render of a newly opened picture. Any thread;
// silent about a missing file unless the user asked (MapRequest::User). With no map shown
// afterwards the caller clears the map area (ClearMapArea) once it has released the lock.
//
// Every change of map holds the view from its choice to its end ("Load MAP", the List of
// Maps, "New Map (BMP)", the best-map switch), so that two of them never run at once: the
// definition, the paths and the picture change under one holder.
void OpenMapDefinitionWithViewHeld(MapRequest request = MapRequest::Automatic);

}  // namespace vm
