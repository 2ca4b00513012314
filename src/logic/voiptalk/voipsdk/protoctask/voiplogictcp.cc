#include "logic/voiptalk/voipsdk/protoctask/voiplogictcp.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/buffer/hi_buffer.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "logic/voiptalk/voipsdk/protoctask/per_host_link_net_context.h"
#include "network/DetectLocalIPStack.h"
#include "network/request_deadline.h"

namespace {

uint32_t ClampTimeout(unsigned value, uint32_t default_ms) {
  if (value == 0)
    return default_ms;
  return std::min<uint32_t>(std::max<uint32_t>(value, VOIPLogicTCP::kMinTimeoutMs),
                            VOIPLogicTCP::kMaxTimeoutMs);
}

// The frame's bytes; empty when it cannot be written.
std::string SerializeFrame(VOIPTcpPacket* packet) {
  HIBuffer out;
  VOIPTcpSerialization serialization;
  if (serialization.write(out, packet) != kVoipFrameOk)
    return std::string();
  return std::string(reinterpret_cast<const char*>(out.GetData()),
                     static_cast<size_t>(out.GetLength()));
}

std::unique_ptr<VOIPTcpPacket> ReadFrame(const std::string& frame) {
  VOIPTcpSerialization serialization;
  VOIPTcpPacket* packet = nullptr;
  serialization.read(reinterpret_cast<const unsigned char*>(frame.data()),
                     static_cast<int>(frame.size()), &packet);
  return std::unique_ptr<VOIPTcpPacket>(packet);
}

}  // namespace

std::string VOIPLogicTCP_KeepAliveData_Proxy(base::WeakPtr<VOIPLogicTCP> owner) {
  return owner ? owner->KeepAliveData_Proxy() : std::string();
}

VOIPLogicTCP::VOIPLogicTCP(const PacketCallback& packet_callback,
                           const PacketCallback& make_package_callback)
    : packet_callback_(packet_callback),
      make_package_callback_(make_package_callback),
      net_context_factory_(base::Bind(&network::MakePerHostLinkNetContext)) {}

VOIPLogicTCP::~VOIPLogicTCP() {
  Stop();
}

void VOIPLogicTCP::SetEndpoint(const VoipLinkEndpoint& endpoint) {
  endpoint_ = endpoint;
}

void VOIPLogicTCP::SetPath(const base::FilePath& dir) {
  netcontext_path_ = dir;
}

void VOIPLogicTCP::SetNetContextFactory(const network::LinkNetContextFactory& factory) {
  net_context_factory_ = factory;
}

void VOIPLogicTCP::SetConnectionTimeouts(unsigned task_timeout_ms, unsigned read_timeout_ms) {
  task_timeout_ms_ = ClampTimeout(task_timeout_ms, kDefaultTaskTimeoutMs);
  read_timeout_ms_ = ClampTimeout(read_timeout_ms, kDefaultReadTimeoutMs);
  if (connection_) {
    connection_->GetConfiguration()->task_timeout_ms = task_timeout_ms_;
    connection_->GetConfiguration()->read_timeout_ms = read_timeout_ms_;
  }
}

