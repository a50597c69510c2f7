// The wheel, a pinch, the keys, full screen and the window's place on the real main window
// (offscreen): each zoom step keeps the picture pixel under the pointer where it was and moves
// the "Zoom" menu's check mark; each key runs what it stands for; full screen goes on and off;
// the window opens again where and as large as it was closed.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtGui/QPointingDevice>
#include <QtGui/QTouchEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolButton>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/state.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/window_place.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "shell/help.h"
#include "shell/main_window.h"
#include "shell/zoom_input.h"
#include "tests/maps/map_test_support.h"
#include "tests/qt/qt_map_suite.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"

namespace vm {
namespace {

using test::Pump;
using test::PumpUntil;

// Large enough that the view at 25 % (1920 by 2456 picture pixels) scrolls freely about its
// middle, so that no step is held back by the picture's edge.
constexpr int32_t PICTURE_SIDE = 4000;

// Blocks of 4 by 4 pixels of one index each, varying along both axes: at 25 % a window pixel
// whose picture point lies on a multiple of 4 shows one block, whichever of its pixels the
// stretch picks. The tests keep such points under the pointer.
test::TestPicture BlockPicture() {
  const test::TestPicture blocks = test::MakePicture(PICTURE_SIDE / 4, PICTURE_SIDE / 4, 8);
  test::TestPicture p = blocks;
  p.width = p.height = PICTURE_SIDE;
  p.index.resize(static_cast<size_t>(PICTURE_SIDE) * PICTURE_SIDE);
  for (int32_t y = 0; y < PICTURE_SIDE; ++y)
    for (int32_t x = 0; x < PICTURE_SIDE; ++x)
      p.index[static_cast<size_t>(y) * PICTURE_SIDE + x] = blocks.At(x / 4, y / 4);
  return p;
}

class QtInputTest : public test::QtMapSuite {
 protected:
  static void SetUpTestSuite() {
    OpenWindow();
    picture_ = new test::TestPicture(BlockPicture());
    store_->WriteBytes("input.bmp", test::EncodeBmp(*picture_));
  }
  static void TearDownTestSuite() {
    CloseWindow();
    delete picture_;
  }

  static void Show(float scale, int32_t x, int32_t y) { ShowPicture(u"\\input.bmp", scale, x, y); }

  // The picture point a tap at window pixel `at` means now.
  static QPoint PictureUnder(QPoint at) {
    const float scale = g.mapView.scale.load();
    return {static_cast<int>(static_cast<float>(at.x()) * scale) + g.mapView.scrollX.load(),
            static_cast<int>(static_cast<float>(at.y()) * scale) + g.mapView.scrollY.load()};
  }

  // The zoom item whose check mark is shown; 0 for none or more than one.
  static int CheckedZoomItem() {
    int checked = 0;
    for (const ZoomStep& step : ZoomSteps())
      for (QAction* action : ui_->MenuActions(step.commandId))
        if (action->isChecked()) checked = checked == 0 ? step.commandId : -1;
    return checked < 0 ? 0 : checked;
  }

  // Everything that must hold after a zoom to `scale` about window pixel `at`, which showed
  // picture point `kept` before: the scale, the menu's mark, the same picture point under
  // `at` by the tap's own conversion, and the window showing that point's colour there.
  static void ExpectZoomedAbout(QPoint at, QPoint kept, float scale, int item) {
    Pump();
    EXPECT_EQ(g.mapView.scale.load(), scale);
    EXPECT_EQ(CheckedZoomItem(), item);
    EXPECT_EQ(PictureUnder(at), kept) << "at scale " << scale;
    const QRgb want = Rgb(test::PaletteColour(picture_->At(kept.x(), kept.y())));
    EXPECT_EQ(ui_->FramebufferCopy().pixel(at) | 0xFF000000u, want) << "at scale " << scale;
    EXPECT_EQ(Window()->grab().toImage().pixel(at) | 0xFF000000u, want) << "at scale " << scale;
  }

  // One turn of the wheel by `eighths` eighths of a degree (120 a notch) at `at`.
  static void Wheel(QPoint at, int eighths) {
    QWheelEvent event(QPointF(at), QPointF(Window()->mapToGlobal(at)), QPoint(), QPoint(0, eighths),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Window(), &event);
  }

  // A touchpad's pinch event: the scale grown by `value` (0.5 is half as large again).
  static void NativePinch(Qt::NativeGestureType type, QPoint at, double value) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(at),
                              QPointF(at), QPointF(Window()->mapToGlobal(at)), value, QPointF());
    QApplication::sendEvent(Window(), &event);
  }

  static inline test::TestPicture* picture_ = nullptr;
};

