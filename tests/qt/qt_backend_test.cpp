// The Qt backend with the real main window (offscreen), the shell's window procedure and the
// real resources: menus against the menu template, the Setup dialog through its widgets,
// drawing into the framebuffer, and requests from other threads.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <atomic>
#include <thread>

#include "core/state.h"
#include "maps/map_picture.h"
#include "platform/qt/drawing.h"
#include "platform/qt/qt_ui.h"
#include "platform/threads.h"
#include "resources/templates.h"
#include "tests/maps/map_test_support.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qt/qt_window_suite.h"
#include "tests/test_support.h"

namespace vm {
namespace {

using test::Pump;
using test::PaintCounter;
using test::PumpUntil;
using test::WhenModal;

constexpr Colour WHITE = 0x00FFFFFF;

QRgb Rgb(Colour c) { return qRgb(ColourRed(c), ColourGreen(c), ColourBlue(c)); }

// The control of the open dialog `dialog` with template id `id`.
template <class W>
W* ControlOf(QWidget* dialog, int id) {
  for (W* w : dialog->findChildren<W*>())
    if (w->property("vellomapControl").toInt() == id) return w;
  return nullptr;
}


class QtWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::OpenSuiteWindow(ui_, store_);
  }
  static void TearDownTestSuite() { test::CloseSuiteWindow(ui_, store_); }
  void SetUp() override {
    auto dc = ui_->GetDC();
    dc->FillRect(ui_->GetClientRect(), WHITE);
  }

  static QImage Picture() { return ui_->FramebufferCopy(); }

  static QtUi* ui_;
  static test::TempStore* store_;
};

QtUi* QtWindowTest::ui_ = nullptr;
test::TempStore* QtWindowTest::store_ = nullptr;

TEST_F(QtWindowTest, MainWindowIsVellomapWithTheMenuBarInsideTheClientArea) {
  QWidget* window = ui_->MainWidget();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Vellomap - no map"));
  EXPECT_EQ(window->size(), QSize(480, 640));
  EXPECT_EQ(ui_->GetClientRect(), (Rect{0, 0, 480, 640}));
  EXPECT_EQ(Picture().size(), QSize(480, 640));
  ASSERT_TRUE(ui_->HasMenuBar());
  QWidget* bar = ui_->MenuButton(MENU_BUTTON_PROG)->parentWidget();
  EXPECT_EQ(bar->geometry(), QRect(0, 640 - 26, 480, 26));
}

TEST_F(QtWindowTest, ResizeChangesClientRectFramebufferAndMenuBarPlace) {
  QWidget* window = ui_->MainWidget();
  window->resize(400, 500);
  ASSERT_TRUE(PumpUntil([] { return ui_->GetClientRect().right == 400; }));
  EXPECT_EQ(ui_->GetClientRect(), (Rect{0, 0, 400, 500}));
  EXPECT_EQ(Picture().size(), QSize(400, 500));
  EXPECT_EQ(ui_->MenuButton(MENU_BUTTON_PROG)->parentWidget()->geometry(),
            QRect(0, 500 - 26, 400, 26));
  window->resize(480, 640);
  ASSERT_TRUE(PumpUntil([] { return ui_->GetClientRect().bottom == 640; }));
}

// One drop-down menu against its template, recursively.
void ExpectMenuMatches(QMenu* menu, const std::vector<MenuItemTemplate>& items,
                       const QString& where) {
  QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size())) << where.toStdString();
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItemTemplate& item = items[i];
    QAction* action = actions[static_cast<qsizetype>(i)];
    QString place = where + QStringLiteral(" / item %1").arg(i);
    SCOPED_TRACE(place.toStdString());
    if (item.text == nullptr) {
      EXPECT_TRUE(action->isSeparator());
      continue;
    }
    EXPECT_FALSE(action->isSeparator());
    EXPECT_EQ(action->text(), QString::fromUtf16(item.text));
    if (!item.children.empty()) {
      ASSERT_NE(action->menu(), nullptr);
      ExpectMenuMatches(action->menu(), item.children,
                        place + QStringLiteral(" ") + action->text());
    } else {
      EXPECT_EQ(action->menu(), nullptr);
      EXPECT_EQ(action->property("vellomapCommand").toInt(), item.id);
    }
  }
}

TEST_F(QtWindowTest, EachDropDownOpensWithTheItemsOfTheMenuTemplate) {
  const std::vector<MenuButtonTemplate>& buttons = MenuBarTemplate(MENU_BAR_MAIN);
  // The program's five menus, then "Tools".
  ASSERT_EQ(buttons.size(), 6u);
  const char16_t* expectedTexts[] = {u"Prog", u"Zoom", u"Map", u"GPS", u"Info", u"Tools"};
  const int expectedIds[] = {MENU_BUTTON_PROG, MENU_BUTTON_ZOOM, MENU_BUTTON_MAP, MENU_BUTTON_GPS,
                             MENU_BUTTON_INFO, MENU_BUTTON_TOOLS};
  for (size_t b = 0; b < buttons.size(); ++b) {
    EXPECT_EQ(buttons[b].buttonId, expectedIds[b]);
    QToolButton* button = ui_->MenuButton(buttons[b].buttonId);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf16(expectedTexts[b]));
    ASSERT_NE(button->menu(), nullptr);

    // Open it the way a tap does, see it shown, close it again.
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (button->menu()->isVisible()) {
        shown = true;
        button->menu()->close();
      }
    });
    closer.start(10);
    button->showMenu();
    EXPECT_TRUE(shown) << "button " << buttons[b].buttonId;
    ExpectMenuMatches(button->menu(), buttons[b].items, button->text());
  }
}

