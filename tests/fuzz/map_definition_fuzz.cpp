// Fuzz target of the map definition reader: the bytes as a .map file in the store, read over
// a definition already in memory, then opened as the map ("Load MAP"): the picture it names
// shown, and a track, a planned way, waypoints and a target placed on it with its reference
// points and drawn.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at every length of its
// calibration and at every 97th beyond, and with every byte of the calibration
// replaced by each of the values that steer the decoding (0, 1, 0x7F,
// 0x80, 0xFF: coincident points, infinities and NaNs, the int32 limits). Run under
// AddressSanitizer and UndefinedBehaviorSanitizer, any read past a path's buffer, an overflow
// or a float converted to an integer it does not fit stops it.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "geo/calibration.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_render.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

// The definition in memory before the read: every field something the file must replace.
vm::MapDefinition Previous() {
  vm::MapDefinition d;
  d.calibration = vm::fuzz::NorthUp();
  vm::WideCopy(d.mapFilePath, vm::PATH_UNITS, u"\\old.map");
  vm::WideCopy(d.bitmapPath, vm::PATH_UNITS, vm::fuzz::MAP_PICTURE_PATH);
  d.bitmapWidth = 64;
  d.bitmapHeight = 48;
  return d;
}

// Some of everything the map shows, around the small map's corner at 50 N, 14 E.
void PlaceNavigationData() {
  using vm::g;
  const float lat[3] = {49.99f, 49.985f, 49.98f}, lon[3] = {14.01f, 14.03f, 14.05f};
  g.trackPoints.assign(3, vm::TrackPoint{});
  g.trackPixels.assign(3, vm::PixelPoint{});
  g.wayVertices.assign(5, vm::WayVertex{});
  g.waypoints.assign(4, vm::Waypoint{});
  for (int i = 0; i < 3; ++i) {
    g.trackPoints[i].latitude = g.wayVertices[i].latitude = lat[i];
    g.trackPoints[i].longitude = g.wayVertices[i].longitude = lon[i];
    if (i < 2) {
      g.waypoints[i].latitude = lat[i];
      g.waypoints[i].longitude = lon[2 - i];
      vm::WideCopy(g.waypoints[i].name, vm::WAYPOINT_NAME_UNITS, i ? u"Mill" : u"Bridge");
    }
  }
  g.trackCount.store(3);
  g.wayCount.store(3);
  g.waypointCount.store(2);
  g.showTrack.store(1);
  g.showWay.store(1);
  g.showWaypoints.store(1);
  g.targetSet.store(1);
  g.targetLatitude.store(49.99f);
  g.targetLongitude.store(14.02f);
}

void OneInput(const uint8_t* data, size_t size) {
  vm::fuzz::Window w;
  vm::fuzz::Store().Put("fuzz.map", data, size);

  // The read alone: the file's bytes over the record's, the paths cut inside their buffers.
  const vm::MapDefinition before = Previous();
  vm::MapDefinition read = before;
  Check(vm::ReadMapDefinition(u"\\fuzz.map", read) == 1, "a definition file that is not read");
  uint8_t expected[vm::MAP_DEFINITION_SIZE], got[vm::MAP_DEFINITION_SIZE];
  vm::EncodeMapDefinition(before, expected);
  std::memcpy(expected, data, size < sizeof expected ? size : sizeof expected);
  for (size_t field : {48, 248}) vm::fuzz::EndFieldAsRead(expected + field, vm::PATH_UNITS);
  vm::EncodeMapDefinition(read, got);
  Check(std::memcmp(expected, got, sizeof got) == 0, "a record that is not the file's bytes");
  Check(vm::fuzz::Terminated(read.mapFilePath, vm::PATH_UNITS) &&
            vm::fuzz::Terminated(read.bitmapPath, vm::PATH_UNITS),
        "a path past its buffer");
  vm::CalibrationScale(read.calibration);

  // The whole open, over a map already shown.
  vm::fuzz::ShowSmallMap();
  vm::g.mapDefinition = before;
  vm::g.currentMapFilePath[0] = 0;
  PlaceNavigationData();
  vm::WideCopy(vm::g.currentBitmapPath, vm::PATH_UNITS, u"\\fuzz.map");
  vm::OpenMapDefinition(vm::MapRequest::User);
  Check(vm::fuzz::Terminated(vm::g.currentBitmapPath, vm::PATH_UNITS) &&
            vm::fuzz::Terminated(vm::g.currentMapFilePath, vm::PATH_UNITS),
        "a current path past its buffer");
  if (vm::g.currentMapFilePath[0] == 0) {
    // Nothing opened (no picture named, or one that does not open): the map shown stays.
    Check(vm::g.mapLoaded.load() == 1, "a definition that did not open closed the map");
    Check(std::memcmp(&vm::g.mapDefinition.calibration, &before.calibration,
                      sizeof before.calibration) == 0,
          "a definition that did not open changed the map shown");
  } else {
    Check(read.bitmapPath[0] != 0, "a definition without a picture was opened");
    Check(vm::g.mapLoaded.load() == 1, "a map opened but not shown");
    Check(vm::g.mapCalibrated.load() == 1, "a map opened uncalibrated");
    Check(vm::WideLength(vm::g.currentMapFilePath, vm::PATH_UNITS) == 9 &&
              std::memcmp(vm::g.currentMapFilePath, u"\\fuzz.map", 9 * 2) == 0,
          "a map file path that is not the one opened");
    auto text = [](const vm::WChar* t) {
      return std::u16string_view(t, vm::WideLength(t, vm::PATH_UNITS));
    };
    Check(text(vm::g.currentBitmapPath) == text(read.bitmapPath),
          "a picture path that is not the definition's");
    for (size_t i = 0; i < 3; ++i)
      Check(vm::fuzz::PlacedOnMap(vm::g.trackPixels[i].x, vm::g.trackPixels[i].y,
                                  vm::g.trackPoints[i].latitude, vm::g.trackPoints[i].longitude),
            "a track point not placed with the new calibration");
    Check(std::memcmp(&vm::g.mapDefinition.calibration, &read.calibration,
                      sizeof read.calibration) == 0,
          "a map shown with another calibration");
    vm::RenderMapView();
  }
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("map_definition_fuzz",
                           vm::fuzz::ReplayMain(argc, argv, "map_definition_fuzz", {},
                                                vm::MAP_CALIBRATION_SIZE + 8,
                                                vm::MAP_CALIBRATION_SIZE, {0, 1, 0x7F, 0x80, 0xFF},
                                                OneInput))
