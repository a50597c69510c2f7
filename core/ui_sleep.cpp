#include "core/ui_sleep.h"

#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/wakeable.h"
#include "core/state.h"

namespace vm {

void UiAwareSleep(uint32_t ms) {
  Sleep(ms);
  if (HasUi() && ui().IsUiThread()) ui().ServeOtherThreads();
}

void WaitUntilWorkerIdle() {
  // The user-interface thread looks every 10 ms, serving the boxes of other threads in
  // between; any other thread (the map check, a playback) sleeps until the worker's store of
  // the flag wakes it.
  if (HasUi() && ui().IsUiThread()) {
    while (g.workerBusy.load() != 0) UiAwareSleep(10);
    return;
  }
  while (!WaitForChange({&g.workerBusy}, WaitClock::now() + std::chrono::hours(1),
                        [] { return g.workerBusy.load() == 0; })) {
  }
}

}  // namespace vm
