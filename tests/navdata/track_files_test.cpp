// The track store on one thread: recording steps, the "Track" commands, .trk files saved and
// loaded through the pickers in a temporary store, and the pixels after a map change.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/state.h"
#include "geo/calibration.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "navdata/track_store.h"
#include "navdata/unsaved_data.h"
#include "platform/threads.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"
#include "tests/platform/fault_injection.h"
#include "tests/test_support.h"
#include "tests/platform/io_faults.h"

namespace vm {
namespace {

// A point with fields whose little-endian bytes are written out by hand below.
TrackPoint MakePoint(float latitude, float longitude, uint8_t second, float speed) {
  // The date and the time down to the minute are the same for each point made here. Tests tell
  // points apart by position, second and speed. The 2002 matters for byte order: its two bytes
  // differ, so a swapped year would show in the saved file.
  TrackPoint p;
  p.latitude = latitude;
  p.longitude = longitude;
  p.day = 21;
  p.month = 12;
  p.year = 2002;  // 0x07D2
  p.hour = 23;
  p.minute = 59;
  p.second = second;
  p.speed = speed;
  return p;
}

class TrackTest : public test::MapWindowTest {
 protected:
  TrackTest() { hui.CreateMenuBar(MENU_BAR_MAIN); }
  // The limit is a global that outlives the fixture. Two tests lower it to 2; left that way,
  // growth in the tests after them would fail as well.
  ~TrackTest() override { trackEntryLimit.store(SIZE_MAX); }

  // A track of `points` committed points, with a pending entry behind them when asked.
  void SetTrack(const std::vector<TrackPoint>& points, bool pending) {
    g.trackPoints = points;
    g.trackPixels.assign(points.size(), PixelPoint{7, 7});
    if (pending) {
      g.trackPoints.push_back(MakePoint(9.0f, 9.0f, 9, 9.0f));
      g.trackPixels.push_back(PixelPoint{9, 9});
    }
    g.trackCount.store(static_cast<int32_t>(points.size()));
    g.trackPointPending.store(pending ? 1 : 0);
    // As if loaded from a file: replacing it asks nothing.
    MarkTrackKept();
    g.showTrack.store(1);
  }

