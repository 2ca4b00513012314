/*
 * Runs queued tasks over one TCP stream and keeps that stream alive. AddTask puts a task into a
 * priority queue; ProcessQueue connects when there is no link, else ExecuteTask writes the first
 * task in chunks, while OnReadComplete cuts the received bytes into packets for OnReceive. When a
 * stream fails, ScheduleReconnect comes first, to sort the unanswered tasks, and Reset second, to
 * close the link and complete the rest. Callbacks may destroy the connection, so a weak pointer
 * taken before such a call tells whether members may still be touched.
 */
#include "network/tcp_connection.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "network/DetectLocalIPStack.h"
#include "network/net_errors.h"
#include "network/net_flow_stat.h"
#include "network/network_buffer.h"
#include "network/tcp_connect_statistics.h"

namespace network {
namespace {

using TimingStrategy = TcpConnectionConfiguration::TimingStrategy;

std::atomic<uint64_t> g_next_instance_id{0};

// Process-wide; the first Send gets 2 and 0 is never handed out (heartbeats
// carry 0).
uint64_t g_last_sequence = 1;

uint64_t NextSequence() {
  uint64_t next = g_last_sequence + 1;
  if (next == 0)
    next = 1;
  g_last_sequence = next;
  return next;
}

base::TimeDelta Milliseconds(uint64_t ms) {
  // Capped before the multiplication: 9223372036854775 ms times 1000 still fits into a signed
  // 64-bit number, one more would overflow it.
  constexpr uint64_t kMaxMs = std::numeric_limits<int64_t>::max() / 1000;
  return base::TimeDelta::FromMicroseconds(static_cast<int64_t>(std::min(ms, kMaxMs)) * 1000);
}

}  // namespace

// Task -----------------------------------------------------------------------

TcpConnection::Task::Task() = default;

// Upholds the rule that a completion callback gets an answer: a task dropped without Complete
// answers here with CANCELLED and no connection. Complete empties the member, so a finished task
// skips this.
TcpConnection::Task::~Task() {
  if (!prepared_)
    Prepare();
  if (!completion_callback_.is_null()) {
    LOG(ERROR) << "FATAL: Task " << name_ << " destructed without callback called!";
    CompletionCallback completion = std::move(completion_callback_);
    completion_callback_.Reset();
    completion.Run(nullptr, PROTOCOL_ERROR_CANCELLED, std::string());
  }
}

void TcpConnection::Task::Prepare() {
  if (!prepare_callback_.is_null()) {
    PrepareCallback prepare = prepare_callback_;
    prepare.Run(this);
  }
  prepared_ = true;
}

// Ends a task once; later calls return at finished_. The sent callback, if NotifySent has not used
// it up, runs first and with the same code, so a task that was never written still reports both.
// Both are moved out of the members before they run, so a callback that comes back to this task
// finds nothing left to run.
void TcpConnection::Task::Complete(TcpConnection* connection,
                                   ProtocolErrorCode code,
                                   const std::string& response) {
  if (finished_)
    return;
  if (!prepared_)
    Prepare();
  finished_ = true;
  SentCallback sent = std::move(sent_callback_);
  CompletionCallback completion = std::move(completion_callback_);
  sent_callback_.Reset();
  completion_callback_.Reset();
  spare_callback_.Reset();
  cancel_query_.Reset();
  // The response may be this task's own; the callbacks may replace it.
  const std::string answer = response;
  if (!sent.is_null())
    sent.Run(connection, code);
  if (!completion.is_null())
    completion.Run(connection, code, answer);
}

void TcpConnection::Task::NotifySent(TcpConnection* connection, ProtocolErrorCode code) {
  if (sent_callback_.is_null())
    return;
  SentCallback sent = std::move(sent_callback_);
  sent_callback_.Reset();
  sent.Run(connection, code);
}

void TcpConnection::Task::NotifyTransferState(TransferState state) {
  if (!transfer_state_callback_.is_null()) {
    TransferStateCallback callback = transfer_state_callback_;
    callback.Run(state);
  }
}

// TcpConnection ----------------------------------------------------------------

TcpConnection::TcpConnection()
    : instance_id_(g_next_instance_id.fetch_add(1)),
      configuration_(new Configuration()) {
  registrations_.Add(this, NOTIFICATION_NETWORK_CHANGED,
                     content::NotificationService::AllSources());
}

TcpConnection::~TcpConnection() {
  DestructionReset();
}

std::string TcpConnection::LogTag() {
  return (log_name_.empty() ? GetName() : log_name_) + "(" + std::to_string(instance_id_) +
         "): ";
}

std::string TcpConnection::GetName() {
  return "tcp";
}

void TcpConnection::SetState(State state) {
  if (state == state_)
    return;
  const State previous = state_;
  state_ = state;
  OnStateChanged(previous);
}

void TcpConnection::OnStateChanged(State previous) {}

void TcpConnection::SetHost(const std::string& host,
                            uint16_t port,
                            const AddressProvider& provider) {
  host_ = host;
  port_ = port;
  address_provider_ = provider;
}

void TcpConnection::SetKeepAliveDataProvider(const KeepAliveDataProvider& provider) {
  keep_alive_data_provider_ = provider;
}

void TcpConnection::DisableMultiSocket() {
  LOG(WARNING) << LogTag() << "DisableMultiSocket";
  parallel_connecting_off_ = true;
}

// Returns the old gate so a caller can put it back. A gate of 0 lets everything through, and a
// change with |run| set processes the queue at once. ConnectInternal and Reset set the gate to 0
// again.
uint32_t TcpConnection::SetMinTaskPriority(uint32_t gate, bool run) {
  const uint32_t previous = min_task_priority_;
  if (gate != previous) {
    min_task_priority_ = gate;
    if (run)
      ProcessQueue();
  }
  return previous;
}

bool TcpConnection::IsConnected() {
  return active_socket_ && active_socket_->IsConnected();
}

// Healthy means that the keep-alive is not overdue: no deadline is set, or now is at most
// kKeepAliveGraceMs past it. With |only_while_waiting| an overdue deadline counts only while a
// heartbeat reply is awaited.
bool TcpConnection::IsKeepAliveHealthy(bool only_while_waiting) {
  if (keep_alive_deadline_.is_null())
    return true;
  if (only_while_waiting && !keep_alive_reply_timer_.IsRunning())
    return true;
  return base::TimeTicks::Now() <=
         keep_alive_deadline_ + base::TimeDelta::FromMilliseconds(kKeepAliveGraceMs);
}

scoped_refptr<TcpConnection::Task> TcpConnection::Send(
    uint32_t priority,
    const PrepareCallback& prepare,
    const TransferStateCallback& transfer_state,
    uint64_t timeout_ms) {
  if (prepare.is_null())
    return nullptr;
  scoped_refptr<Task> task = new Task();
  task->set_priority(priority);
  task->set_sequence(NextSequence());
  task->set_prepare_callback(prepare);
  task->set_transfer_state_callback(transfer_state);
  // The shorter of two non-zero limits wins: with 30000 configured, 10000 stays 10000 while 60000
  // and 0 become 30000. With 0 configured the caller's value holds.
  const uint64_t configured = configuration_->task_timeout_ms;
  task->set_timeout_ms(timeout_ms != 0 && (configured == 0 || timeout_ms < configured)
                           ? timeout_ms
                           : configured);
  AddTask(task);
  return task;
}

void TcpConnection::AddTask(scoped_refptr<Task> task) {
  if (!task)
    return;
  EnqueueTask(task);
  if (task->timeout_ms() != 0) {
    // The limit runs from here, so it covers the wait in the queue and a reconnect too. The thunk
    // takes both weak pointers as plain arguments: bound as a method of a weak connection, it
    // would not run once the connection is gone, and a task that outlived it would get no
    // time-out. Posted before ProcessQueue, which may destroy the connection.
    base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
        FROM_HERE,
        base::Bind(&TcpConnection::OnTaskTimeoutThunk, AsWeakPtr(), task->AsWeakPtr()),
        Milliseconds(task->timeout_ms()));
  }
  ProcessQueue();
}

