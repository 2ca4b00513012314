/*
 * Turns packet objects into big-endian bytes and back, and builds one separate upload frame head.
 * Session packets share one Serialize and one Deserialize for the 14-byte head; these call the
 * subclass's body method for the rest and GetCmd for the command. Writing leaves body length and
 * checksum as zeros and fills them in once the body is there; reading verifies both before a body
 * method runs. The session-start frames lay out their own fields instead. Parsing goes through
 * BodyReader, whose failed reads end the || chains at once. Packets share just the locked
 * generator behind seq and random.
 */
#include "protocol/gap/gap_packet.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <random>

#include "base/logging.h"
#include "base/rand_util.h"
#include "common/buffer/hi_buffer.h"

namespace gap_packet {

// The read methods move position_ only after the remaining() check succeeds, so it never passes
// length_ and the unsigned subtraction in remaining() cannot wrap. A failed read leaves *out
// untouched.
bool BodyReader::ReadU8(uint8_t* out) {
  if (remaining() < 1)
    return false;
  *out = data_[position_++];
  return true;
}

bool BodyReader::ReadU16(uint16_t* out) {
  if (remaining() < 2)
    return false;
  *out = static_cast<uint16_t>((data_[position_] << 8) | data_[position_ + 1]);
  position_ += 2;
  return true;
}

bool BodyReader::ReadU32(uint32_t* out) {
  if (remaining() < 4)
    return false;
  uint32_t value = 0;
  // Most significant byte first: 00 00 13 88 leaves value at 0x13 after three rounds, then 0x13 <<
  // 8 | 0x88 = 0x1388 = 5000.
  for (int i = 0; i < 4; ++i)
    value = (value << 8) | data_[position_ + i];
  position_ += 4;
  *out = value;
  return true;
}

bool BodyReader::ReadU64(uint64_t* out) {
  if (remaining() < 8)
    return false;
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value = (value << 8) | data_[position_ + i];
  position_ += 8;
  *out = value;
  return true;
}

bool BodyReader::ReadBytes(size_t n, std::string* out) {
  // Compares n with what is left instead of adding it to position_, so a wire length such as
  // 0xffffffff is refused before assign copies anything.
  if (remaining() < n)
    return false;
  out->assign(reinterpret_cast<const char*>(data_ + position_), n);
  position_ += n;
  return true;
}

bool BodyReader::Skip(size_t n) {
  if (remaining() < n)
    return false;
  position_ += n;
  return true;
}

void AppendU8(HIBuffer* buffer, uint8_t value) {
  buffer->Append(&value, 1);
}

void AppendU16(HIBuffer* buffer, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  buffer->Append(bytes, 2);
}

void AppendU32(HIBuffer* buffer, uint32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  buffer->Append(bytes, 4);
}

void AppendU64(HIBuffer* buffer, uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
  buffer->Append(bytes, 8);
}

uint16_t NextRandom16() {
  // One generator for the process, seeded from the system once: packets
  // made in the same second still differ, and nobody else's rand() state
  // is touched.
  static std::mutex* lock = new std::mutex();
  static std::mt19937* generator = new std::mt19937(static_cast<uint32_t>(base::RandUint64()));
  // Drawing a number changes the generator's state, so packets built on different threads take
  // turns here.
  std::lock_guard<std::mutex> hold(*lock);
  return static_cast<uint16_t>((*generator)());
}

}  // namespace gap_packet

using gap_packet::AppendU16;
using gap_packet::AppendU32;
using gap_packet::AppendU64;
using gap_packet::AppendU8;
using gap_packet::BodyReader;

