// The map catalogue "Maps.dat" byte for byte (adding, duplicates, deleting, a part entry at
// the end, a stale "Maps.dto", a deletion killed part-way) and the "List  of Maps" dialog
// driven through the headless backend's scripts.
#include "maps/map_catalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/file_pickers.h"
#include "maps/map_definition.h"
#include "maps/map_picture.h"
#include "platform/files.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"
#include "tests/platform/fault_injection.h"
#include "tests/platform/io_faults.h"

namespace vm::test {
namespace {

// The 100 bytes of an entry holding `path`, 0 after its terminator.
std::vector<uint8_t> EntryBytes(const std::u16string& path) {
  // Filling with zeros first supplies both the terminator and the padding. The 11 units of C take
  // bytes 0 to 21 and leave 22 to 99 at zero. A path may have at most 50 units here, since a
  // longer one would be written past the vector's end.
  std::vector<uint8_t> bytes(MAP_ENTRY_SIZE, 0);
  for (size_t i = 0; i < path.size(); ++i) PutLeU16(&bytes[2 * i], path[i]);
  return bytes;
}

// The expected file is the entries laid end to end, with no header and no stored count, so entry i
// starts at byte 100 * i and three paths make 300 bytes.
std::vector<uint8_t> Catalogue(const std::vector<std::u16string>& paths) {
  std::vector<uint8_t> bytes;
  for (const std::u16string& p : paths) {
    const std::vector<uint8_t> e = EntryBytes(p);
    bytes.insert(bytes.end(), e.begin(), e.end());
  }
  return bytes;
}

const std::u16string A = u"\\maps\\alps.map";
const std::u16string B = u"\\maps\\coast.map";
const std::u16string C = u"\\forest.map";

// Fixture for the catalogue functions and the dialog. A test writes "Maps.dat" into the store,
// calls the functions directly or queues scripts for the dialog, then compares the raw file and
// the recorded message boxes. Scripts and answers have to be queued before the command or button
// press that uses them up.
class MapCatalogueTest : public MapWindowTest {
 protected:
  MapCatalogueTest() {
    hui.CreateMenuBar(MENU_BAR_MAIN);
    g.tickerStop.store(1);  // a view that stays busy fails the wait at once
  }

  // Reads the file without going through the catalogue functions, so an error shared by their
  // reading and writing cannot cancel itself out.
  std::vector<uint8_t> OnDisk() const { return store.ReadBytes("Maps.dat"); }

  // Exactly `count` boxes were shown, each this error box.
  void ExpectErrorBoxes(size_t count, const std::u16string& text, const std::u16string& caption) {
    // The question "&Delete" asks first is no error.
    std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    // Works on a copy, so the recorded boxes stay available. A failing "&Add" followed by a
    // failing "&Delete" records three boxes, and dropping the question leaves the two errors that
    // callers count.
    std::erase_if(boxes, [](const MessageBoxRecord& b) { return b.text == DELETE_ENTRY_QUESTION; });
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_EQ(boxes.size(), count);
    for (const MessageBoxRecord& box : boxes) {
      EXPECT_EQ(box.text, text);
      EXPECT_EQ(box.caption, caption);
      EXPECT_EQ(box.flags, MB_OK | MB_ICONERROR);
    }
  }

