/*
 * Keeps one message log and one reaction behind a single mutex, shared by the window procedure,
 * which records on whatever thread calls it, and the helpers with which a test reads, clears or
 * sets them.
 */
#include "tests/platform/headless_test_window.h"

#include <mutex>

namespace vm {

namespace {
std::mutex windowMutex;
std::vector<test::WindowMessage> messages;
std::function<intptr_t(uint32_t, uintptr_t, intptr_t)> reaction;
}  // namespace

intptr_t MainWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::function<intptr_t(uint32_t, uintptr_t, intptr_t)> react;
  {
    std::lock_guard lock(windowMutex);
    messages.push_back({message, wParam, lParam, std::this_thread::get_id()});
    react = reaction;
  }
  // Runs a copy outside the lock, so a reaction may read or reset the log without deadlocking.
  return react ? react(message, wParam, lParam) : 0;
}

namespace test {

std::vector<WindowMessage> WindowMessages() {
  std::lock_guard lock(windowMutex);
  return messages;
}

void ResetWindowMessages() {
  std::lock_guard lock(windowMutex);
  messages.clear();
  reaction = nullptr;
}

void SetWindowReaction(std::function<intptr_t(uint32_t, uintptr_t, intptr_t)> r) {
  std::lock_guard lock(windowMutex);
  reaction = std::move(r);
}

}  // namespace test
}  // namespace vm
