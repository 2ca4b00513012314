#include "ui/base/picture_reader.h"

#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/test/resident_memory.h"
#include "base/test/test_timeouts.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/test/child_run_test_util.h"

namespace ui {
namespace {

void AppendChunk(QByteArray* png, const char* type, const QByteArray& data) {
  const quint32 length = qToBigEndian(static_cast<quint32>(data.size()));
  png->append(reinterpret_cast<const char*>(&length), 4);
  const QByteArray body = QByteArray(type, 4) + data;
  png->append(body);
  const quint32 crc = qToBigEndian(static_cast<quint32>(
      crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size()))));
  png->append(reinterpret_cast<const char*>(&crc), 4);
}

// A PNG declaring |width| x |height| grey pixels with a few bytes of its
// pixel data: enough for a reader to say its size.
QByteArray PngDeclaring(quint32 width, quint32 height) {
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  quint32 big[2] = {qToBigEndian(width), qToBigEndian(height)};
  QByteArray header(reinterpret_cast<const char*>(big), 8);
  header.append("\x08\x00\x00\x00\x00", 5);
  AppendChunk(&png, "IHDR", header);
  AppendChunk(&png, "IDAT", QByteArray("\x78\x9c\x63\x00", 4));
  return png;
}

// A GIF whose logical screen is |screen_width| x |screen_height|, holding
// one picture of |width| x |height| at |left|, |top| (its pixel data that
// of a 2 x 2 picture).
QByteArray GifOf(quint16 screen_width, quint16 screen_height, quint16 left = 0, quint16 top = 0,
                 quint16 width = 2, quint16 height = 2) {
  QByteArray gif("GIF89a", 6);
  auto little = [&gif](quint16 value) {
    gif.append(static_cast<char>(value & 0xFF));
    gif.append(static_cast<char>(value >> 8));
  };
  little(screen_width);
  little(screen_height);
  gif.append("\x80\x00\x00", 3);  // a global palette of two
  gif.append("\x00\x00\x00\xff\xff\xff", 6);
  gif.append("\x21\xfe\x03" "abc" "\x00", 7);  // a comment before the picture
  gif.append('\x2c');
  for (quint16 value : {left, top, width, height})
    little(value);
  gif.append('\x00');
  gif.append("\x02\x02\x44\x01\x00\x3b", 6);  // the pixels, the end
  return gif;
}

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

QImage Read(const QByteArray& bytes, const QSize& box, Qt::AspectRatioMode mode) {
  return ReadBoundedPictureData(bytes, QStringLiteral("test"), box, mode, PictureUse::kPage);
}

TEST(PictureReadSizeTest, ScalesDownIntoTheBoxAndNeverUp) {
  struct Case {
    QSize full;
    QSize box;
    Qt::AspectRatioMode mode;
    QSize expected;
  };
  const Case cases[] = {
      {{4000, 2000}, {100, 100}, Qt::KeepAspectRatio, {100, 50}},
      {{4000, 2000}, {100, 100}, Qt::KeepAspectRatioByExpanding, {200, 100}},
      {{50, 40}, {100, 100}, Qt::KeepAspectRatio, {50, 40}},
      {{50, 40}, {100, 100}, Qt::KeepAspectRatioByExpanding, {50, 40}},
      {{150, 40}, {100, 100}, Qt::KeepAspectRatioByExpanding, {150, 40}},
      {{4000, 2000}, {}, Qt::KeepAspectRatio, {4000, 2000}},
      {{4000, 2000}, {300, 200}, Qt::IgnoreAspectRatio, {300, 200}},
      {{4000, 2000}, {60, 0}, Qt::KeepAspectRatio, {60, 0}},
      {{10000, 1}, {100, 100}, Qt::KeepAspectRatio, {100, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, PictureReadSize(c.full, c.box, c.mode))
        << c.full.width() << "x" << c.full.height() << " into " << c.box.width() << "x"
        << c.box.height() << " mode " << c.mode;
  }
}

// A picture within the bound is read at the size it is shown at, in any
// format the program shows.
TEST(PictureReaderTest, APictureIsReadScaledIntoItsBox) {
  QImage picture(800, 400, QImage::Format_RGB32);
  picture.fill(QColor(Qt::red));
  for (const char* format : {"PNG", "JPG", "BMP"}) {
    SCOPED_TRACE(format);
    const QImage read = Read(Encoded(picture, format), QSize(80, 80), Qt::KeepAspectRatio);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(QSize(80, 40), read.size());
    const QColor middle = read.pixelColor(40, 20);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 50);
  }
  EXPECT_EQ(QSize(800, 400), Read(Encoded(picture, "PNG"), QSize(), Qt::KeepAspectRatio).size());
}

// A header that declares more pixels than the bound, or none, is refused
// with one line before anything is decoded.
TEST(PictureReaderTest, ADeclaredSizeBeyondTheBoundIsRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* line;
  };
  const Case cases[] = {
      {"16000 x 16000", PngDeclaring(16000, 16000), "declared size 16000x16000"},
      {"one pixel more than the bound", PngDeclaring(8192, 8193), "declared size 8192x8193"},
      {"not a picture", QByteArray("hello, this is no picture"),
       "not a picture of a format read from outside"},
      {"nothing", QByteArray(), "not a picture of a format read from outside"},
      // Qt answers for a GIF with less than its logical screen, but decodes
      // onto the whole screen.
      {"a GIF whose screen is beyond the bound", GifOf(65282, 2552), "declared size 65282x2552"},
      {"a GIF whose screen is just beyond the bound", GifOf(9000, 9000), "declared size 9000x9000"},
      {"a GIF without a screen height whose picture ends far down", GifOf(42402, 0, 18431, 2633, 0, 0),
       "declared size 42402x2633"},
      {"a GIF without its picture", GifOf(40, 30).left(30),
       "a GIF without its first picture near its start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    EXPECT_TRUE(Read(c.bytes, QSize(64, 64), Qt::KeepAspectRatio).isNull());
    int lines = 0;
    for (const ScopedLogCapture::Line& line : log.lines())
      lines += line.message.rfind(std::string("picture refused before decoding, ") + c.line, 0) == 0;
    EXPECT_EQ(1, lines);
  }
  EXPECT_TRUE(IsPictureSizeAllowed(QSize(8192, 8192)));
  EXPECT_FALSE(IsPictureSizeAllowed(QSize(8192, 8193)));
}

// A GIF is read on its logical screen, as Qt decodes it, when the screen
// is within the bound, wherever its picture lies.
TEST(PictureReaderTest, AGifWithinTheBoundIsReadOnItsScreen) {
  EXPECT_EQ(QSize(40, 30), Read(GifOf(40, 30), QSize(), Qt::KeepAspectRatio).size());
  EXPECT_EQ(QSize(20, 15), Read(GifOf(40, 30), QSize(20, 20), Qt::KeepAspectRatio).size());
  EXPECT_EQ(QSize(40, 30), Read(GifOf(40, 30, 10, 10, 2, 2), QSize(), Qt::KeepAspectRatio).size());
  // A picture beyond the screen is cut to it.
  EXPECT_EQ(QSize(40, 30), Read(GifOf(40, 30, 9000, 9000, 2, 2), QSize(), Qt::KeepAspectRatio).size());
}

// A size asked for that is itself beyond the bound is refused too.
TEST(PictureReaderTest, AReadSizeBeyondTheBoundIsRefused) {
  QImage picture(64, 1, QImage::Format_RGB32);
  picture.fill(QColor(Qt::blue));
  EXPECT_TRUE(Read(Encoded(picture, "PNG"), QSize(1 << 20, 1 << 10), Qt::IgnoreAspectRatio).isNull());
  EXPECT_EQ(QSize(640, 10),
            Read(Encoded(picture, "PNG"), QSize(640, 10), Qt::IgnoreAspectRatio).size());
}


// A stream of whole deflate blocks, each piece compressed once and
// repeated: a gigabyte of zeros in a megabyte, made in a moment.
class RepeatingDeflater {
 public:
  RepeatingDeflater() { deflateInit2(&stream_, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); }
  ~RepeatingDeflater() { deflateEnd(&stream_); }

  void Add(const QByteArray& piece, qint64 times) {
    QByteArray compressed;
    std::vector<char> out(piece.size() + 1024);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
    stream_.avail_in = static_cast<uInt>(piece.size());
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(out.data());
      stream_.avail_out = static_cast<uInt>(out.size());
      deflate(&stream_, Z_FULL_FLUSH);  // independent of what came before
      compressed.append(out.data(), static_cast<int>(out.size() - stream_.avail_out));
    } while (stream_.avail_out == 0);
    const uLong piece_adler = adler32(1, reinterpret_cast<const Bytef*>(piece.constData()), piece.size());
    const uLong piece_crc = crc32(0, reinterpret_cast<const Bytef*>(piece.constData()), piece.size());
    for (qint64 i = 0; i < times; ++i) {
      blocks_.append(compressed);
      adler_ = adler32_combine(adler_, piece_adler, piece.size());
      crc_ = crc32_combine(crc_, piece_crc, piece.size());
      total_ += piece.size();
    }
  }
  // |count| bytes of |fill|.
  void AddFill(char fill, qint64 count) {
    constexpr int kPiece = 1 << 20;
    if (count >= kPiece)
      Add(QByteArray(kPiece, fill), count / kPiece);
    if (count % kPiece)
      Add(QByteArray(static_cast<int>(count % kPiece), fill), 1);
  }

  QByteArray Zlib() const {
    QByteArray bytes("\x78\x01", 2);
    bytes += blocks_ + QByteArray("\x01\x00\x00\xff\xff", 5);
    const quint32 big = qToBigEndian(static_cast<quint32>(adler_));
    bytes.append(reinterpret_cast<const char*>(&big), 4);
    return bytes;
  }
  QByteArray Gzip() const {
    QByteArray bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    bytes += blocks_ + QByteArray("\x01\x00\x00\xff\xff", 5);
    const quint32 little[2] = {qToLittleEndian(static_cast<quint32>(crc_)),
                               qToLittleEndian(static_cast<quint32>(total_))};
    bytes.append(reinterpret_cast<const char*>(little), 8);
    return bytes;
  }

 private:
  z_stream stream_ = {};
  QByteArray blocks_;
  uLong adler_ = 1;
  uLong crc_ = 0;
  qint64 total_ = 0;
};

