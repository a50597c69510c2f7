// The zoom steps of the map view, as scales in picture pixels per window pixel ("25%" is 4.0,
// "400%" is 0.25). The five fixed steps 0.25 to 4.0 are always there; beyond 4.0 the steps go
// on by halves of the zoom (12.5% is 8.0, 6.25% is 16.0, ...) for as long as the picture does
// not yet fit in the map area at the step before.
//
// Pure functions: the picture and the map area are given, nothing is read.
#pragma once

#include <cstdint>
#include <vector>

#include "maps/map_picture.h"

namespace vm {

// The scale of "25%", the farthest fixed step.
inline constexpr float FARTHEST_FIXED_SCALE = 4.0f;
// The farthest step of all: 0.78% (128 picture pixels in one window pixel). A picture this
// step does not fit in any map area is shown at it.
inline constexpr float FARTHEST_SCALE = 128.0f;

// Every step for `picture` in a map area of `area` window pixels, nearest first: 0.25, 0.5,
// 1, 2, 4, and then 8, 16, ... while the picture at the step before does not fit in the area
// (wider or higher than the area times that step), up to FARTHEST_SCALE. An empty picture or
// area has the fixed five.
std::vector<float> ZoomSteps(PixelSize picture, PixelSize area);

enum class ZoomDirection { Nearer, Farther };

// The step next to `scale` in `direction` (a scale between steps goes to the step beyond it
// that way); `scale` itself when there is none that way.
float NeighbourZoomStep(float scale, ZoomDirection direction, PixelSize picture, PixelSize area);

// The scale of "Whole map": the smallest at which the whole picture fits in the area (its
// view bitmap, rows read from the level a scale beyond 4.0 reads, covers the picture both
// ways), at least 0.25 and at most FARTHEST_SCALE; 1.0 for an empty picture or area.
float WholeMapScale(PixelSize picture, PixelSize area);

// The reduction a scale reads its rows from: 1 (the picture itself) up to 4.0, beyond that
// the largest power of two not above the scale, at most `largestFactor`.
int32_t ReductionForScale(float scale, int32_t largestFactor);

}  // namespace vm
