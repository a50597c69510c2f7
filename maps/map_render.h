// The map on the screen: the view bitmap stretched onto the map area with the overlays on
// top, and the position mark the position worker draws after each cycle.
#pragma once

#include <cstdint>

namespace vm {

// Stretches the view bitmap over the map area (the client area above the menu bar, clipped
// to the map area) and draws the planned way, the track, the waypoints, the reference points
// and the target over it, in that order. Takes the view lock itself and does nothing when it
// is held or no picture is open. Any thread.
void RenderMapView();

// The position worker's redraw: when "Center my position" is on the view is first scrolled
// so that picture pixel (pictureX, pictureY) is at its centre; then the view is read and
// rendered, and the position cross (inner colour by `blinkPhase`: cyan for 1, yellow for 0)
// and the line to the target drawn. Nothing while the view lock is held or no map is shown.
void DrawPositionMark(int32_t blinkPhase, int32_t pictureX, int32_t pictureY);

}  // namespace vm
