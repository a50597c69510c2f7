/*
 * Opens a picture with GDAL, decides whether it carries a usable transform or enough control
 * points, and turns that into a calibration. The check pixels are pushed through one GDAL
 * transformer to longitude and latitude, and the resulting positions go to
 * CalibrationFromCheckPositions. Each early return leaves the result telling how far it got: not
 * found, or found with a problem, which PictureGeoreferenceProblemText later puts into words.
 */
#include "import/picture_georef.h"

#include <cpl_string.h>
#include <gdal_alg.h>
#include <ogr_srs_api.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "import/gdal_support.h"
#include "platform/wide.h"

namespace vm {

namespace {

// GDAL's pixel coordinates start at the top-left corner of the top-left pixel; the program's
// whole numbers name pixel centres.
constexpr double PIXEL_CENTRE = 0.5;

struct TransformerDeleter {
  void operator()(void* transformer) const { GDALDestroyGenImgProjTransformer(transformer); }
};
using Transformer = std::unique_ptr<void, TransformerDeleter>;

// GDAL fills in this transform when a picture has none, so it counts as no georeference. The exact
// comparison is enough because the default is made of whole numbers.
bool IsIdentity(const std::array<double, 6>& t) {
  return t[0] == 0 && t[1] == 1 && t[2] == 0 && t[3] == 0 && t[4] == 0 && t[5] == 1;
}

// NaN fails these comparisons, so a broken coordinate is never taken for degrees.
bool InDegrees(double x, double y) { return x >= -180 && x <= 180 && y >= -90 && y <= 90; }

}  // namespace

PictureGeoreference ReadPictureGeoreference(const std::string& source) {
  PictureGeoreference result;
  GdalQuietErrors quiet;
  GdalDataset dataset = OpenRaster(source);
  if (!dataset) return result;
  const int32_t width = GDALGetRasterXSize(dataset.get());
  const int32_t height = GDALGetRasterYSize(dataset.get());
  std::array<double, 6> transform{};
  const bool hasTransform =
      GDALGetGeoTransform(dataset.get(), transform.data()) == CE_None && !IsIdentity(transform);
  const int gcps = GDALGetGCPCount(dataset.get());
  // A first-order fit has three unknowns for each axis, so fewer than three control points cannot
  // fix it.
  if (!hasTransform && gcps < 3) return result;
  // Set before anything can fail, so that later failures are reported instead of passing for a
  // picture without georeference.
  result.found = true;
  result.controlPoints = hasTransform ? 0 : gcps;

  OGRSpatialReferenceH srs =
      hasTransform ? GDALGetSpatialRef(dataset.get()) : GDALGetGCPSpatialRef(dataset.get());
  CPLStringList options;
  options.SetNameValue("DST_SRS", "EPSG:4326");
  options.SetNameValue("MAX_GCP_ORDER", "1");
  if (srs != nullptr) {
    const char* name = OSRGetName(srs);
    result.system = name != nullptr ? name : "";
  } else {
    // No system named: degrees when every corner (or control point) lies within their
    // ranges, as a world file in degrees is taken; otherwise nothing can be placed.
    bool degrees = true;
    // The transform is affine, so when the four corners lie in the ranges the whole picture does.
    // With {10, 0.01, 0, 50, 0, -0.01} and 1000 by 800 pixels the corners span 10 to 20 and 42 to
    // 50, which passes; an easting of 500000 does not.
    if (hasTransform) {
      for (double col : {0.0, double(width)})
        for (double row : {0.0, double(height)})
          degrees = degrees && InDegrees(transform[0] + transform[1] * col + transform[2] * row,
                                         transform[3] + transform[4] * col + transform[5] * row);
    } else {
      const GDAL_GCP* points = GDALGetGCPs(dataset.get());
      for (int i = 0; i < gcps; ++i)
        degrees = degrees && InDegrees(points[i].dfGCPX, points[i].dfGCPY);
    }
    if (!degrees) {
      result.problem = {GeorefError::UnknownSystem, 0};
      return result;
    }
    result.system = "WGS 84";
    options.SetNameValue("SRC_SRS", "EPSG:4326");
  }

  // With no destination dataset the output is coordinates in DST_SRS, not pixels. Declared after
  // the dataset it refers to, so it is destroyed first.
  Transformer transformer(GDALCreateGenImgProjTransformer2(dataset.get(), nullptr, options.List()));
  if (!transformer) {
    result.problem = {GeorefError::ConversionFailed, 0};
    return result;
  }
  const std::vector<std::array<double, 2>> pixels = GeorefCheckPixels(width, height);
  std::vector<double> x, y, z(pixels.size(), 0.0);
  std::vector<int> converted(pixels.size(), FALSE);
  for (const auto& p : pixels) {
    x.push_back(p[0] + PIXEL_CENTRE);
    y.push_back(p[1] + PIXEL_CENTRE);
  }
  // FALSE asks for source to destination. The arrays are converted in place: x goes in as column
  // and comes out as longitude, y as row and latitude.
  const int all = GDALGenImgProjTransform(transformer.get(), FALSE, static_cast<int>(x.size()),
                                          x.data(), y.data(), z.data(), converted.data());
  std::vector<GeorefPosition> positions;
  for (size_t i = 0; i < pixels.size(); ++i) {
    // One failed point rejects the whole georeference, since the positions must match the check
    // pixels one for one.
    if (!all || !converted[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) {
      result.problem = {GeorefError::ConversionFailed, 0};
      return result;
    }
    positions.push_back({x[i], y[i]});
  }
  result.problem = CalibrationFromCheckPositions(width, height, positions, result.calibration);
  return result;
}

std::u16string PictureGeoreferenceProblemText(const PictureGeoreference& georeference) {
  if (!georeference.found || georeference.problem.ok()) return {};
  if (georeference.problem.error == GeorefError::UnknownSystem)
    return u"The picture's georeference names no coordinate system";
  if (georeference.problem.error == GeorefError::ConversionFailed)
    return Utf8ToWide("The coordinates cannot be converted from " + georeference.system);
  return GeorefProblemText(georeference.problem, GeorefSystem{});
}

}  // namespace vm