// A picture dragged from a file manager onto the window opens as "New Map (BMP)" opens it;
// a drag of no local file is refused.
TEST_F(QtWindowTest, APictureDroppedOnTheWindowOpens) {
  store_->WriteBytes("dropped.bmp", test::EncodeBmp(test::MakePicture(120, 90, 8)));
  QWidget* window = ui_->MainWidget();
  const QPoint middle(window->width() / 2, window->height() / 2);

  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/map.bmp")});
  QDragEnterEvent refused(middle, Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &refused);
  EXPECT_FALSE(refused.isAccepted());

  QMimeData local;
  local.setUrls({QUrl::fromLocalFile(QString::fromStdString(store_->Path("dropped.bmp")))});
  QDragEnterEvent enter(middle, Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(middle), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  ASSERT_TRUE(PumpUntil([] { return g.mapLoaded.load() == 1; }));
  EXPECT_EQ(OpenPictureSize(), (PixelSize{120, 90}));
  EXPECT_EQ(std::u16string(g.currentBitmapPath), u"\\dropped.bmp") << "inside the store";
  EXPECT_EQ(g.mapCalibrated.load(), 0);

  CloseMapPicture();
  g.mapLoaded.store(0);
  g.currentBitmapPath[0] = 0;
}

TEST_F(QtWindowTest, ChoosingAnItemSendsItsCommandToTheWindowProcedure) {
  // "Center my position" flips the flag and the menu refresh sets its check mark.
  std::vector<QAction*> actions = ui_->MenuActions(CMD_CENTER_POSITION);
  ASSERT_EQ(actions.size(), 1u);
  int before = g.centreOnPosition.load();
  actions[0]->trigger();
  ASSERT_TRUE(PumpUntil([&] { return g.centreOnPosition.load() != before; }));
  EXPECT_EQ(actions[0]->isChecked(), g.centreOnPosition.load() != 0);
  actions[0]->trigger();
  ASSERT_TRUE(PumpUntil([&] { return g.centreOnPosition.load() == before; }));
  EXPECT_EQ(actions[0]->isChecked(), before != 0);
}

TEST_F(QtWindowTest, MenuUpdatesFromAnotherThreadReachTheItemsOnTheUiThread) {
  QAction* connect = ui_->MenuActions(CMD_CONNECT).at(0);
  QAction* zoom = ui_->MenuActions(CMD_ZOOM_200).at(0);
  bool wasEnabled = connect->isEnabled();
  std::thread other([] {
    ui_->EnableMenuItem(CMD_CONNECT, false);
    ui_->CheckMenuItem(CMD_ZOOM_200, true);
    ui_->EnableMenuItem(99999, false);  // no such item: nothing
  });
  other.join();
  // Handed over, not applied from the other thread.
  EXPECT_EQ(connect->isEnabled(), wasEnabled);
  ASSERT_TRUE(PumpUntil([&] { return !connect->isEnabled() && zoom->isChecked(); }));
  ui_->EnableMenuItem(CMD_CONNECT, true);
  ui_->CheckMenuItem(CMD_ZOOM_200, false);
  EXPECT_TRUE(connect->isEnabled());
  EXPECT_FALSE(zoom->isChecked());
  EXPECT_FALSE(zoom->isCheckable());  // an unmarked item shows no box
}

TEST_F(QtWindowTest, SetupDialogThroughItsWidgetsWritesTheSettingsFile) {
  QAction* options = ui_->MenuActions(CMD_OPTIONS).at(0);
  QString caption;
  WhenModal<QDialog> answer([&](QDialog* dialog) {
    caption = dialog->windowTitle();
    auto* unit = ControlOf<QComboBox>(dialog, IDC_SETUP_UNIT);
    auto* ok = ControlOf<QPushButton>(dialog, IDC_SETUP_OK);
    if (!unit || !ok) return false;
    EXPECT_EQ(unit->count(), 3);
    unit->setCurrentIndex(unit->findText(QStringLiteral("miles")));
    ok->click();
    return true;
  });
  options->trigger();
  ASSERT_TRUE(PumpUntil([&] { return answer.done() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(caption, QStringLiteral("Setup"));

  std::vector<uint8_t> file = store_->ReadBytes("SetupG.set");
  std::vector<uint8_t> expected(20, 0);
  expected[8] = 1;  // unit: miles
  expected[16] = 2;  // the play speed of a fresh store: 1 s
  EXPECT_EQ(file, expected);
}

// A stored play speed the box cannot show (5) is shown as the 1 s entry; the user choosing
// that very entry in the box (Qt tells it as "activated", also for the current entry) stores
// it, where an untouched box would have kept the 5.
TEST_F(QtWindowTest, ChoosingTheShownEntryOfASetupBoxStoresIt) {
  store_->WriteBytes("SetupG.set", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0});
  QAction* options = ui_->MenuActions(CMD_OPTIONS).at(0);
  int shown = -1;
  WhenModal<QDialog> answer([&](QDialog* dialog) {
    auto* speed = ControlOf<QComboBox>(dialog, IDC_SETUP_PLAY_SPEED);
    auto* ok = ControlOf<QPushButton>(dialog, IDC_SETUP_OK);
    if (!speed || !ok) return false;
    shown = speed->currentIndex();
    emit speed->activated(speed->currentIndex());
    ok->click();
    return true;
  });
  options->trigger();
  ASSERT_TRUE(PumpUntil([&] { return answer.done() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(store_->ReadBytes("SetupG.set"),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));
}

TEST_F(QtWindowTest, DrawingFromAnotherThreadLandsInTheFramebufferAndOnScreen) {
  std::thread painter([] {
    auto dc = ui_->GetDC();
    dc->FillRect({20, 20, 60, 40}, 0x0000FF);       // red
    dc->Polyline(100, 100, 200, 100, 0xFF0000, 5);  // blue, 5 wide
  });
  painter.join();
  QImage picture = Picture();
  EXPECT_EQ(picture.pixel(20, 20), Rgb(0x0000FF));
  EXPECT_EQ(picture.pixel(59, 39), Rgb(0x0000FF));
  EXPECT_EQ(picture.pixel(60, 39), Rgb(WHITE));  // right edge excluded
  EXPECT_EQ(picture.pixel(59, 40), Rgb(WHITE));  // bottom edge excluded
  for (int y = 98; y <= 102; ++y) EXPECT_EQ(picture.pixel(150, y), Rgb(0xFF0000)) << y;
  EXPECT_EQ(picture.pixel(150, 104), Rgb(WHITE));

  // The user-interface thread presents it: the window repaints, showing it.
  Pump();  // whatever was pending before
  PaintCounter paints(ui_->MainWidget());
  std::thread again([] { ui_->GetDC()->FillRect({0, 0, 1, 1}, WHITE); });
  again.join();
  EXPECT_EQ(paints.count(), 0);  // not painted from the other thread
  ASSERT_TRUE(PumpUntil([&] { return paints.count() > 0; }));
  QImage shown = ui_->MainWidget()->grab().toImage();
  EXPECT_EQ(shown.pixel(30, 30), Rgb(0x0000FF));
  EXPECT_EQ(shown.pixel(150, 100), Rgb(0xFF0000));
}

TEST_F(QtWindowTest, EllipseKeepsInsideItsHalfOpenBoxAndIsNotFilled) {
  // A circle of radius 3 at (10, 10): the box (7, 7, 13, 13).
  ui_->GetDC()->Ellipse({7, 7, 13, 13}, 0x00FF00, 1);
  QImage picture = Picture();
  const QRgb green = Rgb(0x00FF00);
  int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (picture.pixel(x, y) == green) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  EXPECT_EQ(minX, 7);
  EXPECT_EQ(maxX, 12);
  EXPECT_EQ(minY, 7);
  EXPECT_EQ(maxY, 12);
  EXPECT_EQ(picture.pixel(10, 10), Rgb(WHITE));
}

TEST_F(QtWindowTest, ClipRegionReplaysUnionExclusiveOrAndIntersection) {
  struct Case {
    const char* legend;
    Region region;
    QPoint inside, outside;
  };
  Region corner({0, 0, 100, 100});
  corner.Xor({65, 65, 100, 100});
  Region two({0, 0, 50, 50});
  two.Union({50, 50, 100, 100});
  Region cut = corner;
  cut.Intersect({0, 0, 40, 100});
  const Case cases[] = {
      {"xor removes a corner", corner, {50, 50}, {80, 80}},
      {"union adds a block", two, {75, 75}, {75, 25}},
      {"intersection keeps the part inside a rectangle", cut, {30, 90}, {50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    auto dc = ui_->GetDC();
    dc->FillRect({0, 0, 100, 100}, WHITE);
    dc->SelectClipRegion(c.region);
    dc->FillRect({0, 0, 100, 100}, 0x000000);
    dc.reset();
    QImage picture = Picture();
    EXPECT_EQ(picture.pixel(c.inside), Rgb(0x000000));
    EXPECT_EQ(picture.pixel(c.outside), Rgb(WHITE));
  }
}

// A palette of 16 entries (blue, green, red, reserved): entry i is red i * 16.
std::vector<uint8_t> RampPalette() {
  std::vector<uint8_t> palette(16 * 4, 0);
  for (int i = 0; i < 16; ++i) palette[4 * i + 2] = static_cast<uint8_t>(i * 16);
  return palette;
}
QRgb RampColour(int i) { return qRgb(i * 16, 0, 0); }

TEST_F(QtWindowTest, StretchBitmapIsBottomUpAndNearestNeighbour) {
  std::vector<uint8_t> palette = RampPalette();
  // 2 x 2 pixels: the lower row 1, 2 and the upper row 3, 4, stored lowest row first.
  std::vector<uint8_t> bits4 = {0x12, 0, 0, 0, 0x34, 0, 0, 0};
  std::vector<uint8_t> bits8 = {1, 2, 0, 0, 3, 4, 0, 0};
  for (int bpp : {4, 8}) {
    SCOPED_TRACE(bpp);
    BitmapView view{2, 2, bpp, bpp == 4 ? bits4.data() : bits8.data(), 4, palette.data(), 16};
    ui_->GetDC()->StretchBitmap(view, {0, 0, 2, 2}, {100, 100, 120, 120});
    QImage picture = Picture();
    for (int y = 100; y < 120; ++y) {
      for (int x = 100; x < 120; ++x) {
        int expected = y < 110 ? (x < 110 ? 3 : 4) : (x < 110 ? 1 : 2);
        ASSERT_EQ(picture.pixel(x, y), RampColour(expected)) << x << "," << y;
      }
    }
    EXPECT_EQ(picture.pixel(120, 110), Rgb(WHITE));
    EXPECT_EQ(picture.pixel(110, 120), Rgb(WHITE));
  }
}

TEST_F(QtWindowTest, StretchBitmapOfPartOfThePictureAndIndexesBeyondThePalette) {
  std::vector<uint8_t> palette = RampPalette();
  std::vector<uint8_t> bits = {1, 200, 0, 0, 3, 4, 0, 0};  // 200: no such palette entry
  BitmapView view{2, 2, 8, bits.data(), 4, palette.data(), 16};
  auto dc = ui_->GetDC();
  dc->StretchBitmap(view, {1, 0, 2, 1}, {0, 0, 8, 8});   // the upper right pixel
  dc->StretchBitmap(view, {1, 1, 2, 2}, {8, 0, 16, 8});  // the lower right pixel
  dc.reset();
  QImage picture = Picture();
  EXPECT_EQ(picture.pixel(0, 0), RampColour(4));
  EXPECT_EQ(picture.pixel(7, 7), RampColour(4));
  EXPECT_EQ(picture.pixel(12, 4), qRgb(0, 0, 0));
  // Malformed views draw nothing.
  BitmapView narrow{2, 2, 8, bits.data(), 1, palette.data(), 16};  // stride below a row
  BitmapView deep{2, 2, 24, bits.data(), 4, palette.data(), 16};
  ui_->GetDC()->StretchBitmap(narrow, {0, 0, 2, 2}, {20, 0, 40, 20});
  ui_->GetDC()->StretchBitmap(deep, {0, 0, 2, 2}, {20, 0, 40, 20});
  EXPECT_EQ(Picture().pixel(30, 10), Rgb(WHITE));
}

// A bitmap of `width` x `height` pixels whose every pixel has its own index pattern, with a
// palette of `colours` distinct entries (fewer than the pixels may use: the rest show black).
struct TestBitmap {
  std::vector<uint8_t> bits, palette;
  BitmapView view;
  TestBitmap(int32_t width, int32_t height, int bpp, int colours, uint64_t generation) {
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4 + 4;  // room to spare
    bits.assign(stride * height, 0);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) Set(x, y, (x * 7 + y * 13 + x * y) % (bpp == 4 ? 16 : 256), stride, bpp);
    palette.assign(4 * colours, 0);
    for (int i = 0; i < colours; ++i) {
      palette[4 * i] = static_cast<uint8_t>(i * 37);
      palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
      palette[4 * i + 2] = static_cast<uint8_t>(i * 11 + 3);
    }
    view = {width, height, bpp, bits.data(), stride, palette.data(), colours, generation};
  }
  // Pixel (x, y) of the stored order (row 0 the lowest).
  void Set(int32_t x, int32_t y, int index, size_t stride, int bpp) {
    uint8_t* row = bits.data() + y * stride;
    if (bpp == 8) {
      row[x] = static_cast<uint8_t>(index);
    } else {
      uint8_t& pair = row[x / 2];
      pair = (x & 1) ? (pair & 0xF0) | index : (pair & 0x0F) | (index << 4);
    }
  }
};

// The stretch as the painter does it: the indexed image of the source drawn scaled, without
// smoothing, onto the part of the destination that the picture's part of the source covers.
QImage PaintersStretch(QImage image, const BitmapView& bitmap, Rect source, Rect destination,
                       const QRegion* clip) {
  QImage part = IndexedImageOf(bitmap, source);
  if (part.isNull()) return image;
  double sx = double(destination.right - destination.left) / (source.right - source.left);
  double sy = double(destination.bottom - destination.top) / (source.bottom - source.top);
  int left = std::max(source.left, 0), top = std::max(source.top, 0);
  QRectF target(destination.left + (left - source.left) * sx,
                destination.top + (top - source.top) * sy, part.width() * sx, part.height() * sy);
  QPainter p(&image);
  if (clip) p.setClipRegion(*clip);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(target, part);
  return image;
}

TEST(StretchOntoTest, MatchesThePaintersNearestNeighbourScaling) {
  struct Case {
    const char* legend;
    int32_t width, height;
    int bpp;
    Rect source, destination;
  };
  const Case cases[] = {
      {"the same size", 60, 40, 8, {0, 0, 60, 40}, {10, 20, 70, 60}},
      {"twice, 16 colours", 31, 17, 4, {0, 0, 31, 17}, {0, 0, 62, 34}},
      {"four times, odd start", 25, 19, 4, {0, 0, 25, 19}, {-3, 5, 97, 81}},
      {"a half", 200, 160, 8, {0, 0, 200, 160}, {0, 0, 100, 80}},
      {"a quarter, 16 colours", 400, 300, 4, {0, 0, 400, 300}, {7, 3, 107, 78}},
      {"three to seven", 63, 45, 8, {0, 0, 63, 45}, {0, 0, 147, 105}},
      {"seven to three", 147, 105, 4, {0, 0, 147, 105}, {1, 1, 64, 46}},
      {"source beyond every edge", 50, 30, 8, {-5, -4, 58, 37}, {0, 0, 150, 90}},
      {"a half of a source beyond the edges", 50, 30, 8, {-4, -2, 46, 28}, {3, 3, 28, 18}},
      {"odd part of 16 colours", 41, 33, 4, {3, 5, 28, 30}, {2, 2, 102, 77}},
      {"destination past the image", 80, 60, 8, {0, 0, 80, 60}, {150, 100, 310, 220}},
      {"window of a view", 240, 154, 8, {0, 0, 240, 154}, {0, 0, 240, 308}},
  };
  const QRegion clip = QRegion(0, 0, 200, 90) | QRegion(30, 80, 140, 200);
  // One kept copy throughout, as in the window: each bitmap is first drawn elsewhere at
  // another scale, then unclipped, then clipped (the same pixels again, converted nothing).
  IndexedCopy copy;
  uint64_t generation = 1;
  for (const Case& c : cases) {
    TestBitmap bitmap(c.width, c.height, c.bpp, c.bpp == 4 ? 12 : 200, generation++);
    QImage elsewhere(100, 100, QImage::Format_RGB32);
    StretchOnto(elsewhere, copy, bitmap.view, c.source, {5, 5, 42, 28}, nullptr);
    for (const QRegion* region : {static_cast<const QRegion*>(nullptr), &clip}) {
      SCOPED_TRACE(testing::Message() << c.legend << (region ? ", clipped" : ""));
      QImage blank(240, 200, QImage::Format_RGB32);
      blank.fill(Qt::white);
      QImage expected = PaintersStretch(blank, bitmap.view, c.source, c.destination, region);
      QImage ours = blank.copy();
      StretchOnto(ours, copy, bitmap.view, c.source, c.destination, region);
      int differing = 0;
      for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
          if (ours.pixel(x, y) != expected.pixel(x, y) && differing++ < 3)
            ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << ours.pixel(x, y)
                          << " instead of " << expected.pixel(x, y);
      EXPECT_EQ(differing, 0);
      EXPECT_NE(ours, blank);
    }
  }
}

TEST_F(QtWindowTest, StretchBitmapConvertsAgainOnlyWhenTheGenerationChanges) {
  std::vector<uint8_t> palette = RampPalette();
  for (int bpp : {4, 8}) {
    SCOPED_TRACE(bpp);
    // One picture row of two pixels: indexes 1 and 2, then 5 and 6, then 9 and 10.
    std::vector<uint8_t> bits =
        bpp == 4 ? std::vector<uint8_t>{0x12, 0, 0, 0} : std::vector<uint8_t>{1, 2, 0, 0};
    auto setBits = [&](int a, int b) {
      if (bpp == 4)
        bits[0] = static_cast<uint8_t>(a << 4 | b);
      else
        bits[0] = static_cast<uint8_t>(a), bits[1] = static_cast<uint8_t>(b);
    };
    BitmapView view{2, 1, bpp, bits.data(), 4, palette.data(), 16, 41};
    auto draw = [&] {
      ui_->GetDC()->StretchBitmap(view, {0, 0, 2, 1}, {200, 200, 240, 220});
      QImage picture = Picture();
      return std::pair(picture.pixel(205, 210), picture.pixel(235, 210));
    };
    EXPECT_EQ(draw(), std::pair(RampColour(1), RampColour(2)));
    // New bits with a new generation show.
    setBits(5, 6);
    view.generation = 42;
    EXPECT_EQ(draw(), std::pair(RampColour(5), RampColour(6)));
    // The same generation promises the same bits: what was kept is drawn, not these.
    setBits(9, 10);
    EXPECT_EQ(draw(), std::pair(RampColour(5), RampColour(6)));
    // A new palette comes with a new generation too.
    std::vector<uint8_t> other = palette;
    other[4 * 9 + 1] = 0xFF;
    view.palette = other.data();
    view.generation = 43;
    EXPECT_EQ(draw(), std::pair(qRgb(9 * 16, 255, 0), RampColour(10)));
    view.palette = palette.data();
    // Generation 0 is unknown: converted on every draw.
    view.generation = 0;
    EXPECT_EQ(draw(), std::pair(RampColour(9), RampColour(10)));
    setBits(3, 4);
    EXPECT_EQ(draw(), std::pair(RampColour(3), RampColour(4)));
    setBits(7, 8);
    EXPECT_EQ(draw(), std::pair(RampColour(7), RampColour(8)));
  }
}

TEST_F(QtWindowTest, TwoThreadsStretchTheirOwnBitmapsSideBySide) {
  // Each thread redraws its own bitmap into its own half, alternating with the other, so
  // that the kept copy changes hands on nearly every draw.
  TestBitmap left(30, 20, 8, 256, 100), right(30, 20, 4, 16, 200);
  auto redraw = [](const TestBitmap* bitmap, Rect destination) {
    for (int i = 0; i < 200; ++i) {
      auto dc = ui_->GetDC();
      dc->SelectClipRegion(Region(destination));
      dc->StretchBitmap(bitmap->view, {0, 0, 30, 20}, destination);
    }
  };
  const Rect leftHalf{0, 0, 240, 160}, rightHalf{240, 0, 480, 160};
  std::thread a(redraw, &left, leftHalf), b(redraw, &right, rightHalf);
  a.join();
  b.join();
  Pump();
  QImage picture = Picture();
  for (auto [bitmap, half] : {std::pair(&left, leftHalf), std::pair(&right, rightHalf)}) {
    QImage blank(480, 640, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage expected = PaintersStretch(blank, bitmap->view, {0, 0, 30, 20}, half, nullptr);
    EXPECT_EQ(picture.copy(QRectOf(half)), expected.copy(QRectOf(half)));
  }
}

TEST_F(QtWindowTest, DrawTextFillsItsBackgroundAndWritesInTheTextColour) {
  ui_->GetDC()->DrawText(u"12.5 km", {10, 300, 90, 315}, 0xFF0000, 0x00FF00,
                         DeviceContext::TextAlign::Left);
  QImage picture = Picture();
  int background = 0, inked = 0;
  for (int y = 300; y < 315; ++y) {
    for (int x = 10; x < 90; ++x) {
      background += picture.pixel(x, y) == Rgb(0x00FF00);
      inked += picture.pixel(x, y) != Rgb(0x00FF00) && picture.pixel(x, y) != Rgb(WHITE);
    }
  }
  EXPECT_GT(background, 100);
  EXPECT_GT(inked, 10);
  for (int y = 300; y < 315; ++y) EXPECT_EQ(picture.pixel(90, y), Rgb(WHITE));
  for (int x = 0; x < 100; ++x) EXPECT_EQ(picture.pixel(x, 316), Rgb(WHITE));
}

// As on the device, the opaque background lies behind the characters only: a label drawn
// into a wide rectangle (a waypoint name gets 400 pixels) leaves the map beside it alone.
TEST_F(QtWindowTest, DrawTextBackgroundCoversTheTextNotTheWholeRectangle) {
  ui_->GetDC()->DrawText(u"Hut", {10, 300, 410, 320}, 0xC80000, 0x00FFFF,
                         DeviceContext::TextAlign::Left);
  QImage picture = Picture();
  int background = 0;
  for (int y = 300; y < 320; ++y)
    for (int x = 10; x < 20; ++x) background += picture.pixel(x, y) == Rgb(0x00FFFF);
  EXPECT_GT(background, 20);
  for (int y = 300; y < 320; ++y)
    for (int x = 100; x < 410; ++x) ASSERT_EQ(picture.pixel(x, y), Rgb(WHITE)) << x << "," << y;
}

TEST_F(QtWindowTest, MessageBoxOfAnotherThreadIsShownWhileTheUiThreadWaits) {
  struct Case {
    uint32_t flags;
    QMessageBox::StandardButton press;
    int expected;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK, QMessageBox::Critical},
      {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Cancel, IDCANCEL, QMessageBox::Warning},
      {MB_OKCANCEL, QMessageBox::Ok, IDOK, QMessageBox::NoIcon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal<QMessageBox> answer([&](QMessageBox* box) {
      text = box->text();
      caption = box->windowTitle();
      icon = box->icon();
      box->button(c.press)->click();
      return true;
    });
    std::atomic<int> result{0};
    std::thread worker([&] {
      result.store(
          ui_->MessageBox(u"GPS reciver was disconnected !!!", u"Communication GPS", c.flags));
    });
    // The user-interface thread waits the way the shell's polling loops do: sleeping and
    // serving, without an event loop of its own.
    for (int i = 0; i < 500 && result.load() == 0; ++i) {
      Sleep(10);
      ui_->ServeOtherThreads();
    }
    worker.join();
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(result.load(), c.expected);
    EXPECT_EQ(text, QStringLiteral("GPS reciver was disconnected !!!"));
    EXPECT_EQ(caption, QStringLiteral("Communication GPS"));
    EXPECT_EQ(icon, c.icon);
  }
}

// The three-way question: its two named buttons and "Cancel"; "Cancel",
// Escape and the close box all answer IDCANCEL. Asked from another thread while the
// user-interface thread waits, and from the user-interface thread itself.
TEST_F(QtWindowTest, AChoiceBoxNamesItsButtonsAndEscapeCancels) {
  enum class Act { First, Second, Cancel, Escape, Close };
  struct Case {
    Act act;
    bool fromOtherThread;
    int expected;
  };
  const Case cases[] = {
      {Act::First, true, IDYES},      {Act::Second, true, IDNO},    {Act::Cancel, true, IDCANCEL},
      {Act::Escape, true, IDCANCEL},  {Act::Close, true, IDCANCEL}, {Act::Second, false, IDNO},
      {Act::Escape, false, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.act) * 10 + (c.fromOtherThread ? 1 : 0));
    QStringList buttons;
    QString text, caption;
    WhenModal<QMessageBox> answer([&](QMessageBox* box) {
      text = box->text();
      caption = box->windowTitle();
      buttons.clear();
      QAbstractButton* named[3] = {};
      for (QAbstractButton* b : box->buttons()) {
        buttons.push_back(b->text());
        if (b->text() == QStringLiteral("Way")) named[0] = b;
        if (b->text() == QStringLiteral("Track")) named[1] = b;
        if (b->text() == QStringLiteral("Cancel")) named[2] = b;
      }
      switch (c.act) {
        case Act::First:
        case Act::Second:
        case Act::Cancel:
          if (QAbstractButton* b = named[static_cast<int>(c.act)]) b->click();
          break;
        case Act::Escape: {
          QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(box, &escape);
          break;
        }
        case Act::Close:
          box->close();
          break;
      }
      return true;
    });
    std::atomic<int> result{0};
    auto ask = [&] {
      result.store(ui_->AskChoice(u"The file holds a track.", u"Import GPX", {u"Way", u"Track"}));
    };
    if (c.fromOtherThread) {
      std::thread worker(ask);
      for (int i = 0; i < 500 && result.load() == 0; ++i) {
        Sleep(10);
        ui_->ServeOtherThreads();
      }
      worker.join();
    } else {
      ask();
    }
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(result.load(), c.expected);
    EXPECT_EQ(text, QStringLiteral("The file holds a track."));
    EXPECT_EQ(caption, QStringLiteral("Import GPX"));
    // The order on screen is the platform's: the three texts, each once.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Track"),
                                    QStringLiteral("Way")}));
  }
}

TEST_F(QtWindowTest, DialogControlsFromAnotherThreadAreServedByTheOpenDialog) {
  std::thread worker;
  struct Seen {
    int selection = -2;
    std::u16string text;
    bool check = false;
    int after = -2;
    std::atomic<bool> finished{false};
  } seen;
  DialogHandle handle = 0;
  int result = ui_->DialogBox(DIALOG_SETUP, [&](DialogHandle d, DialogEvent event, int) {
    if (event != DialogEvent::Init) return false;
    handle = d;
    ui_->ComboAdd(d, IDC_SETUP_UNIT, u"meters");
    ui_->ComboAdd(d, IDC_SETUP_UNIT, u"miles");
    worker = std::thread([&seen, d] {
      ui_->ComboAdd(d, IDC_SETUP_UNIT, u"nautical miles");
      ui_->ComboSetSelection(d, IDC_SETUP_UNIT, 2);
      seen.selection = ui_->ComboGetSelection(d, IDC_SETUP_UNIT);
      WChar buffer[100];
      ui_->GetItemText(d, IDC_SETUP_UNIT, buffer, 100);
      seen.text = buffer;
      ui_->SetCheck(d, IDC_SETUP_BEST_MAP, true);
      seen.check = ui_->GetCheck(d, IDC_SETUP_BEST_MAP);
      ui_->EndDialog(d, 7);
      // Once the dialog has closed, its handle names nothing.
      seen.after = ui_->ComboGetSelection(d, IDC_SETUP_UNIT);
      seen.finished.store(true);
    });
    return true;
  });
  // The dialog may close before the worker's last question is served: this thread goes on
  // serving until the worker is through, as a join alone would deadlock with it.
  EXPECT_TRUE(PumpUntil([&] { return seen.finished.load(); }, 10000));
  worker.join();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(seen.selection, 2);
  EXPECT_EQ(seen.text, u"nautical miles");
  EXPECT_TRUE(seen.check);
  EXPECT_EQ(seen.after, -1);
  EXPECT_EQ(ui_->ComboGetSelection(handle, IDC_SETUP_UNIT), -1);
  EXPECT_EQ(ui_->DialogControl(handle, IDC_SETUP_UNIT), nullptr);
}

TEST_F(QtWindowTest, CloseBoxIsTheCancelCommandOfTheProcedure) {
  struct Case {
    const char* legend;
    bool procHandlesCancel;
  };
  for (Case c : {Case{"handled", true}, Case{"ignored: closes anyway", false}}) {
    SCOPED_TRACE(c.legend);
    std::vector<int> commands;
    WhenModal<QDialog> closer([](QDialog* dialog) {
      dialog->close();
      return true;
    });
    int result = ui_->DialogBox(DIALOG_ABOUT, [&](DialogHandle d, DialogEvent event, int id) {
      if (event != DialogEvent::Command) return true;
      commands.push_back(id);
      if (!c.procHandlesCancel) return false;
      ui_->EndDialog(d, 5);
      return true;
    });
    EXPECT_EQ(commands, std::vector<int>{IDCANCEL});
    EXPECT_EQ(result, c.procHandlesCancel ? 5 : IDCANCEL);
  }
}

TEST_F(QtWindowTest, DialogTextsAndListsFollowTheirControls) {
  struct Seen {
    int copied = -1;
    std::u16string text;
    bool readOnly = false;
  } seen;
  ui_->DialogBox(DIALOG_LOAD_FILE, [&](DialogHandle d, DialogEvent event, int) {
    if (event != DialogEvent::Init) return false;
    ui_->SetItemText(d, IDC_LOAD_PATH, u"abcdef");
    WChar small[4];
    seen.copied = ui_->GetItemText(d, IDC_LOAD_PATH, small, 4);  // 3 units and the 0
    seen.text = small;
    auto* edit = qobject_cast<QLineEdit*>(ui_->DialogControl(d, IDC_LOAD_PATH));
    seen.readOnly = edit == nullptr || edit->isReadOnly();
    ui_->EnableItem(d, IDC_LOAD_BROWSE, false);
    EXPECT_FALSE(ui_->DialogControl(d, IDC_LOAD_BROWSE)->isEnabled());
    ui_->EndDialog(d, IDOK);  // already in its opening: the dialog never shows
    return true;
  });
  EXPECT_EQ(seen.copied, 3);
  EXPECT_EQ(seen.text, u"abc");
  EXPECT_FALSE(seen.readOnly);
}

// A field's text read into a smaller buffer never ends in half a character.
TEST_F(QtWindowTest, DialogTextCutToTheBufferKeepsEveryCharacterWhole) {
  for (const test::ItemTextCut& c : test::ItemTextCuts()) {
    SCOPED_TRACE(c.legend);
    int copied = -1;
    std::u16string read;
    ui_->DialogBox(DIALOG_LOAD_FILE, [&](DialogHandle d, DialogEvent event, int) {
      if (event != DialogEvent::Init) return false;
      ui_->SetItemText(d, IDC_LOAD_PATH, c.text.c_str());
      std::vector<WChar> buffer(static_cast<size_t>(c.capacity), u'?');
      copied = ui_->GetItemText(d, IDC_LOAD_PATH, buffer.data(), c.capacity);
      read = buffer.data();
      ui_->EndDialog(d, IDOK);
      return true;
    });
    EXPECT_EQ(copied, static_cast<int>(c.read.size()));
    EXPECT_EQ(read, c.read);
  }
}

TEST_F(QtWindowTest, OpenPickerGivesTheHostPathAndRefusesNamesLongerThanTheBuffer) {
  std::string shortName = store_->Path("a.map");
  std::string longName = store_->Path(std::string(60, 'x') + ".map");
  store_->WriteBytes("a.map", {1});
  store_->WriteBytes(std::string(60, 'x') + ".map", {1});
  std::u16string shortWide = Utf8ToWide(shortName);
  struct Case {
    std::string pick;
    int capacity;
    bool ok;
  };
  const Case cases[] = {
      {shortName, static_cast<int>(shortWide.size()) + 1, true},
      {shortName, static_cast<int>(shortWide.size()), false},  // no room for the 0
      {longName, 50, false},                                   // the pickers' 50-unit name buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick + " in " + std::to_string(c.capacity));
    QString filter;
    WhenModal<QFileDialog> chooser([&](QFileDialog* dialog) {
      filter = dialog->nameFilters().value(0);
      EXPECT_TRUE(test::EnterFileName(dialog, QString::fromStdString(c.pick)));
      static_cast<QDialog*>(dialog)->accept();
      return true;
    });
    std::vector<WChar> result(static_cast<size_t>(c.capacity), u'?');
    FileDialogRequest request{u"Open File", u"Map file", u"*.map", c.capacity};
    EXPECT_EQ(ui_->GetOpenFileName(request, result.data()), c.ok);
    EXPECT_TRUE(chooser.done());
    EXPECT_EQ(filter, QStringLiteral("Map file (*.map)"));
    EXPECT_EQ(std::u16string(result.data()), c.ok ? Utf8ToWide(c.pick) : u"");
  }
}

// The save chooser opens in the file store's root, and a name typed without an extension gets
// the one of the file type shown, so that the open chooser of that type lists the file; a
// name with its own extension, or ending in its point, is kept as typed; a name already there
// is taken without a question (the caller replaces the file whole).
TEST_F(QtWindowTest, SavePickerStartsInTheStoreAndCompletesANameWithoutExtension) {
  struct Case {
    const char* typed;
    const char* saved;
  };
  store_->WriteBytes("kept.trk", {1});  // a file there already is chosen without a question
  const Case cases[] = {
      {"t1", "t1.trk"}, {"t2.trk", "t2.trk"}, {"trip.", "trip."}, {"kept", "kept.trk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int boxes = 0;
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++boxes;
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
      }
    });
    boxWatch.start(10);
    QString directory;
    WhenModal<QFileDialog> chooser([&](QFileDialog* dialog) {
      directory = dialog->directory().absolutePath();
      EXPECT_TRUE(test::EnterFileName(dialog, QString::fromUtf8(c.typed)));
      static_cast<QDialog*>(dialog)->accept();
      return true;
    });
    WChar result[100] = {};
    FileDialogRequest request{u"Save As", u"Track file", u"*.trk", 100};
    EXPECT_TRUE(ui_->GetSaveFileName(request, result));
    EXPECT_TRUE(chooser.done());
    EXPECT_EQ(directory.toStdString(),
              QDir(QString::fromStdString(StoreRoot())).absolutePath().toStdString());
    EXPECT_EQ(std::u16string(result), Utf8ToWide(store_->Path(c.saved)));
    EXPECT_EQ(boxes, 0);
  }
}

// A dialog that ignores its first `ignored` accepts.
class StubbornDialog final : public QDialog {
 public:
  explicit StubbornDialog(QWidget* parent, int ignored = 1) : QDialog(parent), ignored_(ignored) {}
  void accept() override {
    if (++accepts_ > ignored_) QDialog::accept();
  }
  int accepts() const { return accepts_; }

 private:
  const int ignored_;
  int accepts_ = 0;
};

TEST_F(QtWindowTest, ModalHelperAnswersAgainUntilTheDialogHasClosed) {
  StubbornDialog dialog(ui_->MainWidget());
  int notReady = 1;  // the first look finds the dialog not ready: not an answer yet
  WhenModal<QDialog> answer([&](QDialog* d) {
    EXPECT_EQ(d, &dialog);
    if (notReady-- > 0) return false;
    d->accept();
    return true;
  });
  bool doneWhileOpen = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (dialog.isVisible() && answer.done()) doneWhileOpen = true;
  });
  probe.start(1);
  // A helper that gave up after one answer would leave the dialog open: closed here instead.
  QTimer::singleShot(5000, &dialog, [&] { dialog.done(QDialog::Rejected); });
  EXPECT_FALSE(answer.done());
  int result = dialog.exec();
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.accepts(), 2);
  EXPECT_EQ(answer.tries(), 3);  // not ready, ignored accept, accept
  EXPECT_TRUE(answer.done());
  EXPECT_FALSE(doneWhileOpen);
}

