/*
 * Runs HTTP/2 client requests as nghttp2 streams over one connected socket. ExecuteTask queues a
 * task and, when there is no usable connection, starts the path PrepareDNS, OnDnsResolved,
 * Connect, OnConnect; the session then turns tasks into bytes, and Receive feeds the server's
 * bytes back to the static callbacks, which fill and finish the tasks. state_ gates writing:
 * STATE_SENDING holds new tasks in pending_ and session output in held_output_ until the current
 * write is through. Tasks move from pending_ to running_, keyed by stream id, and Reset ends
 * whatever is left in both.
 */
#include "protocol/http2/http2_connection.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/threading/thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/utility/url_util.h"
#include "network/DetectLocalIPStack.h"
#include "network/builtin_root_certificates.h"
#include "network/dynamic_timeout.h"
#include "network/http_log_privacy.h"
#include "network/request_deadline.h"
#include "network/net_errors.h"
#include "network/network_context.h"
#include "network/network_switches.h"
#include "network/lookup_thread.h"
#include "network/protocol_error_code.h"
#include "network/tcp_connect_statistics.h"
#include "protocol/http2/http2_socket.h"

namespace http2 {

namespace {

// Counted up without a lock in the constructor, so two threads must not construct connections at
// the same time. The first connection gets id 1, which Tag() puts in front of its log lines.
int32_t g_next_connection_id = 0;

// The connect cost's statistics key, shared with the other connections.
constexpr int32_t kConnectCostStatisticsKey = 78502592;

// Set by tests on client thread 7, read on lookup threads, also on those
// an abandoned connection left running.
std::mutex& LocalResolverMutex() {
  // Allocated once and never deleted, so a lookup thread still running while the process exits
  // does not meet a destroyed mutex. The resolver below is kept in the same way.
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// LocalResolverMutex() must be held for as long as the returned reference is used.
Http2Connection::LocalResolver& LocalResolverOverride() {
  static Http2Connection::LocalResolver* resolver = new Http2Connection::LocalResolver();
  return *resolver;
}

// Hands out a copy, so LocalDNS can run the resolver after the lock is released and a slow lookup
// does not block SetLocalResolverForTesting.
Http2Connection::LocalResolver CurrentLocalResolver() {
  std::lock_guard<std::mutex> lock(LocalResolverMutex());
  return LocalResolverOverride();
}

// On client thread 0: joins an abandoned lookup thread.
void StopDnsThreadOnUi(scoped_refptr<net::LookupThread> holder) {
  // Waits for the thread to end. StopDnsThreadLater was queued behind the lookup on that same
  // thread, so the lookup itself is already over and is not part of the wait.
  holder->thread()->Stop();
  LOG(WARNING) << "[http2] Dns thread stop on UI_loop! ID: " << holder->thread_id();
}

// On the lookup thread, once its lookup has returned.
void StopDnsThreadLater(scoped_refptr<net::LookupThread> holder) {
  scoped_refptr<base::SingleThreadTaskRunner> ui =
      LumoraThread::GetTaskRunnerForThread(LumoraThread::UI);
  if (!ui || !ui->PostDelayedTask(FROM_HERE, base::Bind(&StopDnsThreadOnUi, holder),
                                  base::TimeDelta::FromMilliseconds(100))) {
    LOG(ERROR) << "[http2] Post dns_thread to UI_loop failed! ID: " << holder->thread_id();
    // A thread cannot join itself; it ends with the process.
    holder->AddRef();
  }
}

void ResolveOnDnsThread(const std::string& host,
                        uint16_t port,
                        int32_t connection_id,
                        scoped_refptr<base::SingleThreadTaskRunner> io_runner,
                        int thread_id,
                        base::Callback<void(const std::vector<std::string>&)> reply) {
  std::vector<std::string> addresses = Http2Connection::LocalDNS(host, port, connection_id);
  // The reply is posted and not called here: it is bound to a weak pointer to the connection,
  // which may be dereferenced only on the connection's own thread.
  if (!io_runner->PostTask(FROM_HERE, base::Bind(reply, addresses)))
    LOG(ERROR) << "[http2] Post dns_thread to IO_loop failed! thread_id: " << thread_id;
}

std::string JoinTexts(const std::vector<std::string>& texts) {
  std::string joined;
  // Empty texts leave no separator behind: "a", "" and "b" give "a; b".
  for (const std::string& text : texts) {
    if (text.empty())
      continue;
    if (!joined.empty())
      joined += "; ";
    joined += text;
  }
  return joined;
}

const char* FrameTypeName(uint8_t type, std::string* scratch) {
  // The index is the frame type number, so DATA is 0 and ALTSVC is 10. For higher types the text
  // is built in |scratch|, and the returned pointer is good only while the caller keeps that
  // string unchanged.
  static const char* const kNames[] = {"DATA",     "HEADERS", "PRIORITY", "RST",
                                       "SETTINGS", "PUSH_PROMISE", "PING", "GOAWAY",
                                       "WINDOW_UPDATE", "CONTINUATION", "ALTSVC"};
  if (type < sizeof(kNames) / sizeof(kNames[0]))
    return kNames[type];
  *scratch = "UNKNOWN(" + std::to_string(type) + ")";
  return scratch->c_str();
}

std::string SettingName(int32_t id) {
  // Setting ids start at 1, hence the empty first entry.
  static const char* const kNames[] = {"",
                                       "HEADER_TABLE_SIZE",
                                       "ENABLE_PUSH",
                                       "MAX_CONCURRENT_STREAMS",
                                       "INITIAL_WINDOW_SIZE",
                                       "MAX_FRAME_SIZE",
                                       "MAX_HEADER_LIST_SIZE"};
  if (id >= 1 && id <= 6)
    return kNames[id];
  return "UNKNOWN(" + std::to_string(id) + ")";
}

// Headers that describe one hop of HTTP/1.1 and are malformed in HTTP/2.
bool IsConnectionSpecific(const std::string& lower_name, const std::string& value) {
  // Expects the name in lower case, as BuildRequestHeaders makes it. "te" is allowed only with the
  // value "trailers"; "host" is dropped because :authority already carries the host.
  if (lower_name == "te")
    return !base::EqualsCaseInsensitiveASCII(value, "trailers");
  return lower_name == "connection" || lower_name == "keep-alive" ||
         lower_name == "proxy-connection" || lower_name == "transfer-encoding" ||
         lower_name == "upgrade" || lower_name == "host";
}

}  // namespace

// Before C++17 a constexpr static member needs a definition outside the class as soon as it is
// bound to a reference or its address is taken.
constexpr char Http2Connection::kDnsThreadName[];
constexpr char Http2Connection::kAddressDefault[];
constexpr uint32_t Http2Connection::kMaxExecuteTaskCount;
constexpr size_t Http2Connection::kChunkSize;
constexpr size_t Http2Connection::kMaxResponseBytes;
constexpr int64_t Http2Connection::kMaxResponseHeaderBytes;

Http2Connection::Http2Connection() : connection_id_(++g_next_connection_id) {
  data_provider_.source.ptr = nullptr;
  data_provider_.read_callback = &Http2Connection::OnDataSourceRead;
  registrations_.Add(this, NOTIFICATION_NETWORK_CHANGED,
                     content::NotificationService::AllSources());
  LOG(WARNING) << Tag() << "Http2Connection construct!";
}

Http2Connection::~Http2Connection() {
  LOG(WARNING) << Tag() << "Http2Connection deconstruct!";
  // Tasks still running or waiting get their completion with PROTOCOL_ERROR_CONNECTION_RESET, so
  // their owners hear an answer even when the connection goes away. Those completions run inside
  // this destructor.
  Reset();
}

std::string Http2Connection::Tag() const {
  return "[http2](" + std::to_string(connection_id_) + ") ";
}

// static
void Http2Connection::SetLocalResolverForTesting(LocalResolver resolver) {
  std::lock_guard<std::mutex> lock(LocalResolverMutex());
  LocalResolverOverride() = std::move(resolver);
}

bool Http2Connection::IsExceedMaxExecuteCount() const {
  return execute_task_count_ >= kMaxExecuteTaskCount;
}

bool Http2Connection::HasTask() const {
  return !running_.empty() || !pending_.empty();
}

bool Http2Connection::IsConnected() const {
  // Set only once a connect has succeeded; attempts still under way sit in connecting_sockets_.
  return socket_ != nullptr;
}

int64_t Http2Connection::GetStreamLimit() {
  if (!session_)
    return std::numeric_limits<int64_t>::max();
  // kStreamHeadroom streams are kept back from what the peer allows. The log lines add it again to
  // show the peer's own number, which is exact unless the floor of one stream applied.
  const int64_t peer = nghttp2_session_get_remote_settings(
      session_, NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS);
  // A small peer limit still leaves one stream.
  return std::max<int64_t>(1, peer - kStreamHeadroom);
}

bool Http2Connection::IsExceedMaxConcurrentStreams() {
  if (!session_)
    return false;
  return static_cast<int64_t>(running_.size()) >= GetStreamLimit();
}

int64_t Http2Connection::TakeConnectCost() {
  // The cost is handed out once: the first task that takes it after a connect reports it, and
  // tasks that reuse the connection report 0.
  const int64_t cost = connect_cost_ms_;
  connect_cost_ms_ = 0;
  return cost;
}

// Gives a task what is known of the connection that is to carry it. It runs before the task is
// submitted, so a task that then fails to start still reports the peer it was meant for.
void Http2Connection::HandOverDetails(Http2Task* task) {
  task->connect_ms = TakeConnectCost();
  task->ip_type = peer_ip_type_;
  task->remote_ip = peer_ip_;
}

void Http2Connection::SetState(int state) {
  state_ = state;
}

// Writes no request itself: it queues the task or starts a connection for it. A task waits for the
// connect, for the end of the current write, or for a stream to close, and is then taken up by
// SendFirstPending, CheckPendingTask or TakeRiders.
void Http2Connection::ExecuteTask(scoped_refptr<Http2Task> task) {
  if (state_ == STATE_CONNECTING || state_ == STATE_SENDING) {
    LOG(INFO) << Tag() << "Connection status: " << state_ << " Hold task: " << task->label;
    pending_.push_back(task);
    return;
  }
  if (IsExceedMaxConcurrentStreams()) {
    LOG(WARNING) << Tag() << "Exceed max concurrent cout: " << GetStreamLimit() + kStreamHeadroom
                 << " running_task size: " << running_.size();
    pending_.push_back(task);
    return;
  }
  bool reconnect = state_ == STATE_UNCONNECTED;
  // An idle connection is judged before it is used again. Silence counts from last_activity_, set
  // on connect and on each successful read, in whole seconds: with a limit of 60, a pause of 60.9
  // seconds still passes and one of 61 leads to a new connection.
  if (state_ == STATE_IDLE) {
    const int64_t idle_seconds = (base::Time::Now() - last_activity_).InSeconds();
    if (idle_seconds > network::GetHttpsTimeOutSecondSwitch()) {
      LOG(WARNING) << Tag() << "task: " << task->label << " Connection is not active! Reconnect!";
      reconnect = true;
    } else if (IsExceedMaxExecuteCount()) {
      LOG(WARNING) << Tag() << "task: " << task->label
                   << " Connection exceeding the maximum number of executions! "
                      "connection_execute_task_count: "
                   << execute_task_count_ << " running_task size: " << running_.size()
                   << " pending_task size: " << pending_.size();
      // A connection that has used up its count is replaced only when nothing runs or waits on it,
      // because Reset would end those tasks. Otherwise the new task still goes out on the old
      // connection.
      reconnect = !HasTask();
    }
    if (reconnect)
      Reset();
  }
  if (reconnect) {
    SetState(STATE_CONNECTING);
    // Queued before PrepareDNS, which may run its callback before it returns: a lookup that cannot
    // start must find the task in pending_ to finish it. Queued after Reset, which would have
    // ended it.
    pending_.push_back(task);
    PrepareDNS(task->url, base::Bind(&Http2Connection::OnDnsResolved, AsWeakPtr()));
    return;
  }
  // Sent on the next turn of the loop, together with the tasks given in
  // this one.
  pending_.push_back(task);
  AsyncCheckPendingTask();
}

void Http2Connection::OnScheduledSend() {
  // Cleared before the check, so that whatever the check sets off can post another one.
  send_scheduled_ = false;
  CheckPendingTask();
}

void Http2Connection::AsyncCheckPendingTask() {
  // One posted check serves every stream that closed before it runs.
  if (send_scheduled_)
    return;
  send_scheduled_ = true;
  base::ThreadTaskRunnerHandle::Get()->PostTask(
      FROM_HERE, base::Bind(&Http2Connection::OnScheduledSend, AsWeakPtr()));
}

void Http2Connection::CheckPendingTask() {
  if (state_ != STATE_IDLE)
    return;
  if (IsExceedMaxConcurrentStreams()) {
    LOG(WARNING) << Tag() << "Exceed max concurrent cout: " << GetStreamLimit() + kStreamHeadroom
                 << " running_task size: " << running_.size();
    return;
  }
  // Stops at the first task that starts: STATE_SENDING is then set, TakeRiders has taken along
  // what fitted, and the end of the write comes back here. A task that cannot start is finished
  // and the next one tried, so one bad request does not hold up the queue.
  while (!pending_.empty()) {
    TaskRef task = pending_.front();
    HandOverDetails(task.get());
    pending_.pop_front();
    if (SendTask(task))
      return;
    FinishTask(network::PROTOCOL_ERROR_START_FAILED, task);
  }
}

// Runs the completion a task was given at most once. The callback is moved out and cleared before
// the call, so a second finish of the same task, for instance by a Reset inside the completion,
// finds nothing to run. Callers take the task out of running_ or pending_ beforehand.
void Http2Connection::FinishTask(int32_t code, scoped_refptr<Http2Task> task) {
  DeleteTaskTimer(task->stream_id);
  if (task->completion.is_null())
    return;
  Http2Task::CompletionCallback completion = std::move(task->completion);
  task->completion.Reset();
  completion.Run(code, task.get());
}

void Http2Connection::FinishAllRunningTasks(int32_t code) {
  // Swapped out first, because a completion may start tasks or call Reset and so change running_
  // during the loop.
  std::map<int32_t, TaskRef> running;
  running.swap(running_);
  for (auto& entry : running)
    FinishTask(code, entry.second);
}

void Http2Connection::FinishAllPendingTasks(int32_t code) {
  // The same swap: a task that a completion queues lands in the new list and is not finished by
  // this loop.
  std::list<TaskRef> pending;
  pending.swap(pending_);
  for (TaskRef& task : pending)
    FinishTask(code, task);
}

std::vector<scoped_refptr<Http2Task>> Http2Connection::TakeTasksOf(const void* sender) {
  std::vector<TaskRef> ended;
  // Without this check a null |sender| would match tasks that have no sender or account set. The
  // tasks taken are returned with their completions not yet run, which leaves telling their owners
  // to the caller.
  if (!sender)
    return ended;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if ((*it)->sender == sender || (*it)->account == sender) {
      ended.push_back(*it);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  bool reset_streams = false;
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->second->sender == sender || it->second->account == sender) {
      // A running task has timers and an open stream to undo; the waiting ones above have neither
      // yet.
      DeleteTaskTimer(it->first);
      SubmitCancel(it->first, it->second.get());
      ended.push_back(it->second);
      it = running_.erase(it);
      reset_streams = true;
    } else {
      ++it;
    }
  }
  if (ended.empty())
    return ended;
  LOG(WARNING) << Tag() << ended.size() << " task(s) of a closed sender end";
  // Maybe called from inside the session's receive (an answer that closed
  // a sender): the session sends nothing from there.
  if (reset_streams && base::ThreadTaskRunnerHandle::IsSet()) {
    base::ThreadTaskRunnerHandle::Get()->PostTask(
        FROM_HERE, base::Bind(&Http2Connection::SendSessionData, AsWeakPtr()));
  }
  return ended;
}

// Drops the session, the lookup, the sockets and the timers first and finishes the tasks last, so
// the completions start out with nothing of the old connection left and no timer of an ended task
// fires later. A caller that wants another code than CONNECTION_RESET finishes the tasks itself
// before calling this.
void Http2Connection::Reset() {
  LOG(WARNING) << Tag() << "Connection Reset! pending_task size: " << pending_.size()
               << " running_task size: " << running_.size()
               << " connection_execute_task_count: " << execute_task_count_;
  execute_task_count_ = 0;
  state_ = STATE_UNCONNECTED;
  last_activity_ = base::Time();
  connect_start_ = base::TimeTicks();
  connect_cost_ms_ = 0;
  peer_ip_type_ = 0;
  peer_ip_.clear();
  if (session_) {
    nghttp2_session_del(session_);
    session_ = nullptr;
  }
  if (dns_thread_)
    AbandonDnsThread();
  dns_timeout_timer_.reset();
  socket_.reset();
  connecting_sockets_.clear();
  multi_socket_timer_.reset();
  connect_timeout_timer_.reset();
  task_timers_.clear();
  task_deadlines_.clear();
  target_.Reset();
  held_output_.clear();
  FinishAllRunningTasks(network::PROTOCOL_ERROR_CONNECTION_RESET);
  FinishAllPendingTasks(network::PROTOCOL_ERROR_CONNECTION_RESET);
}

// Lets go of a lookup without waiting for it. getaddrinfo cannot be interrupted, and joining the
// thread here would block until it returns, so the stop is queued behind the lookup on its own
// thread and passed on from there to the UI thread. A reply that still arrives is dropped by
// OnLocalDNSFinished.
void Http2Connection::AbandonDnsThread() {
  LOG(WARNING) << Tag() << "Http2Connection reset but dns_thread is available! ID: "
               << dns_thread_->thread_id();
  scoped_refptr<net::LookupThread> holder = std::move(dns_thread_);
  dns_thread_ = nullptr;
  holder->thread()->task_runner()->PostTask(FROM_HERE,
                                            base::Bind(&StopDnsThreadLater, holder));
}

void Http2Connection::Observe(int type,
                              const content::NotificationSource& source,
                              const content::NotificationDetails& details) {
  if (type != NOTIFICATION_NETWORK_CHANGED)
    return;
  // Only a report that the network is reachable acts; when it is lost, the connection is left as
  // it is.
  const bool* reachable = content::Details<const bool>(details).ptr();
  if (!reachable || !*reachable)
    return;
  LOG(WARNING) << Tag()
               << "network reachable! Reset connection and retry all running/pending task!  "
                  "Running count: "
               << running_.size() << " Pending count: " << pending_.size();
  network::ResetDynamicTimeout();
  std::vector<TaskRef> tasks;
  // Collected running tasks first, by stream id and so in the order they were submitted, then the
  // waiting ones in queue order.
  for (auto& entry : running_)
    tasks.push_back(entry.second);
  for (TaskRef& task : pending_)
    tasks.push_back(task);
  // Emptied before Reset, which would otherwise finish these tasks instead of leaving them to be
  // sent again.
  running_.clear();
  pending_.clear();
  Reset();
  // The first task finds STATE_UNCONNECTED and starts the connect; the others are normally held in
  // pending_ behind it.
  for (TaskRef& task : tasks) {
    task->ResetForResend();
    ExecuteTask(task);
  }
}

// Resolution and connecting ---------------------------------------------------

void Http2Connection::PrepareDNS(const std::string& url, const DnsCallback& callback) {
  ::ParseUrl(url, target_.host, target_.port, target_.scheme, target_.path);
  NetworkContext* context = NetworkContextImpl::GetInstance();
  resolver_ = context ? context->GetHttpDnsResolver() : nullptr;
  std::vector<std::string> answers;
  if (resolver_) {
    for (const std::string& ip : resolver_->GetHostIPs(target_.host)) {
      if (!ip.empty()) {
        target_.addresses.push_back(ip);
        answers.push_back(ip);
      }
    }
  }
  if (!target_.addresses.empty()) {
    target_.addresses.push_back(kAddressDefault);
    for (const std::string& ip : resolver_->GetConfigIPs(target_.host))
      target_.addresses.push_back(ip);
    LOG(WARNING) << Tag() << "HTTPDNS host: " << target_.host << " port: " << target_.port
                 << " result: " << JoinTexts(answers);
    callback.Run(0);
    return;
  }

  scoped_refptr<net::LookupThread> thread = new net::LookupThread(Http2Connection::kDnsThreadName);
  if (!thread->Start()) {
    LOG(ERROR) << Tag() << "cannot start " << kDnsThreadName;
    callback.Run(-1);
    return;
  }
  if (dns_thread_)
    AbandonDnsThread();
  dns_thread_ = thread;
  ScheduleDnsTimeoutTimer();
  // The thread id travels with the reply, so that OnLocalDNSFinished can tell this lookup from one
  // that was abandoned.
  base::Callback<void(const std::vector<std::string>&)> reply = base::Bind(
      &Http2Connection::OnLocalDNSFinished, AsWeakPtr(), thread->thread_id(), callback);
  thread->thread()->task_runner()->PostTask(
      FROM_HERE, base::Bind(&ResolveOnDnsThread, target_.host,
                            static_cast<uint16_t>(target_.port), connection_id_,
                            base::ThreadTaskRunnerHandle::Get(), thread->thread_id(), reply));
}

// static
std::vector<std::string> Http2Connection::LocalDNS(const std::string& host,
                                                   uint16_t port,
                                                   int32_t id) {
  // Runs on the lookup thread and so uses no member of the connection; the id is passed in only
  // for the log lines.
  const std::string tag = "[http2](" + std::to_string(id) + ") ";
  LOG(WARNING) << tag << "LocalDNS start! host: " << host << " port: " << port;
  std::vector<std::string> ipv4;
  std::vector<std::string> ipv6;
  const LocalResolver resolver = CurrentLocalResolver();
  if (resolver) {
    for (const std::string& ip : resolver(host, port))
      (GetIPType(ip) == EIPType_IPv6 ? ipv6 : ipv4).push_back(ip);
  } else {
    addrinfo hints;
    // Zeroed hints ask for any address family and socket type; entries other than IPv4 and IPv6
    // are skipped below.
    memset(&hints, 0, sizeof(hints));
    addrinfo* result = nullptr;
    const int ret = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result);
    if (ret != 0) {
      const char* text = gai_strerror(ret);
      LOG(ERROR) << tag << "LocalDNS failed! ret: " << ret << " " << (text ? text : "(null)");
      return {};
    }
    for (addrinfo* entry = result; entry; entry = entry->ai_next) {
      if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
        continue;
      char text[NI_MAXHOST] = {0};
      // Turned back into numeric text, the form in which target_.addresses and the log use
      // addresses.
      if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof(text), nullptr, 0,
                      NI_NUMERICHOST) != 0) {
        continue;
      }
      (entry->ai_family == AF_INET6 ? ipv6 : ipv4).push_back(text);
    }
    freeaddrinfo(result);
  }
  std::vector<std::string> all = ipv4;
  all.insert(all.end(), ipv6.begin(), ipv6.end());
  const int local_stack = DetectLocalIPStack();
  const int enable_ipv6 = network::GetEnableIPv6Switch();
  LOG(WARNING) << tag << "LocalDNS finish! host: " << host << " port: " << port
               << " result: " << JoinTexts(all) << " localStack: " << local_stack
               << " enable_ipv6: " << enable_ipv6;
  return OrderLookupResults(ipv6, ipv4, local_stack, enable_ipv6);
}

