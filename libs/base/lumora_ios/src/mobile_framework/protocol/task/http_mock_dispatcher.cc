#include "protocol/task/http_mock_dispatcher.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/threading/thread_task_runner_handle.h"
#include "network/dynamic_timeout.h"
#include "network/http_log_privacy.h"
#include "network/http_mock_connection.h"
#include "protocol/task/lumora_protocol_task.h"

namespace network {
namespace {

void Answer(scoped_refptr<ProtocolTask> task,
            const HttpMockDispatcher::ResponseCallback& callback,
            int32_t code) {
  if (!callback.is_null())
    callback.Run(code, ProtocolTask::HeaderList(), std::string());
  else
    task->OnResponse(static_cast<ProtocolErrorCode>(code), ProtocolTask::HeaderList(), std::string(), 0);
}

void AnswerCancelled(scoped_refptr<ProtocolTask> task, const HttpMockDispatcher::ResponseCallback& callback) {
  // One waiting for its keys may have failed to get them since: it ended
  // then, and was told.
  if (task->run_state() == ProtocolTask::RUN_STATE_FINISHED) {
    LOG(WARNING) << task->GetLogText() << " ended before its cancel: not answered again";
    return;
  }
  Answer(task, callback, PROTOCOL_ERROR_CANCELLED);
}

// The answer of a request the pool will not carry: on a later turn, so
// that no caller is re-entered from Close() or the destructor. A loop that
// is going (its thread's end closes the pool) has no later turn and
// refuses the post: the request hears it at once instead of never.
void PostCancelled(scoped_refptr<ProtocolTask> task, const HttpMockDispatcher::ResponseCallback& callback) {
  task->MarkGivenUpByDispatcher();
  if (!base::ThreadTaskRunnerHandle::IsSet()) {
    LOG(ERROR) << task->GetLogText() << " is cancelled with no loop to hear it";
    return;
  }
  if (!base::ThreadTaskRunnerHandle::Get()->PostTask(FROM_HERE,
                                                     base::Bind(&AnswerCancelled, task, callback))) {
    LOG(WARNING) << task->GetLogText() << " is cancelled as its loop goes: answered now";
    AnswerCancelled(task, callback);
  }
}

void Keep(scoped_refptr<HttpMockDispatcher> /*pool*/) {}

}  // namespace

HttpMockDispatcher::HttpMockDispatcher(const std::string& name, int32_t pool_size)
    : name_(name), pool_size_(pool_size) {}

HttpMockDispatcher::~HttpMockDispatcher() {
  weak_factory_.InvalidateWeakPtrs();
  CancelOpenRequests();
  // Each connection in index order.
  for (auto& entry : connections_)
    entry.second.reset();
  connections_.clear();
}

void HttpMockDispatcher::Close() {
  if (closed_)
    return;
  closed_ = true;
  if (!running_.empty() || !pending_tasks_.empty() || !waiting_for_keys_.empty()) {
    LOG(WARNING) << name_ << " connection pool closes with " << running_.size() << " request(s) in flight, "
                 << pending_tasks_.size() << " queued and " << waiting_for_keys_.size()
                 << " waiting for their keys";
  }
  std::vector<HttpMockConnection*> busy;
  for (const auto& entry : running_)
    busy.push_back(entry.first);
  CancelOpenRequests();
  // The connections that carry a request go with it: nothing more is sent
  // or read. Never the caller's own: an answered request is no longer
  // running.
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (std::find(busy.begin(), busy.end(), it->second.get()) != busy.end())
      it = connections_.erase(it);
    else
      ++it;
  }
}

void HttpMockDispatcher::EndRequestsOf(const ProtocolTask::Sender* sender) {
  if (!sender || closed_)
    return;
  for (auto it = waiting_for_keys_.begin(); it != waiting_for_keys_.end();) {
    KeyWait* wait = *it;
    if (!wait->task->SentBy(sender)) {
      ++it;
      continue;
    }
    wait->answered = true;
    if (wait->task->run_state() != ProtocolTask::RUN_STATE_FINISHED)
      PostCancelled(wait->task, wait->callback);
    it = waiting_for_keys_.erase(it);
  }
  for (auto it = pending_tasks_.begin(); it != pending_tasks_.end();) {
    if (!(*it)->task->SentBy(sender)) {
      ++it;
      continue;
    }
    PostCancelled((*it)->task, (*it)->callback);
    it = pending_tasks_.erase(it);
  }
  size_t freed = 0;
  for (auto it = running_.begin(); it != running_.end();) {
    if (!it->second->task->SentBy(sender)) {
      ++it;
      continue;
    }
    PostCancelled(it->second->task, it->second->callback);
    // Its transfer goes with the connection, which never calls back; a
    // fresh one takes its index.
    for (auto& entry : connections_) {
      if (entry.second.get() == it->first)
        entry.second.reset(new HttpMockConnection());
    }
    it = running_.erase(it);
    ++freed;
  }
  if (freed > 0)
    LOG(WARNING) << name_ << " ends " << freed << " request(s) in flight of a closed sender";
  for (; freed > 0 && !pending_tasks_.empty(); --freed)
    RunNextPendingTask();
}

