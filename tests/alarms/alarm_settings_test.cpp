// "\Alarms.set": its bytes, its ranges, and the seed's settings file left as it was.
#include "settings/alarm_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/state.h"
#include "tests/test_support.h"

namespace vm {
namespace {

// Checks that alarm settings survive a write and a read through the test's own store, that a bad
// file switches the alarms off, and that stray distance choices still give usable metres. The
// tests pass their own settings objects, while TearDown puts the shared one back to its defaults
// before the shared state is reset.
class AlarmSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override {
    AlarmSettings defaults;
    Copy(defaults, alarmSettings);
    ResetSharedState();
  }
  // Goes field by field, so a setting added later needs its own line here or TearDown would not
  // restore it.
  static void Copy(const AlarmSettings& from, AlarmSettings& to) {
    to.offWay.store(from.offWay.load());
    to.offWayDistance.store(from.offWayDistance.load());
    to.arrival.store(from.arrival.load());
    to.arrivalRadius.store(from.arrivalRadius.load());
  }
  test::TempStore store;
};

TEST_F(AlarmSettingsTest, WritesFourLittleEndianWordsAndReadsThemBack) {
  AlarmSettings s;
  s.offWay.store(1);
  s.offWayDistance.store(3);
  s.arrival.store(1);
  s.arrivalRadius.store(2);
  ASSERT_TRUE(WriteAlarmSettings(s));
  EXPECT_EQ(store.ReadBytes("Alarms.set"),
            (std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  AlarmSettings read;
  ASSERT_TRUE(ReadAlarmSettings(read));
  EXPECT_EQ(read.offWay.load(), 1);
  EXPECT_EQ(read.offWayDistance.load(), 3);
  EXPECT_EQ(read.arrival.load(), 1);
  EXPECT_EQ(read.arrivalRadius.load(), 2);
  // The words hold choices, not metres: distance 3 means 500 m and radius 2 means 100 m.
  EXPECT_EQ(OffWayDistanceMetres(read), 500);
  EXPECT_EQ(ArrivalRadiusMetres(read), 100);
  EXPECT_FALSE(store.Exists("SetupG.set")) << "the seed's settings are not touched";
}

TEST_F(AlarmSettingsTest, AMissingShortOrDamagedFileLeavesBothAlarmsOff) {
  // Three rows begin with a valid offWay of 1, so a reader storing words before checking them all
  // would leave that alarm on.
  const std::vector<std::vector<uint8_t>> damaged = {
      {1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0},                             // short
      {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},              // a flag of 2
      {1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},              // a fifth distance
      {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff},  // radius -1
  };
  for (const auto& bytes : damaged) {
    store.WriteBytes("Alarms.set", bytes);
    AlarmSettings s;
    // Set beforehand so that the zeros below must come from the failed read.
    s.offWay.store(1);
    s.arrival.store(1);
    s.arrivalRadius.store(3);
    EXPECT_FALSE(ReadAlarmSettings(s));
    EXPECT_EQ(s.offWay.load(), 0);
    EXPECT_EQ(s.arrival.load(), 0);
    EXPECT_EQ(s.offWayDistance.load(), 0);
    EXPECT_EQ(s.arrivalRadius.load(), 0);
  }
  std::filesystem::remove(store.Path("Alarms.set"));
  AlarmSettings s;
  s.offWay.store(1);
  EXPECT_FALSE(ReadAlarmSettings(s));
  EXPECT_EQ(s.offWay.load(), 0);
}

TEST_F(AlarmSettingsTest, DistancesOutOfRangeCountAsTheNearest) {
  AlarmSettings s;
  // Set directly in memory, these skip the file's range check: 9 falls back to the farthest
  // choice, -3 to the smallest radius.
  s.offWayDistance.store(9);
  s.arrivalRadius.store(-3);
  EXPECT_EQ(OffWayDistanceMetres(s), 500);
  EXPECT_EQ(ArrivalRadiusMetres(s), 20);
}

}  // namespace
}  // namespace vm