// static
std::vector<std::string> Http2Connection::OrderLookupResults(const std::vector<std::string>& ipv6,
                                                             const std::vector<std::string>& ipv4,
                                                             int local_stack,
                                                             int enable_ipv6) {
  // Decides which family is tried first. On a dual stack, switch 3 gives IPv6 alone, 2 gives IPv6
  // then IPv4, 1 gives IPv4 then IPv6, and other values give IPv4 alone; where one family is
  // wanted alone, the other stands in if that one is empty. An IPv6 stack puts IPv6 first and
  // keeps IPv4 behind it. In the remaining cases only IPv4 is used, so a host with nothing but
  // IPv6 addresses gives an empty list.
  std::vector<std::string> first;
  std::vector<std::string> second;
  if (local_stack == ELocalIPStack_Dual) {
    if (enable_ipv6 == 3) {
      first = ipv6.empty() ? ipv4 : ipv6;
    } else if (enable_ipv6 == 2) {
      first = ipv6;
      second = ipv4;
    } else if (enable_ipv6 == 1) {
      first = ipv4;
      second = ipv6;
    } else {
      first = ipv4.empty() ? ipv6 : ipv4;
    }
  } else if (local_stack == ELocalIPStack_IPv6) {
    first = ipv6;
    second = ipv4;
  } else {
    first = ipv4;
  }
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

void Http2Connection::OnLocalDNSFinished(int thread_id,
                                         const DnsCallback& callback,
                                         const std::vector<std::string>& addresses) {
  // The weak pointer in the callback covers a connection that is gone; this covers one that was
  // reset since then and may already have another lookup running.
  if (!dns_thread_ || dns_thread_->thread_id() != thread_id) {
    LOG(WARNING) << Tag() << "LocalDNS connection maybe reset! Don't callback!";
    return;
  }
  // The lookup is over: the thread is joined here.
  dns_thread_ = nullptr;
  dns_timeout_timer_.reset();
  for (const std::string& ip : addresses)
    target_.addresses.push_back(ip);
  // Configured addresses come after the ones looked up, so a lookup that found nothing still
  // counts as a success when some are configured.
  if (resolver_) {
    for (const std::string& ip : resolver_->GetConfigIPs(target_.host))
      target_.addresses.push_back(ip);
  }
  callback.Run(target_.addresses.empty() ? -1 : 0);
}

void Http2Connection::OnDnsTimeout() {
  LOG(ERROR) << Tag() << "LocalDNS timeout! host: " << target_.host << " port: " << target_.port;
  // Finished here so that the tasks report a time-out; left to Reset they would report
  // CONNECTION_RESET. Reset also abandons the lookup thread, which may still be waiting for its
  // answer.
  FinishAllPendingTasks(network::PROTOCOL_ERROR_TIMEOUT);
  Reset();
}

void Http2Connection::OnDnsResolved(int result) {
  if (result != 0) {
    FinishAllPendingTasks(network::PROTOCOL_ERROR_CONNECT_FAILED);
    Reset();
    return;
  }
  // Starts the clock for the whole connect phase over all attempts, which OnConnect reports to the
  // statistics. The |start| taken in Connect times a single attempt and becomes connect_cost_ms_.
  connect_start_ = base::TimeTicks::Now();
  Connect();
}

// Opens one more attempt beside those already under way; the first socket to connect wins in
// OnConnect. Each call restarts both timers, so the next attempt may follow kMultiConnectDelayMs
// after this one, and the connect time-out counts from the latest attempt.
void Http2Connection::Connect() {
  ScheduleMultiSocketTimer();
  ScheduleConnectTimeoutTimer();
  std::shared_ptr<net::AsyncSocket> socket = CreateSocket();
  connecting_sockets_.push_back(socket);
  const base::TimeTicks start = base::TimeTicks::Now();
  // The callback holds the socket weakly. An attempt dropped from connecting_sockets_ is not kept
  // alive by its own callback, and OnConnect ignores it.
  socket->Connect(base::Bind(&Http2Connection::OnConnect, AsWeakPtr(),
                             std::weak_ptr<net::AsyncSocket>(socket), start),
                  net::AttemptCallback());
}

void Http2Connection::ScheduleMultiSocketTimer() {
  multi_socket_timer_.reset(new base::OneShotTimer());
  multi_socket_timer_->Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kMultiConnectDelayMs),
                             base::Bind(base::IgnoreResult(&Http2Connection::TriggerMultiConnect),
                                        AsWeakPtr()));
}

