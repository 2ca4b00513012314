// A widget that draws the latest planar I420 frame handed to it with
// OpenGL: a shader converts full-range BT.601 YUV to RGB, the frame is
// scaled to the view by the scale mode and optionally mirrored left to
// right, and rotated about its centre by applyRotation. Where no frame is
// drawn the view is transparent black.
//
//   kScaleStretch  the frame stretched to the view
//   kScaleFill     the view filled, the frame cropped
//   kScaleFit      the whole frame inside the view, bars around it
//
//   auto* view = new QvxOpenGLView(parent);
//   view->setScaleMode(QvxOpenGLView::kScaleFit);
//   view->renderImage(i420, 1280, 720, 0, false, false);   // any thread
//
// Frames are (3 × w × h) / 2 bytes: Y (w × h), U and V ((w / 2) × (h / 2)
// each). A frame is copied once; frames that arrive before the view draws
// replace each other.
//
// Threading: the widget lives on client thread 0 (the Qt main thread);
// renderImage may be called from any thread. With thread rendering on, a
// frame handed in on thread 0 is drawn at once instead of on the next
// redraw; from other threads it is queued as usual, since the view's
// context belongs to thread 0.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_OPENGL_VIEW_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_OPENGL_VIEW_H_

#include <stdint.h>

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/memory/weak_ptr.h"

class QOpenGLShaderProgram;

namespace imeeting {

class QvxOpenGLView : public QOpenGLWidget, protected QOpenGLFunctions {
 public:
  enum ScaleMode : int32_t {
    kScaleStretch = 0,
    kScaleFill = 1,
    kScaleFit = 2,
  };

  // Frames above this many pixels a side are refused.
  static constexpr uint32_t kMaxSide = 8192;
  // Attribute locations of the shader program.
  static constexpr int kPositionSlot = 3;
  static constexpr int kTexCoordSlot = 4;

  // The newest frame of a view; shared by the view and the threads that
  // feed it, so a feeding thread never touches a deleted view.
  class FrameSlot {
   public:
    explicit FrameSlot(const base::WeakPtr<QvxOpenGLView>& view) : view_(view) {}

    // Copies the frame and asks the view to redraw. False for null bytes,
    // a zero or oversized side. Any thread.
    bool Store(const uint8_t* i420, uint32_t width, uint32_t height);

   private:
    friend class QvxOpenGLView;

    std::mutex lock_;
    std::vector<uint8_t> frame_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool redraw_posted_ = false;
    const base::WeakPtr<QvxOpenGLView> view_;
  };

  // Half extents of the drawn quad in clip space (1 = the view's edge).
  struct QuadExtent {
    float x = 1;
    float y = 1;
  };
  static QuadExtent ComputeQuadExtent(int32_t scale_mode,
                                      float view_width,
                                      float view_height,
                                      int32_t frame_width,
                                      int32_t frame_height);

  explicit QvxOpenGLView(QWidget* parent = nullptr);
  ~QvxOpenGLView() override;

  const std::shared_ptr<FrameSlot>& slot() const { return slot_; }

  // Stores the frame and asks for a redraw; scale mode, rotate90 and
  // clip_edge are not used (the scale mode comes from setScaleMode). Any
  // thread.
  void renderImage(const uint8_t* frame,
                   uint32_t width,
                   uint32_t height,
                   int32_t scale_mode,
                   bool rotate90,
                   bool clip_edge);

  // Draws a frame now (thread 0): stores it, then, with |rotate90|, turns
  // the picture by 90 degrees with the view's width and height swapped for
  // the scale computation. |clip_edge| is not used.
  void doRenderImage(const uint8_t* frame, uint32_t width, uint32_t height, bool rotate90, bool clip_edge);
  // Draws the stored frame now (thread 0).
  void renderLastFrame();
  // Turns the picture by |degrees| about the view's centre, counter-
  // clockwise; a quarter turn swaps the view's sides for the scale mode.
  void applyRotation(float degrees);
  float rotation() const { return rotation_degrees_; }
  // Sets the view's geometry and the size the scale mode works with.
  void changeFrame(const QRect& frame);
  // (0, 0, width, height) in device pixels.
  QRect calcViewportRectByViewWidth(int32_t width, int32_t height) const;
  void setSupportThreadRender(bool on) { isSupportThreadRender.store(on); }
  bool supportThreadRender() const { return isSupportThreadRender.load(); }
  // The view size the scale mode used last and the frame size drawn before
  // the last one.
  QSizeF prevViewSize() const { return QSizeF(mPrevViewWidth, mPrevViewHeight); }
  QSize prevSrcSize() const { return QSize(mPrevSrcWidth, mPrevSrcHeight); }

  void setScaleMode(int32_t mode);
  int32_t scaleMode() const { return scale_mode_; }
  void switchMirror(bool mirror);
  bool isMirror() const { return mirror_; }
  // Clears the view once; the stored frame shows again on the next redraw.
  void clearLastFrame();

  // Called on a left-button press.
  void setClickHandler(std::function<void()> handler) { click_handler_ = std::move(handler); }
  const std::function<void()>& clickHandler() const { return click_handler_; }

  // A copy of the stored frame; empty before the first. Any thread.
  std::vector<uint8_t> CopyLastFrame(uint32_t* width, uint32_t* height) const;
  // Redraw requests that reached thread 0, frames drawn so far and whether
  // the shaders compiled (thread 0).
  int redraw_requests() const { return redraw_requests_; }
  int frames_drawn() const { return frames_drawn_; }
  bool has_program() const { return program_ != nullptr; }

 protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Thread 0: a frame arrived.
  void RequestRedraw();
  bool setShaders();
  // Draws the stored frame; the context is current.
  void DrawStoredFrame();
  void updateRenderParam(uint32_t width, uint32_t height);
  void applyMirror();
  void UploadRotation();
  void releaseGL();

  int32_t scale_mode_ = kScaleStretch;
  bool mirror_ = false;
  float rotation_degrees_ = 0;
  // Written on thread 0, read by whichever thread hands a frame over.
  std::atomic<bool> isSupportThreadRender{false};
  // The view's size, and the one the scale mode uses (set at creation and
  // by every resize).
  float viewWidth = 0;
  float viewHeight = 0;
  float mPrevViewWidth = 0;
  float mPrevViewHeight = 0;
  int32_t mPrevSrcWidth = 0;
  int32_t mPrevSrcHeight = 0;
  bool clear_once_ = false;
  std::function<void()> click_handler_;
  int redraw_requests_ = 0;
  int frames_drawn_ = 0;

  // GL state, thread 0 only.
  std::unique_ptr<QOpenGLShaderProgram> program_;
  std::array<GLuint, 3> textures_ = {{0, 0, 0}};
  GLuint vertex_buffer_ = 0;
  int tex_uniforms_[3] = {-1, -1, -1};
  int mirror_uniform_ = -1;
  int rotate_uniform_ = -1;
  uint32_t src_width_ = 0;
  uint32_t src_height_ = 0;

  base::WeakPtrFactory<QvxOpenGLView> weak_factory_{this};
  std::shared_ptr<FrameSlot> slot_;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_OPENGL_VIEW_H_
