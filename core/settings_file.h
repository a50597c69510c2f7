// The two settings files are nothing but their record: a row of little-endian int32 fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace vm {

// Reads the file over `bytes` (the record's current encoding): a short file replaces only the
// fields it holds whole. False when the file cannot be opened.
inline bool ReadSettingsFile(const WChar* path, uint8_t* bytes, size_t size) {
  File file;
  if (!file.Open(path, OpenMode::ReadExisting)) return false;
  uint8_t read[64];
  if (size > sizeof read) return false;
  size_t n = file.Read(read, size);
  for (size_t i = 0; i < n / 4 * 4; ++i) bytes[i] = read[i];
  return true;
}

// Replaces the file with the record's bytes as a whole (a crash or a full disk leaves the
// old record, never a torn one). False when it could not be written.
inline bool WriteSettingsFile(const WChar* path, const uint8_t* bytes, size_t size) {
  return ReplaceStoreFile(path, bytes, size);
}

}  // namespace vm
