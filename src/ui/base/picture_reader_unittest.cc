#include "ui/base/picture_reader.h"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/test/own_file_damage.h"
#include "base/test/resident_memory.h"
#include "base/test/test_timeouts.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/base/picture_loader.h"
#include "ui/picture_decoder/test/decoder_test_util.h"
#include "ui/picture_decoder/test/picture_fixtures.h"
#include "ui/test/child_run_test_util.h"
#include "ui/test/ui_test_util.h"

namespace ui {
namespace {

using ui_test::AnimatedGif;
using ui_test::ArithmeticJpeg;
using ui_test::BlackPng;
using ui_test::Bmp;
using ui_test::BmpWithAlphaMask;
using ui_test::CameraJpeg;
using ui_test::Chunk;
using ui_test::Comments;
using ui_test::Deflated;
using ui_test::DenseRefinedJpeg;
using ui_test::Encoded;
using ui_test::GifExpandingWithoutEnd;
using ui_test::GifOf;
using ui_test::IcoAsToolsWrite;
using ui_test::IcoHolding;
using ui_test::IcoHoldingBitmap;
using ui_test::IcoNamingOnePng256Times;
using ui_test::IcoOf;
using ui_test::JpegHeaders;
using ui_test::NoisyPng;
using ui_test::Photo;
using ui_test::PngDeclaring;
using ui_test::PngDeclaringAHugeChunk;
using ui_test::PngOfEmptyChunks;
using ui_test::PngWith;
using ui_test::RepeatingDeflater;
using ui_test::Segment;
using ui_test::SvgzOf;
using ui_test::Text;
using ui_test::TextChunks;
using ui_test::ZtxtChunksPastLibpngsLimit;

#if defined(LUMORA_ASAN) || defined(LUMORA_TSAN)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

QImage Read(const QByteArray& bytes, const QSize& box, Qt::AspectRatioMode mode) {
  return ReadBoundedPictureData(bytes, QStringLiteral("test"), box, mode, PictureUse::kPage);
}

std::chrono::steady_clock::time_point Within(
    std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
  return std::chrono::steady_clock::now() + base::test::ScaledTimeout(limit);
}

// The lines of |log| that start with |start|.
int LinesStartingWith(const ScopedLogCapture& log, const std::string& start) {
  int lines = 0;
  for (const ScopedLogCapture::Line& line : log.lines())
    lines += line.message.rfind(start, 0) == 0;
  return lines;
}

// A file of |bytes| in a folder of the test's own.
class PictureFile final {
 public:
  explicit PictureFile(const QByteArray& bytes, const char* name = "picture") {
    EXPECT_TRUE(dir_.CreateUniqueTempDir());
    path_ = QString::fromStdString(dir_.GetPath().Append(name).value());
    QFile file(path_);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
  }
  const QString& path() const { return path_; }

 private:
  base::ScopedTempDir dir_;
  QString path_;
};

// A 1 x 1 GIF whose codes take its decoder many seconds.
const QByteArray& SlowGif() {
  static const QByteArray* gif = new QByteArray(GifExpandingWithoutEnd(8 << 20));
  return *gif;
}

pid_t BusyDecoder() {
  return ui_test::BusyChild(Within());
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
// format the program shows, from its file or from bytes.
TEST(PictureReaderTest, APictureIsReadScaledIntoItsBox) {
  QImage picture(800, 400, QImage::Format_RGB32);
  picture.fill(QColor(Qt::red));
  for (const char* format : {"PNG", "JPG", "BMP"}) {
    SCOPED_TRACE(format);
    const PictureFile file(Encoded(picture, format));
    for (const QImage& read :
         {Read(Encoded(picture, format), QSize(80, 80), Qt::KeepAspectRatio),
          ReadBoundedPicture(file.path(), QSize(80, 80), Qt::KeepAspectRatio, PictureUse::kIcon)}) {
      ASSERT_FALSE(read.isNull());
      EXPECT_EQ(QSize(80, 40), read.size());
      const QColor middle = read.pixelColor(40, 20);
      EXPECT_GT(middle.red(), 200);
      EXPECT_LT(middle.green(), 50);
    }
  }
  EXPECT_EQ(QSize(800, 400), Read(Encoded(picture, "PNG"), QSize(), Qt::KeepAspectRatio).size());
  // The program's own pictures, from its resources.
  const QString resource = QStringLiteral(":/icons/avatar_test.png");
  const QSize own = QImageReader(resource).size();
  ASSERT_TRUE(own.isValid());
  EXPECT_EQ(own, ReadBoundedPicture(resource, QSize(), Qt::KeepAspectRatio, PictureUse::kIcon).size());
  EXPECT_EQ(own, ReadPictureHeaderSize(resource, PictureUse::kPage));
  EXPECT_TRUE(ReadBoundedPicture(QStringLiteral(":/icons/absent.png"), QSize(), Qt::KeepAspectRatio,
                                 PictureUse::kIcon).isNull());
  QBuffer device;
  device.setData(Encoded(picture, "PNG"));
  device.open(QIODevice::ReadOnly);
  EXPECT_EQ(QSize(80, 40), ReadBoundedPicture(&device, QStringLiteral("device"), QSize(80, 80),
                                              Qt::KeepAspectRatio, PictureUse::kIcon)
                               .size());
}

// A header that declares more pixels than the bound, or none, is refused
// with one line before any decoder is asked.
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
      {"a PNG of 16-bit channels decoded whole beyond an avatar's pixels",
       BlackPng(4097, 4096, 16, 6), "declared size 4097x4096 decoded at 4097x4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    EXPECT_TRUE(ReadBoundedPictureData(c.bytes, QStringLiteral("test"), QSize(64, 64),
                                       Qt::KeepAspectRatio, PictureUse::kIcon)
                    .isNull());
    EXPECT_EQ(1, LinesStartingWith(log, std::string("picture refused before decoding, ") + c.line));
    EXPECT_EQ(-1, LastPictureDecoderMeasure().decoder_pid) << "no decoder was asked";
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
// checks it: a GIF's screen, an ICO's first picture; a format that is not
// read from outside has none, however it would decode. No decoder sees
// the file, and a file of chunks the decoders inflate past their limit
// answers at once.
TEST(PictureReaderTest, TheHeaderSizeComesFromThePicturesOwnHeaders) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize size;
  };
  const QByteArray ztxt_png = PngWith(BlackPng(64, 64), ZtxtChunksPastLibpngsLimit(1000));
  const Case cases[] = {
      {"a PNG", BlackPng(300, 200), QSize(300, 200)},
      {"a PNG of 30000 x 30000", PngDeclaring(30000, 30000), QSize(30000, 30000)},
      {"a progressive JPEG", JpegHeaders(640, 480, 3, 10), QSize(640, 480)},
      {"a JPEG with a thumbnail", CameraJpeg(4000, 3000, true, true), QSize(4000, 3000)},
      {"a GIF, by its screen", GifOf(40, 30, 0, 0, 2, 2), QSize(40, 30)},
      {"an ICO, by the PNG it holds", IcoHolding(BlackPng(512, 256)), QSize(512, 256)},
      {"a BMP", Bmp(300, 200, 24), QSize(300, 200)},
      {"a PNG of 1000 zTXt chunks, 7.9 MB", ztxt_png, QSize(64, 64)},
      {"an ICO of 256 entries naming one PNG of zTXt chunks, each one byte longer",
       IcoNamingOnePng256Times(PngWith(BlackPng(16, 16), ZtxtChunksPastLibpngsLimit(16)), true),
       QSize(16, 16)},
      {"an SVGZ of 10 x 10 and 64 MB of spaces",
       SvgzOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">", ' ',
              64 << 20, "</svg>"),
       QSize()},
      {"an SVG", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>"),
       QSize()},
      {"nothing", QByteArray(), QSize()},
  };
  const std::vector<pid_t> children = ui_test::ChildPids();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QString::fromStdString(dir.GetPath().Append("page").value());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(c.bytes.size(), file.write(c.bytes));
    file.close();
    QString error;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(c.size, ReadPictureHeaderSize(path, PictureUse::kPage, &error));
    EXPECT_EQ(c.size.isValid(), error.isEmpty()) << error.toStdString();
    printf("[ header ] %-80s %lld ms\n", c.name,
           static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started)
                                      .count()));
  }
  EXPECT_EQ(children, ui_test::ChildPids()) << "no decoder was started";
  QString error;
  EXPECT_FALSE(ReadPictureHeaderSize(QString::fromStdString(dir.GetPath().Append("absent").value()),
                                     PictureUse::kPage, &error).isValid());
  EXPECT_EQ("No such file or directory", error.toStdString());
  // A node of the test's own: the reader must only open it, never read from
  // or write to it.
  const std::string fifo = dir.GetPath().Append("fifo").value();
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  EXPECT_FALSE(ReadPictureHeaderSize(QString::fromStdString(fifo), PictureUse::kPage, &error).isValid());
  EXPECT_EQ("not a regular file", error.toStdString());
}

