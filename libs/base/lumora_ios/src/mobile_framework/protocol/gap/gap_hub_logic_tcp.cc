#include "protocol/gap/gap_hub_logic_tcp.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "common/notification/notification_details.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "login/auth/aes_envelope.h"
#include "login/auth/qrcode_login.pb.h"
#include "login/proto/qrcode_define.pb.h"
#include "network/DetectLocalIPStack.h"
#include "network/net_context.h"
#include "network/request_deadline.h"
#include "network/tcp_connection.h"
#include "protocol/gap/gap_packet.h"
#include "protocol/gap/gap_settings.h"
#include "protocol/gap/gap_tcp_connection.h"

namespace {

using network::GapTcpConnection;
using network::TcpConnection;

constexpr char kAllFailedMarker[] = "zelko ";
constexpr int32_t kCgiNoConnection = 2;
constexpr int32_t kCgiBadReply = 100;
constexpr uint32_t kMinTimeoutMs = 1000;
constexpr uint32_t kMaxTimeoutMs = 300000;

// Packet commands the hub acts on.
constexpr int16_t kCmdConnectRsp = 2;
constexpr int16_t kCmdHeartBeatReq = 3;
constexpr int16_t kCmdNotifyReq = 5;
constexpr int16_t kCmdTransferReq = 7;
constexpr int16_t kCmdConnectBizRsp = 10;
constexpr int16_t kCmdTransfer2Req = 11;
constexpr int16_t kCmdTypingReq = 13;
constexpr int16_t kCmdServiceNoticeReq = 15;

constexpr uint32_t kNoticeUnavailable = 1;
constexpr int kTypingRoom = 3;

// A test's reporter, or null for the statistics facade.
std::atomic<GapHubLogicTCP::StatisticsReporter> g_reporter{nullptr};

// Whether "TCP_transfer_HTTP" went out since an address without the
// all-failed marker was last handed out. Client thread 7 only.
bool g_transfer_http_reported = false;

void Report(const std::string& name, int64_t value) {
  if (GapHubLogicTCP::StatisticsReporter reporter = g_reporter.load()) {
    reporter(GapHubLogicTCP::kStatisticsKey, name, value);
    return;
  }
  QdxOssUtil::LogOfflineKV(GapHubLogicTCP::kStatisticsKey, name, value);
}

// Connect costs go as the platform's key/value notification.
void ReportCost(const std::string& name, int64_t value) {
  if (GapHubLogicTCP::StatisticsReporter reporter = g_reporter.load()) {
    reporter(GapHubLogicTCP::kStatisticsKey, name, value);
    return;
  }
  QdxOssUtil::LogOfflineKVMac(GapHubLogicTCP::kStatisticsKey, name, value);
}

uint32_t ClampTimeout(uint32_t value, uint32_t fallback) {
  if (value == 0)
    return fallback;
  return std::min(std::max(value, kMinTimeoutMs), kMaxTimeoutMs);
}

std::string SockAddrOf(const std::string& ip, uint16_t port) {
  sockaddr_storage address;
  socklen_t length = sizeof(address);
  MakeSockAddr(ip, port, &address, &length);
  if (length == 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(&address), length);
}

uint64_t NowMs() {
  return static_cast<uint64_t>((base::Time::Now() - base::Time::UnixEpoch()).InMilliseconds());
}

GapHubLogicTCP::Peer PeerOf(TcpConnection* connection) {
  GapHubLogicTCP::Peer peer;
  if (connection) {
    peer.remote_ip = connection->peer_address();
    peer.ip_type = static_cast<int32_t>(connection->peer_family());
  }
  return peer;
}

// The prepare step of a control packet: written only within the session it
// was enciphered for.
void PrepareControl(base::WeakPtr<TcpConnection> connection,
                    uint64_t epoch,
                    const std::string& name,
                    const std::string& frame,
                    TcpConnection::Task* task) {
  task->set_name(name);
  const bool same_session =
      connection && static_cast<GapTcpConnection*>(connection.get())->session_epoch() == epoch;
  task->set_payload(same_session ? frame : std::string());
}

void OnCgiReply(const GapHubLogicTCP::ResponseCallback& on_response,
                TcpConnection* connection,
                network::ProtocolErrorCode code,
                const std::string& frame) {
  if (on_response.is_null())
    return;
  const GapHubLogicTCP::Peer peer = PeerOf(connection);
  if (code != network::PROTOCOL_ERROR_OK) {
    on_response.Run(code, peer, std::string());
    return;
  }
  GAPSerialization* serialization =
      connection ? static_cast<GapTcpConnection*>(connection)->serialization() : nullptr;
  std::unique_ptr<GAPPacket> packet;
  if (serialization && serialization->Deserialize(frame.data(), frame.size(), &packet) == 0 &&
      packet->GetCmd() == kCmdTransfer2Req) {
    const auto& items = static_cast<Transfer2Req*>(packet.get())->items();
    if (!items.empty()) {
      on_response.Run(0, peer, items.front()->data);
      return;
    }
    LOG(ERROR) << "GapHubLogic: Empty pack data!";
  } else {
    LOG(ERROR) << "GapHubLogic: Unexpected GAPPacket received!";
  }
  on_response.Run(kCgiBadReply, peer, std::string());
}

void PrepareCgi(const std::string& label,
                uint64_t uin,
                const GapHubLogicTCP::PayloadCallback& payload,
                const GapHubLogicTCP::ResponseCallback& on_response,
                base::WeakPtr<TcpConnection> connection,
                TcpConnection::Task* task) {
  task->set_name(label);
  task->set_completion_callback(base::Bind(&OnCgiReply, on_response));
  if (!connection)
    return;
  Transfer2Req request;
  request.SetSeq(static_cast<uint16_t>(task->sequence() & 0xFFFF));
  request.AddItem(uin, payload.is_null() ? std::string() : payload.Run());
  task->set_payload(static_cast<GapTcpConnection*>(connection.get())->MakeFrame(request));
}

void ForwardTransferState(const GapHubLogicTCP::StateCallback& on_state,
                          network::TransferState state) {
  if (!on_state.is_null())
    on_state.Run(state);
}

std::string HeartbeatFrame(base::WeakPtr<TcpConnection> connection) {
  if (!connection)
    return std::string();
  return static_cast<GapTcpConnection*>(connection.get())->MakeFrame(HeartBeatReq());
}

}  // namespace

