// The memory map of a whole file: its bytes as they were when mapped, copies cut at its end, a
// map dropped and made again, and a file cut shorter while mapped, whose missing pages read
// as zeros instead of ending the program; a bus error outside any map still ends it.
#include "platform/mapped_file.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/test_support.h"

namespace vm {
namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  return bytes;
}

class MappedFileTest : public ::testing::Test {
 protected:
  test::TempStore store;
  File Opened(const std::string& name, const std::vector<uint8_t>& bytes) {
    store.WriteBytes(name, bytes);
    File file;
    EXPECT_TRUE(file.OpenHost(store.Path(name), OpenMode::ReadExisting));
    return file;
  }
};

TEST_F(MappedFileTest, HoldsTheFileAndCopiesStopAtItsEnd) {
  const std::vector<uint8_t> bytes = Pattern(3 * 4096 + 17);  // not a whole number of pages
  File file = Opened("a.bin", bytes);
  MappedFile map;
  ASSERT_TRUE(map.Map(file));
  ASSERT_TRUE(map.IsMapped());
  ASSERT_EQ(map.size(), bytes.size());
  EXPECT_EQ(std::memcmp(map.data(), bytes.data(), bytes.size()), 0);

  struct Case {
    int64_t offset;
    size_t count, copied;
  } cases[] = {
      {0, 10, 10},
      {4090, 12, 12},                       // across a page
      {static_cast<int64_t>(bytes.size()) - 5, 20, 5},  // cut at the end
      {static_cast<int64_t>(bytes.size()), 1, 0},       // at the end
      {static_cast<int64_t>(bytes.size()) + 100, 1, 0}, // past it
      {-1, 4, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.count, 0xEE);
    EXPECT_EQ(map.CopyOut(c.offset, out.data(), c.count), c.copied) << c.offset;
    for (size_t i = 0; i < c.copied; ++i)
      ASSERT_EQ(out[i], bytes[static_cast<size_t>(c.offset) + i]) << c.offset << "+" << i;
    for (size_t i = c.copied; i < c.count; ++i) ASSERT_EQ(out[i], 0xEE) << "written past the copy";
  }
}

TEST_F(MappedFileTest, AnEmptyOrClosedFileIsNotMappedAndAMoveKeepsTheMap) {
  File empty = Opened("empty.bin", {});
  MappedFile map;
  EXPECT_FALSE(map.Map(empty));
  EXPECT_FALSE(map.IsMapped());
  uint8_t byte = 0;
  EXPECT_EQ(map.CopyOut(0, &byte, 1), 0u);
  File closed;
  EXPECT_FALSE(map.Map(closed));

  const std::vector<uint8_t> bytes = Pattern(100);
  File file = Opened("b.bin", bytes);
  ASSERT_TRUE(map.Map(file));
  MappedFile moved = std::move(map);
  EXPECT_FALSE(map.IsMapped());
  ASSERT_TRUE(moved.IsMapped());
  EXPECT_EQ(moved.data()[99], bytes[99]);
  moved.Unmap();
  EXPECT_FALSE(moved.IsMapped());
  EXPECT_EQ(moved.size(), 0u);
}

TEST_F(MappedFileTest, ManyMapsAtOnceAndAgainAfterRelease) {
  // More than the fault table holds: those beyond it are refused, and mapping works again
  // once they are released.
  const std::vector<uint8_t> bytes = Pattern(64);
  File file = Opened("c.bin", bytes);
  std::vector<MappedFile> maps(100);
  size_t mapped = 0;
  for (MappedFile& m : maps) mapped += m.Map(file) ? 1 : 0;
  EXPECT_GE(mapped, 1u);
  EXPECT_LT(mapped, maps.size());
  for (MappedFile& m : maps) m.Unmap();
  for (size_t k = 0; k < 3 * maps.size(); ++k) {
    MappedFile m;
    ASSERT_TRUE(m.Map(file)) << k;
    ASSERT_EQ(m.data()[63], bytes[63]);
  }
}

TEST_F(MappedFileTest, AFileCutShorterWhileMappedReadsZerosWherePagesWent) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const std::vector<uint8_t> bytes = Pattern(8 * page);
  File file = Opened("cut.bin", bytes);
  MappedFile map;
  ASSERT_TRUE(map.Map(file));
  std::filesystem::resize_file(store.Path("cut.bin"), 2 * page + 10);

  std::vector<uint8_t> out(bytes.size(), 0xEE);
  ASSERT_EQ(map.CopyOut(0, out.data(), out.size()), out.size());  // the map's own size
  EXPECT_EQ(std::memcmp(out.data(), bytes.data(), 2 * page + 10), 0);
  for (size_t i = 3 * page; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  // The cut page's own tail reads as zeros too (the file ends inside it).
  for (size_t i = 2 * page + 10; i < 3 * page; ++i) ASSERT_EQ(out[i], 0) << i;

  // Mapped again, the map reaches as far as the file now does.
  ASSERT_TRUE(map.Map(file));
  EXPECT_EQ(map.size(), 2 * page + 10);
}

TEST(MappedFileDeathTest, ABusErrorOutsideAnyMapStillEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Killed by the signal, or ended by whoever handled it before (a sanitizer reports it).
  EXPECT_DEATH(
      {
        test::TempStore store;
        store.WriteBytes("d.bin", Pattern(10));
        File file;
        file.OpenHost(store.Path("d.bin"), OpenMode::ReadExisting);
        MappedFile map;
        map.Map(file);  // the handler is in place
        ::raise(SIGBUS);
        std::_Exit(0);
      },
      "");
}

}  // namespace
}  // namespace vm