void TcpConnection::EnqueueTask(scoped_refptr<Task> task) {
  if (task->queued_)
    return;
  // A task that comes back after a reconnect keeps its first number. The priority is stored as
  // well, because RemoveFromQueue must rebuild the same key even if priority() changes meanwhile.
  if (task->queue_order_ == 0)
    task->queue_order_ = ++next_queue_order_;
  task->queued_ = true;
  task->queued_priority_ = task->priority();
  queue_[QueueKey{task->queued_priority_, task->queue_order_}] = task;
}

void TcpConnection::RemoveFromQueue(Task* task) {
  if (!task->queued_)
    return;
  queue_.erase(QueueKey{task->queued_priority_, task->queue_order_});
  task->queued_ = false;
}

bool TcpConnection::RemoveFromInFlight(Task* task) {
  for (auto it = in_flight_.begin(); it != in_flight_.end(); ++it) {
    if (it->get() == task) {
      in_flight_.erase(it);
      return true;
    }
  }
  return false;
}

// static
void TcpConnection::OnTaskTimeoutThunk(base::WeakPtr<TcpConnection> connection,
                                       base::WeakPtr<Task> weak_task) {
  if (!weak_task || weak_task->finished())
    return;
  if (connection) {
    connection->OnTaskTimeout(weak_task.get());
    return;
  }
  scoped_refptr<Task> task(weak_task.get());
  LOG(ERROR) << "TcpConnection: Isolated Task \"" << task->name() << "\" timeout error";
  task->Complete(nullptr, PROTOCOL_ERROR_TIMEOUT, std::string());
}