  // The script runs when the picker opens, so this has to be called before the command that opens
  // it. By then this helper has returned, which is why `path` is captured by value.
  void TypeInPicker(const std::u16string& path) {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

  std::vector<uint8_t> Records(const std::vector<TrackPoint>& points) {
    std::vector<uint8_t> bytes(points.size() * TRACK_POINT_SIZE);
    // The literal 20 is the record stride and has to equal TRACK_POINT_SIZE, which sizes the
    // buffer. Three points fill 60 bytes, with records at 0, 20 and 40.
    for (size_t i = 0; i < points.size(); ++i) EncodeTrackPoint(points[i], &bytes[i * 20]);
    return bytes;
  }

  // Counts the boxes recorded since the last clear, so a test expecting a second one has to call
  // ClearMessageBoxes first. A failed ASSERT here leaves this helper, not the calling test; it
  // keeps boxes[0] from being read when there is none.
  void ExpectOnlyBox(const std::u16string& text, const std::u16string& caption) {
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, caption);
    EXPECT_NE(boxes[0].flags & MB_ICONERROR, 0u);
  }
};

// ---- recording ----

TEST_F(TrackTest, APendingFixIsOverwrittenUntilItIsCommitted) {
  g.showTrack.store(1);
  g.recordingTrack.store(1);
  // With no track yet this leaves one zero entry and a count of 0, which is the slot the first fix
  // is written to.
  RebuildTrackPixels();
  const LocalTime before = GetLocalTime();
  ASSERT_TRUE(StoreTrackFix(10, 20, 50.1f, 14.1f, 3.0f));
  EXPECT_EQ(g.trackPointPending.load(), 1);
  EXPECT_EQ(g.trackCount.load(), 0);
  ASSERT_TRUE(StoreTrackFix(11, 21, 50.2f, 14.2f, 4.0f));  // overwrites entry [0]
  EXPECT_EQ(g.trackCount.load(), 0);
  // Committing moves no data: the entry already written at [0] becomes part of the track as the
  // count goes from 0 to 1. The next fix then lands in [1].
  CommitTrackPoint();
  EXPECT_EQ(g.trackCount.load(), 1);
  EXPECT_EQ(g.trackPointPending.load(), 0);
  ASSERT_TRUE(StoreTrackFix(12, 22, 50.3f, 14.3f, 5.0f));
  CommitTrackPoint();
  const LocalTime after = GetLocalTime();

  ASSERT_EQ(g.trackCount.load(), 2);
  ASSERT_GE(g.trackPoints.size(), 2u);
  ASSERT_GE(g.trackPixels.size(), 2u);
  EXPECT_EQ(g.trackPoints[0].latitude, 50.2f);
  EXPECT_EQ(g.trackPoints[0].longitude, 14.2f);
  EXPECT_EQ(g.trackPoints[0].speed, 4.0f);
  EXPECT_EQ(g.trackPixels[0].x, 11);
  EXPECT_EQ(g.trackPixels[0].y, 21);
  EXPECT_EQ(g.trackPoints[1].latitude, 50.3f);
  EXPECT_EQ(g.trackPixels[1].x, 12);
  // The device's local clock at the moment of the fix.
  const TrackPoint& p = g.trackPoints[1];
  // The clock is read before and after the fixes, and either reading may match. A run across
  // midnight on New Year's Eve, with day 31 before and day 1 after, therefore still passes.
  EXPECT_TRUE(p.year == before.year || p.year == after.year);
  EXPECT_TRUE(p.day == before.day || p.day == after.day);
  EXPECT_GE(p.month, 1);
  EXPECT_LE(p.hour, 23);
  EXPECT_LE(p.second, 59);
}

TEST_F(TrackTest, StopDropsThePendingPointAndAFixAfterStopIsNotStored) {
  hui.Command(CMD_TRACK_START);
  ASSERT_TRUE(StoreTrackFix(1, 1, 50.0f, 14.0f, 0.0f));
  CommitTrackPoint();
  ASSERT_TRUE(StoreTrackFix(2, 2, 50.5f, 14.5f, 0.0f));
  hui.Command(CMD_TRACK_STOP);
  // "Stop" has already cleared the pending flag, so this commit finds nothing to keep and the
  // count stays at 1. Without that rule the point at 50.5 would slip into a stopped track.
  CommitTrackPoint();  // the worker decides to keep it just after "Stop"
  EXPECT_EQ(g.trackCount.load(), 1);
  EXPECT_EQ(g.trackPointPending.load(), 0);
  // True here does not mean the fix was stored. False is the answer to a failed growth, as in the
  // next test, while a fix ignored because recording is off counts as no error.
  EXPECT_TRUE(StoreTrackFix(3, 3, 51.0f, 15.0f, 0.0f));  // raced with "Stop": ignored
  EXPECT_EQ(g.trackPointPending.load(), 0);
  EXPECT_EQ(g.trackCount.load(), 1);
  EXPECT_EQ(g.trackPoints[0].latitude, 50.0f);
}

TEST_F(TrackTest, AFailedGrowthKeepsTheCommittedPointsAndStopsShowing) {
  hui.Command(CMD_TRACK_START);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(StoreTrackFix(i, i, 50.0f + static_cast<float>(i), 14.0f, 1.0f));
    CommitTrackPoint();
  }
  trackEntryLimit.store(2);  // the third entry cannot be had
  // The two commits filled [0] and [1], so this fix needs entry [2] and an array of three, one
  // over the limit. The failure must drop the pending flag too, or the commit below would count an
  // entry that does not exist.
  EXPECT_FALSE(StoreTrackFix(5, 5, 60.0f, 20.0f, 1.0f));
  ExpectOnlyBox(u"Memory realloc error!!", u"Track error");
  EXPECT_EQ(g.showTrack.load(), 0);
  EXPECT_EQ(g.trackPointPending.load(), 0);
  EXPECT_EQ(g.trackCount.load(), 2);
  EXPECT_EQ(hui.MenuEnabled(CMD_TRACK_VIEW), false);
  CommitTrackPoint();
  EXPECT_EQ(g.trackCount.load(), 2);

