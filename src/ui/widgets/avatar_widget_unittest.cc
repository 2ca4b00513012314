#include "ui/widgets/avatar_widget.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/test/resident_memory.h"
#include "base/test/test_timeouts.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/base/picture_loader.h"
#include "ui/base/picture_reader.h"
#include "ui/picture_decoder/test/decoder_test_util.h"
#include "ui/picture_decoder/test/picture_fixtures.h"
#include "ui/test/child_run_test_util.h"
#include "ui/test/file_look_counter.h"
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

  // |count| more avatars of 48 x 48 in |avatars|, the i-th asking for a
  // file of its own filled with (10 * i, 0, 0); false where one could not
  // be written.
  bool AskForFilledAvatars(int count, std::vector<std::unique_ptr<AvatarWidget>>* avatars) const;

  base::ScopedTempDir dir_;
};

int ShownAvatars(const std::vector<std::unique_ptr<AvatarWidget>>& avatars) {
  int count = 0;
  for (const auto& avatar : avatars)
    count += avatar->avatarPixmap().isNull() ? 0 : 1;
  return count;
}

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
  ASSERT_TRUE(ui_test::WaitForPictures());
  ASSERT_FALSE(widget.avatarPixmap().isNull());
  EXPECT_EQ(QSize(160, 80) * ratio, widget.avatarPixmap().size())
      << "enough to fill the widget each way, no more";
  const QImage shown = widget.grab().toImage();
  EXPECT_EQ(QColor(Qt::red), shown.pixelColor(shown.width() / 2, shown.height() / 2));

  widget.resize(300, 300);
  widget.grab();
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(QSize(600, 300) * ratio, widget.avatarPixmap().size());
  widget.resize(40, 40);
  widget.grab();
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(QSize(600, 300) * ratio, widget.avatarPixmap().size()) << "shrinking reads nothing";

  // A small picture stays as it is; a missing one leaves none.
  QImage small(20, 20, QImage::Format_RGB32);
  small.fill(QColor(Qt::blue));
  const QString small_path = QString::fromStdString(Path("small.png"));
  ASSERT_TRUE(small.save(small_path, "PNG"));
  widget.setAvatarIconPath(small_path);
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(QSize(20, 20), widget.avatarPixmap().size());
  widget.setAvatarIconPath(QString::fromStdString(Path("absent.png")));
  ASSERT_TRUE(ui_test::WaitForPictures());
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
  ASSERT_TRUE(ui_test::WaitForPictures());
  ASSERT_EQ(QSize(160, 80) * ratio, widget.avatarPixmap().size());

  // The tile grows while the file is gone: what it had stays, stretched.
  ASSERT_TRUE(QFile::remove(path));
  widget.resize(200, 200);
  widget.grab();
  ASSERT_TRUE(ui_test::WaitForPictures());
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
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(QSize(160, 80) * ratio, widget.avatarPixmap().size());

  // Whole again: read at the tile's size now.
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(encoded.size(), file.write(encoded));
  }
  widget.grab();
  ASSERT_TRUE(ui_test::WaitForPictures());
  shown = widget.grab().toImage();
  EXPECT_EQ(QSize(400, 200) * ratio, widget.avatarPixmap().size());
  EXPECT_EQ(QColor(Qt::blue), shown.pixelColor(shown.width() / 2, shown.height() / 2));

  // Unchanged, a failed file is not read again at each paint.
  ASSERT_TRUE(QFile::remove(path));
  widget.resize(300, 300);
  widget.grab();
  ASSERT_TRUE(ui_test::WaitForPictures());
  {
    ScopedLogCapture log;
    widget.grab();
    widget.grab();
    ASSERT_TRUE(ui_test::WaitForPictures());
    EXPECT_FALSE(log.Contains(logging::LOG_ERROR, "picture unreadable"));
  }
  EXPECT_EQ(QSize(400, 200) * ratio, widget.avatarPixmap().size());

  // Another member's path that does not load leaves none.
  widget.setAvatarIconPath(QString::fromStdString(Path("absent.png")));
  ASSERT_TRUE(ui_test::WaitForPictures());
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
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_TRUE(widget.avatarPixmap().isNull());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, hostile.toStdString()));
  QImage shown = ui_test::SaveGrab(&widget, QStringLiteral("avatar_refused_by_its_decoder"));
  EXPECT_EQ(QColor(0, 0, 255), shown.pixelColor(32, 32));
  widget.setAvatarIconPath(good);
  ASSERT_TRUE(ui_test::WaitForPictures());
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
  ui_test::WaitForPictures();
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

