/*
 * Carries VoIP, HTTP and session work from a caller's thread to the IO thread and runs it there
 * over a long link and two dispatchers. The front end only posts; the back end holds the state, so
 * its sequence counter and task list need no lock. Init has to run before any task is handed over,
 * and the front end ensures this by posting it first. Tracked tasks stay in a list until their
 * completion notice comes back. In the other direction, the long link calls the back end for
 * pushes and for packets to number, and pushes go on to the UI thread as notifications.
 */
#include "logic/voiptalk/voipsdk/protocol/talk_common_protocol.h"

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/values.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/utility/settings_file.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_helper.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_tcp_serialization.h"
#include "logic/voiptalk/voipsdk/protoctask/compound_voip_task_dispatcher.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_protocol_task.h"
#include "logic/voiptalk/voipsdk/protoctask/voiplogictcp.h"
#include "logic/voiptalk/voipsdk/talksession/talk_session.h"
#include "login/session/login_session.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/compound_cgi_task_dispatcher.h"
#include "protocol/task/http_task.h"
#include "protocol/task/lumora_protocol_task.h"

namespace vpb = meeting::voipsdk::cgi::pb;

namespace {

// Compared with size(), so it counts bytes. The error text in LoadTalkProtocolSettings repeats the
// number, so change both together.
constexpr size_t kAppIdLength = 19;

// Runs on the UI thread. Observers get a raw pointer into |notify|, which the posted closure keeps
// alive only for this call, so an observer that needs the data later must copy it. With no service
// on this thread the push is dropped.
void SendNewMessage(const std::shared_ptr<vpb::NotifyInfo>& notify) {
  content::NotificationService* service = content::NotificationService::current();
  if (!service)
    return;
  service->Notify(NOTIFICATION_VOIP_NEW_MSG, content::NotificationService::AllSources(),
                  content::NotificationDetails(notify.get()));
}

}  // namespace

bool LoadTalkProtocolSettings(const base::FilePath& path,
                              TalkProtocolSettings* out,
                              std::string* error) {
  return settings_file::Load(
      path, "talk protocol settings",
      [out](const std::string& text, std::string* reason) {
        // Filled locally and moved into |out| only after the checks below pass, so a failed load
        // leaves the caller's settings untouched.
        TalkProtocolSettings settings;
        if (!ParseVoipLinkEndpoint(text, &settings.long_link, reason))
          return false;
        std::unique_ptr<base::DictionaryValue> dict = settings_file::ParseObject(text, reason);
        const base::Value* app_id = nullptr;
        if (!dict || !dict->GetWithoutPathExpansion("voip_sdk_app_id", &app_id) || !app_id->is_string() ||
            app_id->GetString().size() != kAppIdLength) {
          *reason = "setting \"voip_sdk_app_id\" must be a 19-character string";
          return false;
        }
        settings.app_id = app_id->GetString();
        const base::Value* short_host = nullptr;
        // An empty host gets the same error as a missing key, a non-string value or text that is
        // not a host.
        if (!dict->GetWithoutPathExpansion("voip_short_link_host", &short_host) || !short_host->is_string() ||
            short_host->GetString().empty() || !settings_file::IsHostText(short_host->GetString())) {
          *reason = "setting \"voip_short_link_host\" must be a host name";
          return false;
        }
        settings.short_link_host = short_host->GetString();
        *out = std::move(settings);
        return true;
      },
      error);
}

// Back end ------------------------------------------------------------------

TalkCommonProtocolBackend::TalkCommonProtocolBackend(const scoped_refptr<LoginSession>& login_session)
    : login_session_(login_session) {}

