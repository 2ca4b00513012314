// Captures one top-level X window at a fixed rate (XComposite, so a covered
// window is captured as well), draws the mouse cursor in when it lies over
// the window and hands each picture to its delegate as NV12 whose width and
// height are multiples of 16 (the added area black). A window that is
// unmapped, iconified or closed gives no frame: the delegate hears
// "minimized" on every tick instead. The display is kept awake while a
// session runs.
//
//   QafWindowCapture capture;
//   capture.setFps(10);
//   capture.setDelegate(receiver);
//   capture.setupSession(window_id);
//   capture.startSession();
//   ...
//   capture.setDelegate(nullptr);       // no call reaches the receiver after this
//   capture.stopSession();
//
// Threading: set-up, start and stop on one thread (the GUI thread); the
// delegate is called on the capture's own thread ("WindowCapture").

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_WINDOW_CAPTURE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_WINDOW_CAPTURE_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logic/voiptalk/voip_impl/voip_common/capture_frame.h"
#include "screen/x11_capture.h"

namespace desktop {
class DisplaySleepInhibitor;
}

namespace imeeting {

class QvxOpenGLView;

class QafWindowCaptureDelegate {
 public:
  // Every tick: whether the window is minimized (its picture smaller than
  // 50 pixels, or none).
  virtual void DidCaptureWindowImageStateChanged(uint32_t window_id, bool minimized) = 0;
  // As QafAVScreenCaptureDelegate::OnScreenCaptureData.
  virtual int OnWindowCaptureData(uint8_t** planes, uint32_t width, uint32_t height) = 0;
  virtual void OnUpdateWindowCaptureEngineInfo(int16_t width, int16_t height) = 0;

 protected:
  ~QafWindowCaptureDelegate() = default;
};

class QafWindowCapture {
 public:
  static constexpr uint32_t kNoWindow = 0xFFFFFFFFu;
  // Pictures below this many pixels count as a minimized window.
  static constexpr int kMinimizedArea = 50;

  QafWindowCapture();
  ~QafWindowCapture();
  QafWindowCapture(const QafWindowCapture&) = delete;
  QafWindowCapture& operator=(const QafWindowCapture&) = delete;

  // Captures per second, before startSession.
  void setFps(int32_t fps);
  int32_t fps() const { return fps_; }
  // The interval between captures that fps gives.
  base::TimeDelta CaptureInterval() const;
  void setDelegate(QafWindowCaptureDelegate* delegate);

  // Connects to $DISPLAY and sets the encode size from the window's
  // bounds. False without an X server.
  bool setupSession(uint32_t window_id);
  void startSession();
  void stopSession();
  bool running() const { return timer_.running(); }

  void updateEncodeSize(const CaptureSize& size);
  CaptureSize encodeSize() const;
  CaptureSize windowSize() const;
  uint32_t window_id() const { return window_id_; }

  // A local preview of what is sent; owned by the capture until stopSession.
  QvxOpenGLView* previewLayer(int x, int y, int width, int height);

  // One capture; the timer runs it on the capture thread.
  void timerFired();

 private:
  // Converts, repacks and delivers one picture (delegate lock held).
  void asyncSendCaptureData(const screen::BgraImage& image);

  int32_t fps_ = 0;
  uint32_t window_id_ = kNoWindow;
  std::unique_ptr<screen::X11Capture> session_;
  std::unique_ptr<desktop::DisplaySleepInhibitor> assertion_;
  std::unique_ptr<QvxOpenGLView> preview_;
  std::mutex preview_lock_;

  std::mutex delegate_lock_;  // held while the delegate is called
  QafWindowCaptureDelegate* delegate_ = nullptr;
  mutable std::mutex size_lock_;
  CaptureSize encode_size_;
  CaptureSize window_size_;

  // Capture thread only.
  screen::BgraImage image_;
  screen::CursorImage cursor_;
  Nv12Picture picture_;
  std::vector<uint8_t> repack_;
  std::vector<uint8_t> preview_frame_;

  CaptureTimer timer_{"WindowCapture"};
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_WINDOW_CAPTURE_H_
