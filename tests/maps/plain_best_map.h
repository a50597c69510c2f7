// The best-map search as a plain walk of the catalogue: every entry of "Maps.dat" read by its
// index and every definition read afresh into one scratch record, in the catalogue's order.
// The reference the indexed search is held to, choice for choice, and measured against.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "geo/calibration.h"
#include "maps/best_map.h"
#include "maps/map_catalogue.h"
#include "maps/map_definition.h"
#include "platform/wide.h"

namespace vm::test {

struct PlainChoice {
  int index = -1;  // -1: no entry beats the reference
  double scale = 0.0;
  int count = 0;  // entries counted
};

// The map shown at the largest scale key above `referenceScale`'s, strictly inside its
// picture; the first listed of equal keys; the entries of `currentPath` skipped.
inline PlainChoice PlainBestMap(float longitude, float latitude, const WChar* currentPath,
                                double referenceScale) {
  PlainChoice choice;
  choice.count = CountMapEntries();
  double best = referenceScale;
  MapDefinition candidate;
  for (int i = 0; i < choice.count; ++i) {
    MapEntry entry;
    if (ReadMapEntry(i, entry) != 1) continue;
    WChar path[PATH_UNITS] = {};
    WideCopy(path, PATH_UNITS,
             std::u16string_view(entry.path, WideLength(entry.path, MAP_ENTRY_UNITS)));
    if (SamePath(path, currentPath)) continue;
    ReadMapDefinition(path, candidate);
    const MapCalibration& c = candidate.calibration;
    if (c.pixelX[0] == c.pixelX[1] && c.pixelY[0] == c.pixelY[1]) continue;
    if (candidate.bitmapPath[0] == 0) continue;
    int32_t x = 0, y = 0;
    PositionToPixel(c, longitude, latitude, x, y);
    if (x <= 0 || x >= candidate.bitmapWidth || y <= 0 || y >= candidate.bitmapHeight) continue;
    const double scale = CalibrationScale(c);
    if (ScaleKey(scale) > ScaleKey(best)) {
      best = scale;
      choice.index = i;
      choice.scale = scale;
    }
  }
  return choice;
}

}  // namespace vm::test
