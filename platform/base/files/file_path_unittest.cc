#include "base/files/file_path.h"

#include <sstream>

#include <gtest/gtest.h>

namespace base {
namespace {

struct ExtensionCase {
  const char* path;
  const char* extension;        // Extension()
  const char* final_extension;  // FinalExtension()
  const char* removed;          // RemoveExtension()
  const char* replaced;         // ReplaceExtension("md")
  const char* added;            // AddExtension("bad")
  const char* inserted;         // InsertBeforeExtension("_1")
};

TEST(FilePathTest, ExtensionRules) {
  const ExtensionCase kCases[] = {
      // Plain names.
      {"a.txt", ".txt", ".txt", "a", "a.md", "a.txt.bad", "a_1.txt"},
      {"dir/a.b.txt", ".txt", ".txt", "dir/a.b", "dir/a.b.md", "dir/a.b.txt.bad", "dir/a.b_1.txt"},
      {"noext", "", "", "noext", "noext.md", "noext.bad", "noext_1"},
      {"/abs/20240305.log", ".log", ".log", "/abs/20240305", "/abs/20240305.md",
       "/abs/20240305.log.bad", "/abs/20240305_1.log"},
      // A dot in a directory is not an extension.
      {"x.d/file", "", "", "x.d/file", "x.d/file.md", "x.d/file.bad", "x.d/file_1"},
      // Compression suffixes take a short extension along.
      {"a.tar.gz", ".tar.gz", ".gz", "a", "a.md", "a.tar.gz.bad", "a_1.tar.gz"},
      {"a.TAR.BZ2", ".TAR.BZ2", ".BZ2", "a", "a.md", "a.TAR.BZ2.bad", "a_1.TAR.BZ2"},
      {"log.20240305.gz", ".gz", ".gz", "log.20240305", "log.20240305.md",
       "log.20240305.gz.bad", "log.20240305_1.gz"},
      {"a..gz", ".gz", ".gz", "a.", "a..md", "a..gz.bad", "a._1.gz"},
      {"a.gz", ".gz", ".gz", "a", "a.md", "a.gz.bad", "a_1.gz"},
      // Hidden files: leading dots start no extension.
      {".bashrc", "", "", ".bashrc", ".bashrc.md", ".bashrc.bad", ".bashrc_1"},
      {".bashrc.bak", ".bak", ".bak", ".bashrc", ".bashrc.md", ".bashrc.bak.bad", ".bashrc_1.bak"},
      {"dir/..hidden", "", "", "dir/..hidden", "dir/..hidden.md", "dir/..hidden.bad",
       "dir/..hidden_1"},
      {".tar.gz", ".gz", ".gz", ".tar", ".tar.md", ".tar.gz.bad", ".tar_1.gz"},
      // A final dot is an empty extension.
      {"a.", ".", ".", "a", "a.md", "a.bad", "a_1."},
      // Trailing separators are ignored.
      {"dir/a.txt/", ".txt", ".txt", "dir/a", "dir/a.md", "dir/a.txt.bad", "dir/a_1.txt"},
      {"dir/a.txt//", ".txt", ".txt", "dir/a", "dir/a.md", "dir/a.txt.bad", "dir/a_1.txt"},
      // Special names have no extension and take none.
      {".", "", "", ".", "", "", ""},
      {"..", "", "", "..", "", "", ""},
      {"a/..", "", "", "a/..", "", "", ""},
      {"/", "", "", "/", "", "", ""},
      {"", "", "", "", "", "", ""},
  };
  for (const ExtensionCase& c : kCases) {
    SCOPED_TRACE(c.path);
    FilePath path(c.path);
    EXPECT_EQ(c.extension, path.Extension());
    EXPECT_EQ(c.final_extension, path.FinalExtension());
    EXPECT_EQ(c.removed, path.RemoveExtension().value());
    EXPECT_EQ(c.replaced, path.ReplaceExtension("md").value());
    EXPECT_EQ(c.added, path.AddExtension("bad").value());
    EXPECT_EQ(c.inserted, path.InsertBeforeExtension("_1").value());
  }
}

TEST(FilePathTest, ExtensionArgumentForms) {
  const FilePath path("a.txt");
  // With or without the dot, once only.
  EXPECT_EQ("a.md", path.ReplaceExtension(".md").value());
  EXPECT_EQ("a.txt.log1", path.AddExtension(".log1").value());
  EXPECT_EQ("a.", FilePath("a.").AddExtension("").value());
  // An empty extension or "." removes the extension or leaves the path.
  EXPECT_EQ("a", path.ReplaceExtension("").value());
  EXPECT_EQ("a", path.ReplaceExtension(".").value());
  EXPECT_EQ("a.txt", path.AddExtension("").value());
  EXPECT_EQ("a.txt", path.AddExtension(".").value());
  EXPECT_EQ("a.txt", path.InsertBeforeExtension("").value());
  // A path ending in a dot gets no second one.
  EXPECT_EQ("a.log", FilePath("a.").AddExtension("log").value());
  // Only the last extension goes with RemoveFinalExtension.
  EXPECT_EQ("a.tar", FilePath("a.tar.gz").RemoveFinalExtension().value());
  EXPECT_EQ("a", FilePath("a.tar.gz").RemoveExtension().value());
}

TEST(FilePathTest, MatchesExtensionIgnoresCase) {
  EXPECT_TRUE(FilePath("a/B.LOG").MatchesExtension(".log"));
  EXPECT_TRUE(FilePath("a.tar.gz").MatchesExtension(".TAR.GZ"));
  EXPECT_FALSE(FilePath("a.tar.gz").MatchesExtension(".gz"));
  EXPECT_FALSE(FilePath("a.log").MatchesExtension("log"));
  EXPECT_FALSE(FilePath(".log").MatchesExtension(".log"));
}

TEST(FilePathTest, DirNameAndBaseName) {
  struct Case {
    const char* path;
    const char* dir_name;
    const char* base_name;
  };
  const Case kCases[] = {
      {"", ".", ""},
      {"a", ".", "a"},
      {"a/b", "a", "b"},
      {"a/b/", "a", "b"},
      {"a//b", "a", "b"},
      {"a/b/c", "a/b", "c"},
      {"/", "/", "/"},
      {"//", "/", "/"},
      {"/a", "/", "a"},
      {"/a/", "/", "a"},
      {"//a", "/", "a"},
      {"/a/b", "/a", "b"},
      {"/a//b//", "/a", "b"},
      {".", ".", "."},
      {"..", ".", ".."},
      {"../a", "..", "a"},
      {"a/.", "a", "."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.dir_name, FilePath(c.path).DirName().value());
    EXPECT_EQ(c.base_name, FilePath(c.path).BaseName().value());
  }
}

TEST(FilePathTest, Append) {
  struct Case {
    const char* base;
    const char* component;
    const char* result;
  };
  const Case kCases[] = {
      {"a", "b", "a/b"},
      {"a/", "b", "a/b"},
      {"a//", "b/c", "a/b/c"},
      {"/", "b", "/b"},
      {"", "b", "b"},
      {".", "b", "b"},
      {"a", "", "a"},
      // An absolute component stays below the base.
      {"/data", "/etc/passwd", "/data/etc/passwd"},
      {"/data", "//x", "/data/x"},
      // ".." is kept: callers check ReferencesParent().
      {"/data", "../x", "/data/../x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.component);
    EXPECT_EQ(c.result, FilePath(c.base).Append(c.component).value());
  }
  EXPECT_EQ("a/b/c", FilePath("a").Append(FilePath("b")).AppendASCII("c").value());
}

TEST(FilePathTest, NulEndsThePath) {
  const std::string with_nul("a.txt\0.exe", 10);
  EXPECT_EQ("a.txt", FilePath(with_nul).value());
  EXPECT_EQ("d/a.txt", FilePath("d").Append(with_nul).value());
}

TEST(FilePathTest, SeparatorsAndComponents) {
  EXPECT_TRUE(FilePath("/a").IsAbsolute());
  EXPECT_FALSE(FilePath("a/b").IsAbsolute());
  EXPECT_FALSE(FilePath().IsAbsolute());

  EXPECT_EQ("a/", FilePath("a").AsEndingWithSeparator().value());
  EXPECT_EQ("a/", FilePath("a/").AsEndingWithSeparator().value());
  EXPECT_EQ("", FilePath().AsEndingWithSeparator().value());
  EXPECT_EQ("a/b", FilePath("a/b///").StripTrailingSeparators().value());
  EXPECT_EQ("/", FilePath("///").StripTrailingSeparators().value());

  EXPECT_EQ((std::vector<std::string>{"/", "a", "b"}), FilePath("/a//b/").GetComponents());
  EXPECT_EQ((std::vector<std::string>{"a"}), FilePath("a").GetComponents());

  EXPECT_TRUE(FilePath("a/../b").ReferencesParent());
  EXPECT_TRUE(FilePath("..").ReferencesParent());
  EXPECT_FALSE(FilePath("a/..b/c..").ReferencesParent());
}

TEST(FilePathTest, ComparesAndPrintsItsValue) {
  EXPECT_EQ(FilePath("a/b"), FilePath("a").Append("b"));
  EXPECT_NE(FilePath("a/b"), FilePath("a/b/"));
  EXPECT_LT(FilePath("20240227.log"), FilePath("20240228.log"));
  std::ostringstream out;
  out << FilePath("/x/y");
  EXPECT_EQ("/x/y", out.str());
}

}  // namespace
}  // namespace base
