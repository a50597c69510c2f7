// The Tripmate: NMEA that starts only after its wake-up text, which "Connect" sends after
// 7 s, 20 times, under the wait cursor (about 9 s: one test case).
#include <atomic>
#include <string>

#include "gps_link_fixture.h"

namespace vm {
namespace {

using test::SecondsSince;
using test::TRIPMATE;
using test::WaitFor;

class Tripmate : public test::GpsLinkTest {};

std::vector<uint8_t> Greeting() {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "ASTRAL\r\n";
  return {text.begin(), text.end()};
}

TEST_F(Tripmate, ConnectWakesItWithTheGreetingAndFixesFollowOnlyThen) {
  sim::Options o;
  o.protocol = sim::Protocol::Tripmate;
  o.rate = 10;
  o.position = {-33.8568, 151.2153};
  StartSimulator(o);
  UseSettings(0, TRIPMATE, 2);

  // Until the receiver has heard the wake-up text no fix may appear.
  std::atomic<bool> watching{true}, fixBeforeWakeUp{false};
  std::atomic<double> wokenAt{0};
  auto start = std::chrono::steady_clock::now();
  OwnedThread watcher([&] {
    while (watching.load()) {
      bool awake = sim->Awake();
      if (!awake && FixNear(-33.8568, 151.2153, 1e-3)) fixBeforeWakeUp.store(true);
      if (awake && wokenAt.load() == 0) wokenAt.store(SecondsSince(start));
      Sleep(2);
    }
  });

  hui.Command(CMD_CONNECT);
  double took = SecondsSince(start);
  EXPECT_EQ(g.gpsConnected.load(), 1);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_GT(took, 8.9);
  EXPECT_LT(took, 19.0);  // twice the 9 s and more: a loaded machine is slow too
  EXPECT_GT(wokenAt.load(), 6.9) << "the greeting starts after 7 s";
  EXPECT_LT(wokenAt.load(), 14.5);
  EXPECT_EQ(hui.WaitCursorLog(), (std::vector<bool>{true, false}));
  EXPECT_FALSE(hui.WaitCursorOn());
  EXPECT_EQ(g.statusBoxWidth.load(), 120);
  ExpectMenus(true);

  EXPECT_TRUE(WaitFor([&] { return FixNear(-33.8568, 151.2153); }, 3000));
  watching.store(false);
  watcher.Join();
  EXPECT_FALSE(fixBeforeWakeUp.load());
  EXPECT_EQ(sim->Received(), Greeting()) << "exactly the 20 greetings, nothing else";
}

}  // namespace
}  // namespace vm
