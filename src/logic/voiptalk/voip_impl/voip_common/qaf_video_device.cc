/*
 * Runs camera capture from device choice to delivered I420 frames. Setup attaches a camera and an
 * output to the session, start queues the actual launch on the UI thread, and stop takes input and
 * output away again, so capturing again needs setup first. Samples pass from the output callback
 * through a one-sample gate to the session thread, which converts them into a reused buffer,
 * optionally enhances it in place and calls the delegate synchronously. Session changes are made
 * under a recursive lock, while small separate locks guard the delegate pointer, the camera list
 * with the chosen name, and the preview widget.
 */
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_device.h"

#include <fstream>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QOpenGLShaderProgram>
#include <QThread>

#include "base/bind.h"
#include "base/logging.h"
#include "base/synchronization/waitable_event.h"
#include "common/lumora_thread.h"
#include "desktop/display_sleep.h"
#include "libyuv/convert.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/video_enhance.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_gpu_rgba_to_yuv_conv_filter.h"

namespace {

// The keeper setupSession falls back on when the device was created with an empty maker.
class DesktopDisplayAwake final : public QafDisplayAwake {
 public:
  void Hold() override {
    inhibitor_.Inhibit(QCoreApplication::applicationName(), QString::fromLatin1(desktop::kDesktopConnectionReason));
  }
  void Release() override { inhibitor_.Release(); }

 private:
  desktop::DisplaySleepInhibitor inhibitor_;
};

constexpr char kBgraMachineModel[] = "MacBook8,1";

// Gives the status as a digit for the log line in checkDeviceReady. The return after the switch
// serves values outside the four enumerators.
const char* AuthorizationNumber(camera::AuthorizationStatus status) {
  switch (status) {
    case camera::AuthorizationStatus::kNotDetermined:
      return "0";
    case camera::AuthorizationStatus::kRestricted:
      return "1";
    case camera::AuthorizationStatus::kDenied:
      return "2";
    case camera::AuthorizationStatus::kAuthorized:
      return "3";
  }
  return "";
}

// The first camera whose name is |name|, else the first camera; false
// without cameras.
bool ChooseCamera(const std::vector<camera::CaptureDeviceInfo>& devices, const std::string& name,
                  camera::CaptureDeviceInfo* chosen) {
  // Filtering by media type comes first so that the fallback to front() is a camera too. With a
  // microphone "A" and cameras "B" and "C", the name "C" gives C, while "A" or an unknown name
  // gives B.
  std::vector<camera::CaptureDeviceInfo> video;
  for (const camera::CaptureDeviceInfo& device : devices) {
    if (device.media_type == camera::MediaType::kVideo)
      video.push_back(device);
  }
  if (video.empty())
    return false;
  for (const camera::CaptureDeviceInfo& device : video) {
    // Nameless cameras are skipped here because the selection starts out as an empty string: it
    // would otherwise match a nameless second camera ahead of the first one in the list.
    if (!device.localized_name.empty() && device.localized_name == name) {
      *chosen = device;
      return true;
    }
  }
  *chosen = video.front();
  return true;
}

}  // namespace

// Construction has two phases because weak_from_this() yields nothing until a shared_ptr owns the
// object, and the observers registered in init() post tasks that depend on it. Plain new is used
// since make_shared cannot reach the private constructor.
std::shared_ptr<QafVideoDevice> QafVideoDevice::Create(std::shared_ptr<camera::CaptureDeviceProvider> cameras,
                                                       QafDisplayAwakeMaker make_display_awake) {
  std::shared_ptr<QafVideoDevice> device(new QafVideoDevice(std::move(cameras), std::move(make_display_awake)));
  device->init();
  return device;
}

QafVideoDevice::QafVideoDevice(std::shared_ptr<camera::CaptureDeviceProvider> cameras,
                               QafDisplayAwakeMaker make_display_awake)
    : cameras_(std::move(cameras)),
      session_thread_("CameraSession"),
      make_display_awake_(std::move(make_display_awake)) {}

