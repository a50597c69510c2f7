// A receiver on a pseudo-terminal (vellomap-sim, in-process) and the program's side of the
// link: a temporary store with "\Gps.set" and "ComPorts.txt", a headless backend with the menu
// bar, and the real 100 ms ticker for the Garmin time-outs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gps/gps_settings.h"
#include "gps/serial_link.h"
#include "platform/headless/headless_ui.h"
#include "platform/threads.h"
#include "resources/ids.h"
#include "core/state.h"
#include "shell/ticker.h"
#include "tests/shell/shell_fixture.h"
#include "tests/test_support.h"
#include "tools/sim/sim_core.h"

namespace vm::test {

// Polls `done` every millisecond for at most `ms` milliseconds.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(1);
  }
  return true;
}

// CPU time a thread of this process has used so far, in seconds; -1 when it is gone.
inline double ThreadCpuSeconds(int threadId) {
  std::ifstream in("/proc/self/task/" + std::to_string(threadId) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::atoll(field.c_str());
    if (n == 15) stime = std::atoll(field.c_str());
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The shell's ticker on a thread of its own, as the main window runs it.
class RunningTicker {
 public:
  RunningTicker() {
    g.tickerStop.store(0);
    thread_ = OwnedThread([] { TickerThread(); });
  }
  ~RunningTicker() {
    g.tickerStop.store(1);
    thread_.Join();
  }

 private:
  OwnedThread thread_;
};

inline constexpr int32_t GARMIN = 0;
inline constexpr int32_t NMEA = 1;
inline constexpr int32_t TRIPMATE = 2;

class GpsLinkTest : public ::testing::Test {
 protected:
  GpsLinkTest() : hui(240, 294) {
    ResetSharedState();
    InstallResources(hui);
    SetUi(&hui);
    hui.CreateMenuBar(MENU_BAR_MAIN);
    // What the program entry sets before anything connects.
    g.currentLatitude.store(NO_POSITION);
    g.currentLongitude.store(NO_POSITION);
    g.previousLatitude.store(NO_POSITION);
    g.previousLongitude.store(NO_POSITION);
    g.statusBoxWidth.store(80);
    g.statusBoxHeight.store(15);
    ticker = std::make_unique<RunningTicker>();
  }
  ~GpsLinkTest() override {
    if (g.gpsConnected.load() == 1) GpsDisconnect();
    ticker.reset();
    if (sim) sim->Stop();
    sim.reset();
    SetUi(nullptr);
  }

  // A simulated receiver on a new pseudo-terminal, running, with COMn: pointed at it.
  sim::Simulator& StartSimulator(sim::Options options, int com = 1) {
    sim = std::make_unique<sim::Simulator>(std::move(options));
    std::string error;
    EXPECT_TRUE(sim->Open(error)) << error;
    PointComAt(com, sim->Path());
    sim->Start();
    return *sim;
  }

  // "ComPorts.txt" with `path` on line `com` and the defaults elsewhere.
  void PointComAt(int com, const std::string& path) {
    std::string text;
    for (int n = 1; n < com; ++n) text += "\n";
    text += path + "\n";
    store.WriteBytes("ComPorts.txt", std::vector<uint8_t>(text.begin(), text.end()));
  }

  void UseSettings(int32_t port, int32_t protocol, int32_t baudRate, int32_t sentence = 0) {
    WriteGpsSettings(GpsSettings{port, protocol, baudRate, sentence});
  }

  bool FixNear(double latitude, double longitude, double tolerance = 1e-4) {
    return std::fabs(g.gpsFix.latitude.load() - latitude) < tolerance &&
           std::fabs(g.gpsFix.longitude.load() - longitude) < tolerance;
  }

  bool PositionsCleared() {
    return g.currentLatitude.load() == NO_POSITION && g.currentLongitude.load() == NO_POSITION &&
           g.previousLatitude.load() == NO_POSITION && g.previousLongitude.load() == NO_POSITION;
  }

  // The GPS menu and the "Gps Calibrate" points as the menu refresh leaves them.
  void ExpectMenus(bool connected) {
    EXPECT_EQ(hui.MenuEnabled(CMD_CONNECT), !connected);
    EXPECT_EQ(hui.MenuEnabled(CMD_DISCONNECT), connected);
    EXPECT_EQ(hui.MenuEnabled(CMD_GPS_SETUP), !connected);
    EXPECT_EQ(hui.MenuEnabled(CMD_GPS_POINT_1), connected);
    EXPECT_EQ(hui.MenuEnabled(CMD_GPS_POINT_2), connected);
    EXPECT_EQ(hui.MenuEnabled(CMD_GPS_POINT_3), connected);
  }

  // The one message box shown, with its text and caption.
  void ExpectOnlyBox(const std::u16string& text, const std::u16string& caption) {
    std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, caption);
    EXPECT_EQ(boxes[0].flags & 0x0F, MB_OK);
  }

  TempStore store;
  HeadlessUi hui;
  std::unique_ptr<RunningTicker> ticker;
  std::unique_ptr<sim::Simulator> sim;
};

// No fix: what the parser stores when it starts.
inline void ForgetFix() {
  g.gpsFix.latitude.store(NO_FIX);
  g.gpsFix.longitude.store(NO_FIX);
  g.gpsFix.speed.store(NO_FIX);
}

// Connects, and returns once the NMEA parser runs: it starts by putting NO_FIX into the fix,
// which would hide a fix taken before it.
inline bool ConnectAndAwaitParser() {
  g.gpsFix.latitude.store(0.0f);
  g.gpsFix.speed.store(0.0f);
  if (GpsConnect() != 1) return false;
  const bool started = WaitFor(
      [] { return g.gpsFix.latitude.load() == NO_FIX && g.gpsFix.speed.load() == NO_FIX; },
      10000);
  Sleep(20);
  return started;
}

}  // namespace vm::test