GapHubLogicTCP::GapHubLogicTCP()
    : GapHubLogicTCP(0, 0, MessageCallback(), ConnectedCallback(), TypingCallback(), 0, 0) {}

GapHubLogicTCP::GapHubLogicTCP(uint64_t hub_token,
                               uint32_t hub_token_time,
                               const MessageCallback& message_callback,
                               const ConnectedCallback& connected_callback,
                               const TypingCallback& typing_callback,
                               uint16_t first_parameter,
                               uint16_t second_parameter)
    : owner_runner_(base::ThreadTaskRunnerHandle::IsSet() ? base::ThreadTaskRunnerHandle::Get()
                                                          : nullptr),
      hub_token_(hub_token),
      hub_token_time_(hub_token_time),
      message_callback_(message_callback),
      connected_callback_(connected_callback),
      typing_callback_(typing_callback),
      first_parameter_(first_parameter),
      second_parameter_(second_parameter) {}

GapHubLogicTCP::~GapHubLogicTCP() {
  Stop(false);
  // While the hub is whole: their resets still run task callbacks.
  abandoned_.clear();
}

// static
void GapHubLogicTCP::SetStatisticsReporter(StatisticsReporter reporter) {
  g_reporter.store(reporter);
}

void GapHubLogicTCP::SetDataPath(const base::FilePath& directory) {
  data_path_ = directory;
}

void GapHubLogicTCP::SetTimeouts(uint32_t task_timeout_ms, uint32_t read_timeout_ms) {
  task_timeout_ms_ = ClampTimeout(task_timeout_ms, kDefaultTaskTimeoutMs);
  read_timeout_ms_ = ClampTimeout(read_timeout_ms, kDefaultReadTimeoutMs);
  if (connection_) {
    connection_->GetConfiguration()->task_timeout_ms = task_timeout_ms_;
    connection_->GetConfiguration()->read_timeout_ms = read_timeout_ms_;
  }
}