// Each way a picture is not read has its one log line, naming the
// picture and saying why, and |error| says why too.
TEST(PictureReaderTest, EachWayAPictureIsNotReadHasItsLogLine) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string absent_decoder = dir.GetPath().Append("absent-decoder").value();
  const std::string fifo = dir.GetPath().Append("fifo").value();
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const PictureFile small(Encoded(QImage(8, 8, QImage::Format_RGB32), "PNG"));
  const PictureFile cut(Encoded(QImage(8, 8, QImage::Format_RGB32), "PNG").left(60));
  const PictureFile slow(SlowGif());
  const QString absent = QString::fromStdString(dir.GetPath().Append("absent.png").value());
  struct Case {
    const char* name;
    QString path;
    std::function<void(bool)> arrange;  // true before the read, false after
    std::string line;
    std::string error;
    // Its decoder failed it; and of those, it spent the picture's CPU
    // bound (which it would spend again: the refusal lasts).
    bool decoder_failed = false;
    bool spent_cpu_bound = false;
  };
  // The slow GIF declares one pixel.
  const std::string bound = std::to_string(PictureTimeBound(PictureUse::kIcon, 1).count()) +
                            " ms of its CPU or " +
                            std::to_string(PictureBackstop(PictureUse::kIcon, 1).count()) + " ms in all";
  const Case cases[] = {
      {"no file", absent, nullptr,
       "picture unreadable: No such file or directory: " + absent.toStdString(),
       "No such file or directory"},
      {"a FIFO", QString::fromStdString(fifo), nullptr,
       "picture refused before decoding, not a regular file: " + fifo, "not a regular file"},
      {"its decoder cannot read it", cut.path(), nullptr,
       "picture unreadable: Unable to read image data", ""},
      {"its decoder crashes", small.path(), [](bool before) { SetPictureDecoderCrashForTesting(before); },
       "picture refused, its decoder ended by signal 11: " + small.path().toStdString(),
       "its decoder ended by signal 11", true},
      {"its decoder cannot be started", small.path(),
       [&](bool before) {
         SetPictureDecoderProgramForTesting(before ? QString::fromStdString(absent_decoder) : QString());
       },
       "picture refused, its decoder could not be started (" + absent_decoder +
           ": No such file or directory): " + small.path().toStdString(),
       "its decoder could not be started (" + absent_decoder + ": No such file or directory)", true},
      {"its decoder takes too long", slow.path(), nullptr,
       "picture refused, its decoder spent more than " + bound + ": " + slow.path().toStdString(),
       "its decoder spent more than " + bound, true, true},
      {"its decoder is named by no absolute path", small.path(),
       [&](bool before) {
         SetPictureDecoderProgramForTesting(before ? QStringLiteral("lumora-picture-decoder") : QString());
       },
       "picture refused, its decoder could not be started (not an absolute path: "
       "lumora-picture-decoder): " + small.path().toStdString(),
       "its decoder could not be started (not an absolute path: lumora-picture-decoder)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.arrange)
      c.arrange(true);
    ScopedLogCapture log;
    QString error;
    EXPECT_TRUE(ReadBoundedPicture(c.path, QSize(64, 64), Qt::KeepAspectRatio, PictureUse::kIcon,
                                   &error)
                    .isNull());
    EXPECT_EQ(c.decoder_failed, LastPictureDecoderMeasure().decoder_failed);
    EXPECT_EQ(c.spent_cpu_bound, LastPictureDecoderMeasure().spent_cpu_bound);
    if (c.arrange)
      c.arrange(false);
    EXPECT_EQ(1, LinesStartingWith(log, c.line));
    EXPECT_EQ(1u, log.lines().size());
    if (!c.error.empty()) {
      EXPECT_EQ(c.error, error.toStdString());
    }
    EXPECT_FALSE(error.isEmpty());
  }
  // And each is read again once it can be.
  EXPECT_FALSE(ReadBoundedPicture(small.path(), QSize(64, 64), Qt::KeepAspectRatio, PictureUse::kIcon)
                   .isNull());
}

// A PNG whose file ends inside a chunk after its pixels, as a download
// cut short leaves it, reads from a file and from memory: the decoder is
// given it cut before that chunk and ended, as libpng would otherwise
// refuse the whole picture for it. The file itself is left as it is.
TEST(PictureReaderTest, APngCutShortAfterItsPixelsIsRead) {
  QImage photo(200, 100, QImage::Format_RGB32);
  photo.fill(QColor(20, 120, 200));
  QByteArray png = Encoded(photo, "PNG");
  png.chop(12);  // its end
  const QByteArray whole = png + Chunk("tEXt", QByteArray("Comment\0") + QByteArray(400, 'x'));
  const QByteArray cut = whole.left(png.size() + 100);
  const PictureFile file(cut);
  for (PictureUse use : {PictureUse::kIcon, PictureUse::kPage}) {
    SCOPED_TRACE(use == PictureUse::kIcon ? "avatar" : "page");
    const QSize box = use == PictureUse::kIcon ? QSize(64, 64) : QSize();
    const QSize size = use == PictureUse::kIcon ? QSize(64, 32) : QSize(200, 100);
    QString error;
    const QImage from_file = ReadBoundedPicture(file.path(), box, Qt::KeepAspectRatio, use, &error);
    EXPECT_EQ(size, from_file.size()) << error.toStdString();
    EXPECT_EQ(QColor(20, 120, 200), from_file.pixelColor(from_file.width() / 2, from_file.height() / 2));
    const QImage from_memory =
        ReadBoundedPictureData(cut, QStringLiteral("cut"), box, Qt::KeepAspectRatio, use, &error);
    EXPECT_EQ(size, from_memory.size()) << error.toStdString();
  }
  QFile kept(file.path());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(cut, kept.readAll());
}

// A picture whose decoder cannot be started is never decoded here
// instead: it is not read at all, for any use.
TEST(PictureReaderTest, APictureIsNeverDecodedHereWhenItsDecoderFails) {
  const QByteArray png = Encoded(QImage(40, 20, QImage::Format_RGB32), "PNG");
  const PictureFile file(png);
  // A file that is there but is no program (it may not be run).
  const PictureFile not_a_program(QByteArray("not a program"), "lumora-picture-decoder");
  for (const QString& program :
       {QStringLiteral("/nonexistent/lumora-picture-decoder"), not_a_program.path()}) {
    SCOPED_TRACE(program.toStdString());
    SetPictureDecoderProgramForTesting(program);
    for (PictureUse use : {PictureUse::kIcon, PictureUse::kPage}) {
      EXPECT_TRUE(ReadBoundedPictureData(png, QStringLiteral("test"), QSize(), Qt::KeepAspectRatio, use)
                      .isNull());
      EXPECT_TRUE(ReadBoundedPicture(file.path(), QSize(), Qt::KeepAspectRatio, use).isNull());
      EXPECT_TRUE(LastPictureDecoderMeasure().decoder_failed);
    }
  }
  // The program's own pictures show all the same.
  EXPECT_FALSE(ReadBoundedPicture(QStringLiteral(":/icons/avatar_test.png"), QSize(64, 64),
                                  Qt::KeepAspectRatio, PictureUse::kIcon).isNull());
  SetPictureDecoderProgramForTesting(QString());
  EXPECT_EQ(QSize(40, 20), ReadBoundedPicture(file.path(), QSize(), Qt::KeepAspectRatio,
                                              PictureUse::kIcon).size());
}

// A decoder killed in the middle of a picture costs that picture, and the
// next one is read by a new decoder.
TEST(PictureReaderTest, ADecoderKilledInTheMiddleOfAReadCostsOnlyThatPicture) {
  const PictureFile slow(SlowGif());
  QString error;
  std::thread reader([&] {
    ReadBoundedPicture(slow.path(), QSize(), Qt::KeepAspectRatio, PictureUse::kPage, &error);
  });
  const pid_t busy = BusyDecoder();
  EXPECT_GT(busy, 0);
  if (busy > 0)
    kill(busy, SIGKILL);
  reader.join();
  EXPECT_EQ("its decoder ended by signal 9", error.toStdString());
  EXPECT_TRUE(ui_test::IsGone(busy));
  const PictureFile small(Encoded(QImage(8, 8, QImage::Format_RGB32), "PNG"));
  EXPECT_EQ(QSize(8, 8), ReadBoundedPicture(small.path(), QSize(), Qt::KeepAspectRatio,
                                            PictureUse::kPage).size());
}

// Two callers at once each have their picture: an avatar is read while a
// page's decoder is still busy, and so is another page.
TEST(PictureReaderTest, TwoThreadsAtOnceEachGetTheirPicture) {
  const PictureFile slow(SlowGif());
  const PictureFile small(Encoded(QImage(80, 40, QImage::Format_RGB32), "PNG"));
  std::atomic<bool> slow_done{false};
  std::thread reader([&] {
    ReadBoundedPicture(slow.path(), QSize(), Qt::KeepAspectRatio, PictureUse::kPage);
    slow_done = true;
  });
  const pid_t busy = BusyDecoder();
  EXPECT_GT(busy, 0);
  for (PictureUse use : {PictureUse::kIcon, PictureUse::kPage}) {
    EXPECT_EQ(QSize(40, 20),
              ReadBoundedPicture(small.path(), QSize(40, 40), Qt::KeepAspectRatio, use).size());
  }
  EXPECT_FALSE(slow_done) << "the small pictures did not wait for the slow one";
  if (busy > 0)
    kill(busy, SIGKILL);
  reader.join();
}

// Many threads reading at once through the program's own decoders never
// have more of one use alive than the machine's cores, up to 4: the
// others wait for room, and each gets its picture once the decoders go.
TEST(PictureReaderTest, TheDecodersOfAUseAreAtMostFourAndNoMoreThanTheCores) {
  constexpr int kThreads = 8;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const int most = static_cast<int>(std::max(1L, std::min(4L, cores)));
  EXPECT_EQ(most, MostPictureDecodersPerUse());
  const PictureFile small(Encoded(QImage(80, 40, QImage::Format_RGB32), "PNG"));
  for (PictureUse use : {PictureUse::kIcon, PictureUse::kPage}) {
    SCOPED_TRACE(use == PictureUse::kIcon ? "icons" : "pages");
    ui_test::HeldPictureDecoder decoder;
    ASSERT_TRUE(decoder.ok());
    std::atomic<int> read{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kThreads; ++i) {
      readers.emplace_back([&] {
        if (!ReadBoundedPicture(small.path(), QSize(40, 40), Qt::KeepAspectRatio, use).isNull())
          ++read;
      });
    }
    // Every thread has a decoder, held at its start, or waits for one.
    const bool all_in = ui_test::WaitFor([&] {
      const PictureDecoderPoolState state = PictureDecoderPoolStateForTesting(use);
      return state.alive + state.waiting == kThreads;
    });
    const PictureDecoderPoolState state = PictureDecoderPoolStateForTesting(use);
    decoder.Open();
    for (std::thread& reader : readers)
      reader.join();
    ASSERT_TRUE(all_in) << state.alive << " alive, " << state.waiting << " waiting";
    EXPECT_EQ(most, state.alive);
    EXPECT_EQ(kThreads - most, state.waiting);
    EXPECT_EQ(kThreads, read.load());
  }
}

