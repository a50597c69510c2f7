// The menus' enabled states and check marks from the shared flags, and the wait for the view
// lock. The updates may be called from any thread; without a menu bar they change nothing.
#pragma once

#include <cstdint>

namespace vm {

// The "Map", "Zoom" and "Tools" menus from showWaypoints, mapCalibrated, recordingTrack,
// showTrack, drawDirectionArrow, centreOnPosition, showCalibrationPoints, targetSet,
// placingTarget and the view's scale.
void UpdateMapMenus();

// The "GPS" menu and the "Gps Calibrate" points of the "Map" menu from gpsConnected.
void UpdateGpsMenu();

// 1 when `viewBusy` is 0, at once or within 8 seconds (80 ticks of `waitTimer`, advanced by
// the ticker); 0 when it stayed 1. It polls every 10 ms and takes nothing: the map is taken
// only through core/cooperation.h (TakeView), which waits by itself. On the user-interface thread it serves other
// threads' message boxes and menu updates while it waits (see UiAwareSleep). Once
// `tickerStop` is 1 the 8 seconds can no longer be counted: a busy view then gives 0.
int WaitForView();

// The zoom item that shows `scale` (picture pixels per window pixel): the command id of the
// item to mark, 0 to unmark all five (scale 10.0), -1 to leave the marks as they are.
int ZoomItemForScale(float scale);

}  // namespace vm
