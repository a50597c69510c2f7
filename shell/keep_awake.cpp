/*
 * Overrides the device's idle time-outs from a looping thread and keeps the earlier values in two
 * shared variables. Save before the thread starts and restore after it has ended, or its long
 * value may replace the device's own.
 */
#include "shell/keep_awake.h"

#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/wakeable.h"
#include "core/state.h"

namespace vm {

std::atomic<int32_t> savedBatteryIdleTimeout{0};
std::atomic<int32_t> savedExternalIdleTimeout{0};

void SaveIdleTimeouts() {
  savedBatteryIdleTimeout.store(ui().GetIdleTimeout(IdleTimeout::Battery));
  savedExternalIdleTimeout.store(ui().GetIdleTimeout(IdleTimeout::External));
}

// Without an earlier save this writes 0, the variables' start value, to both.
void RestoreIdleTimeouts() {
  ui().SetIdleTimeout(IdleTimeout::Battery, savedBatteryIdleTimeout.load());
  ui().SetIdleTimeout(IdleTimeout::External, savedExternalIdleTimeout.load());
}

int KeepAwakeThread() {
  while (g.keepAwakeStop.load() != 1) {
    ui().SetIdleTimeout(IdleTimeout::Battery, KEEP_AWAKE_SECONDS);
    ui().SetIdleTimeout(IdleTimeout::External, KEEP_AWAKE_SECONDS);
    WaitForChangeMs({&g.keepAwakeStop}, KEEP_AWAKE_PERIOD_MS,
                    [] { return g.keepAwakeStop.load() == 1; });
  }
  return 1;
}

}  // namespace vm
