#include "alarms/way_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geo/geodesic.h"

namespace vm {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
// Consecutive segments under one leaf of the tree: a few, so that a leaf's box stays tight
// along a winding way and the tree of a 10,000-vertex way is 11 levels deep.
constexpr size_t LEAF_SEGMENTS = 8;
// Metres per degree, each a little below the ellipsoid's least so that boxes widened by them
// never fall short: of latitude (the meridian radius at the equator, a(1 - e^2), gives
// 110,574 m) and of longitude at the equator (a gives 111,319 m; a parallel at latitude phi
// is at least that times cos phi).
constexpr double METRES_PER_DEGREE_LATITUDE = 110000.0;
constexpr double METRES_PER_DEGREE_LONGITUDE = 111000.0;
// The squared eccentricity of GRS 80, for the ratio of the meridian radius to the normal
// radius in the local plane where t is found.
constexpr double E2 = 0.00669438002290;
// Between the points of a segment its box is drawn through, a geodesic bends away from the
// chord by far less than this part of its length.
constexpr double BEND_ALLOWANCE = 0.01;

double Wrapped(double degrees) {
  while (degrees > 180.0) degrees -= 360.0;
  while (degrees < -180.0) degrees += 360.0;
  return degrees;
}

// How far `metres` reaches at `latitude` in degrees of latitude and of longitude; the whole
// circle of longitude near a pole.
void Reach(double latitude, double metres, double& dLatitude, double& dLongitude) {
  dLatitude = metres / METRES_PER_DEGREE_LATITUDE;
  const double farthest = std::min(90.0, std::fabs(latitude) + dLatitude);
  const double c = std::cos(farthest * RADIANS_PER_DEGREE);
  dLongitude = c < 1e-9 ? 360.0 : metres / (METRES_PER_DEGREE_LONGITUDE * c);
}

}  // namespace

WayIndex::WayIndex(std::span<const WayPoint> vertices)
    : vertices_(vertices.begin(), vertices.end()) {
  if (vertices_.empty()) return;
  if (vertices_.size() == 1) vertices_.push_back(vertices_.front());  // a segment of length 0
  const size_t m = vertices_.size() - 1;
  segments_.resize(m);
  segmentBoxes_.resize(m);
  for (size_t i = 0; i < m; ++i) {
    const WayPoint& a = vertices_[i];
    const WayPoint& b = vertices_[i + 1];
    Segment& s = segments_[i];
    GeodesicInverse(s.length, s.bearing, a.latitude, a.longitude, b.latitude, b.longitude);
    Box box{std::min(a.latitude, b.latitude), std::max(a.latitude, b.latitude),
            std::min(a.longitude, b.longitude), std::max(a.longitude, b.longitude)};
    if (s.length > 0.0) {
      for (const double part : {0.25, 0.5, 0.75}) {
        float lat = 0.0f;
        float lon = 0.0f;
        GeodesicDirect(lat, lon, static_cast<float>(s.length * part), a.latitude, a.longitude,
                       s.bearing);
        box.south = std::min(box.south, static_cast<double>(lat));
        box.north = std::max(box.north, static_cast<double>(lat));
        box.west = std::min(box.west, static_cast<double>(lon));
        box.east = std::max(box.east, static_cast<double>(lon));
      }
      double dLat = 0.0;
      double dLon = 0.0;
      Reach(std::max(std::fabs(box.south), std::fabs(box.north)), s.length * BEND_ALLOWANCE, dLat,
            dLon);
      box = Box{box.south - dLat, box.north + dLat, box.west - dLon, box.east + dLon};
    }
    segmentBoxes_[i] = box;
  }
  const size_t leaves = (m + LEAF_SEGMENTS - 1) / LEAF_SEGMENTS;
  leafBase_ = 1;
  while (leafBase_ < leaves) leafBase_ *= 2;
  nodes_.assign(2 * leafBase_, Box{INF, -INF, INF, -INF});
  for (size_t leaf = 0; leaf < leaves; ++leaf) {
    Box& box = nodes_[leafBase_ + leaf];
    for (size_t i = leaf * LEAF_SEGMENTS; i < std::min(m, (leaf + 1) * LEAF_SEGMENTS); ++i) {
      const Box& s = segmentBoxes_[i];
      box = Box{std::min(box.south, s.south), std::max(box.north, s.north),
                std::min(box.west, s.west), std::max(box.east, s.east)};
    }
  }
  for (size_t n = leafBase_ - 1; n >= 1; --n) {
    const Box& l = nodes_[2 * n];
    const Box& r = nodes_[2 * n + 1];
    nodes_[n] = Box{std::min(l.south, r.south), std::max(l.north, r.north),
                    std::min(l.west, r.west), std::max(l.east, r.east)};
  }
}