namespace {

// Commands of the session packets.
enum GapCmd : int16_t {
  // These numbers go out at offset 3 of the head. Where request and answer are both listed, the
  // answer is the request plus one. Session start uses kStartSessionCmd, which is outside this
  // list.
  kCmdConnectRsp = 2,
  kCmdHeartBeatReq = 3,
  kCmdHeartBeatRsp = 4,
  kCmdNotifyReq = 5,
  kCmdNotifyRsp = 6,
  kCmdTransferReq = 7,
  kCmdTransferRsp = 8,
  kCmdConnectBizReq = 9,
  kCmdConnectBizRsp = 10,
  kCmdTransfer2Req = 11,
  kCmdTransfer2Rsp = 12,
  kCmdTypingReq = 13,
  kCmdServiceNoticeReq = 15,
};

// Overwrites bytes already in the buffer, so position + 4 must lie within its length. The data
// pointer is fetched at the moment of writing, since earlier appends may have moved the storage.
void WriteU32At(HIBuffer* buffer, int position, uint32_t value) {
  uint8_t* at = buffer->GetData() + position;
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint8_t ByteSum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i)
    sum += data[i];
  // Keeps the sum modulo 256. An empty range gives 0, which is therefore the checksum of a packet
  // without a body.
  return static_cast<uint8_t>(sum);
}

// Returns -1 so a body parser can log and fail in one statement. Callers pass the virtual
// GetCmd(), so an inherited parser logs the number of the actual class.
int BodyOverrun(int16_t cmd) {
  LOG(ERROR) << "GAPPacket: body of cmd " << cmd << " runs past the received bytes";
  return -1;
}

}  // namespace

// Packets built for reading draw a seq too; a successful Deserialize replaces it with the received
// one.
GAPPacket::GAPPacket() : seq_(gap_packet::NextRandom16()) {}

GAPPacket::~GAPPacket() = default;

GAPSessionPacket::GAPSessionPacket() = default;

GAPSessionPacket::~GAPSessionPacket() = default;

int16_t GAPSessionPacket::GetCmd() const {
  return 0;
}

void GAPSessionPacket::SerializeBody(HIBuffer* buffer) const {}

// Accepts whatever body arrived without looking at it, so heartbeats parse even when body bytes
// follow the head.
int GAPSessionPacket::DeserializeBody(BodyReader* body) {
  return 0;
}

void GAPSessionPacket::Serialize(HIBuffer* buffer) const {
  // Positions count from the current end, so a packet can be appended after bytes already in the
  // buffer.
  const int head_start = buffer->GetLength();
  AppendU8(buffer, version_);
  AppendU16(buffer, kHeadLength);
  AppendU16(buffer, static_cast<uint16_t>(GetCmd()));
  AppendU16(buffer, seq_);
  const int body_length_at = buffer->GetLength();
  AppendU32(buffer, 0);
  const int checksum_at = buffer->GetLength();
  AppendU8(buffer, 0);
  // Drawn anew on each call; random_ is mutable so that this const method can keep the value for
  // GetRandom().
  random_ = gap_packet::NextRandom16();
  AppendU16(buffer, random_);
  // The patching below indexes into the head, so it may run only when all 1 + 2 + 2 + 2 + 4 + 1 +
  // 2 = 14 bytes were appended.
  if (buffer->GetLength() != head_start + kHeadLength)
    return;  // the buffer could not grow; HIBuffer has logged it

  const int body_start = buffer->GetLength();
  SerializeBody(buffer);
  const int body_length = buffer->GetLength() - body_start;
  WriteU32At(buffer, body_length_at, static_cast<uint32_t>(body_length));
  buffer->GetData()[checksum_at] = ByteSum(buffer->GetData() + body_start, body_length);
}

