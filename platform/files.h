// The file store. A path whose first unit is "\" names the root of the store, a directory
// ($XDG_DATA_HOME/vellomap by default, ~/.local/share/vellomap without XDG_DATA_HOME, or
// whatever the environment variable VELLOMAP_STORE names); backslashes separate folders.
// A bare name such as "Maps.dat" lies in the root too. A path starting with "/" is a host
// path used as it is. Failures are return values, never exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wide.h"

namespace vm {

// The store's root directory (created when missing). Re-read from the environment by
// ResetStoreRoot, which tests call after pointing VELLOMAP_STORE elsewhere.
std::string StoreRoot();
void ResetStoreRoot();

// The host path of a store path; empty for an empty path.
std::string HostPath(const WChar* path);

// A host path inside the store back in the store's own "\..." form; empty when the path does
// not lie inside the store.
std::u16string StorePathOf(const std::string& hostPath);

enum class OpenMode {
  ReadExisting,  // open an existing file for reading
  CreateAlways,  // create or truncate, for writing
  OpenAlways,    // open or create, keeping the contents, for reading and writing
};

enum class SeekFrom { Begin, Current, End };

// An open file; closed when destroyed.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Only a regular file opens: a folder, a named pipe or a device is refused at once.
  bool Open(const WChar* path, OpenMode mode);
  bool OpenHost(const std::string& hostPath, OpenMode mode);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Bytes moved; 0 at the end of the file or on failure.
  size_t Read(void* buffer, size_t count);
  size_t Write(const void* buffer, size_t count);
  // New position from the start, or -1 on failure.
  int64_t Seek(int64_t offset, SeekFrom from);
  // Size in bytes, -1 on failure.
  int64_t Size() const;

 private:
  int fd_ = -1;
};

bool DeleteStoreFile(const WChar* path);
bool MoveStoreFile(const WChar* from, const WChar* to);
bool StoreFileExists(const WChar* path);

}  // namespace vm