// Order matters: the task runner exists only once the thread has started, and session_ must be
// there before hot-plug observation begins, because refreshDevices uses it.
void QafVideoDevice::init() {
  LOG(WARNING) << "[VIDEODEVICE]init";
  session_thread_.Start();
  m_videoSessionQueue = session_thread_.task_runner();
  session_ = std::make_unique<camera::CaptureSession>(cameras_, this);
  cameras_->AddObserver(this);
  onGpuInit();
}

// Teardown runs from the sources inwards: no more hot-plug news, no running session, no delegate,
// and only then the end of the session thread, whose queued tasks hold bare pointers to this
// object.
QafVideoDevice::~QafVideoDevice() {
  LOG(WARNING) << "[VIDEODEVICE]dealloc";
  cameras_->RemoveObserver(this);
  if (session_->IsRunning()) {
    LOG(WARNING) << "[VIDEODEVICE]dealloc:session is running";
    session_->StopRunning();
  }
  session_->BeginConfiguration();
  session_->RemoveInput();
  session_->RemoveOutput();
  session_->CommitConfiguration();
  setDeviceDelegate(nullptr);
  // The thread ends after the samples queued before; the enhancer and the
  // buffer go with the device.
  session_thread_.Stop();
  // Reset only after the thread has ended, since a queued sample still asks session_ whether it is
  // running.
  session_.reset();
  display_awake_.reset();
}

// A prefix test over the 10 characters of the constant: "MacBook8,1" and "MacBook8,10" match,
// "MacBookPro8,1" does not. A shorter or empty text compares unequal, so an unknown model means
// NV12 capture.
bool QafVideoDevice::IsBgraMachineModel(const std::string& model) {
  return model.compare(0, sizeof(kBgraMachineModel) - 1, kBgraMachineModel) == 0;
}

// Reads the first line only. If the file cannot be opened, getline leaves the string empty, which
// is the "unknown" result.
std::string QafVideoDevice::ReadMachineModel() {
  std::ifstream file("/sys/devices/virtual/dmi/id/product_name");
  std::string model;
  std::getline(file, model);
  return model;
}

std::vector<std::string> QafVideoDevice::allVideoDeviceName(camera::CaptureDeviceProvider* cameras) {
  std::vector<std::string> names;
  for (const camera::CaptureDeviceInfo& device : cameras->Devices()) {
    if (device.media_type == camera::MediaType::kVideo && !device.localized_name.empty())
      names.push_back(device.localized_name);
  }
  return names;
}

// Counts nameless cameras as well, so the result can exceed the number of entries from
// allVideoDeviceName. Each comparison adds 0 or 1.
int QafVideoDevice::cameraCount(camera::CaptureDeviceProvider* cameras) {
  int count = 0;
  for (const camera::CaptureDeviceInfo& device : cameras->Devices())
    count += device.media_type == camera::MediaType::kVideo;
  return count;
}

void QafVideoDevice::ensureVideoSessionQueue() {
  if (!m_videoSessionQueue)
    m_videoSessionQueue = session_thread_.task_runner();
}

// Acts as a barrier: tasks queued earlier, including a sample in processing, finish before this
// returns. When the task cannot be posted it is skipped, and the caller is not told.
void QafVideoDevice::RunOnSessionQueueAndWait(const base::Closure& task) {
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  // The lambda captures nothing, so the unary plus below turns it into the plain function pointer
  // given to base::Bind. Signal() comes last, because the event lives on the waiting caller's
  // stack and may vanish right after it.
  auto run = [](const base::Closure& work, base::WaitableEvent* event) {
    work.Run();
    event->Signal();
  };
  // Waits only if the post succeeded; with a refused task nobody would ever signal the event.
  if (m_videoSessionQueue &&
      m_videoSessionQueue->PostTask(FROM_HERE, base::Bind(+run, task, base::Unretained(&done)))) {
    done.Wait();
  }
}

void QafVideoDevice::FreeCameraBuffer() {
  mCameraBuf.reset();
  camera_buf_width_ = 0;
  camera_buf_height_ = 0;
}