bool WriteFilled(const QString& path, const QColor& color) {
  QImage picture(96, 96, QImage::Format_RGB32);
  picture.fill(color);
  return picture.save(path, "PNG");
}

bool AvatarPictureTest::AskForFilledAvatars(int count,
                                            std::vector<std::unique_ptr<AvatarWidget>>* avatars) const {
  for (int i = 0; i < count; ++i) {
    const QString path = QString::fromStdString(Path(("avatar" + std::to_string(i) + ".png").c_str()));
    if (!WriteFilled(path, QColor(10 * i, 0, 0)))
      return false;
    avatars->push_back(std::make_unique<AvatarWidget>());
    avatars->back()->resize(48, 48);
    avatars->back()->setAvatarIconPath(path);
  }
  return true;
}

// The background shows at once, the picture when it comes: asking never
// waits for the decoder.
TEST_F(AvatarPictureTest, TheBackgroundShowsAtOnceAndThePictureWhenItComes) {
  const QString path = QString::fromStdString(Path("avatar.png"));
  ASSERT_TRUE(WriteFilled(path, Qt::red));
  ui_test::HeldPictureDecoder decoder;
  ASSERT_TRUE(decoder.ok());
  AvatarWidget widget;
  widget.setStyleSheet("AvatarWidget { background: rgb(0, 0, 255); }");
  widget.resize(64, 64);
  widget.setAvatarIconPath(path);
  QImage shown = ui_test::SaveGrab(&widget, QStringLiteral("avatar_before_its_picture"));
  EXPECT_TRUE(widget.avatarPixmap().isNull());
  EXPECT_EQ(QColor(0, 0, 255), shown.pixelColor(32, 32));
  decoder.Open();
  ASSERT_TRUE(ui_test::WaitFor([&] { return !widget.avatarPixmap().isNull(); }));
  shown = ui_test::SaveGrab(&widget, QStringLiteral("avatar_with_its_picture"));
  EXPECT_EQ(QColor(Qt::red), shown.pixelColor(32, 32));
}

