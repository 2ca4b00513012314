// A private X desktop of two screens side by side in one coordinate space,
// as a user with two monitors has it: a nested X server (Xephyr) with
// Xinerama on a private Xvfb. Xvfb alone stacks its screens at the same
// origin, and with RandR on Qt sees only the first; so RandR is off and Qt
// takes the screens from Xinerama.
//
//   TwoScreenXServer desktop(QSize(1280, 800), QSize(1024, 768));
//   ASSERT_TRUE(desktop.ok()) << desktop.error();
//   // DISPLAY=desktop.name(): screen 0 at (0, 0), screen 1 at (1280, 0).

#ifndef UI_SHARE_SCREEN_TEST_TWO_SCREEN_X_SERVER_TEST_UTIL_H_
#define UI_SHARE_SCREEN_TEST_TWO_SCREEN_X_SERVER_TEST_UTIL_H_

#include <memory>
#include <string>

#include <QSize>

#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"

namespace imeeting {
namespace test {
class PrivateXServer;
}  // namespace test
}  // namespace imeeting

namespace share_screen_test {

class TwoScreenXServer {
 public:
  TwoScreenXServer(const QSize& first, const QSize& second);
  ~TwoScreenXServer();

  bool ok() const { return !name_.empty(); }
  // ":N" of the nested server.
  const std::string& name() const { return name_; }
  // Why there is no desktop (scripts/setup installs both servers, so that
  // fails the test).
  const std::string& error() const { return error_; }

 private:
  std::unique_ptr<imeeting::test::PrivateXServer> host_;
  base::ScopedTempDir dir_;
  base::test::ChildProcess nested_;
  std::string name_;
  std::string error_;
};

}  // namespace share_screen_test

#endif  // UI_SHARE_SCREEN_TEST_TWO_SCREEN_X_SERVER_TEST_UTIL_H_
