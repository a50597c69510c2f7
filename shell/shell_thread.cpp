/*
 * Runs a body on an owned thread and clears a shared flag when it returns; joining first polls
 * that flag.
 */
#include "shell/shell_thread.h"

#include "core/ui_sleep.h"

namespace vm {

void ShellThread::Start(std::function<int()> body) {
  Join();
  running_ = std::make_shared<std::atomic<bool>>(true);
  thread_ = OwnedThread([running = running_, body = std::move(body)] {
    body();
    running->store(false);
  });
}

void ShellThread::Join() {
  while (Running()) UiAwareSleep(10);
  thread_.Join();
}

}  // namespace vm
