// How "Gps Calibrate" takes a reference point's position, chosen in the Setup dialog and kept
// in "\GpsAverage.set" (one little-endian int32): 0 the one fix the receiver gives at the tap,
// 1, 2, 3 the mean of its fixes over 10, 30 or 60 seconds. A missing or damaged file is 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/settings_file.h"

namespace vm {

inline constexpr int32_t AVERAGE_SECONDS[4] = {0, 10, 30, 60};

// Written by the Setup dialog's "OK" and at start-up, read by the calibration tap; both on
// the user-interface thread, atomic all the same.
extern std::atomic<int32_t> gpsAverageChoice;

// The seconds of the choice (0: one fix).
int32_t GpsAverageSeconds();

// Reads "\GpsAverage.set" into gpsAverageChoice: false, with 0, when it is missing, short or
// out of range.
bool ReadGpsAverageSetting();
bool WriteGpsAverageSetting(SettingsWrite who = SettingsWrite::UserChoice);

}  // namespace vm
