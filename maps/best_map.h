// The switch to the most detailed map: among the maps of the catalogue ("Maps.dat") the one
// that shows a position at the largest scale (picture pixels per metre) becomes the current
// map when it is more detailed than the one shown. The map check thread asks for it every 7
// seconds for the receiver's position; the track view, the playback and the waypoints'
// "Locate" call SwitchToBestMap for each point they show.
//
// The search answers from the catalogue held in memory (maps/catalogue_index.h) and needs no
// view. The map check and SwitchToBestMap without a hold take the view (core/cooperation.h)
// only to look at the map shown and, when another map wins, again for the switch (searching
// once more if the map shown changed in between); the callers that hold the view search and
// switch under their hold. They read mapCalibrated, the current definition and
// currentMapFilePath under the view; a switch is a map change (maps/map_open.h) that replaces
// the definition, both paths, the view (top-left corner at 100%), mapLoaded and mapCalibrated,
// and places the target and the stored pixels on the new map. The map check also reads
// gpsConnected, mapCheckAllowed (0 while a pick mode, a picker or a calibration dialog holds
// it off), centreOnPosition, the best-map setting, the worker's latest fix and mapCheckStop.
#pragma once

#include <cstdint>
#include <string>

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
// or the catalogue is empty or missing. Any thread; the view is taken for the look at the
// map shown and for the switch (joined when the calling thread holds it).
int SwitchToBestMap(float longitude, float latitude);
// The same under the caller's hold, which stays the caller's: the track view and "Locate"
// then show the point on the map chosen, with no other change in between.
int SwitchToBestMap(const ViewHold& view, float longitude, float latitude);

// How a position moves, for the look-ahead of BestMapOptions.
struct Motion {
  float course = 0.0f;          // degrees clockwise from north
  float metresPerSecond = 0.0f;  // 0: standing, no look-ahead
};

// The switch for a moving position (the map check's receiver, the playback's point), under
// the caller's hold: SwitchToBestMap's choice, with the additions of "\BestMap.set" that are
// on (settings/best_map_options.h). While the map shown still shows the position, a more detailed
// map is taken only when the position is the margin inside it and the position ahead is on it
// too; once the map shown no longer shows it, the most detailed map that shows the position
// and the one ahead, or else the seed's choice. A switch records its reason.
int SwitchToBestMapMoving(const ViewHold& view, float longitude, float latitude,
                          const Motion& motion);

// How long a switch's reason is shown.
inline constexpr int32_t SWITCH_REASON_SECONDS = 5;

// The reason for the latest switch while it is shown, with the showReason option on ("More
// detailed map: town.map (1:5,000)"); empty otherwise. Any thread.
std::u16string SwitchReasonShown();

// Draws the reason shown, if any, across the top of the map area. The map's owner.
void DrawSwitchReason();

// A scale in picture pixels per metre as the map scale a picture pixel on a screen of 96
// pixels an inch gives, to two significant digits: "1:5,000", "1:25,000". Empty for 0.
std::u16string MapScaleText(double pixelsPerMetre);

// One look of the map check: only when the receiver is connected, the Calibrate Info dialog
// is not open, "Center my position" is on, the best-map setting is on and the map is
// calibrated (tested in that order) and then the view becomes free (within 8 seconds, and
// while mapCheckStop stays 0), and the gates are still open under the view, the search of
// SwitchToBestMap runs for the worker's latest fix, moving as the receiver moves (course from
// its last two positions, speed of the fix; see SwitchToBestMapMoving). Before it, every
// definition's stamp is asked. 1 when the search ran, 0 when a gate was closed or the view
// stayed held. Any thread (tests drive it directly).
int RunMapCheck();

// Thread body: reads the catalogue into memory; then, until g.mapCheckStop is 1, waits
// MAP_CHECK_PERIOD_TICKS ticks of the ticker and then runs RunMapCheck. It notices the stop
// flag at once while it waits (the flag wakes it); a stopped ticker counts no ticks. Returns 1.
int MapCheckThread();

}  // namespace vm