void GapHubLogicTCP::Start() {
  started_ = true;
  if (suspend_timer_.IsRunning()) {
    LOG(WARNING) << "GapHubLogicTCP Try start but suspending";
    return;
  }
  LOG(WARNING) << "GapHubLogicTCP Start";
  if (!registrations_) {
    registrations_.reset(new NotificationRegistrationList());
    registrations_->Add(this, NOTIFICATION_NETWORK_CHANGED,
                        content::NotificationService::AllSources());
  }
  restart_timer_.Stop();
  if (!io_runner_)
    io_runner_ = base::ThreadTaskRunnerHandle::Get();

  if (connection_ && connection_->IsConnected()) {
    if (connection_->IsKeepAliveHealthy(true)) {
      LOG(WARNING) << "GapHubLogic: socket is already connected, skipping start";
      return;
    }
    LOG(WARNING) << "GapHubLogic: bad keep alive, reconnect";
    connection_->Reset(false);
  } else {
    BuildConnection();
    if (!connection_)
      return;
  }
  connection_->Connect();
}

void GapHubLogicTCP::BuildConnection() {
  connection_.reset();
  settings_ = GetGapSettings();
  if (!settings_) {
    LOG(ERROR) << "GapHubLogicTCP: no GAP settings installed, not connecting";
    return;
  }
  base::WeakPtr<GapHubLogicTCP> weak = AsWeakPtr();
  std::unique_ptr<GapTcpConnection> connection(
      new GapTcpConnection(base::Bind(&GapHubLogicTCP::OnPacketReceived, weak),
                           base::Bind(&GapHubLogicTCP::OnConnected, weak)));
  std::unique_ptr<GapTcpConnection::GapTcpConnectionPolicy> policy(
      new GapTcpConnection::GapTcpConnectionPolicy(data_path_, settings_->host));
  policy->net_context()->AddHeartBeatTuner(settings_->host, policy.get());
  connection->InstallPolicy(std::move(policy));
  connection->GetConfiguration()->task_timeout_ms = task_timeout_ms_;
  connection->GetConfiguration()->read_timeout_ms = read_timeout_ms_;
  SetHostOf(connection.get());
  connection->CreateSerialization(settings_->rsa_public_key_pem);
  connection->SetKeepAliveDataProvider(base::Bind(&HeartbeatFrame, connection->AsWeakPtr()));
  connection_ = std::move(connection);
}

void GapHubLogicTCP::SetHostOf(GapTcpConnection* connection) {
  connection->SetHost(settings_->host, settings_->port,
                      base::Bind(&GapHubLogicTCP::GetHostAddresses, AsWeakPtr(),
                                 base::Unretained(connection)));
}

void GapHubLogicTCP::Stop(bool keep_started) {
  started_ = keep_started;
  LOG(WARNING) << "GapHubLogicTCP Stop";
  restart_timer_.Stop();
  if (connection_) {
    // Out of the member first: the reset runs the tasks' callbacks.
    std::unique_ptr<GapTcpConnection> connection = std::move(connection_);
    connection->Reset(true);
  }
}

bool GapHubLogicTCP::IsConnected() const {
  return connection_ && connection_->IsConnected();
}

bool GapHubLogicTCP::IsAvailableForCgi() {
  return cgi_allowed_ && IsConnected() && connection_->priority_gate() <= kCgiPriority;
}

