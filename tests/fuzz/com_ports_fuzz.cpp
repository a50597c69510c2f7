// Fuzz target of the serial port list reader: the bytes as "\ComPorts.txt" in the store, and
// the device path of every port name, COM0: to COM9:, read from it.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at every length of its
// first lines and with every byte of them replaced by each of the characters that steer the
// reading (line feed, carriage return, space, tab, 0, 0xFF). Run under AddressSanitizer and
// UndefinedBehaviorSanitizer, any read outside the text stops it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gps/com_ports.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

// What the file's first 8192 bytes say about port `index` (0-based): its line without the
// blanks around it, empty when there is no such line.
std::string Expected(const uint8_t* data, size_t size, int index) {
  std::string_view text(reinterpret_cast<const char*>(data), size < 8192 ? size : 8192);
  for (int i = 0; i < index; ++i) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  text = text.substr(0, text.find('\n'));
  const char* blanks = " \t\r\f\v";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

void OneInput(const uint8_t* data, size_t size) {
  vm::fuzz::Store().Put("ComPorts.txt", data, size);
  Check(vm::ComPortDevice(0).empty() && vm::ComPortDevice(vm::COM_PORT_COUNT + 1).empty(),
        "a device for a port that does not exist");
  for (int n = 1; n <= vm::COM_PORT_COUNT; ++n) {
    const std::string device = vm::ComPortDevice(n);
    std::string expected = Expected(data, size, n - 1);
    if (expected.empty()) expected = vm::DEFAULT_COM_DEVICES[n - 1];
    Check(device == expected, "a device path that is not the port's line");
    Check(device.find('\n') == std::string::npos, "a device path across lines");
  }
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("com_ports_fuzz",
                           vm::fuzz::ReplayMain(argc, argv, "com_ports_fuzz", {}, 64, 64,
                                                {'\n', '\r', ' ', '\t', 0, 0xFF}, OneInput))
