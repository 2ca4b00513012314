#include "model/current_login.h"

#include "main/profile_registry.h"

namespace login {

namespace {

constexpr int kLoggedIn = 1;

// The grand profile when it holds a logged-in account, else null.
ShellGrandProfile* LoggedInGrandProfile(lumora::ProfileRegistry* registry) {
  ShellGrandProfile* grand = registry ? registry->GetGrandProfile() : nullptr;
  return grand && grand->GetLoginStatus() == kLoggedIn ? grand : nullptr;
}

// The current profile while an account is logged in, else null.
lumora::ShellProfile* LoggedInProfile() {
  lumora::ProfileRegistry* registry = lumora::GetProfileRegistry();
  return LoggedInGrandProfile(registry) ? registry->GetCurrentProfile() : nullptr;
}

}  // namespace

lumora::ProfileRegistry* LoginProfileManager() {
  lumora::ProfileRegistry* registry = lumora::GetProfileRegistry();
  return LoggedInGrandProfile(registry) ? registry : nullptr;
}

uint64_t GetCurrentLoginVid() {
  lumora::ShellProfile* profile = LoggedInProfile();
  return profile ? profile->GetVid() : 0;
}

uint64_t GetCurrentLoginGid() {
  ShellGrandProfile* grand = LoggedInGrandProfile(lumora::GetProfileRegistry());
  return grand ? grand->GetGid() : 0;
}

uint64_t GetCurrentLoginCorpId() {
  lumora::ShellProfile* profile = LoggedInProfile();
  return profile ? profile->GetCorpInfo().corp_id : 0;
}

void LogoutCurrentVid() {
  lumora::ProfileRegistry* registry = lumora::GetProfileRegistry();
  if (!registry)
    return;
  lumora::ShellProfile* profile = registry->GetCurrentProfile();
  SoloAppLoginService* login_service = profile ? profile->GetLoginService() : nullptr;
  if (login_service && profile->GetLoginStatus() == kLoggedIn)
    login_service->Logout(false);
  if (ShellGrandProfile* grand = LoggedInGrandProfile(registry))
    grand->Logout();
}

}  // namespace login

namespace zuv {

bool IsChirraUserId(uint64_t vid) {
  return (vid >> 48) == 28;
}

}  // namespace zuv
