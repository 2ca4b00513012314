#include "logic/voiptalk/voipsdk/protocol/helper/voip_helper.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/values.h"
#include "common/test/log_capture_test_util.h"
#include "common/utility/zlib_util.h"
#include "logic/utility/crypto/rsa_crypt.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"
#include "login/auth/test/crypto_test_support.h"

namespace lumora {
namespace voip_protocol {
namespace {

namespace pb = meeting::voipsdk::cgi::pb;
using crypto_test::Hex;
using crypto_test::Pattern;
using crypto_test::RunTool;

const std::string kSessionKey = "0123456789abcdef";

// Independent AES-128-CBC decryption: the openssl command, IV = key block.
std::string OpensslAesDecrypt(const std::string& key, const std::string& cipher) {
  std::string block = key.substr(0, 16);
  block.resize(16, '\0');
  auto result = RunTool({"openssl", "enc", "-d", "-aes-128-cbc", "-K", Hex(block),
                         "-iv", Hex(block)},
                        cipher);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

// Replies are built with the runtime's zlib and the AES helper, both
// checked against the same tools in their own tests; the codec's own output
// is checked with the tools directly.
std::string SealAes(const std::string& key, const std::string& plain) {
  return utility::AESEncrptData(plain, key);
}

std::string PythonInflate(const std::string& stream) {
  auto result = RunTool({"python3", "-c",
                         "import sys, zlib; sys.stdout.buffer.write("
                         "zlib.decompress(sys.stdin.buffer.read()))"},
                        stream);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

std::string Deflate(const std::string& plain) {
  std::string stream;
  EXPECT_TRUE(ZlibCompress(plain, &stream));
  return stream;
}

std::string Inflate(const std::string& stream) {
  std::string plain;
  EXPECT_TRUE(ZlibUncompress(stream, &plain));
  return plain;
}

pb::Package ParsePackage(const std::string& bytes) {
  pb::Package package;
  EXPECT_TRUE(package.ParseFromString(bytes));
  return package;
}

std::string Encode(CsCmd cmd, uint32_t uuid, const std::string& body,
                   const std::string& key = kSessionKey) {
  return EncodeVoipRequestBody(cmd, 42, uuid, "device-9", 12, key, body, "1.2.3",
                               "docker-x");
}

class VoipHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VoipKeyMaterial keys;
    std::string error;
    ASSERT_TRUE(LoadVoipKeyMaterial(base::FilePath(LUMORA_VOIP_TEST_KEYS), &keys,
                                    &error))
        << error;
    const_key_ = keys.const_aes_key;
    InstallVoipKeyMaterial(std::make_shared<const VoipKeyMaterial>(std::move(keys)));
  }
  void TearDown() override { InstallVoipKeyMaterial(nullptr); }

  // The private half of a test key, as a PEM file for the openssl command.
  std::string PrivateKeyFile(const char* setting) {
    std::string text;
    EXPECT_TRUE(base::ReadFileToString(
        base::FilePath(LUMORA_VOIP_TEST_PRIVATE_KEYS), &text));
    auto settings = base::DictionaryValue::From(base::JSONReader::Read(text));
    std::string pem;
    EXPECT_TRUE(settings && settings->GetString(setting, &pem));
    const std::string path = dir_.File(setting);
    crypto_test::WriteFile(path, pem);
    return path;
  }

  std::string const_key_;
  crypto_test::TempDir dir_;
};

TEST_F(VoipHelperTest, SetupHeadFillsEveryFieldButTwo) {
  Head head;
  SetupHead(pb::Cmd_RKV_CSVoiceAckReq, 17, 9001, "dev", 33, head, "4.5.6");
  EXPECT_EQ(head.uuid(), 9001u);
  EXPECT_EQ(head.cmd(), 423);
  EXPECT_EQ(head.seqno(), 17u);
  EXPECT_EQ(head.clientver(), 109u);
  EXPECT_EQ(head.deviceid(), "dev");
  EXPECT_EQ(head.installid(), "123");
  EXPECT_EQ(head.localeid(), 123u);
  EXPECT_EQ(head.platform(), 1405);
  EXPECT_EQ(head.packcookie(), "123");
  EXPECT_EQ(head.ret(), 0);
  EXPECT_EQ(head.compressmethod(), 1);
  EXPECT_EQ(head.cryptmethod(), 4);
  EXPECT_EQ(head.uncompressedlen(), 0);
  EXPECT_EQ(head.channelid(), 0);
  EXPECT_EQ(head.debugcode(), 0);
  EXPECT_EQ(head.versionname(), "4.5.6");
  EXPECT_EQ(head.protover(), 300);
  EXPECT_EQ(head.routeid(), 33u);
  EXPECT_EQ(head.nettype(), 4);
  EXPECT_EQ(head.checkedtimems(), 0u);
  EXPECT_EQ(head.flags(), 0);
  EXPECT_TRUE(head.has_retinfo());
  EXPECT_TRUE(head.retinfo().empty());
  EXPECT_FALSE(head.has_osver());
  EXPECT_FALSE(head.has_dockerinfo());

  // Every field but those two is present, defaults included.
  const auto* descriptor = Head::descriptor();
  const auto* reflection = Head::GetReflection();
  for (int i = 0; i < descriptor->field_count(); ++i) {
    const auto* field = descriptor->field(i);
    SCOPED_TRACE(field->name());
    const bool expected = field->name() != "osVer" && field->name() != "dockerinfo";
    EXPECT_EQ(reflection->HasField(head, field), expected);
  }
}

TEST_F(VoipHelperTest, PerCommandTables) {
  struct Row {
    int cmd;
    int compress;
    int crypt_with_uuid;
    int crypt_without_uuid;
  } rows[] = {
      {5, 1, 4, 4},     {6, 1, 4, 4},     {31, 1, 4, 3},    {32, 1, 4, 3},
      {57, 0, 5, 5},    {58, 0, 5, 5},    {59, 0, 7, 7},    {60, 0, 7, 7},
      {75, 0, 4, 4},    {76, 0, 4, 4},    {135, 1, 4, 4},   {136, 1, 4, 4},
      {219, 1, 5, 5},   {220, 1, 5, 5},   {351, 1, 4, 4},   {352, 1, 4, 4},
      {415, 1, 4, 4},   {416, 1, 4, 4},   {417, 1, 4, 4},   {418, 1, 4, 4},
      {419, 1, 4, 4},   {420, 1, 4, 4},   {421, 1, 4, 4},   {422, 1, 4, 4},
      {423, 1, 4, 4},   {424, 1, 4, 4},   {425, 1, 4, 4},   {426, 1, 4, 4},
      {427, 1, 4, 4},   {428, 1, 4, 4},   {429, 1, 0, 0},   {430, 1, 0, 0},
      {431, 1, 4, 4},   {432, 1, 4, 4},
      // Not in the tables.
      {0, 0, 0, 0},     {7, 0, 0, 0},     {433, 0, 0, 0},   {1000, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cmd);
    const auto cmd = static_cast<CsCmd>(r.cmd);
    EXPECT_EQ(GetCompressMethod(cmd), r.compress);
    EXPECT_EQ(GetCryptMethod(cmd, 77), r.crypt_with_uuid);
    EXPECT_EQ(GetCryptMethod(cmd, 0), r.crypt_without_uuid);
  }
}

// Bodies of 200 bytes or less go out uncompressed with compressMethod 0;
// longer ones as a zlib stream. uncompressedLen is always the plain length.
TEST_F(VoipHelperTest, CompressionThresholdCheckedWithOpensslAndPython) {
  for (size_t size : {size_t{200}, size_t{201}}) {
    SCOPED_TRACE(size);
    const std::string body = Pattern(size, 4);
    const pb::Package package = ParsePackage(Encode(pb::Cmd_CSSyncReq, 5, body));
    EXPECT_EQ(package.head().uncompressedlen(), static_cast<int>(size));
    EXPECT_EQ(package.head().cryptmethod(), 4);
    ASSERT_TRUE(package.head().has_compressmethod());
    const std::string deciphered = OpensslAesDecrypt(kSessionKey, package.body());
    if (size == 200) {
      EXPECT_EQ(package.head().compressmethod(), 0);
      EXPECT_EQ(deciphered, body);
    } else {
      EXPECT_EQ(package.head().compressmethod(), 1);
      EXPECT_EQ(PythonInflate(deciphered), body);
    }
  }
}

TEST_F(VoipHelperTest, CommandSpecificCoding) {
  const std::string big = Pattern(1000, 6);
  {
    SCOPED_TRACE("reconnect: enciphered, never compressed");
    const pb::Package p = ParsePackage(Encode(pb::Cmd_CSReconnected, 8, big));
    EXPECT_EQ(p.head().compressmethod(), 0);
    EXPECT_EQ(p.head().cryptmethod(), 4);
    EXPECT_EQ(OpensslAesDecrypt(kSessionKey, p.body()), big);
  }
  {
    SCOPED_TRACE("redirect: compressed, not enciphered");
    const pb::Package p = ParsePackage(Encode(pb::Cmd_RKV_CSVoiceRedirectReq, 8, big));
    EXPECT_EQ(p.head().compressmethod(), 1);
    EXPECT_EQ(p.head().cryptmethod(), 0);
    EXPECT_EQ(PythonInflate(p.body()), big);
  }
  {
    SCOPED_TRACE("client report without a user: the constant key");
    const pb::Package p = ParsePackage(Encode(pb::Cmd_CSClientReportReq, 0, "report"));
    EXPECT_EQ(p.head().cryptmethod(), 3);
    EXPECT_EQ(OpensslAesDecrypt(const_key_, p.body()), "report");
  }
  {
    SCOPED_TRACE("client report of a user: the session key");
    const pb::Package p = ParsePackage(Encode(pb::Cmd_CSClientReportReq, 3, "report"));
    EXPECT_EQ(p.head().cryptmethod(), 4);
    EXPECT_EQ(OpensslAesDecrypt(kSessionKey, p.body()), "report");
  }
}

// Activation (second key) and certificate refresh (base key) open with the
// private halves of the shipped test keys; 245 bytes make two chunks.
TEST_F(VoipHelperTest, RsaMethodsOpenWithThePrivateTestKeys) {
  struct Case {
    CsCmd cmd;
    const char* private_key;
    size_t size;
    size_t blocks;
  } cases[] = {
      {pb::Cmd_CSRefreshKeyReq, "voip_rsa_private_pem", 150, 1},
      {pb::Cmd_CSRefreshCertReq, "voip_base_rsa_private_pem", 245, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    const std::string body = Pattern(c.size, 8);
    const pb::Package p = ParsePackage(Encode(c.cmd, 3, body));
    ASSERT_EQ(p.body().size(), 256 * c.blocks);
    const std::string key_file = PrivateKeyFile(c.private_key);
    std::string plain;
    for (size_t b = 0; b < c.blocks; ++b) {
      auto result = RunTool({"openssl", "pkeyutl", "-decrypt", "-inkey", key_file,
                             "-pkeyopt", "rsa_padding_mode:pkcs1"},
                            p.body().substr(256 * b, 256));
      ASSERT_EQ(result.exit_code, 0) << result.err;
      plain += result.out;
    }
    EXPECT_EQ(plain, body);
  }
}

TEST_F(VoipHelperTest, EmptyBodyTravelsEmpty) {
  const pb::Package p = ParsePackage(Encode(pb::Cmd_V_CSHelloReq, 3, ""));
  EXPECT_TRUE(p.has_body());
  EXPECT_TRUE(p.body().empty());
  EXPECT_EQ(p.head().uncompressedlen(), 0);
}

TEST_F(VoipHelperTest, HeadOnTheWireCarriesPlaceholdersAndDockerInfo) {
  const pb::Package p = ParsePackage(Encode(pb::Cmd_CSSyncReq, 3, "x"));
  EXPECT_EQ(p.head().installid(), "123");
  EXPECT_EQ(p.head().packcookie(), "123");
  EXPECT_TRUE(p.head().has_retinfo());
  EXPECT_FALSE(p.head().has_osver());
  EXPECT_EQ(p.head().dockerinfo(), "docker-x");
  EXPECT_EQ(p.head().seqno(), 42u);
  EXPECT_EQ(p.head().routeid(), 12u);
}

TEST_F(VoipHelperTest, EncodeLogsCommandAndRoute) {
  ScopedLogCapture log;
  Encode(pb::Cmd_CSSyncReq, 3, "x");
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING, "voip command:5 route_id:12"));
}

// A request whose body cannot be enciphered is not sent at all.
TEST_F(VoipHelperTest, FailedEncryptionFailsTheRequest) {
  struct Case {
    const char* name;
    CsCmd cmd;
    std::string key;
    bool keys_installed;
  } cases[] = {
      {"no session key", pb::Cmd_CSSyncReq, "", true},
      {"no constant key", pb::Cmd_CSClientReportReq, kSessionKey, false},
      {"no RSA key", pb::Cmd_CSSDKActiveReq, kSessionKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.keys_installed)
      InstallVoipKeyMaterial(nullptr);
    ScopedLogCapture log;
    EXPECT_EQ(Encode(c.cmd, 0, "payload", c.key), "");
    EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR,
                                        "EncodeVoipRequestBody encrypt fail"));
    EXPECT_EQ(Crypt(GetCryptMethod(c.cmd, 0), c.key, "payload"), "");
  }
}

