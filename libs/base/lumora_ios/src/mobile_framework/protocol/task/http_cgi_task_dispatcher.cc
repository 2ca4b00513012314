#include "protocol/task/http_cgi_task_dispatcher.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "network/curl_connection.h"
#include "network/http_log_privacy.h"
#include "network/net_flow_stat.h"
#include "network/network_buffer.h"
#include "network/proxy_info.h"
#include "protocol/task/http_mock_dispatcher.h"
#include "protocol/task/http_task.h"
#include "protocol/task/lumora_protocol_task.h"

namespace network {

namespace {

// Local overrides of the build: 1 forces a road on, 0 leaves it to the
// account, anything else forces it off.
constexpr int kHttp2Override = 0;
constexpr int kHttpMockOverride = 1;

std::atomic<int> g_account_http2{0};
std::atomic<int> g_account_http_mock{0};

bool SwitchOn(int local_override, int account_value) {
  return local_override == 1 || (local_override == 0 && account_value == 1);
}

bool ProxyConfigured() {
  net::ProxyInfo proxy;
  return net::GetProxyInfo(&proxy);
}

// Fixed bytes of a request line and the headers libcurl adds itself.
constexpr uint64_t kRequestOverhead = 74;

void RunResultCallback(const CgiResultCallback& callback,
                       int32_t code,
                       const ProtocolTask::HeaderList& headers,
                       const std::string& body) {
  callback.Run(static_cast<ProtocolErrorCode>(code), headers, body);
}

// A task that never reached the wire hears |code| through its callback,
// or itself when it has none. Only a dispatcher that closed or went gives
// a task up unsent.
void AnswerUnsent(scoped_refptr<ProtocolTask> task,
                  const CgiResultCallback& callback,
                  ProtocolErrorCode code) {
  task->MarkGivenUpByDispatcher();
  if (!callback.is_null())
    callback.Run(code, ProtocolTask::HeaderList(), std::string());
  else
    task->OnResponse(code, ProtocolTask::HeaderList(), std::string(), 0);
}

// The dispatchers of this thread with requests in hand. They are kept from
// here, not from their requests, so that nothing they dispatch holds them
// and no request is in a cycle with its dispatcher. When the thread's loop
// goes, the ones still kept are closed and let go.
class KeptDispatchers final : public base::MessageLoop::DestructionObserver {
 public:
  static KeptDispatchers& OfThisThread() {
    static thread_local KeptDispatchers kept;
    return kept;
  }
  ~KeptDispatchers() override {
    if (loop_)
      loop_->RemoveDestructionObserver(this);
  }

  void Keep(HttpCgiTaskDispatcher* dispatcher) {
    if (!loop_ && base::MessageLoop::current()) {
      loop_ = base::MessageLoop::current();
      loop_->AddDestructionObserver(this);
    }
    kept_[dispatcher] = dispatcher;
  }
  // The reference it kept, for the caller to drop when it is safe to.
  scoped_refptr<HttpCgiTaskDispatcher> LetGo(HttpCgiTaskDispatcher* dispatcher) {
    auto it = kept_.find(dispatcher);
    if (it == kept_.end())
      return nullptr;
    scoped_refptr<HttpCgiTaskDispatcher> reference = std::move(it->second);
    kept_.erase(it);
    return reference;
  }
  size_t size() const { return kept_.size(); }

  // base::MessageLoop::DestructionObserver:
  void WillDestroyCurrentMessageLoop() override {
    loop_->RemoveDestructionObserver(this);
    loop_ = nullptr;
    std::map<HttpCgiTaskDispatcher*, scoped_refptr<HttpCgiTaskDispatcher>> ending;
    ending.swap(kept_);
    if (!ending.empty())
      LOG(WARNING) << ending.size() << " CGI dispatcher(s) close with the thread's loop";
    for (auto& entry : ending)
      entry.second->Close();
  }