void VOIPLogicTCP::Start() {
  LOG(WARNING) << "VOIPLogicTCP Start";
  if (!registrar_) {
    registrar_.reset(new NotificationRegistrationList());
    registrar_->Add(this, NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources());
  }
  restart_timer_.Stop();
  if (!observer_task_runner_)
    observer_task_runner_ = base::ThreadTaskRunnerHandle::Get();
  if (endpoint_.host.empty()) {
    LOG(ERROR) << "VOIPLogic: no long-link host configured, not connecting";
    return;
  }

  if (connection_ && connection_->IsConnected()) {
    if (connection_->IsKeepAliveHealthy(true)) {
      LOG(WARNING) << "VOIPLogic: socket is already connected, skipping start";
      return;
    }
    LOG(WARNING) << "VOIPLogic: bad keep alive, reconnect";
    base::WeakPtr<VOIPLogicTCP> weak = AsWeakPtr();
    connection_->Reset(false);
    if (weak && connection_)
      connection_->Connect();
    return;
  }

  // The old connection goes only once the new one is in place: the tasks it
  // fails may send again at once.
  std::unique_ptr<network::VOIPTcpConnection> previous = std::move(connection_);
  std::unique_ptr<network::VOIPTcpConnection> connection(new network::VOIPTcpConnection(
      base::Bind(&VOIPLogicTCP::OnReceive, AsWeakPtr()),
      base::Bind(&VOIPLogicTCP::OnConnected, AsWeakPtr())));
  std::unique_ptr<network::LinkNetContext> context;
  if (!net_context_factory_.is_null())
    context = net_context_factory_.Run(netcontext_path_);
  std::unique_ptr<network::VOIPTcpConnection::VOIPTcpConnectionPolicy> policy(
      new network::VOIPTcpConnection::VOIPTcpConnectionPolicy(std::move(context), endpoint_.host));
  policy->RegisterHeartBeatTuner();
  connection->InstallPolicy(std::move(policy));
  connection->GetConfiguration()->task_timeout_ms = task_timeout_ms_;
  connection->GetConfiguration()->read_timeout_ms = read_timeout_ms_;
  SetHost(connection.get());
  connection->SetKeepAliveDataProvider(
      base::Bind(&VOIPLogicTCP_KeepAliveData_Proxy, AsWeakPtr()));
  connection_ = std::move(connection);

  base::WeakPtr<VOIPLogicTCP> weak = AsWeakPtr();
  previous.reset();
  if (weak && connection_)
    connection_->Connect();
}

void VOIPLogicTCP::Stop() {
  LOG(WARNING) << "VOIPLogicTCP Stop";
  restart_timer_.Stop();
  if (!connection_)
    return;
  std::unique_ptr<network::VOIPTcpConnection> connection = std::move(connection_);
  connection->Reset(true);
}

bool VOIPLogicTCP::SendDataAvailable() {
  return send_available_ && connection_ && connection_->IsConnected() &&
         connection_->GetMinTaskPriority() <= kRequestPriority;
}

bool VOIPLogicTCP::IsConnect() {
  return connection_ && connection_->IsConnected();
}

void VOIPLogicTCP::SetHost(network::VOIPTcpConnection* connection) {
  connection->SetHost(endpoint_.host, endpoint_.port,
                      base::Bind(&VOIPLogicTCP::HostAddressesThunk, AsWeakPtr(),
                                 connection->AsWeakPtr()));
}

// static
std::vector<std::string> VOIPLogicTCP::HostAddressesThunk(
    base::WeakPtr<VOIPLogicTCP> owner,
    base::WeakPtr<network::TcpConnection> connection,
    const std::string& host,
    uint16_t port) {
  if (!owner || !connection)
    return {};
  return owner->GetHostAddresses(static_cast<network::VOIPTcpConnection*>(connection.get()));
}

std::vector<std::string> VOIPLogicTCP::GetHostAddresses(network::VOIPTcpConnection* connection) {
  network::VOIPTcpConnection::VOIPTcpConnectionPolicy* policy = connection->policy();
  if (!policy)
    return {};
  if (policy->first_attempt_ticks().is_null())
    policy->set_first_attempt_ticks(base::TimeTicks::Now());
  network::LinkNetContext* context = policy->net_context();
  const int status = context->GetSocketStatus(endpoint_.host);
  if (status == network::LinkNetContext::kSocketStatusAvailable ||
      (status == network::LinkNetContext::kSocketStatusRetrying && policy->all_addresses_tried())) {
    std::string ip = context->GetNextIP(endpoint_.host);
    if (!ip.empty()) {
      const std::string prefix = network::kFallbackAddressPrefix;
      if (ip.compare(0, prefix.size(), prefix) == 0) {
        send_available_ = false;
        ip.erase(0, prefix.size());
      } else {
        send_available_ = true;
      }
      sockaddr_storage address;
      socklen_t length = 0;
      MakeSockAddr(ip, endpoint_.port, &address, &length);
      if (length == 0) {
        LOG(ERROR) << "VOIPLogic: no socket address for \"" << ip << "\"";
        return {};
      }
      return {std::string(reinterpret_cast<const char*>(&address), length)};
    }
  }
  if (policy->all_addresses_tried()) {
    send_available_ = true;
    connection->DisableMultiSocket();
    return {};
  }
  policy->set_all_addresses_tried(true);
  send_available_ = true;
  return {"default"};
}

