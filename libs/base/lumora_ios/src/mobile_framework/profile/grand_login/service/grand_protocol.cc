#include "profile/grand_login/service/grand_protocol.h"

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "profile/grand_login/grand_session.h"
#include "profile/grand_login/service/grand_service_context.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/protobuf_task.h"

namespace {

constexpr char kDispatcherName[] = "grand_protocol";
constexpr int kPoolSize = 5;

}  // namespace

GrandProtocolBackend::GrandProtocolBackend(scoped_refptr<GrandSession> session)
    : session_(std::move(session)) {}

GrandProtocolBackend::~GrandProtocolBackend() = default;

void GrandProtocolBackend::Init(int /*option*/) {
  dispatcher_ = new network::HttpCgiTaskDispatcher(/*enable_fast_channels=*/false, kDispatcherName,
                                                   /*fifo_for_equal_priority=*/false, kPoolSize);
}

void GrandProtocolBackend::DoTask(scoped_refptr<ProtobufTask> task) {
  EncryptKeyProvider* core = session_ ? session_->GetCore() : nullptr;
  if (!core || !dispatcher_) {
    // Without the session's keys the task would go out unenciphered.
    LOG(ERROR) << "GrandProtocolBackend DoTask without grand session core! task: "
               << task->GetLogText();
    task->FailWithoutSending(LoginError(ProtobufTask::PEC_FAILED, ProtobufTask::kNoReplyCode));
    return;
  }
  task->set_key_provider(core);
  dispatcher_->ScheduleTask(task, network::CgiResultCallback());
}

void GrandProtocolBackend::Close() {
  if (dispatcher_)
    dispatcher_->Close();
}

GrandProtocol::GrandProtocol(grandservice::GrandServiceContext* context, int option)
    : backend_(new GrandProtocolBackend(context ? context->GetGrandSession() : nullptr)) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("GrandProtocol"),
                         base::Bind(&GrandProtocolBackend::Init, backend_, option));
}

GrandProtocol::~GrandProtocol() = default;

void GrandProtocol::DoTask(scoped_refptr<ProtobufTask> task) {
  DCHECK(CalledOnValidThread());
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("DoTask"),
                         base::Bind(&GrandProtocolBackend::DoTask, backend_, task));
}

void GrandProtocol::Close() {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("Close"),
                         base::Bind(&GrandProtocolBackend::Close, backend_));
}