void TcpConnection::OnTaskTimeout(Task* task) {
  if (task->finished())
    return;
  scoped_refptr<Task> keep(task);
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  const char* kind = nullptr;
  // Where the task is found decides the log text. One that is still being written leaves
  // in_flight_ but stays writing_task_, so its remaining bytes go out and the stream is not cut in
  // the middle of it. A task in neither container is left alone.
  if (task->queued_) {
    RemoveFromQueue(task);
    kind = "Request Task \"";
  } else if (RemoveFromInFlight(task)) {
    kind = "Response Task \"";
  } else {
    return;
  }
  // Completion prepares a task that never was, which names it.
  task->Complete(this, PROTOCOL_ERROR_TIMEOUT, std::string());
  if (!weak)
    return;
  LOG(ERROR) << LogTag() << kind << task->name() << "\" timeout error";
  ScheduleReadTimeout(false);
}

void TcpConnection::Connect() {
  if (state_ != STATE_DISCONNECTED) {
    LOG(WARNING) << LogTag() << "Connect called on state " << state_;
    return;
  }
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  // Clears what an earlier link left behind, also a socket still open after OnKeepAliveTimeout,
  // which only schedules the reconnect. Queued tasks survive.
  Reset(false);
  if (!weak)
    return;
  if (abandoned_) {
    LOG(WARNING) << LogTag() << "Connection abandoned.";
    return;
  }
  if (active_socket_ || !connecting_sockets_.empty()) {
    LOG(ERROR) << LogTag() << "Try calling connect when connected!";
    return;
  }
  parallel_connecting_off_ = false;
  ConnectInternal();
}

// Adds one socket to the race; the first call comes from Connect, later ones from the parallel
// timer, when SetState changes nothing. The list owns the socket until it wins, fails or is
// cleared, and OnSocketConnected finds it there by its raw pointer.
void TcpConnection::ConnectInternal() {
  if (host_.empty()) {
    LOG(ERROR) << LogTag() << "Connect without a host";
    return;
  }
  std::unique_ptr<net::AsyncSocket> owned(new net::AsyncSocket(host_, port_, address_provider_));
  net::AsyncSocket* socket = owned.get();
  SetState(STATE_CONNECTING);
  min_task_priority_ = 0;
  connecting_sockets_.push_back(std::move(owned));

  if (!NotifyQueuedTasks(TRANSFER_STATE_CONNECTING))
    return;
  // A callback may have reset the connection meanwhile.
  const bool still_connecting =
      std::any_of(connecting_sockets_.begin(), connecting_sockets_.end(),
                  [socket](const std::unique_ptr<net::AsyncSocket>& s) { return s.get() == socket; });
  if (!still_connecting)
    return;
  socket->Connect(
      base::Bind(&TcpConnection::OnSocketConnected, AsWeakPtr(), base::Unretained(socket)),
      base::Bind(&TcpConnection::OnAttempt, AsWeakPtr()));
}

bool TcpConnection::NotifyQueuedTasks(TransferState state) {
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  // A copy: the callbacks may change the queue.
  std::vector<scoped_refptr<Task>> queued;
  for (const auto& entry : queue_)
    queued.push_back(entry.second);
  for (const scoped_refptr<Task>& task : queued) {
    task->NotifyTransferState(state);
    if (!weak)
      return false;
  }
  return true;
}

// An attempt arms the timer for the next socket, so sockets go on being added until one connects,
// the link is reset or the strategy answers kNever.
void TcpConnection::OnAttempt(bool started) {
  ScheduleMultiSocket();
}

