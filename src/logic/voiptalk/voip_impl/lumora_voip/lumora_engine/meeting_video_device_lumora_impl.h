// The family engine's video device. Camera, screen and window capture are
// not built on this platform yet: every capture operation fails with -1
// and the device lists are empty. The screen lock keeps the screen path out
// of the engine while the channel closes it.
//
// Threading: client thread 0; the callback and the lock are read on the
// capture threads too.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_VIDEO_DEVICE_LUMORA_IMPL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_VIDEO_DEVICE_LUMORA_IMPL_H_

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_device.h"
#include "logic/voiptalk/voip_impl/imeeting/ivideo_render.h"

namespace imeeting {

class MeetingChannelLumoraImpl;

class MeetingVideoDeviceLumoraImpl final : public IMeetingVideoDevice,
                                           public base::SupportsWeakPtr<MeetingVideoDeviceLumoraImpl> {
 public:
  MeetingVideoDeviceLumoraImpl();
  ~MeetingVideoDeviceLumoraImpl();
  MeetingVideoDeviceLumoraImpl(const MeetingVideoDeviceLumoraImpl&) = delete;
  MeetingVideoDeviceLumoraImpl& operator=(const MeetingVideoDeviceLumoraImpl&) = delete;

  void SetChannel(const std::weak_ptr<MeetingChannelLumoraImpl>& channel) { channel_ = channel; }
  ICallback* GetCallback() const { return callback_.load(std::memory_order_acquire); }
  std::mutex& screen_lock() { return screen_lock_; }
  // The own camera's latest frame; null without a camera.
  std::shared_ptr<IVideoRender::Frame> GetVideoFrame();

  // IMeetingVideoDevice:
  void SetCallback(ICallback* callback) override;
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

 private:
  std::atomic<ICallback*> callback_{nullptr};
  std::weak_ptr<MeetingChannelLumoraImpl> channel_;
  std::mutex screen_lock_;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_VIDEO_DEVICE_LUMORA_IMPL_H_