// Replies built the way a server builds them, with independent tools.
pb::Package Reply(int ret, int compress, int crypt, const std::string& body) {
  pb::Package package;
  package.mutable_head()->set_cmd(pb::Cmd_SCSyncResp);
  package.mutable_head()->set_ret(ret);
  package.mutable_head()->set_compressmethod(compress);
  package.mutable_head()->set_cryptmethod(crypt);
  package.mutable_head()->set_checkedtimems(1700000000123ull);
  package.set_body(body);
  return package;
}

struct Decoded {
  bool ok = false;
  std::string body = "untouched";
  int ret = -1;
  uint64_t checked = 0;
};

Decoded DecodeBytes(const std::string& data, const std::string& key = kSessionKey) {
  Decoded d;
  d.ok = DecodeVoipResponseBody(data, key, d.body, d.ret, d.checked);
  return d;
}

TEST_F(VoipHelperTest, DecodeByResultCode) {
  const std::string message = Pattern(500, 2);
  const std::string sealed = SealAes(kSessionKey, Deflate(message));
  struct Case {
    const char* name;
    int ret;
    bool ok;
  } cases[] = {
      {"success", 0, true},
      {"created simultaneously", 14085, true},
      {"already entered", 14204, true},
      {"session key expired", 5, false},
      {"certificate expired", 4, false},
      {"other failure", 14000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeBytes(Reply(c.ret, 1, 4, sealed).SerializeAsString());
    EXPECT_EQ(d.ok, c.ok);
    EXPECT_EQ(d.ret, c.ret);
    EXPECT_EQ(d.checked, 1700000000123ull);
    EXPECT_EQ(d.body, c.ok ? message : "untouched");
  }
}

TEST_F(VoipHelperTest, DecodeByMethod) {
  const std::string message = "reply message";
  struct Case {
    const char* name;
    pb::Package package;
    std::string body;
  } cases[] = {
      {"constant key", Reply(0, 0, 3, SealAes(const_key_, message)), message},
      {"RSA methods leave the body as received", Reply(0, 0, 5, message), message},
      {"base RSA method too", Reply(0, 0, 7, message), message},
      {"unknown methods too", Reply(0, 9, 99, message), message},
      {"zlib in the clear", Reply(0, 1, 0, Deflate(message)), message},
      {"empty body", Reply(0, 1, 4, ""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeBytes(c.package.SerializeAsString());
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.body, c.body);
  }
  pb::Package headless;
  headless.set_body("as is");
  const Decoded d = DecodeBytes(headless.SerializeAsString());
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.ret, 0);
  EXPECT_EQ(d.body, "as is");
}

TEST_F(VoipHelperTest, RoundTripThroughEncodeAndDecode) {
  for (size_t size : {size_t{0}, size_t{10}, size_t{200}, size_t{201}, size_t{20000}}) {
    SCOPED_TRACE(size);
    const std::string body = Pattern(size, 5);
    const Decoded d = DecodeBytes(Encode(pb::Cmd_SCSyncResp, 3, body));
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.body, body);
  }
}