void HttpMockDispatcher::CancelOpenRequests() {
  for (KeyWait* wait : waiting_for_keys_) {
    wait->answered = true;
    // One that failed to get its keys has finished, and was told so.
    if (wait->task->run_state() != ProtocolTask::RUN_STATE_FINISHED)
      PostCancelled(wait->task, wait->callback);
  }
  waiting_for_keys_.clear();
  for (const scoped_refptr<PendingTask>& entry : pending_tasks_)
    PostCancelled(entry->task, entry->callback);
  pending_tasks_.clear();
  // Their connections are deleted next, and never call back.
  for (const auto& entry : running_)
    PostCancelled(entry.second->task, entry.second->callback);
  running_.clear();
}

HttpMockConnection* HttpMockDispatcher::connection_for_testing(int32_t index) const {
  auto it = connections_.find(index);
  return it == connections_.end() ? nullptr : it->second.get();
}

void HttpMockDispatcher::AddTask(scoped_refptr<ProtocolTask> task, const ResponseCallback& callback) {
  if (!task->NeedAuth() || closed_) {
    ScheduleTask(task, callback);
    return;
  }
  // No reference to the task in its own closure (see HttpCgiTaskDispatcher),
  // and none to this pool: a request in flight holds the task, which would
  // keep the pool that holds the request. The pool knows the waiting task
  // until its keys come, to answer it if it closes first.
  waiting_for_keys_.remove_if(
      [](const KeyWait* wait) { return wait->task->run_state() == ProtocolTask::RUN_STATE_FINISHED; });
  scoped_refptr<KeyWait> wait = new KeyWait(weak_factory_.GetWeakPtr(), task.get(), callback);
  waiting_for_keys_.push_back(wait.get());
  task->SetAuthCallback(base::Bind(&HttpMockDispatcher::OnKeysReady, wait));
  task->Start();
}

HttpMockDispatcher::KeyWait::KeyWait(base::WeakPtr<HttpMockDispatcher> pool,
                                     ProtocolTask* task,
                                     const ResponseCallback& callback)
    : pool(std::move(pool)), task(task), callback(callback) {}

HttpMockDispatcher::KeyWait::~KeyWait() {
  if (pool)
    pool->waiting_for_keys_.remove(this);
}

// static
void HttpMockDispatcher::OnKeysReady(scoped_refptr<KeyWait> wait) {
  if (wait->answered) {
    LOG(WARNING) << wait->task->GetLogText() << " got its keys after its "
                 << (wait->pool && !wait->pool->closed() ? "sender" : "connection pool")
                 << " closed, answered then";
    return;
  }
  if (!wait->pool) {
    // A later round of the same task (its keys were renewed) after the
    // pool went: it still hears an answer.
    PostCancelled(wait->task, wait->callback);
    return;
  }
  wait->pool->waiting_for_keys_.remove(wait.get());
  wait->pool->ScheduleTask(wait->task, wait->callback);
}

void HttpMockDispatcher::ScheduleTask(scoped_refptr<ProtocolTask> task, const ResponseCallback& callback) {
  if (closed_) {
    LOG(WARNING) << name_ << " connection pool is closed: " << task->GetLogText() << " is not sent";
    PostCancelled(task, callback);
    return;
  }
  if (task->SenderClosed()) {
    LOG(WARNING) << name_ << ": the sender of " << task->GetLogText() << " closed: it is not sent";
    PostCancelled(task, callback);
    return;
  }
  HttpMockConnection* connection = GetIdleConnection();
  if (connection) {
    connection->set_state(HttpMockConnection::kStateBusy);
    RunTaskOnConnection(task, connection, callback);
    return;
  }
  pending_tasks_.push_back(new PendingTask(task, callback));
  LOG(WARNING) << name_ << " connection pool busy! current pending task count: " << pending_tasks_.size();
}

HttpMockConnection* HttpMockDispatcher::GetIdleConnection() {
  for (auto& entry : connections_) {
    if (entry.second->state() == HttpMockConnection::kStateIdle)
      return entry.second.get();
  }
  if (static_cast<int32_t>(connections_.size()) >= pool_size_)
    return nullptr;
  const int32_t index = static_cast<int32_t>(connections_.size());
  LOG(INFO) << name_ << " lazy loading mock connection! index: " << index;
  connections_[index].reset(new HttpMockConnection());
  return connections_[index].get();
}

void HttpMockDispatcher::RunTaskOnConnection(scoped_refptr<ProtocolTask> task,
                                             HttpMockConnection* connection,
                                             const ResponseCallback& callback) {
  task->ResetForSend();
  if (auto* cgi = dynamic_cast<LumoraProtocolTask*>(task.get()))
    cgi->set_send_channel(LumoraProtocolTask::SEND_CHANNEL_HTTP_MOCK);
  task->SetChannelType(ProtocolTask::CHANNEL_HTTP_MOCK);
  task->ConfigTaskAndConnection(connection);
  const std::string name = task->GetLogText();
  running_[connection] = new PendingTask(task, callback);
  // Weakly: the pool owns the connection, which keeps this callback.
  connection->Start(name, base::Bind(&HttpMockDispatcher::OnTaskFinish, weak_factory_.GetWeakPtr(),
                                     task, connection, callback, base::TimeTicks::Now()));
}

