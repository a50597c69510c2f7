// The navigation data on every new map: the track (its pending point included), the planned
// way and the waypoints get their pixels on each map change, under that change's hold of the
// view (maps/map_open.h, PlaceNavigationDataOnMap).
#pragma once

namespace vm {

// The pixels of the track, its pending point, the way and the waypoints recomputed for the
// current calibration; the caller owns the view.
void PlaceNavigationData();

// Makes every map change place the navigation data (SetNavigationPlacer). Called once at start,
// before the first map opens.
void PlaceNavigationDataOnEveryMap();

}  // namespace vm
