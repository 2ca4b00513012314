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

// The logical screen a GIF header declares (bytes 6 to 9, little-endian),
// or an invalid size for anything else.
QSize GifScreenSize(QIODevice* device) {
  const QByteArray head = device->peek(10);
  if (head.size() < 10 || (!head.startsWith("GIF87a") && !head.startsWith("GIF89a")))
    return QSize();
  const auto byte = [&head](int index) { return static_cast<int>(static_cast<uchar>(head[index])); };
  return QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8);
}

}  // namespace

QImage ReadBoundedPicture(QIODevice* device,
                          const QString& name,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          QString* error) {
  const QSize gif_screen = GifScreenSize(device);
  QImageReader reader(device);
  reader.setDecideFormatFromContent(true);
  // The header alone: a few bytes may declare any size.
  QSize declared = reader.size();
  // Qt's GIF reader may answer with its first picture's size, but decodes
  // onto the whole logical screen: that is the size that counts.
  if (!gif_screen.isEmpty() && reader.format() == "gif")
    declared = gif_screen;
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
