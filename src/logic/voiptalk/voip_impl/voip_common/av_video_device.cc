#include "logic/voiptalk/voip_impl/voip_common/av_video_device.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"

namespace {

constexpr camera::SessionPreset kPreset = camera::SessionPreset::k640x480;

}  // namespace

AVVideoDevice::AVVideoDevice(std::shared_ptr<camera::CaptureDeviceProvider> cameras)
    : cameras_(std::move(cameras)), queue_("ybqvideodevice") {
  queue_.Start();
}

AVVideoDevice::~AVVideoDevice() {
  if (session_) {
    if (session_->IsRunning())
      session_->StopRunning();
    session_->BeginConfiguration();
    session_->RemoveInput();
    session_->RemoveOutput();
    session_->CommitConfiguration();
  }
  // No frame task may outlive the session that feeds it.
  session_.reset();
  queue_.Stop();
  videoDevErrCode = 0;
  delegate_ = nullptr;
}

int AVVideoDevice::PositionOf(const camera::CaptureDeviceInfo& camera) const {
  std::string name = camera.localized_name;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.find("back") != std::string::npos ? kPositionBack : kPositionFront;
}

bool AVVideoDevice::cameraWithPosition(int /*position*/, camera::CaptureDeviceInfo* camera) {
  for (const camera::CaptureDeviceInfo& device : cameras_->Devices()) {
    if (device.media_type == camera::MediaType::kVideo) {
      *camera = device;
      return true;
    }
  }
  return false;
}

int AVVideoDevice::cameraCount() {
  int count = 0;
  for (const camera::CaptureDeviceInfo& device : cameras_->Devices())
    count += device.media_type == camera::MediaType::kVideo ? 1 : 0;
  return count;
}

bool AVVideoDevice::isCameraFront() {
  return has_input_ && PositionOf(video_input_) == kPositionFront;
}

bool AVVideoDevice::MakeInput(const camera::CaptureDeviceInfo& camera) {
  // An input is made only of a camera that opens.
  std::string error;
  std::unique_ptr<camera::CaptureStream> probe = cameras_->Open(
      camera.unique_id, camera::StreamRequest(), [](std::shared_ptr<const camera::PixelBuffer>) {},
      [](const std::string&) {}, &error);
  if (!probe) {
    LOG(WARNING) << "AVVideoDevice: camera " << camera.localized_name << " does not open: " << error;
    videoDevErrCode = 1;
    return false;
  }
  return true;
}

bool AVVideoDevice::setupSessionWithCameraFront(bool front) {
  FreeCameraBuffer();
  camera::CaptureDeviceInfo camera;
  bool made = false;
  if (front && cameraWithPosition(kPositionFront, &camera))
    made = MakeInput(camera);
  if (!made && cameraWithPosition(kPositionBack, &camera))
    made = MakeInput(camera);
  if (!made) {
    videoDevErrCode = 1;
    return false;
  }
  session_.reset(new camera::CaptureSession(cameras_, this));
  video_input_ = camera;
  has_input_ = true;
  const bool heart_rate = is_for_heart_rate_;
  if (session_->CanAddOutput()) {
    session_->AddOutput({camera::FrameSize(),
                         heart_rate ? camera::PixelFormat::kBGRA : camera::PixelFormat::kNV12,
                         [this](std::shared_ptr<const camera::PixelBuffer> sample) {
                           OnSample(std::move(sample));
                         }});
  } else {
    videoDevErrCode = 1;
  }
  setFlashModeOff();
  setTorchModeOff();
  session_->SetPreset(kPreset);
  return true;
}

void AVVideoDevice::startSession() {
  if (!session_ || session_->IsRunning())
    return;
  FreeCameraBuffer();
  {
    std::lock_guard<std::recursive_mutex> hold(start_lock_);
    if (!session_->IsRunning()) {
      session_->BeginConfiguration();
      if (has_input_ && session_->CanAddInput(video_input_))
        session_->AddInput(video_input_);
      session_->CommitConfiguration();
      session_->StartRunning();
    }
  }
  setFrameDuration();
  if (delegate_) {
    if (isCameraFront())
      delegate_->videoDeviceCameraFront(this);
    else
      delegate_->videoDeviceCameraBack(this);
    delegate_->videoDeviceSessionBegan(this);
  }
  enableFocus();
}

