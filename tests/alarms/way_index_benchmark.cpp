// The off-way check of one position against a planned way of 10,000 vertices: through the
// index of its segments, and, as the reference measured in the same run, by measuring every
// segment as a check without an index would. The counter "speedup" is how many times faster
// the index is; a cycle of the position worker comes every second or so, and the index keeps
// the check to microseconds whatever the way's length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>
#include <random>
#include <vector>

#include "alarms/way_index.h"
#include "geo/geodesic.h"
#include "tests/alarms/way_paths.h"

namespace vm {
namespace {

constexpr size_t WAY_VERTICES = 10000;
constexpr double LIMIT = 100.0;  // metres, the off-way distance

const std::vector<WayPoint>& Way() {
  static const std::vector<WayPoint> way = test::WindingWay(WAY_VERTICES, 3);
  return way;
}

// Positions of a drive along the way, 0 to 300 m beside it: on it and off it.
const std::vector<WayPoint>& Positions() {
  static const std::vector<WayPoint> positions = [] {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> away(0.0f, 300.0f);
    std::uniform_real_distribution<float> bearing(0.0f, 360.0f);
    std::vector<WayPoint> out;
    for (size_t i = 0; i < Way().size(); i += 10) {
      WayPoint p;
      GeodesicDirect(p.latitude, p.longitude, away(random), Way()[i].latitude, Way()[i].longitude,
                     bearing(random));
      out.push_back(p);
    }
    return out;
  }();
  return positions;
}

double EverySegment(const WayIndex& index, const WayPoint& p) {
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < index.SegmentCount(); ++i) {
    best = std::min(best, index.SegmentDistance(i, p.latitude, p.longitude));
  }
  return best;
}

template <typename Check>
double SecondsPerCheck(const Check& check, size_t rounds, size_t stride) {
  const auto start = std::chrono::steady_clock::now();
  size_t n = 0;
  for (size_t r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < Positions().size(); i += stride) {
      benchmark::DoNotOptimize(check(Positions()[i]));
      ++n;
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
         static_cast<double>(n);
}

void BM_OffWayCheckThroughIndex(benchmark::State& state) {
  const WayIndex index(Way());
  const auto indexed = [&index](const WayPoint& p) {
    return index.DistanceWithin(p.latitude, p.longitude, LIMIT) <= LIMIT;
  };
  // The reference: every segment measured, over a tenth of the positions (it is slow).
  const double reference = SecondsPerCheck(
      [&index](const WayPoint& p) { return EverySegment(index, p) <= LIMIT; }, 1, 10);
  size_t measured = 0;
  size_t checks = 0;
  for (auto _ : state) {
    for (const WayPoint& p : Positions()) {
      benchmark::DoNotOptimize(indexed(p));
      measured += index.LastMeasured();
      ++checks;
    }
  }
  const double ours = SecondsPerCheck(indexed, 20, 1);
  state.counters["speedup"] = reference / ours;
  state.counters["us_per_check"] = ours * 1e6;
  state.counters["us_per_check_every_segment"] = reference * 1e6;
  state.counters["segments_measured"] =
      static_cast<double>(measured) / static_cast<double>(checks ? checks : 1);
  state.SetItemsProcessed(static_cast<int64_t>(checks));
}
BENCHMARK(BM_OffWayCheckThroughIndex)->Unit(benchmark::kMillisecond);

void BM_IndexBuild(benchmark::State& state) {
  for (auto _ : state) {
    WayIndex index(Way());
    benchmark::DoNotOptimize(index.SegmentCount());
  }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vm

BENCHMARK_MAIN();
