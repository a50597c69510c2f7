// The write with a deadline that both ports use, on a real pipe: a line that takes everything,
// one that is full and takes nothing until the deadline, one whose reader has gone.
#include "gps/receiver_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <vector>

namespace vm {
namespace {

ssize_t PlainWrite(int fd, const uint8_t* bytes, size_t count) { return ::write(fd, bytes, count); }

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  // Fills the pipe until it takes no more; the bytes it took.
  size_t Fill() {
    std::vector<uint8_t> block(4096, 'x');
    size_t total = 0;
    for (ssize_t n; (n = ::write(write, block.data(), block.size())) > 0;)
      total += static_cast<size_t>(n);
    return total;
  }
};

const std::vector<uint8_t> BYTES(100, 'a');

TEST(WriteWithDeadline, ALineWithRoomTakesEveryByteAtOnce) {
  Pipe pipe;
  EXPECT_EQ(WriteWithDeadline(pipe.write, BYTES.data(), BYTES.size(), 1000, &PlainWrite),
            BYTES.size());
  std::vector<uint8_t> got(200);
  EXPECT_EQ(::read(pipe.read, got.data(), got.size()), 100);
}

TEST(WriteWithDeadline, AFullLineTakesNothingAndTheWaitEndsAtTheDeadline) {
  Pipe pipe;
  ASSERT_GT(pipe.Fill(), 0u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteWithDeadline(pipe.write, BYTES.data(), BYTES.size(), 200, &PlainWrite), 0u);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(190));
  EXPECT_LT(waited, std::chrono::seconds(5));  // a loaded machine is slow, never this slow
}

TEST(WriteWithDeadline, AClosedDescriptorOrAGoneReaderStopsTheWriteAtOnce) {
  EXPECT_EQ(WriteWithDeadline(-1, BYTES.data(), BYTES.size(), 1000, &PlainWrite), 0u);
  Pipe pipe;
  ::close(pipe.read);
  pipe.read = -1;
  std::signal(SIGPIPE, SIG_IGN);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteWithDeadline(pipe.write, BYTES.data(), BYTES.size(), 3000, &PlainWrite), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

}  // namespace
}  // namespace vm
