// Track, way and waypoint files read in blocks of whole records rather than a read call per
// record: the same records, the same messages on a short or failing file, and a day's track
// in a few dozen reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/records.h"
#include "core/state.h"
#include "navdata/track_store.h"
#include "navdata/way_store.h"
#include "navdata/waypoint_store.h"
#include "platform/files.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"
#include "tests/navdata/day_track.h"
#include "tests/platform/io_faults.h"
#include "tests/test_support.h"

namespace vm {
namespace {

// Record i of a file of `size`-byte records: every byte tells its record and place.
std::vector<uint8_t> NumberedRecords(size_t count, size_t size) {
  // Record 2, place 3 of 20-byte records holds 2 * 7 + 3 = 17. Values wrap at 256, so record 256
  // looks like record 0, but a 64 kB block of 3,276 records is no multiple of 256, and a block
  // skipped or handed twice still shows.
  std::vector<uint8_t> bytes(count * size);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>((i / size) * 7 + (i % size));
  return bytes;
}

class ReadRecordsTest : public ::testing::Test {
 protected:
  test::TempStore store;
};

// Whole records only, across block boundaries (3,276 records of 20 bytes fill 64 kB), and a
// part record at the end never handed.
TEST_F(ReadRecordsTest, HandsEveryWholeRecordInOrderAcrossBlocks) {
  struct Case {
    // `asked` may be more than the file holds (6,554 of 6,553) or fewer (4 of 10). `handed` is the
    // smaller of the two, counting whole records only. The 70,000-byte records are each larger
    // than a 64 kB block.
    size_t records, size, extraBytes, asked;
    size_t handed;
  } cases[] = {
      {0, 20, 0, 5, 0},          {1, 20, 0, 1, 1},          {3, 20, 19, 4, 3},
      {3276, 20, 0, 3276, 3276}, {3277, 20, 0, 3277, 3277}, {6553, 20, 7, 6554, 6553},
      {5, 96, 0, 5, 5},          {700, 96, 95, 700, 700},   {10, 8, 0, 4, 4},
      {2, 70000, 0, 2, 2},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = NumberedRecords(c.records, c.size);
    // The filler belongs to no record, so a part record handed by mistake would lengthen `seen`
    // and fail the comparison below.
    bytes.insert(bytes.end(), c.extraBytes, 0xEE);
    store.WriteBytes("records.bin", bytes);
    File file;
    ASSERT_TRUE(file.Open(u"\\records.bin", OpenMode::ReadExisting));
    std::vector<uint8_t> seen;
    // The bytes are copied out during the call, so the test does not rely on `record` staying
    // valid once the taker returns.
    const size_t handed = ReadRecords(file, c.size, c.asked, [&](const uint8_t* record) {
      seen.insert(seen.end(), record, record + c.size);
      return true;
    });
    EXPECT_EQ(handed, c.handed) << c.records << " x " << c.size;
    EXPECT_EQ(seen, std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.handed * c.size))
        << c.records << " x " << c.size;
  }
}

TEST_F(ReadRecordsTest, StopsWhereTheTakerSaysAndAtAFailingRead) {
  store.WriteBytes("records.bin", NumberedRecords(5000, 20));
  {
    File file;
    ASSERT_TRUE(file.Open(u"\\records.bin", OpenMode::ReadExisting));
    size_t taken = 0;
    // The taker refuses its 4,000th record, which lies in the second block. The refused record is
    // not counted in the result, hence 3,999, while `taken` shows that the taker was not called
    // again.
    EXPECT_EQ(ReadRecords(file, 20, 5000, [&](const uint8_t*) { return ++taken < 4000; }),
              3999u);
    EXPECT_EQ(taken, 4000u);
  }
  // A bad sector 70,010 bytes in: the 3,500 records before it are handed, none after.
  test::FailingReads failing(std::filesystem::canonical(store.Path("records.bin")).string(),
                             70010);
  File file;
  ASSERT_TRUE(file.Open(u"\\records.bin", OpenMode::ReadExisting));
  std::vector<uint8_t> seen;
  // Record 3,500 starts at byte 70,000, so only 10 of its bytes come before the fault. The 224
  // whole records of the second block ahead of it must still be handed.
  EXPECT_EQ(ReadRecords(file, 20, 5000,
                        [&](const uint8_t* record) {
                          seen.insert(seen.end(), record, record + 20);
                          return true;
                        }),
            3500u);
  const std::vector<uint8_t> all = NumberedRecords(5000, 20);
  EXPECT_EQ(seen, std::vector<uint8_t>(all.begin(), all.begin() + 3500 * 20));
}

class StoreReadsTest : public test::MapWindowTest {
 protected:
  StoreReadsTest() { hui.CreateMenuBar(MENU_BAR_MAIN); }

