// The switch to the most detailed map: among the maps of the catalogue ("Maps.dat") the one
// that shows a position at the largest scale (picture pixels per metre) becomes the current
// map when it is more detailed than the one shown. The map check thread asks for it every 7
// seconds for the receiver's position; the track view, the playback and the waypoints'
// "Locate" call SwitchToBestMap for each point they show.
//
// Shared state (core/state.h): the search and the switch run under one hold of the view
// (core/cooperation.h), never given back in between; they read mapCalibrated, the current
// definition and currentMapFilePath; a switch is a map change (maps/map_open.h) that replaces
// the definition, both paths, the view (top-left corner at 100%), mapLoaded and mapCalibrated,
// and places the target and the stored pixels on the new map. The map check also reads
// gpsConnected, mapCheckAllowed (0 while a pick mode, a picker or a calibration dialog holds
// it off), centreOnPosition, the best-map setting, the worker's latest fix and mapCheckStop.
#pragma once

#include <cstdint>

#include "core/cooperation.h"

namespace vm {

// Ticks of the 100 ms ticker between two looks of the map check thread.
inline constexpr int32_t MAP_CHECK_PERIOD_TICKS = 70;

// Scales are compared at this resolution, truncated: two maps whose scales agree to 0.00001
// pixel per metre are equally detailed, and the earlier choice stays.
inline constexpr double SCALE_RESOLUTION = 100000.0;

// A scale in picture pixels per metre as the integer it is compared as: scale x
// SCALE_RESOLUTION truncated toward zero, saturated at the int64 limits, NaN as 0 (a crafted
// definition may give any double).
int64_t ScaleKey(double scale);

// Makes the most detailed catalogue map that shows (longitude, latitude), in degrees, the
// current map when it is more detailed than the current one. The current map shows the
// position up to and including its picture's edges (and not at all while it is
// uncalibrated); a candidate only strictly inside its picture. 1 when the search ran to its
// end, whether or not the map changed; 0 when the view did not become free within 8 seconds
// or the catalogue is empty or missing. Any thread; the view is taken (joined when the
// calling thread holds it).
int SwitchToBestMap(float longitude, float latitude);
// The same under the caller's hold, which stays the caller's: the track view, the playback
// and "Locate" then show the point on the map chosen, with no other change in between.
int SwitchToBestMap(const ViewHold& view, float longitude, float latitude);

// One look of the map check: only when the receiver is connected, the Calibrate Info dialog
// is not open, "Center my position" is on, the best-map setting is on and the map is
// calibrated (tested in that order) and then the view becomes free (within 8 seconds, and
// while mapCheckStop stays 0), and the gates are still open under the view, the search of
// SwitchToBestMap runs for the worker's latest fix. 1 when the search ran, 0 when a gate was
// closed or the view stayed held. Any thread (tests drive it directly).
int RunMapCheck();

// Thread body: until g.mapCheckStop is 1, waits MAP_CHECK_PERIOD_TICKS ticks of the ticker
// and then runs RunMapCheck. It notices the stop flag at once while it waits (the flag wakes
// it); a stopped ticker counts no ticks. Returns 1.
int MapCheckThread();

}  // namespace vm
