// Cameras made of code: each delivers eight vertical colour bars (white,
// yellow, cyan, green, magenta, red, blue, black) that move one bar-width
// per second to the left, in the requested format and size, at the
// requested rate. They stand in when the machine has no camera, and tests
// plug and unplug them at will.
//
//   auto cameras = std::make_shared<SyntheticCaptureDeviceProvider>();
//   std::string id = cameras->AddCamera({"Desk Camera"});   // observers hear of it
//   ...
//   cameras->RemoveCamera(id);   // its streams report "device disconnected"
//
// Threading: any thread. Connect and disconnect news reaches observers on
// the thread that adds or removes the camera; each stream has its own
// thread "SyntheticCamera".

#ifndef CAMERA_SYNTHETIC_CAMERA_H_
#define CAMERA_SYNTHETIC_CAMERA_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/capture_device.h"
#include "camera/observer_registry.h"

namespace camera {

struct SyntheticCameraOptions {
  std::string name;
  std::vector<FrameSize> frame_sizes = {{1280, 720}, {960, 540}, {640, 480}};
  MediaType media_type = MediaType::kVideo;
  // Extra bytes at the end of every row, as padded hardware buffers have.
  int row_padding = 0;
  // A camera that opens but never delivers a picture.
  bool delivers_frames = true;
  // A camera that cannot be opened.
  bool fails_to_open = false;
};

// The bar colours as full-range BT.601 Y, Cb, Cr and as B, G, R.
struct SyntheticBar {
  uint8_t y, cb, cr;
  uint8_t b, g, r;
};
extern const SyntheticBar kSyntheticBars[8];

// Paints frame number |frame_index| of a |frames_per_second| camera into
// |buffer|; padding bytes are left as they are.
void PaintSyntheticFrame(PixelBuffer* buffer, int64_t frame_index, int frames_per_second);

class SyntheticCaptureDeviceProvider final : public CaptureDeviceProvider {
 public:
  SyntheticCaptureDeviceProvider();
  ~SyntheticCaptureDeviceProvider() override;

  // Plugs in a camera; returns its unique id.
  std::string AddCamera(const SyntheticCameraOptions& options);
  // Unplugs it; nothing when the id is unknown.
  void RemoveCamera(const std::string& unique_id);
  // How often the camera was opened, and with what.
  int open_count(const std::string& unique_id);
  StreamRequest last_request(const std::string& unique_id);

  // CaptureDeviceProvider:
  std::vector<CaptureDeviceInfo> Devices() override;
  std::unique_ptr<CaptureStream> Open(const std::string& unique_id,
                                      const StreamRequest& request,
                                      FrameCallback on_frame,
                                      StreamErrorCallback on_error,
                                      std::string* error) override;
  AuthorizationStatus CameraAuthorization() override { return authorization_; }
  void set_authorization(AuthorizationStatus status) { authorization_ = status; }
  void AddObserver(Observer* observer) override { observers_.Add(observer); }
  void RemoveObserver(Observer* observer) override { observers_.Remove(observer); }

 private:
  class Stream;
  struct Camera {
    CaptureDeviceInfo info;
    SyntheticCameraOptions options;
    int open_count = 0;
    StreamRequest last_request;
    std::vector<std::weak_ptr<Stream>> streams;
  };

  std::mutex lock_;
  int next_id_ = 1;
  std::vector<Camera> cameras_;
  ObserverRegistry observers_;
  std::atomic<AuthorizationStatus> authorization_{AuthorizationStatus::kAuthorized};
};

}  // namespace camera

#endif  // CAMERA_SYNTHETIC_CAMERA_H_
