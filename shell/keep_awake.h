// Keeping the device awake while the moving map runs: the device's two idle time-outs are
// saved at start, held at 48 hours while the program runs and restored at exit.
#pragma once

#include <atomic>
#include <cstdint>

namespace vm {

// 48 hours: long enough that the device never switches itself off under a running map.
inline constexpr int32_t KEEP_AWAKE_SECONDS = 172800;
// How often the long time-out is written again, undoing any change made meanwhile.
inline constexpr uint32_t KEEP_AWAKE_PERIOD_MS = 10000;

// The device's idle time-outs (seconds) as found at start; written by SaveIdleTimeouts on
// the user-interface thread, read by RestoreIdleTimeouts.
extern std::atomic<int32_t> savedBatteryIdleTimeout;
extern std::atomic<int32_t> savedExternalIdleTimeout;

// Remembers the battery, then the external-power idle time-out.
void SaveIdleTimeouts();
// Writes the remembered battery, then external-power time-out back.
void RestoreIdleTimeouts();

// Thread body: until `keepAwakeStop` is 1, sets the battery and then the external-power idle
// time-out to KEEP_AWAKE_SECONDS and waits KEEP_AWAKE_PERIOD_MS. The wait is taken in short
// steps that look at `keepAwakeStop`, so the thread ends within 100 ms of being told.
// Returns 1, the thread's exit code.
int KeepAwakeThread();

}  // namespace vm
