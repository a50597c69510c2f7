#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace vm {

namespace {

std::mutex rootMutex;
std::string rootCache;

std::string ComputeRoot() {
  const char* store = std::getenv("VELLOMAP_STORE");
  if (store && *store) return store;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/vellomap";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/vellomap";
}

void MakeDirectories(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      ::mkdir(part.c_str(), 0700);
    }
  }
}

}  // namespace

std::string StoreRoot() {
  std::lock_guard<std::mutex> lock(rootMutex);
  if (rootCache.empty()) {
    rootCache = ComputeRoot();
    while (rootCache.size() > 1 && rootCache.back() == '/') rootCache.pop_back();
    MakeDirectories(rootCache);
  }
  return rootCache;
}

void ResetStoreRoot() {
  std::lock_guard<std::mutex> lock(rootMutex);
  rootCache.clear();
}

std::string HostPath(const WChar* path) {
  size_t n = WideLength(path);
  if (n == 0) return {};
  std::u16string text(path, n);
  if (text[0] == u'/') return WideToUtf8(text);
  std::string out = StoreRoot();
  size_t start = (text[0] == u'\\') ? 1 : 0;
  std::u16string rest = text.substr(start);
  for (auto& c : rest)
    if (c == u'\\') c = u'/';
  return out + "/" + WideToUtf8(rest);
}

std::u16string StorePathOf(const std::string& hostPath) {
  std::string root = StoreRoot() + "/";
  if (hostPath.compare(0, root.size(), root) != 0) return {};
  std::u16string rest = Utf8ToWide(hostPath.substr(root.size()));
  for (auto& c : rest)
    if (c == u'/') c = u'\\';
  return u"\\" + rest;
}

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::Open(const WChar* path, OpenMode mode) {
  std::string host = HostPath(path);
  if (host.empty()) {
    Close();
    return false;
  }
  return OpenHost(host, mode);
}

bool File::OpenHost(const std::string& hostPath, OpenMode mode) {
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::ReadExisting:
      flags |= O_RDONLY;
      break;
    case OpenMode::CreateAlways:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case OpenMode::OpenAlways:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  // Opened without waiting, so that a named pipe does not block the open until its other
  // end appears; only a regular file is a file (no folder, pipe or device).
  fd_ = ::open(hostPath.c_str(), flags | O_NONBLOCK, 0644);
  if (fd_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
    Close();
    return false;
  }
  return true;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

size_t File::Read(void* buffer, size_t count) {
  if (fd_ < 0) return 0;
  size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t File::Write(const void* buffer, size_t count) {
  if (fd_ < 0) return 0;
  size_t done = 0;
  auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t File::Seek(int64_t offset, SeekFrom from) {
  if (fd_ < 0) return -1;
  int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t File::Size() const {
  if (fd_ < 0) return -1;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool DeleteStoreFile(const WChar* path) {
  std::string host = HostPath(path);
  return !host.empty() && ::unlink(host.c_str()) == 0;
}

bool MoveStoreFile(const WChar* from, const WChar* to) {
  std::string a = HostPath(from), b = HostPath(to);
  if (a.empty() || b.empty()) return false;
  // Like the device's move: the destination must not exist yet.
  if (::access(b.c_str(), F_OK) == 0) return false;
  return ::rename(a.c_str(), b.c_str()) == 0;
}

bool StoreFileExists(const WChar* path) {
  std::string host = HostPath(path);
  struct stat st;
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace vm
