// The planned way on one thread: vertices added by taps and taken back by "Undo", .way files
// saved and loaded through the pickers in a temporary store (a full disk and a killed save
// included), the pixels after a change of calibration, and the way's length as shown.
#include "navdata/way_store.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/state.h"
#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "geo/pixel_position.h"
#include "navdata/unsaved_data.h"
#include "platform/files.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"
#include "tests/platform/fault_injection.h"
#include "tests/test_support.h"

namespace vm {
namespace {

struct Position {
  float latitude;
  float longitude;
};

std::vector<uint8_t> WayBytes(const std::vector<Position>& positions) {
  std::vector<uint8_t> bytes(positions.size() * 8);
  for (size_t i = 0; i < positions.size(); ++i) {
    PutLeF32(&bytes[i * 8], positions[i].latitude);
    PutLeF32(&bytes[i * 8 + 4], positions[i].longitude);
  }
  return bytes;
}

class WayTest : public test::MapWindowTest {
 protected:
  WayTest() {
    hui.CreateMenuBar(MENU_BAR_MAIN);
    g.mapDefinition.calibration = test::NorthUpCalibration();
    g.mapCalibrated.store(1);
  }
  ~WayTest() override { wayEntryLimit.store(SIZE_MAX); }

  // A way through `positions`, each vertex with its pixel on the current map, and the one
  // spare vertex the array always has.
  void SetWay(const std::vector<Position>& positions) {
    g.wayVertices.assign(positions.size() + 1, WayVertex{});
    for (size_t i = 0; i < positions.size(); ++i) {
      WayVertex& v = g.wayVertices[i];
      v.latitude = positions[i].latitude;
      v.longitude = positions[i].longitude;
      PositionToPixel(g.mapDefinition.calibration, v.longitude, v.latitude, v.x, v.y);
    }
    g.wayCount.store(static_cast<int32_t>(positions.size()));
    // As if loaded from a file: replacing it asks nothing.
    MarkWayKept();
    g.showWay.store(1);
  }

  // `count` vertices spread over the map, each with its own position.
  std::vector<Position> ManyPositions(int count, float shift) {
    std::vector<Position> positions;
    for (int i = 0; i < count; ++i)
      positions.push_back({49.95f + 0.00001f * static_cast<float>(i) + shift,
                           14.02f + 0.00002f * static_cast<float>(i)});
    return positions;
  }

  void TypeInPicker(const std::u16string& path) {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

  void ExpectOnlyBox(const std::u16string& text, const std::u16string& caption) {
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, caption);
    EXPECT_NE(boxes[0].flags & MB_ICONERROR, 0u);
  }

  void ExpectWay(const std::vector<Position>& positions) {
    ASSERT_EQ(g.wayCount.load(), static_cast<int32_t>(positions.size()));
    ASSERT_GE(g.wayVertices.size(), positions.size() + 1);
    for (size_t i = 0; i < positions.size(); ++i) {
      EXPECT_EQ(std::bit_cast<uint32_t>(g.wayVertices[i].latitude),
                std::bit_cast<uint32_t>(positions[i].latitude))
          << i;
      EXPECT_EQ(std::bit_cast<uint32_t>(g.wayVertices[i].longitude),
                std::bit_cast<uint32_t>(positions[i].longitude))
          << i;
    }
  }

  // Every vertex's pixel is the current map's pixel of its position.
  void ExpectPixelsFitTheMap() {
    const int32_t count = g.wayCount.load();
    ASSERT_LE(static_cast<size_t>(count), g.wayVertices.size());
    for (int32_t i = 0; i < count; ++i) {
      const WayVertex& v = g.wayVertices[static_cast<size_t>(i)];
      int32_t x = 0, y = 0;
      PositionToPixel(g.mapDefinition.calibration, v.longitude, v.latitude, x, y);
      EXPECT_EQ(v.x, x) << i;
      EXPECT_EQ(v.y, y) << i;
    }
  }
};

// ---- saving ----

TEST_F(WayTest, ASavedWayIsEightBytesAVertexLatitudeFirst) {
  SetWay({{50.5f, 14.25f}, {-0.5f, 2.0f}, {49.98765f, -14.0625f}});
  hui.QueueSaveFileName(u"\\trip.");
  SaveWay();

  EXPECT_TRUE(hui.MessageBoxes().empty());
  const std::vector<FileDialogRecord> asked = hui.FileDialogsAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].title, u"Save As");
  EXPECT_EQ(asked[0].filterName, u"Way file");
  EXPECT_EQ(asked[0].pattern, u"*.way");

