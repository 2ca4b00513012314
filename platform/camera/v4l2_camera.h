// The machine's cameras through V4L2 (libv4l2, which converts whatever the
// hardware speaks into I420): every /dev/videoN node that can capture and
// stream. Pictures are repacked into the requested NV12 or BGRA. A watcher
// thread follows video nodes appearing and vanishing under the device
// directory (inotify) and tells the observers what changed.
//
// Threading: any thread; observers are told on the thread
// "CameraDeviceWatcher", frames arrive on "V4l2Capture".

#ifndef CAMERA_V4L2_CAMERA_H_
#define CAMERA_V4L2_CAMERA_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/capture_device.h"
#include "camera/observer_registry.h"

namespace camera {

// Watches a directory for entries named video* being created, removed or
// changing permissions, and runs |on_change| on its own thread after each
// batch of such events.
class VideoNodeWatcher {
 public:
  VideoNodeWatcher(const std::string& directory, std::function<void()> on_change);
  ~VideoNodeWatcher();
  VideoNodeWatcher(const VideoNodeWatcher&) = delete;
  VideoNodeWatcher& operator=(const VideoNodeWatcher&) = delete;

  // False when the directory cannot be watched.
  bool watching() const { return inotify_fd_ >= 0; }

 private:
  void Run();

  std::function<void()> on_change_;
  int inotify_fd_ = -1;
  int wake_fd_ = -1;
  std::thread thread_;
};

class V4l2CaptureDeviceProvider final : public CaptureDeviceProvider {
 public:
  // |device_directory| holds the video nodes ("/dev").
  explicit V4l2CaptureDeviceProvider(const std::string& device_directory = "/dev");
  ~V4l2CaptureDeviceProvider() override;

  std::vector<CaptureDeviceInfo> Devices() override;
  std::unique_ptr<CaptureStream> Open(const std::string& unique_id,
                                      const StreamRequest& request,
                                      FrameCallback on_frame,
                                      StreamErrorCallback on_error,
                                      std::string* error) override;
  // Denied when video nodes exist and this user may open none of them.
  AuthorizationStatus CameraAuthorization() override;
  void AddObserver(Observer* observer) override;
  void RemoveObserver(Observer* observer) override { observers_.Remove(observer); }

 private:
  void OnNodesChanged();

  const std::string device_directory_;
  ObserverRegistry observers_;
  std::mutex lock_;
  std::vector<CaptureDeviceInfo> known_;
  std::unique_ptr<VideoNodeWatcher> watcher_;
};

}  // namespace camera

#endif  // CAMERA_V4L2_CAMERA_H_
