// Pictures of any format GDAL reads made map pictures: an uncompressed BMP of 256 colours, or
// of 16 when the source has no more. A paletted source keeps its palette; a grey one gets a
// grey ramp; a colour picture of at most 256 colours keeps its colours exactly; any other is
// reduced by GDAL's median cut (GDALComputeMedianCutPCT) and Floyd-Steinberg dithering
// (GDALDitherRGB2PCT). The source is read in strips of rows and the BMP written row by row at
// its place in the file (the file stores the bottom row first), so that memory stays bounded
// by a few rows whatever the picture's size. The BMP is written to a temporary beside the
// target and renamed over it at the end: a failed or cancelled conversion leaves nothing.
//
// Glossary:
//   source       the file GDAL opens (a host path); its first band, or its first three as red,
//                green and blue.
//   strip        a run of whole rows read from the source in one call.
//   exact        a picture whose colours all go into the palette unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/wide.h"

namespace vm {

// The largest picture converted: its BMP must stay below 4 GB, where the header's 32-bit
// sizes end (a little over 65000 x 65000 pixels of 256 colours).
inline constexpr uint64_t PICTURE_MAX_BMP_BYTES = 0xFFFF0000u;

enum class ConvertError {
  None,
  CannotOpen,   // no file, or one GDAL does not read as a raster (corrupt, unknown format)
  Unsupported,  // a raster this conversion cannot make a picture of (16-bit palette, ...)
  TooLarge,     // its BMP would pass PICTURE_MAX_BMP_BYTES
  ReadFailed,   // GDAL failed part way (a truncated or damaged file)
  WriteFailed,  // the BMP could not be written (a full disk, a folder that cannot be written)
  Cancelled,    // the progress callback asked to stop
};

enum class ColourReduction {
  Palette,  // the source's own palette
  Exact,    // at most 256 colours, kept as they are (a grey source among them)
  Dithered  // median cut to 256 colours and dithering
};

struct ConvertResult {
  ConvertError error = ConvertError::None;
  std::string detail;  // GDAL's own message for CannotOpen and ReadFailed, when it gave one
  int32_t width = 0, height = 0;
  int bitCount = 0;  // 4 or 8
  int colours = 0;   // palette entries written
  ColourReduction reduction = ColourReduction::Exact;
  bool ok() const { return error == ConvertError::None; }
};

// Called now and then with the part done, 0 to 1; returning false cancels the conversion.
using ConvertProgress = std::function<bool(double done)>;

// Converts the picture at host path `source` into a BMP at `target` (a store path, or a host
// path starting with "/"), replacing any file there.
ConvertResult ConvertPictureToBmp(const std::string& source, const WChar* target,
                                  const ConvertProgress& progress);

// The message for a failed conversion, naming the source: "Cannot read the picture
// /scans/a.jpg: ...". Empty for success.
std::u16string ConvertErrorText(const ConvertResult& result, const std::string& source);

// The names of the raster formats the installed GDAL reads ("PNG", "JPEG", ...), for the
// help texts.
std::string ReadableRasterFormats();

}  // namespace vm
