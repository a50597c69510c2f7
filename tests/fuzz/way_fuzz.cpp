// Fuzz target of the planned-way file reader: the bytes as a .way file in the store, loaded
// with the "Load" command of the "Draw way" menu through the open picker onto a small
// calibrated map, drawn on it, and measured in every unit ("Info").
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at every length of its
// first vertices and with every byte of them replaced by each of the values that steer the
// decoding (0, 0x7F and 0x80 make infinities and NaNs of the floats, 0xFF the largest).
// Run under AddressSanitizer and UndefinedBehaviorSanitizer, any read or write outside a
// buffer, an overflow or a float converted to an integer it does not fit stops it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/state.h"
#include "maps/map_render.h"
#include "navdata/track_store.h"
#include "navdata/way_store.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

constexpr size_t VERTEX_BYTES = 8;

bool SameBits(float a, const uint8_t* b) {
  uint8_t encoded[4];
  vm::PutLeF32(encoded, a);
  return std::memcmp(encoded, b, 4) == 0;
}

void OneInput(const uint8_t* data, size_t size) {
  vm::fuzz::Window w;
  vm::fuzz::Store().Put("fuzz.way", data, size);
  vm::fuzz::ShowSmallMap();
  w.TypeInPicker(u"\\fuzz.way");
  const int32_t countBefore = vm::g.wayCount.load();
  vm::LoadWay();

  const size_t count = size / VERTEX_BYTES;
  bool possible = true;
  for (size_t i = 0; i < count && possible; ++i)
    possible = vm::IsPossiblePosition(vm::GetLeF32(data + i * VERTEX_BYTES),
                                      vm::GetLeF32(data + i * VERTEX_BYTES + 4));
  if (!possible) {
    // A vertex no map holds: the file is refused whole and the way stays.
    const std::vector<vm::MessageBoxRecord> boxes = w.hui().MessageBoxes();
    Check(boxes.size() == 1 && boxes[0].text == u"Not a way file" &&
              boxes[0].caption == u"Load error",
          "an impossible vertex taken without its box");
    Check(vm::g.wayCount.load() == countBefore, "a refused file changed the way");
    vm::FreeWay();
    return;
  }
  Check(w.hui().MessageBoxes().empty(), "a box for a way file that can be read");
  Check(vm::g.wayCount.load() == static_cast<int32_t>(count), "a count that is not size / 8");
  Check(vm::g.wayVertices.size() >= count, "fewer vertices than the count");
  for (size_t i = 0; i < count; ++i) {
    const vm::WayVertex& v = vm::g.wayVertices[i];
    Check(SameBits(v.latitude, data + i * VERTEX_BYTES) &&
              SameBits(v.longitude, data + i * VERTEX_BYTES + 4),
          "a vertex that is not its record");
    Check(vm::fuzz::PlacedOnMap(v.x, v.y, v.latitude, v.longitude),
          "a vertex not placed where the map puts its position");
  }

  vm::g.showWay.store(1);
  vm::RenderMapView();
  for (int32_t unit = 0; unit < 3; ++unit) {
    vm::g.userSettings.unit.store(unit);
    vm::WChar text[vm::WAY_INFO_UNITS];
    std::memset(text, 0xA5, sizeof text);
    vm::WayInfoText(text);
    Check(vm::fuzz::Terminated(text, vm::WAY_INFO_UNITS), "an info text past its buffer");
  }
  vm::FreeWay();
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("way_fuzz",
                           vm::fuzz::ReplayMain(argc, argv, "way_fuzz", {}, 4 * VERTEX_BYTES + 1,
                                                3 * VERTEX_BYTES, {0, 0x7F, 0x80, 0xFF}, OneInput))
