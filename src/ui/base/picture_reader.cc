#include "ui/base/picture_reader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "base/logging.h"

namespace ui {

bool IsPictureSizeAllowed(const QSize& size) {
  return size.width() > 0 && size.height() > 0 &&
         static_cast<qint64>(size.width()) * size.height() <= kMaxPicturePixels;
}

QSize PictureReadSize(const QSize& full, const QSize& box, Qt::AspectRatioMode mode) {
  if (!box.isValid())
    return full;
  if (mode == Qt::IgnoreAspectRatio || box.isEmpty())
    return box;
  if (full.width() <= box.width() && full.height() <= box.height())
    return full;
  QSize scaled = full.scaled(box, mode);
  // Expanding into the box may ask for more than the picture has on one
  // side; scaling only ever shrinks.
  if (scaled.width() > full.width() || scaled.height() > full.height())
    return full;
  return scaled.expandedTo(QSize(1, 1));
}

namespace {

// How far into a GIF its first picture is looked for.
constexpr qint64 kGifHeadLimit = 1 << 20;

// The canvas Qt's GIF reader decodes a GIF's first picture onto: each side
// the logical screen's, or where the first picture ends when the screen's
// is 0. Invalid for anything but a GIF, and for a GIF whose first picture
// is not within kGifHeadLimit bytes.
QSize GifCanvasSize(QIODevice* device) {
  const QByteArray head = device->peek(kGifHeadLimit);
  if (head.size() < 13 || (!head.startsWith("GIF87a") && !head.startsWith("GIF89a")))
    return QSize();
  const auto byte = [&head](int index) { return static_cast<int>(static_cast<uchar>(head[index])); };
  const auto little = [&byte](int index) { return byte(index) | byte(index + 1) << 8; };
  int at = 13;
  if (byte(10) & 0x80)
    at += 3 << ((byte(10) & 7) + 1);  // the global palette
  // Extensions (0x21, a label, sub-blocks up to an empty one) come before
  // the first picture's descriptor (0x2c).
  while (at < head.size() && byte(at) == 0x21) {
    at += 2;
    while (at < head.size() && byte(at) != 0)
      at += byte(at) + 1;
    ++at;
  }
  if (at + 9 >= head.size() || byte(at) != 0x2c)
    return QSize();
  const int screen_width = little(6);
  const int screen_height = little(8);
  return QSize(screen_width > 0 ? screen_width : little(at + 1) + little(at + 5),
               screen_height > 0 ? screen_height : little(at + 3) + little(at + 7));
}

}  // namespace

QImage ReadBoundedPicture(QIODevice* device,
                          const QString& name,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          QString* error) {
  const QSize gif_canvas = GifCanvasSize(device);
  QImageReader reader(device);
  reader.setDecideFormatFromContent(true);
  // The header alone: a few bytes may declare any size.
  QSize declared = reader.size();
  // Qt's GIF reader may answer with its first picture's size, but decodes
  // onto its canvas: that is the size that counts.
  if (reader.format() == "gif")
    declared = gif_canvas;
  if (!IsPictureSizeAllowed(declared)) {
    LOG(ERROR) << "picture refused before decoding, declared size " << declared.width() << "x"
               << declared.height() << " (at most " << kMaxPicturePixels
               << " pixels): " << name.toStdString();
    if (error) {
      *error = declared.isValid() ? QStringLiteral("too many pixels declared")
                                  : reader.errorString();
    }
    return QImage();
  }
  const QSize read_size = PictureReadSize(declared, box, mode);
  if (!IsPictureSizeAllowed(read_size)) {
    LOG(ERROR) << "picture refused, asked for at " << read_size.width() << "x"
               << read_size.height() << " (at most " << kMaxPicturePixels
               << " pixels): " << name.toStdString();
    if (error)
      *error = QStringLiteral("no size or too many pixels asked for");
    return QImage();
  }
  reader.setScaledSize(read_size);
  QImage image = reader.read();
  if (image.isNull()) {
    LOG(ERROR) << "picture unreadable: " << reader.errorString().toStdString() << ": "
               << name.toStdString();
    if (error)
      *error = reader.errorString();
  }
  return image;
}

QImage ReadBoundedPicture(const QString& path,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "picture unreadable: " << file.errorString().toStdString() << ": "
               << path.toStdString();
    if (error)
      *error = file.errorString();
    return QImage();
  }
  return ReadBoundedPicture(&file, path, box, mode, error);
}

QImage ReadBoundedPictureData(const QByteArray& bytes,
                              const QString& name,
                              const QSize& box,
                              Qt::AspectRatioMode mode) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadBoundedPicture(&buffer, name, box, mode);
}

}  // namespace ui
