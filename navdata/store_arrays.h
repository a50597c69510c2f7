// What the track, way and waypoint stores share about their arrays: growth that fails as a
// failed allocation does (with a limit the tests lower to provoke it), the entries an array
// really holds whatever its counter says, the pixels of records on a map, and the error box
// of a store.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "geo/calibration.h"
#include "platform/ui.h"

namespace vm {

// Resizes `v` to `entries` (new entries zero); false when that is more than `limit` or the
// memory cannot be had, and then `v` is as it was.
template <typename T>
bool ResizeStoreArray(std::vector<T>& v, size_t entries, size_t limit) {
  if (entries > limit || entries > static_cast<size_t>(INT32_MAX)) return false;
  try {
    v.resize(entries);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// The first `count` entries, never more than the array holds. Under the array's lock.
template <typename T>
size_t HeldEntries(int32_t count, const std::vector<T>& v) {
  if (count <= 0) return 0;
  const size_t held = static_cast<size_t>(count);
  return held < v.size() ? held : v.size();
}

// Gives the first `count` records of `v` (records with x, y, latitude and longitude: way
// vertices, waypoints) their pixels on the map of `calibration`.
template <typename T>
void PlaceOnMap(const MapCalibration& calibration, std::vector<T>& v, size_t count) {
  for (size_t i = 0; i < count && i < v.size(); ++i)
    PositionToPixel(calibration, v[i].longitude, v[i].latitude, v[i].x, v[i].y);
}

// When set, the replacements of the track and the way call it once they have computed the new
// pixels aside and before they take their lock, so that a test can change the map at that
// point. Never set in the program.
inline std::atomic<void (*)()> pixelsPlacedAsideHook{nullptr};

inline void PixelsPlacedAside() {
  if (void (*hook)() = pixelsPlacedAsideHook.load()) hook();
}

// Whether two calibrations are the same three reference points: the pixels a replacement
// computed before it took its store's lock still fit the map shown when it puts them in place.
inline bool SameCalibration(const MapCalibration& a, const MapCalibration& b) {
  for (int i = 0; i < 3; ++i) {
    if (a.pixelX[i] != b.pixelX[i] || a.pixelY[i] != b.pixelY[i] ||
        a.longitude[i] != b.longitude[i] || a.latitude[i] != b.latitude[i])
      return false;
  }
  return true;
}

// A store's error box (error icon, OK), when there is a window to show it.
inline void ShowStoreError(const WChar* text, const WChar* caption) {
  if (HasUi()) ui().MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

}  // namespace vm
