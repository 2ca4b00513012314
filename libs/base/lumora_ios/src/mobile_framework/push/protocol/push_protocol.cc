/*
 * Carries push requests from the caller's thread to the IO thread and brings the answers back.
 * PushProtocol posts each call with a reference to the backend, so queued work outlives the front
 * end. The backend fills a request, wraps it in a Task and passes it to DoTask; on completion it
 * copies what the caller needs and posts it to reply_runner_. The special push report has no
 * caller callback and ends in the log.
 */
#include "push/protocol/push_protocol.h"

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread.h"
#include "login/login_util.h"
#include "login/session/login_session.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "push/protobuf/gap_cgi.pb.h"

namespace push {
namespace protocol {

namespace {

constexpr char kGapBindUserName[] = "gap_bind_user";
constexpr char kReportSpecialPushName[] = "report_special_push";
constexpr char kSetPushStatName[] = "set_push_stat";

// The cast is unchecked: Message must be the type the sending method stored in info()->response.
// Gives null when no response is held there, so callers test it before reading.
template <typename Message>
const Message* ResponseOf(PushProtocolBackend::Task* task) {
  return static_cast<const Message*>(task->info()->response.get());
}

}  // namespace

// Parts are joined unescaped and an empty one keeps its separator: an empty manufacturer gives
// ";model;1.2.3".
std::string MachineType() {
  return LoginUtil::GetManufacturer() + ";" + LoginUtil::GetDeviceModel() + ";" +
         LoginUtil::GetOSVersion();
}

PushProtocolBackend::PushProtocolBackend(scoped_refptr<LoginSession> login_session)
    : CommonProtocolBackend(std::move(login_session)) {
  // Get() needs a runner on the calling thread, hence the test. Without one reply_runner_ stays
  // null: requests still go out, but their answers are dropped.
  if (base::ThreadTaskRunnerHandle::IsSet())
    reply_runner_ = base::ThreadTaskRunnerHandle::Get();
}

PushProtocolBackend::~PushProtocolBackend() = default;

void PushProtocolBackend::GapBindUser(uint64_t hubtoken, const BindUserCallback& callback) {
  CPlx_Jvk::GapBindUserReq request;
  request.set_appid(kPushAppId);
  request.set_hubtoken(hubtoken);  // set even when 0, so it is sent
  request.set_machine_type(MachineType());
  scoped_refptr<Task> task = new Task(request, kGapBindUserCmd, kGapBindUserName);
  // Must be the type that OnGapBindUserCallback names in ResponseOf.
  task->info()->response.reset(new CPlx_Jvk::GapBindUserResp);
  // The bound reference keeps the backend alive until the task lets go of its callback, even if
  // PushProtocol is gone by then.
  task->SetCompletionCallback(base::Bind(&PushProtocolBackend::OnGapBindUserCallback,
                                         scoped_refptr<PushProtocolBackend>(this), callback));
  DoTask(task, false);
}

void PushProtocolBackend::ReportSpecialPush(uint32_t channel) {
  CPlx_Jvk::ReportReceiveMsgReq request;
  request.set_channel(channel);
  scoped_refptr<Task> task = new Task(request, kReportSpecialPushCmd, kReportSpecialPushName);
  // Its reply (ReportReceiveMsgRsp) has no fields: it is read as the common
  // reply, whose head carries the server's errCode.
  task->SetCompletionCallback(base::Bind(&PushProtocolBackend::OnReportSpecailPushCallback,
                                         scoped_refptr<PushProtocolBackend>(this)));
  DoTask(task, false);
}

void PushProtocolBackend::SetPushStat(bool open, const PushStatCallback& callback) {
  LOG(INFO) << "PushProtocolBackend SetPushStat start!";
  CPlx_Jvk::SetPushStatReq request;
  request.set_cmd(open ? "open" : "close");
  scoped_refptr<Task> task = new Task(request, kSetPushStatCmd, kSetPushStatName);
  task->info()->response.reset(new CPlx_Jvk::SetPushStatRsp);
  task->SetCompletionCallback(base::Bind(&PushProtocolBackend::OnSetPushStatCallback,
                                         scoped_refptr<PushProtocolBackend>(this), callback));
  DoTask(task, false);
}

void PushProtocolBackend::OnGapBindUserCallback(const BindUserCallback& callback, Task* task, int result) {
  // The values are copied out here because the raw task pointer is not carried into the posted
  // closure.
  const CPlx_Jvk::GapBindUserResp* response = ResponseOf<CPlx_Jvk::GapBindUserResp>(task);
  const std::string msgkey = response ? response->msgkey() : std::string();
  const int32_t error_code = response ? response->error_code() : 0;
  const std::string error_message = response ? response->error_message() : std::string();
  if (callback.is_null() || !reply_runner_)
    return;
  // Success means only that the task ended with result 0. A reply with error_code 3 still arrives
  // as (true, msgkey, 3, message), so callers must look at both.
  reply_runner_->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION("OnGapBindUserCallback"),
                          base::Bind(callback, result == 0, msgkey, error_code, error_message));
}

void PushProtocolBackend::OnReportSpecailPushCallback(Task* task, int result) {
  if (result != 0) {
    LOG(INFO) << "OnReportSpecailPushCallback error_code=" << result;
    return;
  }
  // Reached only with result 0; a non-zero code left in the head is logged under a different
  // label, "errCode=".
  const int32_t err_code = task->response_head().errcode();
  if (err_code != 0)
    LOG(INFO) << "OnReportSpecailPushCallback errCode=" << err_code;
}

// Only the task's result reaches the caller; the reply's content is not read.
void PushProtocolBackend::OnSetPushStatCallback(const PushStatCallback& callback, Task* /*task*/, int result) {
  LOG(INFO) << "PushProtocolBackend OnSetPushStatCallback finish! error code: " << result;
  if (callback.is_null() || !reply_runner_)
    return;
  reply_runner_->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION("OnSetPushStatCallback"),
                          base::Bind(callback, result == 0));
}

