#include "login/auth/psw_hash.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login/auth/aes_envelope.h"
#include "login/auth/test/crypto_test_support.h"

namespace {

using crypto_test::Hex;
using crypto_test::RunTool;
using crypto_test::U;
using crypto_test::Unhex;

const uint64_t kIds[] = {
    0, 1, 42, 88001234567ull, 123456789012345ull, 0xFFFFFFFFFFFFFFFFull};
const char kPassword[] = "correct horse";

// Reference values computed by Python from the definitions, in one run: the
// salt of every id in kIds (FNV-1a 64 over the id's little-endian bytes,
// written big-endian) and the MD5 of kPassword.
struct Reference {
  std::map<uint64_t, std::string> salts;
  std::string password_md5;
};

const Reference& PythonReference() {
  static const Reference* reference = [] {
    std::string script =
        "import hashlib, sys\n"
        "for arg in sys.argv[1:]:\n"
        "    h = 0xcbf29ce484222325\n"
        "    for b in int(arg).to_bytes(8, 'little'):\n"
        "        h = ((h ^ b) * 0x100000001b3) % (1 << 64)\n"
        "    print(h.to_bytes(8, 'big').hex())\n"
        "print(hashlib.md5(sys.stdin.buffer.read()).hexdigest())\n";
    std::vector<std::string> argv = {"python3", "-I", "-S", "-c", script};
    for (uint64_t id : kIds)
      argv.push_back(std::to_string(id));
    auto result = RunTool(argv, kPassword);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    auto* ref = new Reference;
    std::istringstream lines(result.out);
    std::string line;
    for (uint64_t id : kIds) {
      std::getline(lines, line);
      ref->salts[id] = Unhex(line);
    }
    std::getline(lines, line);
    ref->password_md5 = Unhex(line);
    return ref;
  }();
  return *reference;
}

// PBKDF2-HMAC-SHA1 with 16 output bytes by "openssl kdf".
std::string OpensslPbkdf2(const std::string& secret,
                          const std::string& salt,
                          uint32_t iterations) {
  auto result = RunTool({"openssl", "kdf", "-keylen", "16", "-kdfopt",
                         "digest:SHA1", "-kdfopt", "hexpass:" + Hex(secret),
                         "-kdfopt", "hexsalt:" + Hex(salt), "-kdfopt",
                         "iter:" + std::to_string(iterations), "PBKDF2"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::string hex;
  for (char c : result.out) {
    if (isxdigit(static_cast<unsigned char>(c)))
      hex.push_back(c);
  }
  return Unhex(hex);
}

TEST(PswHashTest, SaltMatchesDefinition) {
  for (uint64_t id : kIds) {
    EXPECT_EQ(Hex(PswHashSalt(id)), Hex(PythonReference().salts.at(id))) << id;
  }
}

TEST(PswHashTest, GenPswHashMatchesOpensslKdf) {
  const uint64_t id = 88001234567ull;
  const std::string password = kPassword;
  std::string key;
  ASSERT_EQ(GenPswHash(id, U(password), password.size(), 100, &key), 0);
  EXPECT_EQ(Hex(key), Hex(OpensslPbkdf2(PythonReference().password_md5,
                                        PythonReference().salts.at(id), 100)));

  std::string again, other_id;
  ASSERT_EQ(GenPswHash(id, U(password), password.size(), 100, &again), 0);
  ASSERT_EQ(GenPswHash(id + 1, U(password), password.size(), 100, &other_id),
            0);
  EXPECT_EQ(again, key);
  EXPECT_NE(other_id, key);
}

TEST(PswHashTest, GenPswHashRejectsMissingPassword) {
  std::string key = "unchanged";
  EXPECT_EQ(GenPswHash(1, nullptr, 4, 100, &key), -2);
  EXPECT_EQ(GenPswHash(1, U(std::string("x")), 0, 100, &key), -2);
  EXPECT_EQ(GenPswHash(1, U(std::string("x")), 1, 0, &key), -4);
  EXPECT_EQ(key, "unchanged");
}

TEST(PswHashTest, EncryptBuildsReplyUnderDerivedKey) {
  const uint64_t id = 42;
  const std::string pre_key = Unhex("00112233445566778899aabbccddeeff");
  const std::string data = "Z";
  std::string key, trace;
  unsigned char* reply = nullptr;
  uint32_t reply_len = 0;
  ASSERT_EQ(PswHashEncrypt(id, U(data), data.size(), U(pre_key), pre_key.size(),
                           20000, &key, &reply, &reply_len, &trace),
            0);
  const std::string bytes(reinterpret_cast<char*>(reply), reply_len);
  free(reply);

  EXPECT_EQ(trace, "i 20000");
  EXPECT_EQ(Hex(key),
            Hex(OpensslPbkdf2(pre_key, PythonReference().salts.at(id), 20000)));
  ASSERT_EQ(bytes.size(), 4u + 32u);
  EXPECT_EQ(Hex(bytes.substr(0, 4)), "00004e20");

  unsigned char* plain = nullptr;
  uint32_t plain_len = 0;
  ASSERT_EQ(
      PswHashDecrypt(U(bytes), bytes.size(), key, &plain, &plain_len, &trace),
      0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), plain_len), data);
  free(plain);
  EXPECT_EQ(trace, "i 20000");
}

TEST(PswHashTest, DecryptFailuresAreTraced) {
  const std::string key = Unhex("0f0e0d0c0b0a09080706050403020100");
  const std::string data = "payload";
  unsigned char* reply = nullptr;
  uint32_t reply_len = 0;
  std::string trace;
  ASSERT_EQ(PswHashEncryptRsp(U(data), data.size(), key, 7, &reply, &reply_len,
                              &trace),
            0);
  std::string bytes(reinterpret_cast<char*>(reply), reply_len);
  free(reply);
  EXPECT_EQ(trace, "");

  std::string corrupted = bytes;
  corrupted[10] ^= 0x40;  // inside the IV: first block deciphers wrong
  struct Case {
    const char* name;
    std::string reply;
    std::string key;
    const char* trace;
  } cases[] = {
      {"35 bytes", bytes.substr(0, 35), key,
       "ERR PswHashDecrypt failed -3 k 16"},
      {"3 bytes", bytes.substr(0, 3), key, "ERR PswHashDecrypt failed -3 k 16"},
      {"short key", bytes, key.substr(0, 5),
       "ERR PswHashDecrypt failed -2 k 5"},
      {"corrupted", corrupted, key, "ERR PswHashDecrypt failed -8 k 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string case_trace = "earlier";
    unsigned char* plain = nullptr;
    uint32_t plain_len = 0;
    EXPECT_EQ(PswHashDecrypt(U(c.reply), c.reply.size(), c.key, &plain,
                             &plain_len, &case_trace),
              -5);
    EXPECT_EQ(plain, nullptr);
    EXPECT_EQ(case_trace, std::string("earlier|") + c.trace);
  }
}

TEST(PswHashTest, DerivationFailureStopsBeforeEnciphering) {
  const std::string pre_key(16, 'k');
  const std::string data = "x";
  std::string key = "previous";
  std::string trace;
  unsigned char* reply = nullptr;
  uint32_t reply_len = 0;
  EXPECT_EQ(PswHashEncrypt(1, U(data), 1, U(pre_key), pre_key.size(), 0, &key,
                           &reply, &reply_len, &trace),
            -4);
  EXPECT_EQ(key, "previous");
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(trace, "ERR PBKDF2 i 0 failed 0");
}

TEST(PswHashTest, NullArgumentsAndShortKeys) {
  const std::string data = "x";
  const std::string key(16, 'k');
  std::string key_out;
  unsigned char* reply = nullptr;
  uint32_t reply_len = 0;
  EXPECT_EQ(PswHashEncrypt(1, nullptr, 1, U(key), 16, 10, &key_out, &reply,
                           &reply_len, nullptr),
            -2);
  EXPECT_EQ(PswHashEncrypt(1, U(data), 1, nullptr, 16, 10, &key_out, &reply,
                           &reply_len, nullptr),
            -2);
  EXPECT_EQ(PswHashEncryptRsp(U(data), 1, key.substr(0, 15), 10, &reply,
                              &reply_len, nullptr),
            -2);
  EXPECT_EQ(
      PswHashEncryptRsp(U(data), 1, key, 10, nullptr, &reply_len, nullptr), -2);
  EXPECT_EQ(PswHashDecrypt(nullptr, 40, key, &reply, &reply_len, nullptr), -2);
  EXPECT_EQ(reply, nullptr);
}

}  // namespace
