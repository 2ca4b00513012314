// libFuzzer target: the settings-file readers of the transport (CGI
// endpoints, HTTP DNS, GAP) and the shared JSON object reader under them,
// on any text as a damaged or hostile file would hold it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/logging.h"
#include "base/values.h"
#include "common/utility/settings_file.h"
#include "network/http_dns_settings.h"
#include "protocol/gap/gap_settings.h"
#include "protocol/task/cgi_endpoint_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  settings_file::ParseObject(text, &error);
  network::CgiEndpointSettings endpoints;
  network::ParseCgiEndpointSettings(text, &endpoints, &error);
  network::HttpDnsSettings http_dns;
  network::ParseHttpDnsSettings(text, &http_dns, &error);
  GapSettings gap;
  ParseGapSettings(text, &gap, &error);
  return 0;
}
