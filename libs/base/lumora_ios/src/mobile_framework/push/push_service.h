// push::PushService: the account's service that owns the GAP long
// connection, binds the account to the hub token the server hands out, and
// turns pushed records into notifications on its own thread.
//
//   // made by the profile's service registry on client thread 0:
//   std::unique_ptr<push::PushService> push(new push::PushService(context));
//   // a pushed conversation message arrives as notification 3, a logout of
//   // the desktop as 7, a meeting change as 121 (details: the message).
//
// A record is deciphered with the account's login keys (hkey, sk2); keys
// that are missing or fail are asked of the login session, forced renewals
// at most once a minute. A failed bind is retried after 1, 2, 4, ... s, at
// most 900 s apart. The hub token, its time and the login keys (sealed,
// push/login_keys_sealer.h) persist in the profile's typed storage.
//
// Threading: made, called and destroyed on one thread (client thread 0);
// the hub and the push back end run on client thread 7 and answer by
// posting back, through weak pointers.

#ifndef PUSH_PUSH_SERVICE_H_
#define PUSH_PUSH_SERVICE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/single_thread_task_runner.h"
#include "base/time/time.h"
#include "base/timer/timer.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "common/service/service_base.h"
#include "common/throttling_util/throttling_util.h"
#include "login/proto/login_keys.pb.h"

class GapHubLogicTCP;

namespace CPlx_Jvk {
class UserInfo;
}  // namespace CPlx_Jvk

namespace push {

class LoginKeysSealer;

namespace protocol {
class PushProtocol;
}  // namespace protocol

// Details of notification 1.
struct OnlineStatusDetails {
  uint64_t vid = 0;
  int32_t stat = 0;
};

// Details of notification 69.
struct TypingDetails {
  int32_t type = 0;
  bool flag = false;
  uint64_t first = 0;
  uint64_t second = 0;
  uint64_t third = 0;
  uint64_t fourth = 0;
};

struct PushedRecord {
  uint64_t vid = 0;
  std::string payload;  // enciphered
  std::string channel;  // "gap" or "vaskel"
};

class PushService final : public service::ServiceBase, public content::NotificationObserver {
 public:
  using ConnectedCallback = base::Callback<void(bool)>;

  static constexpr int kOnlineStatusNotification = 1;
  static constexpr int kMobileChatNotification = 2;
  static constexpr int kTypingNotification = 69;
  // Oldest records go first beyond these.
  static constexpr size_t kMaxPendingRecords = 1000;
  static constexpr size_t kMaxPendingBytes = 16 * 1024 * 1024;
  static constexpr int64_t kMaxRebindDelaySeconds = 900;
  static constexpr int64_t kKeyThrottleSeconds = 60;

  explicit PushService(service::ServiceContext* context);
  ~PushService() override;

  // service::ServiceBase:
  void OnAppStateChanged(int state) override;
  void OnLoginSuccess(bool restored) override;
  void OnSessionInvalid() override;

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  void Start();
  // |callback| runs on client thread 0.
  void IsConnected(const ConnectedCallback& callback);
  void ReportTypingState(int32_t type, bool state, uint64_t first, uint64_t second, uint64_t third,
                         uint64_t fourth);
  void ReportTypingRoom(bool state, uint64_t first, uint64_t second, uint64_t third, uint64_t fourth);
  // Records handed in by the platform's push receiver.
  void VaskelReceivedPackage(uint64_t vid, const std::string& payload);
  void ReportSepcialPush(uint32_t channel);

  // For tests and diagnostics.
  GapHubLogicTCP* hub() const { return hub_.get(); }
  size_t pending_count() const { return pending_.size(); }
  uint64_t hub_token() const { return hub_token_; }
  base::TimeDelta rebind_delay() const { return rebind_delay_; }
  bool rebind_pending() const { return rebind_timer_.IsRunning(); }
  const lumora::LoginKeys& login_keys() const { return login_keys_; }

 private:
  void Stop();
  void ReceivedPackage(const std::string& channel, uint64_t vid, const std::string& payload);
  void InterpretMessages();
  // False when the record waits for keys.
  bool InterpretFirst();
  void Dispatch(uint32_t cmd, const std::string& body);
  void HandlePushStatus(const std::string& body);
  void HandleJustNotify(const std::string& body);
  void HandlePushNotifyMob(const std::string& body);
  void ReceiveConversationMessageLegacy(const std::string& body);

  void OnNewToken(uint64_t token, uint32_t timestamp);
  void OnTyping(int type, bool flag, uint64_t first, uint64_t second, uint64_t third, uint64_t fourth);
  void BindUser();
  void OnBindUser(bool success, const std::string& msgkey, int32_t error_code, const std::string& error_message);
  void RescheduleTimer();

  void RefreshLoginKeys(bool expired);
  void RequestLoginKeys(bool expired);
  void OnLoginKeysFetched(const lumora::LoginKeys& keys);
  static bool KeysUsable(const lumora::LoginKeys& keys);

  void LoadStoredValues();
  void StoreToken();
  void StoreLoginKeys();

  std::unique_ptr<protocol::PushProtocol> protocol_;
  scoped_refptr<GapHubLogicTCP> hub_;
  lumora::LoginKeys login_keys_;
  std::deque<PushedRecord> pending_;
  size_t pending_bytes_ = 0;
  uint64_t hub_token_ = 0;
  int32_t hub_token_timestamp_ = 0;
  uint64_t received_count_ = 0;
  base::Time count_log_time_;
  bool key_refresh_pending_ = false;
  base::TimeDelta rebind_delay_;
  base::OneShotTimer rebind_timer_;
  NotificationRegistrationList registrar_;
  ThrottlingUtil<int> key_throttle_;
  bool need_bind_ = true;
  std::unique_ptr<LoginKeysSealer> sealer_;
  scoped_refptr<base::SingleThreadTaskRunner> own_runner_;
  base::WeakPtrFactory<PushService> weak_factory_{this};
};

}  // namespace push

#endif  // PUSH_PUSH_SERVICE_H_
