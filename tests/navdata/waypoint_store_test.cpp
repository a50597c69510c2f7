// The waypoints store: "\waypoints.dat" in a temporary store, the Waypoint name and Waypoints
// list dialogs scripted through the headless backend, the pixels after a map change, and
// appends and deletions cut short by a full disk or a kill.
#include "navdata/waypoint_store.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/state.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "overlay/overlays.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"
#include "tests/platform/fault_injection.h"
#include "tests/platform/io_faults.h"

namespace vm {
namespace {

constexpr const char* FILE_NAME = "waypoints.dat";

Waypoint MakeWaypoint(const std::u16string& name, float latitude, float longitude, int32_t x = 0,
                      int32_t y = 0) {
  Waypoint w;
  w.x = x;
  w.y = y;
  w.latitude = latitude;
  w.longitude = longitude;
  WideCopy(w.name, WAYPOINT_NAME_UNITS, name);
  return w;
}

std::vector<uint8_t> Records(const std::vector<Waypoint>& waypoints) {
  std::vector<uint8_t> bytes(waypoints.size() * WAYPOINT_SIZE);
  for (size_t i = 0; i < waypoints.size(); ++i)
    EncodeWaypoint(waypoints[i], &bytes[i * WAYPOINT_SIZE]);
  return bytes;
}

std::u16string NameOf(const Waypoint& w) {
  return std::u16string(w.name, WideLength(w.name, WAYPOINT_NAME_UNITS));
}

class WaypointStoreTest : public test::MapWindowTest {
 protected:
  WaypointStoreTest() {
    hui.CreateMenuBar(MENU_BAR_MAIN);
    g.mapDefinition.calibration = test::NorthUpCalibration();
    g.mapLoaded.store(1);
    g.mapCalibrated.store(1);
  }
  ~WaypointStoreTest() override {
    waypointEntryLimit.store(SIZE_MAX);
    FreeWaypoints();
  }

  std::vector<uint8_t> OnDisk() const { return store.ReadBytes(FILE_NAME); }

  // The waypoint a tap at picture pixel (x, y) creates on the current map.
  static Waypoint Expected(const std::u16string& name, int32_t x, int32_t y) {
    Waypoint w = MakeWaypoint(name, 0.0f, 0.0f, x, y);
    PixelToPosition(g.mapDefinition.calibration, w.longitude, w.latitude, x, y);
    return w;
  }

  // Types `name` into the next Waypoint name dialog and confirms it.
  void TypeName(const std::u16string& name) {
    hui.QueueDialogScript(DIALOG_WAYPOINT_NAME, [name](HeadlessUi& h, DialogHandle d) {
      h.TypeText(d, IDC_WAYPOINT_NAME, name);
      h.PressButton(d, IDC_WAYPOINT_NAME_OK);
    });
  }

  void Create(const std::u16string& name, int32_t x, int32_t y) {
    TypeName(name);
    CreateWaypointAt(PixelPoint{x, y});
  }

  // The list in memory, the spare records behind it left out.
  std::vector<Waypoint> InMemory() {
    const int32_t count = g.waypointCount.load();
    EXPECT_GE(g.waypoints.size(), static_cast<size_t>(count) + 1) << "room for the next one";
    return std::vector<Waypoint>(g.waypoints.begin(), g.waypoints.begin() + count);
  }

  std::vector<std::u16string> NamesInMemory() {
    std::vector<std::u16string> names;
    for (const Waypoint& w : InMemory()) names.push_back(NameOf(w));
    return names;
  }

  // Three waypoints A, B, C in the file and loaded.
  void LoadThree() {
    store.WriteBytes(
        FILE_NAME, Records({MakeWaypoint(u"A", 49.99f, 14.01f), MakeWaypoint(u"B", 49.98f, 14.05f),
                            MakeWaypoint(u"C", 49.96f, 14.12f)}));
    LoadWaypoints();
    ASSERT_EQ(g.waypointCount.load(), 3);
  }

  void ExpectOnlyBox(const std::u16string& text, const std::u16string& caption) {
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, caption);
    EXPECT_NE(boxes[0].flags & MB_ICONERROR, 0u);
  }

