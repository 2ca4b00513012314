// network::TcpConnection keeps one long-lived TCP connection to one host and
// carries tasks over it. A task is a request written to the stream; when it
// has a completion callback it waits for its answer, which arrives later as
// a packet of the same stream. The connection connects (to several
// addresses in parallel when its timing strategy allows), reconnects with
// growing intervals, sends keep-alives after silence, times out tasks and
// reads, follows network changes and reports traffic and connect
// statistics.
//
// The class is abstract: subclasses decide what happens after a connect,
// after a task was written and when a packet arrives
// (network/casual_tcp_connection.h). Packets are cut from the stream by a
// PacketSerialization (network/tcp_packet_serialization.h) that subclasses
// may replace; timing comes from the Configuration's strategy
// (network/tcp_connection_configuration.h).
//
//   connection_.reset(new network::CasualTcpConnection(on_data, on_connect));
//   connection_->SetHost("203.0.113.10", 8080, address_provider);
//   connection_->SetKeepAliveDataProvider(base::Bind(&MakeHeartbeat));
//   scoped_refptr<network::TcpConnection::Task> task = connection_->Send(
//       1000, base::Bind(&Request::Prepare, request), TransferStateCallback());
//   // Prepare() fills the task's payload, name and callbacks; it runs right
//   // before the task is written (again after a reconnect).
//
// Tasks wait in a queue ordered by priority (higher first; equal
// priorities in the order they were queued). While the priority gate is
// not 0, only tasks whose priority reaches it are written. A written task
// with a completion callback waits in the in-flight list for its answer. A
// task completes exactly once: with its answer, a time-out (3), a failure,
// or 12 when the connection resets or is destroyed, or unwritten when its
// cancel query says its owner gave it up.
//
// Threading: client thread 7 only. Callbacks, timers and posted tasks hold
// weak pointers and do nothing once the connection is gone; a callback may
// delete the connection.

#ifndef NETWORK_TCP_CONNECTION_H_
#define NETWORK_TCP_CONNECTION_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/time/time.h"
#include "base/timer/timer.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "network/async_socket.h"
#include "network/base_connection.h"
#include "network/io_buffer.h"
#include "network/protocol_error_code.h"
#include "network/tcp_connection_configuration.h"
#include "network/tcp_packet_serialization.h"

