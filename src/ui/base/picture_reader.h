// Pictures the program opens from files it did not write (members'
// avatars, a shared document's pages). What a decode may cost is bounded
// before anything is decoded, for the use the picture is read for:
//
// - Only the formats pictures from outside come in are read (PNG, JPEG,
//   GIF, BMP, ICO), told by their content; every other format Qt knows
//   (SVG, SVGZ, XPM, XBM, PBM/PGM/PPM, CUR, ...) is refused, so none of
//   their decoders ever sees outside bytes.
// - The file is read whole, up to the use's byte bound, and the decoder is
//   given that copy: a file that grows while it is read gives it no more.
// - The cost of the decode is reckoned from the picture's own headers as
//   the decoder will allocate it at the size it is read at: the layout Qt
//   decodes a PNG's colour type and depth to (an 8-bit colour PNG that is
//   not interlaced is scaled row by row as it is read), a JPEG at the
//   scale libjpeg decodes it at for the box and the coefficients of its
//   own scans (not those of a thumbnail inside a segment), a GIF's
//   canvas, each ICO entry's picture once by its own header, the copy a
//   picture is converted and scaled through, the text and segments the
//   decoders keep, and the file itself. A picture whose cost is beyond its
//   use's bound is refused.
// - A PNG chunk that declares more than the file holds ends the picture:
//   the decoder is given the file up to it (an ICO holding such a PNG is
//   refused), so it never allocates what the chunk declares.
// - The time of a decode follows from the bytes and the pixels, with the
//   exceptions the headers are checked for: a JPEG's scans (each passes
//   over the whole picture again), a PNG's compressed text and colour
//   chunks (inflated here, as far as the use affords and libpng would go)
//   and a GIF's codes (each expands to pixels the decoder writes: the
//   first picture's may come to the use's pixels at most).
//
// The picture is scaled while it is read, so no more than the box it is
// shown in is kept. A refused picture is null, with one log line that names
// it and says why.
//
//   QImage avatar = ui::ReadBoundedPicture(path, QSize(64, 64), Qt::KeepAspectRatioByExpanding,
//                                          ui::PictureUse::kIcon);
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

// The most pixels a picture may declare for any use.
constexpr qint64 kMaxPicturePixels = 64LL * 1024 * 1024;

// What a picture is read for; each use has its own bounds.
enum class PictureUse {
  // A member's avatar or a tile's icon: drawn at most a few hundred pixels
  // wide, so a picture of a few times that is all it needs.
  kIcon,
  // A page of a shared document, shown up to its own size.
  kPage,
};

struct PictureBounds {
  // The most pixels the decoder may make of the picture, before it is
  // scaled (a JPEG decoded at a fraction of its size counts so).
  qint64 max_pixels;
  // The most bytes its file may have: those of the largest uncompressed
  // picture of |max_pixels|.
  qint64 max_file_bytes;
  // The most bytes reading it may take: the file, the decoder's buffers,
  // the decoded picture and its scaled copy.
  qint64 max_cost_bytes;
  // The most 8 x 8 blocks a JPEG's scans may pass over, all scans counted.
  qint64 max_jpeg_scan_blocks;
};

const PictureBounds& BoundsFor(PictureUse use);

// Whether a header that declares |size| may be decoded for a page (the
// largest use).
bool IsPictureSizeAllowed(const QSize& size);

// The size |full| is read at for |box|: with Qt::IgnoreAspectRatio |box|
// itself, else |full| scaled down into |box| as |mode| says (never up). A
// |box| with a negative side keeps |full|; one with a zero side gives a
// size that is refused.
QSize PictureReadSize(const QSize& full, const QSize& box, Qt::AspectRatioMode mode);

// The picture in |device| (|name| says which in the log), read for |use| at
// the size PictureReadSize gives; null, with one log line, when it is
// refused or cannot be read; |error|, when given, then says why.
QImage ReadBoundedPicture(QIODevice* device,
                          const QString& name,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          PictureUse use,
                          QString* error = nullptr);
QImage ReadBoundedPicture(const QString& path,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          PictureUse use,
                          QString* error = nullptr);
// The size the picture in |path| declares, from its own headers, read
// within |use|'s bound on a file's bytes; invalid, with |error| saying why,
// for a file that is not a picture of a format read from outside. Nothing
// is decoded, and nothing but this reader's own parsing sees the bytes.
QSize ReadPictureHeaderSize(const QString& path, PictureUse use, QString* error = nullptr);
// The same for a picture held in memory.
QImage ReadBoundedPictureData(const QByteArray& bytes,
                              const QString& name,
                              const QSize& box,
                              Qt::AspectRatioMode mode,
                              PictureUse use,
                              QString* error = nullptr);

// For measuring the reckoning against the read: the same read within
// |bounds| in place of a use's, and the bytes reading |bytes| within
// |bounds| is reckoned to take (-1, with |error| saying why, for a picture
// refused before its cost).
QImage ReadPictureWithin(const QString& path,
                         const QSize& box,
                         Qt::AspectRatioMode mode,
                         const PictureBounds& bounds,
                         QString* error = nullptr);
qint64 ReckonPictureCost(const QByteArray& bytes,
                         const QSize& box,
                         Qt::AspectRatioMode mode,
                         const PictureBounds& bounds,
                         QString* error = nullptr);

}  // namespace ui

#endif  // UI_BASE_PICTURE_READER_H_
