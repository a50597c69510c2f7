/*
 * Zeroes five shared counters, then advances them together after each 100 ms sleep; a stop request
 * is noticed only between rounds.
 */
#include "shell/ticker.h"

#include "platform/threads.h"
#include "core/state.h"

namespace vm {

int TickerThread() {
  g.linkTimer.store(0);
  g.waitTimer.store(0);
  g.announcementTimer.store(0);
  g.workerWaitTimer.store(0);
  g.pressTimer.store(0);
  while (g.tickerStop.load() != 1) {
    Sleep(100);
    g.linkTimer.fetch_add(1);
    g.waitTimer.fetch_add(1);
    g.announcementTimer.fetch_add(1);
    g.workerWaitTimer.fetch_add(1);
    g.pressTimer.fetch_add(1);
  }
  return 1;
}

}  // namespace vm