void VOIPLogicTCP::OnConnected(network::TcpConnection* connection,
                               network::ProtocolErrorCode error) {
  auto* voip_connection = static_cast<network::VOIPTcpConnection*>(connection);
  if (error != network::PROTOCOL_ERROR_OK) {
    SetHost(voip_connection);
    return;
  }
  int64_t cost_ms = 0;
  if (auto* policy = voip_connection->policy()) {
    if (policy->first_attempt_ticks().is_null())
      policy->set_first_attempt_ticks(base::TimeTicks::Now());
    else
      cost_ms = (base::TimeTicks::Now() - policy->first_attempt_ticks()).InMilliseconds();
  }
  LOG(WARNING) << "VOIPLogic: connect cost " << cost_ms;
  VOIPTcpSessionPacket notice;
  notice.setCommand(kSessionCommand);
  if (!make_package_callback_.is_null())
    make_package_callback_.Run(&notice);
}

void VOIPLogicTCP::OnReceive(network::TcpConnection* connection,
                             network::ProtocolErrorCode error,
                             const std::string& data) {
  if (error != network::PROTOCOL_ERROR_OK)
    return;
  std::unique_ptr<VOIPTcpPacket> packet = ReadFrame(data);
  if (packet)
    ParsePacket(connection, packet.get());
}

void VOIPLogicTCP::ParsePacket(network::TcpConnection* connection, VOIPTcpPacket* packet) {
  if (packet && !packet_callback_.is_null())
    packet_callback_.Run(packet);
}

void VOIPLogicTCP::SendData(std::string name,
                            const std::shared_ptr<VOIPTcpPacket>& packet,
                            const ReplyCallback& on_reply,
                            const StateCallback& on_state) {
  if (!connection_) {
    LOG(ERROR) << "VOIPLogic: SendData is called when no VOIPTcpConnection!";
    if (!on_reply.is_null())
      on_reply.Run(nullptr, kErrorNoConnection, std::string());
    return;
  }
  connection_->Send(kRequestPriority,
                    base::Bind(&VOIPLogicTCP::WriteBuiltFrame, name, packet, on_reply), on_state);
}

void VOIPLogicTCP::SendData(std::string name,
                            bool flag,
                            int32_t io_timeout_ms,
                            base::Callback<std::string()> make_body,
                            const ReplyCallback& on_reply,
                            const StateCallback& on_state,
                            const base::Callback<bool()>& is_cancelled) {
  if (!connection_) {
    LOG(ERROR) << "VOIPLogic: SendData is called when no VOIPTcpConnection!";
    if (!on_reply.is_null())
      on_reply.Run(nullptr, kErrorNoConnection, std::string());
    return;
  }
  scoped_refptr<network::TcpConnection::Task> task = connection_->Send(
      kRequestPriority,
      base::Bind(&VOIPLogicTCP::WriteRequestFrame, AsWeakPtr(), name, make_body, on_reply),
      on_state,
      io_timeout_ms > 0 ? static_cast<uint64_t>(network::RequestDeadlineMs(io_timeout_ms)) : 0);
  // Its first write may have happened already; the query guards the later
  // ones (a queue behind a connect, a resend after a reconnect).
  if (task && !task->finished())
    task->set_cancel_query(is_cancelled);
}

void VOIPLogicTCP::SendData(network::VOIPTcpConnection* connection,
                            VOIPTcpPacket* packet,
                            unsigned priority) {
  if (!connection || !packet)
    return;
  const std::string name = "voiptcpcmd_" + std::to_string(packet->getCommand());
  connection->Send(priority,
                   base::Bind(&VOIPLogicTCP::WriteNumberedFrame, SerializeFrame(packet), name),
                   network::TcpConnection::TransferStateCallback());
}

