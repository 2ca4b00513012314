#include "login/login_util.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/strings/string_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "login/auth/md5.h"
#include "login/auth/psw_hash.h"
#include "login/proto/login_keys.pb.h"
#include "protocol/task/app_version_text.h"

namespace login_util_unittest {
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

// Runs |command| through the shell; its standard output, trimmed. Empty
// with *ok false when it fails.
std::string RunCommand(const std::string& command, bool* ok) {
  *ok = false;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return std::string();
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, n);
  *ok = pclose(pipe) == 0;
  return std::string(base::TrimWhitespaceASCII(out, base::TRIM_ALL));
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// openssl prints "AB:CD:..."; the bytes.
std::string FromOpensslHex(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 3)
    bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  return bytes;
}

TEST(LoginUtilTest, ToAuthErrorMapsEveryListedPec) {
  const struct {
    int32_t pec;
    int32_t type;
  } kCases[] = {
      {0, 0},       {3, 4},       {4, 2},       {9, 3},       {11, 3},      {14, 24},
      {5200, 24},   {1000, 7},    {1001, 8},    {1002, 9},    {1003, 41},   {1004, 42},
      {2000, 13},   {2004, 17},   {2009, 22},   {2010, 106},  {2011, 114},  {3000, 10},
      {3001, 11},   {3002, 54},   {3003, 26},   {3007, 108},  {3008, 109},  {3009, 112},
      {4000, 23},   {4001, 23},   {4002, 23},   {18020000, 107}, {18020001, 104},
      {18020002, 105}, {100, 26},  {-1, 26},     {13, 26},
  };
  for (const auto& c : kCases) {
    const AuthError error = LoginUtil::ToAuthError(LoginError(c.pec, -77, "why", 5), 600);
    EXPECT_EQ(c.type, error.type) << "pec " << c.pec;
    EXPECT_EQ(-77, error.code);
    EXPECT_EQ("why", error.message);
    EXPECT_EQ(600, error.stage);
  }
}

TEST(LoginUtilTest, VersionRange) {
  const struct {
    const char* current;
    const char* min;
    const char* max;
    bool in;
  } kCases[] = {
      {"3.1.2", "", "", true},          {"3.1.2", "3.1.3", "", false},
      {"3.1.2", "", "3.1.2", true},     {"3.1.2", "", "3.1", false},
      {"3.1.2", "3.1.2", "3.1.2", true}, {"3.1.2.999", "", "3.1.2", true},
      {"3.1.2", "3", "4", true},        {"3.1.2", "2.99.99", "", true},
      {"4.0.0", "", "3.99.99", false},  {"", "0.0.1", "", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.in, LoginUtil::IsVersionInRange(c.current, c.min, c.max))
        << c.current << " in [" << c.min << ", " << c.max << "]";
  }
  // The process's version is put back after, for the tests that check it.
  const std::string process_version = network::GetAppVersionText();
  network::SetAppVersionText("3.1.2.1234");
  EXPECT_TRUE(LoginUtil::IsCurrentVersionInRange("", "3.1.2"));
  EXPECT_FALSE(LoginUtil::IsCurrentVersionInRange("3.1.3", ""));
  EXPECT_EQ("3.1.2.1234", LoginUtil::GetAppVersion());
  network::SetAppVersionText(process_version);
}

