// The track: the recorded TrackPoint records and their picture pixels, same index, in
// g.trackPoints and g.trackPixels with g.trackCount committed points.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "platform/wide.h"

namespace vm {

// The most entries either track array may hold: an allocation or growth beyond it fails as
// when the memory runs out. No limit unless a test lowers it to provoke that failure.
extern std::atomic<size_t> trackEntryLimit;

// Releases both arrays, sets the track count to 0, trackPointPending to 0 and
// highlightedTrackPoint to -1. The caller has first cleared showTrack and recordingTrack and
// waited for workerBusy to clear.
//
// Every function here that touches the arrays takes the track lock (core/track_lock.h) for
// just that; none holds it across a message box or a wait, so none is called with it held.
void FreeTrack();

// Sets highlightedTrackPoint to -1 and recomputes the pixel of every committed point from its
// position on the current map. Without arrays it creates a zero-filled one-entry store with a
// count of 0. Called after a track is loaded, when recording starts and after a map change.
void RebuildTrackPixels();

// Makes `points` the track in one step: every one committed (count = points.size()), with its
// pixel on the current map, trackPointPending 0 and highlightedTrackPoint -1; the arrays hold
// at least one entry each. The pixels are computed aside with the wait cursor and no lock
// held, so that the overlay and the worker go on with the old track until the swap; a map
// change that comes in between is caught under the lock and the new points placed on its
// map. False, with the track as it was, when the memory cannot be had. The caller has
// first cleared what lets the worker extend the track (recordingTrack, trackPointPending)
// and waited for the worker's cycle to end. The loader, the GPX import and the commands that
// replace the track all go through it.
bool ReplaceTrackPoints(std::vector<TrackPoint> points);

// The worker's step for one processed fix while showTrack and recordingTrack are 1: grows both
// arrays to count + 1 entries, writes entry [count] (pixel, latitude, longitude, local date and
// time, speed) and sets trackPointPending; on a failed growth shows "Memory realloc error!!"
// titled "Track error", clears showTrack and returns false. A fix that arrives after a command
// has cleared either flag is not stored (returns true). Any thread but the lock's holder.
bool StoreTrackFix(int32_t pixelX, int32_t pixelY, float latitude, float longitude, float speed);

// Keeps the pending point: count + 1, trackPointPending 0. Nothing when no point is pending
// any more ("Stop" or "Clear" dropped it).
void CommitTrackPoint();

// The "Save" command of the "Track" menu: the committed points to a .trk file. Without a
// committed point a box says there is nothing to save, and no file is asked for.
void SaveTrack();

// The "Load" command of the "Track" menu: a .trk file replaces the track. A file with a
// record no receiver could have given (see IsPossibleTrackPoint) is refused whole with "Not a
// track file" titled "Load error", and the current track stays.
void LoadTrack();

// Whether a position could be a real one: both numbers finite, the latitude within +-90
// degrees and the longitude within +-180.
bool IsPossiblePosition(float latitude, float longitude);

// Whether a record could be a recorded or imported point: a possible position, a finite speed,
// and a real local date and time (a month of 1 to 12, a day of that month, 0-23 hours, 0-59
// minutes and seconds) or none at all (every date and time field 0, as a point imported
// without a time has).
bool IsPossibleTrackPoint(const TrackPoint& point);

// The days of `month` (1 to 12) in `year` of the Gregorian calendar.
unsigned DaysInMonth(unsigned year, unsigned month);

}  // namespace vm
