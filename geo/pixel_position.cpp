// Pixel to position, and the off-picture projection.
//
// Glossary
//   T          the picture pixel to convert, as floats
//   near, mid  the two reference points nearest to T in the picture
//   k          picture pixels per metre (between near and mid, or the calibration's mean)
//   t          the distance from near to the wanted position, metres
//   N          the pixel of the point t metres due north of near
//   u, w, m    sides of the triangle (T, near, N): near-T, near-N, T-N, pixels
//   s, H       half the perimeter of that triangle and s - m
//   q          tan(theta / 2), theta the angle at near between the directions to N and to T
//   r, P       the reference point the projection starts from, and its pixel
//   Q          the pixel of a point due north of r
//   rho        the screen direction of north at P, degrees clockwise from up
//   beta       bearing from r's position to the projected position, degrees
//   D          distance from r's position to the projected position, pixels
#include "geo/pixel_position.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "geo/int_conversion.h"
#include "geo/reference_order.h"

namespace vm {
namespace {

// Stands for the tangent of a right angle (theta = 180 degrees) when T lies straight opposite
// to N, where the half-angle formula divides by zero.
constexpr double STRAIGHT_TANGENT = 100000000.0;

// The projection's angles are floats. pi / 180 is rounded to single precision; the factor for
// degrees is one float step below the float nearest to 180 / pi (57.2957802), and the
// rotation is computed with exactly that factor.
constexpr float RADIANS_PER_DEGREE_F = 0.01745329238474369f;
constexpr float DEGREES_PER_RADIAN_F = 57.2957763671875f;

float ToFloat(int32_t v) { return static_cast<float>(v); }

double DistanceToReference(const MapCalibration& c, int i, float x, float y) {
  return PixelDistance(x, y, ToFloat(c.pixelX[i]), ToFloat(c.pixelY[i]));
}

// The pixel of the point reached from reference point i by `metres` at `bearing` degrees.
PixelPair PixelAfterWalk(const MapCalibration& c, int i, float metres, float bearing) {
  float latitude, longitude;
  GeodesicDirect(latitude, longitude, metres, c.latitude[i], c.longitude[i], bearing);
  PixelPair pixel;
  PositionToPixel(c, longitude, latitude, pixel.x, pixel.y);
  return pixel;
}

// Degrees east positive brought into -180..180 after a walk across the 180th meridian.
float FoldLongitude(float longitude) {
  if (TruncateToInt32(longitude * 100000.0f) < -18000000) longitude += 360.0f;
  if (TruncateToInt32(longitude * 100000.0f) > 18000000) longitude -= 360.0f;
  return longitude;
}

// tan(theta / 2) of the angle at the vertex between sides u and w, opposite side m (Heron).
double HalfAngleTangent(double u, double w, double m) {
  const double s = (m + w + u) * 0.5;
  const double h = s - m;
  // h is 0 for a straight angle, and rounding can make it a little negative there.
  if (h <= 0.0) return STRAIGHT_TANGENT;
  const double radicand = ((s - u) / s) * (s - w) * h;
  // Likewise a zero angle can leave a slightly negative product.
  return radicand > 0.0 ? std::sqrt(radicand) / h : 0.0;
}

// The screen direction of north at reference point r, degrees clockwise from up: from the
// pixel Q of the point as many metres north of r as r lies pixels below the top edge.
float PictureRotation(const MapCalibration& c, int r, double k) {
  const int32_t px = c.pixelX[r], py = c.pixelY[r];
  const PixelPair q = PixelAfterWalk(c, r, static_cast<float>(py / k), 0.0f);
  if (q.x == px && q.y == py) return 0.0f;
  if (q.y == py) return q.x > px ? 90.0f : -90.0f;
  if (q.x == px) return py < q.y ? 180.0f : 0.0f;
  const float across = static_cast<float>(std::abs(static_cast<int64_t>(px) - q.x));
  const float down = static_cast<float>(std::abs(static_cast<int64_t>(py) - q.y));
  float rho = static_cast<float>(std::atan(static_cast<double>(across / down))) *
              DEGREES_PER_RADIAN_F;
  if (q.x < px && q.y < py) {
    rho = 360.0f - rho;
  } else if (q.x < px && q.y > py) {
    rho = rho + 180.0f;
  } else if (q.x > px && q.y > py) {
    rho = 180.0f - rho;
  }
  return rho;
}

}  // namespace

void PixelToPosition(const MapCalibration& c, float& longitude, float& latitude, int32_t x,
                     int32_t y) {
  const float tx = ToFloat(x), ty = ToFloat(y);
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = DistanceToReference(c, i, tx, ty);
  const int coincident = FirstWithinOneUnit(d);  // on a reference pixel
  if (coincident >= 0) {
    longitude = c.longitude[coincident];
    latitude = c.latitude[coincident];
    return;
  }

  const std::array<int, 3> order = NearestFirst(d);
  const int nearIndex = order[0], midIndex = order[1];

  const double k = ReferencePairScale(c, nearIndex, midIndex);
  if (k == 0.0) {
    longitude = c.longitude[nearIndex];
    latitude = c.latitude[nearIndex];
    return;
  }
  const double u = d[nearIndex];
  const float t = static_cast<float>(u / k);

  // The angle at near between north and T, on either side: try both and keep the one whose
  // walk lands nearer to T.
  const PixelPair north = PixelAfterWalk(c, nearIndex, t, 0.0f);
  const double w = DistanceToReference(c, nearIndex, ToFloat(north.x), ToFloat(north.y));
  const double m = PixelDistance(tx, ty, ToFloat(north.x), ToFloat(north.y));
  const double halfAngle = std::atan(HalfAngleTangent(u, w, m));
  const float theta1 = static_cast<float>(halfAngle * 114.59155902579235);  // 360 / pi
  const float theta2 = static_cast<float>((6.2831853072 - 2.0 * halfAngle) * 57.295779512896175);
  const PixelPair c1 = PixelAfterWalk(c, nearIndex, t, theta1);
  const PixelPair c2 = PixelAfterWalk(c, nearIndex, t, theta2);
  const int32_t e1 = TruncateToInt32(PixelDistance(tx, ty, ToFloat(c1.x), ToFloat(c1.y)) * 1000.0);
  const int32_t e2 = TruncateToInt32(PixelDistance(tx, ty, ToFloat(c2.x), ToFloat(c2.y)) * 1000.0);
  const float bearing = e1 < e2 ? theta1 : theta2;

  GeodesicDirect(latitude, longitude, t, c.latitude[nearIndex], c.longitude[nearIndex], bearing);
  longitude = FoldLongitude(longitude);
}

void ProjectOffPicture(const MapCalibration& c, float longitude, float latitude, int32_t& x,
                       int32_t& y) {
  int r = -1;
  for (int i = 0; i < 3 && r < 0; ++i) {
    if (c.pixelY[i] > 10) r = i;
  }
  const double k = CalibrationScale(c);
  const bool rotationKnown = r >= 0;
  if (!rotationKnown) r = 0;
  const int32_t px = c.pixelX[r], py = c.pixelY[r];
  x = px;
  y = py;
  if (k == 0.0) return;  // coincident reference points: no scale to project with

  const float rho = rotationKnown ? PictureRotation(c, r, k) : 0.0f;
  double distance;
  float beta;
  GeodesicInverse(distance, beta, c.latitude[r], c.longitude[r], latitude, longitude);
  const double pixels = distance * k;

  float h = (beta + rho) + 90.0f;
  if (TruncateToInt32(h * 100000.0f) >= 36000000) h -= 360.0f;
  int64_t dx, dy;
  if (TruncateToInt32(h * 100000.0f) >= 18000000) {
    const float o = ((h - 90.0f) - 180.0f) * RADIANS_PER_DEGREE_F;
    dx = -int64_t{AddHalfAndTruncate(std::sin(static_cast<double>(o)) * pixels)};
    dy = AddHalfAndTruncate(std::cos(static_cast<double>(o)) * pixels);
  } else {
    const float o = (h - 90.0f) * RADIANS_PER_DEGREE_F;
    dx = AddHalfAndTruncate(std::sin(static_cast<double>(o)) * pixels);
    dy = -int64_t{AddHalfAndTruncate(std::cos(static_cast<double>(o)) * pixels)};
  }
  x = ClampToInt32(px + dx);
  y = ClampToInt32(py + dy);
}

}  // namespace vm