  const std::vector<uint8_t> saved = store.ReadBytes("trip.way");
  ASSERT_EQ(saved.size(), 24u);
  // clang-format off
  const std::vector<uint8_t> firstTwo = {
      0x00, 0x00, 0x4A, 0x42,  0x00, 0x00, 0x64, 0x41,   // 50.5, 14.25
      0x00, 0x00, 0x00, 0xBF,  0x00, 0x00, 0x00, 0x40,   // -0.5, 2.0
  };
  // clang-format on
  EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 16), firstTwo);
  // The third decodes back bit for bit.
  EXPECT_EQ(GetLeU32(&saved[16]), std::bit_cast<uint32_t>(49.98765f));
  EXPECT_EQ(GetLeU32(&saved[20]), std::bit_cast<uint32_t>(-14.0625f));
  EXPECT_EQ(test::FolderNames(store.root()), (std::set<std::string>{"trip.way"}));
  EXPECT_EQ(g.wayCount.load(), 3);
}

TEST_F(WayTest, SavingAWayWithoutVerticesDoesNotEvenAskForAName) {
  RebuildWayPixels();  // two zero vertices, count 0
  hui.Command(CMD_WAY_SAVE);
  EXPECT_TRUE(hui.FileDialogsAsked().empty());
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_TRUE(test::FolderNames(store.root()).empty());
}

