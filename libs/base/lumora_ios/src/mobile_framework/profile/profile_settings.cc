#include "profile/profile_settings.h"

#include <set>
#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "base/time/time.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/utility/message_base64.h"
#include "network/typed_key_value_storage.h"
#include "profile/proto/profile_cgi.pb.h"
#include "protocol/common/common_protocol.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "protocol/task/simple_protocol_task2.h"

namespace lumora {

namespace {

constexpr uint32_t kCmdShield = 1007;
constexpr uint32_t kCmdStarContacts = 1015;
constexpr uint32_t kCmdAlias = 1028;
constexpr uint32_t kCmdJob = 1031;
constexpr uint32_t kCmdHideAppId = 1038;
constexpr uint32_t kCmdExtensionNumber = 1041;
constexpr uint32_t kCmdAcceptRecommendMessenger = 1045;
constexpr uint32_t kCmdAcceptRecommendPhone = 1046;
constexpr uint32_t kCmdEnableOpenIm = 1070;
constexpr uint32_t kCmdNewStarContacts = 1073;

// GlobalBool commands that are on until the server says otherwise.
const std::set<uint32_t>& DefaultOnCommands() {
  static const std::set<uint32_t> commands = {1001, 1005, 1006, 1009, 1010, 1023, 1032, 1064,
                                              1065, 1067, 1103, 1105, 1108, 1113, 1116};
  return commands;
}

std::string KeyOf(uint32_t cmd) {
  return std::to_string(cmd);
}

template <typename Value>
CPlx_Jvk::GlobalItem MakeItem(const ProfileSettings::Extension<Value>& extension, const Value& value) {
  CPlx_Jvk::GlobalItem item;
  item.set_cmd(static_cast<uint32_t>(extension.number()));
  item.MutableExtension(extension)->CopyFrom(value);
  return item;
}

using HiddenApps = std::set<std::pair<uint64_t, int32_t>>;

HiddenApps HiddenSet(const CPlx_Jvk::GlobalAppHideId& value) {
  HiddenApps hidden;
  for (const CPlx_Jvk::AppHideIdItem& item : value.item()) {
    if (item.ishide())
      hidden.insert(std::make_pair(item.appid(), item.sub_id()));
  }
  return hidden;
}

}  // namespace

const char ProfileSettings::kFileName[] = "setting.json";
const char ProfileSettings::kVersionKey[] = "profile_setting_version";

ProfileSettings::ProfileSettings(Context* context)
    : context_(context),
      storage_(new TypedKeyValueStorage(context->GetProfilePath().Append(kFileName))),
      upload_(storage_.get()),
      observers_(std::make_shared<ItemObservers>()) {}

ProfileSettings::~ProfileSettings() {
  storage_->CommitPendingWrite();
}

// ---- reading ---------------------------------------------------------------

CPlx_Jvk::GlobalItem ProfileSettings::ReadItem(uint32_t cmd, const std::string& absent_text) const {
  return DeserializeMessageFromBase64<CPlx_Jvk::GlobalItem>(
      storage_->GetValue(TypedStorageKey<std::string>(KeyOf(cmd), absent_text)));
}

template <typename Value>
Value ProfileSettings::ReadExtension(const Extension<Value>& extension, const Value& absent_value) const {
  const uint32_t cmd = static_cast<uint32_t>(extension.number());
  const CPlx_Jvk::GlobalItem item =
      ReadItem(cmd, SerializeMessageToBase64(MakeItem(extension, absent_value)));
  return item.GetExtension(extension);
}

CPlx_Jvk::GlobalBool ProfileSettings::GetGlobalBool(const Extension<CPlx_Jvk::GlobalBool>& extension) const {
  CPlx_Jvk::GlobalBool absent;
  absent.set_value(DefaultGlobalBool(static_cast<uint32_t>(extension.number())));
  return ReadExtension(extension, absent);
}

CPlx_Jvk::GlobalStarContacts ProfileSettings::GetGlobalStarContacts(
    const Extension<CPlx_Jvk::GlobalStarContacts>& extension) const {
  return ReadExtension(extension, CPlx_Jvk::GlobalStarContacts());
}

CPlx_Jvk::GlobalAppHideId ProfileSettings::GetGlobalAppHideId(
    const Extension<CPlx_Jvk::GlobalAppHideId>& extension) const {
  return ReadExtension(extension, CPlx_Jvk::GlobalAppHideId());
}

bool ProfileSettings::DefaultGlobalBool(uint32_t cmd) const {
  const CPlx_Jvk::UserInfo& user = context_->GetUserInfo();
  // Each rule falls back on the next one down.
  switch (cmd) {
    case kCmdAlias:
      if (!user.alias().empty())
        return true;
      [[fallthrough]];
    case kCmdJob:
      if (!user.job().empty())
        return true;
      [[fallthrough]];
    case kCmdExtensionNumber:
      if (!user.pstn_extension_number_new().empty())
        return true;
      [[fallthrough]];
    case kCmdAcceptRecommendMessenger:
      return GetGlobalBool(CPlx_Jvk::CMD_BOOL_ACCEPT_RECOMMEND).value() ||
             (recommend_account_id_ != 0 && user.uin() == recommend_account_id_);
    case kCmdAcceptRecommendPhone:
      return GetGlobalBool(CPlx_Jvk::CMD_BOOL_ACCEPT_RECOMMEND).value();
    default:
      return DefaultOnCommands().count(cmd) > 0;
  }
}

// ---- plain values ----------------------------------------------------------

void ProfileSettings::SetIntValue(const std::string& key, int value) {
  storage_->SetIntValue(TypedStorageKey<int>(key), value);
  storage_->CommitPendingWrite();
  NotifyChanged(NOTIFICATION_PROFILE_SETTING_CHANGED);
}

void ProfileSettings::SetStringValue(const std::string& key, const std::string& value) {
  storage_->SetValue(TypedStorageKey<std::string>(key), value);
  storage_->CommitPendingWrite();
  NotifyChanged(NOTIFICATION_PROFILE_SETTING_CHANGED);
}

void ProfileSettings::ResetObserver() {
  observers_ = std::make_shared<ItemObservers>();
}

void ProfileSettings::NotifyChanged(int type) {
  if (content::NotificationService* bus = content::NotificationService::current())
    bus->Notify(type, content::Source<ProfileSettings>(this), content::NotificationService::NoDetails());
}

void ProfileSettings::CompareHiddenApps(const CPlx_Jvk::GlobalAppHideId& old_value,
                                        const CPlx_Jvk::GlobalAppHideId& new_value) {
  if (HiddenSet(old_value) != HiddenSet(new_value))
    NotifyChanged(NOTIFICATION_HIDDEN_APPS_CHANGED);
}

// ---- staging ---------------------------------------------------------------

template <typename Value>
void ProfileSettings::StageChange(const Extension<Value>& extension,
                                  const Value& value,
                                  const Value& absent_value) {
  const uint32_t cmd = static_cast<uint32_t>(extension.number());
  const TypedStorageKey<std::string> key(KeyOf(cmd),
                                         SerializeMessageToBase64(MakeItem(extension, absent_value)));
  upload_.StageBackup(key.name(), storage_->GetValue(key));
  const CPlx_Jvk::GlobalAppHideId old_hidden = GetGlobalAppHideId(CPlx_Jvk::CMD_HIDE_APPID);

  CPlx_Jvk::GlobalItem item = MakeItem(extension, value);
  observers_->Run(item);
  storage_->SetValue(key, SerializeMessageToBase64(item));
  storage_->CommitPendingWrite();
  NotifyChanged(NOTIFICATION_PROFILE_SETTING_CHANGED);
  if (cmd == kCmdHideAppId)
    CompareHiddenApps(old_hidden, item.GetExtension(CPlx_Jvk::CMD_HIDE_APPID));
  upload_.StageItem(item);
}

void ProfileSettings::SetLocalGlobalBool(const Extension<CPlx_Jvk::GlobalBool>& extension,
                                         const CPlx_Jvk::GlobalBool& value) {
  CPlx_Jvk::GlobalBool absent;
  absent.set_value(DefaultGlobalBool(static_cast<uint32_t>(extension.number())));
  StageChange(extension, value, absent);
}

void ProfileSettings::SetLocalGlobalAutoPush(const Extension<CPlx_Jvk::GlobalAutoPush>& extension,
                                             const CPlx_Jvk::GlobalAutoPush& value) {
  StageChange(extension, value, CPlx_Jvk::GlobalAutoPush());
}

void ProfileSettings::MigrateSettingsVersion() {
  const int version = storage_->GetIntValue(TypedStorageKey<int>(kVersionKey, 0));
  if (version == 0 && GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value()) {
    LOG(INFO) << "ProfileSettings MigrateSettingsVersion stop app push -> auto push STOP_PUSH";
    CPlx_Jvk::GlobalBool stop;
    stop.set_value(false);
    SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, stop);
    CPlx_Jvk::GlobalAutoPush push;
    push.set_push_type(CPlx_Jvk::GlobalAutoPush::STOP_PUSH);
    push.set_time(0);
    SetLocalGlobalAutoPush(CPlx_Jvk::CMD_GLOBAL_AUTO_PUSH, push);
    SetGlobalConfig();
  }
  SetIntValue(kVersionKey, version == 0 ? 1 : version);
}

