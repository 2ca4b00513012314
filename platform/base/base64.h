// Base64 of RFC 4648 (standard alphabet, '=' padding).
//
//   std::string text;
//   base::Base64Encode(serialized, &text);
//   std::string bytes;
//   if (!base::Base64Decode(text, &bytes))
//     LOG(ERROR) << "failed to base64 decode";
//
// Decoding is strict: the input length must be a multiple of four, only
// the 64 alphabet characters may appear, and '=' only as one or two final
// padding characters. Anything else (white space included) fails.

#ifndef BASE_BASE64_H_
#define BASE_BASE64_H_

#include <string>
#include <string_view>

namespace base {

void Base64Encode(std::string_view input, std::string* output);
std::string Base64Encode(std::string_view input);

// True on success. On failure |output| is left unchanged.
bool Base64Decode(std::string_view input, std::string* output);

}  // namespace base

#endif  // BASE_BASE64_H_
