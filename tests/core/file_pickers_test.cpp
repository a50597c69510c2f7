/*
 * Runs the pickers for opening, opening a data file and saving against a headless UI. A test first
 * queues the user's answers (a dialog script, or a path or cancel for the system chooser) and then
 * calls the picker, which plays them before it returns, so the queueing has to come first. Results
 * arrive in shared buffers, not as return values. The UI's record of dialogs, choosers and message
 * boxes grows through a test, so the expected counts are totals.
 */
#include "core/file_pickers.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

class FilePickersTest : public test::ShellTest {
 protected:
  // The "Load File" dialog: types `text` (unless nullptr) and presses `button`.
  void QueueLoadFile(const char16_t* text, int button) {
    // Captures by value, because the script runs when a picker opens the dialog, after this method
    // has returned. That copies the pointer and not the text, so `text` has to stay valid until
    // then; the callers pass literals.
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [=](HeadlessUi& h, DialogHandle d) {
      if (text) h.TypeText(d, IDC_LOAD_PATH, text);
      h.PressButton(d, button);
    });
  }
  std::u16string Result() { return g.currentBitmapPath; }
  // Gives the full host path that a system chooser would hand back, so the tests hold wherever the
  // store's root is.
  std::u16string HostInStore(const std::u16string& storePath) {
    return Utf8ToWide(HostPath(storePath.c_str()));
  }
};

// Name and pattern are each ended by a 0, and the literal adds one more to close the list. Code
// that takes this for an ordinary string sees just the name.
constexpr const WChar* BITMAP_FILTER = u"Bitmap file\0*.bmp\0";

TEST_F(FilePickersTest, OkWithAnEmptyFieldKeepsTheDialogOpen) {
  bool stillOpen = false;
  hui.QueueDialogScript(DIALOG_LOAD_FILE, [&](HeadlessUi& h, DialogHandle d) {
    EXPECT_EQ(h.ItemText(d, IDC_LOAD_PATH), u"");
    h.PressButton(d, IDC_LOAD_OK);
    stillOpen = h.PressButton(d, IDC_LOAD_CLOSE);  // delivered: the dialog was still open
  });
  // Starts non-empty, so the empty result below shows that the picker cleared the buffer itself.
  g.currentBitmapPath[0] = u'x';
  PickFileToOpen(BITMAP_FILTER);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(Result(), u"");
  EXPECT_EQ(loadFileText[0], 0);
  EXPECT_TRUE(hui.FileDialogsAsked().empty());
}

TEST_F(FilePickersTest, TypedPathIsReturnedExactlyAsTyped) {
  // Outer blanks, mixed separators, a `..` step and a wildcard: trimming, normalising or a check
  // that the file exists would change or refuse this text.
  const char16_t* typed = u"  no\\such dir/..\\MAP*.bmp ";
  QueueLoadFile(typed, IDC_LOAD_OK);
  PickFileToOpen(BITMAP_FILTER);
  EXPECT_EQ(Result(), typed);
  EXPECT_TRUE(hui.FileDialogsAsked().empty());
}

TEST_F(FilePickersTest, CloseAndTheSystemCancelGiveAnEmptyResult) {
  QueueLoadFile(u"\\maps\\a.bmp", IDC_LOAD_CLOSE);
  PickFileToOpen(BITMAP_FILTER);
  EXPECT_EQ(Result(), u"");
  PickFileToOpen(BITMAP_FILTER);  // no script: closed with the close box
  EXPECT_EQ(Result(), u"");
  EXPECT_EQ(hui.DialogsOpened(), (std::vector<int>{DIALOG_LOAD_FILE, DIALOG_LOAD_FILE}));
}

TEST_F(FilePickersTest, BrowseThenCancelGivesAnEmptyResultAndAsksWithTheFilter) {
  QueueLoadFile(nullptr, IDC_LOAD_BROWSE);
  hui.QueueOpenFileName(std::nullopt);
  PickFileToOpen(BITMAP_FILTER);
  EXPECT_EQ(Result(), u"");
  std::vector<FileDialogRecord> asked = hui.FileDialogsAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].save);
  EXPECT_EQ(asked[0].title, u"Open File");
  EXPECT_EQ(asked[0].filterName, u"Bitmap file");
  EXPECT_EQ(asked[0].pattern, u"*.bmp");
}

TEST_F(FilePickersTest, BrowsedPathInsideTheStoreComesBackInStoreForm) {
  QueueLoadFile(nullptr, IDC_LOAD_BROWSE);
  hui.QueueOpenFileName(HostInStore(u"\\maps\\town.bmp"));
  PickFileToOpen(BITMAP_FILTER);
  EXPECT_EQ(Result(), u"\\maps\\town.bmp");
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

TEST_F(FilePickersTest, BrowsedNameLongerThanFortyNineUnitsIsRefused) {
  // HostInStore puts the root in front, so even the 49-unit path reaches the picker longer than
  // 49. The limit is measured on the store form: 1 + 44 + 4 = 49 passes, 1 + 45 + 4 = 50 does not.
  std::u16string fits = u"\\" + std::u16string(44, u'a') + u".bmp";  // 49 units
  std::u16string tooLong = u"\\" + std::u16string(45, u'a') + u".bmp";  // 50 units
  QueueLoadFile(nullptr, IDC_LOAD_BROWSE);
  hui.QueueOpenFileName(HostInStore(tooLong));
  g.currentBitmapPath[0] = u'x';
  PickFileToOpen(BITMAP_FILTER);
  EXPECT_EQ(Result(), u"");
  std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Path too long (at most 49 characters) !!!");
  EXPECT_EQ(boxes[0].caption, u"File error");
  EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONERROR);

  QueueLoadFile(nullptr, IDC_LOAD_BROWSE);
  hui.QueueOpenFileName(HostInStore(fits));
  PickFileToOpen(BITMAP_FILTER);
  EXPECT_EQ(Result(), fits);
}