// ---- the CGIs --------------------------------------------------------------

void ProfileSettings::SendCgi(CgiTask* task) {
  // One front end per request, let go at once: the request still runs to
  // its end (key refresh and retries included), and the front end goes
  // with it.
  CommonProtocol protocol(context_->GetIOContext(), context_->GetCorpConfig().is_open_gap_up(), 1);
  protocol.DoTask(task, false);
}

void ProfileSettings::GetGlobalConfig() {
  GetGlobalConfig(DoneCallback());
}

void ProfileSettings::GetGlobalConfig(const DoneCallback& done) {
  CPlx_Jvk::GetGlobalReq request;
  request.set_b_get_all(true);
  const int64_t request_time = base::Time::Now().ToTimeT();
  scoped_refptr<CgiTask> task = new CgiTask(request, kCmdGetGlobal, "get_global");
  task->SetCompletionCallback(
      base::Bind(&ProfileSettings::OnGetGlobal, AsWeakPtr(), request_time, done));
  SendCgi(task.get());
}

void ProfileSettings::OnGetGlobal(int64_t request_time, const DoneCallback& done, CgiTask* task, int error) {
  const int32_t result = task->response_head().errcode();
  LOG(INFO) << "GetGlobalConfigTask finish! error code " << error << " result code " << result;
  CPlx_Jvk::GetGlobalRsp reply;
  if (error == 0 && result == 0 && !reply.ParseFromString(task->response_tail())) {
    // Stored halves of a reply would pass for the server's values.
    LOG(ERROR) << "GetGlobalConfigTask reply does not parse, size " << task->response_tail().size();
    error = CgiTask::kUnknownError;
  }
  if (error != 0 || result != 0) {
    if (!done.is_null())
      done.Run(false);
    return;
  }

  CPlx_Jvk::GlobalAppHideId old_hidden;
  CPlx_Jvk::GlobalAppHideId new_hidden;
  int star_contacts = -1;
  int new_star_contacts = -1;
  int32_t shield_remain = -1;
  for (const CPlx_Jvk::GlobalItem& received : reply.items()) {
    CPlx_Jvk::GlobalItem item = received;
    observers_->Run(item);
    const uint32_t cmd = item.cmd();
    if (cmd == kCmdShield) {
      CPlx_Jvk::GlobalShield* shield = item.MutableExtension(CPlx_Jvk::CMD_GLOBAL_SHIELD);
      shield_remain = shield->shield_remain_time();
      shield->set_update_time(shield_remain > 0 ? request_time : 0);
    } else if (cmd == kCmdHideAppId) {
      old_hidden = GetGlobalAppHideId(CPlx_Jvk::CMD_HIDE_APPID);
      new_hidden = item.GetExtension(CPlx_Jvk::CMD_HIDE_APPID);
    } else if (cmd == kCmdStarContacts) {
      star_contacts = item.GetExtension(CPlx_Jvk::CMD_STAR_CONTACTS).vids_size();
    } else if (cmd == kCmdNewStarContacts) {
      new_star_contacts = item.GetExtension(CPlx_Jvk::CMD_NEW_STAR_CONTACTS).vids_size();
    }
    storage_->SetValue(TypedStorageKey<std::string>(KeyOf(cmd)), SerializeMessageToBase64(item));
  }
  // Counts only: the lists name people.
  LOG(INFO) << "GetGlobalConfigTask finish! items " << reply.items_size() << " star contacts "
            << star_contacts << " new star contacts " << new_star_contacts << " shield remain "
            << shield_remain << " hidden apps " << new_hidden.item_size();
  storage_->CommitPendingWrite();
  NotifyChanged(NOTIFICATION_PROFILE_SETTING_CHANGED);
  CompareHiddenApps(old_hidden, new_hidden);
  if (!done.is_null())
    done.Run(true);
}