  // The "Load File" dialog answers with `path` typed in, or is closed when `path` is empty.
  void TypeInPicker(const std::u16string& path) {
    // The path is captured by value because the script runs when the dialog opens, after this
    // function has returned.
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      if (path.empty()) {
        h.PressButton(dialog, IDC_LOAD_CLOSE);
        return;
      }
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

  // A definition file `name` naming picture `picturePath`.
  std::u16string PutDefinition(const std::string& name, const std::u16string& picturePath) {
    MapDefinition d;
    d.calibration = NorthUpCalibration({50, 550, 300}, {50, 60, 450});
    // The record stores its own location, a backslash and the file name, as the tests later
    // compare it with g.currentMapFilePath. The name is widened char by char, which is right for
    // ASCII names only.
    WideCopy(d.mapFilePath, PATH_UNITS, u"\\" + std::u16string(name.begin(), name.end()));
    WideCopy(d.bitmapPath, PATH_UNITS, picturePath);
    std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
    EncodeMapDefinition(d, bytes.data());
    return Put(name, bytes);
  }

  // The dialog opened through the menu command; `script` runs in it.
  void RunDialog(DialogScript script) {
    // The script has to be in the queue before the command opens the dialog. The check after the
    // command expects handle 0, meaning that no such dialog is open any more.
    hui.QueueDialogScript(DIALOG_LIST_OF_MAPS, std::move(script));
    hui.Command(CMD_LIST_OF_MAPS);
    EXPECT_EQ(hui.OpenDialog(DIALOG_LIST_OF_MAPS), 0) << "the dialog closed";
  }
};

TEST(SamePathTest, EqualUnitForUnitAndEndingTogether) {
  // Two separate strings with equal contents, so the answer cannot come from comparing pointers.
  // With 99 units the terminator is the 100th unit and the paths still match; with 100 units no
  // end is found in that range and they do not.
  std::u16string hundred(100, u'x');
  std::u16string hundredOther = hundred;
  struct Case {
    std::u16string a, b;
    bool same;
  } cases[] = {
      {u"\\a.map", u"\\a.map", true},  {u"", u"", true},
      {u"\\a.map", u"\\A.map", false},  // case matters
      {u"\\a.map", u"\\a.ma", false},  {u"\\a.ma", u"\\a.map", false},
      {u"\\a.map", u"", false},        {std::u16string(99, u'x'), std::u16string(99, u'x'), true},
      {hundred, hundredOther, false},  // 100 units agree without ending
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SamePath(c.a.c_str(), c.b.c_str()), c.same)
        << WideToUtf8(c.a) << " / " << WideToUtf8(c.b);
  }
}

TEST_F(MapCatalogueTest, AddingListsEachPathOnceAndAnotherCaseAsAnotherEntry) {
  // Counting a missing catalogue gives 0 and must not create the file.
  EXPECT_EQ(CountMapEntries(), 0);
  EXPECT_FALSE(store.Exists("Maps.dat"));
  EXPECT_EQ(AppendMapEntry(A.c_str()), 1);
  EXPECT_EQ(OnDisk(), Catalogue({A}));
  EXPECT_EQ(AppendMapEntry(B.c_str()), 1);
  EXPECT_EQ(OnDisk(), Catalogue({A, B}));
  // A return of 1 means that the path is in the catalogue afterwards, not that the file grew.
  EXPECT_EQ(AppendMapEntry(A.c_str()), 1) << "listed already";
  EXPECT_EQ(OnDisk(), Catalogue({A, B})) << "a listed path is not added again";
  const std::u16string upper = u"\\MAPS\\alps.map";
  EXPECT_EQ(AppendMapEntry(upper.c_str()), 1);
  EXPECT_EQ(OnDisk(), Catalogue({A, B, upper}));
  EXPECT_EQ(CountMapEntries(), 3);
  EXPECT_EQ(g.catalogueCount.load(), 3);

  MapEntry entry;
  // Indices start at 0, so 1 is the second entry.
  EXPECT_EQ(ReadMapEntry(1, entry), 1);
  EXPECT_TRUE(WideEquals(entry.path, B));
  // The same record is used again while it still holds B, which shows that a failed read empties
  // the path instead of leaving the previous one behind.
  EXPECT_EQ(ReadMapEntry(3, entry), 0);
  EXPECT_EQ(entry.path[0], 0);
}

TEST_F(MapCatalogueTest, DeletingKeepsTheOthersInOrder) {
  struct Case {
    int index;
    std::vector<std::u16string> left;
  } cases[] = {{0, {B, C}}, {1, {A, C}}, {2, {A, B}}};
  // The first, middle and last entries are each removed from a freshly written catalogue, so the
  // copying before the gap and after it are both covered, as is either part being empty.
  for (const Case& c : cases) {
    store.WriteBytes("Maps.dat", Catalogue({A, B, C}));
    EXPECT_EQ(DeleteMapEntry(c.index), 1) << c.index;
    EXPECT_EQ(OnDisk(), Catalogue(c.left)) << c.index;
    EXPECT_FALSE(store.Exists("Maps.dto"));
  }
  store.WriteBytes("Maps.dat", Catalogue({A, B, C}));
  // With three entries the valid indices are 0 to 2. The index equal to the count and a negative
  // one are both refused without touching the file.
  EXPECT_EQ(DeleteMapEntry(3), 0) << "no such entry";
  EXPECT_EQ(DeleteMapEntry(-1), 0);
  EXPECT_EQ(OnDisk(), Catalogue({A, B, C}));
}

// An entry whose path fills it without a terminator reads cut at its last unit, an emoji in
// its last two units left out whole; the file keeps the entry's bytes as they were.
TEST_F(MapCatalogueTest, AnEntryWithoutATerminatorReadsCutAndIsKeptByteForByte) {
  // 48 letters, leaving room for two more units in an entry of 50. With "yz" the path reads as 49
  // units, the last place going to the terminator. The emoji is a surrogate pair, so cutting one
  // unit would leave half a character; both halves go and 48 units remain.
  const std::u16string xs(MAP_ENTRY_UNITS - 2, u'x');
  struct Case {
    const char* legend;
    std::u16string stored;
    std::u16string read;
  } cases[] = {
      {"letters", xs + u"yz", xs + u"y"},
      {"an emoji at the end", xs + u"\U0001F600", xs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_EQ(c.stored.size(), MAP_ENTRY_UNITS);
    std::vector<uint8_t> full(MAP_ENTRY_SIZE);
    for (size_t i = 0; i < MAP_ENTRY_UNITS; ++i) PutLeU16(&full[2 * i], c.stored[i]);
    std::vector<uint8_t> bytes = Catalogue({A});
    bytes.insert(bytes.end(), full.begin(), full.end());
    const std::vector<uint8_t> tail = Catalogue({C});
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    store.WriteBytes("Maps.dat", bytes);

    MapEntry entry;
    ASSERT_EQ(ReadMapEntry(1, entry), 1);
    EXPECT_TRUE(WideEquals(entry.path, c.read));
    // Removing the entry in front moves the full one to the start of the file. Its 50th unit must
    // survive the move, which it would not if the deletion wrote back the shortened path it reads.
    EXPECT_EQ(DeleteMapEntry(0), 1);
    std::vector<uint8_t> expected = full;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(OnDisk(), expected);
  }
}

// A catalogue without entries is represented by a missing file, not by one of zero length.
TEST_F(MapCatalogueTest, DeletingTheOnlyEntryLeavesNoCatalogue) {
  store.WriteBytes("Maps.dat", Catalogue({A}));
  EXPECT_EQ(DeleteMapEntry(0), 1);
  EXPECT_FALSE(store.Exists("Maps.dat"));
  EXPECT_EQ(CountMapEntries(), 0);
  EXPECT_EQ(DeleteMapEntry(0), 0) << "nothing left to delete";
}

TEST_F(MapCatalogueTest, AStaleTemporaryFileIsNeverReadNorAppended) {
  // The leftover holds two well-formed entries, so if a deletion picked them up they would show in
  // the result as ordinary paths.
  const std::vector<uint8_t> stale = Catalogue({u"\\stale1.map", u"\\stale2.map"});
  store.WriteBytes("Maps.dto", stale);
  store.WriteBytes("Maps.dat", Catalogue({A, B, C}));
  EXPECT_EQ(DeleteMapEntry(1), 1);
  EXPECT_EQ(OnDisk(), Catalogue({A, C}));
  EXPECT_EQ(store.ReadBytes("Maps.dto"), stale) << "left as it was";
  // The append comes after the deletion to show that it too works on "Maps.dat" alone, putting B
  // at the end and not back in its old place.
  EXPECT_EQ(AppendMapEntry(B.c_str()), 1);
  EXPECT_EQ(OnDisk(), Catalogue({A, C, B}));
}

TEST_F(MapCatalogueTest, ADeletionKilledAtAnyMomentLeavesTheOldOrTheNewCatalogue) {
  const std::vector<uint8_t> before = Catalogue({A, B, C});
  const std::vector<uint8_t> after = Catalogue({A, C});
  // The delays are spread from none to 10 ms so that kills fall at different points of the work.
  // The file is rewritten for each one because the previous kill may have left the shorter
  // catalogue.
  for (int delayMicros : {0, 20, 50, 100, 200, 500, 1000, 2000, 3000, 5000, 10000}) {
    store.WriteBytes("Maps.dat", before);
    const bool killed = KillDuringSaves(
        [&](int) {
          // Each round puts the old catalogue back and deletes its middle entry again.
          ReplaceStoreFile(u"Maps.dat", before.data(), before.size());
          // Without the restored catalogue a second deletion of index 1 would remove C and leave
          // only A, which is neither of the two accepted states.
          DeleteMapEntry(1);
        },
        std::chrono::microseconds(delayMicros));
    // A run that was not killed would prove nothing about interruption, so it stops the test.
    ASSERT_TRUE(killed) << delayMicros;
    const std::vector<uint8_t> found = OnDisk();
    EXPECT_TRUE(found == before || found == after)
        << "after a kill at " << delayMicros << " us the catalogue has " << found.size()
        << " bytes";
  }
}

TEST_F(MapCatalogueTest, APartEntryAtTheEndIsIgnoredAndCutBeforeAnAppend) {
  std::vector<uint8_t> bytes = Catalogue({A, B});
  // Non-zero filler, so the half entry cannot pass for padding. The 250 bytes hold two whole
  // entries, and index 2 is already out of range.
  const std::vector<uint8_t> part(50, 0x41);
  bytes.insert(bytes.end(), part.begin(), part.end());
  store.WriteBytes("Maps.dat", bytes);  // 250 bytes
  EXPECT_EQ(CountMapEntries(), 2);
  MapEntry entry;
  EXPECT_EQ(ReadMapEntry(2, entry), 0);
  // C must start at byte 200, over the remains. Written at byte 250 it would straddle two entries
  // and every later index would read a mixture.
  EXPECT_EQ(AppendMapEntry(C.c_str()), 1);
  EXPECT_EQ(OnDisk(), Catalogue({A, B, C}));
  EXPECT_EQ(CountMapEntries(), 3);
}

// A catalogue of `n` distinct entries.
std::vector<std::u16string> ManyPaths(int n) {
  // The number makes each path distinct, so a row out of order or a repeated one shows up in a
  // comparison. Even number 9999 gives only 15 units, well within an entry.
  std::vector<std::u16string> paths;
  for (int i = 0; i < n; ++i) paths.push_back(u"\\maps\\m" + Utf8ToWide(std::to_string(i)) + u".map");
  return paths;
}

// A read that fails part-way through the catalogue is a failure, never a shorter catalogue:
// "&Add" and "&Delete" write nothing and say so; the 40 entries stay byte for byte.
TEST_F(MapCatalogueTest, AReadErrorLeavesTheCatalogueWholeAndIsReported) {
  const std::vector<uint8_t> forty = Catalogue(ManyPaths(40));
  ASSERT_EQ(forty.size(), 4000u);
  store.WriteBytes("Maps.dat", forty);
  // The fault helpers get the path with symbolic links resolved, since the temporary folder may be
  // reached through one.
  const std::string path = std::filesystem::canonical(store.Path("Maps.dat")).string();
  struct Case {
    const char* legend;
    // 100 stops exactly between two entries, where an error taken for the end of the file would
    // look like a valid catalogue of one map. 2050 is 20 whole entries and half of the next.
    off_t readable;  // bytes read before the error
  } cases[] = {{"after the first entry", 100}, {"in the middle of an entry", 2050},
               {"at once", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    hui.ClearMessageBoxes();
    {
      // The inner scope ends the fault before the file is read back for the comparison.
      FailingReads failing(path, c.readable);
      EXPECT_EQ(AppendMapEntry(C.c_str()), 0);
      EXPECT_EQ(DeleteMapEntry(3), 0);
    }
    EXPECT_EQ(OnDisk(), forty);
    RunDialog([&](HeadlessUi& h, DialogHandle d) {
      EXPECT_EQ(h.ListItems(d, IDC_MAPS_LIST).size(), 40u);
      // Declared only after the list was filled, so the dialog opens with all 40 rows and the
      // failure strikes the two buttons alone.
      FailingReads failing(path, c.readable);
      TypeInPicker(C);
      h.PressButton(d, IDC_MAPS_ADD);
      ui().ListSetSelection(d, IDC_MAPS_LIST, 3);
      h.PressButton(d, IDC_MAPS_DELETE);
      EXPECT_EQ(h.ListItems(d, IDC_MAPS_LIST).size(), 40u) << "nothing added or removed";
      h.PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(OnDisk(), forty);
    // One box comes from each button. The direct calls above ran after the boxes were cleared, so
    // this count also shows that the catalogue functions themselves display nothing.
    ExpectErrorBoxes(2, u"File read error !!!", u"Disk error");
  }
}

// The dialog lists a catalogue of 10,000 maps in order from a few reads of the file; one that
// cannot be read in one go lists what an entry-by-entry read gives (the entries before the
// bad sector, then empty ones).
TEST_F(MapCatalogueTest, TheDialogListsTenThousandMapsFromAFewReads) {
  const std::vector<std::u16string> paths = ManyPaths(10000);
  store.WriteBytes("Maps.dat", Catalogue(paths));
  const std::string path = std::filesystem::canonical(store.Path("Maps.dat")).string();
  {
    // The catalogue is 1,000,000 bytes, and a read per entry would take 10,000 calls. The bound of
    // 4 leaves room for a few large reads but not for a loop over entries.
    test::CountedReads counted(path);
    RunDialog([&](HeadlessUi& h, DialogHandle d) {
      EXPECT_EQ(h.ListItems(d, IDC_MAPS_LIST), paths);
      h.PressButton(d, IDCANCEL);
    });
    EXPECT_LE(counted.Calls(), 4u);
  }
  store.WriteBytes("Maps.dat", Catalogue(ManyPaths(40)));
  // Entries 0 to 19 end at byte 2000. Entry 20 needs bytes 2000 to 2099 and meets the error at
  // 2050, so it and those after it are listed empty. The list keeps 40 rows, which keeps row
  // numbers equal to entry indices.
  FailingReads failing(path, 2050);
  RunDialog([&](HeadlessUi& h, DialogHandle d) {
    const std::vector<std::u16string> listed = h.ListItems(d, IDC_MAPS_LIST);
    ASSERT_EQ(listed.size(), 40u);
    for (size_t i = 0; i < 40; ++i)
      EXPECT_EQ(listed[i], i < 20 ? ManyPaths(40)[i] : std::u16string()) << i;
    h.PressButton(d, IDCANCEL);
  });
}

// A full disk: "&Add" and "&Delete" say so, the list and the catalogue stay as they were.
TEST_F(MapCatalogueTest, AFailedWriteLeavesTheCatalogueAndIsReported) {
  store.WriteBytes("Maps.dat", Catalogue({A, B}));
  const std::string root = std::filesystem::canonical(store.root()).string();
  RunDialog([&](HeadlessUi& h, DialogHandle d) {
    // The disk stays full until the script ends. "&Delete" fails as well although its result is
    // smaller, because the remaining entries have to be written out anew.
    FullDisk full(root);
    TypeInPicker(C);
    h.PressButton(d, IDC_MAPS_ADD);
    ui().ListSetSelection(d, IDC_MAPS_LIST, 0);
    h.PressButton(d, IDC_MAPS_DELETE);
    EXPECT_EQ(h.ListItems(d, IDC_MAPS_LIST), (std::vector<std::u16string>{A, B}));
    h.PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(OnDisk(), Catalogue({A, B}));
  ExpectErrorBoxes(2, u"File write error !!!", u"Full Disk");
}

TEST_F(MapCatalogueTest, APathThatDoesNotFitAnEntryIsRefused) {
  // 1 + 44 + 4 = 49 units, which with the terminator fill the entry's 50 exactly. One more letter
  // leaves no place for the terminator.
  const std::u16string fits = u"\\" + std::u16string(44, u'f') + u".map";     // 49
  const std::u16string tooLong = u"\\" + std::u16string(45, u'l') + u".map";  // 50
  EXPECT_EQ(AppendMapEntry(tooLong.c_str()), 0);
  EXPECT_FALSE(store.Exists("Maps.dat"));

  // Typed in the dialog: refused with a message, nothing listed.
  RunDialog([&](HeadlessUi& h, DialogHandle d) {
    TypeInPicker(tooLong);
    h.PressButton(d, IDC_MAPS_ADD);
    EXPECT_TRUE(h.ListItems(d, IDC_MAPS_LIST).empty());
    TypeInPicker(fits);
    h.PressButton(d, IDC_MAPS_ADD);
    EXPECT_EQ(h.ListItems(d, IDC_MAPS_LIST), std::vector<std::u16string>{fits});
  });
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  // Only the dialog's refusal is recorded: the direct call at the top failed silently, and the
  // path of 49 units was accepted without a message.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Path too long (at most 49 characters) !!!");
  EXPECT_EQ(boxes[0].caption, u"File error");
  EXPECT_EQ(OnDisk(), Catalogue({fits}));
}

TEST_F(MapCatalogueTest, TheDialogListsAddsAndDeletes) {
  store.WriteBytes("Maps.dat", Catalogue({A, B}));
  RunDialog([&](HeadlessUi& h, DialogHandle d) {
    EXPECT_EQ(h.ListItems(d, IDC_MAPS_LIST), (std::vector<std::u16string>{A, B}));
    TypeInPicker(A);  // listed already: nothing changes
    h.PressButton(d, IDC_MAPS_ADD);
    TypeInPicker(C);
    h.PressButton(d, IDC_MAPS_ADD);
    EXPECT_EQ(h.ListItems(d, IDC_MAPS_LIST), (std::vector<std::u16string>{A, B, C}));
    EXPECT_EQ(g.catalogueCount.load(), 3);
    // No selection: "&Delete" and "&Select" do nothing.
    h.PressButton(d, IDC_MAPS_DELETE);
    h.PressButton(d, IDC_MAPS_SELECT);
    EXPECT_EQ(h.OpenDialog(DIALOG_LIST_OF_MAPS), d) << "still open";
    EXPECT_EQ(OnDisk(), Catalogue({A, B, C}));
    EXPECT_TRUE(hui.MessageBoxes().empty()) << "nothing asked without a selection";
    ui().ListSetSelection(d, IDC_MAPS_LIST, 1);
    // Asked once; Cancel keeps the entry.
    h.QueueMessageBoxAnswer(IDCANCEL);
    h.PressButton(d, IDC_MAPS_DELETE);
    EXPECT_EQ(h.ListItems(d, IDC_MAPS_LIST), (std::vector<std::u16string>{A, B, C}));
    EXPECT_EQ(OnDisk(), Catalogue({A, B, C}));
    h.QueueMessageBoxAnswer(IDOK);
    // The row is not selected again: the cancelled deletion left B selected, and this press
    // removes it.
    h.PressButton(d, IDC_MAPS_DELETE);
    EXPECT_EQ(h.ListItems(d, IDC_MAPS_LIST), (std::vector<std::u16string>{A, C}));
    EXPECT_EQ(g.catalogueCount.load(), 2);
    h.PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(OnDisk(), Catalogue({A, C}));
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  // One question for each of the two presses made with a selection.
  ASSERT_EQ(boxes.size(), 2u);
  for (const MessageBoxRecord& box : boxes) {
    EXPECT_EQ(box.text, DELETE_ENTRY_QUESTION);
    EXPECT_EQ(box.flags, MB_OKCANCEL | MB_ICONWARNING);
  }
}

TEST_F(MapCatalogueTest, AddingKeepsTheOpenPicturesPath) {
  const TestPicture picture = MakePicture(600, 500, 8);
  const std::u16string picturePath = Put("pic.bmp", EncodeBmp(picture));
  const std::u16string mapPath = PutDefinition("area.map", picturePath);
  // "&Add" asks for its path in the same "Load File" dialog as this command. A map is opened first
  // so that g.currentBitmapPath holds a value which a path typed for the catalogue could
  // overwrite.
  TypeInPicker(mapPath);
  hui.Command(CMD_LOAD_MAP);
  ASSERT_EQ(g.mapLoaded.load(), 1);
  ASSERT_TRUE(WideEquals(g.currentBitmapPath, picturePath));

  for (const std::u16string& typed : {C, std::u16string()}) {  // added, then cancelled
    RunDialog([&](HeadlessUi& h, DialogHandle d) {
      TypeInPicker(typed);
      h.PressButton(d, IDC_MAPS_ADD);
    });
    EXPECT_TRUE(WideEquals(g.currentBitmapPath, picturePath)) << WideToUtf8(typed);
  }
  EXPECT_EQ(OnDisk(), Catalogue({C}));
  // The next zoom reopens the picture, not the listed definition.
  hui.Command(CMD_ZOOM_200);
  // The size of the reopened picture shows that the zoom used the right file; C does not exist in
  // the store.
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(OpenPictureSize(), (PixelSize{600, 500}));
}

TEST_F(MapCatalogueTest, SelectOpensTheChosenMap) {
  const TestPicture picture = MakePicture(600, 500, 8);
  const std::u16string picturePath = Put("pic.bmp", EncodeBmp(picture));
  const std::u16string mapPath = PutDefinition("area.map", picturePath);
  // Row 0 names a definition that is not in the store, so opening the first row instead of the
  // selected one would fail visibly.
  store.WriteBytes("Maps.dat", Catalogue({A, mapPath}));
  RunDialog([&](HeadlessUi& h, DialogHandle d) {
    ui().ListSetSelection(d, IDC_MAPS_LIST, 1);
    h.PressButton(d, IDC_MAPS_SELECT);
    EXPECT_EQ(h.OpenDialog(DIALOG_LIST_OF_MAPS), 0) << "closed by the open";
  });
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, mapPath));
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, picturePath));
  EXPECT_EQ(OpenPictureSize(), (PixelSize{600, 500}));
  // The view has to be given up once the map is open, or later commands would find it busy.
  EXPECT_EQ(g.viewBusy.load(), 0);
}

TEST_F(MapCatalogueTest, SelectingADefinitionWithoutAPictureKeepsTheShownMap) {
  const TestPicture picture = MakePicture(600, 500, 8);
  const std::u16string picturePath = Put("pic.bmp", EncodeBmp(picture));
  const std::u16string mapPath = PutDefinition("area.map", picturePath);
  // The file is a valid definition with an empty picture path, so it can be read but leads to no
  // picture. Selecting it must change neither the picture nor the definition path, and shows no
  // message.
  const std::u16string noPicture = PutDefinition("none.map", u"");
  TypeInPicker(mapPath);
  hui.Command(CMD_LOAD_MAP);
  ASSERT_EQ(g.mapLoaded.load(), 1);
  store.WriteBytes("Maps.dat", Catalogue({noPicture}));
  RunDialog([&](HeadlessUi& h, DialogHandle d) {
    ui().ListSetSelection(d, IDC_MAPS_LIST, 0);
    h.PressButton(d, IDC_MAPS_SELECT);
  });
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, picturePath));
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, mapPath));
  EXPECT_EQ(OpenPictureSize(), (PixelSize{600, 500}));
}

TEST_F(MapCatalogueTest, SelectWaitsForTheViewAndStaysOpenWhenItStaysBusy) {
  store.WriteBytes("Maps.dat", Catalogue({A}));
  // Stands for another holder of the view. Since the fixture has set tickerStop, the wait for the
  // view gives up at once instead of holding up the test.
  g.viewBusy.store(1);
  RunDialog([&](HeadlessUi& h, DialogHandle d) {
    ui().ListSetSelection(d, IDC_MAPS_LIST, 0);
    h.PressButton(d, IDC_MAPS_SELECT);
    EXPECT_EQ(h.OpenDialog(DIALOG_LIST_OF_MAPS), d) << "still open";
    h.PressButton(d, IDCANCEL);
  });
  g.viewBusy.store(0);
  EXPECT_EQ(g.currentMapFilePath[0], 0) << "nothing was opened";
}

}  // namespace
}  // namespace vm::test
