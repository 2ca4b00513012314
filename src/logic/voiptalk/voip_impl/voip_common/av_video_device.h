// A plain camera capture class: one capture session with one camera input
// and one video data output; every frame is handed to a data source as the
// address of two plane pointers {Y, UV} of a tightly packed NV12 frame (rows
// with padding are repacked first), or in heart-rate mode as the BGRA sample
// itself. The meeting's camera runs through QafVideoDevice; this class
// stands beside it for callers that want a bare camera.
//
//   AVVideoDevice device(camera::MakeSystemCaptureDeviceProvider());
//   device.setDataSource(&source);
//   if (device.setupSessionWithCameraFront(true)) device.startSession();
//
// Cameras on Linux have no side; a name holding "back" counts as the back
// camera, every other one as the front camera.
//
// Threading: the operations on one thread; frames are repacked and handed
// on on the device's own thread "ybqvideodevice". The delegate is told on
// the caller's thread.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_AV_VIDEO_DEVICE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_AV_VIDEO_DEVICE_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/threading/thread.h"
#include "camera/capture_device.h"
#include "camera/capture_session.h"
#include "camera/pixel_buffer.h"

class AVVideoDevice;

class AVVideoDeviceDelegate {
 public:
  virtual void videoDeviceCameraFront(AVVideoDevice* /*device*/) {}
  virtual void videoDeviceCameraBack(AVVideoDevice* /*device*/) {}
  virtual void videoDeviceSessionBegan(AVVideoDevice* /*device*/) {}

 protected:
  ~AVVideoDeviceDelegate() = default;
};

class AVVideoDataSource {
 public:
  // |planes| is the address of two plane pointers, valid during the call.
  virtual void VideoDevPutData(uint8_t** /*planes*/, uint32_t /*width*/, uint32_t /*height*/) {}
  virtual void VideoDevPutData_MP(uint8_t** /*planes*/, uint32_t /*width*/, uint32_t /*height*/) {}
  virtual void HeartRateFrameOut(const std::shared_ptr<const camera::PixelBuffer>& /*sample*/) {}

 protected:
  ~AVVideoDataSource() = default;
};

class AVVideoDevice final : public camera::CaptureSession::Observer {
 public:
  static constexpr int kPositionBack = 1;
  static constexpr int kPositionFront = 2;

  explicit AVVideoDevice(std::shared_ptr<camera::CaptureDeviceProvider> cameras);
  ~AVVideoDevice();
  AVVideoDevice(const AVVideoDevice&) = delete;
  AVVideoDevice& operator=(const AVVideoDevice&) = delete;

  bool setupSession() { return true; }
  // Builds the session on the front (else the back) camera; false without
  // a camera that opens.
  bool setupSessionWithCameraFront(bool front);
  void startSession();
  void stopSession();
  bool isRunning();
  void toggleCamera();
  int cameraCount();
  bool isCameraFront();
  // The first camera of the system, whatever the side asked for; false
  // when there is none.
  bool cameraWithPosition(int position, camera::CaptureDeviceInfo* camera);
  int getCaptureFps() const { return 24; }
  void setFrameDuration();
  // Cameras on this platform have neither flash nor torch.
  void setFlashModeOn() {}
  void setFlashModeOff() {}
  void setTorchModeOn() {}
  void setTorchModeOff() {}
  void enableFocus() {}

  // A session failure; |code| is the failure's code when it carries one.
  void onVideoError(const int* code);
  void onVideoStart() { videoDevErrCode = 0; }
  void onVideoStop() {}

  void setDelegate(AVVideoDeviceDelegate* delegate) { delegate_ = delegate; }
  void setDataSource(AVVideoDataSource* source) { data_source_ = source; }
  void setIsForHeartRate(bool on) { is_for_heart_rate_ = on; }
  void setMIsMultiVideo(int32_t on) { is_multi_video_ = on; }
  // Bytes of the repack buffer; 0 while no padded frame came.
  size_t cameraBufferSize();

  // 0 none, 1 a set-up or device error, else the session's error code.
  std::atomic<int32_t> videoDevErrCode{0};

 private:
  // camera::CaptureSession::Observer:
  void OnSessionDidStartRunning() override { onVideoStart(); }
  void OnSessionDidStopRunning() override { onVideoStop(); }
  void OnSessionRuntimeError(const std::string& error) override;
  void OnSessionDeviceDisconnected() override {}

  // A camera that opens, as an input; false (and error code 1) otherwise.
  bool MakeInput(const camera::CaptureDeviceInfo& camera);
  int PositionOf(const camera::CaptureDeviceInfo& camera) const;
  void OnSample(std::shared_ptr<const camera::PixelBuffer> sample);
  void NewVideoSample(const std::shared_ptr<const camera::PixelBuffer>& sample);
  void FreeCameraBuffer();

  const std::shared_ptr<camera::CaptureDeviceProvider> cameras_;
  base::Thread queue_;
  std::unique_ptr<camera::CaptureSession> session_;
  bool has_input_ = false;
  camera::CaptureDeviceInfo video_input_;
  std::recursive_mutex start_lock_;
  AVVideoDeviceDelegate* delegate_ = nullptr;
  std::atomic<AVVideoDataSource*> data_source_{nullptr};
  std::atomic<bool> is_for_heart_rate_{false};
  std::atomic<int32_t> is_multi_video_{0};
  // The repacked frame; frees and repacks never overlap.
  std::mutex buffer_lock_;
  std::vector<uint8_t> camera_buf_;
};

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_AV_VIDEO_DEVICE_H_