QByteArray Big16(int value) {
  return QByteArray(1, static_cast<char>(value >> 8)) + QByteArray(1, static_cast<char>(value & 0xFF));
}

QByteArray Little16(int value) {
  return QByteArray(1, static_cast<char>(value & 0xFF)) + QByteArray(1, static_cast<char>(value >> 8));
}

QByteArray Little32(quint32 value) {
  return Little16(static_cast<int>(value & 0xFFFF)) + Little16(static_cast<int>(value >> 16));
}

// A whole, valid PNG of black pixels: |colour| is the PNG's colour type.
QByteArray BlackPng(quint32 width, quint32 height, int depth = 8, int colour = 6,
                    bool interlaced = false) {
  const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  const qint64 bits = static_cast<qint64>(channels) * depth;
  auto row_bytes = [bits](qint64 pixels) { return 1 + (pixels * bits + 7) / 8; };
  qint64 raw = 0;
  if (interlaced) {
    static const int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static const int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    for (int pass = 0; pass < 7; ++pass) {
      const qint64 columns = (width + kStep[pass][0] - 1 - kStart[pass][0]) / kStep[pass][0];
      const qint64 rows = (height + kStep[pass][1] - 1 - kStart[pass][1]) / kStep[pass][1];
      if (columns > 0 && rows > 0)
        raw += rows * row_bytes(columns);
    }
  } else {
    raw = static_cast<qint64>(height) * row_bytes(width);
  }
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  quint32 big[2] = {qToBigEndian(width), qToBigEndian(height)};
  QByteArray header(reinterpret_cast<const char*>(big), 8);
  header.append(static_cast<char>(depth));
  header.append(static_cast<char>(colour));
  header.append("\x00\x00", 2);
  header.append(static_cast<char>(interlaced ? 1 : 0));
  AppendChunk(&png, "IHDR", header);
  if (colour == 3)
    AppendChunk(&png, "PLTE", QByteArray(3, '\0'));
  RepeatingDeflater pixels;
  pixels.AddFill('\0', raw);
  AppendChunk(&png, "IDAT", pixels.Zlib());
  AppendChunk(&png, "IEND", QByteArray());
  return png;
}

// A JPEG of |width| x |height| with |components| components sampled
// alike, and |scans| scans of their first DC bits: a header is all that
// is needed for libjpeg to set up its buffers.
QByteArray JpegHeaders(int width, int height, int components, int scans, bool progressive = true) {
  QByteArray jpeg("\xFF\xD8", 2);
  jpeg += QByteArray("\xFF\xDB", 2) + Big16(67) + QByteArray(1, '\0') + QByteArray(64, '\x01');
  jpeg += QByteArray(progressive ? "\xFF\xC2" : "\xFF\xC0", 2) + Big16(8 + 3 * components) +
          QByteArray(1, '\x08') + Big16(height) + Big16(width) +
          QByteArray(1, static_cast<char>(components));
  for (int i = 0; i < components; ++i)
    jpeg += QByteArray(1, static_cast<char>(i + 1)) + QByteArray("\x11\x00", 2);
  // One DC code: a single bit for "no difference".
  jpeg += QByteArray("\xFF\xC4", 2) + Big16(2 + 1 + 16 + 1) + QByteArray("\x00\x01", 2) +
          QByteArray(15, '\0') + QByteArray(1, '\0');
  for (int scan = 0; scan < scans; ++scan) {
    jpeg += QByteArray("\xFF\xDA", 2) + Big16(6 + 2 * components) +
            QByteArray(1, static_cast<char>(components));
    for (int i = 0; i < components; ++i)
      jpeg += QByteArray(1, static_cast<char>(i + 1)) + QByteArray(1, '\0');
    jpeg += progressive ? QByteArray("\x00\x00\x00", 3) : QByteArray("\x00\x3F\x00", 3);
    jpeg += QByteArray(1, '\0');
  }
  jpeg += QByteArray("\xFF\xD9", 2);
  return jpeg;
}

// An ICO of one entry that says 1 x 1 and holds |picture|, or says it
// holds |length| bytes.
QByteArray IcoHolding(const QByteArray& picture, quint32 length = 0) {
  QByteArray ico("\x00\x00\x01\x00\x01\x00", 6);
  ico += QByteArray("\x01\x01\x00\x00\x01\x00\x20\x00", 8);
  ico += Little32(length ? length : static_cast<quint32>(picture.size())) + Little32(22);
  return ico + picture;
}

// An ICO of one entry holding a black |side| x |side| bitmap of 32 bits a
// pixel and its mask.
QByteArray IcoHoldingBitmap(int side) {
  QByteArray dib = Little32(40) + Little32(static_cast<quint32>(side)) +
                   Little32(static_cast<quint32>(2 * side)) + Little16(1) + Little16(32) +
                   QByteArray(24, '\0');
  dib += QByteArray(side * side * 4, '\0');
  dib += QByteArray(((side + 31) / 32) * 4 * side, '\0');
  QByteArray ico = IcoHolding(dib);
  ico[6] = 0;  // the entry says 256 x 256
  ico[7] = 0;
  return ico;
}

QByteArray SvgzOf(const QByteArray& head, char fill, qint64 count, const QByteArray& end) {
  RepeatingDeflater text;
  text.Add(head, 1);
  text.AddFill(fill, count);
  text.Add(end, 1);
  return text.Gzip();
}

// A GIF of two 2 x 2 frames, looping.
QByteArray AnimatedGif() {
  QByteArray gif = GifOf(2, 2);
  gif.chop(1);  // the end
  gif.insert(13 + 6, QByteArray("\x21\xff\x0b" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19));
  gif += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);  // 100 ms
  gif += QByteArray("\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);
  gif += QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
  return gif;
}

// A picture of |width| x |height| that looks like a photo (a gradient with
// some noise) in |format|, written by Qt: progressive when asked.
QByteArray Photo(int width, int height, const char* format, bool progressive = false) {
  QByteArray bytes;
  {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x)
        line[x] = qRgb((x * 255) / width, (y * 255) / height, ((x ^ y) * 37) & 0xFF);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  }
  return bytes;
}

// A chunk of |type| holding |data|, as a PNG's.
QByteArray Chunk(const char* type, const QByteArray& data) {
  QByteArray chunk;
  AppendChunk(&chunk, type, data);
  return chunk;
}

// |png| with |chunks| after its header.
QByteArray PngWith(QByteArray png, const QByteArray& chunks) {
  png.insert(8 + 25, chunks);
  return png;
}

// A chunk header that declares 0x7fffffff bytes of |type| with none after
// it: the whole file is 41 bytes.
QByteArray PngDeclaringAHugeChunk(const char* type) {
  QByteArray header("\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00", 13);
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(&png, "IHDR", header);
  return png + QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(type, 4);
}

// |count| bytes of text that deflate poorly, as a photo's description may.
QByteArray Text(qint64 count) {
  QByteArray text(static_cast<int>(count), 'a');
  quint32 state = 12345;
  for (char& c : text) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  return text;
}

QByteArray Deflated(const QByteArray& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  QByteArray out(static_cast<int>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uLong>(bytes.size()), 6);
  out.resize(static_cast<int>(size));
  return out;
}

// tEXt chunks holding |count| bytes of text together.
QByteArray TextChunks(qint64 count) {
  QByteArray chunks;
  const QByteArray piece = QByteArray("Comment", 8) + Text(std::min<qint64>(count, 16 << 20));
  for (qint64 left = count; left > 0; left -= piece.size() - 8)
    chunks += Chunk("tEXt", left >= piece.size() - 8 ? piece : piece.left(static_cast<int>(left) + 8));
  return chunks;
}

// An RGB PNG of |width| x |height| whose first |noisy_rows| rows are noise,
// as a camera's photo compresses to: a file of nearly its raw size.
QByteArray NoisyPng(int width, int height, int noisy_rows) {
  QByteArray raw(static_cast<int>(static_cast<qint64>(height) * (1 + 3 * width)), '\0');
  quint32 state = 1;
  for (int y = 0; y < noisy_rows; ++y) {
    char* row = raw.data() + static_cast<qint64>(y) * (1 + 3 * width);
    for (int x = 1; x <= 3 * width; ++x) {
      state = state * 1103515245 + 12345;
      row[x] = static_cast<char>(state >> 24);
    }
  }
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  const quint32 big[2] = {qToBigEndian(static_cast<quint32>(width)),
                          qToBigEndian(static_cast<quint32>(height))};
  AppendChunk(&png, "IHDR", QByteArray(reinterpret_cast<const char*>(big), 8) +
                                QByteArray("\x08\x02\x00\x00\x00", 5));
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  QByteArray pixels(static_cast<int>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(pixels.data()), &size,
            reinterpret_cast<const Bytef*>(raw.constData()), static_cast<uLong>(raw.size()), 1);
  pixels.resize(static_cast<int>(size));
  AppendChunk(&png, "IDAT", pixels);
  AppendChunk(&png, "IEND", QByteArray());
  return png;
}

