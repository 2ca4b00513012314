// VP8 through libvpx for the loopback engine: an encoder that takes I420
// frames of one stream and a decoder that gives I420 frames back.
//
//   Vp8Encoder encoder;
//   std::vector<uint8_t> packet;
//   if (encoder.Encode(y, u, v, y_stride, uv_stride, width, height, &packet)) ...
//   Vp8PixelBudget budget(Vp8PixelBudget::kUnbounded);
//   Vp8Decoder decoder(4096, &budget, "member 2 camera");
//   I420Frame frame;
//   if (decoder.Decode(packet.data(), packet.size(), clock->NowTicks(), &frame)) ...
//
// The encoder is made again when the frame size changes.
//
// A decoder's buffers follow the size its last admitted key frame
// declared: libvpx sizes them from the header before it reads the rest. A
// key frame that declares no usable size (a side of 0 or beyond the
// decoder's largest), or one that does not fit the budget all decoders
// share, is refused before libvpx sees it (the first refusal of a stream is
// logged); the stream keeps what it holds and shows nothing until its next
// acceptable key frame. A key frame libvpx then fails on lets the buffers
// go, so what a decoder counts is always what libvpx holds for it.
//
// A stream keeps its buffers while it pauses, however long: its sender
// goes on with interframes and cannot be asked for a key frame, so the
// stream shows again from its first frame back. Release lets them go (the
// engine does so when a member leaves and when the room ends), and a key
// frame that does not fit makes the decoders whose streams have sent
// nothing for kGiveWayQuiet or longer let theirs go, the longest quiet
// first, only when that makes its room: a key frame refused lets no
// stream go. The next key frame of a released stream makes its decoder
// again when it fits then; until then the stream shows nothing.
//
// Threading: one thread at a time for a budget and all its decoders.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VP8_CODEC_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VP8_CODEC_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/time/time.h"

namespace loopback {

class Vp8Decoder;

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
  // A stream quiet this long lets its buffers go when another's key frame
  // needs the room; one that sends is never let go for another.
  static constexpr base::TimeDelta kGiveWayQuiet = base::TimeDelta::FromSeconds(1);

  explicit Vp8PixelBudget(int64_t pixels) : left_(pixels) {}
  // Its decoders are gone first.
  ~Vp8PixelBudget() = default;
  Vp8PixelBudget(const Vp8PixelBudget&) = delete;
  Vp8PixelBudget& operator=(const Vp8PixelBudget&) = delete;

  int64_t left() const { return left_; }

 private:
  friend class Vp8Decoder;

  void Add(Vp8Decoder* decoder);
  void Remove(Vp8Decoder* decoder);
  // Trades what |asking| holds for |wanted| at |now|. When the difference
  // is not left, the other decoders quiet for kGiveWayQuiet, the longest
  // quiet first, let their buffers go until it is; false, with every
  // decoder holding as before, when even all of them would not make the
  // room.
  bool Exchange(Vp8Decoder* asking, int64_t wanted, base::TimeTicks now);
  void GiveBack(int64_t pixels) { left_ += pixels; }

  int64_t left_;
  std::vector<Vp8Decoder*> decoders_;
};

class Vp8Decoder final {
 public:
  // |budget| outlives the decoder; |stream_name| names it in the log.
  Vp8Decoder(int max_side, Vp8PixelBudget* budget, const std::string& stream_name);
  ~Vp8Decoder();
  Vp8Decoder(const Vp8Decoder&) = delete;
  Vp8Decoder& operator=(const Vp8Decoder&) = delete;

  // Decodes one whole frame that came at |now|. False for data libvpx
  // cannot decode, a packet that gives no picture, a refused key frame and
  // an interframe while the stream waits for a key frame.
  bool Decode(const uint8_t* data, size_t size, base::TimeTicks now, I420Frame* frame);

  // Lets libvpx's buffers go and gives their pixels back; the stream shows
  // again from its next key frame.
  void Release();

  // What this decoder holds of the budget: the pixels of libvpx's buffers.
  int64_t held_pixels() const { return held_pixels_; }
  // When its stream's last frame came; null before the first.
  base::TimeTicks last_frame() const { return last_frame_; }
  const std::string& stream_name() const { return stream_name_; }
  // Key frames refused for their size.
  uint64_t refused_key_frames() const { return refused_key_frames_; }

 private:
  struct State;
  // Whether a key frame of |width| x |height| may reach libvpx; takes its
  // pixels from the budget.
  bool AdmitKeyFrame(int width, int height, base::TimeTicks now);

  const int max_side_;
  Vp8PixelBudget* const budget_;
  const std::string stream_name_;
  // libvpx's decoder; null until the first admitted key frame and after
  // Release.
  std::unique_ptr<State> state_;
  int64_t held_pixels_ = 0;
  // Set until a key frame decodes, and again after a refused one: the
  // interframes between would be read against pictures of another size.
  bool awaiting_key_frame_ = true;
  base::TimeTicks last_frame_;
  // Since the last frame libvpx failed on, without one decoded after it.
  bool decode_failing_ = false;
  uint64_t refused_key_frames_ = 0;
};

}  // namespace loopback

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VP8_CODEC_H_
