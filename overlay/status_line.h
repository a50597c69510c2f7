// The two small boxes the position worker redraws at the bottom of the map window on every
// processed fix: at the left the status line (distance to the target and, for NMEA receivers,
// the speed), at the right the direction arrow. Both draw straight into the main window
// through contexts of their own and change no shared state. Also the conversion of a distance
// in metres into the user's distance unit, which the voice announcer, the track view and the
// way information share.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace vm {

// Colours of the arrow box (COLORREF 0x00BBGGRR).
inline constexpr Colour DIRECTION_ARROW_COLOUR = 0xff0000;    // blue
inline constexpr Colour STANDSTILL_CIRCLE_COLOUR = 0x0000ff;  // red

// Side of the arrow box: it spans 34 pixels left and up from the bottom-right corner of the
// map area.
inline constexpr int32_t ARROW_BOX_SIZE = 34;

// Multiplies *distance (metres) by the factor of the user's distance unit in double precision
// (1 for metres, 0.6213711922 for miles, 0.5399568035 for nautical miles), stores the product
// rounded to float back and returns it: metres, thousandths of a mile or thousandths of a
// nautical mile, so that a division by 1000 gives kilometres, miles or nautical miles alike.
// A unit outside 0..2 (a damaged settings file) counts as the nearest valid unit.
float ConvertDistance(float* distance);

// The status box at the bottom left of the map area: the distance to the target (`distance`,
// metres) and, unless the receiver speaks the Garmin protocol, the speed. Nothing while
// another owner holds the view (the caller's own hold is joined) or no target is set.
void DrawStatusLine(float distance);

// The status box with "No fix" in it: the receiver is connected but gives no position. Nothing
// while the view lock is held or no map is shown.
void DrawNoFixStatus();

// The alarms' marks on the status line, bits of STATUS_MARK_*: set by the position worker's
// alarms, appended by DrawStatusLine after the distance. Worker thread only.
inline constexpr int32_t STATUS_MARK_OFF_ROUTE = 1;
inline constexpr int32_t STATUS_MARK_ARRIVED = 2;
void SetStatusMarks(int32_t marks);
int32_t StatusMarks();

// The status box with the marks alone, for when no target is set (DrawStatusLine draws
// nothing then). Nothing without a mark, while another owner holds the view or no map is
// shown.
void DrawStatusMarks();

// The arrow box at the bottom right of the map area: an arrow along the last movement from the
// previous to the current position, a red circle when that movement was 2 m or less, an empty
// box while either position is missing. Nothing while another owner holds the view (the
// caller's own hold is joined) or the arrow is switched off.
void DrawDirectionArrow();

}  // namespace vm
