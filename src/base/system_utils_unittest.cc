/*
 * Checks the version parser and the comparison on fixed inputs, then the singleton against the
 * machine the test runs on, then the sleep switch with no service to reach. The running-system
 * test derives its expectations from its own uname() call, so it holds no version numbers of its
 * own.
 */
#include "base/system_utils.h"

#include <sys/utsname.h>

#include "gtest/gtest.h"

namespace {

QafOperatingSystemVersion V(long major, long minor, long patch) {
  QafOperatingSystemVersion v;
  v.majorVersion = major;
  v.minorVersion = minor;
  v.patchVersion = patch;
  return v;
}

TEST(SystemUtilsTest, ParsesKernelReleases) {
  const struct {
    const char* release;
    long major, minor, patch;
  } cases[] = {{"6.1.0-18-amd64", 6, 1, 0},  {"5.15.153.1-microsoft", 5, 15, 153},
               {"10.13.6", 10, 13, 6},       {"4.19", 4, 19, 0},
               {"", 0, 0, 0},                {"abc", 0, 0, 0},
               {"99999999999999.1.2", 1000000, 1, 2}};
  for (const auto& c : cases) {
    const QafOperatingSystemVersion v = QafSystemUtils::parseVersion(c.release);
    EXPECT_EQ(v.majorVersion, c.major) << c.release;
    EXPECT_EQ(v.minorVersion, c.minor) << c.release;
    EXPECT_EQ(v.patchVersion, c.patch) << c.release;
  }
}

TEST(SystemUtilsTest, LaterThanIgnoresThePatchLevel) {
  EXPECT_FALSE(QafSystemUtils::isVersionGreaterThan(V(10, 13, 6), 10, 13));
  EXPECT_TRUE(QafSystemUtils::isVersionGreaterThan(V(10, 14, 0), 10, 13));
  EXPECT_TRUE(QafSystemUtils::isVersionGreaterThan(V(11, 0, 0), 10, 13));
  // The major number decides first, so the large minor of 9.99 does not count.
  EXPECT_FALSE(QafSystemUtils::isVersionGreaterThan(V(9, 99, 0), 10, 13));
}

TEST(SystemUtilsTest, TheRunningSystem) {
  struct utsname name;
  ASSERT_EQ(uname(&name), 0);
  const QafOperatingSystemVersion expected = QafSystemUtils::parseVersion(name.release);
  const QafOperatingSystemVersion v = QafSystemUtils::shareInstance()->systemVerison();
  EXPECT_EQ(v.majorVersion, expected.majorVersion);
  EXPECT_EQ(v.minorVersion, expected.minorVersion);
  EXPECT_EQ(QafSystemUtils::versionInfo(), QString("%1.%2.%3")
                                               .arg(v.majorVersion)
                                               .arg(v.minorVersion)
                                               .arg(v.patchVersion));
  EXPECT_DOUBLE_EQ(QafSystemUtils::floatSystemVersion(),
                   v.majorVersion + v.minorVersion / 100.0);
  // Works for a minor of 0 as well, since 0 is greater than -1.
  EXPECT_EQ(QafIsSystemVersionGreaterThen(v.majorVersion, v.minorVersion - 1), true);
  EXPECT_EQ(QafIsSystemVersionGreaterThen(v.majorVersion, v.minorVersion), false);
  EXPECT_EQ(QafSystemUtils::shareInstance(), QafSystemUtils::shareInstance());
  // The offscreen screen has scale 1 and is not 1280 x 800.
  EXPECT_FALSE(QafSystemUtils::isRetinaScreen());
  EXPECT_FALSE(QafIs_13_InchRetinaScreen());
}

TEST(SystemUtilsTest, SleepSwitchWithoutAScreenSaverHoldsNothing) {
#if defined(LUMORA_TSAN)
  GTEST_SKIP() << "QtDBus's connection thread is invisible under ThreadSanitizer";
#endif
  // The test's session bus (if any) has no screen saver service.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus");
  EXPECT_TRUE(QafSystemUtils::isEnableSystemSleep());
  QafSystemUtils::enableSystemSleep(false);
  // The false request creates an inhibitor that ends up holding nothing, so the state still reads
  // enabled and the following true request returns before Release().
  EXPECT_TRUE(QafSystemUtils::isEnableSystemSleep());
  QafSystemUtils::enableSystemSleep(true);  // same as now: only logged
  EXPECT_TRUE(QafSystemUtils::isEnableSystemSleep());
}

}  // namespace
