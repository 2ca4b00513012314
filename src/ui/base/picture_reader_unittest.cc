#include "ui/base/picture_reader.h"

#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtEndian>

#include <string>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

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
  return ReadBoundedPictureData(bytes, QStringLiteral("test"), box, mode);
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
      {"not a picture", QByteArray("hello, this is no picture"), "declared size -1x-1"},
      {"nothing", QByteArray(), "declared size -1x-1"},
      // Qt answers for a GIF with less than its logical screen, but decodes
      // onto the whole screen.
      {"a GIF whose screen is beyond the bound", GifOf(65282, 2552), "declared size 65282x2552"},
      {"a GIF whose screen is just beyond the bound", GifOf(9000, 9000), "declared size 9000x9000"},
      {"a GIF without a screen height whose picture ends far down", GifOf(42402, 0, 18431, 2633, 0, 0),
       "declared size 42402x2633"},
      {"a GIF without its picture", GifOf(40, 30).left(30), "declared size -1x-1"},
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

}  // namespace
}  // namespace ui