void Http2Connection::ScheduleConnectTimeoutTimer() {
  connect_timeout_timer_.reset(new base::OneShotTimer());
  connect_timeout_timer_->Start(
      FROM_HERE, base::TimeDelta::FromMilliseconds(network::GetDynamicConnectTimeout()),
      base::Bind(&Http2Connection::OnConnectTimeout, AsWeakPtr()));
}

void Http2Connection::ScheduleDnsTimeoutTimer() {
  dns_timeout_timer_.reset(new base::OneShotTimer());
  dns_timeout_timer_->Start(
      FROM_HERE, base::TimeDelta::FromMilliseconds(network::GetDynamicConnectTimeout()),
      base::Bind(&Http2Connection::OnDnsTimeout, AsWeakPtr()));
}

std::shared_ptr<net::AsyncSocket> Http2Connection::CreateSocket() {
  // The sockets never outlive the connection that owns them.
  net::DnsResolverCallback resolver = base::Bind(&Http2Connection::SelectAddress, base::Unretained(this));
  base::Callback<void(int, const std::string&)> log =
      base::Bind(&Http2Connection::OnSocketLog, AsWeakPtr());
  return std::make_shared<net::Http2Socket>(target_.host, static_cast<uint16_t>(target_.port),
                                            network::GetTrustedRootCertificates(), resolver, log);
}

