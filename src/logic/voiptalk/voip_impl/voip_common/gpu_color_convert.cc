#include "logic/voiptalk/voip_impl/voip_common/gpu_color_convert.h"

void Bitmap2Yuv420p_calc2(uint8_t* destinationY, uint8_t* destinationUV, const uint8_t* rgba, uint64_t width,
                          uint64_t height) {
  uint64_t y_index = 0;
  uint64_t uv_index = 0;
  for (uint64_t row = 0; row < height; ++row) {
    for (uint64_t x = 0; x < width; ++x) {
      const uint8_t* pixel = rgba + (row * width + x) * 4;
      const int r = pixel[0];
      const int g = pixel[1];
      const int b = pixel[2];
      // >> on a negative int is an arithmetic shift on every compiler we
      // build with (and defined so from C++20).
      destinationY[y_index++] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b) >> 8) + 16);
      // Even rows and even pixels, the last ones of odd sizes included:
      // exactly ChromaWidth x ChromaHeight pairs.
      if (row % 2 == 0 && x % 2 == 0) {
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
  for (uint64_t row = 0; row < height; ++row) {
    for (uint64_t x = 0; x < width; ++x) {
      const uint8_t* pixel = yuv444 + (row * width + x) * 4;
      destinationY[y_index++] = pixel[0];
      if (row % 2 == 0 && x % 2 == 0) {
        destinationUV[uv_index++] = pixel[1];
        destinationUV[uv_index++] = pixel[2];
      }
    }
  }
}

void SplitInterleavedChroma(const uint8_t* uv, uint8_t* u, uint8_t* v, uint64_t width, uint64_t height) {
  const uint64_t pairs = ChromaWidth(width) * ChromaHeight(height);
  for (uint64_t i = 0; i < pairs; ++i) {
    u[i] = uv[2 * i];
    v[i] = uv[2 * i + 1];
  }
}
