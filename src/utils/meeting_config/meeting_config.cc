/*
 * Keeps a map of settings in step with the main client over IPC. Construction sends one fetch, and
 * OnFetchReply merges its answer into the map without replacing keys that are already there. A
 * getter that misses stores the caller's default, so a default read early counts as a local value
 * in that merge. The setters share SetAndSend, which sends a single changed key, whereas a merge
 * that met local values sends the whole map.
 */
#include "utils/meeting_config/meeting_config.h"

#include <QMutexLocker>

#include "base/bind.h"
#include "base/logging.h"
#include "base/memory/singleton.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"

namespace zuv {

const char kMeetingFaceBeautyLevelKey[] = "meeting_facebeauty_level";
const char kMeetingEnableVideoMirrorKey[] = "meeting_enable_video_mirror";

namespace {

using JsonObjectPtr = std::shared_ptr<lumora::json::JsonObject>;

// The answer's content is not looked at; its arrival is only logged.
void OnWriteBackReply(std::shared_ptr<rapidjson::Document>) {
  LOG(WARNING) << "[UI] WMeetingConfig::WriteMeetingConfigByIPC Finished.";
}

}  // namespace

// static
MeetingConfig* MeetingConfig::GetInstance() {
  return base::Singleton<MeetingConfig>::get();
}

MeetingConfig::MeetingConfig() {
  LOG(WARNING) << "[UI] WMeetingConfig::MeetingConfig";
  InitConfig();
}

MeetingConfig::~MeetingConfig() = default;

// Does no set-up itself. Reaching it through GetInstance() has already made the object and sent
// the fetch.
void MeetingConfig::Init() {
  LOG(WARNING) << "[UI] WMeetingConfig::Init";
}

void MeetingConfig::InitConfig() {
  if (requested_)
    return;
  // Set before sending and not cleared again, so the calls from the getters send nothing more,
  // even after a failed reply.
  requested_ = true;
  LOG(WARNING) << "[UI] WMeetingConfig::InitConfig start.";
  // The weak pointer drops a reply that arrives after this object is gone.
  IPCCommands::GetInstance()->CommonIPCCommand(
      ipc::command::kGetZuvMeetingConfig, IPCLoop::GetInstance()->CreateNewRequestJSONData(),
      base::Bind(&MeetingConfig::OnFetchReply, AsWeakPtr()));
}

void MeetingConfig::OnFetchReply(std::shared_ptr<rapidjson::Document> reply) {
  // The settings sit two levels deep, as in {"data":{"data":{...}}}. Both pointers refer into
  // |reply|, which stays alive for the whole call.
  const rapidjson::Value* outer = nullptr;
  const rapidjson::Value* settings = nullptr;
  if (!reply || !GetJsonObjectFromJsonObject(*reply, "data", &outer) ||
      !GetJsonObjectFromJsonObject(*outer, "data", &settings)) {
    return;  // stays uninitialised; the fetch is not sent again
  }

  QMutexLocker hold(&lock_);
  initialised_ = true;

  const QString level_key = QString::fromUtf8(kMeetingFaceBeautyLevelKey);
  const QString mirror_key = QString::fromUtf8(kMeetingEnableVideoMirrorKey);
  // |dirty| notes that a local level met a fetched one; |written| makes sure the log tells whether
  // the map was sent.
  bool dirty = false;
  bool written = false;

  int level = 0;
  if (GetIntFromJsonObject(*settings, kMeetingFaceBeautyLevelKey, level)) {
    if (!values_.contains(level_key))
      values_.insert(level_key, level);
    else
      dirty = true;  // the local value wins
  }

  bool mirror = false;
  if (GetBoolFromJsonObject(*settings, kMeetingEnableVideoMirrorKey, mirror)) {
    // A local mirror value causes a write without being compared with the fetched one. That write
    // also covers a level conflict, so |dirty| needs no check here.
    if (values_.contains(mirror_key)) {
      WriteMeetingConfigByIPC();
      written = true;
    } else {
      // Inserted before the write so that it is included. With a local level of 20 and a reply of
      // 50 and true, the map ends as 20 and true, and one request sends both.
      values_.insert(mirror_key, mirror);
      if (dirty) {
        WriteMeetingConfigByIPC();
        written = true;
      }
    }
  } else if (dirty) {
    WriteMeetingConfigByIPC();
    written = true;
  }
  LOG(WARNING) << "[UI] MeetingConfig::InitConfig finished. is_dirty:" << (written ? 1 : 0);
}

int MeetingConfig::GetIntValue(const QString& key, int default_value) {
  QMutexLocker hold(&lock_);
  if (!initialised_) {
    LOG(WARNING) << "[UI] WMeetingConfig::GetIntValue Not initialize";
    InitConfig();
  }
  auto found = values_.constFind(key);
  if (found != values_.constEnd())
    return found.value().toInt();
  // The first default sticks: after a miss with 20, a later call with 5 still returns 20. Nothing
  // is sent here.
  values_.insert(key, default_value);
  return default_value;
}

bool MeetingConfig::GetBoolValue(const QString& key, bool default_value) {
  QMutexLocker hold(&lock_);
  if (!initialised_) {
    LOG(WARNING) << "[UI] WMeetingConfig::GetBoolValue Not initialize";
    InitConfig();
  }
  auto found = values_.constFind(key);
  if (found != values_.constEnd())
    return found.value().toBool();
  values_.insert(key, default_value);
  return default_value;
}

void MeetingConfig::SetIntegerValue(const QString& key, int value) {
  SetAndSend(key, QVariant(value));
}

void MeetingConfig::SetStringValue(const QString& key, const QString& value) {
  SetAndSend(key, QVariant(value));
}

void MeetingConfig::SetBoolValue(const QString& key, bool value) {
  SetAndSend(key, QVariant(value));
}

void MeetingConfig::SetMeetingConfig(const QString& key, const QVariant& value) {
  SetAndSend(key, value);
}

void MeetingConfig::SetAndSend(const QString& key, const QVariant& value) {
  // Held until the request is sent, so requests leave in the order in which the values changed.
  QMutexLocker hold(&lock_);
  auto found = values_.constFind(key);
  if (found != values_.constEnd() && found.value() == value)
    return;
  values_.insert(key, value);
  JsonObjectPtr data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
  if (!AddVariantData(data, key, value))
    return;
  IPCCommands::GetInstance()->CommonIPCCommand(ipc::command::kSetZuvMeetingConfig, data,
                                               IPCReplyCallback());
}

void MeetingConfig::WriteMeetingConfigByIPC() {
  if (values_.isEmpty())
    return;
  LOG(WARNING) << "[UI] WMeetingConfig::WriteMeetingConfigByIPC Start.";
  JsonObjectPtr data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
  // The result is ignored on purpose of the loop: a value that can't be sent is left out and the
  // others still go.
  for (auto it = values_.constBegin(); it != values_.constEnd(); ++it)
    AddVariantData(data, it.key(), it.value());
  IPCCommands::GetInstance()->CommonIPCCommand(ipc::command::kSetZuvMeetingConfig, data,
                                               base::Bind(&OnWriteBackReply));
}

// static
bool MeetingConfig::AddVariantData(const JsonObjectPtr& data,
                                   const QString& key,
                                   const QVariant& value) {
  if (!data || key.isEmpty() || !value.isValid())
    return false;
  const QByteArray name = key.toUtf8();
  // The cast lets the cases use QMetaType's names, whose numbers QVariant's own type codes share.
  switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Bool:
      data->AddMember(name.constData(), value.toBool());
      return true;
    case QMetaType::Int:
      data->AddMember(name.constData(), value.toInt());
      return true;
    case QMetaType::Double:
      data->AddMember(name.constData(), value.toDouble());
      return true;
    case QMetaType::QString:
      data->AddMember(name.constData(), value.toString().toUtf8().toStdString());
      return true;
    default:
      LOG(WARNING) << "[UI] AddVariantData UnknownType";
      return false;
  }
}

}  // namespace zuv
