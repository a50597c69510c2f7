/*
 * Asks the desktop's screen saver service over D-Bus to hold off, and later withdraws that
 * request. The cookie returned by a successful Inhibit is kept, because UnInhibit must pass it
 * back to name the request being ended.
 */
#include "platform/qt/keep_awake.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

namespace vm {

namespace {

constexpr int BUS_TIMEOUT_MS = 1000;

QDBusMessage ScreenSaverCall(const char* method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                        QStringLiteral("/org/freedesktop/ScreenSaver"),
                                        QStringLiteral("org.freedesktop.ScreenSaver"),
                                        QString::fromLatin1(method));
}

}  // namespace

void ScreenSaverInhibitor::Hold(bool on) {
  // Locked throughout the blocking bus call, so Held() on another thread waits until that call
  // returns.
  std::lock_guard lock(mutex_);
  if (on == held_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  if (on) {
    QDBusMessage call = ScreenSaverCall("Inhibit");
    call << QStringLiteral("Vellomap") << QStringLiteral("Moving map is shown");
    QDBusMessage reply = bus.call(call, QDBus::Block, BUS_TIMEOUT_MS);
    // On an error or timeout `held_` stays false, so a later Hold(true) asks again.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return;
    cookie_ = reply.arguments().first().toUInt();
    held_ = true;
  } else {
    QDBusMessage call = ScreenSaverCall("UnInhibit");
    call << cookie_;
    bus.call(call, QDBus::Block, BUS_TIMEOUT_MS);
    // Whatever the answer, the inhibition also ends with our bus connection.
    held_ = false;
    cookie_ = 0;
  }
}

bool ScreenSaverInhibitor::Held() {
  std::lock_guard lock(mutex_);
  return held_;
}

}  // namespace vm
