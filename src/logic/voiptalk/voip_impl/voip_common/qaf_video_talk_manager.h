// The process-wide owner of the camera capture device: starts and stops
// capture, lists the cameras, records the camera chosen by name, and passes
// the device's callbacks on to one delegate of its own (the camera bridge's
// receiver).
//
//   QafVideoTalkManager* manager = QafVideoTalkManager::sharedInstace();
//   manager->setVideoDelegate(receiver);
//   manager->selectVideoDevice("Desk Camera");   // used by the next start
//   manager->startVideoSession();
//   ...                                          // receiver->OnVideoDataCome(...)
//   manager->stopVideoSession();                 // the device is dropped
//
// Threading: the manager takes a lock only around its own fields; its
// operations run on the camera bridge's thread. Relayed callbacks arrive on
// the device's threads: frames on its session thread, failures and camera
// count changes on client thread 0.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_VIDEO_TALK_MANAGER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_VIDEO_TALK_MANAGER_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/capture_device.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_device.h"

class QafVideoTalkManagerDelegate {
 public:
  // |frame| is the device's plane array {Y, U}, valid during the call only.
  virtual void OnVideoDataCome(uint8_t* frame, int32_t width, int32_t height) {}
  virtual void OnVideoDeviceSessionBegan() {}
  virtual void OnVideoDeviceSessionFinished() {}
  virtual void OnVideoDeviceDidFailWithError(const QafVideoError* error) {}
  virtual void OnVideoDeviceCountChanged() {}

 protected:
  ~QafVideoTalkManagerDelegate() = default;
};

class QafVideoTalkManager final : public QafVideoDeviceDelegate {
 public:
  static QafVideoTalkManager* sharedInstace();

  // The cameras and the display keeper the devices made from now on use
  // (the machine's by default); the current device is replaced.
  void setCaptureDeviceProvider(std::shared_ptr<camera::CaptureDeviceProvider> cameras,
                                QafDisplayAwakeMaker make_display_awake = QafDisplayAwakeMaker());
  std::shared_ptr<camera::CaptureDeviceProvider> captureDeviceProvider();

  void startVideoSession();
  void stopVideoSession();
  std::vector<std::string> allVideoDeviceName();
  void selectVideoDevice(const std::string& name);
  // The attached camera's name; false without one.
  bool currentVideoCameraDevice(std::string* name);

  // The current device, or null.
  std::shared_ptr<QafVideoDevice> videoDevice();
  void setVideoDelegate(QafVideoTalkManagerDelegate* delegate);
  QafVideoTalkManagerDelegate* videoDelegate();

  // QafVideoDeviceDelegate:
  void videoDeviceSessionBegan(QafVideoDevice* device) override;
  void videoDeviceSessionFinished(QafVideoDevice* device) override;
  void videoDeviceCountChanged(QafVideoDevice* device) override;
  void videoDeviceDidFailWithError(QafVideoDevice* device, const QafVideoError* error) override;
  int32_t videoDevicePutData(QafVideoDevice* device, uint8_t* planes, uint32_t width, uint32_t height,
                             bool isNewMacBook) override;

 private:
  QafVideoTalkManager();
  ~QafVideoTalkManager() = delete;
  std::shared_ptr<QafVideoDevice> MakeDeviceLocked();

  std::mutex lock_;
  std::shared_ptr<camera::CaptureDeviceProvider> cameras_;
  QafDisplayAwakeMaker make_display_awake_;
  std::shared_ptr<QafVideoDevice> videoDevice_;
  std::mutex delegate_lock_;
  QafVideoTalkManagerDelegate* videoDelegate_ = nullptr;
};

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_VIDEO_TALK_MANAGER_H_