TEST(LoginUtilTest, KeyRecords) {
  lumora::LoginKeys keys;
  keys.set_vid(7);
  keys.set_sk2("sk2");
  EXPECT_FALSE(LoginUtil::IsLoginKeysValid(keys)) << "no hkey";
  keys.set_hkey("hkey");
  EXPECT_TRUE(LoginUtil::IsLoginKeysValid(keys));
  keys.set_tgt("t");
  keys.set_sk1("s1");
  keys.set_alt("a");
  keys.set_al_key("ak");
  keys.set_st("st");
  keys.set_unionid("u");
  keys.set_vid_token("vt");
  keys.set_device_id("dev");
  keys.set_ttl(7200);
  keys.set_login_type(lumora::LOGIN_VISITOR);
  LoginUtil::ClearLoginKeys(&keys);
  EXPECT_FALSE(keys.has_tgt() || keys.has_sk1() || keys.has_alt() || keys.has_al_key() ||
               keys.has_sk2() || keys.has_st() || keys.has_hkey() || keys.has_unionid() ||
               keys.has_vid_token());
  EXPECT_EQ(7u, keys.vid());
  EXPECT_EQ("dev", keys.device_id());
  EXPECT_EQ(7200, keys.ttl());
  EXPECT_EQ(lumora::LOGIN_VISITOR, keys.login_type());

  lumora::GrandLoginKeys grand;
  grand.set_gid(7);
  grand.set_deviceid("dev");
  grand.set_version(2);
  grand.set_tgt("t");
  grand.set_sk2("s");
  grand.set_is_bind_hcv(false);
  grand.set_relogin_tips("tips");
  LoginUtil::ClearGrandLoginKeys(&grand);
  lumora::GrandLoginKeys expected;
  expected.set_gid(7);
  expected.set_deviceid("dev");
  expected.set_version(2);
  EXPECT_EQ(expected.SerializeAsString(), grand.SerializeAsString());

  lumora::GrandLoginKeys bare;
  LoginUtil::ClearGrandLoginKeys(&bare);
  EXPECT_TRUE(bare.has_gid() && bare.has_deviceid() && bare.has_version());
}

// The envelope as an independent implementation opens it: AES-128-CBC under
// the first 16 key bytes, then the 4 filler bytes and the big-endian FNV-1a
// of plain and filler.
TEST(LoginUtilTest, EnvelopeOpensWithAnIndependentCipher) {
  bool ok = false;
  RunCommand("/usr/bin/python3 -c 'import cryptography'", &ok);
  ASSERT_TRUE(ok) << "/usr/bin/python3 cannot import cryptography (scripts/setup installs "
                     "python3-cryptography)";
  const std::string key = "0123456789abcdefEXTRA";
  for (const std::string& plain : {std::string(), std::string("abc"), std::string(28, 'p'),
                                   std::string("\x00\xff binary", 9)}) {
    std::string sealed;
    ASSERT_EQ(0, LoginUtil::AuthAesEncrypt(key, plain, &sealed));
    const std::string script =
        "import sys\n"
        "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
        "from cryptography.hazmat.primitives import padding\n"
        "key = bytes.fromhex(sys.argv[1])[:16]; data = bytes.fromhex(sys.argv[2])\n"
        "d = Cipher(algorithms.AES(key), modes.CBC(data[:16])).decryptor()\n"
        "body = d.update(data[16:]) + d.finalize()\n"
        "u = padding.PKCS7(128).unpadder(); body = u.update(body) + u.finalize()\n"
        "h = 0x811c9dc5\n"
        "for b in body[:-4]: h = ((h ^ b) * 0x01000193) & 0xffffffff\n"
        "assert h.to_bytes(4, 'big') == body[-4:], 'checksum'\n"
        "print(body[:-8].hex())\n";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + Hex(key) + " " + Hex(sealed);
    const std::string opened = RunCommand(command, &ok);
    ASSERT_TRUE(ok) << command;
    EXPECT_EQ(Hex(plain), opened);
  }
}

