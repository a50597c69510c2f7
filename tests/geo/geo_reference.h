// Independent references for the geo tests, from GeographicLib: the geodesic on the same
// ellipsoid, and synthetic calibrated maps whose pixels follow a transverse Mercator
// projection, scaled and rotated.
#pragma once

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/TransverseMercator.hpp>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "geo/calibration_record.h"

namespace vm::test {

// A test name made of the letters and digits of a case's description.
inline std::string CaseName(const char* what) {
  std::string name;
  for (const char* s = what; *s; ++s) {
    if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
  }
  return name;
}

// GRS 80 with the flattening to 12 decimal places, as the routines under test use it.
inline constexpr double ELLIPSOID_A = 6378137.0;
inline constexpr double ELLIPSOID_F = 0.003352810681;

inline const GeographicLib::Geodesic& ReferenceGeodesic() {
  static const GeographicLib::Geodesic geodesic(ELLIPSOID_A, ELLIPSOID_F);
  return geodesic;
}

inline double ReferenceDistance(double lat1, double lon1, double lat2, double lon2) {
  double s12;
  ReferenceGeodesic().Inverse(lat1, lon1, lat2, lon2, s12);
  return s12;
}

// Degrees between two bearings, 0..180.
inline double BearingDifference(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

// A map picture drawn in a transverse Mercator projection centred on (centreLat, centreLon),
// whose centre is the middle of the picture, `metresPerPixel` across and rotated so that
// north points `rotation` degrees clockwise from up. Conformal, and over 20 km its scale
// varies by less than 1e-5, so it is locally a scaled and rotated plane, as a calibrated
// picture is taken to be.
struct SyntheticMap {
  std::string name;
  double centreLat, centreLon;  // degrees
  double metresPerPixel;
  double rotation;              // degrees clockwise from up
  int32_t width, height;        // pixels

  // The exact (fractional) pixel of a position.
  void PixelOf(double lat, double lon, double& x, double& y) const {
    double east, north;
    Projection().Forward(centreLon, lat, lon, east, north);
    north -= CentreNorthing();
    const double c = std::cos(Radians(rotation)), s = std::sin(Radians(rotation));
    x = width / 2.0 + (east * c + north * s) / metresPerPixel;
    y = height / 2.0 + (east * s - north * c) / metresPerPixel;
  }

  // The position shown at a (fractional) pixel.
  void PositionOf(double x, double y, double& lat, double& lon) const {
    const double c = std::cos(Radians(rotation)), s = std::sin(Radians(rotation));
    const double dx = (x - width / 2.0) * metresPerPixel, dy = (y - height / 2.0) * metresPerPixel;
    const double east = dx * c + dy * s;
    const double north = dx * s - dy * c + CentreNorthing();
    Projection().Reverse(centreLon, east, north, lat, lon);
  }

  // A calibration of this map with reference points at the given pixels.
  MapCalibration Calibrate(const int32_t (&px)[3], const int32_t (&py)[3]) const {
    MapCalibration c;
    for (int i = 0; i < 3; ++i) {
      double lat, lon;
      PositionOf(px[i], py[i], lat, lon);
      c.pixelX[i] = px[i];
      c.pixelY[i] = py[i];
      c.latitude[i] = static_cast<float>(lat);
      c.longitude[i] = static_cast<float>(lon);
    }
    return c;
  }

  // A well-shaped triangle of reference points spread over the picture.
  MapCalibration WellShapedCalibration() const {
    const int32_t px[3] = {width / 10, width * 9 / 10, width * 2 / 5};
    const int32_t py[3] = {height / 8, height / 4, height * 9 / 10};
    return Calibrate(px, py);
  }

 private:
  static double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
  static const GeographicLib::TransverseMercator& Projection() {
    static const GeographicLib::TransverseMercator tm(ELLIPSOID_A, ELLIPSOID_F, 1.0);
    return tm;
  }
  double CentreNorthing() const {
    double east, north;
    Projection().Forward(centreLon, centreLat, centreLon, east, north);
    return north;
  }
};

// Maps of 10 to 20 km in both hemispheres, at the equator and across the 180th meridian,
// north-up and turned into every quadrant, at 12 to 15 m a pixel. (At finer scales the
// trilateration's own error, from the 1e-7 rad convergence test of the distances, grows
// beyond 2 pixels in narrow bands along the lines joining reference points.)
inline const SyntheticMap TEST_MAPS[] = {
    {"alps_north_up", 46.5, 7.5, 12.0, 0.0, 1400, 1100},
    {"sydney_turned_37", -33.9, 151.2, 13.0, 37.0, 1200, 1000},
    {"helsinki_upside_down", 60.2, 24.9, 15.0, 200.0, 1000, 1000},
    {"quito_turned_west", -0.2, -78.5, 12.0, 285.0, 1300, 900},
    {"fiji_across_180", -16.8, 179.95, 14.0, 120.0, 1100, 1000},
};

// Test names and failure messages show the map by its name.
inline void PrintTo(const SyntheticMap& map, std::ostream* os) { *os << map.name; }

inline const SyntheticMap& NorthUpMap() { return TEST_MAPS[0]; }

// Calibrations in which two reference points share a pixel, a position or both.
struct CoincidentCase {
  const char* what;
  MapCalibration calibration;
  int involved[2];  // indices of the points that coincide, lower first
};

enum class Copy { Pixel, Position, Both };

inline MapCalibration WithPointCopied(MapCalibration c, int to, int from, Copy what) {
  if (what != Copy::Position) {
    c.pixelX[to] = c.pixelX[from];
    c.pixelY[to] = c.pixelY[from];
  }
  if (what != Copy::Pixel) {
    c.latitude[to] = c.latitude[from];
    c.longitude[to] = c.longitude[from];
  }
  return c;
}

inline std::vector<CoincidentCase> CoincidentCases() {
  const MapCalibration good = NorthUpMap().WellShapedCalibration();
  return {
      {"a map begun and not yet calibrated", MapCalibration{}, {0, 1}},
      {"points 1 and 2 on one pixel", WithPointCopied(good, 1, 0, Copy::Pixel), {0, 1}},
      {"points 2 and 3 at one position", WithPointCopied(good, 2, 1, Copy::Position), {1, 2}},
      {"point 3 a copy of point 1", WithPointCopied(good, 2, 0, Copy::Both), {0, 2}},
  };
}

}  // namespace vm::test
