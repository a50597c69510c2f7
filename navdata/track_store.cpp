#include "navdata/track_store.h"

#include <vector>

#include "core/text_helpers.h"
#include "core/state.h"

namespace vm {

void FreeTrack() {
  std::vector<TrackPoint>().swap(g.trackPoints);
  std::vector<PixelPoint>().swap(g.trackPixels);
  g.trackCount.store(0);
  g.highlightedTrackPoint.store(-1);
}

void AppendExtension(WChar* name, size_t capacity, const WChar* extension) {
  const size_t n = static_cast<size_t>(TextLength(name));
  const size_t e = static_cast<size_t>(TextLength(extension));
  if (n == 0 || e >= n) return;
  size_t point = 0;
  while (point < n && name[point] != u'.') ++point;
  // Only a name whose first point is its last unit is completed.
  if (point != n - 1) return;
  if (n + e + 1 > capacity) return;
  for (size_t i = 0; i < e; ++i) name[n + i] = extension[i];
  name[n + e] = 0;
}

}  // namespace vm
