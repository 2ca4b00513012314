/*
 * Joins the two codes and the message of a LoginError into one log line.
 */
#include "protocol/task/login_error.h"

std::string FormatProtocolError(const LoginError& error) {
  return "pec: " + std::to_string(error.pec) + " error code: " + std::to_string(error.error_code) +
         " error message: " + error.error_msg;
}
