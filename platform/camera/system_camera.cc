/*
 * Joins the V4L2 cameras and one synthetic camera behind a single provider. Devices() lists the
 * synthetic camera only when V4L2 finds none, while Open() chooses the side by the prefix of the
 * id alone, without looking at the list again. Permission and observers are left to the V4L2 side.
 */
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "camera/capture_device.h"
#include "camera/synthetic_camera.h"
#include "camera/v4l2_camera.h"

namespace camera {

namespace {

// V4L2 cameras when there are any, else one synthetic camera.
class SystemCaptureDeviceProvider final : public CaptureDeviceProvider {
 public:
  SystemCaptureDeviceProvider() {
    SyntheticCameraOptions options;
    options.name = "Synthetic Camera";
    synthetic_.AddCamera(options);
  }

  std::vector<CaptureDeviceInfo> Devices() override {
    std::vector<CaptureDeviceInfo> devices = v4l2_.Devices();
    return devices.empty() ? synthetic_.Devices() : devices;
  }

  std::unique_ptr<CaptureStream> Open(const std::string& unique_id,
                                      const StreamRequest& request,
                                      FrameCallback on_frame,
                                      StreamErrorCallback on_error,
                                      std::string* error) override {
    // The prefix is ten characters long; shorter ids compare unequal and go to the V4L2 side, as a
    // path like /dev/video0 does.
    if (unique_id.compare(0, 10, "synthetic:") == 0)
      return synthetic_.Open(unique_id, request, std::move(on_frame), std::move(on_error), error);
    return v4l2_.Open(unique_id, request, std::move(on_frame), std::move(on_error), error);
  }

  AuthorizationStatus CameraAuthorization() override { return v4l2_.CameraAuthorization(); }
  // The synthetic camera is added once, in the constructor, so connect and disconnect news comes
  // from V4L2 alone.
  void AddObserver(Observer* observer) override { v4l2_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) override { v4l2_.RemoveObserver(observer); }

 private:
  SyntheticCaptureDeviceProvider synthetic_;
  V4l2CaptureDeviceProvider v4l2_;
};

}  // namespace

std::shared_ptr<CaptureDeviceProvider> MakeSystemCaptureDeviceProvider() {
  return std::make_shared<SystemCaptureDeviceProvider>();
}

}  // namespace camera