TEST_F(WayTest, PickedNamesArePreparedBeforeSaving) {
  struct Case {
    const char16_t* picked;
    const char* file;
  } cases[] = {
      {u"\\trip.", "trip.way"},    // completed
      {u"\\trip", "trip"},         // no point: as it is
      {u"\\a.b.", "a.b"},          // the final point goes
      {u"\\\\alps.", "alps.way"},  // a doubled leading backslash made single
  };
  SetWay({{50.0f, 14.0f}});
  for (const Case& c : cases) {
    hui.QueueSaveFileName(c.picked);
    hui.Command(CMD_WAY_SAVE);
    EXPECT_EQ(store.ReadBytes(c.file), WayBytes({{50.0f, 14.0f}})) << c.file;
  }
  EXPECT_EQ(test::FolderNames(store.root()).size(), std::size(cases));
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

TEST_F(WayTest, ASaveCancelledOrImpossibleWritesNothing) {
  SetWay({{50.0f, 14.0f}});
  hui.QueueSaveFileName(std::nullopt);
  SaveWay();
  EXPECT_TRUE(hui.MessageBoxes().empty());
  hui.QueueSaveFileName(u"\\no such folder\\trip.way");
  SaveWay();
  ExpectOnlyBox(u"File write error !!!", u"Full Disk");
  EXPECT_TRUE(test::FolderNames(store.root()).empty());
}

// A disk that fills up part-way through the save: the way saved before is still there, byte
// for byte, and nothing is left beside it.
TEST_F(WayTest, ASaveCutShortLeavesThePreviousFileWhole) {
  const std::vector<uint8_t> old = WayBytes({{50.0f, 14.0f}, {49.9f, 14.1f}});
  store.WriteBytes("day.way", old);
  const std::vector<Position> big = ManyPositions(3000, 0.0f);  // 24000 bytes
  SetWay(big);
  const int result = test::RunWithFileSizeLimit(4096, [&] {
    hui.QueueSaveFileName(u"\\day.way");
    SaveWay();
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    if (boxes.size() != 1) return 1;
    if (boxes[0].text != u"File write error !!!" || boxes[0].caption != u"Full Disk") return 2;
    if ((boxes[0].flags & MB_ICONERROR) == 0) return 3;
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(store.ReadBytes("day.way"), old);
  EXPECT_EQ(test::FolderNames(store.root()), (std::set<std::string>{"day.way"}));

  // Without the limit the same save replaces it whole.
  hui.QueueSaveFileName(u"\\day.way");
  SaveWay();
  EXPECT_EQ(store.ReadBytes("day.way"), WayBytes(big));
}

// A save killed at any moment: the file is the way saved before or the one being saved,
// never a mix of both nor a cut one.
TEST_F(WayTest, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewWay) {
  const std::vector<Position> first = ManyPositions(2000, 0.0f);
  const std::vector<Position> second = ManyPositions(2500, 0.01f);
  const std::vector<uint8_t> firstBytes = WayBytes(first);
  const std::vector<uint8_t> secondBytes = WayBytes(second);
  // The arrays are made once, so that the child spends its time saving.
  SetWay(first);
  const std::vector<WayVertex> firstWay = g.wayVertices;
  SetWay(second);
  const std::vector<WayVertex> secondWay = g.wayVertices;
  for (int delayMicros : {0, 20, 50, 100, 200, 500, 1000, 2000, 3000, 5000, 10000}) {
    store.WriteBytes("long.way", firstBytes);
    const bool killed = test::KillDuringSaves(
        [&](int round) {
          const bool even = round % 2 == 0;
          g.wayVertices = even ? secondWay : firstWay;
          g.wayCount.store(static_cast<int32_t>(even ? second.size() : first.size()));
          hui.QueueSaveFileName(u"\\long.way");
          SaveWay();
        },
        std::chrono::microseconds(delayMicros));
    ASSERT_TRUE(killed) << delayMicros;
    const std::vector<uint8_t> found = store.ReadBytes("long.way");
    EXPECT_TRUE(found == firstBytes || found == secondBytes)
        << "after a kill at " << delayMicros << " us the way file has " << found.size() << " bytes";
  }
}

// ---- loading ----

TEST_F(WayTest, LoadReadsWholeVerticesAndIgnoresARemainder) {
  const std::vector<Position> loaded = {{49.99f, 14.02f}, {49.97f, 14.10f}, {49.95f, 14.15f}};
  std::vector<uint8_t> bytes = WayBytes(loaded);
  for (int i = 0; i < 4; ++i) bytes.push_back(0xEE);  // 28 bytes
  store.WriteBytes("walk.way", bytes);
  SetWay({{50.0f, 14.0f}});
  g.showWay.store(0);
  TypeInPicker(u"\\walk.");
  hui.Command(CMD_WAY_LOAD);

  EXPECT_TRUE(hui.MessageBoxes().empty());
  ExpectWay(loaded);
  ExpectPixelsFitTheMap();
  EXPECT_EQ(g.showWay.load(), 1);
  EXPECT_EQ(g.drawingWay.load(), 0);  // loading does not start drawing
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_FALSE(hui.WaitCursorOn());
  EXPECT_EQ(hui.DialogsOpened(), std::vector<int>{DIALOG_LOAD_FILE});
}

TEST_F(WayTest, TheOpenPickerBrowsesForWayFiles) {
  store.WriteBytes("browsed.way", WayBytes({{50.0f, 14.0f}}));
  hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
    h.PressButton(dialog, IDC_LOAD_BROWSE);
  });
  hui.QueueOpenFileName(u"\\browsed.way");
  LoadWay();
  const std::vector<FileDialogRecord> asked = hui.FileDialogsAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].save);
  EXPECT_EQ(asked[0].filterName, u"Way file");
  EXPECT_EQ(asked[0].pattern, u"*.way");
  ExpectWay({{50.0f, 14.0f}});
}

