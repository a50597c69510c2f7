// The user settings file "\SetupG.set": the 20 bytes of the UserSettings record.
#pragma once

#include "core/records.h"
#include "core/settings_file.h"

namespace vm {

// 1 when "\SetupG.set" was read. 0 when it could not be opened: voiceInterval, checkBestMap
// and unit become 0, playSpeed becomes PLAY_SPEED_WATCHABLE, writeEvery keeps its value.
int ReadUserSettings(UserSettings& settings);
// Replaces "\SetupG.set" with the record as a whole; 1, or 0 when it could not be written:
// the old file then stays as it was, and a record the user chose is told of and read back
// by ReadUserSettings until the program ends (WriteSettingsFile).
int WriteUserSettings(const UserSettings& settings, SettingsWrite who = SettingsWrite::Program);

// Pause in milliseconds after each playback step, by playSpeed ("0" stands for 1 ms).
inline constexpr int PLAY_SPEED_MS[3] = {1, 500, 1000};
// The play speed of a store without settings: a pause of 1 s, which a user can follow (at
// 1 ms a track is over before it is seen).
inline constexpr int PLAY_SPEED_WATCHABLE = 2;

}  // namespace vm
