// Geographic position to picture pixel by trilateration.
//
// Glossary
//   dist_i        ellipsoid distance from the position to reference point i, metres
//   d_i           dist_i in whole metres; orders the points into near, mid and far
//   k             picture pixels per metre between two reference points
//   r             a distance circle's radius, dist x k, pixels
//   A1, A2        intersections of the circles around near and mid
//   B1, B2        intersections of the circles around near and far
//   D             distance of two circle centres, pixels
//   s             distance from centre 1 to the foot M of the common chord, pixels
//   h             half the common chord, pixels
//   ux, uy        unit vector from centre 1 to centre 2
//
// The pixels per metre of a pair of reference points depend on the calibration alone, yet
// each of them costs an ellipsoid inverse, as much as a distance from the position. Each
// thread keeps them for the last few calibrations it converted with (keyed on the
// calibration's 48 bytes), so that a conversion on a known map costs three inverses, not
// five. The entry also holds the reference points as geodesic ends (their reduced latitudes
// worked out), and the position's end is worked out once for its three distances, which are
// measured without the bearings the transform never uses. The cache is per thread: the worker, the
// interface thread, the map check and the playback convert at the same time, and none of them ever
// waits for another.
#include "geo/calibration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "geo/geodesic.h"
#include "geo/int_conversion.h"
#include "geo/reference_order.h"

