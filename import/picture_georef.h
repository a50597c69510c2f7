// The georeference GDAL finds with a picture (a GeoTIFF's transform or tie points, a world
// file, an .aux.xml, ground control points, another program's calibration file such as an
// OziExplorer .map) made the three reference points of a map definition. GDAL's transformer
// takes a picture pixel to the coordinate system the source names and PROJ on to longitude
// and latitude on WGS 84, the datum converted; ground control points are fitted by one affine
// transform (a first-order polynomial), the model closest to the three points' own.
#pragma once

#include <string>

#include "maps/georef.h"

namespace vm {

struct PictureGeoreference {
  bool found = false;     // GDAL found a georeference with the picture
  GeorefProblem problem;  // when found, why no calibration came of it
  std::string system;     // the coordinate system as GDAL names it ("WGS 84 / UTM zone 32N")
  int controlPoints = 0;  // ground control points used, 0 for a transform
  GeorefCalibration calibration;
  bool ok() const { return found && problem.ok(); }
};

// The georeference of the picture at host path `source`, for a picture of its size.
PictureGeoreference ReadPictureGeoreference(const std::string& source);

// The message of a georeference found but not used; empty when there is none.
std::u16string PictureGeoreferenceProblemText(const PictureGeoreference& georeference);

}  // namespace vm
