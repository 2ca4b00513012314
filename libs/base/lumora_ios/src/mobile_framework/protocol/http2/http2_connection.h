// Http2Connection: one HTTP/2 client connection over TLS. Its owner hands it
// one Http2Task at a time; the connection resolves and connects on demand,
// opens one stream per task through an nghttp2 session in memory mode (the
// session never touches the socket: the connection moves the bytes), and
// finishes each task once with a network::ProtocolErrorCode:
//   0 the stream closed cleanly (whatever the HTTP status), 2 the request
//   could not be sent or no session could be made, 3 a time-out, 6 the
//   connection was reset, 11 no address or no connect, 12 the task's cancel
//   check said so, 100 the stream was reset by the peer.
//
//   connection_.reset(new http2::Http2Connection());
//   connection_->ExecuteTask(task);   // task->completion runs later
//
// States: 0 unconnected, 1 resolving or connecting (and until the first
// write), 2 a socket write is in flight, 3 idle. New tasks wait in states
// 1 and 2; in state 3 they go out on the next turn of the loop, together
// with every other task queued by then (one write for many small
// requests, in queue order, as far as the stream limit allows); their
// responses come back in parallel. The request bytes being written go out
// completely before session output (acks, window updates) that arrived
// meanwhile. The stream limit keeps 10 streams below the peer's, and at
// least one stream open.
//
// Addresses: the HTTP DNS answers for the host, else a system lookup on a
// thread "HTTP2_DNS_Thread", then the configured ones. A new connect
// attempt starts every 500 ms while none has succeeded; the first socket
// up is kept and the others are dropped.
//
// A reachable-network notice resets the connection and runs its tasks
// again.
//
// Threading: client thread 7 only (an IO loop), apart from the system
// lookup. Callbacks into the connection hold weak pointers.

#ifndef PROTOCOL_HTTP2_HTTP2_CONNECTION_H_
#define PROTOCOL_HTTP2_HTTP2_CONNECTION_H_

#include <nghttp2/nghttp2.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/time/time.h"
#include "base/timer/timer.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "network/async_socket.h"
#include "network/http_dns_resolver.h"
#include "network/http_mock_connection.h"
#include "network/io_buffer.h"
#include "protocol/http2/http2_task.h"

