// libFuzzer target: the GAP packet readers. The first input byte chooses
// the road: odd, the rest is a deciphered packet handed to the reader of
// the command at its offset 3 (and to the session-start answer's reader);
// even, the rest is cipher text for GAPSerialization under a fixed session
// key, as it comes off the wire.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/logging.h"
#include "common/buffer/hi_buffer.h"
#include "protocol/gap/gap_packet.h"
#include "protocol/gap/gap_serialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  const uint8_t* rest = data + 1;
  const size_t rest_size = size - 1;
  if (data[0] & 1) {
    HIBuffer buffer;
    buffer.Append(rest, static_cast<int>(rest_size));
    if (rest_size >= 5) {
      const uint16_t command = static_cast<uint16_t>((rest[3] << 8) | rest[4]);
      std::unique_ptr<GAPPacket> packet = GAPSerialization::CreatePacketForCmd(command);
      if (packet)
        packet->Deserialize(buffer);
    }
    StartSessionRsp answer;
    answer.Deserialize(buffer);
    return 0;
  }
  static GAPSerialization* const serialization = [] {
    auto* made = new GAPSerialization();
    made->SetSessionKey("0123456789abcdef0123456789abcdef");
    return made;
  }();
  std::unique_ptr<GAPPacket> packet;
  serialization->Deserialize(reinterpret_cast<const char*>(rest), rest_size, &packet);
  return 0;
}
