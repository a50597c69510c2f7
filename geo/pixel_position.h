// The conversions that complete the calibration transform: a picture pixel back to a
// geographic position, and a position to a pixel by a polar projection from one reference
// point, for positions that the trilateration places outside the picture.
#pragma once

#include <cstdint>

#include "geo/calibration_record.h"

namespace vm {

// The geographic position shown at picture pixel (x, y).
//   calibration  three reference points.
//   longitude    receives degrees, east positive, folded into -180..180.
//   latitude     receives degrees, north positive.
//   x, y         picture pixel (may lie outside the picture).
// The distance and angle from the nearest reference point to the pixel are measured in the
// picture and walked on the ellipsoid. The pixel of a reference point gives exactly that
// point's position. When the nearest two reference points share a pixel or a position the
// walk has no scale, and the nearest reference point's position is returned.
void PixelToPosition(const MapCalibration& calibration, float& longitude, float& latitude,
                     int32_t x, int32_t y);

// The picture pixel of a geographic position by a polar projection from the first reference
// point lying more than 10 pixels below the top edge (point 1 when none does), with the
// picture's rotation estimated at that point (no rotation when point 1 is used by default).
//   calibration  three reference points.
//   longitude    degrees, east positive (longitude comes first).
//   latitude     degrees, north positive.
//   x, y         receive the pixel, normally outside the picture; saturates at the int32
//                limits.
// A calibration with coincident reference points has no scale: the pixel is then the chosen
// reference point's own.
void ProjectOffPicture(const MapCalibration& calibration, float longitude, float latitude,
                       int32_t& x, int32_t& y);

}  // namespace vm
