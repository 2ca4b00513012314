#include "login/auth/cgi_request_pack.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "common/test/log_capture_test_util.h"
#include "common/utility/zlib_util.h"
#include "login/auth/aes_envelope.h"
#include "login/auth/qdx_body_parser.h"
#include "login/auth/qdxcgi.pb.h"
#include "login/auth/test/crypto_test_support.h"
#include "login/proto/login_keys.pb.h"

namespace {

using crypto_test::Pattern;
using crypto_test::RunTool;
using crypto_test::U;
using crypto_test::Unhex;

std::string Open(const std::string& key, const std::string& envelope) {
  unsigned char* out = nullptr;
  uint32_t len = 0;
  EXPECT_EQ(AesEnvelope::Decrypt(U(key), U(envelope), envelope.size(), &out,
                                 &len, AesEnvelope::kOptionsAll),
            0);
  std::string plain(reinterpret_cast<const char*>(out), len);
  free(out);
  return plain;
}

lumora::LoginKeys Keys() {
  lumora::LoginKeys keys;
  keys.set_vid(0xFFFFFFFFFFFFFFFEull);  // travels as signed decimal
  keys.set_device_id("dev-1");
  keys.set_vid_token("token");
  keys.set_hkey(Unhex("00112233445566778899aabbccddeeff"));
  keys.set_sk2(Unhex("0f0e0d0c0b0a09080706050403020100"));
  return keys;
}

cgi_packet::FamilyCgiHeadInfo Info() {
  cgi_packet::FamilyCgiHeadInfo info;
  info.cmd = 8801;
  info.task_id = 0x100000007ull;
  info.app_version = "3.1.0";
  info.dockerid = "docker-a";
  info.lang = 2;
  info.corpid = 555;
  info.gid = 666;
  return info;
}

// What the server reads: the packet's head and the plain body.
struct Unpacked {
  qdxcgi::QdxReqHead head;        // from the packet
  qdxcgi::QdxReqHead header_head; // from "HeadHex"
  std::string body;
};

Unpacked Unpack(const lumora::LoginKeys& keys,
                const cgi_packet::PackedCgiRequest& packed) {
  Unpacked u;
  const std::string& p = packed.packet;
  const uint32_t head_len = (uint32_t{U(p)[1]} << 24) | (uint32_t{U(p)[2]} << 16) |
                            (uint32_t{U(p)[3]} << 8) | U(p)[4];
  EXPECT_TRUE(u.head.ParseFromString(Open(keys.hkey(), p.substr(5, head_len))));
  EXPECT_EQ(p.size(), 5u + head_len + u.head.bodylen() + 1u);
  u.body = Open(keys.sk2(), p.substr(5 + head_len, u.head.bodylen()));
  std::string header_bytes;
  EXPECT_TRUE(base::Base64Decode(packed.head_hex, &header_bytes));
  EXPECT_TRUE(u.header_head.ParseFromString(Open(keys.hkey(), header_bytes)));
  return u;
}

TEST(CgiRequestPackTest, HeadCarriesEveryField) {
  const qdxcgi::QdxReqHead head =
      cgi_packet::MakeFamilyCgiHead(Keys(), Info(), 42);
  EXPECT_EQ(head.version(), 1u);
  EXPECT_EQ(head.appid(), 6u);
  EXPECT_EQ(head.vid(), 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(head.termid(), 65538u);
  EXPECT_EQ(head.cmd(), 8801u);
  EXPECT_EQ(head.seq(), 7u) << "low 32 bits of the task id";
  EXPECT_EQ(head.bodylen(), 42u);
  EXPECT_EQ(head.deviceid(), "dev-1");
  EXPECT_EQ(head.app_version(), "3.1.0");
  EXPECT_EQ(head.corpid(), 555u);
  EXPECT_EQ(head.vid_token(), "token");
  EXPECT_TRUE(head.accept_compress());
  EXPECT_FALSE(head.is_compress());
  EXPECT_EQ(head.dockerid(), "docker-a");
  EXPECT_EQ(head.lang(), 2u);
  EXPECT_EQ(head.gid(), 666u);
  // Every field is present on the wire, defaults included.
  EXPECT_TRUE(head.has_is_compress());
  EXPECT_TRUE(head.has_lang());
}

// Requests longer than 100 serialized bytes are deflated; the "HeadHex" head
// keeps the undeflated length, the packet's head the body section's.
TEST(CgiRequestPackTest, CompressionThreshold) {
  struct Case {
    size_t size;
    bool compressed;
  } cases[] = {{0, false}, {100, false}, {101, true}, {5000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string request = Pattern(c.size, 9);
    cgi_packet::PackedCgiRequest packed;
    ScopedLogCapture log;
    ASSERT_EQ(cgi_packet::PackRequest(Keys(), Info(), request, &packed), kQdxParseOk);
    EXPECT_TRUE(packed.packet_built);
    const Unpacked u = Unpack(Keys(), packed);
    EXPECT_EQ(u.head.is_compress(), c.compressed);
    EXPECT_EQ(u.header_head.is_compress(), c.compressed);
    EXPECT_EQ(u.header_head.bodylen(), c.size);
    EXPECT_EQ(log.HasLineStartingWith(logging::LOG_WARNING, "compress rate: "),
              c.compressed);
    if (!c.compressed) {
      EXPECT_EQ(u.body, request);
      continue;
    }
    std::string inflated;
    if (c.size == 101) {
      // An independent inflate once: python's zlib (slow to start).
      auto result = RunTool({"python3", "-c",
                             "import sys, zlib; sys.stdout.buffer.write("
                             "zlib.decompress(sys.stdin.buffer.read()))"},
                            u.body);
      ASSERT_EQ(result.exit_code, 0) << result.err;
      inflated = result.out;
    } else {
      ASSERT_TRUE(ZlibUncompress(u.body, &inflated));
    }
    EXPECT_EQ(inflated, request);
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                             ", " + std::to_string(u.body.size()) + " : " +
                                 std::to_string(c.size) + ", rc: 1"));
  }
}

TEST(CgiRequestPackTest, NoCompressionWhenNotAllowed) {
  cgi_packet::FamilyCgiHeadInfo info = Info();
  info.compress_allowed = false;
  const std::string request = Pattern(500);
  cgi_packet::PackedCgiRequest packed;
  ASSERT_EQ(cgi_packet::PackRequest(Keys(), info, request, &packed), kQdxParseOk);
  const Unpacked u = Unpack(Keys(), packed);
  EXPECT_FALSE(u.head.is_compress());
  EXPECT_EQ(u.body, request);
}

TEST(CgiRequestPackTest, WithoutKeysHeadHexIsThePlainHead) {
  lumora::LoginKeys keys = Keys();
  keys.clear_hkey();
  keys.clear_sk2();
  cgi_packet::PackedCgiRequest packed;
  ASSERT_EQ(cgi_packet::PackRequest(keys, Info(), "abc", &packed), kQdxParseOk);
  const qdxcgi::QdxReqHead head = cgi_packet::MakeFamilyCgiHead(keys, Info(), 3);
  EXPECT_EQ(packed.head_hex, base::Base64Encode(head.SerializeAsString()));
  EXPECT_EQ(packed.packet.front(), '\x1f');
  EXPECT_EQ(packed.packet.back(), '\x1f');
}

TEST(CgiRequestPackTest, FailedEncipherSendsNothing) {
  lumora::LoginKeys keys = Keys();
  keys.set_sk2("short");
  cgi_packet::PackedCgiRequest packed;
  ScopedLogCapture log;
  EXPECT_EQ(cgi_packet::PackRequest(keys, Info(), "abc", &packed), kQdxEncryptFailed);
  EXPECT_FALSE(packed.packet_built);
  EXPECT_TRUE(packed.packet.empty());
  EXPECT_TRUE(packed.head_hex.empty());
}

TEST(CgiRequestPackTest, UrlsAndHeaders) {
  EXPECT_EQ(cgi_packet::FamilyCgiUrl("https", "cgi.example.test", "getinfo"),
            "https://cgi.example.test/cgi-bin/getinfo?outputf=pb&inputf=pb");
  EXPECT_EQ(cgi_packet::ProtobufCgiUrl("http", "h:8080", "unkey"),
            "http://h:8080/cgi-bin/unkey?inputf=pb&outputf=pb");

  cgi_packet::PackedCgiRequest packed;
  ASSERT_EQ(cgi_packet::PackRequest(Keys(), Info(), "abc", &packed), kQdxParseOk);
  using Headers = std::vector<std::pair<std::string, std::string>>;
  const std::string length = std::to_string(packed.packet.size());
  EXPECT_EQ(cgi_packet::FamilyCgiRequestHeaders(Keys().vid(), packed, false),
            (Headers{{"Expect", ""},
                     {"Connection", "keep-alive"},
                     {"uin", "-2"},
                     {"Content-Type", "application/x-protobuf"},
                     {"Content-Length", length},
                     {"HeadHex", packed.head_hex}}));
  EXPECT_EQ(cgi_packet::FamilyCgiRequestHeaders(7, packed, true),
            (Headers{{"Expect", ""},
                     {"uin", "7"},
                     {"Content-Type", "application/x-protobuf"},
                     {"Content-Length", length},
                     {"HeadHex", packed.head_hex}}));
}

}  // namespace
