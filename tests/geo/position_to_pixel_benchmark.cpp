// What converting the live position costs against one ellipsoid inverse of GeographicLib,
// measured in the same run: PositionToPixel on a known map measures three distances (the
// pixels per metre between its reference points are kept, and the distances need no
// bearings), so it should cost at most about 1.5 GeographicLib inverses. The uncached conversion (five distances) is shown beside it.
// Prints the ratios after Google Benchmark's own table.
#include <benchmark/benchmark.h>

#include <GeographicLib/Geodesic.hpp>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "tests/geo/geo_reference.h"

namespace vm {
namespace {

// Positions over the well-shaped calibration of the Alps map, cycled through so that neither
// side gains from one easy input.
struct Inputs {
  MapCalibration calibration = test::NorthUpMap().WellShapedCalibration();
  std::vector<std::pair<float, float>> positions;  // longitude, latitude
  Inputs() {
    const test::SyntheticMap& map = test::NorthUpMap();
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j) {
        double lat, lon;
        map.PositionOf(map.width * (i + 0.5) / 16.0, map.height * (j + 0.5) / 16.0, lat, lon);
        positions.emplace_back(static_cast<float>(lon), static_cast<float>(lat));
      }
  }
};
const Inputs& TheInputs() {
  static const Inputs inputs;
  return inputs;
}

void BM_GeographicLibInverse(benchmark::State& state) {
  const Inputs& in = TheInputs();
  const GeographicLib::Geodesic& geodesic = test::ReferenceGeodesic();
  size_t k = 0;
  for (auto _ : state) {
    const auto& [lon, lat] = in.positions[k++ % in.positions.size()];
    double s12;
    geodesic.Inverse(lat, lon, in.calibration.latitude[0], in.calibration.longitude[0], s12);
    benchmark::DoNotOptimize(s12);
  }
}
BENCHMARK(BM_GeographicLibInverse);

// The three distances a conversion on a known map measures, by this program's own inverse.
void BM_ThreeInverses(benchmark::State& state) {
  const Inputs& in = TheInputs();
  const MapCalibration& c = in.calibration;
  size_t k = 0;
  for (auto _ : state) {
    const auto& [lon, lat] = in.positions[k++ % in.positions.size()];
    for (int i = 0; i < 3; ++i) {
      double distance;
      float bearing;
      GeodesicInverse(distance, bearing, lat, lon, c.latitude[i], c.longitude[i]);
      benchmark::DoNotOptimize(distance);
    }
  }
}
BENCHMARK(BM_ThreeInverses);

// The same three distances as the conversion measures them: the position worked out once,
// the reference points before, no bearings.
void BM_ThreeDistances(benchmark::State& state) {
  const Inputs& in = TheInputs();
  const MapCalibration& c = in.calibration;
  GeodesicEnd reference[3];
  for (int i = 0; i < 3; ++i) reference[i] = MakeGeodesicEnd(c.latitude[i], c.longitude[i]);
  size_t k = 0;
  for (auto _ : state) {
    const auto& [lon, lat] = in.positions[k++ % in.positions.size()];
    const GeodesicEnd position = MakeGeodesicEnd(lat, lon);
    for (int i = 0; i < 3; ++i) {
      const double distance = GeodesicDistance(position, reference[i]);
      benchmark::DoNotOptimize(distance);
    }
  }
}
BENCHMARK(BM_ThreeDistances);

void BM_Convert(benchmark::State& state,
                void (*convert)(const MapCalibration&, float, float, int32_t&, int32_t&)) {
  const Inputs& in = TheInputs();
  size_t k = 0;
  int32_t x, y;
  for (auto _ : state) {
    const auto& [lon, lat] = in.positions[k++ % in.positions.size()];
    convert(in.calibration, lon, lat, x, y);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK_CAPTURE(BM_Convert, PositionToPixel, &PositionToPixel);
BENCHMARK_CAPTURE(BM_Convert, PositionToPixelUncached, &PositionToPixelUncached);

// The console table, and the CPU time per iteration of every run by name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median of the repetitions stands for the benchmark.
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      times[name] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace vm

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vm::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto& t = reporter.times;
  const auto reference = t.find("BM_GeographicLibInverse");
  if (reference == t.end() || !(reference->second > 0)) return 0;
  for (const char* name :
       {"BM_ThreeInverses", "BM_ThreeDistances", "BM_Convert/PositionToPixel", "BM_Convert/PositionToPixelUncached"}) {
    const auto run = t.find(name);
    if (run == t.end()) continue;
    std::printf("%s / GeographicLib inverse: %.2f%s\n", name, run->second / reference->second,
                std::string(name) == "BM_Convert/PositionToPixel" ? " (goal: at most 1.5)" : "");
  }
  return 0;
}
