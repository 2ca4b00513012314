// HttpMockDispatcher: the pool of hand-made HTTP/1.1 connections
// (network/http_mock_connection.h). Connections are made on first need, up
// to the pool size; a task runs on the lowest idle one, or waits in arrival
// order until one finishes. The raw reply is split into status, headers and
// body: a status outside 200-299, or a reply without a header block, ends
// the task with PROTOCOL_ERROR_BAD_RESPONSE (10), the parsed headers and
// body still delivered.
//
//   scoped_refptr<network::HttpMockDispatcher> pool =
//       new network::HttpMockDispatcher("cgi", 5);
//   pool->AddTask(task, network::HttpMockDispatcher::ResponseCallback());
//   // the task's OnResponse(code, headers, body, status) is told
//
// Every request hears one answer. Close() ends the requests still open
// (waiting for their keys, queued or in flight) with
// PROTOCOL_ERROR_CANCELLED (12), and answers so, unsent, every request
// handed over afterwards, each marked given up so that it is not sent
// again. The answers are posted to the calling thread, never run inside
// Close() or the destructor, save when that thread's loop is going and
// takes no more posts (its end closes the pool): then they run at once.
// A task that has ended by itself before its answer runs (one whose keys
// failed) hears none. EndRequestsOf() does
// the same for the requests of one closed sender only (see
// ProtocolTask::Sender); a connection that carried one is replaced by a
// fresh one, and those queued behind it move up.
//
// Lifetime: only its owners' references keep the pool. Its connections and
// the tasks waiting for their keys hold it weakly: released with a request
// in flight, it goes at once with its connections, closing first.
//
// Threading: client thread 7 only; the last reference deletes it there.

#ifndef PROTOCOL_TASK_HTTP_MOCK_DISPATCHER_H_
#define PROTOCOL_TASK_HTTP_MOCK_DISPATCHER_H_

#include <cstdint>
#include <list>
#include <map>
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

class HttpMockConnection;

class HttpMockDispatcher
    : public base::RefCountedThreadSafe<HttpMockDispatcher, LumoraThread::DeleteOnIOThread> {
 public:
  // (code, reply headers, body)
  using ResponseCallback =
      base::Callback<void(int32_t, const ProtocolTask::HeaderList&, const std::string&)>;

  class PendingTask : public base::RefCountedThreadSafe<PendingTask> {
   public:
    PendingTask(scoped_refptr<ProtocolTask> task, const ResponseCallback& callback)
        : task(std::move(task)), callback(callback) {}
    const scoped_refptr<ProtocolTask> task;
    const ResponseCallback callback;

   private:
    friend class base::RefCountedThreadSafe<PendingTask>;
    ~PendingTask() = default;
  };

  HttpMockDispatcher(const std::string& name, int32_t pool_size);
  HttpMockDispatcher(const HttpMockDispatcher&) = delete;
  HttpMockDispatcher& operator=(const HttpMockDispatcher&) = delete;

  // Obtains the task's keys first when it needs them.
  virtual void AddTask(scoped_refptr<ProtocolTask> task, const ResponseCallback& callback);
  // Runs the task on an idle connection, or queues it.
  void ScheduleTask(scoped_refptr<ProtocolTask> task, const ResponseCallback& callback);
  // The owner's last word; see above.
  void Close();
  void EndRequestsOf(const ProtocolTask::Sender* sender);
  bool closed() const { return closed_; }

  // Splits |reply| into headers, body and status; false when it has no
  // header block or its status is outside 200-299.
  bool ParseResponse(const std::string& reply,
                     ProtocolTask::HeaderList* headers,
                     std::string* body,
                     int64_t* status) const;

  size_t connection_count() const { return connections_.size(); }
  size_t pending_count() const { return pending_tasks_.size(); }
  size_t waiting_for_keys_count() const { return waiting_for_keys_.size(); }
  HttpMockConnection* connection_for_testing(int32_t index) const;

 protected:
  friend class base::RefCountedThreadSafe<HttpMockDispatcher, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<HttpMockDispatcher>;
  virtual ~HttpMockDispatcher();

 private:
  // A request waiting for its keys. Its task's key closure holds it and
  // the pool only points at it: a waiting task keeps neither the pool nor
  // the pool's owners, and one that goes leaves the pool's list.
  class KeyWait : public base::RefCounted<KeyWait> {
   public:
    KeyWait(base::WeakPtr<HttpMockDispatcher> pool, ProtocolTask* task, const ResponseCallback& callback);

    const base::WeakPtr<HttpMockDispatcher> pool;
    ProtocolTask* const task;  // owns the closure that holds this
    const ResponseCallback callback;
    bool answered = false;

   private:
    friend class base::RefCounted<KeyWait>;
    ~KeyWait();
  };

  static void OnKeysReady(scoped_refptr<KeyWait> wait);
  // Posts PROTOCOL_ERROR_CANCELLED to every open request and forgets them.
  void CancelOpenRequests();
  HttpMockConnection* GetIdleConnection();
  void RunTaskOnConnection(scoped_refptr<ProtocolTask> task,
                           HttpMockConnection* connection,
                           const ResponseCallback& callback);
  void OnTaskFinish(scoped_refptr<ProtocolTask> task,
                    HttpMockConnection* connection,
                    ResponseCallback callback,
                    base::TimeTicks start,
                    int32_t code,
                    const std::string& reply);
  void RunNextPendingTask();

  const std::string name_;
  const int32_t pool_size_;
  std::map<int32_t, std::unique_ptr<HttpMockConnection>> connections_;
  std::list<scoped_refptr<PendingTask>> pending_tasks_;
  std::list<KeyWait*> waiting_for_keys_;
  // The request each busy connection carries.
  std::map<HttpMockConnection*, scoped_refptr<PendingTask>> running_;
  bool closed_ = false;
  base::WeakPtrFactory<HttpMockDispatcher> weak_factory_{this};
};

}  // namespace network

#endif  // PROTOCOL_TASK_HTTP_MOCK_DISPATCHER_H_
