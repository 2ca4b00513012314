#include "desktop/display_sleep.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

#include "gtest/gtest.h"

namespace {

// The screen saver's inhibit interface, served on a private bus.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  QStringList calls;

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    calls.append(QString("Inhibit %1 %2").arg(application, reason));
    return 42;
  }
  void UnInhibit(uint cookie) { calls.append(QString("UnInhibit %1").arg(cookie)); }
};

// QtDBus runs each connection on a thread of its own and hands it work
// under Qt's and libdbus's own locks, which an uninstrumented Qt hides
// from TSan.
#if defined(LUMORA_TSAN)
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "QtDBus's connection thread is invisible to TSan"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif

// A private message bus (dbus-daemon) for one test.
class PrivateBus {
 public:
  PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
      return;
    process_.start(daemon, {"--session", "--nofork", "--print-address=1"});
    if (!process_.waitForStarted(5000) || !process_.waitForReadyRead(5000))
      return;
    address_ = QString::fromUtf8(process_.readLine()).trimmed();
  }
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus("lumora-test-bus");
    process_.kill();
    process_.waitForFinished(5000);
  }
  QString address() const { return address_; }

 private:
  QProcess process_;
  QString address_;
};

TEST(DisplaySleepInhibitorTest, InhibitsAndGivesBackThroughTheScreenSaver) {
  SKIP_UNDER_TSAN();
  PrivateBus bus;
  if (bus.address().isEmpty())
    GTEST_SKIP() << "dbus-daemon is not available";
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
  if (bus.address().isEmpty())
    GTEST_SKIP() << "dbus-daemon is not available";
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
