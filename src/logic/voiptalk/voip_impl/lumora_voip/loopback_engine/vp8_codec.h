// VP8 through libvpx for the loopback engine: an encoder that takes I420
// frames of one stream and a decoder that gives I420 frames back.
//
//   Vp8Encoder encoder;
//   std::vector<uint8_t> packet;
//   if (encoder.Encode(y, u, v, y_stride, uv_stride, width, height, &packet)) ...
//   Vp8Decoder decoder;
//   I420Frame frame;
//   if (decoder.Decode(packet.data(), packet.size(), &frame)) ...
//
// The encoder is made again when the frame size changes.
//
// Threading: one thread at a time per object.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VP8_CODEC_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VP8_CODEC_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

namespace loopback {

// Tightly packed I420: Y, then U, then V.
struct I420Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;
};

class Vp8Encoder final {
 public:
  // |bitrate_kbps| is the target rate; a key frame comes every
  // |key_interval| frames so that a late joiner sees a picture soon.
  Vp8Encoder(int bitrate_kbps, int key_interval);
  ~Vp8Encoder();
  Vp8Encoder(const Vp8Encoder&) = delete;
  Vp8Encoder& operator=(const Vp8Encoder&) = delete;

  // False when libvpx refuses the frame; |packet| then stays empty.
  bool Encode(const uint8_t* y,
              const uint8_t* u,
              const uint8_t* v,
              int y_stride,
              int uv_stride,
              int width,
              int height,
              std::vector<uint8_t>* packet);

 private:
  struct State;
  bool Reset(int width, int height);

  const int bitrate_kbps_;
  const int key_interval_;
  std::unique_ptr<State> state_;
  int64_t frame_count_ = 0;
};

class Vp8Decoder final {
 public:
  Vp8Decoder();
  ~Vp8Decoder();
  Vp8Decoder(const Vp8Decoder&) = delete;
  Vp8Decoder& operator=(const Vp8Decoder&) = delete;

  // False for data libvpx cannot decode or a packet that gives no picture.
  bool Decode(const uint8_t* data, size_t size, I420Frame* frame);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace loopback

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VP8_CODEC_H_
