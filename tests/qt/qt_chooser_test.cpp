// The Qt save chooser in the whole program: a calibrated map shown, a receiver simulated on a
// pseudo-terminal connected, a track recording, the position worker redrawing the map behind
// the chooser, and Track "Save" answered by keys and clicks sent through the window system
// the way a user's arrive (focus, completion pop-ups and modality all take part).
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "gps/gps_settings.h"
#include "platform/qt/qt_ui.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qt/qt_window_suite.h"
#include "tests/test_support.h"
#include "tools/sim/sim_core.h"

namespace vm {
namespace {

using test::PaintCounter;
using test::PumpUntil;

constexpr int NMEA_PROTOCOL = 1;
constexpr int BAUD_4800 = 2;

// Keys and clicks as the window system delivers them: to the dialog's window, from where Qt
// routes them to the focus widget, an open pop-up or a modal box above it.
void TypeInto(QWidget* window, const QString& text) {
  for (QChar c : text) QTest::keyClick(window->windowHandle(), c.toLatin1());
}
void PressReturn(QWidget* window) { QTest::keyClick(window->windowHandle(), Qt::Key_Return); }
void ClickOn(QWidget* window, QWidget* target) {
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                    target->mapTo(window, target->rect().center()));
}

// The "Load File" dialog of "Load MAP", answered with a typed path and "&Ok".
class LoadFileAnswer {
 public:
  explicit LoadFileAnswer(QString path) : path_(std::move(path)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(10);
  }
  bool answered() const { return answered_; }

 private:
  void Tick() {
    QWidget* top = QApplication::activeModalWidget();
    if (answered_ || top == nullptr || qobject_cast<QFileDialog*>(top) != nullptr) return;
    QLineEdit* edit = nullptr;
    QPushButton* ok = nullptr;
    for (QWidget* w : top->findChildren<QWidget*>()) {
      int id = w->property("vellomapControl").toInt();
      if (id == IDC_LOAD_PATH) edit = qobject_cast<QLineEdit*>(w);
      if (id == IDC_LOAD_OK) ok = qobject_cast<QPushButton*>(w);
    }
    if (edit == nullptr || ok == nullptr) return;
    edit->setText(path_);
    answered_ = true;
    ok->click();
  }

  QString path_;
  QTimer timer_;
  bool answered_ = false;
};

class QtChooserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::OpenSuiteWindow(ui_, store_, QtUi::MENU_BAR_HEIGHT); }
  static void TearDownTestSuite() {
    test::CloseSuiteWindow(ui_, store_);
    if (sim_) sim_->Stop();
    sim_.reset();
  }

  static void Command(int id) { MainWindowProc(WM_COMMAND, static_cast<uintptr_t>(id), 0); }

  // A calibrated 2000 by 1500 map in the store, opened with "Load MAP".
  static void ShowCalibratedMap() {
    const test::TestPicture picture = test::MakePicture(2000, 1500, 8);
    store_->WriteBytes("area.bmp", test::EncodeBmp(picture));
    MapDefinition d;
    d.calibration = test::NorthUpCalibration();
    WideCopy(d.mapFilePath, PATH_UNITS, u"\\area.map");
    WideCopy(d.bitmapPath, PATH_UNITS, u"\\area.bmp");
    std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
    EncodeMapDefinition(d, bytes.data());
    store_->WriteBytes("area.map", bytes);
    LoadFileAnswer answer(QStringLiteral("\\area.map"));
    Command(CMD_LOAD_MAP);
    ASSERT_TRUE(answer.answered());
    ASSERT_EQ(g.mapCalibrated.load(), 1);
  }

  // An NMEA receiver circling on the map, on COM1, connected.
  static void ConnectReceiver() {
    sim::Options o;
    o.protocol = sim::Protocol::Nmea;
    o.circleCentre = sim::GeoPoint{49.97, 14.1};
    o.circleRadius = 300.0;
    o.speed = 40.0;
    o.rate = 2.0;
    sim_ = std::make_unique<sim::Simulator>(o);
    std::string error;
    ASSERT_TRUE(sim_->Open(error)) << error;
    std::string ports = sim_->Path() + "\n";
    store_->WriteBytes("ComPorts.txt", std::vector<uint8_t>(ports.begin(), ports.end()));
    sim_->Start();
    ASSERT_EQ(WriteGpsSettings(GpsSettings{0, NMEA_PROTOCOL, BAUD_4800, 0}), 1);
    Command(CMD_CONNECT);
    ASSERT_EQ(g.gpsConnected.load(), 1);
  }

  static QtUi* ui_;
  static test::TempStore* store_;
  static std::unique_ptr<sim::Simulator> sim_;
};