bool TcpConnection::ScheduleMultiSocket() {
  const uint32_t delay = configuration_->GetTimingStrategy()->GetMultiSocketDelay();
  if (delay != TimingStrategy::kNever) {
    parallel_connect_timer_.Start(FROM_HERE, Milliseconds(delay),
                                  base::Bind(&TcpConnection::ConnectNextSocket, AsWeakPtr()));
    return true;
  }
  LOG(INFO) << LogTag() << "Give up multisocket";
  DisableMultiSocket();
  return false;
}

void TcpConnection::ConnectNextSocket() {
  ConnectInternal();
}

// The race ends at the first success: the winner moves to active_socket_ and clearing the list
// deletes the others. A failure ends it only when it is the last: if A fails while B still tries,
// the strategy hears of a failed address but of no result; that follows when B fails too and no
// further socket is due.
void TcpConnection::OnSocketConnected(net::AsyncSocket* socket, int rv) {
  peer_address_ = SockAddrToIPString(socket->GetPeerAddress());
  peer_family_ = static_cast<uint32_t>(GetIPType(peer_address_));
  TcpConnectStatistics::Record(static_cast<int>(peer_family_), rv);
  TimingStrategy* strategy = configuration_->GetTimingStrategy();

  auto it = std::find_if(connecting_sockets_.begin(), connecting_sockets_.end(),
                         [socket](const std::unique_ptr<net::AsyncSocket>& s) {
                           return s.get() == socket;
                         });
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  if (rv == net::OK) {
    LOG(WARNING) << LogTag() << "Connected " << peer_address_;
    if (it != connecting_sockets_.end()) {
      active_socket_ = std::move(*it);
      connecting_sockets_.erase(it);
    }
    connecting_sockets_.clear();
    parallel_connect_timer_.Stop();
    strategy->GetRemainingDelay(true);
    strategy->OnConnectResult(true);
    OnConnected(0);
    if (weak)
      NotifyQueuedTasks(TRANSFER_STATE_CONNECTED);
    return;
  }

  LOG(ERROR) << LogTag() << "Connect " << peer_address_ << " fail rv " << rv << "("
             << net::ErrorToShortString(rv) << ")";
  strategy->OnAddressFailed(peer_address_);
  // Deletes the socket from inside its own callback; it touches nothing
  // after the callback returns.
  if (it != connecting_sockets_.end())
    connecting_sockets_.erase(it);
  // The attempts are over when no socket still tries and no further
  // parallel socket is due.
  if (!connecting_sockets_.empty() ||
      (!parallel_connecting_off_ && parallel_connect_timer_.IsRunning())) {
    return;
  }
  strategy->OnConnectResult(false);
  // Has to come before the reset: it puts tasks to be resent back into the queue, which
  // HandleError(false) spares. OnConnected hears of the failure only when no reconnect is planned.
  if (ScheduleReconnect()) {
    HandleError(false);
    return;
  }
  const bool timed_out = rv == net::ERR_TIMED_OUT || rv == net::ERR_CONNECTION_TIMED_OUT;
  OnConnected(timed_out ? PROTOCOL_ERROR_TIMEOUT : PROTOCOL_ERROR_SEND_RECV_FAILED);
  if (weak)
    HandleError(true);
}

// Plans the next connect and sorts the unanswered tasks. False means giving up: the in-flight
// tasks stay where they are, and a caller that goes on with HandleError(true) completes them
// together with the queue.
bool TcpConnection::ScheduleReconnect() {
  reconnect_waits_for_network_ = false;
  SetState(STATE_DISCONNECTED);
  if (abandoned_) {
    LOG(WARNING) << LogTag() << "Connection abandoned.";
    return false;
  }
  const uint32_t interval = configuration_->GetTimingStrategy()->GetReconnectInterval();
  if (interval == TimingStrategy::kNever) {
    LOG(ERROR) << LogTag() << "Give up reconnect";
    return false;
  }
  LOG(WARNING) << LogTag() << "Schedule reconnect after " << interval;

  // Tasks to be resent go back to the queue; the others complete with 12
  // at the reset that follows, so each still completes exactly once.
  std::list<scoped_refptr<Task>> in_flight = std::move(in_flight_);
  in_flight_.clear();
  // A task with a completion callback is in in_flight_ already while it is written, so it is added
  // only if missing; otherwise it would be handled twice.
  if (writing_task_) {
    if (std::find(in_flight.begin(), in_flight.end(), writing_task_) == in_flight.end())
      in_flight.push_back(writing_task_);
    writing_task_ = nullptr;
  }
  for (scoped_refptr<Task>& task : in_flight) {
    if (task->finished())
      continue;
    if (task->resend_after_reconnect())
      EnqueueTask(task);
    else
      failing_tasks_.push_back(task);
  }
  // The same timer carries the keep-alive, so arming the reconnect drops a pending heartbeat.
  next_action_timer_.Start(FROM_HERE, Milliseconds(interval),
                           base::Bind(&TcpConnection::Reconnect, AsWeakPtr()));
  return true;
}

