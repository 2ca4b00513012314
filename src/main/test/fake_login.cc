#include "main/test/fake_login.h"

#include "base/bind.h"
#include "base/logging.h"
#include "common/lumora_thread.h"

namespace shell_test {

namespace {

LumoraThread::ID CallerThread() {
  LumoraThread::ID caller = LumoraThread::UI;
  LumoraThread::GetCurrentThreadIdentifier(&caller);
  return caller;
}

void RunAccountLoginCallback(const zuv::AccountLoginService::LoginCallback& callback,
                             const AuthError& error) {
  callback.Run(error, lumora::LoginKeys(), CPlx_Jvk::UserInfo());
}

// On thread 7: the account login's outcome, handed back to |reply_thread|.
void FinishAccountLogin(FakeProfile* profile,
                        int32_t error_type,
                        LumoraThread::ID reply_thread,
                        const zuv::AccountLoginService::LoginCallback& callback) {
  AuthError error;
  error.type = error_type;
  if (error_type == 0)
    profile->set_login_status(1);
  LumoraThread::PostTask(reply_thread, FROM_HERE,
                         base::Bind(&RunAccountLoginCallback, callback, error));
}

void FinishLogout(FakeProfile* profile) {
  profile->set_login_status(0);
}

void RunGrandLoginCallback(const zuv::GrandLogin::LoginCallback& callback,
                           const AuthError& error,
                           uint64_t vid) {
  callback.Run(error, vid);
}

// On thread 7: the code-pair exchange's outcome.
void FinishGrandLogin(FakeProfileRegistry* registry,
                      int32_t error_type,
                      uint64_t vid,
                      LumoraThread::ID reply_thread,
                      const zuv::GrandLogin::LoginCallback& callback) {
  AuthError error;
  error.type = error_type;
  LOG(WARNING) << "GrandSessionCore LoginBySoloAuthInfo Finish! LoginError: pec: " << error.type;
  if (error_type == 0) {
    registry->grand().set_login_status(1);
    registry->grand().set_gid(vid + 1);
  }
  LumoraThread::PostTask(reply_thread, FROM_HERE,
                         base::Bind(&RunGrandLoginCallback, callback, error, vid));
}

}  // namespace

void FakeLoginService::LoginForSoloApp(uint64_t vid, const LoginCallback& callback) {
  logins_.push_back(vid);
  LumoraThread::PostDelayedTask(
      LumoraThread::IO, FROM_HERE,
      base::Bind(&FinishAccountLogin, profile_, error_type_, CallerThread(), callback), latency_);
}

void FakeLoginService::Logout(bool notify) {
  LOG(WARNING) << "LoginServices Logout Start!";
  logouts_.push_back(notify);
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE, base::Bind(&FinishLogout, profile_));
}

void FakeGrandSessionCore::LoginBySoloAuthInfo(const std::string& vcode,
                                               const std::string& code,
                                               const zuv::GrandLogin::LoginCallback& callback,
                                               FakeProfileRegistry* registry) {
  calls_.push_back(Call{vcode, code});
  LumoraThread::PostDelayedTask(
      LumoraThread::IO, FROM_HERE,
      base::Bind(&FinishGrandLogin, registry, error_type_, vid_, CallerThread(), callback),
      latency_);
}

void FakeGrandProfile::LoginBySoloAuthInfo(const std::string& vcode,
                                           const std::string& code,
                                           const LoginCallback& callback) {
  core_.LoginBySoloAuthInfo(vcode, code, callback, registry_);
}

void FakeGrandProfile::Logout() {
  LOG(WARNING) << "GrandProfile Logout!";
  ++logout_count_;
  login_status_ = 0;
}

void FakeGrandProfile::AddCorp(uint64_t vid, uint64_t corp_id) {
  CPlx_Jvk::CorpBriefInfo corp;
  corp.set_vid(vid);
  corp.set_corpid(corp_id);
  corp_list_.push_back(corp);
}

FakeProfileRegistry::FakeProfileRegistry() : grand_(this) {}

FakeProfileRegistry::~FakeProfileRegistry() = default;

void FakeProfileRegistry::ChangeCurrentProfileToVid(uint64_t vid) {
  profile_changes_.push_back(vid);
  if (vid == 0 || (!can_load_profiles_ && !profiles_.count(vid))) {
    current_ = nullptr;
    return;
  }
  current_ = ProfileOf(vid);
}

void FakeProfileRegistry::LogIn(uint64_t vid) {
  grand_.set_login_status(1);
  grand_.set_gid(vid + 1);
  current_ = ProfileOf(vid);
  current_->set_login_status(1);
}

FakeProfile* FakeProfileRegistry::ProfileOf(uint64_t vid) {
  std::unique_ptr<FakeProfile>& profile = profiles_[vid];
  if (!profile)
    profile = std::make_unique<FakeProfile>(vid);
  return profile.get();
}

}  // namespace shell_test
