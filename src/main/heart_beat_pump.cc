#include "main/heart_beat_pump.h"

#include <algorithm>

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/timer/timer.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "model/account_profiles.h"
#include "model/current_login.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/meeting_utils/json_utils.h"

constexpr base::TimeDelta HeartBeatPump::kReplyTimeout;
constexpr base::TimeDelta HeartBeatPump::kNextBeatDelay;
constexpr base::TimeDelta HeartBeatPump::kLoginRetryDelay;

namespace {

class IPCHeartBeatChannel final : public HeartBeatChannel {
 public:
  void Open() override { IPCCommands::GetInstance(); }

  void SendHeartBeat(const IPCReplyCallback& callback) override {
    IPCCommands::GetInstance()->GetHeartBeat(IPCLoop::GetInstance()->CreateNewRequestJSONData(),
                                             callback);
  }

  void RequestLoginCode(const IPCReplyCallback& callback) override {
    IPCCommands::GetInstance()->LoginByIPC(callback);
  }
};

// The reply's object "data" and, within it, its object "data".
const rapidjson::Value* InnerData(const rapidjson::Document* reply, bool* has_outer) {
  const rapidjson::Value* outer = nullptr;
  *has_outer = reply && GetJsonObjectFromJsonObject(*reply, "data", &outer);
  const rapidjson::Value* inner = nullptr;
  if (*has_outer && GetJsonObjectFromJsonObject(*outer, "data", &inner))
    return inner;
  return nullptr;
}

// The IPC loop's own answer to a request it could not send.
bool IsUnsentAnswer(const rapidjson::Document* reply) {
  return reply && IPCPackage::IsSendFailure(*reply);
}

// A vid text is usable when it is non-empty, only the digits 0 to 9 and
// fits 64 bits.
bool ParseVid(const std::string& text, uint64_t* vid) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return base::StringToUint64(text, vid);
}

zuv::AccountLoginService* CurrentLoginService() {
  zuv::AccountProfiles* registry = zuv::GetAccountProfiles();
  zuv::AccountProfile* profile = registry ? registry->GetCurrentProfile() : nullptr;
  return profile ? profile->GetLoginService() : nullptr;
}

}  // namespace

// static
std::unique_ptr<HeartBeatChannel> HeartBeatChannel::CreateDefault() {
  return std::make_unique<IPCHeartBeatChannel>();
}

HeartBeatPump::HeartBeatPump(HeartBeatPumpDelegate* delegate)
    : HeartBeatPump(delegate, HeartBeatChannel::CreateDefault()) {}

HeartBeatPump::HeartBeatPump(HeartBeatPumpDelegate* delegate,
                             std::unique_ptr<HeartBeatChannel> channel)
    : delegate_(delegate), channel_(std::move(channel)) {}

HeartBeatPump::~HeartBeatPump() = default;

void HeartBeatPump::Init() {
  channel_->Open();
  ForceRequest();
  registrations_ = std::make_unique<NotificationRegistrationList>();
  registrations_->Add(this, NOTIFICATION_PROFILE_IO_DATA_TGTINVALID,
                      content::NotificationService::AllSources());
}

void HeartBeatPump::ForceRequest() {
  // A beat on its way or one awaiting its answer serves as the forced one.
  if (forced_beat_posted_ || awaiting_answer_)
    return;
  forced_beat_posted_ = true;
  PostBeat(base::TimeDelta());
}

void HeartBeatPump::PostBeat(base::TimeDelta delay) {
  LumoraThread::PostDelayedTask(LumoraThread::UI, FROM_HERE,
                                base::Bind(&HeartBeatPump::StartHeartBeatPump, AsWeakPtr()),
                                delay);
}

void HeartBeatPump::Observe(int type,
                            const content::NotificationSource& /*source*/,
                            const content::NotificationDetails& /*details*/) {
  if (type != NOTIFICATION_PROFILE_IO_DATA_TGTINVALID)
    return;
  LOG(WARNING) << "[logic] Observe NOTIFICATION_PROFILE_IO_DATA_TGTINVALID";
  ForceRequest();
}

void HeartBeatPump::StartHeartBeatPump() {
  forced_beat_posted_ = false;
  // This beat supersedes any still awaiting its answer, also when it stops
  // the pump below.
  const uint64_t beat = ++beat_serial_;
  awaiting_answer_ = false;
  if (timer_)
    timer_->Stop();
  if (delegate_ && !delegate_->HasLumoraProcess()) {
    delegate_->OnDisconnected();
    return;
  }
  timer_ = std::make_unique<base::OneShotTimer>();
  timer_->Start(FROM_HERE, kReplyTimeout,
                base::Bind(&HeartBeatPump::OnReplyTimeout, AsWeakPtr()));
  LOG(WARNING) << "[IPC] ZuvApplication::HeartBeatPump()";
  awaiting_answer_ = true;
  channel_->SendHeartBeat(base::Bind(&HeartBeatPump::OnHeartBeatReply, AsWeakPtr(), beat));
}

