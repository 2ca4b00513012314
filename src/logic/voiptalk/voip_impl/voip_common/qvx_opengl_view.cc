/*
 * Takes I420 frames from feeding threads and draws the newest one on thread 0. Frames go into the
 * FrameSlot under its lock, either through Store, which posts RequestRedraw, or through
 * doRenderImage, which draws at once; both routes end in DrawStoredFrame. The setters only record
 * state and call update(), because each draw uploads the matrices and rebuilds the quad from the
 * current values. initializeGL has to build the program before a frame can appear, and until then
 * a draw only clears the view. GL calls need the widget's context to be current, which Qt arranges
 * for paintGL and which renderLastFrame and releaseGL do themselves.
 */
#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"

#include <string.h>

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QSurfaceFormat>
#include <QThread>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "common/lumora_thread.h"

namespace imeeting {

namespace {

// The mirror stands to the right of the vector, which would transpose it, but it is diagonal, so
// the result is the same. It acts after the rotation and therefore flips left and right as seen on
// the screen.
const char kVertexShader[] =
    "attribute vec4 position;\n"
    "attribute vec2 TexCoordIn;\n"
    "varying vec2 TexCoordOut;\n"
    "uniform mat4 transformMatrix;\n"
    "uniform mat4 mirrorMatrix;\n"
    "void main(void)\n"
    "{\n"
    "gl_Position = (transformMatrix * position) * mirrorMatrix;\n"
    "TexCoordOut = TexCoordIn;\n"
    "}\n";

const char kFragmentShader[] =
    "varying vec2 TexCoordOut;\n"
    "uniform sampler2D tex_y;\n"
    "uniform sampler2D tex_u;\n"
    "uniform sampler2D tex_v;\n"
    "void main(void)\n"
    "{\n"
    "vec3 yuv;\n"
    "vec3 rgb;\n"
    "yuv.x = texture2D(tex_y, TexCoordOut).r;\n"
    "yuv.y = texture2D(tex_u, TexCoordOut).r - 0.5;\n"
    "yuv.z = texture2D(tex_v, TexCoordOut).r - 0.5;\n"
    "rgb = mat3(      1,       1,      1,\n"
    "0, -.34414, 1.772,\n"
    "1.402, -.71414,      0) * yuv;\n"
    "gl_FragColor = vec4(rgb, 1);\n"
    "}\n";

// The shader's info log, at most 1024 bytes of it.
void LogShaderError(const char* what, const QString& info) {
  LOG(WARNING) << what;
  LOG(WARNING) << "Info log: " << info.toUtf8().left(1024).constData();
}

// The cast makes the product size_t wide. A 1280 x 720 frame takes 921600 * 3 / 2 = 1382400 bytes.
size_t FrameBytes(uint32_t width, uint32_t height) {
  return static_cast<size_t>(width) * height * 3 / 2;
}

}  // namespace

// If three frames arrive before thread 0 gets to run, the first posts a redraw and the other two
// only replace the bytes, so one redraw shows the third. The task is bound to a weak pointer and
// is dropped when the view is gone, while the slot lives on for as long as a feeder holds it.
bool QvxOpenGLView::FrameSlot::Store(const uint8_t* i420, uint32_t width, uint32_t height) {
  if (!i420 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return false;
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Overwritten in place once it has the size.
    frame_.resize(FrameBytes(width, height));
    memcpy(frame_.data(), i420, frame_.size());
    width_ = width;
    height_ = height;
    // Decided under the lock but posted after it is released, since RequestRedraw takes the same
    // lock.
    post = !redraw_posted_;
    redraw_posted_ = true;
  }
  // One redraw request on its way at a time; later frames replace the slot's.
  if (post && !LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                                      base::Bind(&QvxOpenGLView::RequestRedraw, view_))) {
    // Without this reset a failed post would leave the flag set, and no later frame would ask for
    // a redraw.
    std::lock_guard<std::mutex> hold(lock_);
    redraw_posted_ = false;
  }
  return true;
}

// For a 1280 x 720 frame (aspect 1.778) in a 400 x 400 view, fill gives x = 1.778 and the sides
// fall outside clip space, while fit gives y = 0.5625 and leaves bars above and below. Any mode
// other than these two keeps 1 x 1, which stretches.
QvxOpenGLView::QuadExtent QvxOpenGLView::ComputeQuadExtent(int32_t scale_mode,
                                                           float view_width,
                                                           float view_height,
                                                           int32_t frame_width,
                                                           int32_t frame_height) {
  QuadExtent extent;
  // A side of zero would divide by zero below; the full quad is returned instead.
  if (view_width == 0 || view_height == 0 || frame_width == 0 || frame_height == 0)
    return extent;
  const float view_aspect = view_width / view_height;
  const float frame_aspect = static_cast<float>(frame_width) / static_cast<float>(frame_height);
  if (scale_mode == kScaleFill) {
    if (frame_aspect > view_aspect)
      extent.x = frame_aspect / view_aspect;
    else
      extent.y = view_aspect / frame_aspect;
  } else if (scale_mode == kScaleFit) {
    if (frame_aspect > view_aspect)
      extent.y = view_aspect / frame_aspect;
    else
      extent.x = frame_aspect / view_aspect;
  }
  return extent;
}

