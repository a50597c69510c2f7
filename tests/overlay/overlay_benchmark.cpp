// The map's redraw (RenderMapView: the stretch of the view and every overlay) with 0, 1,000,
// 10,000 and 100,000 waypoints, and with a day's track of 86,400 points, in a 480 x 640
// window (26 pixels of menu bar): on the headless backend (overlay_benchmark) and, built with
// VELLOMAP_BENCH_QT, on the Qt backend's framebuffer and painter (qt_overlay_benchmark, in
// tests/qt).
//
// Each iteration draws the same view twice, once without the overlay under test (its "Show"
// off) and once with it, and the counter `ratio` is the time with it over the time without
// it, both measured in the same iterations: 1.0 means the marks cost nothing. Goal: the
// redraw with 10,000 waypoints at most 2x the one without (the position worker redraws so
// twice a second while tracking), and no redraw over 100 ms (`max_ms`, the slowest one).
//
//  - Waypoints: spread evenly over a region 10 times the map's size each way (a user's
//    collection over years around the map), at 100 % and 25 %.
//  - WaypointsChanged: the array's generation moved on before every redraw (a waypoint added,
//    a map change), so the index is made again and the labels measured again each time.
//  - Track: a walk of 86,400 points (one a second for a day) wandering over the map and off
//    it, at 100 % and 25 %; TrackGrowing: a point added before every redraw, as while
//    recording.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/nav_locks.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/headless/headless_ui.h"
#include "tests/test_support.h"
#ifdef VELLOMAP_BENCH_QT
#include <QtWidgets/QApplication>

#include "platform/qt/qt_ui.h"
#endif

