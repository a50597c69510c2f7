// Fuzz target of the user settings reader: the bytes as "\SetupG.set" in the store, read over
// the record in memory, looked up in the tables the worker and the playback use, and shown in
// the "Setup" dialog, whose "OK" writes the file again.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at every length and with
// every byte replaced by each of the values that steer the decoding (0, 1, 2, 5, 8, 0x80,
// 0xFF: the ends of the tables and beyond, negative and the int32 limits). Run under
// AddressSanitizer and UndefinedBehaviorSanitizer, any index outside a table stops it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "tracking/position_worker.h"
#include "resources/ids.h"
#include "settings/setup_dialog.h"
#include "settings/user_settings.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

constexpr size_t RECORD = vm::USER_SETTINGS_SIZE;

std::vector<uint8_t> Encoded(const vm::UserSettings& s) {
  std::vector<uint8_t> bytes(RECORD);
  vm::EncodeUserSettings(s, bytes.data());
  return bytes;
}

void OneInput(const uint8_t* data, size_t size) {
  vm::fuzz::Window w;
  vm::fuzz::Store().Put("SetupG.set", data, size);

  // The fields the file holds whole replace the record's; the others stay.
  const vm::UserSettings before{3, 1, 2, 4, 1};
  vm::UserSettings read = before;
  Check(vm::ReadUserSettings(read) == 1, "a settings file that is not read");
  std::vector<uint8_t> expected = Encoded(before);
  const size_t whole = (size < RECORD ? size : RECORD) / 4 * 4;
  std::memcpy(expected.data(), data, whole);
  Check(Encoded(read) == expected, "a record that is not the file's fields");

  Check(vm::WriteEveryCycles(read.writeEvery) > 0, "no cadence for a stored value");
  const int32_t ticks = vm::AnnouncementIntervalTicks(read.voiceInterval);
  Check(ticks > 0 || ticks == -1, "an interval that is neither a time nor never");

  // "OK" untouched: every field stays as the file had it, shown or not (a value a box cannot
  // show is kept, never replaced by the entry shown in its place or by none); the best-map
  // box stores 1 for anything but 0.
  vm::g.userSettings = before;
  w.hui().QueueDialogScript(vm::DIALOG_SETUP, [](vm::HeadlessUi& h, vm::DialogHandle d) {
    h.PressButton(d, vm::IDC_SETUP_OK);
  });
  Check(vm::ShowSetupDialog() == vm::IDOK, "the dialog not closed by OK");
  const std::vector<uint8_t> written = vm::fuzz::Store().Get("SetupG.set");
  Check(written.size() == RECORD, "a settings file that is not one record");
  const vm::UserSettings after = vm::DecodeUserSettings(written.data());
  const int32_t was[5] = {read.voiceInterval, read.checkBestMap != 0, read.unit,
                          read.writeEvery, read.playSpeed};
  const int32_t now[5] = {after.voiceInterval, after.checkBestMap, after.unit, after.writeEvery,
                          after.playSpeed};
  for (int k = 0; k < 5; ++k) Check(now[k] == was[k], "an untouched OK changed a setting");
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("user_settings_fuzz",
                           vm::fuzz::ReplayMain(argc, argv, "user_settings_fuzz", {}, 4 * RECORD,
                                                2 * RECORD, {0, 1, 2, 5, 8, 0x80, 0xFF}, OneInput))
