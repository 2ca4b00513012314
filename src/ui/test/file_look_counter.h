// Counts the looks at files (stats, opens, access checks) one thread makes
// under one folder, for tests that say a thread never touches a picture's
// file, whoever's code would do it (Qt's QFileInfo as much as our own):
// the binary's own definitions of libc's stat, statx, open and access
// families come before libc's, count, and call on.
//
//   ui_test::FileLookCounter looks(folder);  // this thread's, from now
//   widget.grab();
//   EXPECT_EQ(0, looks.looks()) << looks.first();
//
// Only a binary that names FileLookCounter links the definitions in, and
// they only pass the call on while no counter is alive. One counter at a
// time, made on the thread it watches.

#ifndef UI_TEST_FILE_LOOK_COUNTER_H_
#define UI_TEST_FILE_LOOK_COUNTER_H_

#include <string>

namespace ui_test {

class FileLookCounter final {
 public:
  // Counts this thread's looks at paths that start with |folder| until
  // it is destroyed.
  explicit FileLookCounter(const std::string& folder);
  ~FileLookCounter();
  FileLookCounter(const FileLookCounter&) = delete;
  FileLookCounter& operator=(const FileLookCounter&) = delete;

  int looks() const;
  // What the first look was ("statx /tmp/.../a.png"), or empty.
  std::string first() const;
};

}  // namespace ui_test

#endif  // UI_TEST_FILE_LOOK_COUNTER_H_
