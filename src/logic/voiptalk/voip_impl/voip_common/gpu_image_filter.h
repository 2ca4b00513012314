// A small GPU image-filter chain of our own for the camera's GPU path,
// which the program keeps switched off: an offscreen processing context,
// framebuffers from a cache, sources with targets, and single-pass filters
// that draw their input framebuffer through a fragment shader into an
// output framebuffer and hand it on.
//
//   QvxGPUImageContext* gpu = QvxGPUImageContext::sharedImageProcessingContext();
//   gpu->useImageProcessingContext();
//   QvxGPUSketchFilter sketch;
//   QvxGPURawDataOutput raw([](const QvxGPURawDataOutput& out) { ... });
//   source.addTarget(&sketch);
//   sketch.addTarget(&raw);
//   ... source draws, then calls newFrameReadyAtTime on its targets.
//
// Textures keep memory order: a framebuffer's row 0 (the bottom row for
// GL) holds the source's first row, so pixels read back come out in the
// order they went in.
//
// Threading: all of it runs on the thread where the processing context is
// current; the first use of the context on a thread makes it current there.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_GPU_IMAGE_FILTER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_GPU_IMAGE_FILTER_H_

#include <stdint.h>

#include <QOpenGLFunctions>
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

namespace imeeting {

// An RGBA framebuffer with its colour texture.
class QvxGPUFramebuffer {
 public:
  QvxGPUFramebuffer(QSize size, bool only_texture);
  ~QvxGPUFramebuffer();
  QvxGPUFramebuffer(const QvxGPUFramebuffer&) = delete;
  QvxGPUFramebuffer& operator=(const QvxGPUFramebuffer&) = delete;

  bool ok() const;
  QSize size() const { return size_; }
  bool onlyTexture() const { return only_texture_; }
  GLuint texture() const;
  // Binds it for drawing with a viewport of its size.
  void activateFramebuffer();
  // Its pixels as R, G, B, A bytes in memory order; empty when it has none.
  std::vector<uint8_t> ReadRgba();

 private:
  const QSize size_;
  const bool only_texture_;
  std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

// Idle framebuffers kept for reuse by size.
class QvxGPUFramebufferCache {
 public:
  // An idle framebuffer of that size and kind, or a new one (null when GL
  // cannot make it).
  std::shared_ptr<QvxGPUFramebuffer> fetchFramebufferForSize(QSize size, bool only_texture);
  void returnFramebufferToCache(std::shared_ptr<QvxGPUFramebuffer> framebuffer);
  void purgeAllUnassignedFramebuffers() { idle_.clear(); }

 private:
  std::vector<std::shared_ptr<QvxGPUFramebuffer>> idle_;
};

// The offscreen context all GPU processing runs in, one per process.
class QvxGPUImageContext {
 public:
  // Made on first use (its offscreen surface on the calling thread, which
  // must be the GUI thread where the platform needs it).
  static QvxGPUImageContext* sharedImageProcessingContext();

  // Makes the context current on the calling thread; the first call makes
  // the context on its thread, and only that thread may use it later.
  // False without GL.
  bool useImageProcessingContext();
  QOpenGLContext* context() { return context_.get(); }
  QvxGPUFramebufferCache* framebufferCache() { return &cache_; }
  void setActiveShaderProgram(QOpenGLShaderProgram* program);

 private:
  QvxGPUImageContext();
  ~QvxGPUImageContext() = delete;

  std::unique_ptr<QOffscreenSurface> surface_;
  std::unique_ptr<QOpenGLContext> context_;
  bool context_failed_ = false;
  QvxGPUFramebufferCache cache_;
  QOpenGLShaderProgram* active_program_ = nullptr;
};

// Receives frames from a source.
class QvxGPUInput {
 public:
  virtual void setInputFramebuffer(std::shared_ptr<QvxGPUFramebuffer> framebuffer) = 0;
  virtual void newFrameReadyAtTime(int64_t time_us, QSize size) = 0;

 protected:
  virtual ~QvxGPUInput() = default;
};

// Holds an output framebuffer and hands it to its targets.
class QvxGPUOutput {
 public:
  virtual ~QvxGPUOutput();

  void addTarget(QvxGPUInput* target);
  void removeTarget(QvxGPUInput* target);
  void removeAllTargets() { targets_.clear(); }
  const std::vector<QvxGPUInput*>& targets() const { return targets_; }

  const std::shared_ptr<QvxGPUFramebuffer>& framebufferForOutput() const { return output_framebuffer_; }
  // The previous framebuffer goes back to the shared cache.
  void setOutputFramebuffer(std::shared_ptr<QvxGPUFramebuffer> framebuffer);
  // Gives the output framebuffer to every target and tells them it is new.
  void informTargets(int64_t time_us, QSize size);

 private:
  std::vector<QvxGPUInput*> targets_;
  std::shared_ptr<QvxGPUFramebuffer> output_framebuffer_;
};

// One shader pass over the input framebuffer. With a null fragment shader
// it passes the picture through unchanged.
class QvxGPUFilter : public QvxGPUOutput, public QvxGPUInput {
 public:
  static constexpr char kClassName[] = "QvxGPUPassThroughFilter";