TalkCommonProtocolBackend::~TalkCommonProtocolBackend() {
  // Must come first: closing the dispatchers below can end tasks, and those must no longer call
  // back into an object being destroyed.
  for (const scoped_refptr<ProtocolTask>& task : running_tasks_)
    task->RemoveObserver(this);
  running_tasks_.clear();
  // The session was given a raw pointer to this object in Init and is reference counted, so it may
  // outlive it. The null checks here cover a back end whose Init never ran.
  if (talk_session_)
    talk_session_->DetachBackend();
  // The session's requests still in flight end now: a dispatcher's
  // transfer would otherwise keep it, its task and the session alive until
  // the server answers.
  if (voip_dispatcher_)
    voip_dispatcher_->Close();
  if (cgi_dispatcher_)
    cgi_dispatcher_->Close();
  // Only now the link: the requests it ends find their dispatcher closed
  // and are not sent again.
  if (tcp_)
    tcp_->Stop();
  voip_dispatcher_ = nullptr;
  cgi_dispatcher_ = nullptr;
  tcp_ = nullptr;
  talk_session_ = nullptr;
  registrar_.reset();
  session_info_.reset();
  login_session_ = nullptr;
}

void TalkCommonProtocolBackend::Init(const std::shared_ptr<TalkSessionInfo>& info,
                                     scoped_refptr<GapHubLogicTCP> gap_hub,
                                     scoped_refptr<network::HttpCgiTaskDispatcher> http_dispatcher,
                                     const base::FilePath& path,
                                     const TalkProtocolSettings& settings) {
  // A null |info| becomes an empty record. The same object is shared with the talk session and
  // handed to each VoIP task, which is why ResetTalkSessionInfo writes into it and does not
  // replace it.
  session_info_ = info ? info : std::make_shared<TalkSessionInfo>();
  talk_session_ = new talk::TalkSession(session_info_, this);
  talk_session_->set_app_id(settings.app_id);
  registrar_.reset(new NotificationRegistrationList());
  registrar_->Add(this, NOTIFICATION_CORP_CONFIG_UPDATED,
                  content::NotificationService::AllSources());
  // Weak pointers keep the link from owning the back end, which already owns the link; a strong
  // reference would form a cycle. Once the back end is gone the callbacks do nothing.
  tcp_ = new VOIPLogicTCP(base::Bind(&TalkCommonProtocolBackend::OnVOIPTcpLogicNotifyCallback, AsWeakPtr()),
                          base::Bind(&TalkCommonProtocolBackend::MakeLongLinkPackage, AsWeakPtr()));
  tcp_->SetEndpoint(settings.long_link);
  tcp_->SetPath(path);
  tcp_->SetConnectionTimeouts(0, 0);
  voip_dispatcher_ = new network::CompoundVOIPTaskDispatcher(false, "task_voip_protocol_handler", tcp_,
                                                             http_dispatcher, false, 1);
  cgi_dispatcher_ = new network::CompoundCgiTaskDispatcher(true, "task_voip_QdxCGI_protocol_handler",
                                                           gap_hub, http_dispatcher, false, 1);
  // Subclass hook: the members are set up by now, but the link has not started.
  OnInitialized();
  // Last, because a started link can ask for a session packet, which needs |session_info_| and
  // |tcp_|.
  tcp_->Start();
}

void TalkCommonProtocolBackend::DoVoipTask(const scoped_refptr<VoipProtocolTask>& task, bool /*flag*/) {
  if (!task)
    return;
  // The counter is shared with the long link's packets: if a task takes 0, a keep-alive after it
  // gets 1 and the next task 2. After 4294967295 it wraps to 0.
  task->SetSeqNo(seq_++);
  task->SetTalkSession(session_info_, talk_session_);
  task->AddObserver(this);
  // Listed before it starts, so even a task that completes at once is found by
  // RemoveCompletedTask.
  running_tasks_.push_back(task);
  if (task->NeedAuth()) {
    voip_dispatcher_->ScheduleTask(task, network::CgiResultCallback());
  } else {
    task->SetDispatcher(voip_dispatcher_);
    task->Start();
  }
}

