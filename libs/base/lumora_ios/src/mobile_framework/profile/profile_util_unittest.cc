#include "profile/profile_util.h"

#include <sys/stat.h>

#include <set>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/path_service.h"
#include "gtest/gtest.h"

namespace profile_util_unittest {
namespace {

class ProfileUtilTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(documents_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_USER_DOCUMENTS, documents_.GetPath()));
    profiles_ = documents_.GetPath().Append("Profiles");
    ASSERT_TRUE(base::CreateDirectory(profiles_));
  }
  void TearDown() override { base::PathService::RemoveOverride(base::DIR_USER_DOCUMENTS); }

  base::ScopedTempDir documents_;
  base::FilePath profiles_;
};

TEST_F(ProfileUtilTest, PathsBelowTheProfilesFolder) {
  base::FilePath dir;
  ASSERT_TRUE(ProfileUtil::GetProfilesDir(&dir));
  EXPECT_EQ(profiles_, dir);

  base::FilePath out;
  ASSERT_TRUE(ProfileUtil::MakeAbsoluteProfilePath(base::FilePath("/elsewhere/file.jpg"), &out));
  EXPECT_EQ(base::FilePath("/elsewhere/file.jpg"), out);
  ASSERT_TRUE(ProfileUtil::MakeAbsoluteProfilePath(base::FilePath("ABC/img.png"), &out));
  EXPECT_EQ(profiles_.Append("ABC").Append("img.png"), out);
}

TEST_F(ProfileUtilTest, NewProfileFoldersAreUniquePrivateAndHexNamed) {
  std::set<std::string> names;
  for (int i = 0; i < 2; ++i) {
    base::FilePath path;
    ASSERT_TRUE(ProfileUtil::NewProfilePath(&path));
    EXPECT_EQ(profiles_, path.DirName());
    const std::string name = path.BaseName().value();
    ASSERT_EQ(32u, name.size());
    EXPECT_EQ(std::string::npos, name.find_first_not_of("0123456789ABCDEF")) << name;
    EXPECT_TRUE(base::DirectoryExists(path));
    struct stat info;
    ASSERT_EQ(0, stat(path.value().c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
    names.insert(name);
  }
  EXPECT_EQ(2u, names.size());
}

}  // namespace
}  // namespace profile_util_unittest