// A JPEG's marker |marker| holding |data|.
QByteArray Segment(int marker, const QByteArray& data) {
  return QByteArray(1, '\xFF') + QByteArray(1, static_cast<char>(marker)) + Big16(data.size() + 2) +
         data;
}

// An EXIF segment holding a 160 x 120 thumbnail, as a camera writes it.
QByteArray ExifWithAThumbnail() {
  const QByteArray thumbnail = Photo(160, 120, "JPEG");
  // A TIFF header, IFD0 of no entries, IFD1 naming the thumbnail.
  QByteArray tiff("II*\0", 4);
  tiff += Little32(8) + Little16(0) + Little32(14);
  tiff += Little16(2);
  tiff += Little16(0x201) + Little16(4) + Little32(1) + Little32(14 + 2 + 24 + 4);
  tiff += Little16(0x202) + Little16(4) + Little32(1) + Little32(static_cast<quint32>(thumbnail.size()));
  tiff += Little32(0);
  return Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff + thumbnail);
}

// A camera's baseline JPEG of |width| x |height|, its colour subsampled
// (4:2:0) or not, with an EXIF thumbnail or not; its pixel data is cut
// short (libjpeg decodes the rest as grey), which costs the decoder the
// same.
QByteArray CameraJpeg(int width, int height, bool subsampled, bool thumbnail,
                      bool progressive = false, const QByteArray& segments = QByteArray()) {
  QByteArray jpeg("\xFF\xD8", 2);
  jpeg += Segment(0xE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
  if (thumbnail)
    jpeg += ExifWithAThumbnail();
  jpeg += segments;
  jpeg += Segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));
  QByteArray frame = QByteArray(1, '\x08') + Big16(height) + Big16(width) + QByteArray(1, '\x03');
  frame += QByteArray(subsampled ? "\x01\x22\x00" : "\x01\x11\x00", 3);
  frame += QByteArray("\x02\x11\x00\x03\x11\x00", 6);
  jpeg += Segment(progressive ? 0xC2 : 0xC0, frame);
  // One DC code: a single bit for "no difference".
  jpeg += Segment(0xC4, QByteArray("\x00\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\0'));
  QByteArray scan = QByteArray("\x03\x01\x00\x02\x00\x03\x00", 7);
  scan += progressive ? QByteArray("\x00\x00\x00", 3) : QByteArray("\x00\x3F\x00", 3);
  jpeg += Segment(0xDA, scan) + QByteArray(64, '\0');
  return jpeg + QByteArray("\xFF\xD9", 2);
}

// A BMP of |width| x |height| at |depth| bits a pixel, black, as a paint
// program writes it.
QByteArray Bmp(int width, int height, int depth) {
  const qint64 row = ((static_cast<qint64>(width) * depth + 31) / 32) * 4;
  const int colours = depth <= 8 ? 1 << depth : 0;
  const quint32 offset = 14 + 40 + 4 * colours;
  const qint64 size = offset + row * height;
  QByteArray bmp(static_cast<int>(size), '\0');
  const QByteArray header = QByteArray("BM", 2) + Little32(static_cast<quint32>(size)) + Little32(0) +
                            Little32(offset) + Little32(40) + Little32(static_cast<quint32>(width)) +
                            Little32(static_cast<quint32>(height)) + Little16(1) + Little16(depth) +
                            Little32(0) + Little32(static_cast<quint32>(row * height)) +
                            Little32(2835) + Little32(2835) + Little32(static_cast<quint32>(colours)) +
                            Little32(0);
  bmp.replace(0, header.size(), header);
  return bmp;
}

// A bitmap of an ICO's: |side| x |side| at 32 bits a pixel and its mask.
QByteArray IconBitmap(int side) {
  QByteArray dib = Little32(40) + Little32(static_cast<quint32>(side)) +
                   Little32(static_cast<quint32>(2 * side)) + Little16(1) + Little16(32) +
                   QByteArray(24, '\0');
  dib += QByteArray(side * side * 4, '\0');
  return dib + QByteArray(((side + 31) / 32) * 4 * side, '\0');
}

// An ICO holding |pictures| (PNGs or bitmaps) in this order, each entry
// saying its side (|sides|, 256 as 0).
QByteArray IcoOf(const std::vector<std::pair<int, QByteArray>>& pictures) {
  QByteArray ico("\x00\x00\x01\x00", 4);
  ico += Little16(static_cast<int>(pictures.size()));
  quint32 offset = static_cast<quint32>(6 + 16 * pictures.size());
  QByteArray data;
  for (const auto& picture : pictures) {
    const char side = static_cast<char>(picture.first >= 256 ? 0 : picture.first);
    ico += QByteArray(1, side) + QByteArray(1, side) + QByteArray("\x00\x00\x01\x00\x20\x00", 6);
    ico += Little32(static_cast<quint32>(picture.second.size())) + Little32(offset);
    offset += static_cast<quint32>(picture.second.size());
    data += picture.second;
  }
  return ico + data;
}

// The entries an icon tool writes: bitmaps of 16 to 64 and a PNG of 256.
QByteArray IcoAsToolsWrite() {
  std::vector<std::pair<int, QByteArray>> pictures;
  for (int side : {16, 24, 32, 48, 64})
    pictures.push_back({side, IconBitmap(side)});
  pictures.push_back({256, Encoded(QImage(256, 256, QImage::Format_ARGB32), "PNG")});
  return IcoOf(pictures);
}

// An ICO of 256 entries that all name one |png|.
QByteArray IcoNamingOnePng256Times(const QByteArray& png) {
  QByteArray ico("\x00\x00\x01\x00", 4);
  ico += Little16(256);
  for (int i = 0; i < 256; ++i)
    ico += QByteArray("\x01\x01\x00\x00\x01\x00\x20\x00", 8) +
           Little32(static_cast<quint32>(png.size())) + Little32(6 + 16 * 256);
  return ico + png;
}

// A 1 x 1 GIF whose LZW codes, |count| bytes of them, go on after its one
// pixel: each string one longer than the last up to a full table, then the
// longest again and again.
QByteArray GifExpandingWithoutEnd(qint64 count) {
  QByteArray codes;
  quint32 accumulator = 0;
  int bits = 0;
  int width = 9;
  auto put = [&](int code) {
    accumulator |= static_cast<quint32>(code) << bits;
    bits += width;
    while (bits >= 8) {
      codes.append(static_cast<char>(accumulator & 0xFF));
      accumulator >>= 8;
      bits -= 8;
    }
  };
  put(256);  // clear
  put(0);
  for (int next = 258; next < 4096; ++next) {
    put(next);  // the last string and its first pixel again
    if (next + 1 == 1 << width && width < 12)
      ++width;
  }
  while (codes.size() < count)
    put(4095);
  QByteArray gif("GIF89a\x01\x00\x01\x00\xf7\x00\x00", 13);
  gif += QByteArray(3 * 256, '\0');
  gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x08", 11);
  for (int at = 0; at < codes.size(); at += 255) {
    const QByteArray block = codes.mid(at, 255);
    gif += QByteArray(1, static_cast<char>(block.size())) + block;
  }
  return gif + QByteArray("\x00\x3b", 2);
}

// What reading a picture in a child process came to.
struct ChildRead {
  bool finished = false;  // read to its end: no crash, no kill
  bool loaded = false;
  QSize size;
  long grown_kib = -1;  // of the resident peak around the read
  long cpu_ms = -1;
  std::string failure;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t),
    void (*free_hook)(const volatile void*)) __attribute__((weak));

// Under a sanitizer the resident size holds its shadow and quarantine too:
// the heap's peak is followed allocation by allocation instead, on every
// thread that allocates.
std::atomic<size_t> g_heap_peak{0};