  explicit QvxGPUFilter(const char* fragment_shader = nullptr);
  ~QvxGPUFilter() override;

  // Whether the filter is of |kind| or derives from it (class names).
  virtual bool IsKindOf(const std::string& kind) const { return kind == kClassName; }
  // The size it draws at; empty: the input's size.
  virtual QSize maximumOutputSize() const { return QSize(); }
  // False when its shaders did not build; it then hands nothing on.
  bool ok() const { return !failed_; }

  // QvxGPUInput:
  void setInputFramebuffer(std::shared_ptr<QvxGPUFramebuffer> framebuffer) override;
  void newFrameReadyAtTime(int64_t time_us, QSize size) override;

 protected:
  // Sets the subclass's uniforms; the program is bound.
  virtual void setUniforms(QOpenGLShaderProgram* program, QSize input_size) {}

 private:
  bool BuildProgram();

  const std::string fragment_shader_;
  std::unique_ptr<QOpenGLShaderProgram> program_;
  bool failed_ = false;
  std::shared_ptr<QvxGPUFramebuffer> input_framebuffer_;
};

// Smooths within regions of like colour and keeps edges: a 5 x 5 Gaussian
// whose weights fall with the colour distance to the centre pixel, scaled
// by the distance normalisation factor.
class QvxGPUBilateralFilter final : public QvxGPUFilter {
 public:
  static constexpr char kClassName[] = "QvxGPUBilateralFilter";
  QvxGPUBilateralFilter();
  bool IsKindOf(const std::string& kind) const override {
    return kind == kClassName || QvxGPUFilter::IsKindOf(kind);
  }
  void setDistanceNormalizationFactor(float factor) { distance_normalization_factor_ = factor; }
  float distanceNormalizationFactor() const { return distance_normalization_factor_; }

 protected:
  void setUniforms(QOpenGLShaderProgram* program, QSize input_size) override;

 private:
  float distance_normalization_factor_ = 8.0f;
};

// Edge magnitude of the luminance (3 x 3 Sobel), white edges on black.
class QvxGPUSobelEdgeFilter : public QvxGPUFilter {
 public:
  static constexpr char kClassName[] = "QvxGPUSobelEdgeFilter";
  QvxGPUSobelEdgeFilter();
  bool IsKindOf(const std::string& kind) const override {
    return kind == kClassName || QvxGPUFilter::IsKindOf(kind);
  }
  void setEdgeStrength(float strength) { edge_strength_ = strength; }
  float edgeStrength() const { return edge_strength_; }

 protected:
  explicit QvxGPUSobelEdgeFilter(const char* fragment_shader);
  void setUniforms(QOpenGLShaderProgram* program, QSize input_size) override;

 private:
  float edge_strength_ = 1.0f;
};

// A pencil sketch: the Sobel edges inverted, dark lines on white.
class QvxGPUSketchFilter final : public QvxGPUSobelEdgeFilter {
 public:
  static constexpr char kClassName[] = "QvxGPUSketchFilter";
  QvxGPUSketchFilter();
  bool IsKindOf(const std::string& kind) const override {
    return kind == kClassName || QvxGPUSobelEdgeFilter::IsKindOf(kind);
  }
};

// Magnifies a disc around the centre.
class QvxGPUBulgeDistortionFilter final : public QvxGPUFilter {
 public:
  static constexpr char kClassName[] = "QvxGPUBulgeDistortionFilter";
  QvxGPUBulgeDistortionFilter();
  bool IsKindOf(const std::string& kind) const override {
    return kind == kClassName || QvxGPUFilter::IsKindOf(kind);
  }
  // -1 to 1; positive bulges out.
  void setScale(float scale) { scale_ = scale; }
  float scale() const { return scale_; }
  // Of the picture's width, around (0.5, 0.5).
  void setRadius(float radius) { radius_ = radius; }

 protected:
  void setUniforms(QOpenGLShaderProgram* program, QSize input_size) override;

 private:
  float scale_ = 0.5f;
  float radius_ = 0.25f;
};

// Reads every frame it receives back as RGBA bytes and calls |on_frame|.
class QvxGPURawDataOutput final : public QvxGPUInput {
 public:
  using FrameCallback = std::function<void(const std::vector<uint8_t>& rgba, QSize size)>;
  explicit QvxGPURawDataOutput(FrameCallback on_frame) : on_frame_(std::move(on_frame)) {}

  void setInputFramebuffer(std::shared_ptr<QvxGPUFramebuffer> framebuffer) override;
  void newFrameReadyAtTime(int64_t time_us, QSize size) override;

 private:
  FrameCallback on_frame_;
  std::shared_ptr<QvxGPUFramebuffer> input_;
};

// The vertex shader of the filters: position through, texture coordinate on.
extern const char kQvxGPUVertexShaderString[];

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_GPU_IMAGE_FILTER_H_
