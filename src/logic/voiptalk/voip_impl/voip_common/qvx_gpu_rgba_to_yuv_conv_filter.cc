/*
 * Holds the shader that does the conversion for each pixel; the constructor hands it to the base
 * filter and keeps the output size.
 */
#include "logic/voiptalk/voip_impl/voip_common/qvx_gpu_rgba_to_yuv_conv_filter.h"

namespace imeeting {

// White gives y = 0.257 + 0.504 + 0.098 + 0.0625 = 0.9215, about 235 of 255, with u = v = 0.5;
// black gives y = 0.0625.
const char kQvxGPURgbaToYuvConvFragmentString[] =
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "void main()\n"
    "{\n"
    "  vec3 rgb = texture2D(inputImageTexture, textureCoordinate).rgb;\n"
    "  float y = 0.257 * rgb.r + 0.504 * rgb.g + 0.098 * rgb.b + 0.0625;\n"
    "  float u = -0.148 * rgb.r - 0.291 * rgb.g + 0.439 * rgb.b + 0.5;\n"
    "  float v = 0.439 * rgb.r - 0.368 * rgb.g - 0.071 * rgb.b + 0.5;\n"
    "  gl_FragColor = vec4(y, u, v, 1.0);\n"
    "}\n";

// Before C++17 a static constexpr member needs this definition once it is bound to a reference.
constexpr char QvxGPURgbaToYuvConvFilter::kClassName[];

QvxGPURgbaToYuvConvFilter::QvxGPURgbaToYuvConvFilter(QSizeF size)
    : QvxGPUFilter(kQvxGPURgbaToYuvConvFragmentString), mSize(size) {}

}  // namespace imeeting
