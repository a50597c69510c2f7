// A permanent thread of the shell: started by the main window's creation handler, told to
// stop through its stop flag and joined at window destruction, so that no thread outlives
// the state it polls.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/threads.h"

namespace vm {

class ShellThread {
 public:
  ShellThread() = default;
  ~ShellThread() { thread_.Join(); }
  ShellThread(const ShellThread&) = delete;
  ShellThread& operator=(const ShellThread&) = delete;

  // Runs `body` on a new thread (joining any earlier one first).
  void Start(std::function<int()> body);

  // Waits until the body has returned, then joins it. The caller has set the thread's stop
  // flag. On the user-interface thread the wait serves other threads' message boxes and menu
  // updates (UiAwareSleep), so a thread that is blocked on one of them still gets to end.
  void Join();

  // True from Start until the body has returned.
  bool Running() const { return running_ && running_->load(); }

 private:
  // Shared with the body, which may still be finishing when this object is moved from.
  std::shared_ptr<std::atomic<bool>> running_;
  OwnedThread thread_;
};

}  // namespace vm