// static
std::vector<std::string> GapHubLogicTCP::GetHostAddresses(base::WeakPtr<GapHubLogicTCP> hub,
                                                          GapTcpConnection* connection,
                                                          const std::string& host,
                                                          uint16_t port) {
  if (!hub || !connection->policy())
    return {};
  GapTcpConnection::GapTcpConnectionPolicy* policy = connection->policy();
  NetContext* context = policy->net_context();
  if (policy->connect_start().is_null())
    policy->set_connect_start(base::TimeTicks::Now());
  const int32_t status = context->GetSocketStatus(host);
  if (status == TcpDnsInfo::kStatusAnswersLeft ||
      (status == TcpDnsInfo::kStatusConfiguredLeft && policy->fallback_tried())) {
    const std::string ip = context->GetNextIP(host);
    if (!ip.empty()) {
      if (ip.compare(0, sizeof(kAllFailedMarker) - 1, kAllFailedMarker) == 0) {
        // Every address failed: the link still goes to one, but CGIs keep
        // to HTTP until an address works again.
        hub->cgi_allowed_ = false;
        if (!g_transfer_http_reported) {
          g_transfer_http_reported = true;
          Report("TCP_transfer_HTTP", 1);
        }
        return {SockAddrOf(ip.substr(sizeof(kAllFailedMarker) - 1), port)};
      }
      hub->cgi_allowed_ = true;
      g_transfer_http_reported = false;
      return {SockAddrOf(ip, port)};
    }
  }
  hub->cgi_allowed_ = true;
  g_transfer_http_reported = false;
  if (policy->fallback_tried()) {
    connection->DisableMultiSocket();
    return {};
  }
  policy->set_fallback_tried(true);
  return {"default"};
}

void GapHubLogicTCP::OnConnected(TcpConnection* tcp, network::ProtocolErrorCode error) {
  GapTcpConnection* connection = static_cast<GapTcpConnection*>(tcp);
  if (error != network::PROTOCOL_ERROR_OK) {
    if (settings_)
      SetHostOf(connection);
    return;
  }
  GapTcpConnection::GapTcpConnectionPolicy* policy = connection->policy();
  int64_t cost = 0;
  if (policy->connect_start().is_null())
    policy->set_connect_start(base::TimeTicks::Now());
  else
    cost = (base::TimeTicks::Now() - policy->connect_start()).InMilliseconds();
  LOG(WARNING) << "GapHubLogic: connect cost " << cost;
  ReportCost("M_TCP_conn_cost", cost);

  std::string key(GAPSerialization::kSessionKeyLength, '\0');
  const int rc = AES_GenRandKey256(reinterpret_cast<unsigned char*>(&key[0]));
  if (rc != 0) {
    LOG(ERROR) << "GapHubLogic: AES_GenRandKey256 fail ret " << rc;
    return;
  }
  connection->BeginSession();
  connection->serialization()->SetSessionKey(key);
  base::WeakPtr<TcpConnection> weak = connection->AsWeakPtr();
  connection->SetMinTaskPriority(kGateSessionStarting, true);
  if (weak)
    SendControl(connection, StartSessionReq(key, NowMs()), kSessionStartPriority);
  OPENSSL_cleanse(&key[0], key.size());
}

void GapHubLogicTCP::SendControl(GapTcpConnection* connection,
                                 const GAPPacket& packet,
                                 uint32_t priority) {
  const std::string frame = connection->MakeFrame(packet);
  if (frame.empty())
    return;
  connection->Send(priority,
                   base::Bind(&PrepareControl, connection->AsWeakPtr(), connection->session_epoch(),
                              "gapcmd_" + std::to_string(packet.GetCmd()), frame),
                   TcpConnection::TransferStateCallback());
}

void GapHubLogicTCP::OnPacketReceived(TcpConnection* tcp,
                                      network::ProtocolErrorCode error,
                                      const std::string& frame) {
  if (error != network::PROTOCOL_ERROR_OK || !tcp)
    return;
  GapTcpConnection* connection = static_cast<GapTcpConnection*>(tcp);
  std::unique_ptr<GAPPacket> packet;
  if (connection->serialization() &&
      connection->serialization()->Deserialize(frame.data(), frame.size(), &packet) == 0) {
    ParsePacket(connection, *packet);
  }
}

