// The lock of the track arrays g.trackPoints and g.trackPixels.
//
// Writers: the position worker grows them and writes the pending entry (StoreTrackFix,
// CommitTrackPoint); the user-interface thread and the map check thread free, replace and
// recompute them (FreeTrack, ReplaceTrackPoints, RebuildTrackPixels). Readers: the track overlay
// (DrawTrack, from the user-interface thread or the worker), saving and the playback. Each of
// them holds the lock for as long as it touches either array, and only for that: never across
// a message box, a dialog or a wait, which could need the other side to go on first. The
// counters beside the arrays (trackCount, trackPointPending) stay atomic words that the
// flags-first rules of the commands poll; they are changed together with the arrays under
// the lock, so that a holder always finds at least trackCount (+ trackPointPending) entries.
//
// Every holder but the track overlay may change the arrays: their generation moves on as such a
// holder lets go (core/array_lock.h), and the overlay, which reads with LockTrackArraysToRead,
// makes its index of the pixels again when it finds a generation it has not seen.
#pragma once

#include <mutex>

#include "core/array_lock.h"

namespace vm {

inline std::mutex trackArraysMutex;
inline ArrayGeneration trackArraysGeneration;

[[nodiscard]] inline ArrayLock LockTrackArrays() {
  return ArrayLock(trackArraysMutex, trackArraysGeneration);
}

// The track overlay's lock: it only reads, and the generation stays.
[[nodiscard]] inline std::unique_lock<std::mutex> LockTrackArraysToRead() {
  return std::unique_lock<std::mutex>(trackArraysMutex);
}

}  // namespace vm
