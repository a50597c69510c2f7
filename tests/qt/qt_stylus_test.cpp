// The stylus on the real main window (offscreen): presses, moves and releases made by QTest
// (straight to the widget, and through the platform window, where Qt's implicit grab keeps a
// stylus that left the window on the widget it pressed), and a touch screen whose unhandled
// touches Qt turns into mouse events. Each drag must move the map by the picture pixels the
// stylus covered and leave the window showing the picture at the new scroll.
#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/state.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/qt/qt_ui.h"
#include "resources/ids.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qt/qt_window_suite.h"
#include "tests/test_support.h"

namespace vm {
namespace {

using test::Pump;
using test::PumpUntil;

constexpr int WINDOW_WIDTH = QtUi::DEFAULT_WIDTH;
constexpr int MAP_HEIGHT = QtUi::DEFAULT_HEIGHT - QtUi::MENU_BAR_HEIGHT;

// Larger than the view at 50 % (960 by 1228 picture pixels), so that the view can scroll
// both ways at both scales.
constexpr int32_t PICTURE_WIDTH = 1600;
constexpr int32_t PICTURE_HEIGHT = 1600;

// A 256-colour picture made of 2 by 2 blocks of one index each, varying along both axes.
// At 50 % every window pixel shows one block whichever of its four pixels the stretch picks,
// so the window's expected pixels do not depend on where nearest-neighbour sampling lands
// inside a block; a scroll one block off still shows everywhere.
uint8_t PictureIndex(int32_t x, int32_t y) {
  const int32_t bx = x / 2, by = y / 2;
  return static_cast<uint8_t>((bx * 7 + by * 13 + (bx * by) % 5) % 256);
}

// Palette entry i: red i, green 37 i, blue 255 - i. All distinct.
Colour PaletteColour(int i) {
  return static_cast<Colour>(i & 0xFF) | (static_cast<Colour>((i * 37) & 0xFF) << 8) |
         (static_cast<Colour>(255 - (i & 0xFF)) << 16);
}

// The picture as an 8-bit BMP file: a 40-byte header, the 256-entry palette, the rows
// bottom-up (the width is a multiple of 4, so rows need no padding).
std::vector<uint8_t> EncodePicture() {
  static_assert(PICTURE_WIDTH % 4 == 0);
  const size_t rowsAt = 14 + 40 + 4 * 256;
  std::vector<uint8_t> b(rowsAt + static_cast<size_t>(PICTURE_WIDTH) * PICTURE_HEIGHT, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLeU32(&b[2], static_cast<uint32_t>(b.size()));
  PutLeU32(&b[10], static_cast<uint32_t>(rowsAt));
  PutLeU32(&b[14], 40);
  PutLeS32(&b[18], PICTURE_WIDTH);
  PutLeS32(&b[22], PICTURE_HEIGHT);
  PutLeU16(&b[26], 1);
  PutLeU16(&b[28], 8);
  PutLeU32(&b[46], 256);
  for (int i = 0; i < 256; ++i) {
    const Colour c = PaletteColour(i);
    b[54 + 4 * i] = ColourBlue(c);
    b[54 + 4 * i + 1] = ColourGreen(c);
    b[54 + 4 * i + 2] = ColourRed(c);
  }
  for (int32_t y = 0; y < PICTURE_HEIGHT; ++y) {
    uint8_t* row = &b[rowsAt + static_cast<size_t>(PICTURE_HEIGHT - 1 - y) * PICTURE_WIDTH];
    for (int32_t x = 0; x < PICTURE_WIDTH; ++x) row[x] = PictureIndex(x, y);
  }
  return b;
}

// The scroll a view of `view` picture pixels may have in a picture of `picture` pixels.
int32_t Clamped(int32_t scroll, int32_t view, int32_t picture) {
  if (view > picture) return 0;
  return std::max(0, std::min(scroll, picture - view));
}

QRgb Rgb(Colour c) { return qRgb(ColourRed(c), ColourGreen(c), ColourBlue(c)); }

// What a view moved by a drag from `scroll` over `stylus` window pixels shows: the scroll
// minus the distance times the scale, truncated, then kept inside the picture.
int32_t Dragged(int32_t scroll, int stylus, float scale, int32_t view, int32_t picture) {
  return Clamped(scroll - static_cast<int32_t>(static_cast<float>(stylus) * scale), view, picture);
}

// Records the mouse events a widget receives: the buttons of the moves, where the releases
// were, and the kind of device each press came from.
class MouseRecorder final : public QObject {
 public:
  explicit MouseRecorder(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~MouseRecorder() override { widget_->removeEventFilter(this); }
  std::vector<Qt::MouseButtons> moves;
  std::vector<QPoint> releases;
  std::vector<QInputDevice::DeviceType> pressedBy;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove)
      moves.push_back(static_cast<QMouseEvent*>(event)->buttons());
    if (event->type() == QEvent::MouseButtonPress) {
      const QPointingDevice* device = static_cast<QMouseEvent*>(event)->pointingDevice();
      pressedBy.push_back(device ? device->type() : QInputDevice::DeviceType::Unknown);
    }
    if (event->type() == QEvent::MouseButtonRelease)
      releases.push_back(static_cast<QMouseEvent*>(event)->position().toPoint());
    return false;
  }

 private:
  QWidget* widget_;
};

class QtStylusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::OpenSuiteWindow(ui_, store_, QtUi::MENU_BAR_HEIGHT);
    store_->WriteBytes("stylus.bmp", EncodePicture());
  }
  static void TearDownTestSuite() {
    CloseMapPicture();
    test::CloseSuiteWindow(ui_, store_);
  }
  void TearDown() override {
    CloseMapPicture();
    g.mapView.scale.store(1.0f);
    g.workerPaused.store(0);
  }

