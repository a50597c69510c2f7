// The two shapes every mark over the map is made of (straight two-point lines and unfilled
// circles), the white fill of the information boxes, and the clip that keeps map drawing out
// of those boxes. Coordinates are window pixels from the client area's top left; colours are
// COLORREF 0x00BBGGRR; pen widths are window pixels.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace vm {

inline constexpr Colour WHITE = 0xffffff;
inline constexpr Colour BLACK = 0x000000;

// One straight line from (x1, y1) to (x2, y2) on a context the caller obtained.
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, DeviceContext& dc, Colour colour,
              int16_t width);

// One unfilled circle around (centreX, centreY): the outline of the half-open box
// (x - radius, y - radius, x + radius, y + radius).
void DrawCircle(int32_t centreX, int32_t centreY, int32_t radius, DeviceContext& dc,
                Colour colour, int16_t width);

// Fills the rectangle of the main window white, through a context of its own, unclipped.
void ClearRect(Rect rect);

// Restricts the context to the map area: the client area above the menu bar, less the status
// box at the bottom left (while a target is set) and the arrow box at the bottom right (while
// the arrow is on), both only while a calibrated map is shown and a receiver is connected.
void ClipToMapArea(DeviceContext& dc);

// The region ClipToMapArea selects, for the client rectangle `client`.
Region MapAreaRegion(Rect client);

// The size of the picture shown, in picture pixels; 0 by 0 while none is. The map picture
// sets it whenever it opens or releases one. Any thread.
void SetShownPictureSize(int32_t width, int32_t height);

// Where the picture shown lies in the window for the current view (scale and scroll), in
// window pixels; an empty rectangle while no picture is shown.
Rect ShownPictureRect();

// ClipToMapArea, and further to the picture shown, if any: the marks over the map (the way,
// the track, the waypoints, the reference points, the target and the position) never land
// on the black around a picture smaller than the window.
void ClipToPictureArea(DeviceContext& dc);

// Side of the square at the bottom right of the map area kept free for the direction arrow.
inline constexpr int32_t ARROW_BOX_CLIP = 35;

}  // namespace vm
