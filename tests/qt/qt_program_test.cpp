// The whole program on the Qt backend: the shell's program entry runs the real window until
// its close box ends it; a second start finds the first through the single-instance socket.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QtCore/QDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolButton>

#include "platform/qt/qt_ui.h"
#include "platform/qt/single_instance.h"
#include "resources/ids.h"
#include "shell/main_window.h"
#include "core/state.h"
#include "navdata/track_store.h"
#include "navdata/unsaved_data.h"
#include "tests/maps/map_test_support.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"

namespace vm {
namespace {

using test::PumpUntil;

// A window that does not close within `ms` ends the message loop and fails the test instead
// of blocking it.
struct SafetyNet {
  explicit SafetyNet(int ms) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      hung = true;
      QCoreApplication::exit(99);
    });
    timer.start(ms);
  }
  QTimer timer;
  bool hung = false;
};

class QtProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellomap-test-bus", 1);
    test::TestApplication();
  }
  test::TempStore store_;
};

TEST_F(QtProgramTest, ProgramEntryRunsTheWindowUntilTheCloseBoxEndsIt) {
  ResetSharedState();
  QtUi backend;
  SetUi(&backend);
  struct Seen {
    bool visible = false;
    QString title;
    bool menuBar = false;
    int threads = 0;
    bool settingsWritten = false;
  } seen;
  // Runs inside the program's message loop.
  QTimer::singleShot(200, [&] {
    QWidget* window = backend.MainWidget();
    if (!window) return;
    seen.visible = window->isVisible();
    seen.title = window->windowTitle();
    seen.menuBar = backend.HasMenuBar() && backend.MenuButton(MENU_BUTTON_GPS) != nullptr;
    seen.threads = RunningPermanentThreads();
    seen.settingsWritten = store_.Exists("SetupG.set");
    window->close();  // the close box
  });
  // A safety net: a window that does not close fails the test instead of blocking it.
  bool hung = false;
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [&] {
    hung = true;
    QCoreApplication::exit(99);
  });
  safety.start(10000);
  int code = ProgramEntry();
  SetUi(nullptr);

  EXPECT_FALSE(hung);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(seen.visible);
  EXPECT_EQ(seen.title, QStringLiteral("Vellomap - no map"));
  EXPECT_TRUE(seen.menuBar);
  EXPECT_GT(seen.threads, 0);
  EXPECT_TRUE(seen.settingsWritten);
  EXPECT_EQ(store_.ReadBytes("SetupG.set").size(), 20u);
  EXPECT_EQ(RunningPermanentThreads(), 0);
  EXPECT_EQ(backend.MainWidget(), nullptr);
  EXPECT_FALSE(backend.HasMenuBar());
  // After the loop, another thread's box is answered at once instead of waiting forever.
  int answer = 0;
  std::thread late([&] { answer = backend.MessageBox(u"late", u"late", MB_OKCANCEL); });
  late.join();
  EXPECT_EQ(answer, IDCANCEL);
}

TEST_F(QtProgramTest, SecondStartFindsTheFirstAndAsksItToComeToTheFront) {
  QtUi first;
  EXPECT_FALSE(first.ActivateRunningInstance());
  QtUi second;
  EXPECT_TRUE(second.ActivateRunningInstance());
  ASSERT_TRUE(PumpUntil([&] { return first.RaiseRequests() == 1; }));
  EXPECT_EQ(second.RaiseRequests(), 0);
}

// A second start given a map definition opens it in the first window, as a file dropped on it
// opens, and the first window's title says so; the second start ends.
TEST_F(QtProgramTest, ASecondStartWithAFileOpensItInTheFirstWindow) {
  ResetSharedState();
  store_.WriteBytes("pic.bmp", test::EncodeBmp(test::MakePicture(600, 500, 8)));
  store_.WriteBytes("pic.map", test::NorthUpPicDefinition());
  QtUi backend;
  SetUi(&backend);
  struct Seen {
    QString before;
    bool secondEnded = false;
    bool opened = false;
    QString title;
    std::u16string definition;
  } seen;
  QTimer::singleShot(200, [&] {
    QWidget* window = backend.MainWidget();
    if (!window) return;
    seen.before = window->windowTitle();
    {
      QtUi second;
      second.SetStartFile(QString::fromStdString(store_.Path("pic.map")));
      seen.secondEnded = second.ActivateRunningInstance();
    }
    seen.opened = PumpUntil([&] { return g.mapLoaded.load() == 1; }, 10000);
    PumpUntil([&] { return window->windowTitle() != seen.before; });
    seen.title = window->windowTitle();
    seen.definition = g.currentMapFilePath;
    window->close();
  });
  const SafetyNet safety(20000);
  EXPECT_FALSE(backend.ActivateRunningInstance());
  ProgramEntry();
  SetUi(nullptr);

  EXPECT_FALSE(safety.hung);
  EXPECT_EQ(seen.before, QStringLiteral("Vellomap - no map"));
  EXPECT_TRUE(seen.secondEnded) << "the second start found the first";
  EXPECT_TRUE(seen.opened);
  EXPECT_EQ(seen.definition, u"\\pic.map") << "a file in the store is kept as its store path";
  EXPECT_EQ(seen.title, QStringLiteral("Vellomap - pic.map (100 %)"));
  ASSERT_EQ(backend.OpenRequests().size(), 1u);
  EXPECT_EQ(backend.OpenRequests()[0], QString::fromStdString(store_.Path("pic.map")));
  ResetSharedState();
}

