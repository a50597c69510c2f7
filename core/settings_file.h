// The two settings files are nothing but their record: a row of little-endian int32 fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wide.h"

namespace vm {

// Reads the file over `bytes` (the record's current encoding): a short file replaces only the
// fields it holds whole. A record the user chose that could not be written is read as it was
// chosen, whole, instead of the file, until the program ends or a later write succeeds. False
// when the file cannot be opened (and no such record is held).
bool ReadSettingsFile(const WChar* path, uint8_t* bytes, size_t size);

// Who a write is for. A failed write of a record the user chose in a dialog shows
// "File write error !!!" titled "Full Disk" and keeps the record in effect for the program
// (ReadSettingsFile gives it back); a record the program writes by itself (the defaults of a
// first start) fails quietly.
enum class SettingsWrite { Program, UserChoice };

// Replaces the file with the record's bytes as a whole (a crash or a full disk leaves the
// old record, never a torn one). False when it could not be written.
bool WriteSettingsFile(const WChar* path, const uint8_t* bytes, size_t size, SettingsWrite who);

// Drops the records held in place of their files, as the end of the program does; part of
// ResetSharedState.
void ForgetHeldSettings();

}  // namespace vm