void TcpConnection::Reconnect() {
  if (reachable_) {
    LOG(ERROR) << LogTag() << "Reconnect";
    Connect();
  } else {
    LOG(ERROR) << LogTag() << "Try reconnect but not reachable";
    // Remembered for OnNetworkChanged, which schedules anew when the network returns. If it
    // returns before the timer fires, the flag was never set and the timer connects as planned.
    reconnect_waits_for_network_ = true;
  }
}

void TcpConnection::Observe(int type,
                            const content::NotificationSource& source,
                            const content::NotificationDetails& details) {
  if (type != NOTIFICATION_NETWORK_CHANGED)
    return;
  const bool* reachable = content::Details<const bool>(details).ptr();
  if (reachable)
    OnNetworkChanged(*reachable);
}

void TcpConnection::OnNetworkChanged(bool reachable) {
  reachable_ = reachable;
  if (reachable && reconnect_waits_for_network_)
    ScheduleReconnect();
}

void TcpConnection::HandleError(bool give_up) {
  Reset(give_up);
}

// Drops the link and leaves the connection disconnected. next_action_timer_ is not stopped,
// because callers schedule the reconnect before they reset. Completing the tasks may destroy the
// connection, so the sockets and the state are touched only after the weak check.
void TcpConnection::Reset(bool fail_queued) {
  peer_family_ = 0;
  peer_address_.clear();
  parallel_connect_timer_.Stop();
  read_timer_.Stop();
  keep_alive_reply_timer_.Stop();
  keep_alive_deadline_ = base::TimeTicks();

  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  FailTasks(fail_queued);
  if (!weak)
    return;

  // Half a packet from the old link must not be joined to the first bytes of the next one.
  receive_buffer_.clear();
  connecting_sockets_.clear();
  if (active_socket_) {
    active_socket_->Close();
    active_socket_.reset();
  }
  SetState(STATE_DISCONNECTED);
  min_task_priority_ = 0;
}

// Each round moves the tasks into a batch before their callbacks run, so these may change the
// containers. The task being written may be in the batch twice, through writing_task_ and
// in_flight_; Complete ignores the second call. Without |fail_queued| the queue is kept for the
// next link.
void TcpConnection::FailTasks(bool fail_queued) {
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  // The callbacks may add tasks: repeat until nothing is left.
  while (true) {
    std::vector<scoped_refptr<Task>> batch;
    if (fail_queued) {
      for (auto& entry : queue_) {
        entry.second->queued_ = false;
        batch.push_back(entry.second);
      }
      queue_.clear();
    }
    batch.insert(batch.end(), failing_tasks_.begin(), failing_tasks_.end());
    failing_tasks_.clear();
    if (writing_task_) {
      batch.push_back(writing_task_);
      writing_task_ = nullptr;
    }
    batch.insert(batch.end(), in_flight_.begin(), in_flight_.end());
    in_flight_.clear();
    if (batch.empty())
      return;
    for (const scoped_refptr<Task>& task : batch) {
      task->Complete(this, PROTOCOL_ERROR_CANCELLED, std::string());
      if (!weak)
        return;
    }
  }
}

void TcpConnection::ProcessQueue() {
  // Callbacks of the destruction reset may add tasks; without this check they would open a new
  // link. FailTasks picks such tasks up in its next round.
  if (closed_for_destruction_)
    return;
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  while (true) {
    if (state_ == STATE_DISCONNECTED) {
      Connect();
      return;
    }
    if (state_ == STATE_CONNECTING || state_ == STATE_SENDING)
      return;
    if (queue_.empty())
      return;
    auto first = queue_.begin();
    scoped_refptr<Task> task = first->second;
    // The first entry decides for the whole queue: with a gate of 5 and a first task of priority 3
    // nothing is written.
    if (min_task_priority_ != 0 && task->queued_priority_ < min_task_priority_)
      return;
    queue_.erase(first);
    task->queued_ = false;
    if (task->finished())
      continue;
    if (task->IsCancelled()) {
      LOG(WARNING) << LogTag() << "Cancelled, not written: " << task->name()
                   << " seq: " << task->sequence();
      task->Complete(this, PROTOCOL_ERROR_CANCELLED, std::string());
      if (!weak)
        return;
      continue;
    }
    // False means that the write completes later, and OnWriteComplete goes on from there, or that
    // the link or the connection is gone.
    const bool written = ExecuteTask(task, true);
    if (!weak || !written)
      return;
  }
}

