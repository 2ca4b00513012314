// The packets of the GAP long connection. Every packet but the two
// session-start frames carries a 14-byte session head (version, head
// length, command, seq, body length, body checksum, random) and a
// command-specific body; all integers are big-endian.
//
//   HeartBeatReq ping;
//   HIBuffer plain;
//   ping.Serialize(&plain);            // 14 bytes, empty body
//
//   NotifyReq notify;
//   if (notify.Deserialize(plain) == 0)
//     for (const NotifyItem* item : notify.items()) ...
//
// A reader is given the whole deciphered packet, head included, and
// returns 0 or -1: -1 on a body checksum mismatch and whenever a length or
// item count runs past the bytes received (nothing is read beyond them).
// Enciphering and the class chosen by command are in gap_serialization.h.
//
// The seq and random fields come from a process-wide generator seeded once;
// nothing relies on them being unique except the seq of a CGI request,
// which its sender sets.
//
// MakeBigCdnPacketHead builds the 20-byte frame head of a big-CDN chunk
// upload for the file-transfer service.
//
// Threading: none; a packet belongs to one thread at a time.

#ifndef PROTOCOL_GAP_GAP_PACKET_H_
#define PROTOCOL_GAP_GAP_PACKET_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HIBuffer;

namespace gap_packet {
class BodyReader;
}  // namespace gap_packet

class GAPPacket {
 public:
  static constexpr uint8_t kVersion = 1;
  static constexpr int16_t kStartSessionCmd = static_cast<int16_t>(0x8000);

  GAPPacket();
  GAPPacket(const GAPPacket&) = delete;
  GAPPacket& operator=(const GAPPacket&) = delete;
  virtual ~GAPPacket();

  // Appends the whole packet.
  virtual void Serialize(HIBuffer* buffer) const = 0;
  // Parses the whole packet from the buffer's start: 0, or -1.
  virtual int Deserialize(const HIBuffer& buffer) = 0;
  // 0x8000 reads as -32768.
  virtual int16_t GetCmd() const = 0;

  uint8_t GetVersion() const { return version_; }
  uint16_t GetSeq() const { return seq_; }
  void SetSeq(uint16_t seq) { seq_ = seq; }

 protected:
  uint8_t version_ = kVersion;
  uint16_t seq_;
};

class GAPSessionPacket : public GAPPacket {
 public:
  static constexpr int kHeadLength = 14;

  GAPSessionPacket();
  ~GAPSessionPacket() override;

  void Serialize(HIBuffer* buffer) const override;
  int Deserialize(const HIBuffer& buffer) override;
  int16_t GetCmd() const override;

  // Appends the body.
  virtual void SerializeBody(HIBuffer* buffer) const;
  // Reads the body from |body|, which holds exactly the declared body
  // bytes: 0, or -1 when a field runs past them.
  virtual int DeserializeBody(gap_packet::BodyReader* body);

  uint16_t GetRandom() const { return random_; }

 protected:
  // Written by Serialize; read from received packets.
  mutable uint16_t random_ = 0;
};

class ConnectRsp : public GAPSessionPacket {
 public:
  int16_t GetCmd() const override;
  int DeserializeBody(gap_packet::BodyReader* body) override;

  uint32_t GetResult() const { return result_; }
  uint64_t GetHubToken() const { return hub_token_; }
  uint32_t GetHubTokenTime() const { return hub_token_time_; }

 private:
  uint32_t result_ = 0;
  uint64_t hub_token_ = 0;
  uint32_t hub_token_time_ = 0;
};

class ConnectBizRsp final : public ConnectRsp {
 public:
  int16_t GetCmd() const override;
};

class HeartBeatReq final : public GAPSessionPacket {
 public:
  int16_t GetCmd() const override;
};

class HeartBeatRsp final : public GAPSessionPacket {
 public:
  int16_t GetCmd() const override;
};

struct NotifyItem {
  uint64_t id = 0;
  uint32_t seq = 0;
  uint8_t flag = 0;
  std::string data;
  uint32_t data_length = 0;
  // Seconds since the epoch, taken while reading.
  uint32_t receive_time = 0;
};

class NotifyReq final : public GAPSessionPacket {
 public:
  static constexpr int kItemHeadLength = 17;

  NotifyReq();
  ~NotifyReq() override;

  int16_t GetCmd() const override;
  int DeserializeBody(gap_packet::BodyReader* body) override;

  // Ascending item seq after reading.
  const std::vector<std::unique_ptr<NotifyItem>>& items() const { return items_; }

 private:
  std::vector<std::unique_ptr<NotifyItem>> items_;
};

class NotifyRsp final : public GAPSessionPacket {
 public:
  NotifyRsp() = default;
  explicit NotifyRsp(uint32_t notify_seq) : notify_seq_(notify_seq) {}

  int16_t GetCmd() const override;
  void SerializeBody(HIBuffer* buffer) const override;

  uint32_t GetNotifySeq() const { return notify_seq_; }

 private:
  uint32_t notify_seq_ = 0;
};

struct TransferItem {
  uint64_t id = 0;
  std::string data;
  uint32_t data_length = 0;
};

class TransferReq : public GAPSessionPacket {
 public:
  static constexpr int kItemHeadLength = 14;

  TransferReq();
  ~TransferReq() override;

