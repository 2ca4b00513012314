// GrandProtocol: the front end through which the multi-corporation
// ("grand") services send their protobuf CGI tasks. Its back end on client
// thread 7 owns the HTTP CGI dispatcher "grand_protocol" (libcurl only, 5
// connections) and makes the account's grand session core every task's
// key provider, so each task fetches its keys before it is sent.
//
//   protocol_.reset(new GrandProtocol(context, 1));   // a grand service
//   protocol_->DoTask(task);                          // runs on thread 7
//   protocol_->Close();                               // the service goes
//
// Results never come back through here: each task calls its own callback.
//
// Threading: the front end lives on its service's thread and only posts;
// the back end lives on client thread 7 and is deleted there.

#ifndef PROFILE_GRAND_LOGIN_SERVICE_GRAND_PROTOCOL_H_
#define PROFILE_GRAND_LOGIN_SERVICE_GRAND_PROTOCOL_H_

#include "base/memory/ref_counted.h"
#include "base/sequenced_task_runner.h"
#include "base/threading/thread_checker.h"
#include "common/lumora_thread.h"

class GrandSession;
class ProtobufTask;

namespace grandservice {
class GrandServiceContext;
}  // namespace grandservice

namespace network {
class HttpCgiTaskDispatcher;
}  // namespace network

class GrandProtocolBackend
    : public base::RefCountedThreadSafe<GrandProtocolBackend, LumoraThread::DeleteOnIOThread> {
 public:
  explicit GrandProtocolBackend(scoped_refptr<GrandSession> session);
  GrandProtocolBackend(const GrandProtocolBackend&) = delete;
  GrandProtocolBackend& operator=(const GrandProtocolBackend&) = delete;

  // Creates the dispatcher; |option| has no effect on it.
  void Init(int option);
  void DoTask(scoped_refptr<ProtobufTask> task);
  // Ends what the dispatcher carries with PROTOCOL_ERROR_CANCELLED.
  void Close();
  network::HttpCgiTaskDispatcher* dispatcher() const { return dispatcher_.get(); }

 protected:
  friend class base::RefCountedThreadSafe<GrandProtocolBackend, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<GrandProtocolBackend>;
  virtual ~GrandProtocolBackend();

 private:
  scoped_refptr<GrandSession> session_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
};

class GrandProtocol : public base::ThreadChecker {
 public:
  GrandProtocol(grandservice::GrandServiceContext* context, int option);
  GrandProtocol(const GrandProtocol&) = delete;
  GrandProtocol& operator=(const GrandProtocol&) = delete;
  virtual ~GrandProtocol();

  void DoTask(scoped_refptr<ProtobufTask> task);
  // Its owner goes (a grand service, at the grand logout or the grand
  // profile's end): what is still running ends with
  // PROTOCOL_ERROR_CANCELLED and nothing more is sent. A front end let go
  // without Close() lets its requests run to their end.
  void Close();

  GrandProtocolBackend* backend() const { return backend_.get(); }

 private:
  scoped_refptr<GrandProtocolBackend> backend_;
};

#endif  // PROFILE_GRAND_LOGIN_SERVICE_GRAND_PROTOCOL_H_
