// libFuzzer target: the media engine's whole receive path, as the relay
// forwards other members' datagrams: frame assembly, Opus decoding with its
// concealment of lost packets, and VP8 decoding into the frame handed to
// the room, with the decoders' bound and the quiet streams that give way
// to others' key frames or keep their decoders. Room 500, key
// 0x1122334455667788; the local member is 1, the room lists 2 to 9. The
// engine's clock moves only when an input says so.
//
// The first input byte chooses the mode (odd: clear) and the bound of the
// decoders (bit 1 set: kSmallBound, which the clear mode's own frames fill;
// else the engine's). Otherwise the rest is a run of datagrams, each
// behind a 2-byte big-endian length. In the clear mode the rest is a run
// of 6-byte records that the target turns into datagrams as a member's
// engine sends them:
//   member (modulo 10, plus 1: 1 is this engine, 10 a stranger),
//   stream (even: camera, odd: screen), op (modulo 4), a, b, c:
//   0  a frame of ((a % 32) + 1) * 16 by ((b % 32) + 1) * 16 pixels,
//      filled after c, through the member's own VP8 encoder (at most
//      kMaxEncodedFrames an input, for the encoder's time);
//   1  a 20 ms Opus packet of a tone after c, its sequence a + 1 past the
//      member's last (a gap is concealed);
//   2  a key frame that declares a * 64 + (c % 64) by b * 64 + (c / 4 % 64)
//      pixels (0 and 16383 included), with c bytes of noise behind its
//      header;
//   3  the clock moves on by a * 50 ms (12.75 s at most).
//
// Every frame handed to the room is read whole; what the heap holds over
// the start of an input stays under kHeapBound, whatever the members send.

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <opus/opus.h>

#include "base/logging.h"
#include "base/time/tick_clock.h"
#include "base/time/time.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/engine_callback_test_util.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_live_con_engine.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_wire.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/vp8_codec.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

using loopback::LoopbackLiveConEngine;

constexpr uint32_t kRoom = 500;
constexpr uint64_t kRoomKey = 0x1122334455667788ULL;
constexpr uint32_t kSelf = 1;
// The engine's decoders may hold four pictures at its largest side, with
// libvpx's reference frames and borders; beyond this, a member's packets
// took the memory.
constexpr size_t kHeapBound = size_t{1} << 30;
constexpr int kMaxEncodedFrames = 12;
// Four of the clear mode's largest frames.
constexpr int64_t kSmallBound = 4 * 512 * 512;

// The engine's clock, moved by the input.
class InputClock final : public base::TickClock {
 public:
  base::TimeTicks NowTicks() override { return now_; }
  void Advance(base::TimeDelta delta) { now_ += delta; }

 private:
  base::TimeTicks now_ = base::TimeTicks() + base::TimeDelta::FromSeconds(1000);
};