// The password hash is PBKDF2-HMAC-SHA1 as openssl derives it: 100 rounds
// over the password's MD5, then 20000 rounds over that hash, salted with
// the id's FNV-1a.
TEST(LoginUtilTest, PwdHashKeyMatchesOpensslKdf) {
  bool ok = false;
  RunCommand("openssl kdf -keylen 16 -kdfopt digest:SHA1 -kdfopt hexpass:00 -kdfopt hexsalt:00 "
             "-kdfopt iter:1 PBKDF2",
             &ok);
  ASSERT_TRUE(ok) << "openssl kdf is not available (scripts/setup installs openssl)";
  const uint64_t id = 0x1122334455667788ull;
  const std::string password = "s3cret";
  std::string key;
  std::string sealed;
  ASSERT_EQ(0, LoginUtil::AuthPwdHashEncrypt(id, "payload", password, &key, &sealed));
  auto kdf = [&](const std::string& pass, int rounds) {
    const std::string out = RunCommand(
        "openssl kdf -keylen 16 -kdfopt digest:SHA1 -kdfopt hexpass:" + Hex(pass) +
            " -kdfopt hexsalt:" + Hex(PswHashSalt(id)) + " -kdfopt iter:" +
            std::to_string(rounds) + " PBKDF2",
        &ok);
    return FromOpensslHex(out);
  };
  const auto raw = MD5(password.c_str()).raw_digest();
  const std::string digest(reinterpret_cast<const char*>(raw.data()), raw.size());
  const std::string hash = kdf(digest, 100);
  ASSERT_EQ(16u, hash.size());
  EXPECT_EQ(Hex(kdf(hash, 20000)), Hex(key));

  ASSERT_GE(sealed.size(), 4u);
  EXPECT_EQ(std::string("\x00\x00\x4e\x20", 4), sealed.substr(0, 4)) << "20000 big-endian";
  std::string opened;
  ASSERT_EQ(0, LoginUtil::AuthPwdHashDecrypt(key, sealed, &opened));
  EXPECT_EQ("payload", opened);

  ScopedLogCapture log;
  std::string untouched = "untouched";
  EXPECT_EQ(-2, LoginUtil::AuthPwdHashEncrypt(id, "payload", "", &key, &untouched));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "LoginUtil AuthPwdHashEncrypt GenPswHash failed! ret: -2"));
  EXPECT_EQ(-5, LoginUtil::AuthPwdHashDecrypt(key, sealed.substr(0, 20), &untouched));
  EXPECT_EQ("untouched", untouched);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "LoginUtil AuthPwdHashDecrypt failed! ret: -5 err msg: "));
}

TEST(LoginUtilTest, LinuxIdentityTexts) {
  EXPECT_EQ("Linux", LoginUtil::GetPlatform());
  const std::string os = LoginUtil::GetOSVersion();
  int major = -1, minor = -1, patch = -1;
  ASSERT_EQ(3, sscanf(os.c_str(), "%d.%d.%d", &major, &minor, &patch)) << os;
  EXPECT_GT(major, 0);
  EXPECT_EQ("linux " + os, LoginUtil::GetOSDescription());
  const std::string now = LoginUtil::GetCurrentTimeString();
  EXPECT_NEAR(static_cast<double>(time(nullptr)), std::stod(now), 5.0);
  EXPECT_TRUE(LoginUtil::GetCurrentNetworkName().empty());
  EXPECT_TRUE(LoginUtil::GetAttributionId().empty());
  const int net = LoginUtil::GetNetType();
  EXPECT_TRUE(net == 2 || net == 4) << net;
}

TEST(LoginUtilTest, PreferredLanguageFromTheLocale) {
  const struct {
    const char* language;
    const char* lang;
    const char* expected;
  } kCases[] = {
      {"", "de_DE.UTF-8", "de-DE"},
      {"fr_CA:en", "de_DE.UTF-8", "fr-CA"},
      {"", "C", ""},
      {"", "sr_RS@latin", "sr-RS"},
  };
  const char* saved_language = getenv("LANGUAGE");
  const std::string keep_language = saved_language ? saved_language : "";
  const char* saved_lang = getenv("LANG");
  const std::string keep_lang = saved_lang ? saved_lang : "";
  const char* saved_all = getenv("LC_ALL");
  const std::string keep_all = saved_all ? saved_all : "";
  const char* saved_messages = getenv("LC_MESSAGES");
  const std::string keep_messages = saved_messages ? saved_messages : "";
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const auto& c : kCases) {
    setenv("LANGUAGE", c.language, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(c.expected, LoginUtil::GetPreferredLanguage()) << c.language << " / " << c.lang;
  }
  auto restore = [](const char* name, const char* was, const std::string& value) {
    if (was)
      setenv(name, value.c_str(), 1);
    else
      unsetenv(name);
  };
  restore("LANGUAGE", saved_language, keep_language);
  restore("LANG", saved_lang, keep_lang);
  restore("LC_ALL", saved_all, keep_all);
  restore("LC_MESSAGES", saved_messages, keep_messages);
}