void NoteAllocation(const volatile void*, size_t) {
  const size_t now = __sanitizer_get_current_allocated_bytes();
  size_t peak = g_heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void NoteFree(const volatile void*) {}

bool HasHeapHooks() {
  return __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_current_allocated_bytes;
}

// The CPU a child's read may use before it is ended: a hang guard, far
// beyond any read within the bounds.
constexpr int kChildCpuSeconds = 30;

// Bounds no picture reaches: what a read takes when nothing refuses it.
constexpr PictureBounds kUnbounded = {1LL << 31, 1LL << 30, 1LL << 40, 1LL << 40};

long CpuMsOf(const rusage& usage) {
  return usage.ru_utime.tv_sec * 1000L + usage.ru_utime.tv_usec / 1000 +
         usage.ru_stime.tv_sec * 1000L + usage.ru_stime.tv_usec / 1000;
}

// Run as a child by ReadInChild: reads the pictures PICTURE_ROWS lists, a
// line each ("file use width height mode unbounded"), one after the other,
// each for its use, box and mode, or within no bounds but the reader's own
// parsing, under limits on its address space (but in a sanitizer's build)
// and CPU, and prints what came of each: the growth of the resident peak
// around the read (of the heap's peak under a sanitizer) and the CPU it
// took. Large blocks are mapped and unmapped as they are freed, so one
// read's memory is not another's.
TEST(PictureReaderChild, DISABLED_ReadsPictures) {
  const char* rows = getenv("PICTURE_ROWS");
  ASSERT_TRUE(rows);
  FILE* list = fopen(rows, "re");
  ASSERT_TRUE(list);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  // The decoders are loaded before anything is measured.
  QImageReader::supportedImageFormats();
  if (!kSanitized) {
    // What the child has mapped and 2 GiB more: an allocation of
    // gigabytes fails as it would on a user's machine short of memory,
    // one of the most that is measured still shows in the resident peak,
    // with room for the threads Qt scales a picture on.
    const rlim_t space =
        static_cast<rlim_t>(base::test::ResidentKiB("VmSize")) * 1024 + (2048ULL << 20);
    const rlimit limit = {space, space};
    setrlimit(RLIMIT_AS, &limit);
  }
  const bool hooked =
      HasHeapHooks() && __sanitizer_install_malloc_and_free_hooks(&NoteAllocation, &NoteFree);
  char path[4096];
  int index = 0, use = 0, width = 0, height = 0, mode = 0, unbounded = 0;
  while (fscanf(list, "%d %4095s %d %d %d %d %d", &index, path, &use, &width, &height, &mode,
                &unbounded) == 7) {
    malloc_trim(0);
    rusage start = {};
    getrusage(RUSAGE_SELF, &start);
    const rlim_t cpu_limit = static_cast<rlim_t>(CpuMsOf(start) / 1000 + kChildCpuSeconds);
    const rlimit cpu = {cpu_limit, RLIM_INFINITY};
    setrlimit(RLIMIT_CPU, &cpu);
    const int clear = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    const bool reset = clear >= 0 && write(clear, "5", 1) == 1;
    if (clear >= 0)
      close(clear);
    const long before = base::test::ResidentKiB(reset ? "VmRSS" : "VmHWM");
    const size_t heap_before = hooked ? __sanitizer_get_current_allocated_bytes() : 0;
    g_heap_peak.store(heap_before);
    getrusage(RUSAGE_SELF, &start);
    QImage image;
    try {
      image = unbounded
                  ? ReadPictureWithin(QString::fromUtf8(path), QSize(width, height),
                                      static_cast<Qt::AspectRatioMode>(mode), kUnbounded)
                  : ReadBoundedPicture(QString::fromUtf8(path), QSize(width, height),
                                       static_cast<Qt::AspectRatioMode>(mode),
                                       static_cast<PictureUse>(use));
    } catch (...) {
      _exit(3);  // as a user's program would end
    }
    long grown_kib = base::test::ResidentKiB("VmHWM") - before;
    if (hooked)
      grown_kib = static_cast<long>((g_heap_peak.load() - heap_before) / 1024);
    rusage end = {};
    getrusage(RUSAGE_SELF, &end);
    printf("READ %d %d %d %d %ld %ld\n", index, image.isNull() ? 0 : 1, image.width(),
           image.height(), grown_kib, CpuMsOf(end) - CpuMsOf(start));
    fflush(stdout);
  }
  fclose(list);
}

// A picture's file and how a row reads it.
struct RowRead {
  std::string path;
  PictureUse use;
  QSize box;
  Qt::AspectRatioMode mode;
};

// Reads |rows| in child processes of this program, one after the other
// in one child, so a read beyond its bound takes neither the machine nor
// the test down; a child that ends in a row (a crash, a kill) has that row
// fail and the rest go on in another.
std::vector<ChildRead> ReadInChild(const std::vector<RowRead>& rows, bool unbounded,
                                   const std::string& list) {
  std::vector<ChildRead> results(rows.size());
  size_t next = 0;
  while (next < rows.size()) {
    {
      FILE* file = fopen(list.c_str(), "we");
      if (!file) {
        results[next].failure = "no list";
        return results;
      }
      for (size_t i = next; i < rows.size(); ++i) {
        fprintf(file, "%zu %s %d %d %d %d %d\n", i, rows[i].path.c_str(),
                static_cast<int>(rows[i].use), rows[i].box.width(), rows[i].box.height(),
                static_cast<int>(rows[i].mode), unbounded ? 1 : 0);
      }
      fclose(file);
    }
    const size_t count = rows.size() - next;
    const ui_test::ChildRun run = ui_test::RunDisabledTestInChild(
        "PictureReaderChild.DISABLED_ReadsPictures", {"PICTURE_ROWS=" + list},
        base::test::DeadlineFromNow(std::chrono::seconds(2 * kChildCpuSeconds * (count + 1))));
    if (!run.started) {
      results[next].failure = run.failure;
      return results;
    }
    size_t read_to = next;
    for (size_t at = run.output.find("READ "); at != std::string::npos;
         at = run.output.find("READ ", at + 1)) {
      size_t index = 0;
      int loaded = 0, width = 0, height = 0;
      long grown = 0, cpu = 0;
      if (sscanf(run.output.c_str() + at, "READ %zu %d %d %d %ld %ld", &index, &loaded, &width,
                 &height, &grown, &cpu) != 6 || index >= rows.size()) {
        continue;
      }
      ChildRead& result = results[index];
      result.finished = true;
      result.loaded = loaded == 1;
      result.size = QSize(width, height);
      result.grown_kib = grown;
      result.cpu_ms = cpu;
      read_to = std::max(read_to, index + 1);
    }
    if (read_to < rows.size()) {
      const int status = run.status;
      results[read_to].failure = WIFSIGNALED(status)
                                     ? "ended by signal " + std::to_string(WTERMSIG(status))
                                     : "ended with " + std::to_string(WEXITSTATUS(status));
      ++read_to;
    }
    next = read_to;
  }
  return results;
}

// Where each use reads its pictures: an avatar's tile, and a page at the
// screen's size, at its own size, and as a thumbnail.
struct Box {
  QSize size;
  Qt::AspectRatioMode mode;
};
const Box kAvatarBox = {QSize(64, 64), Qt::KeepAspectRatioByExpanding};
const Box kPageBox = {QSize(1920, 1080), Qt::IgnoreAspectRatio};
const Box kOwnSize = {QSize(), Qt::IgnoreAspectRatio};
const Box kThumbnailBox = {QSize(120, 16777215), Qt::KeepAspectRatio};

struct ReadCase {
  const char* name;
  std::function<QByteArray()> bytes;  // made when the row runs
  PictureUse use;
  Box box;
  bool loads;
  // Whether what the read would take unbounded is measured too: not for a
  // picture whose cost is in its decoder's time.
  bool measure = true;
};

// The bound a child's read is held to: its use's, and some for Qt's and
// the allocator's own.
long BoundKiB(PictureUse use) {
  return static_cast<long>((BoundsFor(use).max_cost_bytes + (48 << 20)) / 1024);
}

// The CPU a read may hold the UI thread for: an avatar's, a page's,
// stretched as a sanitizer's build stretches every limit, and twice that
// again there, since a sanitizer intercepts each of the decoders'
// allocations (libpng's per chunk) though it does not build them.
long CpuBoundMs(PictureUse use) {
  return static_cast<long>(base::test::ScaledTimeout(std::chrono::milliseconds(
                               use == PictureUse::kIcon ? 2000 : 5000))
                               .count()) *
         (kSanitized ? 2 : 1);
}

// What reading a picture is reckoned to take, against what it took: never
// less, nor more than twice it and this.
constexpr long kReckoningSlackKiB = 8 * 1024;
// A sanitizer's allocator counts what it holds in steps of megabytes; a
// plain build's resident peak moves by the pages a read's other work
// touches besides (a loaded machine's run once measured 78 KiB above an
// exact reckoning).
constexpr long kHeapNoiseKiB = kSanitized ? 4 * 1024 : 1024;
// The most a measured read may take: beyond it a picture is reckoned
// beyond every bound, and is not measured.
constexpr qint64 kMostMeasured = 1280LL << 20;

// Reads each row for its use in a child, and once more without bounds in
// another, beside it, for what the read would take: each row's outcome,
// its use's bounds on memory and time, and the reckoned cost against the
// measured one.
void RunInChildren(const std::vector<ReadCase>& cases) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string folder = dir.GetPath().value();
  std::vector<qint64> reckoned(cases.size(), -1);
  std::vector<ChildRead> reads(cases.size());
  std::vector<ChildRead> unbounded_reads(cases.size());
  // A byte a row, not a bit: the workers write rows side by side.
  std::vector<char> measured(cases.size(), 0);
  // The rows of one picture (up to four) are read in one child as bounded
  // and in another as unbounded, beside it; two pictures at a time, each
  // file there only while its rows are read.
  constexpr size_t kRowsAChild = 4;
  std::atomic<size_t> next_group{0};
  auto work = [&] {
    for (size_t first; (first = kRowsAChild * next_group++) < cases.size();) {
      const size_t end = std::min(cases.size(), first + kRowsAChild);
      std::vector<RowRead> bounded;
      std::vector<RowRead> unbounded;
      std::vector<size_t> unbounded_rows;
      std::vector<std::string> files;
      QByteArray previous;
      for (size_t i = first; i < end; ++i) {
        const ReadCase& c = cases[i];
        const QByteArray bytes = c.bytes();
        // Rows of one picture share its file.
        if (files.empty() || bytes.constData() != previous.constData() ||
            bytes.size() != previous.size()) {
          files.push_back(folder + "/picture" + std::to_string(i));
          QFile file(QString::fromStdString(files.back()));
          EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
              << c.name;
        }
        previous = bytes;
        const RowRead row = {files.back(), c.use, c.box.size, c.box.mode};
        reckoned[i] = ReckonPictureCost(bytes, c.box.size, c.box.mode, kUnbounded);
        measured[i] = c.measure && reckoned[i] >= 0 && reckoned[i] <= kMostMeasured;
        if (measured[i]) {
          unbounded.push_back(row);
          unbounded_rows.push_back(i);
        }
        bounded.push_back(row);
      }
      previous = QByteArray();
      const std::string list = folder + "/rows" + std::to_string(first);
      std::vector<ChildRead> measuring_reads;
      std::thread measuring([&] {
        if (!unbounded.empty())
          measuring_reads = ReadInChild(unbounded, true, list + "_unbounded");
      });
      const std::vector<ChildRead> got = ReadInChild(bounded, false, list);
      measuring.join();
      std::copy(got.begin(), got.end(), reads.begin() + static_cast<long>(first));
      for (size_t k = 0; k < measuring_reads.size(); ++k)
        unbounded_reads[unbounded_rows[k]] = measuring_reads[k];
      for (const std::string& file : files)
        QFile::remove(QString::fromStdString(file));
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i)
    workers.emplace_back(work);
  for (std::thread& worker : workers)
    worker.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    const ReadCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const ChildRead& read = reads[i];
    const ChildRead* unbounded = measured[i] ? &unbounded_reads[i] : nullptr;
    printf("[ row ] %-80s %-7s grew %7ld KiB %5ld ms; reckoned %8lld KiB, unbounded %7ld KiB%s\n",
           c.name, read.loaded ? "read," : "refused,", read.grown_kib, read.cpu_ms,
           static_cast<long long>(reckoned[i] >= 0 ? reckoned[i] / 1024 : -1),
           unbounded ? unbounded->grown_kib : -1, unbounded && !unbounded->finished ? " (failed)" : "");
    EXPECT_TRUE(read.finished) << read.failure;
    if (!read.finished)
      continue;
    EXPECT_EQ(c.loads, read.loaded);
    EXPECT_LE(read.grown_kib, BoundKiB(c.use));
    EXPECT_LE(read.cpu_ms, CpuBoundMs(c.use));
    if (read.loaded) {
      EXPECT_LE(static_cast<qint64>(read.size.width()) * read.size.height(),
                BoundsFor(c.use).max_pixels);
    }
    if (!unbounded)
      continue;
    if (!unbounded->finished) {
      // Beyond what the child may map: far beyond the use's bound.
      EXPECT_GT(reckoned[i], BoundsFor(c.use).max_cost_bytes) << unbounded->failure;
      continue;
    }
    EXPECT_GE(reckoned[i] / 1024 + kHeapNoiseKiB, unbounded->grown_kib) << "reckoned below the read";
    // A picture the decoder gives up on took less than it would have.
    if (unbounded->loaded) {
      EXPECT_LE(reckoned[i] / 1024, 2 * unbounded->grown_kib + kReckoningSlackKiB)
          << "reckoned far beyond the read";
    }
  }
}

