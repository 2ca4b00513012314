// A capture session: one camera input, one video data output, a quality
// preset, a frame rate, and a running state, in the shape the camera
// device drives it. Changes between BeginConfiguration() and
// CommitConfiguration() take effect together; a running session reopens its
// camera on commit when the input or the preset changed.
//
// Presets, as the device tries them: k1280x720, k960x540 and the fixed
// sizes need that exact size of the camera; kMedium needs a size of at
// least 480x360 and captures at the smallest such; kLow takes any camera
// and captures at its smallest size of at least 192x144 (else its largest);
// kPhoto takes any camera at its largest size. Without an input every
// preset is accepted. Pictures are scaled to the output's size when the
// camera delivers another.
//
//   CaptureSession session(cameras, &observer);
//   session.BeginConfiguration();
//   if (session.CanAddInput(info)) session.AddInput(info);
//   session.SetPreset(SessionPreset::k1280x720);
//   session.CommitConfiguration();
//   session.AddOutput({{1280, 720}, PixelFormat::kNV12, on_sample});
//   session.StartRunning();
//
// Threading: every operation from any thread (one lock inside). The output's
// sample callback and OnSessionRuntimeError / OnSessionDeviceDisconnected
// run on the camera's capture thread; the start and stop notifications on
// the thread that asked for them. Nothing is called after the session is
// destroyed. An observer must not destroy the session from a notification.

#ifndef CAMERA_CAPTURE_SESSION_H_
#define CAMERA_CAPTURE_SESSION_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "camera/buffer_pool.h"
#include "camera/capture_device.h"

namespace camera {

enum class SessionPreset {
  k1280x720,
  k960x540,
  kMedium,
  kLow,
  k640x480,
  k352x288,
  k320x240,
  kPhoto,
};

const char* SessionPresetName(SessionPreset preset);

class CaptureSession {
 public:
  class Observer {
   public:
    virtual void OnSessionDidStartRunning() = 0;
    virtual void OnSessionDidStopRunning() = 0;
    virtual void OnSessionRuntimeError(const std::string& error) = 0;
    // The attached camera went away while the session ran.
    virtual void OnSessionDeviceDisconnected() = 0;

   protected:
    ~Observer() = default;
  };

  using SampleCallback = std::function<void(std::shared_ptr<const PixelBuffer> sample)>;

  struct VideoDataOutput {
    // 0x0 keeps the camera's size.
    FrameSize size;
    PixelFormat format = PixelFormat::kNV12;
    SampleCallback on_sample;
  };

  // |observer| may be null; it must outlive the session.
  CaptureSession(std::shared_ptr<CaptureDeviceProvider> provider, Observer* observer);
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  CaptureDeviceProvider* provider() const { return provider_.get(); }

  void BeginConfiguration();
  void CommitConfiguration();

  bool CanSetPreset(SessionPreset preset);
  void SetPreset(SessionPreset preset);
  SessionPreset preset();
  // Whether |preset| suits |device| (what CanSetPreset answers once the
  // device is the input).
  static bool DeviceAcceptsPreset(SessionPreset preset, const CaptureDeviceInfo& device);
  // The size |preset| captures |device| at; 0x0 when the device names none.
  static FrameSize CaptureSize(SessionPreset preset, const CaptureDeviceInfo& device);

  // False when an input is attached already or the device is not connected.
  bool CanAddInput(const CaptureDeviceInfo& device);
  void AddInput(const CaptureDeviceInfo& device);
  void RemoveInput();
  bool has_input();
  CaptureDeviceInfo input();

  // False when an output is attached already.
  bool CanAddOutput();
  void AddOutput(const VideoDataOutput& output);
  void RemoveOutput();
  bool has_output();

  void SetFrameRate(int frames_per_second);
  int frame_rate();

  void StartRunning();
  void StopRunning();
  bool IsRunning();

 private:
  // Opens the camera for the current input, preset and output. Lock held;
  // returns the error text when the camera cannot be opened.
  std::string OpenStreamLocked();
  // Closes the camera with the lock released for the wait.
  void CloseStream(std::unique_lock<std::mutex>* hold);
  void OnFrame(uint64_t generation, BufferPool* scaled, std::shared_ptr<const PixelBuffer> frame);
  void OnStreamError(uint64_t generation, const std::string& error);

  const std::shared_ptr<CaptureDeviceProvider> provider_;
  Observer* const observer_;

  std::mutex lock_;
  int configuring_ = 0;
  bool needs_reopen_ = false;
  SessionPreset preset_ = SessionPreset::kPhoto;
  bool has_input_ = false;
  CaptureDeviceInfo input_;
  bool has_output_ = false;
  VideoDataOutput output_;
  int frame_rate_ = 0;
  bool running_ = false;
  // Frames of an older stream are dropped.
  uint64_t generation_ = 0;
  std::unique_ptr<CaptureStream> stream_;
};

}  // namespace camera

#endif  // CAMERA_CAPTURE_SESSION_H_
