#include "base/path_service.h"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"

namespace base {
namespace {

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (const auto& entry : saved_) {
      if (entry.second.first)
        ::setenv(entry.first.c_str(), entry.second.second.c_str(), 1);
      else
        ::unsetenv(entry.first.c_str());
    }
  }

  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    if (saved_.count(name))
      return;
    const char* value = ::getenv(name.c_str());
    saved_[name] = {value != nullptr, value ? value : ""};
  }

  std::map<std::string, std::pair<bool, std::string>> saved_;
};

class PathServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    home_ = temp_dir_.GetPath().Append("home");
    env_.Set("HOME", home_.value());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      env_.Unset(name);
  }

  std::string Get(int key) {
    FilePath path;
    if (!PathService::Get(key, &path))
      return "<unknown>";
    return path.value();
  }

  std::string InHome(const char* relative) { return home_.Append(relative).value(); }

  void WriteUserDirs(const FilePath& config_dir, const std::string& text) {
    ASSERT_TRUE(CreateDirectory(config_dir));
    const FilePath file = config_dir.Append("user-dirs.dirs");
    ASSERT_EQ(static_cast<int>(text.size()),
              WriteFile(file, text.data(), static_cast<int>(text.size())));
  }

  ScopedTempDir temp_dir_;
  ScopedEnvironment env_;
  FilePath home_;
};

TEST_F(PathServiceTest, UserFoldersDefaultToTheHomeDirectory) {
  EXPECT_EQ(home_.value(), Get(DIR_HOME));
  EXPECT_EQ(InHome(".local/share"), Get(DIR_APP_DATA));
  EXPECT_EQ(InHome(".cache"), Get(DIR_CACHE));
  EXPECT_EQ(InHome(".config"), Get(DIR_USER_LIBRARY));
  EXPECT_EQ(InHome("Documents"), Get(DIR_USER_DOCUMENTS));
  EXPECT_EQ(InHome("Desktop"), Get(DIR_USER_DESKTOP));
  EXPECT_EQ(201, DIR_APP_DATA);
  EXPECT_EQ(202, DIR_USER_DOCUMENTS);
  EXPECT_EQ(203, DIR_USER_LIBRARY);
  EXPECT_EQ(401, DIR_CACHE);
}

TEST_F(PathServiceTest, XDGVariablesOverrideTheDefaults) {
  env_.Set("XDG_DATA_HOME", "/xdg/data/");
  env_.Set("XDG_CACHE_HOME", "/xdg/cache");
  env_.Set("XDG_CONFIG_HOME", "/xdg/config");
  EXPECT_EQ("/xdg/data", Get(DIR_APP_DATA));
  EXPECT_EQ("/xdg/cache", Get(DIR_CACHE));
  EXPECT_EQ("/xdg/config", Get(DIR_USER_LIBRARY));

  // Empty or relative values are ignored, as the conventions say.
  env_.Set("XDG_DATA_HOME", "");
  env_.Set("XDG_CACHE_HOME", "relative/cache");
  EXPECT_EQ(InHome(".local/share"), Get(DIR_APP_DATA));
  EXPECT_EQ(InHome(".cache"), Get(DIR_CACHE));
}

TEST_F(PathServiceTest, UserDirsFileNamesDocumentsAndDesktop) {
  const FilePath config = temp_dir_.GetPath().Append("config");
  env_.Set("XDG_CONFIG_HOME", config.value());
  WriteUserDirs(config,
                "# written by xdg-user-dirs-update\n"
                "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                "  XDG_DOCUMENTS_DIR = \"/srv/shared \\\"docs\\\"/\"  \n"
                "XDG_DOCUMENTS_DIRECTORY=\"/wrong\"\n");
  EXPECT_EQ(InHome("Schreibtisch"), Get(DIR_USER_DESKTOP));
  EXPECT_EQ("/srv/shared \"docs\"", Get(DIR_USER_DOCUMENTS));

  // "$HOME/" names the home directory itself; unusable values fall back.
  WriteUserDirs(config,
                "XDG_DESKTOP_DIR=\"$HOME/\"\n"
                "XDG_DOCUMENTS_DIR=\"relative/docs\"\n");
  EXPECT_EQ(home_.value(), Get(DIR_USER_DESKTOP));
  EXPECT_EQ(InHome("Documents"), Get(DIR_USER_DOCUMENTS));

  WriteUserDirs(config,
                "XDG_DESKTOP_DIR=\"$HOMEWORK/x\"\n"
                "XDG_DOCUMENTS_DIR=\"/unterminated\n");
  EXPECT_EQ(InHome("Desktop"), Get(DIR_USER_DESKTOP));
  EXPECT_EQ(InHome("Documents"), Get(DIR_USER_DOCUMENTS));
}

TEST_F(PathServiceTest, WithoutHomeVariableTheUserDatabaseAnswers) {
  env_.Unset("HOME");
  struct passwd* entry = ::getpwuid(::getuid());
  if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') {
    EXPECT_EQ("<unknown>", Get(DIR_APP_DATA));
    return;
  }
  const FilePath home = FilePath(entry->pw_dir).StripTrailingSeparators();
  EXPECT_EQ(home.value(), Get(DIR_HOME));
  EXPECT_EQ(home.Append(".local/share").value(), Get(DIR_APP_DATA));
}

