/*
 * Moves the GPS settings between the record and its file through a fixed-size encoded buffer.
 */
#include "gps/gps_settings.h"

#include "core/settings_file.h"

namespace vm {

int ReadGpsSettings(GpsSettings& settings) {
  uint8_t bytes[GPS_SETTINGS_SIZE];
  // Filled beforehand, so any byte the read leaves untouched decodes to the caller's current
  // value.
  EncodeGpsSettings(settings, bytes);
  if (!ReadSettingsFile(u"\\Gps.set", bytes, sizeof bytes)) {
    // The 3 is an index into BAUD_RATES, giving 9600.
    settings = GpsSettings{0, 0, 3, 0};
    return 0;
  }
  settings = DecodeGpsSettings(bytes);
  return 1;
}

int WriteGpsSettings(const GpsSettings& settings) {
  uint8_t bytes[GPS_SETTINGS_SIZE];
  EncodeGpsSettings(settings, bytes);
  return WriteSettingsFile(u"\\Gps.set", bytes, sizeof bytes, SettingsWrite::UserChoice) ? 1 : 0;
}

}  // namespace vm
