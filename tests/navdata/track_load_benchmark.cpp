// A day's track (86,400 points, one a second) read as "Load" reads it, in blocks of whole
// records, against the least its reading can cost: one read of the whole file and the
// decoding of its records, measured in the same iterations. TrackRead's `ratio` is the block
// reading's time over that reference, `per_record_ratio` the time of a read call a record
// over it, for comparison. TrackLoad is the whole command, picker, reading and the placing of
// every point on the map included (`load_ms`), the window's stall when a user loads the track.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "navdata/track_store.h"
#include "platform/files.h"
#include "platform/headless/headless_ui.h"
#include "resources/ids.h"
#include "resources/templates.h"
#include "tests/navdata/day_track.h"
#include "tests/test_support.h"

namespace vm {
namespace {

constexpr size_t POINTS = 86400;

struct Bench {
  test::TempStore store;
  HeadlessUi hui{240, 294};
  Bench() {
    ResetSharedState();
    hui.SetTemplateSource(&FindDialogTemplate,
                          [](int id) -> const std::vector<MenuButtonTemplate>* {
                            const std::vector<MenuButtonTemplate>& bar = MenuBarTemplate(id);
                            return bar.empty() ? nullptr : &bar;
                          });
    SetUi(&hui);
    std::vector<uint8_t> bytes(POINTS * TRACK_POINT_SIZE);
    for (size_t i = 0; i < POINTS; ++i) {
      const TrackPoint p = test::DayTrackPoint(static_cast<int32_t>(i),
                                               48.0f + static_cast<float>(i) * 1e-5f, 11.5f,
                                               12.0f, 27);
      EncodeTrackPoint(p, &bytes[i * TRACK_POINT_SIZE]);
    }
    store.WriteBytes("day.trk", bytes);
  }
  ~Bench() { SetUi(nullptr); }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One read of the whole file and every record decoded.
double WholeReadSeconds() {
  const auto start = std::chrono::steady_clock::now();
  File file;
  file.Open(u"\\day.trk", OpenMode::ReadExisting);
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
  file.Read(bytes.data(), bytes.size());
  std::vector<TrackPoint> points(POINTS);
  for (size_t i = 0; i < POINTS; ++i) points[i] = DecodeTrackPoint(&bytes[i * TRACK_POINT_SIZE]);
  benchmark::DoNotOptimize(points.data());
  return Seconds(start);
}

// A read call for every record.
double PerRecordSeconds() {
  const auto start = std::chrono::steady_clock::now();
  File file;
  file.Open(u"\\day.trk", OpenMode::ReadExisting);
  std::vector<TrackPoint> points(POINTS);
  uint8_t record[TRACK_POINT_SIZE];
  for (size_t i = 0; i < POINTS && file.Read(record, TRACK_POINT_SIZE) == TRACK_POINT_SIZE; ++i)
    points[i] = DecodeTrackPoint(record);
  benchmark::DoNotOptimize(points.data());
  return Seconds(start);
}

// The records read in blocks, as the loader reads them.
double BlockReadSeconds() {
  const auto start = std::chrono::steady_clock::now();
  File file;
  file.Open(u"\\day.trk", OpenMode::ReadExisting);
  std::vector<TrackPoint> points(POINTS);
  size_t at = 0;
  ReadRecords(file, TRACK_POINT_SIZE, POINTS, [&](const uint8_t* record) {
    points[at++] = DecodeTrackPoint(record);
    return true;
  });
  benchmark::DoNotOptimize(points.data());
  return Seconds(start);
}

void TrackRead(benchmark::State& state) {
  Bench bench;
  double blocks = 0, reference = 0, perRecord = 0;
  for (auto _ : state) {
    blocks += BlockReadSeconds();
    state.PauseTiming();
    reference += WholeReadSeconds();
    perRecord += PerRecordSeconds();
    state.ResumeTiming();
  }
  state.counters["ratio"] = blocks / reference;
  state.counters["per_record_ratio"] = perRecord / reference;
}
BENCHMARK(TrackRead)->Unit(benchmark::kMillisecond);

void TrackLoad(benchmark::State& state) {
  Bench bench;
  double load = 0;
  for (auto _ : state) {
    bench.hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, u"\\day.trk");
      h.PressButton(dialog, IDC_LOAD_OK);
    });
    const auto start = std::chrono::steady_clock::now();
    LoadTrack();
    load += Seconds(start);
  }
  if (g.trackCount.load() != static_cast<int32_t>(POINTS)) state.SkipWithError("not loaded");
  state.counters["load_ms"] = 1000.0 * load / static_cast<double>(state.iterations());
}
BENCHMARK(TrackLoad)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vm
