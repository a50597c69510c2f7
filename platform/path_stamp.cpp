/*
 * Turns a path's last write and the current time into single nanosecond counts, so the two compare
 * directly.
 */
#include "platform/path_stamp.h"

#include <sys/stat.h>

#include <ctime>

namespace vm {

FileStamp HostPathStamp(const std::string& hostPath) {
  struct stat st;
  if (hostPath.empty() || ::stat(hostPath.c_str(), &st) != 0) return {};
  return {static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

int64_t WallClockNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Seconds are widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace vm
