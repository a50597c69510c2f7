// The calibration transform: geographic positions to picture pixels by trilateration from the
// three reference points of a MapCalibration, the mean scale of a calibration, and the small
// picture-distance functions the transform and its users share.
//
// Picture coordinates are int32 pixels of the map picture, x to the right and y downwards
// from the top-left pixel; zoom and scroll never enter here.
#pragma once

#include <cstdint>

#include "geo/calibration_record.h"

namespace vm {

// A picture pixel: column and row from the picture's top-left corner.
struct PixelPair {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const PixelPair&, const PixelPair&) = default;
};

// The picture pixel showing a geographic position.
//   calibration  three reference points.
//   longitude    degrees, east positive (longitude comes first).
//   latitude     degrees, north positive, -90..90.
//   x, y         receive the pixel; it may lie outside the picture, negative included, and
//                saturates at the int32 limits.
// A position within 1 m of a reference point gives that point's pixel (the lowest-numbered
// one when several qualify). When the reference points needed for the trilateration share a
// pixel or a position (see CalibrationHasCoincidentPoints), the position cannot be placed and
// the pixel of the reference point nearest to it is returned.
// Any thread: the pixels per metre between reference points, which depend on the calibration
// alone, are kept per thread for the last few calibrations, so a conversion on a known map
// measures only the three distances from the position.
void PositionToPixel(const MapCalibration& calibration, float longitude, float latitude,
                     int32_t& x, int32_t& y);

// The same conversion measuring everything afresh, five ellipsoid distances a call: the
// reference that tests and measurements hold PositionToPixel to, bit for bit.
void PositionToPixelUncached(const MapCalibration& calibration, float longitude,
                             float latitude, int32_t& x, int32_t& y);

// Mean scale of a calibration in picture pixels per metre (over the pairs 1-2, 1-3, 2-3),
// or 0 when two reference points share a pixel or a position.
double CalibrationScale(const MapCalibration& calibration);

// Picture pixels per metre between reference points `from` and `to` (indices 0..2): their
// picture distance over their ellipsoid distance. 0 when they share a pixel or a position
// (a distance of 0 either way), so no caller ever divides by a zero distance.
double ReferencePairScale(const MapCalibration& calibration, int from, int to);

// True when two of the three reference points share a pixel or a geographic position (the
// latter at the resolution of 0.00001 degree). Such a calibration cannot place positions.
bool CalibrationHasCoincidentPoints(const MapCalibration& calibration);

// Intersections of the circle of radius r1 around (x1, y1) with the circle of radius r2 around
// (x2, y2); centres in pixels, radii in pixels (0 or more).
// Circles that miss each other (apart, or one inside the other) are replaced by a first
// circle that just touches the second one, so that both outputs lie close to the line of the
// centres at distance r2 from the second centre. `first` is the intersection on the left of
// the direction from centre 1 to centre 2 as seen on the picture (y downwards). Concentric
// circles have no intersection to find: both outputs are then centre 1.
void CircleIntersection(int32_t x1, int32_t y1, float r1, int32_t x2, int32_t y2, float r2,
                        PixelPair& first, PixelPair& second);

// Picture distance of (xa, ya) and (xb, yb), pixels: differences, squares and their sum in
// single precision, the square root in double.
double PixelDistance(float xa, float ya, float xb, float yb);

// Picture distance of two integer pixels, rounded: the sum of the squared differences (exact
// in 64-bit integers) taken to single precision, square-rooted in double, plus 0.5 and
// truncated. Saturates at INT32_MAX.
int32_t PixelDistanceRounded(int32_t xa, int32_t ya, int32_t xb, int32_t yb);

}  // namespace vm