void GapHubLogicTCP::ParsePacket(GapTcpConnection* connection, const GAPPacket& packet) {
  base::WeakPtr<GapHubLogicTCP> weak = AsWeakPtr();
  switch (packet.GetCmd()) {
    case GAPPacket::kStartSessionCmd: {
      connection->serialization()->SetSessionKey(
          static_cast<const StartSessionRsp&>(packet).GetSessionKey());
      SendControl(connection,
                  ConnectBizReq(hub_token_, hub_token_time_, notify_seq_, first_parameter_,
                                second_parameter_),
                  kControlPriority);
      break;
    }
    case kCmdConnectRsp:
    case kCmdConnectBizRsp: {
      const auto& reply = static_cast<const ConnectRsp&>(packet);
      OnConnectReply(connection, reply.GetResult(), reply.GetHubToken(), reply.GetHubTokenTime());
      break;
    }
    case kCmdHeartBeatReq:
      LOG(WARNING) << "GapHubLogic: Receive Heartbeat Request keepalive";
      SendControl(connection, HeartBeatRsp(), kControlPriority);
      break;
    case kCmdNotifyReq: {
      for (const auto& item : static_cast<const NotifyReq&>(packet).items()) {
        HandleMsg(item->id, item->data);
        notify_seq_ = std::max(notify_seq_, item->seq);
      }
      SendControl(connection, NotifyRsp(notify_seq_), kControlPriority);
      break;
    }
    case kCmdTransferReq: {
      for (const auto& item : static_cast<const TransferReq&>(packet).items())
        HandleMsg(item->id, item->data);
      TransferRsp answer;
      answer.SetSeq(packet.GetSeq());
      SendControl(connection, answer, kControlPriority);
      break;
    }
    case kCmdTypingReq: {
      const auto& typing = static_cast<const TypingReq&>(packet);
      if (!typing_callback_.is_null()) {
        PostToOwner(base::Bind(typing_callback_, static_cast<int>(typing.typing_type),
                               (typing.typing_state & 2) != 0, typing.first_id, typing.second_id,
                               typing.third_id, typing.fourth_id));
      }
      break;
    }
    case kCmdServiceNoticeReq: {
      const auto& notice = static_cast<const ServiceNoticeReq&>(packet);
      if (notice.GetNoticeType() != kNoticeUnavailable) {
        LOG(ERROR) << "GapHubLogic: Receive Service Notice Unknown(" << notice.GetNoticeType()
                   << ") " << notice.GetDelayMs() << "ms";
        break;
      }
      LOG(ERROR) << "GapHubLogic: Receive Service Notice Unavailable " << notice.GetDelayMs()
                 << "ms";
      // The stop is posted first: with a short delay it must still come
      // before the restart.
      base::ThreadTaskRunnerHandle::Get()->PostTask(
          FROM_HERE, base::Bind(&GapHubLogicTCP::Stop, weak, true));
      suspend_timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(notice.GetDelayMs()),
                           base::Bind(&GapHubLogicTCP::OnSuspendOver, weak));
      break;
    }
    default:
      // Heartbeat and transfer answers, and Transfer2Req no task claimed.
      break;
  }
}

void GapHubLogicTCP::OnConnectReply(GapTcpConnection* connection,
                                    uint32_t result,
                                    uint64_t token,
                                    uint32_t token_time) {
  if (result == 0) {
    if (hub_token_ == 0) {
      hub_token_ = token;
      hub_token_time_ = token_time;
    }
    if (!connected_callback_.is_null())
      PostToOwner(base::Bind(connected_callback_, hub_token_, hub_token_time_));
    connection->SetMinTaskPriority(kGateOpen, true);
    return;
  }
  LOG(ERROR) << "GapHubLogic: ReceiveCallBack ConnectRsp getResult " << result << " != 0";
  if (result == kResultTokenExpired) {
    hub_token_ = 0;
    hub_token_time_ = 0;
    SendControl(connection,
                ConnectBizReq(0, 0, notify_seq_, first_parameter_, second_parameter_),
                kControlPriority);
    return;
  }
  suspend_timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kRefusedSuspendMs),
                       base::Bind(&GapHubLogicTCP::OnSuspendOver, AsWeakPtr()));
  Stop(false);
  started_ = true;
}

void GapHubLogicTCP::OnSuspendOver() {
  if (started_)
    Start();
}

void GapHubLogicTCP::HandleMsg(uint64_t id, const std::string& payload) {
  if (!message_callback_.is_null())
    PostToOwner(base::Bind(message_callback_, id, payload));
}

void GapHubLogicTCP::PostToOwner(const base::Closure& closure) {
  if (owner_runner_)
    owner_runner_->PostTask(FROM_HERE, closure);
}