// Which refusals last, as the loader's workers read: the picture's own
// cost (unreadable, over its bounds, its CPU bound spent) is the same at
// every read; a decoder that could not start, crashed, was killed by
// someone else or was ended by the wall-clock backstop short of its CPU
// bound (stopped, starved, on a slow file) may read it the next time.
TEST(PictureReaderTest, ARefusalLastsWhereThePictureItselfCostsIt) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const QString absent_decoder = QString::fromStdString(dir.GetPath().Append("absent-decoder").value());
  const PictureFile small(Encoded(QImage(8, 8, QImage::Format_RGB32), "PNG"));
  const PictureFile cut(Encoded(QImage(8, 8, QImage::Format_RGB32), "PNG").left(60));
  const PictureFile declared_too_large(PngDeclaring(20000, 20000));
  const PictureFile slow(SlowGif());
  const struct Case {
    const char* name;
    QString path;
    std::function<void(bool)> arrange;  // true before the read, false after
    int signal;                         // sent to its busy decoder by the test
    PictureRefusal expected;
  } cases[] = {
      {"unreadable", cut.path(), nullptr, 0, PictureRefusal::kLasts},
      {"declared over its bound", declared_too_large.path(), nullptr, 0, PictureRefusal::kLasts},
      {"its CPU bound spent", slow.path(), nullptr, 0, PictureRefusal::kLasts},
      {"its decoder could not be started", small.path(),
       [&](bool before) { SetPictureDecoderProgramForTesting(before ? absent_decoder : QString()); },
       0, PictureRefusal::kPasses},
      {"its decoder crashed", small.path(), [](bool before) { SetPictureDecoderCrashForTesting(before); },
       0, PictureRefusal::kPasses},
      {"its decoder killed by someone else", slow.path(), nullptr, SIGKILL, PictureRefusal::kPasses},
      {"its decoder stopped until the backstop", slow.path(), nullptr, SIGSTOP,
       PictureRefusal::kPasses},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.arrange)
      c.arrange(true);
    PictureLoadResult result;
    std::thread reader([&] {
      result = PictureLoader::ReadWithBoundedReader(PictureLoadRequest::OfFile(
          c.path, QSize(48, 48), Qt::KeepAspectRatio, PictureUse::kIcon));
    });
    if (c.signal != 0) {
      const pid_t busy = BusyDecoder();
      EXPECT_GT(busy, 0);
      if (busy > 0)
        kill(busy, c.signal);
    }
    reader.join();
    if (c.arrange)
      c.arrange(false);
    EXPECT_TRUE(result.image.isNull());
    EXPECT_EQ(c.expected, result.refusal) << result.error.toStdString();
  }
}

// What a picture of many pixels adds to its CPU bound: a 64 Mpx picture,
// the largest a page may declare, has at least twice what the slowest
// ordinary one (a PNG photo, some 20 ns a pixel) costs on top of the
// use's base, and a picture of no pixels the base alone.
TEST(PictureReaderBoundTest, ManyPixelsRaiseTheCpuBound) {
  for (PictureUse use : {PictureUse::kIcon, PictureUse::kPage}) {
    SCOPED_TRACE(use == PictureUse::kIcon ? "icons" : "pages");
    const int64_t base = PictureTimeBound(use, 0).count();
    // This build's stretch of every bound (a sanitizer's).
    const int64_t stretch = base / BoundsFor(use).max_decode_ms;
    EXPECT_EQ(base, stretch * BoundsFor(use).max_decode_ms);
    const int64_t added = PictureTimeBound(use, kMaxPicturePixels).count() - base;
    EXPECT_GE(added, stretch * kMaxPicturePixels * 2 * 20 / 1000000);
    EXPECT_LT(added, stretch * kMaxPicturePixels * 200 / 1000000) << "nor without end";
    EXPECT_LT(PictureTimeBound(use, 1 << 20), PictureTimeBound(use, kMaxPicturePixels));
    EXPECT_EQ(8 * PictureTimeBound(use, kMaxPicturePixels), PictureBackstop(use, kMaxPicturePixels));
  }
}

// A thousand pictures in a row, from files and from bytes, some refused
// here and some unreadable, leave no process or descriptor behind.
TEST(PictureReaderTest, AThousandPicturesLeaveNoProcessOrDescriptorBehind) {
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(QColor(Qt::blue));
  const PictureFile png(Encoded(picture, "PNG"));
  const QByteArray jpeg = Encoded(picture, "JPEG");
  const QByteArray unreadable = Encoded(picture, "PNG").left(100);
  const QByteArray refused = PngDeclaring(16000, 16000);
  // No decoder before; the idle ones after are ended the same way.
  SetPictureDecoderProgramForTesting(QString());
  const std::vector<pid_t> children = ui_test::ChildPids();
  const int descriptors = ui_test::OpenDescriptorCount();
  int read = 0;
  for (int i = 0; i < 1000; ++i) {
    const PictureUse use = i % 3 ? PictureUse::kIcon : PictureUse::kPage;
    QImage image;
    switch (i % 4) {
      case 0:
        image = ReadBoundedPicture(png.path(), QSize(32, 32), Qt::KeepAspectRatio, use);
        break;
      case 1:
        image = ReadBoundedPictureData(jpeg, QStringLiteral("jpeg"), QSize(32, 32), Qt::KeepAspectRatio, use);
        break;
      case 2:
        image = ReadBoundedPictureData(i % 8 == 2 ? unreadable : refused, QStringLiteral("bad"),
                                       QSize(32, 32), Qt::KeepAspectRatio, use);
        break;
      default:
        image = ReadBoundedPicture(png.path(), QSize(), Qt::KeepAspectRatio, use);
    }
    read += !image.isNull();
  }
  EXPECT_EQ(750, read);
  EXPECT_LE(ui_test::ChildPids().size(), children.size() + 2) << "one decoder kept for each use";
  SetPictureDecoderProgramForTesting(QString());
  EXPECT_EQ(children, ui_test::ChildPids());
  EXPECT_EQ(descriptors, ui_test::OpenDescriptorCount());
}

// The lines of |path|, a file this process wrote its standard error to.
std::vector<std::string> LinesOf(const std::string& path) {
  std::vector<std::string> lines;
  FILE* file = fopen(path.c_str(), "re");
  if (!file)
    return lines;
  char line[4096];
  while (fgets(line, sizeof(line), file))
    lines.push_back(line);
  fclose(file);
  return lines;
}

// Run as a child by the next test, near the limit of processes: as a user
// of its own (whose every thread counts), allowed PROCESS_ROOM tasks more
// than it runs. Reads one avatar, and prints what came of it and the lines
// its standard error got.
TEST(PictureReaderChild, DISABLED_ReadsNearTheLimitOfProcesses) {
  const char* room = getenv("PROCESS_ROOM");
  const char* errors = getenv("ERRORS_FILE");
  ASSERT_TRUE(room && errors);
  const QByteArray png = Encoded(QImage(80, 40, QImage::Format_RGB32), "PNG");
  const int file = open(errors, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(STDERR_FILENO, dup2(file, STDERR_FILENO));
  close(file);
  const rlim_t tasks = static_cast<rlim_t>(ui_test::TaskCount(getpid()) + atoi(room));
  const rlimit limit = {tasks, tasks};
  ASSERT_EQ(0, setrlimit(RLIMIT_NPROC, &limit));
  const uid_t user = static_cast<uid_t>(50000 + getpid() % 10000);
  ASSERT_EQ(0, setgroups(0, nullptr));
  ASSERT_EQ(0, setresgid(user, user, user));
  ASSERT_EQ(0, setresuid(user, user, user));
  ScopedLogCapture log;
  QString error;
  const auto started = std::chrono::steady_clock::now();
  const QImage image = ReadBoundedPictureData(png, QStringLiteral("avatar"), QSize(64, 64),
                                              Qt::KeepAspectRatio, PictureUse::kIcon, &error);
  const long took_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - started)
                                             .count());
  printf("NEAR %d %d %zu %ld\n", image.isNull() ? 0 : 1, LastPictureDecoderMeasure().decoder_failed,
         log.lines().size(), took_ms);
  printf("WHY %s\n", error.toStdString().c_str());
  fflush(stdout);
  fflush(stderr);
  _exit(0);
}

// A decoder whose threads cannot start (its user at its limit of
// processes) says so at once: the picture is refused within its start,
// not its time bound, with its one log line and nothing else on the
// program's standard error; with room for its threads it reads.
TEST(PictureReaderTest, ADecoderWhoseThreadsCannotStartIsRefusedAtOnce) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  // The decoder's own two threads (and ThreadSanitizer's own one), then
  // the reader's reaper too.
#if defined(LUMORA_TSAN)
  constexpr int kReads = 4;
#else
  constexpr int kReads = 3;
