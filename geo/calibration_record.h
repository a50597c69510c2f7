// The calibration of one map: three reference points, each a picture pixel and the
// geographic position shown there, held as four arrays (all x, all y, all longitudes, all
// latitudes), which is also the order of the first 48 bytes of a map definition file.
#pragma once

#include <cstdint>

namespace vm {

struct MapCalibration {
  int32_t pixelX[3] = {0, 0, 0};    // picture x of points 1, 2, 3 (pixels from the left edge)
  int32_t pixelY[3] = {0, 0, 0};    // picture y of points 1, 2, 3 (pixels from the top edge)
  float longitude[3] = {0, 0, 0};   // degrees, east positive
  float latitude[3] = {0, 0, 0};    // degrees, north positive
};

}  // namespace vm
