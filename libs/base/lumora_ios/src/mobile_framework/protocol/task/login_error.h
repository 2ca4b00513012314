// LoginError: the outcome of a protobuf or login CGI task, handed to the
// task's creator with its completion.
//
//   void OnDone(const LoginError& error, ...) {
//     if (error.pec != 0)
//       LOG(ERROR) << FormatProtocolError(error);
//   }
//
// pec is 0 on success, a transport code (network::ProtocolErrorCode) or a
// task-level value; error_code is the server's or the framing's code.

#ifndef PROTOCOL_TASK_LOGIN_ERROR_H_
#define PROTOCOL_TASK_LOGIN_ERROR_H_

#include <cstdint>
#include <string>

struct LoginError {
  LoginError() = default;
  LoginError(int32_t pec, int32_t error_code, const std::string& error_msg = std::string(),
             int32_t detail_type = 0)
      : pec(pec), error_code(error_code), error_msg(error_msg), detail_type(detail_type) {}

  int32_t pec = 0;
  int32_t error_code = 0;
  std::string error_msg;
  // The reply head's rsp_code_detail_type, where a reply sets it.
  int32_t detail_type = 0;
};

// "pec: %d error code: %d error message: %s"
std::string FormatProtocolError(const LoginError& error);

#endif  // PROTOCOL_TASK_LOGIN_ERROR_H_
