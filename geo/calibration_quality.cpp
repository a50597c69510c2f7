// The figures of a calibration: scale, rotation, span and error amplification.
//
// Glossary
//   p_i        picture pixel of reference point i (i = 0, 1, 2), pixels
//   g_i        ground position of reference point i in a local plane, metres east and north
//              of reference point 1: its ellipsoid distance d and bearing b from point 1 give
//              (d sin b, d cos b) (an azimuthal equidistant plane; over 20 km it differs from
//              the ellipsoid by less than 1e-6 of a distance)
//   P, G       2 x 2 matrices whose columns are the edges p_1 - p_0, p_2 - p_0 and
//              g_1 - g_0, g_2 - g_0
//   J          G P^-1, the affine fit through the three points: ground metres of a step of one
//              pixel; its first column is a step to the right, its second a step down
//   lambda_i   barycentric coordinates of a picture pixel with respect to the triangle of the
//              reference pixels: the pixel is sum(lambda_i p_i), with sum(lambda_i) = 1
//
// Error amplification. Where the picture is locally a scaled and turned plane, every
// conversion between pixels and positions is the affine map through the three reference
// points, and the pixel of a position Q is sum(lambda_i(Q) p_i). Moving reference pixel p_i by
// one pixel moves the pixel of Q by |lambda_i(Q)| pixels; an error of one metre in the
// position of point i moves Q by |lambda_i(Q)| metres on the ground in the same way. The
// factor given is the largest |lambda_i| over the whole picture: each lambda_i is an affine
// function of the pixel, so its magnitude is largest at a corner of the picture, and the four
// corners are all that is evaluated. Inside the triangle the factor is at most 1; it grows
// with the distance from the triangle over the triangle's height, which is what points in a
// line (no height) or close together (small triangle, far corners) make large.
#include "geo/calibration_quality.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "geo/pixel_position.h"

namespace vm {
namespace {

constexpr double DEGREES_PER_RADIAN = 180.0 / std::numbers::pi;

struct Vec {
  double x = 0.0, y = 0.0;
};

Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::hypot(a.x, a.y); }

// Degrees folded into -180 < angle <= 180.
double FoldDegrees(double angle) {
  double a = std::remainder(angle, 360.0);
  if (a <= -180.0) a += 360.0;
  return a;
}

// The angle at vertex `a` of the triangle (a, b, c), degrees 0 to 180.
double AngleAt(Vec a, Vec b, Vec c) {
  const Vec u = b - a, v = c - a;
  return std::atan2(std::fabs(Cross(u, v)), Dot(u, v)) * DEGREES_PER_RADIAN;
}

// The first pair of reference points (numbers 1 to 3) at one pixel or one position, or
// {0, 0} when all three differ.
void FindCoincidentPair(const MapCalibration& c, int (&pair)[2]) {
  constexpr int PAIRS[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& p : PAIRS) {
    if (ReferencePairScale(c, p[0], p[1]) == 0.0) {
      pair[0] = p[0] + 1;
      pair[1] = p[1] + 1;
      return;
    }
  }
  pair[0] = pair[1] = 0;
}

}  // namespace

