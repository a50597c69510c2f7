// Whole-file replacement and appends with roll-back, under injected faults: a write that a
// file size limit stops part-way, and a process killed in the middle of a loop of saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/platform/fault_injection.h"
#include "tests/test_support.h"

namespace vm {
namespace {

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

bool Replace(const char16_t* path, const std::vector<uint8_t>& bytes) {
  return ReplaceStoreFile(path, bytes.data(), bytes.size());
}

bool Append(const char16_t* path, const std::vector<uint8_t>& bytes) {
  return AppendStoreFile(path, bytes.data(), bytes.size());
}

TEST(ReplaceStoreFile, WritesExactlyTheBytesAndLeavesNothingBeside) {
  test::TempStore store;
  std::vector<uint8_t> first = Pattern(5000, 1), second = Pattern(17, 9);
  ASSERT_TRUE(Replace(u"\\track.trk", first));
  EXPECT_EQ(store.ReadBytes("track.trk"), first);
  ASSERT_TRUE(Replace(u"\\track.trk", second));  // shorter: nothing of the old one remains
  EXPECT_EQ(store.ReadBytes("track.trk"), second);
  ASSERT_TRUE(Replace(u"\\track.trk", {}));
  EXPECT_TRUE(store.ReadBytes("track.trk").empty());
  EXPECT_TRUE(store.Exists("track.trk"));
  EXPECT_EQ(test::FolderNames(store.root()), (std::set<std::string>{"track.trk"}));

  // In a folder of the store, with the mode of any other new file.
  std::filesystem::create_directory(store.Path("maps"));
  ASSERT_TRUE(Replace(u"\\maps\\alps.map", first));
  EXPECT_EQ(store.ReadBytes("maps/alps.map"), first);
  File plain;
  ASSERT_TRUE(plain.Open(u"\\maps\\plain.map", OpenMode::CreateAlways));
  plain.Close();
  struct stat replaced, created;
  ASSERT_EQ(::stat(store.Path("maps/alps.map").c_str(), &replaced), 0);
  ASSERT_EQ(::stat(store.Path("maps/plain.map").c_str(), &created), 0);
  EXPECT_EQ(replaced.st_mode, created.st_mode);
}

TEST(ReplaceStoreFile, FailuresAreReportedAndTouchNothing) {
  test::TempStore store;
  std::filesystem::create_directory(store.Path("folder"));
  store.WriteBytes("folder/inside", {1, 2, 3});
  struct Case {
    const char* legend;
    const char16_t* path;
  } cases[] = {
      {"a path in a missing folder", u"\\no-such-folder\\a.map"},
      {"an empty path", u""},
      {"a folder where the file should be", u"\\folder"},
      {"a host path in a missing folder", u"/nonexistent-vellomap-folder/a.map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_FALSE(Replace(c.path, Pattern(100, 3)));
    EXPECT_FALSE(Append(c.path, Pattern(100, 3)));
  }
  EXPECT_EQ(test::FolderNames(store.root()), (std::set<std::string>{"folder"}));
  EXPECT_EQ(test::FolderNames(store.Path("folder")), (std::set<std::string>{"inside"}));
  EXPECT_EQ(store.ReadBytes("folder/inside"), (std::vector<uint8_t>{1, 2, 3}));
}

// A write stopped part-way (the disk full, a file size limit): the call says so, the old file
// is byte for byte the old one and no temporary file is left.
TEST(ReplaceStoreFile, AWriteStoppedPartWayKeepsTheOldFile) {
  test::TempStore store;
  const std::vector<uint8_t> old = Pattern(1000, 5), fresh = Pattern(3000, 77);
  struct Case {
    const char* legend;
    rlim_t limit;
  } cases[] = {
      {"nothing may be written", 0},
      {"one byte", 1},
      {"less than the old file", 500},
      {"the old file's size", 1000},
      {"one byte short of the new file", 2999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    store.WriteBytes("Maps.dat", old);
    int reported =
        test::RunWithFileSizeLimit(c.limit, [&] { return Replace(u"Maps.dat", fresh) ? 1 : 0; });
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(store.ReadBytes("Maps.dat"), old);
    EXPECT_EQ(test::FolderNames(store.root()), (std::set<std::string>{"Maps.dat"}));
  }
  // The same write with room enough succeeds: the limit was what stopped it.
  EXPECT_EQ(test::RunWithFileSizeLimit(3000, [&] { return Replace(u"Maps.dat", fresh) ? 1 : 0; }),
            1);
  EXPECT_EQ(store.ReadBytes("Maps.dat"), fresh);
}

TEST(AppendStoreFile, AppendsAndCreatesAMissingFile) {
  test::TempStore store;
  std::vector<uint8_t> a = Pattern(96, 1), b = Pattern(96, 2);
  ASSERT_TRUE(Append(u"\\waypoints.dat", a));
  EXPECT_EQ(store.ReadBytes("waypoints.dat"), a);
  ASSERT_TRUE(Append(u"\\waypoints.dat", b));
  std::vector<uint8_t> both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(store.ReadBytes("waypoints.dat"), both);
  EXPECT_EQ(test::FolderNames(store.root()), (std::set<std::string>{"waypoints.dat"}));
}

// A record cut short by the limit is taken back: the file ends on a record boundary again.
TEST(AppendStoreFile, AnAppendStoppedPartWayCutsTheFileBackToItsOldLength) {
  test::TempStore store;
  const std::vector<uint8_t> old = Pattern(2 * 96, 4), record = Pattern(96, 8);
  for (rlim_t limit : {rlim_t{192}, rlim_t{193}, rlim_t{240}, rlim_t{287}}) {
    SCOPED_TRACE(limit);
    store.WriteBytes("waypoints.dat", old);
    EXPECT_EQ(test::RunWithFileSizeLimit(
                  limit, [&] { return Append(u"\\waypoints.dat", record) ? 1 : 0; }),
              0);
    EXPECT_EQ(store.ReadBytes("waypoints.dat"), old);
  }
  // A file that the failed append would have created is not left behind, not even empty.
  std::filesystem::remove(store.Path("waypoints.dat"));
  EXPECT_EQ(
      test::RunWithFileSizeLimit(50, [&] { return Append(u"\\waypoints.dat", record) ? 1 : 0; }),
      0);
  EXPECT_FALSE(store.Exists("waypoints.dat"));
  EXPECT_TRUE(test::FolderNames(store.root()).empty());
}

// A save killed at any moment leaves the old file or the new one, never anything else. The
// two contents differ in every byte and in length, so that a torn, cut or mixed file shows.
TEST(ReplaceStoreFile, AProcessKilledDuringSavesLeavesTheOldOrTheNewFile) {
  test::TempStore store;
  const std::vector<uint8_t> a = Pattern(64 * 1024 + 13, 1), b = Pattern(4000, 128);
  ASSERT_TRUE(Replace(u"\\track.trk", a));
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    auto delay = std::chrono::microseconds(200 + (round * 1777) % 15000);
    ASSERT_TRUE(
        test::KillDuringSaves([&](int save) { Replace(u"\\track.trk", save % 2 ? a : b); }, delay));
    std::vector<uint8_t> found = store.ReadBytes("track.trk");
    EXPECT_TRUE(found == a || found == b) << "a file of " << found.size() << " bytes";
  }
}

// What a save killed between writing its temporary and the rename leaves beside the file is
// removed at the next start, and nothing else is: another program's hidden files, names that
// only look alike, folders and links stay.
TEST(RemoveLeftoverTemporaries, RemovesWhatAKilledSaveLeftAndNothingElse) {
  test::TempStore store;
  const std::vector<uint8_t> small = Pattern(100, 1), big = Pattern(32 * 1024 * 1024, 2);
  ASSERT_TRUE(Replace(u"\\track.trk", small));
  // Kill a child while its temporary exists: it writes 32 MB into it and flushes, so the
  // temporary is there for a while before the rename.
  auto leftovers = [&] {
    std::set<std::string> found;
    for (const std::string& name : test::FolderNames(store.root()))
      if (name.rfind(".track.trk.vellomap-", 0) == 0) found.insert(name);
    return found;
  };
  for (int attempt = 0; attempt < 20 && leftovers().empty(); ++attempt) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (;;) Replace(u"\\track.trk", big);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (leftovers().empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ASSERT_EQ(leftovers().size(), 1u) << "no save was caught between its temporary and rename";
  const std::string leftover = *leftovers().begin();
  EXPECT_EQ(leftover.size(), std::string(".track.trk.vellomap-").size() + 6);

  // Names that only look like a temporary, and entries that are not plain files.
  const std::vector<std::string> kept = {
      ".bashrc.backup",            // another program's hidden file
      ".notes.vellomap-ABC123",    // capitals are never in the suffix
      ".notes.vellomap-abc12",     // a suffix too short
      ".notes.vellomap-abc1234",   // and too long
      ".vellomap-abc123",          // no name before the mark
      "track.trk.vellomap-abc123", // not hidden
  };
  for (const std::string& name : kept) store.WriteBytes(name, {7});
  std::filesystem::create_directory(store.Path(".dir.vellomap-abc123"));
  std::filesystem::create_symlink(store.Path("track.trk"), store.Path(".link.vellomap-abc123"));
  std::filesystem::create_directory(store.Path("maps"));
  store.WriteBytes("maps/.alps.map.vellomap-abc123", {1});  // only the folder named is cleaned

  EXPECT_EQ(RemoveLeftoverTemporaries(store.root()), 1);
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({"track.trk", ".dir.vellomap-abc123", ".link.vellomap-abc123", "maps"});
  EXPECT_EQ(test::FolderNames(store.root()), expected);
  std::vector<uint8_t> found = store.ReadBytes("track.trk");
  EXPECT_TRUE(found == small || found == big) << "a file of " << found.size() << " bytes";
  EXPECT_EQ(RemoveLeftoverTemporaries(store.root()), 0);
  EXPECT_EQ(RemoveLeftoverTemporaries(store.Path("no-such-folder")), 0);
}

}  // namespace
}  // namespace vm
