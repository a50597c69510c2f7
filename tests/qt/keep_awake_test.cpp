// Keep-awake over a private session bus: a dbus-daemon of the test's own and a stand-in
// screen saver service on it record the Inhibit and UnInhibit calls of the backend.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <functional>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include "platform/qt/qt_ui.h"
#include "tests/qt/qt_test_support.h"

namespace vm {
namespace {

using test::PumpUntil;

// org.freedesktop.ScreenSaver as far as the backend uses it.
class FakeScreenSaver final : public QDBusVirtualObject {
 public:
  // Handed out in reply to Inhibit; the backend has to give the same value back with UnInhibit,
  // which the first test checks.
  static constexpr uint32_t COOKIE = 4711;
  struct Call {
    QString member;
    QVariantList arguments;
  };

  QString introspect(const QString&) const override { return {}; }
  // Returns false for other interfaces, which tells Qt the message was not handled. A call is
  // recorded before its reply is sent, so a caller that has its reply can rely on finding the call
  // in Calls(). The lock covers the recording only.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QStringLiteral("org.freedesktop.ScreenSaver")) return false;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({message.member(), message.arguments()});
    }
    // The reply carries the cookie as an unsigned 32-bit value; other members, such as UnInhibit,
    // get an empty reply.
    if (message.member() == QStringLiteral("Inhibit"))
      connection.send(message.createReply(QVariant::fromValue(COOKIE)));
    else
      connection.send(message.createReply());
    return true;
  }
  // Returns a copy taken under the lock, so a test can go through it while further calls arrive.
  std::vector<Call> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Call> calls_;
};

// One daemon for the whole program: the session bus connection of a process is made once.
class KeepAwakeTest : public ::testing::Test {
 protected:
  // The order matters: start the daemon, read its address, put it in the environment, and only
  // then create the application and the service. Any early return leaves ready_ false, and the
  // tests are skipped rather than failed.
  static void SetUpTestSuite() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return;
    daemon_ = new QProcess;
    // With --nofork the daemon stays this process's own child, so the kill at the end reaches it;
    // --print-address=1 writes the bus address to standard output, where readLine picks it up.
    daemon_->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!daemon_->waitForStarted(5000) || !daemon_->waitForReadyRead(5000)) return;
    QByteArray address = daemon_->readLine().trimmed();
    if (address.isEmpty()) return;
    // Before anything in this process reaches for the session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    test::TestApplication();
    screenSaver_ = new FakeScreenSaver;
    QDBusConnection service =
        QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fake"));
    ready_ = service.isConnected() &&
             service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
             service.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                           screenSaver_);
  }
  static void TearDownTestSuite() {
    // Disconnected first, because the connection still refers to the screen saver object deleted
    // next.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    delete screenSaver_;
    screenSaver_ = nullptr;
    if (daemon_) {
      daemon_->kill();
      daemon_->waitForFinished(5000);
      delete daemon_;
      daemon_ = nullptr;
    }
  }
  void SetUp() override {
    // Has to come before Clear: when the setup stopped early, screenSaver_ is still null, and the
    // skip leaves SetUp here.
    if (!ready_) GTEST_SKIP() << "no private session bus (dbus-daemon missing?)";
    screenSaver_->Clear();
  }

  // Runs `work` on another thread, the way the keep-awake thread calls, while this thread
  // keeps the stand-in service answering.
  static void OnAnotherThread(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done.store(true);
    });
    // EXPECT, not ASSERT, so that join is reached even after a time-out; destroying a thread that
    // is still joinable would end the program.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
  }

  static QProcess* daemon_;
  static FakeScreenSaver* screenSaver_;
  static bool ready_;
};

QProcess* KeepAwakeTest::daemon_ = nullptr;
FakeScreenSaver* KeepAwakeTest::screenSaver_ = nullptr;
bool KeepAwakeTest::ready_ = false;

TEST_F(KeepAwakeTest, LongTimeoutInhibitsTheScreenSaverUntilBothAreRestored) {
  QtUi ui;
  // The original values are read first, since writing them back is what releases the inhibition
  // later.
  int32_t battery = ui.GetIdleTimeout(IdleTimeout::Battery);
  int32_t external = ui.GetIdleTimeout(IdleTimeout::External);

  OnAnotherThread([&] { ui.SetIdleTimeout(IdleTimeout::Battery, 172800); });
  EXPECT_TRUE(ui.KeepingAwake());
  OnAnotherThread([&] {
    ui.SetIdleTimeout(IdleTimeout::External, 172800);
    // Writes a value that is already set; the inhibition is in place, so no second Inhibit may go
    // out.
    ui.SetIdleTimeout(IdleTimeout::Battery, 172800);  // the thread's next pass
  });
  std::vector<FakeScreenSaver::Call> calls = screenSaver_->Calls();
  ASSERT_EQ(calls.size(), 1u);  // held once, not once per write
  EXPECT_EQ(calls[0].member, QStringLiteral("Inhibit"));
  EXPECT_EQ(calls[0].arguments,
            (QVariantList{QStringLiteral("Vellomap"), QStringLiteral("Moving map is shown")}));

  // The restore: still held while one of the two keeps the long value.
  OnAnotherThread([&] { ui.SetIdleTimeout(IdleTimeout::Battery, battery); });
  EXPECT_TRUE(ui.KeepingAwake());
  EXPECT_EQ(screenSaver_->Calls().size(), 1u);
  OnAnotherThread([&] { ui.SetIdleTimeout(IdleTimeout::External, external); });
  EXPECT_FALSE(ui.KeepingAwake());
  calls = screenSaver_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].member, QStringLiteral("UnInhibit"));
  EXPECT_EQ(calls[1].arguments, QVariantList{QVariant::fromValue(FakeScreenSaver::COOKIE)});
}

TEST_F(KeepAwakeTest, InhibitionEndsWithItsOwner) {
  OnAnotherThread([] {
    // The inhibitor goes out of scope at the end of this lambda while still holding, so the
    // UnInhibit expected below comes from its destructor.
    ScreenSaverInhibitor inhibitor;
    inhibitor.Hold(true);
    EXPECT_TRUE(inhibitor.Held());
  });
  std::vector<FakeScreenSaver::Call> calls = screenSaver_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].member, QStringLiteral("Inhibit"));
  EXPECT_EQ(calls[1].member, QStringLiteral("UnInhibit"));
}

TEST_F(KeepAwakeTest, NoScreenSaverServiceMeansNoInhibition) {
  // Refers by name to the connection opened in SetUpTestSuite; it does not open a new one.
  QDBusConnection service(QStringLiteral("fake"));
  ASSERT_TRUE(service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver")));
  QtUi ui;
  OnAnotherThread([&] { ui.SetIdleTimeout(IdleTimeout::Battery, 172800); });
  EXPECT_FALSE(ui.KeepingAwake());
  // The timeout is kept and read back even though nothing could be inhibited.
  EXPECT_EQ(ui.GetIdleTimeout(IdleTimeout::Battery), 172800);
  // The service name is shared by the whole suite, so it is registered again for tests that run
  // after this one.
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
}

}  // namespace
}  // namespace vm
