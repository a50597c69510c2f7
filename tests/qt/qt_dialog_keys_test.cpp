// The dialogs from the keyboard and on the screen, for every dialog template: Return presses
// the focused button or else the dialog's default one (none in a dialog without buttons),
// Escape is the close box; a dialog lies over the main window, centred and never larger;
// the file choosers start in the open map's folder or the store's root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/files.h"
#include "platform/qt/qt_ui.h"
#include "platform/wide.h"
#include "resources/templates.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qt/qt_window_suite.h"
#include "tests/test_support.h"

namespace vm {
namespace {

using test::Pump;
using test::PumpUntil;
using test::WhenModal;

constexpr int NO_BUTTON = IDC_STATIC;

// Every template the backend builds, with the button Return presses when no button has the
// focus: the one that acts as OK, or the first button where none does.
struct TemplateCase {
  int templateId;
  int defaultButton;
};
const TemplateCase TEMPLATES[] = {
    {DIALOG_CALIBRATION, IDC_CALIBRATION_OK},
    {DIALOG_GPS_SETUP, IDC_GPS_OK},
    {DIALOG_SETUP, IDC_SETUP_OK},  // "OK", not 1000
    {DIALOG_MANUAL_CALIBRATION, IDC_MANUAL_OK},
    {DIALOG_LOAD_FILE, IDC_LOAD_OK},  // not "Browse...", the last button
    {DIALOG_LIST_OF_MAPS, IDC_MAPS_SELECT},
    {DIALOG_TRACK, IDC_TRACK_SHOW},
    {DIALOG_POSITIONS, NO_BUTTON},  // no buttons: only the close box ends it
    {DIALOG_WAYPOINT_NAME, IDC_WAYPOINT_NAME_OK},
    {DIALOG_WAYPOINTS_LIST, IDC_WAYPOINTS_SELECT},
    {DIALOG_ABOUT, IDCANCEL},  // its one button, "OK", is the cancel command
    {DIALOG_GEOREFERENCE, IDC_GEOREF_OK},
};

int ControlId(const QWidget* w) { return w->property("vellomapControl").toInt(); }

bool TakesFocus(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible();
}

// The template's controls that the keyboard can reach, in the order Tab visits them.
std::vector<int> FocusableControls(QDialog* dialog) {
  std::vector<int> ids;
  QWidget* w = dialog;
  while ((w = w->nextInFocusChain()) != dialog) {
    if (w->property("vellomapControl").isValid() && TakesFocus(w)) ids.push_back(ControlId(w));
  }
  return ids;
}

QWidget* ControlOf(QDialog* dialog, int id) {
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (w->property("vellomapControl").isValid() && ControlId(w) == id) return w;
  return nullptr;
}

// A procedure that records the commands it gets and ends its dialog with each.
struct Recorder {
  std::vector<int> commands;
  DialogProc Proc(Ui& ui) {
    return [this, &ui](DialogHandle d, DialogEvent event, int id) {
      if (event != DialogEvent::Command) return true;
      commands.push_back(id);
      ui.EndDialog(d, id);
      return true;
    };
  }
};

class QtDialogKeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::OpenSuiteWindow(ui_, store_); }
  static void TearDownTestSuite() { test::CloseSuiteWindow(ui_, store_); }

  // Opens template `templateId`, gives the focus to control `focusId` (the dialog's own
  // choice for NO_BUTTON), presses `key` there and returns the commands the procedure got.
  // A key that ends nothing is followed by Escape a few ticks later, so that the dialog
  // always closes; `stayedOpen` tells whether that was needed.
  static std::vector<int> PressIn(int templateId, int focusId, Qt::Key key, bool& stayedOpen) {
    Recorder recorder;
    stayedOpen = false;
    int ticks = 0;
    WhenModal<QDialog> presser([&](QDialog* dialog) {
      if (ticks == 0) {
        QWidget* target = focusId == NO_BUTTON ? dialog : ControlOf(dialog, focusId);
        if (target == nullptr) return false;
        if (target != dialog) {
          dialog->activateWindow();
          target->setFocus(Qt::TabFocusReason);
          if (QApplication::focusWidget() != target) return false;  // not active yet
        } else if (QApplication::focusWidget() != nullptr &&
                   QApplication::focusWidget()->window() == dialog) {
          target = QApplication::focusWidget();
        }
        ++ticks;
        QTest::keyClick(target, key);
        return true;
      }
      if (++ticks == 6) {
        stayedOpen = true;
        QTest::keyClick(dialog, Qt::Key_Escape);
      }
      return true;
    });
    ui_->DialogBox(templateId, recorder.Proc(*ui_));
    EXPECT_TRUE(presser.done());
    return recorder.commands;
  }

