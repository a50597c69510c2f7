// The map on the screen: the view bitmap stretched onto the map area with the overlays on
// top, and the position mark the position worker draws after each cycle.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace vm {

// The window's background, the white of its class brush: what the map area shows at start-up
// and whenever no map is shown.
inline constexpr Colour WINDOW_BACKGROUND = 0xFFFFFF;

// Stretches the view bitmap over the map area (the client area above the menu bar, clipped
// to the map area) and draws the planned way, the track, the waypoints, the reference points
// and the target over it, in that order. Runs under the caller's hold of the view, or takes
// the view at once itself; nothing when another owner holds it or no picture is open. Any
// thread.
void RenderMapView();

// No map shown: the map area (the client area above the menu bar) gets the window's
// background again, so that a picture closed, refused or never opened leaves nothing behind.
// Nothing while a map is shown or while another owner holds the view (it is changing the view
// and draws it). Any thread.
void ClearMapArea();

// The position worker's redraw: when "Center my position" is on the view is first scrolled
// so that picture pixel (pictureX, pictureY) is at its centre; then the view is read and
// rendered, and the position cross (inner colour by `blinkPhase`: cyan for 1, yellow for 0)
// and the line to the target drawn, all under one hold of the view (the caller's, or taken at
// once). Nothing while another owner holds the view or no map is shown.
void DrawPositionMark(int32_t blinkPhase, int32_t pictureX, int32_t pictureY);

}  // namespace vm
