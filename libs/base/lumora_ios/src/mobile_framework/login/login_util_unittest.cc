#include "login/login_util.h"

#include <string>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

namespace {

const char kKey[] = "0123456789abcdef";

TEST(LoginUtilTest, AuthAesRoundTripAndRefusals) {
  std::string sealed;
  ASSERT_EQ(0, LoginUtil::AuthAesEncrypt(kKey, "plain text", &sealed));
  EXPECT_EQ(48u, sealed.size()) << "IV, then 10 bytes, filler and checksum padded to 32";
  std::string plain;
  ASSERT_EQ(0, LoginUtil::AuthAesDecrypt(kKey, sealed, &plain));
  EXPECT_EQ("plain text", plain);

  ScopedLogCapture log;
  std::string untouched = "untouched";
  EXPECT_EQ(-3, LoginUtil::AuthAesDecrypt(kKey, std::string(31, 'x'), &untouched));
  EXPECT_EQ("untouched", untouched);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "LoginUtil AuthAesDecryptfailed! ret: -3"));
  EXPECT_EQ(-2, LoginUtil::AuthAesEncrypt("short", "plain", &untouched));
  EXPECT_EQ("untouched", untouched);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "LoginUtil AuthAesEncrypt failed! ret: -2"));
  const int rc = LoginUtil::AuthAesDecrypt("fedcba9876543210", sealed, &untouched);
  EXPECT_TRUE(rc == -6 || rc == -8) << rc;
}

TEST(LoginUtilTest, IdentityTexts) {
  EXPECT_EQ("127.0.0.1", LoginUtil::GetClientIp());
  EXPECT_EQ("", LoginUtil::GetDeviceName());
  EXPECT_EQ("", LoginUtil::GetChannelData());
}

class DeviceIdTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data_.GetPath()));
    LoginUtil::ResetDeviceIdForTesting();
  }
  void TearDown() override {
    LoginUtil::ResetDeviceIdForTesting();
    base::PathService::RemoveOverride(base::DIR_APP_DATA);
  }
  base::FilePath CacheFile() const {
    return app_data_.GetPath().Append("Device").Append("device.cache");
  }

  base::MessageLoop loop_;
  base::ScopedTempDir app_data_;
};

TEST_F(DeviceIdTest, FirstUseWritesAGuidThatStays) {
  const std::string id = LoginUtil::GetDeviceID(std::string());
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(36u, id.size());
  for (size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ('-', id[i]);
    } else {
      EXPECT_TRUE(isxdigit(id[i]) && !isupper(id[i])) << id;
    }
  }
  std::string file;
  ASSERT_TRUE(base::ReadFileToString(CacheFile(), &file));
  EXPECT_NE(std::string::npos, file.find("\"DEVICEID\""));
  EXPECT_NE(std::string::npos, file.find(id));
  EXPECT_EQ(id, LoginUtil::GetDeviceID("ignored"));
  LoginUtil::ResetDeviceIdForTesting();
  EXPECT_EQ(id, LoginUtil::GetDeviceID(std::string())) << "read back from the file";
}

TEST_F(DeviceIdTest, AnEmptyStoredIdIsReplaced) {
  ASSERT_TRUE(base::CreateDirectory(CacheFile().DirName()));
  const std::string text = "{\"DEVICEID\": \"\"}";
  ASSERT_EQ(static_cast<int>(text.size()), base::WriteFile(CacheFile(), text.data(), static_cast<int>(text.size())));
  const std::string id = LoginUtil::GetDeviceID(std::string());
  EXPECT_EQ(36u, id.size());
}

TEST_F(DeviceIdTest, AStoredIdIsUsedAsItStands) {
  ASSERT_TRUE(base::CreateDirectory(CacheFile().DirName()));
  const std::string text = "{\"DEVICEID\": \"Kept-Id\"}";
  ASSERT_EQ(static_cast<int>(text.size()), base::WriteFile(CacheFile(), text.data(), static_cast<int>(text.size())));
  EXPECT_EQ("Kept-Id", LoginUtil::GetDeviceID(std::string()));
}

}  // namespace
