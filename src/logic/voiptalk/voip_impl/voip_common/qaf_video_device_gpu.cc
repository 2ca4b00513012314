// The camera device's GPU toolbox, switched off in the program.

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "logic/voiptalk/voip_impl/voip_common/gpu_color_convert.h"
#include "logic/voiptalk/voip_impl/voip_common/gpu_image_filter.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_device.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_gpu_filter_mgr.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_gpu_rgba_to_yuv_conv_filter.h"

namespace {

#if defined(LUMORA_GPU_PROCESSING)
// Being a constant rather than an #if around the code, the switch keeps the GPU paths compiled in
// both builds. When it is false, set-up, stop and switchFilter() return before touching the shared
// context.
constexpr bool kGpuProcessing = true;
#else
constexpr bool kGpuProcessing = false;
#endif

// Marks a plane texture that has not been made. glGenTextures never hands out 0, but 0 still names
// a bindable default texture, so the mark is a separate value.
constexpr uint32_t kNoTexture = 0xFFFFFFFFu;

// Positions arrive already in clip space, so they pass through without a matrix. The names
// "position" and "inputTextureCoordinate" must match the lookups in buildGpuYUVConvProgram().
const char kYUVConvVertexShader[] =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "varying vec2 textureCoordinate;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = position;\n"
    "  textureCoordinate = inputTextureCoordinate.xy;\n"
    "}\n";

// Full-range BT.601.
const char kYUVConvFragmentShader[] =
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D SamplerY;\n"
    "uniform sampler2D SamplerU;\n"
    "uniform sampler2D SamplerV;\n"
    "void main()\n"
    "{\n"
    "  vec3 yuv;\n"
    "  yuv.x = texture2D(SamplerY, textureCoordinate).r;\n"
    "  yuv.y = texture2D(SamplerU, textureCoordinate).r - 0.5;\n"
    "  yuv.z = texture2D(SamplerV, textureCoordinate).r - 0.5;\n"
    "  vec3 rgb = mat3(1.0, 1.0, 1.0,\n"
    "                  0.0, -0.34414, 1.772,\n"
    "                  1.402, -0.71414, 0.0) * yuv;\n"
    "  gl_FragColor = vec4(rgb, 1.0);\n"
    "}\n";

// Gives the functions of the context current on the calling thread, or null if there is none. The
// result belongs to that context, so it is fetched anew in each method and not stored.
QOpenGLFunctions* Gl() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? context->functions() : nullptr;
}

}  // namespace

// Must run before the first conversion: the mark makes convertYUVToRBGOutput() allocate textures
// instead of updating them, and makes deleteGpuSession() skip them.
void QafVideoDevice::onGpuInit() {
  mGpuYPlanerTexture = mGpuUPlanerTexture = mGpuVPlanerTexture = kNoTexture;
}

void QafVideoDevice::onGpuSetupSession() {
  if (!kGpuProcessing)
    return;
  // The context has to be current first, because compiling the shaders needs it.
  if (!imeeting::QvxGPUImageContext::sharedImageProcessingContext()->useImageProcessingContext())
    return;
  buildGpuYUVConvProgram();
  BuildGpuFilterChain();
}

// Wires gpu_output_ to the current mode's filter and that filter to the RGBA to YUV converter.
// addTarget() is given raw pointers, so the old targets are dropped before mDefaultFilter is
// replaced. If no filter is created, gpu_output_ is left without targets.
void QafVideoDevice::BuildGpuFilterChain() {
  gpu_output_.removeAllTargets();
  mDefaultFilter = imeeting::QvxGPUFilterMgr::sharedInstance()->createCurrModeFilter();
  // The converter is made once, at the capture size, and used again by later rebuilds.
  if (!mGPURgbaToYUVConvFilter)
    mGPURgbaToYUVConvFilter =
        std::make_unique<imeeting::QvxGPURgbaToYuvConvFilter>(QSizeF(kCaptureWidth, kCaptureHeight));
  // A newly created filter does not know the level chosen earlier, so it is applied again here. A
  // negative level means there is nothing to apply.
  if (gpu_beauty_level_ >= 0)
    ApplyGpuBeautyLevel(gpu_beauty_level_);
  if (mDefaultFilter) {
    gpu_output_.addTarget(mDefaultFilter.get());
    mDefaultFilter->addTarget(mGPURgbaToYUVConvFilter.get());
  }
}