 private:
  base::MessageLoop* loop_ = nullptr;
  std::map<HttpCgiTaskDispatcher*, scoped_refptr<HttpCgiTaskDispatcher>> kept_;
};

// A callback's answer lets go of its request's hold once it has run.
struct AnswerOnce {
  CgiResultCallback callback;
  scoped_refptr<ProtocolTask::Hold> hold;
};

int RunAnswerOnce(const std::shared_ptr<AnswerOnce>& answer,
                  ProtocolErrorCode code,
                  const ProtocolTask::HeaderList& headers,
                  const std::string& body) {
  // Kept through the answer, which may hand the task over again.
  const scoped_refptr<ProtocolTask::Hold> hold = std::move(answer->hold);
  return answer->callback.Run(code, headers, body);
}

HttpMockDispatcher::ResponseCallback AdaptCallback(const CgiResultCallback& callback) {
  if (callback.is_null())
    return HttpMockDispatcher::ResponseCallback();
  return base::Bind(&RunResultCallback, callback);
}

}  // namespace

// One request in a dispatcher's hand. It holds the dispatcher weakly and
// may go on any thread (a task's last reference goes where its owner is).
class HttpCgiTaskDispatcher::InHand final : public ProtocolTask::Hold {
 public:
  explicit InHand(HttpCgiTaskDispatcher* dispatcher)
      : dispatcher_(dispatcher->weak_factory_.GetWeakPtr()),
        runner_(base::ThreadTaskRunnerHandle::IsSet() ? base::ThreadTaskRunnerHandle::Get() : nullptr) {
    dispatcher->CountIn();
  }

 private:
  ~InHand() override {
    if (!runner_ || runner_->BelongsToCurrentThread())
      CountOut(dispatcher_);
    else
      runner_->PostTask(FROM_HERE, base::Bind(&InHand::CountOut, dispatcher_));
  }
  static void CountOut(base::WeakPtr<HttpCgiTaskDispatcher> dispatcher) {
    if (dispatcher)
      dispatcher->CountOut();
  }