int GAPSessionPacket::Deserialize(const HIBuffer& buffer) {
  // A negative length would become a huge size_t; counted as 0, it makes the head reads fail
  // instead.
  const size_t length = buffer.GetLength() > 0 ? static_cast<size_t>(buffer.GetLength()) : 0;
  BodyReader head(buffer.GetData(), length);
  uint32_t body_length = 0;
  uint8_t checksum = 0;
  // The 5 skipped bytes are version, head length and command. The object's class already decides
  // how the body is read.
  if (!head.Skip(5) || !head.ReadU16(&seq_) || !head.ReadU32(&body_length) ||
      !head.ReadU8(&checksum) || !head.ReadU16(&random_)) {
    LOG(ERROR) << "GAPPacket: " << length << " bytes are shorter than the session head";
    return -1;
  }
  // Has to come before the checksum, which reads body_length bytes. Bytes after the declared body
  // are tolerated and ignored.
  if (body_length > head.remaining()) {
    LOG(ERROR) << "GAPPacket: body length " << body_length << " runs past the "
               << head.remaining() << " bytes received";
    return -1;
  }
  const uint8_t* body = buffer.GetData() + kHeadLength;
  if (ByteSum(body, body_length) != checksum) {
    LOG(ERROR) << "checksum fail bodylen " << body_length;
    return -1;
  }
  // Limited to the declared body, so body parsers cannot stray into trailing bytes and TypingReq
  // can tell its optional fields from length().
  BodyReader reader(body, body_length);
  return DeserializeBody(&reader);
}

int16_t ConnectRsp::GetCmd() const {
  return kCmdConnectRsp;
}

int ConnectRsp::DeserializeBody(BodyReader* body) {
  if (!body->ReadU32(&result_) || !body->ReadU64(&hub_token_) || !body->ReadU32(&hub_token_time_))
    return BodyOverrun(GetCmd());
  return 0;
}

int16_t ConnectBizRsp::GetCmd() const {
  return kCmdConnectBizRsp;
}

int16_t HeartBeatReq::GetCmd() const {
  return kCmdHeartBeatReq;
}

int16_t HeartBeatRsp::GetCmd() const {
  return kCmdHeartBeatRsp;
}

NotifyReq::NotifyReq() = default;

NotifyReq::~NotifyReq() = default;

int16_t NotifyReq::GetCmd() const {
  return kCmdNotifyReq;
}

int NotifyReq::DeserializeBody(BodyReader* body) {
  uint16_t raw_count = 0;
  if (!body->ReadU16(&raw_count))
    return BodyOverrun(GetCmd());
  // The count is signed: ffff becomes -1, the loop is skipped and the packet reads successfully
  // with no items.
  const int16_t count = static_cast<int16_t>(raw_count);
  for (int16_t i = 0; i < count; ++i) {
    // Every item needs at least its head: a count larger than the body can
    // hold fails here before anything is kept for it.
    std::unique_ptr<NotifyItem> item(new NotifyItem());
    uint16_t data_length = 0;
    if (!body->Skip(2) || !body->ReadU16(&data_length) || !body->ReadU64(&item->id) ||
        !body->ReadU32(&item->seq) || !body->ReadU8(&item->flag) ||
        !body->ReadBytes(data_length, &item->data)) {
      // Drops the items read so far, so a failed packet shows an empty list and not a partial one.
      items_.clear();
      return BodyOverrun(GetCmd());
    }
    item->data_length = data_length;
    item->receive_time = static_cast<uint32_t>(time(nullptr));
    items_.push_back(std::move(item));
  }
  // Wire order is not kept: seqs 7, 3, 5 come out as 3, 5, 7. std::sort is not stable, so items
  // with equal seq may come out in any order.
  std::sort(items_.begin(), items_.end(),
            [](const std::unique_ptr<NotifyItem>& a, const std::unique_ptr<NotifyItem>& b) {
              return a->seq < b->seq;
            });
  return 0;
}

int16_t NotifyRsp::GetCmd() const {
  return kCmdNotifyRsp;
}

void NotifyRsp::SerializeBody(HIBuffer* buffer) const {
  AppendU32(buffer, notify_seq_);
}

TransferReq::TransferReq() = default;

TransferReq::~TransferReq() = default;

int16_t TransferReq::GetCmd() const {
  return kCmdTransferReq;
}

void TransferReq::AddItem(uint64_t id, const std::string& data) {
  std::unique_ptr<TransferItem> item(new TransferItem());
  item->id = id;
  item->data = data;
  item->data_length = static_cast<uint32_t>(data.size());
  items_.push_back(std::move(item));
}

