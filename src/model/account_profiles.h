// The account profiles and the login road, as far as the shell calls them:
// the application's profile manager, its grand profile, the current
// account profile and that profile's login service.
//
//   zuv::AccountProfiles* profiles = zuv::GetAccountProfiles();
//   zuv::GrandLogin* grand = profiles ? profiles->GetGrandProfile() : nullptr;
//   if (grand && grand->GetLoginStatus() == 1) ...
//   grand->LoginBySoloAuthInfo(vcode, code, base::Bind(&Pump::OnGrandLogin, weak));
//
// The program's answers come from lumora::Application's profile manager
// (lumora::ProfileManager, GrandProfile, lumora::Profile and its service
// registry's LoginService); the classes here only narrow them to what the
// shell uses, so that the shell's tests can script the login road with
// SetAccountProfilesForTesting().
//
// Threading: client thread 0, like the profiles they stand for.

#ifndef MODEL_ACCOUNT_PROFILES_H_
#define MODEL_ACCOUNT_PROFILES_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "base/callback.h"
#include "login/proto/login_keys.pb.h"
#include "login/session/auth_error.h"
#include "profile/grand_login/grand_login.pb.h"
#include "protocol/protobuf_src/common.pb.h"

namespace zuv {

// The account login of one profile.
class AccountLoginService {
 public:
  using LoginCallback = base::Callback<
      void(const AuthError&, const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&)>;

  // Logs this program in as |vid|; the login runs on client thread 7 and
  // |callback| comes back on the caller's thread.
  virtual void LoginForSoloApp(uint64_t vid, const LoginCallback& callback) = 0;
  // Logs the account out; the shell passes false.
  virtual void Logout(bool quit_app) = 0;

 protected:
  virtual ~AccountLoginService() = default;
};

// One account profile.
class AccountProfile {
 public:
  virtual uint64_t GetVid() const = 0;
  // 1 when the account is logged in.
  virtual int GetLoginStatus() const = 0;
  virtual uint64_t GetCorpId() const = 0;
  // The login service of the profile's service registry, or null.
  virtual AccountLoginService* GetLoginService() = 0;

 protected:
  virtual ~AccountProfile() = default;
};

// The multi-corporation (grand) login.
class GrandLogin {
 public:
  using LoginCallback = base::Callback<void(const AuthError&, uint64_t vid)>;

  // 0 no account; 1 logged in with complete keys; 2 keys incomplete.
  virtual int GetLoginStatus() const = 0;
  virtual uint64_t GetGid() const = 0;
  // The corporations of the grand account; may be empty.
  virtual std::vector<CPlx_Jvk::CorpBriefInfo> GetCorpList() const = 0;
  // The grand login with the main client's one-time code pair; it runs on
  // client thread 7 and |callback| comes back on the caller's thread.
  virtual void LoginBySoloAuthInfo(const std::string& vcode,
                                   const std::string& code,
                                   const LoginCallback& callback) = 0;
  virtual void Logout() = 0;

 protected:
  virtual ~GrandLogin() = default;
};

// The profile manager's operations that the shell calls. Pointers it
// returns are valid until the next call.
class AccountProfiles {
 public:
  virtual AccountProfile* GetCurrentProfile() = 0;
  virtual GrandLogin* GetGrandProfile() = 0;
  // Makes the profile of |vid| the current one (none when it has none).
  virtual void ChangeCurrentProfileToVid(uint64_t vid) = 0;

 protected:
  virtual ~AccountProfiles() = default;
};

// The application's profiles: null until the application object has made
// its profile manager. Profiles installed for testing win.
AccountProfiles* GetAccountProfiles();
// Not owned; null gives the application's back.
void SetAccountProfilesForTesting(AccountProfiles* profiles);

}  // namespace zuv

#endif  // MODEL_ACCOUNT_PROFILES_H_