// slot_ is built from weak_factory_, so the factory has to stay declared before it in the class.
// The format is set here because it must be in place before the widget creates its context.
QvxOpenGLView::QvxOpenGLView(QWidget* parent)
    : QOpenGLWidget(parent), slot_(std::make_shared<FrameSlot>(weak_factory_.GetWeakPtr())) {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setDepthBufferSize(24);
  // Transparent where no frame is drawn.
  format.setAlphaBufferSize(8);
  format.setSwapInterval(1);
  setFormat(format);
  viewWidth = mPrevViewWidth = static_cast<float>(width());
  viewHeight = mPrevViewHeight = static_cast<float>(height());
}

// The GL objects have to go here, while the base class still owns a context to make current.
QvxOpenGLView::~QvxOpenGLView() {
  releaseGL();
}

void QvxOpenGLView::renderImage(const uint8_t* frame,
                                uint32_t width,
                                uint32_t height,
                                int32_t scale_mode,
                                bool rotate90,
                                bool clip_edge) {
  // Both conditions are needed: the context belongs to the widget's thread, so other threads queue
  // even with the switch on. The direct route redraws the stored frame when given null, while the
  // queued one ignores null.
  if (isSupportThreadRender && QThread::currentThread() == thread()) {
    doRenderImage(frame, width, height, false, clip_edge);
    return;
  }
  slot_->Store(frame, width, height);
}

void QvxOpenGLView::doRenderImage(const uint8_t* frame,
                                  uint32_t width,
                                  uint32_t height,
                                  bool rotate90,
                                  bool clip_edge) {
  if (frame && width && height) {
    // The lock ends with this block, before renderLastFrame, because DrawStoredFrame locks the
    // same non-recursive mutex. An oversized frame is not stored, so the previous one is drawn
    // again.
    std::lock_guard<std::mutex> hold(slot_->lock_);
    if (width <= kMaxSide && height <= kMaxSide) {
      slot_->frame_.assign(frame, frame + FrameBytes(width, height));
      slot_->width_ = width;
      slot_->height_ = height;
    }
  }
  // Sets the angle to 90 rather than adding to it. It stays for later frames, and passing false
  // does not turn the picture back.
  if (rotate90)
    applyRotation(90);
  renderLastFrame();
}

void QvxOpenGLView::renderLastFrame() {
  // Draws into the widget's framebuffer now; the window shows it with the
  // next composition, which draws the same frame again.
  if (isValid()) {
    makeCurrent();
    DrawStoredFrame();
    doneCurrent();
  }
  update();
}

void QvxOpenGLView::applyRotation(float degrees) {
  rotation_degrees_ = degrees;
  update();
}

// Records the new size at once; the mPrev pair that the draw scales by is set in resizeGL.
void QvxOpenGLView::changeFrame(const QRect& frame) {
  setGeometry(frame);
  viewWidth = static_cast<float>(frame.width());
  viewHeight = static_cast<float>(frame.height());
}

// Fractions are cut off: 101 x 51 at a ratio of 1.5 gives 151 x 76.
QRect QvxOpenGLView::calcViewportRectByViewWidth(int32_t width, int32_t height) const {
  const qreal ratio = devicePixelRatioF();
  return QRect(0, 0, static_cast<int>(width * ratio), static_cast<int>(height * ratio));
}

void QvxOpenGLView::RequestRedraw() {
  {
    // Cleared before the update is asked for, so a frame stored from here on posts a request of
    // its own and none is left undrawn.
    std::lock_guard<std::mutex> hold(slot_->lock_);
    slot_->redraw_posted_ = false;
  }
  ++redraw_requests_;
  update();
}

// Size and bytes are read under one lock, so they belong to the same frame; the copy is made
// before the lock is released. Both pointers must be valid.
std::vector<uint8_t> QvxOpenGLView::CopyLastFrame(uint32_t* width, uint32_t* height) const {
  std::lock_guard<std::mutex> hold(slot_->lock_);
  *width = slot_->width_;
  *height = slot_->height_;
  return slot_->frame_;
}

void QvxOpenGLView::setScaleMode(int32_t mode) {
  scale_mode_ = mode;
  update();
}