  // The committed points are still whole for saving.
  hui.ClearMessageBoxes();
  // The reallocation box from above is still recorded; without clearing it, the check for a silent
  // save would fail.
  hui.QueueSaveFileName(u"\\kept.");
  hui.Command(CMD_TRACK_SAVE);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  const std::vector<uint8_t> saved = store.ReadBytes("kept.trk");
  // Two records of 20 bytes each, so the second one starts at byte 20. Their latitudes, 50 and 51,
  // come from the loop above.
  ASSERT_EQ(saved.size(), 40u);
  EXPECT_EQ(DecodeTrackPoint(&saved[0]).latitude, 50.0f);
  EXPECT_EQ(DecodeTrackPoint(&saved[20]).latitude, 51.0f);
}

// ---- the commands ----

// "Save" with no committed point (none recorded yet, or only the pending fix): a box says so
// and no file is asked for or written.
TEST_F(TrackTest, SaveOfAnEmptyTrackSaysThereIsNothingToSave) {
  hui.Command(CMD_TRACK_START);
  ASSERT_TRUE(StoreTrackFix(5, 5, 50.0f, 10.0f, 1.0f));
  ASSERT_EQ(g.trackCount.load(), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    hui.ClearMessageBoxes();
    hui.QueueSaveFileName(u"\\empty.");
    hui.Command(CMD_TRACK_SAVE);
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"The track is empty: there is nothing to save.");
    EXPECT_EQ(boxes[0].caption, u"Save Track");
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_TRUE(hui.FileDialogsAsked().empty());
    EXPECT_FALSE(store.Exists("empty.trk"));
    hui.Command(CMD_TRACK_CLEAR);
  }
}

TEST_F(TrackTest, StartAfterClearBeginsWithFreshArraysAndACountOfZero) {
  // Every piece of state that "Clear" has to reset is first set to something else: points, a
  // pending entry, recording and a highlighted point.
  SetTrack({MakePoint(1, 2, 3, 4), MakePoint(5, 6, 7, 8)}, true);
  g.recordingTrack.store(1);
  g.highlightedTrackPoint.store(1);
  hui.Command(CMD_TRACK_CLEAR);
  EXPECT_EQ(g.showTrack.load(), 0);
  EXPECT_EQ(g.recordingTrack.load(), 0);
  EXPECT_EQ(g.trackPointPending.load(), 0);
  EXPECT_TRUE(g.trackPoints.empty());
  EXPECT_TRUE(g.trackPixels.empty());
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);

  hui.Command(CMD_TRACK_START);
  EXPECT_EQ(g.showTrack.load(), 1);
  EXPECT_EQ(g.recordingTrack.load(), 1);
  EXPECT_EQ(g.trackPointPending.load(), 0);
  EXPECT_EQ(g.trackCount.load(), 0);
  // "Clear" left both arrays empty, so "Start" has to create one zero entry in each. The size is 1
  // while the count is 0, because the entry is room for the first fix and not yet a point.
  ASSERT_EQ(g.trackPoints.size(), 1u);
  ASSERT_EQ(g.trackPixels.size(), 1u);
  EXPECT_EQ(g.trackPoints[0].latitude, 0.0f);
  EXPECT_EQ(g.trackPixels[0].x, 0);
  EXPECT_EQ(hui.MenuEnabled(CMD_TRACK_START), false);
  EXPECT_EQ(hui.MenuEnabled(CMD_TRACK_STOP), true);
}

// "Load" changes the flags before it touches the memory: while its picker is open the worker
// is already kept out.
TEST_F(TrackTest, LoadClearsRecordingBeforeItAsksForTheFile) {
  SetTrack({MakePoint(1, 2, 3, 4)}, true);
  g.recordingTrack.store(1);
  // Showing starts at 0, so the 1 read inside the picker can come only from the command. The
  // locals start at -1, so a picker that did not open fails the checks as well.
  g.showTrack.store(0);
  int32_t recording = -1, pending = -1, shown = -1;
  hui.QueueDialogScript(DIALOG_LOAD_FILE, [&](HeadlessUi& h, DialogHandle dialog) {
    recording = g.recordingTrack.load();
    pending = g.trackPointPending.load();
    shown = g.showTrack.load();
    h.PressButton(dialog, IDC_LOAD_CLOSE);
  });
  hui.Command(CMD_TRACK_LOAD);
  EXPECT_EQ(recording, 0);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(g.trackCount.load(), 1);  // cancelled: the track stays
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(hui.MenuEnabled(CMD_TRACK_VIEW), true);
}

// ---- saving ----

