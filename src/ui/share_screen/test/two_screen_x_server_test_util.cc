/*
 * Brings up a private host X server, then runs Xephyr inside it with two screens and keeps the
 * display name of the nested server. The constructor does all the work in steps and stops at the
 * first that fails, leaving name_ empty and a reason in error_; ok() rests on that. The display
 * number is read back from a log file in the temporary folder.
 */
#include "ui/share_screen/test/two_screen_x_server_test_util.h"

#include <QStandardPaths>
#include <QString>

#include "base/files/file_util.h"
#include "logic/voiptalk/voip_impl/voip_common/private_x_server_test_util.h"

extern char** environ;

namespace share_screen_test {

namespace {

// For 1024x768 at x 1280 this gives "1024x768+1280+0"; y stays 0, so the top edges line up.
std::string ScreenArgument(const QSize& size, int x) {
  return QString("%1x%2+%3+0").arg(size.width()).arg(size.height()).arg(x).toStdString();
}

}  // namespace

TwoScreenXServer::TwoScreenXServer(const QSize& first, const QSize& second) {
  const QString xephyr = QStandardPaths::findExecutable("Xephyr");
  if (xephyr.isEmpty()) {
    error_ = "Xephyr is not installed (scripts/setup installs xserver-xephyr)";
    return;
  }
  // The host is large enough to hold both screens' windows.
  host_ = std::make_unique<imeeting::test::PrivateXServer>(
      first.width() + second.width(), std::max(first.height(), second.height()));
  if (!host_->ok()) {
    error_ = host_->error();
    return;
  }
  if (!dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder";
    return;
  }
  std::vector<std::string> env;
  // The inherited DISPLAY is dropped so that Xephyr opens its windows on the private host, not on
  // the desktop the tests run from.
  for (char** entry = environ; *entry; ++entry) {
    if (std::string(*entry).rfind("DISPLAY=", 0) != 0)
      env.push_back(*entry);
  }
  env.push_back("DISPLAY=" + host_->name());
  // -displayfd 1: the number on standard output once clients may come.
  const std::vector<std::string> argv = {xephyr.toStdString(), "-displayfd", "1", "-nolisten", "tcp",
                                         "+xinerama", "-extension", "RANDR",
                                         "-screen", ScreenArgument(first, 0),
                                         "-screen", ScreenArgument(second, first.width())};
  const base::FilePath log = dir_.GetPath().Append("xephyr.log");
  // Stays -1 until the log holds a number; display 0 is a valid answer.
  int display = -1;
  const bool ready = base::test::StartPeerProgram(
      &nested_, argv, log.value(),
      [&] {
        std::string text;
        if (!base::ReadFileToString(log, &text))
          return false;
        display = base::test::DisplayNumberLine(text);
        return display >= 0;
      },
      &error_, base::test::kTestDeadline, &env);
  if (ready)
    name_ = ":" + std::to_string(display);
  else
    error_ = "Xephyr did not start: " + error_;
}

// Defined here because deleting host_ needs the complete PrivateXServer type. Members go in
// reverse order, nested_ before the folder and the host.
TwoScreenXServer::~TwoScreenXServer() = default;

}  // namespace share_screen_test
