// The headless backend's window, message boxes, dialogs, menus, pickers and device state,
// all from the user-interface thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_ui.h"
#include "tests/platform/headless_test_window.h"
#include "tests/test_support.h"

namespace vm {
namespace {

using test::WindowMessages;

// Drives the backend the way a user and a device would, and checks both what the program would see
// and what the backend records. Input goes in through event calls, queued answers and dialog
// scripts; results come back through return values, the window messages and the backend's own
// logs. Answers and scripts have to be queued before the call that uses them, because on this
// thread that call runs to its end before it returns. Dialogs and menu bars also need
// WireTemplates first, since the backend has no templates of its own. The window message record
// and the reaction are shared by the tests, so the fixture clears them around each one.
class HeadlessUiTest : public testing::Test {
 protected:
  void SetUp() override { test::ResetWindowMessages(); }
  // A reaction may capture a test's local hui by reference, so it is dropped once the test is
  // over.
  void TearDown() override { test::ResetWindowMessages(); }
};

// ---- window messages ----

TEST_F(HeadlessUiTest, EventsReachTheWindowProcedure) {
  HeadlessUi hui(240, 294);
  hui.Command(40011);
  hui.Key(VK_LEFT);
  hui.StylusDown(10, 20);
  // Both values lie outside the 240 by 294 window. They have to arrive unclamped, and the x must
  // come back signed, as -3 and not as a large positive number.
  hui.StylusMove(-3, 300);
  hui.StylusUp(239, 0);
  hui.Paint();
  // No message loop has run: these calls deliver their messages directly, in the order in which
  // they were made.
  auto m = WindowMessages();
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0].message, WM_COMMAND);
  // The command id is in the low 16 bits of wParam, so the check masks off the rest; 40011 fits
  // below 65536.
  EXPECT_EQ(m[0].wParam & 0xFFFF, 40011u);
  EXPECT_EQ(m[1].message, WM_KEYDOWN);
  EXPECT_EQ(m[1].wParam, VK_LEFT);
  EXPECT_EQ(m[2].message, WM_LBUTTONDOWN);
  EXPECT_EQ(StylusX(m[2].lParam), 10);
  EXPECT_EQ(StylusY(m[2].lParam), 20);
  EXPECT_EQ(m[3].message, WM_MOUSEMOVE);
  EXPECT_EQ(StylusX(m[3].lParam), -3);
  EXPECT_EQ(StylusY(m[3].lParam), 300);
  EXPECT_EQ(m[4].message, WM_LBUTTONUP);
  EXPECT_EQ(m[5].message, WM_PAINT);
}

TEST_F(HeadlessUiTest, CreateAndDestroyTheMainWindow) {
  HeadlessUi hui(240, 294);
  // The thread that constructs the backend counts as the user-interface thread.
  EXPECT_TRUE(hui.IsUiThread());
  EXPECT_TRUE(hui.CreateMainWindow());
  EXPECT_TRUE(hui.WindowCreated());
  hui.DestroyMainWindow();
  hui.DestroyMainWindow();  // a destroyed window is not destroyed twice
  EXPECT_TRUE(hui.WindowDestroyed());
  auto m = WindowMessages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].message, WM_CREATE);
  EXPECT_EQ(m[1].message, WM_DESTROY);
}

TEST_F(HeadlessUiTest, CreationFailsWhenTheHandlerRefusesOrWhenAsked) {
  HeadlessUi hui(240, 294);
  test::SetWindowReaction([](uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    // A result of -1 for WM_CREATE refuses the window, as in Win32, so the message is recorded but
    // the window does not count as created.
    return msg == WM_CREATE ? -1 : 0;
  });
  EXPECT_FALSE(hui.CreateMainWindow());
  EXPECT_FALSE(hui.WindowCreated());
  // This failure comes before the window procedure is involved, unlike the refusal above; the
  // single recorded message tells the two apart.
  hui.SetCreateMainWindowFails(true);
  EXPECT_FALSE(hui.CreateMainWindow());
  EXPECT_EQ(WindowMessages().size(), 1u);  // the refused creation sent nothing
}

