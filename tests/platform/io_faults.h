// Disk faults injected into the running test program, the way SQLite's I/O-error tests do it:
// reads of one file that fail with EIO after its first bytes (a bad sector), writes into a
// folder that fail with ENOSPC (a full disk), and opens of one file that fail with an error
// of the test's choice (EACCES: no permission). Tests often run as root, for whom a read-only
// folder is no obstacle, so the faults come from the program's own read and write calls: this
// header defines them, for the one source file of a test program that includes it, and passes
// every call through untouched while no fault is armed.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace vm::test {

struct IoFaults {
  std::mutex mutex;
  std::atomic<bool> armed{false};
  std::string readPath;      // the file whose reads fail; empty for none
  off_t readableBytes = 0;   // bytes of it that still read
  std::string writeFolder;   // writes into files below it fail; empty for none
  std::string openPath;      // opens of this host path fail with openError; empty for none
  int openError = 0;
  std::string countedPath;          // the file whose read calls are counted; empty for none
  std::atomic<size_t> readCalls{0};  // read calls on it since the count began
};
inline IoFaults ioFaults;

// The host path an open descriptor names, or "" when it cannot be told.
inline std::string DescriptorPath(int fd) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return {};
  return std::string(target, static_cast<size_t>(n));
}

// While alive: reads of `path` beyond its first `readableBytes` bytes fail with EIO.
class FailingReads {
 public:
  FailingReads(const std::string& path, off_t readableBytes) {
    std::lock_guard lock(ioFaults.mutex);
    ioFaults.readPath = path;
    ioFaults.readableBytes = readableBytes;
    ioFaults.armed = true;
  }
  ~FailingReads() {
    std::lock_guard lock(ioFaults.mutex);
    ioFaults.readPath.clear();
    ioFaults.armed = !ioFaults.writeFolder.empty() || !ioFaults.openPath.empty() ||
                     !ioFaults.countedPath.empty();
  }
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;
};

// While alive: every write into a file below `folder` fails with ENOSPC.
class FullDisk {
 public:
  explicit FullDisk(const std::string& folder) {
    std::lock_guard lock(ioFaults.mutex);
    ioFaults.writeFolder = folder;
    ioFaults.armed = true;
  }
  ~FullDisk() {
    std::lock_guard lock(ioFaults.mutex);
    ioFaults.writeFolder.clear();
    ioFaults.armed = !ioFaults.readPath.empty() || !ioFaults.openPath.empty() ||
                     !ioFaults.countedPath.empty();
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
};

// While alive: every open of the file at host path `path` fails with `error` (EACCES: the
// file is there, but its permissions refuse the program, which a test run as root never
// meets otherwise).
class FailingOpens {
 public:
  FailingOpens(const std::string& path, int error) {
    std::lock_guard lock(ioFaults.mutex);
    ioFaults.openPath = path;
    ioFaults.openError = error;
    ioFaults.armed = true;
  }
  ~FailingOpens() {
    std::lock_guard lock(ioFaults.mutex);
    ioFaults.openPath.clear();
    ioFaults.armed = !ioFaults.readPath.empty() || !ioFaults.writeFolder.empty() ||
                     !ioFaults.countedPath.empty();
  }
  FailingOpens(const FailingOpens&) = delete;
  FailingOpens& operator=(const FailingOpens&) = delete;
};

// While alive: counts the read calls the program makes on the file at host path `path`.
class CountedReads {
 public:
  explicit CountedReads(const std::string& path) {
    std::lock_guard lock(ioFaults.mutex);
    ioFaults.countedPath = path;
    ioFaults.readCalls = 0;
    ioFaults.armed = true;
  }
  ~CountedReads() {
    std::lock_guard lock(ioFaults.mutex);
    ioFaults.countedPath.clear();
    ioFaults.armed = !ioFaults.readPath.empty() || !ioFaults.writeFolder.empty() ||
                     !ioFaults.openPath.empty();
  }
  size_t Calls() const { return ioFaults.readCalls.load(); }
  CountedReads(const CountedReads&) = delete;
  CountedReads& operator=(const CountedReads&) = delete;
};

// The error an open of `path` is to fail with, or 0.
inline int InjectedOpenError(const char* path) {
  IoFaults& f = ioFaults;
  if (!f.armed.load()) return 0;
  std::lock_guard lock(f.mutex);
  return !f.openPath.empty() && f.openPath == path ? f.openError : 0;
}

}  // namespace vm::test

extern "C" int open(const char* path, int flags, ...) {
  using OpenFunction = int (*)(const char*, int, ...);
  static const OpenFunction next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  if (const int error = vm::test::InjectedOpenError(path); error != 0) {
    errno = error;
    return -1;
  }
  return next(path, flags, mode);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using ReadFunction = ssize_t (*)(int, void*, size_t);
  static const ReadFunction next = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  vm::test::IoFaults& f = vm::test::ioFaults;
  if (f.armed.load()) {
    std::lock_guard lock(f.mutex);
    if (!f.countedPath.empty() && vm::test::DescriptorPath(fd) == f.countedPath) ++f.readCalls;
    if (!f.readPath.empty() && vm::test::DescriptorPath(fd) == f.readPath) {
      const off_t at = ::lseek(fd, 0, SEEK_CUR);
      if (at < 0 || at >= f.readableBytes) {
        errno = EIO;
        return -1;
      }
      if (static_cast<off_t>(count) > f.readableBytes - at)
        count = static_cast<size_t>(f.readableBytes - at);
    }
  }
  return next(fd, buffer, count);
}

namespace vm::test {
// True when a write into `fd` is to fail with ENOSPC.
inline bool WriteFails(int fd) {
  IoFaults& f = ioFaults;
  if (!f.armed.load()) return false;
  std::lock_guard lock(f.mutex);
  return !f.writeFolder.empty() && DescriptorPath(fd).rfind(f.writeFolder + "/", 0) == 0;
}
}  // namespace vm::test

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  static const WriteFunction next = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  if (vm::test::WriteFails(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return next(fd, buffer, count);
}

// Whole files are replaced through writes at an offset: a full disk fails those too.
extern "C" ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);
  static const PwriteFunction next = reinterpret_cast<PwriteFunction>(dlsym(RTLD_NEXT, "pwrite"));
  if (vm::test::WriteFails(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return next(fd, buffer, count, offset);
}