// The level is stored before the checks, so a call made while no suitable filter exists still
// takes effect when BuildGpuFilterChain() next runs.
void QafVideoDevice::ApplyGpuBeautyLevel(int32_t level) {
  gpu_beauty_level_ = level;
  // Filters of other kinds have no such setting. The kind test is also what makes the static_cast
  // below valid.
  if (!kGpuProcessing || !mDefaultFilter ||
      !mDefaultFilter->IsKindOf(imeeting::QvxGPUBilateralFilter::kClassName)) {
    return;
  }
  static_cast<imeeting::QvxGPUBilateralFilter*>(mDefaultFilter.get())
      ->setDistanceNormalizationFactor(imeeting::BeautyLevelToNormalizationFactor(level));
}

// Posts the change to the session queue, so the caller returns before the filter has changed.
// base::Unretained takes no reference: the device must outlive the posted task.
void QafVideoDevice::switchFilter() {
  if (!kGpuProcessing || !m_videoSessionQueue)
    return;
  m_videoSessionQueue->PostTask(FROM_HERE, base::Bind(
                                               [](QafVideoDevice* device) {
                                                 imeeting::QvxGPUFilterMgr::sharedInstance()->switchFilter();
                                                 // The manager's mode has already moved on at this
                                                 // point. Without a context the old chain stays, and
                                                 // the new mode is picked up at the next rebuild.
                                                 if (imeeting::QvxGPUImageContext::sharedImageProcessingContext()
                                                         ->useImageProcessingContext())
                                                   device->BuildGpuFilterChain();
                                               },
                                               base::Unretained(this)));
}

void QafVideoDevice::onGpuStartSession() {}

// Frees the plane textures alone; the shader program and the filter chain stay for the next
// session.
void QafVideoDevice::onGpuStopSession() {
  if (!kGpuProcessing)
    return;
  if (imeeting::QvxGPUImageContext::sharedImageProcessingContext()->useImageProcessingContext())
    deleteGpuSession();
}

// Builds the program once and returns true at once from then on. Set-up calls it early, and
// convertYUVToRBGOutput() calls it again, so a failed build is retried with the next frame.
bool QafVideoDevice::buildGpuYUVConvProgram() {
  if (mGpuYUVConvProgram)
    return true;
  auto program = std::make_unique<QOpenGLShaderProgram>();
  if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kYUVConvVertexShader) ||
      !program->addShaderFromSourceCode(QOpenGLShader::Fragment, kYUVConvFragmentShader) || !program->link()) {
    LOG(WARNING) << "[VIDEODEVICE]GPU conversion program: " << program->log().toStdString();
    return false;
  }
  // Locations are known only after linking. The slots repeat the two attribute locations as
  // unsigned values, the type the vertex array calls take.
  mGpuYUVConvPositionAttribute = program->attributeLocation("position");
  mGpuYUVConvTextureCoordinateAttribute = program->attributeLocation("inputTextureCoordinate");
  mGpuPositionSlot = static_cast<uint32_t>(mGpuYUVConvPositionAttribute);
  mGpuTexCoordSlot = static_cast<uint32_t>(mGpuYUVConvTextureCoordinateAttribute);
  mGpuTextureUniformY = static_cast<uint32_t>(program->uniformLocation("SamplerY"));
  mGpuTextureUniformU = static_cast<uint32_t>(program->uniformLocation("SamplerU"));
  mGpuTextureUniformV = static_cast<uint32_t>(program->uniformLocation("SamplerV"));
  // Stored last, so a non-null program means that the locations above are filled in as well.
  mGpuYUVConvProgram = std::move(program);
  return true;
}

// Creates a one-channel texture from tightly packed rows and leaves it bound. The caller owns the
// returned name; kNoTexture means no context was current.
uint32_t QafVideoDevice::textureYUV(const uint8_t* bytes, int32_t width, int32_t height) {
  QOpenGLFunctions* gl = Gl();
  if (!gl)
    return kNoTexture;
  GLuint texture = 0;
  gl->glGenTextures(1, &texture);
  gl->glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter expects mipmaps, and none are uploaded, so without this line the
  // texture would be incomplete. Linear filtering also smooths the smaller chroma planes when they
  // are stretched over the picture.
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping keeps the picture's edge from blending with the opposite side.
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows of odd widths are not 4-byte aligned.
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, bytes);
  return texture;
}

