/*
 * Keeps the averaging choice in a shared atomic and in a four-byte file, and turns it into seconds
 * by table lookup, with anything outside 0 to 3 counted as 0.
 */
#include "settings/average_settings.h"

#include "core/bytes.h"

namespace vm {

std::atomic<int32_t> gpsAverageChoice{0};

namespace {
constexpr const WChar* GPS_AVERAGE_FILE = u"\\GpsAverage.set";
}  // namespace

int32_t GpsAverageSeconds() {
  const int32_t choice = gpsAverageChoice.load();
  return choice >= 0 && choice < 4 ? AVERAGE_SECONDS[choice] : 0;
}

bool ReadGpsAverageSetting() {
  uint8_t bytes[4] = {0xff, 0xff, 0xff, 0xff};
  // A failed read becomes -1, so it takes the same path as an out-of-range value.
  const int32_t choice =
      ReadSettingsFile(GPS_AVERAGE_FILE, bytes, sizeof bytes) ? GetLeS32(bytes) : -1;
  const bool valid = choice >= 0 && choice < 4;
  gpsAverageChoice.store(valid ? choice : 0);
  return valid;
}

bool WriteGpsAverageSetting(SettingsWrite who) {
  uint8_t bytes[4];
  PutLeU32(bytes, static_cast<uint32_t>(gpsAverageChoice.load()));
  return WriteSettingsFile(GPS_AVERAGE_FILE, bytes, sizeof bytes, who);
}

}  // namespace vm
