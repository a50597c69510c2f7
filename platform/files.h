// The file store. A path whose first unit is "\" names the root of the store, a directory
// ($XDG_DATA_HOME/vellomap by default, ~/.local/share/vellomap without XDG_DATA_HOME, or
// whatever the environment variable VELLOMAP_STORE names); backslashes separate folders.
// A bare name such as "Maps.dat" lies in the root too. A path starting with "/" is a host
// path used as it is. Failures are return values, never exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
  CreateAlways,  // create or truncate, for writing (a whole file is saved with ReplaceStoreFile)
  OpenAlways,    // open or create, keeping the contents, for reading and writing
};

enum class SeekFrom { Begin, Current, End };

// What tells one version of a file's contents from another without reading them: its size and
// the time it was last written, in nanoseconds since 1970 (as precise as the file system keeps
// it, which may be as coarse as 2 seconds).
struct FileStamp {
  int64_t size = -1;  // -1: unknown (no file, or it could not be asked)
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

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
  // Bytes read from `offset` on (one call where a seek and a read would take two); the file
  // position is left alone. 0 at the end of the file or on failure.
  size_t ReadAt(int64_t offset, void* buffer, size_t count);
  size_t Write(const void* buffer, size_t count);
  // New position from the start, or -1 on failure.
  int64_t Seek(int64_t offset, SeekFrom from);
  // Size in bytes, -1 on failure.
  int64_t Size() const;
  // Size and last write of the open file (not of whatever its path names now); size -1 on
  // failure.
  FileStamp Stamp() const;
  // The system's descriptor of the open file (-1 when none), for a memory map of it.
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// Reads up to `count` records of `recordSize` bytes from the file's position, in blocks of
// whole records of about 64 kB (a day's track takes a few dozen reads, not one a record), and
// hands each to `take(const uint8_t* record)`, which returns false to stop. Returns the
// records handed: fewer than `count` when a read comes short (the file ends early or cannot
// be read; a part record at the end is never handed) or when `take` stops.
inline constexpr size_t RECORD_BLOCK_BYTES = 64 * 1024;
template <class Take>
size_t ReadRecords(File& file, size_t recordSize, size_t count, Take take) {
  if (recordSize == 0 || count == 0) return 0;
  const size_t perBlock = recordSize >= RECORD_BLOCK_BYTES ? 1 : RECORD_BLOCK_BYTES / recordSize;
  std::vector<uint8_t> block((count < perBlock ? count : perBlock) * recordSize);
  size_t handed = 0;
  while (handed < count) {
    const size_t want = count - handed < perBlock ? count - handed : perBlock;
    const size_t whole = file.Read(block.data(), want * recordSize) / recordSize;
    for (size_t i = 0; i < whole; ++i) {
      if (!take(static_cast<const uint8_t*>(&block[i * recordSize]))) return handed;
      ++handed;
    }
    if (whole != want) break;
  }
  return handed;
}

// ---- Whole-file writes that neither a crash nor a full disk can tear ----

// Replaces the file at `path` (created when missing) with the `count` bytes: a reader, and
// the next start after a crash or a power loss at any moment of the call, finds either the
// old contents or the new ones, whole, never a mix or a cut. True once the new contents are
// in place; false when any step fails, and then the old file is untouched and nothing is left
// beside it. A folder, pipe or device at `path` is refused, as by File::Open.
bool ReplaceStoreFile(const WChar* path, const void* bytes, size_t count);

// A whole file too large to hold in memory, written in pieces at any offset and then put in
// place with the same guarantees as ReplaceStoreFile: the pieces go to a temporary file beside
// the target; Commit flushes it and renames it over the target. Destroyed without a Commit
// that succeeded (a failed write, a cancel), it removes its temporary and the target is as
// it was.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Makes the temporary beside `path`; false when it cannot be made or `path` names a
  // folder, pipe or device.
  bool Begin(const WChar* path);
  // Writes `count` bytes at `offset` of the new contents; false on any failure.
  bool WriteAt(int64_t offset, const void* bytes, size_t count);
  // Flushes and renames; true once the new contents are in place.
  bool Commit();

 private:
  void Abandon();
  int fd_ = -1;
  std::string target_;
  std::string temporary_;
};

// Appends the `count` bytes to the end of the file at `path` (created when missing) and
// flushes them to the disk. A short or failed write cuts the file back to its old length (a
// file this call created is removed again), so that a file of fixed-size records never ends
// in a part record. True when every byte was written.
bool AppendStoreFile(const WChar* path, const void* bytes, size_t count);

// Removes from the folder the temporary files that replacements interrupted by a crash or a
// kill left behind (".<name>.vellomap-" and six letters or digits; the file itself is always
// whole). Only while no other replacement can be writing there: at start, once this is the
// only instance. Returns how many were removed.
int RemoveLeftoverTemporaries(const std::string& hostDirectory);

bool DeleteStoreFile(const WChar* path);
bool MoveStoreFile(const WChar* from, const WChar* to);
bool StoreFileExists(const WChar* path);

// Why a file does not open for reading, as far as the system tells.
enum class ReadRefusal {
  None,     // it opens
  Missing,  // nothing of that name (or no name at all)
  Folder,   // a folder of that name
  Denied,   // there, but the open failed: `reason` holds the system's words for why
};
ReadRefusal WhyUnreadable(const WChar* path, std::string& reason);

}  // namespace vm