TEST_F(QtInputTest, WheelStepsThroughEveryZoomKeepingThePixelUnderThePointer) {
  const QPoint pointer(100, 150);
  Show(1.0f, 1900, 1850);
  const QPoint kept = PictureUnder(pointer);
  ASSERT_EQ(kept, QPoint(2000, 2000));
  // Out to 25 %, one notch at a time, then in to 400 %, and out again.
  struct Step {
    int notches;
    float scale;
    int item;
  };
  const Step steps[] = {{-1, 2.0f, CMD_ZOOM_50},  {-1, 4.0f, CMD_ZOOM_25}, {1, 2.0f, CMD_ZOOM_50},
                        {1, 1.0f, CMD_ZOOM_100},  {1, 0.5f, CMD_ZOOM_200}, {1, 0.25f, CMD_ZOOM_400},
                        {1, 0.25f, CMD_ZOOM_400}, {-2, 1.0f, CMD_ZOOM_100}};
  for (const Step& step : steps) {
    Wheel(pointer, step.notches * 120);
    ExpectZoomedAbout(pointer, kept, step.scale, step.item);
  }
}

TEST_F(QtInputTest, PartsOfANotchAddUpToOneStep) {
  const QPoint pointer(333, 77);
  Show(1.0f, 1500, 1700);
  const QPoint kept = PictureUnder(pointer);
  Wheel(pointer, 60);
  Pump();
  EXPECT_EQ(g.mapView.scale.load(), 1.0f) << "half a notch is no step";
  Wheel(pointer, 60);
  ExpectZoomedAbout(pointer, kept, 0.5f, CMD_ZOOM_200);
}

TEST_F(QtInputTest, TouchpadPinchStepsWhenTheScaleHasGrownHalfWayToTheNext) {
  const QPoint between(250, 300);
  Show(1.0f, 1702, 1600);
  const QPoint kept = PictureUnder(between);
  ASSERT_EQ(kept, QPoint(1952, 1900));
  NativePinch(Qt::BeginNativeGesture, between, 0.0);
  NativePinch(Qt::ZoomNativeGesture, between, 0.2);  // 1.2 times: not yet
  Pump();
  EXPECT_EQ(g.mapView.scale.load(), 1.0f);
  NativePinch(Qt::ZoomNativeGesture, between, 0.25);  // 1.5 times: one step in
  ExpectZoomedAbout(between, kept, 0.5f, CMD_ZOOM_200);
  NativePinch(Qt::EndNativeGesture, between, 0.0);
  // Fingers closing to a third of their spread: two steps out.
  NativePinch(Qt::BeginNativeGesture, between, 0.0);
  NativePinch(Qt::ZoomNativeGesture, between, -2.0 / 3.0);
  ExpectZoomedAbout(between, kept, 2.0f, CMD_ZOOM_50);
  NativePinch(Qt::EndNativeGesture, between, 0.0);
}

TEST_F(QtInputTest, TwoFingersSpreadOnATouchScreenZoomInBetweenThem) {
  static QPointingDevice* touchScreen =
      QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  Show(1.0f, 1700, 1600);
  // The fingers stay centred on (254, 302) and spread from 40 to 200 pixels apart: five
  // times, two steps in (twice as far apart makes one step). The first finger's moves drag
  // nothing.
  const QPoint centre(254, 302);
  const QPoint kept = PictureUnder(centre);
  QTest::touchEvent(Window(), touchScreen)
      .press(0, centre - QPoint(20, 0))
      .press(1, centre + QPoint(20, 0));
  Pump();
  for (int half = 30; half <= 100; half += 10) {
    QTest::touchEvent(Window(), touchScreen)
        .move(0, centre - QPoint(half, 0))
        .move(1, centre + QPoint(half, 0));
    Pump();
  }
  QTest::touchEvent(Window(), touchScreen)
      .release(0, centre - QPoint(100, 0))
      .release(1, centre + QPoint(100, 0));
  Pump();
  ExpectZoomedAbout(centre, kept, 0.25f, CMD_ZOOM_400);
}

