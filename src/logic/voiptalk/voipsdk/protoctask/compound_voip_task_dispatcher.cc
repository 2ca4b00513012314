/*
 * Takes each task through a possible wait for its session and then picks the road for that one
 * send. ScheduleTask turns away the tasks of a closed dispatcher, ScheduleTCPTask waits for
 * authentication where the task needs it, and OnAuthCallback chooses the road. A VoIP task on an
 * available link is handed over as closures, which give the link the payload, the cancel check and
 * a way to report state and reply. Other sends go to the dispatcher that SuitableHttpDispatcher
 * names. A retry that is scheduled here again gets a fresh choice, so one task may change roads.
 */
#include "logic/voiptalk/voipsdk/protoctask/compound_voip_task_dispatcher.h"

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_protocol_task.h"

namespace network {

namespace {

// Compounds may use the account's shared dispatcher; a build constant.
constexpr bool kShareHttpDispatcher = true;

// Bound as the link's source of bytes, so it does not run when the task is scheduled. The
// static_cast holds because OnAuthCallback binds it only after its dynamic_cast has found a VoIP
// task.
std::string LongLinkPayload(scoped_refptr<ProtocolTask> task) {
  task->ResetForSend();
  task->SetChannelType(ProtocolTask::CHANNEL_LONG_CONNECTION);
  auto* voip = static_cast<VoipProtocolTask*>(task.get());
  std::string payload = voip->GetLongLinkData();
  if (payload.size() > CompoundVOIPTaskDispatcher::kMaxLongLinkPayload) {
    LOG(ERROR) << "WARNING: " << task->GetLogText() << " attempts sending " << payload.size()
               << " bytes via gaphub!";
  }
  return payload;
}

// Without a connection the task's address fields stay as they were. A failure shows in |code|
// alone, since OnResponse gets status 200 even then.
void OnLongLinkReply(scoped_refptr<ProtocolTask> task,
                     const CgiResultCallback& callback,
                     TcpConnection* connection,
                     ProtocolErrorCode code,
                     const std::string& body) {
  if (connection) {
    task->SetIpType(static_cast<int32_t>(connection->peer_family()));
    task->SetRemoteIp(connection->peer_address());
  }
  if (!callback.is_null())
    callback.Run(code, ProtocolTask::HeaderList(), body);
  else
    task->OnResponse(code, ProtocolTask::HeaderList(), body, 200);
}

void OnLongLinkState(scoped_refptr<ProtocolTask> task, TransferState state) {
  task->SetRunState(state);
}

}  // namespace

CompoundVOIPTaskDispatcher::CompoundVOIPTaskDispatcher(bool allow_shared,
                                                       const std::string& name,
                                                       scoped_refptr<VOIPLogicTCP> tcp,
                                                       scoped_refptr<HttpCgiTaskDispatcher> global,
                                                       bool fifo_for_equal_priority,
                                                       int max_connections)
    : HttpCgiTaskDispatcher(allow_shared, name, fifo_for_equal_priority, max_connections),
      tcp_(std::move(tcp)) {
  // Just one of the two dispatchers is set here. With |allow_shared| false a given |global| is
  // dropped and an own one made.
  if (kShareHttpDispatcher && allow_shared && global)
    global_dispatcher_ = std::move(global);
  else
    own_dispatcher_ =
        new HttpCgiTaskDispatcher(allow_shared, name, fifo_for_equal_priority, max_connections);
}

CompoundVOIPTaskDispatcher::~CompoundVOIPTaskDispatcher() = default;

void CompoundVOIPTaskDispatcher::SetTCPEnabled(bool enabled) {
  tcp_enabled_ = enabled;
}

void CompoundVOIPTaskDispatcher::SetGapHubLogic(const scoped_refptr<VOIPLogicTCP>& tcp) {
  tcp_ = tcp;
}

// Once set, it takes precedence over |own_dispatcher_|. Null falls back to the own one, which
// exists only if the constructor made it.
void CompoundVOIPTaskDispatcher::SetGlobalHttpDispatcher(
    const scoped_refptr<HttpCgiTaskDispatcher>& dispatcher) {
  global_dispatcher_ = dispatcher;
}

bool CompoundVOIPTaskDispatcher::TCPAvailable() {
  return tcp_ && tcp_->SendDataAvailable();
}

bool CompoundVOIPTaskDispatcher::TCPEnable(ProtocolTask* task) {
  return tcp_enabled_ && TCPAvailable() && task->CanUseLongConnection();
}

HttpCgiTaskDispatcher* CompoundVOIPTaskDispatcher::SuitableHttpDispatcher() const {
  return global_dispatcher_ ? global_dispatcher_.get() : own_dispatcher_.get();
}

void CompoundVOIPTaskDispatcher::ScheduleTask(scoped_refptr<ProtocolTask> task,
                                              const CgiResultCallback& callback) {
  // A failed send is tried again only while this dispatcher is open.
  if (auto* voip = dynamic_cast<VoipProtocolTask*>(task.get()))
    voip->SetDispatcher(this);
  if (closed()) {
    HttpCgiTaskDispatcher::ScheduleTask(task, callback);  // answers it unsent
    return;
  }
  task->SetRunState(ProtocolTask::RUN_STATE_SENDING);
  ScheduleTCPTask(task, callback);
}

void CompoundVOIPTaskDispatcher::Close() {
  // The answers may drop the owner's last reference; the members below are
  // still needed.
  scoped_refptr<CompoundVOIPTaskDispatcher> self(this);
  // The compound closes before its own HTTP dispatcher, so a task answered by the second step
  // already finds the compound closed and is not tried again.
  HttpCgiTaskDispatcher::Close();
  // The shared dispatcher belongs to the account, not to this compound.
  if (own_dispatcher_)
    own_dispatcher_->Close();
}

void CompoundVOIPTaskDispatcher::ScheduleTCPTask(scoped_refptr<ProtocolTask> task,
                                                 const CgiResultCallback& callback) {
  if (!task->NeedAuth()) {
    OnAuthCallback(task, callback);
    return;
  }
  // No reference to the task in its own closure: a task answered through
  // |callback| never finishes, and would keep itself for ever.
  task->SetAuthCallback(base::Bind(&CompoundVOIPTaskDispatcher::OnAuthCallback,
                                   scoped_refptr<CompoundVOIPTaskDispatcher>(this),
                                   base::Unretained(task.get()), callback));
  task->Start();
}

void CompoundVOIPTaskDispatcher::OnAuthCallback(scoped_refptr<ProtocolTask> task,
                                                const CgiResultCallback& callback) {
  if (closed()) {
    // Its keys came after the owner closed this dispatcher.
    HttpCgiTaskDispatcher::DoScheduleTask(task, callback);  // answers it unsent
    return;
  }
  auto* voip = dynamic_cast<VoipProtocolTask*>(task.get());
  if (voip) {
    // The start is not waited for: unless the link is up at once, this send takes HTTP and later
    // ones can use the link.
    if (tcp_ && !tcp_->SendDataAvailable())
      tcp_->Start();
    if (voip->UseTcp() && !TCPAvailable()) {
      LOG(ERROR) << "WARNING: " << task->GetLogText() << " attempts use tcp, but tcp unavailable";
    }
  }
  // With kLongLinkAttempts at 2, the first send (0 retries) and the first retry (1) take the link;
  // the second retry goes by HTTP even if the link is up.
  if (voip && TCPAvailable() && voip->RetryTimes() < kLongLinkAttempts) {
    tcp_->SendData(task->GetLogText(), !task->IsRetryDisabled(), task->io_timeout(),
                   base::Bind(&LongLinkPayload, task),
                   base::Bind(&OnLongLinkReply, task, callback),
                   base::Bind(&OnLongLinkState, task),
                   base::Bind(&ProtocolTask::IsCanceled, task));
    return;
  }
  // Reached by tasks of other kinds, by sends that find the link down and by later retries.
  SuitableHttpDispatcher()->DoScheduleTask(task, callback);
}

}  // namespace network
