// "Whole map" of a 20000 x 20000 picture, and the build of its overview.
//
// BM_OverviewBuild: BuildOverview of the picture (400 MB of 256-colour pixels of a map-like
// pattern, in the page cache as a picture just opened would be) into an empty cache. Counters:
// `seconds` (goal: under 10), `peak_mb_added` (the process's peak resident memory the build
// added, from VmHWM after clear_refs reset it; goal: bounded, under 64 MB whatever the
// picture's size, since the build holds a block of the picture's rows and two rows a level)
// and `cache_mb`, the size of the levels written.
//
// BM_WholeMap: in a window of 1024 x 768 map pixels, at 100% the view scrolled to a new place
// and redrawn (rows read and stretched: what the worker does with a moved view), against
// "Whole map" chosen from 100% (the overview found valid, the picture opened at the level,
// its rows read and the view rendered). Counter `ratio`: the time of "Whole map" over that of
// the 100% redraw, both measured in the same iterations (goal: at most 2); `view_bytes_whole`
// and `view_bytes_100`: the memory the open picture holds at each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/state.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "maps/overview.h"
#include "maps/zoom_steps.h"
#include "platform/headless/headless_ui.h"
#include "tests/test_support.h"

namespace vm {
namespace {

constexpr int32_t SIDE = 20000;
constexpr int32_t WINDOW_WIDTH = 1024, MAP_HEIGHT = 768, MENU_BAR = 26;

// The picture, the cache folder and the window, made once.
struct Bench {
  test::TempStore store;
  HeadlessUi hui{WINDOW_WIDTH, MAP_HEIGHT + MENU_BAR};
  std::u16string path = u"\\big.bmp";
  std::string cache;
  Bench() {
    ResetSharedState();
    g.reservedBottom.store(MENU_BAR);
    SetUi(&hui);
    cache = store.Path("cache");
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    Write();
  }
  // Areas of a colour with roads across them: rows of 20000 indices, written a row at a time.
  void Write() {
    const uint32_t rowsAt = 54 + 4 * 256;
    std::vector<uint8_t> head(rowsAt, 0);
    head[0] = 'B';
    head[1] = 'M';
    PutLeU32(&head[2], rowsAt + static_cast<uint32_t>(SIDE) * SIDE);
    PutLeU32(&head[10], rowsAt);
    PutLeU32(&head[14], 40);
    PutLeS32(&head[18], SIDE);
    PutLeS32(&head[22], SIDE);
    PutLeU16(&head[26], 1);
    PutLeU16(&head[28], 8);
    for (uint32_t i = 0; i < 256; ++i) {
      head[54 + 4 * i] = static_cast<uint8_t>(255 - i);
      head[54 + 4 * i + 1] = static_cast<uint8_t>(i * 37);
      head[54 + 4 * i + 2] = static_cast<uint8_t>(i);
    }
    std::ofstream out(store.Path("big.bmp"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(rowsAt));
    std::vector<uint8_t> row(SIDE);
    for (int32_t y = 0; y < SIDE; ++y) {
      for (int32_t x = 0; x < SIDE; ++x) {
        uint8_t v = static_cast<uint8_t>(((x / 300) * 5 + (y / 200) * 11) % 200);
        if ((x + 2 * y) % 997 < 3 || (3 * x - y + 40000) % 1409 < 2) v = 250;           // roads
        if ((x * 7 + y * 13) % 101 == 0) v = static_cast<uint8_t>(200 + (x + y) % 40);  // text
        row[static_cast<size_t>(x)] = v;
      }
      out.write(reinterpret_cast<const char*>(row.data()), SIDE);
    }
    out.close();
    std::filesystem::last_write_time(
        store.Path("big.bmp"),
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

int64_t StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string name = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, name.size(), name) == 0) return std::stoll(line.substr(name.size()));
  return -1;
}

void BM_OverviewBuild(benchmark::State& state) {
  Bench& bench = TheBench();
  double seconds = 0, peakMb = 0, cacheMb = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(bench.cache);
    // The peak resident memory starts again from the memory in use now.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const int64_t before = StatusKb("VmRSS");
    const auto t0 = std::chrono::steady_clock::now();
    const OverviewResult result = BuildOverview(bench.path.c_str(), [](double) { return true; });
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (result != OverviewResult::Built) {
      state.SkipWithError("the build failed");
      return;
    }
    peakMb = static_cast<double>(StatusKb("VmHWM") - before) / 1024.0;
  }
  for (const OverviewLevel& level : ValidOverview(bench.path.c_str()))
    cacheMb += static_cast<double>(std::filesystem::file_size(level.hostPath)) / (1 << 20);
  state.counters["seconds"] = seconds;
  state.counters["peak_mb_added"] = peakMb;
  state.counters["cache_mb"] = cacheMb;
}
BENCHMARK(BM_OverviewBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WholeMap(benchmark::State& state) {
  Bench& bench = TheBench();
  if (!EnsureOverview(bench.path.c_str())) {
    state.SkipWithError("no overview");
    return;
  }
  OpenPicture(bench.path.c_str());
  if (g.mapLoaded.load() != 1) {
    state.SkipWithError("the picture did not open");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration redraws{}, wholes{};
  size_t bytesWhole = 0, bytes100 = 0;
  int64_t step = 0;
  for (auto _ : state) {
    ZoomCommand(1.0f);
    // 100%: a view moved by more than its size, read and stretched whole.
    step = (step + 7919) % 10007;
    g.mapView.scrollX.store(static_cast<int32_t>(step * (SIDE - WINDOW_WIDTH) / 10007));
    g.mapView.scrollY.store(static_cast<int32_t>((10007 - step) * (SIDE - MAP_HEIGHT) / 10007));
    const Clock::time_point t0 = Clock::now();
    ClampScroll();
    ReadVisibleRows();
    RenderMapView();
    const Clock::time_point t1 = Clock::now();
    bytes100 = MapPictureMemoryBytes();
    WholeMapCommand();
    const Clock::time_point t2 = Clock::now();
    bytesWhole = MapPictureMemoryBytes();
    if (ViewReduction() == 1) {
      state.SkipWithError("\"Whole map\" did not read the overview");
      return;
    }
    redraws += t1 - t0;
    wholes += t2 - t1;
  }
  state.counters["ratio"] =
      static_cast<double>(wholes.count()) / static_cast<double>(redraws.count());
  state.counters["redraw_100_ms"] = std::chrono::duration<double, std::milli>(redraws).count() /
                                    static_cast<double>(state.iterations());
  state.counters["whole_map_ms"] = std::chrono::duration<double, std::milli>(wholes).count() /
                                   static_cast<double>(state.iterations());
  state.counters["view_bytes_100"] = static_cast<double>(bytes100);
  state.counters["view_bytes_whole"] = static_cast<double>(bytesWhole);
  CloseMapPicture();
}
BENCHMARK(BM_WholeMap)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vm
