// The track: the recorded TrackPoint records and their picture pixels, same index, in
// g.trackPoints and g.trackPixels with g.trackCount committed points.
#pragma once

#include <cstddef>

#include "platform/wide.h"

namespace vm {

// Releases both arrays, sets the track count to 0 and highlightedTrackPoint to -1. The
// caller has first cleared showTrack and recordingTrack and waited for workerBusy to clear.
void FreeTrack();

// Completes a file name the user chose for a track, a way or a map definition: a name that
// ends in its only point ("trip.") gets `extension` behind it ("trip.trk"). A name without
// a point, with a point before its end, an empty name, or one no longer than the extension
// is left as it is; so is a name whose buffer of `capacity` units has no room for the
// extension and its terminator. Lengths count up to the first 0 or carriage return.
void AppendExtension(WChar* name, size_t capacity, const WChar* extension);

template <size_t N>
void AppendExtension(WChar (&name)[N], const WChar* extension) {
  AppendExtension(name, N, extension);
}

}  // namespace vm