// The real window's close box with a recorded track no file holds: "Save the track?", whose
// "Cancel" keeps the window, the program and the track; "Discard" ends the program.
TEST_F(QtProgramTest, TheCloseBoxAsksBeforeAnUnsavedTrackGoes) {
  ResetSharedState();
  ResetKeptData();
  QtUi backend;
  SetUi(&backend);
  struct Seen {
    QString text;
    QStringList buttons;
    bool visibleAfterCancel = false;
    int trackAfterCancel = -1;
    int threadsAfterCancel = 0;
  } seen;
  // Answers the next question with the button named `answer`.
  auto answerWith = [&](const QString& answer) {
    return std::make_unique<test::WhenModal<QMessageBox>>([&seen, answer](QMessageBox* box) {
      seen.text = box->text();
      seen.buttons.clear();
      for (QAbstractButton* b : box->buttons()) seen.buttons.push_back(b->text());
      for (QAbstractButton* b : box->buttons())
        if (b->text() == answer) b->click();
      return true;
    });
  };
  std::unique_ptr<test::WhenModal<QMessageBox>> discard;
  QTimer::singleShot(200, [&] {
    QWidget* window = backend.MainWidget();
    if (!window) return;
    TrackPoint a, b;
    a.latitude = 47.1f, a.longitude = 8.2f, a.day = 3, a.month = 1, a.year = 2027;
    b = a;
    b.latitude = 47.11f;
    ReplaceTrackPoints({a, b});
    {
      auto cancel = answerWith(QStringLiteral("Cancel"));
      window->close();
      seen.visibleAfterCancel = window->isVisible() && backend.MainWidget() == window;
      seen.trackAfterCancel = g.trackCount.load();
      seen.threadsAfterCancel = RunningPermanentThreads();
    }
    discard = answerWith(QStringLiteral("Discard"));
    window->close();
  });
  const SafetyNet safety(20000);
  const int code = ProgramEntry();
  SetUi(nullptr);
  EXPECT_FALSE(safety.hung);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen.text, QStringLiteral("Save the track?"));
  seen.buttons.sort();
  EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard"),
                                       QStringLiteral("Save")}));
  EXPECT_TRUE(seen.visibleAfterCancel);
  EXPECT_EQ(seen.trackAfterCancel, 2);
  EXPECT_EQ(seen.threadsAfterCancel, 4);
  EXPECT_EQ(RunningPermanentThreads(), 0);
  EXPECT_EQ(g.trackCount.load(), 0) << "discarded at the end";
  ResetSharedState();
  ResetKeptData();
}

TEST_F(QtProgramTest, SocketLeftBehindByACrashedInstanceIsReplaced) {
  // A socket file that nobody listens on any more.
  std::string path = QDir::tempPath().toStdString() + "/" + InstanceSocketName().toStdString();
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);

  QtUi first;
  EXPECT_FALSE(first.ActivateRunningInstance());
  QtUi second;
  EXPECT_TRUE(second.ActivateRunningInstance());
  ASSERT_TRUE(PumpUntil([&] { return first.RaiseRequests() == 1; }));
}

TEST_F(QtProgramTest, InstancesOfOtherStoresDoNotMeet) {
  QtUi first;
  EXPECT_FALSE(first.ActivateRunningInstance());
  test::TempStore other;  // another user's or another store's program
  QtUi second;
  EXPECT_FALSE(second.ActivateRunningInstance());
}

}  // namespace
}  // namespace vm