void TcpConnection::StartExchange() {
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  ProcessQueue();
  // Answers can only arrive while the connection reads.
  if (weak && (state_ == STATE_CONNECTED || state_ == STATE_SENDING))
    ReadData();
}

bool TcpConnection::ExecuteTask(scoped_refptr<Task> task, bool first) {
  SetState(STATE_SENDING);
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  if (first) {
    // Cleared so that Prepare runs at each start: a task resent on a new link builds its payload
    // anew.
    task->prepared_ = false;
    task->Prepare();
    if (!weak)
      return false;
    LOG(WARNING) << LogTag() << "Exec " << task->name() << " seq: " << task->sequence();
    SetSendBuffer(new NetWorkMemoryBuffer(task->payload()));
    // Only a task that expects an answer waits in in_flight_ and keeps the read timer going. It
    // enters before its bytes are written, so an error in the middle finds it there.
    if (task->has_completion_callback())
      in_flight_.push_back(task);
    writing_task_ = task;
    ScheduleReadTimeout(false);
  }
  while (true) {
    if (!active_socket_ || writing_task_ != task || !send_buffer_)
      return false;
    // The position is capped at the size, because the unsigned difference would wrap otherwise.
    // With 10000 bytes and chunks of 4096 the passes take 4096, 4096, 1808 and then 0, which ends
    // the task; an empty payload ends at the first pass.
    const uint64_t remaining = send_buffer_->GetSize() - std::min(send_buffer_->GetSize(),
                                                                  send_buffer_->GetPosition());
    size_t length = static_cast<size_t>(std::min<uint64_t>(configuration_->write_chunk_size,
                                                           remaining));
    scoped_refptr<net::IOBuffer> chunk = new net::IOBuffer(length);
    send_buffer_->Read(chunk->data(), &length);
    if (length == 0) {
      writing_task_ = nullptr;
      OnSendComplete(task.get(), 0);
      return true;
    }
    // Tells which comes first, the callback or the return of Write. A callback that runs inside
    // Write sets the flag, and this loop takes the next chunk without nesting a call per chunk. If
    // Write returns first, the flag is set here and the callback calls ExecuteTask itself.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    active_socket_->Write(chunk.get(), static_cast<int>(length),
                          base::Bind(&TcpConnection::OnWriteComplete, AsWeakPtr(), task, length,
                                     done));
    if (!weak)
      return false;
    if (*done)
      continue;
    // The write completes later; OnWriteComplete goes on from there.
    *done = true;
    return false;
  }
}

void TcpConnection::OnWriteComplete(scoped_refptr<Task> task,
                                    size_t chunk_length,
                                    std::shared_ptr<bool> done,
                                    int rv) {
  // A write of a task the connection no longer writes (it was reset or
  // requeued meanwhile).
  if (task != writing_task_)
    return;
  if (rv < 0) {
    LOG(ERROR) << LogTag() << "SendData fail ret " << rv << "(" << net::ErrorToShortString(rv)
               << ")";
    OnStreamError(task.get(), TcpSocketErrorCode(rv));
    return;
  }
  const size_t written = static_cast<size_t>(rv);
  // The chunk was read ahead, so a short write moves the position back: at 8192 after the second
  // chunk of 4096, with 1000 written, it becomes 8192 - 3096 = 5096. OnSendProgress then counts
  // only bytes the socket took.
  if (written < chunk_length)
    send_buffer_->SetPosition(send_buffer_->GetPosition() - (chunk_length - written));
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  OnSendProgress(send_buffer_->GetSize(), send_buffer_->GetPosition());
  if (!weak)
    return;
  LOG(WARNING) << LogTag() << "send " << rv;
  NetFlowStat::AddFlow(written);
  if (!*done) {
    // Still inside ExecuteTask's write call: its loop goes on.
    *done = true;
    return;
  }
  const bool all_written = ExecuteTask(task, false);
  // The queue waits for nothing else once a write that completed later
  // finished its task.
  if (weak && all_written)
    ProcessQueue();
}