TEST_F(FilePickersTest, TypedPathLongerThanNinetyNineUnitsIsRefusedAndTheDialogStaysOpen) {
  std::u16string tooLong(100, u'p');
  std::u16string fits(99, u'q');
  bool stillOpen = false;
  hui.QueueDialogScript(DIALOG_LOAD_FILE, [&](HeadlessUi& h, DialogHandle d) {
    h.TypeText(d, IDC_LOAD_PATH, tooLong);
    // Comparing handles shows that the refusal left this same dialog up instead of opening a
    // second one.
    stillOpen = h.PressButton(d, IDC_LOAD_OK) && h.OpenDialog(DIALOG_LOAD_FILE) == d;
    h.TypeText(d, IDC_LOAD_PATH, fits);
    h.PressButton(d, IDC_LOAD_OK);
  });
  PickFileToOpen(BITMAP_FILTER);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(Result(), fits);
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_EQ(hui.MessageBoxes()[0].text, u"Path too long (at most 99 characters) !!!");
}

TEST_F(FilePickersTest, DataFilePickerFillsTheDesignatedBufferOnly) {
  WChar loaderBuffer[PATH_UNITS] = {};
  WideCopy(g.currentBitmapPath, PATH_UNITS, u"\\maps\\open.bmp");
  // Points the picker at a local array, so it must be pointed back before the array goes out of
  // scope; the second half also relies on the default target.
  dataFileTarget = loaderBuffer;
  QueueLoadFile(u"\\tracks\\monday.trk", IDC_LOAD_OK);
  PickDataFileToOpen(u"Track file\0*.trk\0");
  dataFileTarget = dataFilePath;
  EXPECT_EQ(std::u16string(loaderBuffer), u"\\tracks\\monday.trk");
  EXPECT_EQ(Result(), u"\\maps\\open.bmp");

  QueueLoadFile(u"\\ways\\a.way", IDC_LOAD_OK);
  PickDataFileToOpen(u"Way file\0*.way\0");
  EXPECT_EQ(std::u16string(dataFilePath), u"\\ways\\a.way");
}

TEST_F(FilePickersTest, SavePickerGoesStraightToSaveAs) {
  hui.QueueSaveFileName(HostInStore(u"\\maps\\new"));
  PickFileToSave(u"Map file\0*.map\0");
  EXPECT_EQ(std::u16string(g.saveFilePath), u"\\maps\\new");  // no extension added
  std::vector<FileDialogRecord> asked = hui.FileDialogsAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].title, u"Save As");
  EXPECT_EQ(asked[0].filterName, u"Map file");
  EXPECT_EQ(asked[0].pattern, u"*.map");
  EXPECT_TRUE(hui.DialogsOpened().empty());

  hui.QueueSaveFileName(std::nullopt);
  PickFileToSave(u"Map file\0*.map\0");
  EXPECT_EQ(g.saveFilePath[0], 0);

  // 61 units, over the limit. The single box counted below belongs to this call, so the cancel
  // before it showed none.
  hui.QueueSaveFileName(HostInStore(u"\\" + std::u16string(60, u's')));
  PickFileToSave(u"Map file\0*.map\0");
  EXPECT_EQ(g.saveFilePath[0], 0);
  EXPECT_EQ(hui.MessageBoxes().size(), 1u);
}

// The choosers start in the folder of the open map, where its neighbours and its tracks
// usually lie; the backend falls back to the store's root for none.
TEST_F(FilePickersTest, ChoosersAskToStartInTheFolderOfTheOpenMap) {
  struct Case {
    const char16_t* mapPath;
    const char16_t* folder;
  };
  // The folder is what stands before the last separator, of either kind. Directly under a root the
  // separator stays (`\sheet.map` gives `\`), since dropping it would leave the empty text that
  // means no folder.
  const Case cases[] = {
      {u"", u""},
      {u"\\maps\\alps\\sheet.map", u"\\maps\\alps"},
      {u"\\sheet.map", u"\\"},
      {u"/home/user/host maps/x.map", u"/home/user/host maps"},
      {u"/x.map", u"/"},
      {u"sheet.map", u""},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.mapPath));
    ASSERT_TRUE(WideCopy(g.currentMapFilePath, PATH_UNITS, c.mapPath));
    QueueLoadFile(nullptr, IDC_LOAD_BROWSE);
    hui.QueueOpenFileName(std::nullopt);
    PickFileToOpen(BITMAP_FILTER);
    hui.QueueSaveFileName(std::nullopt);
    PickFileToSave(u"Map file\0*.map\0");
    std::vector<FileDialogRecord> asked = hui.FileDialogsAsked();
    // Records pile up across the cases, so a pass must add two: the open chooser at `seen` and the
    // save chooser after it.
    ASSERT_EQ(asked.size(), seen + 2);
    EXPECT_FALSE(asked[seen].save);
    EXPECT_EQ(asked[seen].startFolder, c.folder);
    EXPECT_TRUE(asked[seen + 1].save);
    EXPECT_EQ(asked[seen + 1].startFolder, c.folder);
    seen = asked.size();
  }
}

TEST_F(FilePickersTest, HostPathOutsideTheStoreIsKeptAsItIs) {
  QueueLoadFile(nullptr, IDC_LOAD_BROWSE);
  hui.QueueOpenFileName(u"/tmp/elsewhere/x.bmp");
  PickFileToOpen(BITMAP_FILTER);
  EXPECT_EQ(Result(), u"/tmp/elsewhere/x.bmp");
}

}  // namespace
}  // namespace vm
