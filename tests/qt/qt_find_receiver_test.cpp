// "Find receiver" in the real GPS Setup dialog: the button, the progress box while the ports
// are tried, its Cancel, the message, and the boxes it fills, with a simulated Garmin
// receiver on a pseudo-terminal behind a silent one.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "gps/gps_setup_dialog.h"
#include "gps/serial_link.h"
#include "gps/receiver_probe.h"
#include "platform/qt/qt_ui.h"
#include "resources/ids.h"
#include "tests/qt/qt_window_suite.h"
#include "tests/gps/silent_line.h"
#include "tools/sim/sim_core.h"

namespace vm {
namespace {

using test::SilentLine;

QWidget* ControlOf(QWidget* dialog, int id) {
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (w->property("vellomapControl").isValid() && w->property("vellomapControl").toInt() == id)
      return w;
  return nullptr;
}

// Clicks a button from the event loop, not from inside the caller's timer tick: the click
// opens a modal box whose own loop must keep serving the test's timer.
void ClickLater(QPushButton* button) {
  QMetaObject::invokeMethod(button, [button] { button->click(); }, Qt::QueuedConnection);
}

class QtFindReceiverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::OpenSuiteWindow(ui_, store_); }
  static void TearDownTestSuite() { test::CloseSuiteWindow(ui_, store_); }
  void SetUp() override {
    SetFindReceiverDevicePatterns({});
    sim::Options o;
    o.protocol = sim::Protocol::Garmin;
    o.strictBaud = true;
    garmin_ = std::make_unique<sim::Simulator>(o);
    std::string error;
    ASSERT_TRUE(garmin_->Open(error)) << error;
    garmin_->Start();
    std::string text = silent_.Path() + "\n" + garmin_->Path() + "\n";
    for (int com = 2; com < 8; ++com) text += store_->Path("none" + std::to_string(com)) + "\n";
    store_->WriteBytes("ComPorts.txt", std::vector<uint8_t>(text.begin(), text.end()));
    std::remove(store_->Path("Gps.set").c_str());
  }
  void TearDown() override { SetFindReceiverDevicePatterns(SerialDevicePatterns()); }

  // What the test saw of one run of the dialog.
  struct Seen {
    bool progressShown = false;
    bool progressHadABar = false;
    std::vector<QString> messages;
    std::vector<int> selections;  // of the four boxes once the search is over
    QString portItem;             // the port box's second entry
  };

  // Opens GPS Setup, presses "Find receiver", and once the search is over (a message, or
  // after a cancel the dialog on top again) reads the boxes and presses `finalButton`.
  // `cancel`: press "Cancel" in the progress box as soon as it shows.
  static Seen Run(bool cancel, int finalButton, int& result) {
    Seen seen;
    enum { OPENING, SEARCHING, DONE } step = OPENING;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      QWidget* top = QApplication::activeModalWidget();
      if (top == nullptr) return;
      if (auto* box = qobject_cast<QMessageBox*>(top)) {
        seen.messages.push_back(box->text());
        box->accept();
        step = DONE;
        return;
      }
      if (top->windowTitle() == QStringLiteral("Find receiver")) {
        seen.progressShown = true;
        seen.progressHadABar = top->findChild<QProgressBar*>() != nullptr;
        if (cancel) {
          for (QPushButton* b : top->findChildren<QPushButton*>())
            if (b->property("vellomapProgressCancel").toBool() && b->isEnabled()) ClickLater(b);
          step = DONE;
        }
        return;
      }
      if (top->windowTitle() != QStringLiteral("GPS Setup")) return;
      if (step == OPENING) {
        step = SEARCHING;
        ClickLater(qobject_cast<QPushButton*>(ControlOf(top, IDC_GPS_FIND)));
      } else if (step == DONE) {
        step = SEARCHING;  // once
        for (int id : {IDC_GPS_PORT, IDC_GPS_PROTOCOL, IDC_GPS_SPEED, IDC_GPS_SENTENCE})
          seen.selections.push_back(qobject_cast<QComboBox*>(ControlOf(top, id))->currentIndex());
        seen.portItem = qobject_cast<QComboBox*>(ControlOf(top, IDC_GPS_PORT))->itemText(1);
        ClickLater(qobject_cast<QPushButton*>(ControlOf(top, finalButton)));
        tick.stop();
      }
    });
    tick.start(10);
    result = ShowGpsSetupDialog();
    return seen;
  }

  static QtUi* ui_;
  static test::TempStore* store_;
  SilentLine silent_;
  std::unique_ptr<sim::Simulator> garmin_;
};

QtUi* QtFindReceiverTest::ui_ = nullptr;
test::TempStore* QtFindReceiverTest::store_ = nullptr;

TEST_F(QtFindReceiverTest, FindsTheGarminBehindTheSilentPortAndOkStoresIt) {
  int result = 0;
  Seen seen = Run(false, IDC_GPS_OK, result);
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(seen.progressShown);
  EXPECT_TRUE(seen.progressHadABar);
  ASSERT_EQ(seen.messages.size(), 1u);
  EXPECT_EQ(seen.messages[0], QString::fromStdString("Found GRMN (Garmin binary) at 9600 bit/s on " +
                                                     garmin_->Path() + " (COM2:)"));
  EXPECT_EQ(seen.selections, (std::vector<int>{1, 0, 3, 0}));
  EXPECT_EQ(seen.portItem, QString::fromStdString("COM2: " + garmin_->Path()));
  EXPECT_EQ(store_->ReadBytes("Gps.set"),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}));
}

// "Connect" as Garmin to a line that says nothing (a receiver set to another protocol): the
// window keeps answering while the "Connect" box waits for the answer, and the message names
// what was tried and what to try.
TEST_F(QtFindReceiverTest, AGarminConnectToASilentLineKeepsTheWindowAnswering) {
  std::vector<uint8_t> garminOnCom1(16, 0);
  garminOnCom1[8] = 3;  // the speed box's entry; Garmin talks at 9600 bit/s whatever it says
  store_->WriteBytes("Gps.set", garminOnCom1);
  int ticksWhileWaiting = 0;
  std::vector<QString> messages;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    QWidget* top = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(top)) {
      messages.push_back(box->text());
      box->accept();
    } else if (top != nullptr && top->windowTitle() == QStringLiteral("Connect")) {
      ++ticksWhileWaiting;
    }
  });
  tick.start(10);
  EXPECT_EQ(GpsConnect(), 0);
  tick.stop();
  // Some 500 ticks in the 5 s wait; a loaded machine serves fewer, a frozen window none.
  EXPECT_GT(ticksWhileWaiting, 20);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            QString::fromStdString("GPS reciver was disconnected !!!\nNo Garmin answer on COM1: (" +
                                   silent_.Path() +
                                   ") at 9600 bit/s. Is the receiver set to NMEA? Try GPS Setup "
                                   "> Find receiver."));
  EXPECT_EQ(g.gpsConnected.load(), 0);
}

TEST_F(QtFindReceiverTest, CancelInTheProgressBoxChangesNothingAndCloseStoresNothing) {
  int result = 0;
  Seen seen = Run(true, IDC_GPS_CLOSE, result);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(seen.progressShown);
  EXPECT_TRUE(seen.messages.empty());
  EXPECT_EQ(seen.selections, (std::vector<int>{0, 0, 3, 0}));  // the defaults, as opened
  EXPECT_FALSE(store_->Exists("Gps.set"));
  EXPECT_EQ(garmin_->RequestsSeen(), 0) << "the search ended before the Garmin's port";
}

}  // namespace
}  // namespace vm
