/*
 * Drives one camera device at a time and relays its callbacks to a single delegate. The start,
 * stop and select calls take or move the device's shared pointer under lock_, then call the device
 * after unlocking, so no device work runs with the manager's fields locked. Stopping empties the
 * field, and the next start or selection makes a new device from the stored provider and display
 * keeper. The relay methods run on the device's threads and read the delegate under a separate
 * lock, so they don't wait for lock_.
 */
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_talk_manager.h"

#include <utility>

// A function-local static is initialised once even when threads race on the first call. The
// deleted destructor keeps anyone from destroying the instance.
QafVideoTalkManager* QafVideoTalkManager::sharedInstace() {
  // Lives for the whole process.
  static QafVideoTalkManager* instance = new QafVideoTalkManager;
  return instance;
}

QafVideoTalkManager::QafVideoTalkManager() : cameras_(camera::MakeSystemCaptureDeviceProvider()) {
  videoDevice_ = QafVideoDevice::Create(cameras_);
}

void QafVideoTalkManager::setCaptureDeviceProvider(std::shared_ptr<camera::CaptureDeviceProvider> cameras,
                                                   QafDisplayAwakeMaker make_display_awake) {
  // Holds the replaced device so that it can be stopped after lock_ is released. The new one isn't
  // started here: a capture that was running ends, and startVideoSession must be called again.
  std::shared_ptr<QafVideoDevice> old;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A null provider selects the system's cameras, so cameras_ is never set to null here.
    cameras_ = cameras ? std::move(cameras) : camera::MakeSystemCaptureDeviceProvider();
    make_display_awake_ = std::move(make_display_awake);
    old = std::move(videoDevice_);
    videoDevice_ = QafVideoDevice::Create(cameras_, make_display_awake_);
  }
  if (old) {
    old->stopSession();
    old->setDeviceDelegate(nullptr);
  }
}

std::shared_ptr<camera::CaptureDeviceProvider> QafVideoTalkManager::captureDeviceProvider() {
  std::lock_guard<std::mutex> hold(lock_);
  return cameras_;
}

// The caller holds lock_. Locking it again here would deadlock, because std::mutex is not
// recursive.
std::shared_ptr<QafVideoDevice> QafVideoTalkManager::MakeDeviceLocked() {
  if (!videoDevice_)
    videoDevice_ = QafVideoDevice::Create(cameras_, make_display_awake_);
  return videoDevice_;
}

void QafVideoTalkManager::startVideoSession() {
  std::shared_ptr<QafVideoDevice> device;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A device set up already is starting: its session runs once thread 0
    // gets to it, and a second set-up would only repeat the work.
    if (videoDevice_ && (videoDevice_->isRunning() || videoDevice_->isStartSession()))
      return;
    device = MakeDeviceLocked();
  }
  device->setupSession();
  // Set before startSession, so that whatever the start reports already has a receiver.
  device->setDeviceDelegate(this);
  device->startSession();
}

void QafVideoTalkManager::stopVideoSession() {
  std::shared_ptr<QafVideoDevice> device;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The move leaves the field null, so a second stop finds nothing to do.
    device = std::move(videoDevice_);
  }
  if (device) {
    device->stopSession();
    device->setDeviceDelegate(nullptr);
  }
}

std::vector<std::string> QafVideoTalkManager::allVideoDeviceName() {
  return QafVideoDevice::allVideoDeviceName(captureDeviceProvider().get());
}

void QafVideoTalkManager::selectVideoDevice(const std::string& name) {
  if (name.empty())
    return;
  std::shared_ptr<QafVideoDevice> device;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // After a stop there is no device to hold the name, so one is made here without being started.
    // The next startVideoSession picks up this same device.
    device = MakeDeviceLocked();
  }
  device->onlyUpdateCameraName(name);
}

bool QafVideoTalkManager::currentVideoCameraDevice(std::string* name) {
  std::shared_ptr<QafVideoDevice> device = videoDevice();
  camera::CaptureDeviceInfo attached;
  // With no device or no attached camera, *name is left untouched.
  if (!device || !device->selectedVideoDevice(&attached))
    return false;
  *name = attached.localized_name;
  return true;
}

std::shared_ptr<QafVideoDevice> QafVideoTalkManager::videoDevice() {
  std::lock_guard<std::mutex> hold(lock_);
  return videoDevice_;
}

void QafVideoTalkManager::setVideoDelegate(QafVideoTalkManagerDelegate* delegate) {
  std::lock_guard<std::mutex> hold(delegate_lock_);
  videoDelegate_ = delegate;
}

QafVideoTalkManagerDelegate* QafVideoTalkManager::videoDelegate() {
  std::lock_guard<std::mutex> hold(delegate_lock_);
  return videoDelegate_;
}

void QafVideoTalkManager::videoDeviceSessionBegan(QafVideoDevice* device) {
  // The delegate lock is released before the call, so a delegate may call setVideoDelegate from
  // inside a callback.
  if (QafVideoTalkManagerDelegate* delegate = videoDelegate())
    delegate->OnVideoDeviceSessionBegan();
}

void QafVideoTalkManager::videoDeviceSessionFinished(QafVideoDevice* device) {
  if (QafVideoTalkManagerDelegate* delegate = videoDelegate())
    delegate->OnVideoDeviceSessionFinished();
}

void QafVideoTalkManager::videoDeviceCountChanged(QafVideoDevice* device) {
  if (QafVideoTalkManagerDelegate* delegate = videoDelegate())
    delegate->OnVideoDeviceCountChanged();
}

void QafVideoTalkManager::videoDeviceDidFailWithError(QafVideoDevice* device, const QafVideoError* error) {
  if (QafVideoTalkManagerDelegate* delegate = videoDelegate())
    delegate->OnVideoDeviceDidFailWithError(error);
}

int32_t QafVideoTalkManager::videoDevicePutData(QafVideoDevice* device, uint8_t* planes, uint32_t width,
                                                uint32_t height, bool isNewMacBook) {
  // The frame is passed on without a copy, and the result is 0 with or without a delegate.
  if (QafVideoTalkManagerDelegate* delegate = videoDelegate())
    delegate->OnVideoDataCome(planes, static_cast<int32_t>(width), static_cast<int32_t>(height));
  return 0;
}
