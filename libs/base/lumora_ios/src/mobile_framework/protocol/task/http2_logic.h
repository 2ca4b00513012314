// Http2Logic: runs protocol tasks over the account's HTTP/2 connection on
// client thread 7. Each task becomes an http2::Http2Task; its answer goes
// to the dispatcher's callback or, without one, to the task's OnResponse.
// A status outside 200 to 299 is reported as code 10, as on the other
// routes. A connection that has executed 900 tasks is retired: the next
// task goes out on a new connection, and the old one is deleted at the
// first check (every 2 s) that finds it idle, oldest first.
//
//   scoped_refptr<http2::Http2Logic> logic = new http2::Http2Logic();
//   logic->Start();                                 // on thread 7
//   logic->RunTask(task, network::CgiResultCallback());
//
// Close() is its dispatcher's last word: the tasks queued or in flight
// end with PROTOCOL_ERROR_CANCELLED (12), marked given up, its connections
// go, and a task given afterwards is answered so unsent. EndRequestsOf()
// ends so only the tasks of one closed sender (ProtocolTask::Sender),
// resetting their streams; the connections stay.
//
// Threading: client thread 7; the last reference deletes it there.

#ifndef PROTOCOL_TASK_HTTP2_LOGIC_H_
#define PROTOCOL_TASK_HTTP2_LOGIC_H_

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/time/time.h"
#include "common/lumora_thread.h"
#include "network/protocol_error_code.h"
#include "protocol/task/protocol_task.h"

namespace network {
// The optional completion a dispatcher passes with a task: (code, headers,
// body).
using CgiResultCallback = base::Callback<
    int(network::ProtocolErrorCode, const ProtocolTask::HeaderList&, const std::string&)>;
}  // namespace network

namespace http2 {

class Http2Connection;
class Http2Task;

class Http2Logic : public base::RefCountedThreadSafe<Http2Logic, LumoraThread::DeleteOnIOThread>,
                   public base::SupportsWeakPtr<Http2Logic> {
 public:
  static constexpr int kAbandonCheckSeconds = 2;

  Http2Logic();
  Http2Logic(const Http2Logic&) = delete;
  Http2Logic& operator=(const Http2Logic&) = delete;

  // Both make a fresh current connection; the previous one goes, with its
  // streams.
  void Start();
  void Stop();
  void RunTask(scoped_refptr<ProtocolTask> task, const network::CgiResultCallback& callback);
  void Close();
  void EndRequestsOf(const ProtocolTask::Sender* sender);
  bool closed() const { return closed_; }

  Http2Connection* connection() { return connection_.get(); }
  size_t abandoned_count() const { return abandoned_.size(); }

 protected:
  friend class base::RefCountedThreadSafe<Http2Logic, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<Http2Logic>;
  virtual ~Http2Logic();

 private:
  void CheckAbandonConnection();
  void OnCheckAbandonConnection();
  void SendOnCurrentConnection(scoped_refptr<Http2Task> task, scoped_refptr<ProtocolTask> protocol_task);
  static void OnTaskComplete(base::WeakPtr<Http2Logic> logic,
                             base::TimeTicks start,
                             scoped_refptr<ProtocolTask> task,
                             network::CgiResultCallback callback,
                             int32_t error_code,
                             Http2Task* http2_task);

  std::unique_ptr<Http2Connection> connection_;
  // Retired connections, oldest first.
  std::list<std::unique_ptr<Http2Connection>> abandoned_;
  bool closed_ = false;
};

}  // namespace http2

#endif  // PROTOCOL_TASK_HTTP2_LOGIC_H_
