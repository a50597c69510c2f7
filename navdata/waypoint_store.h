// The waypoints: g.waypoints with g.waypointCount records (and a spare one behind them), and
// the file "\waypoints.dat" that always mirrors them (96-byte Waypoint records in creation
// order). Their dialogs: the Waypoint name dialog (140) and the Waypoints list (141).
//
// The list and the file change together: every function here that reads or writes the file
// or changes the list holds the waypoint store's lock (core/nav_locks.h) from its first look
// at the file to the list put in place, so that a reload on the map check's thread (a map
// switch) and a creation or deletion on the user-interface thread never interleave. Inside it
// they take the array lock only for the moments they touch the array, so that the overlay,
// which takes only the array lock, never waits for a file. No lock is held across a message
// box, a dialog or the wait cursor: those come after the lock is let go. Any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"

namespace vm {

// The waypoints file in the root of the store.
inline constexpr const char16_t* WAYPOINTS_FILE = u"\\waypoints.dat";

// The most records the array may hold: an allocation or growth beyond it fails as when the
// memory runs out. No limit unless a test lowers it to provoke that failure.
extern std::atomic<size_t> waypointEntryLimit;

// When set, LoadWaypoints calls it between reading the file and putting the list it read in
// place, so that a test can stop a reload at that point. Never set in the program.
extern std::atomic<void (*)()> waypointsReadHook;

// Releases the waypoint array and sets the waypoint count to 0.
void FreeWaypoints();

// Rebuilds the array from "\waypoints.dat" (its whole records; a remainder is ignored), each
// waypoint with its pixel on the current map, and puts it in place in one step: the list
// shown is always one the file held. A missing or empty file gives an empty list. Called after
// every map load (on the map check's thread for a best-map switch) and after every deletion.
void LoadWaypoints();

// Recomputes the pixel of every waypoint from its position on the current map.
void RebuildWaypointPixels();

// Adds `created` (filled in, its pixel that of its tap) behind the last waypoint, in the list
// and at the end of the file, and raises the count, in one step. A failed growth shows
// "Memory realloc error!!" titled "Waypoints error", hides the waypoints and returns false
// with nothing changed; a failed write shows "File write error !!!" titled "Full Disk" and
// leaves the waypoint in the list but not in the file until the file is next rewritten (true).
bool AppendWaypoint(const Waypoint& created);

// Adds `added` behind the waypoints in the file in one replacement of the whole file and
// reloads the list from it, in one step. False, with the file and the list as they were, when
// the file cannot be read or written (no box: the caller tells the user).
bool AppendWaypoints(const std::vector<Waypoint>& added);

// Removes waypoint `index` of the list shown from the file and reloads the list from it, in
// one step. An index that names no waypoint changes nothing.
void DeleteWaypoint(int32_t index);

// Puts the first 37 units of `name` (`length` units, no terminator needed) into
// `waypoint.name`, every unit after them 0: the cut the Waypoint name dialog makes of what is
// typed, a character of two units kept whole or left out. True when the name was longer and
// has been cut.
bool SetWaypointName(Waypoint& waypoint, const WChar* name, size_t length);

// The Waypoint name dialog (140): fills g.newWaypointName (at most 37 characters; empty when
// cancelled). Returns the dialog's result.
int ShowWaypointNameDialog();

// The tap that creates a waypoint at `picture` (a picture pixel): the name dialog, the growth,
// the position from PixelToPosition, AppendWaypoint, DrawWaypoints. An empty name creates
// nothing.
void CreateWaypointAt(PixelPoint picture);

// The Waypoints list dialog (141): g.selectedWaypoint is the chosen index, or -1.
void ShowWaypointsListDialog();

}  // namespace vm
