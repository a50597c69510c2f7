// The 100 ms ticker: every time-out of the system is one of its counters, reset by the
// waiting code and compared with a limit (linkTimer, waitTimer, announcementTimer,
// workerWaitTimer, pressTimer).
#pragma once

namespace vm {

// Thread body: sets the five counters to 0, then until `tickerStop` is 1 sleeps 100 ms and
// adds 1 to linkTimer, waitTimer, announcementTimer, workerWaitTimer and pressTimer, in this
// order. The ticker is the counters' only incrementing writer; other threads reset them to 0
// at any moment, and a reset racing an increment only makes the next reading one tick high.
// Returns 1, the thread's exit code.
int TickerThread();

}  // namespace vm