void QvxOpenGLView::switchMirror(bool mirror) {
  mirror_ = mirror;
  update();
}

void QvxOpenGLView::clearLastFrame() {
  clear_once_ = true;
  update();
}

void QvxOpenGLView::initializeGL() {
  if (!context() || !context()->isValid()) {
    LOG(WARNING) << "No OpenGL pixel format";
    return;
  }
  // Resolves the GL entry points, so it must come before the first gl call.
  initializeOpenGLFunctions();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Chroma rows of odd widths are not 4-byte aligned.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A context made again (the widget moved to another window) starts over.
  program_.reset();
  // The old names belong to the former context and mean nothing in this one, so they are
  // forgotten, not deleted. With the source size at zero the next frame counts as a size change.
  textures_ = {{0, 0, 0}};
  vertex_buffer_ = 0;
  src_width_ = src_height_ = 0;
  setShaders();
}

// The program stays local until it has linked and its uniforms are looked up, so a non-null
// program_ is ready to draw with. After a failure it stays null and draws only clear the view.
bool QvxOpenGLView::setShaders() {
  auto program = std::make_unique<QOpenGLShaderProgram>();
  if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader)) {
    LogShaderError("Error in vertex shader compilation!", program->log());
    return false;
  }
  if (!program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader)) {
    LogShaderError("Error in fragment shader compilation!", program->log());
    return false;
  }
  // Locations bound by name take effect at the next link, so these calls must come before it;
  // uniform locations exist only after it.
  program->bindAttributeLocation("position", kPositionSlot);
  program->bindAttributeLocation("TexCoordIn", kTexCoordSlot);
  if (!program->link()) {
    LOG(WARNING) << "Info log: " << program->log().toUtf8().left(1024).constData();
    return false;
  }
  program->bind();
  tex_uniforms_[0] = program->uniformLocation("tex_y");
  tex_uniforms_[1] = program->uniformLocation("tex_u");
  tex_uniforms_[2] = program->uniformLocation("tex_v");
  mirror_uniform_ = program->uniformLocation("mirrorMatrix");
  rotate_uniform_ = program->uniformLocation("transformMatrix");
  program_ = std::move(program);
  return true;
}

// Like UploadRotation, it needs program_ to be bound, which DrawStoredFrame does first. With the
// mirror on, a counter-clockwise turn appears clockwise on the screen.
void QvxOpenGLView::applyMirror() {
  QMatrix4x4 mirror;
  if (mirror_)
    mirror.scale(-1, 1, 1);
  program_->setUniformValue(mirror_uniform_, mirror);
}

void QvxOpenGLView::UploadRotation() {
  // About z, counter-clockwise: columns (cos, sin, 0, 0), (-sin, cos, 0, 0).
  QMatrix4x4 rotation;
  rotation.rotate(rotation_degrees_, 0, 0, 1);
  program_->setUniformValue(rotate_uniform_, rotation);
}

void QvxOpenGLView::resizeGL(int width, int height) {
  viewWidth = mPrevViewWidth = static_cast<float>(width);
  viewHeight = mPrevViewHeight = static_cast<float>(height);
}