namespace vm {
namespace {

constexpr int32_t PICTURE_SIDE = 4000;
const float kScales[] = {1.0f, 4.0f};

// The headless window and an 8-bit picture of 4000 x 4000, open, made once.
#ifdef VELLOMAP_BENCH_QT
// The Qt backend without a shown window: its framebuffer of 480 x 640, drawn with its painter.
struct Backend {
  int argc = 1;
  char name[16] = "overlay";
  char* argv[2] = {name, nullptr};
  QApplication app{argc, argv};
  QtUi hui;
};
#else
struct Backend {
  HeadlessUi hui{480, 640};
};
#endif

struct Bench {
  test::TempStore store;
  Backend backend;
  Ui& hui = backend.hui;
  Bench() {
    ResetSharedState();
    g.reservedBottom.store(26);
    SetUi(&hui);
    const uint32_t colours = 256;
    const uint64_t stride = ((8ull * PICTURE_SIDE + 31) >> 5) * 4;
    const uint32_t rowsAt = 54 + 4 * colours;
    std::vector<uint8_t> bytes(rowsAt + stride * PICTURE_SIDE, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLeU32(&bytes[10], rowsAt);
    PutLeU32(&bytes[14], 40);
    PutLeS32(&bytes[18], PICTURE_SIDE);
    PutLeS32(&bytes[22], PICTURE_SIDE);
    PutLeU16(&bytes[26], 1);
    PutLeU16(&bytes[28], 8);
    for (uint32_t i = 0; i < colours; ++i) {
      bytes[54 + 4 * i] = static_cast<uint8_t>(i);
      bytes[54 + 4 * i + 1] = static_cast<uint8_t>(255 - i);
      bytes[54 + 4 * i + 2] = static_cast<uint8_t>(i * 7);
    }
    for (size_t i = rowsAt; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 97);
    {
      std::ofstream out(store.Path("map.bmp"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    // Dated back: the reader reads a file written in the last few seconds whole every time.
    std::filesystem::last_write_time(
        store.Path("map.bmp"),
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    g.mapView.scale.store(1.0f);
    OpenMapPicture(u"\\map.bmp");
    g.mapLoaded.store(1);
    g.mapCalibrated.store(1);
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void SetWaypoints(int32_t count) {
  std::mt19937 random(10000);
  std::uniform_int_distribution<int32_t> at(-5 * PICTURE_SIDE, 5 * PICTURE_SIDE);
  std::vector<Waypoint> points(static_cast<size_t>(count));
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].x = PICTURE_SIDE / 2 + at(random);
    points[i].y = PICTURE_SIDE / 2 + at(random);
    const std::string name = "Waypoint " + std::to_string(i);
    for (size_t k = 0; k < name.size(); ++k) points[i].name[k] = static_cast<WChar>(name[k]);
  }
  auto lock = LockWaypointArray();
  g.waypoints = std::move(points);
  g.waypointCount.store(count);
}

// `count` points committed, `spare` more behind them for a recording to commit.
void SetTrack(int32_t count, int32_t spare) {
  std::mt19937 random(86400);
  std::uniform_int_distribution<int32_t> step(-4, 4);
  std::vector<PixelPoint> points(static_cast<size_t>(count) + spare);
  PixelPoint p{PICTURE_SIDE / 2, PICTURE_SIDE / 2};
  for (PixelPoint& q : points) {
    p = {std::clamp(p.x + step(random), -PICTURE_SIDE, 2 * PICTURE_SIDE),
         std::clamp(p.y + step(random), -PICTURE_SIDE, 2 * PICTURE_SIDE)};
    q = p;
  }
  auto lock = LockTrackArrays();
  g.trackPixels = std::move(points);
  g.trackCount.store(count);
  g.trackPointPending.store(0);
}

// The view centred on the picture at `scale`.
void Centre(float scale) {
  g.mapView.scale.store(scale);
  g.mapView.scrollX.store(PICTURE_SIDE / 2 - static_cast<int32_t>(240 * scale));
  g.mapView.scrollY.store(PICTURE_SIDE / 2 - static_cast<int32_t>(307 * scale));
  ClampScroll();
  ReadVisibleRows();
}

using Clock = std::chrono::steady_clock;

// Times RenderMapView with `show` set to 0 and to 1 in each iteration, `before` run before
// the second (untimed).
template <typename Before>
void Measure(benchmark::State& state, Flag& show, Before before) {
  double without = 0, with = 0, slowest = 0;
  for (auto _ : state) {
    show.store(0);
    auto t0 = Clock::now();
    RenderMapView();
    auto t1 = Clock::now();
    show.store(1);
    before();
    auto t2 = Clock::now();
    RenderMapView();
    auto t3 = Clock::now();
    without += std::chrono::duration<double>(t1 - t0).count();
    const double once = std::chrono::duration<double>(t3 - t2).count();
    with += once;
    slowest = std::max(slowest, once);
    state.SetIterationTime(once);
  }
  show.store(0);
  state.counters["ratio"] = without > 0 ? with / without : 0;
  state.counters["without_us"] = 1e6 * without / static_cast<double>(state.iterations());
  state.counters["max_ms"] = 1e3 * slowest;
}

void BM_Waypoints(benchmark::State& state) {
  TheBench();
  SetWaypoints(static_cast<int32_t>(state.range(0)));
  Centre(kScales[state.range(1)]);
  RenderMapView();  // the index made
  Measure(state, g.showWaypoints, [] {});
  state.SetLabel(std::to_string(state.range(0)) + " waypoints at " +
                 std::to_string(static_cast<int>(100 / kScales[state.range(1)])) + "%");
}
BENCHMARK(BM_Waypoints)
    ->ArgsProduct({{0, 1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"waypoints", "zoom"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_WaypointsChanged(benchmark::State& state) {
  TheBench();
  SetWaypoints(static_cast<int32_t>(state.range(0)));
  Centre(1.0f);
  Measure(state, g.showWaypoints, [] { auto lock = LockWaypointArray(); });
  state.SetLabel(std::to_string(state.range(0)) + " waypoints, index made each time");
}
BENCHMARK(BM_WaypointsChanged)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgNames({"waypoints"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_Track(benchmark::State& state) {
  TheBench();
  SetTrack(86400, 0);
  Centre(kScales[state.range(0)]);
  RenderMapView();
  Measure(state, g.showTrack, [] {});
  state.SetLabel("86400 points at " +
                 std::to_string(static_cast<int>(100 / kScales[state.range(0)])) + "%");
}
BENCHMARK(BM_Track)->Arg(0)->Arg(1)->ArgNames({"zoom"})->UseManualTime()->Unit(
    benchmark::kMicrosecond);

void BM_TrackGrowing(benchmark::State& state) {
  TheBench();
  SetTrack(86400, 100000);
  Centre(1.0f);
  Measure(state, g.showTrack, [] {
    // A point committed, as the recorder commits one (the day starts again at the end).
    auto lock = LockTrackArrays();
    if (static_cast<size_t>(g.trackCount.load()) < g.trackPixels.size())
      g.trackCount.fetch_add(1);
    else
      g.trackCount.store(86400);
  });
  state.SetLabel("86400 points, one added before each redraw");
}
BENCHMARK(BM_TrackGrowing)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vm

BENCHMARK_MAIN();
