// The single-instance claim across real processes: starts that come at the same moment, of
// which exactly one may run. The competing instances are copies of single_instance_child.
#include "platform/qt/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"

extern char** environ;

namespace vm {
namespace {

struct Instance {
  pid_t pid = -1;
  int input = -1;   // its standard input
  int output = -1;  // its standard output
  std::string pending;
};

// `file`, when not empty, is the file the start hands over.
Instance Start(const std::string& file = {}) {
  Instance child;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char program[] = VELLOMAP_INSTANCE_CHILD;
  std::string fileArgument = file;
  char* argv[] = {program, file.empty() ? nullptr : fileArgument.data(), nullptr};
  if (posix_spawn(&child.pid, program, &actions, nullptr, argv, environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  child.input = in[1];
  child.output = out[0];
  return child;
}

// The next line the instance says, without its newline; empty after `timeoutMs`.
std::string NextLine(Instance& child, int timeoutMs = 15000) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    size_t end = child.pending.find('\n');
    if (end != std::string::npos) {
      std::string line = child.pending.substr(0, end);
      child.pending.erase(0, end + 1);
      return line;
    }
    int left = timeoutMs - static_cast<int>(clock.elapsed());
    pollfd readable{child.output, POLLIN, 0};
    if (left <= 0 || ::poll(&readable, 1, left) != 1) return {};
    char buffer[256];
    ssize_t n = ::read(child.output, buffer, sizeof buffer);
    if (n <= 0) return {};
    child.pending.append(buffer, static_cast<size_t>(n));
  }
}

// Ends the instance (closing its input) and returns its exit code, -1 for any other end.
int Finish(Instance& child) {
  if (child.input >= 0) ::close(child.input);
  child.input = -1;
  int status = 0;
  pid_t done = ::waitpid(child.pid, &status, 0);
  if (child.output >= 0) ::close(child.output);
  child.output = -1;
  return done == child.pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { test::TestApplication(); }
  test::TempStore store_;
};

// Starts at the same moment, over and over: exactly one runs, every other one ends at once
// after asking it to come to the front, and the runner's socket keeps answering.
TEST_F(SingleInstanceTest, OfStartsAtTheSameMomentExactlyOneRuns) {
  constexpr int ROUNDS = 6;
  constexpr int STARTS = 3;
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE(round);
    std::vector<Instance> starts;
    for (int k = 0; k < STARTS; ++k) {
      starts.push_back(Start());
      ASSERT_GT(starts.back().pid, 0);
    }
    // Give them time to come up to their claim, then start them all together.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (Instance& s : starts) ASSERT_EQ(::write(s.input, "g", 1), 1);

    int holder = -1, others = 0;
    for (int k = 0; k < STARTS; ++k) {
      std::string said = NextLine(starts[k]);
      if (said == "holder") {
        EXPECT_EQ(holder, -1) << "two instances run";
        holder = k;
      } else {
        EXPECT_EQ(said, "other") << k;
        ++others;
      }
    }
    ASSERT_NE(holder, -1) << "no instance runs";
    EXPECT_EQ(others, STARTS - 1);
    for (int k = 0; k < STARTS; ++k) {
      if (k == holder) continue;
      EXPECT_EQ(Finish(starts[k]), 0) << k;
    }
    // Every other start reached the holder.
    for (int k = 0; k < STARTS - 1; ++k) EXPECT_EQ(NextLine(starts[holder]), "raised");

    // The holder's socket still answers: a later start finds it and ends.
    SingleInstance later(nullptr);
    EXPECT_TRUE(later.PingOrListen());
    EXPECT_EQ(NextLine(starts[holder]), "raised");
    EXPECT_TRUE(std::filesystem::exists(InstanceLockPath()));
    EXPECT_EQ(Finish(starts[holder]), 0);
    // A holder that ends removes its lock file.
    EXPECT_FALSE(std::filesystem::exists(InstanceLockPath()));
  }
  // With the holder gone, the next start takes the claim.
  int raised = 0;
  {
    SingleInstance next([&] { ++raised; });
    EXPECT_FALSE(next.PingOrListen());
    SingleInstance after(nullptr);
    EXPECT_TRUE(after.PingOrListen());
    EXPECT_TRUE(test::PumpUntil([&] { return raised == 1; }));
  }
  EXPECT_FALSE(std::filesystem::exists(InstanceLockPath()));
}

// A holder that was killed leaves its socket file behind but not its claim: the next start
// takes the claim and replaces the dead socket.
TEST_F(SingleInstanceTest, AKilledHolderLeavesNoClaimBehind) {
  Instance first = Start();
  ASSERT_GT(first.pid, 0);
  ASSERT_EQ(::write(first.input, "g", 1), 1);
  ASSERT_EQ(NextLine(first), "holder");
  ::kill(first.pid, SIGKILL);
  EXPECT_EQ(Finish(first), -1);
  EXPECT_TRUE(std::filesystem::exists(InstanceLockPath()));  // left, but nobody locks it

  Instance second = Start();
  ASSERT_GT(second.pid, 0);
  ASSERT_EQ(::write(second.input, "g", 1), 1);
  EXPECT_EQ(NextLine(second), "holder");
  SingleInstance later(nullptr);
  EXPECT_TRUE(later.PingOrListen());
  EXPECT_EQ(NextLine(second), "raised");
  EXPECT_EQ(Finish(second), 0);
}

// A second start given a file hands it to the running instance, whichever bytes its path
// holds, and ends: the first comes to the front and opens it.
TEST_F(SingleInstanceTest, ASecondStartHandsItsFileToTheFirst) {
  Instance first = Start();
  ASSERT_GT(first.pid, 0);
  ASSERT_EQ(::write(first.input, "g", 1), 1);
  ASSERT_EQ(NextLine(first), "holder");

  const std::string path = "/home/a user/Karten/Tal \xc3\xb6st\nneu.map";
  Instance second = Start(path);
  ASSERT_GT(second.pid, 0);
  ASSERT_EQ(::write(second.input, "g", 1), 1);
  EXPECT_EQ(NextLine(second), "other");
  EXPECT_EQ(Finish(second), 0);
  EXPECT_EQ(NextLine(first), "raised");
  EXPECT_EQ(NextLine(first), "open /home/a user/Karten/Tal \xc3\xb6st\\nneu.map");

  // A start without a file only raises it, as before.
  SingleInstance later(nullptr);
  EXPECT_TRUE(later.PingOrListen());
  EXPECT_EQ(NextLine(first), "raised");
  EXPECT_EQ(Finish(first), 0);
}

}  // namespace
}  // namespace vm
