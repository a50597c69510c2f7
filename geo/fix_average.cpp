#include "geo/fix_average.h"

#include <cmath>

namespace vm {

namespace {

// GRS 80: semi-major axis, metres, and squared eccentricity.
constexpr double A = 6378137.0;
constexpr double E2 = 0.00669438002290;
constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

// Longitude difference b - a folded into -180..180 degrees, so that fixes on both sides of
// the 180th meridian average to a point on it.
double LongitudeDifference(double a, double b) {
  double d = b - a;
  while (d > 180.0) d -= 360.0;
  while (d < -180.0) d += 360.0;
  return d;
}

}  // namespace

void FixAverager::Add(float latitude, float longitude) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return;
  if (std::fabs(latitude) > 90.0f || std::fabs(longitude) > 180.0f) return;
  fixes_.push_back({latitude, longitude});
}

FixAverage FixAverager::Result() const {
  FixAverage out;
  out.count = fixes_.size();
  if (fixes_.empty()) return out;
  // The mean of the offsets from the first fix, so that longitudes across 180 degrees agree.
  const Fix& first = fixes_.front();
  double sumLatitude = 0.0;
  double sumLongitude = 0.0;
  for (const Fix& f : fixes_) {
    sumLatitude += f.latitude - first.latitude;
    sumLongitude += LongitudeDifference(first.longitude, f.longitude);
  }
  const double n = static_cast<double>(fixes_.size());
  const double meanLatitude = first.latitude + sumLatitude / n;
  double meanLongitude = first.longitude + sumLongitude / n;
  if (meanLongitude > 180.0) meanLongitude -= 360.0;
  if (meanLongitude < -180.0) meanLongitude += 360.0;
  out.latitude = static_cast<float>(meanLatitude);
  out.longitude = static_cast<float>(meanLongitude);
  if (fixes_.size() < 2) return out;

  const double phi = meanLatitude * RADIANS_PER_DEGREE;
  const double w = 1.0 - E2 * std::sin(phi) * std::sin(phi);
  const double metresNorth = A * (1.0 - E2) / (w * std::sqrt(w)) * RADIANS_PER_DEGREE;
  const double metresEast = A / std::sqrt(w) * std::cos(phi) * RADIANS_PER_DEGREE;
  double sumSquares = 0.0;
  for (const Fix& f : fixes_) {
    const double dN = (f.latitude - meanLatitude) * metresNorth;
    const double dE = LongitudeDifference(meanLongitude, f.longitude) * metresEast;
    sumSquares += dN * dN + dE * dE;
  }
  out.spread95 = RADIUS_95_PER_SIGMA * std::sqrt(sumSquares / (2.0 * (n - 1.0)));
  return out;
}

}  // namespace vm
