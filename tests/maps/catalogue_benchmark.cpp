// The best-map search over catalogues of 1,000, 10,000 and 100,000 maps, from the catalogue
// held in memory against the plain walk that reads "Maps.dat" and every definition afresh
// (the reference, measured in the same run over the same store). Two positions: one that no
// map shows (the plain walk's worst case, every definition read and converted) and one that
// every map shows. Counters:
//   search_us     one search from memory, a quick look at the stamps included
//   plain_us      one plain walk
//   plain_ratio   plain_us / search_us
//   under_1ms     1 when a search takes under a millisecond (the goal for 10,000 maps)
//
// And the playback of a track along the demo route at one point a millisecond, with
// best-map checking on and the demo's catalogue grown by 10,000 maps elsewhere, against the
// same playback without a catalogue (best-map checking off), in the same run:
//   points_per_second            with the catalogue
//   reference_points_per_second  without
//   ratio                        the first over the second (the goal: at least 0.5)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "geo/geodesic.h"
#include "maps/best_map.h"
#include "maps/catalogue_index.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "navdata/track_view.h"
#include "platform/headless/headless_ui.h"
#include "platform/wide.h"
#include "tests/maps/catalogue_store.h"
#include "tests/maps/plain_best_map.h"
#include "tests/test_support.h"
#include "tools/demo/demo_store.h"

namespace vm {
namespace {

using test::AddTropicalMaps;
using test::AgeStore;

// A store of `count` tropical maps, settled.
struct Catalogue {
  test::TempStore store;
  explicit Catalogue(int count) {
    ResetSharedState();
    AddTropicalMaps(store, count);
    AgeStore(store);
    ForgetCatalogue();
  }
};

double MicrosecondsOf(const std::function<void()>& run, int times) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) run();
  const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  return took.count() / times;
}

void BM_BestMapSearch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool shown = state.range(1) != 0;
  Catalogue catalogue(count);
  // Shown by every map, or by none (central Europe).
  const float longitude = shown ? 100.16f : 14.1f, latitude = shown ? 9.97f : 49.97f;
  const BestMapQuestion question{longitude, latitude, u"", 0.0};
  BestMapChoice choice;
  FindBestMap(question, choice);  // the first search reads the catalogue in

  const test::PlainChoice plain = test::PlainBestMap(longitude, latitude, u"", 0.0);
  if (plain.index != choice.index) state.SkipWithError("the two searches chose differently");
  const double plainUs = MicrosecondsOf(
      [&] { benchmark::DoNotOptimize(test::PlainBestMap(longitude, latitude, u"", 0.0)); },
      count >= 100000 ? 1 : 3);

  const auto start = std::chrono::steady_clock::now();
  int64_t searches = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindBestMap(question, choice));
    ++searches;
  }
  const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  const double searchUs = took.count() / static_cast<double>(searches);
  state.counters["search_us"] = searchUs;
  state.counters["plain_us"] = plainUs;
  state.counters["plain_ratio"] = plainUs / searchUs;
  state.counters["under_1ms"] = searchUs < 1000.0 ? 1 : 0;
}
BENCHMARK(BM_BestMapSearch)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"maps", "shown"})
    ->Unit(benchmark::kMicrosecond);

// The demo store with 10,000 more maps in its catalogue, the region map open in a headless
// window, and a track along the demo route, a point every 50 m or so.
struct PlaybackStore {
  test::TempStore store;
  HeadlessUi hui{240, 294};
  std::vector<TrackPoint> track;

  PlaybackStore() {
    ResetSharedState();
    g.reservedBottom.store(26);
    g.statusBoxWidth.store(80);
    g.statusBoxHeight.store(15);
    SetUi(&hui);
    hui.CreateMainWindow();
    std::string error;
    demo::WriteDemoStore(store.root(), error);
    AddTropicalMaps(store, 10000);
    AgeStore(store);
    ForgetCatalogue();
    const std::vector<demo::LatLon>& route = demo::DemoRoute();
    for (size_t i = 0; i + 1 < route.size(); ++i) {
      const demo::LatLon a = route[i], b = route[i + 1];
      const double metres =
          GeodesicDistance(static_cast<float>(a.latitude), static_cast<float>(a.longitude),
                           static_cast<float>(b.latitude), static_cast<float>(b.longitude));
      const int steps = std::max(1, static_cast<int>(metres / 50.0));
      for (int s = 0; s < steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        TrackPoint p;
        p.latitude = static_cast<float>(a.latitude + (b.latitude - a.latitude) * t);
        p.longitude = static_cast<float>(a.longitude + (b.longitude - a.longitude) * t);
        p.day = 6, p.month = 5, p.year = 2002;
        p.speed = static_cast<float>(demo::DEMO_SPEED_KNOTS);
        track.push_back(p);
      }
    }
    auto lock = LockTrackArrays();
    g.trackPoints = track;
    g.trackPoints.push_back(TrackPoint{});  // the spare entry
    g.trackPixels.assign(track.size() + 1, PixelPoint{});
    g.trackCount.store(static_cast<int32_t>(track.size()));
  }
  ~PlaybackStore() {
    hui.DestroyMainWindow();
    CloseMapPicture();
    SetUi(nullptr);
  }

  // One whole playback from the region map, at one point a millisecond; points a second.
  double Play(bool bestMap) {
    WideCopy(g.currentBitmapPath, PATH_UNITS, demo::DemoMaps().front().mapPath);
    OpenMapDefinition(MapRequest::User);
    g.userSettings.playSpeed.store(0);
    g.userSettings.checkBestMap.store(bestMap ? 1 : 0);
    g.commandsEnabled.store(0);
    const auto start = std::chrono::steady_clock::now();
    PlayTrackThread();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return static_cast<double>(track.size()) / took.count();
  }
};

void BM_PlaybackWithTheCatalogue(benchmark::State& state) {
  PlaybackStore playback;
  const double reference = playback.Play(/*bestMap=*/false);
  double pointsPerSecond = 0.0;
  for (auto _ : state) {
    pointsPerSecond = playback.Play(/*bestMap=*/true);
    if (g.highlightedTrackPoint.load() + 1 != static_cast<int32_t>(playback.track.size()))
      state.SkipWithError("the playback ended before the last point");
  }
  state.counters["points_per_second"] = pointsPerSecond;
  state.counters["reference_points_per_second"] = reference;
  state.counters["ratio"] = pointsPerSecond / reference;
  state.counters["points"] = static_cast<double>(playback.track.size());
}
BENCHMARK(BM_PlaybackWithTheCatalogue)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vm
