#include "protocol/task/login_cgi_test_util.h"

#include <cstdlib>

#include "login/auth/aes_envelope.h"
#include "protocol/protobuf_src/common.pb.h"

namespace test {

namespace {

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string BigEndian32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

}  // namespace

std::string Seal(const std::string& key, const std::string& plain) {
  unsigned char* out = nullptr;
  uint32_t len = 0;
  AesEnvelope::Encrypt(U(key), U(plain), static_cast<uint32_t>(plain.size()), &out, &len,
                       AesEnvelope::kOptionsAll);
  std::string sealed(reinterpret_cast<const char*>(out), len);
  free(out);
  return sealed;
}

std::string Open(const std::string& key, const std::string& sealed) {
  unsigned char* out = nullptr;
  uint32_t len = 0;
  if (AesEnvelope::Decrypt(U(key), U(sealed), static_cast<uint32_t>(sealed.size()), &out, &len,
                           AesEnvelope::kOptionsAll) != AesEnvelope::kOk)
    return std::string();
  std::string plain(reinterpret_cast<const char*>(out), len);
  free(out);
  return plain;
}

std::string FrameReply(qdxcgi::QdxRspHead head,
                       const std::string& body,
                       const std::string& hkey,
                       const std::string& sk2) {
  const std::string body_section = sk2.empty() ? body : Seal(sk2, body);
  head.set_bodylen(static_cast<uint32_t>(body_section.size()));
  const std::string head_bytes = head.SerializeAsString();
  const std::string head_section = hkey.empty() ? head_bytes : Seal(hkey, head_bytes);
  return std::string(1, hkey.empty() ? '\x1F' : '\x2F') +
         BigEndian32(static_cast<uint32_t>(head_section.size())) + head_section + body_section +
         std::string(1, sk2.empty() ? '\x1F' : '\x2F');
}

std::string LumoraRespBody(int32_t errcode, const std::string& message, const std::string& data) {
  CPlx_Jvk::LumoraResp resp;
  resp.mutable_result()->set_errcode(errcode);
  resp.mutable_result()->set_message(message);
  resp.set_data(data);
  return resp.SerializeAsString();
}

}  // namespace test
