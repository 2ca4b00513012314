// AuthError: the result of a login as its callers receive it: the login
// error type (0 success), the server's or the task layer's code, the
// message, and the stage of the login that produced it.
//
//   callback.Run(AuthError(), keys, user_info);           // success
//   callback.Run(AuthError(100, 999), {}, {});            // failed login

#ifndef LOGIN_SESSION_AUTH_ERROR_H_
#define LOGIN_SESSION_AUTH_ERROR_H_

#include <cstdint>
#include <string>

struct AuthError {
  AuthError() = default;
  AuthError(int32_t type, int32_t code) : type(type), code(code) {}

  int32_t type = 0;
  int32_t code = 0;
  std::string message;
  int32_t stage = 0;
};

#endif  // LOGIN_SESSION_AUTH_ERROR_H_
