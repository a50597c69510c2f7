// A picture of another format made a map in one step, without the window: converted to a BMP
// (picture_convert.h) beside the source or in a folder given, and, when GDAL finds a
// georeference with it (picture_georef.h), calibrated by a map definition beside the BMP. The
// batch tool vellomap-import runs this; the window's "Import picture..." converts the same
// way and then calibrates through the open map.
#pragma once

#include <string>

#include "import/picture_convert.h"
#include "import/picture_georef.h"

namespace vm {

// The BMP a source becomes: its name with ".bmp" for its extension, in `folder` (empty:
// the source's own folder); "<name>-256.bmp" when the source is that BMP itself.
std::string ConvertedPicturePath(const std::string& source, const std::string& folder);

// The map definition of a BMP: its name with ".map", or "<name>-vellomap.map" when a file
// that is no map definition (another program's calibration) already has that name.
std::string DefinitionPathBeside(const std::string& bmp);

// Whether the picture at host path `path` must be converted first: it is no BMP the picture
// reader shows (by its extension and its header), and GDAL reads it.
bool PictureNeedsConversion(const std::string& path);

struct PictureImport {
  std::string bmp;         // the BMP made
  std::string definition;  // the map definition written, empty when none
  ConvertResult conversion;
  PictureGeoreference georeference;
  std::u16string problem;  // why the import failed, or why its georeference was not used
  bool ok() const { return conversion.ok() && !bmp.empty(); }
};

// Converts `source` into a BMP in `folder` (see ConvertedPicturePath) and writes its map
// definition when the source is georeferenced. A failure leaves no file.
PictureImport ImportPictureFile(const std::string& source, const std::string& folder,
                                const ConvertProgress& progress);

}  // namespace vm
