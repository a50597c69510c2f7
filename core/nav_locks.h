// The locks of the planned way's and the waypoints' arrays, g.wayVertices and g.waypoints.
//
// The user-interface thread grows, shrinks, replaces and recomputes them (vertex taps,
// "Undo", "Load", a map change, a waypoint created or deleted) while the overlays draw them
// from the position worker's thread too (DrawWay, DrawWaypoints). Each side holds the lock for
// as long as it touches the array, and only for that: never across a message box, a dialog or
// a wait, which could need the other side to go on first. The counters beside the arrays
// (wayCount, waypointCount) stay atomic words; they are changed together with their array
// under its lock, so that a holder always finds at least count entries.
//
// The waypoint store's lock goes around the waypoints' file and array together: a reload
// holds it from its read of "\waypoints.dat" to the list put in place, a creation or a
// deletion from its first look at the list to the file written and the list it gives in
// place. It is taken before the array lock, never while holding it, and never by the
// overlays, so that drawing never waits for a file. Its holder never waits for the
// user-interface thread (no box, no dialog, no cursor while it is held), so that thread may
// wait for it.
//
// Every holder of an array lock but the overlays may change the array, so the array's
// generation moves on as such a holder lets go (still holding it); the overlays, which only
// read, take it with the ToRead form and find the generation unchanged. What they keep of an
// array between drawings (the waypoints' index, their labels' widths) is made again when the
// generation they read under the lock is not the one it was made at.
#pragma once

#include <mutex>

#include "core/array_lock.h"

namespace vm {

inline std::mutex wayArrayMutex;
inline std::mutex waypointArrayMutex;
inline std::mutex waypointStoreMutex;
inline ArrayGeneration wayArrayGeneration;
inline ArrayGeneration waypointArrayGeneration;

[[nodiscard]] inline ArrayLock LockWayArray() {
  return ArrayLock(wayArrayMutex, wayArrayGeneration);
}

[[nodiscard]] inline ArrayLock LockWaypointArray() {
  return ArrayLock(waypointArrayMutex, waypointArrayGeneration);
}

// The overlays' locks: they only read, and the generation stays.
[[nodiscard]] inline std::unique_lock<std::mutex> LockWayArrayToRead() {
  return std::unique_lock<std::mutex>(wayArrayMutex);
}

[[nodiscard]] inline std::unique_lock<std::mutex> LockWaypointArrayToRead() {
  return std::unique_lock<std::mutex>(waypointArrayMutex);
}

[[nodiscard]] inline std::unique_lock<std::mutex> LockWaypointStore() {
  return std::unique_lock<std::mutex>(waypointStoreMutex);
}

}  // namespace vm