// Loads that leave the way in memory as it was.
TEST_F(WayTest, EmptyMissingOrCancelledLoadsKeepTheWay) {
  store.WriteBytes("empty.way", {});
  struct Case {
    const char16_t* typed;  // nullptr: the dialog is closed
    const char16_t* box;
  } cases[] = {
      {u"\\empty.way", nullptr},
      {u"\\missing.way", u"File does not exist !!!"},
      {nullptr, nullptr},
  };
  const std::vector<Position> kept = {{50.0f, 14.0f}, {49.9f, 14.1f}};
  for (const Case& c : cases) {
    hui.ClearMessageBoxes();
    SetWay(kept);
    if (c.typed) {
      TypeInPicker(c.typed);
    } else {
      hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
        h.PressButton(dialog, IDC_LOAD_CLOSE);
      });
    }
    LoadWay();
    ExpectWay(kept);
    EXPECT_EQ(g.workerPaused.load(), 0);
    if (c.box) {
      ExpectOnlyBox(c.box, u"Load Way");
    } else {
      EXPECT_TRUE(hui.MessageBoxes().empty());
    }
  }
}

// A file of fewer than 8 bytes holds no whole vertex: the way it replaces is gone.
TEST_F(WayTest, AFileShorterThanOneVertexLoadsAnEmptyWay) {
  store.WriteBytes("stub.way", {1, 2, 3, 4, 5});
  SetWay({{50.0f, 14.0f}});
  TypeInPicker(u"\\stub.way");
  LoadWay();
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.wayCount.load(), 0);
  EXPECT_GE(g.wayVertices.size(), 1u);
}

// A file that holds fewer bytes than its size says: the kernel's attribute files state a size
// of a page and hold a few characters. The vertices not read stay zero.
TEST_F(WayTest, AFileThatEndsBeforeItsSizeGivesAReadErrorAndZeroVertices) {
  const std::string path = "/sys/devices/system/cpu/online";
  std::error_code ec;
  const uintmax_t stated = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  const std::string held((std::istreambuf_iterator<char>(in)), {});
  if (ec || stated < 16 || held.size() >= stated) GTEST_SKIP() << "no file shorter than its size";

  SetWay({{50.0f, 14.0f}});
  TypeInPicker(Utf8ToWide(path));
  LoadWay();
  ExpectOnlyBox(u"File read error !!!", u"Disk error");
  const size_t count = static_cast<size_t>(stated / 8);
  ASSERT_EQ(g.wayCount.load(), static_cast<int32_t>(count));
  ASSERT_GE(g.wayVertices.size(), count + 1);
  // What was read holds no whole vertex.
  for (size_t i = held.size() / 8; i < count; ++i) {
    ASSERT_EQ(g.wayVertices[i].latitude, 0.0f) << i;
    ASSERT_EQ(g.wayVertices[i].longitude, 0.0f) << i;
  }
  ExpectPixelsFitTheMap();
  EXPECT_EQ(g.workerPaused.load(), 0);
}

// Bytes that are no way: a file whose one vertex no map can hold, among good ones, and a file
// of noise. The file is refused whole and the way in memory stays.
TEST_F(WayTest, AFileWithAnImpossiblePositionIsNotAWayAndKeepsTheWay) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Position bad;
  };
  const Case cases[] = {
      {"latitude 90.01", {90.01f, 14.0f}},   {"latitude -1e9", {-1e9f, 14.0f}},
      {"longitude 180.5", {50.0f, 180.5f}},  {"longitude -181", {50.0f, -181.0f}},
      {"latitude NaN", {nan, 14.0f}},        {"longitude NaN", {50.0f, nan}},
      {"latitude infinite", {inf, 14.0f}},   {"longitude -infinite", {50.0f, -inf}},
  };
  std::vector<std::vector<uint8_t>> files;
  for (const Case& c : cases) {
    // The bad vertex after more than one read's worth of good ones.
    std::vector<Position> positions(5000, Position{49.99f, 14.02f});
    positions.push_back(c.bad);
    positions.push_back({49.97f, 14.10f});
    files.push_back(WayBytes(positions));
  }
  files.push_back(test::NoiseBytes(800, 54321));

  const std::vector<Position> kept = {{50.0f, 14.0f}, {49.9f, 14.1f}};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i < std::size(cases) ? cases[i].what : "noise");
    hui.ClearMessageBoxes();
    store.WriteBytes("odd.way", files[i]);
    SetWay(kept);
    TypeInPicker(u"\\odd.way");
    hui.Command(CMD_WAY_LOAD);
    ExpectOnlyBox(u"Not a way file", u"Load error");
    ExpectWay(kept);
    ExpectPixelsFitTheMap();
    EXPECT_EQ(g.showWay.load(), 1);
    EXPECT_EQ(g.workerPaused.load(), 0);
    EXPECT_FALSE(hui.WaitCursorOn());
  }
}

