// A pseudo-terminal that nobody writes to: a serial device that opens and stays silent.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace vm::test {

class SilentLine {
 public:
  SilentLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
        ptsname_r(master_, name, sizeof name) == 0)
      path_ = name;
  }
  ~SilentLine() {
    if (master_ >= 0) close(master_);
  }
  SilentLine(const SilentLine&) = delete;
  SilentLine& operator=(const SilentLine&) = delete;
  // The slave's path; empty when no pseudo-terminal could be made.
  const std::string& Path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

}  // namespace vm::test