// These tasks are neither observed nor listed, so CancelTask does not reach them and
// running_task_count() leaves them out.
void TalkCommonProtocolBackend::DoLumoraTask(const scoped_refptr<LumoraProtocolTask>& task) {
  if (!task)
    return;
  task->SetLoginSession(login_session_);
  if (task->NeedAuth()) {
    cgi_dispatcher_->ScheduleTask(task, network::CgiResultCallback());
  } else {
    task->SetDispatcher(cgi_dispatcher_.get());
    task->Start();
  }
}

void TalkCommonProtocolBackend::DoHttpTask(const scoped_refptr<HttpTask>& task, bool track) {
  if (!task)
    return;
  // An untracked task cannot be cancelled by id and is not kept alive by this object.
  if (track) {
    task->AddObserver(this);
    running_tasks_.push_back(task);
  }
  cgi_dispatcher_->ScheduleTask(task, network::CgiResultCallback());
}

void TalkCommonProtocolBackend::CancelTask(const std::string& task_id) {
  // Cancelling may complete a task inside this loop. The iterator stays valid because
  // OnTaskComplete only posts the removal and does not erase from the list here.
  for (const scoped_refptr<ProtocolTask>& task : running_tasks_) {
    if (task->GetGuid() == task_id)
      task->Cancel();
  }
}

void TalkCommonProtocolBackend::ResetTalkSessionInfo(const std::shared_ptr<TalkSessionInfo>& info) {
  if (!info || !session_info_ || info.get() == session_info_.get())
    return;
  // CopyFrom clears the record first, so fields unset in |info| end up unset here too. No session
  // packet is sent; the new values are used the next time the link asks for one.
  session_info_->CopyFrom(*info);
}

// Null until Init has run.
scoped_refptr<network::CompoundVOIPTaskDispatcher> TalkCommonProtocolBackend::GetDispatcher() {
  return voip_dispatcher_;
}

void TalkCommonProtocolBackend::OnTaskComplete(ProtocolTask* task) {
  // The task is still telling its observers; let go of it afterwards.
  base::ThreadTaskRunnerHandle::Get()->PostTask(
      FROM_HERE, base::Bind(&TalkCommonProtocolBackend::RemoveCompletedTask, AsWeakPtr(),
                            base::Unretained(task)));
}

void TalkCommonProtocolBackend::RemoveCompletedTask(ProtocolTask* task) {
  for (auto it = running_tasks_.begin(); it != running_tasks_.end(); ++it) {
    // The list entry still holds a reference, so the raw pointer from OnTaskComplete is valid when
    // it matches. It is only compared before that, never dereferenced.
    if (it->get() == task) {
      task->RemoveObserver(this);
      // May drop the last reference, so the observer has to be removed before this. The iterator
      // is invalid afterwards, hence the immediate return.
      running_tasks_.erase(it);
      return;
    }
  }
}

void TalkCommonProtocolBackend::Observe(int /*type*/,
                                        const content::NotificationSource& /*source*/,
                                        const content::NotificationDetails& /*details*/) {}

void TalkCommonProtocolBackend::OnVOIPTcpLogicNotifyCallback(VOIPTcpPacket* packet) {
  if (!packet || packet->getCommand() != VOIPLogicTCP::kPushCommand)
    return;
  auto notify = std::make_shared<vpb::NotifyInfo>();
  if (!notify->ParseFromString(packet->getBody()))
    LOG(ERROR) << "TalkCommonProtocolBackend: push body is not a whole NotifyInfo, type "
               << notify->type();
  // The closure shares ownership of the parsed message, so nothing depends on |packet| once this
  // returns.
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE, base::Bind(&SendNewMessage, notify));
}

// Called by the long link when it needs a packet prepared. Keep-alives and requests are numbered
// in place, while for the session command |packet| is left alone and a separate packet is sent
// through the link.
void TalkCommonProtocolBackend::MakeLongLinkPackage(VOIPTcpPacket* packet) {
  if (!packet)
    return;
  switch (packet->getCommand()) {
    case VOIPLogicTCP::kSessionCommand:
      SendSessionPacket();
      break;
    case VOIPLogicTCP::kKeepAliveCommand:
    case VOIPLogicTCP::kRequestCommand:
      packet->setStSeq(seq_++);
      break;
    default:
      break;
  }
}

