// The map's redraw through the Qt device context, against a plain nearest-neighbour scaled
// copy of the same view into a 32-bit buffer, measured side by side in each iteration.
//
// The window is 480 x 640 with 26 pixels of menu bar, so the map area is 480 x 614; the view
// bitmap at a zoom of z % holds 100 / z picture pixels a window pixel each way (a quarter:
// four times the area's size; four times: a quarter of it), its width a multiple of 8.
//
//  - Redraw: the view unchanged since the last draw (same generation), as when the position
//    moves but the map does not.
//  - RedrawChanged: a new generation on every draw, as when the map scrolls. The clip is the
//    map area, as the window selects it, so the kept copy is made while drawing.
//  - Painter: the indexed image of the view drawn scaled with QPainter on every draw, for
//    comparison.
//
// The time reported is the drawing's; the counter `ratio` is its time over the scaled copy's
// in the same iterations (1.0: the redraw costs what the copy alone costs), `copy_us` the
// copy's time.
//
// MapRedraw: the whole redraw as the position worker and a scroll make it, the view read from
// a 20000 x 20000 picture file (ReadVisibleRows; a sparse file: headers and palette, then a
// hole) and stretched through the device context as above, at 8 and 4 bits a pixel and every
// zoom, against the same scaled copy of that view held in memory. Stored bottom-up, the view
// is shown straight from the file's memory map (no bytes copied: `read_per_shown` 0); stored
// top-down (top_down:1), its rows are copied from the map into the view:
//  - jump: the view moved by more than its size, read and drawn whole;
//  - scroll: a small scroll, 4 window pixels right or left and down or up, round a square of 8
//    steps a side;
//  - unmoved: the view redrawn where it was.
// Besides `ratio` (goals: at most 2 for a jump, 1.5 for a small scroll), `read_per_shown` is
// the bytes of pixel rows taken from the file over the bytes the moves brought into view
// (goal: at most 1.1), `picture_bytes_held` the memory the open picture holds, bounded by the
// window.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/state.h"
#include "maps/map_picture.h"
#include "tests/maps/bench_pictures.h"
#include "platform/headless/headless_ui.h"
#include "platform/qt/drawing.h"
#include "platform/qt/framebuffer.h"
#include "tests/test_support.h"

namespace vm {
namespace {

constexpr int WINDOW_WIDTH = 480, WINDOW_HEIGHT = 640, MENU_BAR = 26;
constexpr int MAP_HEIGHT = WINDOW_HEIGHT - MENU_BAR;

struct View {
  std::vector<uint8_t> bits, palette;
  std::vector<QRgb> colours;  // the palette as 32-bit pixels, for the plain copy
  BitmapView view;
  View(int bpp, int zoomPercent) {
    int32_t width = (WINDOW_WIDTH * 100 / zoomPercent + 7) / 8 * 8;
    int32_t height = (MAP_HEIGHT * 100 + zoomPercent - 1) / zoomPercent;
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    bits.resize(stride * height);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    int count = bpp == 4 ? 16 : 256;
    palette.resize(4 * count);
    colours.resize(count);
    for (int i = 0; i < count; ++i) {
      palette[4 * i] = static_cast<uint8_t>(i);
      palette[4 * i + 1] = static_cast<uint8_t>(i * 3);
      palette[4 * i + 2] = static_cast<uint8_t>(255 - i);
      colours[i] = qRgb(palette[4 * i + 2], palette[4 * i + 1], palette[4 * i]);
    }
    view = {width, height, bpp, bits.data(), stride, palette.data(), count, 1};
  }
};

// The reference: every window pixel of the map area looked up in the view through the
// palette, bottom-up rows, the column table made once.
class ScaledCopy {
 public:
  explicit ScaledCopy(const BitmapView& v) : view_(v), out_(size_t{WINDOW_WIDTH} * MAP_HEIGHT) {
    for (int x = 0; x < WINDOW_WIDTH; ++x)
      columns_.push_back(static_cast<int>((2 * x + 1) * int64_t{v.width} / (2 * WINDOW_WIDTH)));
  }
  void Run(const QRgb* colours) {
    for (int y = 0; y < MAP_HEIGHT; ++y) {
      int sy = static_cast<int>((2 * y + 1) * int64_t{view_.height} / (2 * MAP_HEIGHT));
      const uint8_t* row = view_.bits + (view_.height - 1 - sy) * view_.stride;
      QRgb* out = out_.data() + size_t{WINDOW_WIDTH} * y;
      if (view_.bitsPerPixel == 8) {
        for (int x = 0; x < WINDOW_WIDTH; ++x) out[x] = colours[row[columns_[x]]];
      } else {
        for (int x = 0; x < WINDOW_WIDTH; ++x) {
          int c = columns_[x];
          out[x] = colours[(c & 1) ? row[c / 2] & 0x0F : row[c / 2] >> 4];
        }
      }
    }
    benchmark::DoNotOptimize(out_.data());
    benchmark::ClobberMemory();
  }

