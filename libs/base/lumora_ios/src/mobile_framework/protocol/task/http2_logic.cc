#include "protocol/task/http2_logic.h"

#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "network/dynamic_timeout.h"
#include "network/http_log_privacy.h"
#include "protocol/http2/http2_connection.h"
#include "protocol/http2/http2_task.h"
#include "protocol/task/lumora_protocol_task.h"

namespace http2 {

Http2Logic::Http2Logic() = default;

Http2Logic::~Http2Logic() = default;

void Http2Logic::Start() {
  LOG(WARNING) << "[http2] Http2Logic Start!";
  connection_.reset(new Http2Connection());
}

void Http2Logic::Stop() {
  LOG(WARNING) << "[http2] Http2Logic Stop!";
  connection_.reset(new Http2Connection());
}

void Http2Logic::Close() {
  if (closed_)
    return;
  closed_ = true;
  // The answers below may drop the owner's last reference.
  scoped_refptr<Http2Logic> self(this);
  std::list<std::unique_ptr<Http2Connection>> connections;
  connections.swap(abandoned_);
  if (connection_)
    connections.push_back(std::move(connection_));
  LOG(WARNING) << "[http2] Http2Logic Close! connections: " << connections.size();
  for (const auto& connection : connections) {
    connection->FinishAllPendingTasks(network::PROTOCOL_ERROR_CANCELLED);
    connection->FinishAllRunningTasks(network::PROTOCOL_ERROR_CANCELLED);
  }
}

void Http2Logic::EndRequestsOf(const ProtocolTask::Sender* sender) {
  if (closed_ || !sender)
    return;
  // The answers below may drop the owner's last reference.
  scoped_refptr<Http2Logic> self(this);
  std::vector<Http2Connection*> connections;
  for (const auto& connection : abandoned_)
    connections.push_back(connection.get());
  if (connection_)
    connections.push_back(connection_.get());
  // Taken out first, answered after: an answer may close this logic and
  // delete its connections.
  std::vector<scoped_refptr<Http2Task>> ended;
  for (Http2Connection* connection : connections) {
    for (scoped_refptr<Http2Task>& task : connection->TakeTasksOf(sender))
      ended.push_back(std::move(task));
  }
  for (const scoped_refptr<Http2Task>& task : ended) {
    Http2Task::CompletionCallback completion = std::move(task->completion);
    task->completion.Reset();
    if (!completion.is_null())
      completion.Run(network::PROTOCOL_ERROR_CANCELLED, task.get());
  }
}

void Http2Logic::RunTask(scoped_refptr<ProtocolTask> task,
                         const network::CgiResultCallback& callback) {
  if (closed_) {
    LOG(WARNING) << "[http2] Http2Logic is closed: " << task->GetLogText() << " is not sent";
    scoped_refptr<Http2Task> unsent = new Http2Task();
    unsent->label = task->GetLogText();
    OnTaskComplete(AsWeakPtr(), base::TimeTicks::Now(), task, callback, network::PROTOCOL_ERROR_CANCELLED,
                   unsent.get());
    return;
  }
  if (!connection_)
    connection_.reset(new Http2Connection());
  if (connection_->IsExceedMaxExecuteCount()) {
    const int32_t id = connection_->GetConnectionId();
    abandoned_.push_back(std::move(connection_));
    LOG(WARNING) << "[http2] Connection exceed max execute task limit! Abandon it! connection_id: "
                 << id << " abandoned_connections size: " << abandoned_.size();
    CheckAbandonConnection();
    connection_.reset(new Http2Connection());
  }
  task->ResetForSend();
  if (auto* cgi = dynamic_cast<LumoraProtocolTask*>(task.get()))
    cgi->set_send_channel(LumoraProtocolTask::SEND_CHANNEL_HTTP2);
  task->SetChannelType(ProtocolTask::CHANNEL_HTTP2);
  const base::TimeTicks start = base::TimeTicks::Now();
  scoped_refptr<Http2Task> http2_task = new Http2Task();
  task->ConfigHttp2Task(http2_task.get());
  http2_task->label = task->GetLogText();
  http2_task->sender = task->sender();
  http2_task->account = task->account();
  http2_task->completion = base::Bind(&Http2Logic::OnTaskComplete, AsWeakPtr(), start, task, callback);
  http2_task->run_state = base::Bind(&ProtocolTask::SetRunState, task);
  base::ThreadTaskRunnerHandle::Get()->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION("RunTask"),
      base::Bind(&Http2Logic::SendOnCurrentConnection, scoped_refptr<Http2Logic>(this),
                 http2_task, task));
}

