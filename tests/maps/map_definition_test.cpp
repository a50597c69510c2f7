/*
 * Checks how a map definition, a record of calibration points, paths and picture size, is read,
 * saved and prepared for editing. Records built by Sample are saved to the path they carry
 * themselves, then read back or compared with the file as encoded bytes. Damaged input is covered
 * by missing, short and unterminated files, and failed or killed saves must leave a whole
 * definition behind. The remaining tests work on the shared record in g, whose clearing and
 * preparing require a hold on the view.
 */
#include "maps/map_definition.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_ui.h"
#include "core/state.h"
#include "tests/platform/fault_injection.h"
#include "tests/test_support.h"

namespace vm {
namespace {

// The shared state is reset on both sides of a test, so that nothing put into g reaches the next
// one or comes from an earlier one.
class MapDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override { ResetSharedState(); }
  test::TempStore store;
};

// The three points differ in every value: x is 1, 101, 201, y is 2, 52, 102, longitude 14.25 to
// 16.25 and latitude 46.5 down to 44.5. Swapped fields or points therefore show, and the fractions
// are exact in a float.
MapDefinition Sample(const char16_t* path) {
  MapDefinition d;
  for (int k = 0; k < 3; ++k) {
    d.calibration.pixelX[k] = 100 * k + 1;
    d.calibration.pixelY[k] = 50 * k + 2;
    d.calibration.longitude[k] = 14.25f + k;
    d.calibration.latitude[k] = 46.5f - k;
  }
  WideCopy(d.mapFilePath, PATH_UNITS, path);
  WideCopy(d.bitmapPath, PATH_UNITS, u"\\pics\\alps.bmp");
  d.bitmapWidth = 2000;
  d.bitmapHeight = 1500;
  return d;
}

TEST_F(MapDefinitionTest, MissingFileResetsTheRecord) {
  // Starts from a filled record, so the zeros below can only come from the failed read.
  MapDefinition d = Sample(u"\\x.map");
  EXPECT_EQ(ReadMapDefinition(u"\\none.map", d), 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(d.calibration.pixelX[k], 0);
    EXPECT_EQ(d.calibration.latitude[k], 0.0f);
  }
  EXPECT_EQ(d.mapFilePath[0], 0);
  EXPECT_EQ(d.bitmapPath[0], 0);
  EXPECT_EQ(d.bitmapWidth, 0);
  EXPECT_EQ(d.bitmapHeight, 0);
}

TEST_F(MapDefinitionTest, WriteThenReadReproducesEveryFieldAtTheStoredPath) {
  MapDefinition d = Sample(u"\\alps.map");
  WriteMapDefinition(d);
  EXPECT_EQ(store.ReadBytes("alps.map").size(), MAP_DEFINITION_SIZE);
  MapDefinition back;
  EXPECT_EQ(ReadMapDefinition(u"\\alps.map", back), 1);
  uint8_t a[MAP_DEFINITION_SIZE], b[MAP_DEFINITION_SIZE];
  // Comparing the encodings checks all fields at once, unused units of the paths included.
  EncodeMapDefinition(d, a);
  EncodeMapDefinition(back, b);
  EXPECT_EQ(std::vector<uint8_t>(a, a + 456), std::vector<uint8_t>(b, b + 456));

  // A definition copied elsewhere still names its old place, and saves go there.
  std::filesystem::copy_file(store.Path("alps.map"), store.Path("copy.map"));
  // With the first file gone, its reappearance proves that the save followed the path inside the
  // record and not the one it was read from.
  std::filesystem::remove(store.Path("alps.map"));
  MapDefinition moved;
  ASSERT_EQ(ReadMapDefinition(u"\\copy.map", moved), 1);
  WriteMapDefinition(moved);
  EXPECT_TRUE(store.Exists("alps.map"));
}

TEST_F(MapDefinitionTest, ShortFileReplacesOnlyTheLeadingPart) {
  MapDefinition full = Sample(u"\\alps.map");
  uint8_t bytes[MAP_DEFINITION_SIZE];
  EncodeMapDefinition(full, bytes);
  // Six values of four bytes each make the 24 bytes. The read still returns 1, and the longitude
  // and width set beforehand must survive because the file does not reach them.
  store.WriteBytes("short.map", std::vector<uint8_t>(bytes, bytes + 24));  // the x and y only
  MapDefinition d;
  d.calibration.longitude[0] = 9.0f;
  d.bitmapWidth = 77;
  EXPECT_EQ(ReadMapDefinition(u"\\short.map", d), 1);
  EXPECT_EQ(d.calibration.pixelX[2], 201);
  EXPECT_EQ(d.calibration.pixelY[2], 102);
  EXPECT_EQ(d.calibration.longitude[0], 9.0f);
  EXPECT_EQ(d.bitmapWidth, 77);
}

TEST_F(MapDefinitionTest, PathsWithoutTerminatorStayInsideTheirField) {
  // No byte is zero, so neither path has an end of its own. Reading has to put a terminator into
  // the last unit, which leaves PATH_UNITS - 1 for the text.
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE, 'a');
  store.WriteBytes("junk.map", bytes);
  MapDefinition d;
  EXPECT_EQ(ReadMapDefinition(u"\\junk.map", d), 1);
  EXPECT_EQ(WideLength(d.mapFilePath, PATH_UNITS), PATH_UNITS - 1);
  EXPECT_EQ(WideLength(d.bitmapPath, PATH_UNITS), PATH_UNITS - 1);
}

