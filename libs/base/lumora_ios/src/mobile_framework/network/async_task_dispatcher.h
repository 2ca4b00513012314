// AsyncTaskDispatcher: the base of the HTTP CGI dispatchers. It owns a
// bounded pool of libcurl connections, hands a free one to each step that
// needs one, parks the steps that find none in a waiting list ordered by
// priority, starts the first waiting step whenever a connection comes back,
// and aborts the transfers in flight when the network changes
// (NOTIFICATION_NETWORK_CHANGED, 23).
//
//   dispatcher->ScheduleOrQueue(
//       base::Bind(&Dispatcher::Send, dispatcher, task), /*priority=*/1,
//       base::Bind(&Dispatcher::Abandon, dispatcher, task));
//   void Send(task) {
//     CurlConnection* connection = GetFlaggedConnection();   // marked busy
//     connection->InitEasyHandle(...);  ... task's set-up ...
//     StartTransfer(connection, base::Bind(&Dispatcher::OnDone, ..., connection));
//     AsyncProcess(connection);
//   }
//   void OnDone(connection, code) { ... deliver ...; ReleaseConnection(connection); }
//
// Waiting list: descending priority; equal priorities keep arrival order
// when fifo_for_equal_priority is true, reverse arrival order when false.
// A released connection starts at most one waiting step, synchronously; a
// step that finds its request ended hands the connection on to the next.
// A dispatcher destroyed with steps still waiting runs each step's abandon
// callback with PROTOCOL_ERROR_CANCELLED (12), so no task is left without
// an answer.
//
// Close() is the owner's last word: waiting steps are abandoned and
// transfers in flight end, both with PROTOCOL_ERROR_CANCELLED, and steps
// scheduled afterwards are abandoned at once. A subclass whose completions
// do not hold it ends what is still in flight from its own destructor with
// EndEverything(). The CGI dispatchers keep themselves while requests are
// in their hand (see HttpCgiTaskDispatcher), so theirs ends only what was
// handed to the pool without that.
//
// Threading: client thread 7 only; the last reference deletes it there.

#ifndef NETWORK_ASYNC_TASK_DISPATCHER_H_
#define NETWORK_ASYNC_TASK_DISPATCHER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_observer.h"
#include "network/base_connection.h"
#include "network/protocol_error_code.h"

class NotificationRegistrationList;

namespace network {

class CurlConnection;

class AsyncTaskDispatcher
    : public content::NotificationObserver,
      public base::RefCountedThreadSafe<AsyncTaskDispatcher, LumoraThread::DeleteOnIOThread> {
 public:
  // Told why a waiting step will never run.
  using AbandonCallback = base::Callback<void(ProtocolErrorCode)>;

  class PendingTask : public base::RefCountedThreadSafe<PendingTask> {
   public:
    PendingTask(int32_t priority,
                const base::Closure& closure,
                const AbandonCallback& abandon,
                const void* tag);
    int32_t priority() const { return priority_; }
    const void* tag() const { return tag_; }
    const base::Closure& closure() const { return closure_; }
    const AbandonCallback& abandon() const { return abandon_; }

   private:
    friend class base::RefCountedThreadSafe<PendingTask>;
    ~PendingTask();
    const int32_t priority_;
    const base::Closure closure_;
    const AbandonCallback abandon_;
    const void* const tag_;
  };

  static constexpr size_t kDefaultMaxConnections = 5;

  // Registers for network changes only when constructed on client thread 7.
  AsyncTaskDispatcher(const std::string& name, bool fifo_for_equal_priority);
  AsyncTaskDispatcher(const AsyncTaskDispatcher&) = delete;
  AsyncTaskDispatcher& operator=(const AsyncTaskDispatcher&) = delete;

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  virtual void RegisterNetworkObserver();
  // Adds the connection's transfer to its multi handle: 0, or 100 after
  // ending the transfer through its completion with an error.
  virtual int AsyncProcess(CurlConnection* connection);

  // Once, by the subclass constructor, while the pool is empty.
  void SetPoolConfig(size_t max_connections,
                     bool renew_idle_connections,
                     const std::string& connection_name);
  // Runs |closure| now when a connection is available, else queues it;
  // |tag| names its request for AbandonWaitingStepsIf().
  void ScheduleOrQueue(const base::Closure& closure,
                       int32_t priority,
                       const AbandonCallback& abandon = AbandonCallback(),
                       const void* tag = nullptr);
  // Runs the abandon callback, with PROTOCOL_ERROR_CANCELLED, of each
  // waiting step whose tag |ends| picks; the others keep their places.
  void AbandonWaitingStepsIf(const std::function<bool(const void* tag)>& ends);
  // The first idle connection, or a new one; marked busy. Callers come
  // through ScheduleOrQueue() or RunPendingTask(), which guarantee room.
  CurlConnection* GetFlaggedConnection();
  // Arms the connection with |completion| (CurlConnection::Perform).
  void StartTransfer(CurlConnection* connection,
                     const BaseConnection::CompletionCallback& completion);
  // Resets the connection, marks it idle and starts one waiting step.
  void ReleaseConnection(CurlConnection* connection);
  void RunPendingTask();
  // Network change: ends busy transfers when |abort_busy|; every connection
  // opens a new TCP connection on its next request.
  void AbortBusyConnections(bool abort_busy);
  // Subclasses that own further dispatchers close them too.
  virtual void Close();
  // What Close() does, without holding a reference: for a subclass's
  // destructor, where the completions still find the subclass whole.
  void EndEverything();
  bool closed() const { return closed_; }

  const std::string& name() const { return name_; }
  size_t pending_count() const { return pending_.size(); }
  size_t connection_count() const { return connections_.size(); }
  // The connections with a transfer in flight.
  size_t busy_count() const;
  size_t max_connections() const { return max_connections_; }

 protected:
  friend class base::RefCountedThreadSafe<AsyncTaskDispatcher, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<AsyncTaskDispatcher>;
  ~AsyncTaskDispatcher() override;

 private:
  bool HasRoom() const;
  // Runs every waiting step's abandon callback with PROTOCOL_ERROR_CANCELLED.
  void AbandonWaitingSteps();
  std::vector<CurlConnection*> BusyConnections() const;

  const std::string name_;
  std::list<scoped_refptr<PendingTask>> pending_;  // highest priority first
  std::vector<std::unique_ptr<CurlConnection>> connections_;  // creation order
  const bool fifo_for_equal_priority_;
  bool renew_idle_connections_ = true;
  size_t max_connections_ = kDefaultMaxConnections;
  std::string connection_name_;
  std::unique_ptr<NotificationRegistrationList> registrations_;
  bool closed_ = false;
};

}  // namespace network

#endif  // NETWORK_ASYNC_TASK_DISPATCHER_H_
