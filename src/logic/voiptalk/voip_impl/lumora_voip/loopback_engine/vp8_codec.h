// VP8 through libvpx for the loopback engine: an encoder that takes I420
// frames of one stream and a decoder that gives I420 frames back.
//
//   Vp8Encoder encoder;
//   std::vector<uint8_t> packet;
//   if (encoder.Encode(y, u, v, y_stride, uv_stride, width, height, &packet)) ...
//   Vp8PixelBudget budget(Vp8PixelBudget::kUnbounded);
//   Vp8Decoder decoder(4096, &budget, "member 2 camera");
//   I420Frame frame;
//   if (decoder.Decode(packet.data(), packet.size(), &frame)) ...
//
// The encoder is made again when the frame size changes.
//
// A decoder's buffers follow the size its last key frame declared, whether
// or not the frame then decodes: a key frame wider or higher than the
// decoder's largest side, or one that does not fit the budget all decoders
// share, is refused before libvpx sees it (the first refusal of a stream is
// logged), and the stream keeps the size it had.
//
// Threading: one thread at a time per object.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VP8_CODEC_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VP8_CODEC_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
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

// The picture size a VP8 key frame declares in its first ten bytes. False
// for an interframe, or a key frame too short or without its start code.
bool ReadVp8KeyFrameSize(const uint8_t* data, size_t size, int* width, int* height);

// The pixels that the decoders sharing it may hold together, counted at the
// size each decoder's buffers were last given.
class Vp8PixelBudget final {
 public:
  static constexpr int64_t kUnbounded = INT64_MAX;

  explicit Vp8PixelBudget(int64_t pixels) : left_(pixels) {}
  Vp8PixelBudget(const Vp8PixelBudget&) = delete;
  Vp8PixelBudget& operator=(const Vp8PixelBudget&) = delete;

  // Trades |held| pixels for |wanted|; false, holding |held| still, when
  // the difference is not left.
  bool Exchange(int64_t held, int64_t wanted);
  int64_t left() const { return left_; }

 private:
  int64_t left_;
};

class Vp8Decoder final {
 public:
  // |budget| outlives the decoder; |stream_name| names it in the log.
  Vp8Decoder(int max_side, Vp8PixelBudget* budget, const std::string& stream_name);
  ~Vp8Decoder();
  Vp8Decoder(const Vp8Decoder&) = delete;
  Vp8Decoder& operator=(const Vp8Decoder&) = delete;

  // False for data libvpx cannot decode, a packet that gives no picture or
  // a refused key frame.
  bool Decode(const uint8_t* data, size_t size, I420Frame* frame);

  // Key frames refused for their size.
  uint64_t refused_key_frames() const { return refused_key_frames_; }

 private:
  struct State;
  // Whether a key frame of |width| x |height| may reach libvpx; takes its
  // pixels from the budget.
  bool AdmitKeyFrame(int width, int height);

  const int max_side_;
  Vp8PixelBudget* const budget_;
  const std::string stream_name_;
  std::unique_ptr<State> state_;
  // What this decoder holds of the budget.
  int64_t held_pixels_ = 0;
  uint64_t refused_key_frames_ = 0;
};

}  // namespace loopback

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VP8_CODEC_H_