void QafVideoDevice::FreeCameraBufferAndRun(GpuHook gpu_hook) {
  FreeCameraBuffer();
  (this->*gpu_hook)();
}

// Because this waits for a frame that is being delivered, a delegate must not block in
// videoDevicePutData on the thread that calls setup, start or stop.
void QafVideoDevice::FreeCameraBufferOnSessionQueue(GpuHook gpu_hook) {
  RunOnSessionQueueAndWait(
      base::Bind(&QafVideoDevice::FreeCameraBufferAndRun, base::Unretained(this), gpu_hook));
}

// The result is true even without a camera or when the output is refused; those cases show only in
// the log or through selectedVideoDevice.
bool QafVideoDevice::setupSession() {
  bIsNewMacBook = IsBgraMachineModel(ReadMachineModel());
  ensureVideoSessionQueue();
  FreeCameraBufferOnSessionQueue(&QafVideoDevice::onGpuSetupSession);
  // Attaches the remembered camera. On first use the name is empty, so the first camera is taken
  // and its name becomes the stored selection.
  setSelectedCameraName(selectedCameraName());

  camera::CaptureSession::VideoDataOutput output;
  output.size = {kCaptureWidth, kCaptureHeight};
  output.format = bIsNewMacBook ? camera::PixelFormat::kBGRA : camera::PixelFormat::kNV12;
  // The callback is stored in the session, which this device owns. A shared_ptr captured there
  // would form a cycle and keep the destructor from running.
  std::weak_ptr<QafVideoDevice> weak = weak_from_this();
  output.on_sample = [weak](std::shared_ptr<const camera::PixelBuffer> sample) {
    if (std::shared_ptr<QafVideoDevice> device = weak.lock())
      device->captureOutput(std::move(sample));
  };
  if (session_->CanAddOutput()) {
    LOG(WARNING) << "[VIDEODEVICE]addoutput ok";
    session_->AddOutput(output);
  } else {
    LOG(WARNING) << "[VIDEODEVICE]addoutput failed";
  }

  // The keeper is made once and reused by later setups. A supplied maker may return null, hence
  // the second check before Hold().
  if (!display_awake_)
    display_awake_ = make_display_awake_ ? make_display_awake_() : std::make_unique<DesktopDisplayAwake>();
  if (display_awake_)
    display_awake_->Hold();
  isStartSession_ = true;
  return true;
}

// Returning means the start was requested, not that frames flow: StartRunning happens in a task on
// the UI thread, so the delegate's "began" call can come before it. If the session already runs,
// the delegate is not called.
void QafVideoDevice::startSession() {
  ensureVideoSessionQueue();
  if (session_->IsRunning()) {
    LOG(WARNING) << "[VIDEODEVICE]currentSession running";
    return;
  }
  FreeCameraBufferOnSessionQueue(&QafVideoDevice::onGpuStartSession);
  onGpuStartSessionMainThread();
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!session_->IsRunning()) {
      if (!session_->has_input())
        LOG(WARNING) << "[VIDEODEVICE]videoInput nil";
      LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                             base::Bind(&QafVideoDevice::StartOnMainQueue, weak_from_this()));
    }
  }
  setFrameDuration();
  if (QafVideoDeviceDelegate* delegate = deviceDelegate())
    delegate->videoDeviceSessionBegan(this);
  LOG(WARNING) << "[VIDEODEVICE]startSession ok";
}

void QafVideoDevice::StartOnMainQueue(std::weak_ptr<QafVideoDevice> weak) {
  std::shared_ptr<QafVideoDevice> device = weak.lock();
  // Checked again because two startSession calls can each queue this task before the first one has
  // run.
  if (!device || device->session_->IsRunning())
    return;
  LOG(WARNING) << "[VIDEODEVICE]startSession startRunning";
  device->session_->StartRunning();
}

