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
// a map shown, while the view lock is held, or when the map area is empty.
void ResizeMapView();

// "New Map (BMP)": the open picker for "*.bmp"; the chosen picture opens uncalibrated with an
// empty definition and no target. A cancelled picker leaves no map shown.
void OpenNewPicture();

// Opens the map whose definition path stands in g.currentBitmapPath: reads the definition,
// opens the picture it names at 100%, marks the map calibrated and places the target on the
// new map. A definition that cannot be read leaves no map shown, without a message.
void OpenMapDefinition();

}  // namespace vm
