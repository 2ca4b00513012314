#include "login/auth/qdx_body_parser.h"

#include <openssl/crypto.h>

#include <climits>
#include <cstdlib>

#include "base/logging.h"
#include "login/auth/aes_envelope.h"
#include "login/auth/qdxcgi.pb.h"

namespace {

constexpr uint64_t kPrefixSize = 5;  // marker and head length
// Reported when a key is present but too short for the envelope's 16 bytes.
constexpr int kKeyTooShort = -1;

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The envelope of |data| under |key|; an AesEnvelope result code.
int Encipher(const std::string& key, const std::string& data, std::string* out) {
  if (key.size() < AesEnvelope::kKeySize) {
    return kKeyTooShort;
  }
  if (data.size() > UINT32_MAX) {
    return AesEnvelope::kBadInput;
  }
  unsigned char* buffer = nullptr;
  uint32_t length = 0;
  const int rc =
      AesEnvelope::Encrypt(U(key), U(data), static_cast<uint32_t>(data.size()),
                           &buffer, &length, AesEnvelope::kOptionsAll);
  if (rc == AesEnvelope::kOk) {
    out->assign(reinterpret_cast<const char*>(buffer), length);
  }
  free(buffer);
  return rc;
}

// Opens the envelope of |size| bytes at |data|.
int Decipher(const std::string& key,
             const char* data,
             uint64_t size,
             std::string* out) {
  if (key.size() < AesEnvelope::kKeySize) {
    return kKeyTooShort;
  }
  if (size > UINT32_MAX) {
    return AesEnvelope::kBadInput;
  }
  unsigned char* buffer = nullptr;
  uint32_t length = 0;
  const int rc = AesEnvelope::Decrypt(
      U(key), reinterpret_cast<const unsigned char*>(data),
      static_cast<uint32_t>(size), &buffer, &length, AesEnvelope::kOptionsAll);
  if (rc == AesEnvelope::kOk) {
    out->assign(reinterpret_cast<const char*>(buffer), length);
  }
  free(buffer);
  return rc;
}

void AppendBigEndian32(uint32_t value, std::string* out) {
  out->push_back(static_cast<char>(value >> 24));
  out->push_back(static_cast<char>(value >> 16));
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}

uint32_t ReadBigEndian32(const std::string& s, size_t offset) {
  const unsigned char* p = U(s) + offset;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
         (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool IsMarker(char c) {
  const uint8_t byte = static_cast<uint8_t>(c);
  return byte == kQdxMarkerEnciphered || byte == kQdxMarkerPlain;
}

}  // namespace

CLSQdxBodyParser::CLSQdxBodyParser(const std::string& hkey, const std::string& k2)
    : m_sHKey(hkey), m_sK2(k2) {}

CLSQdxBodyParser::~CLSQdxBodyParser() {
  OPENSSL_cleanse(&m_sHKey[0], m_sHKey.size());
  OPENSSL_cleanse(&m_sK2[0], m_sK2.size());
}

int CLSQdxBodyParser::Serialize(std::string* head_out,
                                std::string* packet_out,
                                qdxcgi::QdxReqHead* head,
                                const std::string& body) {
  head_out->clear();
  packet_out->clear();
  // The "HeadHex" copy keeps the caller's bodylen.
  const qdxcgi::QdxReqHead http_head = *head;

  std::string body_section;
  if (!m_sK2.empty()) {
    const int rc = Encipher(m_sK2, body, &body_section);
    if (rc != AesEnvelope::kOk) {
      LOG(ERROR) << "CLSQdxBodyParser::Serialize Encrypt body by m_sk2 fail " << rc;
      return kQdxEncryptFailed;
    }
  } else {
    body_section = body;
  }
  if (body_section.size() > UINT32_MAX) {
    LOG(ERROR) << "CLSQdxBodyParser::Serialize QdxReqHead fail, body of "
               << body_section.size() << " bytes";
    return kQdxSerializeHeadFailed;
  }
  head->set_bodylen(static_cast<uint32_t>(body_section.size()));

  if (!http_head.SerializeToString(head_out)) {
    LOG(ERROR) << "CLSQdxBodyParser::Serialize QdxReqHead httpHead fail";
    head_out->clear();
    return kQdxSerializeHeadFailed;
  }
  std::string head_section;
  if (!head->SerializeToString(&head_section)) {
    LOG(ERROR) << "CLSQdxBodyParser::Serialize QdxReqHead fail";
    head_out->clear();
    return kQdxSerializeHeadFailed;
  }

  uint8_t first_marker = kQdxMarkerPlain;
  if (!m_sHKey.empty()) {
    std::string sealed;
    int rc = Encipher(m_sHKey, *head_out, &sealed);
    if (rc != AesEnvelope::kOk) {
      LOG(ERROR) << "CLSQdxBodyParser::Serialize Encrypt httpHead by m_sHKey fail " << rc;
      head_out->clear();
      return kQdxEncryptFailed;
    }
    head_out->swap(sealed);
    rc = Encipher(m_sHKey, head_section, &sealed);
    if (rc != AesEnvelope::kOk) {
      LOG(ERROR) << "CLSQdxBodyParser::Serialize Encrypt head by m_sHKey fail " << rc;
      head_out->clear();
      return kQdxEncryptFailed;
    }
    head_section.swap(sealed);
    first_marker = kQdxMarkerEnciphered;
  }

  // The closing marker follows the body key alone: with a head key but no
  // body key the body travels in the clear behind a plain marker, so the
  // reader never takes a plain body for an envelope.
  const uint8_t last_marker = m_sK2.empty() ? kQdxMarkerPlain : kQdxMarkerEnciphered;
  packet_out->reserve(kPrefixSize + head_section.size() + body_section.size() + 1);
  packet_out->push_back(static_cast<char>(first_marker));
  AppendBigEndian32(static_cast<uint32_t>(head_section.size()), packet_out);
  packet_out->append(head_section);
  packet_out->append(body_section);
  packet_out->push_back(static_cast<char>(last_marker));
  return kQdxParseOk;
}

int CLSQdxBodyParser::Parser(const std::string& packet,
                             qdxcgi::QdxRspHead* head_out,
                             std::string* body_out) {
  if (packet.empty() || !IsMarker(packet.front()) || !IsMarker(packet.back())) {
    LOG(ERROR) << "CLSQdxBodyParser::Parser fail, bad marker in a packet of "
               << packet.size() << " bytes";
    return kQdxBadFrame;
  }
  const bool head_enciphered =
      static_cast<uint8_t>(packet.front()) == kQdxMarkerEnciphered;
  if (head_enciphered && m_sHKey.empty()) {
    LOG(ERROR) << "CLSQdxBodyParser::Parser fail, enciphered head without a head key";
    return kQdxNoHeadKey;
  }

  const uint64_t size = packet.size();
  if (size < kPrefixSize) {
    LOG(ERROR) << "CLSQdxBodyParser::Parser fail, dirty data";
    return kQdxDirtyData;
  }
  const uint64_t head_len = ReadBigEndian32(packet, 1);
  if (kPrefixSize + head_len > size || head_len > INT_MAX) {
    LOG(ERROR) << "CLSQdxBodyParser::Parser fail, dirty data";
    return kQdxDirtyData;
  }

  const char* head_bytes = packet.data() + kPrefixSize;
  if (head_enciphered) {
    std::string plain;
    const int rc = Decipher(m_sHKey, head_bytes, head_len, &plain);
    if (rc != AesEnvelope::kOk) {
      LOG(ERROR) << "CLSQdxBodyParser::Parser Decrypt head by m_sHKey fail " << rc;
      return kQdxDecryptFailed;
    }
    if (!head_out->ParseFromString(plain)) {
      LOG(ERROR) << "CLSQdxBodyParser::Parser head ParseFromArray fail";
      return kQdxDirtyData;
    }
  } else if (!head_out->ParseFromArray(head_bytes, static_cast<int>(head_len))) {
    LOG(ERROR) << "CLSQdxBodyParser::Parser head ParseFromArray fail";
    return kQdxDirtyData;
  }

  const uint64_t body_len = head_out->bodylen();
  const uint64_t body_offset = kPrefixSize + head_len;
  if (body_offset + body_len > size) {
    LOG(ERROR) << "CLSQdxBodyParser::Parser fail, bodylen " << body_len
               << " beyond a packet of " << size << " bytes";
    return kQdxBadFrame;
  }
  const char* body_bytes = packet.data() + body_offset;
  if (!m_sK2.empty()) {
    std::string plain;
    const int rc = Decipher(m_sK2, body_bytes, body_len, &plain);
    if (rc != AesEnvelope::kOk) {
      LOG(ERROR) << "CLSQdxBodyParser::Parser Decrypt head by m_sK2 fail " << rc;
      return kQdxDecryptFailed;
    }
    body_out->swap(plain);
  } else {
    body_out->assign(body_bytes, body_len);
  }
  return kQdxParseOk;
}