#endif
  for (int room = 1; room <= kReads; ++room) {
    SCOPED_TRACE("room for " + std::to_string(room));
    const std::string errors = dir.GetPath().Append("errors" + std::to_string(room)).value();
    const ui_test::ChildRun run = ui_test::RunDisabledTestInChild(
        "PictureReaderChild.DISABLED_ReadsNearTheLimitOfProcesses",
        {"PROCESS_ROOM=" + std::to_string(room), "ERRORS_FILE=" + errors}, Within());
    ASSERT_TRUE(run.started) << run.failure;
    int read = -1, failed = -1;
    size_t lines = 0;
    long took_ms = -1;
    const size_t at = run.output.find("NEAR ");
    ASSERT_NE(std::string::npos, at) << run.output;
    ASSERT_EQ(4, sscanf(run.output.c_str() + at, "NEAR %d %d %zu %ld", &read, &failed, &lines, &took_ms));
    const size_t why_at = run.output.find("WHY ");
    const std::string why = run.output.substr(why_at + 4, run.output.find('\n', why_at) - why_at - 4);
    printf("[ room %d ] %s in %ld ms: %s\n", room, read ? "read" : "refused", took_ms, why.c_str());
    EXPECT_EQ(room == kReads, read == 1);
    if (room < kReads) {
      EXPECT_EQ(1, failed) << "a refusal that passes";
      EXPECT_EQ(1u, lines);
      EXPECT_NE(std::string::npos, why.find("its threads could not start")) << why;
      EXPECT_LT(took_ms, PictureBackstop(PictureUse::kIcon, 80 * 40).count());
    }
    for (const std::string& line : LinesOf(errors))
      EXPECT_NE(std::string::npos, line.find("picture refused")) << "on standard error: " << line;
  }
}

// Run as a child by the next test, in the working folder DECOY_FOLDER
// (which holds a program named as the decoder): hides /proc, before its
// first picture (PROC_HIDDEN_FROM_START=1) or after one, and reads an
// avatar, a photo that takes 60 MiB and one that takes more than an
// avatar's bound, printing what came of each and its log lines.
TEST(PictureReaderChild, DISABLED_ReadsWithoutProc) {
  const char* folder = getenv("DECOY_FOLDER");
  const char* from_start = getenv("PROC_HIDDEN_FROM_START");
  ASSERT_TRUE(folder && from_start);
  ASSERT_EQ(0, chdir(folder));
  const QByteArray small = Encoded(QImage(80, 40, QImage::Format_RGB32), "PNG");
  const auto read = [&](const QByteArray& bytes) {
    return !ReadBoundedPictureData(bytes, QStringLiteral("avatar"), QSize(64, 64),
                                   Qt::KeepAspectRatioByExpanding, PictureUse::kIcon)
                .isNull();
  };
  if (std::string(from_start) != "1") {
    ASSERT_TRUE(read(small));
  }
  const std::string hidden = base::test::HideProcForTesting();
  if (!hidden.empty()) {
    printf("NOPROC %s\n", hidden.c_str());
    fflush(stdout);
    _exit(0);
  }
  // The next decoder starts without /proc.
  SetPictureDecoderProgramForTesting(QString());
  ScopedLogCapture log;
  const bool small_read = read(small);
  const bool small_failed = LastPictureDecoderMeasure().decoder_failed;
  const bool photo_read = read(PngWith(BlackPng(4000, 3000, 8, 0), Chunk("tRNS", QByteArray(2, '\0'))));
  const bool large_read = read(BlackPng(2600, 2600, 16, 6));
  const bool large_failed = LastPictureDecoderMeasure().decoder_failed;
  printf("PROC %d %d %d %d %d %zu\n", small_read, small_failed, photo_read, large_read, large_failed,
         log.lines().size());
  for (const ScopedLogCapture::Line& line : log.lines())
    printf("LOG %s\n", line.message.c_str());
  fflush(stdout);
  _exit(0);
}

// Without /proc the decoder tells its own data and is bounded as before,
// where the program knew its own folder; where it did not, every picture
// is refused with its one log line. A program of the working folder named
// as the decoder is never run.
TEST(PictureReaderTest, PicturesReadOrAreRefusedWithoutProc) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string ran = dir.GetPath().Append("ran").value();
  const std::string decoy = dir.GetPath().Append("lumora-picture-decoder").value();
  {
    QFile script(QString::fromStdString(decoy));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\ntouch '" + ran + "'\n").c_str());
  }
  ASSERT_EQ(0, chmod(decoy.c_str(), 0755));
  for (const bool from_start : {false, true}) {
    SCOPED_TRACE(from_start ? "hidden from the start" : "hidden after a first picture");
    const ui_test::ChildRun run = ui_test::RunDisabledTestInChild(
        "PictureReaderChild.DISABLED_ReadsWithoutProc",
        {"DECOY_FOLDER=" + dir.GetPath().value(), std::string("PROC_HIDDEN_FROM_START=") + (from_start ? "1" : "0")},
        Within());
    ASSERT_TRUE(run.started) << run.failure;
    // A mount namespace needs root here: a user namespace cannot be made
    // by a process of many threads, as the child is by then.
    ASSERT_EQ(std::string::npos, run.output.find("NOPROC "))
        << "/proc could not be hidden (run as root): " << run.output;
    const size_t at = run.output.find("PROC ");
    ASSERT_NE(std::string::npos, at) << run.output;
    int small = -1, small_failed = -1, photo = -1, large = -1, large_failed = -1;
    size_t lines = 0;
    ASSERT_EQ(6, sscanf(run.output.c_str() + at, "PROC %d %d %d %d %d %zu", &small, &small_failed,
                        &photo, &large, &large_failed, &lines))
        << run.output;
    printf("%s", run.output.substr(at).c_str());
    EXPECT_EQ(0, large) << "over the avatar's bound";
    if (from_start) {
      EXPECT_EQ(0, small);
      EXPECT_EQ(1, small_failed);
      EXPECT_EQ(0, photo);
      EXPECT_EQ(1, large_failed);
      EXPECT_EQ(3u, lines) << "one a picture";
      EXPECT_NE(std::string::npos, run.output.find("the folder of this program is unknown"));
    } else {
      EXPECT_EQ(1, small);
      EXPECT_EQ(1, photo) << "the decoder's own baseline bounds it as before";
      EXPECT_EQ(0, large_failed) << "refused by its bound: it would be again";
      EXPECT_EQ(1u, lines);
    }
    EXPECT_NE(0, access(ran.c_str(), F_OK)) << "the program of the working folder was run";
  }
}

// Run as a child by the next test: starts a slow picture on a thread and,
// once its decoder is busy, prints its pid and quits as the program does.
TEST(PictureReaderChild, DISABLED_QuitsInTheMiddleOfAPicture) {
  // Pictures of bytes, not files: no destructor runs at the exit to remove
  // them.
  const QByteArray small = Encoded(QImage(8, 8, QImage::Format_RGB32), "PNG");
  // An idle decoder of the other use, which the exit kills and reaps.
  ASSERT_FALSE(ReadBoundedPictureData(small, QStringLiteral("small"), QSize(), Qt::KeepAspectRatio,
                                      PictureUse::kIcon).isNull());
  const std::vector<pid_t> idle = ui_test::ChildPids();
  ASSERT_EQ(1u, idle.size());
  std::thread([] {
    ReadBoundedPictureData(SlowGif(), QStringLiteral("slow"), QSize(), Qt::KeepAspectRatio,
                           PictureUse::kPage);
  }).detach();
  const pid_t busy = BusyDecoder();
  printf("DECODERS %d %d\n", static_cast<int>(idle[0]), static_cast<int>(busy));
  fflush(stdout);
  exit(0);
}

// The program quitting while a picture is decoded neither waits for it
// nor leaves a decoder: the idle one is killed and reaped at the exit, the
// busy one reads the end of its socket and exits by itself.
TEST(PictureReaderTest, TheProgramQuittingInTheMiddleOfAPictureLeavesNoDecoder) {
  const ui_test::ScopedSubreaper subreaper;
  ASSERT_TRUE(subreaper.ok());
  const ui_test::ChildRun run = ui_test::RunDisabledTestInChild(
      "PictureReaderChild.DISABLED_QuitsInTheMiddleOfAPicture", {}, Within());
  ASSERT_TRUE(run.started) << run.failure;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
  int idle = 0, busy = 0;
  const size_t at = run.output.find("DECODERS ");
  ASSERT_NE(std::string::npos, at) << run.output;
  ASSERT_EQ(2, sscanf(run.output.c_str() + at, "DECODERS %d %d", &idle, &busy));
  EXPECT_TRUE(ui_test::IsGone(idle));
  int status = -1;
  EXPECT_EQ(-1, waitpid(idle, &status, WNOHANG)) << "reaped by the program";
  status = ui_test::WaitForEnd(busy, Within());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "it exited by itself, not killed at its time bound: status " << status;
}

// Run as a child by the next test: the program's picture loader reads a
// slow picture whose decoder is then stopped (it never answers, and its
// bounds are stretched far past the parent's wait), and the loader ends as
// it does when the program quits.
TEST(PictureReaderChild, DISABLED_EndsItsLoaderInTheMiddleOfAPicture) {
  SetPictureTimeBoundScaleForTesting(10000);
  PictureLoader* loader = PictureLoader::Instance();
  ASSERT_TRUE(loader);
  QObject context;
  bool received = false;
  loader->Load(&context, 0,
               PictureLoadRequest::OfBytes(SlowGif(), QStringLiteral("slow"), QSize(),
                                           Qt::KeepAspectRatio, PictureUse::kPage),
               [&](const PictureLoadResult&) { received = true; });
  const pid_t busy = BusyDecoder();
  ASSERT_GT(busy, 0);
  ASSERT_EQ(0, kill(busy, SIGSTOP));
  printf("BUSY %d\n", static_cast<int>(busy));
  fflush(stdout);
  delete loader;
  EXPECT_FALSE(received);
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
  printf("ENDED\n");
  fflush(stdout);
  // Pictures read again after it, and a loader made again (as with a new
  // application object) reads them.
  SetPictureTimeBoundScaleForTesting(1);
  const QByteArray small = Encoded(QImage(8, 8, QImage::Format_RGB32), "PNG");
  EXPECT_FALSE(ReadBoundedPictureData(small, QStringLiteral("small"), QSize(), Qt::KeepAspectRatio,
                                      PictureUse::kIcon)
                   .isNull());
  PictureLoader* again = PictureLoader::Instance();
  ASSERT_TRUE(again);
  QImage shown;
  again->Load(&context, 0,
              PictureLoadRequest::OfBytes(small, QStringLiteral("small"), QSize(),
                                          Qt::KeepAspectRatio, PictureUse::kIcon),
              [&](const PictureLoadResult& result) { shown = result.image; });
  EXPECT_TRUE(ui_test::WaitFor([&] { return !shown.isNull(); }));
  printf("READ AGAIN %d\n", shown.isNull() ? 0 : 1);
  fflush(stdout);
}

