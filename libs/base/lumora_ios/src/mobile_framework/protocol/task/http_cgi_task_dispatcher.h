// HttpCgiTaskDispatcher: carries protocol tasks on client thread 7 over the
// fastest road allowed: HTTP/2 (when a logic is attached and the switch is
// on), else the hand-made HTTP/1.1 pool, else the libcurl pool of its
// base. A proxy from the launch command forces libcurl. The task's keys
// are fetched first when it needs them; the status is judged (outside
// 200-299 gives 10) and the result goes to the callback, or to the task.
//
//   scoped_refptr<network::HttpCgiTaskDispatcher> d =
//       new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
//   d->ScheduleTask(task, network::CgiResultCallback());
//
// Routing per task: transport option 1 keeps a family CGI on libcurl, 3
// keeps it off HTTP/2; a plain HTTP task without allow_http_mock never
// takes the hand-made pool.
//
// Once closed, a task is answered PROTOCOL_ERROR_CANCELLED unsent and a
// failed send is not retried. Close() reaches every road: the libcurl
// pool, the hand-made pool and the HTTP/2 logic attached to it end their
// tasks with PROTOCOL_ERROR_CANCELLED and send nothing more. Each task so
// ended is marked given up (ProtocolTask::MarkGivenUpByDispatcher), so
// that it does not retry on its own either.
//
// Ownership: a request in its hand holds it, and nothing else it
// dispatches does. A request is in its hand from ScheduleTask() until it
// ends: a task without a result callback until it finishes (its answer,
// its key refreshes and its retries, on whatever road), a task with one
// until that callback runs. The hold is no reference from the request to
// the dispatcher: the thread keeps a list of the dispatchers with requests
// in hand, and each request's hold only counts itself in and out there.
// So an owner that lets go of a dispatcher without closing it does not
// cut its requests short: each runs to its end, and with the last one the
// dispatcher goes (a dispatcher with nothing in hand goes at once). An
// owner that wants its requests ended closes the dispatcher first: they
// are answered PROTOCOL_ERROR_CANCELLED, as above. When the thread's loop
// goes (the program's end), every dispatcher still on the list is closed.
// A dispatcher that several senders share (the account's) ends the
// requests of one of them when that sender closes (ProtocolTask::Sender,
// set by a compound dispatcher): EndRequestsOf() answers its requests
// queued or in flight, on every road, PROTOCOL_ERROR_CANCELLED, marked
// given up, and the others go on. One of its requests waiting for its
// keys or for a retry's delay is answered so, unsent, when that wait
// ends. The dispatcher's own account is such a sender for every request
// it carries, save those of a sender that outlives accounts (the grand
// session's): EndAccountRequests(), at the account's close, ends the
// rest.
// A transfer's completion, a waiting step, a task's key step and a delayed
// retry reach the dispatcher through a plain or weak pointer; the
// destructor still ends, as Close() does, what a subclass handed to the
// pools without taking it in hand.
//
// Threading: client thread 7 only; released there.

#ifndef PROTOCOL_TASK_HTTP_CGI_TASK_DISPATCHER_H_
#define PROTOCOL_TASK_HTTP_CGI_TASK_DISPATCHER_H_

#include <cstdint>
#include <map>
#include <string>

#include "base/memory/weak_ptr.h"
#include "network/async_task_dispatcher.h"
#include "protocol/task/http2_logic.h"
#include "protocol/task/protocol_task.h"

namespace network {

class HttpMockDispatcher;

class HttpCgiTaskDispatcher : public AsyncTaskDispatcher {
 public:
  HttpCgiTaskDispatcher(bool enable_fast_channels,
                        const std::string& name,
                        bool fifo_for_equal_priority,
                        int pool_size);

  // The account's switch values ("enable_http2", short_link_optimize); 0
  // until the account's switches arrive.
  static void SetAccountHttp2Switch(int value);
  static void SetAccountHttpMockSwitch(int value);
  static bool Http2SwitchOn();
  static bool HttpMockSwitchOn();

  virtual void ScheduleTask(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback);
  virtual void SetHttp2Logic(scoped_refptr<http2::Http2Logic> logic);
  // AsyncTaskDispatcher: closes its hand-made pool and HTTP/2 logic too.
  void Close() override;
  // Ends the requests of a closed |sender| (see above).
  void EndRequestsOf(const ProtocolTask::Sender* sender);
  // Routing once the keys are ready.
  void DoScheduleTask(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback);

  bool CanSendByHttp2(ProtocolTask* task);
  bool CanSendByHttpMock(ProtocolTask* task);
  bool enable_fast_channels() const { return enable_fast_channels_; }
  // The requests in its hand (see Ownership above).
  int in_hand_count() const { return in_hand_; }
  // Dispatchers on this thread that requests in hand keep.
  static size_t HeldByRequestsForTesting();
  base::WeakPtr<HttpCgiTaskDispatcher> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }
  // Its account closes while a sender that outlives accounts (the grand
  // session) may still use it: every other request ends as at Close(),
  // now and when one comes back (keys, a retry) or is handed over later;
  // those of such a sender go on.
  void EndAccountRequests();

 protected:
  ~HttpCgiTaskDispatcher() override;

  // Takes |task| in hand until it ends; the callback to hand on in place
  // of |callback|.
  CgiResultCallback TakeInHand(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback);

 private:
  class InHand;
  friend class InHand;
  void CountIn();
  // May delete this dispatcher: its last request let go of it.
  void CountOut();

  // Marks |task| as its account's, unless it or its sender outlives
  // accounts.
  void MarkAsCarried(ProtocolTask* task);
  // Once closed, or its sender closed: no send of |task| is tried again.
  bool Ended(ProtocolTask* task) const { return closed() || task->SenderClosed(); }
  // Once ended, answers |task| PROTOCOL_ERROR_CANCELLED unsent.
  bool AnsweredAsClosed(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback);
  void ConfigTaskAndConnection(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback);
  void OnCompleteCallback(scoped_refptr<ProtocolTask> task,
                          CurlConnection* connection,
                          const CgiResultCallback& callback,
                          ProtocolErrorCode error_code);
  void ParseResponse(scoped_refptr<ProtocolTask> task,
                     CurlConnection* connection,
                     const CgiResultCallback& callback);
  void RetryLater(scoped_refptr<ProtocolTask> task, int delay_seconds);
  // The key step's and the delayed retry's way back: |task| is answered
  // unsent when the dispatcher went meanwhile.
  static void DoScheduleIfAlive(base::WeakPtr<HttpCgiTaskDispatcher> dispatcher,
                                ProtocolTask* task,
                                const CgiResultCallback& callback);
  static void RetryIfAlive(base::WeakPtr<HttpCgiTaskDispatcher> dispatcher,
                           scoped_refptr<ProtocolTask> task);

  const bool enable_fast_channels_;
  scoped_refptr<HttpMockDispatcher> mock_dispatcher_;
  scoped_refptr<http2::Http2Logic> http2_logic_;
  // Set by the destructor: its completions take no reference then.
  bool destroying_ = false;
  // The request each busy libcurl connection carries; its completion holds
  // the task.
  std::map<CurlConnection*, ProtocolTask*> curl_tasks_;
  // Its account, as the sender of every request it carries but those of a
  // sender that outlives accounts; closed by EndAccountRequests().
  const scoped_refptr<ProtocolTask::Sender> account_{new ProtocolTask::Sender()};
  int in_hand_ = 0;
  base::WeakPtrFactory<HttpCgiTaskDispatcher> weak_factory_{this};
};

}  // namespace network

#endif  // PROTOCOL_TASK_HTTP_CGI_TASK_DISPATCHER_H_
