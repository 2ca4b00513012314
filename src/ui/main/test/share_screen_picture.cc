#include "ui/main/test/share_screen_picture.h"

#include <stdlib.h>

#include <algorithm>

#include <QImage>

namespace share_picture_test {

namespace {

bool Near(QRgb pixel, int level, int tolerance) {
  return std::abs(qRed(pixel) - level) <= tolerance && std::abs(qGreen(pixel) - level) <= tolerance &&
         std::abs(qBlue(pixel) - level) <= tolerance;
}

// The panel's greys: its background rgb(50,50,50), the buttons' 40 and 38.
bool Grey(QRgb pixel) {
  return Near(pixel, 46, 14);
}

bool Black(QRgb pixel) {
  return Near(pixel, 0, 20);
}

// The stop button's red text (#D2201E): thin strokes that scaling and the
// video's halved colour resolution wash out, so only clearly red, not pure.
bool Reddish(QRgb pixel) {
  return qRed(pixel) >= 90 && qRed(pixel) - std::max(qGreen(pixel), qBlue(pixel)) >= 40;
}

}  // namespace

// The sharer's window hides behind the mini share-screen window, a grey
// panel of 312 x 86 with the red "Stop Sharing" text, alone on the sharer's
// black desktop; the viewer's window shows that screen, panel included, at
// whatever scale its share frame has. Found as a grey rectangle of the
// panel's proportions with the desktop's black left of it, above it and
// below it, and red text inside. A grey tile of the video grid has a
// tile's proportions and no black desktop around it, whatever its red
// muted microphone.
bool ShowsMiniShareScreen(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  constexpr int kMinWidth = 80;
  constexpr int kMinHeight = 22;
  const auto at = [&](int x, int y) { return image.pixel(x, y); };
  for (int y = 4; y + kMinHeight + 4 < image.height(); ++y) {
    for (int x = 4; x < image.width();) {
      if (!Grey(at(x, y))) {
        ++x;
        continue;
      }
      int end = x;
      while (end < image.width() && Grey(at(end, y)))
        ++end;
      const int width = end - x;
      const bool top_edge = width >= kMinWidth && Black(at(x - 4, y)) && Black(at(x + 8, y - 4)) &&
                            Black(at(end - 8, y - 4));
      if (top_edge) {
        int height = 0;
        while (y + height < image.height() && Grey(at(x + 2, y + height)))
          ++height;
        const double ratio = static_cast<double>(width) / std::max(height, 1);
        const bool floats = y + height + 4 < image.height() && Black(at(x + 8, y + height + 4)) &&
                            Black(at(end - 8, y + height + 4));
        if (height >= kMinHeight && ratio >= 2.4 && ratio <= 5.0 && floats) {
          int reds = 0;
          for (int dy = 0; dy < height; ++dy) {
            for (int dx = 0; dx < width; ++dx)
              reds += Reddish(at(x + dx, y + dy));
          }
          if (reds >= 3)
            return true;
        }
      }
      x = end;
    }
  }
  return false;
}

}  // namespace share_picture_test