void ProfileSettings::SetGlobalConfig() {
  SetGlobalConfig(DoneCallback());
}

void ProfileSettings::SetGlobalConfig(const DoneCallback& done) {
  if (!upload_.Start(done)) {
    // Answered with the request that carries what is staged meanwhile.
    LOG(INFO) << "SetGlobalConfig: a request is in flight; answered after it";
    return;
  }
  StartSetGlobal();
}

void ProfileSettings::StartSetGlobal() {
  CPlx_Jvk::SetGlobalReq request;
  for (const CPlx_Jvk::GlobalItem& item : upload_.RequestItems()) {
    *request.add_items() = item;
    if (item.cmd() == kCmdEnableOpenIm) {
      LOG(INFO) << " Chirra外部联系人开关: set: "
                << item.GetExtension(CPlx_Jvk::CMD_BOOL_ENABLE_HCV_OPENIM).value();
    }
  }
  scoped_refptr<CgiTask> task = new CgiTask(request, kCmdSetGlobal, "set_global");
  task->SetCompletionCallback(base::Bind(&ProfileSettings::OnSetGlobal, AsWeakPtr()));
  SendCgi(task.get());
}

void ProfileSettings::OnSetGlobal(CgiTask* task, int error) {
  const int32_t result = task->response_head().errcode();
  LOG(INFO) << "SetGlobalConfigTask finish! error code " << error << " result code " << result;
  bool success = error == 0 && result == 0;
  if (!success) {
    LOG(ERROR) << "SetGlobalConfigTask error! recover the backups size = "
               << upload_.backup_count();
  }
  const StagedUpload::Finished finished = upload_.Finish(success);
  if (!success) {
    NotifyChanged(NOTIFICATION_PROFILE_SETTING_CHANGED);
    ReportSetResult(result == kServerResultLimited ? kSetFailedLimited : kSetFailed,
                    task->response_head().message());
  } else {
    if (finished.follow_up)
      StartSetGlobal();
    ReportSetResult(0, std::string());
  }
  // Last: a callback may destroy this object.
  for (const DoneCallback& done : finished.answered)
    done.Run(success);
}

void ProfileSettings::ReportSetResult(int code, const std::string& message) const {
  LOG_IF(INFO, code == 0) << "SetGlobalConfigTask result code 0";
  LOG_IF(ERROR, code != 0) << "SetGlobalConfigTask result code " << code << " message: " << message;
}

}  // namespace lumora
