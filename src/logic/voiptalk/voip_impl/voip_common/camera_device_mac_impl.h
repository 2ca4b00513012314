// The camera bridge: ICameraDevice over the process-wide video-talk manager,
// and the manager's receiver YbqAUVideoDataSourceImpl, which hands each
// frame to the bridge's callback. Every operation returns 1.
//
// Threading: Init, Startup, Shutdown and Uninit on the binding's thread;
// OnVideoDataCome on the camera's session thread. The receiver lives for
// the whole process; only its device pointer changes.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAMERA_DEVICE_MAC_IMPL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAMERA_DEVICE_MAC_IMPL_H_

#include <stdint.h>

#include <atomic>
#include <list>
#include <memory>
#include <string>

#include "logic/voiptalk/voip_impl/voip_common/camera_device.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_talk_manager.h"

namespace imeeting {

class CameraDeviceMacImpl final : public ICameraDevice, public std::enable_shared_from_this<CameraDeviceMacImpl> {
 public:
  CameraDeviceMacImpl() = default;
  ~CameraDeviceMacImpl();
  CameraDeviceMacImpl(const CameraDeviceMacImpl&) = delete;
  CameraDeviceMacImpl& operator=(const CameraDeviceMacImpl&) = delete;

  ICallback* callback() const { return callback_.load(std::memory_order_acquire); }

  // ICameraDevice:
  int Init(int cameraIndex, int width, int height, ICallback* callback) override;
  int Startup() override;
  int Shutdown() override;
  int Uninit() override;
  std::list<std::string> GetCameraList() override;
  void SetVideoProfile(unsigned int profile) override;
  void ApplySkinSmooth(int level) override;
  void ApplySkinBright(int level) override;

 private:
  // Forgets the callback and takes the receiver off the manager.
  void Detach();

  std::atomic<ICallback*> callback_{nullptr};
};

}  // namespace imeeting

class YbqAUVideoDataSourceImpl final : public QafVideoTalkManagerDelegate {
 public:
  // The one receiver, made on first use.
  static YbqAUVideoDataSourceImpl* SharedInstance();

  void set_video_device_impl(imeeting::CameraDeviceMacImpl* device) { video_device_impl_.store(device); }
  imeeting::CameraDeviceMacImpl* video_device_impl() const { return video_device_impl_.load(); }

  // QafVideoTalkManagerDelegate:
  void OnVideoDataCome(uint8_t* frame, int32_t width, int32_t height) override;

 private:
  YbqAUVideoDataSourceImpl() = default;
  ~YbqAUVideoDataSourceImpl() = delete;

  std::atomic<imeeting::CameraDeviceMacImpl*> video_device_impl_{nullptr};
};

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAMERA_DEVICE_MAC_IMPL_H_