// Overwrites the pixels without allocating storage, so width and height must fit the size the
// texture was made with. convertYUVToRBGOutput() ensures this by deleting the textures when the
// frame size changes.
void QafVideoDevice::updateTextureYUV(const uint8_t* bytes, int32_t width, int32_t height, uint32_t texName) {
  QOpenGLFunctions* gl = Gl();
  if (!gl)
    return;
  gl->glBindTexture(GL_TEXTURE_2D, texName);
  // Unpack alignment is state of the whole context, not of the texture, so it is set again before
  // each upload.
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE, bytes);
}

// Uploads the planes and draws them as RGB into a framebuffer that gpu_output_ then holds, where
// readOutputPixelsToYUVData() can read it. Rows of yPlaneData must be width bytes apart, as no
// stride is passed. It does not inform the filter targets.
void QafVideoDevice::convertYUVToRBGOutput(const uint8_t* yPlaneData,
                                           const uint8_t* uvPlaneData,
                                           int32_t width,
                                           int32_t height) {
  QOpenGLFunctions* gl = Gl();
  if (!gl || !yPlaneData || !uvPlaneData || width <= 0 || height <= 0 || width > 8192 || height > 8192)
    return;
  if (!buildGpuYUVConvProgram())
    return;
  const int32_t chroma_width = static_cast<int32_t>(ChromaWidth(width));
  const int32_t chroma_height = static_cast<int32_t>(ChromaHeight(height));
  // The shader samples U and V from separate textures, so the interleaved plane is split first.
  std::vector<uint8_t> u(static_cast<size_t>(chroma_width) * chroma_height);
  std::vector<uint8_t> v(u.size());
  SplitInterleavedChroma(uvPlaneData, u.data(), v.data(), width, height);

  // A new size makes the planes again.
  if (width != mGpuCameraFrameWidth || height != mGpuCameraFrameHeight)
    deleteGpuSession();
  mGpuCameraFrameWidth = width;
  mGpuCameraFrameHeight = height;
  // After a size change each name is kNoTexture again. Going from 640x480 to 1280x720 thus
  // allocates new planes, while a second 1280x720 frame only updates them.
  if (mGpuYPlanerTexture == kNoTexture)
    mGpuYPlanerTexture = textureYUV(yPlaneData, width, height);
  else
    updateTextureYUV(yPlaneData, width, height, mGpuYPlanerTexture);
  if (mGpuUPlanerTexture == kNoTexture)
    mGpuUPlanerTexture = textureYUV(u.data(), chroma_width, chroma_height);
  else
    updateTextureYUV(u.data(), chroma_width, chroma_height, mGpuUPlanerTexture);
  if (mGpuVPlanerTexture == kNoTexture)
    mGpuVPlanerTexture = textureYUV(v.data(), chroma_width, chroma_height);
  else
    updateTextureYUV(v.data(), chroma_width, chroma_height, mGpuVPlanerTexture);

  imeeting::QvxGPUImageContext* gpu = imeeting::QvxGPUImageContext::sharedImageProcessingContext();
  // Has to come before the glUniform1i calls below, which write to the program in use.
  gpu->setActiveShaderProgram(mGpuYUVConvProgram.get());
  std::shared_ptr<imeeting::QvxGPUFramebuffer> output =
      gpu->framebufferCache()->fetchFramebufferForSize(QSize(width, height), false);
  if (!output)
    return;
  gpu_output_.setOutputFramebuffer(output);
  output->activateFramebuffer();
  gl->glClearColor(0, 0, 0, 1);
  gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const uint32_t textures[3] = {mGpuYPlanerTexture, mGpuUPlanerTexture, mGpuVPlanerTexture};
  const uint32_t uniforms[3] = {mGpuTextureUniformY, mGpuTextureUniformU, mGpuTextureUniformV};
  // A sampler uniform takes the unit's index, not the GL_TEXTURE enum. For i = 1, the U texture is
  // bound on GL_TEXTURE5 and SamplerU is set to 5.
  for (int i = 0; i < 3; ++i) {
    gl->glActiveTexture(GL_TEXTURE4 + i);
    gl->glBindTexture(GL_TEXTURE_2D, textures[i]);
    gl->glUniform1i(static_cast<GLint>(uniforms[i]), 4 + i);
  }
  // The first row of the frame at texture row 0: memory order is kept.
  static const GLfloat kVertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  static const GLfloat kTexCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
  // With a buffer bound, the two vertex pointers below would be read as offsets into it instead of
  // as client memory.
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl->glEnableVertexAttribArray(mGpuPositionSlot);
  gl->glEnableVertexAttribArray(mGpuTexCoordSlot);
  gl->glVertexAttribPointer(mGpuPositionSlot, 2, GL_FLOAT, GL_FALSE, 0, kVertices);
  gl->glVertexAttribPointer(mGpuTexCoordSlot, 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
  gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  gl->glDisableVertexAttribArray(mGpuPositionSlot);
  gl->glDisableVertexAttribArray(mGpuTexCoordSlot);
  // The upload helpers bind to whichever unit is active, so unit 0 is made active again for
  // whatever runs next.
  gl->glActiveTexture(GL_TEXTURE0);
}

// Puts a BGRA picture into a cached framebuffer's texture and sends it down the chain made by
// BuildGpuFilterChain(). It makes the context current itself.
void QafVideoDevice::doGpuConvert(const camera::PixelBuffer& bgra, int64_t time_us) {
  const int width = bgra.width();
  const int height = bgra.height();
  if (bgra.format() != camera::PixelFormat::kBGRA || width <= 0 || height <= 0 || width > 8192 || height > 8192)
    return;
  imeeting::QvxGPUImageContext* gpu = imeeting::QvxGPUImageContext::sharedImageProcessingContext();
  if (!gpu->useImageProcessingContext())
    return;
  std::shared_ptr<imeeting::QvxGPUFramebuffer> output =
      gpu->framebufferCache()->fetchFramebufferForSize(QSize(width, height), true);
  if (!output)
    return;
  gpu_output_.setOutputFramebuffer(output);
  QOpenGLFunctions* gl = Gl();
  gl->glBindTexture(GL_TEXTURE_2D, output->texture());
  // Rows as the buffer holds them, padding included.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    // Input rows are stride bytes apart, output rows exactly width * 4. With width 640 and a
    // stride of 2576, row 1 is read from byte 2576 and written at byte 2560.
    const uint8_t* in = bgra.plane(0) + static_cast<size_t>(row) * bgra.stride(0);
    uint8_t* out = rgba.data() + static_cast<size_t>(row) * width * 4;
    for (int x = 0; x < width; ++x) {
      // Bytes 0 and 2 change places: 10, 20, 30, 255 becomes 30, 20, 10, 255.
      out[x * 4 + 0] = in[x * 4 + 2];
      out[x * 4 + 1] = in[x * 4 + 1];
      out[x * 4 + 2] = in[x * 4 + 0];
      out[x * 4 + 3] = in[x * 4 + 3];
    }
  }
  // GL ES and core profiles lack a BGRA source format; the swap above
  // gives the same texture.
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  gpu_output_.informTargets(time_us, QSize(width, height));
}

