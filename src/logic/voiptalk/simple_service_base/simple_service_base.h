// service::SimpleServiceBase: the service base of the meeting side, with the
// one road by which a meeting CGI is sent and its reply brought back to the
// sending thread as (error, message, response).
//
//   SendCGIRequest<ShareUrlReq, ShareUrlRsp>(
//       request, meeting::cgi::pb::CMD_MEETING_GET_SHARE_URL,
//       "CMD_MEETING_GET_SHARE_URL", callback, true, false);
//
// error is 0 on success; otherwise the reply head's errCode when it is not
// 0, else the task's protocol error. A request that fails before a reply
// head arrives reports -1 with an empty message. Failures carry an empty
// response.
//
// Threading: call on a thread with a message loop (client thread 0); the
// callback runs there, and not at all once the service is gone.

#ifndef LOGIC_VOIPTALK_SIMPLE_SERVICE_BASE_SIMPLE_SERVICE_BASE_H_
#define LOGIC_VOIPTALK_SIMPLE_SERVICE_BASE_SIMPLE_SERVICE_BASE_H_

#include <map>
#include <memory>
#include <string>

#include "base/bind.h"
#include "base/callback.h"
#include "base/logging.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "common/service/service_base.h"
#include "protocol/task/simple_protocol_task2.h"
#include "login/auth/qdxcgi.pb.h"

namespace service {

// Keeps three maps for debounced work; nothing in this program fills them.
class ServiceDebouncer {
 public:
  ServiceDebouncer()
      : first_(std::make_unique<std::map<std::string, int>>()),
        second_(std::make_unique<std::map<std::string, int>>()),
        third_(std::make_unique<std::map<std::string, int>>()) {}
  ~ServiceDebouncer() {
    third_.reset();
    second_.reset();
    first_.reset();
  }

 private:
  std::unique_ptr<std::map<std::string, int>> first_;
  std::unique_ptr<std::map<std::string, int>> second_;
  std::unique_ptr<std::map<std::string, int>> third_;
};

using MeetingCgiTask = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsAsync>;

// The caller's triple from the protocol error and the reply head; the body
// is parsed only on success (a body that does not parse gives what parsed).
template <typename Rsp>
void DeliverCGIResult(const std::string& name,
                      int protocol_error,
                      const qdxcgi::QdxResponseHead& head,
                      const std::string& body,
                      const base::Callback<void(long long, const std::string&, const Rsp&)>& callback) {
  LOG(WARNING) << name << ", pec: " << protocol_error << " code: " << head.errcode();
  if (callback.is_null())
    return;
  if (protocol_error != 0 || head.errcode() != 0) {
    const long long error = head.errcode() != 0 ? head.errcode() : protocol_error;
    callback.Run(error, head.message(), Rsp());
    return;
  }
  Rsp response;
  response.ParseFromString(body);
  callback.Run(0, std::string(), response);
}

class SimpleServiceBase : public ServiceBase, public ServiceDebouncer {
 public:
  explicit SimpleServiceBase(ServiceContext* context) : ServiceBase(context) {}
  ~SimpleServiceBase() override = default;

  template <typename Req, typename Rsp>
  void SendCGIRequest(const Req& request,
                      int cmd,
                      const std::string& name,
                      const base::Callback<void(long long, const std::string&, const Rsp&)>& callback,
                      bool unmarked,
                      bool option_two) {
    scoped_refptr<MeetingCgiTask> task = new MeetingCgiTask(request, cmd, name);
    // The reply body is a head and the response bytes; no response message
    // is set so the head is kept.
    task->SetCompletionCallback(base::Bind(&SimpleServiceBase::OnCGIReply<Rsp>,
                                           this->AsWeakPtr(), name, callback));
    if (option_two)
      task->set_transport_option(kTransportOptionTwo);
    // Marking has no counterpart in this framework's tasks.
    (void)unmarked;
    RunCGITask(task.get());
  }

 protected:
  static constexpr int kTransportOptionTwo = 2;

  // Hands the task to the protocol front end (thread 7).
  virtual void RunCGITask(MeetingCgiTask* task) { DoTask(task, false); }

 private:
  template <typename Rsp>
  static void OnCGIReply(base::WeakPtr<ServiceBase> service,
                         const std::string& name,
                         const base::Callback<void(long long, const std::string&, const Rsp&)>& callback,
                         MeetingCgiTask* task,
                         int protocol_error) {
    if (!service)
      return;
    DeliverCGIResult<Rsp>(name, protocol_error, task->response_head(), task->response_tail(),
                          callback);
  }
};

}  // namespace service

#endif  // LOGIC_VOIPTALK_SIMPLE_SERVICE_BASE_SIMPLE_SERVICE_BASE_H_
