// GAPSerialization turns GAP packets (gap_packet.h) into cipher bytes and
// cipher bytes back into packets of the right class. The session-start
// request is enciphered with the servers' RSA public key (PKCS#1 v1.5, one
// 128-byte block under a 1024-bit key); every other packet, both ways,
// with AES-128-CBC (PKCS#7) under the 32-byte session key: bytes 0..15 the
// key, 16..31 the IV.
//
//   GAPSerialization serialization;
//   serialization.SetPublicKey(settings.rsa_public_key_pem);
//   serialization.SetSessionKey(client_key32);
//   std::string cipher;
//   if (serialization.Serialize(StartSessionReq(client_key32, now_ms), &cipher) == 0)
//     Send(FrameOf(cipher));           // 4-byte big-endian length first
//
//   std::unique_ptr<GAPPacket> packet;
//   if (serialization.Deserialize(body.data(), body.size(), &packet) == 0)
//     Handle(packet.get());
//
// One per GAP TCP connection; its thread (client thread 7) only.

#ifndef PROTOCOL_GAP_GAP_SERIALIZATION_H_
#define PROTOCOL_GAP_GAP_SERIALIZATION_H_

#include <cstddef>
#include <memory>
#include <string>

#include "protocol/gap/gap_packet.h"

class GAPSerialization final {
 public:
  static constexpr size_t kSessionKeyLength = 32;

  GAPSerialization();
  GAPSerialization(const GAPSerialization&) = delete;
  GAPSerialization& operator=(const GAPSerialization&) = delete;
  // Wipes the session key.
  ~GAPSerialization();

  // |key32|: 32 bytes; anything else leaves no key.
  void SetSessionKey(const std::string& key32);
  bool HasSessionKey() const { return !aes_key_.empty(); }
  // SubjectPublicKeyInfo PEM.
  void SetPublicKey(const std::string& pem) { public_key_pem_ = pem; }

  // Appends the enciphered packet to |out|: 0, or the cipher routine's
  // code (-1 unreadable RSA key, -2 a failed RSA chunk or no session key,
  // -4 AES key setup, -7 IV equal to the key).
  int Serialize(const GAPPacket& packet, std::string* out) const;

  // Deciphers and parses |length| bytes. 0 with the packet in |*out|; else
  // the deciphering code (-3 short input, -6 bad padding, -2 no session
  // key or an unknown command, -4 key setup) or the packet's -1. A packet
  // that failed to parse is handed out as well, for the caller to drop.
  int Deserialize(const char* bytes, size_t length, std::unique_ptr<GAPPacket>* out) const;

  // The class for a command read at offset 3 of a plain packet; null for a
  // command the client never reads.
  static std::unique_ptr<GAPPacket> CreatePacketForCmd(uint16_t command);

 private:
  std::string aes_key_;
  std::string aes_iv_;
  std::string public_key_pem_;
};

// The 4-byte big-endian length of |cipher|, then |cipher|.
std::string MakeGapFrame(const std::string& cipher);

#endif  // PROTOCOL_GAP_GAP_SERIALIZATION_H_
