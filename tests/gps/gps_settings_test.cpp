#include "gps/gps_settings.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace vm {
namespace {

TEST(GpsSettingsFile, MissingFileGivesDefaultsAndCreatesNothing) {
  test::TempStore store;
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
  store.WriteBytes("Gps.set", {7, 0, 0, 0, 2, 0});
  GpsSettings s{1, 1, 1, 1};
  EXPECT_EQ(ReadGpsSettings(s), 1);
  EXPECT_EQ(s.port, 7);
  EXPECT_EQ(s.protocol, 1);
  EXPECT_EQ(s.baudRate, 1);
  EXPECT_EQ(s.sentence, 1);
}

}  // namespace
}  // namespace vm