void Http2Connection::OnSocketLog(int severity, const std::string& text) {
  if (text.empty())
    return;
  if (severity >= 2)
    LOG(ERROR) << Tag() << text;
  else if (severity == 1)
    LOG(WARNING) << Tag() << text;
  else
    LOG(INFO) << Tag() << text;
}

// The sockets get this as their resolver. The first entry is removed as it is handed out, so
// parallel attempts each take an entry of their own, and an empty list is what stops
// TriggerMultiConnect. A result is the raw bytes of a socket address in a string. kAddressDefault
// is returned as it stands for its own entry, for text that makes no address, for an empty list
// and for another host.
std::vector<std::string> Http2Connection::SelectAddress(const std::string& host, uint16_t port) {
  if (host == target_.host && !target_.addresses.empty()) {
    const std::string ip = target_.addresses.front();
    target_.addresses.erase(target_.addresses.begin());
    LOG(WARNING) << Tag() << "use ip: " << ip << " for connecting";
    if (ip != kAddressDefault) {
      sockaddr_storage address;
      socklen_t length = 0;
      MakeSockAddr(ip, port, &address, &length);
      if (length > 0)
        return {std::string(reinterpret_cast<const char*>(&address), length)};
    }
  }
  return {kAddressDefault};
}

bool Http2Connection::TriggerMultiConnect() {
  // False tells OnConnect that there is no address left to try; the timer that also calls this
  // ignores the result.
  if (target_.addresses.empty())
    return false;
  LOG(WARNING) << Tag() << "trigger multi-connect strategy! resolved ip size: "
               << target_.addresses.size();
  Connect();
  return true;
}

void Http2Connection::OnConnectTimeout() {
  LOG(ERROR) << Tag() << "Connect timeout! host: " << target_.host
             << " current resolved ip list size: " << target_.addresses.size();
  // An address left means another attempt with a fresh time-out, and the attempts under way are
  // kept. The waiting tasks fail only once the list is used up.
  if (!target_.addresses.empty()) {
    Connect();
    return;
  }
  FinishAllPendingTasks(network::PROTOCOL_ERROR_TIMEOUT);
  Reset();
}

void Http2Connection::OnConnect(std::weak_ptr<net::AsyncSocket> weak_socket,
                                base::TimeTicks start,
                                int result) {
  // Null when the attempt was dropped meanwhile. Otherwise this reference keeps the socket alive
  // to the end of the method, even after it is erased from the list or Reset clears it.
  std::shared_ptr<net::AsyncSocket> socket = weak_socket.lock();
  if (!socket)
    return;
  peer_ip_ = SockAddrToIPString(socket->GetPeerAddress());
  peer_ip_type_ = GetIPType(peer_ip_);
  network::TcpConnectStatistics::RecordHttp2(peer_ip_type_, result < 0 ? result : 0);
  connect_cost_ms_ = (base::TimeTicks::Now() - start).InMilliseconds();

  if (result < 0) {
    connecting_sockets_.erase(
        std::remove(connecting_sockets_.begin(), connecting_sockets_.end(), socket),
        connecting_sockets_.end());
    if (!connecting_sockets_.empty()) {
      // The attempts still under way keep a time-out of their own.
      ScheduleConnectTimeoutTimer();
      return;
    }
    // No attempt is left under way, so the next address is tried at once and not after the
    // multi-connect delay.
    if (!TriggerMultiConnect()) {
      LOG(ERROR) << Tag() << "Connect failed! ret: " << result
                 << " pending_task size: " << pending_.size();
      FinishAllPendingTasks(network::PROTOCOL_ERROR_CONNECT_FAILED);
      Reset();
    }
    return;
  }

  connect_timeout_timer_.reset();
  if (!connect_start_.is_null()) {
    QdxOssUtil::LogOfflineKVMac(kConnectCostStatisticsKey, "M_HTTP2_conn_cost",
                                (base::TimeTicks::Now() - connect_start_).InMilliseconds());
  }
  last_activity_ = base::Time::Now();
  execute_task_count_ = 0;
  LOG(WARNING) << Tag() << "Connect success! time: " << connect_cost_ms_
               << "ms host: " << target_.host << " ip: " << peer_ip_ << ":" << target_.port;
  socket_ = socket;
  // Lets go of the slower attempts; socket_ already holds the winner. With the multi-connect timer
  // gone as well, no further attempt starts.
  connecting_sockets_.clear();
  multi_socket_timer_.reset();
  if (!InitNgHttp2()) {
    FinishAllPendingTasks(network::PROTOCOL_ERROR_START_FAILED);
    Reset();
    return;
  }
  // Reading starts before the first request is written. If bytes came in at once, SendSessionData
  // may already be writing the session's own frames; the state is then STATE_SENDING, and the
  // waiting tasks go out from CheckPendingTask when that write ends. A read that failed has reset
  // the connection and ended the tasks.
  Receive();
  if (state_ != STATE_UNCONNECTED && state_ != STATE_SENDING && !pending_.empty())
    SendFirstPending();
}

