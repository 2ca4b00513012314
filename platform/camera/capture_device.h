// The cameras of the machine as the capture session sees them: a list of
// devices with their frame sizes, a stream of pictures from one of them, and
// word when a device comes or goes.
//
//   std::shared_ptr<CaptureDeviceProvider> cameras = MakeSystemCaptureDeviceProvider();
//   for (const CaptureDeviceInfo& info : cameras->Devices()) ...
//   std::unique_ptr<CaptureStream> stream = cameras->Open(
//       info.unique_id, {{1280, 720}, PixelFormat::kNV12, 24}, on_frame, on_error);
//   stream.reset();   // stops; no frame arrives after it returns
//
// Threading: Devices(), Open() and the observer list from any thread.
// Frames and stream errors arrive on the stream's own capture thread;
// observers are told on the provider's watcher thread. Observers must be
// removed before they are destroyed.

#ifndef CAMERA_CAPTURE_DEVICE_H_
#define CAMERA_CAPTURE_DEVICE_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/pixel_buffer.h"

namespace camera {

enum class MediaType {
  kVideo,
  kMuxed,  // a device that carries sound with its pictures
};

struct CaptureDeviceInfo {
  std::string unique_id;
  // The name a user knows the camera by; may be empty.
  std::string localized_name;
  MediaType media_type = MediaType::kVideo;
  // The picture sizes the device can deliver, largest first.
  std::vector<FrameSize> frame_sizes;
};

struct StreamRequest {
  // A size of the device's list; 0x0 lets the device choose.
  FrameSize size;
  PixelFormat format = PixelFormat::kNV12;
  int frames_per_second = 24;
};

// Stops its capture when destroyed.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
};

// Whether this user may capture from the cameras, with the numbers the
// camera device logs.
enum class AuthorizationStatus {
  kNotDetermined = 0,
  kRestricted = 1,
  kDenied = 2,
  kAuthorized = 3,
};

using FrameCallback = std::function<void(std::shared_ptr<const PixelBuffer> frame)>;
using StreamErrorCallback = std::function<void(const std::string& error)>;

class CaptureDeviceProvider {
 public:
  class Observer {
   public:
    virtual void OnCaptureDeviceConnected(const CaptureDeviceInfo& device) = 0;
    virtual void OnCaptureDeviceDisconnected(const CaptureDeviceInfo& device) = 0;

   protected:
    ~Observer() = default;
  };

  virtual ~CaptureDeviceProvider() = default;

  // Video devices first, then muxed ones, each in the system's order.
  virtual std::vector<CaptureDeviceInfo> Devices() = 0;
  // Null when the device is gone or cannot be opened; |error| says why.
  virtual std::unique_ptr<CaptureStream> Open(const std::string& unique_id,
                                              const StreamRequest& request,
                                              FrameCallback on_frame,
                                              StreamErrorCallback on_error,
                                              std::string* error) = 0;
  virtual AuthorizationStatus CameraAuthorization() = 0;
  virtual void AddObserver(Observer* observer) = 0;
  virtual void RemoveObserver(Observer* observer) = 0;
};

// The V4L2 cameras of this machine; when it has none, one synthetic camera
// (a moving colour-bar pattern) stands in for them.
std::shared_ptr<CaptureDeviceProvider> MakeSystemCaptureDeviceProvider();

}  // namespace camera

#endif  // CAMERA_CAPTURE_DEVICE_H_
