// The serial reader sleeps until the receiver sends: over a simulated receiver on a
// pseudo-terminal, the reader's wake-ups at one fix a second (counted by the reader and by
// the kernel's context switches of its thread), a silent line and a receiver that went away
// (neither makes it spin) and the disconnect ending it from its sleep. (A line faster than its
// setting is receiver_replay_test's: its sentences must still reach the parser one by one.)
#include <fstream>
#include <sstream>
#include <string>

#include "gps_link_fixture.h"

namespace vm {
namespace {

using test::NMEA;
using test::SecondsSince;
using test::WaitFor;

// The kernel's count of context switches of one of this process's threads: the voluntary
// ones (it slept) and the forced ones. -1 when the thread is gone.
long ContextSwitches(int threadId) {
  std::ifstream in("/proc/self/task/" + std::to_string(threadId) + "/status");
  if (!in) return -1;
  long total = 0;
  bool seen = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    long value = 0;
    if (fields >> key >> value &&
        (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:")) {
      total += value;
      seen = true;
    }
  }
  return seen ? total : -1;
}

class SerialReader : public test::GpsLinkTest {
 protected:
  // An NMEA receiver at 4800 bit/s on COM1, connected, with the reader running.
  void Connect(sim::Options o) {
    o.baud = 4800;
    StartSimulator(std::move(o));
    UseSettings(0, NMEA, 2);
    ASSERT_EQ(GpsConnect(), 1);
    ASSERT_TRUE(WaitFor([] { return SerialReaderThreadId() != 0; }, 2000));
  }
};

TEST_F(SerialReader, OneFixASecondWakesItAHandfulOfTimesNotHundreds) {
  sim::Options o;
  o.rate = 1;  // RMC and GGA once a second: about 140 bytes, 0.3 s of the line
  Connect(o);
  // Start counting just after a fix, so that two whole seconds hold two fixes.
  ASSERT_TRUE(WaitFor([&] { return sim->SentencesSent() >= 2; }, 3000));
  const int tid = SerialReaderThreadId();
  const uint64_t wakeUpsBefore = SerialReaderWakeUps();
  const long switchesBefore = ContextSwitches(tid);
  const int sentencesBefore = sim->SentencesSent();
  Sleep(2000);
  const uint64_t wakeUps = SerialReaderWakeUps() - wakeUpsBefore;
  const long switches = ContextSwitches(tid) - switchesBefore;
  const int sentences = sim->SentencesSent() - sentencesBefore;

  ASSERT_GE(switchesBefore, 0);
  EXPECT_GE(sentences, 2) << "the receiver sent during the count";
  EXPECT_TRUE(FixNear(48.1173, 11.5167)) << "and what it sent was read";
  // A reader polling every 5 ms wakes 400 times in these two seconds, and one woken for each
  // arrival (the simulator writes what the line carried every 2 ms, a byte at 4800 bit/s)
  // some 300 times. Letting the line fill for 20 ms before it looks again, it wakes at most
  // twice per 20 ms of bytes arriving: some 30 to 60 times for two fixes' 270 bytes. On a
  // loaded machine the simulator's writes and the reader's pauses stretch, and preemptions
  // count as switches too: the bound is well above that and well below either old way.
  EXPECT_GE(wakeUps, 2u);
  EXPECT_LE(wakeUps, 150u);
  EXPECT_LE(switches, 150) << "context switches of the reader thread";
  RecordProperty("wake_ups", static_cast<int>(wakeUps));
  RecordProperty("context_switches", static_cast<int>(switches));
}

TEST_F(SerialReader, ASilentLineLetsItSleepAndDisconnectWakesIt) {
  sim::Options o;
  o.rmc = o.gga = false;  // connected, says nothing
  Connect(o);
  Sleep(200);
  const int tid = SerialReaderThreadId();
  const uint64_t wakeUpsBefore = SerialReaderWakeUps();
  const long switchesBefore = ContextSwitches(tid);
  Sleep(1000);
  EXPECT_EQ(SerialReaderWakeUps() - wakeUpsBefore, 0u);
  EXPECT_LE(ContextSwitches(tid) - switchesBefore, 2);

  // Asleep with no time-out: only the disconnect's interrupt can end it.
  const auto start = std::chrono::steady_clock::now();
  GpsDisconnect();
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_EQ(SerialReaderThreadId(), 0) << "the reader has ended";
  // The join has returned once the thread has exited; the kernel may still be reaping its
  // task for a moment after that.
  EXPECT_TRUE(WaitFor([&] { return ContextSwitches(tid) == -1; }, 2000)) << "its thread is gone";
  EXPECT_TRUE(WaitFor([&] { return !sim->ClientAttached(); }, 2000)) << "the port is closed";
}

TEST_F(SerialReader, AReceiverThatWentAwayDoesNotMakeItSpin) {
  sim::Options o;
  o.rate = 5;
  Connect(o);
  ASSERT_TRUE(WaitFor([&] { return FixNear(48.1173, 11.5167); }, 3000));
  // The other end of the pseudo-terminal closes: the port reports a hang-up on every look.
  sim->Stop();
  sim.reset();
  Sleep(300);
  const uint64_t wakeUpsBefore = SerialReaderWakeUps();
  Sleep(1000);
  // It does not look again at once, over and over (it ends: the receiver is lost).
  EXPECT_LE(SerialReaderWakeUps() - wakeUpsBefore, 10u);
  // Unplugged is not silent: the lost receiver is reported and the link closed
  // (receiver_vanished_test has the rest).
  EXPECT_TRUE(hui.ServeUntil([&] { return !hui.MessageBoxes().empty(); }, 5000));
  WaitForReceiverLostReport();
  EXPECT_EQ(g.gpsConnected.load(), 0) << "a receiver that hung up the line is reported";

  const auto start = std::chrono::steady_clock::now();
  GpsDisconnect();
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_EQ(SerialReaderThreadId(), 0);
}

}  // namespace
}  // namespace vm
