// The GPS settings file "\Gps.set": the 16 bytes of the GpsSettings record.
#pragma once

#include "core/records.h"

namespace vm {

// 1 when "\Gps.set" was read; 0 when it could not be opened, the record then holds the
// defaults (COM1, GRMN, 9600 bps, $GPRMC) and no file is created.
int ReadGpsSettings(GpsSettings& settings);
// Replaces "\Gps.set" with the record as a whole; 1, or 0 when it could not be written: the
// old file then stays as it was, "File write error !!!" is shown, and ReadGpsSettings gives
// this record until the program ends.
int WriteGpsSettings(const GpsSettings& settings);

// The speed table of the baudRate index.
inline constexpr int BAUD_RATES[8] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

}  // namespace vm