// The frame sizes are collected for the log only, for example "1280x720, 640x480"; the requested
// rate is the same whatever the camera lists.
void QafVideoDevice::setFrameDuration() {
  const int fps = getCaptureFps();
  camera::CaptureDeviceInfo device;
  std::string ranges;
  if (selectedVideoDevice(&device)) {
    for (const camera::FrameSize& size : device.frame_sizes) {
      if (!ranges.empty())
        ranges += ", ";
      ranges += std::to_string(size.width) + "x" + std::to_string(size.height);
    }
  }
  LOG(WARNING) << "[VIDEODEVICE]frame ranges:" << ranges;
  session_->SetFrameRate(fps);
}

void QafVideoDevice::stopSession() {
  {
    // Session notifications are no longer wanted; hot-plug news stays.
    std::lock_guard<std::mutex> hold(panel_lock_);
    // A QPointer turns null when its widget is destroyed, so a preview that is already gone is
    // skipped.
    if (renderPanel) {
      QWidget* panel = renderPanel.data();
      // Widgets may be touched only on their own thread, so from elsewhere the hide is queued and
      // may take effect after stopSession returns.
      if (QThread::currentThread() == panel->thread())
        panel->hide();
      else
        QMetaObject::invokeMethod(panel, "hide", Qt::QueuedConnection);
    }
  }
  if (!m_videoSessionQueue)
    return;
  LOG(WARNING) << "[VIDEODEVICE]stopSession begin";
  {
    // Input and output are removed only from a running session; one that was set up but never
    // started keeps both.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (session_->IsRunning()) {
      session_->StopRunning();
      session_->BeginConfiguration();
      session_->RemoveInput();
      session_->RemoveOutput();
      session_->CommitConfiguration();
      LOG(WARNING) << "[VIDEODEVICE]removeInput";
    }
  }
  // The wait takes place after lock_ is released, so a delegate still handling a frame can call
  // methods that need that lock.
  FreeCameraBufferOnSessionQueue(&QafVideoDevice::onGpuStopSession);
  onGpuStopSessionMainThread();
  // Reached on repeated stops as well, so a keeper has to accept Release() without a matching
  // Hold().
  if (display_awake_)
    display_awake_->Release();
  LOG(WARNING) << "[VIDEODEVICE]stopSession end";
  isStartSession_ = false;
}

bool QafVideoDevice::isRunning() {
  return session_->IsRunning();
}

// Only a restricted or denied camera counts as not ready. An undecided permission passes, like an
// authorised one.
bool QafVideoDevice::checkDeviceReady(bool camera) {
  if (!camera)
    return true;
  const camera::AuthorizationStatus status = cameras_->CameraAuthorization();
  LOG(WARNING) << "[VIDEODEVICE] AVAuthorizationStatus is " << AuthorizationNumber(status);
  if (status == camera::AuthorizationStatus::kRestricted) {
    LOG(WARNING) << "[VIDEODEVICE]didFailWithError error AVAuthorizationStatusRestricted";
    return false;
  }
  if (status == camera::AuthorizationStatus::kDenied) {
    LOG(WARNING) << "[VIDEODEVICE]didFailWithError error AVAuthorizationStatusDenied";
    return false;
  }
  return true;
}

// Reports what is attached, which can differ from selectedCameraName() after onlyUpdateCameraName.
// On false, the output argument is left untouched.
bool QafVideoDevice::selectedVideoDevice(camera::CaptureDeviceInfo* device) {
  if (!session_->has_input())
    return false;
  *device = session_->input();
  return true;
}