// The program quitting while its loader reads a picture whose decoder does
// not answer ends that read and its decoder at once, where the loader's
// end waited for the picture's bound (a page's 5 s of CPU, or 40 s of the
// wall clock for a starved decoder); pictures read after it as before.
TEST(PictureReaderTest, TheProgramsLoaderEndingInTheMiddleOfAPictureEndsItsDecoder) {
  const ui_test::ScopedSubreaper subreaper;
  ASSERT_TRUE(subreaper.ok());
  const ui_test::ChildRun run = ui_test::RunDisabledTestInChild(
      "PictureReaderChild.DISABLED_EndsItsLoaderInTheMiddleOfAPicture", {}, Within());
  ASSERT_TRUE(run.started) << run.failure;
  int busy = -1;
  const size_t at = run.output.find("BUSY ");
  ASSERT_NE(std::string::npos, at) << run.output;
  ASSERT_EQ(1, sscanf(run.output.c_str() + at, "BUSY %d", &busy));
  const bool ended = run.output.find("ENDED") != std::string::npos;
  if (!ui_test::IsGone(busy)) {
    // The child was killed waiting: its stopped decoder came to us.
    kill(busy, SIGKILL);
    ui_test::WaitForEnd(busy, Within());
  }
  ASSERT_TRUE(ended) << "the loader's end waited for its read";
  EXPECT_NE(std::string::npos, run.output.find("READ AGAIN 1")) << run.output;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
}

// What reading a picture in a child process came to.
struct ChildRead {
  bool finished = false;  // the child printed its line
  bool loaded = false;
  QSize size;
  // Of the child (the program), the growth of its resident peak (of its
  // heap's peak under a sanitizer) around the read.
  long program_grown_kib = -1;
  // Of the decoder, as the reader measured it.
  long decoder_resident_kib = -1;
  long decoder_data_kib = -1;
  long data_bound_kib = -1;
  long wall_ms = -1;
  // The size the decoder was asked for (none where it was refused before),
  // the CPU it spent and its bound.
  QSize asked;
  long cpu_ms = -1;
  long cpu_bound_ms = -1;
  std::string failure;
};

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

long KiB(int64_t bytes) {
  return bytes < 0 ? -1 : static_cast<long>(bytes / 1024);
}

// While it lives, this thread, and the decoders it starts (they inherit
// its cores), run on |cores| of the machine's beside eight busy threads a
// core: a loaded machine of the test's own, where a decoder has a ninth of
// a core or less.
class ScopedBusyCores final {
 public:
  explicit ScopedBusyCores(int cores) {
    if (cores <= 0)
      return;
    cpu_set_t mine;
    CPU_ZERO(&mine);
    EXPECT_EQ(0, sched_getaffinity(0, sizeof(mine), &mine));
    std::vector<int> usable;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &mine))
        usable.push_back(cpu);
    }
    // Children side by side take different cores.
    const size_t first = static_cast<size_t>(getpid()) % std::max<size_t>(1, usable.size());
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int i = 0; i < cores && i < static_cast<int>(usable.size()); ++i)
      CPU_SET(usable[(first + static_cast<size_t>(i)) % usable.size()], &chosen);
    EXPECT_EQ(0, sched_setaffinity(0, sizeof(chosen), &chosen));
    for (int i = 0; i < 8 * cores; ++i) {
      busy_.emplace_back([this] {
        while (!done_.load(std::memory_order_relaxed)) {
        }
      });
    }
  }
  ~ScopedBusyCores() {
    done_ = true;
    for (std::thread& thread : busy_)
      thread.join();
  }
  ScopedBusyCores(const ScopedBusyCores&) = delete;
  ScopedBusyCores& operator=(const ScopedBusyCores&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::vector<std::thread> busy_;
};

// Run as a child by ReadInChild: reads the pictures PICTURE_ROWS lists, a
// line each ("index file use width height mode time_scale"), one after the
// other, each for its use, box and mode with its time bound stretched as
// the line says, and prints what came of each: the growth
// of this process's resident peak around the read (of the heap's peak
// under a sanitizer), what its decoder took as the reader measured it, and
// how long the read held this thread. Large blocks are mapped and unmapped
// as they are freed, so one read's memory is not another's.
TEST(PictureReaderChild, DISABLED_ReadsPictures) {
  const char* rows = getenv("PICTURE_ROWS");
  ASSERT_TRUE(rows);
  FILE* list = fopen(rows, "re");
  ASSERT_TRUE(list);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  const char* busy_cores = getenv("PICTURE_BUSY_CORES");
  const ScopedBusyCores busy(busy_cores ? atoi(busy_cores) : 0);
  const bool hooked =
      HasHeapHooks() && __sanitizer_install_malloc_and_free_hooks(&NoteAllocation, &NoteFree);
  char path[4096];
  int index = 0, use = 0, width = 0, height = 0, mode = 0, time_scale = 1;
  while (fscanf(list, "%d %4095s %d %d %d %d %d", &index, path, &use, &width, &height, &mode,
                &time_scale) == 7) {
    SetPictureTimeBoundScaleForTesting(time_scale);
    malloc_trim(0);
    const int clear = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    const bool reset = clear >= 0 && write(clear, "5", 1) == 1;
    if (clear >= 0)
      close(clear);
    const long before = base::test::ResidentKiB(reset ? "VmRSS" : "VmHWM");
    const size_t heap_before = hooked ? __sanitizer_get_current_allocated_bytes() : 0;
    g_heap_peak.store(heap_before);
    const auto started = std::chrono::steady_clock::now();
    const QImage image = ReadBoundedPicture(QString::fromUtf8(path), QSize(width, height),
                                            static_cast<Qt::AspectRatioMode>(mode),
                                            static_cast<PictureUse>(use));
    const long wall_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count());
    long grown_kib = base::test::ResidentKiB("VmHWM") - before;
    if (hooked)
      grown_kib = static_cast<long>((g_heap_peak.load() - heap_before) / 1024);
    const PictureDecoderMeasure measure = LastPictureDecoderMeasure();
    printf("READ %d %d %d %d %ld %ld %ld %ld %ld %d %d %ld %ld\n", index, image.isNull() ? 0 : 1,
           image.width(), image.height(), grown_kib, KiB(measure.resident_peak_bytes),
           KiB(measure.data_peak_bytes), KiB(measure.data_bound_bytes), wall_ms,
           measure.asked_size.width(), measure.asked_size.height(),
           static_cast<long>(measure.cpu_ms), static_cast<long>(measure.cpu_bound_ms));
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
  int time_scale;
};

