/*
 * Runs frames through chains of OpenGL filters, each drawing its input texture through a fragment
 * shader into a framebuffer of its own. A filter takes that framebuffer from a shared cache, then
 * calls its targets directly, so one newFrameReadyAtTime runs everything downstream before it
 * returns. A chain can end in a raw data output, which copies the pixels back to memory. The
 * drawing code uses whatever context is current, so useImageProcessingContext must have returned
 * true on the calling thread first.
 */
#include "logic/voiptalk/voip_impl/voip_common/gpu_image_filter.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QThread>

#include <algorithm>

#include "base/logging.h"

namespace imeeting {

// Positions are already clip coordinates, so no matrix is applied. The two attribute names must
// match those bound in BuildProgram.
const char kQvxGPUVertexShaderString[] =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "varying vec2 textureCoordinate;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = position;\n"
    "  textureCoordinate = inputTextureCoordinate.xy;\n"
    "}\n";

namespace {

const char kPassThroughFragmentShader[] =
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = texture2D(inputImageTexture, textureCoordinate);\n"
    "}\n";

// Smooths while keeping edges: each of 5 x 5 neighbours is weighted by nearness and by likeness to
// the centre colour. With a factor of 4, a direct neighbour at colour distance 0.1 weighs exp(-1 /
// 4.5) * 0.6, about 0.48; from distance 0.25 on it weighs 0. The centre itself weighs 1, so total
// cannot be 0 in the division.
const char kBilateralFragmentShader[] =
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform vec2 texelSize;\n"
    "uniform float distanceNormalizationFactor;\n"
    "void main()\n"
    "{\n"
    "  vec4 centre = texture2D(inputImageTexture, textureCoordinate);\n"
    "  vec3 sum = vec3(0.0);\n"
    "  float total = 0.0;\n"
    "  for (int dy = -2; dy <= 2; dy++) {\n"
    "    for (int dx = -2; dx <= 2; dx++) {\n"
    "      vec2 offset = vec2(float(dx), float(dy));\n"
    "      vec3 near = texture2D(inputImageTexture, textureCoordinate + offset * texelSize).rgb;\n"
    "      float weight = exp(-dot(offset, offset) / 4.5)\n"
    "          * max(0.0, 1.0 - distance(centre.rgb, near) * distanceNormalizationFactor);\n"
    "      sum += near * weight;\n"
    "      total += weight;\n"
    "    }\n"
    "  }\n"
    "  gl_FragColor = vec4(sum / total, centre.a);\n"
    "}\n";

// Shared by the edge and the sketch filter; SKETCH inverts.
const char kSobelFragmentShader[] =
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform vec2 texelSize;\n"
    "uniform float edgeStrength;\n"
    "float luminance(float dx, float dy)\n"
    "{\n"
    "  vec3 rgb = texture2D(inputImageTexture, textureCoordinate + vec2(dx, dy) * texelSize).rgb;\n"
    "  return dot(rgb, vec3(0.299, 0.587, 0.114));\n"
    "}\n"
    "void main()\n"
    "{\n"
    "  float tl = luminance(-1.0, 1.0);\n"
    "  float t = luminance(0.0, 1.0);\n"
    "  float tr = luminance(1.0, 1.0);\n"
    "  float l = luminance(-1.0, 0.0);\n"
    "  float r = luminance(1.0, 0.0);\n"
    "  float bl = luminance(-1.0, -1.0);\n"
    "  float b = luminance(0.0, -1.0);\n"
    "  float br = luminance(1.0, -1.0);\n"
    "  float gx = (tr + 2.0 * r + br) - (tl + 2.0 * l + bl);\n"
    "  float gy = (tl + 2.0 * t + tr) - (bl + 2.0 * b + br);\n"
    "  float edge = clamp(length(vec2(gx, gy)) * edgeStrength, 0.0, 1.0);\n"
    "#ifdef SKETCH\n"
    "  edge = 1.0 - edge;\n"
    "#endif\n"
    "  gl_FragColor = vec4(vec3(edge), 1.0);\n"
    "}\n";

// Magnifies a disc round the centre by sampling nearer to it. With radius 0.25 and scale 0.5, a
// point at distance 0.125 has shrink 0.75 and is read from 0.125 * 0.5625, about 0.07. At the rim
// shrink reaches 1, so the disc joins the untouched picture without a seam. A radius of 0 skips
// the branch and its division.
const char kBulgeFragmentShader[] =
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform float aspectRatio;\n"
    "uniform float radius;\n"
    "uniform float scale;\n"
    "void main()\n"
    "{\n"
    "  vec2 centre = vec2(0.5, 0.5);\n"
    "  vec2 tc = textureCoordinate;\n"
    "  float dist = length(vec2(tc.x - centre.x, (tc.y - centre.y) * aspectRatio));\n"
    "  if (dist < radius) {\n"
    "    float shrink = 1.0 - ((radius - dist) / radius) * scale;\n"
    "    tc = centre + (tc - centre) * shrink * shrink;\n"
    "  }\n"
    "  gl_FragColor = texture2D(inputImageTexture, tc);\n"
    "}\n";

// The define must come before the source for its #ifdef to see it. Flat areas, edge 0, then come
// out white and strong edges black.
std::string SketchShader() {
  return std::string("#define SKETCH\n") + kSobelFragmentShader;
}

}  // namespace

// Before C++17 a static constexpr array member needs this definition outside the class once its
// address is used.
constexpr char QvxGPUFilter::kClassName[];
constexpr char QvxGPUBilateralFilter::kClassName[];
constexpr char QvxGPUSobelEdgeFilter::kClassName[];
constexpr char QvxGPUSketchFilter::kClassName[];
constexpr char QvxGPUBulgeDistortionFilter::kClassName[];

// An empty size, no current context or an incomplete framebuffer leaves fbo_ null; ok() is how a
// caller finds out.
QvxGPUFramebuffer::QvxGPUFramebuffer(QSize size, bool only_texture) : size_(size), only_texture_(only_texture) {
  if (size.isEmpty() || !QOpenGLContext::currentContext())
    return;
  QOpenGLFramebufferObjectFormat format;
  format.setInternalTextureFormat(GL_RGBA);
  // The filters draw one flat quad, so no depth or stencil buffer is needed.
  format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
  fbo_ = std::make_unique<QOpenGLFramebufferObject>(size, format);
  if (!fbo_->isValid())
    fbo_.reset();
}

QvxGPUFramebuffer::~QvxGPUFramebuffer() = default;

bool QvxGPUFramebuffer::ok() const {
  return fbo_ != nullptr;
}

GLuint QvxGPUFramebuffer::texture() const {
  return fbo_ ? fbo_->texture() : 0;
}

void QvxGPUFramebuffer::activateFramebuffer() {
  if (!fbo_)
    return;
  fbo_->bind();
  // The viewport belongs to the context, not to the framebuffer: without this, a filter would draw
  // with the size of the one before it.
  QOpenGLContext::currentContext()->functions()->glViewport(0, 0, size_.width(), size_.height());
}

// Needs the context current, and leaves this framebuffer bound. Returns an empty vector when there
// is no framebuffer.
std::vector<uint8_t> QvxGPUFramebuffer::ReadRgba() {
  if (!fbo_)
    return {};
  // Sized from the framebuffer itself, whatever a caller believes it holds.
  const QSize real = fbo_->size();
  // The cast comes first so that the product is computed in size_t, not int.
  std::vector<uint8_t> rgba(static_cast<size_t>(real.width()) * real.height() * 4);
  fbo_->bind();
  QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
  // Rows must be packed without padding to fit the buffer: at an alignment of 8, a width of 3
  // would take 16 bytes a row instead of 12.
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->glReadPixels(0, 0, real.width(), real.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

std::shared_ptr<QvxGPUFramebuffer> QvxGPUFramebufferCache::fetchFramebufferForSize(QSize size, bool only_texture) {
  // Size and flag must match exactly; a larger idle framebuffer is not reused for a smaller
  // request.
  auto idle = std::find_if(idle_.begin(), idle_.end(), [&](const std::shared_ptr<QvxGPUFramebuffer>& framebuffer) {
    return framebuffer->size() == size && framebuffer->onlyTexture() == only_texture;
  });
  if (idle != idle_.end()) {
    std::shared_ptr<QvxGPUFramebuffer> framebuffer = *idle;
    // Taken off the idle list while in use, so that a second fetch cannot hand out the same entry.
    idle_.erase(idle);
    return framebuffer;
  }
  auto framebuffer = std::make_shared<QvxGPUFramebuffer>(size, only_texture);
  if (!framebuffer->ok()) {
    LOG(WARNING) << "GPU framebuffer " << size.width() << "x" << size.height() << " not made";
    return nullptr;
  }
  return framebuffer;
}

void QvxGPUFramebufferCache::returnFramebufferToCache(std::shared_ptr<QvxGPUFramebuffer> framebuffer) {
  // A few idle ones are enough for a chain of filters.
  if (framebuffer && idle_.size() < 8)
    idle_.push_back(std::move(framebuffer));
}

QvxGPUImageContext* QvxGPUImageContext::sharedImageProcessingContext() {
  // Never deleted, so no GL object of the context is torn down during static destruction at exit.
  static QvxGPUImageContext* const shared = new QvxGPUImageContext();
  return shared;
}

// Qt may back an offscreen surface with a window, which it wants created on the GUI thread, so the
// first call to sharedImageProcessingContext belongs there. The context itself is made later, on
// the processing thread.
QvxGPUImageContext::QvxGPUImageContext() {
  surface_ = std::make_unique<QOffscreenSurface>();
  surface_->create();
}

bool QvxGPUImageContext::useImageProcessingContext() {
  if (!surface_->isValid())
    return false;
  // The context lives on the thread that processes: the first to use it.
  if (!context_ && !context_failed_) {
    context_ = std::make_unique<QOpenGLContext>();
    if (!context_->create()) {
      LOG(WARNING) << "GPU processing context not made";
      context_.reset();
      // Remembered so that later calls return false at once instead of trying and logging again
      // for each frame.
      context_failed_ = true;
    }
  }
  if (!context_)
    return false;
  // currentContext() is per thread, so a match means this thread already holds the context and can
  // skip makeCurrent.
  if (QOpenGLContext::currentContext() == context_.get())
    return true;
  // Qt allows a context to be made current only on the thread it belongs to, so other threads are
  // refused here.
  if (context_->thread() != QThread::currentThread()) {
    LOG(WARNING) << "GPU processing context used off its thread";
    return false;
  }
  return context_->makeCurrent(surface_.get());
}

void QvxGPUImageContext::setActiveShaderProgram(QOpenGLShaderProgram* program) {
  active_program_ = program;
  if (program)
    program->bind();
}

QvxGPUOutput::~QvxGPUOutput() = default;

// Duplicates are ignored, since a target listed twice would process each frame twice. The list
// holds plain pointers: remove a target before destroying it.
void QvxGPUOutput::addTarget(QvxGPUInput* target) {
  if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end())
    targets_.push_back(target);
}

void QvxGPUOutput::removeTarget(QvxGPUInput* target) {
  targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
}

void QvxGPUOutput::setOutputFramebuffer(std::shared_ptr<QvxGPUFramebuffer> framebuffer) {
  // Setting the same framebuffer again must not return it, or it would be idle and in use at once.
  if (output_framebuffer_ && output_framebuffer_ != framebuffer)
    QvxGPUImageContext::sharedImageProcessingContext()->framebufferCache()->returnFramebufferToCache(
        std::move(output_framebuffer_));
  output_framebuffer_ = std::move(framebuffer);
}

// Each target gets its input before the call that draws from it, and finishes its own downstream
// chain before the next target starts.
void QvxGPUOutput::informTargets(int64_t time_us, QSize size) {
  for (QvxGPUInput* target : targets_) {
    target->setInputFramebuffer(output_framebuffer_);
    target->newFrameReadyAtTime(time_us, size);
  }
}

// A null shader means a plain copy of the input.
QvxGPUFilter::QvxGPUFilter(const char* fragment_shader)
    : fragment_shader_(fragment_shader ? fragment_shader : kPassThroughFragmentShader) {}

QvxGPUFilter::~QvxGPUFilter() = default;

void QvxGPUFilter::setInputFramebuffer(std::shared_ptr<QvxGPUFramebuffer> framebuffer) {
  input_framebuffer_ = std::move(framebuffer);
}

// Compiles on the first frame rather than in the constructor, because it needs a current context.
// A failure is kept in failed_, so a broken shader is logged once and its filter stays silent.
bool QvxGPUFilter::BuildProgram() {
  if (program_)
    return true;
  if (failed_)
    return false;
  auto program = std::make_unique<QOpenGLShaderProgram>();
  if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kQvxGPUVertexShaderString) ||
      !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment_shader_.c_str())) {
    LOG(WARNING) << "GPU filter shader: " << program->log().toStdString();
    failed_ = true;
    return false;
  }
  // Locations take effect only at link time, so they are bound before it; 0 and 1 are the indices
  // newFrameReadyAtTime feeds.
  program->bindAttributeLocation("position", 0);
  program->bindAttributeLocation("inputTextureCoordinate", 1);
  if (!program->link()) {
    LOG(WARNING) << "GPU filter program: " << program->log().toStdString();
    failed_ = true;
    return false;
  }
  program_ = std::move(program);
  return true;
}

