// A widget that shows the latest I420 frame of one stream. Frames arrive on
// any thread through the view's FrameSlot; the view takes the newest one on
// client thread 0 (the Qt main thread) and paints it scaled:
//
//   kScaleModeFit     the whole frame inside the view, bars around it
//   kScaleModeFill    the view filled, the frame cropped
//   kScaleModeStretch the frame stretched to the view
//
// Threading: the widget lives on thread 0; FrameSlot::Store may be called
// from any thread.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_YUV_FRAME_VIEW_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_YUV_FRAME_VIEW_H_

#include <stdint.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <mutex>
#include <vector>

#include "base/memory/weak_ptr.h"

namespace imeeting {

class YuvFrameView final : public QWidget {
 public:
  enum ScaleMode {
    kScaleModeStretch = 0,
    kScaleModeFill = 1,
    kScaleModeFit = 2,
  };

  // The newest frame handed to a view; shared by the view and the threads
  // that feed it.
  class FrameSlot {
   public:
    explicit FrameSlot(const base::WeakPtr<YuvFrameView>& view) : view_(view) {}

    // Copies the I420 frame (width × height luma, then the two quarter-size
    // chroma planes) and asks the view to show it. Odd sizes round the
    // chroma planes up. Refuses empty or oversized frames. Any thread.
    bool Store(const uint8_t* i420, int width, int height);
    // The newest frame, once; false when none arrived since the last take.
    bool Take(std::vector<uint8_t>* i420, int* width, int* height);

   private:
    std::mutex lock_;
    std::vector<uint8_t> frame_;
    int width_ = 0;
    int height_ = 0;
    bool fresh_ = false;
    bool repaint_posted_ = false;
    const base::WeakPtr<YuvFrameView> view_;
  };

  // Frames above this many pixels a side are refused.
  static constexpr int kMaxSide = 8192;

  explicit YuvFrameView(QWidget* parent = nullptr);
  ~YuvFrameView() override;

  const std::shared_ptr<FrameSlot>& slot() const { return slot_; }

  void SetScaleMode(ScaleMode mode);
  ScaleMode scale_mode() const { return scale_mode_; }
  void SetMirror(bool mirror);
  bool mirror() const { return mirror_; }

  // The frame shown now; null before the first.
  const QImage& image() const { return image_; }
  int frames_shown() const { return frames_shown_; }

  // I420 to RGB (BT.601, video range).
  static QImage ToImage(const uint8_t* i420, int width, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Thread 0: takes the slot's newest frame.
  void TakeFrame();

  ScaleMode scale_mode_ = kScaleModeStretch;
  bool mirror_ = false;
  QImage image_;
  int frames_shown_ = 0;
  base::WeakPtrFactory<YuvFrameView> weak_factory_{this};
  std::shared_ptr<FrameSlot> slot_;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_YUV_FRAME_VIEW_H_
