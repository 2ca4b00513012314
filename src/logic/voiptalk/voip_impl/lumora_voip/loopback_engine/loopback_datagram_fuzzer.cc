// libFuzzer target: the media engine's receive path short of the codecs.
// The input is a run of datagrams, each behind a 2-byte big-endian length,
// read as the engine reads what the relay forwards: the datagram header,
// then a video fragment's header and the frame assembler, whose bounds
// must hold whatever arrives. The member list changes on the way.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/logging.h"
#include "base/time/time.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_wire.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/video_frame_assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  loopback::VideoFrameAssembler assembler;
  std::vector<uint8_t> frame;
  base::TimeTicks now = base::TimeTicks() + base::TimeDelta::FromSeconds(1);
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t length = (size_t{data[at]} << 8) | data[at + 1];
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    const uint8_t* datagram = data + at;
    at += take;
    loopback::DatagramHeader header;
    const uint8_t* payload = nullptr;
    size_t payload_size = 0;
    if (!loopback::DecodeDatagram(datagram, take, &header, &payload, &payload_size))
      continue;
    // The sequence number moves the clock, so fragments also age out.
    now += base::TimeDelta::FromMilliseconds(header.sequence % 2000);
    if (header.kind == loopback::DatagramKind::kBye) {
      assembler.KeepOnly({static_cast<int>(header.member_id)});
      continue;
    }
    if (header.kind != loopback::DatagramKind::kVideo)
      continue;
    loopback::VideoFragmentHeader fragment;
    const uint8_t* bytes = nullptr;
    size_t bytes_size = 0;
    if (!loopback::DecodeVideoFragment(payload, payload_size, &fragment, &bytes, &bytes_size))
      continue;
    assembler.Add(header.member_id, fragment, bytes, bytes_size, now, &frame);
    if (assembler.pending_bytes() > loopback::VideoFrameAssembler::kMaxPendingBytes ||
        assembler.pending_frames() > loopback::VideoFrameAssembler::kMaxPendingFrames) {
      __builtin_trap();
    }
  }
  return 0;
}