namespace network {

// What a queued task hears of its connection's progress.
enum TransferState : int {
  TRANSFER_STATE_CONNECTING = 1,
  TRANSFER_STATE_CONNECTED = 2,
};

class TcpConnection : public BaseConnectionImpl,
                      public content::NotificationObserver,
                      public base::SupportsWeakPtr<TcpConnection> {
 public:
  using Configuration = TcpConnectionConfiguration;
  using PacketSerialization = TcpPacketSerialization;
  template <typename T>
  using LengthPrefixPacketSerialization = network::LengthPrefixPacketSerialization<T>;
  // Decides which addresses each new socket tries (see net::AsyncSocket).
  using AddressProvider = net::DnsResolverCallback;
  using KeepAliveDataProvider = base::Callback<std::string()>;

  enum State : uint32_t {
    STATE_DISCONNECTED = 0,
    STATE_CONNECTING = 1,
    STATE_CONNECTED = 2,
    STATE_SENDING = 3,
  };

  static constexpr uint32_t kDefaultTaskPriority = 1000;
  static constexpr uint32_t kKeepAliveTaskTimeoutMs = 10000;
  // A keep-alive firing later than this after its deadline means the
  // machine slept: the link is rebuilt instead.
  static constexpr int64_t kKeepAliveGraceMs = 2000;
  static constexpr char kKeepAliveTaskName[] = "keep_alive";

  class Task;
  using SentCallback = base::Callback<void(TcpConnection*, ProtocolErrorCode)>;
  using CompletionCallback =
      base::Callback<void(TcpConnection*, ProtocolErrorCode, const std::string&)>;
  using PrepareCallback = base::Callback<void(Task*)>;
  using TransferStateCallback = base::Callback<void(TransferState)>;

  // One request. Reference-counted because owners may keep it; used on
  // client thread 7 only.
  class Task final : public base::RefCountedThreadSafe<Task>,
                     public base::SupportsWeakPtr<Task> {
   public:
    Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    uint32_t priority() const { return priority_; }
    void set_priority(uint32_t priority) { priority_ = priority; }
    uint64_t sequence() const { return sequence_; }
    void set_sequence(uint64_t sequence) { sequence_ = sequence; }
    bool finished() const { return finished_; }
    const std::string& name() const { return name_; }
    void set_name(const std::string& name) { name_ = name; }
    const std::string& payload() const { return payload_; }
    void set_payload(const std::string& payload) { payload_ = payload; }
    const std::string& response() const { return response_; }
    void set_response(const std::string& response) { response_ = response; }
    // Counted from AddTask; 0: none.
    uint64_t timeout_ms() const { return timeout_ms_; }
    void set_timeout_ms(uint64_t timeout_ms) { timeout_ms_ = timeout_ms; }
    bool prepared() const { return prepared_; }
    // Written again after a reconnect instead of failing; true at creation.
    bool resend_after_reconnect() const { return resend_after_reconnect_; }
    void set_resend_after_reconnect(bool resend) { resend_after_reconnect_ = resend; }

    void set_sent_callback(const SentCallback& callback) { sent_callback_ = callback; }
    // A task without one expects no answer.
    void set_completion_callback(const CompletionCallback& callback) {
      completion_callback_ = callback;
    }
    bool has_completion_callback() const { return !completion_callback_.is_null(); }
    // Filled by a prepare step for its own use; never run, released with
    // the other callbacks.
    void set_spare_callback(const base::Closure& callback) { spare_callback_ = callback; }
    // Fills payload, name and callbacks right before the task is written
    // (again after a reconnect), or before it completes unwritten. It may
    // run from the task's destructor, so it must not keep a reference to
    // the task.
    void set_prepare_callback(const PrepareCallback& callback) { prepare_callback_ = callback; }
    void set_transfer_state_callback(const TransferStateCallback& callback) {
      transfer_state_callback_ = callback;
    }
    // Asked right before the task is written, again after a reconnect: true
    // completes it with 12 unwritten (its owner gave it up). Released with
    // the other callbacks.
    void set_cancel_query(const base::Callback<bool()>& query) { cancel_query_ = query; }
    bool IsCancelled() const { return !cancel_query_.is_null() && cancel_query_.Run(); }

    // Runs the prepare callback (when set) and marks the task prepared.
    void Prepare();
    // Completes the task once: prepares it when it never was, marks it
    // finished, runs the sent and then the completion callback and releases
    // all callbacks. Nothing happens for a finished task.
    void Complete(TcpConnection* connection, ProtocolErrorCode code, const std::string& response);
    // Runs and releases the sent callback alone (the task stays unfinished).
    void NotifySent(TcpConnection* connection, ProtocolErrorCode code);
    void NotifyTransferState(TransferState state);

   private:
    friend class base::RefCountedThreadSafe<Task>;
    friend class TcpConnection;
    ~Task();

    uint32_t priority_ = kDefaultTaskPriority;
    uint64_t sequence_ = 0;
    bool finished_ = false;
    std::string name_;
    std::string payload_;
    std::string response_;
    uint64_t timeout_ms_ = 0;
    bool prepared_ = false;
    bool resend_after_reconnect_ = true;
    SentCallback sent_callback_;
    CompletionCallback completion_callback_;
    base::Closure spare_callback_;
    PrepareCallback prepare_callback_;
    TransferStateCallback transfer_state_callback_;
    base::Callback<bool()> cancel_query_;
    // Position in the queue: the order of first queueing, kept across
    // requeues so that equal priorities keep their order.
    uint64_t queue_order_ = 0;
    uint32_t queued_priority_ = 0;
    bool queued_ = false;
  };

  TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection() override;

  // The target of the next sockets.
  void SetHost(const std::string& host, uint16_t port, const AddressProvider& provider);
  void SetKeepAliveDataProvider(const KeepAliveDataProvider& provider);
  // Connects with one socket at a time from now on (until Connect()).
  void DisableMultiSocket();

  uint32_t GetMinTaskPriority() const { return min_task_priority_; }
  // Sets the priority gate; the queue runs at once when |run|. Answers the
  // previous gate.
  uint32_t SetMinTaskPriority(uint32_t gate, bool run);

  bool IsConnected();
  // False once a keep-alive is more than 2 s overdue; with
  // |only_while_waiting| only while a heartbeat answer is awaited.
  bool IsKeepAliveHealthy(bool only_while_waiting);

  // A new task with |priority| and the next sequence number, queued. Null,
  // and nothing queued, without |prepare|. It times out after
  // |timeout_ms|, or the configured task time-out when that is 0 or
  // shorter.
  scoped_refptr<Task> Send(uint32_t priority,
                           const PrepareCallback& prepare,
                           const TransferStateCallback& transfer_state,
                           uint64_t timeout_ms = 0);
  // Queues |task| (arming its time-out) and runs the queue.
  void AddTask(scoped_refptr<Task> task);

  virtual void Connect();
  virtual void ConnectInternal();
  // Never reconnects or sends keep-alives again.
  virtual void Abandon();
  // Closes everything; in-flight tasks complete with 12, queued ones too
  // when |fail_queued|.
  virtual void Reset(bool fail_queued);
  // Once: Reset(true). Subclass destructors call it first, so that their
  // Reset() still runs.
  void DestructionReset();

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  Configuration* GetConfiguration() { return configuration_.get(); }
  State state() const { return state_; }
  uint64_t instance_id() const { return instance_id_; }
  const std::string& peer_address() const { return peer_address_; }
  uint32_t peer_family() const { return peer_family_; }
  void set_log_name(const std::string& log_name) { log_name_ = log_name; }
  size_t queued_task_count() const { return queue_.size(); }
  size_t in_flight_task_count() const { return in_flight_.size(); }

 protected:
  virtual void HandleError(bool give_up);
  virtual void OnConnected(int result) = 0;
  virtual void OnSendComplete(Task* task, int error) = 0;
  virtual void OnSendProgress(uint64_t size, uint64_t position);
  // |packet| is null with an error.
  virtual bool OnReceive(int error, PacketSerialization* packet) = 0;
  virtual void OnReceiveProgress(uint64_t declared, uint64_t received);
  virtual void ReportProgress(int64_t receive_total,
                              int64_t received,
                              int64_t send_total,
                              int64_t sent);
  // 1: a heartbeat answer arrived; 2: a heartbeat failed. True when the
  // event was handled.
  virtual bool OnHeartbeat(int event, PacketSerialization* packet);
  virtual void Reconnect();
  virtual void ConnectNextSocket();
  virtual void OnReadTimeout();
  virtual void OnTaskTimeout(Task* task);
  virtual void OnKeepAliveTimeout(Task* task);
  virtual void OnKeepAliveTimer();
  // Sends a heartbeat whose answer must come within |timeout_ms| (the
  // heartbeat task's time-out when 0); rebuilds the link when the keep-alive
  // is overdue.
  virtual void OnKeepAliveWithTimeout(uint64_t timeout_ms);
  virtual void OnNetworkChanged(bool reachable);
  virtual void OnStateChanged(State previous);
  virtual std::string GetName();
  virtual scoped_refptr<PacketSerialization> CreatePacketSerialization();
  virtual scoped_refptr<Task> CreateKeepAliveTask();

  void SetState(State state);
  // Writes the queued tasks while the state and the gate allow.
  void ProcessQueue();
  // Once connected: writes the queue, then reads while the link is up.
  void StartExchange();
  void ReadData();
  // Arms the read time-out while answers are awaited (again when |force|).
  bool ScheduleReadTimeout(bool force);
  bool ScheduleKeepAlive();
  // Arms a reconnect; in-flight tasks go back to the queue (or complete
  // with 12 when they must not be resent). False when none may come.
  bool ScheduleReconnect();

  // "<name>(<instance>): ", the prefix of every log line.
  std::string LogTag();

  // The in-flight tasks, oldest first.
  std::list<scoped_refptr<Task>>& in_flight() { return in_flight_; }
  // Takes |task| out of the in-flight list; false when it was not there.
  bool RemoveFromInFlight(Task* task);

 private:
  struct QueueKey {
    uint32_t priority;
    uint64_t order;
    bool operator<(const QueueKey& other) const {
      if (priority != other.priority)
        return priority > other.priority;
      return order < other.order;
    }
  };
  using Queue = std::map<QueueKey, scoped_refptr<Task>>;

  void EnqueueTask(scoped_refptr<Task> task);
  void RemoveFromQueue(Task* task);
  // Fails what the connection still holds of |task|s being written or
  // awaited (with |fail_queued| the queue too), until nothing is left.
  void FailTasks(bool fail_queued);

  // Tells every queued task |state|; false when a callback deleted the
  // connection.
  bool NotifyQueuedTasks(TransferState state);
  bool ScheduleMultiSocket();
  void OnAttempt(bool started);
  void OnSocketConnected(net::AsyncSocket* socket, int rv);
  bool ExecuteTask(scoped_refptr<Task> task, bool first);
  void OnWriteComplete(scoped_refptr<Task> task,
                       size_t chunk_length,
                       std::shared_ptr<bool> done,
                       int rv);
  void OnReadComplete(scoped_refptr<net::IOBuffer> buffer, int rv);
  // A read or write failed (|net_error| 0: the peer closed) or the stream
  // cannot be parsed: reconnect, or give up and tell the subclass.
  void OnStreamError(Task* task, ProtocolErrorCode code);
  void OnKeepAliveSent(TcpConnection* connection, ProtocolErrorCode code);
  static void OnTaskTimeoutThunk(base::WeakPtr<TcpConnection> connection,
                                 base::WeakPtr<Task> task);

  const uint64_t instance_id_;
  uint32_t peer_family_ = 0;
  std::string peer_address_;
  std::unique_ptr<net::AsyncSocket> active_socket_;
  std::vector<std::unique_ptr<net::AsyncSocket>> connecting_sockets_;
  std::unique_ptr<Configuration> configuration_;
  // Runs Reconnect or the keep-alive, whichever was armed last.
  base::OneShotTimer next_action_timer_;
  base::OneShotTimer parallel_connect_timer_;
  base::OneShotTimer read_timer_;
  base::OneShotTimer keep_alive_reply_timer_;
  // When the armed keep-alive is due; null when none is armed.
  base::TimeTicks keep_alive_deadline_;
  State state_ = STATE_DISCONNECTED;
  std::string host_;
  uint16_t port_ = 0;
  AddressProvider address_provider_;
  bool parallel_connecting_off_ = false;
  std::string receive_buffer_;
  std::string log_name_;
  Queue queue_;
  uint64_t next_queue_order_ = 0;
  std::list<scoped_refptr<Task>> in_flight_;
  // The task whose bytes are being written.
  scoped_refptr<Task> writing_task_;
  // Tasks taken out for a reconnect that must not be resent; they complete
  // with 12 at the next reset.
  std::vector<scoped_refptr<Task>> failing_tasks_;
  uint32_t min_task_priority_ = 0;
  KeepAliveDataProvider keep_alive_data_provider_;
  bool reachable_ = true;
  bool abandoned_ = false;
  bool reconnect_waits_for_network_ = false;
  bool closed_for_destruction_ = false;
  NotificationRegistrationList registrations_;
};

}  // namespace network

#endif  // NETWORK_TCP_CONNECTION_H_
