// Pictures the program opens from files it did not write (members'
// avatars, a shared document's pages): the size a file's header declares
// is read first, and a picture of more than kMaxPicturePixels pixels, or
// one that declares no size, is never decoded. The picture is scaled while
// it is read, so no more than the box it is shown in is kept.
//
//   QImage avatar = ui::ReadBoundedPicture(path, QSize(64, 64), Qt::KeepAspectRatioByExpanding);
//   if (avatar.isNull()) ... show the placeholder ...
//
// Threading: any thread; nothing is shared.

#ifndef UI_BASE_PICTURE_READER_H_
#define UI_BASE_PICTURE_READER_H_

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QIODevice;

namespace ui {

// What a decoder may be asked to allocate for one picture.
constexpr qint64 kMaxPicturePixels = 64LL * 1024 * 1024;

// Whether a header that declares |size| may be decoded.
bool IsPictureSizeAllowed(const QSize& size);

// The size |full| is read at for |box|: with Qt::IgnoreAspectRatio |box|
// itself, else |full| scaled down into |box| as |mode| says (never up). A
// |box| with a negative side keeps |full|; one with a zero side gives a
// size that is refused.
QSize PictureReadSize(const QSize& full, const QSize& box, Qt::AspectRatioMode mode);

// The picture in |device| (|name| says which in the log), read at the size
// PictureReadSize gives; null, with one log line, when its declared size
// or that size is refused, or it cannot be read; |error|, when given, then
// says why. The format comes from the data, not from the name.
QImage ReadBoundedPicture(QIODevice* device,
                          const QString& name,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          QString* error = nullptr);
QImage ReadBoundedPicture(const QString& path,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          QString* error = nullptr);
// The same for a picture held in memory.
QImage ReadBoundedPictureData(const QByteArray& bytes,
                              const QString& name,
                              const QSize& box,
                              Qt::AspectRatioMode mode);

}  // namespace ui

#endif  // UI_BASE_PICTURE_READER_H_
