#include "platform/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace vm {
namespace {

// The live maps, for the fault handler: a fixed table of address ranges, each slot written
// only while it is free (begin 0) by the thread that claims it, read by the handler without a
// lock. A map that finds no free slot is not made (the caller reads the file instead).
constexpr size_t MAX_MAPS = 64;
struct Slot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
};
std::array<Slot, MAX_MAPS> slots;
std::mutex slotsMutex;  // claims and releases of slots (not taken by the handler)

struct sigaction previousAction;
std::once_flag installed;

bool InsideAMap(uintptr_t address) {
  for (const Slot& slot : slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin != 0 && address >= begin && address < slot.end.load(std::memory_order_acquire))
      return true;
  }
  return false;
}

// A fault inside a map: the file no longer reaches that page. A private page of zeros is put in
// its place (mmap is a plain system call, safe here), and the faulting read is retried on it.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  if (InsideAMap(address)) {
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    void* at = reinterpret_cast<void*>(address & ~(page - 1));
    if (::mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
      return;
  }
  // Not ours: whoever handled it before, or the default action (the program ends).
  if (previousAction.sa_flags & SA_SIGINFO) {
    if (previousAction.sa_sigaction != nullptr) {
      previousAction.sa_sigaction(signal, info, context);
      return;
    }
  } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    previousAction.sa_handler(signal);
    return;
  }
  // The default action: the program ends, as it would have without this handler.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void InstallHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previousAction);
}

bool Claim(uintptr_t begin, uintptr_t end) {
  std::lock_guard<std::mutex> lock(slotsMutex);
  for (Slot& slot : slots) {
    if (slot.begin.load(std::memory_order_relaxed) == 0) {
      slot.end.store(end, std::memory_order_release);
      slot.begin.store(begin, std::memory_order_release);
      return true;
    }
  }
  return false;
}

void Release(uintptr_t begin) {
  std::lock_guard<std::mutex> lock(slotsMutex);
  for (Slot& slot : slots) {
    if (slot.begin.load(std::memory_order_relaxed) == begin) {
      slot.begin.store(0, std::memory_order_release);
      slot.end.store(0, std::memory_order_release);
      return;
    }
  }
}

}  // namespace

MappedFile::~MappedFile() { Unmap(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      length_(std::exchange(other.length_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

bool MappedFile::Map(const File& file) {
  Unmap();
  const int64_t size = file.Size();
  if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX / 2) return false;
  std::call_once(installed, InstallHandler);
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t length = (static_cast<size_t>(size) + page - 1) / page * page;
  void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file.Descriptor(), 0);
  if (at == MAP_FAILED) return false;
  const auto begin = reinterpret_cast<uintptr_t>(at);
  if (!Claim(begin, begin + length)) {
    ::munmap(at, length);
    return false;
  }
  data_ = static_cast<const uint8_t*>(at);
  size_ = static_cast<size_t>(size);
  length_ = length;
  return true;
}

void MappedFile::Unmap() {
  if (data_ == nullptr) return;
  // Out of the table first: once unmapped, the range may be given to another map.
  Release(reinterpret_cast<uintptr_t>(data_));
  ::munmap(const_cast<uint8_t*>(data_), length_);
  data_ = nullptr;
  size_ = 0;
  length_ = 0;
}

size_t MappedFile::CopyOut(int64_t offset, void* out, size_t count) const {
  if (data_ == nullptr || offset < 0 || static_cast<uint64_t>(offset) >= size_) return 0;
  const size_t n = std::min(count, size_ - static_cast<size_t>(offset));
  std::memcpy(out, data_ + offset, n);
  return n;
}

}  // namespace vm

namespace vm {

MirroredRing::~MirroredRing() { Release(); }

MirroredRing::MirroredRing(MirroredRing&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MirroredRing& MirroredRing::operator=(MirroredRing&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool MirroredRing::Make(size_t bytes, uint8_t fill) {
  Release();
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  if (bytes == 0 || bytes > SIZE_MAX / 4) return false;
  const size_t size = (bytes + page - 1) / page * page;
  const int fd = ::memfd_create("vellomap-ring", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* reserved = MAP_FAILED;
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0)
    reserved = ::mmap(nullptr, 2 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  bool made = false;
  if (reserved != MAP_FAILED) {
    auto* base = static_cast<uint8_t*>(reserved);
    made = ::mmap(base, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED &&
           ::mmap(base + size, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) !=
               MAP_FAILED;
    if (!made) ::munmap(reserved, 2 * size);
  }
  ::close(fd);  // the maps keep the memory
  if (!made) return false;
  data_ = static_cast<uint8_t*>(reserved);
  size_ = size;
  std::memset(data_, fill, size_);
  return true;
}

void MirroredRing::Release() {
  if (data_ == nullptr) return;
  ::munmap(data_, 2 * size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace vm
