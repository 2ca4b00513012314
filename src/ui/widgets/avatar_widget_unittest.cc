#include "ui/widgets/avatar_widget.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <chrono>
#include <string>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/test/resident_memory.h"
#include "base/test/test_timeouts.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/picture_decoder/test/picture_fixtures.h"
#include "ui/test/child_run_test_util.h"
#include "ui/test/ui_test_util.h"

namespace {

void AppendChunk(std::string* png, const char* type, const std::string& data) {
  const quint32 length = qToBigEndian(static_cast<quint32>(data.size()));
  png->append(reinterpret_cast<const char*>(&length), 4);
  const std::string body = std::string(type, 4) + data;
  png->append(body);
  const quint32 crc = qToBigEndian(static_cast<quint32>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  png->append(reinterpret_cast<const char*>(&crc), 4);
}

// A whole, valid grey PNG of |side| x |side| black pixels: a few hundred
// KB for 16000 x 16000, compressed row by row.
bool WriteSquarePng(const std::string& path, quint32 side) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header(13, '\0');
  const quint32 big = qToBigEndian(side);
  memcpy(&header[0], &big, 4);
  memcpy(&header[4], &big, 4);
  header[8] = 8;  // bits, grey, deflate, no filter, not interlaced
  AppendChunk(&png, "IHDR", header);
  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  if (deflateInit(&stream, 9) != Z_OK)
    return false;
  const std::string row(side + 1, '\0');  // filter byte 0, then the pixels
  std::string compressed;
  std::vector<char> out(1 << 16);
  for (quint32 y = 0; y <= side; ++y) {
    const bool last = y == side;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(out.data(), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  AppendChunk(&png, "IDAT", compressed);
  AppendChunk(&png, "IEND", "");
  FILE* file = fopen(path.c_str(), "we");
  if (!file)
    return false;
  const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
  return fclose(file) == 0 && written;
}

class AvatarPictureTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  std::string Path(const char* name) const { return dir_.GetPath().Append(name).value(); }

  base::ScopedTempDir dir_;
};

// An avatar is shown at the widget's pixels whatever the file holds, and
// read again, larger, when the widget grows.
TEST_F(AvatarPictureTest, APictureIsKeptAtTheWidgetsSizeAndShown) {
  QImage picture(2000, 1000, QImage::Format_RGB32);
  picture.fill(QColor(Qt::red));
  const QString path = QString::fromStdString(Path("avatar.png"));
  ASSERT_TRUE(picture.save(path, "PNG"));
  AvatarWidget widget;
  widget.resize(80, 80);
  widget.setAvatarIconPath(path);
  const qreal ratio = widget.devicePixelRatioF();
  ASSERT_FALSE(widget.avatarPixmap().isNull());
  EXPECT_EQ(QSize(160, 80) * ratio, widget.avatarPixmap().size())
      << "enough to fill the widget each way, no more";
  const QImage shown = widget.grab().toImage();
  EXPECT_EQ(QColor(Qt::red), shown.pixelColor(shown.width() / 2, shown.height() / 2));

  widget.resize(300, 300);
  widget.grab();
  EXPECT_EQ(QSize(600, 300) * ratio, widget.avatarPixmap().size());
  widget.resize(40, 40);
  widget.grab();
  EXPECT_EQ(QSize(600, 300) * ratio, widget.avatarPixmap().size()) << "shrinking reads nothing";

  // A small picture stays as it is; a missing one leaves none.
  QImage small(20, 20, QImage::Format_RGB32);
  small.fill(QColor(Qt::blue));
  const QString small_path = QString::fromStdString(Path("small.png"));
  ASSERT_TRUE(small.save(small_path, "PNG"));
  widget.setAvatarIconPath(small_path);
  EXPECT_EQ(QSize(20, 20), widget.avatarPixmap().size());
  widget.setAvatarIconPath(QString::fromStdString(Path("absent.png")));
  EXPECT_TRUE(widget.avatarPixmap().isNull());
}

// A read again that fails (the file removed, or half rewritten) keeps the
// picture the avatar has; once the file is back, the avatar reads it again
// at its next paint. A new path that does not load still shows none.
TEST_F(AvatarPictureTest, APictureIsKeptWhenItsFileGoesAndReadAgainWhenItComesBack) {
  QImage red(2000, 1000, QImage::Format_RGB32);
  red.fill(QColor(Qt::red));
  const QString path = QString::fromStdString(Path("avatar.png"));
  ASSERT_TRUE(red.save(path, "PNG"));
  AvatarWidget widget;
  widget.resize(80, 80);
  widget.setAvatarIconPath(path);
  const qreal ratio = widget.devicePixelRatioF();
  ASSERT_EQ(QSize(160, 80) * ratio, widget.avatarPixmap().size());

  // The tile grows while the file is gone: what it had stays, stretched.
  ASSERT_TRUE(QFile::remove(path));
  widget.resize(200, 200);
  QImage shown = ui_test::SaveGrab(&widget, QStringLiteral("avatar_kept_while_its_file_is_gone"));
  ASSERT_FALSE(widget.avatarPixmap().isNull());
  EXPECT_EQ(QSize(160, 80) * ratio, widget.avatarPixmap().size());
  EXPECT_EQ(QColor(Qt::red), shown.pixelColor(shown.width() / 2, shown.height() / 2));

  // Half written: still the picture it had.
  QImage blue(2000, 1000, QImage::Format_RGB32);
  blue.fill(QColor(Qt::blue));
  QByteArray encoded;
  {
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(blue.save(&buffer, "PNG"));
  }
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(40, file.write(encoded.left(40)));
  }
  widget.grab();
  EXPECT_EQ(QSize(160, 80) * ratio, widget.avatarPixmap().size());

  // Whole again: read at the tile's size now.
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(encoded.size(), file.write(encoded));
  }
  shown = widget.grab().toImage();
  EXPECT_EQ(QSize(400, 200) * ratio, widget.avatarPixmap().size());
  EXPECT_EQ(QColor(Qt::blue), shown.pixelColor(shown.width() / 2, shown.height() / 2));

