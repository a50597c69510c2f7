// Two calibrated maps of the same area in the temporary store, for the tests where a map
// change meets a pick mode, the position worker or the map check: a coarse north-up picture
// and a finer one turned 30 degrees. Their pictures differ pixel for pixel (the finer one uses
// fewer colours), so that a test can tell which of them the window shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "maps/map_definition.h"
#include "resources/ids.h"
#include "tests/geo/geo_reference.h"
#include "tests/shell/pick_mode_fixture.h"

namespace vm::test {

inline const SyntheticMap COARSE{"coarse", 46.5, 7.5, 12.0, 0.0, 1400, 1100};
inline const SyntheticMap FINE{"fine", 46.51, 7.51, 5.0, 30.0, 1200, 1000};

class TwoMapsTest : public PickModeTest {
 protected:
  // The picture and the definition of `map` in the store; returns the definition's path.
  std::u16string PutMap(const SyntheticMap& map) {
    const TestPicture p = PictureOf(map);
    const std::u16string picture = Put(map.name + ".bmp", EncodeBmp(p));
    MapDefinition d;
    d.calibration = map.WellShapedCalibration();
    WideCopy(d.bitmapPath, PATH_UNITS, picture);
    const std::u16string self = u"\\" + std::u16string(map.name.begin(), map.name.end()) + u".map";
    WideCopy(d.mapFilePath, PATH_UNITS, self);
    d.bitmapWidth = map.width;
    d.bitmapHeight = map.height;
    std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
    EncodeMapDefinition(d, bytes.data());
    return Put(map.name + ".map", bytes);
  }

  static TestPicture PictureOf(const SyntheticMap& map) {
    return MakePicture(map.width, map.height, 8, map.name == "fine" ? 200 : 256);
  }

  void LoadMap(const std::u16string& path) {
    TypeInPicker(path);
    hui.Command(CMD_LOAD_MAP);
    ASSERT_EQ(g.mapCalibrated.load(), 1);
    ASSERT_EQ(g.viewBusy.load(), 0);
  }

  void Tap(int x, int y) {
    hui.StylusDown(x, y);
    hui.StylusUp(x, y);
  }
};

}  // namespace vm::test
