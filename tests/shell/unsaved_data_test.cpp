// Nothing discarded unasked: a recorded track that no file holds, and a drawn way, are not lost
// to "Clear", "Load", "Import GPX...", "Start New", "&Exit" or the close box without "Save the
// track?" / "Save the way?" (Save, Discard, Cancel). Cancel keeps everything, Save writes the
// file and then goes on, Discard goes on; a save chooser cancelled is a Cancel.
#include "navdata/unsaved_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/nav_locks.h"
#include "core/records.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "navdata/track_store.h"
#include "navdata/way_store.h"
#include "resources/ids.h"
#include "tests/platform/io_faults.h"
#include "tests/shell/pick_mode_fixture.h"

namespace vm {
namespace {

TrackPoint Point(float latitude, float longitude, uint8_t second) {
  TrackPoint p;
  p.latitude = latitude;
  p.longitude = longitude;
  p.day = 3;
  p.month = 1;
  p.year = 2027;
  p.hour = 10;
  p.minute = 20;
  p.second = second;
  p.speed = 12.5f;
  return p;
}

std::vector<uint8_t> TrackBytes(const std::vector<TrackPoint>& points) {
  std::vector<uint8_t> bytes(points.size() * TRACK_POINT_SIZE);
  for (size_t i = 0; i < points.size(); ++i)
    EncodeTrackPoint(points[i], &bytes[i * TRACK_POINT_SIZE]);
  return bytes;
}

std::vector<uint8_t> WayBytes(const std::vector<std::pair<float, float>>& vertices) {
  std::vector<uint8_t> bytes(vertices.size() * 8);
  for (size_t i = 0; i < vertices.size(); ++i) {
    PutLeF32(&bytes[i * 8], vertices[i].first);
    PutLeF32(&bytes[i * 8 + 4], vertices[i].second);
  }
  return bytes;
}

const std::vector<TrackPoint> RECORDED = {Point(49.95f, 14.01f, 1), Point(49.951f, 14.012f, 2),
                                          Point(49.952f, 14.014f, 3)};
const std::vector<std::pair<float, float>> DRAWN = {{49.96f, 14.02f}, {49.97f, 14.03f}};

enum class Kind { Track, Way };

// One way of losing the track or the way.
struct Loss {
  const char* legend;
  Kind kind;
  // Runs the command; `hui` answers what the command asks besides the question.
  std::function<void(HeadlessUi& hui, test::PickModeTest& t)> run;
  // True once the command has done what it does (the data gone or replaced, the window gone).
  std::function<bool(HeadlessUi& hui)> done;
};

enum class Answer { Cancel, Save, SaveCancelled, Discard };

struct LossCase {
  Loss loss;
  Answer answer;
};

class UnsavedDataTest : public test::PickModeTest, public ::testing::WithParamInterface<LossCase> {
 protected:
  UnsavedDataTest() {
    ResetKeptData();
    picture = ShowPicture(2000, 1500);
    g.mapDefinition.calibration = test::NorthUpCalibration();
    g.mapCalibrated.store(1);
    ScrollTo(300, 200);
    EXPECT_TRUE(ReplaceTrackPoints(RECORDED));
    std::vector<WayVertex> way;
    for (const auto& [latitude, longitude] : DRAWN) way.push_back({0, 0, latitude, longitude});
    EXPECT_TRUE(ReplaceWayVertices(way));
    g.showTrack.store(1);
    g.showWay.store(1);
    Put("other.trk", TrackBytes({Point(48.0f, 13.0f, 9), Point(48.1f, 13.1f, 10)}));
    Put("other.way", WayBytes({{48.0f, 13.0f}, {48.1f, 13.1f}, {48.2f, 13.2f}}));
    store.WriteBytes("three.gpx", std::vector<uint8_t>(GPX.begin(), GPX.end()));
  }
  ~UnsavedDataTest() override { ResetKeptData(); }

  static constexpr std::string_view GPX =
      "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
      "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
      "<trkpt lat=\"49.95\" lon=\"14.01\"/><trkpt lat=\"49.951\" lon=\"14.011\"/>"
      "<trkpt lat=\"49.9525\" lon=\"14.0125\"/></trkseg></trk></gpx>";

  test::TestPicture picture;
};

bool TrackIsRecorded() {
  auto lock = LockTrackArrays();
  if (g.trackCount.load() != static_cast<int32_t>(RECORDED.size())) return false;
  for (size_t i = 0; i < RECORDED.size(); ++i)
    if (g.trackPoints[i].latitude != RECORDED[i].latitude ||
        g.trackPoints[i].second != RECORDED[i].second)
      return false;
  return true;
}

bool WayIsDrawn() {
  auto lock = LockWayArray();
  if (g.wayCount.load() != static_cast<int32_t>(DRAWN.size())) return false;
  for (size_t i = 0; i < DRAWN.size(); ++i)
    if (g.wayVertices[i].latitude != DRAWN[i].first) return false;
  return true;
}

void TypeIn(HeadlessUi& hui, const std::u16string& path) {
  hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
    h.TypeText(dialog, IDC_LOAD_PATH, path);
    h.PressButton(dialog, IDC_LOAD_OK);
  });
}

