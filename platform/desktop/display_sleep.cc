/*
 * Holds one screen saver inhibition at a time through blocking D-Bus calls. Inhibit() checks the
 * bus and the service before it asks, and keeps the returned cookie; Release() sends that cookie
 * back and also runs from the destructor. The held flag ties the two together: it is set after a
 * valid reply, and without it Release() sends nothing.
 */
#include "desktop/display_sleep.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "base/logging.h"

namespace desktop {

namespace {

const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";
const char kInterface[] = "org.freedesktop.ScreenSaver";

// A screen saver that hangs must not hang the GUI thread for long.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

DisplaySleepInhibitor::DisplaySleepInhibitor() = default;

DisplaySleepInhibitor::DisplaySleepInhibitor(const QString& connection_name)
    : connection_name_(connection_name) {}

DisplaySleepInhibitor::~DisplaySleepInhibitor() {
  Release();
}

QDBusConnection DisplaySleepInhibitor::Bus() const {
  return connection_name_.isEmpty() ? QDBusConnection::sessionBus()
                                    : QDBusConnection(connection_name_);
}

bool DisplaySleepInhibitor::Inhibit(const QString& application, const QString& reason) {
  // Holds are not counted: after two Inhibit() calls a single Release() ends the inhibition, and
  // the second call's reason is dropped.
  if (held_)
    return true;
  QDBusConnection bus = Bus();
  if (!bus.isConnected()) {
    LOG(WARNING) << "display sleep: no session bus, display sleep stays on";
    return false;
  }
  // Asking for the name first keeps the method call below from making the bus start an activatable
  // service that is not running.
  if (!bus.interface() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kService))) {
    LOG(WARNING) << "display sleep: no screen saver service on the session bus, "
                    "display sleep stays on";
    return false;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kService), QString::fromLatin1(kPath),
      QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
  call << application << reason;
  // QDBus::Block waits without an event loop, so no GUI event can re-enter this object meanwhile.
  // A reply of another type than uint32 is invalid too.
  QDBusReply<uint32_t> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid()) {
    LOG(WARNING) << "display sleep: Inhibit failed: "
                 << reply.error().message().toStdString();
    return false;
  }
  cookie_ = reply.value();
  held_ = true;
  return true;
}

void DisplaySleepInhibitor::Release() {
  if (!held_)
    return;
  // Cleared before the call, so a failed UnInhibit is logged once and not sent again by the
  // destructor.
  held_ = false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kService), QString::fromLatin1(kPath),
      QString::fromLatin1(kInterface), QStringLiteral("UnInhibit"));
  call << cookie_;
  QDBusMessage reply = Bus().call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage)
    LOG(WARNING) << "display sleep: UnInhibit failed: " << reply.errorMessage().toStdString();
}

}  // namespace desktop
