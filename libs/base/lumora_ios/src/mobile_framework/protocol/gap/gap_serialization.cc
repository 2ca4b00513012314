/*
 * Packets pass through here on their way to and from the wire: a packet writes itself into a plain
 * buffer, which is then enciphered, and received bytes are deciphered and handed to a packet
 * object chosen by the command inside them. Both directions share the key and IV stored by
 * SetSessionKey, so that call must come before anything but a session start, which needs the
 * public key instead. MakeGapFrame is a separate last step that puts the length in front of
 * finished cipher bytes.
 */
#include "protocol/gap/gap_serialization.h"

#include <openssl/crypto.h>

#include <cstdlib>

#include "base/logging.h"
#include "common/buffer/hi_buffer.h"
#include "login/auth/aes_envelope.h"
#include "protocol/gap/rsa_helper.h"

namespace {

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

void Wipe(std::string* s) {
  // clear() alone would leave the old bytes in memory, so they are overwritten first, through a
  // call the compiler does not optimise away.
  if (!s->empty())
    OPENSSL_cleanse(&(*s)[0], s->size());
  s->clear();
}

// Frees a buffer of the CBC routines after wiping it.
struct CbcOutput {
  unsigned char* data = nullptr;
  uint32_t length = 0;
  // Runs on every return path of the callers, so an early return after a cipher error neither
  // leaks the buffer nor leaves plain text behind.
  ~CbcOutput() {
    if (data) {
      OPENSSL_cleanse(data, length);
      free(data);
    }
  }
};

}  // namespace

GAPSerialization::GAPSerialization() = default;

GAPSerialization::~GAPSerialization() {
  Wipe(&aes_key_);
  Wipe(&aes_iv_);
}

void GAPSerialization::SetSessionKey(const std::string& key32) {
  // The old key goes before the length check, so a key of the wrong length also ends the use of
  // the previous one.
  Wipe(&aes_key_);
  Wipe(&aes_iv_);
  if (key32.size() != kSessionKeyLength) {
    LOG(ERROR) << "GAPSerialization: session key of " << key32.size() << " bytes ignored";
    return;
  }
  aes_key_.assign(key32, 0, 16);
  aes_iv_.assign(key32, 16, 16);
}

int GAPSerialization::Serialize(const GAPPacket& packet, std::string* out) const {
  HIBuffer plain;
  packet.Serialize(&plain);
  const int plain_length = plain.GetLength();
  // The session start carries the client's key itself, so it cannot depend on a session key and is
  // handled before the HasSessionKey check.
  if (packet.GetCmd() == GAPPacket::kStartSessionCmd) {
    const int rc = RsaPublicEncrypt(public_key_pem_.c_str(), plain.GetData(),
                                    static_cast<size_t>(plain_length), out);
    OPENSSL_cleanse(plain.GetData(), static_cast<size_t>(plain_length));
    return rc;
  }
  if (!HasSessionKey())
    return AesEnvelope::kNullArgument;
  CbcOutput cipher;
  const int rc = AesEnvelope::CbcEncrypt(U(aes_iv_), U(aes_key_), plain.GetData(),
                                         static_cast<uint32_t>(plain_length), &cipher.data,
                                         &cipher.length);
  if (rc != AesEnvelope::kOk)
    return rc;
  out->append(reinterpret_cast<const char*>(cipher.data), cipher.length);
  return 0;
}

std::unique_ptr<GAPPacket> GAPSerialization::CreatePacketForCmd(uint16_t command) {
  switch (command) {
    case 2:
      return std::unique_ptr<GAPPacket>(new ConnectRsp());
    case 3:
      return std::unique_ptr<GAPPacket>(new HeartBeatReq());
    case 4:
      return std::unique_ptr<GAPPacket>(new HeartBeatRsp());
    case 5:
      return std::unique_ptr<GAPPacket>(new NotifyReq());
    case 7:
      return std::unique_ptr<GAPPacket>(new TransferReq());
    case 8:
      return std::unique_ptr<GAPPacket>(new TransferRsp());
    case 10:
      return std::unique_ptr<GAPPacket>(new ConnectBizRsp());
    case 11:
      return std::unique_ptr<GAPPacket>(new Transfer2Req());
    case 12:
      return std::unique_ptr<GAPPacket>(new Transfer2Rsp());
    case 13:
      return std::unique_ptr<GAPPacket>(new TypingReq());
    case 15:
      return std::unique_ptr<GAPPacket>(new ServiceNoticeReq());
    case 0x8000:
      return std::unique_ptr<GAPPacket>(new StartSessionRsp());
    default:
      return nullptr;
  }
}

int GAPSerialization::Deserialize(const char* bytes,
                                  size_t length,
                                  std::unique_ptr<GAPPacket>* out) const {
  out->reset();
  if (!HasSessionKey())
    return AesEnvelope::kNullArgument;
  // The cipher routine takes a 32-bit length; a larger value would be cut by the cast below.
  if (length > 0xFFFFFFFFu)
    return AesEnvelope::kBadInput;
  CbcOutput plain;
  const int rc = AesEnvelope::CbcDecrypt(U(aes_key_), U(aes_iv_),
                                         reinterpret_cast<const unsigned char*>(bytes),
                                         static_cast<uint32_t>(length), &plain.data, &plain.length);
  if (rc != AesEnvelope::kOk)
    return rc;
  int16_t command = 0;
  // Stays -2 when the plain text is too short to hold a command or the command has no class.
  int result = -2;
  if (plain.length >= 5) {
    // High byte first: 80 00 gives 0x8000, which selects StartSessionRsp. The signed copy for the
    // log reads -32768.
    const uint16_t raw = static_cast<uint16_t>((plain.data[3] << 8) | plain.data[4]);
    command = static_cast<int16_t>(raw);
    *out = CreatePacketForCmd(raw);
  }
  if (*out) {
    HIBuffer buffer;
    buffer.Append(plain.data, static_cast<int>(plain.length));
    result = (*out)->Deserialize(buffer);
    OPENSSL_cleanse(buffer.GetData(), static_cast<size_t>(buffer.GetLength()));
  }
  if (result != 0)
    LOG(ERROR) << "Serialization read deserialize cmd " << command << " ret " << result;
  return result;
}

std::string MakeGapFrame(const std::string& cipher) {
  const uint32_t length = static_cast<uint32_t>(cipher.size());
  std::string frame;
  frame.reserve(4 + cipher.size());
  // Shifts of 24, 16, 8 and 0 put out the highest byte first.
  for (int shift = 24; shift >= 0; shift -= 8)
    frame.push_back(static_cast<char>((length >> shift) & 0xff));
  frame.append(cipher);
  return frame;
}
