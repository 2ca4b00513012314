// libFuzzer target: replies of any shape through the CGI framing reader,
// under each combination of keys (chosen by the first input byte).

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/logging.h"
#include "login/auth/qdx_body_parser.h"
#include "login/auth/qdxcgi.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  static const std::string kKey("0123456789abcdef");
  const uint8_t selector = data[0];
  CLSQdxBodyParser parser(selector & 1 ? kKey : std::string(),
                          selector & 2 ? kKey : std::string());
  qdxcgi::QdxRspHead head;
  std::string body;
  parser.Parser(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                &head, &body);
  return 0;
}
