#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_device_lumora_impl.h"

namespace imeeting {

MeetingVideoDeviceLumoraImpl::MeetingVideoDeviceLumoraImpl() = default;
MeetingVideoDeviceLumoraImpl::~MeetingVideoDeviceLumoraImpl() = default;

std::shared_ptr<IVideoRender::Frame> MeetingVideoDeviceLumoraImpl::GetVideoFrame() {
  return nullptr;
}

void MeetingVideoDeviceLumoraImpl::SetCallback(ICallback* callback) {
  callback_.store(callback, std::memory_order_release);
}

int MeetingVideoDeviceLumoraImpl::StartupCamera() {
  return -1;
}

int MeetingVideoDeviceLumoraImpl::ShutdownCamera() {
  return 0;
}

int MeetingVideoDeviceLumoraImpl::IsOpenCamera() {
  return 0;
}

int MeetingVideoDeviceLumoraImpl::StartupScreenCapture() {
  return -1;
}

int MeetingVideoDeviceLumoraImpl::ShutdownScreenCapture() {
  return 0;
}

int MeetingVideoDeviceLumoraImpl::RequestCameraVideo(uint64_t member_id, EVideoStreamSizeType size, bool on) {
  return -1;
}

int MeetingVideoDeviceLumoraImpl::RequestScreenVideo(uint64_t member_id) {
  return -1;
}

int MeetingVideoDeviceLumoraImpl::StartVideo(EVideoType type) {
  return -1;
}

int MeetingVideoDeviceLumoraImpl::StopVideo(EVideoType type) {
  return 0;
}

int MeetingVideoDeviceLumoraImpl::SetFrontOrBackCamera(bool front) {
  return -1;
}

std::list<std::string> MeetingVideoDeviceLumoraImpl::GetMonitorList() {
  return {};
}

int MeetingVideoDeviceLumoraImpl::SelectScreenShare(uint64_t window_id, const std::string& monitor_id) {
  return -1;
}

std::list<std::string> MeetingVideoDeviceLumoraImpl::GetCameraList() {
  return {};
}

int MeetingVideoDeviceLumoraImpl::SelectCamera(const std::string& name) {
  return -1;
}

std::string MeetingVideoDeviceLumoraImpl::GetCurrentCamera() {
  return std::string();
}

void MeetingVideoDeviceLumoraImpl::SetFaceBeautyLevel(int level) {}

bool MeetingVideoDeviceLumoraImpl::IsSupportFaceBeauty() {
  return false;
}

void MeetingVideoDeviceLumoraImpl::EnableVirtualBackground(bool on, const std::string& image_path) {}

bool MeetingVideoDeviceLumoraImpl::EnableLowLight(bool on) {
  return false;
}

}  // namespace imeeting
