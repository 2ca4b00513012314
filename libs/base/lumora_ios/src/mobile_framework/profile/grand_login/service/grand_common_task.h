// GrandCommonTask<Req, Rsp>: a CGI of the grand account's services. It is
// sent through a grand service's GrandProtocol, so it goes out under the
// grand keys whatever its path, and it answers on the thread that built it
// with a copy of the reply.
//
//   auto task = new GrandCommonTask<CPlx_Jvk::GetGidInfoReq, CPlx_Jvk::GetGidInfoRsp>(
//       "GetGidInfo", "GetGidInfo", 3010, std::move(request), std::move(response));
//   task->set_completion(base::Bind(&GrandCommonService::OnGidInfo, AsWeakPtr()));
//   DoTask(task);                                   // GrandServiceBase
//
// The answer owns its copy of the reply: the reply pointer is valid during
// the completion only. Without a completion nothing is posted.
//
// Threading: built on the service's thread, sent and finished on client
// thread 7, answered on the builder's thread.

#ifndef PROFILE_GRAND_LOGIN_SERVICE_GRAND_COMMON_TASK_H_
#define PROFILE_GRAND_LOGIN_SERVICE_GRAND_COMMON_TASK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "protocol/task/login_error.h"
#include "protocol/task/protobuf_task.h"

template <typename Req, typename Rsp>
class GrandCommonTask : public ProtobufTask {
 public:
  using Completion = base::Callback<void(const LoginError&, Rsp*)>;

  GrandCommonTask(const std::string& name,
                  const std::string& cgi_path,
                  int32_t cmd,
                  std::unique_ptr<Req> request,
                  std::unique_ptr<Rsp> response)
      : ProtobufTask(name, cgi_path, cmd, std::move(request), std::move(response)),
        runner_(base::ThreadTaskRunnerHandle::Get()) {}

  void set_completion(const Completion& completion) { completion_ = completion; }

  Req* typed_request() const { return static_cast<Req*>(request()); }
  Rsp* typed_response() const { return static_cast<Rsp*>(response()); }

  // ProtobufTask:
  void DoCallback(bool /*success*/) override {
    if (completion_.is_null() || !runner_)
      return;
    Rsp* copy = new Rsp(*typed_response());
    runner_->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION("DoCallback"),
                      base::Bind(&GrandCommonTask::RunCompletion, completion_, error(),
                                 base::Owned(copy)));
  }

 protected:
  ~GrandCommonTask() override = default;

 private:
  static void RunCompletion(const Completion& completion, const LoginError& result, Rsp* reply) {
    completion.Run(result, reply);
  }

  Completion completion_;
  scoped_refptr<base::SingleThreadTaskRunner> runner_;
};

#endif  // PROFILE_GRAND_LOGIN_SERVICE_GRAND_COMMON_TASK_H_
