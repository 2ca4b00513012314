// libFuzzer target: any bytes as a signalling reply, with a session key and
// a constant key in place so every crypt method is exercised. The first
// input byte chooses the mode. Below 0x80 the rest is the reply as it
// comes off the wire, which random bytes seldom get past the decipherment
// with. From 0x80 on it is the clear mode: the first byte's low bits pick
// the head's ret (one of the three that are decoded, or another), its
// compress method and its crypt method (none, AES under the constant key,
// AES under the session key); the rest is the body before enciphering,
// which the target enciphers itself so that inputs reach the
// decompression and what follows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/logging.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_helper.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"

namespace {

namespace pb = meeting::voipsdk::cgi::pb;

const char kSessionKey[] = "0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    auto keys = std::make_shared<lumora::voip_protocol::VoipKeyMaterial>();
    keys->const_aes_key = "fedcba9876543210";
    lumora::voip_protocol::InstallVoipKeyMaterial(keys);
    return true;
  }();
  (void)ready;
  std::string body;
  int ret = 0;
  uint64_t checked = 0;
  if (size == 0 || data[0] < 0x80) {
    lumora::voip_protocol::DecodeVoipResponseBody(
        std::string(reinterpret_cast<const char*>(data), size), kSessionKey, body, ret, checked);
    return 0;
  }
  const uint8_t mode = data[0];
  static const int kRets[] = {pb::E_SUCC, pb::E_Talk_Create_Simultaneous,
                              pb::E_Talk_Enter_AlreadyEnter, 1};
  static const pb::CryptMethod kCrypts[] = {pb::Crypt_None, pb::Crypt_AES_CONSTKEY,
                                            pb::Crypt_AES_SESSIONKEY, pb::Crypt_None};
  const pb::CompressMethod compress = (mode & 4) ? pb::Compress_ZLIB : pb::Compress_None;
  const pb::CryptMethod crypt = kCrypts[(mode >> 3) & 3];
  std::string plain(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Bit 5: the target compresses the body, so that the decompressed text
  // is the input's; otherwise the input itself is the zlib stream.
  if (compress == pb::Compress_ZLIB && (mode & 0x20))
    plain = lumora::voip_protocol::Compress(compress, plain);
  std::string enciphered = lumora::voip_protocol::Crypt(crypt, kSessionKey, plain);
  if (enciphered.empty() && !plain.empty())
    return 0;
  pb::Package package;
  package.mutable_head()->set_ret(kRets[mode & 3]);
  package.mutable_head()->set_compressmethod(compress);
  package.mutable_head()->set_cryptmethod(crypt);
  package.set_body(enciphered);
  lumora::voip_protocol::DecodeVoipResponseBody(package.SerializeAsString(), kSessionKey, body,
                                                ret, checked);
  return 0;
}