QtUi* QtChooserTest::ui_ = nullptr;
test::TempStore* QtChooserTest::store_ = nullptr;
std::unique_ptr<sim::Simulator> QtChooserTest::sim_;

// Track "Save" 200 times in a row while the worker redraws. Each name is saved twice: once
// new and once over the file just written, by Return and by a click on "Save" in turn. Every
// save closes the chooser at the first press, within a second, with no box in between, and
// the track file is there, whole.
TEST_F(QtChooserTest, TrackSaveAnswersReturnAndClicksWhileTheWorkerRedraws) {
  ShowCalibratedMap();
  ConnectReceiver();
  Command(CMD_CENTER_POSITION);
  Command(CMD_TRACK_START);
  ASSERT_TRUE(PumpUntil([] { return g.trackCount.load() >= 2; }, 20000))
      << "no fixes recorded from the receiver";

  constexpr int SAVES = 200;
  constexpr int GIVE_UP_MS = 5000;  // a chooser still open then has ignored the user
  PaintCounter paints(ui_->MainWidget());
  int slowest = 0;
  int failed = 0;
  for (int n = 0; n < SAVES; ++n) {
    const QString name = QStringLiteral("run%1").arg(n / 2);
    const bool replacing = n % 2 == 1;
    const bool byReturn = n % 4 == 0 || n % 4 == 3;
    SCOPED_TRACE(name.toStdString() + (replacing ? " replaced" : " new") +
                 (byReturn ? " by Return" : " by a click"));
    enum class Stage { Waiting, Typed, Pressed } stage = Stage::Waiting;
    QElapsedTimer sincePress;
    int presses = 0;
    int boxes = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* top = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(top)) {
        ++boxes;  // what a user would answer, so that the run goes on
        box->done(QMessageBox::Yes);
        return;
      }
      auto* dialog = qobject_cast<QFileDialog*>(top);
      if (dialog == nullptr) return;
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
      QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
      if (edit == nullptr || save == nullptr) {
        ADD_FAILURE() << "no name field or no \"Save\" in the chooser";
        dialog->reject();
        return;
      }
      if (stage == Stage::Waiting) {
        // A user types once the chooser shows with the name field ready.
        if (QApplication::focusWidget() != edit) return;
        TypeInto(dialog, name);
        stage = Stage::Typed;
        return;
      }
      if (stage == Stage::Pressed) {
        if (sincePress.elapsed() > GIVE_UP_MS) {
          dialog->reject();
          return;
        }
        // Pressed again every 250 ms while the chooser stays, as a user would.
        if (sincePress.elapsed() < 250 * presses) return;
      } else {
        sincePress.start();
        stage = Stage::Pressed;
      }
      ++presses;
      // Sent from the event loop, not from this tick: a box the press opens runs a loop of
      // its own, and this timer does not fire again inside its own tick.
      QPointer<QFileDialog> target = dialog;
      QPointer<QPushButton> button = save;
      QTimer::singleShot(0, [target, button, byReturn] {
        if (target.isNull() || button.isNull()) return;
        if (byReturn)
          PressReturn(target);
        else
          ClickOn(target, button);
      });
    });
    driver.start(10);
    Command(CMD_TRACK_SAVE);
    driver.stop();
    ASSERT_EQ(stage, Stage::Pressed) << "the chooser did not open";
    const int took = static_cast<int>(sincePress.elapsed());
    slowest = std::max(slowest, took);
    const bool ok = took <= 1000 && presses == 1 && boxes == 0;
    EXPECT_TRUE(ok) << "closed " << took << " ms after the first of " << presses
                    << " presses, with " << boxes << " boxes";
    const std::string file = name.toStdString() + ".trk";
    ASSERT_TRUE(store_->Exists(file));
    const size_t size = store_->ReadBytes(file).size();
    EXPECT_GT(size, 0u);
    EXPECT_EQ(size % TRACK_POINT_SIZE, 0u);
    if (!ok && ++failed > 3) break;  // the fault is shown; the rest would only repeat it
  }
  // The map behind the chooser was redrawn all along (twice a second by the worker).
  EXPECT_GT(paints.count(), 10);
  RecordProperty("slowest_ms", slowest);
  Command(CMD_TRACK_STOP);
  Command(CMD_DISCONNECT);
}

}  // namespace
}  // namespace vm