  static QtUi* ui_;
  static test::TempStore* store_;
};

QtUi* QtDialogKeysTest::ui_ = nullptr;
test::TempStore* QtDialogKeysTest::store_ = nullptr;

class QtDialogKeysTemplateTest : public QtDialogKeysTest,
                                 public ::testing::WithParamInterface<TemplateCase> {};

std::string TemplateName(const ::testing::TestParamInfo<TemplateCase>& info) {
  return "Dialog" + std::to_string(info.param.templateId);
}

// Return in the dialog as it opens: the default button's command, and only that.
TEST_P(QtDialogKeysTemplateTest, ReturnPressesTheDefaultButton) {
  const TemplateCase& c = GetParam();
  bool stayedOpen = false;
  std::vector<int> commands = PressIn(c.templateId, NO_BUTTON, Qt::Key_Return, stayedOpen);
  if (c.defaultButton == NO_BUTTON) {
    EXPECT_TRUE(stayedOpen) << "Return closed a dialog without buttons";
    EXPECT_EQ(commands, std::vector<int>{IDCANCEL});  // the Escape that followed
  } else {
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(commands, std::vector<int>{c.defaultButton});
  }
}

// Return from each control the keyboard reaches: a field, list, box or check box passes it on
// to the default button; a focused button is pressed itself.
TEST_P(QtDialogKeysTemplateTest, ReturnFromEveryControlPressesTheFocusedOrTheDefaultButton) {
  const TemplateCase& c = GetParam();
  std::vector<int> focusable;
  std::vector<int> buttons;
  WhenModal<QDialog> lister([&](QDialog* dialog) {
    if (focusable.empty()) {
      focusable = FocusableControls(dialog);
      for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons.push_back(ControlId(b));
    }
    QTest::keyClick(dialog, Qt::Key_Escape);
    return true;
  });
  Recorder closer;
  ui_->DialogBox(c.templateId, closer.Proc(*ui_));
  ASSERT_TRUE(lister.done());
  ASSERT_FALSE(focusable.empty()) << "the keyboard reaches no control";
  for (int id : focusable) {
    SCOPED_TRACE("focus on control " + std::to_string(id));
    bool isButton = std::find(buttons.begin(), buttons.end(), id) != buttons.end();
    int expected = isButton ? id : c.defaultButton;
    bool stayedOpen = false;
    std::vector<int> commands = PressIn(c.templateId, id, Qt::Key_Return, stayedOpen);
    if (expected == NO_BUTTON) {
      EXPECT_TRUE(stayedOpen);
      EXPECT_EQ(commands, std::vector<int>{IDCANCEL});
    } else {
      EXPECT_EQ(commands, std::vector<int>{expected});
    }
  }
}

// Escape is the close box: the procedure gets the cancel command, from wherever the focus is.
TEST_P(QtDialogKeysTemplateTest, EscapeIsTheCancelCommand) {
  const TemplateCase& c = GetParam();
  bool stayedOpen = false;
  EXPECT_EQ(PressIn(c.templateId, NO_BUTTON, Qt::Key_Escape, stayedOpen),
            std::vector<int>{IDCANCEL});
  EXPECT_FALSE(stayedOpen);
  // From a text field too, where the key could have been taken as an edit.
  if (c.templateId == DIALOG_WAYPOINT_NAME) {
    EXPECT_EQ(PressIn(c.templateId, IDC_WAYPOINT_NAME, Qt::Key_Escape, stayedOpen),
              std::vector<int>{IDCANCEL});
    EXPECT_FALSE(stayedOpen);
  }
}

