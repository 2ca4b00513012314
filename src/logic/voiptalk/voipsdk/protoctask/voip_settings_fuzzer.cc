// libFuzzer target: the signalling's settings files as a damaged or
// foreign file would hold them. The first input byte chooses the reader
// (its value modulo 2): the long link's endpoint, or the key material; the
// rest is the file's text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_link_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  if (data[0] % 2 == 0) {
    VoipLinkEndpoint endpoint;
    if (ParseVoipLinkEndpoint(text, &endpoint, &error) && (endpoint.host.empty() || endpoint.port == 0))
      abort();
  } else {
    lumora::voip_protocol::VoipKeyMaterial keys;
    if (lumora::voip_protocol::ParseVoipKeyMaterial(text, &keys, &error) &&
        keys.const_aes_key.size() != 16) {
      abort();
    }
  }
  return 0;
}
