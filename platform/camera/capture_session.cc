#include "camera/capture_session.h"

#include <utility>

#include "libyuv/scale.h"
#include "libyuv/scale_argb.h"

namespace camera {

namespace {

bool Offers(const CaptureDeviceInfo& device, FrameSize size) {
  for (const FrameSize& offered : device.frame_sizes) {
    if (offered == size)
      return true;
  }
  return false;
}

FrameSize FixedSize(SessionPreset preset) {
  switch (preset) {
    case SessionPreset::k1280x720:
      return {1280, 720};
    case SessionPreset::k960x540:
      return {960, 540};
    case SessionPreset::k640x480:
      return {640, 480};
    case SessionPreset::k352x288:
      return {352, 288};
    case SessionPreset::k320x240:
      return {320, 240};
    default:
      return {0, 0};
  }
}

// The smallest offered size of at least |floor|; 0x0 when none.
FrameSize SmallestCovering(const CaptureDeviceInfo& device, FrameSize floor) {
  FrameSize best;
  for (const FrameSize& size : device.frame_sizes) {
    if (size.width < floor.width || size.height < floor.height)
      continue;
    if (best.width == 0 || size.width * size.height < best.width * best.height)
      best = size;
  }
  return best;
}

FrameSize Largest(const CaptureDeviceInfo& device) {
  FrameSize best;
  for (const FrameSize& size : device.frame_sizes) {
    if (size.width * size.height > best.width * best.height)
      best = size;
  }
  return best;
}

constexpr FrameSize kMediumFloor{480, 360};
constexpr FrameSize kLowFloor{192, 144};

}  // namespace

const char* SessionPresetName(SessionPreset preset) {
  switch (preset) {
    case SessionPreset::k1280x720:
      return "1280x720";
    case SessionPreset::k960x540:
      return "960x540";
    case SessionPreset::kMedium:
      return "Medium";
    case SessionPreset::kLow:
      return "Low";
    case SessionPreset::k640x480:
      return "640x480";
    case SessionPreset::k352x288:
      return "352x288";
    case SessionPreset::k320x240:
      return "320x240";
    case SessionPreset::kPhoto:
      return "Photo";
  }
  return "";
}

FrameSize CaptureSession::CaptureSize(SessionPreset preset, const CaptureDeviceInfo& device) {
  switch (preset) {
    case SessionPreset::kMedium:
      return SmallestCovering(device, kMediumFloor);
    case SessionPreset::kLow: {
      FrameSize size = SmallestCovering(device, kLowFloor);
      return size.width ? size : Largest(device);
    }
    case SessionPreset::kPhoto:
      return Largest(device);
    default:
      return Offers(device, FixedSize(preset)) ? FixedSize(preset) : FrameSize();
  }
}

CaptureSession::CaptureSession(std::shared_ptr<CaptureDeviceProvider> provider, Observer* observer)
    : provider_(std::move(provider)), observer_(observer) {}

CaptureSession::~CaptureSession() {
  std::unique_lock<std::mutex> hold(lock_);
  running_ = false;
  CloseStream(&hold);
}

void CaptureSession::BeginConfiguration() {
  std::lock_guard<std::mutex> hold(lock_);
  ++configuring_;
}

void CaptureSession::CommitConfiguration() {
  std::unique_lock<std::mutex> hold(lock_);
  if (configuring_ > 0)
    --configuring_;
  if (configuring_ > 0 || !needs_reopen_)
    return;
  needs_reopen_ = false;
  if (!running_)
    return;
  CloseStream(&hold);
  const std::string error = running_ ? OpenStreamLocked() : std::string();
  hold.unlock();
  if (!error.empty() && observer_)
    observer_->OnSessionRuntimeError(error);
}

bool CaptureSession::DeviceAcceptsPreset(SessionPreset preset, const CaptureDeviceInfo& device) {
  switch (preset) {
    case SessionPreset::kMedium:
      return SmallestCovering(device, kMediumFloor).width > 0;
    case SessionPreset::kLow:
    case SessionPreset::kPhoto:
      return true;
    default:
      return Offers(device, FixedSize(preset));
  }
}

bool CaptureSession::CanSetPreset(SessionPreset preset) {
  std::lock_guard<std::mutex> hold(lock_);
  return !has_input_ || DeviceAcceptsPreset(preset, input_);
}

void CaptureSession::SetPreset(SessionPreset preset) {
  std::unique_lock<std::mutex> hold(lock_);
  if (preset_ == preset)
    return;
  preset_ = preset;
  needs_reopen_ = true;
  if (configuring_ == 0) {
    hold.unlock();
    BeginConfiguration();
    CommitConfiguration();
  }
}

SessionPreset CaptureSession::preset() {
  std::lock_guard<std::mutex> hold(lock_);
  return preset_;
}

bool CaptureSession::CanAddInput(const CaptureDeviceInfo& device) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (has_input_)
      return false;
  }
  for (const CaptureDeviceInfo& connected : provider_->Devices()) {
    if (connected.unique_id == device.unique_id)
      return true;
  }
  return false;
}