double WayIndex::SegmentDistance(size_t i, float latitude, float longitude) const {
  const WayPoint& a = vertices_[i];
  const WayPoint& b = vertices_[i + 1];
  const Segment& s = segments_[i];
  if (s.length <= 0.0) return GeodesicDistance(latitude, longitude, a.latitude, a.longitude);
  // t in a plane tangent at P: east and north in degrees of the meridian, longitude shrunk by
  // the parallel, latitude by the meridian radius against the normal radius. The distance is
  // least at F, so the plane's small error in t moves it by far less than a metre.
  const double phi = static_cast<double>(latitude) * RADIANS_PER_DEGREE;
  const double sin2 = std::sin(phi) * std::sin(phi);
  const double kx = std::cos(phi);
  const double ky = (1.0 - E2) / (1.0 - E2 * sin2);
  const double ax = Wrapped(static_cast<double>(a.longitude) - longitude) * kx;
  const double ay = (static_cast<double>(a.latitude) - latitude) * ky;
  const double bx = Wrapped(static_cast<double>(b.longitude) - longitude) * kx;
  const double by = (static_cast<double>(b.latitude) - latitude) * ky;
  const double dx = bx - ax;
  const double dy = by - ay;
  const double squared = dx * dx + dy * dy;
  const double t = squared > 0.0 ? std::clamp(-(ax * dx + ay * dy) / squared, 0.0, 1.0) : 0.0;
  if (t <= 0.0) return GeodesicDistance(latitude, longitude, a.latitude, a.longitude);
  if (t >= 1.0) return GeodesicDistance(latitude, longitude, b.latitude, b.longitude);
  float footLatitude = 0.0f;
  float footLongitude = 0.0f;
  GeodesicDirect(footLatitude, footLongitude, static_cast<float>(s.length * t), a.latitude,
                 a.longitude, s.bearing);
  return GeodesicDistance(latitude, longitude, footLatitude, footLongitude);
}

void WayIndex::Search(size_t node, const Box& around, float latitude, float longitude,
                      double& best) const {
  const auto meets = [&around](const Box& b) {
    return b.south <= around.north && b.north >= around.south && b.west <= around.east &&
           b.east >= around.west;
  };
  if (!meets(nodes_[node])) return;
  if (node >= leafBase_) {
    const size_t leaf = node - leafBase_;
    const size_t end = std::min(segments_.size(), (leaf + 1) * LEAF_SEGMENTS);
    for (size_t i = leaf * LEAF_SEGMENTS; i < end; ++i) {
      if (!meets(segmentBoxes_[i])) continue;
      ++lastMeasured_;
      best = std::min(best, SegmentDistance(i, latitude, longitude));
    }
    return;
  }
  Search(2 * node, around, latitude, longitude, best);
  Search(2 * node + 1, around, latitude, longitude, best);
}

double WayIndex::DistanceWithin(float latitude, float longitude, double limit) const {
  lastMeasured_ = 0;
  if (segments_.empty() || !std::isfinite(latitude) || !std::isfinite(longitude)) return INF;
  double dLat = 0.0;
  double dLon = 0.0;
  Reach(latitude, limit, dLat, dLon);
  const Box around{latitude - dLat, latitude + dLat, longitude - dLon, longitude + dLon};
  double best = INF;
  Search(1, around, latitude, longitude, best);
  return best;
}

}  // namespace vm
