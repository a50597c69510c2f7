// The stamp (size and last write) of a file or folder asked by its name, without opening it:
// one system call, cheap enough to ask of thousands of files whether they changed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace vm {

// The stamp of whatever the host path names (a file or a folder); size -1 when nothing is
// there or it cannot be asked.
FileStamp HostPathStamp(const std::string& hostPath);

// The wall-clock time now, nanoseconds since 1970: the clock file times are written with.
int64_t WallClockNs();

}  // namespace vm
