// Waiting for shared state to change without waking to look at it.
//
// The threads of Vellomap cooperate through flags and counters that others set (stop flags,
// the worker's busy flag, the receive count). A thread that waits for one of them sleeps here
// until its deadline, and whoever changes a watched word calls NotifyChange with its address:
// the waiter wakes at once to test its condition again, and a wait whose words nobody
// touches costs no wake-up at all before its deadline.
//
// The rule against a lost wake-up: the changer stores first and notifies after; the waiter
// registers before it tests its condition. Either the notification finds the waiter
// registered, or the waiter's test comes after the store and sees it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace vm {

using WaitClock = std::chrono::steady_clock;

// Ends, early, the waits that watch `word` (the address of the changed variable). Cheap when
// nobody waits: one atomic load. Any thread; never blocks for long (a short internal lock,
// never held while anything else runs).
void NotifyChange(const void* word);

// Waits until `done()` is true or `deadline` has passed, whichever comes first; `done` is
// tested at once, again after every NotifyChange of one of `watched`, and a last time at the
// deadline. True when `done()` was true. `done` runs under the internal lock: it may only
// read atomics (no locks, no waits). At most four words.
bool WaitForChange(std::initializer_list<const void*> watched, WaitClock::time_point deadline,
                   const std::function<bool()>& done);

// The same with a relative time-out in milliseconds.
bool WaitForChangeMs(std::initializer_list<const void*> watched, uint32_t milliseconds,
                     const std::function<bool()>& done);

// A 32-bit flag or counter whose every change ends the waits that watch it: a std::atomic
// whose stores (plain, assignment, exchange, read-modify-write) notify after they are done.
// Reads are those of std::atomic.
class WakingFlag : public std::atomic<int32_t> {
 public:
  using Base = std::atomic<int32_t>;
  constexpr WakingFlag() noexcept : Base(0) {}
  constexpr WakingFlag(int32_t value) noexcept : Base(value) {}  // NOLINT: as std::atomic
  WakingFlag(const WakingFlag&) = delete;
  WakingFlag& operator=(const WakingFlag&) = delete;

  void store(int32_t value, std::memory_order order = std::memory_order_seq_cst) noexcept {
    Base::store(value, order);
    NotifyChange(this);
  }
  int32_t operator=(int32_t value) noexcept {
    store(value);
    return value;
  }
  int32_t exchange(int32_t value, std::memory_order order = std::memory_order_seq_cst) noexcept {
    const int32_t old = Base::exchange(value, order);
    NotifyChange(this);
    return old;
  }
  bool compare_exchange_strong(int32_t& expected, int32_t desired,
                               std::memory_order order = std::memory_order_seq_cst) noexcept {
    const bool done = Base::compare_exchange_strong(expected, desired, order);
    if (done) NotifyChange(this);
    return done;
  }
  bool compare_exchange_weak(int32_t& expected, int32_t desired,
                             std::memory_order order = std::memory_order_seq_cst) noexcept {
    const bool done = Base::compare_exchange_weak(expected, desired, order);
    if (done) NotifyChange(this);
    return done;
  }
  int32_t fetch_add(int32_t value, std::memory_order order = std::memory_order_seq_cst) noexcept {
    const int32_t old = Base::fetch_add(value, order);
    NotifyChange(this);
    return old;
  }
  int32_t fetch_sub(int32_t value, std::memory_order order = std::memory_order_seq_cst) noexcept {
    const int32_t old = Base::fetch_sub(value, order);
    NotifyChange(this);
    return old;
  }
  int32_t operator++() noexcept { return fetch_add(1) + 1; }
  int32_t operator++(int) noexcept { return fetch_add(1); }
  int32_t operator--() noexcept { return fetch_sub(1) - 1; }
  int32_t operator--(int) noexcept { return fetch_sub(1); }
  int32_t operator+=(int32_t value) noexcept { return fetch_add(value) + value; }
  int32_t operator-=(int32_t value) noexcept { return fetch_sub(value) - value; }
};

}  // namespace vm