  int16_t GetCmd() const override;
  void SerializeBody(HIBuffer* buffer) const override;
  int DeserializeBody(gap_packet::BodyReader* body) override;

  // Wire order.
  const std::vector<std::unique_ptr<TransferItem>>& items() const { return items_; }
  void AddItem(uint64_t id, const std::string& data);

 private:
  std::vector<std::unique_ptr<TransferItem>> items_;
};

class Transfer2Req final : public TransferReq {
 public:
  int16_t GetCmd() const override;
};

class TransferRsp : public GAPSessionPacket {
 public:
  int16_t GetCmd() const override;
};

class Transfer2Rsp final : public TransferRsp {
 public:
  int16_t GetCmd() const override;
};

class ConnectBizReq final : public GAPSessionPacket {
 public:
  ConnectBizReq() = default;
  ConnectBizReq(uint64_t hub_token,
                uint32_t hub_token_time,
                uint32_t notify_seq,
                uint16_t first_parameter,
                uint16_t second_parameter);

  int16_t GetCmd() const override;
  void SerializeBody(HIBuffer* buffer) const override;

  uint64_t GetHubToken() const { return hub_token_; }
  uint32_t GetHubTokenTime() const { return hub_token_time_; }
  uint32_t GetNotifySeq() const { return notify_seq_; }
  uint16_t GetFirstParameter() const { return first_parameter_; }
  uint16_t GetSecondParameter() const { return second_parameter_; }

 private:
  uint64_t hub_token_ = 0;
  uint32_t hub_token_time_ = 0;
  uint32_t notify_seq_ = 0;
  uint16_t first_parameter_ = 0;
  uint16_t second_parameter_ = 0;
};

class TypingReq final : public GAPSessionPacket {
 public:
  int16_t GetCmd() const override;
  void SerializeBody(HIBuffer* buffer) const override;
  int DeserializeBody(gap_packet::BodyReader* body) override;

  uint64_t first_id = 0;
  uint64_t second_id = 0;
  uint32_t typing_type = 0;
  uint32_t typing_state = 0;
  // On the wire only when the third id is not 0.
  uint64_t third_id = 0;
  uint64_t fourth_id = 0;
};

class ServiceNoticeReq final : public GAPSessionPacket {
 public:
  int16_t GetCmd() const override;
  void SerializeBody(HIBuffer* buffer) const override;
  int DeserializeBody(gap_packet::BodyReader* body) override;

  uint32_t GetNoticeType() const { return notice_type_; }
  uint32_t GetDelayMs() const { return delay_ms_; }
  void Set(uint32_t notice_type, uint32_t delay_ms) {
    notice_type_ = notice_type;
    delay_ms_ = delay_ms;
  }

 private:
  uint32_t notice_type_ = 0;
  uint32_t delay_ms_ = 0;
};

// The 52-byte session start; enciphered with the servers' RSA key. Never
// read.
class StartSessionReq final : public GAPPacket {
 public:
  static constexpr int kFrameLength = 52;
  static constexpr int kKeyLength = 32;

  StartSessionReq();
  // |session_key| holds kKeyLength bytes.
  StartSessionReq(const std::string& session_key, uint64_t client_time_ms);
  ~StartSessionReq() override;

  void Serialize(HIBuffer* buffer) const override;
  int Deserialize(const HIBuffer& buffer) override;
  int16_t GetCmd() const override;

 private:
  std::string session_key_;
  uint64_t client_time_ms_ = 0;
};

// The 56-byte answer carrying the key the server chose. Never written.
class StartSessionRsp final : public GAPPacket {
 public:
  static constexpr int kFrameLength = 56;

  StartSessionRsp();
  ~StartSessionRsp() override;

  void Serialize(HIBuffer* buffer) const override;
  // -1 when the frame is short or the key checksum does not match.
  int Deserialize(const HIBuffer& buffer) override;
  int16_t GetCmd() const override;

  const std::string& GetSessionKey() const { return session_key_; }
  // Seconds × 1000 + milliseconds.
  uint64_t GetServerTimeMs() const { return server_time_ms_; }

 private:
  std::string session_key_;
  uint64_t server_time_ms_ = 0;
};

// 0xBD, the total length (both parts and this head), both lengths, then
// seven bytes of 1.
std::string MakeBigCdnPacketHead(uint32_t first_length, uint32_t second_length);

namespace gap_packet {

// Bounds-checked big-endian reads over a byte range. Each Read fails, and
// reads nothing, when the field would run past the end.
class BodyReader final {
 public:
  BodyReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}

  bool ReadU8(uint8_t* out);
  bool ReadU16(uint16_t* out);
  bool ReadU32(uint32_t* out);
  bool ReadU64(uint64_t* out);
  bool ReadBytes(size_t n, std::string* out);
  bool Skip(size_t n);

  size_t remaining() const { return length_ - position_; }
  size_t length() const { return length_; }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t position_ = 0;
};

void AppendU8(HIBuffer* buffer, uint8_t value);
void AppendU16(HIBuffer* buffer, uint16_t value);
void AppendU32(HIBuffer* buffer, uint32_t value);
void AppendU64(HIBuffer* buffer, uint64_t value);

// A value from the packets' generator (seeded once per process).
uint16_t NextRandom16();

}  // namespace gap_packet

#endif  // PROTOCOL_GAP_GAP_PACKET_H_
