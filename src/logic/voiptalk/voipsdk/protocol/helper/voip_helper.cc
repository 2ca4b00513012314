#include "logic/voiptalk/voipsdk/protocol/helper/voip_helper.h"

#include <cstdlib>
#include <memory>

#include "base/logging.h"
#include "common/utility/string_util.h"
#include "common/utility/zlib_util.h"
#include "logic/utility/crypto/rsa_crypt.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"

namespace lumora {
namespace voip_protocol {

namespace pb = meeting::voipsdk::cgi::pb;

namespace {

constexpr uint32_t kClientVer = 109;
constexpr uint32_t kLocaleId = 123;
constexpr char kPlaceholderText[] = "123";  // installId and packCookie
constexpr int kNetType = 4;

bool IsDecodedRet(int ret) {
  return ret == pb::E_SUCC || ret == pb::E_Talk_Create_Simultaneous ||
         ret == pb::E_Talk_Enter_AlreadyEnter;
}

bool CompressBody(CompressMethod method, const std::string& data, std::string* out) {
  if (method != pb::Compress_ZLIB) {
    *out = data;
    return true;
  }
  return ZlibCompress(data, out);
}

bool UncompressBody(CompressMethod method, const std::string& data, std::string* out) {
  if (method != pb::Compress_ZLIB) {
    *out = data;
    return true;
  }
  return ZlibUncompress(data, out);
}

// Methods that need the installed key material log when it is missing.
std::shared_ptr<const VoipKeyMaterial> KeysFor(CryptMethod method) {
  std::shared_ptr<const VoipKeyMaterial> keys = GetVoipKeyMaterial();
  if (!keys)
    LOG(ERROR) << "voip key material is not loaded, crypt_method:" << method;
  return keys;
}

// An empty input stays empty under every method: the AES and RSA routines
// refuse zero bytes, and an empty body has nothing to hide.
bool CryptBody(CryptMethod method,
               const std::string& key,
               const std::string& data,
               std::string* out) {
  if (data.empty()) {
    out->clear();
    return true;
  }
  std::shared_ptr<const VoipKeyMaterial> keys;
  switch (method) {
    case pb::Crypt_AES_CONSTKEY:
      if (!(keys = KeysFor(method)))
        return false;
      *out = utility::AESEncrptData(data, keys->const_aes_key);
      return !out->empty();
    case pb::Crypt_AES_SESSIONKEY:
      *out = utility::AESEncrptData(data, key);
      return !out->empty();
    case pb::Crypt_RSA_PUBKEY:
      if (!(keys = KeysFor(method)))
        return false;
      *out = utility::RSAEncryptData(data, keys->rsa_modulus_hex,
                                     keys->rsa_exponent_hex);
      return !out->empty();
    case pb::Crypt_RSA_BASEPUBKEY:
      if (!(keys = KeysFor(method)))
        return false;
      *out = utility::RSAEncryptData(data, keys->base_rsa_modulus_hex,
                                     keys->base_rsa_exponent_hex);
      return !out->empty();
    default:
      *out = data;
      return true;
  }
}

// AES-CBC through the pointer form, whose result code tells a failure from
// a cipher text that holds zero bytes.
bool AesDecipher(const std::string& key, const std::string& data, std::string* out) {
  if (data.size() > UINT32_MAX || key.size() > UINT32_MAX)
    return false;
  unsigned char* plain = nullptr;
  unsigned plain_len = 0;
  if (utility::aes_cbc_decrypt(reinterpret_cast<const unsigned char*>(key.data()),
                               static_cast<unsigned>(key.size()),
                               reinterpret_cast<const unsigned char*>(data.data()),
                               static_cast<unsigned>(data.size()), &plain,
                               &plain_len) != 0) {
    return false;
  }
  out->assign(reinterpret_cast<const char*>(plain), plain_len);
  free(plain);
  return true;
}

bool DecryptBody(CryptMethod method,
                 const std::string& key,
                 const std::string& data,
                 std::string* out) {
  if (data.empty()) {
    out->clear();
    return true;
  }
  switch (method) {
    case pb::Crypt_AES_CONSTKEY: {
      std::shared_ptr<const VoipKeyMaterial> keys = KeysFor(method);
      return keys && AesDecipher(keys->const_aes_key, data, out);
    }
    case pb::Crypt_AES_SESSIONKEY:
      return AesDecipher(key, data, out);
    default:
      *out = data;
      return true;
  }
}

}  // namespace

void SetupHead(CsCmd cmd,
               int seqNo,
               uint32_t uuid,
               const std::string& deviceId,
               int routeId,
               Head& head,
               const std::string& versionName) {
  head.set_uuid(uuid);
  head.set_cmd(cmd);
  head.set_seqno(static_cast<uint32_t>(seqNo));
  head.set_clientver(kClientVer);
  head.set_deviceid(deviceId);
  head.set_installid(kPlaceholderText);
  head.set_localeid(kLocaleId);
  head.set_platform(pb::kLumoraMac);
  head.set_packcookie(kPlaceholderText);
  head.set_ret(0);
  head.set_compressmethod(GetCompressMethod(cmd));
  head.set_cryptmethod(GetCryptMethod(cmd, uuid));
  head.set_uncompressedlen(0);
  head.set_channelid(0);
  head.set_debugcode(0);
  head.set_versionname(versionName);
  head.set_protover(pb::EPV_VOICE_GROUP);
  head.set_routeid(static_cast<uint32_t>(routeId));
  head.set_nettype(kNetType);
  head.set_checkedtimems(0);
  head.set_flags(0);
  head.set_retinfo(std::string());
}

CompressMethod GetCompressMethod(CsCmd cmd) {
  switch (static_cast<int>(cmd)) {
    case pb::Cmd_CSSyncReq:
    case pb::Cmd_SCSyncResp:
    case pb::Cmd_CSClientReportReq:
    case pb::Cmd_SCClientReportResp:
    case pb::Cmd_V_CSHelloReq:
    case pb::Cmd_V_SCHelloResp:
    case pb::Cmd_CSSDKActiveReq:
    case pb::Cmd_SCSDKActiveResp:
    case pb::Cmd_CSDSShareReq:
    case pb::Cmd_SCDSShareResp:
    case pb::Cmd_RKV_CSEnterVoiceRoomReq:
    case pb::Cmd_RKV_SCEnterVoiceRoomResp:
    case pb::Cmd_RKV_CSExitVoiceRoomReq:
    case pb::Cmd_RKV_SCExitVoiceRoomResp:
    case pb::Cmd_RKV_CSVoiceRoomHelloReq:
    case pb::Cmd_RKV_SCVoiceRoomHelloResp:
    case pb::Cmd_RKV_CSRejectEnterVoiceRoomReq:
    case pb::Cmd_RKV_SCRejectEnterVoiceRoomResp:
    case pb::Cmd_RKV_CSVoiceAckReq:
    case pb::Cmd_RKV_SCVoiceAckResp:
    case pb::Cmd_RKV_CSVoiceClientSceneReportReq:
    case pb::Cmd_RKV_SCVoiceClientSceneReportResp:
    case pb::Cmd_RKV_CSVoiceSyncMemberReq:
    case pb::Cmd_RKV_SCVoiceSyncMemberResp:
    case pb::Cmd_RKV_CSVoiceRedirectReq:
    case pb::Cmd_RKV_SCVoiceRedirectResp:
    case pb::Cmd_RKV_CSSubscribeLargeVideoReq:
    case pb::Cmd_RKV_SCSubscribeLargeVideoResp:
      return pb::Compress_ZLIB;
    default:
      // Refresh key and certificate, reconnect, and everything unnamed.
      return pb::Compress_None;
  }
}

CryptMethod GetCryptMethod(CsCmd cmd, uint32_t uuid) {
  switch (static_cast<int>(cmd)) {
    case pb::Cmd_CSClientReportReq:
    case pb::Cmd_SCClientReportResp:
      // Reports may go out before a session key exists.
      return uuid != 0 ? pb::Crypt_AES_SESSIONKEY : pb::Crypt_AES_CONSTKEY;
    case pb::Cmd_CSRefreshKeyReq:
    case pb::Cmd_SCRefreshKeyResp:
    case pb::Cmd_CSSDKActiveReq:
    case pb::Cmd_SCSDKActiveResp:
      return pb::Crypt_RSA_PUBKEY;
    case pb::Cmd_CSRefreshCertReq:
    case pb::Cmd_SCRefreshCertResp:
      return pb::Crypt_RSA_BASEPUBKEY;
    case pb::Cmd_CSSyncReq:
    case pb::Cmd_SCSyncResp:
    case pb::Cmd_CSReconnected:
    case pb::Cmd_SCReconnected:
    case pb::Cmd_V_CSHelloReq:
    case pb::Cmd_V_SCHelloResp:
    case pb::Cmd_CSDSShareReq:
    case pb::Cmd_SCDSShareResp:
    case pb::Cmd_RKV_CSEnterVoiceRoomReq:
    case pb::Cmd_RKV_SCEnterVoiceRoomResp:
    case pb::Cmd_RKV_CSExitVoiceRoomReq:
    case pb::Cmd_RKV_SCExitVoiceRoomResp:
    case pb::Cmd_RKV_CSVoiceRoomHelloReq:
    case pb::Cmd_RKV_SCVoiceRoomHelloResp:
    case pb::Cmd_RKV_CSRejectEnterVoiceRoomReq:
    case pb::Cmd_RKV_SCRejectEnterVoiceRoomResp:
    case pb::Cmd_RKV_CSVoiceAckReq:
    case pb::Cmd_RKV_SCVoiceAckResp:
    case pb::Cmd_RKV_CSVoiceClientSceneReportReq:
    case pb::Cmd_RKV_SCVoiceClientSceneReportResp:
    case pb::Cmd_RKV_CSVoiceSyncMemberReq:
    case pb::Cmd_RKV_SCVoiceSyncMemberResp:
    case pb::Cmd_RKV_CSSubscribeLargeVideoReq:
    case pb::Cmd_RKV_SCSubscribeLargeVideoResp:
      return pb::Crypt_AES_SESSIONKEY;
    default:
      // The redirect (429, 430) travels in the clear, as do unnamed numbers.
      return pb::Crypt_None;
  }
}

std::string Compress(CompressMethod method, const std::string& data) {
  std::string out;
  if (!CompressBody(method, data, &out))
    out.clear();
  return out;
}

std::string Uncompress(CompressMethod method, const std::string& data) {
  std::string out;
  if (!UncompressBody(method, data, &out))
    out.clear();
  return out;
}

std::string Crypt(CryptMethod method, const std::string& key, const std::string& data) {
  std::string out;
  if (!CryptBody(method, key, data, &out))
    out.clear();
  return out;
}

std::string Decrypt(CryptMethod method, const std::string& key, const std::string& data) {
  std::string out;
  if (!DecryptBody(method, key, data, &out))
    out.clear();
  return out;
}

std::string EncodeVoipRequestBody(CsCmd cmd,
                                  int seqNo,
                                  uint32_t uuid,
                                  const std::string& deviceId,
                                  int routeId,
                                  const std::string& key,
                                  const std::string& body,
                                  const std::string& versionName,
                                  const std::string& dockerinfo) {
  pb::Package package;
  Head* head = package.mutable_head();
  SetupHead(cmd, seqNo, uuid, deviceId, routeId, *head, versionName);
  // The length before compression, whether or not the body is compressed.
  head->set_uncompressedlen(static_cast<int32_t>(body.size()));
  head->set_dockerinfo(dockerinfo);

  LOG(WARNING) << "voip command:" << cmd << " route_id:" << routeId;

  std::string coded;
  if (head->compressmethod() == pb::Compress_ZLIB && body.size() <= kCompressThreshold) {
    head->set_compressmethod(pb::Compress_None);
  }
  if (!CompressBody(static_cast<CompressMethod>(head->compressmethod()), body, &coded)) {
    LOG(ERROR) << "EncodeVoipRequestBody compress fail, voip command:" << cmd;
    return std::string();
  }
  std::string enciphered;
  if (!CryptBody(static_cast<CryptMethod>(head->cryptmethod()), key, coded,
                 &enciphered)) {
    LOG(ERROR) << "EncodeVoipRequestBody encrypt fail, voip command:" << cmd
               << " crypt_method:" << head->cryptmethod();
    return std::string();
  }
  package.set_body(std::move(enciphered));

  std::string serialized;
  if (!package.SerializeToString(&serialized)) {
    LOG(ERROR) << "EncodeVoipRequestBody serialize fail, voip command:" << cmd;
    return std::string();
  }
  return serialized;
}

bool DecodeVoipResponseBody(const std::string& data,
                            const std::string& key,
                            std::string& body,
                            int& ret,
                            uint64_t& checkedTimeMs) {
  pb::Package package;
  if (!package.ParseFromString(data)) {
    LOG(WARNING) << "DecodeVoipResponseBody parse fail";
    return false;
  }
  const Head& head = package.head();
  ret = head.ret();
  checkedTimeMs = head.checkedtimems();
  LOG(WARNING) << "voip command:" << head.cmd() << " ret:" << ret
               << " compress_method:" << head.compressmethod()
               << " crypt_method:" << head.cryptmethod();
  if (!IsDecodedRet(ret))
    return false;

  std::string deciphered;
  if (!DecryptBody(static_cast<CryptMethod>(head.cryptmethod()), key,
                   package.body(), &deciphered)) {
    LOG(ERROR) << "Decrypt error body:" << Base64IfNotAscii(package.body());
    return false;
  }
  std::string plain;
  if (!UncompressBody(static_cast<CompressMethod>(head.compressmethod()),
                      deciphered, &plain)) {
    LOG(ERROR) << "Uncompress error body:" << Base64IfNotAscii(deciphered);
    return false;
  }
  body.swap(plain);
  return true;
}

}  // namespace voip_protocol
}  // namespace lumora
