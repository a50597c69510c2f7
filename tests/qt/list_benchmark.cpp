// The Track dialog opened on the real Qt backend with a long track: from the command to the
// first paint of the list and the dialog closed again. Each iteration also opens it with a
// ten-point track, the reference: `ratio` is the long open's time over the short one's, and
// `open_ms` the long open's own time, whose goal is 50 ms for 100,000 points.
#include <benchmark/benchmark.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/state.h"
#include "navdata/track_view.h"
#include "platform/files.h"
#include "platform/qt/qt_ui.h"
#include "resources/templates.h"
#include "tests/navdata/day_track.h"

namespace vm {
namespace {

QtUi* window = nullptr;

void SetTrack(int32_t points) {
  g.trackPoints.clear();
  for (int32_t i = 0; i < points; ++i) {
    g.trackPoints.push_back(test::DayTrackPoint(i, 48.0f + static_cast<float>(i) * 1e-5f,
                                                11.5f + static_cast<float>(i % 100) * 1e-5f,
                                                12.0f, 27));
  }
  g.trackCount.store(points);
}

// Opens the Track dialog and closes it as soon as it has been shown and painted.
double OpenSeconds() {
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      dialog->repaint();
      dialog->reject();
    }
  });
  closer.start(0);
  const auto start = std::chrono::steady_clock::now();
  ShowTrackDialog();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TrackDialog(benchmark::State& state) {
  const int32_t points = static_cast<int32_t>(state.range(0));
  double longer = 0, reference = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetTrack(10);
    reference += OpenSeconds();
    SetTrack(points);
    state.ResumeTiming();
    longer += OpenSeconds();
  }
  state.counters["ratio"] = longer / reference;
  state.counters["open_ms"] = 1000.0 * longer / static_cast<double>(state.iterations());
}
BENCHMARK(TrackDialog)->Arg(10000)->Arg(86400)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vm

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string store =
      (std::filesystem::temp_directory_path() / ("vellomap-list-bench-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(store);
  setenv("VELLOMAP_STORE", store.c_str(), 1);
  QApplication app(argc, argv);
  vm::QtUi ui;
  ui.SetResources(vm::ProgramResources());
  vm::window = &ui;
  vm::SetUi(&ui);
  if (!ui.CreateMainWindow()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ui.DestroyMainWindow();
  vm::SetUi(nullptr);
  std::filesystem::remove_all(store);
  return 0;
}