// The lock must be recursive: refreshDevices calls this while holding it, and with its own
// configuration block open.
void QafVideoDevice::setSelectedVideoDevice(const camera::CaptureDeviceInfo* device) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  session_->BeginConfiguration();
  // The old camera goes first and is not restored, so if the new one is refused the session ends
  // up with no input.
  session_->RemoveInput();
  if (device) {
    if (!session_->CanAddInput(*device)) {
      // The device cannot serve as an input: gone, or not a camera.
      LumoraThread::PostTask(LumoraThread::UI, FROM_HERE, base::Bind(&QafVideoDevice::LogSelectFailedOnMainQueue));
    } else {
      // The first accepted entry wins, so the order is the preference and not a pure descent in
      // size. A camera refusing 1280x720 and 960x540 but accepting kMedium gets kMedium, even if
      // it would also take 640x480. If none fits, kPhoto remains.
      static const camera::SessionPreset kLadder[] = {
          camera::SessionPreset::k1280x720, camera::SessionPreset::k960x540, camera::SessionPreset::kMedium,
          camera::SessionPreset::kLow,      camera::SessionPreset::k640x480, camera::SessionPreset::k352x288,
          camera::SessionPreset::k320x240,
      };
      // The ladder is judged against the camera about to be attached.
      camera::SessionPreset preset = camera::SessionPreset::kPhoto;
      for (camera::SessionPreset candidate : kLadder) {
        if (camera::CaptureSession::DeviceAcceptsPreset(candidate, *device)) {
          preset = candidate;
          break;
        }
      }
      session_->SetPreset(preset);
      // Asked a second time because the preset has changed since the first check. The fallbacks
      // are judged by the session, not by the camera as in the ladder.
      if (!session_->CanAddInput(*device)) {
        if (session_->CanSetPreset(camera::SessionPreset::kMedium))
          session_->SetPreset(camera::SessionPreset::kMedium);
        else if (session_->CanSetPreset(camera::SessionPreset::kLow))
          session_->SetPreset(camera::SessionPreset::kLow);
        else
          session_->SetPreset(camera::SessionPreset::kPhoto);
      }
      if (session_->CanAddInput(*device))
        session_->AddInput(*device);
      else
        LOG(WARNING) << "[VIDEODEVICE]addInput failed";
    }
  }
  session_->CommitConfiguration();
}

void QafVideoDevice::LogSelectFailedOnMainQueue() {
  LOG(WARNING) << "[VIDEODEVICE]setSelectedVideoDevice failed";
}

// Stores the name of the camera actually picked, so an unknown name is replaced by the first
// camera's. Without cameras, the name, the list and the attached input stay as they were.
void QafVideoDevice::setSelectedCameraName(const std::string& name) {
  camera::CaptureDeviceInfo chosen;
  if (!ChooseCamera(cameras_->Devices(), name, &chosen))
    return;
  setSelectedVideoDevice(&chosen);
  {
    // Released before refreshDevices, which takes this non-recursive mutex itself. It also keeps
    // one lock order: lock_ first, then devices_lock_.
    std::lock_guard<std::mutex> hold(devices_lock_);
    selectedCameraName_ = chosen.localized_name;
  }
  refreshDevices();
}

// Changes the choice without touching the session; the next setupSession attaches that camera.
void QafVideoDevice::onlyUpdateCameraName(const std::string& name) {
  camera::CaptureDeviceInfo chosen;
  if (!ChooseCamera(cameras_->Devices(), name, &chosen))
    return;
  std::lock_guard<std::mutex> hold(devices_lock_);
  selectedCameraName_ = chosen.localized_name;
}

void QafVideoDevice::refreshDevices() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::vector<camera::CaptureDeviceInfo> devices = cameras_->Devices();
  {
    std::lock_guard<std::mutex> list_hold(devices_lock_);
    videoDevices_ = devices;
  }
  session_->BeginConfiguration();
  camera::CaptureDeviceInfo attached;
  if (selectedVideoDevice(&attached)) {
    bool present = false;
    // Compared by unique_id because two cameras of the same model can share a name.
    for (const camera::CaptureDeviceInfo& device : devices)
      present = present || device.unique_id == attached.unique_id;
    // Only detaches. No other camera is attached in its place, so the session has no input until
    // one is selected again.
    if (!present)
      setSelectedVideoDevice(nullptr);
  }
  session_->CommitConfiguration();
}

// A copy of the list from the last refreshDevices, not a fresh query; empty before the first one.
std::vector<camera::CaptureDeviceInfo> QafVideoDevice::videoDevices() {
  std::lock_guard<std::mutex> hold(devices_lock_);
  return videoDevices_;
}

std::string QafVideoDevice::selectedCameraName() {
  std::lock_guard<std::mutex> hold(devices_lock_);
  return selectedCameraName_;
}

