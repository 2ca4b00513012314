// Captures a whole X screen at a fixed frame rate and hands each frame to
// its delegate as NV12 whose width and height are multiples of 16 (the
// added area black). The delegate hears when that encoded size changes.
// The display is kept awake while a session runs.
//
//   QafAVScreenCapture capture;
//   capture.setFps(10);
//   capture.setDelegate(receiver);
//   if (capture.setupSession(1, std::string()))   // display 1: the first X screen of $DISPLAY
//     capture.startSession();
//   ...
//   capture.setDelegate(nullptr);                  // no call reaches the receiver after this
//   capture.stopSession();
//
// Threading: set-up, start and stop on one thread (the GUI thread: the
// display-sleep call goes over D-Bus); frames and size changes reach the
// delegate one at a time on the capture's own thread ("ScreenCapture").

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_AV_SCREEN_CAPTURE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_AV_SCREEN_CAPTURE_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/time/time.h"
#include "logic/voiptalk/voip_impl/voip_common/capture_frame.h"
#include "screen/x11_capture.h"

namespace desktop {
class DisplaySleepInhibitor;
}

namespace imeeting {

class QafAVScreenCaptureDelegate {
 public:
  // One NV12 frame: planes[0] the luma (width × height bytes, rows of
  // exactly width bytes), planes[1] the interleaved chroma (height / 2 rows
  // of width bytes). Valid during the call only.
  virtual int OnScreenCaptureData(uint8_t** planes, uint32_t width, uint32_t height) = 0;
  // The encoded size changed.
  virtual void OnUpdateScreenCaptureEngineInfo(int16_t width, int16_t height) = 0;

 protected:
  ~QafAVScreenCaptureDelegate() = default;
};

class QafAVScreenCapture {
 public:
  QafAVScreenCapture();
  ~QafAVScreenCapture();
  QafAVScreenCapture(const QafAVScreenCapture&) = delete;
  QafAVScreenCapture& operator=(const QafAVScreenCapture&) = delete;

  // Frames per second, before setupSession.
  void setFps(int32_t fps);
  int32_t fps() const { return fps_; }
  // Not owned; waits for a frame the old delegate is receiving.
  void setDelegate(QafAVScreenCaptureDelegate* delegate);

  // Display |display_id| (1 is the first X screen of $DISPLAY) or, when
  // |device_id| is not empty, the capture device of that id, of which this
  // platform has none. False when neither can be opened; with display 0 and
  // no device the session captures nothing.
  bool setupSession(uint32_t display_id, const std::string& device_id);
  void startSession();
  void stopSession();
  bool running() const { return timer_.running(); }

  // At most |rate| frames per second (truncated to an integer).
  void setMaximumScreenInputFramerate(float rate);
  // Each side truncated, then rounded up to 16; the window size follows.
  void updateEncodeSize(const CaptureSize& size);
  CaptureSize encodeSize() const;
  CaptureSize windowSize() const;

 private:
  // One frame on the capture thread.
  void newVideoSample();

  int32_t fps_ = 0;
  uint32_t display_id_ = 0;
  base::TimeDelta min_frame_duration_ = base::TimeDelta::FromMilliseconds(100);
  // The X connection of the session; used on the capture thread while it runs.
  std::unique_ptr<screen::X11Capture> session_;
  bool has_input_ = false;
  std::unique_ptr<desktop::DisplaySleepInhibitor> assertion_;

  std::mutex delegate_lock_;  // held while the delegate is called
  QafAVScreenCaptureDelegate* delegate_ = nullptr;
  mutable std::mutex size_lock_;
  CaptureSize encode_size_;
  CaptureSize window_size_;

  // Capture thread only.
  screen::BgraImage image_;
  screen::CursorImage cursor_;
  Nv12Picture picture_;
  std::vector<uint8_t> repack_;

  CaptureTimer timer_{"ScreenCapture"};
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_AV_SCREEN_CAPTURE_H_
