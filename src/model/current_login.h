// Which account is logged in here, and logging it out: the program-wide
// way to ask, read from the profiles of the application object. Nothing is
// kept here; every answer is read afresh.
//
//   uint64_t vid = login::GetCurrentLoginVid();   // 0: nobody is logged in
//   if (vid != reported_vid && vid != 0)
//     login::LogoutCurrentVid();
//
// An account counts as logged in only while the multi-corporation profile
// holds complete keys (login status 1).
//
// Threading: client thread 0 only, where the profiles change.

#ifndef MODEL_CURRENT_LOGIN_H_
#define MODEL_CURRENT_LOGIN_H_

#include <stdint.h>

namespace zuv {
class AccountProfiles;
}

namespace login {

// The profile registry while an account is logged in, else null.
zuv::AccountProfiles* LoginProfileManager();

uint64_t GetCurrentLoginVid();
uint64_t GetCurrentLoginGid();
uint64_t GetCurrentLoginCorpId();

// Logs the current account out of its login service (when it is logged in
// there), then the multi-corporation profile (when it holds an account).
void LogoutCurrentVid();

}  // namespace login

namespace zuv {

// Whether |vid| is an account of the consumer messenger: its top 16 bits
// are 28.
bool IsChirraUserId(uint64_t vid);

}  // namespace zuv

#endif  // MODEL_CURRENT_LOGIN_H_