// Build this on the thread that should get the answers, since the backend takes its runner here. A
// null io_context gives a null session, hub and dispatcher, and Init is still posted.
PushProtocol::PushProtocol(::protocol::IOContext* io_context)
    : backend_(new PushProtocolBackend(io_context ? io_context->GetLoginSession() : nullptr)) {
  // Hub and dispatcher are fetched now and bound as references, so the posted Init does not touch
  // io_context.
  scoped_refptr<GapHubLogicTCP> gap = io_context ? io_context->GetGapHubLogic() : nullptr;
  scoped_refptr<network::HttpCgiTaskDispatcher> http =
      io_context ? io_context->GetCgiDispatcher() : nullptr;
  // Posted before the constructor returns, so that calls made afterwards from this thread queue
  // behind Init.
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("PushProtocol"),
                         base::Bind(&CommonProtocolBackend::Init,
                                    scoped_refptr<CommonProtocolBackend>(backend_), 1, gap, http,
                                    /*allow_long_connection=*/true));
}

// Drops only this object's reference. Queued calls and pending tasks hold their own, so a callback
// can still run after this; bind it to something that tolerates that.
PushProtocol::~PushProtocol() = default;

void PushProtocol::GapBindUser(uint64_t hubtoken, const BindUserCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("GapBindUser"),
                         base::Bind(&PushProtocolBackend::GapBindUser, backend_, hubtoken, callback));
}

void PushProtocol::ReportSepcialPush(uint32_t channel) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("ReportSepcialPush"),
                         base::Bind(&PushProtocolBackend::ReportSpecialPush, backend_, channel));
}

void PushProtocol::SetPushStat(bool open, const PushStatCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("SetPushStat"),
                         base::Bind(&PushProtocolBackend::SetPushStat, backend_, open, callback));
}

}  // namespace protocol
}  // namespace push
