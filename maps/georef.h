// Georeferenced pictures: a world file (an affine transform from picture pixels to map
// coordinates, in a projected or a geographic system) or a CSV of reference points turned into
// the three reference points of a map definition. No file, lock or dialog here: the texts come
// in, the points or an error go out, so that tests and the fuzz target hand them strings.
//
// Glossary:
//   column, row    picture pixel, x to the right and y down from the top-left pixel; a whole
//                  number names the centre of that pixel.
//   X, Y           map coordinates of a world file: easting and northing in metres (or feet)
//                  of a projected system, or longitude and latitude in degrees of a
//                  geographic one.
//   world file     six lines A, D, B, E, C, F (the ESRI order): X = A column + B row + C,
//                  Y = D column + E row + F, C and F being the centre of the top-left pixel.
//   system         where X and Y live: geographic degrees, a UTM zone and hemisphere, or an
//                  EPSG code; PROJ converts a projected system to longitude and latitude on
//                  WGS 84 (EPSG:4326).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace vm {

// The largest world file or CSV read: a CSV of a thousand points is some 50 kB.
inline constexpr size_t GEOREF_MAX_FILE_BYTES = 1024u * 1024u;

// The most reference points a CSV may hold.
inline constexpr size_t GEOREF_MAX_POINTS = 10000;

// Reference points of a CSV may lie outside the picture (a point on the map's frame, beyond
// a cut edge), but not by more than this many times the picture's size on either side: a point
// further out is a typing error or a point of another picture.
inline constexpr double GEOREF_OUTSIDE_LIMIT = 1.0;

// The three reference points are set in from the picture's corners by this part of its width
// and height: near the corners, so that they are well spread, and inside the picture, where
// the user can see their marks.
inline constexpr double GEOREF_CORNER_INSET = 0.05;

struct WorldFile {
  double a = 0, d = 0, b = 0, e = 0, c = 0, f = 0;  // in the order of the file's lines
};

// One row of a CSV: pixel x, pixel y, latitude, longitude (degrees, north and east positive).
struct GeorefPoint {
  double pixelX = 0, pixelY = 0;
  double latitude = 0, longitude = 0;
  int line = 0;  // the line of the file it came from, 1 for the first
};

enum class GeorefError {
  None,
  Empty,                // no lines at all, or a CSV with no rows of points
  TooLarge,             // more than GEOREF_MAX_FILE_BYTES
  NotWorldFile,         // line `line` is not a number, is missing (too few lines) or is extra
  ZeroScale,            // the world file gives pixels no size (A E - B D is 0)
  BadCsvLine,           // line `line` is not pixel x, pixel y, latitude, longitude
  TooFewPoints,         // fewer than three rows of points
  TooManyPoints,        // more than GEOREF_MAX_POINTS
  LatitudeOutOfRange,   // line `line` (CSV), or a corner after conversion (line 0)
  LongitudeOutOfRange,  // likewise
  PointFarOutside,      // the point of line `line` lies far outside the picture
  Collinear,            // the reference points are in a line
  PictureTooSmall,      // fewer than 2 pixels either way: no three points can be spread
  UnknownSystem,        // an EPSG code PROJ does not know as a coordinate system
  ConversionFailed,     // PROJ could not convert the coordinates (outside the system's area)
  SamePosition,         // two of the three points would share a position
};

struct GeorefProblem {
  GeorefError error = GeorefError::None;
  int line = 0;
  bool ok() const { return error == GeorefError::None; }
};

// The coordinate system of a world file.
struct GeorefSystem {
  enum class Kind { Geographic, Utm, Epsg };
  Kind kind = Kind::Geographic;
  int utmZone = 0;  // 1..60
  bool south = false;
  int epsg = 0;  // Kind::Epsg
  bool operator==(const GeorefSystem&) const = default;
};

// "EPSG:32632", "EPSG:32733" for UTM zone 32 north and 33 south, "EPSG:25832" as named;
// "EPSG:4326" for geographic degrees.
std::string GeorefSystemName(const GeorefSystem& system);

// The message box text of a problem (the import's caption), "Not a world file: line 3";
// `system` names the system in the texts that need it. Empty for no problem.
std::u16string GeorefProblemText(const GeorefProblem& problem, const GeorefSystem& system);

// Six numbers, one a line, blank lines and blanks around a number ignored, decimal points
// (a comma is no decimal separator here), exponents allowed. A line that is no number, a
// seventh number or a missing sixth is NotWorldFile with its line; a transform that gives
// pixels no size is ZeroScale.
GeorefProblem ParseWorldFile(std::string_view text, WorldFile& out);

// Rows of pixel x, pixel y, latitude, longitude, separated by commas, semicolons or tabs,
// decimal points; a first line that is no row of numbers is a header; blank lines and lines
// starting with '#' are skipped; a UTF-8 byte order mark at the start is ignored. Checks each
// row's latitude and longitude range; three or more rows.
GeorefProblem ParseReferencePointsCsv(std::string_view text, std::vector<GeorefPoint>& out);

// Whether a world file's four picture corners all lie within longitude -180..180 and latitude
// -90..90: its coordinates are then taken as geographic degrees, and no system is asked for.
bool WorldFileLooksGeographic(const WorldFile& world, int32_t width, int32_t height);

// The picture pixels that get the three reference points: set in from the top-left, top-right
// and bottom-left corners by GEOREF_CORNER_INSET of the picture's size.
std::array<PixelPoint, 3> CornerReferencePixels(int32_t width, int32_t height);

// What an import makes: the three reference points, and how well they stand for the source
// (the largest distance in pixels between a pixel and where the points place its position:
// over the picture's corners and centre for a world file, over the file's own points for a
// CSV).
struct GeorefCalibration {
  MapCalibration calibration;
  double largestError = 0;
};

// A position in degrees on WGS 84, east and north positive.
struct GeorefPosition {
  double longitude = 0, latitude = 0;
};

// The pixels a calibration from a georeference that covers the whole picture (a world file,
// another program's transform) is made and checked on: the three reference pixels of
// CornerReferencePixels, then the picture's four corners and its centre.
std::vector<std::array<double, 2>> GeorefCheckPixels(int32_t width, int32_t height);

// The calibration of a picture `width` by `height` from the positions of its GeorefCheckPixels,
// in their order: the first three become the reference points, the others measure
// largestError. Checked for ranges, a picture squeezed into a line and distinct positions.
GeorefProblem CalibrationFromCheckPositions(int32_t width, int32_t height,
                                            const std::vector<GeorefPosition>& positions,
                                            GeorefCalibration& out);

// The three reference points of a picture `width` by `height` with world file `world` in
// `system`: the corner pixels' map coordinates, converted to longitude and latitude by PROJ
// unless the system is geographic. Checked for ranges and distinct positions.
GeorefProblem CalibrationFromWorldFile(const WorldFile& world, const GeorefSystem& system,
                                       int32_t width, int32_t height, GeorefCalibration& out);

// The three reference points from a CSV's points: a least-squares affine fit from pixel to
// longitude and latitude over all the points (exact for three), evaluated at the corner pixels.
// Refuses points far outside the picture (GEOREF_OUTSIDE_LIMIT), pixels in a line (their
// spread across the line that fits them best below 1 % of the picture's smaller size, or below
// one pixel) and positions in a line.
GeorefProblem CalibrationFromPoints(const std::vector<GeorefPoint>& points, int32_t width,
                                    int32_t height, GeorefCalibration& out);

}  // namespace vm
