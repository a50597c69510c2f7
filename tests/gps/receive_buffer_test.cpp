// What the serial reader does with received bytes: the buffer, the count and the wrap past
// the 1024th unit.
#include <gtest/gtest.h>

#include <vector>

#include "gps/garmin_link.h"
#include "gps/serial_link.h"
#include "core/state.h"

namespace vm {
namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t k = 0; k < n; ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 256);
  return bytes;
}

struct AppendCase {
  const char* legend;
  int32_t startCount;
  std::vector<size_t> chunks;  // sizes, appended in order
  int32_t expectedCount;
};

class ReceiveBufferAppend : public ::testing::TestWithParam<AppendCase> {
 protected:
  void SetUp() override { ResetSharedState(); }
};

// The units of the buffer after appending `total` pattern bytes from index `start`: each
// byte lands at (start + k) mod 1024, later ones over earlier ones.
std::vector<uint16_t> Expected(int32_t start, const std::vector<uint8_t>& bytes) {
  std::vector<uint16_t> units(RECEIVE_BUFFER_UNITS, 0);
  for (size_t k = 0; k < bytes.size(); ++k) units[(start + k) % RECEIVE_BUFFER_UNITS] = bytes[k];
  return units;
}

TEST_P(ReceiveBufferAppend, KeepsTheWrapRule) {
  const AppendCase& c = GetParam();
  g.receiveCount.store(c.startCount);
  size_t total = 0;
  for (size_t n : c.chunks) total += n;
  std::vector<uint8_t> bytes = Pattern(total);
  size_t at = 0;
  for (size_t n : c.chunks) {
    AppendToReceiveBuffer(bytes.data() + at, n);
    at += n;
  }
  EXPECT_EQ(g.receiveCount.load(), c.expectedCount);
  std::vector<uint16_t> expected = Expected(c.startCount, bytes);
  for (int i = 0; i < RECEIVE_BUFFER_UNITS; ++i)
    ASSERT_EQ(g.receiveBuffer[i].load(), expected[i]) << "unit " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveBufferAppend,
    ::testing::Values(
        AppendCase{"1500 bytes at once leave the last 476 at units 0 to 475", 0, {1500}, 476},
        AppendCase{"1500 bytes in reads of 1000 and 500", 0, {1000, 500}, 476},
        AppendCase{"1500 bytes one at a time", 0, std::vector<size_t>(1500, 1), 476},
        AppendCase{"1023 bytes fill all but the last unit", 0, {1023}, 1023},
        AppendCase{"the 1024th byte starts the count again at 0", 0, {1024}, 0},
        AppendCase{"appends behind what is there", 0, {10, 20}, 30},
        AppendCase{"from 1020, ten bytes wrap to a count of 6", 1020, {10}, 6},
        AppendCase{"an empty read changes nothing", 5, {0}, 5}));

TEST(ReceiveBuffer, ClearSetsEveryUnitToZero) {
  ResetSharedState();
  std::vector<uint8_t> bytes = Pattern(1024);
  AppendToReceiveBuffer(bytes.data(), bytes.size());
  ClearReceiveBuffer();
  for (const auto& unit : g.receiveBuffer) ASSERT_EQ(unit.load(), 0);
}

}  // namespace
}  // namespace vm
