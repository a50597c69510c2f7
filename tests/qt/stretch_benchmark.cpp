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
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/qt/drawing.h"
#include "platform/qt/framebuffer.h"

namespace vm {
namespace {

constexpr int WINDOW_WIDTH = 480, WINDOW_HEIGHT = 640, MAP_HEIGHT = 640 - 26;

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