void TalkCommonProtocolBackend::SendSessionPacket() {
  // A user number of 0 means there is no user to announce yet, so the link comes up without a
  // session packet.
  if (!session_info_ || session_info_->uuin() == 0 || !tcp_)
    return;
  // Taken once so that the encoded body and the frame carry the same number: with the counter at 5
  // both get 5 and the next user gets 6. If encoding fails, 5 is simply skipped.
  const uint32_t seq = seq_++;
  vpb::CSReconnected reconnected;
  reconnected.set_reserved(0);
  const std::string body = lumora::voip_protocol::EncodeVoipRequestBody(
      vpb::Cmd_V_CSHelloReq, static_cast<int>(seq), session_info_->uuin(), session_info_->device_id(),
      static_cast<int>(session_info_->route_id()), session_info_->session_key(),
      reconnected.SerializeAsString(), session_info_->appver(), session_info_->docker_name());
  if (body.empty()) {
    LOG(ERROR) << "TalkCommonProtocolBackend: the session packet cannot be encoded";
    return;
  }
  auto packet = std::make_shared<VOIPTcpSessionPacket>();
  packet->setCommand(VOIPLogicTCP::kSessionCommand);
  packet->setStSeq(seq);
  packet->setBody(body);
  tcp_->SendData("voip kAuthReqCmd", packet, VOIPLogicTCP::ReplyCallback(),
                 VOIPLogicTCP::StateCallback());
}

// Front end -----------------------------------------------------------------

TalkCommonProtocol::TalkCommonProtocol(protocol::IOContext* context,
                                       const std::shared_ptr<TalkSessionInfo>& info,
                                       const base::FilePath& profile_dir,
                                       const TalkProtocolSettings& settings)
    : backend_(new TalkCommonProtocolBackend(context ? context->GetLoginSession() : nullptr)) {
  // The context's getters run right here on the caller's thread; only Init itself is deferred. A
  // null |context| passes null for the login session, hub and HTTP dispatcher.
  LumoraThread::PostTask(
      LumoraThread::IO, FROM_HERE,
      base::Bind(&TalkCommonProtocolBackend::Init, backend_, info,
                 context ? context->GetGapHubLogic() : nullptr,
                 context ? context->GetCgiDispatcher() : nullptr, profile_dir, settings));
}

// Drops only this object's reference. Calls already posted hold their own, so they still run
// before the back end is deleted.
TalkCommonProtocol::~TalkCommonProtocol() = default;

void TalkCommonProtocol::DoTask(VoipProtocolTask* task, bool flag) {
  // The raw pointer is wrapped before posting, so a newly created task survives the hop even if
  // the caller keeps no reference. A null task is discarded on the other side.
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&TalkCommonProtocolBackend::DoVoipTask, backend_,
                                    scoped_refptr<VoipProtocolTask>(task), flag));
}

void TalkCommonProtocol::DoTask(HttpTask* task, bool track) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&TalkCommonProtocolBackend::DoHttpTask, backend_,
                                    scoped_refptr<HttpTask>(task), track));
}

void TalkCommonProtocol::CancelTask(const std::string& task_id) {
  // Runs after any DoTask posted earlier from the same thread, so a task can be cancelled right
  // after it was submitted.
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&TalkCommonProtocolBackend::CancelTask, backend_, task_id));
}

void TalkCommonProtocol::ResetTalkSessionInfo(const std::shared_ptr<TalkSessionInfo>& info) {
  // Only the pointer is shared, and the contents are read later on the IO thread, so the caller
  // must not change |info| after this call.
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&TalkCommonProtocolBackend::ResetTalkSessionInfo, backend_, info));
}
