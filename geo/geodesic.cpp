// Vincenty's inverse and direct formulae on the GRS 80 ellipsoid.
//
// Glossary
//   f            flattening of the ellipsoid
//   b            semi-minor axis, metres (the semi-major axis a = 6378137 m enters only
//                through b and a^2 - b^2)
//   U1, U2       reduced latitudes: atan((1 - f) tan(latitude))
//   L            difference of longitude on the ellipsoid, radians
//   lambda       difference of longitude on the auxiliary sphere, iterated
//   sigma        angular distance on the auxiliary sphere, radians
//   sigma1       angular distance on the auxiliary sphere from the equator to the start
//   2 sigma_m    angular distance from the equator to the midpoint of the line
//   alpha        azimuth of the geodesic at the equator; alpha1 the bearing at the start
//   u^2          cos^2(alpha) (a^2 - b^2) / b^2, the second eccentricity term of the series
//   A, B         Vincenty's series coefficients for the distance
//   C            Vincenty's coefficient for the longitude correction
//   T            a coordinate truncated to units of 0.00001 degree (a 32-bit integer)
#include "geo/geodesic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "geo/int_conversion.h"

namespace vm {
namespace {

// Angle conversions. pi is taken to ten decimal places; it differs from the exact value by
// 3e-12 rad, far below the resolution of a position held in a float.
constexpr double PI = 3.1415926536;
constexpr double ONE_OVER_180 = 0.005555555555555556;
constexpr double DEGREES_PER_RADIAN = 57.295779512896175;  // 180 / pi

// GRS 80: a = 6378137 m, f given to 12 decimal places. WGS 84 differs by 0.1 mm in b.
constexpr double F = 0.003352810681;
constexpr double ONE_MINUS_F = 0.996647189319;
constexpr double F_OVER_16 = 0.0002095506675625;
constexpr double B_AXIS = 6356752.314141518;                    // metres
constexpr double A2_MINUS_B2 = 272331607425.45312;              // square metres
constexpr double ONE_OVER_B2 = 2.474739101650413e-14;           // per square metre
constexpr double SECOND_ECCENTRICITY_2 = 0.006739496775110788;  // (a^2 - b^2) / b^2

// The largest latitude in radians. The conversion with the 11-digit pi puts 90 degrees
// 5e-12 rad beyond pi/2, where tan changes sign and the pole would turn into the other pole;
// latitudes are held at the exact pi/2 instead.
constexpr double HALF_PI = 1.5707963267948966;

// Pass limits. Away from antipodal points the lambda iteration settles in a handful of passes
// (fewer than 200 for every pair more than a degree from antipodal) and the sigma iteration in
// three or four; nearly antipodal points can keep lambda moving for ever. At the limit the
// values of the last pass are used as if it had converged: finite, about half the meridian
// long, but the distance may then be off by up to 0.5 % and the bearing by many degrees.
constexpr int INVERSE_PASS_LIMIT = 200;
constexpr int DIRECT_PASS_LIMIT = 100;

double Radians(float degrees) { return static_cast<double>(degrees) * PI * ONE_OVER_180; }

double LatitudeRadians(float degrees) { return std::clamp(Radians(degrees), -HALF_PI, HALF_PI); }

// A coordinate in units of 0.00001 degree; the product is formed in single precision.
int32_t TruncatedUnits(float degrees) { return TruncateToInt32(degrees * 100000.0f); }

double SeriesA(double u2) {
  // 6.103515625e-05 = 1/16384
  return 1.0 + (u2 * 6.103515625e-05) * (4096.0 + u2 * (-768.0 + u2 * (320.0 - 175.0 * u2)));
}

double SeriesB(double u2) {
  // 0.0009765625 = 1/1024
  return (u2 * 0.0009765625) * (256.0 + u2 * (-128.0 + u2 * (74.0 - 47.0 * u2)));
}

double DeltaSigma(double b, double sinSigma, double cosSigma, double cos2SigmaM) {
  const double quarterB = b * 0.25;
  const double sixthB = b * 0.16666666666666666;
  return b * sinSigma *
         (cos2SigmaM + quarterB * (cosSigma * (2.0 * cos2SigmaM * cos2SigmaM - 1.0) -
                                   sixthB * cos2SigmaM * (4.0 * sinSigma * sinSigma - 3.0) *
                                       (4.0 * cos2SigmaM * cos2SigmaM - 3.0)));
}

double CoefficientC(double cos2Alpha) {
  return F_OVER_16 * cos2Alpha * (4.0 + F * (4.0 - 3.0 * cos2Alpha));
}

// The difference lambda - L between the longitude on the auxiliary sphere and on the ellipsoid.
double LongitudeCorrection(double c, double sinAlpha, double sigma, double sinSigma,
                           double cosSigma, double cos2SigmaM) {
  return (1.0 - c) * F * sinAlpha *
         (sigma +
          c * sinSigma * (cos2SigmaM + c * cosSigma * (2.0 * cos2SigmaM * cos2SigmaM - 1.0)));
}

}  // namespace

GeodesicEnd MakeGeodesicEnd(float latitude, float longitude) {
  GeodesicEnd end;
  end.latitude = latitude;
  end.longitude = longitude;
  end.finite = std::isfinite(latitude) && std::isfinite(longitude);
  if (!end.finite) return end;
  end.latitudeUnits = TruncatedUnits(latitude);
  end.longitudeUnits = TruncatedUnits(longitude);
  end.longitudeRadians = Radians(longitude);
  const double u = std::atan(ONE_MINUS_F * std::tan(LatitudeRadians(latitude)));
  end.sinU = std::sin(u);
  end.cosU = std::cos(u);
  return end;
}

namespace {

// The inverse up to the distance. False, with distance 0, for a non-finite end or ends that
// coincide at the resolution of 0.00001 degree; otherwise `lambda` receives the settled
// difference of longitude on the auxiliary sphere, from which the bearing follows.
bool MeasureInverse(const GeodesicEnd& p1, const GeodesicEnd& p2, double& distance,
                    double& lambda) {
  distance = 0.0;
  lambda = 0.0;
  if (!p1.finite || !p2.finite) return false;
  if (p1.latitudeUnits == p2.latitudeUnits && p1.longitudeUnits == p2.longitudeUnits) {
    return false;
  }

  const double l = p2.longitudeRadians - p1.longitudeRadians;
  const double sinU1 = p1.sinU, cosU1 = p1.cosU;
  const double sinU2 = p2.sinU, cosU2 = p2.cosU;
  const double cosU1SinU2 = cosU1 * sinU2;
  const double sinU1SinU2 = sinU1 * sinU2;
  const double twoSinU1SinU2 = 2.0 * sinU1 * sinU2;

  lambda = l;
  double sinSigma = 0.0, cosSigma = 0.0, sigma = 0.0, cos2Alpha = 0.0, cos2SigmaM = 0.0;
  for (int pass = 1;; ++pass) {
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    const double east = cosU2 * sinLambda;
    const double north = cosU1SinU2 - sinU1 * cosU2 * cosLambda;
    sinSigma = std::sqrt(east * east + north * north);
    cosSigma = sinU1SinU2 + cosU1 * cosU2 * cosLambda;
    // The one-argument arc tangent gives -pi/2..pi/2; beyond a quarter circle (cosSigma < 0)
    // the angle is brought into pi/2..pi. The test is on the sign itself: a truncated test
    // would miss the tiny negative angles of points within centimetres of being antipodal
    // and measure them as 0 m apart.
    sigma = std::atan(sinSigma / cosSigma);
    if (std::signbit(sigma) && cosSigma < 0.0) sigma += PI;
    double sinAlpha = 0.0;
    if (TruncateToInt32(sinSigma * 100000000.0) != 0) sinAlpha = (cosU1 / sinSigma) * east;
    // Rounding can carry sinAlpha a little beyond 1, where asin has no value.
    sinAlpha = std::clamp(sinAlpha, -1.0, 1.0);
    const double cosAlpha = std::cos(std::asin(sinAlpha));
    cos2Alpha = cosAlpha * cosAlpha;
    // A geodesic along the equator has cos^2(alpha) = 0 and no midpoint term.
    cos2SigmaM = cos2Alpha != 0.0 ? cosSigma - twoSinU1SinU2 / cos2Alpha : 0.0;
    const double c = CoefficientC(cos2Alpha);
    const double lambdaNext =
        l + LongitudeCorrection(c, sinAlpha, sigma, sinSigma, cosSigma, cos2SigmaM);
    const bool settled =
        TruncateToInt32(lambda * 10000000.0) == TruncateToInt32(lambdaNext * 10000000.0);
    // The sigma terms stay those computed from the lambda before this update.
    lambda = lambdaNext;
    if (settled || pass == INVERSE_PASS_LIMIT) break;
  }

  const double uSquared = cos2Alpha * A2_MINUS_B2 * ONE_OVER_B2;
  const double a = SeriesA(uSquared);
  const double b = SeriesB(uSquared);
  distance = B_AXIS * a * (sigma - DeltaSigma(b, sinSigma, cosSigma, cos2SigmaM));
  return true;
}

}  // namespace

double GeodesicDistance(const GeodesicEnd& from, const GeodesicEnd& to) {
  double distance, lambda;
  MeasureInverse(from, to, distance, lambda);
  return distance;
}

double GeodesicDistance(float lat1, float lon1, float lat2, float lon2) {
  return GeodesicDistance(MakeGeodesicEnd(lat1, lon1), MakeGeodesicEnd(lat2, lon2));
}

void GeodesicInverse(double& distance, float& bearing, float lat1, float lon1, float lat2,
                     float lon2) {
  bearing = 0.0f;
  const GeodesicEnd p1 = MakeGeodesicEnd(lat1, lon1);
  const GeodesicEnd p2 = MakeGeodesicEnd(lat2, lon2);
  double lambda;
  if (!MeasureInverse(p1, p2, distance, lambda)) return;

  const int32_t tLat1 = p1.latitudeUnits, tLon1 = p1.longitudeUnits;
  const int32_t tLat2 = p2.latitudeUnits, tLon2 = p2.longitudeUnits;
  double degrees;
  if (tLon1 == tLon2) {
    degrees = tLat1 < tLat2 ? 0.0 : 180.0;  // along the meridian
  } else if (tLat1 != 0 || tLat2 != 0) {
    const double sinU1 = p1.sinU, cosU1 = p1.cosU;
    const double sinU2 = p2.sinU, cosU2 = p2.cosU;
    const double cosU1SinU2 = cosU1 * sinU2;
    const double alpha1 =
        std::atan2(cosU2 * std::sin(lambda), cosU1SinU2 - sinU1 * cosU2 * std::cos(lambda));
    degrees = alpha1 * DEGREES_PER_RADIAN;
    if (alpha1 < 0.0) degrees += 360.0;
  } else {
    // Both on the equator: east or west, whichever way is shorter.
    const int32_t apart = TruncateToInt32((lon1 - lon2) * 100000.0f);
    const bool eastward = lon2 > lon1;
    if (std::abs(static_cast<int64_t>(apart)) < 18000000) {
      degrees = eastward ? 90.0 : 270.0;
    } else {
      degrees = eastward ? 270.0 : 90.0;
    }
  }
  // A bearing a hair west of north rounds to 360 in single precision; that is north, 0.
  const float narrowed = static_cast<float>(degrees);
  bearing = narrowed >= 360.0f ? 0.0f : narrowed;
}

void GeodesicDirect(float& lat2, float& lon2, float distance, float lat1, float lon1,
                    float bearing) {
  lat2 = lat1;
  lon2 = lon1;
  if (!std::isfinite(distance) || !std::isfinite(lat1) || !std::isfinite(lon1) ||
      !std::isfinite(bearing)) {
    return;
  }

  const double tanU1 = ONE_MINUS_F * std::tan(LatitudeRadians(lat1));
  const double u1 = std::atan(tanU1);
  const double sinU1 = std::sin(u1), cosU1 = std::cos(u1);
  const double alpha1 = Radians(bearing);
  const double sinAlpha1 = std::sin(alpha1), cosAlpha1 = std::cos(alpha1);
  const double sinAlpha = sinAlpha1 * cosU1;
  const double cosAlpha = std::cos(std::asin(sinAlpha));
  const double cos2Alpha = cosAlpha * cosAlpha;
  const double uSquared = cos2Alpha * SECOND_ECCENTRICITY_2;
  const double a = SeriesA(uSquared);
  const double b = SeriesB(uSquared);
  // Only cos(2 sigma1 + sigma) is used, so the quadrant of sigma1 does not matter; a start on
  // the equator heading due east or west (0 / 0) has sigma1 = 0.
  const double sigma1 = cosAlpha1 != 0.0 ? std::atan(tanU1 / cosAlpha1) : std::atan2(tanU1, 0.0);
  const double sigma0 = static_cast<double>(distance) / (B_AXIS * a);

  double sigma = sigma0;
  double sinSigma = 0.0, cosSigma = 0.0, cos2SigmaM = 0.0;
  for (int pass = 1;; ++pass) {
    cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
    sinSigma = std::sin(sigma);
    cosSigma = std::cos(sigma);
    const double sigmaNext = sigma0 + DeltaSigma(b, sinSigma, cosSigma, cos2SigmaM);
    const bool settled =
        TruncateToInt32(sigma * 10000000.0) == TruncateToInt32(sigmaNext * 10000000.0);
    sigma = sigmaNext;
    if (settled || pass == DIRECT_PASS_LIMIT) break;
  }

  const double across = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
  const double phi2 = std::atan((sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1) /
                                (ONE_MINUS_F * std::sqrt(sinAlpha * sinAlpha + across * across)));
  const double lambda =
      std::atan2(sinSigma * sinAlpha1, cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1);
  const double c = CoefficientC(cos2Alpha);
  const double l = lambda - LongitudeCorrection(c, sinAlpha, sigma, sinSigma, cosSigma, cos2SigmaM);
  lat2 = static_cast<float>(phi2 * DEGREES_PER_RADIAN);
  lon2 = static_cast<float>((Radians(lon1) + l) * DEGREES_PER_RADIAN);
}

}  // namespace vm