// A picture refused because no decoder could be started shows once a
// decoder can be, without a change of its file, a paint or a resize.
TEST_F(AvatarPictureTest, APictureRefusedWhileItsDecoderFailedShowsOnceItWorks) {
  const struct {
    const char* name;
    void (*fail)();
    void (*mend)();
    const char* logged;
  } cases[] = {
      {"no decoder can be started",
       [] { ui::SetPictureDecoderProgramForTesting(QStringLiteral("/nonexistent/decoder")); },
       [] { ui::SetPictureDecoderProgramForTesting(QString()); },
       "its decoder could not be started"},
      {"each decoder crashes", [] { ui::SetPictureDecoderCrashForTesting(true); },
       [] { ui::SetPictureDecoderCrashForTesting(false); }, "picture refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QString::fromStdString(Path("avatar.png"));
    ASSERT_TRUE(WriteFilled(path, Qt::red));
    ScopedLogCapture log;
    c.fail();
    AvatarWidget widget;
    widget.resize(64, 64);
    widget.setAvatarIconPath(path);
    const bool refused = ui_test::WaitFor([&] { return log.Contains(logging::LOG_ERROR, c.logged); });
    c.mend();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(widget.avatarPixmap().isNull());
    ASSERT_TRUE(ui_test::WaitFor([&] { return !widget.avatarPixmap().isNull(); }));
    const QImage shown = ui_test::SaveGrab(&widget, QStringLiteral("avatar_after_its_decoder_came_back"));
    EXPECT_EQ(QColor(Qt::red), shown.pixelColor(32, 32));
  }
}

// A picture its decoder found unreadable is not asked again at a paint or a
// resize, only once its file has changed.
TEST_F(AvatarPictureTest, ALastingRefusalIsAskedAgainOnlyWhenItsFileChanges) {
  const QString path = QString::fromStdString(Path("avatar.png"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ui_test::BlackPng(4000, 3000, 16, 6));
  }
  ui::PictureLoader* loader = ui::PictureLoader::Instance();
  ASSERT_NE(nullptr, loader);
  AvatarWidget widget;
  widget.resize(64, 64);
  widget.setAvatarIconPath(path);
  ASSERT_TRUE(ui_test::WaitForPictures());
  const int64_t reads = loader->readsStarted();
  widget.grab();
  widget.resize(128, 128);
  widget.grab();
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(reads, loader->readsStarted());
  EXPECT_TRUE(widget.avatarPixmap().isNull());
  ASSERT_TRUE(WriteFilled(path, Qt::red));
  widget.grab();
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(reads + 1, loader->readsStarted());
  EXPECT_FALSE(widget.avatarPixmap().isNull());
}

// A UI-thread timer keeps firing while the pictures of 20 avatars wait for
// decoders that are held back; once they may start, every avatar shows
// its picture, the timer firing still.
TEST_F(AvatarPictureTest, TheUiThreadRunsWhileTwentyAvatarsWaitForTheirDecoders) {
  constexpr int kAvatars = 20;
  ui_test::HeldPictureDecoder decoder;
  ASSERT_TRUE(decoder.ok());
  std::vector<std::unique_ptr<AvatarWidget>> avatars;
  int ticks = 0;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();
  ASSERT_TRUE(AskForFilledAvatars(kAvatars, &avatars));
  auto shown = [&] { return ShownAvatars(avatars); };
  ASSERT_TRUE(ui_test::WaitFor([&] { return ticks >= 10; }));
  EXPECT_EQ(0, shown()) << "the decoders are held";
  const int ticks_while_held = ticks;
  decoder.Open();
  ASSERT_TRUE(ui_test::WaitFor([&] { return shown() == kAvatars; }));
  EXPECT_GT(ticks, ticks_while_held);
  for (int i = 0; i < kAvatars; ++i) {
    const QImage picture = avatars[i]->avatarPixmap().toImage();
    EXPECT_EQ(QColor(10 * i, 0, 0), picture.pixelColor(0, 0)) << "each avatar its own picture";
  }
}

// An avatar destroyed while its picture is read is never touched when the
// picture comes; nor is one destroyed while its ask waits for a worker.
TEST_F(AvatarPictureTest, AnAvatarDestroyedWhileItsPictureIsReadIsNeverTouched) {
  const QString path = QString::fromStdString(Path("avatar.png"));
  ASSERT_TRUE(WriteFilled(path, Qt::red));
  ui_test::HeldPictureDecoder decoder;
  ASSERT_TRUE(decoder.ok());
  ui::PictureLoader* loader = ui::PictureLoader::Instance();
  ASSERT_NE(nullptr, loader);
  const int64_t before = loader->readsStarted();
  std::vector<std::unique_ptr<AvatarWidget>> avatars;
  for (int i = 0; i < ui::PictureLoader::WorkersPerUse() + 2; ++i) {
    avatars.push_back(std::make_unique<AvatarWidget>());
    avatars.back()->setAvatarIconPath(path);
  }
  ASSERT_TRUE(ui_test::WaitFor(
      [&] { return loader->readsStarted() == before + ui::PictureLoader::WorkersPerUse(); }));
  avatars.clear();
  decoder.Open();
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(before + ui::PictureLoader::WorkersPerUse(), loader->readsStarted())
      << "what waited is never read";
}

// Run as a child: quits with avatars whose pictures are being read by
// decoders that never start.
TEST(AvatarWidgetChild, DISABLED_QuitsWhilePicturesAreRead) {
  const char* path = getenv("AVATAR_PICTURE");
  ASSERT_NE(nullptr, path);
  // Its gate is gone with the test: the decoders still held then end.
  ui_test::HeldPictureDecoder decoder;
  ASSERT_TRUE(decoder.ok());
  ui::PictureLoader* loader = ui::PictureLoader::Instance();
  ASSERT_NE(nullptr, loader);
  // Freed as the test ends, whichever way, before the application ends:
  // the reads their asks began go on in the loader's workers, held.
  std::vector<std::unique_ptr<AvatarWidget>> avatars;
  for (int i = 0; i < 2 * ui::PictureLoader::WorkersPerUse(); ++i) {
    avatars.push_back(std::make_unique<AvatarWidget>());
    avatars.back()->setAvatarIconPath(QString::fromUtf8(path));
  }
  ASSERT_TRUE(ui_test::WaitFor(
      [&] { return loader->readsStarted() == ui::PictureLoader::WorkersPerUse(); }));
  printf("ASKED\n");
  fflush(stdout);
}

// Quitting while pictures are read neither crashes nor hangs: the
// loader's workers end with the application.
TEST_F(AvatarPictureTest, QuittingWhilePicturesAreReadEndsCleanly) {
  const std::string path = Path("avatar.png");
  ASSERT_TRUE(WriteFilled(QString::fromStdString(path), Qt::red));
  const ui_test::ChildRun run = ui_test::RunDisabledTestInChild(
      "AvatarWidgetChild.DISABLED_QuitsWhilePicturesAreRead", {"AVATAR_PICTURE=" + path},
      std::chrono::steady_clock::now() + base::test::ScaledTimeout());
  ASSERT_TRUE(run.started) << run.failure;
  EXPECT_NE(std::string::npos, run.output.find("ASKED")) << run.output;
  ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << ": " << run.output;
  EXPECT_EQ(0, WEXITSTATUS(run.status)) << run.output;
}


// A gate beside a picture's file, at which the gated decoder waits before
// it reads that file, as on a slow file system, until Open() (or the gate
// goes).
class SlowFile {
 public:
  explicit SlowFile(const std::string& path) : gate_path_(path + ".gate") {
    if (mkfifo(gate_path_.c_str(), 0600) == 0)
      gate_ = open(gate_path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~SlowFile() { Open(); }
  SlowFile(const SlowFile&) = delete;
  SlowFile& operator=(const SlowFile&) = delete;

  bool ok() const { return gate_ >= 0; }
  void Open() {
    if (gate_ < 0)
      return;
    const char byte = 'g';
    (void)!write(gate_, &byte, 1);
    close(gate_);
    gate_ = -1;
    unlink(gate_path_.c_str());
  }

 private:
  const std::string gate_path_;
  int gate_ = -1;
};

// Through the program's loader and decoders: avatars asked after pictures
// that hold their decoders (pages on a slow file on every page decoder,
// pages that burn their CPU bound, or avatars on a slow file on all the
// decoders but one) all show while those are still held; each slow one
// shows once its file answers, each costly one is refused at its bound.
TEST_F(AvatarPictureTest, AvatarsShowWhileSlowOrCostlyPicturesAreHeld) {
  ui::PictureLoader* loader = ui::PictureLoader::Instance();
  ASSERT_NE(nullptr, loader);
  const int decoders = ui::MostPictureDecodersPerUse();
  ASSERT_EQ(decoders, ui::PictureLoader::WorkersPerUse());
  const struct {
    const char* name;
    ui::PictureUse use;
    int slow;
    bool costly;  // each burns its CPU bound, on no slow file
  } cases[] = {
      {"pages on a slow file", ui::PictureUse::kPage, decoders, false},
      {"pages that burn their CPU bound", ui::PictureUse::kPage, std::min(3, decoders), true},
      {"avatars on a slow file", ui::PictureUse::kIcon, std::min(3, decoders - 1), false},
  };
  ui::SetPictureDecoderProgramForTesting(QStringLiteral(LUMORA_GATED_PICTURE_DECODER));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.slow <= 0)
      continue;  // one decoder: a slow avatar holds the only one
    // The backstop of a read that waits is no part of what is tried here;
    // a costly one ends at its own bound.
    ui::SetPictureTimeBoundScaleForTesting(c.costly ? 1 : 20);
    std::vector<std::unique_ptr<SlowFile>> gates;
    std::vector<std::unique_ptr<QObject>> contexts;
    int slow_read = 0;
    int slow_refused = 0;
    const int64_t before = loader->readsStarted();
    for (int i = 0; i < c.slow; ++i) {
      const std::string path = Path(("slow" + std::to_string(i) + (c.costly ? ".gif" : ".png")).c_str());
      if (c.costly) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray costly = ui_test::GifExpandingWithoutEnd(8 << 20);
        ASSERT_EQ(costly.size(), file.write(costly));
      } else {
        ASSERT_TRUE(WriteFilled(QString::fromStdString(path), Qt::blue));
        gates.push_back(std::make_unique<SlowFile>(path));
        ASSERT_TRUE(gates.back()->ok());
      }
      contexts.push_back(std::make_unique<QObject>());
      loader->Load(contexts.back().get(), 0,
                   ui::PictureLoadRequest::OfFile(QString::fromStdString(path), QSize(48, 48),
                                                  Qt::KeepAspectRatio, c.use),
                   [&](const ui::PictureLoadResult& result) {
                     ++(result.image.isNull() ? slow_refused : slow_read);
                   });
    }
    ASSERT_TRUE(ui_test::WaitFor([&] { return loader->readsStarted() == before + c.slow; }));
    constexpr int kAvatars = 20;
    std::vector<std::unique_ptr<AvatarWidget>> avatars;
    ASSERT_TRUE(AskForFilledAvatars(kAvatars, &avatars));
    auto shown = [&] { return ShownAvatars(avatars); };
    EXPECT_TRUE(ui_test::WaitFor(
        [&] { return shown() == kAvatars || slow_read + slow_refused > 0; }));
    EXPECT_EQ(kAvatars, shown());
    EXPECT_EQ(0, slow_read + slow_refused) << "the held pictures have not answered";
    for (const auto& gate : gates)
      gate->Open();
    ASSERT_TRUE(ui_test::WaitFor([&] { return slow_read + slow_refused == c.slow; }));
    EXPECT_EQ(c.costly ? 0 : c.slow, slow_read);
    ASSERT_TRUE(ui_test::WaitForPictures());
  }
  ui::SetPictureDecoderProgramForTesting(QString());
  ui::SetPictureTimeBoundScaleForTesting(1);
}

