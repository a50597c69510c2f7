#include "core/settings_file.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/dialog_helpers.h"
#include "platform/files.h"

namespace vm {

namespace {

// The records the user chose that the disk refused, by file: written by the dialogs' "&Ok"
// on the user-interface thread, read by whoever reads the settings (the dialogs, "Connect");
// under the lock.
struct HeldRecords {
  std::mutex mutex;
  std::map<std::u16string, std::vector<uint8_t>> byPath;
};
HeldRecords& Held() {
  static HeldRecords held;
  return held;
}

}  // namespace

bool ReadSettingsFile(const WChar* path, uint8_t* bytes, size_t size) {
  {
    HeldRecords& held = Held();
    std::lock_guard lock(held.mutex);
    auto it = held.byPath.find(path);
    if (it != held.byPath.end() && it->second.size() == size) {
      for (size_t i = 0; i < size; ++i) bytes[i] = it->second[i];
      return true;
    }
  }
  File file;
  if (!file.Open(path, OpenMode::ReadExisting)) return false;
  uint8_t read[64];
  if (size > sizeof read) return false;
  size_t n = file.Read(read, size);
  for (size_t i = 0; i < n / 4 * 4; ++i) bytes[i] = read[i];
  return true;
}

bool WriteSettingsFile(const WChar* path, const uint8_t* bytes, size_t size, SettingsWrite who) {
  const bool written = ReplaceStoreFile(path, bytes, size);
  HeldRecords& held = Held();
  {
    std::lock_guard lock(held.mutex);
    if (written) {
      held.byPath.erase(path);
    } else if (who == SettingsWrite::UserChoice) {
      held.byPath[path] = std::vector<uint8_t>(bytes, bytes + size);
    }
  }
  if (!written && who == SettingsWrite::UserChoice) ShowFileWriteError();
  return written;
}

void ForgetHeldSettings() {
  HeldRecords& held = Held();
  std::lock_guard lock(held.mutex);
  held.byPath.clear();
}

}  // namespace vm