CalibrationQuality AssessCalibration(const MapCalibration& calibration, int32_t pictureWidth,
                                     int32_t pictureHeight) {
  const MapCalibration c = calibration;  // one copy: the caller's may be replaced meanwhile
  CalibrationQuality q;
  FindCoincidentPair(c, q.coincident);
  if (q.coincident[0] != 0) return q;

  Vec p[3], ground[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = {static_cast<double>(c.pixelX[i]), static_cast<double>(c.pixelY[i])};
    double distance = 0.0;
    float bearing = 0.0f;
    GeodesicInverse(distance, bearing, c.latitude[0], c.longitude[0], c.latitude[i],
                    c.longitude[i]);
    const double b = static_cast<double>(bearing) / DEGREES_PER_RADIAN;
    ground[i] = {distance * std::sin(b), distance * std::cos(b)};
  }
  const Vec pe1 = p[1] - p[0], pe2 = p[2] - p[0];
  const Vec ge1 = ground[1] - ground[0], ge2 = ground[2] - ground[0];
  const double pictureCross = Cross(pe1, pe2);  // twice the signed area of the pixel triangle

  // The picture: its own size, or the rectangle of the reference pixels.
  double left = 0.0, top = 0.0, right = pictureWidth, bottom = pictureHeight;
  if (pictureWidth <= 0 || pictureHeight <= 0) {
    left = std::min({p[0].x, p[1].x, p[2].x});
    right = std::max({p[0].x, p[1].x, p[2].x});
    top = std::min({p[0].y, p[1].y, p[2].y});
    bottom = std::max({p[0].y, p[1].y, p[2].y});
  }
  const double pictureArea = (right - left) * (bottom - top);
  q.spanShare = pictureArea > 0.0 ? std::fabs(pictureCross) * 0.5 / pictureArea : 0.0;
  q.smallestAngle =
      std::min({AngleAt(p[0], p[1], p[2]), AngleAt(p[1], p[2], p[0]), AngleAt(p[2], p[0], p[1])});

  if (pictureCross == 0.0) {
    // Three pixels on one line: no affine fit exists and an error is amplified without
    // bound. The scale is that of the line itself, and nothing is said of the rotation.
    q.usable = true;
    q.errorFactor = HUGE_VAL;
    q.smallestAngle = 0.0;
    q.warning = CalibrationWarning::NearlyInALine;
    const double k = CalibrationScale(c);
    q.metresPerPixelAcross = q.metresPerPixelDown = k > 0.0 ? 1.0 / k : 0.0;
    return q;
  }

  // J = G P^-1, with P^-1 = [pe2.y, -pe2.x; -pe1.y, pe1.x] / cross.
  const Vec stepRight = {(ge1.x * pe2.y - ge2.x * pe1.y) / pictureCross,
                         (ge1.y * pe2.y - ge2.y * pe1.y) / pictureCross};
  const Vec stepDown = {(-ge1.x * pe2.x + ge2.x * pe1.x) / pictureCross,
                        (-ge1.y * pe2.x + ge2.y * pe1.x) / pictureCross};
  q.metresPerPixelAcross = Length(stepRight);
  q.metresPerPixelDown = Length(stepDown);

  // Bearings (clockwise from north) of a step right and a step up. On an undistorted
  // picture the step right lies 90 degrees clockwise of the step up, and north lies as far
  // anticlockwise of up as up lies clockwise of north.
  const double bearingRight = std::atan2(stepRight.x, stepRight.y) * DEGREES_PER_RADIAN;
  const double bearingUp = std::atan2(-stepDown.x, -stepDown.y) * DEGREES_PER_RADIAN;
  const double rotationFromUp = -bearingUp;
  const double rotationFromRight = 90.0 - bearingRight;
  q.skew = FoldDegrees(rotationFromRight - rotationFromUp);
  q.rotation = FoldDegrees(rotationFromUp + q.skew * 0.5);

  // The largest barycentric coordinate over the picture's corners (see the glossary).
  const Vec corners[4] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  double factor = 0.0;
  for (const Vec& corner : corners) {
    const Vec d = corner - p[0];
    const double l1 = Cross(d, pe2) / pictureCross;
    const double l2 = Cross(pe1, d) / pictureCross;
    factor = std::max({factor, std::fabs(l1), std::fabs(l2), std::fabs(1.0 - l1 - l2)});
  }
  q.errorFactor = factor;
  q.usable = true;

  // The warnings, the first that applies. A triangle with an angle under 10 degrees has a
  // height under a sixth of its longest side: a tap error across it is multiplied several
  // times at the far edges. A factor above 10 turns a tap error of two pixels, usual with a
  // stylus, into 20 pixels at a corner, plainly visible on the map; points that cover less
  // than 5 % of the picture leave most of it in that state. Scales across and down that
  // differ by more than 10 %, or axes more than 5 degrees from square, do not come from a
  // scanned map (the trilateration takes the picture as scaled and turned only): a position
  // or a pixel was most likely typed or tapped wrong.
  if (q.smallestAngle < SMALLEST_ANGLE_LIMIT) {
    q.warning = CalibrationWarning::NearlyInALine;
  } else if (q.errorFactor > ERROR_FACTOR_LIMIT || q.spanShare < SPAN_SHARE_LIMIT) {
    q.warning = CalibrationWarning::CloseTogether;
  } else if (std::fabs(q.skew) > SKEW_LIMIT ||
             std::fabs(q.metresPerPixelAcross - q.metresPerPixelDown) >
                 SCALE_RATIO_LIMIT * std::max(q.metresPerPixelAcross, q.metresPerPixelDown)) {
    q.warning = CalibrationWarning::Distorted;
  }
  return q;
}

CheckPointResidual MeasureCheckPoint(const MapCalibration& calibration, int32_t x, int32_t y,
                                     float longitude, float latitude) {
  const MapCalibration c = calibration;
  CheckPointResidual r;
  int32_t px = 0, py = 0;
  PositionToPixel(c, longitude, latitude, px, py);
  r.pixels = std::hypot(static_cast<double>(px) - x, static_cast<double>(py) - y);
  float tapLongitude = 0.0f, tapLatitude = 0.0f;
  PixelToPosition(c, tapLongitude, tapLatitude, x, y);
  float bearing = 0.0f;
  GeodesicInverse(r.metres, bearing, latitude, longitude, tapLatitude, tapLongitude);
  return r;
}

}  // namespace vm
