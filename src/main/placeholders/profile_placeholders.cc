/*
 * Answers profile requests with no profile store or server behind them. GetProfileRegistry() hands
 * out one shared registry, or the one a test has set; it has no current profile, and its grand
 * profile reports 0 for status and gid. A login notes the calling thread, fails on the IO thread
 * five seconds later and posts the error back, so the callback runs on the caller's thread and not
 * inside the call.
 */
#include "main/profile_registry.h"

#include <atomic>

#include "base/bind.h"
#include "base/logging.h"
#include "base/time/time.h"
#include "common/lumora_thread.h"
#include "common/runtime/application.h"

namespace lumora {

namespace {

// How long the placeholder's grand login takes to fail.
constexpr base::TimeDelta kPlaceholderLoginFailureDelay = base::TimeDelta::FromSeconds(5);

// Not owned. Atomic, so that setting and reading it from different threads is no data race.
std::atomic<ProfileRegistry*> g_registry_for_testing{nullptr};

void RunGrandLoginCallback(const ShellGrandProfile::LoginCallback& callback, const AuthError& error) {
  callback.Run(error, 0);
}

// The grand session's side of the placeholder login, on client thread 7:
// there is no server to exchange the code pair with.
void FailGrandLogin(LumoraThread::ID reply_thread, const ShellGrandProfile::LoginCallback& callback) {
  AuthError error;
  error.type = -1;
  error.message = "no grand session in this build";
  LOG(WARNING) << "GrandSessionCore LoginBySoloAuthInfo Finish! LoginError: pec: " << error.type
               << " error code: " << error.code << " error message: " << error.message;
  LumoraThread::PostTask(reply_thread, FROM_HERE,
                         base::Bind(&RunGrandLoginCallback, callback, error));
}

class PlaceholderGrandProfile final : public ShellGrandProfile {
 public:
  int GetLoginStatus() const override { return 0; }
  uint64_t GetGid() const override { return 0; }
  std::vector<CPlx_Jvk::CorpBriefInfo> GetCorpList() const override { return {}; }

  void LoginBySoloAuthInfo(const std::string& /*vcode*/,
                           const std::string& /*code*/,
                           const LoginCallback& callback) override {
    // UI is the reply thread if the current one can't be identified.
    LumoraThread::ID caller = LumoraThread::UI;
    LumoraThread::GetCurrentThreadIdentifier(&caller);
    LumoraThread::PostDelayedTask(LumoraThread::IO, FROM_HERE,
                                  base::Bind(&FailGrandLogin, caller, callback),
                                  kPlaceholderLoginFailureDelay);
  }

  void Logout() override { LOG(WARNING) << "GrandProfile Logout!"; }
};

// Holds no profile: none can be loaded without the profile store.
class PlaceholderProfileRegistry final : public ProfileRegistry {
 public:
  ShellProfile* GetCurrentProfile() override { return nullptr; }
  ShellGrandProfile* GetGrandProfile() override { return &grand_profile_; }
  void ChangeCurrentProfileToVid(uint64_t vid) override {
    LOG(WARNING) << "ChangeCurrentProfileToVid " << vid << ": no profile store in this build";
  }

 private:
  PlaceholderGrandProfile grand_profile_;
};

}  // namespace

ProfileRegistry* GetProfileRegistry() {
  // A test's registry takes precedence, even while there is no profile manager.
  if (ProfileRegistry* registry = g_registry_for_testing.load())
    return registry;
  // Callers must expect null until the application has its profile manager.
  if (!Application::GetInstance()->GetProfileManager())
    return nullptr;
  // Never deleted, so the pointers handed out stay valid until the process ends.
  static PlaceholderProfileRegistry* registry = new PlaceholderProfileRegistry();
  return registry;
}

void SetProfileRegistryForTesting(ProfileRegistry* registry) {
  g_registry_for_testing.store(registry);
}

}  // namespace lumora