void HeartBeatPump::OnReplyTimeout() {
  awaiting_answer_ = false;
  LOG(WARNING) << "[IPC] ZuvApplication::HeartBeatPump(),timeout, OnDisconnected";
  if (delegate_)
    delegate_->OnDisconnected();
  ForceRequest();
}

void HeartBeatPump::OnHeartBeatReply(uint64_t beat, std::shared_ptr<rapidjson::Document> reply) {
  LOG(WARNING) << "[IPC] ZuvApplication::HeartBeatPump() callback";
  if (beat != beat_serial_) {
    // A later beat is out; its answer carries the chain on.
    LOG(WARNING) << "[IPC] ZuvApplication::HeartBeatPump(), answer of a superseded beat dropped";
    return;
  }
  if (IsUnsentAnswer(reply.get())) {
    // The beat never left: as a lost beat, now rather than in 10 s.
    LOG(WARNING) << "[IPC] ZuvApplication::HeartBeatPump(), beat not sent";
    if (timer_)
      timer_->Stop();
    OnReplyTimeout();
    return;
  }
  awaiting_answer_ = false;
  bool has_outer = false;
  const rapidjson::Value* data = InnerData(reply.get(), &has_outer);
  if (!has_outer) {
    LOG(WARNING) << "[IPC] ZuvApplication::HeartBeatPump(),resp is valid, OnDisconnected";
    if (delegate_)
      delegate_->OnDisconnected();
    return;
  }
  if (!data) {
    LOG(WARNING) << "[IPC] ZuvApplication::HeartBeatPump(),param_json is valid, OnDisconnected";
    if (delegate_)
      delegate_->OnDisconnected();
    return;
  }
  std::string vid_text;
  GetStringFromJsonObject(*data, "vid", vid_text);
  uint64_t vid = 0;
  // An unusable vid is ignored: the armed time-out decides.
  if (!ParseVid(vid_text, &vid))
    return;
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&HeartBeatPump::RunSignalOverhaul, AsWeakPtr(), beat, vid));
}

void HeartBeatPump::RunSignalOverhaul(uint64_t beat, uint64_t vid) {
  // A beat that started since the answer came carries the chain on.
  if (beat != beat_serial_) {
    LOG(WARNING) << "[IPC] ZuvApplication::HeartBeatPump(), answer of a superseded beat dropped";
    return;
  }
  LOG(WARNING) << "[IPC] ZuvApplication::HeartBeatPump(),SignalOverhaul:" << vid;
  SignalOverhaul(vid);
}

void HeartBeatPump::SignalOverhaul(uint64_t vid) {
  const uint64_t current = login::GetCurrentLoginVid();
  LOG(WARNING) << "[IPC] ZuvApplication::SignalOverhaul:" << current;
  if (vid != 0 && vid != current) {
    const base::TimeDelta wait = login_backoff_.Remaining(base::TimeTicks::Now());
    if (!wait.is_zero()) {
      // A failed login waits for its back-off; the beats keep watching
      // the main client meanwhile.
      LOG(WARNING) << "[Login] login retry in " << wait.InMilliseconds() << " ms";
      if (!held_beat_)
        held_beat_ = std::make_unique<base::OneShotTimer>();
      held_beat_->Start(FROM_HERE, std::min(wait, kNextBeatDelay),
                        base::Bind(&HeartBeatPump::StartHeartBeatPump, AsWeakPtr()));
      return;
    }
    // No time-out runs while the login does.
    timer_.reset();
    if (current != 0)
      login::LogoutCurrentVid();
    if (delegate_)
      delegate_->OnLogout();
    doIPCLogin();
    return;
  }
  if (delegate_)
    delegate_->OnLogin();
  PostBeat(kNextBeatDelay);
}

void HeartBeatPump::doIPCLogin() {
  LOG(WARNING) << "[IPC] ZuvMainWindow::doIPCLogin()";
  // A request lost on its way is never answered; without a time-out the
  // beats would stop for good.
  timer_ = std::make_unique<base::OneShotTimer>();
  timer_->Start(FROM_HERE, kReplyTimeout,
                base::Bind(&HeartBeatPump::OnLoginCodeTimeout, AsWeakPtr()));
  channel_->RequestLoginCode(base::Bind(&HeartBeatPump::OnLoginCode, AsWeakPtr()));
}

void HeartBeatPump::OnLoginCodeTimeout() {
  LOG(WARNING) << "[IPC] ZuvMainWindow::doIPCLogin() timeout, OnDisconnected";
  if (delegate_)
    delegate_->OnDisconnected();
  ForceRequest();
}