// A picture whose decoder spends its CPU bound on it costs that once: it is
// not asked again after a pause, nor at a paint or a new size, however
// many; only a change of its file reads it again.
TEST_F(AvatarPictureTest, APictureThatSpendsItsCpuBoundIsDecodedOnce) {
  const QString path = QString::fromStdString(Path("costly.gif"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ui_test::GifExpandingWithoutEnd(8 << 20));
  }
  ui::PictureLoader* loader = ui::PictureLoader::Instance();
  ASSERT_NE(nullptr, loader);
  // A try again would be asked at once; none may be.
  int pauses = 0;
  loader->SetPauseStarterForTesting([&](std::chrono::milliseconds, std::function<void()> done) {
    ++pauses;
    done();
  });
  ScopedLogCapture log;
  const int64_t before = loader->readsStarted();
  AvatarWidget widget;
  widget.resize(48, 48);
  widget.setAvatarIconPath(path);
  ASSERT_TRUE(ui_test::WaitFor([&] {
    return loader->idle() && log.Contains(logging::LOG_ERROR, "its decoder spent more than");
  }));
  EXPECT_EQ(0, pauses);
  ASSERT_EQ(before + 1, loader->readsStarted());
  for (int side = 40; side <= 160; side += 4) {
    widget.resize(side, side);
    widget.grab();
    ASSERT_TRUE(ui_test::WaitForPictures());
  }
  EXPECT_EQ(before + 1, loader->readsStarted());
  EXPECT_EQ(0, pauses);
  EXPECT_TRUE(widget.avatarPixmap().isNull());
  ASSERT_TRUE(WriteFilled(path, Qt::red));
  widget.grab();
  ASSERT_TRUE(ui_test::WaitFor([&] { return !widget.avatarPixmap().isNull(); }));
  EXPECT_EQ(before + 2, loader->readsStarted());
  loader->SetPauseStarterForTesting(nullptr);
}