// Pictures whose decoding costs far more than their size says, or their
// file: each is refused for every use before it is decoded, and its read
// stays within the use's bound and finishes.
TEST(PictureReaderBoundTest, PicturesThatCostMoreThanTheyDeclareAreRefused) {
  const QByteArray png_signature("\x89PNG\r\n\x1a\n", 8);
  RunInChildren({
      {"an ICO whose 1 x 1 entry holds a 16000 x 16000 PNG, as an avatar",
       [] { return IcoHolding(BlackPng(16000, 16000)); }, PictureUse::kIcon, kAvatarBox, false},
      {"an ICO whose 1 x 1 entry holds a 16000 x 16000 PNG, as a page",
       [] { return IcoHolding(BlackPng(16000, 16000)); }, PictureUse::kPage, kOwnSize, false},
      {"an ICO whose entry names a PNG of 0x7fffffff bytes",
       [png_signature] { return IcoHolding(png_signature, 0x7fffffff); }, PictureUse::kIcon,
       kAvatarBox, false},
      {"an ICO whose entry names a PNG of 0x7fffffff bytes, as a page",
       [png_signature] { return IcoHolding(png_signature, 0x7fffffff); }, PictureUse::kPage,
       kOwnSize, false},
      {"an SVGZ of 10 x 10 followed by 128 MB of spaces",
       [] {
         return SvgzOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">", ' ',
                       128 << 20, "</svg>");
       },
       PictureUse::kIcon, kAvatarBox, false},
      {"an SVGZ of 10 x 10 holding one 256 MB comment",
       [] {
         return SvgzOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><!--",
                       'a', 256 << 20, "--></svg>");
       },
       PictureUse::kPage, kPageBox, false},
      {"a PNG of 8192 x 8192 with 16-bit channels, as an avatar",
       [] { return BlackPng(8192, 8192, 16, 6); }, PictureUse::kIcon, kAvatarBox, false},
      {"a PNG of 8192 x 8192 with 16-bit channels, as a page at the screen's size",
       [] { return BlackPng(8192, 8192, 16, 6); }, PictureUse::kPage, kPageBox, false},
      {"a progressive CMYK JPEG of 8192 x 8192, as an avatar",
       [] { return JpegHeaders(8192, 8192, 4, 1); }, PictureUse::kIcon, kAvatarBox, false},
      {"a progressive CMYK JPEG of 8192 x 8192, as a page at its own size",
       [] { return JpegHeaders(8192, 8192, 4, 1); }, PictureUse::kPage, kOwnSize, false},
      {"a progressive JPEG of 8192 x 8192, as an avatar",
       [] { return JpegHeaders(8192, 8192, 3, 1); }, PictureUse::kIcon, kAvatarBox, false},
      {"a progressive JPEG of 8192 x 8192, as a page at its own size",
       [] { return JpegHeaders(8192, 8192, 3, 1); }, PictureUse::kPage, kOwnSize, false},
      {"a progressive JPEG of 3000 scans over 4096 x 4096, as an avatar",
       [] { return JpegHeaders(4096, 4096, 1, 3000); }, PictureUse::kIcon, kAvatarBox, false},
      {"a progressive JPEG of 3000 scans over 4096 x 4096, as a thumbnail",
       [] { return JpegHeaders(4096, 4096, 1, 3000); }, PictureUse::kPage, kThumbnailBox, false},
      // Each scan passes over the whole picture again: minutes of CPU in
      // a few hundred KB.
      {"a progressive JPEG of 20000 scans over 4096 x 4096, as a thumbnail",
       [] { return JpegHeaders(4096, 4096, 3, 20000); }, PictureUse::kPage, kThumbnailBox, false},
      {"a GIF with an 8192 x 8192 screen, as an avatar", [] { return GifOf(8192, 8192); },
       PictureUse::kIcon, kAvatarBox, false},
  });
}