TEST_F(QtInputTest, ControlPlusAndMinusZoomAboutTheCentre) {
  Show(1.0f, 1600, 1597);
  const QPoint centre(QtUi::DEFAULT_WIDTH / 2, (QtUi::DEFAULT_HEIGHT - QtUi::MENU_BAR_HEIGHT) / 2);
  const QPoint kept = PictureUnder(centre);
  ASSERT_EQ(kept, QPoint(1840, 1904));
  QTest::keyClick(Window(), Qt::Key_Plus, Qt::ControlModifier);
  ExpectZoomedAbout(centre, kept, 0.5f, CMD_ZOOM_200);
  QTest::keyClick(Window(), Qt::Key_Equal, Qt::ControlModifier);  // the same key without Shift
  ExpectZoomedAbout(centre, kept, 0.25f, CMD_ZOOM_400);
  QTest::keyClick(Window(), Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyClick(Window(), Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyClick(Window(), Qt::Key_Minus, Qt::ControlModifier);
  ExpectZoomedAbout(centre, kept, 2.0f, CMD_ZOOM_50);
  // A plus without Ctrl is no zoom.
  QTest::keyClick(Window(), Qt::Key_Plus);
  Pump();
  EXPECT_EQ(g.mapView.scale.load(), 2.0f);
}

TEST_F(QtInputTest, WheelWithoutAMapDoesNothing) {
  Wheel({100, 100}, 120);
  Pump();
  EXPECT_EQ(g.mapLoaded.load(), 0);
  EXPECT_EQ(g.mapView.scale.load(), 1.0f);
}

TEST_F(QtInputTest, SpaceAndCSwitchCenterMyPositionAndCtrlTStartsAndStopsTheTrack) {
  const int32_t before = g.centreOnPosition.load();
  ASSERT_FALSE(ui_->MenuActions(CMD_CENTER_POSITION).empty());
  QAction* item = ui_->MenuActions(CMD_CENTER_POSITION)[0];
  QTest::keyClick(Window(), Qt::Key_Space);
  Pump();
  EXPECT_EQ(g.centreOnPosition.load(), 1 - before);
  EXPECT_EQ(item->isChecked(), before == 0);
  QTest::keyClick(Window(), Qt::Key_C);
  Pump();
  EXPECT_EQ(g.centreOnPosition.load(), before);
  EXPECT_EQ(item->isChecked(), before == 1);
  // Ctrl+C is no such key.
  QTest::keyClick(Window(), Qt::Key_C, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(g.centreOnPosition.load(), before);

  QTest::keyClick(Window(), Qt::Key_T, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(g.recordingTrack.load(), 1);
  EXPECT_EQ(g.showTrack.load(), 1);
  QTest::keyClick(Window(), Qt::Key_T, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(g.recordingTrack.load(), 0);
  // A plain T records nothing.
  QTest::keyClick(Window(), Qt::Key_T);
  Pump();
  EXPECT_EQ(g.recordingTrack.load(), 0);
}

TEST_F(QtInputTest, ArrowKeysScrollByFiftyPicturePixelsWithAnyModifier) {
  Show(2.0f, 1000, 1000);
  struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int dx, dy;
  };
  for (const Press& p : {Press{Qt::Key_Left, Qt::NoModifier, -50, 0},
                         Press{Qt::Key_Right, Qt::ControlModifier, 50, 0},
                         Press{Qt::Key_Up, Qt::ShiftModifier, 0, -50},
                         Press{Qt::Key_Down, Qt::AltModifier, 0, 50}}) {
    const int32_t x = g.mapView.scrollX.load(), y = g.mapView.scrollY.load();
    QTest::keyClick(Window(), p.key, p.modifiers);
    Pump();
    EXPECT_EQ(g.mapView.scrollX.load(), x + p.dx) << p.key;
    EXPECT_EQ(g.mapView.scrollY.load(), y + p.dy) << p.key;
  }
  EXPECT_EQ(g.mapView.scale.load(), 2.0f);
}

TEST_F(QtInputTest, KeysDoNothingWhileAPlaybackRuns) {
  const int32_t before = g.centreOnPosition.load();
  g.commandsEnabled.store(0);
  QTest::keyClick(Window(), Qt::Key_Space);
  QTest::keyClick(Window(), Qt::Key_T, Qt::ControlModifier);
  Pump();
  g.commandsEnabled.store(1);
  EXPECT_EQ(g.centreOnPosition.load(), before);
  EXPECT_EQ(g.recordingTrack.load(), 0);
}

TEST_F(QtInputTest, HomePutsReferencePoint1AtTheCentre) {
  Show(2.0f, 0, 0);
  g.mapDefinition.calibration.pixelX[0] = 2100;
  g.mapDefinition.calibration.pixelY[0] = 1300;
  QTest::keyClick(Window(), Qt::Key_Home);
  Pump();
  const QPoint centre(QtUi::DEFAULT_WIDTH / 2, (QtUi::DEFAULT_HEIGHT - QtUi::MENU_BAR_HEIGHT) / 2);
  EXPECT_EQ(PictureUnder(centre), QPoint(2100, 1300));
  EXPECT_EQ(ui_->FramebufferCopy().pixel(centre) | 0xFF000000u,
            Rgb(test::PaletteColour(picture_->At(2100, 1300))));
  // Near the corner the picture's edge holds the view.
  g.mapDefinition.calibration.pixelX[0] = 10;
  g.mapDefinition.calibration.pixelY[0] = 20;
  QTest::keyClick(Window(), Qt::Key_Home);
  Pump();
  EXPECT_EQ(g.mapView.scrollX.load(), 0);
  EXPECT_EQ(g.mapView.scrollY.load(), 0);
  g.mapDefinition.calibration = MapCalibration{};
}

TEST_F(QtInputTest, F1AndInfoHelpShowTheHelp) {
  for (bool fromMenu : {false, true}) {
    QString title, text;
    test::WhenModal<QMessageBox> answer([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      box->accept();
      return true;
    });
    if (fromMenu) {
      ASSERT_EQ(ui_->MenuActions(CMD_HELP).size(), 1u);
      ui_->MenuActions(CMD_HELP)[0]->trigger();
    } else {
      QTest::keyClick(Window(), Qt::Key_F1);
    }
    ASSERT_TRUE(PumpUntil([&] { return answer.done(); })) << (fromMenu ? "menu" : "F1");
    EXPECT_EQ(title, QStringLiteral("Help"));
    EXPECT_TRUE(text.startsWith(QString::fromStdU16String(HELP_TEXT)));
    EXPECT_TRUE(text.contains(QString::fromStdString(store_->root()))) << "where the files are";
  }
}

TEST_F(QtInputTest, ControlOOpensTheMapChooser) {
  QString title;
  test::WhenModal<QDialog> answer([&](QDialog* chooser) {
    title = chooser->windowTitle();
    chooser->reject();
    return true;
  });
  QTest::keyClick(Window(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(PumpUntil([&] { return answer.done(); }));
  EXPECT_EQ(title, QStringLiteral("Load File"));  // the first step of "Load MAP"
  EXPECT_EQ(g.mapLoaded.load(), 0);
}

TEST_F(QtInputTest, ControlQEndsTheProgram) {
  QTest::keyClick(Window(), Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(PumpUntil([&] { return ui_->MainWidget() == nullptr; }));
  EXPECT_EQ(RunningPermanentThreads(), 0);
}

TEST_F(QtInputTest, TheKeysStandBesideTheirMenuItemsWhoseTextsStay) {
  struct Shown {
    int command;
    const char* keys;
    const char* text;
  };
  for (const Shown& s :
       {Shown{CMD_LOAD_MAP, "Ctrl+O", "Load MAP"}, Shown{CMD_EXIT, "Ctrl+Q", "&Exit"},
        Shown{CMD_HELP, "F1", "Help"}, Shown{CMD_CENTER_POSITION, "Space", "Center my position"},
        Shown{CMD_TRACK_START, "Ctrl+T", "Start"}, Shown{CMD_TRACK_STOP, "Ctrl+T", "Stop"}}) {
    const std::vector<QAction*> actions = ui_->MenuActions(s.command);
    ASSERT_FALSE(actions.empty()) << s.text;
    for (QAction* action : actions) {
      EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(s.keys))) << s.text;
      EXPECT_EQ(action->text(), QString::fromLatin1(s.text));
    }
  }
}

TEST_F(QtInputTest, F11AndADoubleClickOnTheMenuBarSwitchFullScreen) {
  ASSERT_FALSE(Window()->isFullScreen());
  const QRect normal = Window()->geometry();
  QTest::keyClick(Window(), Qt::Key_F11);
  ASSERT_TRUE(PumpUntil([] { return Window()->isFullScreen(); }));
  QTest::keyClick(Window(), Qt::Key_F11);
  ASSERT_TRUE(PumpUntil([] { return !Window()->isFullScreen(); }));
  // The bar's free area lies right of its last button.
  QWidget* bar = ui_->MenuButton(MENU_BUTTON_TOOLS)->parentWidget();
  const QPoint free(bar->width() - 4, bar->height() / 2);
  ASSERT_EQ(bar->childAt(free), nullptr);
  QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, free);
  ASSERT_TRUE(PumpUntil([] { return Window()->isFullScreen(); }));
  // The map area fills the screen: the client rectangle follows.
  ASSERT_TRUE(PumpUntil([&] { return ui_->GetClientRect().right == Window()->width(); }));
  EXPECT_EQ(ui_->GetClientRect().bottom, Window()->height());
  QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, free);
  ASSERT_TRUE(PumpUntil([] { return !Window()->isFullScreen(); }));
  EXPECT_EQ(Window()->geometry(), normal) << "back where it was";
}

}  // namespace
}  // namespace vm
