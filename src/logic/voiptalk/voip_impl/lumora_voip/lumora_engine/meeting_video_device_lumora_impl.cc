/*
 * Feeds a meeting's local video, meaning camera frames and a shared screen or window, to the
 * engine through SendVideo and to the channel for local rendering. Camera frames arrive in
 * OnVideoFrameReady; shared frames come from process-wide capture objects through small delegates
 * that forward to OnScreenFrameReady. SelectScreenShare stores the ids that StartVideo later reads
 * to pick a capture, so selection has to come first. Size changes reported by a capture are
 * stored, packed into a settings block and sent to the engine as a command. An atomic flag gates
 * each frame path: a frame that arrives while its flag is off is dropped.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_device_lumora_impl.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <limits>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "libyuv/convert.h"
#include "logic/voiptalk/voip_impl/imeeting/stream_id.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/engine_switches.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/camera_device_mac_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_av_screen_capture.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_window_capture.h"

namespace imeeting {

namespace {

// Where the kernel publishes the machine's model name.
constexpr char kProductNamePath[] = "/sys/devices/virtual/dmi/id/product_name";
constexpr char kNewMacbookModel[] = "MacBook8,1";
constexpr int32_t kAbilityH265 = 0x4;
constexpr int32_t kAbilityHardwareH265 = 0x200;
// Shared sizes wider than this are sent at half the size.
constexpr int kHalveAboveWidth = 3000;

// Stores the low byte first whatever the host's byte order: 5120 (0x1400) at offset 2 gives 0x00
// at 2 and 0x14 at 3. The caller must keep offset + 1 inside the block.
void PutUint16(uint8_t* block, int offset, uint16_t value) {
  block[offset] = static_cast<uint8_t>(value);
  block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetUint16(const uint8_t* block, int offset) {
  return static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8));
}

// Hands the share's frames and size changes to the device that runs it.
// The device is not owned; the capture stops calling before it is cleared.
class QafAVScreenCaptureDelegateImpl final : public QafAVScreenCaptureDelegate {
 public:
  void setVideo_device_instance_(MeetingVideoDeviceLumoraImpl* device) { device_.store(device); }

  // Loads the pointer once into a local, so the null test and the call use the same value even if
  // the setter runs in between. Only planes[0] is passed on; OnScreenFrameReady works out the
  // chroma position from the size, so the chroma must follow the luma directly.
  int OnScreenCaptureData(uint8_t** planes, uint32_t width, uint32_t height) override {
    if (MeetingVideoDeviceLumoraImpl* device = device_.load())
      device->OnScreenFrameReady(planes[0], static_cast<int>(width), static_cast<int>(height));
    return 0;
  }
  void OnUpdateScreenCaptureEngineInfo(int16_t width, int16_t height) override {
    if (MeetingVideoDeviceLumoraImpl* device = device_.load())
      device->UpdateScreenShareEngineConfig(width, height);
  }

 private:
  std::atomic<MeetingVideoDeviceLumoraImpl*> device_{nullptr};
};

// The window counterpart of the delegate above. It ends in the same two device methods, so screen
// and window shares look alike from there on.
class QafWindowCaptureDelegateImpl final : public QafWindowCaptureDelegate {
 public:
  void setVideo_device_instance_(MeetingVideoDeviceLumoraImpl* device) { device_.store(device); }

  // Minimizing the shared window changes nothing in the device; the share goes on until it is
  // stopped.
  void DidCaptureWindowImageStateChanged(uint32_t window_id, bool minimized) override {}
  int OnWindowCaptureData(uint8_t** planes, uint32_t width, uint32_t height) override {
    if (MeetingVideoDeviceLumoraImpl* device = device_.load())
      device->OnScreenFrameReady(planes[0], static_cast<int>(width), static_cast<int>(height));
    return 0;
  }
  void OnUpdateWindowCaptureEngineInfo(int16_t width, int16_t height) override {
    if (MeetingVideoDeviceLumoraImpl* device = device_.load())
      device->UpdateScreenShareEngineConfig(width, height);
  }

 private:
  std::atomic<MeetingVideoDeviceLumoraImpl*> device_{nullptr};
};

// The process's captures and their delegates, made on first need (thread 0)
// and kept.
QafAVScreenCapture* g_screen_capture = nullptr;
QafWindowCapture* g_window_capture = nullptr;
QafAVScreenCaptureDelegateImpl* g_screen_capture_delegate = nullptr;
QafWindowCaptureDelegateImpl* g_window_capture_delegate = nullptr;

// Decimal text of an int32; false for anything else.
bool ParseMonitorId(const std::string& text, int32_t* value) {
  // strtoll would turn an empty string into 0 with end on the terminator, which the test below
  // would accept as a real id.
  if (text.empty())
    return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  char* end = nullptr;
  const long long parsed = strtoll(text.c_str(), &end, 10);
  // end must have reached the terminator, which rejects "12a" as well as "abc". The range test is
  // still needed because "2147483648" fits a long long but not an int32.
  if (errno != 0 || *end != '\0' || parsed < std::numeric_limits<int32_t>::min() ||
      parsed > std::numeric_limits<int32_t>::max())
    return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

}  // namespace

ScreenShareInfoBlock GetScreenShareEngineInfo(int32_t ability, bool new_macbook) {
  // The block starts zero-filled, so the offsets that are not written below go out as 0.
  ScreenShareInfoBlock block{};
  uint8_t* b = block.data();
  PutUint16(b, 0, 1);
  PutUint16(b, 2, 5120);
  PutUint16(b, 4, 2880);
  PutUint16(b, 6, new_macbook ? 3 : 5);
  PutUint16(b, 8, 6);
  PutUint16(b, 12, 500);
  PutUint16(b, 14, 4);
  PutUint16(b, 18, 1084);
  // The hardware bit is tested first and wins when both are set: ability 0x204 gives 32769, 0x4
  // gives 32768, and 0 gives 4.
  PutUint16(b, 22, (ability & kAbilityHardwareH265) ? 32769 : (ability & kAbilityH265) ? 32768 : 4);
  // Twelve 16-bit values fill offsets 24 to 47, ending right before the field at 48. A longer
  // table would run into that field.
  const uint16_t layers[12] = {8, 96, 96, 4, 50, 8, 96, 96, 4, 50, 1, 4};
  for (int i = 0; i < 12; ++i)
    PutUint16(b, 24 + 2 * i, layers[i]);
  PutUint16(b, 48, 400);
  // The ability mask goes out as four bytes, lowest first: 0x204 becomes 04 02 00 00 at offsets 72
  // to 75.
  const uint32_t mask = static_cast<uint32_t>(ability);
  for (int i = 0; i < 4; ++i)
    b[72 + i] = static_cast<uint8_t>(mask >> (8 * i));
  return block;
}

bool isNewMacbook() {
  // The model is read once, on the first call, and the answer is kept for the life of the process.
  // If the file cannot be read, the model stays empty and the result is false.
  static const bool is_new = [] {
    std::ifstream file(kProductNamePath);
    std::string model;
    std::getline(file, model);
    // Compares just the leading characters, so text after the model name in the file does not
    // prevent a match.
    return model.compare(0, strlen(kNewMacbookModel), kNewMacbookModel) == 0;
  }();
  return is_new;
}

// Builds a bit mask from the switches, read anew on each call. The switches are independent and
// the first one sets two bits: with self_meeting_enable_beauty and close_voip_video_denoise both
// nonzero, and the rest 0, the result is 0x3 | 0x4 = 0x7.
uint32_t GetCameraVideoProfile() {
  uint32_t profile = 0;
  if (GetSwitchInt64("self_meeting_enable_beauty") != 0)
    profile |= 0x3;
  if (GetSwitchInt64("close_voip_video_denoise") != 0)
    profile |= 0x4;
  if (GetSwitchInt64("close_voip_lowlight_enhance") != 0)
    profile |= 0x8;
  if (GetSwitchInt64("close_voip_beauty_win14393sys32_special") != 0)
    profile |= 0x10;
  if (GetSwitchInt64("close_voip_beauty_win14393sys32_all") != 0)
    profile |= 0x20;
  return profile;
}

MeetingVideoDeviceLumoraImpl::MeetingVideoDeviceLumoraImpl()
    : camera_(std::make_shared<CameraDeviceMacImpl>()), weak_this_(AsWeakPtr()) {}

MeetingVideoDeviceLumoraImpl::~MeetingVideoDeviceLumoraImpl() {
  // The captures outlive the device; they must not call into it.
  if (screen_sharing())
    StopAllCaptures();
  // StartupCamera gave the camera this object as its frame receiver, so an open camera is shut
  // down before the members are destroyed.
  if (camera_open_.load())
    camera_->Shutdown();
}

// Gives the engine only while this device's channel exists and is open. The engine itself comes
// from a static method, so these checks are what tie it to the channel; callers must handle null.
std::shared_ptr<MultiMediaComponent::ILiveConEngine> MeetingVideoDeviceLumoraImpl::GetEngine() const {
  std::shared_ptr<MeetingChannelLumoraImpl> channel = channel_.lock();
  if (!channel || !channel->IsOpen())
    return nullptr;
  return MeetingChannelLumoraImpl::GetEngine();
}

// The order of the tests is the priority: one's own share beats watching a remote screen, which
// beats the stage count. Small is also the fallback when the channel or the callback is missing.
// The mode is worked out for each camera frame, so a change takes effect with the next one.
uint8_t MeetingVideoDeviceLumoraImpl::GetSendMode() const {
  std::shared_ptr<MeetingChannelLumoraImpl> channel = channel_.lock();
  if (!channel)
    return kSendModeSmall;
  if (screen_sharing())
    return kSendModeSharing;
  if (channel->remote_screen_active())
    return kSendModeWatchingScreen;
  IMeetingVideoDevice::ICallback* callback = GetCallback();
  if (!callback)
    return kSendModeSmall;
  return callback->GetOnStageMembersCount() < kLargeModeStageCount ? kSendModeSmall : kSendModeLarge;
}

std::shared_ptr<IVideoRender::Frame> MeetingVideoDeviceLumoraImpl::GetVideoFrame() {
  bool announced = false;
  {
    std::lock_guard<std::mutex> hold(camera_state_lock_);
    announced = local_camera_announced_;
  }
  // The announced flag was read under its own lock, which is already released here. The two locks
  // are not nested, so there is no lock order to keep between them.
  std::lock_guard<std::mutex> hold(frame_lock_);
  if (!last_local_frame_ || !announced || last_local_frame_->width <= 0 || last_local_frame_->height <= 0 ||
      last_local_frame_->data.empty())
    return nullptr;
  auto copy = std::make_shared<IVideoRender::Frame>(*last_local_frame_);
  // The stream id is set on the copy, so the stored frame is left as it was.
  copy->stream_id = StreamId(false, true, 0);
  return copy;
}

void MeetingVideoDeviceLumoraImpl::SetCallback(IMeetingVideoDevice::ICallback* callback) {
  callback_.store(callback, std::memory_order_release);
}

// Clears the state of an earlier run first, so a failed start leaves the camera marked closed and
// unannounced. Init and Startup report success with a positive value, which is turned into 0 or -1
// here.
int MeetingVideoDeviceLumoraImpl::StartupCamera() {
  const uint32_t profile = GetCameraVideoProfile();
  {
    std::lock_guard<std::mutex> hold(camera_state_lock_);
    local_camera_announced_ = false;
  }
  camera_open_.store(false);
  {
    std::lock_guard<std::mutex> hold(frame_lock_);
    last_local_frame_ = std::make_shared<IVideoRender::Frame>();
  }
  if (!camera_)
    return -1;
  int index = GetCameraIndexByName(current_camera_name_);
  // An empty name, or a camera that has since gone, falls back to the first entry, and the stored
  // name is changed to match. With no cameras listed the name becomes empty and Init decides the
  // outcome for index 0.
  if (index < 0) {
    index = 0;
    current_camera_name_ = GetCameraNameByIndex(0);
  }
  if (camera_->Init(index, 640, 480, this) <= 0)
    return -1;
  if (camera_->Startup() <= 0)
    return -1;
  // Set once the camera has started; OnVideoFrameReady drops the frames that come in before this.
  camera_open_.store(true);
  camera_->SetVideoProfile(profile);
  return 0;
}

int MeetingVideoDeviceLumoraImpl::ShutdownCamera() {
  if (!camera_)
    return -1;
  camera_->Shutdown();
  // The flags below are cleared whatever Uninit returns, so the device counts as closed even when
  // -1 is reported.
  const int result = camera_->Uninit();
  {
    std::lock_guard<std::mutex> hold(camera_state_lock_);
    local_camera_announced_ = false;
  }
  camera_open_.store(false);
  return result <= 0 ? -1 : 0;
}

int MeetingVideoDeviceLumoraImpl::IsOpenCamera() {
  // A closed camera gives 1, not 0, so callers compare with kCameraOpen, as SelectCamera does,
  // instead of testing for nonzero.
  return camera_open_.load() ? kCameraOpen : 1;
}

// Reports success without doing anything; shares are started and stopped through StartVideo and
// StopVideo.
int MeetingVideoDeviceLumoraImpl::StartupScreenCapture() {
  return 0;
}

int MeetingVideoDeviceLumoraImpl::ShutdownScreenCapture() {
  return 0;
}

int MeetingVideoDeviceLumoraImpl::RequestCameraVideo(uint64_t member_id, EVideoStreamSizeType size, bool on) {
  return 0;
}

int MeetingVideoDeviceLumoraImpl::RequestScreenVideo(uint64_t member_id) {
  return 0;
}

// Starts the camera or the selected share. An unknown type, or a share without an open channel,
// also returns 0, so 0 alone does not prove that something is running.
int MeetingVideoDeviceLumoraImpl::StartVideo(EVideoType type) {
  if (type == kVideoTypeCamera)
    return StartupCamera();
  if (type != kVideoTypeScreen || !GetEngine())
    return 0;
  // A new share replaces a running one, whichever capture that uses.
  if (screen_sharing())
    StopAllCaptures();
  if (StartScreenForMac() != 0) {
    // Nothing is captured, so nothing is shared.
    LOG(WARNING) << "StartVideo: the screen share could not start, window_id:" << window_id_
                 << " monitor_id:" << monitor_id_;
    return -1;
  }
  // A starting size for the engine, used until the capture reports its own through its delegate,
  // which calls this same method.
  UpdateScreenShareEngineConfig(2560, 1440);
  // OnScreenFrameReady discards shared frames until this flag is set, so it comes after the
  // capture has started and the engine has its settings.
  screen_sharing_.store(true, std::memory_order_release);
  return 0;
}

int MeetingVideoDeviceLumoraImpl::StopVideo(EVideoType type) {
  if (type == kVideoTypeCamera)
    return ShutdownCamera();
  if (type != kVideoTypeScreen)
    return 0;
  std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = GetEngine();
  if (!engine)
    return 0;
  // Must run before the ids are cleared, because StopScreenForMac uses them to tell which capture
  // to stop.
  StopScreenForMac();
  window_id_ = 0;
  monitor_id_ = 0;
  // The default block goes out under the same command as the share settings and so takes their
  // place in the engine.
  EngineInfoBlock block = GetDefaultEngineInfo();
  engine->SetAppCmd(kAppCmdScreenShare, block.data(), kEngineInfoSize);
  screen_sharing_.store(false, std::memory_order_release);
  return 0;
}

int MeetingVideoDeviceLumoraImpl::SetFrontOrBackCamera(bool front) {
  return 0;
}

std::list<std::string> MeetingVideoDeviceLumoraImpl::GetMonitorList() {
  return {};
}

// Stores the choice for the next StartVideo; a running share is not touched. The monitor id has
// priority when the share starts, so a window needs monitor "0": window 42 with "0" captures the
// window, while window 42 with "2" captures monitor 2.
int MeetingVideoDeviceLumoraImpl::SelectScreenShare(uint64_t window_id, const std::string& monitor_id) {
  LOG(WARNING) << "window_id:" << window_id << " monitor_id:" << monitor_id;
  int32_t monitor = 0;
  if (!ParseMonitorId(monitor_id, &monitor)) {
    LOG(WARNING) << "SelectScreenShare: the monitor id is not a number, nothing selected";
    return -1;
  }
  // Both ids are written only after the text has parsed, so a rejected call keeps the earlier
  // selection whole.
  window_id_ = window_id;
  monitor_id_ = monitor;
  return 0;
}

std::list<std::string> MeetingVideoDeviceLumoraImpl::GetCameraList() {
  return camera_ ? camera_->GetCameraList() : std::list<std::string>();
}

int MeetingVideoDeviceLumoraImpl::SelectCamera(const std::string& name) {
  if (GetCameraIndexByName(name) < 0)
    return -1;
  current_camera_name_ = name;
  // The device index is passed to the camera in Init, so an open camera has to be closed and
  // started again to switch. A closed one picks up the new name at its next start.
  if (IsOpenCamera() == kCameraOpen) {
    ShutdownCamera();
    StartupCamera();
  }
  return 0;
}

std::string MeetingVideoDeviceLumoraImpl::GetCurrentCamera() {
  // Asking for the name also fixes the choice: an empty name is replaced by the first camera and
  // stays set. With no camera listed it remains empty and is looked up again next time.
  if (current_camera_name_.empty())
    current_camera_name_ = GetCameraNameByIndex(0);
  return current_camera_name_;
}

void MeetingVideoDeviceLumoraImpl::SetFaceBeautyLevel(int level) {
  if (!camera_)
    return;
  // One level drives both effects, so they cannot be set apart through this method.
  camera_->ApplySkinBright(level);
  camera_->ApplySkinSmooth(level);
}

bool MeetingVideoDeviceLumoraImpl::IsSupportFaceBeauty() {
  return true;
}

void MeetingVideoDeviceLumoraImpl::EnableVirtualBackground(bool on, const std::string& image_path) {}

bool MeetingVideoDeviceLumoraImpl::EnableLowLight(bool on) {
  return false;
}

// The result is the position in the camera's current list, which is what Init takes. Names must
// match exactly, and of two cameras with the same name the first is found.
int MeetingVideoDeviceLumoraImpl::GetCameraIndexByName(const std::string& name) {
  int index = 0;
  for (const std::string& camera : GetCameraList()) {
    if (camera == name)
      return index;
    ++index;
  }
  return -1;
}

std::string MeetingVideoDeviceLumoraImpl::GetCameraNameByIndex(int index) {
  if (index < 0)
    return std::string();
  for (const std::string& camera : GetCameraList()) {
    // Counts the index down to zero: for index 1 the first name is passed over and the second
    // returned. An index past the end leaves the loop and gives an empty name.
    if (index-- == 0)
      return camera;
  }
  return std::string();
}

// Clears the flags without calling the camera object. From then on OnVideoFrameReady drops frames
// until StartupCamera succeeds again.
int MeetingVideoDeviceLumoraImpl::Reset() {
  {
    std::lock_guard<std::mutex> hold(camera_state_lock_);
    local_camera_announced_ = false;
  }
  camera_open_.store(false);
  return 0;
}

void MeetingVideoDeviceLumoraImpl::OnVideoFrameReady(const std::vector<uint8_t>& frame,
                                                     int width,
                                                     int height,
                                                     int,
                                                     double dblSampleTime,
                                                     uint8_t* data) {
  if (!camera_open_.load() || !data || width <= 0 || height <= 0)
    return;
  // Posted for each frame so that the callback is called on the UI thread; AnnounceCamera ignores
  // the repeats. The weak pointer cancels a task that would run after the device is gone.
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&MeetingVideoDeviceLumoraImpl::AnnounceCamera, weak_this_));
  std::shared_ptr<MeetingChannelLumoraImpl> channel = channel_.lock();
  std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = GetEngine();
  // GetEngine is null while the channel is not open, so neither sending nor local rendering
  // happens then.
  if (channel && engine) {
    // The second plane starts right after the luma, at byte 307200 for 640x480. SendVideo receives
    // the address of this pointer table, not of the pixels, hence the cast below.
    uint8_t* planes[2] = {data, data + static_cast<size_t>(width) * height};
    MultiMediaComponent::ILiveConEngine::VideoInfo info{width, height, kKindCamera};
    engine->SendVideo(GetSendMode(), reinterpret_cast<unsigned char*>(planes), static_cast<int>(frame.size()),
                      &info);
    channel->RenderFrame(StreamId(false, true, 0), data, width, height);
  }
  const time_t now = time(nullptr);
  const time_t last = last_frame_log_time_.load();
  // Logs at most about once a minute. Taking the absolute difference keeps the log alive when the
  // clock is set back: after a one-hour step back, a plain now - last would stay negative for an
  // hour.
  if ((now > last ? now - last : last - now) >= 60) {
    last_frame_log_time_.store(now);
    struct tm local;
    localtime_r(&now, &local);
    char clock[16];
    strftime(clock, sizeof(clock), "%H:%M:%S", &local);
    LOG(WARNING) << "MeetingVideoDeviceLumoraImpl::OnVideoFrameReady dblSampleTime:" << dblSampleTime
                 << " frame_time:" << clock;
  }
}

void MeetingVideoDeviceLumoraImpl::AnnounceCamera() {
  IMeetingVideoDevice::ICallback* callback = GetCallback();
  std::shared_ptr<MeetingChannelLumoraImpl> channel = channel_.lock();
  // The flag is tested and set under one lock, so the tasks queued by many frames lead to one
  // OnCameraVideoReceived per camera start. The camera is checked again because it may have closed
  // while the task was waiting.
  std::lock_guard<std::mutex> hold(camera_state_lock_);
  if (!camera_open_.load() || local_camera_announced_ || !callback || !channel)
    return;
  local_camera_announced_ = true;
  callback->OnCameraVideoReceived(channel->own_member_id(), StreamId(false, true, 0));
}

// Handles one NV12 frame from either capture. The engine gets the original NV12 planes, while the
// local renderer gets an I420 copy.
void MeetingVideoDeviceLumoraImpl::OnScreenFrameReady(const uint8_t* nv12, int width, int height) {
  if (!screen_sharing() || !nv12 || width <= 0 || height <= 0)
    return;
  const size_t luma = static_cast<size_t>(width) * height;
  const int size = width * height * 3 / 2;
  // Held to the end of the method, because RenderFrame reads the shared buffer and another frame
  // must not overwrite it meanwhile.
  std::lock_guard<std::mutex> hold(screen_lock_);
  // The buffer is reused from frame to frame and reallocated when the size changes.
  if (screen_i420_.size() != static_cast<size_t>(size))
    screen_i420_.assign(static_cast<size_t>(size), 0);
  uint8_t* y = screen_i420_.data();
  uint8_t* u = y + luma;
  // U takes a quarter of the luma size, so V starts at 5/4 of it. For 1920x1080, luma is 2073600
  // bytes, U starts at 2073600, V at 2592000, and the whole frame is 3110400.
  uint8_t* v = y + luma * 5 / 4;
  libyuv::NV12ToI420(nv12, width, nv12 + luma, width, y, width, u, width / 2, v, width / 2, width, height);

  std::shared_ptr<MeetingChannelLumoraImpl> channel = channel_.lock();
  if (!channel)
    return;
  if (std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = GetEngine()) {
    const uint8_t* planes[2] = {nv12, nv12 + luma};
    MultiMediaComponent::ILiveConEngine::VideoInfo info{width, height, kKindScreen};
    engine->SendVideo(kSendModeScreen, reinterpret_cast<unsigned char*>(const_cast<uint8_t**>(planes)), size,
                      &info);
  }
  channel->RenderFrame(StreamId(true, true, 0), screen_i420_.data(), width, height);
}

void MeetingVideoDeviceLumoraImpl::UpdateScreenShareEngineConfig(int32_t width, int32_t height) {
  {
    // The inner scope releases the lock before SetScreenShareEngineConfig takes it again; a
    // std::mutex must not be locked twice by the same thread.
    std::lock_guard<std::mutex> hold(settings_lock_);
    screen_share_config_.width = std::make_shared<int64_t>(width);
    screen_share_config_.height = std::make_shared<int64_t>(height);
  }
  SetScreenShareEngineConfig();
}

// Builds the share settings in layers: the defaults for this machine and ability, then the stored
// overrides, then the halving of large sizes. The order matters, because the halving must see the
// final width.
void MeetingVideoDeviceLumoraImpl::SetScreenShareEngineConfig() {
  std::shared_ptr<MeetingChannelLumoraImpl> channel = channel_.lock();
  ScreenShareInfoBlock block = GetScreenShareEngineInfo(channel ? GetVoipAbility() : 0, isNewMacbook());
  uint8_t* b = block.data();
  {
    std::lock_guard<std::mutex> hold(settings_lock_);
    const VoipEngineConfig& config = screen_share_config_;
    // An unset override is a null pointer and keeps the default, so a stored 0 is still distinct
    // from "not set".
    if (config.width)
      PutUint16(b, 2, static_cast<uint16_t>(*config.width));
    if (config.height)
      PutUint16(b, 4, static_cast<uint16_t>(*config.height));
    if (config.value6)
      PutUint16(b, 6, static_cast<uint16_t>(*config.value6));
    if (config.value12)
      PutUint16(b, 12, static_cast<uint16_t>(*config.value12));
  }
  // Width alone decides, and both sides are halved to keep the shape: 3840x2160 is sent as
  // 1920x1080, while a width of exactly 3000 is left as it is. The 5120x2880 default, used when no
  // size is stored, becomes 2560x1440.
  if (static_cast<int16_t>(GetUint16(b, 2)) > kHalveAboveWidth) {
    PutUint16(b, 2, static_cast<uint16_t>(GetUint16(b, 2) >> 1));
    PutUint16(b, 4, static_cast<uint16_t>(static_cast<int16_t>(GetUint16(b, 4)) / 2));
  }
  // Without an open channel nothing is sent, but the stored size remains and is used by the next
  // call.
  if (std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = GetEngine())
    engine->SetAppCmd(kAppCmdScreenShare, b, kScreenShareInfoSize);
}

int MeetingVideoDeviceLumoraImpl::StartScreenForMac() {
  if (!g_screen_capture)
    g_screen_capture = new QafAVScreenCapture;
  if (!g_window_capture)
    g_window_capture = new QafWindowCapture;
  // The monitor is tested before the window, so the window is captured only when the monitor id is
  // 0. StopScreenForMac repeats this order and has to be kept in step with it.
  if (monitor_id_ != 0) {
    if (!g_screen_capture_delegate)
      g_screen_capture_delegate = new QafAVScreenCaptureDelegateImpl;
    // The delegate is connected before the session starts, so the capture's first callbacks
    // already have a device to go to.
    g_screen_capture_delegate->setVideo_device_instance_(this);
    g_screen_capture->setDelegate(g_screen_capture_delegate);
    g_screen_capture->setFps(kCaptureFps);
    // A negative id is refused before the cast, which would turn -1 into 4294967295.
    if (monitor_id_ < 0 || !g_screen_capture->setupSession(static_cast<uint32_t>(monitor_id_), std::string())) {
      g_screen_capture->setDelegate(nullptr);
      g_screen_capture_delegate->setVideo_device_instance_(nullptr);
      return -1;
    }
    g_screen_capture->startSession();
    return 0;
  }
  if (window_id_ != 0) {
    if (!g_window_capture_delegate)
      g_window_capture_delegate = new QafWindowCaptureDelegateImpl;
    g_window_capture->setDelegate(g_window_capture_delegate);
    g_window_capture->setFps(kCaptureFps);
    g_window_capture_delegate->setVideo_device_instance_(this);
    if (!g_window_capture->setupSession(static_cast<uint32_t>(window_id_))) {
      // A failed setup undoes the connection, so the process-wide capture keeps no path to this
      // device.
      g_window_capture->setDelegate(nullptr);
      g_window_capture_delegate->setVideo_device_instance_(nullptr);
      return -1;
    }
    g_window_capture->startSession();
    return 0;
  }
  // Neither a monitor nor a window is selected, which StartVideo reports as a failed start.
  return -1;
}

// Stops both captures without looking at the ids, since SelectScreenShare may have changed them
// after the running share began. The delegate is detached before stopSession so that stopping
// sends no more frames to this device.
void MeetingVideoDeviceLumoraImpl::StopAllCaptures() {
  if (g_screen_capture && g_screen_capture_delegate) {
    g_screen_capture->setDelegate(nullptr);
    g_screen_capture_delegate->setVideo_device_instance_(nullptr);
    g_screen_capture->stopSession();
  }
  if (g_window_capture && g_window_capture_delegate) {
    g_window_capture->setDelegate(nullptr);
    g_window_capture_delegate->setVideo_device_instance_(nullptr);
    g_window_capture->stopSession();
  }
}

// Stops the capture that the current ids point to. It returns -1 when nothing is selected or that
// capture was not created; StopVideo goes on with its cleanup either way.
int MeetingVideoDeviceLumoraImpl::StopScreenForMac() {
  if (monitor_id_ != 0) {
    if (!g_screen_capture || !g_screen_capture_delegate)
      return -1;
    // No frame reaches this device once the delegate is cleared.
    g_screen_capture->setDelegate(nullptr);
    g_screen_capture_delegate->setVideo_device_instance_(nullptr);
    g_screen_capture->stopSession();
    return 0;
  }
  if (window_id_ != 0) {
    if (!g_window_capture || !g_window_capture_delegate)
      return -1;
    g_window_capture->setDelegate(nullptr);
    g_window_capture_delegate->setVideo_device_instance_(nullptr);
    g_window_capture->stopSession();
    return 0;
  }
  return -1;
}

}  // namespace imeeting