 private:
  BitmapView view_;
  std::vector<int> columns_;
  std::vector<QRgb> out_;
};

enum class Kind { Redraw, RedrawChanged, Painter };

void Stretch(benchmark::State& state, Kind kind) {
  const int bpp = static_cast<int>(state.range(0));
  const int zoom = static_cast<int>(state.range(1));
  View v(bpp, zoom);
  ScaledCopy copy(v.view);
  Framebuffer framebuffer(QSize(WINDOW_WIDTH, WINDOW_HEIGHT));
  const Rect source{0, 0, v.view.width, v.view.height};
  const Rect area{0, 0, WINDOW_WIDTH, MAP_HEIGHT};
  auto draw = [&] {
    auto dc = MakeDeviceContext(framebuffer, nullptr);
    dc->SelectClipRegion(Region(area));
    if (kind == Kind::Painter) {
      QImage image = IndexedImageOf(v.view, source);
      framebuffer.Paint(nullptr, [&](QPainter& p) {
        p.setClipRect(QRectOf(area));
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectOf(area), image);
      });
    } else {
      if (kind == Kind::RedrawChanged) ++v.view.generation;
      dc->StretchBitmap(v.view, source, area);
    }
  };
  draw();  // the first draw converts
  using Clock = std::chrono::steady_clock;
  Clock::duration drawing{}, copying{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    draw();
    auto t1 = Clock::now();
    copy.Run(v.colours.data());
    auto t2 = Clock::now();
    drawing += t1 - t0;
    copying += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ratio"] = std::chrono::duration<double>(drawing).count() /
                            std::chrono::duration<double>(copying).count();
  state.counters["copy_us"] = benchmark::Counter(
      std::chrono::duration<double, std::micro>(copying).count() / double(state.iterations()));
  state.SetLabel(std::to_string(v.view.width) + "x" + std::to_string(v.view.height));
}

void Zooms(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bpp", "zoom"});
  for (int bpp : {8, 4})
    for (int zoom : {25, 50, 100, 200, 400}) b->Args({bpp, zoom});
  b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(Stretch, Redraw, Kind::Redraw)->Apply(Zooms);
BENCHMARK_CAPTURE(Stretch, RedrawChanged, Kind::RedrawChanged)->Apply(Zooms);
BENCHMARK_CAPTURE(Stretch, Painter, Kind::Painter)->Apply(Zooms);

// ---- the whole redraw: rows read from the picture file, then the stretch ----

constexpr int32_t PICTURE_SIZE = 20000;
const float kScales[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};

// The store with the pictures (8 and 4 bits bottom-up, 8 bits top-down), and a window of the
// right size for the view's geometry.
struct Bench {
  test::TempStore store;
  HeadlessUi hui{WINDOW_WIDTH, WINDOW_HEIGHT};
  Bench() {
    ResetSharedState();
    g.reservedBottom.store(MENU_BAR);
    SetUi(&hui);
    Write("big8.bmp", 8, false);
    Write("big4.bmp", 4, false);
    Write("big8td.bmp", 8, true);
  }
  void Write(const char* name, int bitCount, bool topDown) {
    bench::WriteSparsePicture(store.Path(name), PICTURE_SIZE, PICTURE_SIZE, bitCount, topDown);
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

enum class Move { Jump, Scroll, Unmoved };

void MapRedraw(benchmark::State& state, Move move) {
  TheBench();
  const int bpp = static_cast<int>(state.range(0));
  const float scale = kScales[state.range(1)];
  const bool topDown = state.range(2) != 0;
  g.mapView.scale.store(scale);
  g.mapView.scrollX.store(PICTURE_SIZE / 2);
  g.mapView.scrollY.store(PICTURE_SIZE / 2);
  const std::u16string path =
      topDown ? u"\\big8td.bmp" : (bpp == 8 ? u"\\big8.bmp" : u"\\big4.bmp");
  if (OpenMapPicture(path.c_str()) != 1) {
    state.SkipWithError("the picture did not open");
    return;
  }
  ClampScroll();
  ReadVisibleRows();
  const PixelSize view = ViewBitmapSize();

  // The view bitmap as it now is, copied into memory of its own, for the reference.
  std::vector<uint8_t> copy;
  const BitmapView copied = bench::CopyOfViewBitmap(copy);
  ScaledCopy reference(copied);
  std::vector<QRgb> colours(256, qRgb(0, 0, 0));
  for (int i = 0; i < copied.paletteCount; ++i) {
    const uint8_t* e = copied.palette + 4 * i;
    colours[i] = qRgb(e[2], e[1], e[0]);
  }

  Framebuffer framebuffer(QSize(WINDOW_WIDTH, WINDOW_HEIGHT));
  const Rect area{0, 0, WINDOW_WIDTH, MAP_HEIGHT};
  auto draw = [&] {
    auto dc = MakeDeviceContext(framebuffer, nullptr);
    dc->SelectClipRegion(Region(area));
    WithViewBitmap([&](const BitmapView& v) {
      dc->StretchBitmap(v, Rect{0, 0, v.width, v.height}, area);
    });
  };
  draw();

  const int32_t d = std::max(1, static_cast<int32_t>(4.0f * scale + 0.5f));
  const int32_t diagonals[4][2] = {{d, d}, {-d, d}, {-d, -d}, {d, -d}};
  const int64_t viewRow = view.width * bpp / 8;
  const int32_t ppb = 8 / bpp;
  int64_t step = 0;
  double shown = 0;
  const uint64_t readBefore = MapPictureBytesTaken().total();
  using Clock = std::chrono::steady_clock;
  Clock::duration redraws{}, copies{};
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    int32_t dx = 0, dy = 0;
    switch (move) {
      case Move::Jump: {
        const int32_t sign = step % 2 == 0 ? 1 : -1;
        dx = sign * (view.width + 8);
        dy = sign * (view.height + 1);
        break;
      }
      case Move::Scroll:
        dx = diagonals[(step / 8) % 4][0];
        dy = diagonals[(step / 8) % 4][1];
        break;
      case Move::Unmoved:
        break;
    }
    ++step;
    const int32_t fromX = g.mapView.scrollX.load(), fromY = g.mapView.scrollY.load();
    g.mapView.scrollX.fetch_add(dx);
    g.mapView.scrollY.fetch_add(dy);
    ClampScroll();
    ReadVisibleRows();
    draw();
    const Clock::time_point t1 = Clock::now();
    reference.Run(colours.data());
    const Clock::time_point t2 = Clock::now();
    redraws += t1 - t0;
    copies += t2 - t1;
    // The bytes of the view the move brought in: all but what the old and the new view share
    // (a view starts at the byte that holds scrollX).
    const int64_t movedRows = std::abs(g.mapView.scrollY.load() - fromY);
    const int64_t movedBytes = std::abs(g.mapView.scrollX.load() / ppb - fromX / ppb);
    const int64_t keptRows = std::max<int64_t>(0, view.height - movedRows);
    const int64_t keptBytes = std::max<int64_t>(0, viewRow - movedBytes);
    shown += static_cast<double>(viewRow * view.height - keptRows * keptBytes);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double read = static_cast<double>(MapPictureBytesTaken().total() - readBefore);
  state.counters["ratio"] = std::chrono::duration<double>(redraws).count() /
                            std::chrono::duration<double>(copies).count();
  state.counters["copy_us"] = std::chrono::duration<double, std::micro>(copies).count() /
                              static_cast<double>(state.iterations());
  state.counters["read_per_shown"] = shown > 0 ? read / shown : 0.0;
  state.counters["picture_bytes_held"] = static_cast<double>(MapPictureMemoryBytes());
  state.SetLabel(std::to_string(view.width) + "x" + std::to_string(view.height) + " at " +
                 std::to_string(static_cast<int>(100.0f / scale)) + "%" +
                 (topDown ? ", top-down: rows copied" : ", shown from the map"));
  CloseMapPicture();
}

// Bottom-up pictures of 8 and 4 bits, shown straight from the map; a top-down one of 8 bits,
// whose rows are copied into the view (the bytes read then count).
void PictureZooms(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bpp", "zoom", "top_down"});
  for (int bpp : {8, 4})
    for (int zoom = 0; zoom < 5; ++zoom) b->Args({bpp, zoom, 0});
  for (int zoom = 0; zoom < 5; ++zoom) b->Args({8, zoom, 1});
  b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(MapRedraw, jump, Move::Jump)->Apply(PictureZooms);
BENCHMARK_CAPTURE(MapRedraw, scroll, Move::Scroll)->Apply(PictureZooms);
BENCHMARK_CAPTURE(MapRedraw, unmoved, Move::Unmoved)->Apply(PictureZooms);

}  // namespace
}  // namespace vm

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
