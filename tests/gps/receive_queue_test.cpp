// The receive queue between the serial reader and the consumer: it holds what fits and never
// overwrites, keeps the order across its wrap, lets go on Drop, and carries a long stream
// between two real threads byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_queue.h"
#include "core/state.h"
#include "platform/threads.h"
#include "platform/wakeable.h"

namespace vm {
namespace {

using SmallQueue = ByteQueue<8>;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string PopAll(SmallQueue& q) {
  uint8_t out[64];
  const size_t n = q.Pop(out, sizeof out);
  return std::string(out, out + n);
}

TEST(ReceiveQueue, PutsInOnlyWhatFitsAndOverwritesNothing) {
  SmallQueue q;
  const std::vector<uint8_t> ten = Bytes("0123456789");
  EXPECT_EQ(q.Push(ten.data(), ten.size()), 8u);
  EXPECT_EQ(q.Space(), 0u);
  EXPECT_EQ(q.Push(ten.data(), 1), 0u) << "full: nothing more";
  EXPECT_EQ(PopAll(q), "01234567") << "the first eight, as they came";
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_EQ(q.Space(), 8u);
}

TEST(ReceiveQueue, TakesInPiecesAndKeepsTheOrderAcrossTheWrap) {
  SmallQueue q;
  std::string expected, taken;
  uint8_t next = 0;
  // Three in, two out, over and over: the positions run round the ring many times.
  for (int round = 0; round < 1000; ++round) {
    uint8_t in[3];
    for (uint8_t& b : in) {
      b = next++;
    }
    const size_t n = q.Push(in, sizeof in);
    expected.append(in, in + n);
    next = static_cast<uint8_t>(next - (sizeof in - n));  // what did not fit comes again
    uint8_t out[2];
    const size_t m = q.Pop(out, sizeof out);
    taken.append(out, out + m);
  }
  taken += PopAll(q);
  EXPECT_EQ(taken, expected);
  EXPECT_GT(taken.size(), 1900u);
}

TEST(ReceiveQueue, DropLetsGoOfWhatIsHeldAndWakesTheProducer) {
  SmallQueue q;
  const std::vector<uint8_t> six = Bytes("abcdef");
  q.Push(six.data(), six.size());
  const int32_t takenBefore = q.Taken().load();
  q.Drop();
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_EQ(q.Space(), 8u);
  EXPECT_NE(q.Taken().load(), takenBefore) << "a producer waiting for room sees it change";
  q.Push(six.data(), 2);
  EXPECT_EQ(PopAll(q), "ab");
}

// A long stream from a producer thread in pieces of changing size to a consumer that sleeps
// until bytes come, through the program's own queue: every byte once, in order.
TEST(ReceiveQueue, TwoThreadsCarryAStreamByteForByte) {
  static ReceiveQueue q;  // large: not on the stack
  q.Reset();
  constexpr size_t TOTAL = 3 * 1000 * 1000;
  auto byteAt = [](size_t k) { return static_cast<uint8_t>((k * 31) ^ (k >> 9)); };
  OwnedThread producer([&] {
    uint8_t piece[1500];
    size_t sent = 0, size = 1;
    while (sent < TOTAL) {
      size = (size + 97) % sizeof piece + 1;  // 1 to 1500 bytes
      const size_t n = std::min(size, TOTAL - sent);
      for (size_t k = 0; k < n; ++k) piece[k] = byteAt(sent + k);
      size_t done = 0;
      while (done < n) {
        done += q.Push(piece + done, n - done);
        if (done < n) WaitForChangeMs({&q.Taken()}, 100, [&] { return q.Space() > 0; });
      }
      sent += n;
    }
  });
  size_t received = 0, wrong = 0;
  uint8_t out[700];
  while (received < TOTAL) {
    if (!WaitForChangeMs({&q.Written()}, 5000, [&] { return q.Size() > 0; })) break;
    const size_t n = q.Pop(out, sizeof out);
    for (size_t k = 0; k < n; ++k) wrong += out[k] != byteAt(received + k);
    received += n;
  }
  producer.Join();
  EXPECT_EQ(received, TOTAL);
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace vm
