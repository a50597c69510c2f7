// The mean of receiver fixes taken standing at one point, and their spread: how far from the
// mean 95 % of single fixes fall.
//
// Symbols:
//   n        the number of fixes
//   dN, dE   a fix's offset from the mean, metres north and east (on the GRS 80 ellipsoid,
//            by its meridian and normal radii of curvature at the mean)
//   R95      sqrt(-2 ln 0.05) * sqrt(sum(dN^2 + dE^2) / (2 (n - 1))): the radius that holds
//            95 % of the fixes when the error is normal and the same in every direction,
//            from the mean square offset (n - 1: the mean is taken from the same fixes)
#pragma once

#include <cstddef>
#include <vector>

namespace vm {

// sqrt(-2 ln 0.05): the 95 % radius of a circular normal error in units of its standard
// deviation along one axis.
inline constexpr double RADIUS_95_PER_SIGMA = 2.4477468306808161;

struct FixAverage {
  size_t count = 0;
  float latitude = 0.0f;   // degrees, north positive: the mean
  float longitude = 0.0f;  // degrees, east positive: the mean
  double spread95 = 0.0;   // metres, R95; 0 below two fixes
};

class FixAverager {
 public:
  // One fix, degrees; a coordinate that is not a finite number, or beyond the poles or 180
  // degrees, is left out.
  void Add(float latitude, float longitude);
  size_t Count() const { return fixes_.size(); }
  FixAverage Result() const;

 private:
  struct Fix {
    double latitude, longitude;
  };
  std::vector<Fix> fixes_;
};

}  // namespace vm
