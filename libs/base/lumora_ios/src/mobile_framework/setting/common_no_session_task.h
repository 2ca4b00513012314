// CommonNoSessionTask<Req, Rsp>: a grand CGI sent without any login
// session whose answer belongs to another thread (QR-code logins, the
// docker list). The completion runs on the task runner given at
// construction, normally the builder's.
//
//   auto task = new CommonNoSessionTask<Req, Rsp>(
//       "fetch_docker_list", "unkey", 192, std::move(request),
//       std::unique_ptr<Rsp>(new Rsp()), base::ThreadTaskRunnerHandle::Get());
//   task->set_completion(base::Bind(&SettingManager::OnDockerList, weak));
//
// The posted answer keeps the task, and with it both messages, alive until
// it has run or the target thread has dropped it.
//
// Threading: sent and finished on client thread 7; answered on the runner.

#ifndef SETTING_COMMON_NO_SESSION_TASK_H_
#define SETTING_COMMON_NO_SESSION_TASK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"
#include "protocol/task/login_error.h"
#include "protocol/task/protobuf_task.h"

template <typename Req, typename Rsp>
class CommonNoSessionTask : public ProtobufTask {
 public:
  using Completion = base::Callback<void(const LoginError&, Req*, Rsp*)>;

  CommonNoSessionTask(const std::string& name,
                      const std::string& cgi_path,
                      int32_t cmd,
                      std::unique_ptr<Req> request,
                      std::unique_ptr<Rsp> response,
                      scoped_refptr<base::SingleThreadTaskRunner> runner)
      : ProtobufTask(name, cgi_path, cmd, std::move(request), std::move(response)),
        runner_(std::move(runner)) {}

  void set_completion(const Completion& completion) { completion_ = completion; }

  // ProtobufTask:
  void DoCallback(bool /*success*/) override {
    if (!runner_)
      return;
    runner_->PostTask(FROM_HERE, base::Bind(&CommonNoSessionTask::RunCompletion,
                                            scoped_refptr<CommonNoSessionTask>(this),
                                            completion_, error()));
  }

 protected:
  ~CommonNoSessionTask() override = default;

 private:
  static void RunCompletion(scoped_refptr<CommonNoSessionTask> task,
                            const Completion& completion,
                            const LoginError& result) {
    if (!completion.is_null())
      completion.Run(result, static_cast<Req*>(task->request()),
                     static_cast<Rsp*>(task->response()));
  }

  Completion completion_;
  scoped_refptr<base::SingleThreadTaskRunner> runner_;
};

#endif  // SETTING_COMMON_NO_SESSION_TASK_H_
