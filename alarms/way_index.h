// The distance from a position to a planned way of many segments, through an index over the
// segments built once per way: a tree of boxes (latitude and longitude bounds, degrees) over
// runs of consecutive segments, which a way's vertices follow closely, so that a position is
// measured only against the few segments whose box lies within the limit of it.
//
// Symbols:
//   P      the position (latitude, longitude in degrees, north and east positive)
//   A, B   the ends of one segment, vertex i and vertex i + 1 of the way
//   t      where along A->B the point nearest P lies, 0 at A, 1 at B
//   F      that point, reached from A along the geodesic to B
//   limit  metres; segments farther than that from P are not measured
// Distances are the program's ellipsoidal (Vincenty) distances, metres.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vm {

struct WayPoint {
  float latitude = 0.0f;   // degrees, north positive
  float longitude = 0.0f;  // degrees, east positive (a way across the 180th meridian is not
                           // looked at across it)
};

class WayIndex {
 public:
  WayIndex() = default;
  // Builds the index of the way through `vertices` (one vertex alone is a way of one point).
  explicit WayIndex(std::span<const WayPoint> vertices);

  bool empty() const { return vertices_.empty(); }
  size_t SegmentCount() const { return segments_.size(); }

  // The smallest distance from P to the way among the segments whose box comes within
  // `limit` metres of P, or a value above `limit` (infinity) when none does: every segment
  // nearer than `limit` is measured, so the answer is within `limit` exactly when the way is.
  double DistanceWithin(float latitude, float longitude, double limit) const;

  // The distance from P to segment `i` (0 <= i < SegmentCount()), or to the only vertex.
  double SegmentDistance(size_t i, float latitude, float longitude) const;

  // Segments measured by the last DistanceWithin (for tests and benchmarks).
  size_t LastMeasured() const { return lastMeasured_; }

 private:
  struct Box {
    double south, north, west, east;  // degrees
  };
  struct Segment {
    float bearing = 0.0f;  // degrees clockwise from north at A
    double length = 0.0;   // metres, A to B
  };
  void Search(size_t node, const Box& around, float latitude, float longitude, double& best) const;

  std::vector<WayPoint> vertices_;
  std::vector<Segment> segments_;
  std::vector<Box> segmentBoxes_;
  // An implicit binary tree over leaves of LEAF_SEGMENTS consecutive segments: node 1 is the
  // root, the children of n are 2n and 2n + 1, leaves start at leafBase_.
  std::vector<Box> nodes_;
  size_t leafBase_ = 0;
  mutable size_t lastMeasured_ = 0;
};

}  // namespace vm
