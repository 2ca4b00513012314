// Two wrappers a host widget can put video in: LView, which hosts a camera
// preview widget with a small default view above it, and VOIPVideoRender,
// which draws through the YUV view (QvxOpenGLView) or through an LView.
// The meeting's own video goes through the engine bindings' render classes;
// these stand on their own for a host that wants a plain preview.
//
//   VOIPVideoRender render(host, /*use_gl=*/true, nullptr);
//   render.renderImage(i420, 1280, 720, 0, false);
//   render.removeRenderFromSuperView();
//
// Threading: the Qt main thread; renderImage on an LView is queued there.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_VOIP_VIDEO_RENDER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_VOIP_VIDEO_RENDER_H_

#include <stdint.h>

#include <functional>
#include <memory>

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace imeeting {

class QvxOpenGLView;

// Whether the preview's implicit animations are off; Qt animates nothing by
// itself, so the flag is only kept for the wrapper's callers.
struct LayerDelegateProxy {
  bool disableImplicitAnimations = false;
};

class LView final : public QWidget {
 public:
  static constexpr int kSmallWidth = 64;
  static constexpr int kSmallHeight = 98;

  // A view with |frame| and no preview.
  explicit LView(const QRect& frame, QWidget* parent = nullptr);
  // A view over the whole of |host| (and following its size) that hosts
  // |preview| when one is given; it becomes a child of |host|.
  LView(QWidget* host, QWidget* preview);
  ~LView() override;

  void addSingleTapTarget(std::function<void()> action) { tap_action_ = std::move(action); }
  void transformFrontImage();
  void transformBackImage();
  void restartRender();
  // The preview draws itself: nothing to do.
  void stopRender() {}
  void renderImage(const uint8_t* /*frame*/, int /*width*/, int /*height*/) {}
  void changeFrame(const QRect& frame);
  void changeLayerAndFrame(const QRect& frame) { changeFrame(frame); }
  void changeLayer(QWidget* preview);
  void changeLayer(const QRect& frame, QWidget* preview);
  void switchLocalView(bool show_default);
  void randerDefaultView(QWidget* view);
  void resetSmallRect();
  // Whether |point| lies within |view|'s size (its position is not used).
  static bool checkTouchPoint(const QPointF& point, const QWidget* view);

  bool mIsCameraFront() const { return camera_front_; }
  bool isPreviewFlipped() const { return preview_flipped_; }
  bool mirrored() const { return mirrored_; }
  void setMirrored(bool mirrored) { mirrored_ = mirrored; }
  QWidget* localLayer() const { return local_layer_; }
  QWidget* defaultView() const { return default_view_; }
  LayerDelegateProxy* layerDelegate() { return layer_delegate_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HostPreview(QWidget* preview);

  bool camera_front_ = true;
  bool preview_flipped_ = false;
  bool mirrored_ = false;
  QPointer<QWidget> local_layer_;
  QPointer<QWidget> default_view_;
  std::function<void()> tap_action_;
  std::unique_ptr<LayerDelegateProxy> layer_delegate_;
};

class VOIPVideoRender final {
 public:
  // With |use_gl| a YUV view over |host|; a given |preview| then turns
  // mirroring on and tells the camera device to render into |host|.
  // Without, an LView on |host| hosting |preview|, mirrored.
  VOIPVideoRender(QWidget* host, bool use_gl, QWidget* preview);
  ~VOIPVideoRender();
  VOIPVideoRender(const VOIPVideoRender&) = delete;
  VOIPVideoRender& operator=(const VOIPVideoRender&) = delete;

  void renderImage(const uint8_t* frame, int width, int height, int scale_mode, bool rotate90);
  void restartRender();
  void stopRender();
  void changeFrame(const QRect& frame);
  void switchLocalView(bool show_default);
  void randerDefaultView(QWidget* view);
  LView* getLView() const { return lview_; }
  QvxOpenGLView* getGLView() const { return glview_; }
  void removeRenderFromSuperView();
  void setRoundCorner(int radius);
  void disableLViewImplicitAnimations(bool disable);
  void clearLastFrame();
  void addSingleTapTarget(std::function<void()> /*action*/) {}
  void transformBackImage() {}
  void transformFrontImage() {}

  double mFaceScore() const { return face_score_; }
  void setMFaceScore(double score) { face_score_ = score; }

 private:
  QPointer<QvxOpenGLView> glview_;
  QPointer<LView> lview_;
  double face_score_ = 0;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_VOIP_VIDEO_RENDER_H_
