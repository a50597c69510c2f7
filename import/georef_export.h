// A calibrated map's georeference for other programs: a GDAL VRT beside the picture that
// names the BMP and carries ground control points (the three reference points and a 7 x 7
// grid over the picture, each position from PixelToPosition, so that a peer's warp follows the
// trilateration), and a world file (<name>.bpw, in degrees on WGS 84) of the affine transform
// that fits those points best, with how far that fit strays from them. QGIS, QMapShack and
// GPXSee open the VRT georeferenced; gdalwarp warps it.
#pragma once

#include <string>

#include "core/records.h"

namespace vm {

inline constexpr const WChar* GEOREF_EXPORT_CAPTION = u"Export georeference";
// Grid points across and down, besides the three reference points.
inline constexpr int EXPORT_GRID_POINTS = 7;

struct GeorefExport {
  std::string vrt, worldFile;  // host paths written
  int controlPoints = 0;
  double worldFileResidualPixels = 0;  // the largest distance from a control point
  std::u16string problem;              // why nothing was written
  bool ok() const { return problem.empty(); }
};

// Writes both files beside the BMP at host path `picture` (`width` by `height`) calibrated by
// `calibration`. Each file is replaced whole.
GeorefExport ExportGeoreference(const MapCalibration& calibration, const std::string& picture,
                                int32_t width, int32_t height);

// Tools > "Export georeference...": for the current calibrated map; a box says what was
// written and the world file's residual. User-interface thread.
void ExportGeoreferenceCommand();

}  // namespace vm
