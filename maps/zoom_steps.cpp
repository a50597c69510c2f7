#include "maps/zoom_steps.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr float FIXED_STEPS[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};

bool Fits(PixelSize picture, PixelSize area, double scale) {
  return static_cast<double>(picture.width) <= area.width * scale &&
         static_cast<double>(picture.height) <= area.height * scale;
}

}  // namespace

std::vector<float> ZoomSteps(PixelSize picture, PixelSize area) {
  std::vector<float> steps(std::begin(FIXED_STEPS), std::end(FIXED_STEPS));
  if (picture.width <= 0 || picture.height <= 0 || area.width <= 0 || area.height <= 0)
    return steps;
  for (float scale = FARTHEST_FIXED_SCALE; scale < FARTHEST_SCALE && !Fits(picture, area, scale);
       scale *= 2.0f)
    steps.push_back(scale * 2.0f);
  return steps;
}

float NeighbourZoomStep(float scale, ZoomDirection direction, PixelSize picture, PixelSize area) {
  const std::vector<float> steps = ZoomSteps(picture, area);
  if (direction == ZoomDirection::Farther) {
    for (float step : steps)
      if (step > scale) return step;
  } else {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
      if (*it < scale) return *it;
  }
  return scale;
}

int32_t ReductionForScale(float scale, int32_t largestFactor) {
  if (!(scale > FARTHEST_FIXED_SCALE)) return 1;
  int32_t factor = 1;
  while (factor * 2 <= largestFactor && static_cast<float>(factor * 2) <= scale) factor *= 2;
  return factor;
}

float WholeMapScale(PixelSize picture, PixelSize area) {
  if (picture.width <= 0 || picture.height <= 0 || area.width <= 0 || area.height <= 0) return 1.0f;
  float scale = static_cast<float>(std::max(static_cast<double>(picture.width) / area.width,
                                            static_cast<double>(picture.height) / area.height));
  scale = std::clamp(scale, FIXED_STEPS[0], FARTHEST_SCALE);
  // The view bitmap is the area times the scale truncated, in pixels of the level read: the
  // float scale is raised a little at a time until that covers the picture's own pixels of
  // that level (its size divided by the reduction, rounded up).
  for (int tries = 0; tries < 64 && scale < FARTHEST_SCALE; ++tries) {
    const int32_t factor = ReductionForScale(scale, 1 << 30);
    const PixelSize view = ViewBitmapSizeFor(area.width, area.height, scale / factor);
    const int64_t levelWidth = (picture.width + factor - 1) / factor;
    const int64_t levelHeight = (picture.height + factor - 1) / factor;
    if (view.width >= levelWidth && view.height >= levelHeight) break;
    scale = std::nextafter(scale * 1.0001f, FARTHEST_SCALE);
  }
  return scale;
}

}  // namespace vm
