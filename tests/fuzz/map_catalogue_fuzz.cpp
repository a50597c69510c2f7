// Fuzz target of the map catalogue reader: the bytes as "Maps.dat" in the store, counted, read
// entry by entry, listed in the "List  of Maps" dialog (whose "Delete" removes the last entry),
// and a new entry appended.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at every length of its
// first two entries and with every byte of them replaced by each of the values that steer the
// decoding (0 ends a path, '\\' and '.' are a path's own, 0xFF makes units that are no
// character). Run under AddressSanitizer and UndefinedBehaviorSanitizer, any read past an
// entry's units stops it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "maps/map_catalogue.h"
#include "resources/ids.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

constexpr size_t ENTRY = vm::MAP_ENTRY_SIZE;
constexpr size_t LISTED_AT_MOST = 64;  // entries the dialog and the reads go through

// The entry's bytes as they are read: the path ended inside the entry.
bool SameEntry(const vm::MapEntry& e, const uint8_t* record) {
  uint8_t again[ENTRY], expected[ENTRY];
  vm::EncodeMapEntry(e, again);
  std::memcpy(expected, record, ENTRY);
  vm::fuzz::EndFieldAsRead(expected, vm::MAP_ENTRY_UNITS);
  return std::memcmp(again, expected, ENTRY) == 0;
}

void OneInput(const uint8_t* data, size_t size) {
  vm::fuzz::Window w;
  vm::fuzz::Store().Put("Maps.dat", data, size);

  const size_t count = size / ENTRY;
  Check(vm::CountMapEntries() == static_cast<int>(count) &&
            vm::g.catalogueCount.load() == static_cast<int32_t>(count),
        "a count that is not size / 100");
  const size_t reads = count < LISTED_AT_MOST ? count : LISTED_AT_MOST;
  for (size_t i = 0; i < reads; ++i) {
    vm::MapEntry e;
    Check(vm::ReadMapEntry(static_cast<int>(i), e) == 1, "a whole entry that is not read");
    Check(vm::fuzz::Terminated(e.path, vm::MAP_ENTRY_UNITS), "a path past its entry");
    Check(SameEntry(e, data + i * ENTRY), "an entry that is not its bytes");
  }
  for (int beyond : {-1, static_cast<int>(count), static_cast<int>(count) + 1}) {
    vm::MapEntry e;
    e.path[0] = u'x';
    Check(vm::ReadMapEntry(beyond, e) == 0 && e.path[0] == 0, "an entry read where there is none");
  }

  std::vector<uint8_t> kept(data, data + count * ENTRY);
  if (count > 0 && count <= LISTED_AT_MOST) {
    bool listed = false;
    w.hui().QueueDialogScript(vm::DIALOG_LIST_OF_MAPS, [&](vm::HeadlessUi& h,
                                                           vm::DialogHandle d) {
      listed = h.ListItems(d, vm::IDC_MAPS_LIST).size() == count;
      h.ListSetSelection(d, vm::IDC_MAPS_LIST, static_cast<int>(count - 1));
      h.PressButton(d, vm::IDC_MAPS_DELETE);
      Check(h.ListItems(d, vm::IDC_MAPS_LIST).size() == count - 1, "a deletion still listed");
    });
    vm::ShowListOfMapsDialog();
    Check(listed, "a list that does not hold every entry");
    kept.resize((count - 1) * ENTRY);
    Check(vm::fuzz::Store().Get("Maps.dat") == kept &&
              (count > 1 || !vm::fuzz::Store().Exists("Maps.dat")),
          "a catalogue that is not the other entries");
  }

  // A new entry goes behind the whole ones (a part entry at the end is cut off), unless the
  // same path is listed already.
  Check(vm::AppendMapEntry(u"\\fuzz-new.map") == 1, "an entry not appended");
  const std::vector<uint8_t> after = vm::fuzz::Store().Get("Maps.dat");
  Check(after.size() % ENTRY == 0, "a catalogue with a part entry");
  Check(after.size() >= kept.size() && std::equal(kept.begin(), kept.end(), after.begin()),
        "entries changed by an append");
  Check(after.size() == kept.size() + ENTRY || after.size() == kept.size(),
        "more than one entry appended");
  vm::fuzz::Store().Remove("Maps.dat");
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("map_catalogue_fuzz",
                           vm::fuzz::ReplayMain(argc, argv, "map_catalogue_fuzz", {}, 2 * ENTRY + 1,
                                                2 * ENTRY, {0, '\\', '.', 0xFF}, OneInput))