  // Queues the answer to a picker that opens later, so call it before the load command, once for
  // each load. The path is captured by value because the script runs after this function has
  // returned.
  void TypeInPicker(const std::u16string& path) {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }
  // canonical() throws for a path that does not exist, so write the file before asking for its
  // host path.
  std::string HostPath(const std::string& name) {
    return std::filesystem::canonical(store.Path(name)).string();
  }
};

// Latitude climbs 0.001 a point and starts again every 1,000, when longitude moves on by 0.001.
// Point 2,345 lies near 48.345, 11.002 with speed 45. All positions stay within the range a load
// accepts.
TrackPoint PointNumber(size_t i) {
  return test::DayTrackPoint(static_cast<int32_t>(i), 48.0f + static_cast<float>(i % 1000) * 0.001f,
                             11.0f + static_cast<float>(i / 1000) * 0.001f,
                             static_cast<float>(i % 50), 2027);
}

// A day's track, one point a second: 1,728,000 bytes in 27 reads of 64 kB, every point as
// written.
TEST_F(StoreReadsTest, ADaysTrackLoadsInAFewDozenReads) {
  constexpr size_t POINTS = 86400;
  std::vector<uint8_t> bytes(POINTS * TRACK_POINT_SIZE);
  for (size_t i = 0; i < POINTS; ++i)
    EncodeTrackPoint(PointNumber(i), &bytes[i * TRACK_POINT_SIZE]);
  store.WriteBytes("day.trk", bytes);
  TypeInPicker(u"\\day.trk");
  size_t calls = 0;
  {
    // Counts only within this scope, around the load; the total is copied out before the counter
    // goes.
    test::CountedReads counted(HostPath("day.trk"));
    hui.Command(CMD_TRACK_LOAD);
    calls = counted.Calls();
  }
  EXPECT_TRUE(hui.MessageBoxes().empty());
  // 86,400 points at 3,276 a block make 27 reads, which leaves one call to spare.
  EXPECT_LE(calls, 28u);
  ASSERT_EQ(g.trackCount.load(), static_cast<int32_t>(POINTS));
  for (size_t i = 0; i < POINTS; ++i) {
    uint8_t record[TRACK_POINT_SIZE];
    // Encoding the loaded point again compares every stored field at once, byte for byte.
    EncodeTrackPoint(g.trackPoints[i], record);
    ASSERT_EQ(std::vector<uint8_t>(record, record + TRACK_POINT_SIZE),
              std::vector<uint8_t>(&bytes[i * TRACK_POINT_SIZE], &bytes[(i + 1) * TRACK_POINT_SIZE]))
        << "point " << i;
  }
}

// An impossible record in the second block refuses the file as one in the first would.
TEST_F(StoreReadsTest, AnImpossibleTrackRecordBeyondTheFirstBlockRefusesTheFile) {
  constexpr size_t POINTS = 5000;
  std::vector<uint8_t> bytes(POINTS * TRACK_POINT_SIZE);
  for (size_t i = 0; i < POINTS; ++i)
    EncodeTrackPoint(PointNumber(i), &bytes[i * TRACK_POINT_SIZE]);
  // Latitude is the first field of a record. Point 4,000 is past the 3,276 of the first block, so
  // good points have already been read when the bad one turns up.
  PutLeF32(&bytes[4000 * TRACK_POINT_SIZE], 91.0f);  // latitude of point 4,000
  store.WriteBytes("odd.trk", bytes);
  TypeInPicker(u"\\odd.trk");
  hui.Command(CMD_TRACK_LOAD);
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Not a track file");
  // None of the 4,000 good points before the bad one may be left in the store.
  EXPECT_EQ(g.trackCount.load(), 0);
}

TEST_F(StoreReadsTest, AWayOfTenThousandVerticesLoadsInAFewReadsAndAFailureIsSaid) {
  constexpr size_t VERTICES = 10000;
  std::vector<uint8_t> bytes(VERTICES * 8);
  for (size_t i = 0; i < VERTICES; ++i) {
    PutLeF32(&bytes[i * 8], 47.0f + static_cast<float>(i) * 1e-4f);
    PutLeF32(&bytes[i * 8 + 4], 8.0f + static_cast<float>(i) * 2e-4f);
  }
  store.WriteBytes("long.way", bytes);
  TypeInPicker(u"\\long.way");
  {
    test::CountedReads counted(HostPath("long.way"));
    hui.Command(CMD_WAY_LOAD);
    // 80,000 bytes are two blocks, the first holding 8,192 vertices; a third call is allowed.
    EXPECT_LE(counted.Calls(), 3u);
  }
  EXPECT_TRUE(hui.MessageBoxes().empty());
  ASSERT_EQ(g.wayCount.load(), static_cast<int32_t>(VERTICES));
  // The stride of 997 samples both blocks: 8,973 and 9,970 lie in the second.
  for (size_t i = 0; i < VERTICES; i += 997) {
    EXPECT_EQ(g.wayVertices[i].latitude, GetLeF32(&bytes[i * 8])) << i;
    EXPECT_EQ(g.wayVertices[i].longitude, GetLeF32(&bytes[i * 8 + 4])) << i;
  }

  // A bad sector after 9,000 vertices: those before it are the way, the rest zero.
  TypeInPicker(u"\\long.way");
  {
    // The fault is three bytes into vertex 9,000, so 8,999 is the last one read whole.
    test::FailingReads failing(HostPath("long.way"), 9000 * 8 + 3);
    hui.Command(CMD_WAY_LOAD);
  }
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"File read error !!!");
  // The count stays that of the whole file even though the read failed, unlike the waypoints'
  // count below.
  ASSERT_EQ(g.wayCount.load(), static_cast<int32_t>(VERTICES));
  EXPECT_EQ(g.wayVertices[8999].latitude, GetLeF32(&bytes[8999 * 8]));
  // The first load put non-zero positions here, so a zero also shows that no old vertex survives.
  EXPECT_EQ(g.wayVertices[9000].latitude, 0.0f);
  EXPECT_EQ(g.wayVertices[9999].longitude, 0.0f);
}

