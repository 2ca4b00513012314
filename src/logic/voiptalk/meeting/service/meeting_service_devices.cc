// The meeting service's device, video and sharing operations: each goes to
// the current room, with a log line or a listener event where the windows
// rely on one.

#include <utility>

#include "base/logging.h"
#include "logic/voiptalk/meeting/control/meeting_cgi_requests.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"

namespace meeting {

int MeetingService::SelectCamera(const std::string& name) {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return 0;
  LOG(WARNING) << "MeetingService, SelectCamera:" << name;
  const int result = voip->SelectCamera(name);
  if (result == 0)
    NotifyObservers(&MeetingListener::OnSelectCameraChanged, name);
  return result;
}

std::string MeetingService::GetCurrentCamera() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->GetCurrentCamera() : std::string();
}

bool MeetingService::IsSupportFaceBeauty() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->IsSupportFaceBeauty() : false;
}

void MeetingService::SetFaceBeautyLevel(int level) {
  if (VoipInterface* voip = GetVoipInterface())
    voip->SetFaceBeautyLevel(level);
}

void MeetingService::EnableVirtualBackground(bool enable, const std::string& image_path) {
  if (VoipInterface* voip = GetVoipInterface())
    voip->EnableVirtualBackground(enable, image_path);
}

void MeetingService::SetVideoMirror(bool mirror) {
  if (VoipInterface* voip = GetVoipInterface())
    voip->SetVideoMirror(mirror);
}

int MeetingService::StartVideo(imeeting::IMeetingVideoDevice::EVideoType type) {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->StartVideo(type) : 0;
}

int MeetingService::StopVideo(imeeting::IMeetingVideoDevice::EVideoType type) {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->StopVideo(type) : 0;
}

std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> MeetingService::CreateRenderView(
    const std::string& stream_id) {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->CreateRenderView(stream_id) : nullptr;
}

void MeetingService::DetroyRenderView(const std::string& stream_id) {
  if (VoipInterface* voip = GetVoipInterface())
    voip->DetroyRenderView(stream_id);
}

int MeetingService::RequestVideos(std::vector<uint64_t> small_vids, std::vector<uint64_t> big_vids) {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->RequestVideos(std::move(small_vids), std::move(big_vids)) : 0;
}

int MeetingService::RequestVideo(uint64_t vid, imeeting::IMeetingVideoDevice::EVideoStreamSizeType /*size*/) {
  RequestVideos({vid}, {});
  return 0;
}

int MeetingService::RequestScreenVideo(uint64_t sharer_vid) {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->RequestScreenVideo(sharer_vid) : 0;
}

uint64_t MeetingService::CurrentSharerClientVid() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->CurrentSharerClientVid() : 0;
}

int MeetingService::CurrentShareState() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->CurrentShareState() : 0;
}

bool MeetingService::DocShareStart(const voipsdk::cgi::pb::DSFileInfo& file) {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return false;
  LOG(WARNING) << "MeetingService, DocShareStart:" << OneLine(file);
  return voip->DocShareStart(file);
}

bool MeetingService::DocShareOperatePage(int page) {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return false;
  LOG(WARNING) << "MeetingService, DocShareOperatePage:" << page;
  return voip->DocShareOperatePage(page);
}

bool MeetingService::DocShareOperatePageScale(int page, int x, int y, int scale) {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return false;
  LOG(WARNING) << "MeetingService, DocShareOperatePageScale:" << page << " x:" << x << " y:" << y
               << " scale:" << scale;
  return voip->DocShareOperatePageScale(page, x, y, scale);
}

bool MeetingService::DocShareOperatePageDrawLine(int page, int from_x, int from_y, int to_x, int to_y,
                                                 bool end) {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return false;
  LOG(WARNING) << "MeetingService, DocShareOperatePageDrawLine:" << page << " end:" << end;
  return voip->DocShareOperatePageDrawLine(page, from_x, from_y, to_x, to_y, end);
}

bool MeetingService::DocShareStop() {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return false;
  LOG(WARNING) << "MeetingService, DocShareStop";
  return voip->DocShareStop();
}

bool MeetingService::ScreenShareStart(const std::string& topic) {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return false;
  LOG(WARNING) << "MeetingService, ScreenShareStart:" << topic;
  return voip->ScreenShareStart(topic);
}

bool MeetingService::ScreenShareStop() {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return false;
  LOG(WARNING) << "MeetingService, ScreenShareStop";
  voip->StopVideo(imeeting::IMeetingVideoDevice::kVideoTypeScreen);
  return voip->ScreenShareStop();
}

int MeetingService::SelectScreenShare(uint64_t id, const std::string& name) {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return 0;
  LOG(WARNING) << "MeetingService, SelectScreenShare:" << id << " monitor_id:" << name;
  return voip->SelectScreenShare(id, name);
}

std::list<std::string> MeetingService::GetMonitorList() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->GetMonitorList() : std::list<std::string>();
}

}  // namespace meeting
