// The marks drawn over the map picture: the target, the recorded track, the planned way, the
// waypoints with their names and the three reference points of the calibration. Each
// operation obtains the main window's context, clips it to the map area and draws straight
// into the window, all of its shapes as one batch; none changes any shared state. They read
// the track, way and waypoint arrays under their locks (core/track_lock.h, core/nav_locks.h),
// which the stores hold whenever they grow, shrink or replace an array.
//
// Work follows what is on screen: the waypoints are found through a grid of their picture
// pixels, and the track through the bounds of each run of its points, both made again only
// when their array's generation moves on (a map change, a point added, a file loaded); the
// widths of the waypoints' labels are measured once for each generation. Steps of a line
// that land on one window pixel are drawn once. What is drawn is pixel for pixel what
// drawing every item in turn would draw.
#pragma once

#include <cstdint>

#include "core/view_transform.h"
#include "platform/ui.h"

namespace vm {

// Colours of the marks (COLORREF 0x00BBGGRR).
inline constexpr Colour POSITION_OUTER_COLOUR = 0x0000ff;       // red
inline constexpr Colour POSITION_TARGET_LINE_COLOUR = 0x000064;  // dark red
inline constexpr Colour POSITION_INNER_BLINK_COLOUR = 0xffff00;  // cyan, blink phase 1
inline constexpr Colour POSITION_INNER_COLOUR = 0x00ffff;        // yellow, blink phase 0
inline constexpr Colour TARGET_OUTER_COLOUR = 0x009b00;          // green
inline constexpr Colour TARGET_INNER_COLOUR = 0x000000;          // black
inline constexpr Colour CALIBRATION_MARK_COLOUR = 0x0000c8;      // red (200, 0, 0)
inline constexpr Colour WAYPOINT_CROSS_COLOUR = 0x0000aa;        // red (170, 0, 0)
inline constexpr Colour WAYPOINT_LABEL_BACKGROUND = 0x00ffff;    // yellow
inline constexpr Colour WAYPOINT_LABEL_TEXT = 0xc80000;          // blue (0, 0, 200)
inline constexpr Colour TRACK_COLOUR = 0xff0000;                 // blue
inline constexpr Colour TRACK_HIGHLIGHT_COLOUR = 0xffff00;       // cyan
inline constexpr Colour WAY_OUTER_COLOUR = 0xff0000;             // blue
inline constexpr Colour WAY_INNER_COLOUR = 0x00ff00;             // green

// The target cross at a window position; nothing while the target is being placed.
void DrawTargetMark(int32_t x, int32_t y);
// Reference point `number` (1 to 3): two circles and the label "1.", "2." or "3.".
void DrawCalibrationMark(int32_t x, int32_t y, int number);
// A small cross and, when `name` is not empty, the name on a yellow label; nothing while the
// target is being placed.
void DrawWaypointMark(int32_t x, int32_t y, const WChar* name);
// Every waypoint at its picture position.
void DrawWaypoints();  // takes the waypoint lock
// The track polyline with a dot on every point (the pending point included).
void DrawTrack();  // takes the track lock
// The planned way with a two-coloured line and dot on every vertex.
void DrawWay();  // takes the way lock

}  // namespace vm
