// Zoom by the wheel, a pinch and the keys: steps through the zoom items of the "Zoom" menu,
// keeping one picture point where it was in the window.
#pragma once

#include <cstdint>
#include <vector>

namespace vm {

// One zoom step: the "Zoom" menu's item and the scale it sets (picture pixels per window
// pixel).
struct ZoomStep {
  int commandId;
  float scale;
};

// The zoom steps from the farthest out (most picture pixels per window pixel) to the closest
// in: "25%", "50%", "100%", "200%", "400%". The one list the wheel, the pinch and the keys
// step through.
const std::vector<ZoomStep>& ZoomSteps();

// The steps for the picture shown in the map area now: beyond "25%" the farther items the
// picture needs ("12.5%", "6.25%", ... while it does not yet fit), then ZoomSteps(). The
// list the wheel, the pinch and the keys step through.
std::vector<ZoomStep> ZoomStepsForTheMapShown();

// `steps` steps in (positive) or out (negative) of ZoomStepsForTheMapShown() from the step
// nearest the current scale,
// stopping at the first and the last, through the zoom item's own command (so the "Zoom"
// menu's check mark follows); then the view is moved so that the picture point that was at
// window pixel (x, y) is there again, as far as the picture's edges allow. Nothing without a
// map shown, during a playback, or at the end of the list. User-interface thread.
void ZoomStepsAt(int steps, int32_t x, int32_t y);

// The same about the centre of the map area (the keys).
void ZoomStepsAtCentre(int steps);

}  // namespace vm