// A body that cannot be deciphered or uncompressed fails the decode; the
// caller still learns ret and checkedTimeMs.
TEST_F(VoipHelperTest, UndecodableBodiesAreFailures) {
  const std::string sealed = SealAes(kSessionKey, Deflate("hello"));
  struct Case {
    const char* name;
    pb::Package package;
    std::string key;
    const char* log;
  } cases[] = {
      {"wrong session key", Reply(0, 1, 4, sealed), "fedcba9876543210",
       "Decrypt error body:"},
      {"not whole blocks", Reply(0, 1, 4, sealed.substr(1)), kSessionKey,
       "Decrypt error body:"},
      {"no constant key installed", Reply(0, 0, 3, sealed), kSessionKey,
       "voip key material is not loaded"},
      {"damaged zlib stream", Reply(0, 1, 0, "not a zlib stream"), kSessionKey,
       "Uncompress error body:"},
      {"zlib stream cut short", Reply(0, 1, 0, Deflate(Pattern(400)).substr(0, 30)),
       kSessionKey, "Uncompress error body:"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "no constant key installed")
      InstallVoipKeyMaterial(nullptr);
    ScopedLogCapture log;
    const Decoded d = DecodeBytes(c.package.SerializeAsString(), c.key);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.body, "untouched");
    EXPECT_EQ(d.ret, 0);
    EXPECT_EQ(d.checked, 1700000000123ull);
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, c.log));
    for (const auto& line : log.lines())
      EXPECT_EQ(line.message.find(c.key), std::string::npos) << "key logged";
  }
}

