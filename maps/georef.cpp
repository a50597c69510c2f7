/*
 * Turns the text of a world file or of a CSV of points into three pixel and position pairs that
 * stand for the whole picture, or into an error with a line number. Both kinds of source pass
 * through a parser first, then through a calibration function that yields positions for the same
 * three pixels near the corners. A world file's map coordinates go through PROJ unless they are
 * degrees already, while CSV points are fitted by least squares. FillCalibration then stores the
 * three pairs, and PlacementError measures how far the stored result strays from the source.
 * Functions keep no state between calls, and results reach the caller's calibration only after
 * every check has passed.
 */
#include "maps/georef.h"

#include <proj.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "platform/wide.h"

namespace vm {

namespace {

constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

// The smallest sine of the angle between the directions the picture's x and y axes take on
// the ground: below it (less than about 0.06 degree) the transform squeezes the picture into a
// line, and no position can be placed on it.
constexpr double SMALLEST_AXIS_SINE = 1e-3;

// Two of the three reference points must be at least this far apart on the ground: the
// transform takes a position within 1 m of a reference point as that point itself.
constexpr double SMALLEST_POINT_DISTANCE_M = 2.0;

// CSV points whose spread across the line that fits them best is below this part of the
// picture's smaller size (and below one pixel) are in a line.
constexpr double SMALLEST_SPREAD = 0.01;

// The result is a view into the caller's text, so it lives no longer than that text. The carriage
// return counts as a blank, which is what cleans lines that end in CR LF.
std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\f\v";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// A whole field as a finite number: decimal point, optional sign, optional exponent.
bool ParseNumber(std::string_view field, double& value) {
  field = Trim(field);
  // Spreadsheets may put quotes around a field, so one pair is taken off and the inside trimmed
  // again: "\" 12.5 \"" reads as 12.5.
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
    field = Trim(field.substr(1, field.size() - 2));
  // std::from_chars takes a minus sign but no plus sign, so a leading plus has to go first.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty() || field.front() == '+') return false;
  const char* end = field.data() + field.size();
  // from_chars ignores the user's locale, so the decimal separator is a point everywhere. It stops
  // at the first character it cannot use, hence the test of ptr: "12abc" gives 12 but leaves "abc"
  // and is refused. It also accepts "inf" and "nan", which the finite test turns away.
  const auto [ptr, ec] = std::from_chars(field.data(), end, value, std::chars_format::general);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Splits the text into lines (line feed, a carriage return before it dropped) and calls
// `each(line, number)` until it returns false.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  int number = 0;
  while (!text.empty()) {
    ++number;
    // Without a line feed `end` is npos and substr gives all the rest, so a last line with no line
    // end is still visited. A line feed at the very end leaves empty text and makes no extra line.
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!each(line, number)) return;
  }
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  // The casts matter where char is signed: there the byte 0xEF would compare as a negative number.
  // Left in place, the mark would stick to the first number and make it unreadable.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  return text;
}

// The sine of the angle between the ground directions (ax, ay) and (bx, by); 0 when either is
// no direction.
double AxisSine(double ax, double ay, double bx, double by) {
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  // Written as negated comparisons so that NaN also ends here, as no direction.
  if (!(la > 0) || !(lb > 0) || !std::isfinite(la) || !std::isfinite(lb)) return 0;
  // The cross product over both lengths, divided one after the other because the product of two
  // extreme lengths could overflow or vanish. The absolute value lets rows run either way: (0.5,
  // 0) and (0, -0.5) give 0.25 / 0.5 / 0.5 = 1, a right angle.
  return std::fabs(ax * by - ay * bx) / la / lb;
}

using LonLat = GeorefPosition;

// ---- PROJ, owned ----

struct ContextDeleter {
  void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct ObjectDeleter {
  void operator()(PJ* p) const { proj_destroy(p); }
};
using ProjContext = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using ProjObject = std::unique_ptr<PJ, ObjectDeleter>;

// Map coordinates of `system` to longitude and latitude on WGS 84, through PROJ. A context of
// its own per call, so that any thread may convert.
GeorefProblem ConvertWithProj(const GeorefSystem& system, const std::vector<LonLat>& xy,
                              std::vector<LonLat>& out) {
  // Declared before the PROJ objects, so that it is destroyed after them: they are created in this
  // context and must not outlive it.
  ProjContext context(proj_context_create());
  if (!context) return {GeorefError::ConversionFailed, 0};
  proj_log_level(context.get(), PJ_LOG_NONE);
  const std::string name = GeorefSystemName(system);
  ProjObject source(proj_create(context.get(), name.c_str()));
  // An EPSG code can also name something that is no coordinate system, so creating an object is
  // not proof enough.
  if (!source || proj_is_crs(source.get()) == 0) return {GeorefError::UnknownSystem, 0};
  ProjObject target(proj_create(context.get(), "EPSG:4326"));
  if (!target) return {GeorefError::ConversionFailed, 0};
  ProjObject operation(
      proj_create_crs_to_crs_from_pj(context.get(), source.get(), target.get(), nullptr, nullptr));
  if (!operation) return {GeorefError::ConversionFailed, 0};
  // Easting before northing and longitude before latitude, whatever order the systems'
  // definitions give their axes.
  ProjObject normalized(proj_normalize_for_visualization(context.get(), operation.get()));
  if (!normalized) return {GeorefError::ConversionFailed, 0};
  out.clear();
  for (const LonLat& p : xy) {
    // The error number stays with the object until it is cleared, so the test below would
    // otherwise not speak of this point alone.
    proj_errno_reset(normalized.get());
    const PJ_COORD result =
        proj_trans(normalized.get(), PJ_FWD, proj_coord(p.longitude, p.latitude, 0, 0));
    // PROJ marks a failed point with infinite coordinates, so both the error number and the values
    // are tested. PJ_COORD is a union: lp.lam and xy.x are the same number. One failed point
    // refuses the whole batch, and `out` may then hold the points before it.
    if (proj_errno(normalized.get()) != 0 || !std::isfinite(result.lp.lam) ||
        !std::isfinite(result.lp.phi) || result.lp.lam == HUGE_VAL)
      return {GeorefError::ConversionFailed, 0};
    out.push_back({result.xy.x, result.xy.y});
  }
  return {};
}

// The comparisons are negated so that NaN is refused as well. The line is 0 because a position
// alone does not know its row; a caller that does puts the line in.
GeorefProblem CheckRange(const LonLat& p) {
  if (!(p.latitude >= -90.0 && p.latitude <= 90.0)) return {GeorefError::LatitudeOutOfRange, 0};
  if (!(p.longitude >= -180.0 && p.longitude <= 180.0))
    return {GeorefError::LongitudeOutOfRange, 0};
  return {};
}

// The three points as the calibration record holds them, refused when two share a position.
GeorefProblem FillCalibration(const std::array<PixelPoint, 3>& pixels,
                              const std::array<LonLat, 3>& positions, MapCalibration& c) {
  // Each range is tested on the double, before the value is narrowed to float. When a later test
  // fails `c` is left partly filled, so callers pass a record of their own and copy it on success.
  for (int k = 0; k < 3; ++k) {
    const GeorefProblem range = CheckRange(positions[k]);
    if (!range.ok()) return range;
    c.pixelX[k] = pixels[k].x;
    c.pixelY[k] = pixels[k].y;
    c.longitude[k] = static_cast<float>(positions[k].longitude);
    c.latitude[k] = static_cast<float>(positions[k].latitude);
  }
  constexpr int PAIRS[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pair : PAIRS) {
    // Measured between the narrowed values, since those are what the map will use. Near longitude
    // 180 neighbouring floats are about 0.000015 degree apart, some 1.7 m at the equator, so
    // points that differ as doubles can meet once stored.
    const double metres = GeodesicDistance(c.latitude[pair[0]], c.longitude[pair[0]],
                                           c.latitude[pair[1]], c.longitude[pair[1]]);
    if (!(metres >= SMALLEST_POINT_DISTANCE_M)) return {GeorefError::SamePosition, 0};
  }
  return {};
}

// Sends a position through the finished calibration and compares the pixel it lands on with the
// one it came from. The landing pixel is a whole number, so a source pixel at 10.5 shows an error
// of at least 0.5 even with a perfect fit.
double PlacementError(const MapCalibration& c, double pixelX, double pixelY, const LonLat& p) {
  int32_t x = 0, y = 0;
  PositionToPixel(c, static_cast<float>(p.longitude), static_cast<float>(p.latitude), x, y);
  return std::hypot(static_cast<double>(x) - pixelX, static_cast<double>(y) - pixelY);
}

}  // namespace

std::string GeorefSystemName(const GeorefSystem& system) {
  char name[32];
  switch (system.kind) {
    case GeorefSystem::Kind::Geographic:
      return "EPSG:4326";
    case GeorefSystem::Kind::Utm:
      // The zone is added to the base of its hemisphere: zone 32 gives 32632 in the north and
      // 32732 in the south. The zone's range is not tested here, so the caller must pass 1 to 60.
      std::snprintf(name, sizeof name, "EPSG:%d", (system.south ? 32700 : 32600) + system.utmZone);
      return name;
    case GeorefSystem::Kind::Epsg:
      std::snprintf(name, sizeof name, "EPSG:%d", system.epsg);
      return name;
  }
  return {};
}

std::u16string GeorefProblemText(const GeorefProblem& problem, const GeorefSystem& system) {
  char text[160];
  const int line = problem.line;
  const std::string name = GeorefSystemName(system);
  switch (problem.error) {
    case GeorefError::None:
      return {};
    case GeorefError::Empty:
      return u"No world file or reference points found";
    case GeorefError::TooLarge:
      return u"File too large for a world file or reference points";
    case GeorefError::NotWorldFile:
      std::snprintf(text, sizeof text, "Not a world file: line %d", line);
      break;
    case GeorefError::ZeroScale:
      return u"The world file gives the pixels no size";
    case GeorefError::BadCsvLine:
      std::snprintf(text, sizeof text,
                    "Not a reference point (pixel x, pixel y, latitude, longitude): line %d", line);
      break;
    case GeorefError::TooFewPoints:
      return u"At least three reference points are needed";
    case GeorefError::TooManyPoints:
      return u"Too many reference points";
    case GeorefError::LatitudeOutOfRange:
      if (line > 0)
        std::snprintf(text, sizeof text, "Latitude out of range (-90 to 90): line %d", line);
      else
        std::snprintf(text, sizeof text, "The picture reaches beyond latitude -90 to 90");
      break;
    case GeorefError::LongitudeOutOfRange:
      if (line > 0)
        std::snprintf(text, sizeof text, "Longitude out of range (-180 to 180): line %d", line);
      else
        std::snprintf(text, sizeof text, "The picture reaches beyond longitude -180 to 180");
      break;
    case GeorefError::PointFarOutside:
      std::snprintf(text, sizeof text, "The reference point lies far outside the picture: line %d",
                    line);
      break;
    case GeorefError::Collinear:
      return u"The reference points are in a line";
    case GeorefError::PictureTooSmall:
      return u"The picture is too small for three reference points";
    case GeorefError::UnknownSystem:
      std::snprintf(text, sizeof text, "Unknown coordinate system %s", name.c_str());
      break;
    case GeorefError::ConversionFailed:
      std::snprintf(text, sizeof text, "The coordinates cannot be converted from %s", name.c_str());
      break;
    case GeorefError::SamePosition:
      return u"The reference points would share a position";
  }
  return Utf8ToWide(text);
}

GeorefProblem ParseWorldFile(std::string_view text, WorldFile& out) {
  if (text.size() > GEOREF_MAX_FILE_BYTES) return {GeorefError::TooLarge, 0};
  text = WithoutByteOrderMark(text);
  double values[6] = {};
  int count = 0, lastLine = 0;
  GeorefProblem problem;
  ForEachLine(text, [&](std::string_view line, int number) {
    if (Trim(line).empty()) return true;
    // The count is tested first: that refuses a seventh number and also keeps values[count] inside
    // the array.
    if (count == 6 || !ParseNumber(line, values[count])) {
      problem = {GeorefError::NotWorldFile, number};
      return false;
    }
    ++count;
    lastLine = number;
    return true;
  });
  if (!problem.ok()) return problem;
  if (count == 0) return {GeorefError::Empty, 0};
  if (count < 6) return {GeorefError::NotWorldFile, lastLine + 1};
  // The members of WorldFile stand in the order of the file's lines, so the values go in as they
  // were read; reordering the struct would mix up the transform.
  WorldFile w{values[0], values[1], values[2], values[3], values[4], values[5]};
  // (a, d) is the ground step for one column and (b, e) the step for one row. The sine does not
  // depend on the pixel size, so tiny steps in degrees and large ones in metres meet the same
  // limit.
  if (AxisSine(w.a, w.d, w.b, w.e) < SMALLEST_AXIS_SINE) return {GeorefError::ZeroScale, 0};
  out = w;
  return {};
}

GeorefProblem ParseReferencePointsCsv(std::string_view text, std::vector<GeorefPoint>& out) {
  // Emptied before any test, so a failure never leaves the caller with points of an earlier file.
  out.clear();
  if (text.size() > GEOREF_MAX_FILE_BYTES) return {GeorefError::TooLarge, 0};
  text = WithoutByteOrderMark(text);
  std::vector<GeorefPoint> points;
  bool firstRow = true;
  GeorefProblem problem;
  ForEachLine(text, [&](std::string_view raw, int number) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') return true;
    // Chosen anew for each line, semicolon before tab before comma. In "10;20;50,5;8" the
    // semicolon wins, and "50,5" then fails as a number instead of being split into two fields.
    const char separator = line.find(';') != std::string_view::npos    ? ';'
                           : line.find('\t') != std::string_view::npos ? '\t'
                                                                       : ',';
    double v[4] = {};
    int fields = 0;
    bool numbers = true;
    std::string_view rest = line;
    // Reading stops after four fields, so further columns, such as a name, are ignored. A trailing
    // separator leaves an empty field behind: "1,2,3," has four fields, but the last is no number.
    while (fields < 4) {
      const size_t end = rest.find(separator);
      if (!ParseNumber(rest.substr(0, end), v[fields])) numbers = false;
      ++fields;
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    const bool wasFirst = firstRow;
    // Cleared by the first row that is neither blank nor a comment, whether or not it holds
    // numbers, so at most one row passes as a header.
    firstRow = false;
    if (fields < 4 || !numbers) {
      if (wasFirst) return true;  // a header
      problem = {GeorefError::BadCsvLine, number};
      return false;
    }
    // Tested before the row is added: GEOREF_MAX_POINTS rows are accepted, and the problem names
    // the first row beyond them.
    if (points.size() == GEOREF_MAX_POINTS) {
      problem = {GeorefError::TooManyPoints, number};
      return false;
    }
    if (!(v[2] >= -90.0 && v[2] <= 90.0)) {
      problem = {GeorefError::LatitudeOutOfRange, number};
      return false;
    }
    if (!(v[3] >= -180.0 && v[3] <= 180.0)) {
      problem = {GeorefError::LongitudeOutOfRange, number};
      return false;
    }
    points.push_back({v[0], v[1], v[2], v[3], number});
    return true;
  });
  if (!problem.ok()) return problem;
  if (points.empty()) return {GeorefError::Empty, 0};
  if (points.size() < 3) return {GeorefError::TooFewPoints, 0};
  out = std::move(points);
  return {};
}

// The transform is affine, so X and Y reach their extremes at the corners; four corners in range
// put every pixel in range. A projected easting such as 500000 fails at the first corner.
bool WorldFileLooksGeographic(const WorldFile& w, int32_t width, int32_t height) {
  const double cols[2] = {0.0, static_cast<double>(width) - 1.0};
  const double rows[2] = {0.0, static_cast<double>(height) - 1.0};
  for (double col : cols)
    for (double row : rows) {
      const double x = w.a * col + w.b * row + w.c;
      const double y = w.d * col + w.e * row + w.f;
      if (!(x >= -180.0 && x <= 180.0 && y >= -90.0 && y <= 90.0)) return false;
    }
  return true;
}

std::array<PixelPoint, 3> CornerReferencePixels(int32_t width, int32_t height) {
  const auto inset = [](int32_t size, bool far) {
    const double last = static_cast<double>(size) - 1.0;
    // Measured between pixel centres, 0 to size - 1. A width of 1000 gives 49.95, rounded to 50,
    // and 949.05, rounded to 949. A width of 2 still gives 0 and 1, but a width of 1 gives 0
    // twice, which is why the calibration functions refuse anything below 2.
    const double at = far ? last * (1.0 - GEOREF_CORNER_INSET) : last * GEOREF_CORNER_INSET;
    return static_cast<int32_t>(std::lround(at));
  };
  const int32_t left = inset(width, false), right = inset(width, true);
  const int32_t top = inset(height, false), bottom = inset(height, true);
  return {PixelPoint{left, top}, PixelPoint{right, top}, PixelPoint{left, bottom}};
}

// The order is a contract: CalibrationFromCheckPositions pairs positions with these pixels by
// index and takes the first three as the reference points.
std::vector<std::array<double, 2>> GeorefCheckPixels(int32_t width, int32_t height) {
  std::vector<std::array<double, 2>> pixels;
  for (const PixelPoint& p : CornerReferencePixels(width, height))
    pixels.push_back({double(p.x), double(p.y)});
  const double right = width - 1.0, bottom = height - 1.0;
  // Whole-number division on purpose: for a width of 1000 the centre is 499, not 499.5, since a
  // half pixel would count as an error in PlacementError.
  const double centreX = (width - 1) / 2, centreY = (height - 1) / 2;
  for (const auto& p : std::initializer_list<std::array<double, 2>>{
           {0, 0}, {right, 0}, {0, bottom}, {right, bottom}, {centreX, centreY}})
    pixels.push_back(p);
  return pixels;
}

GeorefProblem CalibrationFromCheckPositions(int32_t width, int32_t height,
                                            const std::vector<GeorefPosition>& positions,
                                            GeorefCalibration& out) {
  if (width < 2 || height < 2) return {GeorefError::PictureTooSmall, 0};
  const std::vector<std::array<double, 2>> pixels = GeorefCheckPixels(width, height);
  if (positions.size() != pixels.size()) return {GeorefError::ConversionFailed, 0};
  // All the positions are tested, not just the three that are stored: a corner may pass a pole or
  // the 180th meridian while the inset points are still in range.
  for (const LonLat& p : positions) {
    const GeorefProblem range = CheckRange(p);
    if (!range.ok()) return range;
  }
  // The picture's axes on the ground, from its corners: a transform that squeezes the picture
  // into a line is refused after conversion too.
  const double cosLat = std::cos(positions[0].latitude * DEGREES_TO_RADIANS);
  // Positions 0, 1 and 2 belong to the top-left, top-right and bottom-left pixels. Longitude
  // differences are scaled by the cosine of the latitude to match ground lengths: at latitude 60,
  // 0.02 degree of longitude counts as 0.01.
  if (AxisSine((positions[1].longitude - positions[0].longitude) * cosLat,
               positions[1].latitude - positions[0].latitude,
               (positions[2].longitude - positions[0].longitude) * cosLat,
               positions[2].latitude - positions[0].latitude) < SMALLEST_AXIS_SINE)
    return {GeorefError::ZeroScale, 0};

  const std::array<PixelPoint, 3> corners = CornerReferencePixels(width, height);
  GeorefCalibration result;
  const GeorefProblem filled =
      FillCalibration(corners, {positions[0], positions[1], positions[2]}, result.calibration);
  if (!filled.ok()) return filled;
  // Starts at 3 because the first three pixels define the calibration; the corners and the centre
  // show how far the ground bends away from it.
  for (size_t i = 3; i < pixels.size(); ++i)
    result.largestError =
        std::max(result.largestError,
                 PlacementError(result.calibration, pixels[i][0], pixels[i][1], positions[i]));
  out = result;
  return {};
}

GeorefProblem CalibrationFromWorldFile(const WorldFile& w, const GeorefSystem& system,
                                       int32_t width, int32_t height, GeorefCalibration& out) {
  if (width < 2 || height < 2) return {GeorefError::PictureTooSmall, 0};
  // Repeated from ParseWorldFile because a caller may fill a WorldFile by other means, and done
  // before any work goes into the conversion.
  if (AxisSine(w.a, w.d, w.b, w.e) < SMALLEST_AXIS_SINE) return {GeorefError::ZeroScale, 0};
  // The three points, then what they are checked on: the picture's corners and its centre.
  std::vector<LonLat> xy;
  // X goes into longitude and Y into latitude, even while they are still eastings and northings.
  // With a = 2, b = 0 and c = 500000, column 50 gets X = 500100.
  for (const auto& p : GeorefCheckPixels(width, height))
    xy.push_back({w.a * p[0] + w.b * p[1] + w.c, w.d * p[0] + w.e * p[1] + w.f});

  std::vector<LonLat> positions;
  if (system.kind == GeorefSystem::Kind::Geographic) {
    positions = xy;
  } else {
    const GeorefProblem converted = ConvertWithProj(system, xy, positions);
    if (!converted.ok()) return converted;
  }
  return CalibrationFromCheckPositions(width, height, positions, out);
}

GeorefProblem CalibrationFromPoints(const std::vector<GeorefPoint>& points, int32_t width,
                                    int32_t height, GeorefCalibration& out) {
  if (width < 2 || height < 2) return {GeorefError::PictureTooSmall, 0};
  if (points.size() < 3) return {GeorefError::TooFewPoints, 0};
  const double w = width, h = height;
  for (const GeorefPoint& p : points) {
    // With a limit of 1 a picture 1000 pixels wide takes x from -1000 to 2000. NaN fails the
    // negated test too.
    if (!(p.pixelX >= -GEOREF_OUTSIDE_LIMIT * w && p.pixelX <= (1 + GEOREF_OUTSIDE_LIMIT) * w &&
          p.pixelY >= -GEOREF_OUTSIDE_LIMIT * h && p.pixelY <= (1 + GEOREF_OUTSIDE_LIMIT) * h))
      return {GeorefError::PointFarOutside, p.line};
    const GeorefProblem range = CheckRange({p.longitude, p.latitude});
    if (!range.ok()) return {range.error, p.line};
  }

  // Centred sums: the fit is lon = lon0 + p1 (x - x0) + p2 (y - y0), and the same for the
  // latitude, solved from the 2 x 2 normal equations.
  const double n = static_cast<double>(points.size());
  // The means of pixels and positions. A least-squares line passes through its means, so measuring
  // from them removes the constant term and leaves two unknowns for each coordinate.
  double x0 = 0, y0 = 0, lon0 = 0, lat0 = 0;
  for (const GeorefPoint& p : points) {
    x0 += p.pixelX / n;
    y0 += p.pixelY / n;
    lon0 += p.longitude / n;
    lat0 += p.latitude / n;
  }
  double sxx = 0, syy = 0, sxy = 0, sxLon = 0, syLon = 0, sxLat = 0, syLat = 0;
  for (const GeorefPoint& p : points) {
    const double dx = p.pixelX - x0, dy = p.pixelY - y0;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
    sxLon += dx * (p.longitude - lon0);
    syLon += dy * (p.longitude - lon0);
    sxLat += dx * (p.latitude - lat0);
    syLat += dy * (p.latitude - lat0);
  }
  // The points' spread across the line that fits them best: the square root of the smaller
  // eigenvalue of their scatter, per point.
  const double half = (sxx + syy) / 2, diff = (sxx - syy) / 2;
  // For pixels (0, 0), (100, 0) and (0, 100), sxx and syy are 6666.7 and sxy is -3333.3, so the
  // smaller eigenvalue is 3333.3 and the spread is the root of 3333.3 / 3, about 33.3 pixels.
  const double smallest = half - std::sqrt(diff * diff + sxy * sxy);
  // Rounding can bring the eigenvalue of points in a line slightly below 0, and its root would
  // then be NaN.
  const double spread = std::sqrt(std::max(0.0, smallest) / n);
  // A picture of 1000 by 800 asks for a spread of 8 pixels; below 100 pixels on the smaller side
  // the floor of 1 pixel takes over.
  if (!(spread >= std::max(1.0, SMALLEST_SPREAD * std::min(w, h))))
    return {GeorefError::Collinear, 0};
  // The product of the two eigenvalues and the divisor of the solution below, so it must not be 0.
  const double det = sxx * syy - sxy * sxy;
  if (!(det > 0)) return {GeorefError::Collinear, 0};
  // Cramer's rule. With the three pixels above at longitudes 8.00, 8.01 and 8.00, sxLon is 0.6667
  // and syLon is -0.3333, which gives lonX = 0.0001 degree per pixel and lonY = 0.
  const double lonX = (sxLon * syy - syLon * sxy) / det, lonY = (syLon * sxx - sxLon * sxy) / det;
  const double latX = (sxLat * syy - syLat * sxy) / det, latY = (syLat * sxx - sxLat * sxy) / det;
  // Positions in a line although the pixels are not: the fit squeezes the picture.
  const double cosLat = std::cos(lat0 * DEGREES_TO_RADIANS);
  if (AxisSine(lonX * cosLat, latX, lonY * cosLat, latY) < SMALLEST_AXIS_SINE)
    return {GeorefError::Collinear, 0};

  const std::array<PixelPoint, 3> corners = CornerReferencePixels(width, height);
  std::array<LonLat, 3> positions;
  for (int k = 0; k < 3; ++k) {
    const double dx = corners[k].x - x0, dy = corners[k].y - y0;
    positions[k] = {lon0 + lonX * dx + lonY * dy, lat0 + latX * dx + latY * dy};
  }
  GeorefCalibration result;
  const GeorefProblem filled = FillCalibration(corners, positions, result.calibration);
  if (!filled.ok()) return filled;
  // The largest error is kept, not the average, so one mistyped row among many good ones stands
  // out. With just three points the fit passes through all of them, and what remains comes from
  // rounding and PositionToPixel.
  for (const GeorefPoint& p : points)
    result.largestError =
        std::max(result.largestError,
                 PlacementError(result.calibration, p.pixelX, p.pixelY, {p.longitude, p.latitude}));
  out = result;
  return {};
}

}  // namespace vm
