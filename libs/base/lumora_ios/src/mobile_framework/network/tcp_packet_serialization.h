// Cutting a TCP byte stream into packets. The connection makes a fresh
// serialization object for every parse attempt and offers it the bytes
// received so far:
//
//   scoped_refptr<TcpPacketSerialization> packet = CreatePacketSerialization();
//   size_t consumed = packet->Parse(receive_buffer_);
//   if (consumed > 0) {                     // one whole packet
//     receive_buffer_.erase(0, consumed);
//     OnReceive(0, packet);
//   } else if (packet->IsBroken()) {        // can never become a packet
//     HandleError(...);                     // reset the link
//   } else {                                // wait for more bytes
//     OnReceiveProgress(packet->GetDeclaredLength(), packet->GetReceivedLength());
//   }
//
// The TCP connection publishes these under its own name:
//   using PacketSerialization = TcpPacketSerialization;
//   template <typename T>
//   using LengthPrefixPacketSerialization = network::LengthPrefixPacketSerialization<T>;
//
// LengthPrefixPacketSerialization frames a packet with a 4-byte big-endian
// body length (the 4 bytes not counted) followed by the body. A frame that
// announces more than kMaxFrameBodySize bytes (a length with its top bit set
// included) is broken: waiting for it would grow the receive buffer without
// limit, so the connection resets the link instead.
//
// Threading: not thread-safe; the connection's thread only.

#ifndef NETWORK_TCP_PACKET_SERIALIZATION_H_
#define NETWORK_TCP_PACKET_SERIALIZATION_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/logging.h"
#include "base/memory/ref_counted.h"

namespace network {

class TcpPacketSerialization : public base::RefCounted<TcpPacketSerialization> {
 public:
  TcpPacketSerialization() = default;
  TcpPacketSerialization(const TcpPacketSerialization&) = delete;
  TcpPacketSerialization& operator=(const TcpPacketSerialization&) = delete;

  // Examines the start of |buffer|: the size of the first whole packet,
  // frame included, or 0 while the bytes do not hold one yet.
  virtual size_t Parse(const std::string& buffer) = 0;
  // Body bytes seen so far (the whole body after a successful parse).
  virtual size_t GetReceivedLength() = 0;
  // Body length the frame announces.
  virtual size_t GetDeclaredLength() = 0;
  // Sequence number of the packet; 0 when the framing carries none.
  virtual uint64_t GetSequence() { return 0; }
  // Whether the packet answers the task with sequence number |seq|.
  virtual bool MatchesSequence(uint64_t seq) { return seq == GetSequence(); }
  // Declared length not 0 and equal to the received length.
  virtual bool IsComplete() {
    return GetDeclaredLength() != 0 && GetDeclaredLength() == GetReceivedLength();
  }
  virtual const std::string& GetBody() = 0;
  // True after a Parse() that found bytes which can never form a packet;
  // the connection must then drop the stream.
  virtual bool IsBroken() { return false; }

 protected:
  friend class base::RefCounted<TcpPacketSerialization>;
  virtual ~TcpPacketSerialization() = default;
};

// Largest body a length-prefixed frame may announce: 16 MiB.
constexpr uint32_t kMaxFrameBodySize = 16u * 1024 * 1024;

template <typename LengthType>
class LengthPrefixPacketSerialization : public TcpPacketSerialization {
 public:
  static_assert(sizeof(LengthType) == 4, "the prefix is 4 bytes");
  static constexpr size_t kPrefixSize = 4;

  LengthPrefixPacketSerialization() = default;

  size_t Parse(const std::string& buffer) override {
    const size_t n = buffer.size();
    if (n < kPrefixSize)
      return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    const uint32_t length = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                            (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
    declared_length_ = static_cast<LengthType>(length);
    if (length > kMaxFrameBodySize) {
      broken_ = true;
      LOG(ERROR) << "frame of " << length << " bytes exceeds the limit of "
                 << kMaxFrameBodySize << " bytes, dropping the stream";
      return 0;
    }
    if (n < length + kPrefixSize) {
      received_length_ = n - kPrefixSize;
      return 0;
    }
    received_length_ = length;
    body_.assign(buffer, kPrefixSize, length);
    return length + kPrefixSize;
  }

  size_t GetReceivedLength() override { return static_cast<size_t>(received_length_); }
  size_t GetDeclaredLength() override {
    return static_cast<uint32_t>(declared_length_);
  }
  const std::string& GetBody() override { return body_; }
  bool IsBroken() override { return broken_; }

 protected:
  ~LengthPrefixPacketSerialization() override = default;

  LengthType declared_length_ = 0;
  uint64_t received_length_ = 0;
  std::string body_;
  bool broken_ = false;
};

}  // namespace network

#endif  // NETWORK_TCP_PACKET_SERIALIZATION_H_
