#include "protocol/common/common_protocol.h"

#include "base/bind.h"
#include "base/location.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "login/session/login_session.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "protocol/task/compound_cgi_task_dispatcher.h"
#include "protocol/task/http_task.h"
#include "protocol/task/lumora_protocol_task.h"

namespace {

constexpr char kDispatcherName[] = "lumora_common_protocol_handler";

}  // namespace

CommonProtocol::CommonProtocol(protocol::IOContext* context, bool allow_long_connection, int reserved)
    : backend_(new CommonProtocolBackend(context ? context->GetLoginSession() : nullptr)) {
  scoped_refptr<GapHubLogicTCP> gap = context ? context->GetGapHubLogic() : nullptr;
  scoped_refptr<network::HttpCgiTaskDispatcher> http = context ? context->GetCgiDispatcher() : nullptr;
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("CommonProtocol"),
                         base::Bind(&CommonProtocolBackend::Init, backend_, reserved, gap, http,
                                    allow_long_connection));
}

CommonProtocol::~CommonProtocol() = default;

void CommonProtocol::DoTask(LumoraProtocolTask* task, bool track) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("DoTask"),
                         base::Bind(&CommonProtocolBackend::DoTask, backend_,
                                    scoped_refptr<LumoraProtocolTask>(task), track));
}

void CommonProtocol::DoTask(HttpTask* task, bool track) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("DoTask"),
                         base::Bind(&CommonProtocolBackend::DoHttpTask, backend_,
                                    scoped_refptr<HttpTask>(task), track));
}

void CommonProtocol::CancelTask(const std::string& guid) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("CancelTask"),
                         base::Bind(&CommonProtocolBackend::CancelTask, backend_, guid));
}

void CommonProtocol::Close() {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("Close"),
                         base::Bind(&CommonProtocolBackend::Close, backend_));
}

CommonProtocolBackend::CommonProtocolBackend(scoped_refptr<LoginSession> login_session)
    : login_session_(std::move(login_session)) {}

CommonProtocolBackend::~CommonProtocolBackend() {
  for (const auto& task : running_tasks_)
    task->RemoveObserver(this);
}

void CommonProtocolBackend::Init(int /*reserved*/,
                                 scoped_refptr<GapHubLogicTCP> gap,
                                 scoped_refptr<network::HttpCgiTaskDispatcher> http,
                                 bool allow_long_connection) {
  dispatcher_ = new network::CompoundCgiTaskDispatcher(true, kDispatcherName, gap, http, false, 1);
  dispatcher_->SetAllowLongConnection(allow_long_connection);
  registrations_.Add(this, NOTIFICATION_CORP_CONFIG_UPDATED,
                     content::NotificationService::AllSources());
  OnInitialized();
}

void CommonProtocolBackend::Track(scoped_refptr<ProtocolTask> task, bool track) {
  if (!track)
    return;
  task->AddObserver(this);
  running_tasks_.push_back(task);
}

void CommonProtocolBackend::DoTask(scoped_refptr<LumoraProtocolTask> task, bool track) {
  Track(task, track);
  task->SetLoginSession(login_session_);
  if (task->NeedAuth()) {
    dispatcher_->ScheduleTask(task, network::CgiResultCallback());
    return;
  }
  task->SetDispatcher(dispatcher_.get());
  task->Start();
}

void CommonProtocolBackend::DoHttpTask(scoped_refptr<HttpTask> task, bool track) {
  Track(task, track);
  dispatcher_->ScheduleTask(task, network::CgiResultCallback());
}

void CommonProtocolBackend::CancelTask(const std::string& guid) {
  for (const auto& task : running_tasks_) {
    if (task->GetGuid() == guid)
      task->Cancel();
  }
}

void CommonProtocolBackend::Close() {
  if (dispatcher_)
    dispatcher_->Close();
}

network::CompoundCgiTaskDispatcher* CommonProtocolBackend::GetDispatcher() const {
  return dispatcher_.get();
}

void CommonProtocolBackend::OnTaskComplete(ProtocolTask* task) {
  for (auto it = running_tasks_.begin(); it != running_tasks_.end(); ++it) {
    if (it->get() == task) {
      task->RemoveObserver(this);
      running_tasks_.erase(it);
      return;
    }
  }
}

void CommonProtocolBackend::Observe(int type,
                                    const content::NotificationSource& /*source*/,
                                    const content::NotificationDetails& details) {
  if (type != NOTIFICATION_CORP_CONFIG_UPDATED || !dispatcher_)
    return;
  const CPlx_Jvk::CorpConfig* config = content::Details<const CPlx_Jvk::CorpConfig>(details).ptr();
  if (config)
    dispatcher_->SetAllowLongConnection(config->is_open_gap_up());
}
