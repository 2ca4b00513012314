// Text helpers of the framework's common layer.
//
//   request.SetHeader("X-Device-Name", Base64IfNotAscii(device_name));
//
// Stateless; any thread.

#ifndef COMMON_UTILITY_STRING_UTIL_H_
#define COMMON_UTILITY_STRING_UTIL_H_

#include <string>

// |text| itself when every byte is below 0x80, else the standard Base64
// (RFC 4648, padded) of all its bytes, for contexts that take ASCII only.
std::string Base64IfNotAscii(const std::string& text);

#endif  // COMMON_UTILITY_STRING_UTIL_H_
