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
//
// Threading: any thread; it touches no back-end state itself.
//
// Only the interface lives here so far. Until the protocol layer lands,
// the runtime links a stand-in that runs no task (common/placeholders).

#ifndef PROTOCOL_COMMON_COMMON_PROTOCOL_H_
#define PROTOCOL_COMMON_COMMON_PROTOCOL_H_

#include <string>

namespace protocol {
class IOContext;
}

class LumoraProtocolTask;
class HttpTask;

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
};

#endif  // PROTOCOL_COMMON_COMMON_PROTOCOL_H_
