// Threads, sleeps and the local date and time.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace vm {

void Sleep(uint32_t milliseconds);

struct LocalTime {
  uint16_t year;
  uint8_t month, day, hour, minute, second;
};
LocalTime GetLocalTime();

// A thread owned by whoever holds this value: joined when destroyed (so a thread never
// outlives the state it polls). The function itself polls its stop flag.
class OwnedThread {
 public:
  OwnedThread() = default;
  explicit OwnedThread(std::function<void()> body) : thread_(std::move(body)) {}
  ~OwnedThread() { Join(); }
  OwnedThread(OwnedThread&&) = default;
  OwnedThread& operator=(OwnedThread&& other) {
    Join();
    thread_ = std::move(other.thread_);
    return *this;
  }
  void Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (thread_.joinable()) thread_.detach();
  }
  bool Running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

}  // namespace vm
