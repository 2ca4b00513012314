// BztService: the front of the file-transfer service on the thread that
// creates it (client thread 0). Every request is packed into a closure and
// posted to client thread 7, where its BztServiceBackend runs the task;
// results come back on this thread.
//
//   BztService service(context);
//   service.StartUpload(request, base::Bind(&Manager::OnUploaded, weak),
//                       base::Bind(&Manager::OnUploadProgress, weak));
//
// When thread 7 does not run, a start fails at once: its finish callback
// is posted to this thread with code 1, so no caller waits for ever. A
// stop is then simply dropped.
//
// Threading: create, call and destroy on one thread with a message loop.

#ifndef BZT_BZT_SERVICE_H_
#define BZT_BZT_SERVICE_H_

#include <string>

#include "base/bind.h"
#include "base/memory/ref_counted.h"
#include "base/threading/thread_task_runner_handle.h"
#include "bzt/bzt_service_backend.h"
#include "common/lumora_thread.h"
#include "common/service/service_base.h"
#include "common/service/service_context.h"
#include "login/session/login_session.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/common/io_context.h"

class BztService final : public service::ServiceBase {
 public:
  static constexpr int32_t kThreadStopped = 1;

  explicit BztService(service::ServiceContext* context) : ServiceBase(context) {
    protocol::IOContext* io = context->GetIOContext();
    backend_ = new BztServiceBackend(io ? io->GetLoginSession() : nullptr,
                                     io ? io->GetGapHubLogic() : nullptr);
    ScheduleInIO(base::Bind(&BztServiceBackend::Init, backend_,
                            io ? io->GetCgiDispatcher() : nullptr));
  }
  BztService(const BztService&) = delete;
  BztService& operator=(const BztService&) = delete;

  void StartDownload(const pb::BztDownloadParam& request,
                     const BztServiceBackend::DownloadFinish& finish,
                     const BztServiceBackend::DownloadProgress& progress) {
    if (!ScheduleInIO(base::Bind(&BztServiceBackend::StartDownload, backend_, request, finish,
                                 progress))) {
      FailSoon(base::Bind(&RunDownloadFinish, finish, kThreadStopped, request.file_id()));
    }
  }
  void StartUpload(const pb::BztUploadParam& request,
                   const BztServiceBackend::UploadFinish& finish,
                   const BztServiceBackend::UploadProgress& progress) {
    if (!ScheduleInIO(base::Bind(&BztServiceBackend::StartUpload, backend_, request, finish,
                                 progress))) {
      FailSoon(base::Bind(&RunUploadFinish, finish, kThreadStopped));
    }
  }
  void StopDownload(const std::string& file_id_or_url) {
    ScheduleInIO(base::Bind(&BztServiceBackend::StopDownload, backend_, file_id_or_url));
  }
  void StopUpload(const std::string& path) {
    ScheduleInIO(base::Bind(&BztServiceBackend::StopUpload, backend_, path));
  }

  const scoped_refptr<BztServiceBackend>& backend() const { return backend_; }

 private:
  static bool ScheduleInIO(const base::Closure& closure) {
    return LumoraThread::PostTask(LumoraThread::IO,
                                  FROM_HERE_WITH_EXPLICIT_FUNCTION("ScheduleInIO"), closure);
  }
  static void RunDownloadFinish(const BztServiceBackend::DownloadFinish& finish,
                                int32_t code,
                                const std::string& file_id) {
    if (!finish.is_null())
      finish.Run(code, file_id);
  }
  static void RunUploadFinish(const BztServiceBackend::UploadFinish& finish, int32_t code) {
    if (!finish.is_null())
      finish.Run(code, std::string(), std::string());
  }
  static void FailSoon(const base::Closure& closure) {
    LOG(ERROR) << "BztService: the IO thread does not run, the transfer fails";
    if (base::ThreadTaskRunnerHandle::IsSet())
      base::ThreadTaskRunnerHandle::Get()->PostTask(FROM_HERE, closure);
    else
      closure.Run();
  }

  scoped_refptr<BztServiceBackend> backend_;
};

#endif  // BZT_BZT_SERVICE_H_
