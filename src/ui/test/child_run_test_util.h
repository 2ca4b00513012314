// Runs a disabled test of this binary in a child process and collects what
// it prints, for tests whose subject may take the process down or grow it
// beyond a bound (a hostile picture, a huge decode):
//
//   const ui_test::ChildRun run = ui_test::RunDisabledTestInChild(
//       "AvatarWidgetChild.DISABLED_ShowsAPicture", {"AVATAR_PICTURE=" + path},
//       std::chrono::steady_clock::now() + base::test::ScaledTimeout());
//   ASSERT_TRUE(run.started) << run.failure;
//
// The child's standard output comes back in |output|; its other streams
// stay the parent's. A child still running when the reading ends is
// killed, and every child is reaped before the call returns.

#ifndef UI_TEST_CHILD_RUN_TEST_UTIL_H_
#define UI_TEST_CHILD_RUN_TEST_UTIL_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ui_test {

struct ChildRun {
  // Whether the child ran; when not, |failure| says what was missing.
  bool started = false;
  std::string failure;
  // Everything the child printed on its standard output, read until it
  // closed it, |enough| held or the deadline passed.
  std::string output;
  // The child's wait status (waitpid()).
  int status = 0;
};

// Runs the test |test_name| ("Suite.DISABLED_Name") of this binary in a
// child whose environment is this process's with |variables| ("NAME=value")
// added. Reads its output until the child closes it, |enough| (when given)
// holds for what was read so far, or |deadline| passes.
ChildRun RunDisabledTestInChild(const std::string& test_name, const std::vector<std::string>& variables,
                                std::chrono::steady_clock::time_point deadline,
                                const std::function<bool(const std::string& output)>& enough = nullptr);

}  // namespace ui_test

#endif  // UI_TEST_CHILD_RUN_TEST_UTIL_H_
