// The real main window on a screen of 400 by 300 pixels, or a laptop's 1366 by 768 (offscreen): the
// window, the dialogs and the file choosers never open wider or taller than the screen, frames
// included.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QToolButton>
#include <cstdio>
#include <string>

#include "platform/qt/qt_ui.h"
#include "resources/ids.h"
#include "tests/qt/qt_map_suite.h"
#include "tests/qt/qt_test_support.h"

namespace vm {
namespace {

using test::Pump;
using test::PumpUntil;

// The screen: 400 by 300 unless the build names another (a 1366 by 768 laptop's).
#ifndef VELLOMAP_TEST_SCREEN_WIDTH
#define VELLOMAP_TEST_SCREEN_WIDTH 400
#define VELLOMAP_TEST_SCREEN_HEIGHT 300
#define QtSmallScreenTest QtScreen400x300Test
#else
#define QtSmallScreenTest QtScreen1366x768Test
#endif
constexpr int SCREEN_WIDTH = VELLOMAP_TEST_SCREEN_WIDTH;
constexpr int SCREEN_HEIGHT = VELLOMAP_TEST_SCREEN_HEIGHT;

class QtSmallScreenTest : public test::QtMapSuite {
 protected:
  static void SetUpTestSuite() {
    const std::string screen = test::UseOffscreenScreen(SCREEN_WIDTH, SCREEN_HEIGHT);
    OpenWindow();
    std::remove(screen.c_str());
  }
  static void TearDownTestSuite() { CloseWindow(); }

  // Whether `w`, frame included, fits the screen.
  static bool Fits(const QWidget* w) {
    const QSize size = w->frameGeometry().size();
    return size.width() <= SCREEN_WIDTH && size.height() <= SCREEN_HEIGHT;
  }
};

TEST_F(QtSmallScreenTest, TheWindowDialogsAndChoosersFitTheScreen) {
  ASSERT_EQ(Window()->screen()->availableGeometry().size(), QSize(SCREEN_WIDTH, SCREEN_HEIGHT));
  // The window opens on the screen, frame included, with its menu bar in sight; on a screen
  // it fits, at its default size.
  EXPECT_TRUE(Fits(Window()));
  EXPECT_TRUE(Window()->screen()->availableGeometry().contains(Window()->frameGeometry()));
  QWidget* bar = ui_->MenuButton(MENU_BUTTON_PROG)->parentWidget();
  const QRect barOnScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
  EXPECT_TRUE(Window()->screen()->availableGeometry().contains(barOnScreen));
  if (SCREEN_WIDTH >= 1366)
    EXPECT_EQ(Window()->size(), QSize(QtUi::DEFAULT_WIDTH, QtUi::DEFAULT_HEIGHT));
  // A window made larger than the screen by hand: its dialogs still fit the screen.
  Window()->resize(2 * SCREEN_WIDTH, 2 * SCREEN_HEIGHT);
  Pump();
  for (int command : {CMD_ABOUT, CMD_OPTIONS, CMD_GPS_SETUP, CMD_LIST_OF_MAPS}) {
    bool fits = false;
    test::WhenModal<QDialog> dialog([&](QDialog* open) {
      fits = Fits(open);
      open->reject();
      return true;
    });
    ui_->MenuActions(command)[0]->trigger();
    ASSERT_TRUE(PumpUntil([&] { return dialog.done(); })) << command;
    EXPECT_TRUE(fits) << "the dialog of command " << command;
  }
  for (bool save : {false, true}) {
    bool fits = false;
    test::WhenModal<QFileDialog> chooser([&](QFileDialog* open) {
      fits = Fits(open);
      open->reject();
      return true;
    });
    WChar chosen[64] = {};
    const FileDialogRequest request{save ? u"Save As" : u"Open File", u"Map file", u"*.map", 64};
    EXPECT_FALSE(save ? ui_->GetSaveFileName(request, chosen)
                      : ui_->GetOpenFileName(request, chosen));
    EXPECT_TRUE(chooser.done());
    EXPECT_TRUE(fits) << (save ? "the save chooser" : "the open chooser");
  }
}

}  // namespace
}  // namespace vm
