// The main window opens where and as large as it was when it was closed ("\Window.set"); a
// missing or damaged file, or a place no screen shows any more, leaves the window at its
// default size.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/qt/map_window.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/window_place.h"
#include "platform/ui.h"
#include "resources/templates.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"

namespace vm {
namespace {

using test::Pump;
using test::PumpUntil;

// Checks the saved window place at two levels: first the byte encoding alone, then a real QtUi
// window that is opened, changed, closed and opened again. The window tests share a fixture whose
// temporary store outlives each window, so what one Close() leaves in "Window.set" is what the
// next Open() finds. They compare the file with a freshly encoded place, so the encoding test is
// the one that fixes the layout itself.
TEST(WindowPlaceFile, BytesArePinnedAndEveryDamagedFormIsRefused) {
  const WindowPlace place{-20, 300, 1024, 700, true};
  const auto bytes = EncodeWindowPlace(place);
  // Four mark bytes, four little-endian 32-bit numbers, then one flag byte: 21 in total. For
  // example, x = -20 is EC FF FF FF in two's complement, and the width 1024 (0x400) is 00 04 00
  // 00.
  const std::vector<uint8_t> want = {'V',  'M',  'W',  '1',  0xEC, 0xFF, 0xFF,
                                     0xFF, 0x2C, 0x01, 0x00, 0x00, 0x00, 0x04,
                                     0x00, 0x00, 0xBC, 0x02, 0x00, 0x00, 0x01};
  ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), want);
  EXPECT_EQ(DecodeWindowPlace(want), place);

  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> damaged;
  damaged.push_back({"empty", {}});
  damaged.push_back({"one byte short", std::vector<uint8_t>(want.begin(), want.end() - 1)});
  std::vector<uint8_t> longer = want;
  longer.push_back(0);
  damaged.push_back({"one byte more", longer});
  std::vector<uint8_t> mark = want;
  mark[3] = '2';
  damaged.push_back({"another mark", mark});
  std::vector<uint8_t> flags = want;
  // Keeps the full-screen bit and adds bit 1, so the refusal can only come from the extra bit.
  flags[20] = 0x03;
  damaged.push_back({"an unknown flag", flags});
  std::vector<uint8_t> narrow = want;
  // Both low bytes of the width must change: 1024 is stored as 00 04, so setting the first alone
  // would give 0x0463 = 1123 instead of 99.
  narrow[12] = 99;
  narrow[13] = 0;
  damaged.push_back({"99 pixels wide", narrow});
  std::vector<uint8_t> negative = want;
  // Byte 19 is the highest byte of the height, so 0x80 sets its sign bit.
  negative[19] = 0x80;
  damaged.push_back({"a negative height", negative});
  for (const Damage& d : damaged) EXPECT_FALSE(DecodeWindowPlace(d.bytes).has_value()) << d.what;
}

class WindowPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellomap-test-bus", 1);
    test::TestApplication();
    store_ = std::make_unique<test::TempStore>();
  }
  // The window goes before the store because closing it writes "Window.set" there.
  void TearDown() override {
    Close();
    store_.reset();
  }

  // A fresh start of the window in the same store.
  void Open() {
    // The reset comes before the reserved height is stored, or it would undo that value.
    ResetSharedState();
    g.reservedBottom.store(QtUi::MENU_BAR_HEIGHT);
    ui_ = std::make_unique<QtUi>();
    ui_->SetResources(ProgramResources());
    SetUi(ui_.get());
    ASSERT_TRUE(ui_->CreateMainWindow());
    QtUi* shown = ui_.get();
    ASSERT_TRUE(PumpUntil([shown] { return shown->MainWidget()->isVisible(); }));
    Pump();
  }
  // The window closed as the close box closes it.
  void Close() {
    // A test may already have closed its window, in which case TearDown's call finds nothing to
    // do.
    if (!ui_) return;
    ui_->DestroyMainWindow();
    // Deferred deletions run here, while the QtUi object still exists.
    Pump();
    ui_.reset();
    SetUi(nullptr);
  }
  QWidget* Window() const { return ui_->MainWidget(); }
  MapWindow* Map() const { return static_cast<MapWindow*>(ui_->MainWidget()); }

  std::unique_ptr<test::TempStore> store_;
  std::unique_ptr<QtUi> ui_;
};

TEST_F(WindowPlaceTest, TheWindowOpensWhereAndAsLargeAsItWasClosed) {
  ASSERT_FALSE(store_->Exists("Window.set"));
  Open();
  EXPECT_EQ(Window()->size(), QSize(QtUi::DEFAULT_WIDTH, QtUi::DEFAULT_HEIGHT));
  Window()->resize(620, 500);
  Window()->move(35, 45);
  ASSERT_TRUE(PumpUntil([&] { return ui_->GetClientRect().right == 620; }));
  // Taken while the window is still open. geometry() leaves the frame out, whereas move() and
  // pos() include it, so x and y need not be 35 and 45.
  const QRect client = Window()->geometry();  // inside the frame the window system adds
  Close();
  const auto want = EncodeWindowPlace({client.x(), client.y(), 620, 500, false});
  EXPECT_EQ(store_->ReadBytes("Window.set"), std::vector<uint8_t>(want.begin(), want.end()));

  Open();
  EXPECT_EQ(Window()->geometry(), client);
  EXPECT_EQ(Window()->pos(), QPoint(35, 45));
  EXPECT_FALSE(Window()->isFullScreen());
  EXPECT_EQ(ui_->GetClientRect(), (Rect{0, 0, 620, 500}));
}

TEST_F(WindowPlaceTest, FullScreenComesBackWithThePlaceItLeaves) {
  Open();
  Window()->resize(600, 450);
  Window()->move(10, 20);
  Pump();
  // Read before the switch to full screen, because the file must hold this windowed rectangle
  // beside the flag.
  const QRect client = Window()->geometry();
  Map()->ToggleFullScreen();
  ASSERT_TRUE(PumpUntil([&] { return Window()->isFullScreen(); }));
  Close();
  const auto want = EncodeWindowPlace({client.x(), client.y(), 600, 450, true});
  EXPECT_EQ(store_->ReadBytes("Window.set"), std::vector<uint8_t>(want.begin(), want.end()));

  Open();
  EXPECT_TRUE(PumpUntil([&] { return Window()->isFullScreen(); }));
  Map()->ToggleFullScreen();
  ASSERT_TRUE(PumpUntil([&] { return !Window()->isFullScreen(); }));
  // Leaving full screen after the restart must bring back the saved rectangle, not the default
  // size.
  EXPECT_EQ(Window()->geometry(), client);
}

TEST_F(WindowPlaceTest, ADamagedFileOrAPlaceOffEveryScreenIsIgnored) {
  const auto offScreen = EncodeWindowPlace({20000, 20000, 600, 450, false});
  const auto good = EncodeWindowPlace({35, 45, 620, 500, false});
  // Dropping the last three bytes leaves 18 of 21.
  std::vector<uint8_t> cut(good.begin(), good.end() - 3);
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>(offScreen.begin(), offScreen.end()), cut, std::vector<uint8_t>{}}) {
    // Written anew in each round before Open(), since the previous round's Close() saves a place
    // of its own.
    store_->WriteBytes("Window.set", bytes);
    Open();
    EXPECT_EQ(Window()->size(), QSize(QtUi::DEFAULT_WIDTH, QtUi::DEFAULT_HEIGHT));
    Close();
  }
}

}  // namespace
}  // namespace vm
