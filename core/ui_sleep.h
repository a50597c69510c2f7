// Sleeping in the polling loops of any thread, and the waits built on it.
#pragma once

#include <cstdint>

namespace vm {

// Sleeps `ms` milliseconds. On the user-interface thread it then serves what other threads
// have handed over to it meanwhile (their message boxes, menu and dialog updates).
//
// Why: the other threads never block on a lock, but a message box asked by the position
// worker, the map check thread or a playback blocks its thread until the user-interface
// thread shows it. If the user-interface thread itself sat in a plain sleep loop waiting for
// that thread (for `workerBusy` to clear, for `viewBusy` to be released), neither would ever
// go on. Serving between the sleeps breaks that cycle: every user-interface-thread wait is a
// loop of UiAwareSleep, so the other thread's box is shown, answered, and it proceeds to
// clear the flag the wait is watching.
void UiAwareSleep(uint32_t ms);

// Waits until `workerBusy` reads 0, without a limit (on the user-interface thread in 10 ms
// looks that serve other threads; elsewhere woken by the flag itself): the worker clears
// it at the top of every cycle and before every rest, so this lasts at most about a cycle.
// Callers first clear whatever lets the worker in (mapCalibrated, showTrack, recordingTrack).
void WaitUntilWorkerIdle();

}  // namespace vm
