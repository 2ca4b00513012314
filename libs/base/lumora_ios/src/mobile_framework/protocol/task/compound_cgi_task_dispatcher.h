// CompoundCgiTaskDispatcher: puts the GAP long connection in front of an
// HTTP CGI dispatcher. A task goes over the long connection when the
// compound allows it, the hub is available for CGIs and the task accepts
// it (transport option 0 or 2, a request of at most 256000 bytes); else
// the inner HTTP dispatcher carries it: the account's shared one when
// fast channels are on and one is given, else one of its own.
//
//   dispatcher_ = new network::CompoundCgiTaskDispatcher(
//       true, "lumora_common_protocol_handler", gap_hub, global_http, false, 1);
//   dispatcher_->ScheduleTask(task, network::CgiResultCallback());
//
// Ownership as in HttpCgiTaskDispatcher: a request on the long connection
// is in the compound's hand until it ends, so a compound let go without
// Close() sends its key refreshes and retries and goes after the last
// one. Close() ends what the long connection still carries for it with
// PROTOCOL_ERROR_CANCELLED and drops the hub's late answers. Its own inner
// HTTP dispatcher closes with it; on the account's shared one, which
// carries other senders' requests too, only this compound's requests end
// (HttpCgiTaskDispatcher::EndRequestsOf): every task it schedules carries
// the compound's ProtocolTask::Sender. That reaches too the shared
// dispatchers it moved away from, while they last.
//
// CgiTaskDispatcherProxy lets another thread create an HTTP dispatcher on
// client thread 7 and schedule tasks on it; results reach only the task.
//
// Threading: the compound lives on client thread 7; the proxy is called
// from any thread and only posts there.

#ifndef PROTOCOL_TASK_COMPOUND_CGI_TASK_DISPATCHER_H_
#define PROTOCOL_TASK_COMPOUND_CGI_TASK_DISPATCHER_H_

#include <list>
#include <string>
#include <vector>

#include "base/memory/ref_counted.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace network {

class CompoundCgiTaskDispatcher : public HttpCgiTaskDispatcher {
 public:
  // Payloads above this still go, with an ERROR line.
  static constexpr size_t kMaxLongConnectionPayload = 256000;

  CompoundCgiTaskDispatcher(bool enable_fast_channels,
                            const std::string& name,
                            scoped_refptr<GapHubLogicTCP> hub,
                            scoped_refptr<HttpCgiTaskDispatcher> shared_dispatcher,
                            bool fifo_for_equal_priority,
                            int pool_size);

  // HttpCgiTaskDispatcher:
  void ScheduleTask(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback) override;
  // AsyncTaskDispatcher: closes its own HTTP dispatcher too.
  void Close() override;

  virtual void SetAllowLongConnection(bool allow);
  virtual void SetGapHubLogic(scoped_refptr<GapHubLogicTCP> hub);
  virtual void SetGlobalHttpDispatcher(scoped_refptr<HttpCgiTaskDispatcher> dispatcher);
  // Its requests outlive the accounts whose dispatchers carry them (the
  // grand session's): an account's close leaves them to their end.
  void OutliveAccounts() { sender_->set_outlives_accounts(); }

  bool allow_long_connection() const { return allow_long_connection_; }
  HttpCgiTaskDispatcher* SuitableHttpDispatcher() const;

 protected:
  ~CompoundCgiTaskDispatcher() override;

 private:
  // A request on the long connection, from its send to its answer.
  struct GapSend : public base::RefCounted<GapSend> {
    GapSend(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback);
    const scoped_refptr<ProtocolTask> task;
    const CgiResultCallback callback;
    // Answered, or ended by Close().
    bool ended = false;

   private:
    friend class base::RefCounted<GapSend>;
    ~GapSend();
  };

  static void OnGapAnswer(base::WeakPtr<CompoundCgiTaskDispatcher> dispatcher,
                          scoped_refptr<GapSend> send,
                          int32_t code,
                          const GapHubLogicTCP::Peer& peer,
                          const std::string& response);
  bool TCPEnable(ProtocolTask* task);
  void OnAuthCallback(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback);
  // The key step's way back; |task| is answered unsent when the compound
  // went meanwhile.
  static void OnAuthCallbackIfAlive(base::WeakPtr<CompoundCgiTaskDispatcher> dispatcher,
                                    ProtocolTask* task,
                                    const CgiResultCallback& callback);

  scoped_refptr<HttpCgiTaskDispatcher> own_http_;
  scoped_refptr<HttpCgiTaskDispatcher> global_http_;
  // Shared dispatchers it moved away from; they may still carry its
  // requests until they go.
  std::vector<base::WeakPtr<HttpCgiTaskDispatcher>> left_http_;
  scoped_refptr<GapHubLogicTCP> gap_hub_;
  // Marks the tasks this compound sends; closed with it.
  const scoped_refptr<ProtocolTask::Sender> sender_;
  bool allow_long_connection_ = true;
  std::list<scoped_refptr<GapSend>> gap_sends_;
  base::WeakPtrFactory<CompoundCgiTaskDispatcher> weak_factory_{this};
};

class CgiTaskDispatcherProxy : public base::RefCountedThreadSafe<CgiTaskDispatcherProxy> {
 public:
  static scoped_refptr<CgiTaskDispatcherProxy> Create(const std::string& name);
  // Runs on the dispatcher without a callback; the task hears its result.
  void ScheduleTask(scoped_refptr<ProtocolTask> task);

 protected:
  friend class base::RefCountedThreadSafe<CgiTaskDispatcherProxy>;
  CgiTaskDispatcherProxy();
  virtual ~CgiTaskDispatcherProxy();

 private:
  void CreateOnIO(const std::string& name);
  void ScheduleOnIO(scoped_refptr<ProtocolTask> task);

  // Touched on client thread 7 only.
  scoped_refptr<HttpCgiTaskDispatcher> dispatcher_;
};

}  // namespace network

#endif  // PROTOCOL_TASK_COMPOUND_CGI_TASK_DISPATCHER_H_
