// Fuzz target of the GPS settings reader: the bytes as "\Gps.set" in the store, read over the
// record in memory, turned into the port's device name and path, and shown in the "GPS Setup"
// dialog, whose "&Ok" writes the file again.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at every length and with
// every byte replaced by each of the values that steer the decoding (0, 1, 7, 8, 0x80, 0xFF:
// the ends of the tables and beyond, negative and the int32 limits). Run under
// AddressSanitizer and UndefinedBehaviorSanitizer, any index outside a table stops it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "gps/com_ports.h"
#include "gps/gps_settings.h"
#include "gps/gps_setup_dialog.h"
#include "resources/ids.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

constexpr size_t RECORD = vm::GPS_SETTINGS_SIZE;

std::vector<uint8_t> Encoded(const vm::GpsSettings& s) {
  std::vector<uint8_t> bytes(RECORD);
  vm::EncodeGpsSettings(s, bytes.data());
  return bytes;
}

void OneInput(const uint8_t* data, size_t size) {
  vm::fuzz::Window w;
  vm::fuzz::Store().Put("Gps.set", data, size);

  // The fields the file holds whole replace the record's; the others stay.
  const vm::GpsSettings before{5, 2, 6, 1};
  vm::GpsSettings read = before;
  Check(vm::ReadGpsSettings(read) == 1, "a settings file that is not read");
  std::vector<uint8_t> expected = Encoded(before);
  const size_t whole = (size < RECORD ? size : RECORD) / 4 * 4;
  std::memcpy(expected.data(), data, whole);
  Check(Encoded(read) == expected, "a record that is not the file's fields");

  const std::u16string name = vm::ComPortName(read.port);
  Check(name.size() >= 5 && name.compare(0, 3, u"COM") == 0 && name.back() == u':',
        "a port name that is no COMn:");
  const int number = static_cast<int16_t>(read.port) + 1;
  const std::string device = vm::ComPortDevice(number);
  Check(device.empty() == (number < 1 || number > vm::COM_PORT_COUNT),
        "a device for a port that does not exist, or none for one that does");

  // "&Ok" untouched: every field as it was read, a value the boxes do not offer included.
  vm::g.gpsSettings = before;
  w.hui().QueueDialogScript(vm::DIALOG_GPS_SETUP, [](vm::HeadlessUi& h, vm::DialogHandle d) {
    h.PressButton(d, vm::IDC_GPS_OK);
  });
  Check(vm::ShowGpsSetupDialog() == vm::IDOK, "the dialog not closed by Ok");
  Check(vm::fuzz::Store().Get("Gps.set") == Encoded(read), "Ok changed what nobody touched");
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("gps_settings_fuzz",
                           vm::fuzz::ReplayMain(argc, argv, "gps_settings_fuzz", {}, 4 * RECORD,
                                                2 * RECORD, {0, 1, 7, 8, 0x80, 0xFF}, OneInput))
