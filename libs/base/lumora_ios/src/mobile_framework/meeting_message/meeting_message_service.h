// meeting::MeetingMessageService: fetches the meeting control messages,
// which reach the account as ordinary messages of its conversation stream.
// It keeps the stream's sync key; when the push service reports a pushed
// conversation message above that key (notification 3), it asks the
// conversation service for what is new and hands the meeting-relevant
// messages to the other services through the profile's
// service::ServiceNotifier (types 1001, 1002, 1003; details: the message's
// pb::Message, meeting_message/meeting_message_record.h).
//
//   // made by the profile's service registry on client thread 0:
//   std::unique_ptr<meeting::MeetingMessageService> messages(
//       new meeting::MeetingMessageService(context));
//   // the meeting service listens for the control messages:
//   context->GetServiceNotifier()->Register(1001, on_control_message);
//
// One sync is one request, and requests run strictly one after another:
// a trigger while one is in flight queues behind it.
//   key 0      "MeetingFetchSessionList" (CGI command 1006) only learns
//              the stream's current key; older messages are never fetched
//   key above  "MeetingSyncMessage" (1004) fetches the messages after the
//              key and raises the key to the highest seq among them
// The key is stored as decimal text under the service's own
// "kMeetingMessageSyncKey" in the profile's typed storage. A failed
// request leaves the key as it was and hands nothing on, even when part of
// its reply parsed, so the next push asks again for the same messages.
//
// StartSyncTimer() would sync every "independent_app_sync_internal"
// seconds (60 at least), counted from the end of each sync; nothing in the
// program arms it, so syncs follow pushes only.
//
// Threading: client thread 0 only: notification 3 arrives there, the CGI
// replies are posted back there, and the executor has no lock.

#ifndef MEETING_MESSAGE_MEETING_MESSAGE_SERVICE_H_
#define MEETING_MESSAGE_MEETING_MESSAGE_SERVICE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/weak_ptr.h"
#include "base/time/time.h"
#include "base/timer/timer.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "common/serial_exector.h"
#include "common/service/service_base.h"

namespace conv_proto {
class SyncAllDataReq2;
}  // namespace conv_proto

namespace protocol {
struct SimpleProtocolTask2CallbackTraitsAsync;
template <typename Traits>
class SimpleProtocolTask2;
}  // namespace protocol

namespace meeting {

// The service's memory of the stream.
class MeetingMessageCache {
 public:
  virtual ~MeetingMessageCache() = default;

  uint64_t sync_key = 0;
};

class MeetingMessageService final : public service::ServiceBase, public content::NotificationObserver {
 public:
  // 0 when the request succeeded, 1 when it failed.
  using Completion = base::Callback<void(int)>;

  static constexpr int32_t kCmdSyncMessage = 1004;
  static constexpr int32_t kCmdFetchSessionList = 1006;
  static constexpr char kSyncTaskName[] = "MeetingSyncMessage";
  static constexpr char kSessionListTaskName[] = "MeetingFetchSessionList";
  static constexpr char kSyncKeyName[] = "kMeetingMessageSyncKey";
  static constexpr char kSerialKey[] = "kSyncMessageSerialKey";
  static constexpr char kSyncPeriodConfig[] = "independent_app_sync_internal";
  static constexpr int kMinSyncPeriodSeconds = 60;

  // Reads the stored key; requests nothing and arms no timer.
  explicit MeetingMessageService(service::ServiceContext* context);
  // Queued syncs are dropped unrun; a reply still in flight is dropped.
  ~MeetingMessageService() override;

  MeetingMessageService(const MeetingMessageService&) = delete;
  MeetingMessageService& operator=(const MeetingMessageService&) = delete;

  // service::ServiceBase:
  void OnLoginSuccess(bool restored) override {}

  // content::NotificationObserver (type 3 only):
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  // Arms the one-shot sync timer anew.
  void StartSyncTimer();
  // Queues one sync; |done| gets its completion.
  void ScheduleSync(const Completion& done);
  // The two requests, sent at once (ScheduleSync is the queued way).
  void SyncMessages(const Completion& done);
  void FetchSessionList(const Completion& done);

  uint64_t sync_key() const { return cache_->sync_key; }
  // The leading decimal digits of |text|; 0 when it does not start with a
  // digit or the number does not fit in 64 bits.
  static uint64_t ParseSyncKey(const std::string& text);

  bool sync_timer_running_for_testing() const { return sync_timer_ && sync_timer_->IsRunning(); }
  base::TimeDelta sync_timer_delay_for_testing() const {
    return sync_timer_ ? sync_timer_->GetCurrentDelay() : base::TimeDelta();
  }

 private:
  using Task = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsAsync>;
  using Barrier = SerialExecutor<std::string>::SerialBarrier;

  int64_t SyncPeriodConfig();
  void StoreSyncKey(uint64_t key);

  void RunSyncTask(const scoped_refptr<Barrier>& barrier, const Completion& done);
  // Holds the barrier until the request's reply callback is gone.
  void OnSyncTaskDone(const scoped_refptr<Barrier>& barrier, const Completion& done, int result);
  void OnSyncReply(const conv_proto::SyncAllDataReq2& request,
                   const Completion& done,
                   Task* task,
                   int pec);
  void OnSessionListReply(const Completion& done, Task* task, int pec);
  void OnSyncTimer();
  void OnTimerSyncDone(int result);

  const std::unique_ptr<MeetingMessageCache> cache_;
  std::unique_ptr<base::OneShotTimer> sync_timer_;
  std::unique_ptr<SerialExecutor<std::string>> executor_;
  NotificationRegistrationList registrations_;
  base::WeakPtrFactory<MeetingMessageService> weak_factory_{this};
};

}  // namespace meeting

#endif  // MEETING_MESSAGE_MEETING_MESSAGE_SERVICE_H_
