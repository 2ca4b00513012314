#include "network/async_task_dispatcher.h"

#include "base/logging.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "network/curl_connection.h"

namespace network {

AsyncTaskDispatcher::PendingTask::PendingTask(int32_t priority,
                                              const base::Closure& closure,
                                              const AbandonCallback& abandon,
                                              const void* tag)
    : priority_(priority), closure_(closure), abandon_(abandon), tag_(tag) {}

AsyncTaskDispatcher::PendingTask::~PendingTask() = default;

constexpr size_t AsyncTaskDispatcher::kDefaultMaxConnections;

AsyncTaskDispatcher::AsyncTaskDispatcher(const std::string& name, bool fifo_for_equal_priority)
    : name_(name), fifo_for_equal_priority_(fifo_for_equal_priority) {
  if (LumoraThread::CurrentlyOn(LumoraThread::IO))
    RegisterNetworkObserver();
}

AsyncTaskDispatcher::~AsyncTaskDispatcher() {
  registrations_.reset();
  connections_.clear();
  if (pending_.empty())
    return;
  LOG(ERROR) << "悲剧了！dispatcher析构了，还有task没有跑完！dispatcher name: " << name_
             << " task list size: " << pending_.size();
  // Every waiting task still gets its answer.
  AbandonWaitingSteps();
}

void AsyncTaskDispatcher::AbandonWaitingSteps() {
  // An abandon callback may schedule again: answer the ones waiting now.
  std::list<scoped_refptr<PendingTask>> abandoned;
  abandoned.swap(pending_);
  for (const scoped_refptr<PendingTask>& entry : abandoned) {
    if (!entry->abandon().is_null())
      entry->abandon().Run(PROTOCOL_ERROR_CANCELLED);
  }
}

void AsyncTaskDispatcher::AbandonWaitingStepsIf(const std::function<bool(const void* tag)>& ends) {
  std::list<scoped_refptr<PendingTask>> abandoned;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if ((*it)->tag() && ends((*it)->tag())) {
      abandoned.push_back(*it);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (const scoped_refptr<PendingTask>& entry : abandoned) {
    if (!entry->abandon().is_null())
      entry->abandon().Run(PROTOCOL_ERROR_CANCELLED);
  }
}

std::vector<CurlConnection*> AsyncTaskDispatcher::BusyConnections() const {
  std::vector<CurlConnection*> busy;
  for (const auto& connection : connections_) {
    if (connection->pool_state() == CurlConnection::kPoolStateBusy)
      busy.push_back(connection.get());
  }
  return busy;
}

void AsyncTaskDispatcher::RegisterNetworkObserver() {
  registrations_.reset(new NotificationRegistrationList());
  registrations_->Add(this, NOTIFICATION_NETWORK_CHANGED,
                      content::NotificationService::AllSources());
}

void AsyncTaskDispatcher::Observe(int type,
                                  const content::NotificationSource&,
                                  const content::NotificationDetails&) {
  // Aborting a transfer can drop the last outside reference.
  scoped_refptr<AsyncTaskDispatcher> self(this);
  if (type == NOTIFICATION_NETWORK_CHANGED)
    AbortBusyConnections(true);
}

void AsyncTaskDispatcher::SetPoolConfig(size_t max_connections,
                                        bool renew_idle_connections,
                                        const std::string& connection_name) {
  connections_.clear();
  max_connections_ = max_connections;
  renew_idle_connections_ = renew_idle_connections;
  connection_name_ = connection_name;
}

size_t AsyncTaskDispatcher::busy_count() const {
  return BusyConnections().size();
}

bool AsyncTaskDispatcher::HasRoom() const {
  if (connections_.size() < max_connections_)
    return true;
  for (const auto& connection : connections_) {
    if (connection->pool_state() == CurlConnection::kPoolStateIdle)
      return true;
  }
  return false;
}

void AsyncTaskDispatcher::ScheduleOrQueue(const base::Closure& closure,
                                          int32_t priority,
                                          const AbandonCallback& abandon,
                                          const void* tag) {
  if (closed_) {
    LOG(WARNING) << name_ << " is closed: a step is abandoned unrun";
    if (!abandon.is_null())
      abandon.Run(PROTOCOL_ERROR_CANCELLED);
    return;
  }
  if (HasRoom()) {
    closure.Run();
    return;
  }
  LOG(WARNING) << name_ << " 连接池暂时没有空闲连接，当前堆积任务数: " << pending_.size();
  auto position = pending_.begin();
  for (; position != pending_.end(); ++position) {
    const int32_t other = (*position)->priority();
    if (fifo_for_equal_priority_ ? other < priority : other <= priority)
      break;
  }
  pending_.insert(position, new PendingTask(priority, closure, abandon, tag));
}

CurlConnection* AsyncTaskDispatcher::GetFlaggedConnection() {
  for (const auto& connection : connections_) {
    if (connection->pool_state() == CurlConnection::kPoolStateIdle) {
      connection->set_pool_state(CurlConnection::kPoolStateBusy);
      return connection.get();
    }
  }
  connections_.emplace_back(new CurlConnection(static_cast<int32_t>(connections_.size()),
                                               connection_name_, renew_idle_connections_, this));
  connections_.back()->set_pool_state(CurlConnection::kPoolStateBusy);
  return connections_.back().get();
}

void AsyncTaskDispatcher::StartTransfer(CurlConnection* connection,
                                        const BaseConnection::CompletionCallback& completion) {
  connection->Perform(completion);
}

int AsyncTaskDispatcher::AsyncProcess(CurlConnection* connection) {
  const CURLMcode result = connection->StartTransfer();
  if (result != CURLM_OK) {
    LOG(ERROR) << "AsyncTaskDispatcher AsyncProcess connection perform failed! curl multi error "
                  "code: "
               << result;
  } else if (connection->curl_code() != 0) {
    LOG(ERROR) << "AsyncTaskDispatcher AsyncProcess failed! curl error code: "
               << connection->curl_code();
  } else {
    return 0;
  }
  connection->StopWatching(false);
  return PROTOCOL_ERROR_OTHER;
}

void AsyncTaskDispatcher::ReleaseConnection(CurlConnection* connection) {
  if (!connection)
    return;
  connection->ResetForReuse();
  connection->set_pool_state(CurlConnection::kPoolStateIdle);
  RunPendingTask();
}

void AsyncTaskDispatcher::RunPendingTask() {
  if (pending_.empty() || !HasRoom())
    return;
  scoped_refptr<PendingTask> entry = pending_.front();
  pending_.pop_front();
  entry->closure().Run();
  LOG(WARNING) << name_ << " 连接池连接空闲，剩余任务数: " << pending_.size();
}

void AsyncTaskDispatcher::AbortBusyConnections(bool abort_busy) {
  // Flag first: an aborted transfer's completion may start a waiting step
  // on the same connection, which must not reuse the old TCP connection.
  const std::vector<CurlConnection*> busy = BusyConnections();
  for (const auto& connection : connections_)
    connection->set_force_new_connection(true);
  if (!abort_busy)
    return;
  for (CurlConnection* connection : busy) {
    if (connection->pool_state() != CurlConnection::kPoolStateBusy)
      continue;
    LOG(WARNING) << connection->name()
                 << " 强制关闭正在进行的连接，触发失败回调逻辑。Dispatcher: " << name_;
    connection->StopWatching(true);
  }
}

void AsyncTaskDispatcher::Close() {
  if (closed_)
    return;
  // The completions below may drop the owner's last outside reference.
  scoped_refptr<AsyncTaskDispatcher> self(this);
  EndEverything();
}

void AsyncTaskDispatcher::EndEverything() {
  if (closed_ && pending_.empty() && busy_count() == 0)
    return;
  closed_ = true;
  registrations_.reset();
  const std::vector<CurlConnection*> busy = BusyConnections();
  if (!pending_.empty() || !busy.empty()) {
    LOG(WARNING) << name_ << " closes with " << busy.size() << " transfer(s) in flight and "
                 << pending_.size() << " waiting";
  }
  AbandonWaitingSteps();
  for (CurlConnection* connection : busy)
    connection->Cancel();
}

}  // namespace network
