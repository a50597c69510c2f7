// Catalogues written into a temporary store for the catalogue's tests and benchmarks: many
// calibrated definitions away from the places the tests ask about, and files aged so that
// their stamps are trusted.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/wide.h"
#include "tests/test_support.h"

namespace vm::test {

// Every file and folder of the store as written an hour ago: a catalogue the user has had
// for a while, whose stamps the search trusts.
inline void AgeStore(const TempStore& store) {
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& item : std::filesystem::recursive_directory_iterator(store.root()))
    std::filesystem::last_write_time(item.path(), old);
  std::filesystem::last_write_time(store.root(), old);
}

// `count` calibrated definitions in the tropics ("\maps\m000000.map" ...), side by side along
// a parallel and overlapping, appended to the store's "Maps.dat" (made when missing).
inline void AddTropicalMaps(TempStore& store, int count) {
  std::vector<uint8_t> list = store.ReadBytes("Maps.dat");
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
}

}  // namespace vm::test
