// A fixed ring of bytes between one producer thread and one consumer thread, without a lock:
// the receiver's bytes from the serial reader to whoever decodes them. Nothing is ever
// overwritten: the producer puts in only what fits, and waits for room otherwise.
//
// The two counters run on for ever (modulo 2^32); the producer alone advances `written`,
// the consumer alone advances `taken`. A byte is stored before `written` counts it, and
// read before `taken` lets it go, so neither side ever sees a byte the other is still
// touching. Both counters are WakingFlags: a thread waiting for bytes watches Written(), one
// waiting for room watches Taken() (platform/wakeable.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/wakeable.h"

namespace vm {

template <size_t Capacity>
class ByteQueue {
  static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "a power of two");

 public:
  static constexpr size_t CAPACITY = Capacity;

  // ---- the producer's ----

  // Room for this many more bytes.
  size_t Space() const { return Capacity - Held(); }

  // Puts in as many of the bytes as there is room for, in order; returns that number. The
  // waiters for bytes are woken once, after the last.
  size_t Push(const uint8_t* bytes, size_t count) {
    const uint32_t w = static_cast<uint32_t>(written_.load(std::memory_order_relaxed));
    const size_t n = std::min(count, Space());
    for (size_t k = 0; k < n; ++k) bytes_[(w + k) & MASK] = bytes[k];
    if (n > 0) written_.store(static_cast<int32_t>(w + static_cast<uint32_t>(n)));
    return n;
  }

  // ---- the consumer's ----

  // Bytes held, not yet taken.
  size_t Size() const { return Held(); }

  // Takes up to `capacity` of the oldest bytes into `out`; returns their number. The waiters
  // for room are woken once.
  size_t Pop(uint8_t* out, size_t capacity) {
    const uint32_t t = static_cast<uint32_t>(taken_.load(std::memory_order_relaxed));
    const size_t n = std::min(capacity, Held());
    for (size_t k = 0; k < n; ++k) out[k] = bytes_[(t + k) & MASK];
    if (n > 0) taken_.store(static_cast<int32_t>(t + static_cast<uint32_t>(n)));
    return n;
  }

  // Lets go of everything held now, unread.
  void Drop() {
    const int32_t w = written_.load();
    if (w != taken_.load(std::memory_order_relaxed)) taken_.store(w);
  }

  // ---- either ----

  // Empty again. Only while neither side runs (before a connection's threads start).
  void Reset() {
    taken_.store(0);
    written_.store(0);
  }

  const WakingFlag& Written() const { return written_; }
  const WakingFlag& Taken() const { return taken_; }

 private:
  static constexpr uint32_t MASK = static_cast<uint32_t>(Capacity - 1);

  size_t Held() const {
    // `taken` first: it never passes `written`, so the difference is never negative.
    const uint32_t t = static_cast<uint32_t>(taken_.load());
    const uint32_t w = static_cast<uint32_t>(written_.load());
    return static_cast<size_t>(w - t);
  }

  std::array<uint8_t, Capacity> bytes_{};
  WakingFlag written_{0};  // bytes ever put in: the producer's
  WakingFlag taken_{0};    // bytes ever taken out: the consumer's
};

}  // namespace vm
