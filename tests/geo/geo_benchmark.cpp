// Cost of the geodesic routines and the conversions built on them. Every fix converts one
// position (five distances); a tap converts a pixel back (twenty or so geodesic steps).
#include <benchmark/benchmark.h>

#include <cmath>

#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "geo/pixel_position.h"

namespace vm {
namespace {

void BM_GeodesicInverse(benchmark::State& state, float lat1, float lon1, float lat2, float lon2) {
  double distance;
  float bearing;
  for (auto _ : state) {
    GeodesicInverse(distance, bearing, lat1, lon1, lat2, lon2);
    benchmark::DoNotOptimize(distance);
    benchmark::DoNotOptimize(bearing);
  }
}
BENCHMARK_CAPTURE(BM_GeodesicInverse, 10_km, 46.5f, 7.5f, 46.56f, 7.61f);
BENCHMARK_CAPTURE(BM_GeodesicInverse, 9000_km, 46.5f, 7.5f, -12.0f, 77.0f);
// Nearly antipodal: the iteration does not settle and runs to its pass limit.
BENCHMARK_CAPTURE(BM_GeodesicInverse, pass_limit, 0.0f, 0.0f, 0.5f, 179.7f);

// The distance alone, from an end worked out before (as a reference point is).
void BM_GeodesicDistance(benchmark::State& state, float lat1, float lon1, float lat2,
                         float lon2) {
  const GeodesicEnd to = MakeGeodesicEnd(lat2, lon2);
  for (auto _ : state) {
    const double distance = GeodesicDistance(MakeGeodesicEnd(lat1, lon1), to);
    benchmark::DoNotOptimize(distance);
  }
}
BENCHMARK_CAPTURE(BM_GeodesicDistance, 10_km, 46.5f, 7.5f, 46.56f, 7.61f);
BENCHMARK_CAPTURE(BM_GeodesicDistance, 9000_km, 46.5f, 7.5f, -12.0f, 77.0f);

void BM_GeodesicDirect(benchmark::State& state) {
  float lat, lon;
  for (auto _ : state) {
    GeodesicDirect(lat, lon, 12345.0f, 46.5f, 7.5f, 33.0f);
    benchmark::DoNotOptimize(lat);
    benchmark::DoNotOptimize(lon);
  }
}
BENCHMARK(BM_GeodesicDirect);

// A north-up map of about 10 m a pixel around (46.5 N, 7.5 E).
MapCalibration Calibration() {
  MapCalibration c;
  const int32_t px[3] = {140, 1260, 560}, py[3] = {137, 275, 990};
  for (int i = 0; i < 3; ++i) {
    c.pixelX[i] = px[i];
    c.pixelY[i] = py[i];
    c.longitude[i] = 7.5f + (px[i] - 700) * 10.0f / (111320.0f * std::cos(46.5f * 0.0174533f));
    c.latitude[i] = 46.5f - (py[i] - 550) * 10.0f / 111200.0f;
  }
  return c;
}

// The trilateration, or the polar projection used for positions off the picture.
void BM_ToPixel(benchmark::State& state,
                void (*convert)(const MapCalibration&, float, float, int32_t&, int32_t&),
                float lon, float lat) {
  const MapCalibration c = Calibration();
  int32_t x, y;
  for (auto _ : state) {
    convert(c, lon, lat, x, y);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK_CAPTURE(BM_ToPixel, PositionToPixel, &PositionToPixel, 7.52f, 46.49f);
BENCHMARK_CAPTURE(BM_ToPixel, ProjectOffPicture, &ProjectOffPicture, 8.4f, 47.1f);

void BM_PixelToPosition(benchmark::State& state) {
  const MapCalibration c = Calibration();
  float lon, lat;
  for (auto _ : state) {
    PixelToPosition(c, lon, lat, 900, 600);
    benchmark::DoNotOptimize(lon);
    benchmark::DoNotOptimize(lat);
  }
}
BENCHMARK(BM_PixelToPosition);

}  // namespace
}  // namespace vm
