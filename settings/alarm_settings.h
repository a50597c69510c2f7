// The alarm settings of the Setup dialog, kept in a file of their own, "\Alarms.set", so that
// "\SetupG.set" keeps its 20 bytes: four little-endian int32, in this order
//   offWay          0 or 1: "Off-way alarm"
//   offWayDistance  0-3: the distance from the way, 50, 100, 200 or 500 m
//   arrival         0 or 1: "Arrival alarm"
//   arrivalRadius   0-3: the radius around the target, 20, 50, 100 or 200 m
// A missing, short or damaged file leaves both alarms off at their first distances.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/settings_file.h"

namespace vm {

inline constexpr int32_t OFF_WAY_DISTANCES_M[4] = {50, 100, 200, 500};
inline constexpr int32_t ARRIVAL_RADII_M[4] = {20, 50, 100, 200};
inline constexpr size_t ALARM_SETTINGS_SIZE = 16;

// Written by the Setup dialog's "OK" and at start-up on the user-interface thread, read by the
// position worker on every cycle: each field atomic on its own.
struct AlarmSettings {
  std::atomic<int32_t> offWay{0};
  std::atomic<int32_t> offWayDistance{0};
  std::atomic<int32_t> arrival{0};
  std::atomic<int32_t> arrivalRadius{0};
};
extern AlarmSettings alarmSettings;

// The settings' distances in metres, an index out of range (a damaged file) taken as the
// nearest valid one.
int32_t OffWayDistanceMetres(const AlarmSettings& settings);
int32_t ArrivalRadiusMetres(const AlarmSettings& settings);

// Reads "\Alarms.set" into the record: true when it was read whole and every field is within
// its range; otherwise false with both alarms off at their first distances.
bool ReadAlarmSettings(AlarmSettings& settings);
// Replaces "\Alarms.set" with the record as a whole; false when it could not be written.
bool WriteAlarmSettings(const AlarmSettings& settings,
                        SettingsWrite who = SettingsWrite::UserChoice);

}  // namespace vm