TEST_F(MapDefinitionTest, ClearKeepsThePictureSize) {
  g.mapDefinition = Sample(u"\\alps.map");
  // The hold is a temporary that lasts until the call is finished.
  ClearMapDefinition(TakeView(ViewOwner::UserCommand));
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[1], 0);
  EXPECT_EQ(g.mapDefinition.calibration.longitude[2], 0.0f);
  EXPECT_EQ(g.mapDefinition.mapFilePath[0], 0);
  EXPECT_EQ(g.mapDefinition.bitmapPath[0], 0);
  EXPECT_EQ(g.mapDefinition.bitmapWidth, 2000);
  EXPECT_EQ(g.mapDefinition.bitmapHeight, 1500);
}

TEST_F(MapDefinitionTest, PrepareStartsAFreshDefinitionOnlyForAnUnnamedUncalibratedMap) {
  WideCopy(g.currentBitmapPath, PATH_UNITS, u"\\pics\\new.bmp");
  const ViewHold view = TakeView(ViewOwner::UserCommand);

  g.mapDefinition = Sample(u"\\alps.map");  // named: edited in place
  PrepareMapDefinition(view);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[1], 101);

  g.mapDefinition = Sample(u"");
  g.mapCalibrated = 1;  // calibrated: edited in place
  PrepareMapDefinition(view);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[1], 101);

  g.mapCalibrated = 0;
  // The record is still the unnamed sample, now without calibration, so it is replaced. The
  // picture path comes from g.currentBitmapPath, and the size goes to 0, unlike in
  // ClearMapDefinition, which keeps it.
  PrepareMapDefinition(view);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[1], 0);
  EXPECT_TRUE(WideEquals(g.mapDefinition.bitmapPath, u"\\pics\\new.bmp"));
  EXPECT_EQ(g.mapDefinition.bitmapWidth, 0);
  EXPECT_EQ(g.mapDefinition.bitmapHeight, 0);
}

TEST_F(MapDefinitionTest, AWriteThatCannotCreateItsFileIsReportedOnceAndKeepsTheRecord) {
  HeadlessUi hui(240, 294);
  SetUi(&hui);
  g.mapDefinition = Sample(u"\\no-such-folder\\alps.map");
  WriteMapDefinition(g.mapDefinition);
  std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Write error !!!");
  EXPECT_EQ(boxes[0].caption, u"Map Error");
  // The low four bits select the buttons; the mask leaves the icon out of the comparison.
  EXPECT_EQ(boxes[0].flags & 0x0F, MB_OK);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[2], 201);
  EXPECT_TRUE(WideEquals(g.mapDefinition.mapFilePath, u"\\no-such-folder\\alps.map"));

  // A successful write shows nothing.
  hui.ClearMessageBoxes();
  WriteMapDefinition(Sample(u"\\alps.map"));
  EXPECT_TRUE(hui.MessageBoxes().empty());
  // The backend is a local object, so the global pointer to it must be cleared before it goes out
  // of scope.
  SetUi(nullptr);
}