TEST_F(VoipHelperTest, UnparseableReplyLeavesOutputsAlone) {
  ScopedLogCapture log;
  const Decoded d = DecodeBytes(std::string("\xff\xff\xff", 3));
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.ret, -1);
  EXPECT_EQ(d.body, "untouched");
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "DecodeVoipResponseBody parse fail"));
}

TEST_F(VoipHelperTest, PublicCodingHelpers) {
  EXPECT_EQ(Compress(pb::Compress_None, "abc"), "abc");
  EXPECT_EQ(Inflate(Compress(pb::Compress_ZLIB, "abc")), "abc");
  EXPECT_EQ(Uncompress(pb::Compress_ZLIB, Deflate("abc")), "abc");
  EXPECT_EQ(Uncompress(pb::Compress_ZLIB, "junk"), "");
  EXPECT_EQ(Crypt(pb::Crypt_TEA_CONSTKEY, kSessionKey, "abc"), "abc");
  EXPECT_EQ(Decrypt(pb::Crypt_AES_SESSIONKEY, kSessionKey,
                    SealAes(kSessionKey, "abc")),
            "abc");
  EXPECT_EQ(Decrypt(pb::Crypt_RSA_PUBKEY, kSessionKey, "abc"), "abc");
}

// Random bytes, damaged good replies, and good replies under random result
// codes through the decoder: no crash, ret and checkedTimeMs as the head
// says whenever it parses, and success exactly when the result code delivers
// a body.
TEST_F(VoipHelperTest, RandomInputNeverCrashes) {
  std::mt19937 rng(5101);
  const std::string plain = Pattern(300);
  std::vector<std::string> seeds;
  for (CsCmd cmd : {pb::Cmd_SCSyncResp, pb::Cmd_SCClientReportResp,
                    pb::Cmd_RKV_SCVoiceRedirectResp})
    seeds.push_back(Encode(cmd, cmd == pb::Cmd_SCClientReportResp ? 0 : 1, plain));
  const int rets[] = {0, 14085, 14204, 4, 5, 14000, -3};
  auto delivers = [](int ret) { return ret == 0 || ret == 14085 || ret == 14204; };
  ScopedLogCapture quiet;
  int delivered = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string data;
    // Set when |data| is an intact reply with a chosen result code.
    bool intact = false;
    if (i % 3 == 0) {
      data.resize(rng() % 64);
      for (char& ch : data)
        ch = static_cast<char>(rng());
    } else if (i % 3 == 1) {
      data = seeds[rng() % seeds.size()];
      const int edits = 1 + rng() % 4;
      for (int e = 0; e < edits && !data.empty(); ++e) {
        if (rng() % 3)
          data[rng() % data.size()] = static_cast<char>(rng());
        else
          data.resize(rng() % data.size());
      }
    } else {
      pb::Package package = ParsePackage(seeds[rng() % seeds.size()]);
      package.mutable_head()->set_ret(rets[rng() % (sizeof(rets) / sizeof(rets[0]))]);
      package.mutable_head()->set_checkedtimems(rng());
      data = package.SerializeAsString();
      intact = true;
    }
    SCOPED_TRACE(i);
    const Decoded d = DecodeBytes(data);
    pb::Package expected;
    if (!expected.ParseFromString(data)) {
      ASSERT_FALSE(d.ok);
      ASSERT_EQ(d.ret, -1);
      ASSERT_EQ(d.body, "untouched");
      continue;
    }
    ASSERT_EQ(d.ret, expected.head().ret());
    ASSERT_EQ(d.checked, expected.head().checkedtimems());
    if (!delivers(d.ret) || intact) {
      ASSERT_EQ(d.ok, intact && delivers(d.ret));
    }
    if (d.ok) {
      ++delivered;
      if (intact) {
        ASSERT_EQ(d.body, plain);
      }
    } else {
      ASSERT_EQ(d.body, "untouched");
    }
  }
  EXPECT_GT(delivered, 300);
}

}  // namespace
}  // namespace voip_protocol
}  // namespace lumora
