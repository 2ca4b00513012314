#include "logic/voiptalk/voip_impl/voip_common/camera_device_mac_impl.h"

#include <vector>

namespace imeeting {

CameraDeviceMacImpl::~CameraDeviceMacImpl() {
  // A receiver pointing here would hand frames to a dead object.
  YbqAUVideoDataSourceImpl* receiver = YbqAUVideoDataSourceImpl::SharedInstance();
  if (receiver->video_device_impl() == this)
    Detach();
}

int CameraDeviceMacImpl::Init(int cameraIndex, int width, int height, ICallback* callback) {
  QafVideoTalkManager* manager = QafVideoTalkManager::sharedInstace();
  const std::list<std::string> cameras = GetCameraList();
  if (cameraIndex >= 0 && static_cast<size_t>(cameraIndex) < cameras.size()) {
    auto it = cameras.begin();
    std::advance(it, cameraIndex);
    if (!it->empty())
      manager->selectVideoDevice(*it);
  }
  callback_.store(callback, std::memory_order_release);
  YbqAUVideoDataSourceImpl* receiver = YbqAUVideoDataSourceImpl::SharedInstance();
  manager->setVideoDelegate(receiver);
  receiver->set_video_device_impl(this);
  return 1;
}

int CameraDeviceMacImpl::Startup() {
  QafVideoTalkManager::sharedInstace()->startVideoSession();
  return 1;
}

void CameraDeviceMacImpl::Detach() {
  callback_.store(nullptr, std::memory_order_release);
  QafVideoTalkManager::sharedInstace()->setVideoDelegate(nullptr);
  YbqAUVideoDataSourceImpl::SharedInstance()->set_video_device_impl(nullptr);
}

int CameraDeviceMacImpl::Shutdown() {
  Detach();
  QafVideoTalkManager::sharedInstace()->stopVideoSession();
  return 1;
}

int CameraDeviceMacImpl::Uninit() {
  Detach();
  return 1;
}

std::list<std::string> CameraDeviceMacImpl::GetCameraList() {
  const std::vector<std::string> names = QafVideoTalkManager::sharedInstace()->allVideoDeviceName();
  return std::list<std::string>(names.begin(), names.end());
}

void CameraDeviceMacImpl::SetVideoProfile(unsigned int profile) {
  if (std::shared_ptr<QafVideoDevice> device = QafVideoTalkManager::sharedInstace()->videoDevice())
    device->setVideoProfile(profile);
}

void CameraDeviceMacImpl::ApplySkinSmooth(int level) {
  if (std::shared_ptr<QafVideoDevice> device = QafVideoTalkManager::sharedInstace()->videoDevice())
    device->applySkinSmooth(level);
}

void CameraDeviceMacImpl::ApplySkinBright(int level) {
  if (std::shared_ptr<QafVideoDevice> device = QafVideoTalkManager::sharedInstace()->videoDevice())
    device->applySkinBright(level);
}

}  // namespace imeeting

YbqAUVideoDataSourceImpl* YbqAUVideoDataSourceImpl::SharedInstance() {
  static YbqAUVideoDataSourceImpl* instance = new YbqAUVideoDataSourceImpl;
  return instance;
}

void YbqAUVideoDataSourceImpl::OnVideoDataCome(uint8_t* frame, int32_t width, int32_t height) {
  static const std::vector<uint8_t>* const kEmptyFrame = new std::vector<uint8_t>;
  imeeting::CameraDeviceMacImpl* device = video_device_impl();
  if (!device || !frame)
    return;
  imeeting::ICameraDevice::ICallback* callback = device->callback();
  if (!callback)
    return;
  uint8_t* picture = reinterpret_cast<uint8_t**>(frame)[0];
  callback->OnVideoFrameReady(*kEmptyFrame, width, height, 0, 0.0, picture);
}
