// libFuzzer target: any bytes as a signalling reply, with a session key and
// a constant key in place so every crypt method is exercised.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/logging.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_helper.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    auto keys = std::make_shared<lumora::voip_protocol::VoipKeyMaterial>();
    keys->const_aes_key = "fedcba9876543210";
    lumora::voip_protocol::InstallVoipKeyMaterial(keys);
    return true;
  }();
  (void)ready;
  std::string body;
  int ret = 0;
  uint64_t checked = 0;
  lumora::voip_protocol::DecodeVoipResponseBody(
      std::string(reinterpret_cast<const char*>(data), size), "0123456789abcdef",
      body, ret, checked);
  return 0;
}
