// vellomap-import PICTURE... [--out DIR]: each picture converted to a 256-colour (or
// 16-colour) BMP beside it or in DIR, and calibrated by a map definition beside the BMP when
// it is georeferenced. Prints what it made; the exit status is 1 when any picture failed, 2
// for a wrong command line. --formats lists the raster formats the installed GDAL reads.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/picture_import.h"
#include "platform/wide.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: vellomap-import PICTURE... [--out DIR]\n"
               "       vellomap-import --formats\n"
               "Converts pictures of any format GDAL reads into map pictures (BMP of 256 or 16\n"
               "colours) and calibrates those that carry a georeference; --formats lists the\n"
               "formats (GDAL's short names).\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> pictures;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      folder = std::filesystem::absolute(argv[++i]).lexically_normal().string();
    } else if (std::strcmp(argv[i], "--formats") == 0) {
      std::printf("%s\n", vm::ReadableRasterFormats().c_str());
      return 0;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage();
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != 0) {
      Usage();
      return 2;
    } else {
      // Absolute, as the map definition names its picture.
      pictures.push_back(std::filesystem::absolute(argv[i]).lexically_normal().string());
    }
  }
  if (pictures.empty()) {
    Usage();
    return 2;
  }
  int status = 0;
  for (const std::string& picture : pictures) {
    const vm::PictureImport made = vm::ImportPictureFile(picture, folder, {});
    if (!made.conversion.ok()) {
      std::fprintf(stderr, "%s\n", vm::WideToUtf8(made.problem).c_str());
      status = 1;
      continue;
    }
    const vm::ConvertResult& c = made.conversion;
    std::printf("%s: %d x %d, %d colour%s%s\n", made.bmp.c_str(), c.width, c.height, c.colours,
                c.colours == 1 ? "" : "s",
                c.reduction == vm::ColourReduction::Dithered ? ", dithered" : "");
    if (!made.definition.empty()) {
      std::printf(
          "%s: calibrated from %s, %s; the corners and the centre are placed within "
          "%.1f pixels\n",
          made.definition.c_str(), made.georeference.system.c_str(),
          made.georeference.controlPoints > 0
              ? (std::to_string(made.georeference.controlPoints) + " control points").c_str()
              : "a transform",
          made.georeference.calibration.largestError);
    } else if (made.georeference.found) {
      std::fprintf(stderr, "%s: georeference not used: %s\n", picture.c_str(),
                   vm::WideToUtf8(made.problem).c_str());
      status = 1;
    } else {
      std::printf("%s: no georeference; calibrate it by tapping\n", made.bmp.c_str());
    }
  }
  return status;
}
