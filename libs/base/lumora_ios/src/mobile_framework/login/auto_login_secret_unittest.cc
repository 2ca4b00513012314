/*
 * Tests the secret store against real files in a temporary folder. One test checks the
 * permissions, the sealing and replacement, a table-driven one spoils the stored files in
 * different ways and expects refusal and removal, and the last covers an empty directory, a
 * missing secret and an empty one. A second store object does the loading after a save or a spoil,
 * because the first would still hold the key in memory.
 */
#include "login/auto_login_secret.h"

#include <sys/stat.h>

#include <functional>
#include <string>

#include "base/base64.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace auto_login_secret_unittest {
namespace {

constexpr uint64_t kGid = 7001;
constexpr char kSecret[] = "device-secret-from-the-server-0123";

// Returns 0 when stat fails, which matches none of the modes expected here, so a missing file
// fails the check.
mode_t ModeOf(const base::FilePath& path) {
  struct stat info;
  if (::stat(path.value().c_str(), &info) != 0)
    return 0;
  return info.st_mode & 0777;
}

std::string Read(const base::FilePath& path) {
  std::string text;
  base::ReadFileToString(path, &text);
  return text;
}

// The assertion ends only this helper; a test that calls it goes on with the failure recorded.
void Write(const base::FilePath& path, const std::string& text) {
  ASSERT_EQ(static_cast<int>(text.size()),
            base::WriteFile(path, text.data(), static_cast<int>(text.size())));
}

class AutoLoginSecretTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    // Only named, not created: the store has to make the folder itself, and its 0700 mode is
    // checked later.
    device_ = dir_.GetPath().Append("Device");
  }
  base::ScopedTempDir dir_;
  base::FilePath device_;
};

TEST_F(AutoLoginSecretTest, StoredSealedAndOwnerOnly) {
  {
    AutoLoginSecretStore store(device_);
    ASSERT_TRUE(store.Save(kGid, kSecret));
  }
  AutoLoginSecretStore store(device_);
  EXPECT_EQ(0600u, ModeOf(store.key_path()));
  EXPECT_EQ(0600u, ModeOf(store.secret_path()));
  EXPECT_EQ(0700u, ModeOf(device_));
  const std::string stored = Read(store.secret_path());
  EXPECT_EQ(0u, stored.find("s1:"));
  EXPECT_EQ(std::string::npos, stored.find(kSecret));
  std::string sealed;
  ASSERT_TRUE(base::Base64Decode(stored.substr(3), &sealed));
  // Base64 alone would already hide the text in the file, so the decoded bytes are searched too.
  EXPECT_EQ(std::string::npos, sealed.find(kSecret)) << "enciphered, not only encoded";

  std::string secret;
  ASSERT_TRUE(store.Load(kGid, &secret)) << "a new store reads the key file";
  EXPECT_EQ(kSecret, secret);

  // A later ticket login replaces it.
  ASSERT_TRUE(store.Save(kGid, "the-next-secret"));
  ASSERT_TRUE(store.Load(kGid, &secret));
  EXPECT_EQ("the-next-secret", secret);
}

TEST_F(AutoLoginSecretTest, RefusedWhenTamperedWithOrOpenToOthers) {
  // |spoil| damages what a successful Save left, and |gid| is the account that then tries to load.
  struct Case {
    const char* name;
    std::function<void(const AutoLoginSecretStore&)> spoil;
    uint64_t gid;
  };
  const Case cases[] = {
      {"another account's gid", [](const AutoLoginSecretStore&) {}, kGid + 1},
      {"one byte of the cipher text changed",
       [](const AutoLoginSecretStore& store) {
         std::string sealed;
         ASSERT_TRUE(base::Base64Decode(Read(store.secret_path()).substr(3), &sealed));
         // The nonce fills bytes 0 to 11, so index 14 is the third byte of cipher text and the
         // change is caught by the tag.
         sealed[14] ^= 0x01;
         Write(store.secret_path(), "s1:" + base::Base64Encode(sealed));
         ::chmod(store.secret_path().value().c_str(), 0600);
       },
       kGid},
      {"truncated",
       [](const AutoLoginSecretStore& store) {
         const std::string text = Read(store.secret_path());
         // Eight characters are two whole Base64 groups, so the rest still decodes, to 57 bytes
         // instead of 62. That passes the size check, and it is the tag that refuses it.
         Write(store.secret_path(), text.substr(0, text.size() - 8));
         ::chmod(store.secret_path().value().c_str(), 0600);
       },
       kGid},
      {"not sealed at all",
       [](const AutoLoginSecretStore& store) {
         // Without the "s1:" prefix this is refused before the key is looked at.
         Write(store.secret_path(), kSecret);
         ::chmod(store.secret_path().value().c_str(), 0600);
       },
       kGid},
      {"another key",
       [](const AutoLoginSecretStore& store) {
         base::DeleteFile(store.key_path(), false);
         // A key of the right size and, after the chmod, the right mode: it is accepted as a key,
         // and only decryption can fail.
         Write(store.key_path(), std::string(32, 'k'));
         ::chmod(store.key_path().value().c_str(), 0600);
       },
       kGid},
      {"key file readable by others",
       [](const AutoLoginSecretStore& store) {
         ::chmod(store.key_path().value().c_str(), 0644);
       },
       kGid},
      {"secret file readable by others",
       [](const AutoLoginSecretStore& store) {
         ::chmod(store.secret_path().value().c_str(), 0640);
       },
       kGid},
      {"key file gone",
       [](const AutoLoginSecretStore& store) { base::DeleteFile(store.key_path(), false); },
       kGid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the key as well, so each case starts with a new one and nothing spoiled earlier
    // carries over.
    base::DeleteFile(device_, true);
    {
      AutoLoginSecretStore store(device_);
      ASSERT_TRUE(store.Save(kGid, kSecret));
      c.spoil(store);
    }
    AutoLoginSecretStore store(device_);
    // A non-empty start shows that Load clears the output even when it refuses.
    std::string secret = "left over";
    EXPECT_FALSE(store.Load(c.gid, &secret));
    EXPECT_TRUE(secret.empty());
    EXPECT_FALSE(base::PathExists(store.secret_path())) << "dropped, not tried again";
    // Uses the right gid, so the first case also proves that a try with the wrong one removed the
    // secret for its owner.
    EXPECT_FALSE(store.Load(kGid, &secret));
  }
}

TEST_F(AutoLoginSecretTest, NothingWithoutAFolderOrASecret) {
  // With an empty path neither file has a name, so both calls return before touching the disk.
  AutoLoginSecretStore nowhere{base::FilePath()};
  std::string secret;
  EXPECT_FALSE(nowhere.Save(kGid, kSecret));
  EXPECT_FALSE(nowhere.Load(kGid, &secret));

  AutoLoginSecretStore store(device_);
  EXPECT_FALSE(store.Load(kGid, &secret)) << "nothing stored yet";
  // Refused before EnsureKey, so nothing is written for an empty secret.
  EXPECT_FALSE(store.Save(kGid, std::string()));
  EXPECT_FALSE(base::PathExists(store.secret_path()));
}

}  // namespace
}  // namespace auto_login_secret_unittest
