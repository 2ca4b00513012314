#include "logic/voiptalk/voipsdk/talksession/talk_session.h"

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "logic/voiptalk/voipsdk/protocol/talk_common_protocol.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_protocol_task.h"
#include "meeting_cgi.pb.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "protocol/task/simple_protocol_task2.h"

namespace talk {

namespace {

namespace vpb = meeting::voipsdk::cgi::pb;
using AuthCgiTask = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsAsync>;

void OnAuthCgiReply(base::WeakPtr<TalkSession> session, AuthCgiTask* task, int error) {
  if (!session)
    return;
  meeting::cgi::pb::PVMergeAuthResp reply;
  if (error == 0) {
    const google::protobuf::Message* response = task->info()->response.get();
    if (response && response->GetDescriptor() == reply.GetDescriptor())
      reply.CopyFrom(*response);
  }
  LOG(WARNING) << TalkSession::kAuthCgiName << ", pec: " << (error == 0 ? 0 : error)
               << " code: " << task->error_code();
  session->AuthCgiCompleted(error, task->GetUin(), reply);
}


void SendAccountInfoChanged(const std::shared_ptr<TalkSession::TalkSessionInfo>& copy) {
  content::NotificationService* service = content::NotificationService::current();
  if (!service)
    return;
  service->Notify(NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED,
                  content::NotificationService::AllSources(), content::NotificationDetails(&copy));
}

}  // namespace

int64_t ParseSessionReply(int cmd,
                          const vpb::Head& head,
                          bool success,
                          const std::string& body,
                          google::protobuf::Message* reply) {
  LOG(WARNING) << vpb::CsCmd_Name(static_cast<vpb::CsCmd>(cmd)) << ", suc: " << (success ? 1 : 0) << " ret: " << head.ret();
  if (!success)
    return TalkSession::kTaskFailed;
  // A partial message would overwrite the session with half a record.
  if (!reply->ParseFromString(body)) {
    LOG(ERROR) << vpb::CsCmd_Name(static_cast<vpb::CsCmd>(cmd)) << ": reply body does not parse";
    reply->Clear();
    return TalkSession::kTaskFailed;
  }
  return head.ret();
}

constexpr int64_t TalkSession::kTaskFailed;
constexpr char TalkSession::kAuthCgiName[];

TalkSession::TalkSession() = default;

TalkSession::TalkSession(std::shared_ptr<TalkSessionInfo> info, TalkCommonProtocolBackend* backend)
    : session_info_(std::move(info)), backend_(backend) {}

TalkSession::~TalkSession() = default;

bool TalkSession::NeedAuth() {
  return !session_info_ || session_info_->openid().empty() || session_info_->uuin() == 0 ||
         session_info_->session_key().empty();
}

void TalkSession::Auth(const AuthCallback& callback) {
  LOG(WARNING) << "TalkSession::Auth: start:" << (authing_ ? 1 : 0);
  auth_callbacks_.push_back(callback);
  if (authing_)
    return;
  authing_ = true;
  InnerAuth();
}

void TalkSession::RefershKey(const RefreshCallback& callback) {
  LOG(WARNING) << "TalkSession::RefershKey: start:" << (refreshing_key_ ? 1 : 0);
  refresh_key_callbacks_.push_back(callback);
  if (refreshing_key_)
    return;
  refreshing_key_ = true;
  InnerRefershKey();
}

void TalkSession::RefershCert(const RefreshCallback& callback) {
  LOG(WARNING) << "TalkSession::RefershCert: start:" << (refreshing_cert_ ? 1 : 0);
  refresh_cert_callbacks_.push_back(callback);
  if (refreshing_cert_)
    return;
  refreshing_cert_ = true;
  InnerRefershCert();
}

void TalkSession::InnerAuth() {
  meeting::cgi::pb::PVMergeAuthReq request;
  request.set_appid(app_id_);
  scoped_refptr<AuthCgiTask> task =
      new AuthCgiTask(request, meeting::cgi::pb::CMD_SDK_Auth, kAuthCgiName);
  task->info()->response.reset(new meeting::cgi::pb::PVMergeAuthResp());
  task->SetCompletionCallback(base::Bind(&OnAuthCgiReply, AsWeakPtr()));
  if (!backend_) {
    FinishAuth(kTaskFailed);
    return;
  }
  backend_->DoLumoraTask(task);
}

void TalkSession::AuthCgiCompleted(int64_t error,
                                   uint64_t user_id,
                                   const meeting::cgi::pb::PVMergeAuthResp& reply) {
  if (error != 0) {
    FinishAuth(error);
    return;
  }
  if (session_info_)
    session_info_->set_active_code(reply.code());
  InnerActive(user_id, reply.code());
}

void TalkSession::InnerActive(uint64_t user_id, const std::string& code) {
  auto request = std::make_shared<vpb::CSSDKActiveReq>();
  request->set_appid(app_id_);
  request->set_clientid(std::to_string(user_id));
  request->set_code(code);
  request->set_tmpkey(code);
  scoped_refptr<VoipProtocolTask> task = new VoipProtocolTask(
      vpb::Cmd_CSSDKActiveReq, base::Bind(&TalkSession::OnActiveReply, AsWeakPtr(), user_id));
  task->set_request(request);
  task->set_config(std::make_shared<meeting::voipsdk::pb::SDKCMDConfig>());
  if (!backend_) {
    FinishAuth(kTaskFailed);
    return;
  }
  backend_->DoVoipTask(task, false);
}

void TalkSession::OnActiveReply(uint64_t user_id,
                                vpb::Head& head,
                                bool success,
                                int /*code*/,
                                int /*status*/,
                                std::string body) {
  vpb::SCSDKActiveResp reply;
  const int64_t error = ParseSessionReply(vpb::Cmd_CSSDKActiveReq, head, success, body, &reply);
  AuthCompleted(user_id, error, reply);
}

void TalkSession::AuthCompleted(uint64_t user_id, int64_t error, const vpb::SCSDKActiveResp& reply) {
  LOG(WARNING) << "TalkSession::AuthCompleted:" << error;
  if (error == 0 && session_info_) {
    const vpb::ActiveResult& result = reply.result();
    session_info_->set_uuin(result.uuid());
    session_info_->set_session_key(result.sessionkey());
    session_info_->set_openid(std::to_string(user_id));
    session_info_->set_r_key(result.rkey());
    RefershKey(RefreshCallback());
    NotificationaAccountInfoChanged();
  }
  FinishAuth(error);
}

void TalkSession::InnerRefershKey() {
  auto request = std::make_shared<vpb::CSRefreshKeyReq>();
  request->set_sessionkey(session_info_ ? session_info_->session_key() : std::string());
  scoped_refptr<VoipProtocolTask> task = new VoipProtocolTask(
      vpb::Cmd_CSRefreshKeyReq, base::Bind(&TalkSession::OnRefreshKeyReply, AsWeakPtr()));
  task->set_request(request);
  task->set_config(std::make_shared<meeting::voipsdk::pb::SDKCMDConfig>());
  if (!backend_) {
    RefershKeyComlteted(kTaskFailed, vpb::SCRefreshKeyResp());
    return;
  }
  backend_->DoVoipTask(task, false);
}

void TalkSession::OnRefreshKeyReply(vpb::Head& head, bool success, int, int, std::string body) {
  vpb::SCRefreshKeyResp reply;
  const int64_t error = ParseSessionReply(vpb::Cmd_CSRefreshKeyReq, head, success, body, &reply);
  RefershKeyComlteted(error, reply);
}

void TalkSession::RefershKeyComlteted(int64_t error, const vpb::SCRefreshKeyResp& reply) {
  LOG(WARNING) << "TalkSession::RefershKeyComlteted:" << error;
  if (error == 0 && session_info_) {
    const vpb::ActiveResult& result = reply.result();
    session_info_->set_uuin(result.uuid());
    session_info_->set_session_key(result.sessionkey());
    session_info_->set_r_key(result.rkey());
    RefershCert(RefreshCallback());
    NotificationaAccountInfoChanged();
  }
  FinishRefresh(&refresh_key_callbacks_, &refreshing_key_, error);
}

void TalkSession::InnerRefershCert() {
  auto request = std::make_shared<vpb::CSRefreshCertReq>();
  request->set_resprandomkey(session_info_ ? session_info_->session_key() : std::string());
  scoped_refptr<VoipProtocolTask> task = new VoipProtocolTask(
      vpb::Cmd_CSRefreshCertReq, base::Bind(&TalkSession::OnRefreshCertReply, AsWeakPtr()));
  task->set_request(request);
  task->set_config(std::make_shared<meeting::voipsdk::pb::SDKCMDConfig>());
  if (!backend_) {
    RefershCertComlteted(kTaskFailed, vpb::SCRefreshCertResp());
    return;
  }
  backend_->DoVoipTask(task, false);
}

void TalkSession::OnRefreshCertReply(vpb::Head& head, bool success, int, int, std::string body) {
  vpb::SCRefreshCertResp reply;
  const int64_t error = ParseSessionReply(vpb::Cmd_CSRefreshCertReq, head, success, body, &reply);
  RefershCertComlteted(error, reply);
}

void TalkSession::RefershCertComlteted(int64_t error, const vpb::SCRefreshCertResp& reply) {
  LOG(WARNING) << "TalkSession::RefershCertComlteted:" << error;
  if (error == 0 && session_info_) {
    session_info_->set_cert_n(reply.cert());
    session_info_->set_cert_ver(reply.certversion());
    NotificationaAccountInfoChanged();
  }
  FinishRefresh(&refresh_cert_callbacks_, &refreshing_cert_, error);
}

void TalkSession::DetachBackend() {
  backend_ = nullptr;
  // A waiting task holds this session; an exchange that never ends would
  // keep both.
  scoped_refptr<TalkSession> self(this);
  if (authing_)
    FinishAuth(kTaskFailed);
  if (refreshing_key_)
    FinishRefresh(&refresh_key_callbacks_, &refreshing_key_, kTaskFailed);
  if (refreshing_cert_)
    FinishRefresh(&refresh_cert_callbacks_, &refreshing_cert_, kTaskFailed);
}

void TalkSession::FinishAuth(int64_t error) {
  // Callbacks may start a new exchange; answer the ones waiting now.
  std::list<AuthCallback> callbacks;
  callbacks.swap(auth_callbacks_);
  authing_ = false;
  const std::shared_ptr<TalkSessionInfo> info = session_info_;
  for (const AuthCallback& callback : callbacks) {
    if (!callback.is_null())
      callback.Run(error, info);
  }
}

void TalkSession::FinishRefresh(std::list<RefreshCallback>* callbacks, bool* flag, int64_t error) {
  std::list<RefreshCallback> waiting;
  waiting.swap(*callbacks);
  *flag = false;
  for (const RefreshCallback& callback : waiting) {
    if (!callback.is_null())
      callback.Run(error, std::string());
  }
}

void TalkSession::NotificationaAccountInfoChanged() {
  if (!session_info_)
    return;
  auto copy = std::make_shared<TalkSessionInfo>(*session_info_);
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE, base::Bind(&SendAccountInfoChanged, copy));
}

}  // namespace talk