TEST_F(TrackTest, SavedFileIsExactlyTheCommittedRecords) {
  // These values are exact in binary, so their bytes can be written by hand: 1.0 is 0x3F800000,
  // stored as 00 00 80 3F, and -2.5 is 0xC0200000, stored as 00 00 20 C0. Comparing with literal
  // bytes instead of Records() pins the file layout independently of the encoder.
  SetTrack({MakePoint(1.0f, -2.5f, 1, 0.5f), MakePoint(0.5f, 1.0f, 2, 1.0f),
            MakePoint(-2.5f, 0.5f, 3, -2.5f)},
           true);
  g.recordingTrack.store(1);
  hui.QueueSaveFileName(u"\\trip.");
  hui.Command(CMD_TRACK_SAVE);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  // clang-format off
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x80, 0x3F,  0x00, 0x00, 0x20, 0xC0,  21, 12, 0xD2, 0x07,  23, 59, 1, 0,
      0x00, 0x00, 0x00, 0x3F,
      0x00, 0x00, 0x00, 0x3F,  0x00, 0x00, 0x80, 0x3F,  21, 12, 0xD2, 0x07,  23, 59, 2, 0,
      0x00, 0x00, 0x80, 0x3F,
      0x00, 0x00, 0x20, 0xC0,  0x00, 0x00, 0x00, 0x3F,  21, 12, 0xD2, 0x07,  23, 59, 3, 0,
      0x00, 0x00, 0x20, 0xC0,
  };
  // clang-format on
  EXPECT_EQ(store.ReadBytes("trip.trk"), expected);  // 60 bytes: the pending point is not in it
  EXPECT_EQ(test::FolderNames(store.root()).count("trip.trk"), 1u);
  EXPECT_EQ(g.trackCount.load(), 3);
}

TEST_F(TrackTest, SavingAnEmptyTrackDoesNotEvenAskForAName) {
  g.showTrack.store(1);
  RebuildTrackPixels();  // one zero entry, count 0
  hui.Command(CMD_TRACK_SAVE);
  EXPECT_TRUE(hui.FileDialogsAsked().empty());
  ASSERT_EQ(hui.MessageBoxes().size(), 1u) << "the box saying there is nothing to save";
  EXPECT_EQ(hui.MessageBoxes()[0].caption, u"Save Track");
  EXPECT_TRUE(test::FolderNames(store.root()).empty());
}