void QafVideoDevice::setDeviceDelegate(QafVideoDeviceDelegate* delegate) {
  std::lock_guard<std::mutex> hold(delegate_lock_);
  deviceDelegate_ = delegate;
}

// The lock covers only the pointer read. Callers invoke the delegate after it is released, so a
// callback may itself call setDeviceDelegate without deadlock.
QafVideoDeviceDelegate* QafVideoDevice::deviceDelegate() {
  std::lock_guard<std::mutex> hold(delegate_lock_);
  return deviceDelegate_;
}

bool QafVideoDevice::captureOutput(std::shared_ptr<const camera::PixelBuffer> sample) {
  if (!sample)
    return false;
  ensureVideoSessionQueue();
  bool expected = false;
  // Takes the single permit or drops the sample, so a slow consumer costs frames instead of
  // building up a queue. At 24 frames per second samples come about 42 ms apart: if one takes 60
  // ms, the next is dropped and the one at about 83 ms is accepted.
  if (!frame_in_flight_.compare_exchange_strong(expected, true))
    return false;
  if (!m_videoSessionQueue->PostTask(FROM_HERE, base::Bind(&QafVideoDevice::ProcessSample, base::Unretained(this),
                                                           base::Passed(std::move(sample))))) {
    // ProcessSample will not run to hand the permit back, and without this line each later sample
    // would be dropped.
    frame_in_flight_ = false;
    return false;
  }
  return true;
}

void QafVideoDevice::ProcessSample(std::shared_ptr<const camera::PixelBuffer> sample) {
  newVideoSample(*sample);
  // The sample is let go before the permit is returned, so this path does not hold two camera
  // buffers at once.
  sample.reset();
  frame_in_flight_ = false;
}

void QafVideoDevice::newVideoSample(const camera::PixelBuffer& sample) {
  // Set before the checks below, so even a sample that is then discarded satisfies the watchdog.
  mHasOutput = true;
  if (!session_->IsRunning()) {
    LOG(WARNING) << "[VIDEODEVICE]newVideoSample:session closed";
    return;
  }
  const int w = sample.width();
  const int h = sample.height();
  // The upper bound also keeps the int arithmetic below in range: 5 * 8192 * 8192 is 335,544,320.
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
    LOG(WARNING) << "[VIDEODEVICE]newVideoSample: frame size " << w << "x" << h << " dropped";
    return;
  }
  // The buffer follows the frame's size: a larger frame must not be
  // written into a buffer made for a smaller one.
  if (!mCameraBuf || camera_buf_width_ != w || camera_buf_height_ != h) {
    mCameraBuf.reset(new uint8_t[(3 * w * h) / 2 + 1]);
    camera_buf_width_ = w;
    camera_buf_height_ = h;
  }
  uint8_t* y = mCameraBuf.get();
  // The planes lie back to back. For 1280x720, Y takes 921,600 bytes, U starts at 921,600 and V at
  // 1,152,000, each of those two being 230,400 bytes long, which ends at 1,382,400 of the
  // 1,382,401 allocated.
  uint8_t* u = y + w * h;
  uint8_t* v = y + (5 * w * h) / 4;
  int64_t start = 0;
  if (imgBeautyMgr)
    start = IVPPVideoEnhance::getCurrentTimeMs();
  // libyuv names ARGB by its little-endian word, which is B, G, R, A in memory, so ARGBToI420 is
  // the converter that fits kBGRA.
  if (sample.format() == camera::PixelFormat::kBGRA) {
    // The real row stride: padded rows would shear the picture otherwise.
    libyuv::ARGBToI420(sample.plane(0), sample.stride(0), y, w, u, w / 2, v, w / 2, w, h);
  } else {
    libyuv::NV12ToI420(sample.plane(0), sample.stride(0), sample.plane(1), sample.stride(1), y, w, u, w / 2, v,
                       w / 2, w, h);
  }
  uint8_t* planes[2] = {y, u};
  if (imgBeautyMgr) {
    imgBeautyMgr->EnhanceFrame(y, w, h);
    imgBeautyMgr->FinishFrame(y, w, h, planes);
    // The clock was started before the conversion, so its time is included. The 30 ms limit
    // compares with a frame interval of about 42 ms.
    const int64_t cost = IVPPVideoEnhance::getCurrentTimeMs() - start;
    if (cost > 30)
      LOG(WARNING) << "[VIDEODEVICE]newVideoSample:imgBeautyMgr cost:" << cost << " ms, it's too long";
  }
  notifyRender(planes, w, h);
}