// Each format at its use's bound is read, and just past it refused.
TEST(PictureReaderBoundTest, EachFormatIsReadUpToItsUsesBound) {
  RunInChildren({
      {"a PNG of 4096 x 4096, as an avatar", [] { return BlackPng(4096, 4096); },
       PictureUse::kIcon, kAvatarBox, true},
      // Scaled as it is read, of any size a page may have.
      {"a PNG of 4097 x 4096, as an avatar", [] { return BlackPng(4097, 4096); },
       PictureUse::kIcon, kAvatarBox, true},
      {"an interlaced grey PNG of 3800 x 3800, as an avatar",
       [] { return BlackPng(3800, 3800, 8, 0, true); }, PictureUse::kIcon, kAvatarBox, true},
      {"an interlaced palette PNG of 4096 x 4096, as an avatar",
       [] { return BlackPng(4096, 4096, 8, 3, true); }, PictureUse::kIcon, kAvatarBox, true},
      {"an interlaced palette PNG of 4097 x 4096, as an avatar",
       [] { return BlackPng(4097, 4096, 8, 3, true); }, PictureUse::kIcon, kAvatarBox, false},
      {"a PNG of 2048 x 2048 with 16-bit channels, as an avatar",
       [] { return BlackPng(2048, 2048, 16, 6); }, PictureUse::kIcon, kAvatarBox, true},
      {"a PNG of 2600 x 2600 with 16-bit channels, as an avatar",
       [] { return BlackPng(2600, 2600, 16, 6); }, PictureUse::kIcon, kAvatarBox, false},
      {"a PNG of 8192 x 8192, as a page at its own size", [] { return BlackPng(8192, 8192); },
       PictureUse::kPage, kOwnSize, true},
      {"a PNG of 8192 x 8193, as a page at its own size", [] { return BlackPng(8192, 8193); },
       PictureUse::kPage, kOwnSize, false},
      {"a PNG of 5000 x 5000 with 16-bit channels, as a page at the screen's size",
       [] { return BlackPng(5000, 5000, 16, 2); }, PictureUse::kPage, kPageBox, true},
      {"a PNG of 8192 x 8192 with 16-bit channels, as a page at the screen's size",
       [] { return BlackPng(8192, 8192, 16, 2); }, PictureUse::kPage, kPageBox, true},
      {"a PNG of 6800 x 6800 with 16-bit channels and alpha, as a page at the screen's size",
       [] { return BlackPng(6800, 6800, 16, 6); }, PictureUse::kPage, kPageBox, false},
      {"a progressive CMYK JPEG of 8192 x 8192, as a page at the screen's size",
       [] { return JpegHeaders(8192, 8192, 4, 1); }, PictureUse::kPage, kPageBox, true},
      {"a progressive JPEG of 3000 x 3000 without subsampling, as an avatar",
       [] { return JpegHeaders(3000, 3000, 3, 1); }, PictureUse::kIcon, kAvatarBox, true},
      {"a progressive JPEG of 4096 x 4096 without subsampling, as an avatar",
       [] { return JpegHeaders(4096, 4096, 3, 1); }, PictureUse::kIcon, kAvatarBox, false},
      {"a progressive JPEG of 8000 x 6000 without subsampling, as a page at its own size",
       [] { return JpegHeaders(8000, 6000, 3, 1); }, PictureUse::kPage, kOwnSize, true},
      {"a progressive JPEG of 8192 x 8192, as a page at the screen's size",
       [] { return JpegHeaders(8192, 8192, 3, 1); }, PictureUse::kPage, kPageBox, true},
      {"a JPEG of 200 scans over 1024 x 1024, as an avatar",
       [] { return JpegHeaders(1024, 1024, 3, 200); }, PictureUse::kIcon, kAvatarBox, true},
      {"a JPEG of 257 scans over 64 x 64, as an avatar", [] { return JpegHeaders(64, 64, 3, 257); },
       PictureUse::kIcon, kAvatarBox, false},
      {"a JPEG of 60 scans over 4096 x 4096, as an avatar",
       [] { return JpegHeaders(4096, 4096, 1, 60); }, PictureUse::kIcon, kAvatarBox, true},
      {"a JPEG of 70 scans over 4096 x 4096, as an avatar",
       [] { return JpegHeaders(4096, 4096, 1, 70); }, PictureUse::kIcon, kAvatarBox, false},
      {"a baseline JPEG photo of 4096 x 4096, as an avatar",
       [] { return Photo(4096, 4096, "JPEG"); }, PictureUse::kIcon, kAvatarBox, true},
      // Decoded at an eighth of its size.
      {"a baseline JPEG photo of 4097 x 4096, as an avatar",
       [] { return Photo(4097, 4096, "JPEG"); }, PictureUse::kIcon, kAvatarBox, true},
      {"a GIF with a 2896 x 2896 screen, as an avatar", [] { return GifOf(2896, 2896); },
       PictureUse::kIcon, kAvatarBox, true},
      {"a GIF with a 4096 x 4096 screen, as an avatar", [] { return GifOf(4096, 4096); },
       PictureUse::kIcon, kAvatarBox, true},
      {"a GIF with a 4097 x 4096 screen, as an avatar", [] { return GifOf(4097, 4096); },
       PictureUse::kIcon, kAvatarBox, false},
      {"a GIF with an 8192 x 8192 screen, as a page at its own size",
       [] { return GifOf(8192, 8192); }, PictureUse::kPage, kOwnSize, true},
      {"a GIF with an 8193 x 8192 screen, as a page at its own size",
       [] { return GifOf(8193, 8192); }, PictureUse::kPage, kOwnSize, false},
      {"an ICO holding a 2048 x 2048 PNG, as an avatar",
       [] { return IcoHolding(BlackPng(2048, 2048)); }, PictureUse::kIcon, kAvatarBox, true},
      {"an ICO holding a 256 x 256 bitmap, as an avatar", [] { return IcoHoldingBitmap(256); },
       PictureUse::kIcon, kAvatarBox, true},
      {"an ICO holding a 3000 x 3000 bitmap, as an avatar",
       [] { return IcoHoldingBitmap(3000); },
       PictureUse::kIcon, kAvatarBox, false},
      {"an ICO holding a 4097 x 4096 PNG, as an avatar",
       [] { return IcoHolding(BlackPng(4097, 4096)); }, PictureUse::kIcon, kAvatarBox, false},
      {"a BMP of 2048 x 2048, as an avatar", [] { return Photo(2048, 2048, "BMP"); },
       PictureUse::kIcon, kAvatarBox, true},
      {"a BMP of 3600 x 3600, as an avatar", [] { return Bmp(3600, 3600, 24); },
       PictureUse::kIcon, kAvatarBox, true},
      {"a BMP of 3800 x 3800, as an avatar", [] { return Bmp(3800, 3800, 24); },
       PictureUse::kIcon, kAvatarBox, false},
  });
}

// Pictures as they come: photos, screenshots and icons of every size a
// user has load for each use they come in.
TEST(PictureReaderBoundTest, NormalPicturesStillLoad) {
  RunInChildren({
      {"a PNG of 64 x 64, as an avatar", [] { return Photo(64, 64, "PNG"); }, PictureUse::kIcon,
       kAvatarBox, true},
      {"a PNG of 4000 x 3000, as an avatar", [] { return BlackPng(4000, 3000, 8, 2); },
       PictureUse::kIcon, kAvatarBox, true},
      {"a PNG photo of 4000 x 3000, as an avatar", [] { return Photo(4000, 3000, "PNG"); },
       PictureUse::kIcon, kAvatarBox, true},
      {"a PNG of 4000 x 3000, as a page at its own size", [] { return BlackPng(4000, 3000, 8, 2); },
       PictureUse::kPage, kOwnSize, true},
      {"a baseline JPEG photo of 4000 x 3000, as an avatar",
       [] { return Photo(4000, 3000, "JPEG"); }, PictureUse::kIcon, kAvatarBox, true},
      {"a baseline JPEG photo of 8000 x 6000, as a page at its own size",
       [] { return Photo(8000, 6000, "JPEG"); }, PictureUse::kPage, kOwnSize, true},
      {"a progressive JPEG photo of 8000 x 6000, as a page at its own size",
       [] { return Photo(8000, 6000, "JPEG", true); }, PictureUse::kPage, kOwnSize, true},
      {"a progressive JPEG photo of 8000 x 6000, as a thumbnail",
       [] { return Photo(8000, 6000, "JPEG", true); }, PictureUse::kPage, kThumbnailBox, true},
      {"a progressive JPEG photo of 3000 x 2000, as an avatar",
       [] { return Photo(3000, 2000, "JPEG", true); }, PictureUse::kIcon, kAvatarBox, true},
      {"an animated GIF, as an avatar", [] { return AnimatedGif(); }, PictureUse::kIcon,
       kAvatarBox, true},
      {"a BMP of 640 x 480, as an avatar", [] { return Photo(640, 480, "BMP"); },
       PictureUse::kIcon, kAvatarBox, true},
      {"an ICO of 48 x 48 as Qt writes it, as an avatar", [] { return Photo(48, 48, "ICO"); },
       PictureUse::kIcon, kAvatarBox, true},
  });
}

// |count| bytes of COM segments.
QByteArray Comments(qint64 count) {
  const QByteArray segment = Segment(0xFE, Text(65533));
  QByteArray comments;
  comments.reserve(static_cast<int>(count + segment.size()));
  while (comments.size() < count)
    comments += segment;
  return comments;
}

// A PNG of 16 x 16 and |count| empty chunks of a kind no decoder knows.
QByteArray PngOfEmptyChunks(int count) {
  const QByteArray empty = Chunk("abCd", QByteArray());
  QByteArray chunks;
  chunks.reserve(empty.size() * count);
  for (int i = 0; i < count; ++i)
    chunks += empty;
  return PngWith(BlackPng(16, 16), chunks);
}

// |make|, made at its first call only, for rows that read one picture.
std::function<QByteArray()> Once(std::function<QByteArray()> make) {
  auto made = std::make_shared<QByteArray>();
  return [made, make = std::move(make)] {
    if (made->isEmpty())
      *made = make();
    return *made;
  };
}

