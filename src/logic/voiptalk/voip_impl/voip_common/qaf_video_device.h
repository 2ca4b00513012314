// The camera capture device: one capture session, the list of cameras
// followed through plugging and unplugging, the camera chosen by name,
// capture at 1280x720 and 24 frames per second, the display kept awake while
// capturing, a watchdog over the first 5 seconds after a start, and the frame
// path: every sample is converted into one I420 buffer (libyuv), enhanced
// when a video profile is set, and handed synchronously to the delegate as
// the address of two plane pointers {Y, U}.
//
//   auto device = QafVideoDevice::Create(cameras);
//   device->setDeviceDelegate(manager);
//   device->setupSession();
//   device->startSession();   // frames: delegate->videoDevicePutData(...)
//   device->stopSession();
//
// Threading: setupSession, startSession, stopSession and the camera choice
// run on the caller's thread (never the session thread, which they wait
// for) and are serialised by the device's lock. Frames are processed on the
// device's session thread "CameraSession"; a sample arriving while one is
// queued or in processing is dropped. The session is started, and hot-plug
// news, the watchdog and one failure log are handled, on client thread 0.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_VIDEO_DEVICE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_VIDEO_DEVICE_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "base/threading/thread.h"
#include "base/time/time.h"
#include "camera/capture_device.h"
#include "camera/capture_session.h"
#include "camera/pixel_buffer.h"
#include "logic/voiptalk/voip_impl/voip_common/gpu_image_filter.h"

class IVPPVideoEnhance;
class QOpenGLShaderProgram;

namespace imeeting {
class QvxGPURgbaToYuvConvFilter;
}
class QafVideoDevice;

// Keeps the display awake while the camera captures.
class QafDisplayAwake {
 public:
  virtual ~QafDisplayAwake() = default;
  virtual void Hold() = 0;
  virtual void Release() = 0;
};

// Makes the keeper a device uses; an empty maker gives the desktop's
// screen-saver inhibition on the session bus.
using QafDisplayAwakeMaker = std::function<std::unique_ptr<QafDisplayAwake>()>;

// A failure the device reports; null stands for a failure without detail.
struct QafVideoError {
  std::string description;
};

class QafVideoDeviceDelegate {
 public:
  virtual void videoDeviceSessionBegan(QafVideoDevice* device) {}
  // Declared for the delegate; the device never sends it.
  virtual void videoDeviceSessionFinished(QafVideoDevice* device) {}
  virtual void videoDeviceCountChanged(QafVideoDevice* device) {}
  virtual void videoDeviceDidFailWithError(QafVideoDevice* device, const QafVideoError* error) = 0;
  // |planes| is the address of two plane pointers {Y, U} of one contiguous
  // I420 frame, valid during the call only. The result is ignored.
  virtual int32_t videoDevicePutData(QafVideoDevice* device, uint8_t* planes, uint32_t width, uint32_t height,
                                     bool isNewMacBook) {
    return 0;
  }

 protected:
  ~QafVideoDeviceDelegate() = default;
};