// A dialog that ignores every answer is rejected by the helper after its give-up time, and
// the helper says so, instead of answering it forever.
TEST_F(QtWindowTest, ModalHelperGivesUpOnADialogThatIgnoresItsAnswers) {
  StubbornDialog dialog(ui_->MainWidget(), 1000000);
  WhenModal<QDialog> answer(
      [&](QDialog* d) {
        d->accept();
        return true;
      },
      200);
  QTimer::singleShot(10000, &dialog, [&] { dialog.done(QDialog::Accepted); });  // a last guard
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_LT(clock.elapsed(), 9000);
  EXPECT_TRUE(answer.gaveUp());
  EXPECT_FALSE(answer.done());
  EXPECT_GT(dialog.accepts(), 1);
}

void Tap(QWidget* target, QPoint at) {
  QPointF local(at), global(target->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

TEST_F(QtWindowTest, StylusOnTheMapReachesTheWindowProcedureButNotThroughTheMenuBar) {
  // A release during a playback (commandsEnabled 0) ends it.
  QWidget* bar = ui_->MenuButton(MENU_BUTTON_PROG)->parentWidget();
  g.commandsEnabled.store(0);
  Tap(bar, QPoint(bar->width() - 5, 10));  // the empty end of the bar
  EXPECT_EQ(g.commandsEnabled.load(), 0);
  Tap(ui_->MainWidget(), QPoint(200, 300));
  EXPECT_EQ(g.commandsEnabled.load(), 1);
}

TEST_F(QtWindowTest, WaitCursorFromAnyThreadAndNeverStacked) {
  std::thread other([] {
    ui_->SetWaitCursor(true);
    ui_->SetWaitCursor(true);  // a second begin does not need a second end
  });
  other.join();
  ASSERT_TRUE(PumpUntil([] { return QApplication::overrideCursor() != nullptr; }));
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  ui_->SetWaitCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ui_->SetWaitCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtWindowTest, IdleTimeoutsAreKeptWithoutASessionBus) {
  // A backend of its own: the window's keep-awake thread writes the shared one's.
  QtUi other;
  int32_t battery = other.GetIdleTimeout(IdleTimeout::Battery);
  int32_t external = other.GetIdleTimeout(IdleTimeout::External);
  EXPECT_NE(battery, 172800);
  EXPECT_NE(external, 172800);
  other.SetIdleTimeout(IdleTimeout::Battery, 172800);
  other.SetIdleTimeout(IdleTimeout::External, 172800);
  EXPECT_EQ(other.GetIdleTimeout(IdleTimeout::Battery), 172800);
  EXPECT_EQ(other.GetIdleTimeout(IdleTimeout::External), 172800);
  EXPECT_FALSE(other.KeepingAwake());
  other.SetIdleTimeout(IdleTimeout::Battery, battery);
  other.SetIdleTimeout(IdleTimeout::External, external);
  EXPECT_EQ(other.GetIdleTimeout(IdleTimeout::Battery), battery);
  EXPECT_EQ(other.GetIdleTimeout(IdleTimeout::External), external);
}

}  // namespace
}  // namespace vm
