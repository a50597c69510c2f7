#include "core/ui_sleep.h"

#include "platform/threads.h"
#include "platform/ui.h"
#include "core/state.h"

namespace vm {

void UiAwareSleep(uint32_t ms) {
  Sleep(ms);
  if (HasUi() && ui().IsUiThread()) ui().ServeOtherThreads();
}

void WaitUntilWorkerIdle() {
  while (g.workerBusy.load() != 0) UiAwareSleep(10);
}

}  // namespace vm
