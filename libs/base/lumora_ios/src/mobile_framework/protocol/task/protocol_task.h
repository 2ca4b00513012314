// ProtocolTask: the base of every network request of the framework. A task
// carries its identity (name, id, GUID), a small state machine deciding what
// Process() does next, the cancellation flag, the facts a dispatcher records
// about the last send, and the observers told when it finishes.
//
//   class PingTask final : public ProtocolTask {
//    public:
//     PingTask() : ProtocolTask("ping") {}
//     std::string CreateUrl() override { return "https://example.test/ping"; }
//     void ConfigTaskAndConnection(network::CurlConnection* c) override {...}
//     void DoCommand() override {}          // the dispatcher sends it
//     void DoCallback(bool success) override { owner_->OnPing(success); }
//   };
//
// States: 0 new or being retried, 1 waiting for login keys, 2 sending,
// 3 failed, 4 succeeded. Start() moves 0 to 1 or 2 and calls Process();
// subclasses move on and call Process() again; states 3 and 4 end in
// DoCallback() and Finish(), the single exit. Cancel() only sets a flag
// that dispatchers and connections consult: the task still ends through
// its normal path. A task finishes once: a Process() or Finish() after
// that is logged and ignored, so the owner is called back at most once.
//
// Dispatchers never look inside a request; they drive it only through the
// virtual operations below.
//
// Threading: constructed on any thread that runs a loop (0 or 7), from then
// on used on client thread 7 only. The reference count and the id counter
// are atomic.

#ifndef PROTOCOL_TASK_PROTOCOL_TASK_H_
#define PROTOCOL_TASK_PROTOCOL_TASK_H_

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/observer_list.h"
#include "base/time/time.h"
#include "network/protocol_error_code.h"

namespace network {
class CurlConnection;
class HttpMockConnection;
}  // namespace network

namespace http2 {
class Http2Task;
}  // namespace http2

class ProtocolTask : public base::RefCountedThreadSafe<ProtocolTask> {
 public:
  enum State {
    STATE_NONE = 0,
    STATE_WAIT_AUTH = 1,
    STATE_SEND = 2,
    STATE_FAILED = 3,
    STATE_SUCCEEDED = 4,
  };
  enum RunState {
    RUN_STATE_QUEUED = 1,
    RUN_STATE_SENDING = 2,
    RUN_STATE_FINISHED = 3,
  };
  enum ChannelType {
    CHANNEL_NONE = 0,
    CHANNEL_LONG_CONNECTION = 1,
    CHANNEL_HTTP2 = 2,
    CHANNEL_HTTP_MOCK = 3,
    CHANNEL_CURL = 4,
  };

  class Observer {
   public:
    virtual void OnTaskComplete(ProtocolTask* task) = 0;
  };

  // What a task keeps while it runs: let go by its Finish(), or by the
  // task's deletion when it never finishes. A dispatcher counts the
  // requests in its hand by these.
  class Hold : public base::RefCountedThreadSafe<Hold> {
   protected:
    friend class base::RefCountedThreadSafe<Hold>;
    virtual ~Hold() = default;
  };

  // The sender of requests that go through a dispatcher it shares with
  // others (the account's). Closing it ends, with
  // PROTOCOL_ERROR_CANCELLED, only the requests it sent: each dispatcher
  // answers such a task unsent from then on and
  // HttpCgiTaskDispatcher::EndRequestsOf() ends those it carries. The
  // account's dispatcher is one too, closed as its account closes: its
  // requests end then, save those of a sender that outlives accounts (the
  // grand session's). Client thread 7 only; the count is atomic because
  // tasks go on any thread.
  class Sender : public base::RefCountedThreadSafe<Sender> {
   public:
    Sender() = default;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    void Close() { closed_ = true; }
    bool closed() const { return closed_; }
    void set_outlives_accounts() { outlives_accounts_ = true; }
    bool outlives_accounts() const { return outlives_accounts_; }

   private:
    friend class base::RefCountedThreadSafe<Sender>;
    ~Sender() = default;
    bool closed_ = false;
    bool outlives_accounts_ = false;
  };

  struct ConnectionInfo {
    int32_t channel_type = 0;
    std::string remote_ip;
    int32_t ip_type = 0;
    int32_t connect_time = 0;
  };

  using HeaderList = std::list<std::pair<std::string, std::string>>;

  explicit ProtocolTask(const std::string& name);
  ProtocolTask(const ProtocolTask&) = delete;
  ProtocolTask& operator=(const ProtocolTask&) = delete;

  // Tasks constructed and not yet deleted, in the whole process: tests see
  // by it that an owner let go took its requests with it.
  static int64_t LiveCountForTesting();

  virtual void AddObserver(Observer* observer);
  virtual void RemoveObserver(Observer* observer);
  virtual bool HasObserver(Observer* observer);
  virtual void Start();
  virtual std::string GetGuid();
  virtual std::string GetName();
  // The name, ":" and the id, e.g. "get_hkey:42".
  virtual std::string GetLogText();

