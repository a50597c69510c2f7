// ReadVisibleRows on a 20000 x 20000 picture against a small one, at every zoom, scrolling to
// a new place on each iteration. The counters show the memory the open picture holds
// (MapPictureMemoryBytes, and the heap in use that opening it added, from mallinfo2): the
// same for both pictures at each zoom, bounded by the window and not by the picture.
//
// The big pictures are sparse files: headers and palette, then a hole that reads as zeros.
// Under the sanitizers mallinfo2 reports nothing useful; the heap counter is then 0.
//
// BM_Redraw: what the position worker does twice a second, a row read and the stretch of the
// view bitmap onto the map area (the headless backend's nearest-neighbour stretch), for a view
// that has not moved, one moved by a small scroll (4 window pixels each way, the strip the
// kept view exposes), one moved by more than its size (read whole) and a long sideways pan (4
// window pixels a step, 128 steps one way and then back, which runs past the margins held
// beside the view again and again). Its counter `ratio` is
// the redraw's time over the time of the same stretch from a copy of the view bitmap held in
// memory, both measured in the same iterations: the cost of the reading over the least a
// redraw costs. Goals: at most 1.5 after a small scroll or a step of a pan, about 1 for an
// unmoved view.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "maps/map_picture.h"
#include "tests/maps/bench_pictures.h"
#include "platform/headless/headless_ui.h"
#include "platform/headless/raster.h"
#include "core/bytes.h"
#include "core/state.h"
#include "tests/test_support.h"

