// The codes the grand login's sessions share (the session core, its login,
// QR code and corporation flows, and the profile session), and the two
// small helpers they all use.

#ifndef PROFILE_GRAND_LOGIN_GRAND_LOGIN_CODES_H_
#define PROFILE_GRAND_LOGIN_GRAND_LOGIN_CODES_H_

#include <stdint.h>

#include "base/time/time.h"
#include "protocol/task/login_error.h"

namespace grand_login {

// A step that failed without a code of its own.
constexpr int32_t kPecFailed = 100;
constexpr int32_t kDefaultCode = 999;
// The session holds no login keys yet.
constexpr int32_t kNoKeysCode = 1909;
// The error type of a refusal or a failure on the server's side.
constexpr int32_t kTypeServerError = 26;
// The server's code for a device without network.
constexpr int32_t kCodeNoNetwork = -800003;

inline bool Failed(const LoginError& result) {
  return result.pec != 0 || result.error_code != 0;
}

inline uint32_t NowSeconds() {
  return static_cast<uint32_t>(base::Time::Now().ToTimeT());
}

}  // namespace grand_login

#endif  // PROFILE_GRAND_LOGIN_GRAND_LOGIN_CODES_H_
