// Fuzz target of the track file reader: the bytes as a .trk file in the store, loaded with the
// "Load" command through the open picker (the path typed into the "Load File" dialog) onto a
// small calibrated map and drawn on it; then every point's line of the Track dialog, and the dialog itself
// with its last point shown in the middle of the map.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at every length of its
// first records and with every byte of them replaced by each of the values that steer the
// decoding (0, 0x7F and 0x80 make infinities and NaNs of the floats, 0xFF the largest dates).
// Run under AddressSanitizer and UndefinedBehaviorSanitizer, any read or write outside a
// buffer, an overflow or a float converted to an integer it does not fit stops it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "maps/map_render.h"
#include "navdata/track_store.h"
#include "navdata/track_view.h"
#include "resources/ids.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

void OneInput(const uint8_t* data, size_t size) {
  vm::fuzz::Window w;
  vm::fuzz::Store().Put("fuzz.trk", data, size);
  vm::fuzz::ShowSmallMap();
  w.TypeInPicker(u"\\fuzz.trk");
  const int32_t countBefore = vm::g.trackCount.load();
  vm::LoadTrack();

  const size_t count = size / vm::TRACK_POINT_SIZE;
  bool possible = true;
  for (size_t i = 0; i < count && possible; ++i)
    possible = vm::IsPossibleTrackPoint(vm::DecodeTrackPoint(data + i * vm::TRACK_POINT_SIZE));
  if (!possible) {
    // A record no receiver gives: the file is refused whole and the track stays.
    const std::vector<vm::MessageBoxRecord> boxes = w.hui().MessageBoxes();
    Check(boxes.size() == 1 && boxes[0].text == u"Not a track file" &&
              boxes[0].caption == u"Load error",
          "an impossible record taken without its box");
    Check(vm::g.trackCount.load() == countBefore, "a refused file changed the track");
    vm::FreeTrack();
    return;
  }
  Check(w.hui().MessageBoxes().empty(), "a box for a track file that can be read");
  Check(vm::g.trackCount.load() == static_cast<int32_t>(count), "a count that is not size / 20");
  Check(vm::g.trackPoints.size() >= count && vm::g.trackPixels.size() >= count,
        "fewer entries than the count");
  for (size_t i = 0; i < count; ++i) {
    uint8_t again[vm::TRACK_POINT_SIZE];
    vm::EncodeTrackPoint(vm::g.trackPoints[i], again);
    const uint8_t* record = data + i * vm::TRACK_POINT_SIZE;
    // Byte 15 is the record's padding.
    Check(std::memcmp(again, record, 15) == 0 && std::memcmp(again + 16, record + 16, 4) == 0,
          "a point that is not its record");
    Check(vm::fuzz::PlacedOnMap(vm::g.trackPixels[i].x, vm::g.trackPixels[i].y,
                                vm::g.trackPoints[i].latitude, vm::g.trackPoints[i].longitude),
          "a point not placed where the map puts its position");
  }

  // Drawn over the map, then the Track dialog's lines in every unit.
  vm::g.showTrack.store(1);
  vm::RenderMapView();

  const size_t lines = count < 64 ? count : 64;
  for (size_t i = 0; i < lines; ++i) {
    const vm::TrackPoint p = vm::g.trackPoints[i];
    for (int32_t unit = 0; unit < 3; ++unit) {
      vm::g.userSettings.unit.store(unit);
      vm::WChar line[vm::TRACK_LINE_UNITS];
      std::memset(line, 0xA5, sizeof line);
      vm::FormatTrackLine(line, p, i % 2 ? p.speed : p.latitude);
      Check(vm::fuzz::Terminated(line, vm::TRACK_LINE_UNITS), "a line past its buffer");
    }
  }
  vm::g.userSettings.unit.store(static_cast<int32_t>(size % 3));

  // The dialog lists every point; "&Show" centres the map on the last one.
  if (count > 0 && count <= 400) {
    bool listed = false;
    w.hui().QueueDialogScript(vm::DIALOG_TRACK, [&](vm::HeadlessUi& h, vm::DialogHandle d) {
      listed = h.ListItems(d, vm::IDC_TRACK_LIST).size() == count;
      h.ListSetSelection(d, vm::IDC_TRACK_LIST, static_cast<int>(count - 1));
      h.PressButton(d, vm::IDC_TRACK_SHOW);
    });
    vm::ShowTrackDialog();
    Check(listed, "a list that does not hold every point");
    Check(vm::g.highlightedTrackPoint.load() == static_cast<int32_t>(count - 1),
          "another point shown");
    Check(vm::fuzz::ScrollInsidePicture(), "a view outside the picture");
  }
  vm::FreeTrack();
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("track_fuzz", vm::fuzz::ReplayMain(argc, argv, "track_fuzz", {},
                                                              3 * vm::TRACK_POINT_SIZE + 1,
                                                              2 * vm::TRACK_POINT_SIZE,
                                                              {0, 0x7F, 0x80, 0xFF}, OneInput))
