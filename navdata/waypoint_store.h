// The waypoints: g.waypoints with g.waypointCount records (and a spare one behind them), and
// the file "\waypoints.dat" that always mirrors them (96-byte Waypoint records in creation
// order). Their dialogs: the Waypoint name dialog (140) and the Waypoints list (141).
//
// Every function here that touches the array takes the waypoint lock (core/nav_locks.h) for
// just that; none holds it across a message box, a dialog or a wait, so none is called with it
// held. All run on the user-interface thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/records.h"

namespace vm {

// The waypoints file in the root of the store.
inline constexpr const char16_t* WAYPOINTS_FILE = u"\\waypoints.dat";

// The most records the array may hold: an allocation or growth beyond it fails as when the
// memory runs out. No limit unless a test lowers it to provoke that failure.
extern std::atomic<size_t> waypointEntryLimit;

// Releases the waypoint array and sets the waypoint count to 0.
void FreeWaypoints();

// Rebuilds the array from "\waypoints.dat" (its whole records; a remainder is ignored) and
// recomputes every pixel for the current map. A missing or empty file gives an empty list.
// Called after every map load and after every deletion.
void LoadWaypoints();

// Recomputes the pixel of every waypoint from its position on the current map.
void RebuildWaypointPixels();

// Writes the record at index count (the new waypoint, filled in) to the end of the file; the
// caller then raises the count. A failed write shows "File write error !!!" titled "Full Disk".
void AppendWaypoint();

// Removes waypoint `index` from the file and reloads the list from it.
void DeleteWaypoint(int32_t index);

// The Waypoint name dialog (140): fills g.newWaypointName (at most 37 characters; empty when
// cancelled). Returns the dialog's result.
int ShowWaypointNameDialog();

// The tap that creates a waypoint at `picture` (a picture pixel): the name dialog, the growth,
// the position from PixelToPosition, AppendWaypoint, the count raised, DrawWaypoints. An empty
// name creates nothing.
void CreateWaypointAt(PixelPoint picture);

// The Waypoints list dialog (141): g.selectedWaypoint is the chosen index, or -1.
void ShowWaypointsListDialog();

}  // namespace vm
