#include "logic/voiptalk/voip_impl/voip_common/gpu_color_convert.h"

void Bitmap2Yuv420p_calc2(uint8_t* destinationY, uint8_t* destinationUV, const uint8_t* rgba, uint64_t width,
                          uint64_t height) {
  uint64_t y_index = 0;
  uint64_t uv_index = 0;
  const uint64_t uv_limit = (width / 2) * (height / 2) * 2;
  for (uint64_t row = 0; row < height; ++row) {
    for (uint64_t x = 0; x < width; ++x) {
      const uint8_t* pixel = rgba + (row * width + x) * 4;
      const int r = pixel[0];
      const int g = pixel[1];
      const int b = pixel[2];
      // >> on a negative int is an arithmetic shift on every compiler we
      // build with (and defined so from C++20).
      destinationY[y_index++] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b) >> 8) + 16);
      // Odd sizes give more even pixels than the plane has pairs.
      if (row % 2 == 0 && x % 2 == 0 && uv_index < uv_limit) {
        destinationUV[uv_index++] = static_cast<uint8_t>(((112 * b - 38 * r - 74 * g) >> 8) + 128);
        destinationUV[uv_index++] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b) >> 8) + 128);
      }
    }
  }
}

void yuv444toYuv420(const uint8_t* yuv444, uint8_t* destinationY, uint8_t* destinationUV, uint64_t width,
                    uint64_t height) {
  uint64_t y_index = 0;
  uint64_t uv_index = 0;
  const uint64_t uv_limit = (width / 2) * (height / 2) * 2;
  for (uint64_t row = 0; row < height; ++row) {
    for (uint64_t x = 0; x < width; ++x) {
      const uint8_t* pixel = yuv444 + (row * width + x) * 4;
      destinationY[y_index++] = pixel[0];
      if (row % 2 == 0 && x % 2 == 0 && uv_index < uv_limit) {
        destinationUV[uv_index++] = pixel[1];
        destinationUV[uv_index++] = pixel[2];
      }
    }
  }
}

void SplitInterleavedChroma(const uint8_t* uv, uint8_t* u, uint8_t* v, int64_t pixel_count) {
  // Both bytes of a pair and its place in U and V must lie inside the planes.
  for (int64_t i = 0; i + 1 < pixel_count / 2 && i / 2 < pixel_count / 4; i += 2) {
    u[i / 2] = uv[i];
    v[i / 2] = uv[i + 1];
  }
}