void Http2Connection::SendFirstPending() {
  while (!pending_.empty()) {
    TaskRef task = pending_.front();
    HandOverDetails(task.get());
    pending_.pop_front();
    if (SendTask(task))
      return;
    FinishTask(network::PROTOCOL_ERROR_START_FAILED, task);
    // No task could be started. Reset leads back to STATE_UNCONNECTED; in STATE_CONNECTING later
    // tasks would be queued with nothing left to send them.
    if (pending_.empty())
      Reset();
  }
}

// Session and transfer --------------------------------------------------------

bool Http2Connection::InitNgHttp2() {
  nghttp2_session_callbacks* callbacks = nullptr;
  int rv = nghttp2_session_callbacks_new(&callbacks);
  if (rv != 0) {
    LOG(ERROR) << Tag() << "InitNgHttp2 new callbacks failed! ret: " << rv;
    return false;
  }
  // No source pointer is needed, since OnDataSourceRead finds the request body through the stream
  // id.
  data_provider_.source.ptr = nullptr;
  data_provider_.read_callback = &Http2Connection::OnDataSourceRead;
  nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, &Http2Connection::OnFrameSend);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Http2Connection::OnFrameRecv);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, &Http2Connection::OnHeader);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks,
                                                           &Http2Connection::OnDataChunkRecv);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks,
                                                        &Http2Connection::OnStreamClose);
  // |this| comes back as |user_data| in the static callbacks. The session keeps its own copy of
  // the callback table, so the table is deleted right after, whether or not this call worked.
  rv = nghttp2_session_client_new(&session_, callbacks, this);
  nghttp2_session_callbacks_del(callbacks);
  if (rv != 0) {
    session_ = nullptr;
    LOG(ERROR) << Tag() << "InitNgHttp2 new client session falied! ret: " << rv;
    return false;
  }
  // Only queues the frame. The client preface and these SETTINGS leave with the first bytes
  // drained from the session, which may be those of the first request. On failure session_ stays
  // set, and the Reset in OnConnect deletes it.
  rv = nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
  if (rv != 0) {
    LOG(ERROR) << Tag() << "InitNgHttp2 submit settings failed! ret: " << rv;
    return false;
  }
  return true;
}

// static
std::vector<std::pair<std::string, std::string>> Http2Connection::BuildRequestHeaders(
    const Http2Task& task) {
  // The port is named only when it is not the scheme's default: under https, host "h" with port
  // 8443 gives "h:8443" and with 443 just "h". Port 0 counts as not set.
  std::string authority = task.host;
  if (task.port != 0 && task.port != GetDefaultPortForScheme(task.scheme))
    authority += ":" + std::to_string(task.port);
  // HTTP/2 requires the pseudo-headers, whose names begin with a colon, to come before ordinary
  // fields, so the task's own headers are appended after them.
  std::vector<std::pair<std::string, std::string>> headers = {
      {":method", task.method == Http2Task::kMethodPost ? "POST" : "GET"},
      {":path", task.path},
      {":scheme", task.scheme},
      {":authority", authority},
      {"accept", "*/*"},
  };
  for (const auto& header : task.request_headers) {
    if (header.first.empty() || header.second.empty())
      continue;
    // Field names are lower case on the wire.
    const std::string name = base::ToLowerASCII(header.first);
    if (IsConnectionSpecific(name, header.second))
      continue;
    headers.emplace_back(name, header.second);
  }
  return headers;
}

bool Http2Connection::SendTask(TaskRef task) {
  if (!InitSendTaskData(task))
    return false;
  // Set before the steps below can run a callback: a task given to ExecuteTask from such a
  // callback is then queued and not started in the middle of this one.
  SetState(STATE_SENDING);
  ++execute_task_count_;
  LOG(WARNING) << Tag() << "task: " << task->label
               << " Send data total size: " << task->send_buffer->GetSize()
               << " connection_execute_task_count: " << execute_task_count_;
  TakeRiders(task.get());
  SendTaskInternal(task);
  return true;
}

// The size is checked before a rider is added and not after, so the last one may take the buffer
// past kChunkSize; SendTaskInternal then writes it in several pieces. The stream and execution
// limits are looked at again for each rider, because each one started adds to both counts.
void Http2Connection::TakeRiders(Http2Task* lead) {
  // Queued tasks that fit go out in the lead's write: one TLS record and
  // one system call for many small requests, in queue order.
  while (!pending_.empty() && lead->send_buffer->GetSize() < kChunkSize &&
         !IsExceedMaxConcurrentStreams() && !IsExceedMaxExecuteCount()) {
    TaskRef rider = pending_.front();
    pending_.pop_front();
    HandOverDetails(rider.get());
    if (!InitSendTaskData(rider)) {
      FinishTask(network::PROTOCOL_ERROR_START_FAILED, rider);
      continue;
    }
    ++execute_task_count_;
    // Appended in the order the session produced the bytes. Header blocks are compressed against a
    // state shared by the whole connection, so the peer must receive the rider's bytes after the
    // lead's.
    const std::string& bytes = rider->send_buffer->GetContent();
    lead->send_buffer->Write(bytes.data(), bytes.size());
    // The rider's own buffer is marked as read to its end, since its bytes now belong to the
    // lead's write. Its counters likewise show them as sent before the socket has taken them.
    rider->send_buffer->SetPosition(rider->send_buffer->GetSize());
    rider->counters[Http2Task::kSentBytes] = rider->counters[Http2Task::kRequestBytes];
    rider->counters[Http2Task::kLastTransfer] = base::Time::Now().ToTimeT();
    // SendTaskInternal arms the timers of the lead only, so the rider's are started here.
    ScheduleTaskTimeoutTimer(rider.get());
    if (!rider->run_state.is_null())
      rider->run_state.Run(2);
    LOG(WARNING) << Tag() << "task: " << rider->label << " Send data total size: " << bytes.size()
                 << " with task: " << lead->label
                 << " connection_execute_task_count: " << execute_task_count_;
  }
}

// Submits the task as a new stream and drains the session into the task's send buffer; nothing
// reaches the socket yet. On success the task is in running_ under its stream id. On false it is
// not, and the sending methods then finish it with PROTOCOL_ERROR_START_FAILED.
bool Http2Connection::InitSendTaskData(TaskRef task) {
  if (!session_)
    return false;
  task->ParseUrl();
  const std::vector<std::pair<std::string, std::string>> headers = BuildRequestHeaders(*task);
  std::vector<nghttp2_nv> nva;
  for (const auto& header : headers) {
    nghttp2_nv nv;
    // The cast only suits the C struct: with NGHTTP2_NV_FLAG_NONE the library copies name and
    // value, so |headers| need not outlive the submit. The lengths are C string lengths, so a
    // value ends at its first NUL.
    nv.name = reinterpret_cast<uint8_t*>(const_cast<char*>(header.first.c_str()));
    nv.namelen = strlen(header.first.c_str());
    nv.value = reinterpret_cast<uint8_t*>(const_cast<char*>(header.second.c_str()));
    nv.valuelen = strlen(header.second.c_str());
    nv.flags = NGHTTP2_NV_FLAG_NONE;
    nva.push_back(nv);
  }
  // The data provider is passed for requests without a body too. The stream's end then travels in
  // a DATA frame, which OnDataSourceRead marks as the last one at once when there is nothing to
  // send.
  const int32_t stream_id =
      nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), &data_provider_, this);
  task->stream_id = stream_id;
  if (stream_id < 0) {
    LOG(ERROR) << Tag() << "InitSendTaskData get stream_id failed! task: " << task->label;
    return false;
  }
  LOG(WARNING) << Tag() << "InitSendTaskData got stream_id: " << stream_id
               << " task: " << task->label;
  auto existing = running_.find(stream_id);
  if (existing != running_.end()) {
    LOG(ERROR) << Tag() << "This is a fatal error! StreamId is repeated! StreamId: " << stream_id
               << " old task: " << existing->second->label << " new task: " << task->label;
    SubmitCancel(stream_id, task.get());
    return false;
  }
  // Must come before the drain below: nghttp2_session_mem_send calls OnDataSourceRead, which looks
  // the task up here and fails when it is missing.
  running_[stream_id] = task;
  for (;;) {
    // Takes out everything the session has ready, so frames queued earlier, such as SETTINGS or a
    // stream reset, can travel in this buffer and count in kRequestBytes. Body bytes beyond the
    // peer's flow-control window stay in the session and leave through SendSessionData once the
    // peer has opened the window. Each piece is copied at once, as the library's pointer lasts
    // only until the next call.
    const uint8_t* data = nullptr;
    const ssize_t length = nghttp2_session_mem_send(session_, &data);
    if (length <= 0)
      break;
    task->send_buffer->Write(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  }
  task->counters[Http2Task::kRequestBytes] = static_cast<int64_t>(task->send_buffer->GetSize());
  if (task->send_buffer->GetSize() == 0) {
    running_.erase(stream_id);
    SubmitCancel(stream_id, task.get());
    LOG(ERROR) << Tag() << "Send data is empty! stream_id: " << stream_id
               << " task: " << task->label;
    return false;
  }
  return true;
}

