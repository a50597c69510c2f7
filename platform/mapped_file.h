// A read-only memory map of a whole open file, so that a reader takes bytes by copying them
// rather than by a system call per piece. Unmapped when destroyed.
//
// A file cut shorter while it is mapped would make a read of the cut pages fault (SIGBUS) and
// end the program: while any map is alive, such a fault inside one is answered by putting a
// page of zeros in place of the missing one, so the read goes on and sees zeros; the owner
// notices the new size (File::Stamp) and maps the file again. Faults anywhere else go on to
// whatever handled them before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace vm {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the whole of `file` as it is now; false (and nothing mapped) when it is empty, not
  // open, or the system refuses (a file system without maps, no address space left): the
  // caller then reads the file as before. A map already held is dropped first.
  bool Map(const File& file);
  void Unmap();

  bool IsMapped() const { return data_ != nullptr; }
  // The file's bytes as they were when mapped: size() of them.
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // Copies the bytes [offset, offset + count) that lie inside the map to `out`; the count
  // copied (less at the end of the map, 0 past it).
  size_t CopyOut(int64_t offset, void* out, size_t count) const;

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t length_ = 0;  // of the mapping, whole pages
};

}  // namespace vm

namespace vm {

// A ring of bytes mapped twice, end to end, so that any size() bytes from any offset below
// size() lie one after the other in memory: a window that slides round the ring is read and
// written as one block, without ever moving what it holds. Released when destroyed.
class MirroredRing {
 public:
  MirroredRing() = default;
  ~MirroredRing();
  MirroredRing(MirroredRing&& other) noexcept;
  MirroredRing& operator=(MirroredRing&& other) noexcept;
  MirroredRing(const MirroredRing&) = delete;
  MirroredRing& operator=(const MirroredRing&) = delete;

  // A ring of at least `bytes` bytes (whole pages), filled with `fill`; false (and no ring)
  // when the system cannot make one.
  bool Make(size_t bytes, uint8_t fill);
  void Release();

  bool IsMade() const { return data_ != nullptr; }
  // 2 * size() bytes: byte k + size() is byte k.
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vm