TEST_F(DeviceIdTest, TheCacheIsPrivateAndTheIdIsNotLogged) {
  ScopedLogCapture log;
  const std::string id = LoginUtil::GetDeviceID(std::string());
  base::RunLoop().RunUntilIdle();
  struct stat info;
  ASSERT_EQ(0, stat(CacheFile().DirName().value().c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);
  ASSERT_EQ(0, stat(CacheFile().value().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  EXPECT_FALSE(log.Contains(logging::LOG_INFO, id));
  EXPECT_FALSE(log.Contains(logging::LOG_ERROR, id));
}

TEST_F(DeviceIdTest, AnOpenCacheFromEarlierIsMadePrivate) {
  ASSERT_TRUE(base::CreateDirectory(CacheFile().DirName()));
  const std::string text = "{\"DEVICEID\": \"Kept-Id\"}";
  ASSERT_EQ(static_cast<int>(text.size()), base::WriteFile(CacheFile(), text.data(), static_cast<int>(text.size())));
  ASSERT_EQ(0, chmod(CacheFile().value().c_str(), 0644));
  ASSERT_EQ(0, chmod(CacheFile().DirName().value().c_str(), 0755));
  EXPECT_EQ("Kept-Id", LoginUtil::GetDeviceID(std::string()));
  struct stat info;
  ASSERT_EQ(0, stat(CacheFile().value().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  ASSERT_EQ(0, stat(CacheFile().DirName().value().c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);
}

// Not a test of its own: the child process of DeviceIdAcrossRuns, which
// runs it by name. Prints the id to the file named in LUMORA_DEVICE_ID_OUT.
TEST(DeviceIdChild, DISABLED_PrintId) {
  const char* out = getenv("LUMORA_DEVICE_ID_OUT");
  ASSERT_NE(nullptr, out);
  base::MessageLoop loop;
  const std::string id = LoginUtil::GetDeviceID(std::string());
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(static_cast<int>(id.size()), base::WriteFile(base::FilePath(out), id.data(), static_cast<int>(id.size())));
}

// Two runs of a real process in one fresh home see the same id.
TEST(DeviceIdAcrossRuns, StableInAFreshHome) {
  base::ScopedTempDir home;
  ASSERT_TRUE(home.CreateUniqueTempDir());
  std::vector<std::string> ids;
  for (int run = 0; run < 2; ++run) {
    const base::FilePath out = home.GetPath().Append("id" + std::to_string(run));
    const std::string command = "env -u XDG_DATA_HOME HOME=" + home.GetPath().value() +
                                " LUMORA_DEVICE_ID_OUT=" + out.value() +
                                " /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_also_run_disabled_tests --gtest_filter=DeviceIdChild.DISABLED_PrintId"
                                " >/dev/null 2>&1";
    ASSERT_EQ(0, system(command.c_str())) << command;
    std::string id;
    ASSERT_TRUE(base::ReadFileToString(out, &id));
    ids.push_back(id);
  }
  EXPECT_EQ(36u, ids[0].size());
  EXPECT_EQ(ids[0], ids[1]);
  std::string file;
  ASSERT_TRUE(base::ReadFileToString(
      home.GetPath().Append(".local/share/Device/device.cache"), &file));
  EXPECT_NE(std::string::npos, file.find(ids[0]));
}

}  // namespace
}  // namespace login_util_unittest