size_t HeapBytes() {
  if (__sanitizer_get_current_allocated_bytes)
    return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

class ReadingCallback final : public test::IgnoringEngineCallback {
 public:
  void EventNotify_MP(long frame, int size, int, int, int, uint64_t) override {
    const size_t width = static_cast<uint32_t>(size) >> 16;
    const size_t height = static_cast<uint32_t>(size) & 0xFFFF;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(frame);
    uint8_t sum = 0;
    for (size_t i = 0; i < width * height * 3 / 2; ++i)
      sum = static_cast<uint8_t>(sum + bytes[i]);
    checksum += sum;
  }

  uint64_t checksum = 0;
};

loopback::DatagramHeader Header(loopback::DatagramKind kind, uint32_t member, uint32_t sequence) {
  loopback::DatagramHeader header;
  header.kind = kind;
  header.room_id = kRoom;
  header.room_key = kRoomKey;
  header.member_id = member;
  header.sequence = sequence;
  return header;
}

// What the members' engines would send, made from the clear records.
class Senders {
 public:
  explicit Senders(InputClock* clock) : clock_(clock) {}
  ~Senders() {
    for (auto& entry : audio_)
      opus_encoder_destroy(entry.second);
  }

  std::vector<std::vector<uint8_t>> Make(const uint8_t* record) {
    const uint32_t member = record[0] % 10 + 1;
    const uint8_t stream = record[1] % 2 ? LoopbackLiveConEngine::kScreenType : LoopbackLiveConEngine::kCameraType;
    switch (record[2] % 4) {
      case 0:
        if (++encoded_frames_ > kMaxEncodedFrames)
          return {};
        return Frame(member, stream, (record[3] % 32 + 1) * 16, (record[4] % 32 + 1) * 16, record[5]);
      case 1:
        return Audio(member, record[3], record[5]);
      case 2:
        return HugeKeyFrame(member, stream, record[3] * 64 + record[5] % 64,
                            record[4] * 64 + record[5] / 4 % 64, record[5]);
      default:
        clock_->Advance(base::TimeDelta::FromMilliseconds(record[3] * 50));
        return {};
    }
  }

 private:
  std::vector<std::vector<uint8_t>> Fragments(uint32_t member, uint8_t stream, int width, int height,
                                              const std::vector<uint8_t>& packet) {
    loopback::VideoFragmentHeader fragment;
    fragment.frame_id = ++frame_ids_[member];
    fragment.stream_type = stream;
    fragment.count = static_cast<uint16_t>(
        (packet.size() + loopback::kMaxVideoFragmentPayload - 1) / loopback::kMaxVideoFragmentPayload);
    fragment.width = static_cast<uint16_t>(width);
    fragment.height = static_cast<uint16_t>(height);
    std::vector<std::vector<uint8_t>> datagrams;
    for (size_t index = 0, offset = 0; index < fragment.count; ++index) {
      const size_t size = std::min(loopback::kMaxVideoFragmentPayload, packet.size() - offset);
      fragment.index = static_cast<uint16_t>(index);
      datagrams.push_back(loopback::EncodeVideoFragment(
          Header(loopback::DatagramKind::kVideo, member, fragment.frame_id), fragment,
          packet.data() + offset, size));
      offset += size;
    }
    return datagrams;
  }

  std::vector<std::vector<uint8_t>> Frame(uint32_t member, uint8_t stream, int width, int height,
                                          uint8_t fill) {
    std::unique_ptr<loopback::Vp8Encoder>& encoder = video_[{member, stream}];
    if (!encoder)
      encoder.reset(new loopback::Vp8Encoder(800, 30));
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3 / 2, fill);
    for (size_t i = 0; i < picture.size(); i += 61)
      picture[i] = static_cast<uint8_t>(fill + i);
    const uint8_t* y = picture.data();
    const uint8_t* u = y + width * height;
    const uint8_t* v = u + width * height / 4;
    std::vector<uint8_t> packet;
    if (!encoder->Encode(y, u, v, width, width / 2, width, height, &packet) || packet.empty())
      return {};
    return Fragments(member, stream, width, height, packet);
  }

  std::vector<std::vector<uint8_t>> Audio(uint32_t member, uint8_t skip, uint8_t tone) {
    OpusEncoder*& encoder = audio_[member];
    if (!encoder) {
      int error = 0;
      encoder = opus_encoder_create(LoopbackLiveConEngine::kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
      if (!encoder)
        abort();
    }
    int16_t samples[LoopbackLiveConEngine::kFrameSamples];
    for (int i = 0; i < LoopbackLiveConEngine::kFrameSamples; ++i)
      samples[i] = static_cast<int16_t>(((i * (tone + 1)) % 200 - 100) * 200);
    uint8_t packet[1500];
    const opus_int32 size =
        opus_encode(encoder, samples, LoopbackLiveConEngine::kFrameSamples, packet, sizeof(packet));
    if (size <= 0)
      abort();
    uint32_t& sequence = audio_sequence_[member];
    sequence += skip + 1u;
    return {loopback::EncodeDatagram(Header(loopback::DatagramKind::kAudio, member, sequence), packet,
                                     static_cast<size_t>(size))};
  }

  // A VP8 key frame's first ten bytes: the frame tag, the start code, the
  // two 14-bit sides.
  std::vector<std::vector<uint8_t>> HugeKeyFrame(uint32_t member, uint8_t stream, int width, int height,
                                                 uint8_t noise) {
    std::vector<uint8_t> packet = {0x50, 0x42, 0x00, 0x9d, 0x01, 0x2a,
                                   static_cast<uint8_t>(width & 0xFF), static_cast<uint8_t>(width >> 8 & 0x3F),
                                   static_cast<uint8_t>(height & 0xFF), static_cast<uint8_t>(height >> 8 & 0x3F)};
    for (int i = 0; i < noise; ++i)
      packet.push_back(static_cast<uint8_t>(i * 37 + noise));
    // The fragments' header must name a picture for the wire to take them;
    // the VP8 header inside need not.
    return Fragments(member, stream, std::max(width, 1), std::max(height, 1), packet);
  }

  InputClock* const clock_;
  std::map<std::pair<uint32_t, uint8_t>, std::unique_ptr<loopback::Vp8Encoder>> video_;
  std::map<uint32_t, OpusEncoder*> audio_;
  std::map<uint32_t, uint32_t> audio_sequence_;
  std::map<uint32_t, uint32_t> frame_ids_;
  int encoded_frames_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (size < 1)
    return 0;
  const size_t heap_at_start = HeapBytes();
  auto check_heap = [heap_at_start] {
    const size_t now = HeapBytes();
    if (now > heap_at_start && now - heap_at_start > kHeapBound)
      __builtin_trap();  // the members' packets took the memory
  };
  ReadingCallback callback;
  {
    InputClock clock;
    LoopbackLiveConEngine engine(LoopbackLiveConEngine::kOpenTimeoutMs, &clock,
                                 data[0] & 2 ? kSmallBound : LoopbackLiveConEngine::kMaxDecodedPixels);
    engine.OpenWithoutRelayForTesting(&callback, kSelf, kRoom, kRoomKey, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    if (data[0] % 2 == 1) {
      Senders senders(&clock);
      for (size_t at = 1; at + 6 <= size; at += 6) {
        for (const std::vector<uint8_t>& datagram : senders.Make(data + at)) {
          engine.ReceiveForTesting(datagram.data(), datagram.size());
          check_heap();
        }
      }
    } else {
      size_t at = 1;
      while (at + 2 <= size) {
        const size_t length = (size_t{data[at]} << 8) | data[at + 1];
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        engine.ReceiveForTesting(data + at, take);
        at += take;
        check_heap();
      }
    }
    engine.Close();
  }
  return 0;
}