class QafVideoDevice final : public std::enable_shared_from_this<QafVideoDevice>,
                             public camera::CaptureSession::Observer,
                             public camera::CaptureDeviceProvider::Observer {
 public:
  static constexpr int kCaptureWidth = 1280;
  static constexpr int kCaptureHeight = 720;

  // The device with its session thread; it listens to |cameras|.
  static std::shared_ptr<QafVideoDevice> Create(std::shared_ptr<camera::CaptureDeviceProvider> cameras,
                                                QafDisplayAwakeMaker make_display_awake = QafDisplayAwakeMaker());
  ~QafVideoDevice();
  QafVideoDevice(const QafVideoDevice&) = delete;
  QafVideoDevice& operator=(const QafVideoDevice&) = delete;

  // Whether a machine of model |model| captures in BGRA.
  static bool IsBgraMachineModel(const std::string& model);
  // The machine's model text; empty when unknown.
  static std::string ReadMachineModel();
  // Names of the cameras, without empty ones, in the system's order.
  static std::vector<std::string> allVideoDeviceName(camera::CaptureDeviceProvider* cameras);
  static int cameraCount(camera::CaptureDeviceProvider* cameras);

  // Session.
  bool setupSession();
  void startSession();
  void stopSession();
  bool isRunning();
  static int getCaptureFps() { return 24; }
  void setFrameDuration();
  // Whether capture from the camera (|camera| true) or the microphone is
  // permitted; only the camera is checked here.
  bool checkDeviceReady(bool camera);

  // Camera choice.
  // The attached camera; false without one.
  bool selectedVideoDevice(camera::CaptureDeviceInfo* device);
  // Attaches |device|, or detaches the camera when it is null.
  void setSelectedVideoDevice(const camera::CaptureDeviceInfo* device);
  void setSelectedCameraName(const std::string& name);
  void onlyUpdateCameraName(const std::string& name);
  void refreshDevices();
  std::vector<camera::CaptureDeviceInfo> videoDevices();
  std::string selectedCameraName();

  // The delegate is held weakly: it must clear itself before it goes.
  void setDeviceDelegate(QafVideoDeviceDelegate* delegate);
  QafVideoDeviceDelegate* deviceDelegate();

  // Frame path.
  // The sample callback of the capture output (any thread). False when the
  // sample was dropped because another one is queued or in processing.
  bool captureOutput(std::shared_ptr<const camera::PixelBuffer> sample);
  // Processes one sample; on the session thread.
  void newVideoSample(const camera::PixelBuffer& sample);
  void setPaused(bool paused) { paused_.store(paused); }
  bool paused() const { return paused_.load(); }
  bool hasOutput() const { return mHasOutput.load(); }
  bool isNewMacBook() const { return bIsNewMacBook.load(); }
  bool isStartSession() const { return isStartSession_.load(); }

  // Enhancement, each queued on the session thread.
  void setVideoProfile(uint32_t profile);
  void applySkinSmooth(int32_t level);
  void applySkinBright(int32_t level);
  // |path| null: no picture.
  void applyBackgroundMask(bool enable, const std::string* path);

  // The view of the local preview; hidden when the session stops.
  void onCameraRender(QWidget* view);

  // GPU toolbox. The program keeps GPU processing switched off (the build
  // switch LUMORA_GPU_PROCESSING): the hooks below and the frame path never
  // reach these. Each runs where the GPU processing context is current
  // (QvxGPUImageContext::useImageProcessingContext) and leaves its result in
  // the output framebuffer, which gpuOutput() hands to its targets.
  //
  // NV12 (Y plane, then (w + 1) / 2 x (h + 1) / 2 interleaved U, V pairs)
  // drawn as full-range BT.601 RGB into a w x h output framebuffer.
  void convertYUVToRBGOutput(const uint8_t* yPlaneData, const uint8_t* uvPlaneData, int32_t width, int32_t height);
  // A new single-channel texture of |width| x |height| bytes; its name.
  uint32_t textureYUV(const uint8_t* bytes, int32_t width, int32_t height);
  void updateTextureYUV(const uint8_t* bytes, int32_t width, int32_t height, uint32_t texName);
  // Uploads a BGRA frame as the output framebuffer and tells the targets.
  void doGpuConvert(const camera::PixelBuffer& bgra, int64_t time_us);
  // Reads the output framebuffer back as NV12 (RGBA converted with
  // Bitmap2Yuv420p_calc2). The framebuffer's own size counts; a different
  // |width| x |height| is logged. False without an output framebuffer.
  bool readOutputPixelsToYUVData(std::vector<uint8_t>* data, int32_t width, int32_t height);
  // Deletes the plane textures.
  void deleteGpuSession();
  bool isUseYUVOrBGRAPixelType() const { return true; }
  // The next filter mode for the camera's GPU path; nothing while GPU
  // processing is switched off. Caller's thread; the chain is rebuilt on
  // the session thread.
  void switchFilter();
  imeeting::QvxGPUOutput* gpuOutput() { return &gpu_output_; }
  // The size of the last NV12 frame drawn by convertYUVToRBGOutput.
  int32_t gpuCameraFrameWidth() const { return mGpuCameraFrameWidth; }
  int32_t gpuCameraFrameHeight() const { return mGpuCameraFrameHeight; }

  // The watchdog's wait after the session reports its start (5 s).
  void setStartWatchdogDelay(base::TimeDelta delay) { watchdog_delay_ = delay; }
  // Runs |task| on the session thread and waits for it; never call from it.
  void RunOnSessionQueueAndWait(const base::Closure& task);

  // CaptureSession::Observer:
  void OnSessionDidStartRunning() override;
  void OnSessionDidStopRunning() override;
  void OnSessionRuntimeError(const std::string& error) override;
  void OnSessionDeviceDisconnected() override;
  // CaptureDeviceProvider::Observer:
  void OnCaptureDeviceConnected(const camera::CaptureDeviceInfo& device) override;
  void OnCaptureDeviceDisconnected(const camera::CaptureDeviceInfo& device) override;

 private:
  QafVideoDevice(std::shared_ptr<camera::CaptureDeviceProvider> cameras, QafDisplayAwakeMaker make_display_awake);
  void init();

  void ensureVideoSessionQueue();
  // Steps of the frame path.
  void ProcessSample(std::shared_ptr<const camera::PixelBuffer> sample);
  void notifyRender(uint8_t** planes, int width, int height);
  void VideoDevPutDataDevice(uint8_t* planes, uint32_t width, uint32_t height);
  using GpuHook = void (QafVideoDevice::*)();
  // Frees mCameraBuf; on the session thread.
  void FreeCameraBuffer();
  void FreeCameraBufferAndRun(GpuHook gpu_hook);
  // Frees it there, runs |gpu_hook| after, and waits.
  void FreeCameraBufferOnSessionQueue(GpuHook gpu_hook);
  // The enhancement settings, on the session thread.
  void SetVideoProfileNow(uint32_t profile);
  void ApplySkinSmoothNow(int32_t level);
  void ApplySkinBrightNow(int32_t level);
  void ApplyBackgroundMaskNow(bool enable, const std::string& path);

  // Notification handlers.
  void onVideoError(const std::string& error);
  void onVideoStart();
  void onVideoStop();
  void onVideoDisconnected();
  void avCaptureDeviceConnectedStateChanged();
  static void RunWatchdog(std::weak_ptr<QafVideoDevice> weak);
  static void StartOnMainQueue(std::weak_ptr<QafVideoDevice> weak);
  static void HotPlugOnMainQueue(std::weak_ptr<QafVideoDevice> weak);
  static void LogSelectFailedOnMainQueue();

  // The GPU hooks; beyond resetting the plane textures they do nothing
  // while GPU processing is switched off.
  void onGpuInit();
  void onGpuSetupSession();
  void onGpuStartSession();
  void onGpuStartSessionMainThread() {}
  void onGpuStopSession();
  void onGpuStopSessionMainThread() {}
  // The NV12 conversion program and its locations; false when it did not
  // build.
  bool buildGpuYUVConvProgram();
  // Makes the mode's filter and chains output -> filter -> RGBA-to-YUV.
  void BuildGpuFilterChain();
  // The beauty level as the strength of the chain's smoothing filter (kept
  // for a chain built later); nothing without GPU processing.
  void ApplyGpuBeautyLevel(int32_t level);

  const std::shared_ptr<camera::CaptureDeviceProvider> cameras_;
  std::unique_ptr<camera::CaptureSession> session_;
  // Serialises camera choice, refresh and the session part of start/stop.
  std::recursive_mutex lock_;

  std::mutex delegate_lock_;
  QafVideoDeviceDelegate* deviceDelegate_ = nullptr;

  std::mutex devices_lock_;
  std::vector<camera::CaptureDeviceInfo> videoDevices_;
  std::string selectedCameraName_;

  base::Thread session_thread_;
  scoped_refptr<base::SingleThreadTaskRunner> m_videoSessionQueue;

  std::atomic<bool> mHasOutput{false};
  std::atomic<bool> isStartSession_{false};
  std::atomic<bool> bIsNewMacBook{false};
  std::atomic<bool> paused_{false};
  // The one permit of the frame path: a sample queued or in processing.
  std::atomic<bool> frame_in_flight_{false};

  // Session thread only.
  std::unique_ptr<uint8_t[]> mCameraBuf;
  int camera_buf_width_ = 0;
  int camera_buf_height_ = 0;
  std::unique_ptr<IVPPVideoEnhance> imgBeautyMgr;

  // GPU state, where the GPU context is current. Texture names are
  // 0xFFFFFFFF while not created.
  uint32_t mGpuYPlanerTexture = 0xFFFFFFFFu;
  uint32_t mGpuUPlanerTexture = 0xFFFFFFFFu;
  uint32_t mGpuVPlanerTexture = 0xFFFFFFFFu;
  uint32_t mGpuTextureUniformY = 0;
  uint32_t mGpuTextureUniformU = 0;
  uint32_t mGpuTextureUniformV = 0;
  uint32_t mGpuPositionSlot = 0;
  uint32_t mGpuTexCoordSlot = 0;
  int32_t mGpuCameraFrameWidth = 0;
  int32_t mGpuCameraFrameHeight = 0;
  int32_t mGpuYUVConvPositionAttribute = -1;
  int32_t mGpuYUVConvTextureCoordinateAttribute = -1;
  std::unique_ptr<QOpenGLShaderProgram> mGpuYUVConvProgram;
  std::unique_ptr<imeeting::QvxGPUFilter> mDefaultFilter;
  int32_t gpu_beauty_level_ = -1;
  std::unique_ptr<imeeting::QvxGPURawDataOutput> mCameraOutput;
  std::unique_ptr<imeeting::QvxGPURgbaToYuvConvFilter> mGPURgbaToYUVConvFilter;
  imeeting::QvxGPUOutput gpu_output_;

  QafDisplayAwakeMaker make_display_awake_;
  std::unique_ptr<QafDisplayAwake> display_awake_;
  QPointer<QWidget> renderPanel;
  std::mutex panel_lock_;
  base::TimeDelta watchdog_delay_ = base::TimeDelta::FromSeconds(5);
};

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_VIDEO_DEVICE_H_
