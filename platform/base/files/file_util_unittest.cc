/*
 * Checks the file helpers against the real file system: creating, deleting, reading, writing,
 * moving, copying and enumerating. Most tests use a fixture that gives each one its own temporary
 * directory, and they build their paths beneath it through Path(). Failing calls are checked too,
 * including what they leave on disk or in their output arguments. The enumerator tests extend the
 * fixture with a fixed tree, and their expectations depend on its names and file sizes.
 */
#include "base/files/file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/file_enumerator.h"
#include "base/files/scoped_temp_dir.h"

namespace base {
namespace {

class FileUtilTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  FilePath Path(const char* relative) const { return temp_dir_.GetPath().Append(relative); }

  // Returns void because ASSERT_EQ needs it; a failure leaves only this helper and the test goes
  // on. The explicit size lets NUL bytes through.
  void Write(const FilePath& path, const std::string& data) {
    ASSERT_EQ(static_cast<int>(data.size()),
              WriteFile(path, data.data(), static_cast<int>(data.size())));
  }

  std::string Read(const FilePath& path) {
    std::string contents;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(ReadFileToString(path, &contents)) << path;
    return contents;
  }

  ScopedTempDir temp_dir_;
};

TEST_F(FileUtilTest, CreateDirectoryMakesParentsAndAcceptsExisting) {
  const FilePath deep = Path("a/b/c");
  EXPECT_TRUE(CreateDirectory(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(CreateDirectory(deep));  // Already there.

  // A file in the way is an error, not a directory.
  Write(Path("file"), "x");
  EXPECT_FALSE(CreateDirectory(Path("file")));
  EXPECT_FALSE(CreateDirectory(Path("file/sub")));
  EXPECT_FALSE(CreateDirectory(FilePath()));
}

TEST_F(FileUtilTest, ExistenceChecks) {
  Write(Path("file"), "x");
  EXPECT_TRUE(PathExists(Path("file")));
  EXPECT_FALSE(DirectoryExists(Path("file")));
  EXPECT_TRUE(PathExists(temp_dir_.GetPath()));
  EXPECT_TRUE(DirectoryExists(temp_dir_.GetPath()));
  EXPECT_FALSE(PathExists(Path("missing")));
  ASSERT_EQ(0, ::symlink(Path("missing").value().c_str(), Path("dangling").value().c_str()));
  // The link itself exists, but the check follows it to a missing target. False therefore does not
  // mean that the name is free.
  EXPECT_FALSE(PathExists(Path("dangling")));
}

TEST_F(FileUtilTest, DeleteFile) {
  // Missing paths count as deleted.
  EXPECT_TRUE(DeleteFile(Path("missing"), false));
  EXPECT_TRUE(DeleteFile(Path("missing"), true));

  Write(Path("file"), "x");
  EXPECT_TRUE(DeleteFile(Path("file"), false));
  EXPECT_FALSE(PathExists(Path("file")));

  ASSERT_TRUE(CreateDirectory(Path("tree/sub/subsub")));
  Write(Path("tree/sub/f1"), "1");
  Write(Path("tree/f2"), "2");
  EXPECT_FALSE(DeleteFile(Path("tree"), false));  // Not empty.
  // The refused call must also leave the contents in place; this file stands for the whole tree.
  EXPECT_TRUE(PathExists(Path("tree/f2")));
  EXPECT_TRUE(DeleteFile(Path("tree"), true));
  EXPECT_FALSE(PathExists(Path("tree")));
}

TEST_F(FileUtilTest, RecursiveDeleteDoesNotFollowLinks) {
  ASSERT_TRUE(CreateDirectory(Path("keep")));
  Write(Path("keep/precious"), "data");
  ASSERT_TRUE(CreateDirectory(Path("doomed")));
  // A recursive delete that followed this link would empty keep; precious is the witness read
  // afterwards.
  ASSERT_EQ(0, ::symlink(Path("keep").value().c_str(), Path("doomed/link").value().c_str()));

  EXPECT_TRUE(DeleteFile(Path("doomed"), true));
  EXPECT_FALSE(PathExists(Path("doomed")));
  EXPECT_EQ("data", Read(Path("keep/precious")));

  // A link given directly loses only itself.
  ASSERT_EQ(0, ::symlink(Path("keep").value().c_str(), Path("link2").value().c_str()));
  EXPECT_TRUE(DeleteFile(Path("link2"), true));
  EXPECT_EQ("data", Read(Path("keep/precious")));
}

TEST_F(FileUtilTest, ReadAndWrite) {
  // The length is given because the literal holds a NUL: 3 + 1 + 3 + 1 = 8 bytes. Without it the
  // string would end after "bin".
  const std::string data("bin\0ary\n", 8);
  Write(Path("f"), data);
  EXPECT_EQ(data, Read(Path("f")));
  int64_t size = 0;
  ASSERT_TRUE(GetFileSize(Path("f"), &size));
  EXPECT_EQ(8, size);

  // Writing truncates.
  Write(Path("f"), "ab");
  EXPECT_EQ("ab", Read(Path("f")));
  Write(Path("f"), "");
  EXPECT_EQ("", Read(Path("f")));

  // Starts non-empty to show that a failed read clears the output instead of leaving old text in
  // it.
  std::string contents = "stale";
  EXPECT_FALSE(ReadFileToString(Path("missing"), &contents));
  EXPECT_EQ("", contents);
  EXPECT_FALSE(GetFileSize(Path("missing"), &size));
  EXPECT_EQ(-1, WriteFile(Path("no/such/dir/f"), "x", 1));
  // A directory is not a file to read.
  EXPECT_FALSE(ReadFileToString(temp_dir_.GetPath(), &contents));
  // Null contents only test readability.
  EXPECT_TRUE(ReadFileToString(Path("f"), nullptr));
}

TEST_F(FileUtilTest, ReadWithMaxSize) {
  Write(Path("f"), "0123456789");
  std::string contents;
  // The limit is inclusive: 10 bytes fit a limit of 10.
  EXPECT_TRUE(ReadFileToStringWithMaxSize(Path("f"), &contents, 10));
  EXPECT_EQ("0123456789", contents);
  // Over the limit the call fails yet still hands back the first bytes, here 4 of 10, so a caller
  // must check the result and not the string.
  EXPECT_FALSE(ReadFileToStringWithMaxSize(Path("f"), &contents, 4));
  EXPECT_EQ("0123", contents);
  EXPECT_FALSE(ReadFileToStringWithMaxSize(Path("f"), &contents, 0));
  EXPECT_EQ("", contents);
}

TEST_F(FileUtilTest, ReadsFilesThatReportNoSize) {
  std::string contents;
  // Files under /proc report a size of 0 but can have content, so the reader has to read up to end
  // of file instead of trusting the size.
  ASSERT_TRUE(ReadFileToString(FilePath("/proc/self/cmdline"), &contents));
  EXPECT_FALSE(contents.empty());
}

TEST_F(FileUtilTest, MoveAndCopy) {
  Write(Path("from"), "new");
  Write(Path("to"), "old");
  EXPECT_TRUE(Move(Path("from"), Path("to")));
  EXPECT_FALSE(PathExists(Path("from")));
  EXPECT_EQ("new", Read(Path("to")));
  EXPECT_FALSE(Move(Path("from"), Path("to")));
  EXPECT_EQ("new", Read(Path("to")));

  ASSERT_TRUE(CreateDirectory(Path("dir/inner")));
  EXPECT_TRUE(Move(Path("dir"), Path("moved")));
  EXPECT_TRUE(DirectoryExists(Path("moved/inner")));

  // chmod() ignores the umask, so the source has exactly 0640, which the copy must carry over.
  ASSERT_EQ(0, ::chmod(Path("to").value().c_str(), 0640));
  EXPECT_TRUE(CopyFile(Path("to"), Path("copy")));
  EXPECT_EQ("new", Read(Path("copy")));
  EXPECT_EQ("new", Read(Path("to")));
  struct stat info;
  ASSERT_EQ(0, ::stat(Path("copy").value().c_str(), &info));
  // The mask drops the file type bits: 0100640 becomes 0640.
  EXPECT_EQ(0640u, info.st_mode & 0777);
  EXPECT_FALSE(CopyFile(Path("missing"), Path("copy2")));
  EXPECT_FALSE(PathExists(Path("copy2")));
  EXPECT_FALSE(CopyFile(Path("moved"), Path("copy3")));  // Not a regular file.
}

// A pipe takes far less than 1 MiB per write, so the writer must go on
// after short writes.
TEST(WriteFileDescriptorTest, WritesEverythingThroughShortWrites) {
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  std::string data(1 << 20, '\0');
  // 131 is odd, so the bytes run through all 256 values before repeating: 0, 131, 6 (262 - 256)
  // and so on. Pieces received in the wrong order therefore show up unless they are shifted by a
  // multiple of 256.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 131);
  std::string received;
  // The reader has to run alongside the write: the pipe fills up long before the end of the data,
  // and a writer with nobody reading would block for good. Only this thread touches received until
  // join().
  std::thread reader([&received, fd = fds[0]] {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof(buffer))) > 0)
      received.append(buffer, static_cast<size_t>(got));
  });
  EXPECT_TRUE(WriteFileDescriptor(fds[1], data));
  ::close(fds[1]);
  // Closing the write end, just above, makes read() return 0 and ends the loop; without it join()
  // would wait forever.
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(received == data) << received.size() << " of " << data.size() << " bytes";