void QvxOpenGLView::updateRenderParam(uint32_t width, uint32_t height) {
  UploadRotation();
  applyMirror();
  float view_width = mPrevViewWidth;
  float view_height = mPrevViewHeight;
  // A quarter turn shows the frame on its side: its width runs along the
  // view's height.
  const float turns = std::fmod(std::fabs(rotation_degrees_), 180.0f);
  if (std::fabs(turns - 90.0f) < 1.0f)
    std::swap(view_width, view_height);
  // The extents follow the frame's own axes, before the turn. Fitting 1280 x 720 into a 400 x 300
  // view turned by 90 compares with 300 / 400 = 0.75 and gives y = 0.422, so the picture is about
  // 169 wide and 300 high.
  const QuadExtent extent = ComputeQuadExtent(scale_mode_, view_width, view_height, static_cast<int32_t>(width),
                                              static_cast<int32_t>(height));
  const float x = extent.x;
  const float y = extent.y;
  // x, y, z, s, t; the frame's top row (t = 0) at the top of the view.
  const GLfloat vertices[20] = {
      x, -y, 0, 1, 1,  //
      x, y, 0, 1, 0,   //
      -x, y, 0, 0, 0,  //
      -x, -y, 0, 0, 1,
  };
  // Rebuilt on each draw because scale mode, angle and view size can change while the frame size
  // stays. The buffer is left bound for the attribute pointers that DrawStoredFrame sets next.
  if (vertex_buffer_)
    glDeleteBuffers(1, &vertex_buffer_);
  glGenBuffers(1, &vertex_buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
}

void QvxOpenGLView::paintGL() {
  DrawStoredFrame();
}

// The clear comes first, so each early return leaves the view transparent.
void QvxOpenGLView::DrawStoredFrame() {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (clear_once_) {
    clear_once_ = false;
    return;
  }
  if (!program_)
    return;
  // Held to the end of the draw, because the uploads read straight from frame_; a thread that
  // stores a frame meanwhile waits.
  std::lock_guard<std::mutex> hold(slot_->lock_);
  const uint32_t width = slot_->width_;
  const uint32_t height = slot_->height_;
  if (slot_->frame_.empty() || width == 0 || height == 0)
    return;
  program_->bind();
  // Compared before src_width_ and src_height_ are overwritten below, since it decides whether the
  // textures are made anew.
  const bool size_changed = width != src_width_ || height != src_height_;
  mPrevSrcWidth = static_cast<int32_t>(src_width_);
  mPrevSrcHeight = static_cast<int32_t>(src_height_);
  src_width_ = width;
  src_height_ = height;
  updateRenderParam(width, height);
  glEnableVertexAttribArray(kPositionSlot);
  glEnableVertexAttribArray(kTexCoordSlot);
  glVertexAttribPointer(kPositionSlot, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(GLfloat), nullptr);
  glVertexAttribPointer(kTexCoordSlot, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(GLfloat),
                        reinterpret_cast<const void*>(3 * sizeof(GLfloat)));

  // For 1280 x 720, U starts at 921600 and V at 921600 + 230400 = 1152000. kMaxSide keeps width *
  // height within 32 bits.
  const uint8_t* planes[3] = {slot_->frame_.data(), slot_->frame_.data() + width * height,
                              slot_->frame_.data() + width * height + (width * height) / 4};
  const GLsizei plane_width[3] = {static_cast<GLsizei>(width), static_cast<GLsizei>(width >> 1),
                                  static_cast<GLsizei>(width >> 1)};
  const GLsizei plane_height[3] = {static_cast<GLsizei>(height), static_cast<GLsizei>(height >> 1),
                                   static_cast<GLsizei>(height >> 1)};
  for (int i = 0; i < 3; ++i) {
    // Plane i goes to texture unit i, and the sampler uniform set at the end of the loop body is
    // given that same number.
    glActiveTexture(GL_TEXTURE0 + i);
    // New storage is made only for the first frame or a new size; otherwise the texels are
    // overwritten in place.
    if (textures_[i] == 0 || size_changed) {
      if (textures_[i])
        glDeleteTextures(1, &textures_[i]);
      glGenTextures(1, &textures_[i]);
      glBindTexture(GL_TEXTURE_2D, textures_[i]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      // A luminance texel repeats its one byte in r, g and b, which is why the shader reads .r.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, plane_width[i], plane_height[i], 0, GL_LUMINANCE,
                   GL_UNSIGNED_BYTE, planes[i]);
    } else {
      glBindTexture(GL_TEXTURE_2D, textures_[i]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, plane_width[i], plane_height[i], GL_LUMINANCE,
                      GL_UNSIGNED_BYTE, planes[i]);
    }
    program_->setUniformValue(tex_uniforms_[i], i);
  }
  // The vertices run around the quad, from bottom right over the top to bottom left, as a fan
  // needs.
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableVertexAttribArray(kPositionSlot);
  glDisableVertexAttribArray(kTexCoordSlot);
  // Left bound, it would make later code in this context that passes client memory have its
  // pointers read as buffer offsets.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glActiveTexture(GL_TEXTURE0);
  // Counts draws, not distinct frames: after renderLastFrame the same frame is drawn and counted
  // again by paintGL.
  ++frames_drawn_;
}

void QvxOpenGLView::mousePressEvent(QMouseEvent* event) {
  // Other buttons and the default handling are not passed on.
  if (event->button() == Qt::LeftButton && click_handler_)
    click_handler_();
  event->accept();
}

// Returns early when nothing was created, without touching the context. Otherwise the context must
// be current, since names are deleted in the current one. Zeroing them makes a second call do
// nothing.
void QvxOpenGLView::releaseGL() {
  if (!program_ && !vertex_buffer_ && textures_[0] == 0)
    return;
  makeCurrent();
  if (context() && context()->isValid()) {
    for (GLuint& texture : textures_) {
      if (texture)
        glDeleteTextures(1, &texture);
      texture = 0;
    }
    if (vertex_buffer_)
      glDeleteBuffers(1, &vertex_buffer_);
    vertex_buffer_ = 0;
    program_.reset();
  }
  doneCurrent();
}

}  // namespace imeeting