  static QWidget* Window() { return ui_->MainWidget(); }

  // The picture shown at `scale` (picture pixels per window pixel) from the scroll (x, y),
  // the way a map is opened: view bitmap, rows, render.
  static void Show(float scale, int32_t x, int32_t y) {
    g.mapView.scale.store(scale);
    g.mapView.scrollX.store(x);
    g.mapView.scrollY.store(y);
    ASSERT_EQ(OpenMapPicture(u"\\stylus.bmp"), 1);
    g.mapLoaded.store(1);
    ClampScroll();
    ASSERT_EQ(ReadVisibleRows(), 1);
    RenderMapView();
  }

  static PixelSize View() { return ViewBitmapSize(); }

  // The first pixel of the map area in `image` that differs from the picture at the current
  // scale and scroll, as a failure message; empty when all agree.
  static std::string CompareShown(const QImage& image) {
    if (image.width() < WINDOW_WIDTH || image.height() < MAP_HEIGHT) return "image too small";
    const float scale = g.mapView.scale.load();
    const int32_t sx = g.mapView.scrollX.load(), sy = g.mapView.scrollY.load();
    for (int y = 0; y < MAP_HEIGHT; ++y)
      for (int x = 0; x < WINDOW_WIDTH; ++x) {
        const int32_t px = sx + static_cast<int32_t>(static_cast<float>(x) * scale);
        const int32_t py = sy + static_cast<int32_t>(static_cast<float>(y) * scale);
        const QRgb want = Rgb(PaletteColour(PictureIndex(px, py)));
        const QRgb got = image.pixel(x, y) | 0xFF000000u;
        if (got != want) {
          char text[160];
          std::snprintf(text, sizeof text,
                        "window (%d, %d) at scroll (%d, %d): 0x%06X, expected 0x%06X", x, y, sx, sy,
                        got & 0xFFFFFFu, want & 0xFFFFFFu);
          return text;
        }
      }
    return {};
  }

  // Both what the backend holds and what the widget paints from it.
  static void ExpectWindowShowsTheScroll() {
    EXPECT_EQ(CompareShown(ui_->FramebufferCopy()), "") << "framebuffer";
    EXPECT_EQ(CompareShown(Window()->grab().toImage()), "") << "widget";
  }

  // One drag by QTest straight to the map widget: press at `from`, a move to each of `to`,
  // release at the last. Checks the scroll after every step and the window at the end.
  static void DragOnWidget(QPoint from, const std::vector<QPoint>& to) {
    const float scale = g.mapView.scale.load();
    const PixelSize view = View();
    QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(g.workerPaused.load(), 1) << "a plain press on the map begins a drag";
    QPoint last = from;
    for (QPoint p : to) {
      const int32_t wantX =
          Dragged(g.mapView.scrollX.load(), p.x() - last.x(), scale, view.width, PICTURE_WIDTH);
      const int32_t wantY =
          Dragged(g.mapView.scrollY.load(), p.y() - last.y(), scale, view.height, PICTURE_HEIGHT);
      QTest::mouseMove(Window(), p);
      EXPECT_EQ(g.mapView.scrollX.load(), wantX) << "move to " << p.x() << ", " << p.y();
      EXPECT_EQ(g.mapView.scrollY.load(), wantY) << "move to " << p.x() << ", " << p.y();
      last = p;
    }
    QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, last);
    EXPECT_EQ(g.workerPaused.load(), 0) << "the release ends the drag";
    ExpectWindowShowsTheScroll();
  }

  static QtUi* ui_;
  static test::TempStore* store_;
};