// |task| is the one being written, or null when reading failed. If a reconnect is planned, |code|
// is not passed on: the tasks are resent, or cancelled by the reset. On giving up, a hook gets it
// before the reset cancels what is left.
void TcpConnection::OnStreamError(Task* task, ProtocolErrorCode code) {
  scoped_refptr<Task> keep(task);
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  if (ScheduleReconnect()) {
    HandleError(false);
    return;
  }
  if (task) {
    if (writing_task_.get() == task)
      writing_task_ = nullptr;
    OnSendComplete(task, code);
  } else {
    OnReceive(code, nullptr);
  }
  if (weak)
    HandleError(true);
}

void TcpConnection::ReadData() {
  if ((state_ != STATE_CONNECTED && state_ != STATE_SENDING) || !active_socket_) {
    LOG(ERROR) << LogTag() << "ReadData called on state " << state_;
    return;
  }
  const size_t size = static_cast<size_t>(configuration_->read_buffer_size);
  scoped_refptr<net::IOBuffer> buffer = new net::IOBuffer(size);
  active_socket_->Read(buffer.get(), static_cast<int>(size),
                       base::Bind(&TcpConnection::OnReadComplete, AsWeakPtr(), buffer));
}

void TcpConnection::OnReadComplete(scoped_refptr<net::IOBuffer> buffer, int rv) {
  if (rv <= 0) {
    LOG(ERROR) << LogTag() << "ReadData fail ret " << rv << "(" << net::ErrorToShortString(rv)
               << ")";
    OnStreamError(nullptr, TcpSocketErrorCode(rv));
    return;
  }
  LOG(WARNING) << LogTag() << "read " << rv;
  NetFlowStat::AddFlow(static_cast<uint64_t>(rv));
  receive_buffer_.append(buffer->data(), static_cast<size_t>(rv));

  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  while (true) {
    // One packet per pass: of 25 bytes with two packets of 10, two passes report one each and 5
    // bytes stay for the next read. The bytes are erased before OnReceive, whose handler may reset
    // the link.
    scoped_refptr<PacketSerialization> packet = CreatePacketSerialization();
    const size_t consumed = packet->Parse(receive_buffer_);
    if (consumed > 0) {
      receive_buffer_.erase(0, consumed);
      OnReceive(0, packet.get());
      if (!weak)
        return;
      continue;
    }
    if (packet->IsBroken()) {
      // Waiting would never make a packet of these bytes.
      LOG(ERROR) << LogTag() << "Broken packet stream, reset the link";
      OnStreamError(nullptr, PROTOCOL_ERROR_BAD_RESPONSE);
      return;
    }
    OnReceiveProgress(packet->GetDeclaredLength(), packet->GetReceivedLength());
    if (!weak)
      return;
    break;
  }
  // A packet's handler may have reset the link.
  if (state_ != STATE_CONNECTED && state_ != STATE_SENDING)
    return;
  // Armed before the next read, which may complete (and fail) at once.
  ScheduleKeepAlive();
  ScheduleReadTimeout(true);
  ReadData();
}

// Without |force| a running timer is left alone, so sending more tasks does not put off the
// time-out, while received data does. With nothing in flight no answer is due, and the timer
// stops.
bool TcpConnection::ScheduleReadTimeout(bool force) {
  if (in_flight_.empty()) {
    read_timer_.Stop();
    return false;
  }
  if (force || !read_timer_.IsRunning()) {
    read_timer_.Start(FROM_HERE, Milliseconds(configuration_->read_timeout_ms),
                      base::Bind(&TcpConnection::OnReadTimeout, AsWeakPtr()));
  }
  return true;
}

void TcpConnection::OnReadTimeout() {
  LOG(ERROR) << LogTag() << "Read timeout error";
  HandleError(false);
}

bool TcpConnection::ScheduleKeepAlive() {
  // OnReadComplete calls this after received data, and such data counts as the heartbeat's reply,
  // whatever it holds.
  keep_alive_reply_timer_.Stop();
  if (abandoned_) {
    LOG(WARNING) << LogTag() << "Connection abandoned.";
    return false;
  }
  const uint32_t interval = configuration_->GetTimingStrategy()->GetKeepAliveInterval();
  if (interval == TimingStrategy::kNever) {
    LOG(ERROR) << LogTag() << "Give up keepalive";
    return false;
  }
  next_action_timer_.Start(FROM_HERE, Milliseconds(interval),
                           base::Bind(&TcpConnection::OnKeepAliveTimer, AsWeakPtr()));
  keep_alive_deadline_ = base::TimeTicks::Now() + Milliseconds(interval);
  return true;
}

void TcpConnection::OnKeepAliveTimer() {
  OnKeepAliveWithTimeout(0);
}