// A file replaced while its picture is read (its file open, its decoder
// held at its start) is read again: the avatar shows the newer picture,
// and keeps it at later paints.
TEST_F(AvatarPictureTest, AFileReplacedWhileItsPictureIsReadShowsTheNewerPicture) {
  const QString path = QString::fromStdString(Path("avatar.png"));
  ASSERT_TRUE(WriteFilled(path, Qt::red));
  ui::PictureLoader* loader = ui::PictureLoader::Instance();
  ASSERT_NE(nullptr, loader);
  ui_test::HeldPictureDecoder decoder;
  ASSERT_TRUE(decoder.ok());
  const size_t children = ui_test::ChildPids().size();
  AvatarWidget widget;
  widget.resize(64, 64);
  widget.setAvatarIconPath(path);
  // Once its decoder is being started, its file has been opened.
  ASSERT_TRUE(ui_test::WaitFor([&] { return ui_test::ChildPids().size() > children; }));
  const QString renamed = path + QStringLiteral(".new");
  ASSERT_TRUE(WriteFilled(renamed, Qt::blue));
  ASSERT_EQ(0, rename(QFile::encodeName(renamed).constData(), QFile::encodeName(path).constData()));
  decoder.Open();
  ASSERT_TRUE(ui_test::WaitFor([&] { return !widget.avatarPixmap().isNull() && loader->idle(); }));
  EXPECT_EQ(QColor(Qt::blue), widget.avatarPixmap().toImage().pixelColor(32, 32));
  widget.grab();
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(QColor(Qt::blue), widget.avatarPixmap().toImage().pixelColor(32, 32));
}

