#include "logic/voiptalk/voipsdk/talk_service.h"

#include <utility>

#include <algorithm>

#include "base/base64.h"
#include "base/rand_util.h"
#include "base/time/time.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/service/service_context.h"
#include "logic/voiptalk/voipsdk/talk_session_store.h"
#include "login/login_util.h"
#include "profile/app_common.h"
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

// A message as the log may show it: ids, type and size, never the data,
// which can carry room keys.
std::string MsgLogText(const vpb::ZhmMsgItem& msg) {
  return "msgId: " + std::to_string(msg.msgid()) + " msgType: " + std::to_string(msg.msgtype()) +
         " opType: " + std::to_string(msg.optype()) +
         " bytes: " + std::to_string(msg.ByteSizeLong());
}

}  // namespace

constexpr uint32_t TalkService::kDefaultRouteId;
constexpr uint32_t TalkService::kRouteIdModulus;
constexpr uint32_t TalkService::kShortLinkPort;
constexpr uint32_t TalkService::kSyncKeyMessage;
constexpr size_t TalkService::kReceivedIdLimit;
constexpr size_t TalkService::kReceivedIdTrim;
constexpr char TalkService::kSyncKeyStorage[];
constexpr int TalkService::kMaxContinuedSyncs;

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
  // A profile without an account (vid 0) has no session to open before
  // its login.
  if ((info->uuin() == 0 || info->session_key().empty()) && context->GetUserInfo().uin() != 0) {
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
  return app_common::AppCommon::GetInstance()->GetDockerName();
}

uint64_t TalkService::NowMilliseconds() const {
  return static_cast<uint64_t>(base::Time::Now().ToDoubleT() * 1000);
}

