// The family engine's video device: runs the camera through the camera
// bridge, shares a display or one window through the screen and window
// captures, sends every frame to the engine, draws the local previews
// ("video-out", "sub-video-out") through the channel's render step and keeps
// the engine's screen-share profile (command 602) in step with the shared
// size.
//
//   device->SelectScreenShare(0, "1");       // display 1; or (window id, "0")
//   device->StartVideo(kVideoTypeScreen);    // capture at 10 frames a second
//   ...
//   device->StopVideo(kVideoTypeScreen);     // the camera profile goes back to the engine
//
// Send modes (GetSendMode): 17 while sharing, 16 while another member's
// screen is received, else 7 below five members on stage and 3 from five on.
//
// Threading: the room calls on client thread 0. Camera frames arrive on the
// camera's thread, screen frames and their size changes on the capture's
// thread. The screen lock covers sending and drawing a screen frame; the
// channel holds it while it closes the engine.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_VIDEO_DEVICE_LUMORA_IMPL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_VIDEO_DEVICE_LUMORA_IMPL_H_

#include <stdint.h>
#include <time.h>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_device.h"
#include "logic/voiptalk/voip_impl/imeeting/ivideo_render.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/live_con_engine.h"
#include "logic/voiptalk/voip_impl/voip_common/camera_device.h"

namespace imeeting {

class MeetingChannelLumoraImpl;

// The screen-share profile block of command 602 (76 bytes, little-endian).
constexpr int kScreenShareInfoSize = 76;
using ScreenShareInfoBlock = std::array<uint8_t, kScreenShareInfoSize>;
ScreenShareInfoBlock GetScreenShareEngineInfo(int32_t ability, bool new_macbook);
// Whether this machine's model name begins with "MacBook8,1"; read once.
bool isNewMacbook();
// The camera profile from the camera switches (beauty, denoise, low light,
// the two beauty exceptions).
uint32_t GetCameraVideoProfile();

class MeetingVideoDeviceLumoraImpl final : public IMeetingVideoDevice,
                                           public ICameraDevice::ICallback,
                                           public base::SupportsWeakPtr<MeetingVideoDeviceLumoraImpl> {
 public:
  // The engine's send modes.
  enum SendMode : uint8_t {
    kSendModeLarge = 3,
    kSendModeSmall = 7,
    kSendModeScreen = 14,
    kSendModeWatchingScreen = 16,
    kSendModeSharing = 17,
  };
  // Members on stage from which the camera is sent in the large mode.
  static constexpr int kLargeModeStageCount = 5;
  // The info record's third value.
  static constexpr int32_t kKindCamera = 1;
  static constexpr int32_t kKindScreen = 10;
  static constexpr int32_t kCaptureFps = 10;

  // Four optional values of the 602 block; empty keeps the block's default.
  struct VoipEngineConfig {
    std::shared_ptr<int64_t> value6;
    std::shared_ptr<int64_t> value12;
    std::shared_ptr<int64_t> width;
    std::shared_ptr<int64_t> height;
  };

  MeetingVideoDeviceLumoraImpl();
  // Stops a screen share this device runs.
  ~MeetingVideoDeviceLumoraImpl();
  MeetingVideoDeviceLumoraImpl(const MeetingVideoDeviceLumoraImpl&) = delete;
  MeetingVideoDeviceLumoraImpl& operator=(const MeetingVideoDeviceLumoraImpl&) = delete;

  void SetChannel(const std::weak_ptr<MeetingChannelLumoraImpl>& channel) { channel_ = channel; }
  // The camera bridge (tests put a camera of their own here).
  void SetCamera(std::shared_ptr<ICameraDevice> camera) { camera_ = std::move(camera); }
  IMeetingVideoDevice::ICallback* GetCallback() const { return callback_.load(std::memory_order_acquire); }
  std::mutex& screen_lock() { return screen_lock_; }
  // The own camera's latest frame; null before one was announced.
  std::shared_ptr<IVideoRender::Frame> GetVideoFrame();
  // The engine while the channel is alive and open, else null.
  std::shared_ptr<MultiMediaComponent::ILiveConEngine> GetEngine() const;
  uint8_t GetSendMode() const;
  int GetCameraIndexByName(const std::string& name);
  std::string GetCameraNameByIndex(int index);
  int Reset();
  bool screen_sharing() const { return screen_sharing_.load(std::memory_order_acquire); }

  // The share's size changed: sends the profile with it (any thread).
  void UpdateScreenShareEngineConfig(int32_t width, int32_t height);
  // One NV12 frame of the share (capture thread): the chroma plane starts
  // width × height bytes after |nv12|.
  void OnScreenFrameReady(const uint8_t* nv12, int width, int height);

  // IMeetingVideoDevice:
  void SetCallback(IMeetingVideoDevice::ICallback* callback) override;
  int StartupCamera() override;
  int ShutdownCamera() override;
  int IsOpenCamera() override;
  int StartupScreenCapture() override;
  int ShutdownScreenCapture() override;
  int RequestCameraVideo(uint64_t member_id, EVideoStreamSizeType size, bool on) override;
  int RequestScreenVideo(uint64_t member_id) override;
  int StartVideo(EVideoType type) override;
  int StopVideo(EVideoType type) override;
  int SetFrontOrBackCamera(bool front) override;
  std::list<std::string> GetMonitorList() override;
  int SelectScreenShare(uint64_t window_id, const std::string& monitor_id) override;
  std::list<std::string> GetCameraList() override;
  int SelectCamera(const std::string& name) override;
  std::string GetCurrentCamera() override;
  void SetFaceBeautyLevel(int level) override;
  bool IsSupportFaceBeauty() override;
  void EnableVirtualBackground(bool on, const std::string& image_path) override;
  bool EnableLowLight(bool on) override;

  // ICameraDevice::ICallback (camera thread):
  void OnVideoFrameReady(const std::vector<uint8_t>& frame, int width, int height, int,
                         double dblSampleTime, uint8_t* data) override;

 private:
  // Thread 0: the first frame after a camera start announces the camera.
  void AnnounceCamera();
  void SetScreenShareEngineConfig();
  // 0 when a capture started, -1 without a target or when it cannot start.
  int StartScreenForMac();
  int StopScreenForMac();
  // Stops both captures and detaches them from this device.
  void StopAllCaptures();

  std::atomic<IMeetingVideoDevice::ICallback*> callback_{nullptr};
  std::shared_ptr<ICameraDevice> camera_;
  bool local_camera_announced_ = false;  // camera-state lock
  std::weak_ptr<MeetingChannelLumoraImpl> channel_;
  std::shared_ptr<IVideoRender::Frame> last_local_frame_;  // frame lock
  uint64_t window_id_ = 0;
  int32_t monitor_id_ = 1;
  VoipEngineConfig screen_share_config_;  // settings lock
  std::string current_camera_name_;

  std::mutex screen_lock_;
  std::mutex frame_lock_;
  std::mutex camera_state_lock_;
  std::mutex settings_lock_;
  std::atomic<bool> screen_sharing_{false};
  std::atomic<bool> camera_open_{false};
  std::atomic<time_t> last_frame_log_time_{0};
  // The share's I420 frame; re-made only when the size changes (screen lock).
  std::vector<uint8_t> screen_i420_;
  // Made on thread 0, copied on the camera's thread.
  const base::WeakPtr<MeetingVideoDeviceLumoraImpl> weak_this_;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_VIDEO_DEVICE_LUMORA_IMPL_H_