  // Unchanged, a failed file is not read again at each paint.
  ASSERT_TRUE(QFile::remove(path));
  widget.resize(300, 300);
  widget.grab();
  {
    ScopedLogCapture log;
    widget.grab();
    widget.grab();
    EXPECT_FALSE(log.Contains(logging::LOG_ERROR, "picture unreadable"));
  }
  EXPECT_EQ(QSize(400, 200) * ratio, widget.avatarPixmap().size());

  // Another member's path that does not load leaves none.
  widget.setAvatarIconPath(QString::fromStdString(Path("absent.png")));
  EXPECT_TRUE(widget.avatarPixmap().isNull());
}

// An avatar whose decoder refuses its picture (it would take more than an
// avatar's memory) shows only the widget's background, as one that does
// not load; the next picture shows.
TEST_F(AvatarPictureTest, APictureItsDecoderRefusesShowsOnlyTheBackground) {
  const QString hostile = QString::fromStdString(Path("hostile.png"));
  {
    QFile file(hostile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ui_test::BlackPng(4000, 3000, 16, 6));
  }
  QImage red(64, 64, QImage::Format_RGB32);
  red.fill(QColor(Qt::red));
  const QString good = QString::fromStdString(Path("good.png"));
  ASSERT_TRUE(red.save(good, "PNG"));
  AvatarWidget widget;
  widget.setStyleSheet("AvatarWidget { background: rgb(0, 0, 255); }");
  widget.resize(64, 64);
  ScopedLogCapture log;
  widget.setAvatarIconPath(hostile);
  EXPECT_TRUE(widget.avatarPixmap().isNull());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, hostile.toStdString()));
  QImage shown = ui_test::SaveGrab(&widget, QStringLiteral("avatar_refused_by_its_decoder"));
  EXPECT_EQ(QColor(0, 0, 255), shown.pixelColor(32, 32));
  widget.setAvatarIconPath(good);
  shown = ui_test::SaveGrab(&widget, QStringLiteral("avatar_read_by_its_decoder"));
  EXPECT_EQ(QColor(Qt::red), shown.pixelColor(32, 32));
}

// Run as a child by the memory test: shows the picture of
// AVATAR_PICTURE in an avatar and prints the resident sizes before and
// at the peak, and whether a picture is kept.
TEST(AvatarWidgetChild, DISABLED_ShowsAPicture) {
  const char* path = getenv("AVATAR_PICTURE");
  ASSERT_NE(nullptr, path);
  AvatarWidget widget;
  widget.resize(64, 64);
  const long before = base::test::ResidentKiB("VmRSS");
  widget.setAvatarIconPath(QString::fromUtf8(path));
  printf("RESIDENT %ld %ld PICTURE %d\n", before, base::test::ResidentKiB("VmHWM"),
         widget.avatarPixmap().isNull() ? 0 : 1);
  fflush(stdout);
}

// A small file declaring 16000 x 16000 pixels is refused before it is
// decoded: the avatar's process stays within a bound and shows none.
TEST_F(AvatarPictureTest, AHugePictureIsRefusedWithinAMemoryBound) {
  const std::string path = Path("huge.png");
  ASSERT_TRUE(WriteSquarePng(path, 16000));
  const ui_test::ChildRun run = ui_test::RunDisabledTestInChild(
      "AvatarWidgetChild.DISABLED_ShowsAPicture", {"AVATAR_PICTURE=" + path},
      std::chrono::steady_clock::now() + base::test::ScaledTimeout(), [](const std::string& text) {
        return text.find("PICTURE ") != std::string::npos &&
               text.find('\n', text.find("PICTURE ")) != std::string::npos;
      });
  ASSERT_TRUE(run.started) << run.failure;
  const std::string& text = run.output;
  long before = 0, peak = 0;
  int shown = -1;
  const size_t at = text.find("RESIDENT ");
  ASSERT_NE(std::string::npos, at) << "the child printed no result: " << text;
  ASSERT_EQ(3, sscanf(text.c_str() + at, "RESIDENT %ld %ld PICTURE %d", &before, &peak, &shown));
  EXPECT_EQ(0, shown) << "no picture is kept";
  // Decoded, the picture took more than 1 GB.
  constexpr long kBoundKiB = 64 * 1024;
  EXPECT_LT(peak - before, kBoundKiB) << "resident before: " << before << " KiB, peak: " << peak
                                      << " KiB";
}

}  // namespace