const Loss LOSSES[] = {
    {"TrackClear", Kind::Track,
     [](HeadlessUi& h, test::PickModeTest&) { h.Command(CMD_TRACK_CLEAR); },
     [](HeadlessUi&) { return g.trackCount.load() == 0; }},
    {"TrackLoad", Kind::Track,
     [](HeadlessUi& h, test::PickModeTest&) {
       TypeIn(h, u"\\other.trk");
       h.Command(CMD_TRACK_LOAD);
     },
     [](HeadlessUi&) { return g.trackCount.load() == 2; }},
    {"ImportGpxAsTrack", Kind::Track,
     [](HeadlessUi& h, test::PickModeTest&) {
       TypeIn(h, u"\\three.gpx");
       h.Command(CMD_GPX_IMPORT);
     },
     [](HeadlessUi&) { return g.trackCount.load() == 3 && !TrackIsRecorded(); }},
    {"TrackExit", Kind::Track, [](HeadlessUi& h, test::PickModeTest&) { h.Command(CMD_EXIT); },
     [](HeadlessUi& h) { return h.WindowDestroyed(); }},
    {"TrackCloseBox", Kind::Track,
     [](HeadlessUi& h, test::PickModeTest&) { h.Send(WM_CLOSE, 0, 0); },
     [](HeadlessUi& h) { return h.WindowDestroyed(); }},
    {"WayClear", Kind::Way, [](HeadlessUi& h, test::PickModeTest&) { h.Command(CMD_WAY_CLEAR); },
     [](HeadlessUi&) { return g.wayCount.load() == 0; }},
    {"WayStartNew", Kind::Way,
     [](HeadlessUi& h, test::PickModeTest&) { h.Command(CMD_WAY_START_NEW); },
     [](HeadlessUi&) { return g.wayCount.load() == 0; }},
    {"WayLoad", Kind::Way,
     [](HeadlessUi& h, test::PickModeTest&) {
       TypeIn(h, u"\\other.way");
       h.Command(CMD_WAY_LOAD);
     },
     [](HeadlessUi&) { return g.wayCount.load() == 3; }},
    {"ImportGpxAsWay", Kind::Way,
     [](HeadlessUi& h, test::PickModeTest&) {
       TypeIn(h, u"\\three.gpx");
       h.Command(CMD_GPX_IMPORT);
     },
     [](HeadlessUi&) { return g.wayCount.load() == 3; }},
    {"WayCloseBox", Kind::Way, [](HeadlessUi& h, test::PickModeTest&) { h.Send(WM_CLOSE, 0, 0); },
     [](HeadlessUi& h) { return h.WindowDestroyed(); }},
};

TEST_P(UnsavedDataTest, TheQuestionDecidesWhatHappens) {
  const Loss& loss = GetParam().loss;
  const Answer answer = GetParam().answer;
  const bool track = loss.kind == Kind::Track;
  // Only the other one unsaved: the way's cases ask about the way alone, and the way is kept
  // where a track case would otherwise be asked about it too.
  if (track)
    MarkWayKept();
  else
    MarkTrackKept();
  ASSERT_TRUE(track ? TrackUnsaved() : WayUnsaved());

  // What the import asks first: the track ("Track", IDNO) or the planned way ("Way", IDYES).
  if (std::string(loss.legend) == "ImportGpxAsTrack") hui.QueueMessageBoxAnswer(IDNO);
  if (std::string(loss.legend) == "ImportGpxAsWay") hui.QueueMessageBoxAnswer(IDYES);
  const std::u16string savedName = track ? u"\\saved.trk" : u"\\saved.way";
  switch (answer) {
    case Answer::Cancel:
      hui.QueueMessageBoxAnswer(IDCANCEL);
      break;
    case Answer::Save:
      hui.QueueMessageBoxAnswer(IDYES);
      hui.QueueSaveFileName(savedName);
      break;
    case Answer::SaveCancelled:
      hui.QueueMessageBoxAnswer(IDYES);
      hui.QueueSaveFileName(std::nullopt);
      break;
    case Answer::Discard:
      hui.QueueMessageBoxAnswer(IDNO);
      break;
  }
  hui.ClearMessageBoxes();
  loss.run(hui, *this);

  std::vector<MessageBoxRecord> questions;
  for (const MessageBoxRecord& box : hui.MessageBoxes())
    if (box.text.rfind(u"Save the", 0) == 0) questions.push_back(box);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].text, track ? u"Save the track?" : u"Save the way?");
  EXPECT_EQ(questions[0].buttons, (std::vector<std::u16string>{u"Save", u"Discard", u"Cancel"}));

  const bool goesOn = answer == Answer::Save || answer == Answer::Discard;
  EXPECT_EQ(loss.done(hui), goesOn);
  if (!goesOn) {
    EXPECT_TRUE(TrackIsRecorded());
    EXPECT_TRUE(WayIsDrawn());
    EXPECT_FALSE(hui.WindowDestroyed());
    EXPECT_EQ(g.mapLoaded.load(), 1) << "the map stays shown";
    EXPECT_EQ(g.showTrack.load(), 1);
    EXPECT_EQ(g.showWay.load(), 1);
  }
  const std::string savedFile = track ? "saved.trk" : "saved.way";
  if (answer == Answer::Save) {
    EXPECT_EQ(store.ReadBytes(savedFile), track ? TrackBytes(RECORDED) : WayBytes(DRAWN));
  } else {
    EXPECT_FALSE(store.Exists(savedFile));
  }
}

