// The camera device's colour conversions of its GPU path, which stays
// switched off in the program; these are the CPU halves: RGBA read back from
// the GPU into NV12, packed YUV 4:4:4 into NV12, and NV12's interleaved
// chroma split into U and V planes for upload. Pure functions on
// caller-owned memory.
//
// NV12 here: a Y plane of width x height bytes, then the chroma plane of
// ((width + 1) / 2) x ((height + 1) / 2) interleaved U, V pairs, taken from
// the even pixel of each even row (no averaging). An odd width or height
// keeps its last chroma column or row; Nv12FrameBytes gives the whole size.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_GPU_COLOR_CONVERT_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_GPU_COLOR_CONVERT_H_

#include <stddef.h>
#include <stdint.h>

// Chroma samples a row and rows of chroma of a width x height frame.
inline uint64_t ChromaWidth(uint64_t width) {
  return (width + 1) / 2;
}
inline uint64_t ChromaHeight(uint64_t height) {
  return (height + 1) / 2;
}
// Bytes of an NV12 frame: the Y plane and the interleaved chroma plane.
inline uint64_t Nv12FrameBytes(uint64_t width, uint64_t height) {
  return width * height + 2 * ChromaWidth(width) * ChromaHeight(height);
}

// RGBA (bytes R, G, B, A) to limited-range BT.601 NV12, integer maths
// without a rounding term:
// Y = ((66 R + 129 G + 25 B) >> 8) + 16,
// U = ((112 B - 38 R - 74 G) >> 8) + 128, V = ((112 R - 94 G - 18 B) >> 8) + 128.
void Bitmap2Yuv420p_calc2(uint8_t* destinationY, uint8_t* destinationUV, const uint8_t* rgba, uint64_t width,
                          uint64_t height);

// 4 bytes a pixel (Y, U, V, ignored) to NV12.
void yuv444toYuv420(const uint8_t* yuv444, uint8_t* destinationY, uint8_t* destinationUV, uint64_t width,
                    uint64_t height);

// Splits the interleaved chroma plane of a width x height NV12 frame into
// |u| and |v| of ChromaWidth x ChromaHeight bytes each.
void SplitInterleavedChroma(const uint8_t* uv, uint8_t* u, uint8_t* v, uint64_t width, uint64_t height);

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_GPU_COLOR_CONVERT_H_
