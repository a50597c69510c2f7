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
#pragma once

#include <mutex>

namespace vm {

inline std::mutex wayArrayMutex;
inline std::mutex waypointArrayMutex;
inline std::mutex waypointStoreMutex;

[[nodiscard]] inline std::unique_lock<std::mutex> LockWayArray() {
  return std::unique_lock<std::mutex>(wayArrayMutex);
}

[[nodiscard]] inline std::unique_lock<std::mutex> LockWaypointArray() {
  return std::unique_lock<std::mutex>(waypointArrayMutex);
}

[[nodiscard]] inline std::unique_lock<std::mutex> LockWaypointStore() {
  return std::unique_lock<std::mutex>(waypointStoreMutex);
}

}  // namespace vm
