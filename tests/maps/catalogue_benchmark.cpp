// The best-map search over catalogues of 1,000 and 10,000 maps. The catalogue and every
// definition it names are read afresh for each search; here no map shows the position, so
// each search reads them all (the worst case). The counter "entries_per_second" is the pace;
// a search of the whole catalogue must stay well under a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "maps/best_map.h"
#include "platform/headless/headless_ui.h"
#include "platform/wide.h"
#include "tests/test_support.h"

namespace vm {
namespace {

// A store with `count` calibrated definitions somewhere in the tropics and a "Maps.dat"
// listing them.
struct Catalogue {
  test::TempStore store;
  HeadlessUi hui{240, 294};
  explicit Catalogue(int count) {
    ResetSharedState();
    g.reservedBottom.store(26);
    SetUi(&hui);
    std::vector<uint8_t> list;
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "m%05d.map", i);
      MapDefinition d;
      const int32_t x[3] = {50, 1550, 900}, y[3] = {50, 60, 1350};
      for (int k = 0; k < 3; ++k) {
        d.calibration.pixelX[k] = x[k];
        d.calibration.pixelY[k] = y[k];
        d.calibration.longitude[k] =
            100.0f + 0.001f * static_cast<float>(i % 100) + 0.0001f * static_cast<float>(x[k]);
        d.calibration.latitude[k] = 10.0f - 0.0000643f * static_cast<float>(y[k]);
      }
      const std::u16string path = u"\\" + Utf8ToWide(name);
      WideCopy(d.mapFilePath, PATH_UNITS, path);
      WideCopy(d.bitmapPath, PATH_UNITS, u"\\none.bmp");
      d.bitmapWidth = 2000;
      d.bitmapHeight = 1500;
      std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
      EncodeMapDefinition(d, bytes.data());
      store.WriteBytes(name, bytes);
      MapEntry e;
      WideCopy(e.path, MAP_ENTRY_UNITS, path);
      uint8_t entry[MAP_ENTRY_SIZE];
      EncodeMapEntry(e, entry);
      list.insert(list.end(), entry, entry + MAP_ENTRY_SIZE);
    }
    store.WriteBytes("Maps.dat", list);
  }
  ~Catalogue() { SetUi(nullptr); }
};

void BM_BestMapSearch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Catalogue catalogue(count);
  for (auto _ : state) {
    // A position in central Europe: none of the maps shows it.
    benchmark::DoNotOptimize(SwitchToBestMap(14.1f, 49.97f));
  }
  state.counters["entries_per_second"] =
      benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BestMapSearch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vm