TEST_F(TrackTest, PickedNamesArePreparedBeforeSaving) {
  struct Case {
    const char16_t* picked;
    const char* file;
  } cases[] = {
      {u"\\trip.", "trip.trk"},    // completed
      {u"\\trip", "trip"},         // no point: as it is
      {u"\\a.b.", "a.b"},          // the final point goes
      {u"\\\\alps.", "alps.trk"},  // a doubled leading backslash made single
      {u"\\aard.", "aard.trk"},    // equal leading letters are a name, not a doubled backslash
  };
  SetTrack({MakePoint(1, 2, 3, 4)}, false);
  for (const Case& c : cases) {
    hui.QueueSaveFileName(c.picked);
    hui.Command(CMD_TRACK_SAVE);
    EXPECT_EQ(store.ReadBytes(c.file).size(), 20u) << c.file;
  }
  // Each case yields a different file name, so the folder must hold exactly as many files as there
  // are cases. A track written under a wrong extra name would show here.
  EXPECT_EQ(test::FolderNames(store.root()).size(), std::size(cases));
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

TEST_F(TrackTest, ASaveThatCannotWriteSaysSo) {
  SetTrack({MakePoint(1, 2, 3, 4)}, false);
  hui.QueueSaveFileName(u"\\no such folder\\trip.trk");
  hui.Command(CMD_TRACK_SAVE);
  ExpectOnlyBox(u"File write error !!!", u"Full Disk");
}

// A disk that fills up part-way through the save: the track saved before is still there,
// byte for byte, and nothing is left beside it.
TEST_F(TrackTest, ASaveCutShortLeavesThePreviousFileWhole) {
  const std::vector<TrackPoint> old = {MakePoint(1, 2, 3, 4), MakePoint(5, 6, 7, 8)};
  store.WriteBytes("day.trk", Records(old));
  std::vector<TrackPoint> big;
  // 3000 points make 60000 bytes, well past the 4096 limit, so the write breaks off part-way. The
  // old file is just 40 bytes long.
  for (int i = 0; i < 3000; ++i) big.push_back(MakePoint(static_cast<float>(i), 1, 0, 0));
  SetTrack(big, false);
  // The body reports through its return code: 1 for a wrong number of boxes, 2 for a wrong text or
  // caption, 0 when all is as expected. The value in the failure message thus tells which check
  // went wrong.
  const int result = test::RunWithFileSizeLimit(4096, [&] {
    hui.QueueSaveFileName(u"\\day.trk");
    hui.Command(CMD_TRACK_SAVE);
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    if (boxes.size() != 1) return 1;
    if (boxes[0].text != u"File write error !!!" || boxes[0].caption != u"Full Disk") return 2;
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(store.ReadBytes("day.trk"), Records(old));
  EXPECT_EQ(test::FolderNames(store.root()), (std::set<std::string>{"day.trk"}));

  // Without the limit the same save replaces it whole.
  hui.QueueSaveFileName(u"\\day.trk");
  hui.Command(CMD_TRACK_SAVE);
  EXPECT_EQ(store.ReadBytes("day.trk"), Records(big));
}

// ---- loading ----

TEST_F(TrackTest, LoadReadsWholeRecordsAndIgnoresARemainder) {
  const std::vector<TrackPoint> points = {MakePoint(50.1f, 14.1f, 1, 2.0f),
                                          MakePoint(50.2f, 14.2f, 2, 3.0f)};
  std::vector<uint8_t> bytes = Records(points);
  // 45 bytes are two records of 20 and a rest of 5, which must not become a third point.
  for (int i = 0; i < 5; ++i) bytes.push_back(0xEE);  // 45 bytes
  store.WriteBytes("walk.trk", bytes);
  SetTrack({MakePoint(1, 2, 3, 4)}, false);
  g.recordingTrack.store(1);
  // A highlighted index refers to the old track, so the load has to reset it to -1 even though 0
  // would also be valid in the new one.
  g.highlightedTrackPoint.store(0);
  TypeInPicker(u"\\walk.");
  hui.Command(CMD_TRACK_LOAD);

  EXPECT_TRUE(hui.MessageBoxes().empty());
  ASSERT_EQ(g.trackCount.load(), 2);
  ASSERT_GE(g.trackPoints.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(g.trackPoints[i].latitude, points[i].latitude);
    EXPECT_EQ(g.trackPoints[i].longitude, points[i].longitude);
    EXPECT_EQ(g.trackPoints[i].second, points[i].second);
    EXPECT_EQ(g.trackPoints[i].speed, points[i].speed);
  }
  EXPECT_EQ(g.showTrack.load(), 1);
  EXPECT_EQ(g.recordingTrack.load(), 0);
  // The load must let the worker go again when it is done; a pause left on would keep it out
  // afterwards.
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);
  EXPECT_EQ(hui.MenuEnabled(CMD_TRACK_PLAY), true);
}

// A disk that fails in the middle of the file: the user is told, and the point read whole
// before the failure is the track's first.
TEST_F(TrackTest, AReadErrorWhileLoadingIsReported) {
  const std::vector<TrackPoint> points = {MakePoint(50.1f, 14.1f, 1, 2.0f),
                                          MakePoint(50.2f, 14.2f, 2, 3.0f),
                                          MakePoint(50.3f, 14.3f, 3, 4.0f)};
  store.WriteBytes("walk.trk", Records(points));
  SetTrack({MakePoint(1, 2, 3, 4)}, false);
  TypeInPicker(u"\\walk.trk");
  {
    test::FailingReads failing(std::filesystem::canonical(store.Path("walk.trk")).string(), 25);
    hui.Command(CMD_TRACK_LOAD);
  }
  ExpectOnlyBox(u"File read error !!!", u"Disk error");
  ASSERT_GE(g.trackCount.load(), 1);
  ASSERT_GE(g.trackPoints.size(), 1u);
  EXPECT_EQ(g.trackPoints[0].latitude, 50.1f);
  EXPECT_EQ(g.trackPoints[0].longitude, 14.1f);
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_EQ(store.ReadBytes("walk.trk"), Records(points)) << "loading leaves the file";
}

// Loads that leave the track in memory as it was.
TEST_F(TrackTest, EmptyMissingOrCancelledLoadsKeepTheTrack) {
  store.WriteBytes("empty.trk", {});
  struct Case {
    const char16_t* typed;  // nullptr: the dialog is closed
    const char16_t* box;
  } cases[] = {
      {u"\\empty.trk", nullptr},
      {u"\\missing.trk", u"File does not exist !!!"},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    hui.ClearMessageBoxes();
    // The track is set afresh for each case, so a load that damaged it cannot affect the next one.
    SetTrack({MakePoint(1, 2, 3, 4), MakePoint(5, 6, 7, 8)}, false);
    if (c.typed) {
      TypeInPicker(c.typed);
    } else {
      hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
        h.PressButton(dialog, IDC_LOAD_CLOSE);
      });
    }
    hui.Command(CMD_TRACK_LOAD);
    EXPECT_EQ(g.trackCount.load(), 2);
    ASSERT_EQ(g.trackPoints.size(), 2u);
    EXPECT_EQ(g.trackPoints[1].latitude, 5.0f);
    EXPECT_EQ(g.workerPaused.load(), 0);
    if (c.box) {
      ExpectOnlyBox(c.box, u"Load Track");
    } else {
      EXPECT_TRUE(hui.MessageBoxes().empty());
    }
  }
}

