/*
 * Answers who is logged in by asking the profile registry on each call, with the grand profile's
 * status as the gate: unless it is 1, the vid, gid and corporation id are 0. Logging out goes by
 * the account's own status for its login service and by the grand status for the grand logout.
 */
#include "model/current_login.h"

#include "model/account_profiles.h"

namespace login {

namespace {

constexpr int kLoggedIn = 1;

// The grand profile when it holds a logged-in account, else null.
zuv::GrandLogin* LoggedInGrandProfile(zuv::AccountProfiles* registry) {
  zuv::GrandLogin* grand = registry ? registry->GetGrandProfile() : nullptr;
  return grand && grand->GetLoginStatus() == kLoggedIn ? grand : nullptr;
}

// The current profile while an account is logged in, else null.
zuv::AccountProfile* LoggedInProfile() {
  zuv::AccountProfiles* registry = zuv::GetAccountProfiles();
  // A grand login without a current profile gives null here, so the vid is 0 even while a gid is
  // reported.
  return LoggedInGrandProfile(registry) ? registry->GetCurrentProfile() : nullptr;
}

}  // namespace

zuv::AccountProfiles* LoginProfileManager() {
  zuv::AccountProfiles* registry = zuv::GetAccountProfiles();
  return LoggedInGrandProfile(registry) ? registry : nullptr;
}

uint64_t GetCurrentLoginVid() {
  zuv::AccountProfile* profile = LoggedInProfile();
  return profile ? profile->GetVid() : 0;
}

uint64_t GetCurrentLoginGid() {
  zuv::GrandLogin* grand = LoggedInGrandProfile(zuv::GetAccountProfiles());
  return grand ? grand->GetGid() : 0;
}

uint64_t GetCurrentLoginCorpId() {
  zuv::AccountProfile* profile = LoggedInProfile();
  return profile ? profile->GetCorpId() : 0;
}

void LogoutCurrentVid() {
  zuv::AccountProfiles* registry = zuv::GetAccountProfiles();
  if (!registry)
    return;
  zuv::AccountProfile* profile = registry->GetCurrentProfile();
  zuv::AccountLoginService* login_service = profile ? profile->GetLoginService() : nullptr;
  if (login_service && profile->GetLoginStatus() == kLoggedIn)
    login_service->Logout(false);
  // Asked only after the account's logout, and also when there was no account to log out.
  if (zuv::GrandLogin* grand = LoggedInGrandProfile(registry))
    grand->Logout();
}

}  // namespace login

namespace zuv {

bool IsChirraUserId(uint64_t vid) {
  // 28 << 48 is 7881299347898368 and gives true; 8444249301320681 >> 48 is 30 and gives false.
  return (vid >> 48) == 28;
}

}  // namespace zuv