void TransferReq::SerializeBody(HIBuffer* buffer) const {
  AppendU16(buffer, static_cast<uint16_t>(items_.size()));
  for (const std::unique_ptr<TransferItem>& item : items_) {
    AppendU16(buffer, kItemHeadLength);
    AppendU32(buffer, item->data_length);
    AppendU64(buffer, item->id);
    buffer->AppendString(item->data);
  }
}

int TransferReq::DeserializeBody(BodyReader* body) {
  uint16_t count = 0;
  if (!body->ReadU16(&count))
    return BodyOverrun(GetCmd());
  for (uint16_t i = 0; i < count; ++i) {
    std::unique_ptr<TransferItem> item(new TransferItem());
    uint32_t data_length = 0;
    // The item head is 2 + 4 + 8 = 14 bytes, as SerializeBody writes it. The data length has 32
    // bits here, against 16 in a notify item.
    if (!body->Skip(2) || !body->ReadU32(&data_length) || !body->ReadU64(&item->id) ||
        !body->ReadBytes(data_length, &item->data)) {
      items_.clear();
      return BodyOverrun(GetCmd());
    }
    item->data_length = data_length;
    items_.push_back(std::move(item));
  }
  return 0;
}

int16_t Transfer2Req::GetCmd() const {
  return kCmdTransfer2Req;
}

int16_t TransferRsp::GetCmd() const {
  return kCmdTransferRsp;
}

int16_t Transfer2Rsp::GetCmd() const {
  return kCmdTransfer2Rsp;
}

ConnectBizReq::ConnectBizReq(uint64_t hub_token,
                             uint32_t hub_token_time,
                             uint32_t notify_seq,
                             uint16_t first_parameter,
                             uint16_t second_parameter)
    : hub_token_(hub_token),
      hub_token_time_(hub_token_time),
      notify_seq_(notify_seq),
      first_parameter_(first_parameter),
      second_parameter_(second_parameter) {}

int16_t ConnectBizReq::GetCmd() const {
  return kCmdConnectBizReq;
}

void ConnectBizReq::SerializeBody(HIBuffer* buffer) const {
  AppendU64(buffer, hub_token_);
  AppendU32(buffer, hub_token_time_);
  AppendU32(buffer, notify_seq_);
  AppendU16(buffer, first_parameter_);
  AppendU16(buffer, second_parameter_);
}

int16_t TypingReq::GetCmd() const {
  return kCmdTypingReq;
}

void TypingReq::SerializeBody(HIBuffer* buffer) const {
  AppendU64(buffer, first_id);
  AppendU64(buffer, second_id);
  AppendU32(buffer, typing_type);
  AppendU32(buffer, typing_state);
  // third_id decides for both: the body is 24 bytes without them and 40 with them, and a fourth_id
  // beside a zero third_id is not sent.
  if (third_id != 0) {
    AppendU64(buffer, third_id);
    AppendU64(buffer, fourth_id);
  }
}

int TypingReq::DeserializeBody(BodyReader* body) {
  if (!body->ReadU64(&first_id) || !body->ReadU64(&second_id) || !body->ReadU32(&typing_type) ||
      !body->ReadU32(&typing_state))
    return BodyOverrun(GetCmd());
  // The four fixed fields take 24 bytes, so 32 leaves room for the third id and 40 for the fourth.
  // Shorter bodies are still valid and leave the missing ids at their defaults in a fresh packet.
  if (body->length() >= 32)
    body->ReadU64(&third_id);
  if (body->length() >= 40)
    body->ReadU64(&fourth_id);
  return 0;
}

int16_t ServiceNoticeReq::GetCmd() const {
  return kCmdServiceNoticeReq;
}

void ServiceNoticeReq::SerializeBody(HIBuffer* buffer) const {
  AppendU32(buffer, notice_type_);
  AppendU32(buffer, delay_ms_);
}

int ServiceNoticeReq::DeserializeBody(BodyReader* body) {
  if (!body->ReadU32(&notice_type_) || !body->ReadU32(&delay_ms_))
    return BodyOverrun(GetCmd());
  return 0;
}

