// libFuzzer target: any bytes as the start of a long-link receive buffer,
// cut the way the connection cuts it, then read as a frame.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/logging.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_tcp_serialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  uint32_t total = 0;
  const auto check = VOIPTcpSerialization::CheckFrame(data, size, &total);
  const int length = check == VOIPTcpSerialization::kFrameComplete
                         ? static_cast<int>(total)
                         : static_cast<int>(size > 1 << 20 ? 1 << 20 : size);
  VOIPTcpPacket* packet = nullptr;
  VOIPTcpSerialization().read(data, length, &packet);
  delete packet;
  return 0;
}