void TcpConnection::OnKeepAliveWithTimeout(uint64_t timeout_ms) {
  if (!IsKeepAliveHealthy(false)) {
    // Fired well after its deadline (the machine slept): the link is stale.
    LOG(WARNING) << LogTag() << "Bad keep alive, reconnect";
    base::WeakPtr<TcpConnection> weak = AsWeakPtr();
    Reset(false);
    if (weak)
      Connect();
    return;
  }
  LOG(WARNING) << LogTag() << "Keep alive";
  scoped_refptr<Task> task = CreateKeepAliveTask();
  if (!task)
    return;
  // Started before AddTask, which may destroy the connection. The bound reference keeps the task
  // alive for OnKeepAliveTimeout.
  keep_alive_reply_timer_.Start(
      FROM_HERE, Milliseconds(timeout_ms != 0 ? timeout_ms : task->timeout_ms()),
      base::Bind(&TcpConnection::OnKeepAliveTimeout, AsWeakPtr(), base::RetainedRef(task)));
  AddTask(task);
}

// The task has its payload from the start and gets no completion callback, so it does not enter
// in_flight_ and is not watched by the read timer.
scoped_refptr<TcpConnection::Task> TcpConnection::CreateKeepAliveTask() {
  if (keep_alive_data_provider_.is_null())
    return nullptr;
  const std::string bytes = keep_alive_data_provider_.Run();
  if (bytes.empty())
    return nullptr;
  scoped_refptr<Task> task = new Task();
  task->set_name(kKeepAliveTaskName);
  task->set_payload(bytes);
  task->set_priority(kDefaultTaskPriority);
  task->set_sequence(0);
  task->set_timeout_ms(kKeepAliveTaskTimeoutMs);
  task->set_sent_callback(base::Bind(&TcpConnection::OnKeepAliveSent, AsWeakPtr()));
  return task;
}

void TcpConnection::OnKeepAliveSent(TcpConnection* connection, ProtocolErrorCode code) {
  // A cancelled heartbeat says nothing about the link, so the strategy does not hear of it.
  if (code != PROTOCOL_ERROR_CANCELLED)
    configuration_->GetTimingStrategy()->OnHeartbeatResult(code == PROTOCOL_ERROR_OK);
}

void TcpConnection::OnKeepAliveTimeout(Task* task) {
  if (task->finished())
    return;
  OnHeartbeat(2, nullptr);
  // Moves the state to disconnected but leaves the old socket to the Reset inside Connect.
  ScheduleReconnect();
}

bool TcpConnection::OnHeartbeat(int event, PacketSerialization* packet) {
  if (event == 1) {
    LOG(WARNING) << LogTag() << "Receive heartbeat response";
    configuration_->GetTimingStrategy()->OnHeartbeatResult(true);
    return true;
  }
  if (event == 2) {
    LOG(ERROR) << LogTag() << "Report heartbeat fail";
    configuration_->GetTimingStrategy()->OnHeartbeatResult(false);
    return true;
  }
  return false;
}

void TcpConnection::OnSendProgress(uint64_t size, uint64_t position) {
  ReportProgress(0, 0, static_cast<int64_t>(size), static_cast<int64_t>(position));
}

void TcpConnection::OnReceiveProgress(uint64_t declared, uint64_t received) {
  ReportProgress(static_cast<int64_t>(declared), static_cast<int64_t>(received), 0, 0);
}

void TcpConnection::ReportProgress(int64_t receive_total,
                                   int64_t received,
                                   int64_t send_total,
                                   int64_t sent) {
  if (!progress_callback_.is_null()) {
    ProgressCallback callback = progress_callback_;
    callback.Run(this, receive_total, received, send_total, sent);
  }
}

scoped_refptr<TcpConnection::PacketSerialization> TcpConnection::CreatePacketSerialization() {
  return new LengthPrefixPacketSerialization<int>();
}

// Sets only a flag: a link that is up goes on, but from now on Connect, ScheduleReconnect and
// ScheduleKeepAlive refuse.
void TcpConnection::Abandon() {
  LOG(WARNING) << LogTag() << "Abandon connection.";
  abandoned_ = true;
}

void TcpConnection::DestructionReset() {
  if (closed_for_destruction_)
    return;
  LOG(WARNING) << LogTag() << "Performing destruction reset";
  // Set before Reset, so that ProcessQueue ignores tasks added by the callbacks. It also turns the
  // destructor's call into a no-op when the reset has already run.
  closed_for_destruction_ = true;
  Reset(true);
}

}  // namespace network
