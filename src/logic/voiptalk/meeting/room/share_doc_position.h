// Positions on a shared document page and the page pictures' addresses.
//
// Line positions travel in ten-thousandths of the page picture's width and
// height (0 to 10000). The arithmetic runs in 64 bits and every result is
// clamped to the picture, so no position from the network or the mouse
// reaches outside it or overflows.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_SHARE_DOC_POSITION_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_SHARE_DOC_POSITION_H_

#include <stdint.h>

#include <string>

namespace meeting {

constexpr int kDocPositionScale = 10000;

// |value| clamped to 0..10000.
int ClampDocPosition(int64_t value);
// A pixel of a picture |extent| pixels wide (or high) as a position,
// truncated toward zero; 0 for an empty picture.
int DocPositionFromPixel(int64_t pixel, int64_t extent);
// A position back to a pixel of a picture |extent| pixels wide (or high),
// within 0..extent.
int64_t DocPixelFromPosition(int64_t value, int64_t extent);

// True for an absolute http or https address with a host; never a file,
// a local path or another scheme.
bool IsWebPageUrl(const std::string& url);

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_SHARE_DOC_POSITION_H_