uint32_t TalkService::RandomBelowMillion() {
  return static_cast<uint32_t>(base::RandInt(0, 999999));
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

int64_t TalkService::GetCorpConfigInt64ValueByKey(const std::string& key) {
  return GetContext()->GetCorpConfigInt64(key);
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
  // One probe at a time: a second would only refresh the certificate again.
  if (probing_)
    return;
  probing_ = true;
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
  probing_ = false;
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
  if (type == NOTIFICATION_VOIP_NEW_MSG) {
    const auto* notify = content::Details<const vpb::NotifyInfo>(details).ptr();
    OnNewMessageNotify(notify ? *notify : vpb::NotifyInfo());
    return;
  }
  if (type != NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED)
    return;
  const auto* record = content::Details<const std::shared_ptr<TalkSessionInfo>>(details).ptr();
  if (!record || !*record)
    return;
  LOG(WARNING) << "TalkService::Observe, NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED:"
               << RedactedSessionText(**record);
  SaveSessionInfo(std::make_shared<TalkSessionInfo>(**record));
}

void TalkService::OnNewMessageNotify(const vpb::NotifyInfo& notify) {
  LOG(WARNING) << "TalkService::Observe, NOTIFICATION_VOIP_NEW_MSG:" << notify.type();
  if (notify.type() == vpb::NT_NotifyBasicSync) {
    DoSync();
  } else if (notify.type() == vpb::NT_NotifyUrgentMsg) {
    vpb::UrgentMsgNotify urgent;
    if (urgent.ParseFromString(notify.data()))
      MergeAndNotifyNewMsgs({urgent.msg()});
  }
  NotifyObservers(&TalkServiceObserver::OnVOIPSDKRkvSync);
}

uint64_t TalkService::GenerateUniqueMsgId() {
  constexpr uint64_t kLowMask = (1ULL << 47) - 1;
  const uint64_t uuin = accountInfo_ ? (accountInfo_->uuin() & 0xFFFF) : 0;
  const uint64_t time_bits = (NowMilliseconds() << 6) & kLowMask & ~0x3FULL;
  const uint64_t random_bits = RandomBelowMillion() & 0x3F;
  uint64_t low = time_bits | random_bits;
  // Six random bits collide within a millisecond; past the last id the
  // next one takes the following value instead.
  if (hasLastMsgId_ && low <= lastMsgIdLow_)
    low = (lastMsgIdLow_ + 1) & kLowMask;
  hasLastMsgId_ = true;
  lastMsgIdLow_ = low;
  return (uuin << 47) | low;
}

std::string TalkService::GetSyncKey(uint32_t type) const {
  if (type != kSyncKeyMessage)
    return std::string();
  std::string key;
  if (!base::Base64Decode(store_->GetPlainValue(kSyncKeyStorage), &key))
    return std::string();
  return key;
}

void TalkService::SetSyncKey(uint32_t type, const std::string& key) {
  if (type != kSyncKeyMessage)
    return;
  store_->SetPlainValue(kSyncKeyStorage, base::Base64Encode(key));
}

void TalkService::ClearSyncKey() {
  pendingMsgs_.clear();
  isSyncing_ = false;
  isNeedSync_ = false;
  continuedSyncs_ = 0;
  isRkvSyncing_ = false;
  isNeedRkvSync_ = false;
  rkvMemberSeq_ = 0;
  rkvGroupSeq_ = 0;
  rkvRoomId_.clear();
}

void TalkService::DoSync() {
  LOG(WARNING) << "[voip logic] TalkService::DoSync, isSyncing_:" << isSyncing_
               << " isNeedSync_:" << isNeedSync_;
  if (isSyncing_) {
    LOG(WARNING) << "[voip logic] will retry later!!!";
    isNeedSync_ = true;
    return;
  }
  isSyncing_ = true;
  isNeedSync_ = false;
  vpb::CSSyncReq request;
  request.set_sktype(kSyncKeyMessage);
  request.set_synckey(GetSyncKey(kSyncKeyMessage));
  request.set_packseq(1);
  request.set_packnum(0);
  vpb::ZhmMsgOpLog op_log;
  for (const vpb::ZhmMsgItem& msg : pendingMsgs_)
    *op_log.add_msglist() = msg;
  request.set_oplog(op_log.SerializeAsString());
  sentMsgCount_ = static_cast<uint32_t>(pendingMsgs_.size());
  LOG(WARNING) << "[voip logic] DoSync req is skType: " << request.sktype()
               << " syncKey bytes: " << request.synckey().size() << " messages: " << sentMsgCount_;
  SdkRequest<vpb::CSSyncReq, vpb::SCSyncResp>(
      request, vpb::Cmd_CSSyncReq, base::Bind(&TalkService::OnSyncReply, weak_factory_.GetWeakPtr()),
      SDKCMDConfig(), true);
}

void TalkService::OnSyncReply(LogicErrorCode code,
                              const std::string& text,
                              int ret,
                              int64_t time,
                              const vpb::SCSyncResp& resp) {
  OnSyncReslt(code, text, ret, static_cast<uint64_t>(time), resp);
}

void TalkService::OnSyncReslt(int code,
                              const std::string&,
                              int ret,
                              uint64_t,
                              const vpb::SCSyncResp& resp) {
  LOG(WARNING) << "[voip logic] OnSyncReslt()";
  if (code != 0 || ret != 0) {
    LOG(ERROR) << "[voip logic] OnSyncReslt() failed errorcode=" << code << " svrErr=" << ret;
    isSyncing_ = false;
    return;
  }
  isSyncing_ = false;
  const std::string sent_key = GetSyncKey(kSyncKeyMessage);
  if (resp.has_sktype())
    SetSyncKey(static_cast<uint32_t>(resp.sktype()), resp.synckey());
  if (resp.continueflag() == 0) {
    continuedSyncs_ = 0;
  } else if (GetSyncKey(kSyncKeyMessage) == sent_key || continuedSyncs_ >= kMaxContinuedSyncs) {
    // A server that asks for more without moving the key on would keep the
    // client sending; the next DoSync goes on from here.
    LOG(WARNING) << "[voip logic] OnSyncReslt continue flag ignored, pages:" << continuedSyncs_
                 << " key moved:" << (GetSyncKey(kSyncKeyMessage) != sent_key);
    continuedSyncs_ = 0;
  } else {
    ++continuedSyncs_;
    isNeedSync_ = true;
  }
  if (sentMsgCount_ != 0 && pendingMsgs_.size() >= sentMsgCount_)
    pendingMsgs_.erase(pendingMsgs_.begin(), pendingMsgs_.begin() + sentMsgCount_);
  sentMsgCount_ = 0;
  vpb::ZhmMsgCmdList list;
  if (list.ParseFromString(resp.cmdlist())) {
    MergeAndNotifyNewMsgs(
        std::vector<vpb::ZhmMsgItem>(list.msglist().begin(), list.msglist().end()));
  }
  if (isNeedSync_) {
    LOG(WARNING) << "[voip logic] OnSyncReslt retry trigger DoSync()";
    DoSync();
  }
}

void TalkService::SendMsg(const std::vector<vpb::ZhmMsgItem>& msgs) {
  LOG(WARNING) << "TalkService::SendMsg, " << msgs.size();
  for (const vpb::ZhmMsgItem& msg : msgs) {
    vpb::ZhmMsgItem copy(msg);
    copy.set_msgid(GenerateUniqueMsgId());
    copy.set_optype(vpb::OP_SET);
    pendingMsgs_.push_back(copy);
  }
  if (!pendingMsgs_.empty())
    DoSync();
}

void TalkService::MergeAndNotifyNewMsgs(const std::vector<vpb::ZhmMsgItem>& msgs) {
  std::map<uint32_t, std::vector<vpb::ZhmMsgItem>> fresh;
  for (const vpb::ZhmMsgItem& msg : msgs) {
    LOG(WARNING) << "[voip logic] MergeAndNotifyNewMsgs pbMsg is " << MsgLogText(msg);
    if (std::find(receivedMsgIds_.begin(), receivedMsgIds_.end(), msg.msgid()) !=
        receivedMsgIds_.end()) {
      LOG(WARNING) << " duplicate msg :" << MsgLogText(msg);
      continue;
    }
    receivedMsgIds_.push_back(msg.msgid());
    if (receivedMsgIds_.size() >= kReceivedIdLimit)
      receivedMsgIds_.erase(receivedMsgIds_.begin(), receivedMsgIds_.begin() + kReceivedIdTrim);
    fresh[msg.msgtype()].push_back(msg);
  }
  if (!fresh.empty())
    NotifyObservers(&TalkServiceObserver::OnVOIPSDKNewMessage, fresh);
}

void TalkService::DoRkvSync(const std::string& room) {
  LOG(WARNING) << "TalkService::DoSync, DoRkvSync:" << isRkvSyncing_
               << " isNeedRkvSync_:" << isNeedRkvSync_ << " roomiId:" << room;
  rkvRoomId_ = room;
  if (isRkvSyncing_) {
    isNeedRkvSync_ = true;
    return;
  }
  isRkvSyncing_ = true;
  isNeedRkvSync_ = false;
  vpb::CSVoiceSyncMemberReq request;
  request.set_groupid(room);
  request.set_seq(rkvMemberSeq_);
  request.set_grp_seq(rkvGroupSeq_);
  SdkRequest<vpb::CSVoiceSyncMemberReq, vpb::SCVoiceSyncMemberResp>(
      request, vpb::Cmd_RKV_CSVoiceSyncMemberReq,
      base::Bind(&TalkService::OnRkvSyncReply, weak_factory_.GetWeakPtr(), room), SDKCMDConfig(),
      true);
}

void TalkService::OnRkvSyncReply(const std::string& room,
                                 LogicErrorCode code,
                                 const std::string& text,
                                 int ret,
                                 int64_t time,
                                 const vpb::SCVoiceSyncMemberResp& resp) {
  OnRkvSyncReslt(code, text, ret, static_cast<uint64_t>(time), resp, room);
}

void TalkService::OnRkvSyncReslt(int code,
                                 const std::string&,
                                 int ret,
                                 uint64_t,
                                 const vpb::SCVoiceSyncMemberResp& resp,
                                 const std::string& room) {
  if (code != 0 || ret != 0) {
    isRkvSyncing_ = false;
    return;
  }
  if (room == rkvRoomId_) {
    rkvMemberSeq_ = resp.cur_maxseq();
    rkvGroupSeq_ = resp.cur_max_group_seq();
  } else {
    isNeedRkvSync_ = true;
  }
  isRkvSyncing_ = false;
  NotifyObservers(&TalkServiceObserver::OnVOIPSDKRkvNewMessage, room, resp.groupchg(), resp.list());
  if (resp.continueflag() != 0)
    isNeedRkvSync_ = true;
  if (isNeedRkvSync_)
    DoRkvSync(rkvRoomId_);
}

}  // namespace talk