TEST_F(HeadlessUiTest, SingleInstance) {
  HeadlessUi hui(240, 294);
  EXPECT_FALSE(hui.ActivateRunningInstance());
  hui.SetAnotherInstanceRunning(true);
  EXPECT_TRUE(hui.ActivateRunningInstance());
  // Both calls are counted, including the first, which found no running instance.
  EXPECT_EQ(hui.ActivateCalls(), 2);
}

TEST_F(HeadlessUiTest, MessageLoopPaintsInvalidationsAndEndsWithTheQuitCode) {
  HeadlessUi hui(240, 294);
  test::SetWindowReaction([&](uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    // The quit is posted from inside the paint, so the loop can end only if it turned the
    // invalidation into a WM_PAINT.
    if (msg == WM_PAINT) hui.PostQuitMessage(7);
    return 0;
  });
  // Made before the loop starts: the request is remembered, and one invalidation leads to exactly
  // one paint.
  hui.InvalidateWindow();
  EXPECT_EQ(hui.RunMessageLoop(), 7);
  EXPECT_EQ(hui.QuitCode(), 7);
  EXPECT_EQ(hui.PaintsFromLoop(), 1);
  EXPECT_EQ(hui.Invalidations(), 1);
  auto m = WindowMessages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_PAINT);
}

