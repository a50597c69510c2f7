// The arrow keys and the stylus on the map (WM_KEYDOWN, WM_LBUTTONDOWN, WM_MOUSEMOVE,
// WM_LBUTTONUP of the main window). Each returns what MainWindowProc returns for the message.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace vm {

intptr_t HandleKeyDown(uintptr_t key);
intptr_t HandleStylusDown(intptr_t lParam);
intptr_t HandleStylusMove(intptr_t lParam);
intptr_t HandleStylusUp(intptr_t lParam);

// The picture point under window pixel (x, y) of the map area: the window position times
// g.mapView.scale, truncated toward zero, plus the scroll. The map area starts at the top of
// the client area.
PixelPoint TapPicturePoint(int32_t x, int32_t y);

// The navigation target at a picture pixel of the current map: the pixel's position, and the
// pixel that position has on the map (targetLongitude, targetLatitude, targetPixel). The
// flags of the target are the caller's.
void StoreTargetAt(PixelPoint picture);

// The press under way counts as held as long as a drag, however short: its release adds no
// way vertex. For a press that turned into a zoom (a pinch, the wheel turned meanwhile).
void PressIsNoTap();

// Texts of the box that confirms a tapped calibration point (OK and Cancel, warning icon).
inline constexpr const WChar* WRITE_POINT_QUESTION = u"Write calibrated point?";
inline constexpr const WChar* WRITE_POINT_CAPTION = u"Warning !!!";

}  // namespace vm