  // Runs the Waypoints list dialog with `script`; the selection it left.
  int32_t RunList(DialogScript script) {
    g.selectedWaypoint.store(7);  // neither a result nor -1
    hui.QueueDialogScript(DIALOG_WAYPOINTS_LIST, std::move(script));
    ShowWaypointsListDialog();
    EXPECT_EQ(hui.OpenDialog(DIALOG_WAYPOINTS_LIST), 0) << "the dialog closed";
    return g.selectedWaypoint.load();
  }
};

// ---- loading ----

TEST_F(WaypointStoreTest, AMissingOrEmptyFileIsAnEmptyList) {
  for (bool fileThere : {false, true}) {
    if (fileThere) store.WriteBytes(FILE_NAME, {});
    g.waypoints.assign(5, MakeWaypoint(u"stale", 1, 1));
    g.waypointCount.store(4);
    LoadWaypoints();
    EXPECT_EQ(g.waypointCount.load(), 0) << fileThere;
    ASSERT_EQ(g.waypoints.size(), 2u) << "room for two, zero";
    EXPECT_EQ(g.waypoints[0].name[0], 0);
    EXPECT_EQ(g.waypoints[0].latitude, 0.0f);
    EXPECT_EQ(store.Exists(FILE_NAME), fileThere) << "loading writes nothing";
  }
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.showWaypoints.load(), 1);
  EXPECT_EQ(g.workerPaused.load(), 0);
}

TEST_F(WaypointStoreTest, AFileOf200BytesHoldsTwoWaypointsAndTheRestIsIgnored) {
  const Waypoint a = MakeWaypoint(u"Alm", 49.99f, 14.02f, -3, -4);
  const Waypoint b = MakeWaypoint(u"Bach", 49.95f, 14.15f, 99999, 99999);
  std::vector<uint8_t> bytes = Records({a, b});
  bytes.insert(bytes.end(), 8, 0x41);
  store.WriteBytes(FILE_NAME, bytes);
  LoadWaypoints();

  EXPECT_TRUE(hui.MessageBoxes().empty());
  ASSERT_EQ(g.waypointCount.load(), 2);
  const std::vector<Waypoint> loaded = InMemory();
  for (size_t i = 0; i < 2; ++i) {
    const Waypoint& want = i == 0 ? a : b;
    EXPECT_EQ(NameOf(loaded[i]), NameOf(want));
    EXPECT_EQ(loaded[i].latitude, want.latitude);
    EXPECT_EQ(loaded[i].longitude, want.longitude);
    // The stored pixel means nothing: it is the position's pixel on the current map.
    int32_t x = 0, y = 0;
    PositionToPixel(g.mapDefinition.calibration, want.longitude, want.latitude, x, y);
    EXPECT_EQ(loaded[i].x, x) << i;
    EXPECT_EQ(loaded[i].y, y) << i;
  }
  EXPECT_EQ(OnDisk(), bytes) << "loading leaves the file as it is";
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_FALSE(hui.WaitCursorOn());
}

// A disk that fails in the second record: the user is told, and only the record read whole
// is a waypoint (an unread one would be a nameless point at 0 N 0 E).
TEST_F(WaypointStoreTest, AReadErrorWhileLoadingIsReportedAndKeepsTheWholeRecords) {
  const std::vector<uint8_t> bytes = Records(
      {MakeWaypoint(u"Alm", 49.99f, 14.02f), MakeWaypoint(u"Bach", 49.95f, 14.15f),
       MakeWaypoint(u"Cross", 49.9f, 14.1f)});
  store.WriteBytes(FILE_NAME, bytes);
  {
    test::FailingReads failing(std::filesystem::canonical(store.Path(FILE_NAME)).string(), 150);
    LoadWaypoints();
  }
  ExpectOnlyBox(u"File read error !!!", u"Disk error");
  EXPECT_EQ(NamesInMemory(), std::vector<std::u16string>{u"Alm"});
  EXPECT_EQ(OnDisk(), bytes) << "loading leaves the file";
  EXPECT_EQ(g.workerPaused.load(), 0);
}