std::vector<LossCase> AllCases() {
  std::vector<LossCase> cases;
  for (const Loss& loss : LOSSES)
    for (Answer a : {Answer::Cancel, Answer::Save, Answer::SaveCancelled, Answer::Discard})
      cases.push_back({loss, a});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<LossCase>& info) {
  static const char* const ANSWERS[] = {"Cancel", "Save", "SaveCancelled", "Discard"};
  return std::string(info.param.loss.legend) + "_" + ANSWERS[static_cast<int>(info.param.answer)];
}

INSTANTIATE_TEST_SUITE_P(WaysOfLosingIt, UnsavedDataTest, ::testing::ValuesIn(AllCases()),
                         CaseName);

// What a file holds is not asked about: a track just saved or loaded, a way just saved; what
// the receiver adds after a save is.
class KeptDataTest : public UnsavedDataTest {};

TEST_F(KeptDataTest, WhatAFileHoldsIsNotAskedAbout) {
  hui.QueueSaveFileName(u"\\saved.trk");
  hui.Command(CMD_TRACK_SAVE);
  ASSERT_TRUE(store.Exists("saved.trk"));
  EXPECT_FALSE(TrackUnsaved());
  hui.QueueSaveFileName(u"\\saved.way");
  hui.Command(CMD_WAY_SAVE);
  EXPECT_FALSE(WayUnsaved());

  // A point more from the receiver: unsaved again.
  g.recordingTrack.store(1);
  ASSERT_TRUE(StoreTrackFix(10, 10, 49.953f, 14.016f, 3.0f));
  CommitTrackPoint();
  EXPECT_TRUE(TrackUnsaved());

  // Loaded: kept; cleared without a question.
  hui.ClearMessageBoxes();
  TypeIn(hui, u"\\saved.trk");
  hui.QueueMessageBoxAnswer(IDNO);  // the question for the extra point: Discard
  hui.Command(CMD_TRACK_LOAD);
  EXPECT_TRUE(TrackIsRecorded());
  EXPECT_EQ(hui.MessageBoxes().size(), 1u);
  hui.ClearMessageBoxes();
  hui.Command(CMD_TRACK_CLEAR);
  hui.Command(CMD_WAY_CLEAR);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.trackCount.load(), 0);
  EXPECT_EQ(g.wayCount.load(), 0);

  // Undoing a vertex and drawing another of the same count is a change.
  ASSERT_TRUE(ReplaceWayVertices({{0, 0, 49.96f, 14.02f}, {0, 0, 49.97f, 14.03f}}));
  MarkWayKept();
  ASSERT_TRUE(ReplaceWayVertices({{0, 0, 49.96f, 14.02f}, {0, 0, 49.975f, 14.03f}}));
  EXPECT_TRUE(WayUnsaved());
}

// "Save" whose write fails (a full disk) is a Cancel: the box says why, and the track, the map
// and the window stay.
TEST_F(KeptDataTest, ASaveThatFailsKeepsEverything) {
  MarkWayKept();
  const std::string root = std::filesystem::canonical(store.root()).string();
  hui.QueueMessageBoxAnswer(IDYES);  // "Save"
  hui.QueueSaveFileName(u"\\saved.trk");
  {
    test::FullDisk full(root);
    hui.Command(CMD_TRACK_CLEAR);
  }
  EXPECT_TRUE(TrackIsRecorded());
  EXPECT_TRUE(TrackUnsaved());
  EXPECT_FALSE(store.Exists("saved.trk"));
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Save the track?");
  EXPECT_EQ(boxes[1].text, u"File write error !!!");
}

}  // namespace
}  // namespace vm