void QvxGPUFilter::newFrameReadyAtTime(int64_t time_us, QSize size) {
  if (!input_framebuffer_ || !input_framebuffer_->ok() || !BuildProgram())
    return;
  QvxGPUImageContext* gpu = QvxGPUImageContext::sharedImageProcessingContext();
  const QSize input_size = input_framebuffer_->size();
  // A non-empty maximumOutputSize() is used as it is, not as a cap: with 1280x720, a 640x480 input
  // is drawn stretched to 1280x720.
  const QSize output_size = maximumOutputSize().isEmpty() ? input_size : maximumOutputSize();
  // Fetched before setOutputFramebuffer gives back the previous output, so a lone filter with a
  // steady size alternates between two framebuffers. If none can be made, the old output stays and
  // the targets are not told.
  std::shared_ptr<QvxGPUFramebuffer> output = gpu->framebufferCache()->fetchFramebufferForSize(output_size, false);
  if (!output)
    return;
  setOutputFramebuffer(output);
  gpu->setActiveShaderProgram(program_.get());
  output->activateFramebuffer();
  QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
  gl->glClearColor(0, 0, 0, 1);
  gl->glClear(GL_COLOR_BUFFER_BIT);
  gl->glActiveTexture(GL_TEXTURE2);
  gl->glBindTexture(GL_TEXTURE_2D, input_framebuffer_->texture());
  // Filters that read neighbours step past the border; clamping repeats the edge pixel there
  // instead of wrapping to the opposite side.
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The sampler takes the unit's number, 2 for GL_TEXTURE2, not the enum or the texture name.
  program_->setUniformValue("inputImageTexture", 2);
  // Must follow setActiveShaderProgram, as uniforms go to the bound program. It gets the input
  // size because texel steps are measured in the texture being read.
  setUniforms(program_.get(), input_size);
  // Texture row 0 at the bottom: memory order is kept.
  static const GLfloat kVertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  static const GLfloat kTexCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
  // With no buffer bound, the pointers below are read as client memory; otherwise they would be
  // taken as offsets into that buffer.
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl->glEnableVertexAttribArray(0);
  gl->glEnableVertexAttribArray(1);
  gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kVertices);
  gl->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
  gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  gl->glDisableVertexAttribArray(0);
  gl->glDisableVertexAttribArray(1);
  informTargets(time_us, output_size);
}

