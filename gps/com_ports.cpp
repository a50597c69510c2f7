#include "gps/com_ports.h"

#include <string_view>

#include "platform/files.h"

namespace vm {

namespace {

// Larger than any sensible list of eight paths; a bigger file is read up to here.
constexpr size_t MAX_COM_PORTS_FILE_BYTES = 8192;

std::string_view Trimmed(std::string_view line) {
  const char* space = " \t\r\f\v";
  size_t first = line.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  size_t last = line.find_last_not_of(space);
  return line.substr(first, last - first + 1);
}

// Line `index` (0-based) of the file, trimmed; empty when the file or the line is missing.
std::string ComPortsFileLine(int index) {
  File file;
  if (!file.Open(COM_PORTS_FILE, OpenMode::ReadExisting)) return {};
  std::string text(MAX_COM_PORTS_FILE_BYTES, '\0');
  text.resize(file.Read(text.data(), text.size()));
  std::string_view rest(text);
  for (int i = 0; i < index; ++i) {
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) return {};
    rest.remove_prefix(end + 1);
  }
  return std::string(Trimmed(rest.substr(0, rest.find('\n'))));
}

}  // namespace

std::u16string ComPortName(int32_t port) {
  int number = static_cast<int16_t>(port) + 1;
  return u"COM" + Utf8ToWide(std::to_string(number)) + u":";
}

std::string ComPortDevice(int comNumber) {
  if (comNumber < 1 || comNumber > COM_PORT_COUNT) return {};
  std::string path = ComPortsFileLine(comNumber - 1);
  return path.empty() ? DEFAULT_COM_DEVICES[comNumber - 1] : path;
}

}  // namespace vm
