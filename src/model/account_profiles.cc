/*
 * Adapts the application's profile manager, profiles and login services to the narrow interfaces
 * the shell calls. A caller starts at GetAccountProfiles(), which returns the registry installed
 * for testing if there is one, and otherwise a long-lived wrapper around the manager. That wrapper
 * holds one adapter for the current profile and one for the grand profile, and the former holds
 * one for its login service. A getter points its adapter at the object just fetched and returns
 * the adapter's address. The wrapped objects are not owned here.
 */
#include "model/account_profiles.h"

#include <atomic>

#include "common/runtime/application.h"
#include "common/service/service_manager.h"
#include "login/login_service.h"
#include "profile/grand_login/grand_profile.h"
#include "profile/profile.h"
#include "profile/profile_manager.h"

namespace zuv {

namespace {

// A pointer set here wins over the application's profiles and must stay valid until it is replaced
// or set back to null.
std::atomic<AccountProfiles*> g_profiles_for_testing{nullptr};

class ApplicationLoginService final : public AccountLoginService {
 public:
  // Must run with a non-null service before the adapter is handed out, since the calls below use
  // the pointer unchecked.
  void Reset(LoginService* service) { service_ = service; }

  void LoginForSoloApp(uint64_t vid, const LoginCallback& callback) override {
    service_->LoginForSoloApp(vid, callback);
  }
  void Logout(bool quit_app) override { service_->Logout(quit_app); }

 private:
  LoginService* service_ = nullptr;
};

class ApplicationProfile final : public AccountProfile {
 public:
  void Reset(lumora::Profile* profile) { profile_ = profile; }

  uint64_t GetVid() const override { return profile_->GetVid(); }
  int GetLoginStatus() const override { return profile_->GetState(); }
  uint64_t GetCorpId() const override { return profile_->GetCorpBriefInfo().corpid(); }
  AccountLoginService* GetLoginService() override {
    lumora::ServiceManager* services = profile_->GetServiceManager();
    // A profile without a service manager answers like one without a login service: the caller
    // gets null.
    LoginService* service = services ? services->GetLoginService() : nullptr;
    if (!service)
      return nullptr;
    login_service_.Reset(service);
    return &login_service_;
  }

 private:
  lumora::Profile* profile_ = nullptr;
  ApplicationLoginService login_service_;
};

class ApplicationGrandLogin final : public GrandLogin {
 public:
  void Reset(GrandProfile* grand) { grand_ = grand; }

  int GetLoginStatus() const override { return grand_->GetLoginStatus(); }
  uint64_t GetGid() const override { return grand_->gid(); }
  std::vector<CPlx_Jvk::CorpBriefInfo> GetCorpList() const override {
    return grand_->GetCorpList();
  }
  void LoginBySoloAuthInfo(const std::string& vcode,
                           const std::string& code,
                           const LoginCallback& callback) override {
    grand_->LoginBySoloAuthInfo(vcode, code, callback);
  }
  void Logout() override { grand_->Logout(); }

 private:
  GrandProfile* grand_ = nullptr;
};

// The application's profile manager, narrowed.
class ApplicationProfiles final : public AccountProfiles {
 public:
  explicit ApplicationProfiles(lumora::ProfileManager* manager) : manager_(manager) {}

  lumora::ProfileManager* manager() const { return manager_; }

  AccountProfile* GetCurrentProfile() override {
    lumora::Profile* profile = manager_->GetCurrentProfile();
    if (!profile)
      return nullptr;
    // The same adapter is returned each time, so a pointer kept from an earlier call follows the
    // newest fetch: taken for account 5 and fetched again after a switch to account 6, the old
    // pointer answers 6 too.
    current_.Reset(profile);
    return &current_;
  }

  GrandLogin* GetGrandProfile() override {
    GrandProfile* grand = manager_->GetGrandProfile();
    if (!grand)
      return nullptr;
    grand_.Reset(grand);
    return &grand_;
  }

  void ChangeCurrentProfileToVid(uint64_t vid) override {
    manager_->ChangeCurrentProfileByVid(vid);
  }

 private:
  lumora::ProfileManager* const manager_;
  ApplicationProfile current_;
  ApplicationGrandLogin grand_;
};

}  // namespace

AccountProfiles* GetAccountProfiles() {
  if (AccountProfiles* profiles = g_profiles_for_testing.load())
    return profiles;
  lumora::ProfileManager* manager = lumora::Application::GetInstance()->GetProfileManager();
  if (!manager)
    return nullptr;
  // Thread 0 only; the manager lives until the application's Uninit, after
  // which it is null again.
  static ApplicationProfiles* profiles = nullptr;
  // A changed manager gets a fresh wrapper, and deleting the old one ends the adapter pointers
  // taken from it.
  if (!profiles || profiles->manager() != manager) {
    delete profiles;
    profiles = new ApplicationProfiles(manager);
  }
  return profiles;
}

void SetAccountProfilesForTesting(AccountProfiles* profiles) {
  g_profiles_for_testing.store(profiles);
}

}  // namespace zuv