TEST_F(TrackTest, ALoadWithoutMemoryLeavesAnEmptyStore) {
  store.WriteBytes("long.trk", Records({MakePoint(1, 2, 3, 4), MakePoint(5, 6, 7, 8),
                                        MakePoint(9, 10, 11, 12)}));
  SetTrack({MakePoint(1, 2, 3, 4)}, false);
  // SetTrack fills the arrays without asking the limit, so the limit matters only for the load.
  // The file holds three records, more than the two entries allowed.
  trackEntryLimit.store(2);
  TypeInPicker(u"\\long.trk");
  hui.Command(CMD_TRACK_LOAD);
  ExpectOnlyBox(u"Memory alloc error!!", u"Track error");
  EXPECT_EQ(g.showTrack.load(), 0);
  EXPECT_EQ(g.trackCount.load(), 0);
  // The old point is gone, unlike after an empty, missing or cancelled load. Both arrays are left
  // with one entry and a count of 0, the same shape as a fresh start.
  EXPECT_EQ(g.trackPoints.size(), 1u);
  EXPECT_EQ(g.trackPixels.size(), 1u);
  EXPECT_EQ(g.workerPaused.load(), 0);
}

// Bytes that are no track: each case is a file of one good point and one that no receiver
// gives, and a file of noise. The file is refused whole and the track in memory stays.
TEST_F(TrackTest, AFileWithAnImpossibleRecordIsNotATrackAndKeepsTheTrack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto with = [](auto change) {
    TrackPoint p = MakePoint(50.2f, 14.2f, 2, 3.0f);
    change(p);
    return p;
  };
  struct Case {
    const char* what;
    TrackPoint bad;
  };
  const Case cases[] = {
      {"latitude 90.01", with([](TrackPoint& p) { p.latitude = 90.01f; })},
      {"latitude -91", with([](TrackPoint& p) { p.latitude = -91.0f; })},
      {"longitude 180.5", with([](TrackPoint& p) { p.longitude = 180.5f; })},
      {"longitude -1e30", with([](TrackPoint& p) { p.longitude = -1e30f; })},
      {"latitude NaN", with([&](TrackPoint& p) { p.latitude = nan; })},
      {"longitude infinite", with([&](TrackPoint& p) { p.longitude = inf; })},
      {"speed NaN", with([&](TrackPoint& p) { p.speed = nan; })},
      {"month 0", with([](TrackPoint& p) { p.month = 0; })},
      {"month 13", with([](TrackPoint& p) { p.month = 13; })},
      {"day 0", with([](TrackPoint& p) { p.day = 0; })},
      {"31 April", with([](TrackPoint& p) { p.month = 4, p.day = 31; })},
      {"29 February 2001", with([](TrackPoint& p) { p.month = 2, p.day = 29, p.year = 2001; })},
      {"29 February 1900", with([](TrackPoint& p) { p.month = 2, p.day = 29, p.year = 1900; })},
      {"hour 24", with([](TrackPoint& p) { p.hour = 24; })},
      {"minute 60", with([](TrackPoint& p) { p.minute = 60; })},
      {"second 60", with([](TrackPoint& p) { p.second = 60; })},
      {"a time without a date", with([](TrackPoint& p) { p.day = 0, p.month = 0, p.year = 0; })},
  };
  std::vector<std::vector<uint8_t>> files;
  for (const Case& c : cases) files.push_back(Records({MakePoint(50.1f, 14.1f, 1, 2.0f), c.bad}));
  // 100 records' worth of noise.
  files.push_back(test::NoiseBytes(2000, 12345));

  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i < std::size(cases) ? cases[i].what : "noise");
    hui.ClearMessageBoxes();
    store.WriteBytes("odd.trk", files[i]);
    SetTrack({MakePoint(1, 2, 3, 4), MakePoint(5, 6, 7, 8)}, false);
    g.highlightedTrackPoint.store(1);
    TypeInPicker(u"\\odd.trk");
    hui.Command(CMD_TRACK_LOAD);
    ExpectOnlyBox(u"Not a track file", u"Load error");
    EXPECT_EQ(g.trackCount.load(), 2);
    ASSERT_EQ(g.trackPoints.size(), 2u);
    EXPECT_EQ(g.trackPoints[0].latitude, 1.0f);
    EXPECT_EQ(g.trackPoints[1].latitude, 5.0f);
    EXPECT_EQ(g.trackPixels[1].x, 7);
    EXPECT_EQ(g.highlightedTrackPoint.load(), 1);
    EXPECT_EQ(g.workerPaused.load(), 0);
    EXPECT_FALSE(hui.WaitCursorOn());
  }
}

