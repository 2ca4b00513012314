// libFuzzer target: answer bodies of any shape through the decipherment and
// the answer reader, and server-list bodies through the reader alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/logging.h"
#include "protocol/httpdns/low_level_http_dns_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> ips;
  int32_t ttl = 0;
  const std::string text = CLowLevelHttpDnsBackend::DecryptAnswer("Lm7dns#2", body);
  CLowLevelHttpDnsBackend::ParseAnswer(text, &ips, &ttl);
  CLowLevelHttpDnsBackend::ParseAnswer(body, &ips, &ttl);
  return 0;
}
