/*
 * Implements the GAP long link's framing, reply matching and timing. Outgoing packets are
 * enciphered by the connection's serialization and framed; each incoming frame gets a packet
 * serialization that borrows the same object to decide whether it answers a waiting task. The
 * policy passes connect and heartbeat results to its network context and reads intervals and
 * address state back from it. Create the serialization and install the policy before connecting.
 */
#include "protocol/gap/gap_tcp_connection.h"

#include <utility>

#include "base/logging.h"
#include "network/net_context.h"

namespace network {

namespace {

constexpr int16_t kTransfer2ReqCmd = 11;

}  // namespace

TcpConnectionPolicy::TcpConnectionPolicy(const base::FilePath& data_directory)
    : net_context_(new NetContext(data_directory)) {}

// Defined here because the header only forward-declares NetContext, and deleting it through the
// unique_ptr needs the full type.
TcpConnectionPolicy::~TcpConnectionPolicy() = default;

GapTcpConnection::GapTcpPacketSerialization::GapTcpPacketSerialization(
    const GAPSerialization* serialization)
    : serialization_(serialization) {}

GapTcpConnection::GapTcpPacketSerialization::~GapTcpPacketSerialization() = default;

// The flag is set before deserializing, so a frame that fails or holds another command is not
// deciphered again on later calls. An empty body leaves the flag clear, and a call made once the
// body is there still decodes it.
bool GapTcpConnection::GapTcpPacketSerialization::DecodeTransfer2() {
  if (!decoded_ && !body_.empty() && serialization_) {
    decoded_ = true;
    std::unique_ptr<GAPPacket> packet;
    if (serialization_->Deserialize(body_.data(), body_.size(), &packet) == 0 &&
        packet->GetCmd() == kTransfer2ReqCmd) {
      transfer2_ = std::move(packet);
    }
  }
  return transfer2_ != nullptr;
}

uint64_t GapTcpConnection::GapTcpPacketSerialization::GetSequence() {
  return DecodeTransfer2() ? transfer2_->GetSeq() : 0;
}

// Only 16 bits travel in the packet: a task with sequence 65578 (65536 + 42) is answered by a
// packet whose seq is 42.
bool GapTcpConnection::GapTcpPacketSerialization::MatchesSequence(uint64_t seq) {
  // Every other packet answers 0; letting it match would complete a CGI
  // task whose sequence happens to end in 16 zero bits with a heartbeat.
  return DecodeTransfer2() && transfer2_->GetSeq() == (seq & 0xFFFF);
}

GapTcpConnection::GapTcpConnectionPolicy::GapTcpConnectionPolicy(
    const base::FilePath& data_directory,
    const std::string& host)
    : TcpConnectionPolicy(data_directory), host_(host) {}

GapTcpConnection::GapTcpConnectionPolicy::~GapTcpConnectionPolicy() = default;

uint32_t GapTcpConnection::GapTcpConnectionPolicy::OnConnectResult(bool success) {
  if (success)
    net_context()->StepUpHeartBeat(this);
  else
    net_context()->StepDownHeartBeat(this);
  return Base::OnConnectResult(success);
}

uint32_t GapTcpConnection::GapTcpConnectionPolicy::GetKeepAliveInterval() {
  // The tuner counts in seconds, the timing strategy in milliseconds: 270 becomes 270000.
  return static_cast<uint32_t>(net_context()->GetHeartBeatInterval(this)) * 1000u;
}

uint32_t GapTcpConnection::GapTcpConnectionPolicy::OnHeartbeatResult(bool success) {
  const int32_t seconds =
      success ? net_context()->StepUpHeartBeat(this) : net_context()->StepDownHeartBeat(this);
  return static_cast<uint32_t>(seconds) * 1000u;
}

uint32_t GapTcpConnection::GapTcpConnectionPolicy::GetMultiSocketDelay() {
  // Both conditions are needed. With no address left but the fallback untried, another socket may
  // still be opened.
  if (fallback_tried_ && net_context()->GetSocketStatus(host_) == TcpDnsInfo::kStatusNoneLeft)
    return kNever;
  return Base::GetMultiSocketDelay();
}

void GapTcpConnection::GapTcpConnectionPolicy::OnAddressFailed(const std::string& address) {
  net_context()->SetFailedIPOfHost(host_, address);
}

GapTcpConnection::GapTcpConnection(const DataCallback& data_callback,
                                   const ConnectCallback& connect_callback)
    : CasualTcpConnection(data_callback, connect_callback) {}

GapTcpConnection::~GapTcpConnection() {
  // Done in this destructor because the serialization and other members are destroyed before the
  // base class destructor runs.
  DestructionReset();
}

void GapTcpConnection::CreateSerialization(const std::string& rsa_public_key_pem) {
  // Packet serializations created earlier keep a raw pointer to the object deleted here, so none
  // of them may decode after this call.
  serialization_.reset(new GAPSerialization());
  serialization_->SetPublicKey(rsa_public_key_pem);
}

void GapTcpConnection::InstallPolicy(std::unique_ptr<GapTcpConnectionPolicy> policy) {
  // Taken before the move, which leaves |policy| empty. From then on the pointer is borrowed from
  // the configuration.
  policy_ = policy.get();
  GetConfiguration()->SetTimingStrategy(std::move(policy));
}

std::string GapTcpConnection::MakeFrame(const GAPPacket& packet) {
  // An empty result means there is nothing to send, either for want of a serialization or because
  // enciphering failed; callers must test for it.
  if (!serialization_)
    return std::string();
  std::string cipher;
  const int rc = serialization_->Serialize(packet, &cipher);
  if (rc != 0) {
    LOG(ERROR) << "GapTcpConnection: Serialization write fail " << rc;
    return std::string();
  }
  return MakeGapFrame(cipher);
}

void GapTcpConnection::Reset(bool fail_queued) {
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  CasualTcpConnection::Reset(fail_queued);
  // The base reset may end with this object deleted, so the weak pointer is tested before any
  // member is touched.
  if (!weak || !policy_)
    return;
  policy_->net_context()->ResetIPListStatus(policy_->host());
  policy_->set_fallback_tried(false);
  policy_->set_connect_start(base::TimeTicks());
}

std::string GapTcpConnection::GetName() {
  return "GapTcpConnection";
}

scoped_refptr<TcpConnection::PacketSerialization> GapTcpConnection::CreatePacketSerialization() {
  return new GapTcpPacketSerialization(serialization_.get());
}

}  // namespace network
