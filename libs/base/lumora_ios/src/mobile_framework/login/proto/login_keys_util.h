// The one completeness test of an account's login keys.
//
// Keys are complete when they name the account (vid not 0) and hold both
// halves of the body cipher key pair (sk2 and hkey non-empty). The profile,
// the push service, the CGI tasks and the login session all ask this same
// question before they use or store keys, so it lives beside the record.
//
//   if (!lumora::IsLoginKeysComplete(keys))
//     return;  // not logged in yet: nothing to send with
//
// Pure function of the record; callable on any thread.

#ifndef LOGIN_PROTO_LOGIN_KEYS_UTIL_H_
#define LOGIN_PROTO_LOGIN_KEYS_UTIL_H_

namespace lumora {

class LoginKeys;

bool IsLoginKeysComplete(const LoginKeys& keys);

}  // namespace lumora

#endif  // LOGIN_PROTO_LOGIN_KEYS_UTIL_H_