// Reads |rows| in child processes of this program, one after the other
// in one child; a child that ends in a row (a crash, a kill) has that row
// fail and the rest go on in another.
std::vector<ChildRead> ReadInChild(const std::vector<RowRead>& rows, const std::string& list,
                                   int busy_cores) {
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
                static_cast<int>(rows[i].mode), rows[i].time_scale);
      }
      fclose(file);
    }
    const ui_test::ChildRun run = ui_test::RunDisabledTestInChild(
        "PictureReaderChild.DISABLED_ReadsPictures",
        {"PICTURE_ROWS=" + list, "PICTURE_BUSY_CORES=" + std::to_string(busy_cores)}, Within());
    if (!run.started) {
      results[next].failure = run.failure;
      return results;
    }
    size_t read_to = next;
    for (size_t at = run.output.find("READ "); at != std::string::npos;
         at = run.output.find("READ ", at + 1)) {
      size_t index = 0;
      int loaded = 0, width = 0, height = 0, asked_width = 0, asked_height = 0;
      long grown = 0, resident = 0, data = 0, bound = 0, wall = 0, cpu = 0, cpu_bound = 0;
      if (sscanf(run.output.c_str() + at, "READ %zu %d %d %d %ld %ld %ld %ld %ld %d %d %ld %ld", &index,
                 &loaded, &width, &height, &grown, &resident, &data, &bound, &wall, &asked_width,
                 &asked_height, &cpu, &cpu_bound) != 13 ||
          index >= rows.size()) {
        continue;
      }
      ChildRead& result = results[index];
      result.finished = true;
      result.loaded = loaded == 1;
      result.size = QSize(width, height);
      result.program_grown_kib = grown;
      result.decoder_resident_kib = resident;
      result.decoder_data_kib = data;
      result.data_bound_kib = bound;
      result.wall_ms = wall;
      result.asked = QSize(asked_width, asked_height);
      result.cpu_ms = cpu;
      result.cpu_bound_ms = cpu_bound;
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

// What a row comes to: read, refused (here or by its decoder's bounds), or
// either, for a hostile picture whose decode ends near its time bound.
enum class Outcome { kRead, kRefused, kEither };

struct ReadCase {
  std::string name;
  std::function<QByteArray()> bytes;  // made when the row runs
  PictureUse use;
  Box box;
  Outcome outcome;
};

// What the program may grow by in a read beside the picture it keeps: the
// header's window, the reply's own, and the allocator's steps (a
// sanitizer's count in megabytes).
constexpr long kProgramNoiseKiB = kSanitized ? 4 * 1024 : 1024;
// What a decoder's resident peak may hold beside the data its limit
// bounds: the pages of code and stack a decode touches.
constexpr long kDecoderPagesKiB = 1024;

// How far a row that must read stretches its time bound: the decode of an
// ordinary picture takes up to half its use's bound here, and a loaded
// machine must not decide the row. Rows that may end at the bound keep it.
int TimeScaleFor(Outcome outcome) {
  return outcome == Outcome::kRead
             ? static_cast<int>(std::ceil(5 * base::test::TestTimeScale() /
                                          base::test::kBuildTimeScale))
             : 1;
}

// Reads each row for its use in a child, two children at a time, four rows
// a child: each row's outcome, the program's growth (the picture it keeps,
// no more: the file is never read here), the decoder's within its bound,
// and the time it held its caller within its use's time bound and a
// decoder's start (itself within that bound).
//
// With |busy_cores|, each child and its decoder run on that many cores
// beside eight busy threads a core, with the uses' own time bounds.
void RunInChildren(const std::vector<ReadCase>& cases, int busy_cores = 0) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string folder = dir.GetPath().value();
  std::vector<ChildRead> reads(cases.size());
  constexpr size_t kRowsAChild = 4;
  std::atomic<size_t> next_group{0};
  auto work = [&] {
    for (size_t first; (first = kRowsAChild * next_group++) < cases.size();) {
      const size_t end = std::min(cases.size(), first + kRowsAChild);
      std::vector<RowRead> rows;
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
              << c.name << ": " << file.errorString().toStdString();
        }
        previous = bytes;
        rows.push_back({files.back(), c.use, c.box.size, c.box.mode,
                        busy_cores > 0 ? 1 : TimeScaleFor(c.outcome)});
      }
      previous = QByteArray();
      const std::vector<ChildRead> got =
          ReadInChild(rows, folder + "/rows" + std::to_string(first), busy_cores);
      std::copy(got.begin(), got.end(), reads.begin() + static_cast<long>(first));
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
    printf("[ row ] %-92s %-8s %6ld ms, CPU %6ld of %6ld ms; program grew %6ld KiB; decoder peak "
           "%7ld KiB, data %7ld KiB of %7ld\n",
           c.name.c_str(), read.loaded ? "read," : "refused,", read.wall_ms, read.cpu_ms,
           read.cpu_bound_ms, read.program_grown_kib, read.decoder_resident_kib,
           read.decoder_data_kib, read.data_bound_kib);
    EXPECT_TRUE(read.finished) << read.failure;
    if (!read.finished)
      continue;
    if (c.outcome != Outcome::kEither) {
      EXPECT_EQ(c.outcome == Outcome::kRead, read.loaded);
    }
    // The program holds the picture it asked for at most, also where the
    // read ends at its bound with the reply half received.
    const QSize held = read.loaded ? read.size : read.asked;
    const long picture_kib = static_cast<long>(
        static_cast<qint64>(std::max(0, held.width())) * std::max(0, held.height()) * 8 / 1024);
    EXPECT_LE(read.program_grown_kib, picture_kib + kProgramNoiseKiB);
    EXPECT_LE(read.decoder_data_kib, read.data_bound_kib);
    if (!kSanitized) {
      EXPECT_LE(read.decoder_resident_kib, read.data_bound_kib + kDecoderPagesKiB);
    }
    // Its decoder's own CPU is what the bound counts (looked at every
    // 10 ms); the wall clock only ends one stopped or starved.
    EXPECT_LE(read.cpu_ms, read.cpu_bound_ms + 100);
    if (read.loaded) {
      EXPECT_LE(static_cast<qint64>(read.size.width()) * read.size.height(),
                BoundsFor(c.use).max_pixels);
    }
  }
}

// |make|, made at its first call only, for rows that read one picture
// (the rows' workers may ask for it at once).
std::function<QByteArray()> Once(std::function<QByteArray()> make) {
  struct Made {
    std::once_flag once;
    QByteArray bytes;
  };
  auto made = std::make_shared<Made>();
  return [made, make = std::move(make)] {
    std::call_once(made->once, [&] { made->bytes = make(); });
    return made->bytes;
  };
}

