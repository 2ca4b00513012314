// Camera, screen and window capture, video requests, beauty and low-light
// settings of a room.
//
// Threading: operations on client thread 0. The received/paused callbacks
// come synchronously from the channel's OnVideoStatusChange (thread 0); the
// first OnCameraVideoReceived of the own camera is re-posted to thread 0;
// GetOnStageMembersCount is asked from the camera frame path.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_VIDEO_DEVICE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_VIDEO_DEVICE_H_

#include <stdint.h>

#include <list>
#include <string>
#include <vector>

namespace imeeting {

class IMeetingVideoDevice {
 public:
  enum EVideoType : int32_t {
    kVideoTypeCamera = 1,
    kVideoTypeScreen = 2,  // a display or a window
  };

  // The size class of a requested remote camera stream, as the room asks
  // for it (1 large, 2 small); passed through unchanged.
  enum EVideoStreamSizeType : int32_t {
    kVideoStreamSizeLarge = 1,
    kVideoStreamSizeSmall = 2,
  };

  // IsOpenCamera()'s answer for an open camera.
  static constexpr int kCameraOpen = 2;

  class ICallback {
   public:
    virtual void OnCameraVideoReceived(uint64_t member_id, const std::string& stream_id) = 0;
    virtual void OnCameraVideoPaused(uint64_t member_id, const std::string& stream_id) = 0;
    virtual void OnScreenVideoReceived(uint64_t member_id, const std::string& stream_id) = 0;
    virtual void OnScreenVideoPaused(uint64_t member_id, const std::string& stream_id) = 0;
    virtual void OnCameraDeviceChanged(const std::vector<std::string>& cameras) = 0;
    virtual int GetOnStageMembersCount() = 0;
    virtual void OnVideoStreamUpdate(uint64_t member_id, const std::string& stream_id, int state) {
      (void)member_id;
      (void)stream_id;
      (void)state;
    }

   protected:
    ~ICallback() = default;
  };

  virtual void SetCallback(ICallback* callback) = 0;
  // 0 on success, -1 on failure.
  virtual int StartupCamera() = 0;
  virtual int ShutdownCamera() = 0;
  // kCameraOpen when the camera is open.
  virtual int IsOpenCamera() = 0;
  virtual int StartupScreenCapture() = 0;
  virtual int ShutdownScreenCapture() = 0;
  virtual int RequestCameraVideo(uint64_t member_id, EVideoStreamSizeType size, bool on) = 0;
  virtual int RequestScreenVideo(uint64_t member_id) = 0;
  virtual int StartVideo(EVideoType type) = 0;
  virtual int StopVideo(EVideoType type) = 0;
  virtual int SetFrontOrBackCamera(bool front) = 0;
  virtual std::list<std::string> GetMonitorList() = 0;
  // |monitor_id| is a decimal text.
  virtual int SelectScreenShare(uint64_t window_id, const std::string& monitor_id) = 0;
  virtual std::list<std::string> GetCameraList() = 0;
  virtual int SelectCamera(const std::string& name) = 0;
  virtual std::string GetCurrentCamera() = 0;
  virtual void SetFaceBeautyLevel(int level) = 0;
  virtual bool IsSupportFaceBeauty() = 0;
  virtual void EnableVirtualBackground(bool on, const std::string& image_path) = 0;
  virtual bool EnableLowLight(bool on) = 0;

 protected:
  ~IMeetingVideoDevice() = default;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_VIDEO_DEVICE_H_