// The UI thread never stats or opens an avatar's file, whoever would: an
// ask, a paint or a new size of an avatar shown, refused as unreadable or
// of no file leaves the looks to the loader's workers, and so does a paint
// that finds a refused file changed and shows it.
TEST_F(AvatarPictureTest, TheUiThreadNeverLooksAtAnAvatarsFile) {
  const QString shown = QString::fromStdString(Path("shown.png"));
  ASSERT_TRUE(WriteFilled(shown, Qt::red));
  const QString refused = QString::fromStdString(Path("refused.png"));
  {
    QFile file(refused);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
  }
  const QString absent = QString::fromStdString(Path("absent.png"));
  std::vector<std::unique_ptr<AvatarWidget>> avatars;
  for (int i = 0; i < 3; ++i) {
    avatars.push_back(std::make_unique<AvatarWidget>());
    avatars.back()->resize(48, 48);
  }
  const auto paint_and_resize = [&] {
    for (int side : {48, 56, 64}) {
      for (const auto& avatar : avatars) {
        avatar->resize(side, side);
        avatar->grab();
      }
      ASSERT_TRUE(ui_test::WaitForPictures());
    }
  };
  {
    ui_test::FileLookCounter looks(dir_.GetPath().value());
    avatars[0]->setAvatarIconPath(shown);
    avatars[1]->setAvatarIconPath(refused);
    avatars[2]->setAvatarIconPath(absent);
    ASSERT_TRUE(ui_test::WaitForPictures());
    paint_and_resize();
    EXPECT_EQ(0, looks.looks()) << looks.first();
  }
  ASSERT_FALSE(avatars[0]->avatarPixmap().isNull());
  ASSERT_TRUE(avatars[1]->avatarPixmap().isNull());
  ASSERT_TRUE(WriteFilled(refused, Qt::blue));
  {
    ui_test::FileLookCounter looks(dir_.GetPath().value());
    paint_and_resize();
    ASSERT_TRUE(ui_test::WaitFor([&] { return !avatars[1]->avatarPixmap().isNull(); }));
    EXPECT_EQ(0, looks.looks()) << looks.first();
  }
  EXPECT_EQ(QColor(Qt::blue), avatars[1]->avatarPixmap().toImage().pixelColor(24, 24));
}

}  // namespace
