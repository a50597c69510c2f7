#include "shell/keep_awake.h"

#include "platform/threads.h"
#include "platform/ui.h"
#include "core/state.h"

namespace vm {

std::atomic<int32_t> savedBatteryIdleTimeout{0};
std::atomic<int32_t> savedExternalIdleTimeout{0};

namespace {
constexpr uint32_t STOP_POLL_MS = 100;
}

void SaveIdleTimeouts() {
  savedBatteryIdleTimeout.store(ui().GetIdleTimeout(IdleTimeout::Battery));
  savedExternalIdleTimeout.store(ui().GetIdleTimeout(IdleTimeout::External));
}

void RestoreIdleTimeouts() {
  ui().SetIdleTimeout(IdleTimeout::Battery, savedBatteryIdleTimeout.load());
  ui().SetIdleTimeout(IdleTimeout::External, savedExternalIdleTimeout.load());
}

int KeepAwakeThread() {
  while (g.keepAwakeStop.load() != 1) {
    ui().SetIdleTimeout(IdleTimeout::Battery, KEEP_AWAKE_SECONDS);
    ui().SetIdleTimeout(IdleTimeout::External, KEEP_AWAKE_SECONDS);
    for (uint32_t slept = 0; slept < KEEP_AWAKE_PERIOD_MS && g.keepAwakeStop.load() != 1;
         slept += STOP_POLL_MS) {
      Sleep(STOP_POLL_MS);
    }
  }
  return 1;
}

}  // namespace vm
