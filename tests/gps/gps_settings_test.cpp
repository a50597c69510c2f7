/*
 * Checks how the GPS settings record is stored in and read back from "Gps.set", with a temporary
 * store for each test. The first tests cover a missing, a whole and a short file through the
 * return value and the four fields. The last two disturb a save, by a file size limit and by a
 * kill, and compare the bytes left on disk with complete records.
 */
#include "gps/gps_settings.h"

#include <gtest/gtest.h>

#include "tests/platform/fault_injection.h"
#include "tests/test_support.h"

namespace vm {
namespace {

TEST(GpsSettingsFile, MissingFileGivesDefaultsAndCreatesNothing) {
  test::TempStore store;
  // Each start value differs from its default, so a field the read left alone would show.
  GpsSettings s{5, 2, 7, 1};
  EXPECT_EQ(ReadGpsSettings(s), 0);
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(s.protocol, 0);
  EXPECT_EQ(s.baudRate, 3);
  EXPECT_EQ(s.sentence, 0);
  EXPECT_FALSE(store.Exists("Gps.set"));
}

TEST(GpsSettingsFile, WritesTheSixteenBytesOfCom3Nmea4800Gga) {
  test::TempStore store;
  EXPECT_EQ(WriteGpsSettings(GpsSettings{2, 1, 2, 1}), 1);
  // Four little-endian 32-bit integers in the order port, protocol, baud rate, sentence; the port
  // counts from 0, so COM3 is 2.
  std::vector<uint8_t> expected = {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(store.ReadBytes("Gps.set"), expected);
  GpsSettings back{};
  EXPECT_EQ(ReadGpsSettings(back), 1);
  EXPECT_EQ(back.port, 2);
  EXPECT_EQ(back.protocol, 1);
  EXPECT_EQ(back.baudRate, 2);
  EXPECT_EQ(back.sentence, 1);
}

TEST(GpsSettingsFile, ShortFileReplacesOnlyTheFieldsItHolds) {
  test::TempStore store;
  // Six bytes hold the port and only half of the protocol: the port becomes 7, while the cut
  // protocol keeps its 1 instead of becoming 2.
  store.WriteBytes("Gps.set", {7, 0, 0, 0, 2, 0});
  GpsSettings s{1, 1, 1, 1};
  EXPECT_EQ(ReadGpsSettings(s), 1);
  EXPECT_EQ(s.port, 7);
  EXPECT_EQ(s.protocol, 1);
  EXPECT_EQ(s.baudRate, 1);
  EXPECT_EQ(s.sentence, 1);
}

// A save that the disk cannot take (here a file size limit stops it) reports 0 and leaves the
// old settings in place, never an empty or cut "\Gps.set".
TEST(GpsSettingsFile, AFailedWriteReportsZeroAndKeepsTheOldFile) {
  test::TempStore store;
  const std::vector<uint8_t> old = {1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0};
  // All below the 16-byte record: nothing fits, half fits, or all but the last byte.
  for (rlim_t limit : {rlim_t{0}, rlim_t{8}, rlim_t{15}}) {
    SCOPED_TRACE(limit);
    store.WriteBytes("Gps.set", old);
    EXPECT_EQ(test::RunWithFileSizeLimit(limit,
                                         [] {
                                           return WriteGpsSettings(GpsSettings{2, 0, 3, 0});
                                         }),
              0);
    EXPECT_EQ(store.ReadBytes("Gps.set"), old);
    // The failed save must not leave a second file behind either.
    EXPECT_EQ(test::FolderNames(store.root()), (std::set<std::string>{"Gps.set"}));
  }
}

// Killed in the middle of saves: "\Gps.set" holds one of the two records, whole.
TEST(GpsSettingsFile, AProcessKilledDuringSavesLeavesTheOldOrTheNewRecord) {
  test::TempStore store;
  // The records differ in all four fields, so a mixture of both equals neither.
  const GpsSettings one{1, 1, 2, 1}, two{6, 2, 7, 0};
  std::vector<uint8_t> oneBytes(GPS_SETTINGS_SIZE), twoBytes(GPS_SETTINGS_SIZE);
  EncodeGpsSettings(one, oneBytes.data());
  EncodeGpsSettings(two, twoBytes.data());
  ASSERT_EQ(WriteGpsSettings(one), 1);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Spreads the kill over different moments of a save: 100 microseconds in round 0, 1473 in
    // round 1, 965 in round 5, where the remainder wraps.
    auto delay = std::chrono::microseconds(100 + (round * 1373) % 6000);
    ASSERT_TRUE(
        test::KillDuringSaves([&](int save) { WriteGpsSettings(save % 2 ? one : two); }, delay));
    std::vector<uint8_t> found = store.ReadBytes("Gps.set");
    EXPECT_TRUE(found == oneBytes || found == twoBytes) << "a file of " << found.size() << " bytes";
  }
}

}  // namespace
}  // namespace vm
