/*
 * Reruns a drawing test in a child copy of the test program whose display is a private Xvfb, and
 * gives tests X windows and pointer moves to work with. RunsOnXvfb belongs at the top of a test
 * body: the parent starts a server, runs the same test against it and gets false, while the child
 * finds the flag in its environment and gets true. The server object is a local of the parent's
 * call, declared before the child process, so it is destroyed after it.
 */
#include "logic/voiptalk/voip_impl/voip_common/private_x_server_test_util.h"

#include <stdlib.h>

// Qt and gtest before Xlib, whose macros (None, Bool, ...) break them.
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "base/files/file_util.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"

#include <X11/Xlib.h>

namespace imeeting {
namespace test {

namespace {

// Only its presence is tested, not its value. Without it the child would start a server and a
// child of its own, and so on without end.
constexpr char kChildFlag[] = "LUMORA_GL_VIEW_CHILD";

}  // namespace

// False does not mean failure: the parent gets it on every path, with failures already recorded
// through gtest, so the caller just returns.
bool RunsOnXvfb() {
  if (getenv(kChildFlag))
    return true;
  PrivateXServer server(640, 480);
  if (!server.ok()) {
    ADD_FAILURE() << "Xvfb did not start: " << server.error();
    return false;
  }
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", QString::fromStdString(server.name()));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
  environment.insert(kChildFlag, "1");
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QString("--gtest_filter=%1.%2").arg(info->test_suite_name()).arg(info->name())});
  if (!child.waitForFinished(
          static_cast<int>(base::test::ScaledTimeout(std::chrono::seconds(120)).count()))) {
    // The second wait collects the killed process, so that it is gone before the server is.
    child.kill();
    child.waitForFinished();
    ADD_FAILURE() << "the drawing child did not finish";
    return false;
  }
  const QString output = QString::fromUtf8(child.readAll());
  // The exit code alone would not do, as gtest can also exit with 0 when the filter matches no
  // test; the summary line shows that one ran and passed.
  EXPECT_EQ(0, child.exitCode()) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  return false;
}

PrivateXServer::PrivateXServer(int width, int height, const QStringList& extra) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty()) {
    error_ = "Xvfb is not installed (scripts/setup installs xvfb)";
    return;
  }
  if (!dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder";
    return;
  }
  // -displayfd 1: the server writes its display number to standard output
  // once it is ready for clients.
  std::vector<std::string> argv = {xvfb.toStdString(), "-displayfd", "1", "-nolisten", "tcp",
                                   "-screen", "0",
                                   QString("%1x%2x24").arg(width).arg(height).toStdString()};
  for (const QString& argument : extra)
    argv.push_back(argument.toStdString());
  const base::FilePath log = dir_.GetPath().Append("xvfb.log");
  // Display 0 is valid, so -1 stands for no number read yet. A log line of 7 ends up as the name
  // ":7".
  int display = -1;
  const bool ready = base::test::StartPeerProgram(
      &process_, argv, log.value(),
      [&] {
        std::string text;
        if (!base::ReadFileToString(log, &text))
          return false;
        // The number is a whole line of digits; the server's notes (its
        // standard error shares the file) may come before or after it.
        display = base::test::DisplayNumberLine(text);
        return display >= 0;
      },
      &error_);
  if (ready)
    name_ = QString(":%1").arg(display);
  else
    error_ = "Xvfb did not start: " + error_;
}

PrivateXServer::~PrivateXServer() = default;

// The old value is copied before setenv, which may invalidate getenv's pointer. The flag tells an
// unset variable from an empty one; nested scopes must end in reverse order.
ScopedDisplay::ScopedDisplay(const std::string& name) {
  if (const char* previous = getenv("DISPLAY")) {
    previous_ = previous;
    had_previous_ = true;
  }
  setenv("DISPLAY", name.c_str(), 1);
}

ScopedDisplay::~ScopedDisplay() {
  if (had_previous_)
    setenv("DISPLAY", previous_.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

// XOpenDisplay gives null when it cannot connect; the destructor allows for that, the other
// methods need an open connection.
TestWindows::TestWindows(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {}

TestWindows::~TestWindows() {
  if (display_)
    XCloseDisplay(static_cast<Display*>(display_));
}

uint32_t TestWindows::Make(int x, int y, int width, int height, uint32_t rgb) {
  Display* d = static_cast<Display*>(display_);
  XSetWindowAttributes attributes;
  attributes.background_pixel = rgb;
  // Without a window manager the window stays where it is made.
  attributes.override_redirect = True;
  const Window window = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
  XMapRaised(d, window);
  Sync();
  return static_cast<uint32_t>(window);
}

void TestWindows::Unmap(uint32_t window) {
  XUnmapWindow(static_cast<Display*>(display_), window);
  Sync();
}

void TestWindows::Destroy(uint32_t window) {
  XDestroyWindow(static_cast<Display*>(display_), window);
  Sync();
}

// With no source window and the root as destination, x and y are absolute screen coordinates and
// the four zeros go unused.
void TestWindows::MovePointer(int x, int y) {
  Display* d = static_cast<Display*>(display_);
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  Sync();
}

void TestWindows::Sync() {
  // Requests of two connections are not ordered: the server must have
  // taken these before the code under test asks.
  XSync(static_cast<Display*>(display_), False);
}

}  // namespace test
}  // namespace imeeting
