/*
 * Turns a port number into the text that names its receiver, and that text into a device path or a
 * network address. ComPortDevice takes one line of the port file, or the built-in default when
 * that line is missing or blank, and ParseReceiverAddress then sorts such a line by its scheme and
 * splits it into host and service. Nothing is cached: each lookup opens and reads the file again,
 * so an edit takes effect at the next one.
 */
#include "gps/com_ports.h"

#include <cctype>
#include <string_view>

#include "platform/files.h"

namespace vm {

namespace {

// Larger than any sensible list of eight paths; a bigger file is read up to here.
constexpr size_t MAX_COM_PORTS_FILE_BYTES = 8192;

std::string_view Trimmed(std::string_view line) {
  // The carriage return is in the set because lines are split at '\n' alone, so a file with CRLF
  // line ends would otherwise leave one on its paths.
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

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Only `text` is lowered, so `prefix` must be given in lower case.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool IsPortNumber(std::string_view text) {
  // Five digits at most keep `value` at 99999 or below, so it cannot overflow before the range
  // test.
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

bool ParseReceiverAddress(const std::string& line, ReceiverAddress& address,
                          std::string& failure) {
  address = ReceiverAddress{};
  std::string_view rest(line);
  const char* defaultPort = nullptr;
  if (StartsWithNoCase(rest, "tcp://")) {
    address.kind = ReceiverKind::NmeaOverTcp;
    defaultPort = DEFAULT_NMEA_TCP_PORT;
    rest.remove_prefix(6);
  } else if (StartsWithNoCase(rest, "gpsd://")) {
    address.kind = ReceiverKind::Gpsd;
    defaultPort = DEFAULT_GPSD_PORT;
    rest.remove_prefix(7);
  } else {
    address.device = line;
    return true;
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

  std::string_view host = rest;
  std::string_view port;
  // Brackets are looked at first because an IPv6 address has colons of its own: "[::1]:2948" gives
  // host "::1" and port "2948".
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      failure = "no closing bracket after the IPv6 address";
      return false;
    }
    host = rest.substr(1, close - 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        failure = "unexpected \"" + std::string(after) + "\" after the address";
        return false;
      }
      port = after.substr(1);
      if (port.empty()) port = "-";  // a colon with nothing behind it
    }
  } else if (const size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (port.empty()) port = "-";
  }
  if (host.find_first_of(" \t/") != std::string_view::npos) {
    failure = "not a host name: \"" + std::string(host) + "\"";
    return false;
  }
  if (!port.empty() && !IsPortNumber(port)) {
    failure = "not a port number: \"" + std::string(port == "-" ? "" : port) + "\"";
    return false;
  }
  address.host = host.empty() ? DEFAULT_RECEIVER_HOST : std::string(host);
  address.service = port.empty() ? defaultPort : std::string(port);
  return true;
}

std::u16string ComPortName(int32_t port) {
  int number = static_cast<int16_t>(port) + 1;
  return u"COM" + Utf8ToWide(std::to_string(number)) + u":";
}

std::string ComPortDevice(int comNumber) {
  // The range test must come first, as the number less one indexes DEFAULT_COM_DEVICES.
  if (comNumber < 1 || comNumber > COM_PORT_COUNT) return {};
  std::string path = ComPortsFileLine(comNumber - 1);
  return path.empty() ? DEFAULT_COM_DEVICES[comNumber - 1] : path;
}

}  // namespace vm