void CaptureSession::AddInput(const CaptureDeviceInfo& device) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    has_input_ = true;
    input_ = device;
    needs_reopen_ = true;
    if (configuring_ > 0)
      return;
  }
  BeginConfiguration();
  CommitConfiguration();
}

void CaptureSession::RemoveInput() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!has_input_)
      return;
    has_input_ = false;
    input_ = CaptureDeviceInfo();
    needs_reopen_ = true;
    if (configuring_ > 0)
      return;
  }
  BeginConfiguration();
  CommitConfiguration();
}

bool CaptureSession::has_input() {
  std::lock_guard<std::mutex> hold(lock_);
  return has_input_;
}

CaptureDeviceInfo CaptureSession::input() {
  std::lock_guard<std::mutex> hold(lock_);
  return input_;
}

bool CaptureSession::CanAddOutput() {
  std::lock_guard<std::mutex> hold(lock_);
  return !has_output_;
}

void CaptureSession::AddOutput(const VideoDataOutput& output) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    has_output_ = true;
    output_ = output;
    needs_reopen_ = true;
    if (configuring_ > 0)
      return;
  }
  BeginConfiguration();
  CommitConfiguration();
}

void CaptureSession::RemoveOutput() {
  std::lock_guard<std::mutex> hold(lock_);
  has_output_ = false;
  output_ = VideoDataOutput();
}

bool CaptureSession::has_output() {
  std::lock_guard<std::mutex> hold(lock_);
  return has_output_;
}

void CaptureSession::SetFrameRate(int frames_per_second) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (frame_rate_ == frames_per_second)
      return;
    frame_rate_ = frames_per_second;
    needs_reopen_ = true;
    if (configuring_ > 0)
      return;
  }
  BeginConfiguration();
  CommitConfiguration();
}

int CaptureSession::frame_rate() {
  std::lock_guard<std::mutex> hold(lock_);
  return frame_rate_;
}

void CaptureSession::StartRunning() {
  std::unique_lock<std::mutex> hold(lock_);
  if (running_)
    return;
  running_ = true;
  needs_reopen_ = false;
  const std::string error = OpenStreamLocked();
  hold.unlock();
  if (!observer_)
    return;
  if (!error.empty())
    observer_->OnSessionRuntimeError(error);
  observer_->OnSessionDidStartRunning();
}

void CaptureSession::StopRunning() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!running_)
    return;
  running_ = false;
  CloseStream(&hold);
  hold.unlock();
  if (observer_)
    observer_->OnSessionDidStopRunning();
}

bool CaptureSession::IsRunning() {
  std::lock_guard<std::mutex> hold(lock_);
  return running_;
}

void CaptureSession::CloseStream(std::unique_lock<std::mutex>* hold) {
  std::unique_ptr<CaptureStream> old = std::move(stream_);
  ++generation_;
  if (!old)
    return;
  hold->unlock();
  old.reset();
  hold->lock();
}

std::string CaptureSession::OpenStreamLocked() {
  if (!has_input_)
    return std::string();
  StreamRequest request;
  request.size = CaptureSize(preset_, input_);
  request.format = output_.format;
  request.frames_per_second = frame_rate_ > 0 ? frame_rate_ : 30;
  const uint64_t generation = ++generation_;
  auto scaled = std::make_shared<BufferPool>();
  std::string error;
  stream_ = provider_->Open(
      input_.unique_id, request,
      [this, generation, scaled](std::shared_ptr<const PixelBuffer> frame) {
        OnFrame(generation, scaled.get(), std::move(frame));
      },
      [this, generation](const std::string& text) { OnStreamError(generation, text); }, &error);
  if (!stream_ && error.empty())
    error = "cannot open " + input_.unique_id;
  return stream_ ? std::string() : error;
}

void CaptureSession::OnFrame(uint64_t generation, BufferPool* scaled, std::shared_ptr<const PixelBuffer> frame) {
  SampleCallback on_sample;
  FrameSize size;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (generation != generation_ || !running_ || !has_output_)
      return;
    on_sample = output_.on_sample;
    size = output_.size;
  }
  if (!on_sample)
    return;
  if (size.width > 0 && size.height > 0 && frame->size() != size) {
    std::shared_ptr<PixelBuffer> out = scaled->Get(frame->format(), size);
    if (frame->format() == PixelFormat::kNV12) {
      libyuv::NV12Scale(frame->plane(0), frame->stride(0), frame->plane(1), frame->stride(1), frame->width(),
                        frame->height(), out->mutable_plane(0), out->stride(0), out->mutable_plane(1),
                        out->stride(1), size.width, size.height, libyuv::kFilterBilinear);
    } else {
      libyuv::ARGBScale(frame->plane(0), frame->stride(0), frame->width(), frame->height(), out->mutable_plane(0),
                        out->stride(0), size.width, size.height, libyuv::kFilterBilinear);
    }
    frame = std::move(out);
  }
  on_sample(std::move(frame));
}

void CaptureSession::OnStreamError(uint64_t generation, const std::string& error) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (generation != generation_ || !running_)
      return;
  }
  if (!observer_)
    return;
  if (error == "device disconnected")
    observer_->OnSessionDeviceDisconnected();
  else
    observer_->OnSessionRuntimeError(error);
}

}  // namespace camera