QtUi* QtStylusTest::ui_ = nullptr;
test::TempStore* QtStylusTest::store_ = nullptr;

TEST_F(QtStylusTest, PictureIsShownAtItsScrollBeforeAnyDrag) {
  // The model the drags are measured against, checked on its own first.
  Show(1.0f, 101, 57);
  EXPECT_EQ(View(), (PixelSize{WINDOW_WIDTH, MAP_HEIGHT}));
  ExpectWindowShowsTheScroll();
  CloseMapPicture();
  Show(2.0f, 100, 40);
  EXPECT_EQ(View(), (PixelSize{2 * WINDOW_WIDTH, 2 * MAP_HEIGHT}));
  ExpectWindowShowsTheScroll();
}

TEST_F(QtStylusTest, DragAtFullScaleMovesTheMapByTheStylusDistance) {
  Show(1.0f, 300, 200);
  // Left and up, an odd distance, then right and down: the map follows the stylus.
  DragOnWidget({300, 400}, {{250, 371}, {237, 360}, {290, 420}});
  EXPECT_EQ(g.mapView.scrollX.load(), 300 + 10);
  EXPECT_EQ(g.mapView.scrollY.load(), 200 - 20);
}

TEST_F(QtStylusTest, DragAtHalfScaleMovesTheMapTwiceTheStylusDistance) {
  Show(2.0f, 100, 40);
  // 30 window pixels to the left at 50 % is 60 picture pixels to the right.
  DragOnWidget({200, 300}, {{170, 300}});
  EXPECT_EQ(g.mapView.scrollX.load(), 160);
  EXPECT_EQ(g.mapView.scrollY.load(), 40);
  DragOnWidget({200, 300}, {{215, 280}, {190, 270}});
  EXPECT_EQ(g.mapView.scrollX.load(), 160 + 20);
  EXPECT_EQ(g.mapView.scrollY.load(), 40 + 60);
}

TEST_F(QtStylusTest, MovesWithTheButtonHeldCarryTheLeftButton) {
  // The window drops moves without the left button: QTest's must carry it.
  Show(1.0f, 300, 200);
  MouseRecorder recorder(Window());
  QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, {100, 100});
  QTest::mouseMove(Window(), {90, 95});
  QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, {90, 95});
  ASSERT_EQ(recorder.moves.size(), 1u);
  EXPECT_TRUE(recorder.moves[0] & Qt::LeftButton);
  EXPECT_EQ(g.mapView.scrollX.load(), 300 + 10);
  EXPECT_EQ(g.mapView.scrollY.load(), 200 + 5);
}

TEST_F(QtStylusTest, OtherMouseButtonsDoNotDragTheMap) {
  // A mouse's right button is no stylus: its press begins no drag and its moves scroll
  // nothing, also while a left-button drag is under way.
  Show(1.0f, 300, 200);
  QTest::mousePress(Window(), Qt::RightButton, Qt::NoModifier, {100, 100});
  EXPECT_EQ(g.workerPaused.load(), 0);
  QTest::mouseMove(Window(), {50, 50});
  QTest::mouseRelease(Window(), Qt::RightButton, Qt::NoModifier, {50, 50});
  EXPECT_EQ(g.mapView.scrollX.load(), 300);
  EXPECT_EQ(g.mapView.scrollY.load(), 200);

  QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, {100, 100});
  ASSERT_EQ(g.workerPaused.load(), 1);
  const QPointF at(60, 70);
  QMouseEvent rightOnly(QEvent::MouseMove, at, Window()->mapToGlobal(at), Qt::NoButton,
                        Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(Window(), &rightOnly);
  EXPECT_EQ(g.mapView.scrollX.load(), 300);
  EXPECT_EQ(g.mapView.scrollY.load(), 200);
  QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, {100, 100});
  EXPECT_EQ(g.workerPaused.load(), 0);
}

