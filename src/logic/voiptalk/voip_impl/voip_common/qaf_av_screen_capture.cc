/*
 * Grabs an X screen on a timer and pushes each picture through cursor drawing, NV12 conversion and
 * padding to the delegate. setupSession opens the connection, startSession starts the timer, and
 * each tick runs newVideoSample on the capture thread. A failed grab or conversion drops only that
 * frame; the next tick tries again.
 */
#include "logic/voiptalk/voip_impl/voip_common/qaf_av_screen_capture.h"

#include <QCoreApplication>

#include "base/bind.h"
#include "base/logging.h"
#include "desktop/display_sleep.h"

namespace imeeting {

QafAVScreenCapture::QafAVScreenCapture() = default;

QafAVScreenCapture::~QafAVScreenCapture() {
  stopSession();
}

void QafAVScreenCapture::setFps(int32_t fps) {
  fps_ = fps;
}

void QafAVScreenCapture::setDelegate(QafAVScreenCaptureDelegate* delegate) {
  // newVideoSample holds this lock while it calls the delegate, so a delegate must not call
  // setDelegate from its callbacks: the mutex is not recursive.
  std::lock_guard<std::mutex> hold(delegate_lock_);
  delegate_ = delegate;
}

bool QafAVScreenCapture::setupSession(uint32_t display_id, const std::string& device_id) {
  stopSession();
  if (!device_id.empty()) {
    LOG(WARNING) << "screen capture: no capture device \"" << device_id << "\"";
    return false;
  }
  // Succeeds without a connection. has_input_ stays false, so startSession starts no timer but
  // still keeps the display awake.
  if (display_id == 0)
    return true;
  display_id_ = display_id;
  session_ = screen::X11Capture::Connect(std::string());
  if (!session_)
    return false;
  // Display ids count from 1, X screens from 0: display 1 is screen 0.
  if (session_->ScreenBounds(static_cast<int>(display_id - 1)).IsNull()) {
    LOG(WARNING) << "screen capture: no display " << display_id;
    session_.reset();
    return false;
  }
  has_input_ = true;
  setMaximumScreenInputFramerate(static_cast<float>(fps_));
  return true;
}

void QafAVScreenCapture::startSession() {
  if (has_input_ && !timer_.running())
    timer_.Start(min_frame_duration_, base::Bind(&QafAVScreenCapture::newVideoSample, base::Unretained(this)));
  if (!assertion_) {
    assertion_.reset(new desktop::DisplaySleepInhibitor);
    assertion_->Inhibit(QCoreApplication::applicationName(), QString::fromLatin1(desktop::kDesktopConnectionReason));
  }
}

void QafAVScreenCapture::stopSession() {
  // The timer goes first, because newVideoSample uses session_ on the capture thread.
  timer_.Stop();
  // A new set-up makes a new session; the X connection goes with this one.
  has_input_ = false;
  session_.reset();
  assertion_.reset();
}

void QafAVScreenCapture::setMaximumScreenInputFramerate(float rate) {
  const int per_second = static_cast<int>(rate);
  // A rate below 1 truncates to 0 and keeps the previous interval, at first 100 ms; 10 gives 100
  // ms.
  if (per_second > 0)
    min_frame_duration_ = base::TimeDelta::FromSeconds(1) / per_second;
}

void QafAVScreenCapture::updateEncodeSize(const CaptureSize& size) {
  std::lock_guard<std::mutex> hold(size_lock_);
  encode_size_ = AlignedEncodeSize(size);
  window_size_ = encode_size_;
}

CaptureSize QafAVScreenCapture::encodeSize() const {
  std::lock_guard<std::mutex> hold(size_lock_);
  return encode_size_;
}

CaptureSize QafAVScreenCapture::windowSize() const {
  std::lock_guard<std::mutex> hold(size_lock_);
  return window_size_;
}

void QafAVScreenCapture::newVideoSample() {
  std::lock_guard<std::mutex> hold(delegate_lock_);
  if (!delegate_ || !session_)
    return;
  const int screen_number = static_cast<int>(display_id_ - 1);
  if (!session_->GrabScreen(screen_number, &image_))
    return;
  // The server's picture leaves the cursor out; viewers should see it.
  if (session_->GetCursor(&cursor_))
    AppendMouseCursor(&image_, session_->ScreenBounds(screen_number), cursor_);
  if (!BgraToNv12(image_, &picture_))
    return;
  const uint32_t width = alignedM(static_cast<uint32_t>(picture_.width()), 16);
  const uint32_t height = alignedM(static_cast<uint32_t>(picture_.height()), 16);
  const CaptureSize aligned{static_cast<double>(width), static_cast<double>(height)};
  // A 1920x1080 screen becomes 1920x1088. The delegate hears a new size before the first frame
  // that has it. A different size set through updateEncodeSize is replaced here at the next frame
  // and reported again.
  if (windowSize() != aligned) {
    updateEncodeSize(aligned);
    const CaptureSize encoded = encodeSize();
    delegate_->OnUpdateScreenCaptureEngineInfo(static_cast<int16_t>(static_cast<int>(encoded.width)),
                                               static_cast<int16_t>(static_cast<int>(encoded.height)));
  }
  uint8_t* planes[2] = {nullptr, nullptr};
  AlignedPlanes(picture_, width, height, &repack_, planes);
  delegate_->OnScreenCaptureData(planes, width, height);
}

}  // namespace imeeting
