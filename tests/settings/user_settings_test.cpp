/*
 * Checks how the five settings fields travel between a UserSettings record and the 20 bytes of
 * SetupG.set, four little-endian bytes a field. Each test creates its own TempStore before the
 * first read or write, and the calls then work on the file in it. A missing file or a failed write
 * returns 0, while a short file still counts as read and returns 1.
 */
#include "settings/user_settings.h"

#include <gtest/gtest.h>

#include "tests/platform/fault_injection.h"
#include "tests/test_support.h"

namespace vm {
namespace {

TEST(UserSettingsFile, MissingFileResetsThreeFieldsAndKeepsTwo) {
  test::TempStore store;
  // No field starts at 0, so a reset field can be told from a kept one.
  UserSettings s{5, 1, 2, 3, 2};
  EXPECT_EQ(ReadUserSettings(s), 0);
  EXPECT_EQ(s.voiceInterval, 0);
  EXPECT_EQ(s.checkBestMap, 0);
  EXPECT_EQ(s.unit, 0);
  EXPECT_EQ(s.writeEvery, 3);
  EXPECT_EQ(s.playSpeed, 2);
  EXPECT_FALSE(store.Exists("SetupG.set"));
}

TEST(UserSettingsFile, FirstWriteIsTwentyZeroBytesAndMilesLandAtOffsetEight) {
  test::TempStore store;
  EXPECT_EQ(WriteUserSettings(UserSettings{}), 1);
  EXPECT_EQ(store.ReadBytes("SetupG.set"), std::vector<uint8_t>(20, 0));
  UserSettings miles{};
  miles.unit = 1;
  WriteUserSettings(miles);
  std::vector<uint8_t> bytes = store.ReadBytes("SetupG.set");
  ASSERT_EQ(bytes.size(), 20u);
  // unit is the third field, so its low byte sits at 2 * 4 = 8.
  EXPECT_EQ(bytes[8], 1);
  UserSettings back{};
  EXPECT_EQ(ReadUserSettings(back), 1);
  EXPECT_EQ(back.unit, 1);
}

TEST(UserSettingsFile, ShortFileLeavesTheRestUnchanged) {
  test::TempStore store;
  // Nine bytes hold two whole fields and one byte of unit; that stray 9 must not turn unit from 2
  // into 9.
  store.WriteBytes("SetupG.set", {3, 0, 0, 0, 1, 0, 0, 0, 9});
  UserSettings s{0, 0, 2, 4, 1};
  EXPECT_EQ(ReadUserSettings(s), 1);
  EXPECT_EQ(s.voiceInterval, 3);
  EXPECT_EQ(s.checkBestMap, 1);
  EXPECT_EQ(s.unit, 2);
  EXPECT_EQ(s.writeEvery, 4);
  EXPECT_EQ(s.playSpeed, 1);
}

// A save cut short by a full disk (a file size limit here) reports 0 and keeps the old 20
// bytes, instead of leaving a short file whose missing fields the next start would not read.
TEST(UserSettingsFile, AFailedWriteReportsZeroAndKeepsTheOldFile) {
  test::TempStore store;
  const std::vector<uint8_t> old = {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0};
  for (rlim_t limit : {rlim_t{0}, rlim_t{12}, rlim_t{19}}) {
    SCOPED_TRACE(limit);
    store.WriteBytes("SetupG.set", old);
    EXPECT_EQ(test::RunWithFileSizeLimit(limit, [] { return WriteUserSettings(UserSettings{}); }),
              0);
    EXPECT_EQ(store.ReadBytes("SetupG.set"), old);
    // A failed save must leave no partial or temporary file beside the old one.
    EXPECT_EQ(test::FolderNames(store.root()), (std::set<std::string>{"SetupG.set"}));
  }
  // Exactly 20 bytes fit, so the limit itself does not cause the failures above.
  EXPECT_EQ(test::RunWithFileSizeLimit(20, [] { return WriteUserSettings(UserSettings{}); }), 1);
  EXPECT_EQ(store.ReadBytes("SetupG.set"), std::vector<uint8_t>(20, 0));
}

}  // namespace
}  // namespace vm