// static
void VOIPLogicTCP::WriteBuiltFrame(const std::string& name,
                                   const std::shared_ptr<VOIPTcpPacket>& packet,
                                   const ReplyCallback& on_reply,
                                   network::TcpConnection::Task* task) {
  packet->setStSeq(static_cast<uint32_t>(task->sequence()));
  task->set_name(name);
  task->set_payload(SerializeFrame(packet.get()));
  if (!on_reply.is_null())
    task->set_completion_callback(base::Bind(&VOIPLogicTCP::OnReplyFrame, on_reply));
}

// static
void VOIPLogicTCP::WriteRequestFrame(base::WeakPtr<VOIPLogicTCP> owner,
                                     const std::string& name,
                                     const base::Callback<std::string()>& make_body,
                                     const ReplyCallback& on_reply,
                                     network::TcpConnection::Task* task) {
  VOIPTcpSessionPacket packet;
  packet.setCommand(kRequestCommand);
  if (!make_body.is_null())
    packet.setBody(make_body.Run());
  task->set_name(name);
  if (owner && !owner->make_package_callback_.is_null())
    owner->make_package_callback_.Run(&packet);
  packet.setStSeq(static_cast<uint32_t>(task->sequence()));
  task->set_payload(SerializeFrame(&packet));
  if (!on_reply.is_null())
    task->set_completion_callback(base::Bind(&VOIPLogicTCP::OnReplyFrame, on_reply));
}

// static
void VOIPLogicTCP::WriteNumberedFrame(const std::string& frame,
                                      const std::string& name,
                                      network::TcpConnection::Task* task) {
  task->set_name(name);
  task->set_payload(frame);
}

// static
void VOIPLogicTCP::OnReplyFrame(const ReplyCallback& on_reply,
                                network::TcpConnection* connection,
                                network::ProtocolErrorCode error,
                                const std::string& frame) {
  if (error != network::PROTOCOL_ERROR_OK) {
    on_reply.Run(connection, error, std::string());
    return;
  }
  std::unique_ptr<VOIPTcpPacket> packet = ReadFrame(frame);
  if (!packet) {
    LOG(ERROR) << "VOIPLogic: Unexpected GAPPacket received!";
    on_reply.Run(connection, kErrorUnreadableReply, std::string());
    return;
  }
  on_reply.Run(connection, network::PROTOCOL_ERROR_OK, packet->getBody());
}

std::string VOIPLogicTCP::KeepAliveData_Proxy() {
  if (!connection_)
    return std::string();
  VOIPTcpSessionPacket packet;
  packet.setCommand(kKeepAliveCommand);
  if (!make_package_callback_.is_null())
    make_package_callback_.Run(&packet);
  return SerializeFrame(&packet);
}

void VOIPLogicTCP::Observe(int type,
                           const content::NotificationSource& source,
                           const content::NotificationDetails& details) {
  if (type != NOTIFICATION_NETWORK_CHANGED || !observer_task_runner_)
    return;
  const bool* reachable = content::Details<const bool>(details).ptr();
  if (!reachable)
    return;
  observer_task_runner_->PostTask(
      FROM_HERE, base::Bind(&VOIPLogicTCP::OnNetworkChange, AsWeakPtr(), *reachable));
}

void VOIPLogicTCP::OnNetworkChange(bool reachable) {
  LOG(WARNING) << "VOIPLogic: Network changed reachability(" << (reachable ? 1 : 0) << ")";
  if (!reachable || !connection_)
    return;
  AbandonCurrentConnection();
  restart_timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kRestartDelayMs),
                       base::Bind(&VOIPLogicTCP::Start, AsWeakPtr()));
}

void VOIPLogicTCP::AbandonCurrentConnection() {
  if (!connection_)
    return;
  connection_->Abandon();
  abandoned_connections_.push_back(std::move(connection_));
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE, base::Bind(&VOIPLogicTCP::ReleaseOneAbandonedConnection, AsWeakPtr()),
      base::TimeDelta::FromMilliseconds(kAbandonedLifetimeMs));
}

void VOIPLogicTCP::ReleaseOneAbandonedConnection() {
  if (abandoned_connections_.empty())
    return;
  std::unique_ptr<network::VOIPTcpConnection> connection =
      std::move(abandoned_connections_.front());
  abandoned_connections_.pop_front();
}
