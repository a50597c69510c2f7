// What the track, way and waypoint stores share about their arrays: growth that fails as a
// failed allocation does (with a limit the tests lower to provoke it), the entries an array
// really holds whatever its counter says, and the error box of a store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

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

// A store's error box (error icon, OK), when there is a window to show it.
inline void ShowStoreError(const WChar* text, const WChar* caption) {
  if (HasUi()) ui().MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

}  // namespace vm
