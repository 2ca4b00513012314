/*
 * Tests the inhibitor against a private dbus-daemon, so the desktop's own session bus and screen
 * saver are not involved. The test registers a fake service on a named connection, and the
 * inhibitor finds that same connection by its name. The fake records its calls as strings, which
 * the test compares in order. The other two tests stop Inhibit() at its earlier exits: a bus
 * without the service, and a name with no connection behind it.
 */
#include "desktop/display_sleep.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"
#include "gtest/gtest.h"

namespace {

// The screen saver's inhibit interface, served on a private bus.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  // One entry per call that arrived, in order, so a call too many shows up as well as a missing
  // one.
  QStringList calls;

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    calls.append(QString("Inhibit %1 %2").arg(application, reason));
    // A nonzero cookie: "UnInhibit 42" in the record then shows that the reply's value was kept
    // and sent back, not the initial 0 of the field.
    return 42;
  }
  void UnInhibit(uint cookie) { calls.append(QString("UnInhibit %1").arg(cookie)); }
};

// QtDBus runs each connection on a thread of its own and hands it work
// under Qt's and libdbus's own locks, which an uninstrumented Qt hides
// from TSan.
#if defined(LUMORA_TSAN)
#define SKIP_UNDER_TSAN() \
  GTEST_SKIP() << "QtDBus's connection thread is invisible under ThreadSanitizer"
#else
// An expression that does nothing, so the semicolon after the macro stays valid. In the TSan
// variant GTEST_SKIP returns from the enclosing function, which is why the macro stands first in
// each test body, before a bus is started.
#define SKIP_UNDER_TSAN() (void)0
#endif

// A private message bus (dbus-daemon) for one test.
class PrivateBus {
 public:
  // A constructor cannot use ASSERT to stop its test, so failures are left in error_ with an empty
  // address; each test that makes a bus checks the address before it connects.
  PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) {
      error_ = "dbus-daemon is not installed (scripts/setup installs dbus-daemon)";
      return;
    }
    if (!dir_.CreateUniqueTempDir()) {
      error_ = "no temporary folder";
      return;
    }
    // --print-address: the bus's address on a line of its own, once it
    // takes connections.
    const base::FilePath log = dir_.GetPath().Append("dbus.log");
    // The lambda is the readiness check: it reads the daemon's output from the log and fills
    // address_ once the line is there.
    base::test::StartPeerProgram(
        &process_, {daemon.toStdString(), "--session", "--nofork", "--print-address=1"},
        log.value(),
        [&] {
          std::string text;
          if (!base::ReadFileToString(log, &text))
            return false;
          const size_t start = text.find("unix:");
          const size_t end = text.find('\n', start);
          // Without the newline the line may be half written, and a cut address would be taken for
          // the whole one. When "unix:" is not found, the search for the newline starts at npos
          // and finds nothing either.
          if (start == std::string::npos || end == std::string::npos)
            return false;
          address_ = QString::fromStdString(text.substr(start, end - start)).trimmed();
          return true;
        },
        &error_);
  }
  // Qt keeps connections by name for the whole process, and connectToBus() with a known name
  // returns the existing one. Dropping the name here lets the next test connect to its own daemon
  // under it.
  ~PrivateBus() { QDBusConnection::disconnectFromBus("lumora-test-bus"); }
  QString address() const { return address_; }
  const std::string& error() const { return error_; }

 private:
  // Declared before process_ and so destroyed after it: the folder with the log outlasts the
  // process object.
  base::ScopedTempDir dir_;
  base::test::ChildProcess process_;
  QString address_;
  std::string error_;
};

TEST(DisplaySleepInhibitorTest, InhibitsAndGivesBackThroughTheScreenSaver) {
  SKIP_UNDER_TSAN();
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.error();
  QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "lumora-test-bus");
  ASSERT_TRUE(connection.isConnected());
  FakeScreenSaver saver;
  ASSERT_TRUE(connection.registerObject("/org/freedesktop/ScreenSaver", &saver,
                                        QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(connection.registerService("org.freedesktop.ScreenSaver"));

  {
    desktop::DisplaySleepInhibitor inhibitor("lumora-test-bus");
    EXPECT_TRUE(inhibitor.Inhibit("lumora-meeting", "Desktop connection active"));
    EXPECT_TRUE(inhibitor.held());
    EXPECT_TRUE(inhibitor.Inhibit("lumora-meeting", "again"));  // held: no second call
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.held());
    // Nothing is held any more, so this must add no second "UnInhibit 42" to the record.
    inhibitor.Release();
    EXPECT_TRUE(inhibitor.Inhibit("lumora-meeting", "Desktop connection active"));
  }  // given back on destruction
  EXPECT_EQ(saver.calls, QStringList({"Inhibit lumora-meeting Desktop connection active",
                                      "UnInhibit 42",
                                      "Inhibit lumora-meeting Desktop connection active",
                                      "UnInhibit 42"}));
}

TEST(DisplaySleepInhibitorTest, NoServiceHoldsNothing) {
  SKIP_UNDER_TSAN();
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.error();
  // The connection works, so Inhibit() gets past its isConnected() check and fails at the service
  // lookup.
  ASSERT_TRUE(QDBusConnection::connectToBus(bus.address(), "lumora-test-bus").isConnected());
  desktop::DisplaySleepInhibitor inhibitor("lumora-test-bus");
  EXPECT_FALSE(inhibitor.Inhibit("lumora-meeting", "Desktop connection active"));
  EXPECT_FALSE(inhibitor.held());
}

TEST(DisplaySleepInhibitorTest, NoBusHoldsNothing) {
  SKIP_UNDER_TSAN();
  desktop::DisplaySleepInhibitor inhibitor("lumora-no-such-connection");
  EXPECT_FALSE(inhibitor.Inhibit("lumora-meeting", "Desktop connection active"));
  EXPECT_FALSE(inhibitor.held());
}

}  // namespace

#include "display_sleep_unittest.moc"
