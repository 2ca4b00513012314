/*
 * Turns timer ticks into padded NV12 pictures of one X window. setupSession must succeed before
 * startSession, since the timer starts only with a session; each tick then grabs the window,
 * reports whether it is minimized, draws the cursor, converts and pads the picture, and hands it
 * to the preview and the delegate. The delegate lock is held for the whole tick, so setDelegate
 * waits for a tick in progress and must not be called from a delegate callback.
 */
#include "logic/voiptalk/voip_impl/voip_common/qaf_window_capture.h"

#include <string.h>

#include <QCoreApplication>

#include "base/bind.h"
#include "base/logging.h"
#include "desktop/display_sleep.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"

namespace imeeting {

QafWindowCapture::QafWindowCapture() = default;

QafWindowCapture::~QafWindowCapture() {
  // The timer holds an unretained pointer to this object, so it has to be stopped before the
  // members go away.
  stopSession();
}

void QafWindowCapture::setFps(int32_t fps) {
  fps_ = fps;
}

base::TimeDelta QafWindowCapture::CaptureInterval() const {
  // Guards the division below: zero or negative fps gives one capture a second. Otherwise 30 fps
  // gives 33333 microseconds, the fraction being cut off.
  if (fps_ <= 0)
    return base::TimeDelta::FromSeconds(1);
  const float nanoseconds = 1.0f / static_cast<float>(fps_) * 1e9f;
  return base::TimeDelta::FromMicroseconds(static_cast<int64_t>(nanoseconds) / 1000);
}

void QafWindowCapture::setDelegate(QafWindowCaptureDelegate* delegate) {
  std::lock_guard<std::mutex> hold(delegate_lock_);
  delegate_ = delegate;
}

bool QafWindowCapture::setupSession(uint32_t window_id) {
  // Ends any earlier session first, so the object can be pointed at another window. Capture then
  // stays off until startSession.
  stopSession();
  window_id_ = window_id;
  session_ = screen::X11Capture::Connect(std::string());
  if (!session_)
    return false;
  const screen::Rect bounds = session_->WindowBounds(window_id);
  updateEncodeSize(CaptureSize{static_cast<double>(bounds.width), static_cast<double>(bounds.height)});
  return true;
}

void QafWindowCapture::startSession() {
  // Restarting the timer is what makes a changed fps take effect, as the interval is read only
  // here.
  timer_.Stop();
  if (session_)
    timer_.Start(CaptureInterval(), base::Bind(&QafWindowCapture::timerFired, base::Unretained(this)));
  if (!assertion_) {
    assertion_.reset(new desktop::DisplaySleepInhibitor);
    assertion_->Inhibit(QCoreApplication::applicationName(), QString::fromLatin1(desktop::kDesktopConnectionReason));
  }
}

void QafWindowCapture::stopSession() {
  timer_.Stop();
  {
    // The capture thread renders into the view under this lock, so the view can't be deleted in
    // the middle of a frame.
    std::lock_guard<std::mutex> hold(preview_lock_);
    preview_.reset();
  }
  // The X connection goes with the session; a new set-up makes a new one.
  session_.reset();
  assertion_.reset();
}

void QafWindowCapture::updateEncodeSize(const CaptureSize& size) {
  std::lock_guard<std::mutex> hold(size_lock_);
  encode_size_ = AlignedEncodeSize(size);
  // asyncSendCaptureData compares each padded picture with this value to decide whether the
  // delegate must hear of a new size.
  window_size_ = encode_size_;
}

CaptureSize QafWindowCapture::encodeSize() const {
  std::lock_guard<std::mutex> hold(size_lock_);
  return encode_size_;
}

CaptureSize QafWindowCapture::windowSize() const {
  std::lock_guard<std::mutex> hold(size_lock_);
  return window_size_;
}

QvxOpenGLView* QafWindowCapture::previewLayer(int x, int y, int width, int height) {
  std::lock_guard<std::mutex> hold(preview_lock_);
  // A second call deletes the earlier view, so a pointer returned before must no longer be used.
  preview_.reset(new QvxOpenGLView);
  preview_->setGeometry(x, y, width, height);
  return preview_.get();
}

void QafWindowCapture::timerFired() {
  std::lock_guard<std::mutex> hold(delegate_lock_);
  if (!delegate_ || !session_)
    return;
  if (!session_->GrabWindow(window_id_, &image_))
    image_ = screen::BgraImage();
  // Widened to 64 bits before multiplying, so large sizes can't overflow. A 7x7 picture (49)
  // counts as minimized, a 10x5 one (50) does not.
  const int64_t area = static_cast<int64_t>(image_.width) * image_.height;
  const bool minimized = area < kMinimizedArea;
  delegate_->DidCaptureWindowImageStateChanged(window_id_, minimized);
  if (minimized)
    return;
  // The window can vanish between the grab and this query; without bounds the cursor can't be
  // placed, and the tick ends with no frame.
  const screen::Rect bounds = session_->WindowBounds(window_id_);
  if (bounds.IsNull())
    return;
  if (session_->GetCursor(&cursor_))
    AppendMouseCursor(&image_, bounds, cursor_);
  asyncSendCaptureData(image_);
}

// Runs synchronously inside the tick, in spite of its name, and relies on timerFired having
// checked delegate_.
void QafWindowCapture::asyncSendCaptureData(const screen::BgraImage& image) {
  if (!BgraToNv12(image, &picture_)) {
    LOG(WARNING) << "window capture: a " << image.width << "x" << image.height
                 << " picture could not be converted";
    return;
  }
  // Rounds up to a multiple of 16: a 1366x768 picture becomes 1376x768.
  const uint32_t width = alignedM(static_cast<uint32_t>(picture_.width()), 16);
  const uint32_t height = alignedM(static_cast<uint32_t>(picture_.height()), 16);
  const CaptureSize aligned{static_cast<double>(width), static_cast<double>(height)};
  // The size notice goes out before the first frame of that size.
  if (windowSize() != aligned) {
    updateEncodeSize(aligned);
    const CaptureSize encoded = encodeSize();
    delegate_->OnUpdateWindowCaptureEngineInfo(static_cast<int16_t>(static_cast<int>(encoded.width)),
                                               static_cast<int16_t>(static_cast<int>(encoded.height)));
  }
  uint8_t* planes[2] = {nullptr, nullptr};
  AlignedPlanes(picture_, width, height, &repack_, planes);
  {
    std::lock_guard<std::mutex> hold(preview_lock_);
    if (preview_) {
      // I420 for the view: the chroma pairs split into U, then V.
      const size_t luma = static_cast<size_t>(width) * height;
      // For 1376x768, luma is 1056768 bytes and the buffer 1585152, with U at 1056768 and V at
      // 1320960. Sides that are multiples of 16 make these divisions exact.
      preview_frame_.resize(luma + luma / 2);
      memcpy(preview_frame_.data(), planes[0], luma);
      uint8_t* u = preview_frame_.data() + luma;
      uint8_t* v = u + luma / 4;
      for (size_t i = 0; i < luma / 4; ++i) {
        u[i] = planes[1][2 * i];
        v[i] = planes[1][2 * i + 1];
      }
      preview_->renderImage(preview_frame_.data(), width, height, QvxOpenGLView::kScaleFit, false, false);
    }
  }
  delegate_->OnWindowCaptureData(planes, width, height);
}

}  // namespace imeeting