// Sets both pointers afresh from the buffer, whatever FinishFrame left in the array. The cast
// passes the address of the array itself, so the receiver has to cast it back to uint8_t** before
// reading pixels.
void QafVideoDevice::notifyRender(uint8_t** planes, int width, int height) {
  planes[0] = mCameraBuf.get();
  planes[1] = mCameraBuf.get() + width * height;
  VideoDevPutDataDevice(reinterpret_cast<uint8_t*>(planes), static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height));
}

// Pausing suppresses delivery only; samples are still converted and enhanced.
void QafVideoDevice::VideoDevPutDataDevice(uint8_t* planes, uint32_t width, uint32_t height) {
  if (paused_)
    return;
  if (QafVideoDeviceDelegate* delegate = deviceDelegate())
    delegate->videoDevicePutData(this, planes, width, height, bIsNewMacBook);
}

// The enhancer belongs to the session thread, so settings are queued there and take effect between
// frames, in call order.
void QafVideoDevice::setVideoProfile(uint32_t profile) {
  m_videoSessionQueue->PostTask(FROM_HERE,
                                base::Bind(&QafVideoDevice::SetVideoProfileNow, base::Unretained(this), profile));
}

void QafVideoDevice::applySkinSmooth(int32_t level) {
  m_videoSessionQueue->PostTask(FROM_HERE,
                                base::Bind(&QafVideoDevice::ApplySkinSmoothNow, base::Unretained(this), level));
}

void QafVideoDevice::applySkinBright(int32_t level) {
  m_videoSessionQueue->PostTask(FROM_HERE,
                                base::Bind(&QafVideoDevice::ApplySkinBrightNow, base::Unretained(this), level));
}

// The text is copied into the task, so the caller's string need not outlive the call; null becomes
// an empty path.
void QafVideoDevice::applyBackgroundMask(bool enable, const std::string* path) {
  m_videoSessionQueue->PostTask(FROM_HERE, base::Bind(&QafVideoDevice::ApplyBackgroundMaskNow, base::Unretained(this),
                                                      enable, path ? *path : std::string()));
}

// The profile is set through a static call before the enhancer is created. Smoothing, brightness
// and mask are not carried over from the old enhancer and have to be applied again. If creation
// yields null, frames go out unenhanced.
void QafVideoDevice::SetVideoProfileNow(uint32_t profile) {
  IVPPVideoEnhance::setEffcetProfile(profile);
  // A second profile replaces the enhancer; the old one is destroyed.
  imgBeautyMgr.reset(IVPPVideoEnhance::createVideoEnhance());
  if (!imgBeautyMgr)
    return;
  imgBeautyMgr->PrepareStep1();
  imgBeautyMgr->PrepareStep2();
  imgBeautyMgr->PrepareStep3();
  imgBeautyMgr->PrepareStep4();
  imgBeautyMgr->SetConfigText(std::string());
}

// Dividing by 100.0f keeps the fraction: level 50 becomes 0.5, where integer division would give
// 0. The level is not clamped here.
void QafVideoDevice::ApplySkinSmoothNow(int32_t level) {
  ApplyGpuBeautyLevel(level);
  if (imgBeautyMgr)
    imgBeautyMgr->SetSkinSmooth(level / 100.0f);
}

// Without an enhancer the level is dropped, not remembered, so a video profile has to be set
// first.
void QafVideoDevice::ApplySkinBrightNow(int32_t level) {
  if (imgBeautyMgr)
    imgBeautyMgr->SetSkinBright(level / 100.0f);
}

