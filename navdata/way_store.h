// The planned way: g.wayVertices with g.wayCount vertices, drawn vertex by vertex with the
// stylus, measured, saved to and loaded from .way files (8 bytes a vertex: latitude, then
// longitude, float32 little-endian).
//
// Every function here that touches the array takes the way lock (core/nav_locks.h) for just
// that; none holds it across a message box or a wait, so none is called with it held. All run
// on the user-interface thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "platform/wide.h"

namespace vm {

// The most vertices the array may hold: a growth beyond it fails as when the memory runs out.
// No limit unless a test lowers it to provoke that failure.
extern std::atomic<size_t> wayEntryLimit;

// Raised each time the vertices or their count change (not their pixels), with the way lock
// held: a reader that keeps something worked out from the way knows when to work it out again.
extern std::atomic<uint32_t> wayGeneration;

// Releases the vertex array and sets the way count to 0.
void FreeWay();

// Recomputes the pixel of every vertex from its position on the current map (with the wait
// cursor). Without an array it creates a zero-filled one of 2 vertices and a count of 0.
// Called after a way is loaded and after every map change.
void RebuildWayPixels();

// Makes `vertices` the way in one step: the count their number, each with its pixel on the
// current map (their x and y are not looked at), the array with room for two more. The pixels
// are computed aside with the wait cursor and no lock held, so that the overlay draws the old
// way until the swap; a map change that comes in between is caught under the lock and the new
// vertices placed on its map. False, with the way as it was, when the memory cannot be had;
// an empty replacement always succeeds (without memory for a fresh array the old one stays,
// emptied). The loader, the GPX import and the commands that empty the way all go through it.
bool ReplaceWayVertices(std::vector<WayVertex> vertices);

// The tap that adds a vertex while way drawing is on: the array grown to count + 2 vertices,
// vertex [count] placed at `picture` (a picture pixel) with its position from PixelToPosition,
// the count raised by 1 and the way drawn (DrawWay). On a failed growth "Memory realloc
// error!!" titled "Plan way error", showWay cleared, nothing added, and false.
bool AppendWayVertex(PixelPoint picture);

// "Undo": with no vertex nothing at all (false). Otherwise the count goes down by 1 and the
// array shrinks to room for count + 1 vertices; true (the caller draws the way and refreshes
// the menus).
bool UndoWayVertex();

// The "Save" command of the "Draw way" menu: the vertices to a .way file chosen with the save
// picker. Nothing with no vertex.
void SaveWay();

// The "Load" command of the "Draw way" menu: a .way file chosen with the open picker replaces
// the way.
void LoadWay();

// The length of the way, 3 % added, in the unit of the settings: "Distance: 1.0 km",
// "Distance: 0.6 miles", "Distance: 0.5 nautical miles".
inline constexpr size_t WAY_INFO_UNITS = 64;
void WayInfoText(WChar (&text)[WAY_INFO_UNITS]);

// The "Info" command of the "Draw way" menu: WayInfoText in a box titled "Plan way Info".
void ShowWayInfo();

}  // namespace vm
