// CommonProtocol: the front end through which a service runs its CGI
// tasks. It lives on the caller's thread and only posts; the back end on
// client thread 7 hands each task to the service's dispatcher. Results
// never come back through here: each task calls its own callback.
//
//   // service::ServiceBase builds one per service:
//   protocol_.reset(new CommonProtocol(context->GetIOContext(),
//                                      context->GetCorpConfig().is_open_gap_up(), 1));
//   protocol_->DoTask(task, false);          // runs on thread 7
//   protocol_->CancelTask(task_guid);
//   protocol_->Close();                      // the service goes
//
// A request outlives its front end: a sender may let go of the front end
// right after DoTask(), and the request still runs to its end (its
// answer, a key refresh after an expired login, the retries after a
// network failure or a refused status), on whichever road it takes. Then
// nothing of it stays: the back end and its dispatcher go with the last
// request (see HttpCgiTaskDispatcher, "Ownership"). An owner whose
// requests must not outlive it (a service, as its account or profile
// closes) calls Close() first: what is still running on the long
// connection or on the front end's own HTTP dispatcher is answered
// PROTOCOL_ERROR_CANCELLED (12) and nothing more is sent. What it sent on
// the account's shared HTTP dispatcher (the IOContext's, which the grand
// session may share too) ends the same way, and only that: the dispatcher
// goes on carrying its other senders' requests.
//
// Threading: the front end may be called from any thread; it touches no
// back-end state itself. The back end lives on client thread 7 and is
// deleted there.

#ifndef PROTOCOL_COMMON_COMMON_PROTOCOL_H_
#define PROTOCOL_COMMON_COMMON_PROTOCOL_H_

#include <list>
#include <string>

#include "base/memory/ref_counted.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "protocol/task/protocol_task.h"

namespace protocol {
class IOContext;
}

namespace network {
class CompoundCgiTaskDispatcher;
class HttpCgiTaskDispatcher;
}  // namespace network

class GapHubLogicTCP;
class HttpTask;
class LoginSession;
class LumoraProtocolTask;

// The thread-7 half: owns the compound dispatcher
// "lumora_common_protocol_handler" and the tracked tasks, and follows the
// corporation setting that allows CGIs over the long connection.
class CommonProtocolBackend
    : public content::NotificationObserver,
      public ProtocolTask::Observer,
      public base::RefCountedThreadSafe<CommonProtocolBackend, LumoraThread::DeleteOnIOThread> {
 public:
  explicit CommonProtocolBackend(scoped_refptr<LoginSession> login_session);
  CommonProtocolBackend(const CommonProtocolBackend&) = delete;
  CommonProtocolBackend& operator=(const CommonProtocolBackend&) = delete;

  void Init(int reserved,
            scoped_refptr<GapHubLogicTCP> gap,
            scoped_refptr<network::HttpCgiTaskDispatcher> http,
            bool allow_long_connection);
  void DoTask(scoped_refptr<LumoraProtocolTask> task, bool track);
  void DoHttpTask(scoped_refptr<HttpTask> task, bool track);
  void CancelTask(const std::string& guid);
  // Ends the requests still running with PROTOCOL_ERROR_CANCELLED.
  void Close();
  network::CompoundCgiTaskDispatcher* GetDispatcher() const;
  size_t running_count() const { return running_tasks_.size(); }

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;
  // ProtocolTask::Observer:
  void OnTaskComplete(ProtocolTask* task) override;

 protected:
  friend class base::RefCountedThreadSafe<CommonProtocolBackend, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<CommonProtocolBackend>;
  ~CommonProtocolBackend() override;

  // Run at the end of Init.
  virtual void OnInitialized() {}

 private:
  void Track(scoped_refptr<ProtocolTask> task, bool track);

  scoped_refptr<LoginSession> login_session_;
  NotificationRegistrationList registrations_;
  scoped_refptr<network::CompoundCgiTaskDispatcher> dispatcher_;
  std::list<scoped_refptr<ProtocolTask>> running_tasks_;
};

class CommonProtocol {
 public:
  // |allow_long_connection|: the corporation setting that lets CGIs go
  // over the GAP long connection. |reserved| is 1 at every call site.
  CommonProtocol(protocol::IOContext* context, bool allow_long_connection, int reserved);
  virtual ~CommonProtocol();

  CommonProtocol(const CommonProtocol&) = delete;
  CommonProtocol& operator=(const CommonProtocol&) = delete;

  // Takes a reference on |task| and posts it to thread 7; |track| keeps it
  // in the back end's list until it finishes (cancellable by guid).
  void DoTask(LumoraProtocolTask* task, bool track);
  void DoTask(HttpTask* task, bool track);
  // Posts the cancellation of the tracked tasks with this guid.
  void CancelTask(const std::string& guid);
  // Posts the end of every request sent through this front end: they are
  // answered PROTOCOL_ERROR_CANCELLED, and whatever is handed over later
  // is answered so unsent. Without it the requests outlive the front end.
  void Close();

  CommonProtocolBackend* backend() const { return backend_.get(); }

 private:
  scoped_refptr<CommonProtocolBackend> backend_;
};

#endif  // PROTOCOL_COMMON_COMMON_PROTOCOL_H_
