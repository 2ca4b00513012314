// A private X server (Xvfb) for one test, on a display number it picks
// itself, so that parallel tests and other servers never meet; and plain
// windows on it made over a connection of the test's own.
//
//   PrivateXServer server(1366, 768);
//   ASSERT_TRUE(server.ok()) << server.error();
//   ScopedDisplay display(server.name());     // $DISPLAY for the code under test
//   TestWindows windows(server.name());
//   uint32_t w = windows.Make(10, 20, 200, 100, 0xFFFFFF);

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_PRIVATE_X_SERVER_TEST_UTIL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_PRIVATE_X_SERVER_TEST_UTIL_H_

#include <stdint.h>

#include <QString>
#include <QStringList>

#include <string>

#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"

namespace imeeting {
namespace test {

class PrivateXServer {
 public:
  // |extra| arguments go to Xvfb (e.g. "-wr" for a white root).
  PrivateXServer(int width, int height, const QStringList& extra = QStringList());
  ~PrivateXServer();

  bool ok() const { return !name_.isEmpty(); }
  // ":N".
  std::string name() const { return name_.toStdString(); }
  // Why the server is not there (Xvfb comes with scripts/setup, so that
  // fails the test).
  const std::string& error() const { return error_; }

 private:
  base::ScopedTempDir dir_;
  base::test::ChildProcess process_;
  QString name_;
  std::string error_;
};

// Sets $DISPLAY for its lifetime.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const std::string& name);
  ~ScopedDisplay();

 private:
  std::string previous_;
  bool had_previous_ = false;
};

// Runs the calling test again in a child process whose Qt draws on a
// private Xvfb with Mesa's software OpenGL. True in that child, where the
// test does its work; false in the parent, which has recorded the child's
// result (a skip in the child skips the parent).
//
//   TEST_F(ViewTest, Draws) {
//     if (!test::RunsOnXvfb()) return;
//     ... real drawing ...
//   }
bool RunsOnXvfb();

// Top-level windows with a plain background colour (0xRRGGBB).
class TestWindows {
 public:
  explicit TestWindows(const std::string& display_name);
  ~TestWindows();

  bool ok() const { return display_ != nullptr; }
  uint32_t Make(int x, int y, int width, int height, uint32_t rgb);
  void Unmap(uint32_t window);
  void Destroy(uint32_t window);
  // Moves the pointer to root pixel (x, y).
  void MovePointer(int x, int y);

 private:
  void Sync();

  void* display_ = nullptr;  // Display*
};

}  // namespace test
}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_PRIVATE_X_SERVER_TEST_UTIL_H_