// Only queues a RST_STREAM, which leaves when the session is next drained. There is no session
// left when a completion has reset the connection just before. Callers normally take the task out
// of running_, so the OnStreamClose that follows finds no task to finish.
void Http2Connection::SubmitCancel(int32_t stream_id, Http2Task* task) {
  if (!session_)
    return;
  const int rv = nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream_id, NGHTTP2_CANCEL);
  if (nghttp2_is_fatal(rv))
    LOG(ERROR) << Tag() << "task: " << task->label << " submit rst stream failed! rv: " << rv;
}

// static
ssize_t Http2Connection::OnDataSourceRead(nghttp2_session* session,
                                          int32_t stream_id,
                                          uint8_t* buf,
                                          size_t length,
                                          uint32_t* data_flags,
                                          nghttp2_data_source* source,
                                          void* user_data) {
  Http2Connection* self = static_cast<Http2Connection*>(user_data);
  Http2Task* task = self->FindRunning(stream_id);
  if (!task)
    return NGHTTP2_ERR_CALLBACK_FAILURE;
  // Carries the room in |buf| into Read() and the number of bytes copied back out.
  size_t read = length;
  if (task->request_body)
    task->request_body->Read(reinterpret_cast<char*>(buf), &read);
  else
    read = 0;
  // The body ends when a read comes up short or the position has reached the size. The position
  // check catches a body that fills the room exactly: 100 bytes read into room for 100 end the
  // stream now, without an extra empty DATA frame.
  if (read < length || read == 0 ||
      (task->request_body &&
       task->request_body->GetPosition() >= task->request_body->GetSize())) {
    *data_flags |= NGHTTP2_DATA_FLAG_EOF;
  }
  return static_cast<ssize_t>(read);
}

Http2Task* Http2Connection::FindRunning(int32_t stream_id) {
  auto it = running_.find(stream_id);
  return it == running_.end() ? nullptr : it->second.get();
}

void Http2Connection::SendTaskInternal(TaskRef task) {
  if (!socket_) {
    LOG(ERROR) << Tag() << "task: " << task->label << " Connection is invalid when sending!";
    return;
  }
  while (socket_) {
    // A stream that ended meanwhile (answered early, timed out, aborted)
    // keeps no time-out; the rest of its bytes still go out.
    if (FindRunning(static_cast<int32_t>(task->stream_id)) == task.get())
      ScheduleTaskTimeoutTimer(task.get());
    scoped_refptr<net::IOBuffer> chunk = new net::IOBuffer(kChunkSize);
    size_t length = kChunkSize;
    task->send_buffer->Read(chunk->data(), &length);
    if (length == 0) {
      // The buffer is empty, so the socket is free again. Session output held back during the
      // write goes before waiting tasks, because it was drained from the session earlier and the
      // peer must see the frames in that order.
      SetState(STATE_IDLE);
      SendNextPendingData();
      CheckPendingTask();
      return;
    }
    if (!task->run_state.is_null())
      task->run_state.Run(2);
    // Tells OnSendTaskData whether it runs inside Write or after it. Inside, the flag is still
    // false and this loop carries on; later it is true and the callback starts the loop again.
    // Without it a write that completes at once would nest one call deeper for each chunk.
    std::shared_ptr<bool> returned = std::make_shared<bool>(false);
    const int rv = socket_->Write(chunk.get(), static_cast<int>(length),
                                  base::Bind(&Http2Connection::OnSendTaskData, AsWeakPtr(), task,
                                             chunk, static_cast<int>(length), returned));
    if (rv == net::ERR_IO_PENDING || rv < 0) {
      *returned = true;
      return;
    }
    *returned = true;
    // The callback may have reset the connection inside Write, and the loop must not go on with
    // the old buffer then.
    if (!socket_ || state_ != STATE_SENDING)
      return;
  }
}

void Http2Connection::OnSendTaskData(TaskRef task,
                                     scoped_refptr<net::IOBuffer> chunk,
                                     int length,
                                     std::shared_ptr<bool> returned,
                                     int result) {
  // After a failed write it is unclear how much of a frame the peer has received, so no further
  // frame can follow on this connection.
  if (result < 0) {
    LOG(ERROR) << Tag() << "SendTaskInternal failed! rv: " << result;
    Reset();
    return;
  }
  // Riders' bytes in the lead's buffer count for the riders.
  task->counters[Http2Task::kSentBytes] =
      std::min(task->counters[Http2Task::kSentBytes] + result,
               task->counters[Http2Task::kRequestBytes]);
  task->counters[Http2Task::kLastTransfer] = base::Time::Now().ToTimeT();
  LOG(WARNING) << Tag() << "task: " << task->label
               << " Send data: " << task->counters[Http2Task::kSentBytes] << "bytes!";
  if (!task->progress.is_null() && task->counters[Http2Task::kRequestBytes] != 0 &&
      task->counters[Http2Task::kSentBytes] != 0) {
    task->progress.Run(0, 0, 0, task->counters[Http2Task::kRequestBytes],
                       task->counters[Http2Task::kSentBytes]);
  }
  // Puts the unsent tail back: of 1000 bytes taken from the buffer with 600 written, the position
  // moves back by 400 and the next chunk starts there.
  if (result < length)
    task->send_buffer->SetPosition(task->send_buffer->GetPosition() - (length - result));
  // A write finished inside the socket call: the sending loop goes on.
  if (*returned)
    SendTaskInternal(task);
}

void Http2Connection::SendSessionData() {
  if (!session_)
    return;
  // Collects what the session has to send outside a new request, such as acknowledgements, window
  // updates, stream resets and body data that the window had held back. Once drained the bytes
  // exist only here, so during another write they are kept in held_output_, in order.
  std::string bytes;
  for (;;) {
    const uint8_t* data = nullptr;
    const ssize_t length = nghttp2_session_mem_send(session_, &data);
    if (length <= 0)
      break;
    bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  }
  if (bytes.empty())
    return;
  if (state_ == STATE_SENDING) {
    held_output_.push_back(std::move(bytes));
    LOG(WARNING) << Tag()
                 << "Send pending data H2 status is Sending! Hold it! Pending data list size: "
                 << held_output_.size();
    return;
  }
  SendPendingData(bytes);
}

void Http2Connection::SendPendingData(const std::string& bytes) {
  if (!socket_) {
    LOG(ERROR) << Tag() << "Connection is invalid when sending pending data!";
    return;
  }
  LOG(WARNING) << Tag() << "Send pending data total size: " << bytes.size();
  // Holds the socket until OnSendPendingData, so that a task's bytes cannot get in between.
  SetState(STATE_SENDING);
  // Kept for the callback, which compares the sizes and cuts out the part that a short write left
  // over.
  std::shared_ptr<std::string> copy = std::make_shared<std::string>(bytes);
  scoped_refptr<net::IOBuffer> buffer = new net::IOBuffer(bytes);
  socket_->Write(buffer.get(), static_cast<int>(bytes.size()),
                 base::Bind(&Http2Connection::OnSendPendingData, AsWeakPtr(), copy));
}

void Http2Connection::OnSendPendingData(std::shared_ptr<std::string> bytes, int result) {
  if (result < 0) {
    LOG(ERROR) << Tag() << "Send pending data failed! rv: " << result;
    Reset();
    return;
  }
  LOG(WARNING) << Tag() << "Send pending data size: " << result;
  // When 60 of 100 bytes were written, the last 40 follow on a later turn of the loop. The state
  // is left at STATE_SENDING, so other output waits behind them.
  if (static_cast<size_t>(result) < bytes->size()) {
    LOG(ERROR) << Tag() << "Send pending data size not equal! pending data size: "
               << bytes->size() << " send data size: " << result;
    // Posted: a completion that came inside Write must not recurse.
    base::ThreadTaskRunnerHandle::Get()->PostTask(
        FROM_HERE, base::Bind(&Http2Connection::SendPendingData, AsWeakPtr(),
                              bytes->substr(static_cast<size_t>(result))));
    return;
  }
  SetState(STATE_IDLE);
  SendNextPendingData();
  CheckPendingTask();
}