namespace vm {
namespace {

// Circles that miss each other are retried with a first radius that just touches the second
// circle, grown by this much each pass (pixels): small against a pixel, large against the
// float resolution of radii of a few thousand pixels.
constexpr double TOUCH_STEP = 0.00015;
constexpr int TOUCH_RETRIES = 100;

// The distance of the full inverse, bearing and all: what the uncached conversion measures.
double InverseDistance(float lat1, float lon1, float lat2, float lon2) {
  double distance;
  float bearing;
  GeodesicInverse(distance, bearing, lat1, lon1, lat2, lon2);
  return distance;
}

// Pixels per metre of a pair of reference points; 0 when either distance is 0.
double ScaleOf(double pixels, double metres) {
  if (!(pixels > 0.0) || !(metres > 0.0)) return 0.0;
  return pixels / metres;
}

double ReferencePixels(const MapCalibration& c, int i, int j) {
  return PixelDistance(static_cast<float>(c.pixelX[i]), static_cast<float>(c.pixelY[i]),
                       static_cast<float>(c.pixelX[j]), static_cast<float>(c.pixelY[j]));
}

void IntersectCircles(int32_t x1, int32_t y1, float r1, int32_t x2, int32_t y2, float r2, double d,
                      PixelPair& first, PixelPair& second);

// What the transform needs of an ordered pair of reference points: its pixels per metre (0
// when the points share a pixel or a position) and its picture distance in pixels.
struct PairMeasures {
  double scale;
  double pixels;
};

PairMeasures MeasurePair(const MapCalibration& c, int i, int j) {
  return {ReferencePairScale(c, i, j), ReferencePixels(c, i, j)};
}

// The two intersections of the distance circles around reference points i and j, scaled by
// the pair's pixels per metre; false when the pair shares a pixel or a position.
bool IntersectDistanceCircles(const MapCalibration& c, const double dist[3], int i, int j,
                              const PairMeasures& pair, PixelPair& first, PixelPair& second) {
  if (pair.scale == 0.0) return false;
  const float ri = static_cast<float>(dist[i] * pair.scale);
  const float rj = static_cast<float>(dist[j] * pair.scale);
  IntersectCircles(c.pixelX[i], c.pixelY[i], ri, c.pixelX[j], c.pixelY[j], rj, pair.pixels, first,
                   second);
  return true;
}

int32_t RoundedDistance(const PixelPair& a, const PixelPair& b) {
  return PixelDistanceRounded(a.x, a.y, b.x, b.y);
}

// The transform from the distances of the position to the three reference points, with the
// measures of the ordered pair (i, j) from pairMeasures(i, j).
template <typename PairMeasuresOf>
void Trilaterate(const MapCalibration& c, const double dist[3], int32_t& x, int32_t& y,
                 PairMeasuresOf&& pairMeasures) {
  const int coincident = FirstWithinOneUnit(dist);  // within 1 m of a reference point
  if (coincident >= 0) {
    x = c.pixelX[coincident];
    y = c.pixelY[coincident];
    return;
  }

  const std::array<int, 3> order = NearestFirst(dist);
  const int nearIndex = order[0], midIndex = order[1], farIndex = order[2];

  PixelPair a1, a2, b1, b2;
  if (!IntersectDistanceCircles(c, dist, nearIndex, midIndex, pairMeasures(nearIndex, midIndex), a1,
                                a2) ||
      !IntersectDistanceCircles(c, dist, nearIndex, farIndex, pairMeasures(nearIndex, farIndex), b1,
                                b2)) {
    x = c.pixelX[nearIndex];
    y = c.pixelY[nearIndex];
    return;
  }

  // The true pixel is common to both pairs of circles: take the intersection of the first
  // pair that comes closest to one of the second pair (a tie takes A2).
  const int32_t s1 = std::min(RoundedDistance(a1, b1), RoundedDistance(a1, b2));
  const int32_t s2 = std::min(RoundedDistance(a2, b1), RoundedDistance(a2, b2));
  const PixelPair& chosen = s1 < s2 ? a1 : a2;
  x = chosen.x;
  y = chosen.y;
}

// The bytes of a calibration are its identity: equal bytes convert every position alike.
static_assert(std::is_trivially_copyable_v<MapCalibration> && sizeof(MapCalibration) == 48,
              "a calibration is 48 bytes without padding");

// The measures of the ordered reference pairs of one calibration, each taken when first
// needed (the inverse from i to j need not equal the one from j to i to the last bit, so both
// directions are kept).
struct PairScales {
  MapCalibration calibration;
  GeodesicEnd reference[3];  // the reference points as ends of a geodesic
  PairMeasures pair[3][3];
  bool known[3][3];
};

// The last few calibrations this thread converted with. Four covers the current map, a map
// being chosen or calibrated beside it, and a catalogue walk's latest candidates.
constexpr int CACHED_CALIBRATIONS = 4;
struct PairScaleCache {
  PairScales entries[CACHED_CALIBRATIONS];
  int used = 0;  // entries filled so far
  int next = 0;  // the entry to replace next, oldest first
  int last = 0;  // the entry found last time, looked at first
};
thread_local PairScaleCache pairScaleCache;

PairScales& PairScalesOf(const MapCalibration& c) {
  PairScaleCache& cache = pairScaleCache;
  // Successive conversions are nearly always on the same map.
  if (cache.used > 0 && std::memcmp(&cache.entries[cache.last].calibration, &c, sizeof c) == 0) {
    return cache.entries[cache.last];
  }
  for (int e = 0; e < cache.used; ++e) {
    if (std::memcmp(&cache.entries[e].calibration, &c, sizeof c) == 0) {
      cache.last = e;
      return cache.entries[e];
    }
  }
  const int filled = cache.next;
  PairScales& entry = cache.entries[filled];
  cache.next = (filled + 1) % CACHED_CALIBRATIONS;
  cache.used = std::max(cache.used, filled + 1);
  cache.last = filled;
  std::memcpy(&entry.calibration, &c, sizeof c);
  for (int i = 0; i < 3; ++i) entry.reference[i] = MakeGeodesicEnd(c.latitude[i], c.longitude[i]);
  std::memset(entry.known, 0, sizeof entry.known);
  return entry;
}

}  // namespace

double PixelDistance(float xa, float ya, float xb, float yb) {
  const float dx = xa - xb;
  const float dy = ya - yb;
  const float sum = dx * dx + dy * dy;
  return std::sqrt(static_cast<double>(sum));
}

int32_t PixelDistanceRounded(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  const int64_t dx = static_cast<int64_t>(xa) - xb;
  const int64_t dy = static_cast<int64_t>(ya) - yb;
  float sum;
  constexpr int64_t EXACT_LIMIT = int64_t{1} << 31;  // two squares below 2^62 fit in int64
  if (std::abs(dx) < EXACT_LIMIT && std::abs(dy) < EXACT_LIMIT) {
    sum = static_cast<float>(dx * dx + dy * dy);
  } else {
    const double wx = static_cast<double>(dx), wy = static_cast<double>(dy);
    sum = static_cast<float>(wx * wx + wy * wy);
  }
  return AddHalfAndTruncate(std::sqrt(static_cast<double>(sum)));
}

namespace {

// CircleIntersection with the distance of the centres, d, already measured.
void IntersectCircles(int32_t x1, int32_t y1, float r1, int32_t x2, int32_t y2, float r2, double d,
                      PixelPair& first, PixelPair& second) {
  const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  if (!(d > 0.0)) {
    first = second = PixelPair{x1, y1};
    return;
  }

  double s = 0.0, h = 0.0;
  for (int i = 0;;) {
    const float radiiDifference = r1 * r1 - r2 * r2;  // single precision
    s = (static_cast<double>(radiiDifference) + d * d) / (2.0 * d);
    const double halfChord2 = static_cast<double>(r1) * r1 - s * s;
    h = halfChord2 > 0.0 ? std::sqrt(halfChord2) : 0.0;  // no intersection counts as h = 0
    if (TruncateToInt32(h * 1000.0) != 0 || i >= TOUCH_RETRIES) break;
    ++i;
    // The foot behind centre 1 (s < 0) means circle 1 lies inside circle 2: the touching
    // radius is then negative and grows away from zero.
    const double grow = TruncateToInt32(s * 1000.0) < 0 ? -(i * TOUCH_STEP) : i * TOUCH_STEP;
    r1 = static_cast<float>((d - r2) + grow);
  }

  const double ux = static_cast<double>(static_cast<int64_t>(x2) - x1) * (1.0 / d);
  const double uy = static_cast<double>(static_cast<int64_t>(y2) - y1) * (1.0 / d);
  const double mx = x1 + ux * s;
  const double my = y1 + uy * s;
  const double xa = mx + uy * h, xb = mx - uy * h;
  const double ya = my + ux * h, yb = my - ux * h;

  // (xa, yb) and (xb, ya) are the intersections; the test below pairs the coordinates by
  // which combination lies at r1 from centre 1.
  const double dA = PixelDistance(fx1, fy1, static_cast<float>(xa), static_cast<float>(ya));
  const double dB = PixelDistance(fx1, fy1, static_cast<float>(xa), static_cast<float>(yb));
  const int64_t eA = std::abs(static_cast<int64_t>(TruncateToInt32((dA - r1) * 1000.0)));
  const int64_t eB = std::abs(static_cast<int64_t>(TruncateToInt32((dB - r1) * 1000.0)));
  if (eA < eB) {
    first = {AddHalfAndTruncate(xa), AddHalfAndTruncate(ya)};
    second = {AddHalfAndTruncate(xb), AddHalfAndTruncate(yb)};
  } else {
    first = {AddHalfAndTruncate(xa), AddHalfAndTruncate(yb)};
    second = {AddHalfAndTruncate(xb), AddHalfAndTruncate(ya)};
  }
}

}  // namespace

void CircleIntersection(int32_t x1, int32_t y1, float r1, int32_t x2, int32_t y2, float r2,
                        PixelPair& first, PixelPair& second) {
  const double d = PixelDistance(static_cast<float>(x1), static_cast<float>(y1),
                                 static_cast<float>(x2), static_cast<float>(y2));
  IntersectCircles(x1, y1, r1, x2, y2, r2, d, first, second);
}

double ReferencePairScale(const MapCalibration& c, int from, int to) {
  return ScaleOf(ReferencePixels(c, from, to), InverseDistance(c.latitude[from], c.longitude[from],
                                                               c.latitude[to], c.longitude[to]));
}

bool CalibrationHasCoincidentPoints(const MapCalibration& c) {
  return ReferencePairScale(c, 0, 1) == 0.0 || ReferencePairScale(c, 0, 2) == 0.0 ||
         ReferencePairScale(c, 1, 2) == 0.0;
}

double CalibrationScale(const MapCalibration& c) {
  const double k12 = ReferencePairScale(c, 0, 1);
  const double k13 = ReferencePairScale(c, 0, 2);
  const double k23 = ReferencePairScale(c, 1, 2);
  if (k12 == 0.0 || k13 == 0.0 || k23 == 0.0) return 0.0;
  return (((0.0 + k12) + k13) + k23) * 0.3333333333333333;
}

void PositionToPixel(const MapCalibration& calibration, float longitude, float latitude, int32_t& x,
                     int32_t& y) {
  // One copy, so that the cache's key and what is converted with stay the same even if the
  // caller's calibration is being replaced meanwhile.
  const MapCalibration c = calibration;
  PairScales& scales = PairScalesOf(c);
  // The position's reduced latitude is worked out once for its three distances, the
  // reference points' once per calibration; only the distances are needed, not the bearings.
  const GeodesicEnd position = MakeGeodesicEnd(latitude, longitude);
  double dist[3];
  for (int i = 0; i < 3; ++i) dist[i] = GeodesicDistance(position, scales.reference[i]);
  Trilaterate(c, dist, x, y, [&](int i, int j) -> const PairMeasures& {
    if (!scales.known[i][j]) {
      scales.pair[i][j] = {ScaleOf(ReferencePixels(c, i, j),
                                   GeodesicDistance(scales.reference[i], scales.reference[j])),
                           ReferencePixels(c, i, j)};
      scales.known[i][j] = true;
    }
    return scales.pair[i][j];
  });
}

void PositionToPixelUncached(const MapCalibration& c, float longitude, float latitude, int32_t& x,
                             int32_t& y) {
  double dist[3];
  for (int i = 0; i < 3; ++i) {
    dist[i] = InverseDistance(latitude, longitude, c.latitude[i], c.longitude[i]);
  }
  Trilaterate(c, dist, x, y, [&](int i, int j) { return MeasurePair(c, i, j); });
}

}  // namespace vm
