// The best-map search over catalogues of 1,000, 10,000 and 100,000 maps, from the catalogue
// held in memory against the plain walk that reads "Maps.dat" and every definition afresh
// (the reference, measured in the same run over the same store). Two positions: one that no
// map shows (the plain walk's worst case, every definition read and converted) and one that
// every map shows. Counters:
//   search_us     one search from memory, a quick look at the stamps included
//   plain_us      one plain walk
//   plain_ratio   plain_us / search_us
//   under_1ms     1 when a search takes under a millisecond (the goal for 10,000 maps)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "maps/best_map.h"
#include "maps/catalogue_index.h"
#include "platform/wide.h"
#include "tests/maps/plain_best_map.h"
#include "tests/test_support.h"

namespace vm {
namespace {

// A store with `count` calibrated definitions in the tropics, side by side along a parallel
// and overlapping, and a "Maps.dat" listing them; every file as written an hour ago.
struct Catalogue {
  test::TempStore store;
  explicit Catalogue(int count) {
    ResetSharedState();
    std::vector<uint8_t> list;
    std::filesystem::create_directories(store.Path("maps"));
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "maps/m%06d.map", i);
      MapDefinition d;
      const int32_t x[3] = {50, 1550, 900}, y[3] = {50, 60, 1350};
      for (int k = 0; k < 3; ++k) {
        d.calibration.pixelX[k] = x[k];
        d.calibration.pixelY[k] = y[k];
        d.calibration.longitude[k] =
            100.0f + 0.001f * static_cast<float>(i % 100) + 0.0001f * static_cast<float>(x[k]);
        d.calibration.latitude[k] = 10.0f - 0.0000643f * static_cast<float>(y[k]);
      }
      char path[32];
      std::snprintf(path, sizeof path, "\\maps\\m%06d.map", i);
      const std::u16string storePath = Utf8ToWide(path);
      WideCopy(d.mapFilePath, PATH_UNITS, storePath);
      WideCopy(d.bitmapPath, PATH_UNITS, u"\\none.bmp");
      d.bitmapWidth = 2000;
      d.bitmapHeight = 1500;
      std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
      EncodeMapDefinition(d, bytes.data());
      store.WriteBytes(name, bytes);
      MapEntry e;
      WideCopy(e.path, MAP_ENTRY_UNITS, storePath);
      uint8_t entry[MAP_ENTRY_SIZE];
      EncodeMapEntry(e, entry);
      list.insert(list.end(), entry, entry + MAP_ENTRY_SIZE);
    }
    store.WriteBytes("Maps.dat", list);
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& item : std::filesystem::recursive_directory_iterator(store.root()))
      std::filesystem::last_write_time(item.path(), old);
    std::filesystem::last_write_time(store.root(), old);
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

}  // namespace
}  // namespace vm
