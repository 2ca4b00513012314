/*
 * Wraps libvpx for single VP8 streams and shares one pixel allowance among the decoders. The
 * encoder builds its codec on the first frame and again when the size changes, and hands back one
 * packet per call. A decoder checks a key frame's declared size and trades pixels through the
 * budget before libvpx gets the data, then copies the picture out. The budget and its decoders
 * call each other: Exchange may call Release on other decoders, which raises the same left_ that
 * Exchange then charges.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/vp8_codec.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include "base/logging.h"

namespace loopback {

struct Vp8Encoder::State {
  vpx_codec_ctx_t codec;
  vpx_image_t image;
  int width = 0;
  int height = 0;

  ~State() { vpx_codec_destroy(&codec); }
};

Vp8Encoder::Vp8Encoder(int bitrate_kbps, int key_interval)
    : bitrate_kbps_(bitrate_kbps), key_interval_(key_interval) {}

Vp8Encoder::~Vp8Encoder() = default;

// Drops the old codec first, so a failure leaves state_ null and the next Encode tries again. On
// success the frame count restarts at 0, which makes the next frame a forced key frame.
bool Vp8Encoder::Reset(int width, int height) {
  state_.reset();
  vpx_codec_enc_cfg_t config;
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK)
    return false;
  config.g_w = static_cast<unsigned int>(width);
  config.g_h = static_cast<unsigned int>(height);
  // Timestamps are in milliseconds: Encode steps them by 33 a frame, so frame 3 is stamped 99,
  // about 30 frames a second.
  config.g_timebase.num = 1;
  config.g_timebase.den = 1000;
  config.rc_target_bitrate = static_cast<unsigned int>(bitrate_kbps_);
  config.rc_end_usage = VPX_CBR;
  // No lookahead: a frame's packet is ready in the same Encode call that supplied it, which is
  // what the loop there relies on.
  config.g_lag_in_frames = 0;
  config.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
  config.g_threads = 1;
  config.kf_mode = VPX_KF_AUTO;
  config.kf_max_dist = static_cast<unsigned int>(key_interval_);

  std::unique_ptr<State> state(new State);
  if (vpx_codec_enc_init(&state->codec, vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK) {
    LOG(WARNING) << "vp8 encoder init failed for " << width << "x" << height;
    return false;
  }
  vpx_codec_control(&state->codec, VP8E_SET_CPUUSED, 8);
  state->width = width;
  state->height = height;
  state_ = std::move(state);
  frame_count_ = 0;
  return true;
}

// The planes are borrowed, not copied into the state: they must stay valid for the call, and the
// image is wrapped anew on each one.
bool Vp8Encoder::Encode(const uint8_t* y,
                        const uint8_t* u,
                        const uint8_t* v,
                        int y_stride,
                        int uv_stride,
                        int width,
                        int height,
                        std::vector<uint8_t>* packet) {
  packet->clear();
  if (width <= 0 || height <= 0)
    return false;
  if (!state_ || state_->width != width || state_->height != height) {
    if (!Reset(width, height))
      return false;
  }
  vpx_image_t* image = &state_->image;
  vpx_img_wrap(image, VPX_IMG_FMT_I420, static_cast<unsigned int>(width),
               static_cast<unsigned int>(height), 1, const_cast<uint8_t*>(y));
  // vpx_img_wrap works out the planes as if they followed y in one tight buffer; the caller's own
  // pointers and strides replace that guess.
  image->planes[VPX_PLANE_Y] = const_cast<uint8_t*>(y);
  image->planes[VPX_PLANE_U] = const_cast<uint8_t*>(u);
  image->planes[VPX_PLANE_V] = const_cast<uint8_t*>(v);
  image->stride[VPX_PLANE_Y] = y_stride;
  image->stride[VPX_PLANE_U] = uv_stride;
  image->stride[VPX_PLANE_V] = uv_stride;

  // Frame 0 and each multiple of key_interval_ are forced to be key frames; with an interval of 1
  // that is every frame. The interval is a divisor, so it must not be 0.
  const vpx_enc_frame_flags_t flags = (frame_count_ % key_interval_ == 0) ? VPX_EFLAG_FORCE_KF : 0;
  if (vpx_codec_encode(&state_->codec, image, frame_count_ * 33, 1, flags, VPX_DL_REALTIME) !=
      VPX_CODEC_OK) {
    LOG(WARNING) << "vp8 encode failed: " << vpx_codec_error(&state_->codec);
    return false;
  }
  // Counted only after a successful encode: if a forced key frame fails, the next call still asks
  // for one.
  ++frame_count_;
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* out = vpx_codec_get_cx_data(&state_->codec, &iter)) {
    if (out->kind != VPX_CODEC_CX_FRAME_PKT)
      continue;
    const uint8_t* bytes = static_cast<const uint8_t*>(out->data.frame.buf);
    packet->insert(packet->end(), bytes, bytes + out->data.frame.sz);
  }
  return !packet->empty();
}

// |ready| tells the destructor whether init succeeded, so a codec that never started is not
// destroyed.
struct Vp8Decoder::State {
  vpx_codec_ctx_t codec;
  bool ready = false;

  ~State() {
    if (ready)
      vpx_codec_destroy(&codec);
  }
};

// The sizes are little-endian: bytes 80 42 give 0x4280, and the mask leaves 0x0280, that is 640. A
// declared size of 0 still returns true, and AdmitKeyFrame turns it down. On false the outputs are
// untouched.
bool ReadVp8KeyFrameSize(const uint8_t* data, size_t size, int* width, int* height) {
  // A three-byte frame tag whose lowest bit is 0 for a key frame, the start
  // code 9d 01 2a, then width and height as 14 bits each (the top two bits
  // of each are a scaling hint, not part of the size).
  if (!data || size < 10 || (data[0] & 1) != 0)
    return false;
  if (data[3] != 0x9d || data[4] != 0x01 || data[5] != 0x2a)
    return false;
  *width = (data[6] | data[7] << 8) & 0x3fff;
  *height = (data[8] | data[9] << 8) & 0x3fff;
  return true;
}

void Vp8PixelBudget::Add(Vp8Decoder* decoder) {
  decoders_.push_back(decoder);
}

void Vp8PixelBudget::Remove(Vp8Decoder* decoder) {
  decoders_.erase(std::remove(decoders_.begin(), decoders_.end(), decoder), decoders_.end());
}

bool Vp8PixelBudget::Exchange(Vp8Decoder* asking, int64_t wanted, base::TimeTicks now) {
  // Only the difference is charged. A decoder going from 640x480 to 320x240 has |more| = 76800 -
  // 307200 = -230400, so left_ grows.
  const int64_t more = wanted - asking->held_pixels();
  if (more > left_) {
    std::vector<Vp8Decoder*> quiet;
    // The asking decoder is left out because its pixels are already counted in |more|; those
    // holding nothing have nothing to give.
    for (Vp8Decoder* decoder : decoders_) {
      if (decoder != asking && decoder->held_pixels() > 0 &&
          now - decoder->last_frame() >= kGiveWayQuiet) {
        quiet.push_back(decoder);
      }
    }
    std::sort(quiet.begin(), quiet.end(), [](const Vp8Decoder* a, const Vp8Decoder* b) {
      return a->last_frame() < b->last_frame();
    });
    // Reckoned before anyone goes: a stream let go for a key frame that is
    // refused anyway would wait for its own next key frame for nothing.
    int64_t room = left_;
    size_t giving = 0;
    while (giving < quiet.size() && more > room)
      room += quiet[giving++]->held_pixels();
    if (more > room)
      return false;
    for (size_t i = 0; i < giving; ++i) {
      LOG(WARNING) << "vp8 decoder of " << quiet[i]->stream_name() << ": quiet for "
                   << (now - quiet[i]->last_frame()).InMilliseconds() << " ms, its "
                   << quiet[i]->held_pixels() << " pixels go to " << asking->stream_name();
      quiet[i]->Release();
    }
  }
  // Each Release above has already added its pixels to left_. With left_ 0, two slots wanted and
  // two quiet decoders of one slot each, left_ rises to 2 and ends at 0.
  left_ -= more;
  return true;
}

Vp8Decoder::Vp8Decoder(int max_side, Vp8PixelBudget* budget, const std::string& stream_name)
    : max_side_(max_side), budget_(budget), stream_name_(stream_name) {
  budget_->Add(this);
}

Vp8Decoder::~Vp8Decoder() {
  Release();
  budget_->Remove(this);
}

// May be called repeatedly: a second call gives back 0 pixels. The budget is repaid before
// held_pixels_ is cleared, or the amount would be lost.
void Vp8Decoder::Release() {
  state_.reset();
  budget_->GiveBack(held_pixels_);
  held_pixels_ = 0;
  awaiting_key_frame_ = true;
}

// The budget is asked last, since a successful Exchange changes it. held_pixels_ is updated only
// afterwards because Exchange reads the old value.
bool Vp8Decoder::AdmitKeyFrame(int width, int height, base::TimeTicks now) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  std::string refusal;
  if (width == 0 || height == 0)
    refusal = "no picture";
  else if (width > max_side_ || height > max_side_)
    refusal = "a side beyond " + std::to_string(max_side_);
  else if (!budget_->Exchange(this, pixels, now))
    refusal = "more pixels than the decoders may still hold";
  if (refusal.empty()) {
    held_pixels_ = pixels;
    return true;
  }
  // A sender may repeat it with every frame: the first one is told.
  if (refused_key_frames_++ == 0) {
    LOG(WARNING) << "vp8 decoder of " << stream_name_ << ": a key frame of " << width << "x"
                 << height << " refused: " << refusal;
  }
  return false;
}

bool Vp8Decoder::Decode(const uint8_t* data, size_t size, base::TimeTicks now,
                        I420Frame* frame) {
  if (!data || size == 0)
    return false;
  // Set before the frame is judged, so even refused or undecodable frames keep a stream from
  // counting as quiet.
  last_frame_ = now;
  const bool key_frame = (data[0] & 1) == 0;
  // Also guards the decode call below: whenever state_ is null, awaiting_key_frame_ is set, so no
  // interframe gets there without a codec.
  if (!key_frame && awaiting_key_frame_)
    return false;
  if (key_frame) {
    // libvpx sizes its buffers from a key frame's header before it finds
    // the rest corrupt, and keeps them: the size is judged here first. A
    // key frame too short to say its size, or without its start code,
    // cannot be judged and is no sound key frame: refused as well.
    int key_width = 0, key_height = 0;
    if (!ReadVp8KeyFrameSize(data, size, &key_width, &key_height))
      return false;
    if (!AdmitKeyFrame(key_width, key_height, now)) {
      awaiting_key_frame_ = true;
      return false;
    }
    // Made once and kept across size changes; libvpx resizes its own buffers at a new key frame.
    if (!state_) {
      std::unique_ptr<State> state(new State);
      vpx_codec_dec_cfg_t config;
      memset(&config, 0, sizeof(config));
      config.threads = 1;
      state->ready =
          vpx_codec_dec_init(&state->codec, vpx_codec_vp8_dx(), &config, 0) == VPX_CODEC_OK;
      if (!state->ready) {
        LOG(WARNING) << "vp8 decoder init failed";
        // Returns the pixels AdmitKeyFrame has just taken.
        Release();
        return false;
      }
      state_ = std::move(state);
    }
  }
  if (vpx_codec_decode(&state_->codec, data, static_cast<unsigned int>(size), nullptr, 0) !=
      VPX_CODEC_OK) {
    // A sender may send nothing else: told once until a frame decodes.
    if (!decode_failing_) {
      LOG(WARNING) << "vp8 decoder of " << stream_name_
                   << ": decode failed: " << vpx_codec_error(&state_->codec);
    }
    decode_failing_ = true;
    // A key frame libvpx failed on may have left its buffers at any size
    // it read; the stream starts afresh from its next one.
    if (key_frame)
      Release();
    return false;
  }
  decode_failing_ = false;
  if (key_frame)
    awaiting_key_frame_ = false;
  vpx_codec_iter_t iter = nullptr;
  vpx_image_t* image = vpx_codec_get_frame(&state_->codec, &iter);
  if (!image || image->fmt != VPX_IMG_FMT_I420)
    return false;
  const int width = static_cast<int>(image->d_w);
  const int height = static_cast<int>(image->d_h);
  // Chroma sides round up for odd sizes: 63x47 has 32x24 chroma planes, so the frame takes 2961 +
  // 2 * 768 = 4497 bytes.
  const int chroma_width = (width + 1) / 2;
  const int chroma_height = (height + 1) / 2;
  frame->width = width;
  frame->height = height;
  frame->data.resize(static_cast<size_t>(width) * height +
                     2 * static_cast<size_t>(chroma_width) * chroma_height);
  uint8_t* out = frame->data.data();
  // Copied row by row because libvpx's stride may exceed the width. The image belongs to the
  // codec, so the caller gets its own copy.
  for (int row = 0; row < height; ++row, out += width)
    memcpy(out, image->planes[VPX_PLANE_Y] + row * image->stride[VPX_PLANE_Y], width);
  for (int plane = VPX_PLANE_U; plane <= VPX_PLANE_V; ++plane) {
    for (int row = 0; row < chroma_height; ++row, out += chroma_width)
      memcpy(out, image->planes[plane] + row * image->stride[plane], chroma_width);
  }
  return true;
}

}  // namespace loopback