void GapHubLogicTCP::SendData(const std::string& label,
                              uint64_t uin,
                              int32_t io_timeout_ms,
                              const PayloadCallback& payload,
                              const ResponseCallback& on_response,
                              const StateCallback& on_state) {
  if (!connection_) {
    LOG(ERROR) << "GapHubLogic: SendData is called when no GapTcpConnection!";
    if (!on_response.is_null())
      on_response.Run(kCgiNoConnection, Peer(), std::string());
    return;
  }
  connection_->Send(kCgiPriority,
                    base::Bind(&PrepareCgi, label, uin, payload, on_response,
                               connection_->AsWeakPtr()),
                    base::Bind(&ForwardTransferState, on_state),
                    io_timeout_ms > 0 ? static_cast<uint64_t>(network::RequestDeadlineMs(io_timeout_ms))
                                      : 0);
}

void GapHubLogicTCP::ReportTypingState(int typing_type,
                                       int state,
                                       uint64_t id1,
                                       uint64_t id2,
                                       uint64_t id3,
                                       uint64_t id4) {
  if (!IsConnected())
    return;
  TypingReq typing;
  typing.first_id = id1;
  typing.second_id = id2;
  typing.typing_type = static_cast<uint32_t>(typing_type);
  typing.typing_state = static_cast<uint32_t>(static_cast<uint8_t>(state)) + 1;
  typing.third_id = id3;
  typing.fourth_id = id4;
  SendControl(connection_.get(), typing, kCgiPriority);
}

void GapHubLogicTCP::ReportTypingRoom(int state,
                                      uint64_t id1,
                                      uint64_t id2,
                                      uint64_t id3,
                                      uint64_t id4) {
  ReportTypingState(kTypingRoom, state, id1, id2, id3, id4);
}

void GapHubLogicTCP::Observe(int type,
                             const content::NotificationSource& source,
                             const content::NotificationDetails& details) {
  if (type != NOTIFICATION_NETWORK_CHANGED)
    return;
  const bool* reachable = content::Details<const bool>(details).ptr();
  if (!reachable || !io_runner_)
    return;
  io_runner_->PostTask(FROM_HERE,
                       base::Bind(&GapHubLogicTCP::OnNetworkChange, AsWeakPtr(), *reachable));
}

void GapHubLogicTCP::OnNetworkChange(bool reachable) {
  LOG(WARNING) << "GapHubLogic: Network changed reachability(" << reachable << ")";
  if (!reachable || !connection_)
    return;
  AbandonCurrentConnection();
  restart_timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kRestartDelayMs),
                       base::Bind(&GapHubLogicTCP::Start, AsWeakPtr()));
}

void GapHubLogicTCP::AbandonCurrentConnection() {
  if (!connection_)
    return;
  connection_->Abandon();
  abandoned_.push_back(std::move(connection_));
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE, base::Bind(&GapHubLogicTCP::DeleteOldestAbandoned, AsWeakPtr()),
      base::TimeDelta::FromMilliseconds(kAbandonedDeleteDelayMs));
}

void GapHubLogicTCP::DeleteOldestAbandoned() {
  if (!abandoned_.empty())
    abandoned_.pop_front();
}

CPlx_Jvk::CheckQrcodeData ToCheckQrcodeData(const jvkauth::CheckQrcodeRsp& rsp) {
  CPlx_Jvk::CheckQrcodeData data;
  data.set_status(rsp.status());
  data.set_vid(rsp.vid());
  data.set_nick_name(rsp.nick_name());
  data.set_icon_url(rsp.icon_url());
  data.set_logo(rsp.logo());
  data.set_is_bind_hcv(rsp.is_bind_hcv());
  data.set_tgt(rsp.tgt());
  data.set_sk1(rsp.sk1());
  data.set_easykey(rsp.easykey());
  data.set_gid(rsp.gid());
  data.set_qrkey(rsp.qrcode_key());
  data.mutable_hcv_info()->CopyFrom(rsp.hcv_info());
  data.mutable_corpbriefinfo()->CopyFrom(rsp.corpbriefinfo());
  return data;
}
