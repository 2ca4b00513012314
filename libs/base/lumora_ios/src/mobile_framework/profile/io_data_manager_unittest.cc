#include "profile/io_data_manager.h"

#include <cstring>
#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/utility/message_base64.h"
#include "gtest/gtest.h"
#include "login/proto/login_keys.pb.h"
#include "profile/profile_fixture_test_util.h"

namespace lumora {
namespace io_data_manager_unittest {
namespace {

// The test thread is client thread 7 too, where the file is written.
class IODataManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
  }
  void TearDown() override {
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }
  base::FilePath file() const { return dir_.GetPath().Append("io_data.json"); }

  base::MessageLoopForIO loop_;
  base::ScopedTempDir dir_;
};

TEST_F(IODataManagerTest, AFileWithOnlyLoginKeysLeavesTheOtherRecordsEmpty) {
  ASSERT_TRUE(profile_test::CopyFixture("io_data", "io_data.json", dir_.GetPath()));
  IODataManager io_data(dir_.GetPath());

  auto keys = DeserializeMessageFromBase64<LoginKeys>(io_data.Get("login_keys"));
  EXPECT_EQ(1001u, keys.vid());
  EXPECT_EQ(3, keys.version());
  EXPECT_EQ("dev-1", keys.device_id());
  for (const char* key : {"user_info", "corp_info", "team_info", "system_info"})
    EXPECT_EQ("", io_data.Get(key)) << key;
  // Only the five records are read from the file.
  EXPECT_EQ("", io_data.Get("stray_key"));
}

TEST_F(IODataManagerTest, SetIsVisibleAtOnceAndCommitWritesAFileTheToolsRead) {
  ASSERT_TRUE(profile_test::CopyFixture("io_data", "io_data.json", dir_.GetPath()));
  LoginKeys keys;
  keys.set_vid(77);
  keys.set_version(3);
  keys.set_st("service-ticket");
  const std::string text = SerializeMessageToBase64(keys);
  {
    IODataManager io_data(dir_.GetPath());
    io_data.Set("login_keys", text);
    io_data.Set("user_info", "");
    EXPECT_EQ(text, io_data.Get("login_keys"));
    io_data.Commit();
    base::RunLoop().RunUntilIdle();
  }
  ASSERT_TRUE(base::PathExists(file()));
  EXPECT_TRUE(profile_test::JsonToolAccepts(file()));
  // The file holds key material.
  EXPECT_EQ(0600, profile_test::FileMode(file()));
  EXPECT_EQ("vid: 77\nversion: 3\nst: \"service-ticket\"\n",
            profile_test::ProtocDecode(text, "lumora.LoginKeys", "login/proto/login_keys.proto"));

  IODataManager reopened(dir_.GetPath());
  EXPECT_EQ(text, reopened.Get("login_keys"));
  std::string written;
  ASSERT_TRUE(base::ReadFileToString(file(), &written));
  // Members the store does not know survive the write.
  EXPECT_NE(std::string::npos, written.find("\"stray_key\""));
}

TEST_F(IODataManagerTest, BadFilesGiveEmptyRecords) {
  struct Case {
    const char* name;
    const char* contents;  // null: no file
  } cases[] = {
      {"missing", nullptr},
      {"not json", "{\"login_keys\": "},
      {"not an object", "[1, 2]"},
      {"number in place of text", "{\"team_info\": 5}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::DeleteFile(file(), false);
    if (c.contents) {
      ASSERT_GT(base::WriteFile(file(), c.contents, static_cast<int>(strlen(c.contents))), 0);
    }
    IODataManager io_data(dir_.GetPath());
    EXPECT_EQ("", io_data.Get("login_keys"));
    EXPECT_EQ(0u, DeserializeMessageFromBase64<LoginKeys>(io_data.Get("login_keys")).vid());
  }
}

}  // namespace
}  // namespace io_data_manager_unittest
}  // namespace lumora
