/*
 * Loads and stores four alarm choices as a 16-byte record and turns the two stored list positions
 * into metres. Reading checks all four values before any reaches the shared record, so a bad file
 * gives defaults, not a mixture. The fields are atomic one by one, so a reader on another thread
 * may see some new and some old values during an update.
 */
#include "settings/alarm_settings.h"

#include <algorithm>
#include <iterator>

#include "core/bytes.h"

namespace vm {

AlarmSettings alarmSettings;

namespace {

constexpr const WChar* ALARM_SETTINGS_FILE = u"\\Alarms.set";

template <size_t N>
int32_t Pick(const int32_t (&table)[N], int32_t index) {
  // The index is held within the table: with four entries, -1 gives entry 0 and 7 gives entry 3,
  // so OffWayDistanceMetres would answer 50 and 500.
  return table[std::clamp(index, int32_t{0}, static_cast<int32_t>(N) - 1)];
}

void SetDefaults(AlarmSettings& settings) {
  settings.offWay.store(0);
  settings.offWayDistance.store(0);
  settings.arrival.store(0);
  settings.arrivalRadius.store(0);
}

}  // namespace

int32_t OffWayDistanceMetres(const AlarmSettings& settings) {
  return Pick(OFF_WAY_DISTANCES_M, settings.offWayDistance.load());
}

int32_t ArrivalRadiusMetres(const AlarmSettings& settings) {
  return Pick(ARRIVAL_RADII_M, settings.arrivalRadius.load());
}

bool ReadAlarmSettings(AlarmSettings& settings) {
  // Filled with a value no field may hold, so that a short file shows as damaged.
  uint8_t bytes[ALARM_SETTINGS_SIZE];
  // Four such bytes decode to -1, which both range checks below refuse.
  std::fill(std::begin(bytes), std::end(bytes), uint8_t{0xff});
  if (!ReadSettingsFile(ALARM_SETTINGS_FILE, bytes, sizeof bytes)) {
    SetDefaults(settings);
    return false;
  }
  const int32_t offWay = GetLeS32(bytes);
  const int32_t offWayDistance = GetLeS32(bytes + 4);
  const int32_t arrival = GetLeS32(bytes + 8);
  const int32_t arrivalRadius = GetLeS32(bytes + 12);
  const auto flag = [](int32_t v) { return v == 0 || v == 1; };
  const auto index = [](int32_t v) { return v >= 0 && v < 4; };
  // One bad field rejects the whole record: 1, 4, 0, 0 fails because 4 is past the last distance.
  if (!flag(offWay) || !index(offWayDistance) || !flag(arrival) || !index(arrivalRadius)) {
    SetDefaults(settings);
    return false;
  }
  settings.offWay.store(offWay);
  settings.offWayDistance.store(offWayDistance);
  settings.arrival.store(arrival);
  settings.arrivalRadius.store(arrivalRadius);
  return true;
}

bool WriteAlarmSettings(const AlarmSettings& settings, SettingsWrite who) {
  uint8_t bytes[ALARM_SETTINGS_SIZE];
  PutLeU32(bytes, static_cast<uint32_t>(settings.offWay.load()));
  PutLeU32(bytes + 4, static_cast<uint32_t>(settings.offWayDistance.load()));
  PutLeU32(bytes + 8, static_cast<uint32_t>(settings.arrival.load()));
  PutLeU32(bytes + 12, static_cast<uint32_t>(settings.arrivalRadius.load()));
  return WriteSettingsFile(ALARM_SETTINGS_FILE, bytes, sizeof bytes, who);
}

}  // namespace vm