TEST_F(PathServiceTest, ExecutableAndModule) {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
  ASSERT_GT(length, 0);
  const FilePath exe(std::string(buffer, static_cast<size_t>(length)));
  EXPECT_EQ(exe.value(), Get(FILE_EXE));
  EXPECT_EQ(exe.DirName().value(), Get(DIR_EXE));
  // This code is linked into the test executable itself.
  EXPECT_EQ(exe.value(), Get(FILE_MODULE));
  EXPECT_EQ(exe.DirName().value(), Get(DIR_MODULE));
  EXPECT_EQ(exe.DirName().DirName().DirName().value(), Get(DIR_SOURCE_ROOT));
}

TEST_F(PathServiceTest, CurrentAndTemporaryDirectories) {
  char cwd[PATH_MAX];
  ASSERT_TRUE(::getcwd(cwd, sizeof(cwd)));
  EXPECT_EQ(cwd, Get(DIR_CURRENT));
  env_.Set("TMPDIR", "/var/tmp/lumora");
  EXPECT_EQ("/var/tmp/lumora", Get(DIR_TEMP));
  env_.Unset("TMPDIR");
  EXPECT_EQ("/tmp", Get(DIR_TEMP));
}

TEST_F(PathServiceTest, OverridesWinUntilRemoved) {
  const FilePath dir = temp_dir_.GetPath().Append("override/app");
  ASSERT_TRUE(PathService::Override(DIR_APP_DATA, dir));
  EXPECT_TRUE(DirectoryExists(dir));  // Created.
  EXPECT_EQ(dir.value(), Get(DIR_APP_DATA));
  // The source root follows an overridden executable directory.
  ASSERT_TRUE(PathService::OverrideAndCreateIfNeeded(DIR_EXE, FilePath("/a/b/c/bin"), true, false));
  EXPECT_EQ("/a/b", Get(DIR_SOURCE_ROOT));

  EXPECT_TRUE(PathService::RemoveOverride(DIR_APP_DATA));
  EXPECT_TRUE(PathService::RemoveOverride(DIR_EXE));
  EXPECT_FALSE(PathService::RemoveOverride(DIR_APP_DATA));
  EXPECT_EQ(InHome(".local/share"), Get(DIR_APP_DATA));

  // Relative overrides are made absolute; the current directory stays real.
  ASSERT_TRUE(PathService::OverrideAndCreateIfNeeded(DIR_CACHE, FilePath("rel"), false, false));
  char cwd[PATH_MAX];
  ASSERT_TRUE(::getcwd(cwd, sizeof(cwd)));
  EXPECT_EQ(FilePath(cwd).Append("rel").value(), Get(DIR_CACHE));
  EXPECT_TRUE(PathService::RemoveOverride(DIR_CACHE));
  EXPECT_FALSE(PathService::Override(DIR_CURRENT, temp_dir_.GetPath()));
  // A directory that cannot be created fails the override.
  ASSERT_EQ(1, WriteFile(temp_dir_.GetPath().Append("file"), "x", 1));
  EXPECT_FALSE(PathService::Override(DIR_CACHE, temp_dir_.GetPath().Append("file/sub")));
  EXPECT_EQ(InHome(".cache"), Get(DIR_CACHE));
}

// Providers stay registered for the life of the process, so each run of the
// test below (--gtest_repeat) takes a key range of its own; the providers
// answer by the key's place in its range.
enum { TEST_DIR_A = 1, TEST_DIR_B = 2, TEST_RANGE_SIZE = 3 };

bool FirstProvider(int key, FilePath* result) {
  if (key % 100 == TEST_DIR_A) {
    *result = FilePath("/first/a");
    return true;
  }
  if (key % 100 == TEST_DIR_B) {
    *result = FilePath("/first/b");
    return true;
  }
  return false;
}

bool SecondProvider(int key, FilePath* result) {
  if (key % 100 != TEST_DIR_A)
    return false;
  *result = FilePath("/second/a");
  return true;
}

TEST_F(PathServiceTest, LaterProvidersAreAskedFirst) {
  static int run = 0;
  const int start = 1000 + 100 * run++;
  const int end = start + TEST_RANGE_SIZE;
  EXPECT_EQ("<unknown>", Get(start + TEST_DIR_A));
  PathService::RegisterProvider(&FirstProvider, start, end);
  EXPECT_EQ("/first/a", Get(start + TEST_DIR_A));
  PathService::RegisterProvider(&SecondProvider, start, end);
  EXPECT_EQ("/second/a", Get(start + TEST_DIR_A));
  EXPECT_EQ("/first/b", Get(start + TEST_DIR_B));  // The newer one has no answer here.
  EXPECT_EQ("<unknown>", Get(end));
  EXPECT_EQ("<unknown>", Get(PATH_USER_END));
}

}  // namespace
}  // namespace base
