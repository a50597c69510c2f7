// The lock of a shared array with a generation that moves on whenever a holder that may have
// changed the array lets go of it, so that a reader can tell, under the lock, whether what it
// kept of the array is still the array's (core/nav_locks.h, core/track_lock.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vm {

// Written under the array's lock (by ArrayLock), read under it by whoever keeps a copy.
using ArrayGeneration = std::atomic<uint64_t>;

// Holds the array's mutex like a std::unique_lock; when it lets go, the generation moves on
// first, still under the lock.
class [[nodiscard]] ArrayLock {
 public:
  ArrayLock(std::mutex& mutex, ArrayGeneration& generation)
      : lock_(mutex), generation_(&generation) {}
  ArrayLock(ArrayLock&&) noexcept = default;
  ArrayLock& operator=(ArrayLock&&) = delete;
  ~ArrayLock() { unlock(); }

  bool owns_lock() const { return lock_.owns_lock(); }
  void unlock() {
    if (!lock_.owns_lock()) return;
    generation_->fetch_add(1);
    lock_.unlock();
  }

 private:
  std::unique_lock<std::mutex> lock_;
  ArrayGeneration* generation_;
};

}  // namespace vm
