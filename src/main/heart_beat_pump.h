// HeartBeatPump: keeps this program tied to the main client and to the
// main client's account.
//
// Each beat asks the main client "lumora_isActive" and allows 10 s for the
// answer. An answer naming the account logged in here, or no account (vid
// 0), is a login for the delegate and the next beat follows 5 s later. An
// answer naming another account logs the old one out, fetches a one-time
// login code ("lumora_getSoloAppVCode") and logs the new account in, first
// at the multi-corporation level, then the account itself; a finished
// login, failed or not, starts the next beat at once. After a failed login
// the next one waits for its back-off (1 s, doubling to 60 s, reset by a
// success); the beats go on meanwhile, at most 5 s apart. No answer, an
// unusable answer or a vanished main client is a disconnect for the
// delegate, which decides about quitting.
//
//   HeartBeatPump pump(app);        // app: HeartBeatPumpDelegate*
//   pump.Init();                    // opens the IPC link, posts the first beat
//
// Notification 17 (the profile's login ticket became invalid) forces a beat
// at once, also when the pump had stopped.
//
// One chain of beats. A forced beat while a beat awaits its answer joins
// it: that answer serves both. A beat that starts anyway while an earlier
// one is unanswered (the beat a late answer scheduled, after the time-out's
// beat) supersedes it, and the earlier answer, when it comes, is dropped.
// Otherwise both answers would schedule a next beat, and from then on every
// beat and every login code request would go out twice.
//
// Threading: client thread 0 only. Every task, timer and reply is bound to
// the pump's weak pointer and dropped once the pump is gone.

#ifndef MAIN_HEART_BEAT_PUMP_H_
#define MAIN_HEART_BEAT_PUMP_H_

#include <stdint.h>

#include <memory>

#include "base/memory/weak_ptr.h"
#include "base/time/time.h"
#include "common/notification/notification_observer.h"
#include "main/login_backoff.h"
#include "utils/ipc/ipc_package.h"

namespace base {
class OneShotTimer;
}
namespace CPlx_Jvk {
class UserInfo;
}
namespace lumora {
class LoginKeys;
}
class NotificationRegistrationList;
struct AuthError;

// The application's side of the heartbeat; all called on client thread 0.
class HeartBeatPumpDelegate {
 public:
  // An answer that names no account or the account logged in here, or a
  // successful login through the main client.
  virtual void OnLogin() = 0;
  // The main client's account differs from this program's; a login
  // through the main client follows.
  virtual void OnLogout() = 0;
  // No answer in time, an unusable answer or login code, or no main
  // client at the start of a beat.
  virtual void OnDisconnected() = 0;
  // Whether the main client's process is there; asked at every beat.
  virtual bool HasLumoraProcess() = 0;

 protected:
  virtual ~HeartBeatPumpDelegate() = default;
};

// The requests the pump makes of the main client. The program's channel
// goes through IPCCommands; tests script their own.
class HeartBeatChannel {
 public:
  virtual ~HeartBeatChannel() = default;

  // The channel over IPCCommands, which delivers replies on thread 0.
  static std::unique_ptr<HeartBeatChannel> CreateDefault();

  // Opens the link to the main client.
  virtual void Open() = 0;
  // "lumora_isActive" with an empty data object.
  virtual void SendHeartBeat(const IPCReplyCallback& callback) = 0;
  // "lumora_getSoloAppVCode".
  virtual void RequestLoginCode(const IPCReplyCallback& callback) = 0;
};

class HeartBeatPump final : public content::NotificationObserver,
                            public base::SupportsWeakPtr<HeartBeatPump> {
 public:
  static constexpr base::TimeDelta kReplyTimeout = base::TimeDelta::FromSeconds(10);
  static constexpr base::TimeDelta kNextBeatDelay = base::TimeDelta::FromSeconds(5);
  static constexpr base::TimeDelta kLoginRetryDelay = base::TimeDelta::FromMilliseconds(900);

  // Idle until Init(). |delegate| must outlive the pump.
  explicit HeartBeatPump(HeartBeatPumpDelegate* delegate);
  HeartBeatPump(HeartBeatPumpDelegate* delegate, std::unique_ptr<HeartBeatChannel> channel);
  ~HeartBeatPump() override;

  HeartBeatPump(const HeartBeatPump&) = delete;
  HeartBeatPump& operator=(const HeartBeatPump&) = delete;

  // Opens the link, posts the first beat and watches notification 17.
  void Init();
  // Posts a beat to thread 0 at once.
  void ForceRequest();

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  // One beat.
  void StartHeartBeatPump();
  // Acts on the account the main client reported.
  void SignalOverhaul(uint64_t vid);
  // Asks the main client for a login code.
  void doIPCLogin();
  // Makes |vid|'s profile the current one and logs it in.
  void LoginAccout(uint64_t vid);

  bool login_in_progress() const { return login_in_progress_; }
  const zuv::LoginBackoff& login_backoff() const { return login_backoff_; }

 private:
  void OnReplyTimeout();
  // |beat|: the serial of the beat the answer belongs to.
  void OnHeartBeatReply(uint64_t beat, std::shared_ptr<rapidjson::Document> reply);
  void RunSignalOverhaul(uint64_t beat, uint64_t vid);
  void OnLoginCode(std::shared_ptr<rapidjson::Document> reply);
  // The main client never answered the code request (it may have gone
  // while the request was on its way): a lost beat, as for the heartbeat.
  void OnLoginCodeTimeout();
  void OnGrandLogin(const AuthError& error, uint64_t vid);
  void LoginForSoloApp(uint64_t vid);
  void OnAccountLogin(const AuthError& error,
                      const lumora::LoginKeys& keys,
                      const CPlx_Jvk::UserInfo& user_info);
  void PostBeat(base::TimeDelta delay);

  std::unique_ptr<base::OneShotTimer> timer_;  // the reply time-out; null while logging in
  HeartBeatPumpDelegate* const delegate_;
  std::unique_ptr<NotificationRegistrationList> registrations_;
  bool login_in_progress_ = false;
  // Spaces the logins after failures: a refused or broken login must not
  // loop as fast as the main client answers.
  zuv::LoginBackoff login_backoff_;
  // The next beat while a login waits for its back-off; one at a time, so
  // that forced beats during the wait add no second chain of beats.
  std::unique_ptr<base::OneShotTimer> held_beat_;
  // A forced beat is posted and has not started: a second force (start-up
  // and notification 17 together) joins it instead of starting a second
  // chain of beats.
  bool forced_beat_posted_ = false;
  // The serial of the latest beat; answers of earlier beats are stale.
  uint64_t beat_serial_ = 0;
  // The latest beat's request is out and neither answered nor timed out.
  bool awaiting_answer_ = false;
  const std::unique_ptr<HeartBeatChannel> channel_;
};

#endif  // MAIN_HEART_BEAT_PUMP_H_
