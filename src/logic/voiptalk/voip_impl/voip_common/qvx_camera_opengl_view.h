// The camera preview of the GPU path (switched off in the program): a
// target of the filter chain that shows the last frame it received, scaled
// to the view. Frames come in on the processing thread; the view draws on
// thread 0.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_CAMERA_OPENGL_VIEW_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_CAMERA_OPENGL_VIEW_H_

#include <QImage>
#include <QOpenGLWidget>

#include <memory>
#include <mutex>

#include "logic/voiptalk/voip_impl/voip_common/gpu_image_filter.h"

namespace imeeting {

class QvxCameraOpenGLView final : public QOpenGLWidget, public QvxGPUInput {
 public:
  // Grows and shrinks with its parent.
  explicit QvxCameraOpenGLView(QWidget* parent = nullptr);
  ~QvxCameraOpenGLView() override;

  // QvxGPUInput, on the processing thread:
  void setInputFramebuffer(std::shared_ptr<QvxGPUFramebuffer> framebuffer) override;
  void newFrameReadyAtTime(int64_t time_us, QSize size) override;

  // The last frame received; null before the first. Any thread.
  QImage lastFrame() const;

 protected:
  void paintGL() override;

 private:
  std::shared_ptr<QvxGPUFramebuffer> input_;
  mutable std::mutex lock_;
  QImage frame_;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_CAMERA_OPENGL_VIEW_H_
