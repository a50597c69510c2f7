#include "settings/user_settings.h"

#include "platform/files.h"

namespace vm {

int ReadUserSettings(UserSettings& settings) {
  File file;
  if (!file.Open(u"\\SetupG.set", OpenMode::ReadExisting)) {
    settings.voiceInterval = 0;
    settings.checkBestMap = 0;
    settings.unit = 0;
    return 0;
  }
  uint8_t bytes[USER_SETTINGS_SIZE];
  size_t n = file.Read(bytes, sizeof bytes);
  // A short file leaves the rest of the record unchanged.
  uint8_t merged[USER_SETTINGS_SIZE];
  EncodeUserSettings(settings, merged);
  for (size_t i = 0; i < n / 4 * 4; ++i) merged[i] = bytes[i];
  settings = DecodeUserSettings(merged);
  return 1;
}

int WriteUserSettings(const UserSettings& settings) {
  uint8_t bytes[USER_SETTINGS_SIZE];
  EncodeUserSettings(settings, bytes);
  File file;
  if (file.Open(u"\\SetupG.set", OpenMode::CreateAlways)) file.Write(bytes, sizeof bytes);
  return 1;
}

}  // namespace vm
