/*
 * Moves the user settings between the shared record and their file, with defaults when the file
 * cannot be read.
 */
#include "settings/user_settings.h"

#include "core/settings_file.h"

namespace vm {

int ReadUserSettings(UserSettings& settings) {
  uint8_t bytes[USER_SETTINGS_SIZE];
  // Starts from the current settings, so bytes the read leaves untouched decode to the values
  // already held.
  EncodeUserSettings(settings, bytes);
  if (!ReadSettingsFile(u"\\SetupG.set", bytes, sizeof bytes)) {
    // writeEvery is not among the fields reset here and keeps its value.
    settings.voiceInterval = 0;
    settings.checkBestMap = 0;
    settings.unit = 0;
    settings.playSpeed = PLAY_SPEED_WATCHABLE;
    return 0;
  }
  settings = DecodeUserSettings(bytes);
  return 1;
}

int WriteUserSettings(const UserSettings& settings, SettingsWrite who) {
  uint8_t bytes[USER_SETTINGS_SIZE];
  EncodeUserSettings(settings, bytes);
  return WriteSettingsFile(u"\\SetupG.set", bytes, sizeof bytes, who) ? 1 : 0;
}

}  // namespace vm