// The dialog lies over the main window, centred on it and inside it, also when the window
// is smaller than the dialog would be at its usual scale.
TEST_P(QtDialogKeysTemplateTest, OpensCentredInsideTheMainWindow) {
  const TemplateCase& c = GetParam();
  QWidget* window = ui_->MainWidget();
  for (QSize size : {QSize(480, 640), QSize(300, 220)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    window->resize(size);
    ASSERT_TRUE(PumpUntil([&] { return window->size() == size; }));
    QRect windowArea, dialogArea;
    WhenModal<QDialog> measurer([&](QDialog* dialog) {
      if (!dialog->isVisible()) return false;
      windowArea = window->geometry();
      dialogArea = dialog->frameGeometry();
      QTest::keyClick(dialog, Qt::Key_Escape);
      return true;
    });
    Recorder recorder;
    ui_->DialogBox(c.templateId, recorder.Proc(*ui_));
    ASSERT_TRUE(measurer.done());
    EXPECT_LE(dialogArea.width(), windowArea.width());
    EXPECT_LE(dialogArea.height(), windowArea.height());
    EXPECT_TRUE(windowArea.contains(dialogArea))
        << "dialog at " << dialogArea.x() << "," << dialogArea.y() << " size " << dialogArea.width()
        << "x" << dialogArea.height() << ", window at " << windowArea.x() << "," << windowArea.y()
        << " size " << windowArea.width() << "x" << windowArea.height();
    QPoint offset = dialogArea.center() - windowArea.center();
    EXPECT_LE(offset.manhattanLength(), 2);
  }
  window->resize(QtUi::DEFAULT_WIDTH, QtUi::DEFAULT_HEIGHT);
  ASSERT_TRUE(PumpUntil(
      [&] { return window->size() == QSize(QtUi::DEFAULT_WIDTH, QtUi::DEFAULT_HEIGHT); }));
}

INSTANTIATE_TEST_SUITE_P(EveryTemplate, QtDialogKeysTemplateTest, ::testing::ValuesIn(TEMPLATES),
                         TemplateName);

// The template table above is the whole list: a template added without a row here would go
// untested.
TEST_F(QtDialogKeysTest, TheTableCoversEveryTemplate) {
  int found = 0;
  for (int id = 100; id < 200; ++id) {
    if (FindDialogTemplate(id) == nullptr) continue;
    ++found;
    bool listed = false;
    for (const TemplateCase& c : TEMPLATES) listed |= c.templateId == id;
    EXPECT_TRUE(listed) << "template " << id;
  }
  EXPECT_EQ(found, static_cast<int>(std::size(TEMPLATES)));
}

// The folder the open and the save chooser start in, from a working directory elsewhere: the
// one the request names (the pickers ask for the open map's), or the root of the store.
TEST_F(QtDialogKeysTest, ChoosersStartInTheFolderAskedOrTheStoreRoot) {
  namespace fs = std::filesystem;
  const std::string root = QDir(QString::fromStdString(StoreRoot())).absolutePath().toStdString();
  fs::create_directories(store_->Path("maps/alps"));
  // Another directory, which is also the working directory. (Made as a store, it points the
  // store at itself: the store goes back to `root` at once, and stays there once it is gone.)
  test::TempStore elsewhere;
  setenv("VELLOMAP_STORE", root.c_str(), 1);
  ResetStoreRoot();
  fs::create_directories(elsewhere.Path("host maps"));
  struct WorkingDirectory {
    fs::path old = fs::current_path();
    ~WorkingDirectory() { fs::current_path(old); }
  } restore;
  fs::current_path(elsewhere.root());

  struct Case {
    const char* legend;
    std::u16string startFolder;
    std::string folder;
  };
  const Case cases[] = {
      {"no folder asked", u"", root},
      {"a store folder", u"\\maps\\alps", root + "/maps/alps"},
      {"the store's root", u"\\", root},
      {"a host folder", Utf8ToWide(elsewhere.Path("host maps")), elsewhere.Path("host maps")},
      {"a folder that has gone", u"\\gone", root},
  };
  for (const Case& c : cases) {
    for (bool save : {false, true}) {
      SCOPED_TRACE(std::string(c.legend) + (save ? ", save" : ", open"));
      QString directory;
      WhenModal<QFileDialog> chooser([&](QFileDialog* dialog) {
        directory = dialog->directory().absolutePath();
        dialog->reject();
        return true;
      });
      WChar result[50] = {};
      FileDialogRequest request{save ? u"Save As" : u"Open File", u"Map file", u"*.map", 50,
                                c.startFolder.c_str()};
      EXPECT_FALSE(save ? ui_->GetSaveFileName(request, result)
                        : ui_->GetOpenFileName(request, result));
      EXPECT_TRUE(chooser.done());
      EXPECT_EQ(directory.toStdString(), c.folder);
    }
  }
  g.currentMapFilePath[0] = 0;
}

}  // namespace
}  // namespace vm