// The poles and the date line are positions a way may go through.
TEST_F(WayTest, VerticesAtThePolesAndTheDateLineLoad) {
  const std::vector<Position> edges = {{90.0f, 180.0f}, {-90.0f, -180.0f}, {0.0f, 0.0f}};
  store.WriteBytes("edges.way", WayBytes(edges));
  SetWay({{50.0f, 14.0f}});
  TypeInPicker(u"\\edges.way");
  hui.Command(CMD_WAY_LOAD);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  ExpectWay(edges);
}

TEST_F(WayTest, ALoadWithoutMemoryLeavesAnEmptyWay) {
  store.WriteBytes("long.way", WayBytes({{50.0f, 14.0f}, {49.9f, 14.1f}, {49.8f, 14.2f}}));
  SetWay({{50.0f, 14.0f}});
  wayEntryLimit.store(4);  // 3 vertices need room for 5
  TypeInPicker(u"\\long.way");
  hui.Command(CMD_WAY_LOAD);
  ExpectOnlyBox(u"Memory alloc error!!", u"Way error");
  EXPECT_EQ(g.showWay.load(), 0);
  EXPECT_EQ(g.wayCount.load(), 0);
  ASSERT_EQ(g.wayVertices.size(), 2u);
  for (const WayVertex& v : g.wayVertices) {
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.latitude, 0.0f);
    EXPECT_EQ(v.longitude, 0.0f);
  }
  EXPECT_EQ(g.workerPaused.load(), 0);
}

TEST_F(WayTest, AWaySavedAndLoadedAgainIsTheSameWay) {
  const std::vector<Position> way = ManyPositions(5000, 0.0f);  // more than one read
  SetWay(way);
  hui.QueueSaveFileName(u"\\again.");
  SaveWay();
  SetWay({{1.0f, 2.0f}});
  TypeInPicker(u"\\again.way");
  LoadWay();
  EXPECT_TRUE(hui.MessageBoxes().empty());
  ExpectWay(way);
  ExpectPixelsFitTheMap();
}

// ---- drawing vertices, "Undo" ----

