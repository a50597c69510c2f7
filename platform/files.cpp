#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>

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

size_t File::ReadAt(int64_t offset, void* buffer, size_t count) {
  if (fd_ < 0 || offset < 0) return 0;
  size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + done));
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

FileStamp File::Stamp() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
  return {static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace {

// Writes all `count` bytes, going on after a short write and after a signal that interrupted
// the call; false at the first error (a full disk, a file size limit).
bool WriteAll(int fd, const void* bytes, size_t count) {
  auto* p = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SyncFile(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool CloseFile(int fd) {
  // Not retried on EINTR: on Linux the descriptor is released even then, and a retry could
  // close a descriptor another thread has just been given.
  return ::close(fd) == 0 || errno == EINTR;
}

// The folder a host path lies in.
std::string DirectoryOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// Flushes a folder's entries, so that a name created or renamed in it survives a power loss.
// Some file systems cannot flush a folder at all; that is no reason to call a save failed
// whose data is in place already.
void SyncDirectory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  SyncFile(fd);
  ::close(fd);
}

// A regular file at `hostPath`, or nothing there; anything else is not ours to replace.
bool MayReplace(const std::string& hostPath) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) == 0) return S_ISREG(st.st_mode);
  return errno == ENOENT;
}

// What ends the name of every temporary file a replacement writes: ".<name>" + this + six
// letters or digits. Distinct enough that the clean-up at start never takes another
// program's hidden file for one of ours.
constexpr char TEMPORARY_MARK[] = ".vellomap-";
constexpr size_t TEMPORARY_SUFFIX = 6;
constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Whether a folder entry's name is that of a temporary left by a replacement.
bool IsLeftoverTemporaryName(const std::string& name) {
  const size_t mark = sizeof TEMPORARY_MARK - 1;
  // A dot, at least one unit of the target's name, the mark, the suffix.
  if (name.size() < 2 + mark + TEMPORARY_SUFFIX || name[0] != '.') return false;
  const size_t suffixAt = name.size() - TEMPORARY_SUFFIX;
  if (name.compare(suffixAt - mark, mark, TEMPORARY_MARK) != 0) return false;
  for (size_t i = suffixAt; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// Creates a new, empty temporary file beside `hostPath`: ".<name>.vellomap-XXXXXX" in the same folder,
// so that the final rename never crosses file systems. O_EXCL makes sure that the file is our
// own, never one that another save (or anyone else) is writing; 0644 with the umask gives it
// the mode of any other new file of the store. Returns the descriptor, or -1.
int CreateTemporaryBeside(const std::string& hostPath, std::string& temporaryPath) {
  static std::atomic<uint64_t> sequence{0};
  std::string directory = DirectoryOf(hostPath);
  size_t slash = hostPath.rfind('/');
  std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  // Room for the dot, the mark and the suffix within the 255 bytes a name may have.
  if (name.size() > 230) name.resize(230);
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint64_t>(::getpid()) << 40) ^ (sequence.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    std::string suffix(TEMPORARY_SUFFIX, '0');
    for (char& c : suffix) {
      c = DIGITS[seed % 36];
      seed /= 36;
    }
    temporaryPath = (directory == "/" ? "" : directory) + "/." + name + TEMPORARY_MARK + suffix;
    int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) break;
  }
  temporaryPath.clear();
  return -1;
}

}  // namespace

ReplacingFile::~ReplacingFile() { Abandon(); }

void ReplacingFile::Abandon() {
  if (fd_ >= 0) CloseFile(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool ReplacingFile::Begin(const WChar* path) {
  Abandon();
  target_ = HostPath(path);
  if (target_.empty() || !MayReplace(target_)) return false;
  // The new contents go to the temporary file first: until the rename in Commit, the target
  // still is the old file, whatever happens to this process or the disk.
  fd_ = CreateTemporaryBeside(target_, temporary_);
  return fd_ >= 0;
}

bool ReplacingFile::WriteAt(int64_t offset, const void* bytes, size_t count) {
  if (fd_ < 0 || offset < 0) return false;
  const char* p = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, p + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReplacingFile::Commit() {
  if (fd_ < 0) return false;
  // Flushed before the rename: otherwise a power loss after the rename could leave the new
  // name pointing at blocks that were never written (an empty or torn file).
  bool written = SyncFile(fd_);
  // close() reports the late write errors of some file systems (NFS, a quota).
  written = CloseFile(fd_) && written;
  fd_ = -1;
  // The rename replaces the target in one step: every reader sees the old file or the new.
  if (!written || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Abandon();
    return false;
  }
  temporary_.clear();
  // The rename itself lives in the folder: flushed, it survives a power loss too.
  SyncDirectory(DirectoryOf(target_));
  return true;
}

bool ReplaceStoreFile(const WChar* path, const void* bytes, size_t count) {
  ReplacingFile file;
  return file.Begin(path) && file.WriteAt(0, bytes, count) && file.Commit();
}

bool AppendStoreFile(const WChar* path, const void* bytes, size_t count) {
  std::string host = HostPath(path);
  if (host.empty()) return false;
  // Opened without waiting, like File::OpenHost, and refused unless it is a regular file.
  bool created = false;
  int fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0644);
    created = fd >= 0;
  }
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  off_t oldLength = ::lseek(fd, 0, SEEK_END);
  bool written = oldLength >= 0 && WriteAll(fd, bytes, count) && SyncFile(fd);
  if (!written && oldLength >= 0) {
    // Back to the old length, so that the next append starts on a record boundary again.
    // Shrinking is allowed even under a file size limit that stopped the write.
    if (::ftruncate(fd, oldLength) == 0) SyncFile(fd);
  }
  // The flush above has reported any write error already.
  CloseFile(fd);
  if (!written) {
    if (created) ::unlink(host.c_str());
    return false;
  }
  // A new file's name lives in the folder.
  if (created) SyncDirectory(DirectoryOf(host));
  return true;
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

ReadRefusal WhyUnreadable(const WChar* path, std::string& reason) {
  reason.clear();
  const std::string host = HostPath(path);
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return ReadRefusal::Missing;
  if (S_ISDIR(st.st_mode)) return ReadRefusal::Folder;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = std::generic_category().message(errno);
    return ReadRefusal::Denied;
  }
  ::close(fd);
  if (!S_ISREG(st.st_mode)) {
    reason = "not a file";
    return ReadRefusal::Denied;
  }
  return ReadRefusal::None;
}

int RemoveLeftoverTemporaries(const std::string& hostDirectory) {
  DIR* dir = ::opendir(hostDirectory.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsLeftoverTemporaryName(name)) continue;
    // Only a regular file, never a folder or what a link points to.
    struct stat st;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace vm