TEST_F(WaypointStoreTest, ALoadWithoutMemoryHidesTheWaypoints) {
  store.WriteBytes(FILE_NAME, Records({MakeWaypoint(u"A", 1, 1), MakeWaypoint(u"B", 2, 2),
                                       MakeWaypoint(u"C", 3, 3)}));
  waypointEntryLimit.store(4);  // three and their two spare records cannot be had
  LoadWaypoints();
  ExpectOnlyBox(u"Memory alloc error!!", u"Waypoints error");
  EXPECT_EQ(g.waypointCount.load(), 0);
  EXPECT_EQ(g.showWaypoints.load(), 0);
  EXPECT_EQ(hui.MenuEnabled(CMD_WAYPOINTS_SHOW), true);
  EXPECT_EQ(g.workerPaused.load(), 0);
}

// Another map: every waypoint moves to its position's pixel on the new calibration, both
// through LoadWaypoints and through RebuildWaypointPixels on the list in memory.
TEST_F(WaypointStoreTest, AnotherCalibrationPutsEveryWaypointAtItsNewPixel) {
  const MapCalibration first = g.mapDefinition.calibration;
  // The same reference positions on a picture of twice the resolution, shifted.
  MapCalibration second = first;
  for (int i = 0; i < 3; ++i) {
    second.pixelX[i] = 2 * first.pixelX[i] + 10;
    second.pixelY[i] = 2 * first.pixelY[i] + 20;
  }
  LoadThree();
  struct Step {
    const char* how;
    MapCalibration calibration;
    bool reload;
  } steps[] = {{"load", second, true}, {"rebuild", first, false}, {"rebuild", second, false}};
  for (const Step& s : steps) {
    const std::vector<Waypoint> before = InMemory();
    g.mapDefinition.calibration = s.calibration;
    if (s.reload)
      LoadWaypoints();
    else
      RebuildWaypointPixels();
    const std::vector<Waypoint> after = InMemory();
    ASSERT_EQ(after.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      int32_t x = 0, y = 0;
      PositionToPixel(s.calibration, after[i].longitude, after[i].latitude, x, y);
      EXPECT_EQ(after[i].x, x) << s.how << " " << i;
      EXPECT_EQ(after[i].y, y) << s.how << " " << i;
      EXPECT_NE(after[i].x, before[i].x) << s.how << " " << i << ": not the old map's pixel";
    }
  }
  EXPECT_FALSE(hui.WaitCursorOn());
  const std::vector<bool> cursor = hui.WaitCursorLog();
  ASSERT_GE(cursor.size(), 2u);
  EXPECT_TRUE(cursor[cursor.size() - 2]);
}

// The map-open sequence reloads the list for the map it opens.
TEST_F(WaypointStoreTest, LoadMapReloadsTheWaypointsForTheNewMap) {
  const test::TestPicture picture = test::MakePicture(2000, 1500, 8);
  const MapCalibration calibration = test::NorthUpCalibration({60, 1500, 950}, {40, 80, 1300});
  MapDefinition d;
  d.calibration = calibration;
  WideCopy(d.mapFilePath, PATH_UNITS, u"\\area.map");
  WideCopy(d.bitmapPath, PATH_UNITS, Put("pic.bmp", test::EncodeBmp(picture)));
  std::vector<uint8_t> definition(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(d, definition.data());
  Put("area.map", definition);
  store.WriteBytes(FILE_NAME, Records({MakeWaypoint(u"A", 49.99f, 14.02f, 7, 7),
                                       MakeWaypoint(u"B", 49.97f, 14.10f, 7, 7)}));
  g.mapLoaded.store(0);
  g.mapCalibrated.store(0);

  hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
    h.TypeText(dialog, IDC_LOAD_PATH, u"\\area.map");
    h.PressButton(dialog, IDC_LOAD_OK);
  });
  hui.Command(CMD_LOAD_MAP);
  ASSERT_EQ(g.mapCalibrated.load(), 1);
  ASSERT_EQ(g.waypointCount.load(), 2);
  for (const Waypoint& w : InMemory()) {
    int32_t x = 0, y = 0;
    PositionToPixel(calibration, w.longitude, w.latitude, x, y);
    EXPECT_EQ(w.x, x) << WideToUtf8(NameOf(w));
    EXPECT_EQ(w.y, y) << WideToUtf8(NameOf(w));
  }
}

// ---- creating ----

