// The track: the recorded TrackPoint records and their picture pixels, same index, in
// g.trackPoints and g.trackPixels with g.trackCount committed points.
#pragma once

namespace vm {

// Releases both arrays, sets the track count to 0 and highlightedTrackPoint to -1. The
// caller has first cleared showTrack and recordingTrack and waited for workerBusy to clear.
void FreeTrack();

}  // namespace vm
