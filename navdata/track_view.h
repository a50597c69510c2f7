// Looking back at the track and at stored positions: the Track dialog (138) with its list of
// points, the playback that moves the map from point to point, CentreMapOn, and the Positions
// dialog (139) with the live position and the target.
//
// These move the map view and may switch maps, so they sit above the map subsystem (library
// vellomap_navdata_views), while the stores below it stay free of the map code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/records.h"
#include "platform/wide.h"

namespace vm {

// One line of the Track dialog's list: the point's date and time, its speed and the distance
// travelled from the start (`metres`, the float sum of the steps), in the settings' unit:
// "05-06-2002  14:03:27  19 kmph 2.3 km".
inline constexpr size_t TRACK_LINE_UNITS = 100;
void FormatTrackLine(WChar (&line)[TRACK_LINE_UNITS], const TrackPoint& point, float metres);

// The "View" command of the "Track" menu: the Track dialog; nothing with an empty track.
void ShowTrackDialog();

// The playback thread, started by the "Play" command after it has set commandsEnabled to 0:
// shows every point in turn, with the pause of the settings' playSpeed, until the last point,
// a tap (commandsEnabled back to 1) or a failed map switch. Returns 1.
int PlayTrackThread();

// Moves the view so that the position is in the middle of the window (switching to the best
// map first while checkBestMap is set) and turns "Center my position" off.
void CentreMapOn(float latitude, float longitude);

// The "Actual Positions" command of the "Map" menu: the Positions dialog.
void ShowPositionsDialog();

}  // namespace vm
