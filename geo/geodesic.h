// Distance, bearing and destination on the GRS 80 / WGS 84 ellipsoid, by Vincenty's inverse
// and direct formulae (1975). Positions are 32-bit floats in decimal degrees; the arithmetic
// between them is double precision.
#pragma once

#include <cstdint>

namespace vm {

// Length of the geodesic from (lat1, lon1) to (lat2, lon2) and its initial bearing.
//   distance  receives metres, 0 to about 20,004 km.
//   bearing   receives degrees clockwise from north, 0 <= bearing < 360.
//   lat1/lat2 degrees, north positive, -90..90 (a larger magnitude counts as the pole).
//   lon1/lon2 degrees, east positive, any finite value (normally -180..180).
// Positions that agree in both coordinates once truncated to units of 0.00001 degree give
// distance 0 and bearing 0 without being measured. The destination on the start's meridian
// (same truncated longitude) gives bearing exactly 0 (north) or 180 (south). Both outputs are
// always written and always finite; a non-finite input gives distance 0 and bearing 0.
void GeodesicInverse(double& distance, float& bearing, float lat1, float lon1, float lat2,
                     float lon2);

// One end of a geodesic with what the inverse needs of it worked out once: a position that is
// measured against several others (the live position against three reference points, or a
// reference point against every position) spares the tangent, arc tangent, sine and cosine of
// its reduced latitude on every later measurement.
struct GeodesicEnd {
  float latitude = 0.0f;       // degrees, as given
  float longitude = 0.0f;      // degrees, as given
  bool finite = false;         // both coordinates finite
  int32_t latitudeUnits = 0;   // latitude truncated to units of 0.00001 degree
  int32_t longitudeUnits = 0;  // longitude truncated to units of 0.00001 degree
  double longitudeRadians = 0.0;
  double sinU = 0.0;  // sine of the reduced latitude
  double cosU = 0.0;  // cosine of the reduced latitude
};

// The end at (latitude, longitude), degrees; a non-finite coordinate gives an end whose
// every distance is 0, as GeodesicInverse gives for it.
GeodesicEnd MakeGeodesicEnd(float latitude, float longitude);

// The distance of GeodesicInverse alone, metres, bit for bit the same value: the same
// arithmetic in the same order, without the bearing and what only the bearing needs.
double GeodesicDistance(const GeodesicEnd& from, const GeodesicEnd& to);
double GeodesicDistance(float lat1, float lon1, float lat2, float lon2);

// The position reached from (lat1, lon1) by travelling `distance` along the geodesic that
// leaves at `bearing`.
//   lat2, lon2 receive degrees; lon2 is not folded into -180..180 (a walk east across the
//              180th meridian yields more than 180).
//   distance   metres, normally 0 to half the earth's circumference.
//   lat1       degrees, north positive, -90..90 (a larger magnitude counts as the pole).
//   lon1       degrees, east positive.
//   bearing    degrees clockwise from north.
// A non-finite input leaves the destination at the start (lat2 = lat1, lon2 = lon1).
void GeodesicDirect(float& lat2, float& lon2, float distance, float lat1, float lon1,
                    float bearing);

}  // namespace vm