QvxGPUBilateralFilter::QvxGPUBilateralFilter() : QvxGPUFilter(kBilateralFragmentShader) {}

// Texture coordinates run from 0 to 1, so one pixel of a 640 wide input is a step of 1 / 640.
void QvxGPUBilateralFilter::setUniforms(QOpenGLShaderProgram* program, QSize input_size) {
  program->setUniformValue("texelSize", QVector2D(1.0f / input_size.width(), 1.0f / input_size.height()));
  program->setUniformValue("distanceNormalizationFactor", distance_normalization_factor_);
}

QvxGPUSobelEdgeFilter::QvxGPUSobelEdgeFilter() : QvxGPUFilter(kSobelFragmentShader) {}

QvxGPUSobelEdgeFilter::QvxGPUSobelEdgeFilter(const char* fragment_shader) : QvxGPUFilter(fragment_shader) {}

// The strength scales the gradient before it is clamped to 1. A luminance step of 0.1 between the
// left and right columns gives gx = 4 * 0.1 = 0.4, so a strength of 2.5 already draws full white.
void QvxGPUSobelEdgeFilter::setUniforms(QOpenGLShaderProgram* program, QSize input_size) {
  program->setUniformValue("texelSize", QVector2D(1.0f / input_size.width(), 1.0f / input_size.height()));
  program->setUniformValue("edgeStrength", edge_strength_);
}

