#include "navdata/track_store.h"

#include <vector>

#include "shell/state.h"

namespace vm {

void FreeTrack() {
  std::vector<TrackPoint>().swap(g.trackPoints);
  std::vector<PixelPoint>().swap(g.trackPixels);
  g.trackCount.store(0);
  g.highlightedTrackPoint.store(-1);
}

}  // namespace vm
