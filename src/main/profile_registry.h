// The account profiles and the login road, as far as the shell calls them.
// The profile and grand profile seams carry a "Shell" prefix: the
// framework's own lumora::Profile and GrandProfile are linked into the same
// program, and two classes of one name would share their destructors.
//
//   lumora::ProfileRegistry* registry = lumora::GetProfileRegistry();
//   ShellGrandProfile* grand = registry ? registry->GetGrandProfile() : nullptr;
//   if (grand && grand->GetLoginStatus() == 1) ...
//   grand->LoginBySoloAuthInfo(vcode, code, base::Bind(&Pump::OnGrandLogin, weak));
//
// Two seams stand in for what the application object will hand out:
// lumora::ProfileRegistry is the part of the profile manager the shell uses
// (the application's profile manager has none of it yet), and
// SoloAppLoginService is the part of the login service the shell uses,
// which the profile gives straight away instead of through its service
// registry. Tests install fakes with SetProfileRegistryForTesting().
//
// Until profiles and settings and login and sessions land, the build links
// a placeholder implementation (main/placeholders, see README.md) with no
// server road: the grand profile holds no account, and a login with the
// main client's code pair fails after 5 s, the time a request would take to
// find no server, so that the heartbeat keeps its pace while it retries.
//
// Threading: client thread 0, like the profiles they stand for.

#ifndef MAIN_PROFILE_REGISTRY_H_
#define MAIN_PROFILE_REGISTRY_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "base/callback.h"
#include "login/proto/login_keys.pb.h"
#include "profile/grand_login/grand_login.pb.h"
#include "protocol/protobuf_src/common.pb.h"

// The result of every login: type 0 is success.
struct AuthError {
  int32_t type = 0;
  int32_t code = 0;
  std::string message;
  int32_t stage = 0;
};

// The login service's operations that the shell calls.
class SoloAppLoginService {
 public:
  using LoginCallback = base::Callback<
      void(const AuthError&, const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&)>;

  // Logs this program in as |vid|; the login runs on client thread 7 and
  // |callback| comes back on the caller's thread.
  virtual void LoginForSoloApp(uint64_t vid, const LoginCallback& callback) = 0;
  // Logs the account out; the shell passes false.
  virtual void Logout(bool notify) = 0;

 protected:
  virtual ~SoloAppLoginService() = default;
};

namespace lumora {

// The corporation information of a profile, as far as the shell reads it.
struct ProfileCorpInfo {
  uint64_t corp_id = 0;
};

// One account profile.
class ShellProfile {
 public:
  virtual uint64_t GetVid() const = 0;
  // 1 when the account is logged in.
  virtual int GetLoginStatus() const = 0;
  virtual const ProfileCorpInfo& GetCorpInfo() const = 0;
  // The login service of the profile's service registry, or null.
  virtual SoloAppLoginService* GetLoginService() = 0;

 protected:
  virtual ~ShellProfile() = default;
};

}  // namespace lumora

// The multi-corporation profile.
class ShellGrandProfile {
 public:
  using LoginCallback = base::Callback<void(const AuthError&, uint64_t vid)>;

  // 0 no account; 1 logged in with complete keys; 2 keys incomplete.
  virtual int GetLoginStatus() const = 0;
  virtual uint64_t GetGid() const = 0;
  // The corporation records of the loaded and stored profiles; may be empty.
  virtual std::vector<CPlx_Jvk::CorpBriefInfo> GetCorpList() const = 0;
  // The grand login with the main client's one-time code pair; it runs on
  // client thread 7 and |callback| comes back on the caller's thread.
  virtual void LoginBySoloAuthInfo(const std::string& vcode,
                                   const std::string& code,
                                   const LoginCallback& callback) = 0;
  virtual void Logout() = 0;

 protected:
  virtual ~ShellGrandProfile() = default;
};

namespace lumora {

// The profile manager's operations that the shell calls.
class ProfileRegistry {
 public:
  virtual ShellProfile* GetCurrentProfile() = 0;
  virtual ShellGrandProfile* GetGrandProfile() = 0;
  // Finds or loads the profile of |vid| and makes it the current one.
  virtual void ChangeCurrentProfileToVid(uint64_t vid) = 0;

 protected:
  virtual ~ProfileRegistry() = default;
};

// The registry of the application's profile manager: null until the
// application object has made its profile manager. A registry installed for
// testing wins.
ProfileRegistry* GetProfileRegistry();
// Not owned; null gives the application's back.
void SetProfileRegistryForTesting(ProfileRegistry* registry);

}  // namespace lumora

#endif  // MAIN_PROFILE_REGISTRY_H_