TEST_F(WayTest, TapsAddVerticesAndUndoTakesThemBack) {
  RebuildWayPixels();
  ASSERT_EQ(g.wayVertices.size(), 2u);
  g.showWay.store(1);
  g.drawingWay.store(1);
  hui.ClearDrawCalls();
  ASSERT_TRUE(AppendWayVertex(PixelPoint{100, 200}));
  ASSERT_TRUE(AppendWayVertex(PixelPoint{150, 120}));

  ASSERT_EQ(g.wayCount.load(), 2);
  EXPECT_GE(g.wayVertices.size(), 3u);  // room for count + 1
  const PixelPoint taps[] = {{100, 200}, {150, 120}};
  for (size_t i = 0; i < 2; ++i) {
    const WayVertex& v = g.wayVertices[i];
    EXPECT_EQ(v.x, taps[i].x);
    EXPECT_EQ(v.y, taps[i].y);
    float longitude = 0.0f, latitude = 0.0f;
    PixelToPosition(g.mapDefinition.calibration, longitude, latitude, taps[i].x, taps[i].y);
    EXPECT_EQ(v.latitude, latitude) << i;
    EXPECT_EQ(v.longitude, longitude) << i;
  }
  // Each tap drew the way: a dot at the vertex (the view at 100 % from the top-left corner).
  bool dotAtSecond = false;
  for (const DrawCall& call : hui.DrawCalls())
    if (call.kind == DrawCall::Kind::Ellipse && call.rect.left < 150 && call.rect.right > 150 &&
        call.rect.top < 120 && call.rect.bottom > 120)
      dotAtSecond = true;
  EXPECT_TRUE(dotAtSecond);

  EXPECT_TRUE(UndoWayVertex());
  EXPECT_EQ(g.wayCount.load(), 1);
  EXPECT_EQ(g.wayVertices.size(), 2u);
  EXPECT_EQ(g.wayVertices[0].x, 100);
  EXPECT_TRUE(UndoWayVertex());  // after one vertex: an empty way
  EXPECT_EQ(g.wayCount.load(), 0);
  EXPECT_EQ(g.wayVertices.size(), 1u);
  EXPECT_FALSE(UndoWayVertex());  // nothing to take back
  EXPECT_EQ(g.wayCount.load(), 0);
  EXPECT_EQ(g.wayVertices.size(), 1u);
  EXPECT_TRUE(hui.MessageBoxes().empty());

  // And the next tap starts again at vertex 0.
  ASSERT_TRUE(AppendWayVertex(PixelPoint{30, 40}));
  EXPECT_EQ(g.wayCount.load(), 1);
  EXPECT_EQ(g.wayVertices[0].x, 30);
}

TEST_F(WayTest, UndoOfAnEmptyWayDoesNothingNotEvenARefresh) {
  RebuildWayPixels();
  const int updates = hui.MenuUpdates();
  hui.ClearDrawCalls();
  hui.Command(CMD_WAY_UNDO);
  EXPECT_EQ(g.wayCount.load(), 0);
  EXPECT_EQ(g.wayVertices.size(), 2u);
  EXPECT_EQ(hui.MenuUpdates(), updates);
  EXPECT_TRUE(hui.DrawCalls().empty());
}

TEST_F(WayTest, AFailedGrowthKeepsTheVerticesAndHidesTheWay) {
  RebuildWayPixels();
  g.showWay.store(1);
  g.drawingWay.store(1);
  ASSERT_TRUE(AppendWayVertex(PixelPoint{10, 20}));
  ASSERT_TRUE(AppendWayVertex(PixelPoint{30, 40}));
  wayEntryLimit.store(3);  // a third vertex needs room for 4
  EXPECT_FALSE(AppendWayVertex(PixelPoint{50, 60}));
  ExpectOnlyBox(u"Memory realloc error!!", u"Plan way error");
  EXPECT_EQ(g.showWay.load(), 0);
  EXPECT_EQ(g.wayCount.load(), 2);
  ASSERT_GE(g.wayVertices.size(), 3u);
  EXPECT_EQ(g.wayVertices[0].x, 10);
  EXPECT_EQ(g.wayVertices[1].x, 30);
  EXPECT_EQ(g.wayVertices[2].x, 0);  // the spare vertex untouched
}

// ---- the array itself ----

TEST_F(WayTest, FreeReleasesTheArrayAndRebuildGivesAnEmptyOne) {
  SetWay({{50.0f, 14.0f}, {49.9f, 14.1f}});
  FreeWay();
  EXPECT_TRUE(g.wayVertices.empty());
  EXPECT_EQ(g.wayCount.load(), 0);
  RebuildWayPixels();
  ASSERT_EQ(g.wayVertices.size(), 2u);
  EXPECT_EQ(g.wayCount.load(), 0);
  EXPECT_EQ(g.wayVertices[0].x, 0);
  EXPECT_EQ(g.wayVertices[1].latitude, 0.0f);
}

