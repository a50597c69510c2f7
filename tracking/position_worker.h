// The position worker: the thread that, about twice a second, takes the receiver's latest fix
// and turns it into the live position on the map. One cycle, in order: the fix (a Garmin
// position request, or what the NMEA parser last decoded), the Positions dialog, the distance
// to the target, the picture pixel, the track, the current and previous position, the redraw
// (position mark, direction arrow, status line) and, on every second cycle, the spoken
// distance.
//
// Shared state (core/state.h):
//   written here  g.workerBusy (1 while inside a processing cycle), g.blinkPhase,
//                 g.workerFixLongitude / g.workerFixLatitude, the current and previous
//                 position, g.announcementTimer (0 after each announcement).
//   gates read    g.mapCalibrated, g.gpsConnected, g.workerPaused, g.commandsEnabled (the
//                 first gate) and g.viewBusy (before the fix is taken); after it the view is
//                 taken (core/cooperation.h, at once or the cycle is held) and owned from the
//                 conversion to the end of the redraw.
//   also read     g.gpsSettings.protocol, g.gpsFix (and its count of published fixes, to
//                 tell an old fix from a new one), the target, the track flags, the user
//                 settings writeEvery and voiceInterval, g.positionsDialogOpen.
//
// A map change owns the view, so the worker never converts with half a calibration. The
// handshake for the rest (the track arrays): whoever frees or replaces them keeps the worker
// out with a WorkerKeptOut (core/cooperation.h), or clears what lets the worker in
// (showTrack, recordingTrack) and waits until workerBusy reads 0. The worker sets workerBusy
// before it looks at its gates, so that such a waiter either sees it busy or the worker sees
// the cleared gate: there is no moment in which both go on.
#pragma once

#include <cstdint>

namespace vm {

// Recording cadence: processed cycles per committed track point, by the writeEvery setting.
inline constexpr int32_t WRITE_EVERY_CYCLES[] = {5, 10, 50, 100, 500};
// Announcement interval in tenths of a second by the voiceInterval setting; -1 never.
inline constexpr int32_t ANNOUNCEMENT_INTERVAL_TICKS[] = {100,  300,   600,   3000,
                                                          6000, 18000, 36000, -1};

// The table values for a setting as it was read from "\SetupG.set" or a dialog: an index
// outside its table (a damaged file, -1 from a combo box) counts as the nearest valid one.
int32_t WriteEveryCycles(int32_t writeEvery);
int32_t AnnouncementIntervalTicks(int32_t voiceInterval);

// What one look of the worker found.
enum class WorkerState {
  Idle,  // first gate closed: no calibrated map, not connected, paused, or a playback
  Held,  // the view lock is held
  // gates open, no usable fix this cycle: none yet, near 0.0, or an NMEA fix that has not
  // changed for 5 s (the receiver lost its fix); the cross of an earlier fix is taken off the
  // map and the status box says "No fix" (redrawn every 500 ms at most)
  Searching,
  Tracking,  // a fix processed and drawn
};

// The rests between the looks, in milliseconds.
struct WorkerRests {
  uint32_t cycleStart = 10;  // at the top of every cycle
  uint32_t idle = 2000;      // first gate closed
  uint32_t held = 1000;      // view lock held
  uint32_t tracking = 500;   // after a processed cycle
};

// One cycle of the worker (everything the thread does between two loop tests), with its
// rests. The thread runs it until g.workerStop is 1; tests call it to drive cycles one by
// one, on a thread that plays the worker.
WorkerState RunPositionWorkerCycle(const WorkerRests& rests = {});

// Thread entry: cycles until g.workerStop is 1 (a stop already set ends it at once).
// Returns 1.
int PositionWorkerThread();

// The worker's own keep counter back to its start value (recording off), and what it knows of
// the age of the NMEA fix and of what it drew forgotten. Tests, between
// cases, while no worker runs.
void ResetPositionWorker();

}  // namespace vm