std::vector<uint8_t> Encoded(const MapDefinition& d) {
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(d, bytes.data());
  return bytes;
}

// A save that stops part-way (the disk full; a file size limit here) keeps the previous
// definition whole, leaves no temporary file and is reported once.
TEST_F(MapDefinitionTest, AWriteStoppedPartWayKeepsTheOldDefinitionAndIsReportedOnce) {
  HeadlessUi hui(240, 294);
  SetUi(&hui);
  MapDefinition old = Sample(u"\\alps.map");
  WriteMapDefinition(old);
  const std::vector<uint8_t> oldBytes = store.ReadBytes("alps.map");
  ASSERT_EQ(oldBytes, Encoded(old));
  MapDefinition edited = old;
  edited.calibration.pixelX[2] = 999;
  WideCopy(edited.bitmapPath, PATH_UNITS, u"\\pics\\other.bmp");
  // Each limit is below the size of a definition, so no save can finish. The old file is not
  // restored between rounds, since every failed save has to leave it intact.
  for (rlim_t limit : {rlim_t{0}, rlim_t{48}, rlim_t{455}}) {
    SCOPED_TRACE(limit);
    // The child's exit code: the number of "Write error !!!" boxes titled "Map Error".
    int boxes = test::RunWithFileSizeLimit(limit, [&] {
      hui.ClearMessageBoxes();
      WriteMapDefinition(edited);
      // A correct box adds 1 and a different one adds 100, so a result of 1 means one correct box
      // and no others; one of each would give 101.
      int n = 0;
      for (const MessageBoxRecord& box : hui.MessageBoxes())
        n += box.text == u"Write error !!!" && box.caption == u"Map Error" ? 1 : 100;
      return n;
    });
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(store.ReadBytes("alps.map"), oldBytes);
    EXPECT_EQ(test::FolderNames(store.root()), (std::set<std::string>{"alps.map"}));
  }
  SetUi(nullptr);
}

// Killed in the middle of a loop of saves, the file is one of the two definitions, whole:
// never the new calibration with the old picture path, never a cut file.
TEST_F(MapDefinitionTest, AProcessKilledDuringSavesLeavesTheOldOrTheNewDefinition) {
  MapDefinition a = Sample(u"\\alps.map"), b = Sample(u"\\alps.map");
  for (int k = 0; k < 3; ++k) {
    b.calibration.pixelX[k] = -7 - k;
    b.calibration.latitude[k] = -12.5f;
  }
  WideCopy(b.bitmapPath, PATH_UNITS, u"\\pics\\a-much-longer-name-for-the-other-picture.bmp");
  b.bitmapWidth = 31;
  const std::vector<uint8_t> aBytes = Encoded(a), bBytes = Encoded(b);
  // Gives a kill that comes before the first finished save a whole file to find.
  WriteMapDefinition(a);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Spreads the kills between 150 and 7149 microseconds without repeating a delay: round 0 waits
    // 150, round 1 waits 1661, and round 5 wraps around to 705.
    auto delay = std::chrono::microseconds(150 + (round * 1511) % 7000);
    ASSERT_TRUE(
        test::KillDuringSaves([&](int save) { WriteMapDefinition(save % 2 ? a : b); }, delay));
    std::vector<uint8_t> found = store.ReadBytes("alps.map");
    EXPECT_TRUE(found == aBytes || found == bBytes) << "a file of " << found.size() << " bytes";
  }
}

TEST(CopyWideString, CopiesTheTerminator) {
  // The filler shows both limits of the copy: unit 3 must become the terminator and unit 4 must
  // stay untouched.
  WChar dst[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  CopyWideString(dst, u"abc");
  EXPECT_TRUE(WideEquals(dst, u"abc"));
  EXPECT_EQ(dst[3], 0);
  EXPECT_EQ(dst[4], u'x');
}

}  // namespace
}  // namespace vm
