// A window procedure for the headless backend's own tests: it records every message (with
// the thread it arrived on) and lets a test react to them, so that these tests need no shell.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "platform/ui.h"

namespace vm::test {

struct WindowMessage {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  std::thread::id thread;
};

// Every message MainWindowProc received since the last reset, in order.
std::vector<WindowMessage> WindowMessages();
// Forgets the messages and the reaction.
void ResetWindowMessages();
// Called for every message after it is recorded; its result is MainWindowProc's.
void SetWindowReaction(std::function<intptr_t(uint32_t, uintptr_t, intptr_t)> reaction);

}  // namespace vm::test