namespace http2 {


class Http2Connection final : public content::NotificationObserver,
                              public base::SupportsWeakPtr<Http2Connection> {
 public:
  enum State {
    STATE_UNCONNECTED = 0,
    STATE_CONNECTING = 1,
    STATE_SENDING = 2,
    STATE_IDLE = 3,
  };

  static constexpr char kDnsThreadName[] = "HTTP2_DNS_Thread";
  static constexpr uint32_t kMaxExecuteTaskCount = 900;
  static constexpr int kMultiConnectDelayMs = 500;
  static constexpr size_t kChunkSize = 163840;
  // Streams kept free below the peer's concurrency limit.
  static constexpr int64_t kStreamHeadroom = 10;
  static constexpr char kAddressDefault[] = "default";
  // A response body larger than this fails its task (as on HTTP/1.1).
  static constexpr size_t kMaxResponseBytes = 64u << 20;
  // The header fields of one response (every block, trailers included),
  // counted as HTTP/2 counts a header list: name, value and 32 per field.
  static constexpr int64_t kMaxResponseHeaderBytes = 64 << 10;

  // A system lookup: (host, port) -> address texts. Blocking; runs on the
  // lookup thread.
  using LocalResolver = std::function<std::vector<std::string>(const std::string&, uint16_t)>;

  Http2Connection();
  Http2Connection(const Http2Connection&) = delete;
  Http2Connection& operator=(const Http2Connection&) = delete;
  ~Http2Connection() override;

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  int32_t GetConnectionId() const { return connection_id_; }
  void ExecuteTask(scoped_refptr<Http2Task> task);
  bool IsExceedMaxExecuteCount() const;
  bool HasTask() const;
  bool IsConnected() const;
  bool IsExceedMaxConcurrentStreams();
  int64_t TakeConnectCost();
  void SetConnectCost(int64_t ms) { connect_cost_ms_ = ms; }
  void AsyncCheckPendingTask();
  void CheckPendingTask();
  void FinishTask(int32_t code, scoped_refptr<Http2Task> task);
  void FinishAllRunningTasks(int32_t code);
  void FinishAllPendingTasks(int32_t code);
  // Takes out the tasks of |sender| queued or in flight, their streams
  // reset (the reset frames go out on a later turn, never from inside the
  // session's own calls); the others go on. Their completions are the
  // caller's to run: none runs here.
  std::vector<scoped_refptr<Http2Task>> TakeTasksOf(const void* sender);
  void Reset();

  int state() const { return state_; }
  uint32_t execute_task_count() const { return execute_task_count_; }
  size_t running_count() const { return running_.size(); }
  size_t pending_count() const { return pending_.size(); }
  // The number of concurrent streams the connection uses at most.
  int64_t GetStreamLimit();

  // The system lookup of every connection; null restores getaddrinfo.
  static void SetLocalResolverForTesting(LocalResolver resolver);

  // The answer readers without a socket, for the fuzzer: a session with
  // |task|'s stream open, its request taken as written (false when none
  // could be made); then the server's bytes as one read brings them (false
  // when the session refused them, and the connection reset as after a
  // read).
  bool OpenStreamForTesting(scoped_refptr<Http2Task> task);
  bool ReceiveForTesting(const std::string& bytes);

  // The system lookup: address texts ordered for the local stack and the
  // enable_ipv6 switch.
  static std::vector<std::string> LocalDNS(const std::string& host, uint16_t port, int32_t id);
  // The lookup order for the given results, stack and switch.
  static std::vector<std::string> OrderLookupResults(const std::vector<std::string>& ipv6,
                                                     const std::vector<std::string>& ipv4,
                                                     int local_stack,
                                                     int enable_ipv6);
  // The request's name/value list as it goes into the HEADERS frame.
  static std::vector<std::pair<std::string, std::string>> BuildRequestHeaders(
      const Http2Task& task);

 private:
  using DnsCallback = base::Callback<void(int)>;
  using TaskRef = scoped_refptr<Http2Task>;

  std::string Tag() const;
  void HandOverDetails(Http2Task* task);
  void SetState(int state);

  // Resolution and connecting.
  void PrepareDNS(const std::string& url, const DnsCallback& callback);
  void OnDnsResolved(int result);
  void OnLocalDNSFinished(int thread_id, const DnsCallback& callback,
                          const std::vector<std::string>& addresses);
  void OnDnsTimeout();
  void Connect();
  void ScheduleMultiSocketTimer();
  void ScheduleConnectTimeoutTimer();
  void ScheduleDnsTimeoutTimer();
  std::shared_ptr<net::AsyncSocket> CreateSocket();
  std::vector<std::string> SelectAddress(const std::string& host, uint16_t port);
  void OnConnect(std::weak_ptr<net::AsyncSocket> socket, base::TimeTicks start, int result);
  bool TriggerMultiConnect();
  void OnConnectTimeout();
  void OnSocketLog(int severity, const std::string& text);
  void AbandonDnsThread();
  void OnScheduledSend();
  // After a connect: sends the first queued task that can be sent.
  void SendFirstPending();

  // Session and transfer.
  bool InitNgHttp2();
  bool SendTask(TaskRef task);
  bool InitSendTaskData(TaskRef task);
  // Appends queued tasks to |lead|'s write while the stream limit allows.
  void TakeRiders(Http2Task* lead);
  void SendTaskInternal(TaskRef task);
  void OnSendTaskData(TaskRef task, scoped_refptr<net::IOBuffer> chunk, int length,
                      std::shared_ptr<bool> returned, int result);
  void SendSessionData();
  void SendPendingData(const std::string& bytes);
  void OnSendPendingData(std::shared_ptr<std::string> bytes, int result);
  void SendNextPendingData();
  void Receive();
  void OnReceive(scoped_refptr<net::IOBuffer> buffer, std::shared_ptr<bool> returned, int result);
  void ScheduleTaskTimeoutTimer(Http2Task* task);
  void OnTaskTimeout(TaskRef task);
  void OnTaskDeadline(TaskRef task);
  void DeleteTaskTimer(int64_t stream_id);
  void SubmitCancel(int32_t stream_id, Http2Task* task);
  Http2Task* FindRunning(int32_t stream_id);

  static ssize_t OnDataSourceRead(nghttp2_session* session, int32_t stream_id, uint8_t* buf,
                                  size_t length, uint32_t* data_flags,
                                  nghttp2_data_source* source, void* user_data);
  static int OnFrameSend(nghttp2_session* session, const nghttp2_frame* frame, void* user_data);
  static int OnFrameRecv(nghttp2_session* session, const nghttp2_frame* frame, void* user_data);
  static int OnHeader(nghttp2_session* session, const nghttp2_frame* frame, const uint8_t* name,
                      size_t namelen, const uint8_t* value, size_t valuelen, uint8_t flags,
                      void* user_data);
  static int OnDataChunkRecv(nghttp2_session* session, uint8_t flags, int32_t stream_id,
                             const uint8_t* data, size_t len, void* user_data);
  static int OnStreamClose(nghttp2_session* session, int32_t stream_id, uint32_t error_code,
                           void* user_data);

  const int32_t connection_id_;
  uint32_t execute_task_count_ = 0;
  int state_ = STATE_UNCONNECTED;
  base::Time last_activity_;
  // Filled from the URL of the task that starts the connection.
  network::HttpRequestTarget target_;
  std::shared_ptr<net::AsyncSocket> socket_;
  std::vector<std::shared_ptr<net::AsyncSocket>> connecting_sockets_;
  std::unique_ptr<base::OneShotTimer> multi_socket_timer_;
  std::unique_ptr<base::OneShotTimer> connect_timeout_timer_;
  scoped_refptr<net::LookupThread> dns_thread_;
  std::unique_ptr<base::OneShotTimer> dns_timeout_timer_;
  NotificationRegistrationList registrations_;
  scoped_refptr<::HttpDnsResolver> resolver_;
  nghttp2_session* session_ = nullptr;
  nghttp2_data_provider data_provider_;
  std::map<int32_t, TaskRef> running_;
  std::list<TaskRef> pending_;
  std::map<int64_t, std::unique_ptr<base::OneShotTimer>> task_timers_;
  // Each running stream's overall deadline (network/request_deadline.h),
  // armed with its first time-out and never re-armed.
  std::map<int64_t, std::unique_ptr<base::OneShotTimer>> task_deadlines_;
  std::list<std::string> held_output_;
  base::TimeTicks connect_start_;
  int64_t connect_cost_ms_ = 0;
  int32_t peer_ip_type_ = 0;
  std::string peer_ip_;
  // A check of the queued tasks is posted.
  bool send_scheduled_ = false;
};

}  // namespace http2

#endif  // PROTOCOL_HTTP2_HTTP2_CONNECTION_H_