TEST_F(QtStylusTest, ReleaseBeyondTheWindowEndsTheDragWithTheViewInsideThePicture) {
  // Through the platform window, as a real stylus: the moves and the release outside the
  // window reach the pressed map widget through Qt's implicit grab.
  QWindow* window = Window()->windowHandle();
  ASSERT_NE(window, nullptr);
  MouseRecorder recorder(Window());
  Show(1.0f, 900, 800);
  const PixelSize view = View();

  // Up and to the left past the window's corner (negative positions): the map runs to its
  // right and bottom edges and stops there.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, {400, 500});
  ASSERT_EQ(g.workerPaused.load(), 1);
  QTest::mouseMove(window, {-300, -400});
  EXPECT_EQ(g.mapView.scrollX.load(), PICTURE_WIDTH - view.width);
  EXPECT_EQ(g.mapView.scrollY.load(), PICTURE_HEIGHT - view.height);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, {-300, -400});
  ASSERT_TRUE(PumpUntil([] { return g.workerPaused.load() == 0; }))
      << "a release outside the window must end the drag";
  ASSERT_EQ(recorder.releases.size(), 1u);
  EXPECT_EQ(recorder.releases[0], QPoint(-300, -400));
  EXPECT_EQ(g.mapView.scrollX.load(), PICTURE_WIDTH - view.width);
  EXPECT_EQ(g.mapView.scrollY.load(), PICTURE_HEIGHT - view.height);
  ExpectWindowShowsTheScroll();

  // Down and to the right beyond the window's size: back to the top-left corner.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, {50, 60});
  QTest::mouseMove(window, {WINDOW_WIDTH + 900, QtUi::DEFAULT_HEIGHT + 1000});
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier,
                      {WINDOW_WIDTH + 900, QtUi::DEFAULT_HEIGHT + 1000});
  ASSERT_TRUE(PumpUntil([] { return g.workerPaused.load() == 0; }));
  ASSERT_EQ(recorder.releases.size(), 2u);
  EXPECT_EQ(g.mapView.scrollX.load(), 0);
  EXPECT_EQ(g.mapView.scrollY.load(), 0);
  ExpectWindowShowsTheScroll();

  // The drag is over: a hovering stylus no longer moves the map.
  QTest::mouseMove(window, {200, 200});
  Pump();
  EXPECT_EQ(g.mapView.scrollX.load(), 0);
  EXPECT_EQ(g.mapView.scrollY.load(), 0);
}

TEST_F(QtStylusTest, TouchScreenDragsTheMapLikeTheStylus) {
  // The window takes no touch events itself: Qt turns the unhandled touches into the mouse
  // events of the stylus.
  static QPointingDevice* touchScreen =
      QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  Show(2.0f, 200, 100);
  const PixelSize view = View();
  MouseRecorder recorder(Window());
  QTest::touchEvent(Window(), touchScreen).press(0, {300, 300});
  ASSERT_TRUE(PumpUntil([] { return g.workerPaused.load() == 1; }))
      << "the touch press did not reach the window as a stylus press";
  ASSERT_EQ(recorder.pressedBy.size(), 1u);
  EXPECT_EQ(recorder.pressedBy[0], QInputDevice::DeviceType::TouchScreen)
      << "the press is the one Qt made of the touch";
  QTest::touchEvent(Window(), touchScreen).move(0, {260, 330});
  const int32_t wantX = Dragged(200, 260 - 300, 2.0f, view.width, PICTURE_WIDTH);
  const int32_t wantY = Dragged(100, 330 - 300, 2.0f, view.height, PICTURE_HEIGHT);
  EXPECT_TRUE(PumpUntil([&] {
    return g.mapView.scrollX.load() == wantX && g.mapView.scrollY.load() == wantY;
  })) << "scroll ("
      << g.mapView.scrollX.load() << ", " << g.mapView.scrollY.load() << ")";
  QTest::touchEvent(Window(), touchScreen).release(0, {260, 330});
  EXPECT_TRUE(PumpUntil([] { return g.workerPaused.load() == 0; }))
      << "the touch release did not end the drag";
  EXPECT_EQ(g.mapView.scrollX.load(), 280);
  EXPECT_EQ(g.mapView.scrollY.load(), 40);
  ExpectWindowShowsTheScroll();
}

TEST_F(QtStylusTest, PressOnTheMenuBarBeginsNoDrag) {
  // The menu bar lies over the bottom strip of the window: a press there is not the map's.
  Show(1.0f, 300, 200);
  QWidget* bar = ui_->MenuButton(MENU_BUTTON_PROG)->parentWidget();
  const QPoint onBar(bar->width() - 5, 10);  // the empty end of the bar
  QTest::mousePress(Window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    bar->mapTo(Window(), onBar));
  EXPECT_EQ(g.workerPaused.load(), 0);
  QTest::mouseMove(Window()->windowHandle(), bar->mapTo(Window(), onBar) - QPoint(100, 200));
  QTest::mouseRelease(Window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      bar->mapTo(Window(), onBar) - QPoint(100, 200));
  EXPECT_EQ(g.mapView.scrollX.load(), 300);
  EXPECT_EQ(g.mapView.scrollY.load(), 200);
  EXPECT_EQ(g.workerPaused.load(), 0);
}

}  // namespace
}  // namespace vm
