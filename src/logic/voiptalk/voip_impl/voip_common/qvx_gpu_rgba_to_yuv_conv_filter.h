// A filter that turns RGB into limited-range BT.601 YUV, one pixel into
// (Y, U, V, 1), at a fixed output size. Read back and packed with
// yuv444toYuv420 it gives NV12.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_GPU_RGBA_TO_YUV_CONV_FILTER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_GPU_RGBA_TO_YUV_CONV_FILTER_H_

#include <QSizeF>

#include "logic/voiptalk/voip_impl/voip_common/gpu_image_filter.h"

namespace imeeting {

extern const char kQvxGPURgbaToYuvConvFragmentString[];

class QvxGPURgbaToYuvConvFilter final : public QvxGPUFilter {
 public:
  static constexpr char kClassName[] = "QvxGPURgbaToYuvConvFilter";

  explicit QvxGPURgbaToYuvConvFilter(QSizeF size);

  bool IsKindOf(const std::string& kind) const override {
    return kind == kClassName || QvxGPUFilter::IsKindOf(kind);
  }
  QSize maximumOutputSize() const override { return mSize.toSize(); }
  QSizeF size() const { return mSize; }
  void setSize(QSizeF size) { mSize = size; }

 private:
  QSizeF mSize;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_GPU_RGBA_TO_YUV_CONV_FILTER_H_