TEST_F(StoreReadsTest, TenThousandWaypointsLoadInAFewReadsAndAShortFileKeepsTheWholeOnes) {
  constexpr size_t COUNT = 10000;
  std::vector<uint8_t> bytes(COUNT * WAYPOINT_SIZE);
  for (size_t i = 0; i < COUNT; ++i) {
    Waypoint w;
    w.latitude = 45.0f + static_cast<float>(i) * 1e-4f;
    w.longitude = 7.0f;
    const std::u16string name = u"WPT " + Utf8ToWide(std::to_string(i));
    // std::copy adds no terminator, so the name ends at the zeros already in `w.name`.
    std::copy(name.begin(), name.end(), w.name);
    EncodeWaypoint(w, &bytes[i * WAYPOINT_SIZE]);
  }
  bytes.insert(bytes.end(), 50, 0xAB);  // a record cut short by a crash
  store.WriteBytes("waypoints.dat", bytes);
  {
    test::CountedReads counted(HostPath("waypoints.dat"));
    // No picker is involved here: the load finds waypoints.dat in the store by itself.
    LoadWaypoints();
    EXPECT_LE(counted.Calls(), 16u);
  }
  EXPECT_TRUE(hui.MessageBoxes().empty());
  ASSERT_EQ(g.waypointCount.load(), static_cast<int32_t>(COUNT));
  EXPECT_EQ(std::u16string(g.waypoints[9999].name), u"WPT 9999");
  // Exact equality holds because the expected value repeats the float arithmetic that made the
  // record.
  EXPECT_EQ(g.waypoints[1234].latitude, 45.0f + 1234.0f * 1e-4f);

  {
    // Ten bytes into record 700, so 0 to 699 are whole. The count must drop from the 10,000 of the
    // first load to 700.
    test::FailingReads failing(HostPath("waypoints.dat"), 700 * WAYPOINT_SIZE + 10);
    LoadWaypoints();
  }
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"File read error !!!");
  EXPECT_EQ(g.waypointCount.load(), 700) << "only the records read whole are waypoints";
  EXPECT_EQ(std::u16string(g.waypoints[699].name), u"WPT 699");
}

}  // namespace
}  // namespace vm
