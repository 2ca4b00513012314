// The permission bits of a file, for tests that check what a writer made.
//
//   EXPECT_EQ(0600, base::test::FileMode(report_path));

#ifndef BASE_TEST_FILE_MODE_H_
#define BASE_TEST_FILE_MODE_H_

#include <string>

namespace base {
namespace test {

// The file's permission bits (mode & 0777), or -1 when it cannot be read.
int FileMode(const std::string& path);

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_FILE_MODE_H_