  virtual uint64_t GetUin();
  virtual std::string GetRequestBody();
  virtual ConnectionInfo GetConnectionInfo();
  virtual bool IsRetryDisabled();
  virtual void SetRetryDisabled(bool disabled);
  virtual bool CanRetryOnHttpError();
  virtual void AllowRetryOnHttpError();
  virtual std::string CreateUrl() = 0;
  virtual void ConfigTaskAndConnection(network::CurlConnection* connection) = 0;
  virtual void ConfigTaskAndConnection(network::HttpMockConnection* connection);
  virtual void ConfigHttp2Task(http2::Http2Task* task);
  virtual bool CanUseHttp2();
  virtual bool CanUseLongConnection();
  // File-transfer tasks report progress here.
  virtual void OnProgress(void* connection, int64_t current, int64_t total);
  virtual int OnResponse(network::ProtocolErrorCode error_code,
                         const HeaderList& headers,
                         const std::string& body,
                         int64_t extra);
  virtual bool NeedAuth();
  virtual void SetAuthCallback(const base::Closure& callback);
  // Seconds before a transport-level retry; -1 for none.
  virtual int GetRetryDelay();
  virtual void PrepareRetry();
  virtual bool IsCanceled();
  virtual void Cancel();
  virtual bool UseBodyReader();
  virtual void ResetForSend();
  virtual void SetNeedSocksProxy(bool need);
  virtual void DoCommand() = 0;
  virtual void Process();
  virtual void DoError();
  virtual void DoSuccess();
  virtual void DoCallback(bool success) = 0;
  virtual void Finish();

  // A dispatcher that closed or went answers the requests it still holds
  // PROTOCOL_ERROR_CANCELLED and marks them first: no send of theirs can
  // succeed there, so none is tried again. A long link that resets answers
  // 12 too, unmarked: that is a transport failure, retried as any other.
  void MarkGivenUpByDispatcher() { given_up_by_dispatcher_ = true; }

  // Keeps |hold| until the task finishes or goes.
  void HoldUntilFinished(scoped_refptr<Hold> hold) { holds_.push_back(std::move(hold)); }
  bool given_up_by_dispatcher() const { return given_up_by_dispatcher_; }

  // Who sent the task last: set by each compound dispatcher that schedules
  // it, so a task sent again through another front end is that one's. A
  // task handed straight to a dispatcher keeps the sender it last had.
  void SetSender(scoped_refptr<Sender> sender) { sender_ = std::move(sender); }
  const Sender* sender() const { return sender_.get(); }
  // The account whose dispatcher carries it last, set by that dispatcher;
  // none for a sender that outlives accounts.
  void SetAccount(scoped_refptr<Sender> account) { account_ = std::move(account); }
  const Sender* account() const { return account_.get(); }
  // A request its account's close leaves to its end, whoever sends it
  // (the account's logout).
  void set_outlives_account() { outlives_account_ = true; }
  bool outlives_account() const { return outlives_account_; }
  bool SentBy(const Sender* sender) const {
    return sender && (sender_.get() == sender || account_.get() == sender);
  }
  bool SenderClosed() const { return (sender_ && sender_->closed()) || (account_ && account_->closed()); }

  void SetRunState(int32_t run_state) { run_state_ = run_state; }
  void SetChannelType(int32_t channel_type) { channel_type_ = channel_type; }
  void SetRemoteIp(const std::string& ip) { remote_ip_ = ip; }
  void SetIpType(int32_t ip_type) { ip_type_ = ip_type; }
  void SetConnectTime(int32_t ms) { connect_time_ = ms; }

  int32_t state() const { return state_; }
  int64_t task_id() const { return task_id_; }
  int32_t run_state() const { return run_state_; }
  int32_t channel_type() const { return channel_type_; }
  bool need_socks_proxy() const { return need_socks_proxy_; }
  base::TimeTicks start_ticks() const { return start_ticks_; }
  // Milliseconds handed to the connection; 0 keeps the connection's default.
  int32_t io_timeout() const { return io_timeout_; }
  void set_io_timeout(int32_t ms) { io_timeout_ = ms; }

 protected:
  friend class base::RefCountedThreadSafe<ProtocolTask>;
  virtual ~ProtocolTask();

  void set_state(int32_t state) { state_ = state; }
  void set_start_ticks(base::TimeTicks ticks) { start_ticks_ = ticks; }
  void set_use_body_reader(bool use) { use_body_reader_ = use; }
  const base::Closure& auth_callback() const { return auth_callback_; }

 private:
  int32_t state_ = STATE_NONE;
  bool canceled_ = false;
  const int64_t task_id_;
  const std::string guid_;
  const std::string name_;
  base::ObserverList<Observer> observers_;
  base::TimeTicks start_ticks_;
  base::Closure auth_callback_;
  bool use_body_reader_ = true;
  int32_t io_timeout_ = 0;
  bool need_socks_proxy_ = false;
  int32_t run_state_ = 0;
  bool retry_disabled_ = false;
  bool retry_on_http_error_ = false;
  bool given_up_by_dispatcher_ = false;
  scoped_refptr<Sender> sender_;
  scoped_refptr<Sender> account_;
  bool outlives_account_ = false;
  int32_t channel_type_ = CHANNEL_NONE;
  std::string remote_ip_;
  int32_t ip_type_ = 0;
  int32_t connect_time_ = 0;
  // Set by the first Finish(); a task ends once.
  bool finished_ = false;
  std::vector<scoped_refptr<Hold>> holds_;
};

#endif  // PROTOCOL_TASK_PROTOCOL_TASK_H_
