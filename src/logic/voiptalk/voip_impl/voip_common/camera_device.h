// The camera as the family engine binding sees it: pick a camera by its
// position in GetCameraList(), start and stop capture, and receive each
// captured frame through ICallback.
//
//   auto camera = std::make_shared<imeeting::CameraDeviceMacImpl>();
//   camera->Init(0, 640, 480, this);   // this: an ICameraDevice::ICallback
//   camera->Startup();
//   ...                                 // OnVideoFrameReady(...) per frame
//   camera->Shutdown();
//
// Each frame arrives as one contiguous I420 picture at |data| (Y plane of
// width x height bytes, then U and V of width x height / 4 each); |frame| is
// always empty, the fourth argument 0 and |dblSampleTime| 0.0. |data| is
// valid only during the call.
//
// Threading: Init, Startup, Shutdown and Uninit on the binding's thread;
// OnVideoFrameReady comes on the camera's processing thread, so the callback
// does its own locking. Shutdown stops the frames before it returns.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAMERA_DEVICE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAMERA_DEVICE_H_

#include <stdint.h>

#include <list>
#include <string>
#include <vector>

namespace imeeting {

class ICameraDevice {
 public:
  class ICallback {
   public:
    virtual void OnVideoFrameReady(const std::vector<uint8_t>& frame, int width, int height, int,
                                   double dblSampleTime, uint8_t* data) = 0;

   protected:
    ~ICallback() = default;
  };

  // Selects the camera at |cameraIndex| of GetCameraList() when that index
  // exists; |width| and |height| are not used. Returns 1.
  virtual int Init(int cameraIndex, int width, int height, ICallback* callback) = 0;
  // Starts capture. Returns 1.
  virtual int Startup() = 0;
  // Forgets the callback and stops capture. Returns 1.
  virtual int Shutdown() = 0;
  // Forgets the callback without stopping capture. Returns 1.
  virtual int Uninit() = 0;
  // Camera names in system order; empty without a camera.
  virtual std::list<std::string> GetCameraList() = 0;
  // Enhancement settings of the running camera; no effect without one.
  virtual void SetVideoProfile(unsigned int profile) = 0;
  virtual void ApplySkinSmooth(int level) = 0;
  virtual void ApplySkinBright(int level) = 0;

 protected:
  ~ICameraDevice() = default;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAMERA_DEVICE_H_