void HeartBeatPump::OnLoginCode(std::shared_ptr<rapidjson::Document> reply) {
  LOG(WARNING) << "[IPC] ZuvMainWindow::doIPCLogin() callback";
  // No time-out runs while the login does.
  timer_.reset();
  if (IsUnsentAnswer(reply.get())) {
    LOG(WARNING) << "[IPC] ZuvMainWindow::doIPCLogin() request not sent";
    OnLoginCodeTimeout();
    return;
  }
  bool has_outer = false;
  const rapidjson::Value* data = InnerData(reply.get(), &has_outer);
  std::string vcode;
  std::string code;
  if (!data || !GetStringFromJsonObject(*data, "vcode", vcode) || vcode.empty() ||
      !GetStringFromJsonObject(*data, "code", code) || code.empty()) {
    if (delegate_)
      delegate_->OnDisconnected();
    return;
  }
  LOG(WARNING) << "[Login] ZuvMainWindow::doIPCLogin() callback LoginBySoloAuthInfo:"
               << (login_in_progress_ ? 1 : 0);
  if (login_in_progress_) {
    PostBeat(kLoginRetryDelay);
    return;
  }
  zuv::AccountProfiles* registry = zuv::GetAccountProfiles();
  zuv::GrandLogin* grand = registry ? registry->GetGrandProfile() : nullptr;
  if (!grand) {
    // Nothing can log in: stop as when the account has no login service.
    LOG(ERROR) << "[Login] ZuvMainWindow::doIPCLogin() no grand profile";
    return;
  }
  login_in_progress_ = true;
  grand->LoginBySoloAuthInfo(vcode, code, base::Bind(&HeartBeatPump::OnGrandLogin, AsWeakPtr()));
}

void HeartBeatPump::OnGrandLogin(const AuthError& error, uint64_t vid) {
  LOG(WARNING) << "[Login] LoginBySoloAuthInfo callback:" << vid;
  if (error.type != 0) {
    login_in_progress_ = false;
    LOG(WARNING) << "[Login] LoginBySoloAuthInfo failed lec=" << error.type;
    login_backoff_.OnFailure(base::TimeTicks::Now());
    ForceRequest();
    return;
  }
  LoginAccout(vid);
}

void HeartBeatPump::LoginAccout(uint64_t vid) {
  LOG(WARNING) << "[Login] ZuvMainWindow::LoginAccout():" << vid;
  zuv::AccountProfiles* registry = zuv::GetAccountProfiles();
  if (vid == 0 && registry) {
    zuv::GrandLogin* grand = registry->GetGrandProfile();
    const std::vector<CPlx_Jvk::CorpBriefInfo> corps =
        grand ? grand->GetCorpList() : std::vector<CPlx_Jvk::CorpBriefInfo>();
    if (!corps.empty())
      vid = corps.back().vid();
  }
  zuv::AccountProfile* current = registry ? registry->GetCurrentProfile() : nullptr;
  zuv::AccountLoginService* login_service = current ? current->GetLoginService() : nullptr;
  if (login_service && current->GetLoginStatus() == 1)
    login_service->Logout(false);
  if (registry)
    registry->ChangeCurrentProfileToVid(vid);
  if (!registry || !registry->GetCurrentProfile())
    LOG(ERROR) << "[Login] Can NOT find profile!!!!";
  LOG(WARNING) << "[Login] ZuvMainWindow::LoginAccout() LoginForSoloApp";
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&HeartBeatPump::LoginForSoloApp, AsWeakPtr(), vid));
}

void HeartBeatPump::LoginForSoloApp(uint64_t vid) {
  zuv::AccountLoginService* login_service = CurrentLoginService();
  if (!login_service) {
    login_in_progress_ = false;
    LOG(WARNING) << "[Login] ZuvMainWindow::LoginAccout() LoginForSoloApp login is nil";
    return;
  }
  login_service->LoginForSoloApp(vid, base::Bind(&HeartBeatPump::OnAccountLogin, AsWeakPtr()));
}

void HeartBeatPump::OnAccountLogin(const AuthError& error,
                                   const lumora::LoginKeys& /*keys*/,
                                   const CPlx_Jvk::UserInfo& /*user_info*/) {
  login_in_progress_ = false;
  if (error.type == 0) {
    LOG(WARNING) << "[Login] LoginForSoloApp callback";
    login_backoff_.OnSuccess();
    if (delegate_)
      delegate_->OnLogin();
  } else {
    LOG(WARNING) << "[Login] LoginForSoloApp failed lec=" << error.type;
    login_backoff_.OnFailure(base::TimeTicks::Now());
  }
  ForceRequest();
}