// The temporary string lives until the base constructor has returned, by which time QvxGPUFilter
// has copied it into fragment_shader_.
QvxGPUSketchFilter::QvxGPUSketchFilter() : QvxGPUSobelEdgeFilter(SketchShader().c_str()) {}

QvxGPUBulgeDistortionFilter::QvxGPUBulgeDistortionFilter() : QvxGPUFilter(kBulgeFragmentShader) {}

void QvxGPUBulgeDistortionFilter::setUniforms(QOpenGLShaderProgram* program, QSize input_size) {
  // Keeps the disc round and makes radius a fraction of the width: at 640x480 the ratio is 0.75,
  // so a vertical offset of 0.1, 48 pixels, counts as 0.075, also 48 pixels across. The cast
  // avoids an integer division that would give 0.
  program->setUniformValue("aspectRatio", static_cast<float>(input_size.height()) / input_size.width());
  program->setUniformValue("radius", radius_);
  program->setUniformValue("scale", scale_);
}

void QvxGPURawDataOutput::setInputFramebuffer(std::shared_ptr<QvxGPUFramebuffer> framebuffer) {
  input_ = std::move(framebuffer);
}

void QvxGPURawDataOutput::newFrameReadyAtTime(int64_t time_us, QSize size) {
  if (!input_ || !on_frame_)
    return;
  // Runs the callback on the calling thread, after glReadPixels has waited for the drawing. The
  // size passed is the framebuffer's, not the argument, so it agrees with the byte count.
  on_frame_(input_->ReadRgba(), input_->size());
}

}  // namespace imeeting