TEST_F(HeadlessUiTest, PostedWorkRunsBeforeTheQuit) {
  HeadlessUi hui(240, 294);
  std::vector<int> order;
  hui.Post([&] { order.push_back(1); });
  hui.PostQuitMessage(0);
  // Posted after the quit and still run: the loop finishes the queued work before it returns, so
  // the order is 1, 2 and the result is 0.
  hui.Post([&] { order.push_back(2); });
  EXPECT_EQ(hui.RunMessageLoop(), 0);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// ---- message boxes ----

TEST_F(HeadlessUiTest, MessageBoxOnTheUiThreadIsAnsweredFromTheQueue) {
  HeadlessUi hui(240, 294);
  hui.QueueMessageBoxAnswer(IDCANCEL);
  // This second answer is used up by the OK-only box, although that box cannot return it. That is
  // why the third box finds the queue empty and gives IDOK.
  hui.QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(hui.MessageBox(u"Write calibrated point?", u"Calibration", MB_OKCANCEL), IDCANCEL);
  // A box with only an OK button answers OK whatever was queued.
  EXPECT_EQ(hui.MessageBox(u"File write error !!!", u"Full Disk", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(hui.MessageBox(u"Again?", u"Q", MB_OKCANCEL), IDOK);  // queue empty: OK
  auto boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, u"File write error !!!");
  EXPECT_EQ(boxes[1].caption, u"Full Disk");
  EXPECT_EQ(boxes[1].flags, MB_OK | MB_ICONERROR);
  EXPECT_TRUE(boxes[1].fromUiThread);
  // The record holds the answer that was given as well as the question, so a test can check both
  // afterwards.
  EXPECT_EQ(boxes[0].answer, IDCANCEL);
  hui.ClearMessageBoxes();
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// ---- dialogs ----

constexpr int kEdit = 1001, kReadOnly = 1002, kCombo = 1003, kList = 1004, kCheck = 1005,
              kOpenInner = 1006;

// The template covers each kind of control the tests use. Its texts are the starting values of the
// controls, so the edit box reads "start" before anything is typed.
const DialogTemplate kOuter{200,
                            u"Outer",
                            160,
                            120,
                            {{ControlKind::Label, -1, u"Name:", {0, 0, 40, 10}},
                             {ControlKind::Edit, kEdit, u"start", {40, 0, 100, 10}},
                             {ControlKind::ReadOnlyEdit, kReadOnly, u"", {40, 12, 100, 22}},
                             {ControlKind::ComboBox, kCombo, u"", {40, 24, 100, 60}},
                             {ControlKind::ListBox, kList, u"", {0, 60, 100, 100}},
                             {ControlKind::CheckBox, kCheck, u"Tick", {0, 100, 50, 110}},
                             {ControlKind::Button, kOpenInner, u"More", {60, 100, 90, 110}},
                             {ControlKind::Button, IDOK, u"OK", {100, 100, 130, 110}}}};
// Uses the id kEdit again on purpose: with both dialogs open, only the handle tells their edit
// boxes apart.
const DialogTemplate kInner{201, u"Inner", 100, 50, {{ControlKind::Edit, kEdit, u"", {0, 0, 50, 10}}}};

// Gives nullptr for an unknown id, which makes DialogBox return -1. The pointers stay valid
// because the templates are constants at namespace scope.
const DialogTemplate* FindTestDialog(int id) {
  return id == 200 ? &kOuter : id == 201 ? &kInner : nullptr;
}

// An entry with id 0 is a separator when its text is nullptr, and a sub-menu when it has a text
// and entries of its own.
const std::vector<MenuButtonTemplate> kMenu = {
    {40057, u"Prog", {{40030, u"List of Maps", {}}, {0, nullptr, {}}, {40001, u"&Exit", {}}}},
    {40063,
     u"Map",
     {{0, u"Track", {{40035, u"Start", {}}, {40036, u"Stop", {}}}}, {40020, u"Center my position", {}}}}};

const std::vector<MenuButtonTemplate>* FindTestMenu(int id) { return id == 145 ? &kMenu : nullptr; }

// Tests that check behaviour without templates make their first calls before calling this.
void WireTemplates(HeadlessUi& hui) { hui.SetTemplateSource(&FindTestDialog, &FindTestMenu); }

TEST_F(HeadlessUiTest, DialogScriptReadsAndChangesControls) {
  HeadlessUi hui(240, 294);
  WireTemplates(hui);
  std::u16string typed;
  // -2 is neither an index nor the -1 that means "no selection", so a value that was never stored
  // is noticed.
  int comboChoice = -2;
  bool ticked = false;
  // The script plays the user. It runs inside DialogBox, after the procedure has handled Init, so
  // it already sees what Init filled in.
  hui.QueueDialogScript(200, [&](HeadlessUi& h, DialogHandle d) {
    EXPECT_EQ(h.ItemText(d, kEdit), u"start");  // template text
    EXPECT_EQ(h.ItemText(d, kReadOnly), u"50.12345");  // set by Init
    EXPECT_EQ(h.ComboItems(d, kCombo), (std::vector<std::u16string>{u"COM1:", u"COM2:"}));
    EXPECT_EQ(h.ItemText(d, kCombo), u"COM2:");  // a combo box shows its selection
    // Typing is refused for a read-only box, though the program itself can set its text, as Init
    // does here.
    EXPECT_FALSE(h.TypeText(d, kReadOnly, u"x"));
    EXPECT_TRUE(h.TypeText(d, kEdit, u"Home"));
    h.ComboSetSelection(d, kCombo, 0);
    h.SetCheck(d, kCheck, true);
    // Calls the dialog procedure at once with IDOK. EndDialog takes effect inside this call, yet
    // DialogBox returns 7 only after the script is done.
    EXPECT_TRUE(h.PressButton(d, IDOK));
    EXPECT_FALSE(h.PressButton(d, IDOK));  // it has ended
  });
  DialogHandle seen = 0;
  int result = hui.DialogBox(200, [&](DialogHandle d, DialogEvent e, int id) {
    seen = d;
    if (e == DialogEvent::Init) {
      hui.SetItemText(d, kReadOnly, u"50.12345");
      hui.ComboAdd(d, kCombo, u"COM1:");
      hui.ComboAdd(d, kCombo, u"COM2:");
      hui.ComboSetSelection(d, kCombo, 1);
      return true;
    }
    if (id == IDOK) {
      WChar buffer[100];
      // The count leaves out the terminating 0: "Home" gives 4.
      EXPECT_EQ(hui.GetItemText(d, kEdit, buffer, 100), 4);
      typed = buffer;
      comboChoice = hui.ComboGetSelection(d, kCombo);
      ticked = hui.GetCheck(d, kCheck);
      hui.EndDialog(d, 7);
      return true;
    }
    return false;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(typed, u"Home");
  EXPECT_EQ(comboChoice, 0);
  EXPECT_TRUE(ticked);
  EXPECT_EQ(hui.DialogsOpened(), (std::vector<int>{200}));
  // The dialog has closed: its handle does nothing any more.
  EXPECT_FALSE(hui.DialogOpen(seen));
  hui.SetItemText(seen, kEdit, u"late");
  // Starts with a 'z' so that the checks can tell a buffer that was emptied from one that was left
  // alone.
  WChar buffer[8] = {'z', 0};
  EXPECT_EQ(hui.GetItemText(seen, kEdit, buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(hui.ComboGetSelection(seen, kCombo), -1);
  EXPECT_FALSE(hui.PressButton(seen, IDOK));
}

TEST_F(HeadlessUiTest, DialogWithoutScriptIsCancelled) {
  HeadlessUi hui(240, 294);
  WireTemplates(hui);
  std::vector<int> commands;
  int result = hui.DialogBox(200, [&](DialogHandle d, DialogEvent e, int id) {
    if (e == DialogEvent::Command) {
      commands.push_back(id);
      // With no script queued, the backend acts as a user who closes the dialog: it sends
      // IDCANCEL, and the procedure still decides the result, here 42.
      if (id == IDCANCEL) hui.EndDialog(d, 42);
    }
    return true;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(commands, (std::vector<int>{IDCANCEL}));
  // A procedure that ignores the close box still gets its dialog closed, with IDCANCEL.
  EXPECT_EQ(hui.DialogBox(200, [](DialogHandle, DialogEvent, int) { return false; }), IDCANCEL);
  // A dialog without a procedure is allowed and closes with IDCANCEL.
  EXPECT_EQ(hui.DialogBox(200, nullptr), IDCANCEL);
}

TEST_F(HeadlessUiTest, EndingInInitSkipsTheScript) {
  HeadlessUi hui(240, 294);
  WireTemplates(hui);
  bool scriptRan = false;
  hui.QueueDialogScript(200, [&](HeadlessUi&, DialogHandle) { scriptRan = true; });
  int result = hui.DialogBox(200, [&](DialogHandle d, DialogEvent e, int) {
    // The dialog has ended before the user could act, so the script is skipped and DialogBox
    // returns 5.
    if (e == DialogEvent::Init) hui.EndDialog(d, 5);
    return true;
  });
  EXPECT_EQ(result, 5);
  EXPECT_FALSE(scriptRan);
  // The script was used up by that opening.
  EXPECT_EQ(hui.DialogBox(200, nullptr), IDCANCEL);
  // Had the skipped script stayed in the queue, the second opening would have run it.
  EXPECT_FALSE(scriptRan);
}

TEST_F(HeadlessUiTest, UnknownTemplateOrNoTemplateSourceGivesMinusOne) {
  HeadlessUi hui(240, 294);
  EXPECT_EQ(hui.DialogBox(200, nullptr), -1);
  WireTemplates(hui);
  EXPECT_EQ(hui.DialogBox(999, nullptr), -1);
  // An opening that failed for want of a template is not listed.
  EXPECT_TRUE(hui.DialogsOpened().empty());
}

TEST_F(HeadlessUiTest, NestedDialogs) {
  HeadlessUi hui(240, 294);
  WireTemplates(hui);
  int innerResult = 0;
  std::u16string outerTextDuringInner;
  hui.QueueDialogScript(201, [&](HeadlessUi& h, DialogHandle inner) {
    // Finds the outer dialog by its template id. It is still open underneath, because its
    // procedure is waiting for the inner DialogBox to return.
    DialogHandle outer = h.OpenDialog(200);
    EXPECT_NE(outer, 0);
    EXPECT_NE(outer, inner);
    outerTextDuringInner = h.ItemText(outer, kEdit);
    h.TypeText(inner, kEdit, u"inner text");
    h.PressButton(inner, IDOK);
  });
  hui.QueueDialogScript(200, [](HeadlessUi& h, DialogHandle d) {
    // This call runs the whole inner dialog: the outer procedure opens 201, the inner script types
    // and presses OK, and only then does control come back here, with the outer dialog still open.
    h.PressButton(d, kOpenInner);
    EXPECT_TRUE(h.DialogOpen(d));
    h.PressButton(d, IDOK);
  });
  std::u16string innerText;
  int result = hui.DialogBox(200, [&](DialogHandle d, DialogEvent e, int id) {
    if (e == DialogEvent::Command && id == kOpenInner) {
      innerResult = hui.DialogBox(201, [&](DialogHandle in, DialogEvent ie, int iid) {
        if (ie == DialogEvent::Command && iid == IDOK) {
          // The text has to be read before EndDialog, as a closed dialog's handle gives no text.
          innerText = hui.ItemText(in, kEdit);
          hui.EndDialog(in, 11);
        }
        return true;
      });
    } else if (e == DialogEvent::Command && id == IDOK) {
      hui.EndDialog(d, 12);
    }
    return true;
  });
  EXPECT_EQ(result, 12);
  EXPECT_EQ(innerResult, 11);
  EXPECT_EQ(innerText, u"inner text");
  EXPECT_EQ(outerTextDuringInner, u"start");
  EXPECT_EQ(hui.DialogsOpened(), (std::vector<int>{200, 201}));
  // With the dialog closed there is no handle to find, and 0 is returned.
  EXPECT_EQ(hui.OpenDialog(200), 0);
}

TEST_F(HeadlessUiTest, ListComboCheckAndEnableControls) {
  HeadlessUi hui(240, 294);
  WireTemplates(hui);
  hui.QueueDialogScript(200, [](HeadlessUi& h, DialogHandle d) {
    for (const char16_t* t : {u"a", u"b", u"c", u"d"}) h.ListAdd(d, kList, t);
    EXPECT_EQ(h.ListCount(d, kList), 4);
    EXPECT_EQ(h.ListGetSelection(d, kList), -1);
    // Selects "c" at index 2. Removing "a" moves it to index 1, and removing index 1 then takes
    // away the selected item and leaves no selection.
    h.ListSetSelection(d, kList, 2);
    h.ListRemove(d, kList, 0);  // the selection moves with its item
    EXPECT_EQ(h.ListGetSelection(d, kList), 1);
    EXPECT_EQ(h.ListItems(d, kList), (std::vector<std::u16string>{u"b", u"c", u"d"}));
    h.ListRemove(d, kList, 1);  // the selected item itself
    EXPECT_EQ(h.ListGetSelection(d, kList), -1);
    h.ListRemove(d, kList, 9);  // out of range: nothing
    EXPECT_EQ(h.ListCount(d, kList), 2);
    // Only two items are left, so index 5 clears the selection instead of being kept or brought
    // into range.
    h.ListSetSelection(d, kList, 5);
    EXPECT_EQ(h.ListGetSelection(d, kList), -1);
    h.ListReset(d, kList);
    EXPECT_EQ(h.ListCount(d, kList), 0);

    h.ComboAdd(d, kCombo, u"x");
    h.ComboSetSelection(d, kCombo, 0);
    // Emptying the list also drops the selection, so no index is left pointing at an item that is
    // gone.
    h.ComboReset(d, kCombo);
    EXPECT_EQ(h.ComboGetSelection(d, kCombo), -1);
    EXPECT_TRUE(h.ComboItems(d, kCombo).empty());

    // Operations of the wrong kind of control, or of an unknown id, do nothing.
    h.ListAdd(d, kCombo, u"no");
    h.ComboAdd(d, kList, u"no");
    h.SetCheck(d, kEdit, true);
    EXPECT_TRUE(h.ComboItems(d, kCombo).empty());
    EXPECT_TRUE(h.ListItems(d, kList).empty());
    EXPECT_FALSE(h.GetCheck(d, kEdit));
    h.SetItemText(d, 4242, u"nowhere");
    EXPECT_EQ(h.ItemText(d, 4242), u"");
    EXPECT_EQ(h.ItemEnabled(d, 4242), std::nullopt);

    // Text longer than the buffer is cut to capacity - 1 units and terminated.
    h.SetItemText(d, kEdit, u"abcdef");
    // Room for 3 units and the 0, so "abcdef" is read as "abc" and the returned count is 3, not
    // the full length of 6.
    WChar small[4];
    EXPECT_EQ(h.GetItemText(d, kEdit, small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"abc");
    for (const test::ItemTextCut& c : test::ItemTextCuts()) {
      SCOPED_TRACE(c.legend);
      h.SetItemText(d, kEdit, c.text.c_str());
      // Filled with '?' so that a 0 found in it must have been written by GetItemText and was not
      // there from the start.
      std::vector<WChar> buffer(static_cast<size_t>(c.capacity), u'?');
      EXPECT_EQ(h.GetItemText(d, kEdit, buffer.data(), c.capacity),
                static_cast<int>(c.read.size()));
      EXPECT_EQ(std::u16string(buffer.data()), c.read);
    }

    // A disabled control refuses the user's actions: the press reports false and sends no command,
    // and typing reports false too.
    h.EnableItem(d, IDOK, false);
    EXPECT_EQ(h.ItemEnabled(d, IDOK), false);
    EXPECT_FALSE(h.PressButton(d, IDOK));
    h.EnableItem(d, kEdit, false);
    EXPECT_FALSE(h.TypeText(d, kEdit, u"no"));
  });
  std::vector<int> commands;
  // The procedure never calls EndDialog, so the backend itself closes the dialog after IDCANCEL.
  hui.DialogBox(200, [&](DialogHandle, DialogEvent e, int id) {
    if (e == DialogEvent::Command) commands.push_back(id);
    return true;
  });
  EXPECT_EQ(commands, (std::vector<int>{IDCANCEL}));  // the disabled OK never arrived
}

// ---- file pickers ----

TEST_F(HeadlessUiTest, FilePickersGiveQueuedAnswersThatFit) {
  HeadlessUi hui(240, 294);
  FileDialogRequest open{u"Open File", u"Map file", u"*.map", 50};
  FileDialogRequest save{u"Save As", u"Track file", u"*.trk", 50};
  // Holds a text beforehand to show that a cancelled picker leaves the caller's buffer untouched.
  WChar result[50] = {'k', 'e', 'e', 'p', 0};
  EXPECT_FALSE(hui.GetOpenFileName(open, result));  // nothing queued: cancelled
  EXPECT_EQ(std::u16string(result), u"keep");

  // The capacity of 50 includes the terminating 0: 49 units just fit, 50 do not.
  std::u16string fits(49, u'a');
  std::u16string tooLong(50, u'b');
  hui.QueueOpenFileName(u"\\Maps\\city.map");
  // An empty optional stands for a user who cancels. It takes its place in the queue, so the
  // second picker after this point fails and the later answers stay in step.
  hui.QueueOpenFileName(std::nullopt);
  hui.QueueOpenFileName(tooLong);
  hui.QueueOpenFileName(fits);
  hui.QueueSaveFileName(u"\\day.trk");
  EXPECT_TRUE(hui.GetOpenFileName(open, result));
  EXPECT_EQ(std::u16string(result), u"\\Maps\\city.map");
  EXPECT_FALSE(hui.GetOpenFileName(open, result));
  // An answer that does not fit is treated as a cancel and is used up, so the next call gets the
  // 49-unit name.
  EXPECT_FALSE(hui.GetOpenFileName(open, result));  // 50 units do not fit 50 with the 0
  EXPECT_EQ(std::u16string(result), u"\\Maps\\city.map");
  EXPECT_TRUE(hui.GetOpenFileName(open, result));
  EXPECT_EQ(std::u16string(result), fits);
  EXPECT_TRUE(hui.GetSaveFileName(save, result));  // save answers are a queue of their own
  EXPECT_EQ(std::u16string(result), u"\\day.trk");

  auto asked = hui.FileDialogsAsked();
  // Five open requests and one save request: cancelled ones are recorded too, in the order in
  // which they were asked.
  ASSERT_EQ(asked.size(), 6u);
  EXPECT_FALSE(asked[0].save);
  EXPECT_EQ(asked[0].title, u"Open File");
  EXPECT_EQ(asked[0].filterName, u"Map file");
  EXPECT_EQ(asked[0].pattern, u"*.map");
  EXPECT_EQ(asked[0].nameCapacity, 50);
  EXPECT_TRUE(asked[5].save);
  EXPECT_EQ(asked[5].pattern, u"*.trk");
}

// ---- menus ----

TEST_F(HeadlessUiTest, MenuBarFromTheTemplate) {
  HeadlessUi hui(240, 294);
  EXPECT_FALSE(hui.CreateMenuBar(145));  // no template source
  EXPECT_FALSE(hui.HasMenuBar());
  hui.EnableMenuItem(40035, false);  // without a menu bar nothing happens
  EXPECT_EQ(hui.MenuEnabled(40035), std::nullopt);

  WireTemplates(hui);
  EXPECT_FALSE(hui.CreateMenuBar(146));  // unknown menu bar
  ASSERT_TRUE(hui.CreateMenuBar(145));
  EXPECT_TRUE(hui.HasMenuBar());
  // Includes 40035 and 40036, which sit inside the "Track" sub-menu, so items are found at any
  // depth of this menu; each starts enabled and unchecked.
  for (int id : {40030, 40001, 40035, 40036, 40020}) {
    EXPECT_EQ(hui.MenuEnabled(id), true) << id;
    EXPECT_EQ(hui.MenuChecked(id), false) << id;
  }
  EXPECT_EQ(hui.MenuEnabled(0), std::nullopt);  // separators and sub-menus are no items
  EXPECT_EQ(hui.MenuEnabled(40011), std::nullopt);
  hui.EnableMenuItem(40036, false);
  hui.CheckMenuItem(40020, true);
  hui.CheckMenuItem(40011, true);  // no such item: nothing
  EXPECT_EQ(hui.MenuEnabled(40036), false);
  EXPECT_EQ(hui.MenuChecked(40020), true);
  // Only the two changes that reached an item count; the call made before there was a menu bar and
  // the one for the missing 40011 do not.
  EXPECT_EQ(hui.MenuUpdates(), 2);
}

TEST_F(HeadlessUiTest, MenuBarCanBeMadeToFail) {
  HeadlessUi hui(240, 294);
  WireTemplates(hui);
  // The templates are in place, so the failure comes from this switch alone; afterwards no item
  // can be queried.
  hui.SetMenuBarFails(true);
  EXPECT_FALSE(hui.CreateMenuBar(145));
  EXPECT_FALSE(hui.HasMenuBar());
  EXPECT_EQ(hui.MenuChecked(40020), std::nullopt);
}

// ---- cursor, sound, power ----

TEST_F(HeadlessUiTest, CursorSoundAndIdleTimeouts) {
  HeadlessUi hui(240, 294);
  EXPECT_FALSE(hui.WaitCursorOn());
  hui.SetWaitCursor(true);
  EXPECT_TRUE(hui.WaitCursorOn());
  hui.SetWaitCursor(false);
  EXPECT_EQ(hui.WaitCursorLog(), (std::vector<bool>{true, false}));

  // The bytes need not be a playable sound: the backend records what it was given and the test
  // compares it byte for byte.
  const uint8_t wave[] = {'R', 'I', 'F', 'F', 1, 2};
  hui.PlaySoundSync(wave, sizeof wave);
  // A null sound of size 0 is still logged, as an empty entry, so the number of calls stays
  // visible.
  hui.PlaySoundSync(nullptr, 0);
  auto sounds = hui.SoundsPlayed();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0], (std::vector<uint8_t>(wave, wave + sizeof wave)));
  EXPECT_TRUE(sounds[1].empty());

  // Sets what the device starts with, so that code which saves, changes and restores the timeouts
  // can be checked against a known state.
  hui.SetDeviceIdleTimeouts(60, 120);
  EXPECT_EQ(hui.GetIdleTimeout(IdleTimeout::Battery), 60);
  EXPECT_EQ(hui.GetIdleTimeout(IdleTimeout::External), 120);
  EXPECT_TRUE(hui.IdleTimeoutLog().empty());  // the device's own values are not logged
  hui.SetIdleTimeout(IdleTimeout::Battery, 0);
  hui.SetIdleTimeout(IdleTimeout::External, 0);
  // Each set is logged in order, including one that puts back the starting value of 60, so a
  // restore can be told from a timeout that was never touched.
  hui.SetIdleTimeout(IdleTimeout::Battery, 60);
  EXPECT_EQ(hui.GetIdleTimeout(IdleTimeout::Battery), 60);
  EXPECT_EQ(hui.GetIdleTimeout(IdleTimeout::External), 0);
  EXPECT_EQ(hui.IdleTimeoutLog(),
            (std::vector<IdleTimeoutSet>{{IdleTimeout::Battery, 0},
                                         {IdleTimeout::External, 0},
                                         {IdleTimeout::Battery, 60}}));
}

TEST_F(HeadlessUiTest, InstalledAsTheBackendAndRemovedWhenDestroyed) {
  {
    HeadlessUi hui(240, 294);
    // Registers a pointer to a local object without handing over ownership; the destructor has to
    // withdraw it, or ui() would refer to a dead backend after the block.
    SetUi(&hui);
    EXPECT_EQ(&ui(), &hui);
  }
  EXPECT_FALSE(HasUi());
}

}  // namespace
}  // namespace vm