  const base::WeakPtr<HttpCgiTaskDispatcher> dispatcher_;
  const scoped_refptr<base::SingleThreadTaskRunner> runner_;
};

HttpCgiTaskDispatcher::HttpCgiTaskDispatcher(bool enable_fast_channels,
                                             const std::string& name,
                                             bool fifo_for_equal_priority,
                                             int pool_size)
    : AsyncTaskDispatcher(name, fifo_for_equal_priority),
      enable_fast_channels_(enable_fast_channels),
      mock_dispatcher_(new HttpMockDispatcher(name, pool_size)) {
  SetPoolConfig(static_cast<size_t>(std::max(pool_size, 1)), true, std::string());
}

HttpCgiTaskDispatcher::~HttpCgiTaskDispatcher() {
  // Let go with requests in flight: they end here, answered
  // PROTOCOL_ERROR_CANCELLED, and a key step or retry still to come finds
  // the dispatcher gone.
  destroying_ = true;
  weak_factory_.InvalidateWeakPtrs();
  EndEverything();
  mock_dispatcher_->Close();
}

// static
size_t HttpCgiTaskDispatcher::HeldByRequestsForTesting() {
  return KeptDispatchers::OfThisThread().size();
}

void HttpCgiTaskDispatcher::CountIn() {
  if (in_hand_++ == 0)
    KeptDispatchers::OfThisThread().Keep(this);
}

void HttpCgiTaskDispatcher::CountOut() {
  if (--in_hand_ > 0)
    return;
  // Last: it may be the dispatcher's last reference.
  KeptDispatchers::OfThisThread().LetGo(this);
}

CgiResultCallback HttpCgiTaskDispatcher::TakeInHand(scoped_refptr<ProtocolTask> task,
                                                    const CgiResultCallback& callback) {
  scoped_refptr<InHand> hold = new InHand(this);
  if (callback.is_null()) {
    task->HoldUntilFinished(hold);
    return callback;
  }
  auto answer = std::make_shared<AnswerOnce>();
  answer->callback = callback;
  answer->hold = hold;
  return base::Bind(&RunAnswerOnce, answer);
}

void HttpCgiTaskDispatcher::SetAccountHttp2Switch(int value) {
  g_account_http2 = value;
}

void HttpCgiTaskDispatcher::SetAccountHttpMockSwitch(int value) {
  g_account_http_mock = value;
}

bool HttpCgiTaskDispatcher::Http2SwitchOn() {
  return SwitchOn(kHttp2Override, g_account_http2);
}

bool HttpCgiTaskDispatcher::HttpMockSwitchOn() {
  return SwitchOn(kHttpMockOverride, g_account_http_mock);
}

void HttpCgiTaskDispatcher::SetHttp2Logic(scoped_refptr<http2::Http2Logic> logic) {
  LOG(WARNING) << "[http2] " << name() << (logic ? " got Http2Logic!" : " release Http2Logic!");
  http2_logic_ = std::move(logic);
}

void HttpCgiTaskDispatcher::Close() {
  // The answers may drop the owner's last reference.
  scoped_refptr<HttpCgiTaskDispatcher> self(this);
  AsyncTaskDispatcher::Close();
  mock_dispatcher_->Close();
  if (http2_logic_)
    http2_logic_->Close();
  // A request still to come back (keys, a retry) is answered unsent
  // without it, so its requests no longer keep it.
  KeptDispatchers::OfThisThread().LetGo(this);
}

void HttpCgiTaskDispatcher::EndRequestsOf(const ProtocolTask::Sender* sender) {
  if (!sender || closed())
    return;
  // The answers may drop the owner's last reference.
  scoped_refptr<HttpCgiTaskDispatcher> self(this);
  AbandonWaitingStepsIf(
      [sender](const void* tag) { return static_cast<const ProtocolTask*>(tag)->SentBy(sender); });
  std::vector<CurlConnection*> carrying;
  for (const auto& entry : curl_tasks_) {
    if (entry.second->SentBy(sender))
      carrying.push_back(entry.first);
  }
  for (CurlConnection* connection : carrying) {
    // An answer above may have handed the connection to another request.
    auto it = curl_tasks_.find(connection);
    if (it != curl_tasks_.end() && it->second->SentBy(sender))
      connection->Cancel();
  }
  mock_dispatcher_->EndRequestsOf(sender);
  if (http2_logic_)
    http2_logic_->EndRequestsOf(sender);
}

void HttpCgiTaskDispatcher::EndAccountRequests() {
  if (closed())
    return;
  account_->Close();
  EndRequestsOf(account_.get());
}

void HttpCgiTaskDispatcher::MarkAsCarried(ProtocolTask* task) {
  const ProtocolTask::Sender* sender = task->sender();
  const bool outlives = task->outlives_account() || (sender && sender->outlives_accounts());
  task->SetAccount(outlives ? nullptr : account_);
}

bool HttpCgiTaskDispatcher::CanSendByHttp2(ProtocolTask* task) {
  if (ProxyConfigured() || !enable_fast_channels_ || !http2_logic_)
    return false;
  if (task && !task->CanUseHttp2())
    return false;
  if (!Http2SwitchOn())
    return false;
  if (auto* cgi = dynamic_cast<LumoraProtocolTask*>(task))
    return cgi->transport_option() != 1 && cgi->transport_option() != 3;
  return true;
}

bool HttpCgiTaskDispatcher::CanSendByHttpMock(ProtocolTask* task) {
  if (ProxyConfigured() || !enable_fast_channels_ || !HttpMockSwitchOn())
    return false;
  if (auto* cgi = dynamic_cast<LumoraProtocolTask*>(task))
    return cgi->transport_option() != 1 && !cgi->need_socks_proxy();
  if (auto* http = dynamic_cast<HttpTask*>(task))
    return http->allow_http_mock;
  return true;
}

void HttpCgiTaskDispatcher::ScheduleTask(scoped_refptr<ProtocolTask> task,
                                         const CgiResultCallback& given_callback) {
  MarkAsCarried(task.get());
  if (AnsweredAsClosed(task, given_callback))
    return;
  const CgiResultCallback callback = TakeInHand(task, given_callback);
  if (!CanSendByHttp2(task.get()) && CanSendByHttpMock(task.get())) {
    mock_dispatcher_->AddTask(task, AdaptCallback(callback));
    return;
  }
  if (!task->NeedAuth()) {
    DoScheduleTask(task, callback);
    return;
  }
  // The task keeps this closure and runs it itself, so it holds no
  // reference to the task: a task answered through |callback| never
  // finishes, and would keep itself for ever. Nor to this dispatcher,
  // which the task's transfer would then keep through its own connection.
  task->SetAuthCallback(base::Bind(&HttpCgiTaskDispatcher::DoScheduleIfAlive,
                                   weak_factory_.GetWeakPtr(), base::Unretained(task.get()),
                                   callback));
  task->Start();
}

void HttpCgiTaskDispatcher::DoScheduleTask(scoped_refptr<ProtocolTask> task,
                                           const CgiResultCallback& callback) {
  MarkAsCarried(task.get());
  // Its keys may have come after the owner closed this dispatcher.
  if (AnsweredAsClosed(task, callback))
    return;
  // Each road marks a family CGI's send_channel when it prepares the send.
  if (CanSendByHttp2(task.get())) {
    http2_logic_->RunTask(task, callback);
    return;
  }
  if (CanSendByHttpMock(task.get())) {
    mock_dispatcher_->ScheduleTask(task, AdaptCallback(callback));
    return;
  }
  task->SetRunState(ProtocolTask::RUN_STATE_SENDING);
  // The step is run now or kept in this dispatcher's own waiting list.
  ScheduleOrQueue(base::Bind(&HttpCgiTaskDispatcher::ConfigTaskAndConnection,
                             base::Unretained(this), task, callback),
                  1, base::Bind(&AnswerUnsent, task, callback), task.get());
}

// static
void HttpCgiTaskDispatcher::DoScheduleIfAlive(base::WeakPtr<HttpCgiTaskDispatcher> dispatcher,
                                              ProtocolTask* task,
                                              const CgiResultCallback& callback) {
  if (dispatcher) {
    dispatcher->DoScheduleTask(task, callback);
    return;
  }
  LOG(WARNING) << "the dispatcher of " << task->GetName() << " is gone: it is not sent";
  AnswerUnsent(task, callback, PROTOCOL_ERROR_CANCELLED);
}

// static
void HttpCgiTaskDispatcher::RetryIfAlive(base::WeakPtr<HttpCgiTaskDispatcher> dispatcher,
                                         scoped_refptr<ProtocolTask> task) {
  if (dispatcher) {
    dispatcher->ScheduleTask(task, CgiResultCallback());
    return;
  }
  LOG(WARNING) << "the dispatcher of " << task->GetName() << " is gone: it is not retried";
  AnswerUnsent(task, CgiResultCallback(), PROTOCOL_ERROR_CANCELLED);
}

bool HttpCgiTaskDispatcher::AnsweredAsClosed(scoped_refptr<ProtocolTask> task,
                                             const CgiResultCallback& callback) {
  if (!Ended(task.get()))
    return false;
  if (closed())
    LOG(WARNING) << name() << " is closed: " << task->GetName() << " is not sent";
  else
    LOG(WARNING) << name() << ": the sender of " << task->GetName() << " closed: it is not sent";
  AnswerUnsent(task, callback, PROTOCOL_ERROR_CANCELLED);
  return true;
}

void HttpCgiTaskDispatcher::ConfigTaskAndConnection(scoped_refptr<ProtocolTask> task,
                                                    const CgiResultCallback& callback) {
  // Its sender closed while it waited for a connection: the connection
  // goes to the next step first, in the queue's order, then it is answered.
  if (Ended(task.get())) {
    RunPendingTask();
    AnsweredAsClosed(task, callback);
    return;
  }
  CurlConnection* connection = GetFlaggedConnection();
  if (!connection) {
    LOG(ERROR) << "HttpCgiTaskDispatcher ConfigTaskAndConnection GetFlaggedConnection pConnection is NULL!";
    return;
  }
  if (!connection->InitEasyHandle(task->GetLogText(), task->UseBodyReader()))
    LOG(ERROR) << "HttpCgiTaskDispatcher ConfigTaskAndConnection pConnection init failed!";
  task->ResetForSend();
  if (auto* cgi = dynamic_cast<LumoraProtocolTask*>(task.get()))
    cgi->set_send_channel(LumoraProtocolTask::SEND_CHANNEL_CURL);
  task->SetChannelType(ProtocolTask::CHANNEL_CURL);
  task->ConfigTaskAndConnection(connection);
  curl_tasks_[connection] = task.get();
  // The connection is this dispatcher's, so its completion needs no
  // reference: one would keep a dispatcher let go alive through its own
  // transfer.
  StartTransfer(connection, base::Bind(&HttpCgiTaskDispatcher::OnCompleteCallback,
                                       base::Unretained(this), task, connection, callback));
  AsyncProcess(connection);
}

void HttpCgiTaskDispatcher::OnCompleteCallback(scoped_refptr<ProtocolTask> task,
                                               CurlConnection* connection,
                                               const CgiResultCallback& callback,
                                               ProtocolErrorCode error_code) {
  // The answer may drop the owner's last reference.
  scoped_refptr<HttpCgiTaskDispatcher> self(destroying_ ? nullptr : this);
  curl_tasks_.erase(connection);
  task->SetIpType(connection->remote_ip_family());
  task->SetRemoteIp(connection->remote_ip());
  task->SetConnectTime(static_cast<int32_t>(connection->connect_time_ms()));

  uint64_t bytes = kRequestOverhead;
  if (NetWorkBuffer* sent = connection->GetSendBuffer())
    bytes += sent->GetSize();
  for (const std::string& line : connection->request_header_lines())
    bytes += line.size() + 2;
  if (NetWorkBuffer* received = connection->GetReceiveBuffer())
    bytes += received->GetSize();
  bytes += connection->GetResponseHeaders().size();
  NetFlowStat::AddFlow(bytes);

  if (error_code == PROTOCOL_ERROR_OK) {
    ParseResponse(task, connection, callback);
    return;
  }
  // Close() and EndRequestsOf() cancel the transfers in flight.
  if (error_code == PROTOCOL_ERROR_CANCELLED && Ended(task.get()))
    task->MarkGivenUpByDispatcher();
  if (!callback.is_null()) {
    callback.Run(error_code, ProtocolTask::HeaderList(), std::string());
  } else if (task->GetRetryDelay() > 0 && !Ended(task.get())) {
    // The delay belongs to the failed send: read it before PrepareRetry
    // counts the retry.
    const int delay = task->GetRetryDelay();
    task->PrepareRetry();
    RetryLater(task, delay);
  } else {
    const int64_t status = connection->GetResponseCode();
    task->OnResponse(error_code, ProtocolTask::HeaderList(), std::string(), status == 590 ? 590 : 0);
  }
  ReleaseConnection(connection);
}

void HttpCgiTaskDispatcher::ParseResponse(scoped_refptr<ProtocolTask> task,
                                          CurlConnection* connection,
                                          const CgiResultCallback& callback) {
  const int64_t status = connection->GetResponseCode();
  const ProtocolTask::HeaderList headers = connection->ParseResponseHeaders();
  NetWorkBuffer* received = connection->GetReceiveBuffer();
  const std::string body = received ? received->GetContent() : std::string();
  if (status >= 200 && status <= 299) {
    if (!callback.is_null())
      callback.Run(PROTOCOL_ERROR_OK, headers, body);
    else
      task->OnResponse(PROTOCOL_ERROR_OK, headers, body, status);
  } else {
    LOG(ERROR) << "Http response error: " << status << ", " << task->GetName();
    LOG(ERROR) << "headers :";
    for (const auto& header : connection->ParseResponseHeadersForLog())
      LOG(ERROR) << header.first << " : " << header.second;
    LOG(ERROR) << "response is : " << BodyForLog(body);
    if (!callback.is_null()) {
      callback.Run(PROTOCOL_ERROR_BAD_RESPONSE, headers, body);
    } else {
      const int delay = task->GetRetryDelay();
      if (delay <= 0 || !task->CanRetryOnHttpError() || Ended(task.get())) {
        task->OnResponse(PROTOCOL_ERROR_BAD_RESPONSE, headers, body, status);
      } else {
        task->PrepareRetry();
        RetryLater(task, delay);
      }
    }
  }
  ReleaseConnection(connection);
}

void HttpCgiTaskDispatcher::RetryLater(scoped_refptr<ProtocolTask> task, int delay_seconds) {
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE, base::Bind(&HttpCgiTaskDispatcher::RetryIfAlive, weak_factory_.GetWeakPtr(), task),
      base::TimeDelta::FromSeconds(delay_seconds));
}

}  // namespace network
