#include "navdata/map_placing.h"

#include <cstddef>

#include "core/state.h"
#include "core/track_lock.h"
#include "geo/calibration.h"
#include "maps/map_open.h"
#include "navdata/track_store.h"
#include "navdata/way_store.h"
#include "navdata/waypoint_store.h"

namespace vm {

namespace {

// The track's pending point (the latest fix, not yet committed) on the map now current, as
// its committed points are: otherwise it would be drawn where the old map put it, a false
// segment until the next fix.
void PlacePendingTrackPoint() {
  auto lock = LockTrackArrays();
  if (g.trackPointPending.load() != 1) return;
  const size_t pending = static_cast<size_t>(g.trackCount.load());
  if (pending >= g.trackPoints.size() || pending >= g.trackPixels.size()) return;
  const TrackPoint& p = g.trackPoints[pending];
  PixelPoint& pixel = g.trackPixels[pending];
  PositionToPixel(g.mapDefinition.calibration, p.longitude, p.latitude, pixel.x, pixel.y);
}


}  // namespace

void PlaceNavigationData() {
  RebuildTrackPixels();
  PlacePendingTrackPoint();
  RebuildWayPixels();
  LoadWaypoints();
}

void PlaceNavigationDataOnEveryMap() { SetNavigationPlacer(&PlaceNavigationData); }

}  // namespace vm
