// How good a calibration is: the scale and rotation of the picture that its three reference
// points imply, how much of the picture they span, how much the trilateration multiplies an
// error in one of them, and the residual of a fourth point whose position is known.
//
// Picture coordinates are pixels of the map picture, x to the right and y downwards from the
// top-left pixel; zoom and scroll never enter here. Everything here is pure: it reads the
// calibration it is given and keeps no state.
#pragma once

#include <cstdint>

#include "geo/calibration_record.h"

namespace vm {

// A warning worth showing with the figures.
enum class CalibrationWarning {
  None,
  NearlyInALine,  // the triangle of the reference pixels has a very small angle
  CloseTogether,  // the reference pixels cover little of the picture, far corners amplify
  Distorted,      // the points imply different scales across and down, a skewed or a
                  // mirrored picture: a position or a pixel is probably wrong
};

// Limits of the warnings; each is explained where it is used.
inline constexpr double ERROR_FACTOR_LIMIT = 10.0;
inline constexpr double SMALLEST_ANGLE_LIMIT = 10.0;  // degrees
inline constexpr double SPAN_SHARE_LIMIT = 0.05;      // of the picture's area
inline constexpr double SCALE_RATIO_LIMIT = 0.10;     // relative difference across / down
inline constexpr double SKEW_LIMIT = 5.0;             // degrees

struct CalibrationQuality {
  // False when two reference points share a pixel or a position (to 0.00001 degree): no
  // figure can be given and only `coincident` is set.
  bool usable = false;
  int coincident[2] = {0, 0};  // numbers (1 to 3) of the first two points that coincide

  double metresPerPixelAcross = 0.0;  // ground metres per pixel along the picture's x axis
  double metresPerPixelDown = 0.0;    // ground metres per pixel along the picture's y axis
  // Direction of true north on the picture, degrees clockwise from the picture's up,
  // -180 < rotation <= 180: 0 on a north-up picture, 90 when north points to the right.
  double rotation = 0.0;
  // How far the ground directions of the picture's x and y axes depart from a right angle,
  // degrees, -180 < skew <= 180: 0 on an undistorted picture, about 180 on a mirrored one.
  double skew = 0.0;
  double spanShare = 0.0;      // area of the reference pixels' triangle over the picture's
  double smallestAngle = 0.0;  // smallest angle of that triangle, degrees, 0 to 60
  // The most that an error of one pixel (or one metre) in one reference point moves a
  // position anywhere on the picture, in pixels (or metres): 1 or a little more for points
  // spread over the picture, large for points in a line or close together.
  double errorFactor = 0.0;
  CalibrationWarning warning = CalibrationWarning::None;
};

// The figures of `calibration` on a picture of `pictureWidth` x `pictureHeight` pixels. A
// picture size of 0 or less stands for the rectangle that the reference pixels span.
CalibrationQuality AssessCalibration(const MapCalibration& calibration, int32_t pictureWidth,
                                     int32_t pictureHeight);

// The disagreement of a fourth point with the calibration: the point at picture pixel (x, y)
// is known to show (longitude, latitude), degrees, east and north positive.
struct CheckPointResidual {
  // Picture distance from (x, y) to the pixel the map places the known position at.
  double pixels = 0.0;
  // Ellipsoid distance from the known position to the position the map gives pixel (x, y).
  double metres = 0.0;
};
CheckPointResidual MeasureCheckPoint(const MapCalibration& calibration, int32_t x, int32_t y,
                                     float longitude, float latitude);

}  // namespace vm