// Pictures whose decoding costs what no model of the decoders foresaw,
// each bounded in the program, in its decoder's memory and in time; and
// the ordinary photo such a model refused reads.
TEST(PictureReaderBoundTest, PicturesNoReckoningCouldBoundAreBounded) {
  const QByteArray keyword("Comment\0\0", 9);
  RunInChildren({
      {"a PNG of 60 zTXt chunks of 7.9 KB each inflating past libpng's limit (474 KB), as an avatar",
       [] { return PngWith(BlackPng(64, 64), ZtxtChunksPastLibpngsLimit(60)); }, PictureUse::kIcon,
       kAvatarBox, Outcome::kEither},
      {"the same with 1000 chunks (7.9 MB), as an avatar",
       [] { return PngWith(BlackPng(64, 64), ZtxtChunksPastLibpngsLimit(1000)); }, PictureUse::kIcon,
       kAvatarBox, Outcome::kEither},
      {"the same with 2200 chunks (17 MB), as an avatar",
       [] { return PngWith(BlackPng(64, 64), ZtxtChunksPastLibpngsLimit(2200)); }, PictureUse::kIcon,
       kAvatarBox, Outcome::kEither},
      {"an ICO of 256 entries naming one 130 KB PNG of such chunks, each one byte longer, as an avatar",
       [] {
         return IcoNamingOnePng256Times(PngWith(BlackPng(16, 16), ZtxtChunksPastLibpngsLimit(16)), true);
       },
       PictureUse::kIcon, kAvatarBox, Outcome::kEither},
      {"a BMP of 8192 x 8192, 32 bits with an alpha mask (V5), as a page at its own size",
       Once([] { return BmpWithAlphaMask(8192, 8192); }), PictureUse::kPage, kOwnSize, Outcome::kRead},
      {"a BMP of 8192 x 8192, 32 bits with an alpha mask (V5), as a page at the screen's size",
       Once([] { return BmpWithAlphaMask(8192, 8192); }), PictureUse::kPage, kPageBox, Outcome::kEither},
      {"a PNG of 56000 x 1000 RGB, as the share manager reads a page (60480 x 1080, any aspect)",
       [] { return BlackPng(56000, 1000, 8, 2); }, PictureUse::kPage,
       {QSize(60480, 1080), Qt::IgnoreAspectRatio}, Outcome::kEither},
      {"an arithmetic-coded JPEG of 4096 x 4096 (50 MB), as a page at the screen's size",
       [] { return ArithmeticJpeg(4096, 4096); }, PictureUse::kPage, kPageBox, Outcome::kEither},
      {"a JPEG of 8000 x 6000 (4:4:4) of 28 dense refinement scans, as a page at its own size",
       [] { return DenseRefinedJpeg(8000, 6000, 28); }, PictureUse::kPage, kOwnSize, Outcome::kEither},
      {"a PNG of 4000 x 3000, 8-bit grey with transparency, as an avatar",
       [] { return PngWith(BlackPng(4000, 3000, 8, 0), Chunk("tRNS", QByteArray(2, '\0'))); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
  });
}

// The slowest ordinary pictures, each read on a loaded machine (its
// reader and decoder on one core beside eight busy threads: several times
// their idle time in all) with its use's own bound: the bound is the
// decoder's CPU, which the load does not spend. Each row prints the CPU it
// took against its bound.
TEST(PictureReaderBoundTest, SlowOrdinaryPicturesReadOnALoadedMachine) {
  const auto photo_png = Once([] { return NoisyPng(9248, 6936, 1640); });   // 45.6 MB
  const auto large_png = Once([] { return NoisyPng(9248, 6936, 4150); });   // 115 MB
  const Box document_thumbnail = {QSize(240, 16777215), Qt::KeepAspectRatio};
  RunInChildren(
      {
          {"a photo-like PNG of 9248 x 6936 (45.6 MB), as an avatar", photo_png, PictureUse::kIcon,
           kAvatarBox, Outcome::kRead},
          {"a progressive JPEG photo of 6000 x 4000, as an avatar",
           [] { return Photo(6000, 4000, "JPEG", true); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
          {"a progressive CMYK JPEG of an A4 page at 300 dpi (2480 x 3508), as an avatar",
           [] { return JpegHeaders(2480, 3508, 4, 1); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
          {"an arithmetic-coded JPEG of 1400 x 1000, as an avatar",
           [] { return ArithmeticJpeg(1400, 1000); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
          {"a BMP of 4000 x 3000 (8 bits), as an avatar", [] { return Bmp(4000, 3000, 8); },
           PictureUse::kIcon, kAvatarBox, Outcome::kRead},
          {"a PNG of 9248 x 6936 (115 MB), as a page at its own size", large_png, PictureUse::kPage,
           kOwnSize, Outcome::kRead},
          {"a PNG of 9248 x 6936 (115 MB), as a document's thumbnail 240 wide", large_png,
           PictureUse::kPage, document_thumbnail, Outcome::kRead},
      },
      1);
}

// Pictures whose decoding costs far more than their size says, or their
// file: each is refused for every use, here or by its decoder's bounds,
// and its read stays within them.
TEST(PictureReaderBoundTest, PicturesThatCostMoreThanTheyDeclareAreRefused) {
  const QByteArray png_signature("\x89PNG\r\n\x1a\n", 8);
  RunInChildren({
      {"an ICO whose 1 x 1 entry holds a 16000 x 16000 PNG, as an avatar",
       [] { return IcoHolding(BlackPng(16000, 16000)); }, PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"an ICO whose 1 x 1 entry holds a 16000 x 16000 PNG, as a page",
       [] { return IcoHolding(BlackPng(16000, 16000)); }, PictureUse::kPage, kOwnSize, Outcome::kRefused},
      {"an ICO whose entry names a PNG of 0x7fffffff bytes",
       [png_signature] { return IcoHolding(png_signature, 0x7fffffff); }, PictureUse::kIcon,
       kAvatarBox, Outcome::kRefused},
      {"an ICO whose entry names a PNG of 0x7fffffff bytes, as a page",
       [png_signature] { return IcoHolding(png_signature, 0x7fffffff); }, PictureUse::kPage,
       kOwnSize, Outcome::kRefused},
      {"an SVGZ of 10 x 10 followed by 128 MB of spaces",
       [] {
         return SvgzOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">", ' ',
                       128 << 20, "</svg>");
       },
       PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"an SVGZ of 10 x 10 holding one 256 MB comment",
       [] {
         return SvgzOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><!--",
                       'a', 256 << 20, "--></svg>");
       },
       PictureUse::kPage, kPageBox, Outcome::kRefused},
      {"a PNG of 8192 x 8192 with 16-bit channels, as an avatar",
       [] { return BlackPng(8192, 8192, 16, 6); }, PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"a PNG of 8192 x 8192 with 16-bit channels, as a page at the screen's size",
       [] { return BlackPng(8192, 8192, 16, 6); }, PictureUse::kPage, kPageBox, Outcome::kRefused},
      {"a progressive CMYK JPEG of 8192 x 8192, as an avatar",
       [] { return JpegHeaders(8192, 8192, 4, 1); }, PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"a progressive CMYK JPEG of 8192 x 8192, as a page at its own size",
       [] { return JpegHeaders(8192, 8192, 4, 1); }, PictureUse::kPage, kOwnSize, Outcome::kRefused},
      {"a progressive JPEG of 8192 x 8192, as an avatar",
       [] { return JpegHeaders(8192, 8192, 3, 1); }, PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"a progressive JPEG of 8192 x 8192, as a page at its own size",
       [] { return JpegHeaders(8192, 8192, 3, 1); }, PictureUse::kPage, kOwnSize, Outcome::kRefused},
      // Refused at its time bound, which a sanitizer's build stretches
      // past what these take.
      {"a progressive JPEG of 3000 scans over 4096 x 4096, as an avatar",
       [] { return JpegHeaders(4096, 4096, 1, 3000); }, PictureUse::kIcon, kAvatarBox, Outcome::kEither},
      {"a progressive JPEG of 3000 scans over 4096 x 4096, as a thumbnail",
       [] { return JpegHeaders(4096, 4096, 1, 3000); }, PictureUse::kPage, kThumbnailBox, Outcome::kEither},
      // Each scan passes over the whole picture again: minutes of CPU in
      // a few hundred KB.
      {"a progressive JPEG of 20000 scans over 4096 x 4096, as a thumbnail",
       [] { return JpegHeaders(4096, 4096, 3, 20000); }, PictureUse::kPage, kThumbnailBox, Outcome::kRefused},
      {"a GIF with an 8192 x 8192 screen, as an avatar", [] { return GifOf(8192, 8192); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
  });
}

// Each format near its use's bound: what its header declares past the
// use's pixels is refused here, what takes more than the use's memory is
// refused by its decoder's, and what fits reads (several that a model of
// the decoders' costs once refused).
TEST(PictureReaderBoundTest, EachFormatIsReadUpToItsUsesBound) {
  RunInChildren({
      {"a PNG of 4096 x 4096, as an avatar", [] { return BlackPng(4096, 4096); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      // Scaled as it is read, of any size a page may have.
      {"a PNG of 4097 x 4096, as an avatar", [] { return BlackPng(4097, 4096); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"an interlaced grey PNG of 3800 x 3800, as an avatar",
       [] { return BlackPng(3800, 3800, 8, 0, true); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"an interlaced palette PNG of 4096 x 4096, as an avatar",
       [] { return BlackPng(4096, 4096, 8, 3, true); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"an interlaced palette PNG of 4097 x 4096, as an avatar",
       [] { return BlackPng(4097, 4096, 8, 3, true); }, PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"a PNG of 2048 x 2048 with 16-bit channels, as an avatar",
       [] { return BlackPng(2048, 2048, 16, 6); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a PNG of 2600 x 2600 with 16-bit channels, as an avatar",
       [] { return BlackPng(2600, 2600, 16, 6); }, PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"a PNG of 8192 x 8192, as a page at its own size", [] { return BlackPng(8192, 8192); },
       PictureUse::kPage, kOwnSize, Outcome::kRead},
      {"a PNG of 8192 x 8193, as a page at its own size", [] { return BlackPng(8192, 8193); },
       PictureUse::kPage, kOwnSize, Outcome::kRefused},
      {"a PNG of 5000 x 5000 with 16-bit channels, as a page at the screen's size",
       [] { return BlackPng(5000, 5000, 16, 2); }, PictureUse::kPage, kPageBox, Outcome::kRead},
      {"a PNG of 8192 x 8192 with 16-bit channels, as a page at the screen's size",
       [] { return BlackPng(8192, 8192, 16, 2); }, PictureUse::kPage, kPageBox, Outcome::kRead},
      {"a PNG of 6800 x 6800 with 16-bit channels and alpha, as a page at the screen's size",
       [] { return BlackPng(6800, 6800, 16, 6); }, PictureUse::kPage, kPageBox, Outcome::kRefused},
      {"a progressive CMYK JPEG of 8192 x 8192, as a page at the screen's size",
       [] { return JpegHeaders(8192, 8192, 4, 1); }, PictureUse::kPage, kPageBox, Outcome::kRead},
      {"a progressive JPEG of 3000 x 3000 without subsampling, as an avatar",
       [] { return JpegHeaders(3000, 3000, 3, 1); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      // About 97 MiB: within the bound and what the decoder keeps between
      // pictures (6 MiB), which its limit holds too.
      {"a progressive JPEG of 4096 x 4096 without subsampling, as an avatar",
       [] { return JpegHeaders(4096, 4096, 3, 1); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a progressive CMYK JPEG of 4096 x 4096, as an avatar",
       [] { return JpegHeaders(4096, 4096, 4, 1); }, PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"a progressive JPEG of 8000 x 6000 without subsampling, as a page at its own size",
       [] { return JpegHeaders(8000, 6000, 3, 1); }, PictureUse::kPage, kOwnSize, Outcome::kRead},
      {"a progressive JPEG of 8192 x 8192, as a page at the screen's size",
       [] { return JpegHeaders(8192, 8192, 3, 1); }, PictureUse::kPage, kPageBox, Outcome::kRead},
      {"a JPEG of 200 scans over 1024 x 1024, as an avatar",
       [] { return JpegHeaders(1024, 1024, 3, 200); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a JPEG of 257 scans over 64 x 64, as an avatar", [] { return JpegHeaders(64, 64, 3, 257); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a JPEG of 60 scans over 4096 x 4096, as an avatar",
       [] { return JpegHeaders(4096, 4096, 1, 60); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a JPEG of 70 scans over 4096 x 4096, as an avatar",
       [] { return JpegHeaders(4096, 4096, 1, 70); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a baseline JPEG photo of 4096 x 4096, as an avatar",
       [] { return Photo(4096, 4096, "JPEG"); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      // Decoded at an eighth of its size.
      {"a baseline JPEG photo of 4097 x 4096, as an avatar",
       [] { return Photo(4097, 4096, "JPEG"); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a GIF with a 2896 x 2896 screen, as an avatar", [] { return GifOf(2896, 2896); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a GIF with a 4096 x 4096 screen, as an avatar", [] { return GifOf(4096, 4096); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a GIF with a 4097 x 4096 screen, as an avatar", [] { return GifOf(4097, 4096); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"a GIF with an 8192 x 8192 screen, as a page at its own size",
       [] { return GifOf(8192, 8192); }, PictureUse::kPage, kOwnSize, Outcome::kRead},
      {"a GIF with an 8193 x 8192 screen, as a page at its own size",
       [] { return GifOf(8193, 8192); }, PictureUse::kPage, kOwnSize, Outcome::kRefused},
      {"an ICO holding a 2048 x 2048 PNG, as an avatar",
       [] { return IcoHolding(BlackPng(2048, 2048)); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"an ICO holding a 256 x 256 bitmap, as an avatar", [] { return IcoHoldingBitmap(256); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"an ICO holding a 3000 x 3000 bitmap, as an avatar",
       [] { return IcoHoldingBitmap(3000); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"an ICO holding a 4097 x 4096 PNG, as an avatar",
       [] { return IcoHolding(BlackPng(4097, 4096)); }, PictureUse::kIcon, kAvatarBox, Outcome::kRefused},
      {"a BMP of 2048 x 2048, as an avatar", [] { return Photo(2048, 2048, "BMP"); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a BMP of 3600 x 3600, as an avatar", [] { return Bmp(3600, 3600, 24); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a BMP of 3800 x 3800, as an avatar", [] { return Bmp(3800, 3800, 24); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
  });
}


// Pictures as they come: photos, screenshots and icons of every size a
// user has load for each use they come in.
TEST(PictureReaderBoundTest, NormalPicturesStillLoad) {
  RunInChildren({
      {"a PNG of 64 x 64, as an avatar", [] { return Photo(64, 64, "PNG"); }, PictureUse::kIcon,
       kAvatarBox, Outcome::kRead},
      {"a PNG of 4000 x 3000, as an avatar", [] { return BlackPng(4000, 3000, 8, 2); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a PNG photo of 4000 x 3000, as an avatar", [] { return Photo(4000, 3000, "PNG"); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a PNG of 4000 x 3000, as a page at its own size", [] { return BlackPng(4000, 3000, 8, 2); },
       PictureUse::kPage, kOwnSize, Outcome::kRead},
      {"a baseline JPEG photo of 4000 x 3000, as an avatar",
       [] { return Photo(4000, 3000, "JPEG"); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"a baseline JPEG photo of 8000 x 6000, as a page at its own size",
       [] { return Photo(8000, 6000, "JPEG"); }, PictureUse::kPage, kOwnSize, Outcome::kRead},
      {"a progressive JPEG photo of 8000 x 6000, as a page at its own size",
       [] { return Photo(8000, 6000, "JPEG", true); }, PictureUse::kPage, kOwnSize, Outcome::kRead},
      {"a progressive JPEG photo of 8000 x 6000, as a thumbnail",
       [] { return Photo(8000, 6000, "JPEG", true); }, PictureUse::kPage, kThumbnailBox, Outcome::kRead},
      {"a progressive JPEG photo of 3000 x 2000, as an avatar",
       [] { return Photo(3000, 2000, "JPEG", true); }, PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"an animated GIF, as an avatar", [] { return AnimatedGif(); }, PictureUse::kIcon,
       kAvatarBox, Outcome::kRead},
      {"a BMP of 640 x 480, as an avatar", [] { return Photo(640, 480, "BMP"); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
      {"an ICO of 48 x 48 as Qt writes it, as an avatar", [] { return Photo(48, 48, "ICO"); },
       PictureUse::kIcon, kAvatarBox, Outcome::kRead},
  });
}


// The pictures that found their way past a model of the decoders' costs:
// a chunk declaring gigabytes it does not hold, text no decoder
// compresses, codes that expand without end, one picture named by every
// entry of an ICO. Each is refused or read within its use's bounds on
// memory and time.
TEST(PictureReaderBoundTest, PicturesThatFoundGapsAreBounded) {
  std::vector<ReadCase> rows;
  auto row = [&](const std::string& name, std::function<QByteArray()> bytes, PictureUse use,
                 Box box, Outcome outcome) {
    rows.push_back({name, std::move(bytes), use, box, outcome});
  };
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf"}) {
    const std::string kind(type);
    row("a PNG whose " + kind + " declares 0x7fffffff bytes it does not hold, as an avatar",
        [type] { return PngDeclaringAHugeChunk(type); }, PictureUse::kIcon, kAvatarBox, Outcome::kRefused);
    row("a PNG whose " + kind + " declares 0x7fffffff bytes it does not hold, as a page",
        [type] { return PngDeclaringAHugeChunk(type); }, PictureUse::kPage, kOwnSize, Outcome::kRefused);
    row("an ICO holding a PNG whose " + kind + " declares 0x7fffffff bytes, as an avatar",
        [type] { return IcoHolding(PngDeclaringAHugeChunk(type)); }, PictureUse::kIcon,
        kAvatarBox, Outcome::kRefused);
    // After the pixels: libpng would refuse the chunk and Qt then keep
    // none of the picture, so the decoder reads the file cut before it.
    row("a PNG of 64 x 64 whose last " + kind + " declares 0x7fffffff bytes, as an avatar",
        [type] {
          QByteArray png = BlackPng(64, 64);
          png.chop(12);  // its end
          return png + QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(type, 4);
        },
        PictureUse::kIcon, kAvatarBox, Outcome::kRead);
  }
  row("a PNG of 64 x 64 with 31 MiB of text in tEXt, as an avatar",
      [] { return PngWith(BlackPng(64, 64), TextChunks(31 << 20)); }, PictureUse::kIcon, kAvatarBox, Outcome::kRefused);
  row("a PNG of 64 x 64 with 127 MiB of text in tEXt, as a page at its own size",
      [] { return PngWith(BlackPng(64, 64), TextChunks(127 << 20)); }, PictureUse::kPage, kOwnSize, Outcome::kRefused);
  row("a JPEG of 640 x 480 with 31 MiB of comments, as an avatar",
      [] { return CameraJpeg(640, 480, true, false, false, Comments(31 << 20)); },
      PictureUse::kIcon, kAvatarBox, Outcome::kRefused);
  row("a JPEG of 640 x 480 with 127 MiB of comments, as a page at its own size",
      [] { return CameraJpeg(640, 480, true, false, false, Comments(127 << 20)); },
      PictureUse::kPage, kOwnSize, Outcome::kRefused);
  // Qt's decoder takes 0.5 to 1.3 s for 64 KiB of such codes and 8 to 21 s
  // for 1 MiB, as machines go: the 1 MiB one may fit a page's bound, which
  // a sanitizer's build stretches while Qt's own code runs at its usual
  // pace. 8 MiB passes every bound by several times.
  for (qint64 size : {qint64{64} << 10, qint64{1} << 20, qint64{8} << 20}) {
    const std::string bytes = std::to_string(size >> 10) + " KiB";
    const Outcome outcome = size <= (1 << 20) ? Outcome::kEither : Outcome::kRefused;
    row("a 1 x 1 GIF whose codes expand without end, " + bytes + ", as an avatar",
        [size] { return GifExpandingWithoutEnd(size); }, PictureUse::kIcon, kAvatarBox, outcome);
    row("a 1 x 1 GIF whose codes expand without end, " + bytes + ", as a page",
        [size] { return GifExpandingWithoutEnd(size); }, PictureUse::kPage, kOwnSize, outcome);
  }
  // Qt reads the first entry only.
  row("an ICO whose 256 entries name one PNG with a zTXt of 4 MiB, as an avatar",
      [] {
        RepeatingDeflater text;
        text.AddFill('a', (4 << 20) - 4096);
        return IcoNamingOnePng256Times(
            PngWith(BlackPng(16, 16), Chunk("zTXt", QByteArray("Comment\0\0", 9) + text.Zlib())));
      },
      PictureUse::kIcon, kAvatarBox, Outcome::kRead);
  const auto empty_chunks = Once([] { return IcoNamingOnePng256Times(PngOfEmptyChunks(2700000)); });
  row("an ICO whose 256 entries name one PNG of 2.7 million empty chunks, as an avatar",
      empty_chunks, PictureUse::kIcon, kAvatarBox, Outcome::kRead);
  row("an ICO whose 256 entries name one PNG of 2.7 million empty chunks, as a page",
      empty_chunks, PictureUse::kPage, kOwnSize, Outcome::kRead);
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

// An ordinary picture, and the uses it is refused for: its header declares
// more than the use's pixels, or its decoder takes more than the use's
// memory (each was read for every use before the reader was bounded).
struct OrdinaryPicture {
  std::string name;
  std::function<QByteArray()> bytes;
  std::vector<int> beyond;  // indices into kEveryUse
};

// Each picture made once and read for every use.
void ReadForEveryUse(const std::vector<OrdinaryPicture>& pictures) {
  std::vector<ReadCase> rows;
  for (const OrdinaryPicture& picture : pictures) {
    const std::function<QByteArray()> bytes = Once(picture.bytes);
    for (int use = 0; use < 4; ++use) {
      const bool beyond =
          std::find(picture.beyond.begin(), picture.beyond.end(), use) != picture.beyond.end();
      rows.push_back({picture.name + ", " + kEveryUse[use].name, bytes, kEveryUse[use].use,
                      kEveryUse[use].box, beyond ? Outcome::kRefused : Outcome::kRead});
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
      {"a BMP of 4608 x 3456 (24 bits)", [] { return Bmp(4608, 3456, 24); }, {}},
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


// A PNG's compressed text and colour profile, inflated by libpng as far as
// it keeps them (8,000,000 bytes a chunk): read within the use's bound or
// refused by it.
TEST(PictureReaderBoundTest, APngsCompressedChunksAreBoundedByItsDecoder) {
  const auto with_chunks = [](const QByteArray& chunks) {
    return PngWith(Encoded(QImage(4, 4, QImage::Format_RGB32), "PNG"), chunks);
  };
  const auto inflating_to = [](qint64 bytes) {
    RepeatingDeflater text;
    text.AddFill('a', bytes);
    return text.Zlib();
  };
  const QByteArray keyword("Comment\0\0", 9);  // keyword, its end, deflate
  const QByteArray itxt_head("Comment\0\1\0\0\0", 12);  // compressed, no language
  struct Picture {
    std::string name;
    std::function<QByteArray()> bytes;
    Outcome avatar;
    Outcome page;
  };
  const Picture pictures[] = {
      {"a zTXt of 64 MiB", [=] { return with_chunks(Chunk("zTXt", keyword + inflating_to(64 << 20))); },
       Outcome::kRead, Outcome::kRead},
      {"an iTXt of 64 MiB", [=] { return with_chunks(Chunk("iTXt", itxt_head + inflating_to(64 << 20))); },
       Outcome::kRead, Outcome::kRead},
      {"a colour profile of 64 MiB",
       [=] { return with_chunks(Chunk("iCCP", QByteArray("icc\0\0", 5) + inflating_to(64 << 20))); },
       Outcome::kRead, Outcome::kRead},
      // Kept whole: more than an avatar's bound, within a page's.
      {"three zTXt of 7 MiB",
       [=] { return with_chunks(Chunk("zTXt", keyword + inflating_to(7 << 20)).repeated(3)); },
       Outcome::kRefused, Outcome::kRead},
      {"three iTXt of 7 MiB",
       [=] { return with_chunks(Chunk("iTXt", itxt_head + inflating_to(7 << 20)).repeated(3)); },
       Outcome::kRefused, Outcome::kRead},
      {"a zTXt of 1 MiB", [=] { return with_chunks(Chunk("zTXt", keyword + inflating_to(1 << 20))); },
       Outcome::kRead, Outcome::kRead},
      {"an iTXt of 1 MiB", [=] { return with_chunks(Chunk("iTXt", itxt_head + inflating_to(1 << 20))); },
       Outcome::kRead, Outcome::kRead},
  };
  std::vector<ReadCase> rows;
  for (const Picture& picture : pictures) {
    const std::function<QByteArray()> bytes = Once(picture.bytes);
    rows.push_back({"a PNG with " + picture.name + ", as an avatar", bytes, PictureUse::kIcon,
                    kOwnSize, picture.avatar});
    rows.push_back({"a PNG with " + picture.name + ", as a page", bytes, PictureUse::kPage, kOwnSize,
                    picture.page});
  }
  RunInChildren(rows);
}

}  // namespace
}  // namespace ui
