// "Disconnect" clears the current and previous position before the port closes. The test
// sees the very moment of the close: this program's own close() stands in front of the C
// library's (and the sanitizers') and, for the port's descriptor, records what the shared
// state holds before passing the call on.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "gps_link_fixture.h"

namespace {

std::mutex watchMutex;
std::string watchedPath;  // the port's device path while the test watches
std::atomic<bool> sawClose{false};
std::atomic<bool> positionsClearedAtClose{false};
std::atomic<int32_t> connectedAtClose{-1};

bool IsWatched(int fd) {
  std::lock_guard<std::mutex> lock(watchMutex);
  if (watchedPath.empty()) return false;
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = 0;
  return watchedPath == target;
}

}  // namespace

extern "C" int close(int fd) {
  using CloseFunction = int (*)(int);
  static CloseFunction next = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
  if (IsWatched(fd) && !sawClose.load()) {
    const vm::SharedState& g = vm::g;
    positionsClearedAtClose.store(g.currentLatitude.load() == vm::NO_POSITION &&
                                  g.currentLongitude.load() == vm::NO_POSITION &&
                                  g.previousLatitude.load() == vm::NO_POSITION &&
                                  g.previousLongitude.load() == vm::NO_POSITION);
    connectedAtClose.store(g.gpsConnected.load());
    sawClose.store(true);
  }
  return next(fd);
}

namespace vm {
namespace {

class DisconnectOrder : public test::GpsLinkTest {};

TEST_F(DisconnectOrder, PositionsAreClearedBeforeThePortCloses) {
  sim::Options o;
  o.rate = 20;
  StartSimulator(o);
  UseSettings(0, test::NMEA, 2);
  ASSERT_EQ(GpsConnect(), 1);
  g.currentLatitude.store(47.0f);
  g.currentLongitude.store(8.0f);
  g.previousLatitude.store(47.1f);
  g.previousLongitude.store(8.1f);
  {
    std::lock_guard<std::mutex> lock(watchMutex);
    watchedPath = sim->Path();
  }
  GpsDisconnect();
  {
    std::lock_guard<std::mutex> lock(watchMutex);
    watchedPath.clear();
  }
  ASSERT_TRUE(sawClose.load()) << "the port was closed";
  EXPECT_TRUE(positionsClearedAtClose.load());
  EXPECT_EQ(connectedAtClose.load(), 0);
  EXPECT_TRUE(PositionsCleared());
}

}  // namespace
}  // namespace vm