// The edges of what a track may hold load as they are: the poles and the date line, a leap
// day, the last second of a day, a negative speed (what earlier versions recorded without a
// speed) and points without any time, as a GPX route gives them.
TEST_F(TrackTest, RecordsAtTheEdgesOfWhatIsPossibleLoad) {
  std::vector<TrackPoint> points = {MakePoint(90.0f, 180.0f, 59, -400.0f),
                                    MakePoint(-90.0f, -180.0f, 0, 0.0f), TrackPoint{}};
  points[0].day = 29, points[0].month = 2, points[0].year = 2000;
  points[1].day = 31, points[1].month = 1, points[1].year = 0, points[1].hour = 0;
  store.WriteBytes("edges.trk", Records(points));
  SetTrack({MakePoint(1, 2, 3, 4)}, false);
  TypeInPicker(u"\\edges.trk");
  hui.Command(CMD_TRACK_LOAD);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  ASSERT_EQ(g.trackCount.load(), 3);
  ASSERT_GE(g.trackPoints.size(), 3u);
  EXPECT_EQ(g.trackPoints[0].latitude, 90.0f);
  EXPECT_EQ(g.trackPoints[0].speed, -400.0f);
  EXPECT_EQ(g.trackPoints[1].longitude, -180.0f);
  EXPECT_EQ(g.trackPoints[2].day, 0);
}

// ---- pixels after a map change ----

TEST_F(TrackTest, LoadMapRecomputesEveryPixelFromItsPosition) {
  const test::TestPicture picture = test::MakePicture(2000, 1500, 8);
  const MapCalibration calibration = test::NorthUpCalibration();
  MapDefinition d;
  d.calibration = calibration;
  WideCopy(d.mapFilePath, PATH_UNITS, u"\\area.map");
  WideCopy(d.bitmapPath, PATH_UNITS, Put("pic.bmp", test::EncodeBmp(picture)));
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(d, bytes.data());
  Put("area.map", bytes);

  SetTrack({MakePoint(49.99f, 14.02f, 0, 0), MakePoint(49.97f, 14.10f, 0, 0),
            MakePoint(49.95f, 14.15f, 0, 0)},
           false);
  g.highlightedTrackPoint.store(2);
  TypeInPicker(u"\\area.map");
  hui.Command(CMD_LOAD_MAP);
  // Without a calibrated map there would be no new pixels to compare, so the test stops here.
  ASSERT_EQ(g.mapCalibrated.load(), 1);

  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);
  ASSERT_EQ(g.trackPixels.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    int32_t x = 0, y = 0;
    // The expected pixel comes from the test's own calibration, not from the loaded definition, so
    // a calibration damaged in the map file would show up too.
    PositionToPixel(calibration, g.trackPoints[i].longitude, g.trackPoints[i].latitude, x, y);
    EXPECT_EQ(g.trackPixels[i].x, x) << i;
    EXPECT_EQ(g.trackPixels[i].y, y) << i;
    EXPECT_NE(g.trackPixels[i].x, 7) << i;  // not the stale pixel of the old map
  }
  EXPECT_FALSE(hui.WaitCursorOn());
}

}  // namespace
}  // namespace vm
