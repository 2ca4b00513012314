#include "logic/voiptalk/voipsdk/talk_service.h"

#include <utility>

#include "base/time/time.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/service/service_context.h"
#include "logic/voiptalk/voipsdk/talk_session_store.h"
#include "login/login_util.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/task/app_version_text.h"

namespace talk {

namespace vpb = meeting::voipsdk::cgi::pb;

namespace {

// Any text makes the certificate refresh; its reply is not used.
constexpr char kTestRandomKey[] = "LUMORAVOIPSESSIONPROBEX";

std::string AccountText(const meeting::voipsdk::pb::TalkAccounInfo& account) {
  return account.ShortDebugString();
}

}  // namespace

constexpr uint32_t TalkService::kDefaultRouteId;
constexpr uint32_t TalkService::kRouteIdModulus;
constexpr uint32_t TalkService::kShortLinkPort;

TalkService::TalkService(service::ServiceContext* context, const TalkProtocolSettings& settings)
    : ServiceBase(context),
      settings_(settings),
      store_(new TalkSessionStore(context->GetProfilePath())),
      accountInfo_(new TalkAccounInfo()) {
  std::shared_ptr<TalkSessionInfo> info = LoadSessionInfo();
  protocol_.reset(
      new TalkCommonProtocol(context->GetIOContext(), info, context->GetProfilePath(), settings_));
  registrations_.reset(new NotificationRegistrationList());
  registrations_->Add(this, NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED,
                      content::NotificationService::AllSources());
  registrations_->Add(this, NOTIFICATION_VOIP_NEW_MSG, content::NotificationService::AllSources());
  if (info->uuin() == 0 || info->session_key().empty()) {
    LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                           base::Bind(&TalkService::Test, weak_factory_.GetWeakPtr()));
  }
}

TalkService::~TalkService() {
  protocol_.reset();
  registrations_.reset();
}

int64_t TalkService::NowSeconds() const {
  return base::Time::Now().ToTimeT();
}

std::string TalkService::DockerName() const {
  return std::string();
}

uint32_t TalkService::DrawRouteId() const {
  const int64_t now = NowSeconds();
  return static_cast<uint32_t>(((now % kRouteIdModulus) + kRouteIdModulus) % kRouteIdModulus);
}

std::shared_ptr<TalkService::TalkSessionInfo> TalkService::LoadSessionInfo() {
  LOG(WARNING) << "TalkService::LoadSessionInfo";
  auto info = std::make_shared<TalkSessionInfo>();
  const std::string expected_openid = std::to_string(GetContext()->GetUserInfo().uin());
  const std::string bytes = store_->Load();
  TalkSessionInfo stored;
  if (!bytes.empty() && stored.ParseFromString(bytes) && stored.openid() == expected_openid) {
    info->CopyFrom(stored);
    if (info->route_id() == kDefaultRouteId)
      info->set_route_id(DrawRouteId());
  } else {
    info->set_route_id(DrawRouteId());
    info->set_openid(expected_openid);
    info->set_uuin(0);
    info->set_device_id(LoginUtil::GetDeviceID(std::string()));
    if (info->route_id() == kDefaultRouteId)
      info->set_route_id(DrawRouteId());
  }
  info->set_long_link_host(settings_.long_link.host);
  info->set_short_link_host(settings_.short_link_host);
  info->set_short_link_port(kShortLinkPort);
  info->set_server_enable_ssl(true);
  info->set_docker_name("");
  info->set_appver(network::GetAppVersionText());
  accountInfo_->set_uuin(info->uuin());
  accountInfo_->set_openid(info->openid());
  accountInfo_->set_device_id(info->device_id());
  LOG(WARNING) << "TalkService::LoadSessionInfo, uuid init:" << AccountText(*accountInfo_)
               << " sessioninfo:" << RedactedSessionText(*info);
  return info;
}

void TalkService::SaveSessionInfo(const std::shared_ptr<TalkSessionInfo>& info) {
  LOG(WARNING) << "TalkService::SaveSessionInfo";
  if (!info)
    return;
  LOG(WARNING) << "TalkService::SaveSessionInfo: cur openid:" << accountInfo_->openid()
               << " newInfo:" << RedactedSessionText(*info);
  if (accountInfo_->openid() == info->openid()) {
    TalkAccounInfo account;
    account.set_uuin(info->uuin());
    account.set_openid(info->openid());
    account.set_device_id(info->device_id());
    LOG(WARNING) << "TalkService::SaveSessionInfo, uuid changed, old account:"
                 << AccountText(*accountInfo_) << " new account:" << AccountText(account);
    accountInfo_->CopyFrom(account);
  }
  store_->Save(info->SerializeAsString());
}

void TalkService::UpdateSessionInfo() {
  std::shared_ptr<TalkSessionInfo> info = LoadSessionInfo();
  info->set_docker_name(DockerName());
  LOG(WARNING) << "TalkService UpdateSessionInfo:" << RedactedSessionText(*info);
  protocol_->ResetTalkSessionInfo(info);
}

void TalkService::ScheduleTask(VoipProtocolTask* task, bool flag) {
  protocol_->DoTask(task, flag);
}

std::shared_ptr<TalkService::SDKCMDConfig> TalkService::RoutedConfig(const SDKCMDConfig& config) const {
  auto routed = std::make_shared<SDKCMDConfig>(config);
  if (routed->route_id() == 0)
    routed->set_route_id(defaultRouteId_);
  return routed;
}

void TalkService::Test() {
  vpb::CSRefreshCertReq request;
  request.set_resprandomkey(kTestRandomKey);
  SdkRequest<vpb::CSRefreshCertReq, vpb::SCRefreshCertResp>(
      request, vpb::Cmd_CSRefreshCertReq,
      base::Bind(&TalkService::OnTestReply, weak_factory_.GetWeakPtr()), SDKCMDConfig(), true);
}

void TalkService::OnTestReply(LogicErrorCode code,
                              const std::string&,
                              int,
                              int64_t,
                              const vpb::SCRefreshCertResp&) {
  if (code == 0)
    LOG(WARNING) << "TalkService::Test Callback";
}

void TalkService::OnLoginSuccess(bool restored) {
  LOG(WARNING) << "TalkService OnLoginSuccess:" << restored;
  UpdateSessionInfo();
  if (!accountInfo_ || accountInfo_->uuin() == 0)
    Test();
}

void TalkService::Observe(int type,
                          const content::NotificationSource&,
                          const content::NotificationDetails& details) {
  if (type != NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED)
    return;
  const auto* record = content::Details<const std::shared_ptr<TalkSessionInfo>>(details).ptr();
  if (!record || !*record)
    return;
  LOG(WARNING) << "TalkService::Observe, NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED:"
               << RedactedSessionText(**record);
  SaveSessionInfo(std::make_shared<TalkSessionInfo>(**record));
}

}  // namespace talk