// Reads the framebuffer held by gpu_output_ and converts it to NV12. The result has the
// framebuffer's own size; a different requested size is only logged. On false, data is left as it
// was.
bool QafVideoDevice::readOutputPixelsToYUVData(std::vector<uint8_t>* data, int32_t width, int32_t height) {
  LOG(WARNING) << "width:" << width << ", height:" << height;
  const std::shared_ptr<imeeting::QvxGPUFramebuffer>& output = gpu_output_.framebufferForOutput();
  if (!output || !output->ok() || !Gl())
    return false;
  const QSize real = output->size();
  if (real.width() != width || real.height() != height)
    LOG(WARNING) << "[VIDEODEVICE]read back " << real.width() << "x" << real.height() << " in place of " << width
                 << "x" << height;
  const std::vector<uint8_t> rgba = output->ReadRgba();
  const uint64_t w = static_cast<uint64_t>(real.width());
  const uint64_t h = static_cast<uint64_t>(real.height());
  std::vector<uint8_t> nv12(Nv12FrameBytes(w, h));
  // The interleaved chroma starts right after the luma: for 640x480 that is at byte 307200.
  Bitmap2Yuv420p_calc2(nv12.data(), nv12.data() + w * h, rgba.data(), w, h);
  // A null data is allowed: the read back is still done and reported as true.
  if (data)
    *data = std::move(nv12);
  return true;
}

// Resets each name after deleting its texture, so a second call does nothing and the next frame
// allocates again. The context that made the textures should be current.
void QafVideoDevice::deleteGpuSession() {
  QOpenGLFunctions* gl = Gl();
  for (uint32_t* texture : {&mGpuYPlanerTexture, &mGpuUPlanerTexture, &mGpuVPlanerTexture}) {
    if (*texture == kNoTexture)
      continue;
    if (gl) {
      const GLuint name = *texture;
      gl->glDeleteTextures(1, &name);
    }
    *texture = kNoTexture;
  }
}
