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
// Ownership: nothing it dispatches holds it. A transfer's completion, a
// waiting step, a task's key step and a delayed retry reach it through a
// plain or weak pointer, so the owner's last reference deletes it, also
// with requests in flight: the destructor ends them as Close() does (its
// libcurl pool and hand-made pool; the HTTP/2 logic is shared and stays),
// and a task whose keys or retry come later is answered
// PROTOCOL_ERROR_CANCELLED unsent.
//
// Threading: client thread 7 only; released there.

#ifndef PROTOCOL_TASK_HTTP_CGI_TASK_DISPATCHER_H_
#define PROTOCOL_TASK_HTTP_CGI_TASK_DISPATCHER_H_

#include <cstdint>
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
  // Routing once the keys are ready.
  void DoScheduleTask(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback);

  bool CanSendByHttp2(ProtocolTask* task);
  bool CanSendByHttpMock(ProtocolTask* task);
  bool enable_fast_channels() const { return enable_fast_channels_; }

 protected:
  ~HttpCgiTaskDispatcher() override;

 private:
  // Once closed, answers |task| PROTOCOL_ERROR_CANCELLED unsent.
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
  base::WeakPtrFactory<HttpCgiTaskDispatcher> weak_factory_{this};
};

}  // namespace network

#endif  // PROTOCOL_TASK_HTTP_CGI_TASK_DISPATCHER_H_