void QafVideoDevice::ApplyBackgroundMaskNow(bool enable, const std::string& path) {
  if (imgBeautyMgr)
    imgBeautyMgr->SetBackgroundMask(enable, path, std::string());
}

void QafVideoDevice::onCameraRender(QWidget* view) {
  std::lock_guard<std::mutex> hold(panel_lock_);
  renderPanel = view;
}

void QafVideoDevice::OnSessionDidStartRunning() {
  onVideoStart();
}

void QafVideoDevice::OnSessionDidStopRunning() {
  onVideoStop();
}

void QafVideoDevice::OnSessionRuntimeError(const std::string& error) {
  onVideoError(error);
}

void QafVideoDevice::OnSessionDeviceDisconnected() {
  onVideoDisconnected();
}

void QafVideoDevice::onVideoError(const std::string& error) {
  LOG(WARNING) << "[VIDEODEVICE]AVCaptureSessionRuntimeErrorNotification: " << error;
  // Lives on this stack frame, so the delegate must copy the description if it needs it after the
  // call.
  QafVideoError failure{error};
  if (QafVideoDeviceDelegate* delegate = deviceDelegate())
    delegate->videoDeviceDidFailWithError(this, &failure);
  LOG(WARNING) << "[VIDEODEVICE]onVideoInterruptEnd";
}

// The delayed task holds a weak pointer, so waiting for the watchdog does not prolong the device's
// life.
void QafVideoDevice::onVideoStart() {
  LOG(WARNING) << "[VIDEODEVICE]video started";
  LumoraThread::PostDelayedTask(LumoraThread::UI, FROM_HERE,
                                base::Bind(&QafVideoDevice::RunWatchdog, weak_from_this()), watchdog_delay_);
}

void QafVideoDevice::RunWatchdog(std::weak_ptr<QafVideoDevice> weak) {
  std::shared_ptr<QafVideoDevice> device = weak.lock();
  if (!device || device->mHasOutput)
    return;
  // With permission refused, the delegate is not called and only the log tells. Otherwise it gets
  // a null error, meaning that the session started but no sample came.
  if (device->checkDeviceReady(true)) {
    if (QafVideoDeviceDelegate* delegate = device->deviceDelegate())
      delegate->videoDeviceDidFailWithError(device.get(), nullptr);
  }
  LOG(WARNING) << "[VIDEODEVICE] didFailWithError";
}

void QafVideoDevice::onVideoStop() {
  LOG(WARNING) << "[VIDEODEVICE]videoStopped";
}

void QafVideoDevice::onVideoDisconnected() {
  // Runs on the camera's capture thread: the session is reconfigured from
  // thread 0 so that the capture thread is never waited for by itself.
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(
                             [](std::weak_ptr<QafVideoDevice> weak) {
                               if (std::shared_ptr<QafVideoDevice> device = weak.lock()) {
                                 device->refreshDevices();
                                 LOG(WARNING) << "[VIDEODEVICE]onVideoDisconnected";
                               }
                             },
                             weak_from_this()));
}

// The argument is not used: the UI task queries the whole camera list again, so plugging and
// unplugging share one handler.
void QafVideoDevice::OnCaptureDeviceConnected(const camera::CaptureDeviceInfo& device) {
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&QafVideoDevice::HotPlugOnMainQueue, weak_from_this()));
}

void QafVideoDevice::OnCaptureDeviceDisconnected(const camera::CaptureDeviceInfo& device) {
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&QafVideoDevice::HotPlugOnMainQueue, weak_from_this()));
}

void QafVideoDevice::HotPlugOnMainQueue(std::weak_ptr<QafVideoDevice> weak) {
  if (std::shared_ptr<QafVideoDevice> device = weak.lock())
    device->avCaptureDeviceConnectedStateChanged();
}

void QafVideoDevice::avCaptureDeviceConnectedStateChanged() {
  // Refreshed before the delegate is told, so that videoDevices() called from its handler returns
  // the new list.
  refreshDevices();
  if (QafVideoDeviceDelegate* delegate = deviceDelegate())
    delegate->videoDeviceCountChanged(this);
}