void Http2Logic::SendOnCurrentConnection(scoped_refptr<Http2Task> task,
                                         scoped_refptr<ProtocolTask> protocol_task) {
  // Its sender may have closed since the send was posted.
  if (closed_ || protocol_task->SenderClosed()) {
    Http2Task::CompletionCallback completion = std::move(task->completion);
    task->completion.Reset();
    if (!completion.is_null())
      completion.Run(network::PROTOCOL_ERROR_CANCELLED, task.get());
    return;
  }
  if (!connection_)
    connection_.reset(new Http2Connection());
  connection_->ExecuteTask(task);
}

// static
void Http2Logic::OnTaskComplete(base::WeakPtr<Http2Logic> logic,
                                base::TimeTicks start,
                                scoped_refptr<ProtocolTask> task,
                                network::CgiResultCallback callback,
                                int32_t error_code,
                                Http2Task* http2_task) {
  network::ProtocolErrorCode code = static_cast<network::ProtocolErrorCode>(error_code);
  // Close() cancels what is queued and in flight; a connection's own
  // cancel stays a transport failure.
  if (code == network::PROTOCOL_ERROR_CANCELLED && ((logic && logic->closed()) || task->SenderClosed()))
    task->MarkGivenUpByDispatcher();
  if (http2_task->status < 200 || http2_task->status > 299) {
    LOG(ERROR) << "[http2] Http response error: " << http2_task->status << ", "
               << http2_task->label;
    for (const auto& header : http2_task->response_headers)
      LOG(ERROR) << network::HeaderLineForLog(header.first + ": " + header.second);
    // A failed status is a failure on every route.
    if (code == network::PROTOCOL_ERROR_OK)
      code = network::PROTOCOL_ERROR_BAD_RESPONSE;
  }
  network::UpdateDynamicTimeout(
      code, http2_task->connect_ms, (base::TimeTicks::Now() - start).InMilliseconds(),
      http2_task->counters[Http2Task::kReceivedBytes] + http2_task->counters[Http2Task::kSentBytes]);
  task->SetConnectTime(static_cast<int32_t>(http2_task->connect_ms));
  task->SetIpType(http2_task->ip_type);
  task->SetRemoteIp(http2_task->remote_ip);
  ProtocolTask::HeaderList headers(http2_task->response_headers.begin(),
                                   http2_task->response_headers.end());
  const std::string& body = http2_task->response_body->GetContent();
  if (!callback.is_null())
    callback.Run(code, headers, body);
  else
    task->OnResponse(code, headers, body, http2_task->status);
}

void Http2Logic::CheckAbandonConnection() {
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION("CheckAbandonConnection"),
      base::Bind(&Http2Logic::OnCheckAbandonConnection, AsWeakPtr()),
      base::TimeDelta::FromSeconds(kAbandonCheckSeconds));
}

void Http2Logic::OnCheckAbandonConnection() {
  LOG(WARNING) << "[http2] OnCheckAbandonConnection! abandoned_connections size: "
               << abandoned_.size();
  if (abandoned_.empty())
    return;
  if (!abandoned_.front()->HasTask()) {
    const int32_t id = abandoned_.front()->GetConnectionId();
    abandoned_.pop_front();
    LOG(WARNING) << "[http2] OnCheckAbandonConnection! Release a connection! connection_id: " << id
                 << " abandoned_connections size: " << abandoned_.size();
  }
  if (!abandoned_.empty())
    CheckAbandonConnection();
}

}  // namespace http2
