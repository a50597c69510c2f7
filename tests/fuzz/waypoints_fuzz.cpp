// Fuzz target of the waypoints file reader: the bytes as "\waypoints.dat" in the store, loaded
// onto a small calibrated map, drawn with their names, listed in the Waypoints dialog, and the
// first one deleted (which writes the file again from what was loaded).
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at every length of its
// first two records and with every byte of them replaced by each of the values that steer the
// decoding (0 ends a name, 0x7F and 0x80 make infinities and NaNs of the floats, 0xFF the
// largest values and units that are no character). Run under AddressSanitizer and
// UndefinedBehaviorSanitizer, any read past a name's field or any overflow stops it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/state.h"
#include "maps/map_render.h"
#include "navdata/waypoint_store.h"
#include "resources/ids.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

// The bytes of a record that survive a load and a save: the position and the name ended
// inside its field (the pixel is computed afresh).
bool SameRecord(const uint8_t* a, const uint8_t* b) {
  uint8_t expected[vm::WAYPOINT_SIZE];
  std::memcpy(expected, b, vm::WAYPOINT_SIZE);
  vm::fuzz::EndFieldAsRead(expected + 16, vm::WAYPOINT_NAME_UNITS);
  return std::memcmp(a + 8, expected + 8, 8 + 2 * vm::WAYPOINT_NAME_UNITS) == 0;
}

void OneInput(const uint8_t* data, size_t size) {
  vm::fuzz::Window w;
  vm::fuzz::Store().Put("waypoints.dat", data, size);
  vm::fuzz::ShowSmallMap();
  vm::LoadWaypoints();

  const size_t count = size / vm::WAYPOINT_SIZE;
  Check(w.hui().MessageBoxes().empty(), "a box for a waypoints file that can be read");
  Check(vm::g.waypointCount.load() == static_cast<int32_t>(count), "a count that is not size / 96");
  Check(vm::g.waypoints.size() >= count, "fewer records than the count");
  for (size_t i = 0; i < count; ++i) {
    const vm::Waypoint& p = vm::g.waypoints[i];
    Check(vm::fuzz::Terminated(p.name, vm::WAYPOINT_NAME_UNITS), "a name past its field");
    uint8_t again[vm::WAYPOINT_SIZE];
    vm::EncodeWaypoint(p, again);
    Check(SameRecord(again, data + i * vm::WAYPOINT_SIZE), "a waypoint that is not its record");
    Check(vm::fuzz::PlacedOnMap(p.x, p.y, p.latitude, p.longitude),
          "a waypoint not placed where the map puts its position");
  }

  vm::g.showWaypoints.store(1);
  vm::RenderMapView();
  if (count > 0 && count <= 200) {
    bool listed = false;
    w.hui().QueueDialogScript(vm::DIALOG_WAYPOINTS_LIST, [&](vm::HeadlessUi& h,
                                                             vm::DialogHandle d) {
      listed = h.ListItems(d, vm::IDC_WAYPOINTS_LIST).size() == count;
      h.ListSetSelection(d, vm::IDC_WAYPOINTS_LIST, static_cast<int>(count - 1));
      h.PressButton(d, vm::IDC_WAYPOINTS_SELECT);
    });
    vm::ShowWaypointsListDialog();
    Check(listed, "a list that does not hold every waypoint");
    Check(vm::g.selectedWaypoint.load() == static_cast<int32_t>(count - 1), "another choice");

    // The first one deleted: the file holds the others, in their order.
    vm::DeleteWaypoint(0);
    Check(w.hui().MessageBoxes().empty(), "a box for a deletion");
    Check(vm::g.waypointCount.load() == static_cast<int32_t>(count - 1), "not one fewer");
    const std::vector<uint8_t> kept = vm::fuzz::Store().Get("waypoints.dat");
    Check(kept.size() == (count - 1) * vm::WAYPOINT_SIZE, "a file that is not the others");
    for (size_t i = 1; i < count; ++i)
      Check(SameRecord(&kept[(i - 1) * vm::WAYPOINT_SIZE], data + i * vm::WAYPOINT_SIZE),
            "a kept waypoint that is not its record");
  }
  vm::FreeWaypoints();
  vm::fuzz::Store().Remove("waypoints.dat");
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("waypoints_fuzz",
                           vm::fuzz::ReplayMain(argc, argv, "waypoints_fuzz", {},
                                                2 * vm::WAYPOINT_SIZE + 1, 2 * vm::WAYPOINT_SIZE,
                                                {0, 0x7F, 0x80, 0xFF}, OneInput))
