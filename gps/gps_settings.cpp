#include "gps/gps_settings.h"

#include "platform/files.h"

namespace vm {

int ReadGpsSettings(GpsSettings& settings) {
  File file;
  if (!file.Open(u"\\Gps.set", OpenMode::ReadExisting)) {
    settings = GpsSettings{0, 0, 3, 0};
    return 0;
  }
  uint8_t bytes[GPS_SETTINGS_SIZE];
  size_t n = file.Read(bytes, sizeof bytes);
  // A short file replaces only the fields it holds whole.
  uint8_t merged[GPS_SETTINGS_SIZE];
  EncodeGpsSettings(settings, merged);
  for (size_t i = 0; i < n / 4 * 4; ++i) merged[i] = bytes[i];
  settings = DecodeGpsSettings(merged);
  return 1;
}

int WriteGpsSettings(const GpsSettings& settings) {
  uint8_t bytes[GPS_SETTINGS_SIZE];
  EncodeGpsSettings(settings, bytes);
  File file;
  if (file.Open(u"\\Gps.set", OpenMode::CreateAlways)) file.Write(bytes, sizeof bytes);
  return 1;
}

}  // namespace vm