TEST_F(WayTest, AfterAnotherMapEveryVertexFitsTheNewMap) {
  const std::vector<Position> way = {{49.99f, 14.02f}, {49.97f, 14.10f}, {49.95f, 14.15f}};
  SetWay(way);
  std::vector<WayVertex> before = g.wayVertices;
  // The same country on a map twice as detailed, its reference points elsewhere.
  MapCalibration other = test::NorthUpCalibration({100, 3100, 1800}, {100, 120, 2700});
  for (int i = 0; i < 3; ++i) {
    other.longitude[i] = 14.0f + 0.00005f * static_cast<float>(other.pixelX[i]);
    other.latitude[i] = 50.0f - 0.00003215f * static_cast<float>(other.pixelY[i]);
  }
  g.mapDefinition.calibration = other;
  RebuildWayPixels();

  ExpectWay(way);  // the positions stay
  ExpectPixelsFitTheMap();
  for (size_t i = 0; i < way.size(); ++i) {
    EXPECT_NE(g.wayVertices[i].x, before[i].x) << i;
    EXPECT_NE(g.wayVertices[i].y, before[i].y) << i;
  }
  EXPECT_EQ(hui.WaitCursorLog(), (std::vector<bool>{true, false}));
}

// ---- way information ----

// Vertices reached from 50 N 14.1 E by each step (metres, bearing) in turn.
std::vector<Position> Walk(size_t vertices, const std::vector<std::pair<float, float>>& steps) {
  std::vector<Position> positions;
  if (vertices == 0) return positions;
  positions.push_back({50.0f, 14.1f});
  for (const auto& [metres, bearing] : steps) {
    Position next{};
    GeodesicDirect(next.latitude, next.longitude, metres, positions.back().latitude,
                   positions.back().longitude, bearing);
    positions.push_back(next);
  }
  return positions;
}

TEST_F(WayTest, TheWayInfoIsTheLengthAndThreePercentInTheChosenUnit) {
  struct Case {
    size_t vertices;
    std::vector<std::pair<float, float>> steps;
    int32_t unit;
    const char16_t* text;
  } cases[] = {
      {0, {}, 0, u"Distance: 0.0 km"},
      {1, {}, 0, u"Distance: 0.0 km"},
      {2, {{1000.0f, 90.0f}}, 0, u"Distance: 1.0 km"},                 // 1030 m
      {2, {{1000.0f, 90.0f}}, 1, u"Distance: 0.6 miles"},              // 640.0 thousandths
      {2, {{1000.0f, 90.0f}}, 2, u"Distance: 0.5 nautical miles"},     // 556.2 thousandths
      {3, {{600.0f, 90.0f}, {700.0f, 0.0f}}, 0, u"Distance: 1.3 km"},  // 1339 m
      {2, {{1940.0f, 200.0f}}, 0, u"Distance: 1.9 km"},                // 1998.2 m: truncated
      {2, {{9000.0f, 45.0f}}, 1, u"Distance: 5.7 miles"},              // 5760.1 thousandths
      {3,
       {{10000.0f, 270.0f}, {10000.0f, 90.0f}},
       2,
       u"Distance: 11.1 nautical miles"},  // there and back: 11123.1 thousandths
  };
  for (const Case& c : cases) {
    const std::vector<Position> way = Walk(c.vertices, c.steps);
    ASSERT_EQ(way.size(), c.vertices);
    SetWay(way);
    g.userSettings.unit.store(c.unit);
    WChar text[WAY_INFO_UNITS];
    WayInfoText(text);
    EXPECT_EQ(std::u16string(text), c.text) << "unit " << c.unit;
  }
}

TEST_F(WayTest, InfoShowsTheLengthInABoxWithOnlyOk) {
  SetWay(Walk(2, {{1000.0f, 90.0f}}));
  g.userSettings.unit.store(1);
  hui.Command(CMD_WAY_INFO);
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Distance: 0.6 miles");
  EXPECT_EQ(boxes[0].caption, u"Plan way Info");
  EXPECT_EQ(boxes[0].flags & 0x0F, MB_OK);
  EXPECT_EQ(hui.WaitCursorLog(), (std::vector<bool>{true, false}));
  EXPECT_EQ(g.wayCount.load(), 2);
}

}  // namespace
}  // namespace vm