void Http2Connection::SendNextPendingData() {
  if (state_ != STATE_IDLE || held_output_.empty())
    return;
  // One held piece per call; the completion of its write comes back here for the next.
  std::string bytes = std::move(held_output_.front());
  held_output_.pop_front();
  SendPendingData(bytes);
}

void Http2Connection::Receive() {
  if (!socket_) {
    LOG(ERROR) << Tag() << "Connection is invalid when receiving!";
    return;
  }
  // A reset inside a completion drops the socket and ends the loop.
  while (socket_) {
    scoped_refptr<net::IOBuffer> buffer = new net::IOBuffer(kChunkSize);
    // Works as in SendTaskInternal: false while OnReceive runs inside Read, so that this loop goes
    // on; true afterwards, so that OnReceive calls Receive itself.
    std::shared_ptr<bool> returned = std::make_shared<bool>(false);
    // A completion run inside Read may delete the connection, so this pointer is tested after the
    // call before a member is used again.
    base::WeakPtr<Http2Connection> self = AsWeakPtr();
    const int rv = socket_->Read(buffer.get(), static_cast<int>(kChunkSize),
                                 base::Bind(&Http2Connection::OnReceive, AsWeakPtr(), buffer,
                                            returned));
    *returned = true;
    if (!self || rv == net::ERR_IO_PENDING || rv <= 0)
      return;
  }
}

void Http2Connection::OnReceive(scoped_refptr<net::IOBuffer> buffer,
                                std::shared_ptr<bool> returned,
                                int result) {
  // A result of 0, the peer's close, or an error falls through to Reset. So does a negative return
  // from the session, which can no longer be used after it; OnFrameRecv takes that way on GOAWAY.
  if (result > 0 && session_) {
    LOG(INFO) << Tag() << "RecvData " << result << " bytes";
    last_activity_ = base::Time::Now();
    const ssize_t ret = nghttp2_session_mem_recv(
        session_, reinterpret_cast<const uint8_t*>(buffer->data()), static_cast<size_t>(result));
    if (ret != result) {
      LOG(ERROR) << Tag() << "WARNING nghttp2_session_mem_recv ret: " << ret << " rv: " << result
                 << " NOT EQUAL!!!";
    }
    if (ret >= 0) {
      // Input makes the session queue answers, such as SETTINGS and PING acknowledgements or
      // window updates, so it is drained after each read. The callbacks cannot do this themselves,
      // as the session must not be asked to send from inside them.
      SendSessionData();
      if (*returned)
        Receive();
      return;
    }
    const char* text = nghttp2_strerror(static_cast<int>(ret));
    LOG(ERROR) << Tag() << "Receive failed! nghttp2_session_mem_recv ret: " << ret << " "
               << (text ? text : "(null)");
  }
  LOG(ERROR) << Tag() << "Receive failed! rv: " << result;
  Reset();
}

bool Http2Connection::OpenStreamForTesting(TaskRef task) {
  // Works without a socket: the request's bytes stay in the task's send buffer and no timer is
  // started.
  if (!session_ && !InitNgHttp2())
    return false;
  return InitSendTaskData(task);
}

bool Http2Connection::ReceiveForTesting(const std::string& bytes) {
  if (!session_)
    return false;
  // Treats the bytes as OnReceive treats a read, but with no socket needed. SendSessionData still
  // drains the session, and SendPendingData drops the output when socket_ is null.
  const ssize_t ret = nghttp2_session_mem_recv(
      session_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (ret < 0) {
    Reset();
    return false;
  }
  SendSessionData();
  return true;
}

void Http2Connection::ScheduleTaskTimeoutTimer(Http2Task* task) {
  // The value chosen is stored in the task, so it stays the same for the rest of the request even
  // if the dynamic time-out changes.
  if (task->io_timeout_ms <= 0)
    task->io_timeout_ms = static_cast<int32_t>(network::GetDynamicRWTimeout());
  // There are two timers for a stream. This one is restarted on each call, that is with each chunk
  // sent or received, and so measures silence. The deadline below is started once and not pushed
  // back, so a response that keeps trickling in still comes to an end.
  std::unique_ptr<base::OneShotTimer>& timer = task_timers_[task->stream_id];
  if (!timer)
    timer.reset(new base::OneShotTimer());
  timer->Start(FROM_HERE, base::TimeDelta::FromMilliseconds(task->io_timeout_ms),
               base::Bind(&Http2Connection::OnTaskTimeout, AsWeakPtr(), TaskRef(task)));
  std::unique_ptr<base::OneShotTimer>& deadline = task_deadlines_[task->stream_id];
  if (!deadline) {
    deadline.reset(new base::OneShotTimer());
    deadline->Start(FROM_HERE,
                    base::TimeDelta::FromMilliseconds(network::RequestDeadlineMs(task->io_timeout_ms)),
                    base::Bind(&Http2Connection::OnTaskDeadline, AsWeakPtr(), TaskRef(task)));
  }
}

void Http2Connection::DeleteTaskTimer(int64_t stream_id) {
  task_timers_.erase(stream_id);
  task_deadlines_.erase(stream_id);
}

void Http2Connection::OnTaskDeadline(TaskRef task) {
  // The task may have ended already, or its stream id may now belong to a task on a newer
  // connection; comparing the pointers covers both.
  if (FindRunning(static_cast<int32_t>(task->stream_id)) != task.get())
    return;
  LOG(ERROR) << Tag() << "task: " << task->label
             << " deadline passed! Already recv data size: " << task->response_body->GetTotal();
  // Only this task ends. The connection is kept, since a deadline can pass while data is still
  // arriving.
  running_.erase(static_cast<int32_t>(task->stream_id));
  FinishTask(network::PROTOCOL_ERROR_TIMEOUT, task);
  SubmitCancel(static_cast<int32_t>(task->stream_id), task.get());
}

void Http2Connection::OnTaskTimeout(TaskRef task) {
  // Tells a stuck stream from a dead connection by the time since the last read for any stream.
  // With a time-out of 10000 ms, a read 3000 ms ago means that only this stream is cancelled; a
  // last read 12000 ms ago ends the other tasks too and resets the connection.
  const int64_t silence = (base::Time::Now() - last_activity_).InMilliseconds();
  LOG(ERROR) << Tag() << "task: " << task->label
             << " read/write timeout! Already recv data size: " << task->response_body->GetTotal()
             << "! Time since last read: " << silence
             << "ms! Task rw timeout: " << task->io_timeout_ms << "ms!";
  running_.erase(static_cast<int32_t>(task->stream_id));
  FinishTask(network::PROTOCOL_ERROR_TIMEOUT, task);
  if (task->io_timeout_ms != 0 && silence >= task->io_timeout_ms) {
    // Finished before Reset, so that the other tasks also report a time-out and not
    // CONNECTION_RESET.
    FinishAllRunningTasks(network::PROTOCOL_ERROR_TIMEOUT);
    FinishAllPendingTasks(network::PROTOCOL_ERROR_TIMEOUT);
    Reset();
    return;
  }
  SubmitCancel(static_cast<int32_t>(task->stream_id), task.get());
}

// static
int Http2Connection::OnFrameSend(nghttp2_session*, const nghttp2_frame*, void*) {
  return 0;
}

// static
int Http2Connection::OnFrameRecv(nghttp2_session* session,
                                 const nghttp2_frame* frame,
                                 void* user_data) {
  Http2Connection* self = static_cast<Http2Connection*>(user_data);
  const int32_t stream_id = frame->hd.stream_id;
  // Null for frames on stream 0, which belong to the connection as a whole, and for streams whose
  // task has ended. The reference keeps the task alive for the log lines after its completion has
  // run.
  TaskRef task = self->FindRunning(stream_id);
  // An abort is noticed when a frame arrives for the stream, not at the moment it is asked for.
  // The stream's later OnStreamClose finds no task and only gives waiting tasks their turn.
  if (task && !task->cancel_check.is_null() && task->cancel_check.Run()) {
    LOG(WARNING) << self->Tag() << "task: " << task->label << " abort!";
    self->running_.erase(stream_id);
    self->DeleteTaskTimer(stream_id);
    self->FinishTask(network::PROTOCOL_ERROR_CANCELLED, task);
    if (!self->socket_) {
      LOG(ERROR) << self->Tag() << "task: " << task->label
                 << " Connection is invalid on_frame_recv_callback!";
      return NGHTTP2_ERR_CALLBACK_FAILURE;
    }
    const int rv = nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, stream_id, NGHTTP2_CANCEL);
    if (nghttp2_is_fatal(rv)) {
      LOG(ERROR) << self->Tag() << "task: " << task->label << " submit rst stream failed! rv: " << rv;
      return NGHTTP2_ERR_CALLBACK_FAILURE;
    }
  }
  const std::string task_part = task ? " task: " + task->label : std::string();
  std::string scratch;
  LOG(WARNING) << self->Tag() << "Recv Frame!" << task_part << " stream: " << stream_id
               << " type: " << FrameTypeName(frame->hd.type, &scratch);
  switch (frame->hd.type) {
    case NGHTTP2_RST_STREAM:
      // Nothing is finished here: the session closes the stream after this callback, and
      // OnStreamClose ends the task according to the error code.
      LOG(ERROR) << self->Tag() << "Recv RST_STREAM Frame!" << task_part << " stream: " << stream_id
                 << " error_code: " << frame->rst_stream.error_code;
      return 0;
    case NGHTTP2_SETTINGS: {
      std::string line = "Recv SETTING Frame!" + task_part + " stream: " + std::to_string(stream_id);
      for (size_t i = 0; i < frame->settings.niv; ++i) {
        const nghttp2_settings_entry& entry = frame->settings.iv[i];
        line += " " + SettingName(entry.settings_id) + ":" + std::to_string(entry.value) + ",";
        // Only ids 1 to 6 are looked up in the session; others show the received value and a dash.
        // The second number is the value the session now works with.
        if (entry.settings_id >= 1 && entry.settings_id <= 6) {
          line += std::to_string(nghttp2_session_get_remote_settings(
              session, static_cast<nghttp2_settings_id>(entry.settings_id)));
        } else {
          line += "-";
        }
      }
      LOG(WARNING) << self->Tag() << line;
      return 0;
    }
    case NGHTTP2_GOAWAY:
      LOG(ERROR) << self->Tag() << "Recv GOAWAY Frame!" << task_part << " stream: " << stream_id
                 << " error_code: " << frame->goaway.error_code;
      // Makes nghttp2_session_mem_recv fail, on which OnReceive resets the connection. Running and
      // waiting tasks end with CONNECTION_RESET, and the next task connects anew.
      return NGHTTP2_ERR_CALLBACK_FAILURE;
    case NGHTTP2_WINDOW_UPDATE:
      LOG(WARNING) << self->Tag() << "Recv WINDOW_UPDATE Frame!" << task_part
                   << " stream: " << stream_id
                   << " window size: " << frame->window_update.window_size_increment << ","
                   << nghttp2_session_get_stream_remote_window_size(session, stream_id);
      return 0;
    default:
      return 0;
  }
}