void AVVideoDevice::stopSession() {
  if (session_ && session_->IsRunning()) {
    session_->StopRunning();
    session_->BeginConfiguration();
    session_->RemoveInput();
    session_->CommitConfiguration();
  }
  FreeCameraBuffer();
}

bool AVVideoDevice::isRunning() {
  return session_ && session_->IsRunning();
}

void AVVideoDevice::toggleCamera() {
  if (!session_ || cameraCount() < 2)
    return;
  const int old_position = has_input_ ? PositionOf(video_input_) : kPositionFront;
  camera::CaptureDeviceInfo camera;
  const bool found = cameraWithPosition(
      old_position == kPositionBack ? kPositionFront : kPositionBack, &camera);
  if (!found || !MakeInput(camera)) {
    videoDevErrCode = 1;
    return;
  }
  session_->BeginConfiguration();
  session_->RemoveInput();
  if (session_->CanAddInput(camera)) {
    session_->AddInput(camera);
    video_input_ = camera;
  } else {
    session_->AddInput(video_input_);
  }
  session_->CommitConfiguration();
  if (!session_->IsRunning())
    session_->StartRunning();
  setFrameDuration();
  if (delegate_) {
    if (old_position == kPositionBack)
      delegate_->videoDeviceCameraFront(this);
    else
      delegate_->videoDeviceCameraBack(this);
  }
}

void AVVideoDevice::setFrameDuration() {
  if (session_)
    session_->SetFrameRate(getCaptureFps());
}

void AVVideoDevice::onVideoError(const int* code) {
  videoDevErrCode = 1;
  if (code)
    videoDevErrCode = *code;
}

void AVVideoDevice::OnSessionRuntimeError(const std::string& error) {
  LOG(WARNING) << "AVVideoDevice: session error: " << error;
  // The session's errors are texts; no code travels with them.
  onVideoError(nullptr);
}

size_t AVVideoDevice::cameraBufferSize() {
  std::lock_guard<std::mutex> hold(buffer_lock_);
  return camera_buf_.size();
}

void AVVideoDevice::FreeCameraBuffer() {
  std::lock_guard<std::mutex> hold(buffer_lock_);
  std::vector<uint8_t>().swap(camera_buf_);
}

void AVVideoDevice::OnSample(std::shared_ptr<const camera::PixelBuffer> sample) {
  if (!sample)
    return;
  // The session's capture thread hands over; the frame is handled on ours.
  queue_.task_runner()->PostTask(
      FROM_HERE, base::Bind(&AVVideoDevice::NewVideoSample, base::Unretained(this), sample));
}

void AVVideoDevice::NewVideoSample(const std::shared_ptr<const camera::PixelBuffer>& sample) {
  AVVideoDataSource* source = data_source_;
  if (is_for_heart_rate_) {
    if (source)
      source->HeartRateFrameOut(sample);
    return;
  }
  if (!isRunning() || !source || sample->format() != camera::PixelFormat::kNV12)
    return;
  const int width = sample->width();
  const int height = sample->height();
  const int row_bytes = sample->stride(0);
  uint8_t* planes[2] = {const_cast<uint8_t*>(sample->plane(0)),
                        const_cast<uint8_t*>(sample->plane(1))};
  std::lock_guard<std::mutex> hold(buffer_lock_);
  if (width < row_bytes) {
    // Padded rows: repack into one tight block, luma then chroma.
    const size_t luma = static_cast<size_t>(width) * height;
    if (camera_buf_.empty())
      camera_buf_.resize(luma * 3 / 2);
    if (camera_buf_.size() != luma * 3 / 2)
      camera_buf_.assign(luma * 3 / 2, 0);
    for (int row = 0; row < height; ++row)
      memcpy(camera_buf_.data() + row * width, sample->plane(0) + row * row_bytes, width);
    for (int row = 0; row < height / 2; ++row) {
      memcpy(camera_buf_.data() + luma + row * width, sample->plane(1) + row * sample->stride(1),
             width);
    }
    planes[0] = camera_buf_.data();
    planes[1] = camera_buf_.data() + luma;
  }
  if (is_multi_video_ != 0)
    source->VideoDevPutData_MP(planes, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  else
    source->VideoDevPutData(planes, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}