// The pictures that found their way past the reader: a chunk declaring
// gigabytes it does not hold, text no decoder compresses, codes that expand
// without end, one picture named by every entry of an ICO. Each is refused
// or read within its use's bounds on memory and time, before and after
// what the reckoning says, which is never below what the read takes.
TEST(PictureReaderBoundTest, PicturesThatFoundGapsAreBounded) {
  std::vector<ReadCase> rows;
  std::vector<std::string> names;
  names.reserve(64);
  auto row = [&](const std::string& name, std::function<QByteArray()> bytes, PictureUse use,
                 Box box, bool loads, bool measure = true) {
    names.push_back(name);
    rows.push_back({names.back().c_str(), std::move(bytes), use, box, loads, measure});
  };
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf"}) {
    const std::string kind(type);
    row("a PNG whose " + kind + " declares 0x7fffffff bytes it does not hold, as an avatar",
        [type] { return PngDeclaringAHugeChunk(type); }, PictureUse::kIcon, kAvatarBox, false);
    row("a PNG whose " + kind + " declares 0x7fffffff bytes it does not hold, as a page",
        [type] { return PngDeclaringAHugeChunk(type); }, PictureUse::kPage, kOwnSize, false);
    row("an ICO holding a PNG whose " + kind + " declares 0x7fffffff bytes, as an avatar",
        [type] { return IcoHolding(PngDeclaringAHugeChunk(type)); }, PictureUse::kIcon,
        kAvatarBox, false);
    // After the pixels, the picture reads without it.
    row("a PNG of 64 x 64 whose last " + kind + " declares 0x7fffffff bytes, as an avatar",
        [type] {
          QByteArray png = BlackPng(64, 64);
          png.chop(12);  // its end
          return png + QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(type, 4);
        },
        PictureUse::kIcon, kAvatarBox, true);
  }
  row("a PNG of 64 x 64 with 31 MiB of text in tEXt, as an avatar",
      [] { return PngWith(BlackPng(64, 64), TextChunks(31 << 20)); }, PictureUse::kIcon, kAvatarBox,
      false);
  row("a PNG of 64 x 64 with 127 MiB of text in tEXt, as a page at its own size",
      [] { return PngWith(BlackPng(64, 64), TextChunks(127 << 20)); }, PictureUse::kPage, kOwnSize,
      false);
  row("a JPEG of 640 x 480 with 31 MiB of comments, as an avatar",
      [] { return CameraJpeg(640, 480, true, false, false, Comments(31 << 20)); },
      PictureUse::kIcon, kAvatarBox, false);
  row("a JPEG of 640 x 480 with 127 MiB of comments, as a page at its own size",
      [] { return CameraJpeg(640, 480, true, false, false, Comments(127 << 20)); },
      PictureUse::kPage, kOwnSize, false);
  for (qint64 size : {qint64{64} << 10, qint64{1} << 20, qint64{8} << 20}) {
    const std::string bytes = std::to_string(size >> 10) + " KiB";
    row("a 1 x 1 GIF whose codes expand without end, " + bytes + ", as an avatar",
        [size] { return GifExpandingWithoutEnd(size); }, PictureUse::kIcon, kAvatarBox, false,
        false);
    row("a 1 x 1 GIF whose codes expand without end, " + bytes + ", as a page",
        [size] { return GifExpandingWithoutEnd(size); }, PictureUse::kPage, kOwnSize, false, false);
  }
  // Each picture is reckoned once, however many entries name it.
  row("an ICO whose 256 entries name one PNG with a zTXt of 4 MiB, as an avatar",
      [] {
        RepeatingDeflater text;
        text.AddFill('a', (4 << 20) - 4096);
        return IcoNamingOnePng256Times(
            PngWith(BlackPng(16, 16), Chunk("zTXt", QByteArray("Comment\0\0", 9) + text.Zlib())));
      },
      PictureUse::kIcon, kAvatarBox, true);
  const auto empty_chunks = Once([] { return IcoNamingOnePng256Times(PngOfEmptyChunks(2700000)); });
  row("an ICO whose 256 entries name one PNG of 2.7 million empty chunks, as an avatar",
      empty_chunks, PictureUse::kIcon, kAvatarBox, true);
  row("an ICO whose 256 entries name one PNG of 2.7 million empty chunks, as a page",
      empty_chunks, PictureUse::kPage, kOwnSize, true);
  RunInChildren(rows);
}

// Where each use reads its pictures, as its callers ask for them.
struct UseBox {
  const char* name;
  PictureUse use;
  Box box;
};
const UseBox kEveryUse[] = {
    {"as an avatar", PictureUse::kIcon, kAvatarBox},
    {"as a page at its own size", PictureUse::kPage, kOwnSize},
    {"as a page at the screen's size", PictureUse::kPage, kPageBox},
    {"as a thumbnail", PictureUse::kPage, kThumbnailBox},
};

// An ordinary picture, and the uses it takes more than the bound of, as
// measured (each was read for every use before the reader was bounded).
struct OrdinaryPicture {
  std::string name;
  std::function<QByteArray()> bytes;
  std::vector<int> beyond;  // indices into kEveryUse
};

// Each picture made once and read for every use.
void ReadForEveryUse(const std::vector<OrdinaryPicture>& pictures) {
  std::vector<std::string> names;
  names.reserve(pictures.size() * 4);
  std::vector<ReadCase> rows;
  for (const OrdinaryPicture& picture : pictures) {
    const std::function<QByteArray()> bytes = Once(picture.bytes);
    for (int use = 0; use < 4; ++use) {
      names.push_back(picture.name + ", " + kEveryUse[use].name);
      const bool beyond =
          std::find(picture.beyond.begin(), picture.beyond.end(), use) != picture.beyond.end();
      rows.push_back({names.back().c_str(), bytes, kEveryUse[use].use, kEveryUse[use].box, !beyond});
    }
  }
  RunInChildren(rows);
}

constexpr int kAvatar = 0;
constexpr int kOwn = 1;

// Photos as cameras write them, of 12, 16, 48 and 64 Mpx: baseline JPEGs
// subsampled or not, with an EXIF thumbnail or not, progressive ones; as
// PNGs and BMPs.
TEST(PictureReaderOrdinaryTest, CameraPhotosReadAsBefore) {
  ReadForEveryUse({
      {"a JPEG of 4000 x 3000 (4:2:0) with a thumbnail", [] { return CameraJpeg(4000, 3000, true, true); }, {}},
      {"a JPEG of 4000 x 3000 (4:4:4) with a thumbnail", [] { return CameraJpeg(4000, 3000, false, true); }, {}},
      {"a JPEG of 4000 x 3000 (4:2:0)", [] { return CameraJpeg(4000, 3000, true, false); }, {}},
      {"a JPEG of 4608 x 3456 (4:2:0) with a thumbnail", [] { return CameraJpeg(4608, 3456, true, true); }, {}},
      {"a JPEG of 4096 x 4096 (4:4:4) with a thumbnail", [] { return CameraJpeg(4096, 4096, false, true); }, {}},
      {"a JPEG of 8000 x 6000 (4:2:0) with a thumbnail", [] { return CameraJpeg(8000, 6000, true, true); }, {}},
      {"a JPEG of 8000 x 6000 (4:2:0)", [] { return CameraJpeg(8000, 6000, true, false); }, {}},
      {"a JPEG of 8192 x 7680 (4:4:4) with a thumbnail", [] { return CameraJpeg(8192, 7680, false, true); }, {}},
      {"a JPEG of 9248 x 6936 (4:2:0) with a thumbnail", [] { return CameraJpeg(9248, 6936, true, true); }, {}},
      {"a JPEG of 9248 x 6936 (4:4:4)", [] { return CameraJpeg(9248, 6936, false, false); }, {}},
      {"a progressive JPEG of 4000 x 3000 (4:2:0) with a thumbnail",
       [] { return CameraJpeg(4000, 3000, true, true, true); }, {}},
      {"a progressive JPEG of 8000 x 6000 (4:2:0)", [] { return CameraJpeg(8000, 6000, true, false, true); }, {kAvatar}},
      {"a progressive JPEG of 9248 x 6936 (4:4:4)", [] { return CameraJpeg(9248, 6936, false, false, true); }, {kAvatar, kOwn}},
      {"a JPEG of 4000 x 3000 with a comment of 64 KB",
       [] { return CameraJpeg(4000, 3000, true, true, false, Segment(0xFE, Text(65000))); }, {}},
      {"a PNG of 4000 x 3000", [] { return BlackPng(4000, 3000, 8, 2); }, {}},
      {"a PNG photo of 4000 x 3000 of 31.7 MB", [] { return NoisyPng(4000, 3000, 2640); }, {}},
      {"a PNG of 4608 x 3456", [] { return BlackPng(4608, 3456, 8, 2); }, {}},
      {"a PNG of 8000 x 6000", [] { return BlackPng(8000, 6000, 8, 2); }, {}},
      {"a PNG of 9248 x 6936", [] { return BlackPng(9248, 6936, 8, 2); }, {}},
      {"a BMP of 4000 x 3000 (24 bits)", [] { return Bmp(4000, 3000, 24); }, {}},
      {"a BMP of 4608 x 3456 (24 bits)", [] { return Bmp(4608, 3456, 24); }, {kAvatar}},
      {"a BMP of 8000 x 6000 (24 bits)", [] { return Bmp(8000, 6000, 24); }, {kAvatar}},
      {"a BMP of 9248 x 6936 (24 bits)", [] { return Bmp(9248, 6936, 24); }, {kAvatar}},
  });
}