// static
int Http2Connection::OnHeader(nghttp2_session*,
                              const nghttp2_frame* frame,
                              const uint8_t* name,
                              size_t namelen,
                              const uint8_t* value,
                              size_t valuelen,
                              uint8_t,
                              void* user_data) {
  Http2Connection* self = static_cast<Http2Connection*>(user_data);
  Http2Task* task = self->FindRunning(frame->hd.stream_id);
  // Fields may still arrive for a stream whose task has ended. Returning 0 lets the session go on
  // decoding them, which it must, as the header compression state is shared by all streams.
  if (!task)
    return 0;
  // HPACK lets a few bytes on the wire stand for a long field: the fields
  // are counted as they come out of the decoder.
  task->response_header_bytes += static_cast<int64_t>(namelen + valuelen) + 32;
  // A field counts its name, its value and 32 bytes more, the way HTTP/2 reckons header list
  // sizes: ":status" with "200" counts 7 + 3 + 32 = 42. The extra bytes make a large number of
  // tiny fields reach the limit as well.
  if (task->response_header_bytes > kMaxResponseHeaderBytes) {
    LOG(ERROR) << self->Tag() << "task: " << task->label
               << " Response headers too large! size: " << task->response_header_bytes;
    // The session resets the stream; its close finishes the task.
    return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
  }
  const std::string header_name(reinterpret_cast<const char*>(name), namelen);
  const std::string header_value(reinterpret_cast<const char*>(value), valuelen);
  // The status goes into its own member and not into response_headers; text that is not a number
  // leaves it as it was.
  if (base::EqualsCaseInsensitiveASCII(header_name, ":status")) {
    unsigned status = 0;
    if (base::StringToUint(header_value, &status))
      task->status = static_cast<int32_t>(status);
  } else {
    task->response_headers.emplace_back(header_name, header_value);
  }
  if (base::EqualsCaseInsensitiveASCII(header_name, "content-length")) {
    int64_t length = 0;
    // This is only what the server announces and serves the progress reports. The size limit is
    // checked against the bytes that really arrive.
    if (base::StringToInt64(header_value, &length)) {
      task->counters[Http2Task::kContentLength] = length;
      LOG(WARNING) << self->Tag() << "task: " << task->label << " Recv data total size: " << length;
    }
  }
  // A value shows only where its field is on the harmless list.
  LOG(INFO) << self->Tag() << "task: " << task->label << " hName: " << network::FieldNameForLog(header_name)
            << " hValue: " << network::HeaderValueForLog(header_name, header_value);
  return 0;
}

// static
int Http2Connection::OnDataChunkRecv(nghttp2_session*,
                                     uint8_t,
                                     int32_t stream_id,
                                     const uint8_t* data,
                                     size_t len,
                                     void* user_data) {
  Http2Connection* self = static_cast<Http2Connection*>(user_data);
  Http2Task* task = self->FindRunning(stream_id);
  if (!task)
    return 0;
  // Checked before the write, so a chunk that would pass the limit is not stored at all; a body
  // that ends exactly at the limit is accepted.
  if (task->response_body->GetSize() + len > kMaxResponseBytes) {
    LOG(ERROR) << self->Tag() << "task: " << task->label << " Response too large! size: "
               << task->response_body->GetSize() + len;
    // running_ may hold the last reference, and both the completion and the cancel still need the
    // task after the erase.
    TaskRef held(task);
    self->running_.erase(stream_id);
    self->FinishTask(network::PROTOCOL_ERROR_SEND_RECV_FAILED, held);
    self->SubmitCancel(stream_id, held.get());
    return 0;
  }
  self->ScheduleTaskTimeoutTimer(task);
  task->counters[Http2Task::kReceivedBytes] += static_cast<int64_t>(len);
  task->counters[Http2Task::kLastTransfer] = base::Time::Now().ToTimeT();
  LOG(INFO) << self->Tag() << "task: " << task->label
            << " Recv data: " << task->counters[Http2Task::kReceivedBytes] << "bytes!";
  // Without a Content-Length there is no total to report against, so the progress callback is not
  // run.
  if (!task->progress.is_null() && task->counters[Http2Task::kContentLength] != 0 &&
      task->counters[Http2Task::kReceivedBytes] != 0) {
    task->progress.Run(0, task->counters[Http2Task::kContentLength],
                       task->counters[Http2Task::kReceivedBytes], 0, 0);
  }
  task->response_body->Write(reinterpret_cast<const char*>(data), len);
  return 0;
}

// static
int Http2Connection::OnStreamClose(nghttp2_session*,
                                   int32_t stream_id,
                                   uint32_t error_code,
                                   void* user_data) {
  Http2Connection* self = static_cast<Http2Connection*>(user_data);
  TaskRef task = self->FindRunning(stream_id);
  // Taken out before the completion runs, so that the closed stream no longer counts against the
  // limit if the completion hands in a new task.
  self->running_.erase(stream_id);
  self->DeleteTaskTimer(stream_id);
  if (!task) {
    LOG(INFO) << self->Tag() << "Unknown stream id: " << stream_id
              << " closed! error_code: " << error_code;
    // A stream without a task frees a place at the peer as well, so waiting tasks get their turn.
    // The check is posted because the session must not send from inside its own callback.
    self->AsyncCheckPendingTask();
    return 0;
  }
  LOG(WARNING) << self->Tag() << "task: " << task->label << " Completed! stream_id: " << stream_id
               << " error_code: " << error_code;
  // Judges only how the stream ended: a complete 404 answer counts as PROTOCOL_ERROR_OK, with the
  // HTTP status in the task.
  self->FinishTask(error_code == 0 ? network::PROTOCOL_ERROR_OK
                                   : network::PROTOCOL_ERROR_OTHER,
                   task);
  if (!self->socket_) {
    LOG(ERROR) << self->Tag() << "task: " << task->label
               << " Connection is invalid on_stream_close_callback!";
    return NGHTTP2_ERR_CALLBACK_FAILURE;
  }
  self->AsyncCheckPendingTask();
  return 0;
}

}  // namespace http2
