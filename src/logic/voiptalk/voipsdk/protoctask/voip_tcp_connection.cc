#include "logic/voiptalk/voipsdk/protoctask/voip_tcp_connection.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"

namespace network {

namespace {

constexpr uint64_t kMatchedSequenceMask = 0xffff;

}  // namespace

// VOIPTcpPacketSerialization ------------------------------------------------

VOIPTcpConnection::VOIPTcpPacketSerialization::VOIPTcpPacketSerialization(
    VOIPTcpSerialization* serialization)
    : serialization_(serialization) {}

VOIPTcpConnection::VOIPTcpPacketSerialization::~VOIPTcpPacketSerialization() = default;

size_t VOIPTcpConnection::VOIPTcpPacketSerialization::Parse(const std::string& buffered) {
  uint32_t total = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(buffered.data());
  switch (VOIPTcpSerialization::CheckFrame(data, buffered.size(), &total)) {
    case VOIPTcpSerialization::kFrameIncomplete:
      packet_length_ = total;
      received_length_ = static_cast<uint32_t>(std::min<size_t>(buffered.size(), total));
      return 0;
    case VOIPTcpSerialization::kFrameMalformed:
      packet_length_ = total;
      broken_ = true;
      LOG(ERROR) << "VOIPTcpPacket: malformed frame header (total length " << total
                 << "), dropping the stream";
      return 0;
    case VOIPTcpSerialization::kFrameComplete:
      break;
  }
  packet_length_ = total;
  received_length_ = total;
  frame_.assign(buffered, 0, total);
  return total;
}

uint64_t VOIPTcpConnection::VOIPTcpPacketSerialization::GetSequence() {
  if (!parse_tried_) {
    parse_tried_ = true;
    if (!frame_.empty()) {
      VOIPTcpPacket* packet = nullptr;
      if (serialization_->read(reinterpret_cast<const unsigned char*>(frame_.data()),
                               static_cast<int>(frame_.size()), &packet) == kVoipFrameOk) {
        parsed_packet_.reset(packet);
        LOG(WARNING) << "VOIPTcpPacket *Packet: " << parsed_packet_->getCommand();
      }
    }
  }
  return parsed_packet_ ? parsed_packet_->getStSeq() : 0;
}

bool VOIPTcpConnection::VOIPTcpPacketSerialization::MatchesSequence(uint64_t sequence) {
  return (GetSequence() & kMatchedSequenceMask) == (sequence & kMatchedSequenceMask);
}

// VOIPTcpConnectionPolicy ---------------------------------------------------

VOIPTcpConnection::VOIPTcpConnectionPolicy::VOIPTcpConnectionPolicy(
    std::unique_ptr<LinkNetContext> net_context,
    const std::string& host)
    : net_context_(net_context ? std::move(net_context)
                               : std::make_unique<ResolverOnlyNetContext>()),
      host_(host) {}

VOIPTcpConnection::VOIPTcpConnectionPolicy::~VOIPTcpConnectionPolicy() = default;

void VOIPTcpConnection::VOIPTcpConnectionPolicy::RegisterHeartBeatTuner() {
  net_context_->AddHeartBeatTuner(host_, this);
}

uint32_t VOIPTcpConnection::VOIPTcpConnectionPolicy::OnConnectResult(bool success) {
  if (success)
    net_context_->StepUpHeartBeat(this);
  else
    net_context_->StepDownHeartBeat(this);
  return MultiSocketTcpTimingStrategy::OnConnectResult(success);
}

uint32_t VOIPTcpConnection::VOIPTcpConnectionPolicy::OnHeartbeatResult(bool success) {
  const int seconds =
      success ? net_context_->StepUpHeartBeat(this) : net_context_->StepDownHeartBeat(this);
  return static_cast<uint32_t>(seconds > 0 ? seconds : 0) * 1000u;
}

uint32_t VOIPTcpConnection::VOIPTcpConnectionPolicy::GetMultiSocketDelay() {
  if (all_addresses_tried_ &&
      net_context_->GetSocketStatus(host_) == LinkNetContext::kSocketStatusExhausted) {
    return kNever;
  }
  return MultiSocketTcpTimingStrategy::GetMultiSocketDelay();
}

void VOIPTcpConnection::VOIPTcpConnectionPolicy::OnAddressFailed(const std::string& address) {
  net_context_->SetFailedIPOfHost(host_, address);
}

void VOIPTcpConnection::VOIPTcpConnectionPolicy::OnConnectionReset() {
  net_context_->ResetIPListStatus(host_);
  all_addresses_tried_ = false;
  first_attempt_ticks_ = base::TimeTicks();
}

// VOIPTcpConnection ---------------------------------------------------------

VOIPTcpConnection::VOIPTcpConnection(const DataCallback& data_callback,
                                     const ConnectCallback& connect_callback)
    : CasualTcpConnection(data_callback, connect_callback) {}

VOIPTcpConnection::~VOIPTcpConnection() {
  // Our Reset() still reaches the policy, which the base owns until later.
  DestructionReset();
}

void VOIPTcpConnection::InstallPolicy(std::unique_ptr<VOIPTcpConnectionPolicy> policy) {
  policy_ = policy.get();
  GetConfiguration()->SetTimingStrategy(std::move(policy));
}

void VOIPTcpConnection::Reset(bool fail_all) {
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  CasualTcpConnection::Reset(fail_all);
  if (weak && policy_)
    policy_->OnConnectionReset();
}

std::string VOIPTcpConnection::GetName() {
  return "VOIPTcpConnection";
}

scoped_refptr<TcpConnection::PacketSerialization> VOIPTcpConnection::CreatePacketSerialization() {
  return new VOIPTcpPacketSerialization(&serialization_);
}

}  // namespace network