  EXPECT_TRUE(WriteFileDescriptor(-1, ""));  // Nothing to write: no call.
  EXPECT_FALSE(WriteFileDescriptor(-1, "x"));
}

TEST_F(FileUtilTest, TemporaryFilesAndDirectories) {
  FilePath file;
  ASSERT_TRUE(CreateTemporaryFileInDir(temp_dir_.GetPath(), &file));
  EXPECT_EQ(temp_dir_.GetPath(), file.DirName());
  struct stat info;
  ASSERT_EQ(0, ::stat(file.value().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  EXPECT_EQ(0, info.st_size);

  FilePath dir1;
  FilePath dir2;
  ASSERT_TRUE(CreateTemporaryDirInDir(temp_dir_.GetPath(), "pre_", &dir1));
  ASSERT_TRUE(CreateTemporaryDirInDir(temp_dir_.GetPath(), "pre_", &dir2));
  EXPECT_NE(dir1, dir2);
  EXPECT_EQ(0u, dir1.BaseName().value().find("pre_"));
  EXPECT_TRUE(DirectoryExists(dir1));
  EXPECT_FALSE(CreateTemporaryDirInDir(Path("missing"), "pre_", &dir1));
}

TEST(ScopedTempDirTest, DeletesItsDirectory) {
  FilePath path;
  {
    ScopedTempDir dir;
    EXPECT_FALSE(dir.IsValid());
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    EXPECT_FALSE(dir.CreateUniqueTempDir());  // Already holds one.
    path = dir.GetPath();
    ASSERT_TRUE(CreateDirectory(path.Append("sub")));
    ASSERT_EQ(1, WriteFile(path.Append("sub/f"), "x", 1));
  }
  EXPECT_FALSE(PathExists(path));

  ScopedTempDir owner;
  ASSERT_TRUE(owner.CreateUniqueTempDir());
  FilePath kept;
  {
    ScopedTempDir inner;
    ASSERT_TRUE(inner.CreateUniqueTempDirUnderPath(owner.GetPath()));
    // Take() hands the directory over: inner no longer deletes it, and it lasts until owner, which
    // it lies under, cleans up.
    kept = inner.Take();
    EXPECT_FALSE(inner.IsValid());
  }
  EXPECT_TRUE(DirectoryExists(kept));

  ScopedTempDir set;
  // Set() creates the missing parents too; they lie under owner, so they go with it.
  ASSERT_TRUE(set.Set(owner.GetPath().Append("made/by/set")));
  EXPECT_TRUE(DirectoryExists(set.GetPath()));
  EXPECT_TRUE(set.Delete());
  EXPECT_FALSE(PathExists(owner.GetPath().Append("made/by/set")));
  EXPECT_FALSE(set.IsValid());
}

// Builds a small tree for the enumerator tests. Files and directories are created out of name
// order, so a sorted listing cannot come from creation order. Each .log file holds as many bytes
// as its number, for example 3 bytes in 3.log.
class FileEnumeratorTest : public FileUtilTest {
 protected:
  void SetUp() override {
    FileUtilTest::SetUp();
    ASSERT_TRUE(CreateDirectory(Path("root/b_dir/deep")));
    ASSERT_TRUE(CreateDirectory(Path("root/a_dir")));
    Write(Path("root/2.log"), "22");
    Write(Path("root/1.log"), "1");
    Write(Path("root/notes.txt"), "");
    Write(Path("root/a_dir/3.log"), "333");
    Write(Path("root/b_dir/deep/4.log"), "4444");
  }

  // Paths relative to root, in the order the enumerator gives them.
  std::vector<std::string> List(bool recursive, int types, const std::string& pattern = "") {
    FileEnumerator enumerator(Path("root"), recursive, types, pattern);
    std::vector<std::string> names;
    // Includes the slash, so a path ending in root/a_dir/3.log is cut down to a_dir/3.log.
    const std::string prefix = Path("root").value() + "/";
    for (FilePath path = enumerator.Next(); !path.empty(); path = enumerator.Next())
      names.push_back(path.value().substr(prefix.size()));
    return names;
  }
};

TEST_F(FileEnumeratorTest, ListsOneDirectoryInNameOrder) {
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ((std::vector<std::string>{"1.log", "2.log", "notes.txt"}),
            List(false, FileEnumerator::FILES));
  EXPECT_EQ((std::vector<std::string>{"a_dir", "b_dir"}),
            List(false, FileEnumerator::DIRECTORIES));
  EXPECT_EQ((std::vector<std::string>{"1.log", "2.log"}),
            List(false, FileEnumerator::FILES, "*.log"));
}

TEST_F(FileEnumeratorTest, RecursesDepthFirst) {
  EXPECT_EQ((std::vector<std::string>{"1.log", "2.log", "notes.txt", "a_dir/3.log",
                                      "b_dir/deep/4.log"}),
            List(true, FileEnumerator::FILES));
  // A directory's own entries come first, in name order with files and directories mixed; then its
  // subdirectories are entered in turn.
  EXPECT_EQ((std::vector<std::string>{"1.log", "2.log", "a_dir", "b_dir", "notes.txt",
                                      "a_dir/3.log", "b_dir/deep", "b_dir/deep/4.log"}),
            List(true, FileEnumerator::FILES | FileEnumerator::DIRECTORIES));
  // The pattern applies to names, not to the directories walked.
  EXPECT_EQ((std::vector<std::string>{"1.log", "2.log", "a_dir/3.log", "b_dir/deep/4.log"}),
            List(true, FileEnumerator::FILES, "*.log"));
}

TEST_F(FileEnumeratorTest, InfoDescribesTheLastEntry) {
  FileEnumerator enumerator(Path("root"), false,
                            FileEnumerator::FILES | FileEnumerator::DIRECTORIES);
  EXPECT_EQ("", enumerator.GetInfo().GetName().value());
  EXPECT_EQ(Path("root/1.log"), enumerator.Next());
  EXPECT_EQ("1.log", enumerator.GetInfo().GetName().value());
  EXPECT_EQ(1, enumerator.GetInfo().GetSize());
  EXPECT_FALSE(enumerator.GetInfo().IsDirectory());
  enumerator.Next();
  EXPECT_EQ(Path("root/a_dir"), enumerator.Next());
  EXPECT_TRUE(enumerator.GetInfo().IsDirectory());
}

TEST_F(FileEnumeratorTest, LinkCyclesDoNotTrapTheWalk) {
  // Following this link would lead from root/a_dir/loop back to root and round again without end.
  ASSERT_EQ(0, ::symlink(Path("root").value().c_str(), Path("root/a_dir/loop").value().c_str()));
  ASSERT_EQ(0, ::symlink("missing", Path("root/dangling").value().c_str()));
  // The looping link is reported as a directory but not entered; the
  // dangling one is reported as what it is.
  EXPECT_EQ((std::vector<std::string>{"a_dir/loop"}),
            List(true, FileEnumerator::DIRECTORIES, "loop"));
  EXPECT_EQ((std::vector<std::string>{"dangling"}), List(true, FileEnumerator::FILES, "dang*"));
  // With SHOW_SYM_LINKS the link counts as a file: it is listed although DIRECTORIES is not asked
  // for.
  EXPECT_EQ((std::vector<std::string>{"a_dir/loop"}),
            List(true, FileEnumerator::FILES | FileEnumerator::SHOW_SYM_LINKS, "loop"));
}

TEST_F(FileEnumeratorTest, MissingRootGivesNothing) {
  FileEnumerator enumerator(Path("missing"), true, FileEnumerator::FILES);
  EXPECT_TRUE(enumerator.Next().empty());
  EXPECT_TRUE(enumerator.Next().empty());
}

}  // namespace
}  // namespace base