StartSessionReq::StartSessionReq() : session_key_(kKeyLength, '\0') {}

StartSessionReq::StartSessionReq(const std::string& session_key, uint64_t client_time_ms)
    : session_key_(session_key), client_time_ms_(client_time_ms) {
  // Pads with zero bytes or cuts to exactly 32, because the key is written without a length and
  // the time fields must start at offset 44.
  session_key_.resize(kKeyLength, '\0');
}

StartSessionReq::~StartSessionReq() {
  std::fill(session_key_.begin(), session_key_.end(), '\0');
}

int16_t StartSessionReq::GetCmd() const {
  return kStartSessionCmd;
}

void StartSessionReq::Serialize(HIBuffer* buffer) const {
  AppendU8(buffer, version_);
  AppendU16(buffer, kFrameLength);
  AppendU16(buffer, static_cast<uint16_t>(GetCmd()));
  AppendU16(buffer, seq_);
  // Body length and checksum stay 0 in this frame; the key follows at offset 12.
  AppendU32(buffer, 0);
  AppendU8(buffer, 0);
  buffer->AppendString(session_key_);
  AppendU32(buffer, static_cast<uint32_t>(client_time_ms_ / 1000));
  AppendU32(buffer, static_cast<uint32_t>(client_time_ms_ % 1000));
}

int StartSessionReq::Deserialize(const HIBuffer& buffer) {
  return -1;
}

StartSessionRsp::StartSessionRsp() = default;

StartSessionRsp::~StartSessionRsp() {
  std::fill(session_key_.begin(), session_key_.end(), '\0');
}

int16_t StartSessionRsp::GetCmd() const {
  return kStartSessionCmd;
}

void StartSessionRsp::Serialize(HIBuffer* buffer) const {}

int StartSessionRsp::Deserialize(const HIBuffer& buffer) {
  const size_t length = buffer.GetLength() > 0 ? static_cast<size_t>(buffer.GetLength()) : 0;
  BodyReader frame(buffer.GetData(), length);
  uint16_t command = 0;
  uint8_t checksum = 0;
  uint32_t seconds = 0;
  uint32_t milliseconds = 0;
  std::string key;
  if (!frame.ReadU8(&version_) || !frame.Skip(2) || !frame.ReadU16(&command) ||
      !frame.ReadU16(&seq_) || !frame.Skip(4) || !frame.ReadU8(&checksum) ||
      !frame.ReadU32(&seconds) || !frame.ReadU32(&milliseconds) || !frame.Skip(4) ||
      !frame.ReadBytes(StartSessionReq::kKeyLength, &key)) {
    LOG(ERROR) << "GAPPacket: session start answer of " << length << " bytes is short";
    return -1;
  }
  // Widened before multiplying: 1700000000 * 1000 does not fit in 32 bits.
  server_time_ms_ = static_cast<uint64_t>(seconds) * 1000 + milliseconds;
  // Summed before the swap below, which takes the received bytes out of key.
  const bool key_ok =
      ByteSum(reinterpret_cast<const uint8_t*>(key.data()), key.size()) == checksum;
  // Key and time are stored even when the sum is wrong, so callers must check the return value
  // before using them.
  session_key_.swap(key);
  // After the swap, key holds the previous session key, which is empty on a first read.
  std::fill(key.begin(), key.end(), '\0');
  return key_ok ? 0 : -1;
}

std::string MakeBigCdnPacketHead(uint32_t first_length, uint32_t second_length) {
  HIBuffer head;
  AppendU8(&head, 0xBD);
  // The total counts this head as well: lengths 3 and 5 give 28.
  AppendU32(&head, first_length + second_length + 20);
  AppendU32(&head, first_length);
  AppendU32(&head, second_length);
  for (int i = 0; i < 7; ++i)
    AppendU8(&head, 1);
  return std::string(reinterpret_cast<const char*>(head.GetData()),
                     static_cast<size_t>(head.GetLength()));
}
