// Pictures the program opens from files it did not write (members'
// avatars, a shared document's pages). None of Qt's decoders sees their
// bytes in this process: each picture is decoded in a decoder process of
// its use's (ui/picture_decoder/decoder_process.h), whose memory the
// kernel bounds and whose time this program bounds, and comes back already
// scaled to the size it is read at.
//
// What is cheap and sure is checked here first, from the picture's own
// headers, before anything is sent:
//
// - Only the formats pictures from outside come in are read (PNG, JPEG,
//   GIF, BMP, ICO), told by their content; every other format Qt knows
//   (SVG, SVGZ, XPM, XBM, PBM/PGM/PPM, CUR, ...) is refused, so none of
//   their decoders ever sees outside bytes, and the decoder is told the
//   one decoder to read it with.
// - Its file holds at most the use's bytes.
// - Its header declares at most the use's pixels, as the decoder makes
//   them: a JPEG at the scale libjpeg decodes it at for its box (a 48 Mpx
//   photo still reads as an avatar), an 8-bit colour PNG that is not
//   interlaced at its box (Qt scales it row by row as it reads it), any
//   other at its own size.
//
// What only its decoding tells is left to the decoder's bounds: its data
// may grow by the use's bytes at most (an allocation beyond fails inside
// it), and it may spend the use's time of its own CPU on it (2 s for an
// icon, 5 s for a page, and 60 ms more for each million pixels the
// picture declares; three times that in a sanitizer's build), or it is
// killed; the machine's load is no part of that. A wall-clock backstop of
// 8 times the bound ends a decoder that is stopped or starved. A decoder
// that cannot be started, crashes or is killed costs that picture only; a
// picture is never decoded in this process instead. The decoder is only
// ever the one beside this program's executable: where that cannot be
// known (no /proc), pictures are refused, with their log line.
//
// A file is handed to the decoder open, never read here but for its
// headers; bytes the caller holds go to it in a memory file. The program's
// own pictures (its resources, ":/...", such as a placeholder) are read
// here, so they show whatever becomes of a decoder. A picture that is not
// read is null, with one log line that names it and says why; |error|,
// when given, then says why too.
//
//   QImage avatar = ui::ReadBoundedPicture(path, QSize(64, 64), Qt::KeepAspectRatioByExpanding,
//                                          ui::PictureUse::kIcon);
//   if (avatar.isNull()) ... show the placeholder ...
//
// Threading: any thread, synchronously. Callers at the same time each have
// a decoder, up to 4 for each use (fewer on a machine of fewer cores); the
// others wait their turn, which their time bound does not count.

#ifndef UI_BASE_PICTURE_READER_H_
#define UI_BASE_PICTURE_READER_H_

#include <stdint.h>

#include <chrono>
#include <string>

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
  // The most its decoder process's data may grow by while it reads it:
  // the decoder's buffers, the decoded picture and its scaled copy.
  qint64 max_decoder_bytes;
  // The most CPU its decoder may spend on it, before a sanitizer's
  // stretch and what a picture of many pixels adds.
  int max_decode_ms;
};

const PictureBounds& BoundsFor(PictureUse use);

// The most CPU time the decoder may spend on a picture for |use| that
// declares |declared_pixels|, in this build; and the wall-clock backstop of
// its read (waiting for a decoder aside).
std::chrono::milliseconds PictureTimeBound(PictureUse use, qint64 declared_pixels = 0);
std::chrono::milliseconds PictureBackstop(PictureUse use, qint64 declared_pixels = 0);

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
// The size the picture in |path| declares, from its own headers, for a
// file within |use|'s bound on a file's bytes; invalid, with |error| saying
// why, for a file that is not a picture of a format read from outside.
// Nothing is decoded, and nothing but this reader's own parsing sees the
// bytes.
QSize ReadPictureHeaderSize(const QString& path, PictureUse use, QString* error = nullptr);
// The same for a picture held in memory.
QImage ReadBoundedPictureData(const QByteArray& bytes,
                              const QString& name,
                              const QSize& box,
                              Qt::AspectRatioMode mode,
                              PictureUse use,
                              QString* error = nullptr);

// The one decoder of ui/picture_decoder/picture_wire.h a picture is read
// with.
enum class PictureFormat : uint32_t;

// The checks made here before a decoder is asked, on a picture held in
// memory: the decoder it is read with, the size it is read at and the
// bytes it is given (|bytes|, or a PNG cut short after its pixels cut
// before the chunk that overruns and ended), or false with |why|. For the
// fuzz target, which holds what its decoder makes to them.
bool CheckPictureBeforeDecoding(const QByteArray& bytes,
                                const QSize& box,
                                Qt::AspectRatioMode mode,
                                PictureUse use,
                                PictureFormat* format,
                                QSize* read_size,
                                QByteArray* decoder_bytes,
                                std::string* why);

// What the calling thread's last read took in its decoder, for tests and
// measures (-1 where nothing was measured, as for a picture refused here).
struct PictureDecoderMeasure {
  int64_t decoder_pid = -1;
  // Its resident peak, and the highest data size seen, over what it held.
  int64_t resident_peak_bytes = -1;
  int64_t data_peak_bytes = -1;
  // How far its data could grow.
  int64_t data_bound_bytes = -1;
  // The size it was asked for (the reply's), the CPU it spent and its
  // bound, in milliseconds.
  QSize asked_size;
  int64_t cpu_ms = -1;
  int64_t cpu_bound_ms = -1;
  // Not read because of the decoder (not started, crashed, killed, ended,
  // late, out of processes). False for a picture unreadable or over its
  // bounds.
  bool decoder_failed = false;
  // Of those: its decoder was ended once it had spent the picture's CPU
  // bound. That is the picture's own cost, which a read again spends
  // again; any other failure may pass (a backstop reached with less CPU
  // spent is a starved machine or a slow file).
  bool spent_cpu_bound = false;
};
PictureDecoderMeasure LastPictureDecoderMeasure();

// As the program quits (its picture loader ends): the reads being made on
// any thread end at once with their decoders, refused as their decoder
// failed, rather than at their picture's bound, and every read asked is
// refused at once, until ResumePictureReads() (once the loader's workers
// have ended: an application object made after reads again).
void EndPictureReads();
void ResumePictureReads();

// For tests: the decoder program to start in place of the one beside this
// program (empty: that one again), and whether each decoder is asked to
// crash before it reads. Both end the idle decoders.
void SetPictureDecoderProgramForTesting(const QString& path);
void SetPictureDecoderCrashForTesting(bool crash);
// For tests whose result would otherwise hinge on the machine's speed (an
// ordinary picture that must read on a loaded machine): every time bound
// stretched |scale| times; 1 gives the uses' own.
void SetPictureTimeBoundScaleForTesting(int scale);

// The most decoders of each use alive at once: as many as the machine has
// cores, up to 4.
int MostPictureDecodersPerUse();

// For tests, of the program's decoders of |use|: how many are alive now,
// and how many reads wait for room for one.
struct PictureDecoderPoolState {
  int alive = 0;
  int waiting = 0;
};
PictureDecoderPoolState PictureDecoderPoolStateForTesting(PictureUse use);

}  // namespace ui

#endif  // UI_BASE_PICTURE_READER_H_
