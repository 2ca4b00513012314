#include "meeting_message/meeting_message_service.h"

#include <cctype>
#include <limits>
#include <sstream>
#include <typeinfo>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/service/service_context.h"
#include "common/service/service_notifier.h"
#include "conversation/protocol/conv_proto.pb.h"
#include "conversation/protocol/conv_requests.h"
#include "meeting_message/meeting_message_record.h"
#include "network/typed_key_value_storage.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/task/simple_protocol_task2.h"

namespace meeting {

constexpr int32_t MeetingMessageService::kCmdSyncMessage;
constexpr int32_t MeetingMessageService::kCmdFetchSessionList;
constexpr char MeetingMessageService::kSyncTaskName[];
constexpr char MeetingMessageService::kSessionListTaskName[];
constexpr char MeetingMessageService::kSyncKeyName[];
constexpr char MeetingMessageService::kSerialKey[];
constexpr char MeetingMessageService::kSyncPeriodConfig[];
constexpr int MeetingMessageService::kMinSyncPeriodSeconds;

namespace {

// Scoped to the service, as every service's stored values are.
TypedStorageKey<std::string> SyncKeyStorageKey() {
  return TypedStorageKey<std::string>(
      std::string(typeid(MeetingMessageService).name()) + ":" + MeetingMessageService::kSyncKeyName, "");
}

void IgnoreResult(int /*result*/) {}

}  // namespace

MeetingMessageService::MeetingMessageService(service::ServiceContext* context)
    : ServiceBase(context),
      cache_(new MeetingMessageCache()),
      executor_(new SerialExecutor<std::string>()) {
  if (TypedKeyValueStorage* storage = GetContext()->GetStorage())
    cache_->sync_key = ParseSyncKey(storage->GetValue(SyncKeyStorageKey()));
  registrations_.Add(this, NOTIFICATION_PUSH_CONVERSATION_MESSAGE,
                     content::NotificationService::AllSources());
}

MeetingMessageService::~MeetingMessageService() = default;

// static
uint64_t MeetingMessageService::ParseSyncKey(const std::string& text) {
  uint64_t key = 0;
  for (char c : text) {
    if (!isdigit(static_cast<unsigned char>(c)))
      break;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // A key past 64 bits is damage; starting over from the session list
    // is safe, a clamped key would never sync again.
    if (key > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      LOG(ERROR) << "MeetingMessageService: stored sync key too long, starting from 0";
      return 0;
    }
    key = key * 10 + digit;
  }
  return key;
}

int64_t MeetingMessageService::SyncPeriodConfig() {
  return GetContext()->GetGlobalConfigInt64(kSyncPeriodConfig);
}

void MeetingMessageService::StoreSyncKey(uint64_t key) {
  cache_->sync_key = key;
  TypedKeyValueStorage* storage = GetContext()->GetStorage();
  if (!storage)
    return;
  storage->SetValue(SyncKeyStorageKey(), std::to_string(key));
  storage->CommitPendingWrite();
}

void MeetingMessageService::Observe(int type,
                                    const content::NotificationSource& /*source*/,
                                    const content::NotificationDetails& details) {
  if (type != NOTIFICATION_PUSH_CONVERSATION_MESSAGE)
    return;
  const conv_proto::msgdata2* pushed = content::Details<const conv_proto::msgdata2>(details).ptr();
  if (!pushed) {
    LOG(ERROR) << "MeetingMessageService: pushed message without details";
    return;
  }
  if (pushed->seq() > cache_->sync_key)
    ScheduleSync(base::Bind(&IgnoreResult));
}

void MeetingMessageService::StartSyncTimer() {
  sync_timer_.reset(new base::OneShotTimer());
  const int32_t configured = static_cast<int32_t>(SyncPeriodConfig());
  const int32_t seconds = configured > kMinSyncPeriodSeconds ? configured : kMinSyncPeriodSeconds;
  sync_timer_->Start(FROM_HERE_WITH_EXPLICIT_FUNCTION("StartSyncTimer"), base::TimeDelta::FromSeconds(seconds),
                     base::Bind(&MeetingMessageService::OnSyncTimer, weak_factory_.GetWeakPtr()));
}

void MeetingMessageService::OnSyncTimer() {
  ScheduleSync(base::Bind(&MeetingMessageService::OnTimerSyncDone, weak_factory_.GetWeakPtr()));
}

void MeetingMessageService::OnTimerSyncDone(int /*result*/) {
  StartSyncTimer();
}

void MeetingMessageService::ScheduleSync(const Completion& done) {
  scoped_refptr<Barrier> barrier = executor_->MakeBarrier(kSerialKey);
  executor_->Push(kSerialKey, base::Bind(&MeetingMessageService::RunSyncTask, weak_factory_.GetWeakPtr(),
                                         barrier, done));
}

void MeetingMessageService::RunSyncTask(const scoped_refptr<Barrier>& barrier, const Completion& done) {
  const Completion completion =
      base::Bind(&MeetingMessageService::OnSyncTaskDone, weak_factory_.GetWeakPtr(), barrier, done);
  if (cache_->sync_key != 0)
    SyncMessages(completion);
  else
    FetchSessionList(completion);
}

void MeetingMessageService::OnSyncTaskDone(const scoped_refptr<Barrier>& /*barrier*/,
                                           const Completion& done,
                                           int result) {
  done.Run(result);
}

void MeetingMessageService::SyncMessages(const Completion& done) {
  LOG(WARNING) << "SyncMessages start! sync_key: " << cache_->sync_key << " internal:" << SyncPeriodConfig();
  const conv_proto::SyncAllDataReq2 request = lumora::conv::MakeMeetingSyncRequest(cache_->sync_key);
  scoped_refptr<Task> task = new Task(request, kCmdSyncMessage, kSyncTaskName);
  task->info()->response.reset(new conv_proto::SyncAllDataRsp2());
  task->SetCompletionCallback(
      base::Bind(&MeetingMessageService::OnSyncReply, weak_factory_.GetWeakPtr(), request, done));
  DoTask(task.get(), false);
}

void MeetingMessageService::OnSyncReply(const conv_proto::SyncAllDataReq2& request,
                                        const Completion& done,
                                        Task* task,
                                        int pec) {
  const conv_proto::SyncAllDataRsp2 empty;
  const google::protobuf::Message* parsed = task ? task->info()->response.get() : nullptr;
  const conv_proto::SyncAllDataRsp2& reply =
      parsed ? static_cast<const conv_proto::SyncAllDataRsp2&>(*parsed) : empty;

  uint64_t key = request.sync_key();
  std::vector<scoped_refptr<model::Message>> messages;
  if (pec == 0) {
    const uint64_t own_uin = GetContext()->GetUserInfo().uin();
    for (const conv_proto::msgdata2& record : reply.sync_data()) {
      messages.push_back(MessageFromSyncedRecord(record, own_uin));
      if (record.seq() > key)
        key = record.seq();
    }
  } else if (reply.sync_data_size() > 0) {
    // What parsed of a broken reply may end inside a record: taking it
    // would skip the rest for good.
    LOG(ERROR) << "SyncMessages: " << reply.sync_data_size()
               << " records of a failed reply dropped, sync_key stays " << key;
  }
  StoreSyncKey(key);

  std::ostringstream line;
  line << "SyncMessages finish! pec: " << pec << " message_size: " << messages.size() << " sync_key: " << key
       << " ";
  for (const auto& message : messages)
    line << *message << ", ";
  LOG(WARNING) << line.str();

  base::WeakPtr<MeetingMessageService> alive = weak_factory_.GetWeakPtr();
  for (const auto& message : messages) {
    const int type = ServiceNotificationTypeOf(*message);
    if (type == 0)
      continue;
    service::ServiceNotifier* notifier = GetContext()->GetServiceNotifier();
    if (!notifier)
      break;
    notifier->Notify(type, &message->GetPbMessage());
    if (!alive)
      return;  // a listener unloaded the profile
  }
  done.Run(pec != 0 ? 1 : 0);
}

void MeetingMessageService::FetchSessionList(const Completion& done) {
  LOG(WARNING) << "FetchSessionList start!";
  const conv_proto::GetSessionListReq2 request = lumora::conv::MakeMeetingSessionListRequest();
  scoped_refptr<Task> task = new Task(request, kCmdFetchSessionList, kSessionListTaskName);
  task->info()->response.reset(new conv_proto::GetSessionListRsp2());
  task->SetCompletionCallback(
      base::Bind(&MeetingMessageService::OnSessionListReply, weak_factory_.GetWeakPtr(), done));
  DoTask(task.get(), false);
}

void MeetingMessageService::OnSessionListReply(const Completion& done, Task* task, int pec) {
  const conv_proto::GetSessionListRsp2 empty;
  const google::protobuf::Message* parsed = task ? task->info()->response.get() : nullptr;
  const conv_proto::GetSessionListRsp2& reply =
      parsed ? static_cast<const conv_proto::GetSessionListRsp2&>(*parsed) : empty;
  if (pec == 0)
    StoreSyncKey(reply.sync_key());
  LOG(WARNING) << "FetchSessionList finish! pec: " << pec << " session_size: " << reply.list_size()
               << " sync_key: " << cache_->sync_key;
  done.Run(pec != 0 ? 1 : 0);
}

}  // namespace meeting