namespace vm {
namespace {

const float kScales[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};

struct Picture {
  const char* name;
  int32_t width, height;
  int bitCount;
};
const Picture kPictures[] = {
    {"small.bmp", 300, 300, 8},
    {"big8.bmp", 20000, 20000, 8},
    {"big4.bmp", 20000, 20000, 4},
};

// The headless window (240 x 294, 26 pixels of menu bar) and the pictures, made once.
struct Bench {
  test::TempStore store;
  HeadlessUi hui{240, 294};
  Bench() {
    ResetSharedState();
    g.reservedBottom.store(26);
    SetUi(&hui);
    for (const Picture& p : kPictures) Write(p);
  }
  void Write(const Picture& p) {
    bench::WriteSparsePicture(store.Path(p.name), p.width, p.height, p.bitCount);
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void BM_ReadVisibleRows(benchmark::State& state) {
  TheBench();  // the window and the pictures, made by the first run
  const Picture& picture = kPictures[state.range(0)];
  const float scale = kScales[state.range(1)];
  g.mapView.scale.store(scale);

  const size_t heapBefore = mallinfo2().uordblks;
  const std::u16string path = u"\\" + Utf8ToWide(picture.name);
  if (OpenMapPicture(path.c_str()) != 1) {
    state.SkipWithError("the picture did not open");
    return;
  }
  const size_t heapAfter = mallinfo2().uordblks;

  int32_t step = 0;
  for (auto _ : state) {
    step = (step + 7919) % 10007;
    g.mapView.scrollX.store(
        static_cast<int32_t>(static_cast<int64_t>(step) * picture.width / 10007));
    g.mapView.scrollY.store(
        static_cast<int32_t>(static_cast<int64_t>(step) * picture.height / 10007));
    ClampScroll();
    benchmark::DoNotOptimize(ReadVisibleRows());
  }
  const PixelSize view = ViewBitmapSize();
  state.counters["picture_pixels"] =
      static_cast<double>(picture.width) * static_cast<double>(picture.height);
  state.counters["view_pixels"] = static_cast<double>(view.width) * view.height;
  state.counters["picture_bytes_held"] = static_cast<double>(MapPictureMemoryBytes());
  state.counters["mapped"] = PictureMapped() ? 1 : 0;
  state.counters["heap_added_by_open"] =
      heapAfter > heapBefore ? static_cast<double>(heapAfter - heapBefore) : 0.0;
  state.SetLabel(std::string(picture.name) + " at " +
                 std::to_string(static_cast<int>(100.0f / scale)) + "%");
  CloseMapPicture();
}

BENCHMARK(BM_ReadVisibleRows)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}})
    ->ArgNames({"picture", "zoom"})
    ->Unit(benchmark::kMicrosecond);

enum class Move { None, SmallScroll, Jump, Pan };

void BM_Redraw(benchmark::State& state) {
  TheBench();
  const Picture& picture = kPictures[state.range(0)];
  const float scale = kScales[state.range(1)];
  const Move move = static_cast<Move>(state.range(2));
  g.mapView.scale.store(scale);
  const std::u16string path = u"\\" + Utf8ToWide(picture.name);
  if (OpenMapPicture(path.c_str()) != 1) {
    state.SkipWithError("the picture did not open");
    return;
  }
  const PixelSize view = ViewBitmapSize();
  const int32_t centreX = picture.width / 2, centreY = picture.height / 2;
  g.mapView.scrollX.store(centreX);
  g.mapView.scrollY.store(centreY);
  ReadVisibleRows();

  // The map area of the headless window, and the view bitmap as it now is, copied.
  PixelBuffer framebuffer(240, 268, 0);
  Raster raster(framebuffer, nullptr);
  const Rect area{0, 0, 240, 268};
  std::vector<uint8_t> copy;
  const BitmapView copied = bench::CopyOfViewBitmap(copy);
  const Rect source{0, 0, view.width, view.height};

  // A small scroll: 4 window pixels right or left and down or up, round a square of 8 steps a
  // side, so that the view stays near the middle of the picture.
  const int32_t d = std::max(1, static_cast<int32_t>(4.0f * scale + 0.5f));
  const int32_t diagonals[4][2] = {{d, d}, {-d, d}, {-d, -d}, {d, -d}};
  int64_t step = 0;
  using Clock = std::chrono::steady_clock;
  Clock::duration redraws{}, copies{};
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    switch (move) {
      case Move::None:
        break;
      case Move::SmallScroll: {
        const int32_t* dir = diagonals[(step / 8) % 4];
        g.mapView.scrollX.fetch_add(dir[0]);
        g.mapView.scrollY.fetch_add(dir[1]);
        break;
      }
      case Move::Jump: {
        const int32_t sign = step % 2 == 0 ? 1 : -1;
        g.mapView.scrollX.fetch_add(sign * (view.width + 8));
        g.mapView.scrollY.fetch_add(sign * (view.height + 1));
        break;
      }
      case Move::Pan:
        g.mapView.scrollX.fetch_add((step / 128) % 2 == 0 ? d : -d);
        break;
    }
    ++step;
    ClampScroll();
    ReadVisibleRows();
    WithViewBitmap([&](const BitmapView& v) { raster.Stretch(v, source, area); });
    const Clock::time_point t1 = Clock::now();
    raster.Stretch(copied, source, area);
    benchmark::DoNotOptimize(framebuffer.pixels.data());
    const Clock::time_point t2 = Clock::now();
    redraws += t1 - t0;
    copies += t2 - t1;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double redrawUs = std::chrono::duration<double, std::micro>(redraws).count();
  const double copyUs = std::chrono::duration<double, std::micro>(copies).count();
  state.counters["redraw_us"] = redrawUs / iterations;
  state.counters["scaled_copy_us"] = copyUs / iterations;
  state.counters["ratio"] = copyUs > 0 ? redrawUs / copyUs : 0.0;
  static const char* const kMoves[] = {"unmoved", "small scroll", "jump", "pan"};
  state.SetLabel(std::string(picture.name) + " at " +
                 std::to_string(static_cast<int>(100.0f / scale)) + "%, " +
                 kMoves[state.range(2)]);
  CloseMapPicture();
}

BENCHMARK(BM_Redraw)
    ->ArgsProduct({{1, 2}, {0, 1, 2, 3, 4}, {0, 1, 2, 3}})
    ->ArgNames({"picture", "zoom", "move"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vm
