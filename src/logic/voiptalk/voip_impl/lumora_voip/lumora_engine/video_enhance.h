// The engine library's camera enhancer (skin smoothing and brightening, a
// background mask), as the camera device calls it. The library is loaded
// from outside; without it installed (SetVideoEnhanceLibrary) there is no
// enhancer: createVideoEnhance() returns null, setEffcetProfile() does
// nothing and getCurrentTimeMs() reads the monotonic clock.
//
// Threading: an enhancer is used on one thread at a time (the camera's
// session thread); the library hooks may be installed from any thread.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_VIDEO_ENHANCE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_VIDEO_ENHANCE_H_

#include <stdint.h>

#include <functional>
#include <string>

class IVPPVideoEnhance {
 public:
  virtual ~IVPPVideoEnhance() = default;

  virtual int PrepareStep1() = 0;
  virtual int PrepareStep2() = 0;
  virtual int PrepareStep3() = 0;
  virtual int PrepareStep4() = 0;
  virtual int SetConfigText(const std::string& text) = 0;
  // |level| from 0.0 to 1.0.
  virtual int SetSkinSmooth(float level) = 0;
  virtual int SetSkinBright(float level) = 0;
  virtual int SetBackgroundMask(bool enable, const std::string& path, const std::string& extra) = 0;
  // Works in place on one contiguous I420 frame.
  virtual int EnhanceFrame(uint8_t* frame, int width, int height) = 0;
  // May write plane pointers into |planes| (two entries).
  virtual int FinishFrame(uint8_t* frame, int width, int height, uint8_t** planes) = 0;

  static void setEffcetProfile(uint32_t profile);
  // A new enhancer owned by the caller, or null without the library.
  static IVPPVideoEnhance* createVideoEnhance();
  static int64_t getCurrentTimeMs();
};

// The library's entry points; an empty member keeps the default above.
struct VideoEnhanceLibrary {
  std::function<void(uint32_t profile)> set_effect_profile;
  std::function<IVPPVideoEnhance*()> create_video_enhance;
  std::function<int64_t()> current_time_ms;
};

// Installs the library; a default-made value removes it.
void SetVideoEnhanceLibrary(VideoEnhanceLibrary library);

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_VIDEO_ENHANCE_H_