void HttpMockDispatcher::OnTaskFinish(scoped_refptr<ProtocolTask> task,
                                      HttpMockConnection* connection,
                                      ResponseCallback callback,
                                      base::TimeTicks start,
                                      int32_t code,
                                      const std::string& reply) {
  // The answer may drop the owners' last reference; this pool and the
  // connection that called here stay until the call is over.
  scoped_refptr<HttpMockDispatcher> self(this);
  // Answered here, so no longer open: a Close() from inside the answer
  // leaves it alone.
  running_.erase(connection);
  UpdateDynamicTimeout(code, connection->connect_cost_ms(), (base::TimeTicks::Now() - start).InMilliseconds(),
                       connection->content_length() + static_cast<int64_t>(connection->request_size()));
  task->SetConnectTime(static_cast<int32_t>(connection->connect_cost_ms()));
  task->SetIpType(connection->ip_type());
  task->SetRemoteIp(connection->remote_ip());

  ProtocolTask::HeaderList headers;
  std::string body;
  int64_t status = 0;
  if (code == PROTOCOL_ERROR_OK && !ParseResponse(reply, &headers, &body, &status))
    code = PROTOCOL_ERROR_BAD_RESPONSE;
  if (!callback.is_null())
    callback.Run(code, headers, body);
  else
    task->OnResponse(static_cast<ProtocolErrorCode>(code), headers, body, status);

  connection->ResetRequest();
  connection->ResetTransport();
  connection->set_state(HttpMockConnection::kStateIdle);
  RunNextPendingTask();
  // Gone from under the connection's own call, it would be deleted while it
  // runs: the last reference goes on a later turn.
  if (self->HasOneRef() && base::ThreadTaskRunnerHandle::IsSet())
    base::ThreadTaskRunnerHandle::Get()->PostTask(FROM_HERE, base::Bind(&Keep, self));
}

bool HttpMockDispatcher::ParseResponse(const std::string& reply,
                                       ProtocolTask::HeaderList* headers,
                                       std::string* body,
                                       int64_t* status) const {
  const size_t end = reply.size() < 4 ? std::string::npos : reply.find("\r\n\r\n");
  if (end == std::string::npos) {
    LOG(ERROR) << name_ << " response invalid(could not find CRLFCRLF)! "
               << RawReplyForLog(reply);
    return false;
  }
  *body = reply.substr(end + 4);
  const std::string block = reply.substr(0, end);

  size_t start = 0;
  while (start <= block.size()) {
    size_t line_end = block.find_first_of("\r\n", start);
    if (line_end == std::string::npos)
      line_end = block.size();
    std::string line;
    base::TrimWhitespaceASCII(block.substr(start, line_end - start), base::TRIM_ALL, &line);
    start = line_end + 1;
    if (line.empty())
      continue;
    const size_t colon = line.find(':');
    if (colon != std::string::npos)
      headers->emplace_back(line.substr(0, colon), line.substr(colon + 1));
    if (base::StartsWith(line, "HTTP/", base::CompareCase::INSENSITIVE_ASCII)) {
      // The reason phrase may be empty, and trimming takes the space
      // before it: the code after the first space is enough.
      const size_t first = line.find(' ');
      if (first != std::string::npos) {
        int64_t value = 0;
        for (size_t i = first + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && value < 100000; ++i)
          value = value * 10 + (line[i] - '0');
        *status = value;
      }
    }
  }
  // A failed reply's head is logged once, at ERROR, with its status and
  // what its body tells: a hostile head costs one bounded line.
  const bool ok = *status >= 200 && *status <= 299;
  if (ok)
    LOG(INFO) << name_ << " http resp headers: " << MaskSecretHeaderLines(block);
  LOG(WARNING) << name_ << " http resp header size: " << block.size() << " body size: " << body->size();
  if (ok)
    return true;
  LOG(ERROR) << name_ << " http response code invalid! resp header: " << MaskSecretHeaderLines(block)
             << " status: " << *status << " body: " << BodyForLog(*body);
  return false;
}

void HttpMockDispatcher::RunNextPendingTask() {
  while (!pending_tasks_.empty()) {
    scoped_refptr<PendingTask> next = pending_tasks_.front();
    pending_tasks_.pop_front();
    LOG(WARNING) << name_ << " connection pool idle! current pending task count: " << pending_tasks_.size();
    // One whose sender closed meanwhile leaves the connection to the next.
    const bool ended = next->task->SenderClosed();
    ScheduleTask(next->task, next->callback);
    if (!ended)
      return;
  }
}

}  // namespace network