// Pictures of each format, colour type and depth as programs write them.
TEST(PictureReaderOrdinaryTest, EachKindOfPictureReadsAsBefore) {
  ReadForEveryUse({
      {"a PNG of 4096 x 4096, 8-bit grey", [] { return BlackPng(4096, 4096, 8, 0); }, {}},
      {"a PNG of 4096 x 4096, 8-bit palette", [] { return BlackPng(4096, 4096, 8, 3); }, {}},
      {"a PNG of 4096 x 4096, 1-bit grey", [] { return BlackPng(4096, 4096, 1, 0); }, {}},
      {"a PNG of 4096 x 4096, 4-bit palette", [] { return BlackPng(4096, 4096, 4, 3); }, {}},
      {"a PNG of 4000 x 3000, 8-bit grey and alpha", [] { return BlackPng(4000, 3000, 8, 4); }, {}},
      {"a PNG of 4000 x 3000, 8-bit RGBA", [] { return BlackPng(4000, 3000, 8, 6); }, {}},
      {"a PNG of 4000 x 3000, 16-bit grey", [] { return BlackPng(4000, 3000, 16, 0); }, {}},
      {"a PNG of 4000 x 3000, 16-bit RGBA", [] { return BlackPng(4000, 3000, 16, 6); }, {kAvatar}},
      {"a PNG of 8000 x 5000, 16-bit RGB", [] { return BlackPng(8000, 5000, 16, 2); }, {kAvatar}},
      {"an interlaced PNG of 4000 x 3000, 8-bit RGB", [] { return BlackPng(4000, 3000, 8, 2, true); }, {}},
      {"an interlaced PNG of 2000 x 1500, 8-bit palette", [] { return BlackPng(2000, 1500, 8, 3, true); }, {}},
      {"a PNG photo of 1920 x 1080 as Qt writes it", [] { return Photo(1920, 1080, "PNG"); }, {}},
      {"a JPEG photo of 1920 x 1080 as Qt writes it", [] { return Photo(1920, 1080, "JPEG"); }, {}},
      {"a grey progressive JPEG of 4000 x 3000", [] { return JpegHeaders(4000, 3000, 1, 1); }, {}},
      {"a BMP of 3000 x 3000 (32 bits)", [] { return Bmp(3000, 3000, 32); }, {}},
      {"a BMP of 4000 x 3000 (8 bits)", [] { return Bmp(4000, 3000, 8); }, {}},
      {"a BMP of 4000 x 3000 (4 bits)", [] { return Bmp(4000, 3000, 4); }, {}},
      {"a BMP of 4000 x 3000 (1 bit)", [] { return Bmp(4000, 3000, 1); }, {}},
      {"a GIF with a 1920 x 1080 screen", [] { return GifOf(1920, 1080); }, {}},
      {"an animated GIF", [] { return AnimatedGif(); }, {}},
      {"an ICO as icon tools write it", [] { return IcoAsToolsWrite(); }, {}},
      {"an ICO of 256 x 256 as Qt writes it", [] { return Photo(256, 256, "ICO"); }, {}},
      {"an ICO holding a PNG of 1024 x 1024, 8-bit grey",
       [] { return IcoOf({{256, BlackPng(1024, 1024, 8, 0)}}); }, {}},
      {"an ICO holding a PNG of 1024 x 1024, 16-bit RGBA",
       [] { return IcoOf({{256, BlackPng(1024, 1024, 16, 6)}}); }, {}},
  });
}

// PNGs holding large text and colour chunks, as photo tools write them.
TEST(PictureReaderOrdinaryTest, PngsWithLargeChunksReadAsBefore) {
  const QByteArray zkeyword("Comment\0\0", 9);
  ReadForEveryUse({
      {"a PNG of 1000 x 1000 with 5.2 MB of compressed text in one zTXt",
       [zkeyword] { return PngWith(BlackPng(1000, 1000), Chunk("zTXt", zkeyword + Deflated(Text(8 << 20)))); }, {}},
      {"a PNG of 1000 x 1000 with two zTXt of 2.5 MB",
       [zkeyword] {
         const QByteArray text = Chunk("zTXt", zkeyword + Deflated(Text(4 << 20)));
         return PngWith(BlackPng(1000, 1000), text + text);
       }, {}},
      {"a PNG of 1000 x 1000 with 4 MB of text in tEXt",
       [] { return PngWith(BlackPng(1000, 1000), TextChunks(4 << 20)); }, {}},
      {"a PNG of 4000 x 3000 with a colour profile of 1 MB",
       [] { return PngWith(BlackPng(4000, 3000, 8, 2), Chunk("iCCP", QByteArray("icc\0\0", 5) + Deflated(Text(1 << 20)))); }, {}},
      {"a PNG of 4000 x 3000 with a suggested palette of 1 MB",
       [] { return PngWith(BlackPng(4000, 3000, 8, 2), Chunk("sPLT", QByteArray("palette\0\x08", 9) + QByteArray(6 << 17, '\0'))); }, {}},
  });
}

// Only the formats pictures from outside come in are read; every other
// one Qt would decode is refused before any decoder sees it.
TEST(PictureReaderTest, OtherFormatsAreRefusedByTheirContent) {
  QImage small(8, 8, QImage::Format_RGB32);
  small.fill(QColor(Qt::green));
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"SVG", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>")},
      {"SVGZ", SvgzOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">", ' ',
                      10, "</svg>")},
      {"XPM", Encoded(small, "XPM")},
      {"XBM", Encoded(small, "XBM")},
      {"PPM", Encoded(small, "PPM")},
      {"PGM", Encoded(small, "PGM")},
      {"PBM", Encoded(small, "PBM")},
      {"CUR", [] {
         QByteArray cur = Encoded(QImage(16, 16, QImage::Format_ARGB32), "ICO");
         cur[2] = 2;
         return cur;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    for (PictureUse use : {PictureUse::kIcon, PictureUse::kPage})
      EXPECT_TRUE(ReadBoundedPictureData(c.bytes, QStringLiteral("outside"), QSize(64, 64),
                                         Qt::KeepAspectRatio, use).isNull());
    int lines = 0;
    for (const ScopedLogCapture::Line& line : log.lines()) {
      lines += line.message ==
               "picture refused before decoding, not a picture of a format read from outside: outside";
    }
    EXPECT_EQ(2, lines);
  }
}

// A PNG's compressed text is inflated only as far as its use can afford
// and libpng would go: text beyond the use's bound is refused, one that
// inflates beyond what libpng keeps is read without it, ordinary text and
// a colour profile are read.
TEST(PictureReaderTest, APngsCompressedChunksAreBounded) {
  auto with_chunks = [](const QByteArray& chunks) {
    return PngWith(Encoded(QImage(4, 4, QImage::Format_RGB32), "PNG"), chunks);
  };
  RepeatingDeflater huge;
  huge.AddFill('a', 64 << 20);
  RepeatingDeflater large;
  large.AddFill('a', 7 << 20);
  RepeatingDeflater some;
  some.AddFill('a', 1 << 20);
  const QByteArray keyword("Comment\0\0", 9);  // keyword, its end, deflate
  const QByteArray itxt_head("Comment\0\1\0\0\0", 12);  // compressed, no language
  auto read = [](const QByteArray& bytes, PictureUse use) {
    return ReadBoundedPictureData(bytes, QStringLiteral("test"), QSize(), Qt::KeepAspectRatio, use)
        .size();
  };
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize avatar;
    QSize page;
  };
  const QSize kRead(4, 4);
  const QSize kRefused(0, 0);
  const Case cases[] = {
      {"a zTXt of 64 MiB", with_chunks(Chunk("zTXt", keyword + huge.Zlib())), kRead, kRead},
      {"an iTXt of 64 MiB", with_chunks(Chunk("iTXt", itxt_head + huge.Zlib())), kRead, kRead},
      {"a colour profile of 64 MiB", with_chunks(Chunk("iCCP", QByteArray("icc\0\0", 5) + huge.Zlib())),
       kRead, kRead},
      {"three zTXt of 7 MiB", with_chunks(QByteArray(Chunk("zTXt", keyword + large.Zlib())).repeated(3)),
       kRefused, kRead},
      {"three iTXt of 7 MiB",
       with_chunks(QByteArray(Chunk("iTXt", itxt_head + large.Zlib())).repeated(3)), kRefused,
       kRead},
      {"a zTXt of 1 MiB", with_chunks(Chunk("zTXt", keyword + some.Zlib())), kRead, kRead},
      {"an iTXt of 1 MiB", with_chunks(Chunk("iTXt", itxt_head + some.Zlib())), kRead, kRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.avatar, read(c.bytes, PictureUse::kIcon));
    EXPECT_EQ(c.page, read(c.bytes, PictureUse::kPage));
  }
}

// The decoder is told the format the content says, whatever the name.
TEST(PictureReaderTest, TheFormatComesFromTheContent) {
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(QColor(Qt::red));
  for (const char* format : {"PNG", "JPG", "BMP", "ICO"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(QSize(30, 20), ReadBoundedPictureData(Encoded(picture, format), QStringLiteral("x.gif"),
                                                    QSize(), Qt::KeepAspectRatio, PictureUse::kIcon)
                                 .size());
  }
}

// A picture's size is read from its own headers alone, as the reader
// reckons it: a GIF's screen, an ICO's embedded picture; a format that is
// not read from outside has none, however it would decode.
TEST(PictureReaderTest, TheHeaderSizeComesFromThePicturesOwnHeaders) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize size;
  };
  const Case cases[] = {
      {"a PNG", BlackPng(300, 200), QSize(300, 200)},
      {"a PNG of 30000 x 30000", PngDeclaring(30000, 30000), QSize(30000, 30000)},
      {"a progressive JPEG", JpegHeaders(640, 480, 3, 10), QSize(640, 480)},
      {"a GIF, by its screen", GifOf(40, 30, 0, 0, 2, 2), QSize(40, 30)},
      {"an ICO, by the PNG it holds", IcoHolding(BlackPng(512, 256)), QSize(512, 256)},
      {"an SVGZ of 10 x 10 and 64 MB of spaces",
       SvgzOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">", ' ',
              64 << 20, "</svg>"),
       QSize()},
      {"an SVG", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>"),
       QSize()},
      {"nothing", QByteArray(), QSize()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QString::fromStdString(dir.GetPath().Append("page").value());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(c.bytes.size(), file.write(c.bytes));
    file.close();
    QString error;
    EXPECT_EQ(c.size, ReadPictureHeaderSize(path, PictureUse::kPage, &error));
    EXPECT_EQ(c.size.isValid(), error.isEmpty()) << error.toStdString();
  }
  QString error;
  EXPECT_FALSE(ReadPictureHeaderSize(QString::fromStdString(dir.GetPath().Append("absent").value()),
                                     PictureUse::kPage, &error).isValid());
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace ui
