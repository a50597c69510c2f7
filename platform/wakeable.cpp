#include "platform/wakeable.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace vm {

namespace {

constexpr size_t MAX_WATCHED = 4;

// One thread inside WaitForChange: what it watches and how it is woken. Lives on the
// waiter's stack, linked into the list while it waits.
struct Waiter {
  const void* watched[MAX_WATCHED] = {};
  size_t watchedCount = 0;
  bool notified = false;  // under the lock
  std::condition_variable wake;
  Waiter* next = nullptr;
};

struct Waiters {
  std::mutex mutex;
  Waiter* first = nullptr;    // under the mutex
  std::atomic<int> count{0};  // waiters in the list; read without the mutex by notifiers
};

// Never destroyed: threads may notify while the program's statics are torn down.
Waiters& TheWaiters() {
  static Waiters* waiters = new Waiters;
  return *waiters;
}

}  // namespace

void NotifyChange(const void* word) {
  Waiters& w = TheWaiters();
  // The changer's store came before this load (both sequentially consistent); a waiter that
  // is not yet counted will test its condition after its count, and so after the store.
  if (w.count.load() == 0) return;
  std::lock_guard lock(w.mutex);
  for (Waiter* p = w.first; p != nullptr; p = p->next) {
    const auto end = p->watched + p->watchedCount;
    if (std::find(p->watched, end, word) != end) {
      p->notified = true;
      p->wake.notify_one();
    }
  }
}

bool WaitForChange(std::initializer_list<const void*> watched, WaitClock::time_point deadline,
                   const std::function<bool()>& done) {
  Waiter self;
  for (const void* word : watched) {
    if (self.watchedCount < MAX_WATCHED) self.watched[self.watchedCount++] = word;
  }
  Waiters& w = TheWaiters();
  std::unique_lock lock(w.mutex);
  self.next = w.first;
  w.first = &self;
  w.count.fetch_add(1);
  bool result = done();
  while (!result) {
    if (!self.wake.wait_until(lock, deadline, [&] { return self.notified; })) {
      result = done();  // the deadline: one last look
      break;
    }
    self.notified = false;
    result = done();
  }
  for (Waiter** p = &w.first; *p != nullptr; p = &(*p)->next) {
    if (*p == &self) {
      *p = self.next;
      break;
    }
  }
  w.count.fetch_sub(1);
  return result;
}

bool WaitForChangeMs(std::initializer_list<const void*> watched, uint32_t milliseconds,
                     const std::function<bool()>& done) {
  return WaitForChange(watched, WaitClock::now() + std::chrono::milliseconds(milliseconds), done);
}

}  // namespace vm
