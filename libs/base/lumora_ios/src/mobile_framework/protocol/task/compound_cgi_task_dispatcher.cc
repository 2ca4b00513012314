#include "protocol/task/compound_cgi_task_dispatcher.h"

#include <algorithm>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "protocol/task/lumora_protocol_task.h"

namespace network {

namespace {

// Compounds may use the account's shared dispatcher; a build constant.
constexpr bool kShareHttpDispatcher = true;

void OnGapResponse(scoped_refptr<ProtocolTask> task,
                   const CgiResultCallback& callback,
                   int32_t code,
                   const GapHubLogicTCP::Peer& peer,
                   const std::string& response) {
  task->SetIpType(peer.ip_type);
  task->SetRemoteIp(peer.remote_ip);
  if (!callback.is_null())
    callback.Run(static_cast<ProtocolErrorCode>(code), ProtocolTask::HeaderList(), response);
  else
    task->OnResponse(static_cast<ProtocolErrorCode>(code), ProtocolTask::HeaderList(), response, 200);
}

std::string GapPayload(scoped_refptr<ProtocolTask> task, const std::string& label) {
  task->ResetForSend();
  if (auto* cgi = dynamic_cast<LumoraProtocolTask*>(task.get()))
    cgi->set_send_channel(LumoraProtocolTask::SEND_CHANNEL_LONG_CONNECTION);
  task->SetChannelType(ProtocolTask::CHANNEL_LONG_CONNECTION);
  std::string payload = task->GetRequestBody();
  if (payload.size() > CompoundCgiTaskDispatcher::kMaxLongConnectionPayload)
    LOG(ERROR) << "WARNING: " << label << " attempts sending " << payload.size() << " bytes via gaphub!";
  return payload;
}

void SetTaskRunState(scoped_refptr<ProtocolTask> task, int32_t state) {
  task->SetRunState(state);
}

}  // namespace

CompoundCgiTaskDispatcher::GapSend::GapSend(scoped_refptr<ProtocolTask> task,
                                            const CgiResultCallback& callback)
    : task(std::move(task)), callback(callback) {}

CompoundCgiTaskDispatcher::GapSend::~GapSend() = default;

CompoundCgiTaskDispatcher::CompoundCgiTaskDispatcher(
    bool enable_fast_channels,
    const std::string& name,
    scoped_refptr<GapHubLogicTCP> hub,
    scoped_refptr<HttpCgiTaskDispatcher> shared_dispatcher,
    bool fifo_for_equal_priority,
    int pool_size)
    : HttpCgiTaskDispatcher(enable_fast_channels, name, fifo_for_equal_priority, pool_size),
      gap_hub_(std::move(hub)),
      sender_(new ProtocolTask::Sender()) {
  if (kShareHttpDispatcher && enable_fast_channels && shared_dispatcher)
    global_http_ = std::move(shared_dispatcher);
  else
    own_http_ = new HttpCgiTaskDispatcher(enable_fast_channels, name, fifo_for_equal_priority, pool_size);
}

CompoundCgiTaskDispatcher::~CompoundCgiTaskDispatcher() {
  // Its own inner dispatcher ends its requests as it goes; a key step
  // still to come must not find the compound half gone.
  weak_factory_.InvalidateWeakPtrs();
}

void CompoundCgiTaskDispatcher::SetAllowLongConnection(bool allow) {
  allow_long_connection_ = allow;
}

void CompoundCgiTaskDispatcher::SetGapHubLogic(scoped_refptr<GapHubLogicTCP> hub) {
  gap_hub_ = std::move(hub);
}

void CompoundCgiTaskDispatcher::SetGlobalHttpDispatcher(scoped_refptr<HttpCgiTaskDispatcher> dispatcher) {
  if (kShareHttpDispatcher && enable_fast_channels()) {
    if (global_http_ && global_http_ != dispatcher) {
      left_http_.erase(std::remove_if(left_http_.begin(), left_http_.end(),
                                      [](const base::WeakPtr<HttpCgiTaskDispatcher>& left) { return !left; }),
                       left_http_.end());
      left_http_.push_back(global_http_->GetWeakPtr());
    }
    global_http_ = std::move(dispatcher);
  }
  if (!global_http_ && !own_http_)
    own_http_ = new HttpCgiTaskDispatcher(enable_fast_channels(), name(), false, 5);
}

void CompoundCgiTaskDispatcher::Close() {
  // The answers may drop the owner's last reference; the members below are
  // still needed.
  scoped_refptr<CompoundCgiTaskDispatcher> self(this);
  HttpCgiTaskDispatcher::Close();
  if (own_http_)
    own_http_->Close();
  // The shared dispatcher belongs to the account, not to this compound:
  // only what this compound sent there ends.
  sender_->Close();
  std::vector<base::WeakPtr<HttpCgiTaskDispatcher>> left;
  left.swap(left_http_);
  for (const base::WeakPtr<HttpCgiTaskDispatcher>& road : left) {
    if (road)
      road->EndRequestsOf(sender_.get());
  }
  if (global_http_)
    global_http_->EndRequestsOf(sender_.get());
  // The long connection is the account's too: what it still carries for
  // this compound ends here, and its late answers are dropped.
  std::list<scoped_refptr<GapSend>> sends;
  sends.swap(gap_sends_);
  if (!sends.empty())
    LOG(WARNING) << name() << " closes with " << sends.size() << " request(s) on the long connection";
  for (const scoped_refptr<GapSend>& send : sends) {
    if (send->ended)
      continue;
    send->ended = true;
    send->task->MarkGivenUpByDispatcher();
    if (!send->callback.is_null())
      send->callback.Run(PROTOCOL_ERROR_CANCELLED, ProtocolTask::HeaderList(), std::string());
    else
      send->task->OnResponse(PROTOCOL_ERROR_CANCELLED, ProtocolTask::HeaderList(), std::string(), 0);
  }
}

HttpCgiTaskDispatcher* CompoundCgiTaskDispatcher::SuitableHttpDispatcher() const {
  return global_http_ ? global_http_.get() : own_http_.get();
}

bool CompoundCgiTaskDispatcher::TCPEnable(ProtocolTask* task) {
  return allow_long_connection_ && gap_hub_ && gap_hub_->IsAvailableForCgi() &&
         task->CanUseLongConnection();
}

void CompoundCgiTaskDispatcher::ScheduleTask(scoped_refptr<ProtocolTask> task,
                                             const CgiResultCallback& given_callback) {
  if (closed()) {
    HttpCgiTaskDispatcher::ScheduleTask(task, given_callback);  // answers it unsent
    return;
  }
  // On every road, for the shared dispatcher to know whose it is.
  task->SetSender(sender_);
  if (TCPEnable(task.get())) {
    // The inner HTTP dispatcher takes in hand what it carries.
    const CgiResultCallback callback = TakeInHand(task, given_callback);
    task->SetRunState(ProtocolTask::RUN_STATE_SENDING);
    if (!task->NeedAuth()) {
      OnAuthCallback(task, callback);
      return;
    }
    // No reference to the task in its own closure, nor to this compound
    // (see HttpCgiTaskDispatcher).
    task->SetAuthCallback(base::Bind(&CompoundCgiTaskDispatcher::OnAuthCallbackIfAlive,
                                     weak_factory_.GetWeakPtr(), base::Unretained(task.get()),
                                     callback));
    task->Start();
    return;
  }
  task->SetRunState(ProtocolTask::RUN_STATE_QUEUED);
  SuitableHttpDispatcher()->ScheduleTask(task, given_callback);
}

// static
void CompoundCgiTaskDispatcher::OnAuthCallbackIfAlive(
    base::WeakPtr<CompoundCgiTaskDispatcher> dispatcher,
    ProtocolTask* task,
    const CgiResultCallback& callback) {
  if (dispatcher) {
    dispatcher->OnAuthCallback(task, callback);
    return;
  }
  LOG(WARNING) << "the dispatcher of " << task->GetName() << " is gone: it is not sent";
  task->MarkGivenUpByDispatcher();
  if (!callback.is_null())
    callback.Run(PROTOCOL_ERROR_CANCELLED, ProtocolTask::HeaderList(), std::string());
  else
    task->OnResponse(PROTOCOL_ERROR_CANCELLED, ProtocolTask::HeaderList(), std::string(), 0);
}

void CompoundCgiTaskDispatcher::OnAuthCallback(scoped_refptr<ProtocolTask> task,
                                               const CgiResultCallback& callback) {
  if (closed()) {
    // Its keys came after the owner closed this dispatcher.
    HttpCgiTaskDispatcher::DoScheduleTask(task, callback);  // answers it unsent
    return;
  }
  if (!gap_hub_ || !gap_hub_->IsAvailableForCgi()) {
    // The link dropped while the keys were fetched; they are ready now.
    SuitableHttpDispatcher()->DoScheduleTask(task, callback);
    return;
  }
  const std::string label = task->GetLogText();
  scoped_refptr<GapSend> send = new GapSend(task, callback);
  gap_sends_.push_back(send);
  gap_hub_->SendData(label, task->GetUin(), task->io_timeout(), base::Bind(&GapPayload, task, label),
                     base::Bind(&CompoundCgiTaskDispatcher::OnGapAnswer, weak_factory_.GetWeakPtr(), send),
                     base::Bind(&SetTaskRunState, task));
}

// static
void CompoundCgiTaskDispatcher::OnGapAnswer(base::WeakPtr<CompoundCgiTaskDispatcher> dispatcher,
                                            scoped_refptr<GapSend> send,
                                            int32_t code,
                                            const GapHubLogicTCP::Peer& peer,
                                            const std::string& response) {
  if (send->ended) {
    LOG(WARNING) << send->task->GetName() << " answered after its dispatcher closed: dropped";
    return;
  }
  send->ended = true;
  if (dispatcher)
    dispatcher->gap_sends_.remove(send);
  // Last: the answer may let the compound go.
  OnGapResponse(send->task, send->callback, code, peer, response);
}

CgiTaskDispatcherProxy::CgiTaskDispatcherProxy() = default;

// The dispatcher's own deletion trait moves its end to client thread 7.
CgiTaskDispatcherProxy::~CgiTaskDispatcherProxy() = default;

scoped_refptr<CgiTaskDispatcherProxy> CgiTaskDispatcherProxy::Create(const std::string& name) {
  scoped_refptr<CgiTaskDispatcherProxy> proxy = new CgiTaskDispatcherProxy();
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&CgiTaskDispatcherProxy::CreateOnIO, proxy, name));
  return proxy;
}

void CgiTaskDispatcherProxy::CreateOnIO(const std::string& name) {
  dispatcher_ = new HttpCgiTaskDispatcher(true, name, false, 5);
}

void CgiTaskDispatcherProxy::ScheduleTask(scoped_refptr<ProtocolTask> task) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&CgiTaskDispatcherProxy::ScheduleOnIO,
                                    scoped_refptr<CgiTaskDispatcherProxy>(this), task));
}

void CgiTaskDispatcherProxy::ScheduleOnIO(scoped_refptr<ProtocolTask> task) {
  if (dispatcher_)
    dispatcher_->ScheduleTask(task, CgiResultCallback());
}

}  // namespace network