TEST_F(WaypointStoreTest, TheFirstWaypointCreatesAFileOfExactlyOneRecord) {
  LoadWaypoints();
  ASSERT_FALSE(store.Exists(FILE_NAME));
  Create(u"Hut", 100, 120);

  const Waypoint want = Expected(u"Hut", 100, 120);
  EXPECT_EQ(OnDisk(), Records({want}));
  EXPECT_EQ(OnDisk().size(), 96u);
  ASSERT_EQ(g.waypointCount.load(), 1);
  EXPECT_EQ(Records(InMemory()), Records({want}));
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(hui.DialogsOpened(), std::vector<int>{DIALOG_WAYPOINT_NAME});

  // The new waypoint is drawn at once, with its name beside its cross.
  bool labelled = false;
  for (const DrawCall& call : hui.DrawCalls())
    if (call.kind == DrawCall::Kind::DrawText && call.text == u"Hut") labelled = true;
  EXPECT_TRUE(labelled);
}

TEST_F(WaypointStoreTest, CreateCreateDeleteLeavesExactlyTheSecondRecord) {
  LoadWaypoints();
  Create(u"One", 100, 120);
  Create(u"Two", 1500, 900);
  const Waypoint one = Expected(u"One", 100, 120);
  const Waypoint two = Expected(u"Two", 1500, 900);
  // Each record goes to the file with the pixel of its tap.
  EXPECT_EQ(OnDisk(), Records({one, two}));
  EXPECT_EQ(NamesInMemory(), (std::vector<std::u16string>{u"One", u"Two"}));

  DeleteWaypoint(0);
  EXPECT_EQ(OnDisk(), Records({two}));
  EXPECT_EQ(NamesInMemory(), std::vector<std::u16string>{u"Two"});
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

TEST_F(WaypointStoreTest, ANameIsKeptToItsFirst37Characters) {
  LoadWaypoints();
  const std::u16string typed = u"abcdefghijklmnopqrstuvwxyz0123456789ABCD";  // 40
  ASSERT_EQ(typed.size(), 40u);
  Create(typed, 10, 10);
  ASSERT_EQ(g.waypointCount.load(), 1);
  EXPECT_EQ(NameOf(g.waypoints[0]), typed.substr(0, 37));
  EXPECT_TRUE(WideEquals(g.newWaypointName, typed.substr(0, 37)));
  const std::vector<uint8_t> bytes = OnDisk();
  ASSERT_EQ(bytes.size(), 96u);
  EXPECT_EQ(bytes[16 + 2 * 36], 'A') << "the 37th character";
  for (size_t unit = 37; unit < WAYPOINT_NAME_UNITS; ++unit) {
    EXPECT_EQ(bytes[16 + 2 * unit], 0) << unit;
    EXPECT_EQ(bytes[17 + 2 * unit], 0) << unit;
  }
}

// The cut to 37 units keeps a character of two units (an emoji) whole or leaves it out: the
// name and the record hold no half of one, and the units after the name stay 0.
TEST_F(WaypointStoreTest, ANameCutTo37UnitsNeverEndsInHalfACharacter) {
  const std::u16string smile = u"\U0001F600";  // D83D DE00
  auto times = [](const std::u16string& text, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  const std::u16string n35(35, u'n'), n36(36, u'n');
  struct Case {
    const char* legend;
    std::u16string typed;
    std::u16string stored;
  } cases[] = {
      {"36 letters, an emoji, two letters", n36 + smile + u"ab", n36},
      {"35 letters, an emoji, two letters", n35 + smile + u"ab", n35 + smile},
      {"an emoji ending at 37", n35 + smile, n35 + smile},
      {"18 emoji and a letter", times(smile, 18) + u"z", times(smile, 18) + u"z"},
      {"19 emoji", times(smile, 19), times(smile, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::filesystem::remove(store.Path("waypoints.dat"));
    LoadWaypoints();
    Create(c.typed, 10, 10);
    ASSERT_EQ(g.waypointCount.load(), 1);
    EXPECT_EQ(NameOf(g.waypoints[0]), c.stored);
    EXPECT_TRUE(WideEquals(g.newWaypointName, c.stored));
    const std::vector<uint8_t> bytes = OnDisk();
    ASSERT_EQ(bytes.size(), 96u);
    for (size_t unit = 0; unit < WAYPOINT_NAME_UNITS; ++unit) {
      const WChar want = unit < c.stored.size() ? c.stored[unit] : 0;
      EXPECT_EQ(GetLeU16(&bytes[16 + 2 * unit]), want) << unit;
    }
  }
}

// Every way of leaving the name dialog without a name creates nothing.
TEST_F(WaypointStoreTest, ADialogClosedWithoutANameCreatesNothing) {
  LoadWaypoints();
  Create(u"Kept", 20, 20);
  const std::vector<uint8_t> before = OnDisk();
  struct Case {
    const char* how;
    int button;  // 0: no script, the dialog is closed
  } cases[] = {{"cancel", IDC_WAYPOINT_NAME_CANCEL}, {"close box", IDCANCEL}, {"closed", 0}};
  for (const Case& c : cases) {
    WideCopy(g.newWaypointName, WAYPOINT_NAME_UNITS, u"old name");
    if (c.button != 0) {
      hui.QueueDialogScript(DIALOG_WAYPOINT_NAME, [&c](HeadlessUi& h, DialogHandle d) {
        // It opens empty, whatever the last creation left.
        EXPECT_EQ(h.ItemText(d, IDC_WAYPOINT_NAME), u"") << c.how;
        EXPECT_EQ(g.newWaypointName[0], 0) << c.how;
        h.TypeText(d, IDC_WAYPOINT_NAME, u"typed, then given up");
        h.PressButton(d, c.button);
      });
    }
    CreateWaypointAt(PixelPoint{30, 30});
    EXPECT_EQ(g.newWaypointName[0], 0) << c.how;
    EXPECT_EQ(g.waypointCount.load(), 1) << c.how;
    EXPECT_EQ(OnDisk(), before) << c.how;
  }
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

TEST_F(WaypointStoreTest, OkWithAnEmptyNameKeepsTheDialogOpen) {
  LoadWaypoints();
  hui.QueueDialogScript(DIALOG_WAYPOINT_NAME, [](HeadlessUi& h, DialogHandle d) {
    EXPECT_TRUE(h.PressButton(d, IDC_WAYPOINT_NAME_OK));
    EXPECT_TRUE(h.DialogOpen(d)) << "no name yet";
    h.TypeText(d, IDC_WAYPOINT_NAME, u"Late");
    h.PressButton(d, IDC_WAYPOINT_NAME_OK);
  });
  EXPECT_EQ(ShowWaypointNameDialog(), IDOK);
  EXPECT_TRUE(WideEquals(g.newWaypointName, u"Late"));
  EXPECT_EQ(g.waypointCount.load(), 0) << "the dialog alone creates nothing";

  hui.QueueDialogScript(DIALOG_WAYPOINT_NAME, [](HeadlessUi& h, DialogHandle d) {
    h.PressButton(d, IDC_WAYPOINT_NAME_CANCEL);
  });
  EXPECT_EQ(ShowWaypointNameDialog(), IDCANCEL);
  EXPECT_EQ(g.newWaypointName[0], 0);
}

TEST_F(WaypointStoreTest, AFailedGrowthHidesTheWaypointsAndKeepsTheCount) {
  store.WriteBytes(
      FILE_NAME, Records({MakeWaypoint(u"A", 49.99f, 14.01f), MakeWaypoint(u"B", 49.98f, 14.05f)}));
  LoadWaypoints();
  ASSERT_EQ(g.waypointCount.load(), 2);
  const std::vector<uint8_t> before = OnDisk();
  const std::vector<uint8_t> inMemory = Records(InMemory());
  waypointEntryLimit.store(3);  // count + 2 records cannot be had
  Create(u"C", 50, 50);

  ExpectOnlyBox(u"Memory realloc error!!", u"Waypoints error");
  EXPECT_EQ(g.showWaypoints.load(), 0);
  EXPECT_EQ(hui.MenuEnabled(CMD_WAYPOINTS_SHOW), true);
  EXPECT_EQ(hui.MenuEnabled(CMD_WAYPOINTS_HIDE), false);
  EXPECT_EQ(g.waypointCount.load(), 2);
  EXPECT_EQ(Records(InMemory()), inMemory);
  EXPECT_EQ(OnDisk(), before);
}

TEST_F(WaypointStoreTest, AnAppendOntoAPartRecordCutsThePartOff) {
  const Waypoint a = MakeWaypoint(u"A", 49.99f, 14.01f, 5, 6);
  std::vector<uint8_t> bytes = Records({a});
  bytes.insert(bytes.end(), 40, 0xEE);  // a record cut short by a crash
  store.WriteBytes(FILE_NAME, bytes);
  LoadWaypoints();
  ASSERT_EQ(g.waypointCount.load(), 1);
  Create(u"B", 200, 300);

  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(OnDisk(), Records({a, Expected(u"B", 200, 300)}));
  LoadWaypoints();
  ASSERT_EQ(g.waypointCount.load(), 2);
  const std::vector<Waypoint> loaded = InMemory();
  EXPECT_EQ(NameOf(loaded[0]), u"A");
  EXPECT_EQ(loaded[0].latitude, a.latitude);
  EXPECT_EQ(NameOf(loaded[1]), u"B");
  EXPECT_EQ(loaded[1].latitude, Expected(u"B", 200, 300).latitude);
  EXPECT_EQ(test::FolderNames(store.root()), std::set<std::string>{FILE_NAME});
}

// A disk that is full: the file stays as it was, the new waypoint stays in memory.
TEST_F(WaypointStoreTest, AnAppendThatCannotBeWrittenSaysSoAndLeavesTheFile) {
  for (size_t remainder : {0u, 40u}) {
    std::vector<uint8_t> bytes =
        Records({MakeWaypoint(u"A", 49.99f, 14.01f), MakeWaypoint(u"B", 49.98f, 14.05f)});
    bytes.insert(bytes.end(), remainder, 0xEE);
    store.WriteBytes(FILE_NAME, bytes);
    const int result = test::RunWithFileSizeLimit(bytes.size() + 50, [&] {
      LoadWaypoints();
      Create(u"C", 50, 50);
      const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
      if (boxes.size() != 1) return 1;
      if (boxes[0].text != u"File write error !!!" || boxes[0].caption != u"Full Disk") return 2;
      if (NamesInMemory() != std::vector<std::u16string>{u"A", u"B", u"C"}) return 3;
      return 0;
    });
    EXPECT_EQ(result, 0) << remainder;
    EXPECT_EQ(OnDisk(), bytes) << remainder << ": byte for byte";
    EXPECT_EQ(test::FolderNames(store.root()), std::set<std::string>{FILE_NAME}) << remainder;
  }
}

// ---- deleting ----

TEST_F(WaypointStoreTest, DeletingTheFirstOfThreeKeepsTheOtherTwoInOrder) {
  LoadThree();
  const std::vector<Waypoint> before = InMemory();
  DeleteWaypoint(0);
  EXPECT_EQ(OnDisk().size(), 192u);
  EXPECT_EQ(OnDisk(), Records({before[1], before[2]}));
  EXPECT_EQ(NamesInMemory(), (std::vector<std::u16string>{u"B", u"C"}));
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(test::FolderNames(store.root()), std::set<std::string>{FILE_NAME});
}

TEST_F(WaypointStoreTest, DeletingFromTheMiddleAndTheEnd) {
  struct Case {
    int32_t index;
    std::vector<std::u16string> left;
  } cases[] = {{1, {u"A", u"C"}}, {2, {u"A", u"B"}}};
  for (const Case& c : cases) {
    LoadThree();
    DeleteWaypoint(c.index);
    EXPECT_EQ(NamesInMemory(), c.left) << c.index;
    ASSERT_EQ(OnDisk().size(), 192u) << c.index;
    for (size_t i = 0; i < 2; ++i)
      EXPECT_EQ(NameOf(DecodeWaypoint(&OnDisk()[i * WAYPOINT_SIZE])), c.left[i]) << c.index;
  }
}

TEST_F(WaypointStoreTest, DeletingTheOnlyWaypointRemovesTheFile) {
  LoadWaypoints();
  Create(u"Solo", 40, 40);
  ASSERT_TRUE(store.Exists(FILE_NAME));
  DeleteWaypoint(0);
  EXPECT_FALSE(store.Exists(FILE_NAME));
  EXPECT_EQ(g.waypointCount.load(), 0);
  EXPECT_GE(g.waypoints.size(), 1u) << "the array stays, empty";
  EXPECT_TRUE(hui.MessageBoxes().empty());

  // The next one starts a new file.
  Create(u"Next", 60, 60);
  EXPECT_EQ(OnDisk(), Records({Expected(u"Next", 60, 60)}));
}

TEST_F(WaypointStoreTest, AnIndexOutsideTheListDeletesNothing) {
  LoadThree();
  const std::vector<uint8_t> before = OnDisk();
  for (int32_t index : {-1, 3, 100}) {
    DeleteWaypoint(index);
    EXPECT_EQ(OnDisk(), before) << index;
    EXPECT_EQ(g.waypointCount.load(), 3) << index;
  }
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// A disk that fills up part-way through the rewrite: the old file byte for byte, one message,
// and the list what the file holds.
TEST_F(WaypointStoreTest, ADeletionCutShortLeavesTheFileAsItWas) {
  std::vector<Waypoint> many;
  for (int i = 0; i < 100; ++i)
    many.push_back(MakeWaypoint(u"W" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)),
                                49.9f + 0.0001f * static_cast<float>(i), 14.1f));
  const std::vector<uint8_t> bytes = Records(many);  // 9600 bytes
  store.WriteBytes(FILE_NAME, bytes);
  const int result = test::RunWithFileSizeLimit(4096, [&] {
    LoadWaypoints();
    if (g.waypointCount.load() != 100) return 1;
    const std::vector<uint8_t> loaded = Records(InMemory());
    DeleteWaypoint(10);
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    if (boxes.size() != 1) return 2;
    if (boxes[0].text != u"File write error !!!" || boxes[0].caption != u"Full Disk") return 3;
    if (g.waypointCount.load() != 100) return 4;
    if (Records(InMemory()) != loaded) return 5;  // the file's list, not one short
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(OnDisk(), bytes);
  EXPECT_EQ(test::FolderNames(store.root()), std::set<std::string>{FILE_NAME});
}

// A child creating and deleting waypoints over and over is killed at some moment: the file is
// always the list before or after one round, whole. Round r appends "R<r>" when r is even and
// deletes the first waypoint when r is odd, so the list after r rounds is the stretch
// [r / 2, START + (r + 1) / 2) of the sequence S0 ... S<START-1>, R0, R2, R4, ...
TEST_F(WaypointStoreTest, AKillDuringAppendsAndDeletionsLeavesAWholeList) {
  constexpr int START = 300;  // long enough for a rewrite to take a while
  auto roundName = [](int round) { return u"R" + Utf8ToWide(std::to_string(round)); };
  std::vector<Waypoint> initial;
  for (int i = 0; i < START; ++i)
    initial.push_back(MakeWaypoint(u"S" + Utf8ToWide(std::to_string(i)), 49.95f, 14.05f));
  // A name's place in the sequence, and the round that created it (-1 for a starting one).
  auto place = [&](const std::u16string& name, int& round) {
    const int number = std::stoi(WideToUtf8(name.substr(1)));
    round = name[0] == u'R' ? number : -1;
    return name[0] == u'R' ? START + number / 2 : number;
  };

  for (int delayMicros : {0, 30, 100, 300, 1000, 3000, 10000, 30000}) {
    store.WriteBytes(FILE_NAME, Records(initial));
    const bool killed = test::KillDuringSaves(
        [&](int round) {
          if (round == 0) LoadWaypoints();
          if (round % 2 == 0) {
            // What a tap does once the dialog has given the name.
            TypeName(roundName(round));
            CreateWaypointAt(PixelPoint{round % 1000, 10});
          } else {
            DeleteWaypoint(0);
          }
          hui.ClearDrawCalls();
        },
        std::chrono::microseconds(delayMicros));
    ASSERT_TRUE(killed) << delayMicros;

    const std::vector<uint8_t> found = OnDisk();
    ASSERT_EQ(found.size() % WAYPOINT_SIZE, 0u) << delayMicros;
    const size_t records = found.size() / WAYPOINT_SIZE;
    ASSERT_TRUE(records == START || records == START + 1)
        << "after a kill at " << delayMicros << " us the file holds " << records << " records";
    int first = 0;
    for (size_t i = 0; i < records; ++i) {
      const Waypoint w = DecodeWaypoint(&found[i * WAYPOINT_SIZE]);
      int round = -1;
      const int at = place(NameOf(w), round);
      if (i == 0) first = at;
      ASSERT_EQ(at, first + static_cast<int>(i)) << delayMicros << ": record " << i;
      if (round >= 0) {
        ASSERT_EQ(round % 2, 0) << delayMicros;
        // Whole: the position its round gave it.
        EXPECT_EQ(w.latitude, Expected(NameOf(w), round % 1000, 10).latitude) << round;
      }
    }
  }
}

// The overlay draws the waypoints from the position worker's thread while the user-interface
// thread creates, deletes and reloads them: every drawing pass finds a whole array.
TEST_F(WaypointStoreTest, DrawingFromAnotherThreadWhileTheListChanges) {
  LoadThree();
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread drawer([&] {
    while (!stop.load()) {
      DrawWaypoints();
      hui.ClearDrawCalls();
      passes.fetch_add(1);
    }
  });
  for (int i = 0; i < 12; ++i) {
    Create(u"T" + Utf8ToWide(std::to_string(i)), 10 * i, 10);
    if (i % 3 == 2) DeleteWaypoint(0);
    if (i % 4 == 3) LoadWaypoints();
  }
  FreeWaypoints();
  LoadWaypoints();
  // Both sides have had their turns before the drawer stops.
  while (passes.load() < 5) std::this_thread::yield();
  stop.store(true);
  drawer.join();
  EXPECT_EQ(g.waypointCount.load(), 3 + 12 - 4);
  EXPECT_EQ(OnDisk().size(), static_cast<size_t>(3 + 12 - 4) * WAYPOINT_SIZE);
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// ---- the Waypoints list ----

TEST_F(WaypointStoreTest, TheListShowsTheNamesInOrderAndSelectGivesTheIndex) {
  LoadThree();
  const int32_t chosen = RunList([](HeadlessUi& h, DialogHandle d) {
    EXPECT_EQ(h.ListItems(d, IDC_WAYPOINTS_LIST), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    h.ListSetSelection(d, IDC_WAYPOINTS_LIST, 1);
    h.PressButton(d, IDC_WAYPOINTS_SELECT);
  });
  EXPECT_EQ(chosen, 1);
  EXPECT_FALSE(hui.WaitCursorOn());
}

TEST_F(WaypointStoreTest, CancelTheCloseBoxOrNoChoiceGiveMinusOne) {
  LoadThree();
  for (int button : {IDC_WAYPOINTS_CANCEL, IDCANCEL}) {
    EXPECT_EQ(RunList([button](HeadlessUi& h, DialogHandle d) {
                h.ListSetSelection(d, IDC_WAYPOINTS_LIST, 2);
                h.PressButton(d, button);
              }),
              -1)
        << button;
  }
  // "&Select" with nothing selected does nothing; the dialog stays until it is cancelled.
  EXPECT_EQ(RunList([](HeadlessUi& h, DialogHandle d) {
              h.PressButton(d, IDC_WAYPOINTS_SELECT);
              EXPECT_TRUE(h.DialogOpen(d));
              EXPECT_EQ(g.selectedWaypoint.load(), 7) << "untouched so far";
              h.PressButton(d, IDC_WAYPOINTS_CANCEL);
            }),
            -1);
}

TEST_F(WaypointStoreTest, AnEmptyListHasNothingToSelect) {
  LoadWaypoints();
  EXPECT_EQ(RunList([](HeadlessUi& h, DialogHandle d) {
              EXPECT_TRUE(h.ListItems(d, IDC_WAYPOINTS_LIST).empty());
              h.PressButton(d, IDC_WAYPOINTS_SELECT);
              EXPECT_TRUE(h.DialogOpen(d));
            }),
            -1);
}

// The "Delete" command: the waypoint chosen in the list leaves the file and the list.
TEST_F(WaypointStoreTest, TheDeleteCommandRemovesTheChosenWaypoint) {
  LoadThree();
  hui.QueueDialogScript(DIALOG_WAYPOINTS_LIST, [](HeadlessUi& h, DialogHandle d) {
    h.ListSetSelection(d, IDC_WAYPOINTS_LIST, 1);
    h.PressButton(d, IDC_WAYPOINTS_SELECT);
  });
  hui.Command(CMD_WAYPOINT_DELETE);
  EXPECT_EQ(NamesInMemory(), (std::vector<std::u16string>{u"A", u"C"}));
  EXPECT_EQ(OnDisk().size(), 192u);
  EXPECT_EQ(NameOf(DecodeWaypoint(&OnDisk()[96])), u"C");
}

}  // namespace
}  // namespace vm
