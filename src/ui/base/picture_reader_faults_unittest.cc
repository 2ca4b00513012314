// The reader's faults a user would meet that only the processes and files
// around it show: what its header checks cost the caller, the descriptors
// of the program and of its decoders, files that change or outgrow their
// bound, and the checks' reckoning of what the decoder makes. Each is seen
// through the reader's own calls, /proc and the files themselves.

#include "ui/base/picture_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtEndian>

#include "base/files/scoped_temp_dir.h"
#include "base/test/test_timeouts.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/picture_decoder/test/decoder_test_util.h"
#include "ui/picture_decoder/test/picture_fixtures.h"

namespace ui {
// Named apart: a unity build compiles it beside the reader's other tests.
namespace picture_reader_faults {
namespace {

using ui_test::BlackPng;
using ui_test::CameraJpeg;
using ui_test::Chunk;
using ui_test::Encoded;
using ui_test::Little32;
using ui_test::PngDeclaring;
using ui_test::PngWith;

#if defined(LUMORA_ASAN) || defined(LUMORA_TSAN)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::chrono::steady_clock::time_point Within(
    std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
  return std::chrono::steady_clock::now() + base::test::ScaledTimeout(limit);
}

// A file in a folder of the test's own: |head|, then a hole up to |size|
// bytes (it reads as zeros and takes no room), then |tail|.
class TestFile final {
 public:
  explicit TestFile(const QByteArray& head, qint64 size = 0, const QByteArray& tail = QByteArray()) {
    EXPECT_TRUE(dir_.CreateUniqueTempDir());
    path_ = QString::fromStdString(dir_.GetPath().Append("picture").value());
    const int file = open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(file, 0);
    const qint64 holed = std::max<qint64>(head.size(), size);
    EXPECT_EQ(head.size(), pwrite(file, head.constData(), static_cast<size_t>(head.size()), 0));
    EXPECT_EQ(0, ftruncate(file, holed));
    EXPECT_EQ(tail.size(), pwrite(file, tail.constData(), static_cast<size_t>(tail.size()), holed));
    close(file);
  }
  const QString& path() const { return path_; }
  std::string dir() const { return dir_.GetPath().value(); }

 private:
  base::ScopedTempDir dir_;
  QString path_;
};

// The CPU the calling thread has used, in microseconds.
long ThreadCpuUs() {
  timespec now = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000000L + now.tv_nsec / 1000;
}

// The least CPU the calling thread spends on |work| in three runs: what
// the work costs, without what the machine's other work added to one run.
long LeastCpuUs(const std::function<void()>& work) {
  long least = -1;
  for (int run = 0; run < 3; ++run) {
    const long start = ThreadCpuUs();
    work();
    const long spent = ThreadCpuUs() - start;
    least = least < 0 ? spent : std::min(least, spent);
  }
  return least;
}

QByteArray Big32(quint32 value) {
  const quint32 big = qToBigEndian(value);
  return QByteArray(reinterpret_cast<const char*>(&big), 4);
}

// The descriptors of |pid| and what each names ("socket:[...]", a path).
std::map<int, std::string> DescriptorsOf(pid_t pid) {
  std::map<int, std::string> descriptors;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* listing = opendir(folder.c_str());
  if (!listing)
    return descriptors;
  const int own = dirfd(listing);
  while (dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.')
      continue;
    const int descriptor = atoi(entry->d_name);
    if (pid == getpid() && descriptor == own)
      continue;
    char target[PATH_MAX] = {};
    const ssize_t length = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
    descriptors[descriptor] = length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
  }
  closedir(listing);
  return descriptors;
}

// The sockets this process holds, by descriptor.
std::map<int, std::string> OwnSockets() {
  std::map<int, std::string> sockets;
  for (const auto& entry : DescriptorsOf(getpid())) {
    if (entry.second.rfind("socket:", 0) == 0)
      sockets.insert(entry);
  }
  return sockets;
}

// Whether this process's |descriptor| is closed when it starts a program,
// as /proc/self/fdinfo says.
bool IsCloseOnExec(int descriptor) {
  FILE* info = fopen(("/proc/self/fdinfo/" + std::to_string(descriptor)).c_str(), "re");
  if (!info)
    return false;
  char line[256];
  unsigned long flags = 0;
  bool found = false;
  while (!found && fgets(line, sizeof(line), info))
    found = sscanf(line, "flags: %lo", &flags) == 1;
  fclose(info);
  return found && (flags & O_CLOEXEC) != 0;
}

QImage ReadData(const QByteArray& bytes, const QSize& box, Qt::AspectRatioMode mode, PictureUse use,
                QString* error) {
  return ReadBoundedPictureData(bytes, QStringLiteral("test"), box, mode, use, error);
}

// An ordinary PNG whose file ends inside a text chunk after its pixels,
// as a download cut short leaves it.
QByteArray PngCutShortAfterItsPixels() {
  QImage photo(200, 100, QImage::Format_RGB32);
  photo.fill(QColor(20, 120, 200));
  QByteArray png = Encoded(photo, "PNG");
  png.chop(12);  // its end
  return png + Chunk("tEXt", QByteArray("Comment\0", 8) + QByteArray(400, 'x')).left(100);
}

// The signature and header of an 8-bit RGB PNG of |width| x |height|.
QByteArray PngHead(quint32 width, quint32 height) {
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  ui_test::AppendChunk(&png, "IHDR", Big32(width) + Big32(height) + QByteArray("\x08\x02\x00\x00\x00", 5));
  return png;
}

// |png| with its pixel data in IDAT chunks of |piece| bytes.
QByteArray WithIdatChunksOf(const QByteArray& png, int piece) {
  QByteArray before;
  QByteArray pixels;
  QByteArray after;
  for (int at = 8; at + 12 <= png.size();) {
    const int length = static_cast<int>(qFromBigEndian<quint32>(png.constData() + at));
    const QByteArray type = png.mid(at + 4, 4);
    if (type == "IDAT")
      pixels += png.mid(at + 8, length);
    else
      (pixels.isEmpty() ? before : after) += png.mid(at, 12 + length);
    at += 12 + length;
  }
  QByteArray rechunked = png.left(8) + before;
  for (int at = 0; at < pixels.size(); at += piece)
    ui_test::AppendChunk(&rechunked, "IDAT", pixels.mid(at, piece));
  return rechunked + after;
}

// No file makes the caller spend more on its headers than an ordinary
// picture does, whatever it holds: 240 MB of empty PNG chunks before or
// after the pixels or inside an ICO's PNG, 240 MB of bytes that are no
// JPEG marker before the frame, a GIF of a megabyte of one-byte blocks.
// Counted in the calling thread's CPU, so a busy machine changes nothing;
// the walk is the one each read makes before its decoder is asked.
TEST(PictureReaderHeaderWalkTest, NoFileCostsTheCallerMoreThanAnOrdinaryPicturesHeaders) {
  constexpr qint64 kHostileBytes = 240000000;  // 20 million empty chunks
  const QByteArray idat = Chunk("IDAT", QByteArray("\x78\x9c\x63\x00", 4));
  const QByteArray iend = Chunk("IEND", QByteArray());
  QByteArray gif("GIF89a\x10\x00\x10\x00\x00\x00\x00", 13);
  gif += QByteArray("\x21\xfe", 2);
  while (gif.size() < (1 << 20) - 16)
    gif += QByteArray("\x01x", 2);
  gif += QByteArray("\x00\x2c\x00\x00\x00\x00\x10\x00\x10\x00\x00\x02\x02\x44\x01\x00\x3b", 17);
  const QByteArray ico_png = PngHead(16, 16);
  const QByteArray ico = QByteArray("\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00\x01\x00\x20\x00", 14) +
                         Little32(static_cast<quint32>(kHostileBytes - 22)) + Little32(22);
  // Its start and its end: its signature and JFIF segment, then the rest.
  const QByteArray jpeg = CameraJpeg(64, 64, true, false);
  struct Hostile {
    const char* name;
    TestFile file;
  };
  const Hostile hostile[] = {
      {"a PNG of 20 million empty chunks before its pixels",
       TestFile(PngHead(16, 16), kHostileBytes, idat + iend)},
      {"a PNG of 20 million empty chunks after its pixels",
       TestFile(PngHead(16, 16) + idat, kHostileBytes, iend)},
      {"an ICO holding a PNG of 20 million empty chunks", TestFile(ico + ico_png, kHostileBytes)},
      {"a JPEG of 240 MB that are no marker before its frame",
       TestFile(jpeg.left(20), kHostileBytes, jpeg.mid(20))},
      {"a GIF of a megabyte of one-byte blocks before its picture", TestFile(gif)},
  };
  const TestFile ordinary_jpeg(CameraJpeg(4000, 3000, true, true));
  const TestFile ordinary_png(BlackPng(4000, 3000, 8, 2));
  const TestFile cut_png(WithIdatChunksOf(PngCutShortAfterItsPixels(), 8));
  long ordinary_us = 0;
  for (const TestFile* file : {&ordinary_jpeg, &ordinary_png, &cut_png}) {
    QString error;
    const long spent = LeastCpuUs([&] { ReadPictureHeaderSize(file->path(), PictureUse::kPage, &error); });
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ordinary_us = std::max(ordinary_us, spent);
  }
  printf("[ header ] an ordinary picture's headers: %ld us of CPU\n", ordinary_us);
  // Far above what the bounded walk costs (a sanitizer's build runs it
  // slower), and far below a walk of all of them.
  const long bound_us = (kSanitized ? 10 : 1) * (20000 + 10 * ordinary_us);
  const std::vector<pid_t> children = ui_test::ChildPids();
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.name);
    QString error;
    const long header_us =
        LeastCpuUs([&] { ReadPictureHeaderSize(h.file.path(), PictureUse::kPage, &error); });
    printf("[ header ] %-60s %ld us of CPU (%s)\n", h.name, header_us,
           error.isEmpty() ? "read" : error.toStdString().c_str());
    EXPECT_LE(header_us, bound_us);
  }
  EXPECT_EQ(children, ui_test::ChildPids()) << "no decoder was started";
}

// Where the walk stops, the checks still reckon what the decoder may make:
// a transparency chunk within the walk is seen; one the walk does not
// reach is taken to be there (the picture is reckoned at its own size).
// An ordinary PNG of many IDAT chunks cut short after its pixels is still
// read cut, from a file and from memory.
TEST(PictureReaderHeaderWalkTest, ThePngWalksBoundKeepsTheChecksOnTheSafeSide) {
  const QByteArray rgb = BlackPng(5000, 5000, 8, 2);
  const QByteArray trns = Chunk("tRNS", QByteArray(6, '\0'));
  const QByteArray empty = Chunk("abCd", QByteArray());
  struct Case {
    const char* name;
    QByteArray bytes;
    bool read;
  };
  const Case cases[] = {
      {"an RGB PNG of 5000 x 5000", rgb, true},
      {"with a transparency chunk after 1000 empty chunks", PngWith(rgb, empty.repeated(1000) + trns),
       false},
      {"with 100000 empty chunks before its pixels", PngWith(rgb, empty.repeated(100000)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    const QImage avatar = ReadData(c.bytes, QSize(64, 64), Qt::KeepAspectRatio, PictureUse::kIcon, &error);
    EXPECT_EQ(c.read, !avatar.isNull()) << error.toStdString();
    if (!c.read) {
      EXPECT_EQ("declared size 5000x5000 decoded at 5000x5000 (at most 16777216 pixels)",
                error.toStdString());
      EXPECT_EQ(-1, LastPictureDecoderMeasure().decoder_pid);
    }
  }
  const QByteArray cut = WithIdatChunksOf(PngCutShortAfterItsPixels(), 8);
  ASSERT_GT(cut.size(), 20 * 30);
  const TestFile file(cut);
  QString error;
  EXPECT_EQ(QSize(200, 100),
            ReadBoundedPicture(file.path(), QSize(), Qt::KeepAspectRatio, PictureUse::kPage, &error).size())
      << error.toStdString();
  EXPECT_EQ(QSize(64, 32),
            ReadData(cut, QSize(64, 64), Qt::KeepAspectRatio, PictureUse::kIcon, &error).size())
      << error.toStdString();
}

// A kept decoder closes each picture's descriptor: many pictures in a row,
// from files and from memory, leave it the descriptors it held after its
// first (one that kept them would run out, and every picture would fail).
TEST(PictureReaderFaultsTest, AKeptDecoderClosesEachPicturesDescriptor) {
  const QByteArray png = Encoded(QImage(40, 30, QImage::Format_RGB32), "PNG");
  const TestFile file(png);
  std::map<pid_t, size_t> after_first;
  std::map<pid_t, int> pictures;
  pid_t last = -1;
  for (int i = 0; i < 64; ++i) {
    QString error;
    const QImage image =
        i % 2 ? ReadBoundedPicture(file.path(), QSize(), Qt::KeepAspectRatio, PictureUse::kIcon, &error)
              : ReadData(png, QSize(), Qt::KeepAspectRatio, PictureUse::kIcon, &error);
    ASSERT_EQ(QSize(40, 30), image.size()) << "picture " << i << ": " << error.toStdString();
    last = static_cast<pid_t>(LastPictureDecoderMeasure().decoder_pid);
    ASSERT_GT(last, 0);
    if (++pictures[last] == 1)
      after_first[last] = DescriptorsOf(last).size();
  }
  // A decoder is kept for the next pictures (a sanitizer's runtime grows
  // its data faster, so that one is ended and replaced more often).
  int most = 0;
  for (const auto& entry : pictures)
    most = std::max(most, entry.second);
  EXPECT_GE(most, 2) << "a decoder is kept for the next pictures";
  EXPECT_FALSE(DescriptorsOf(last).empty()) << "the last decoder is kept";
  for (const auto& entry : pictures) {
    const pid_t decoder = entry.first;
    EXPECT_TRUE(ui_test::WaitFor([&] { return DescriptorsOf(decoder).size() <= after_first[decoder]; },
                                 Within()))
        << "decoder " << decoder << " holds " << DescriptorsOf(decoder).size() << " descriptors after "
        << entry.second << " pictures, " << after_first[decoder] << " after its first";
  }
}

// The memory file a PNG cut short is given to its decoder in goes with
// its read: reads by path leave the program the files it held.
TEST(PictureReaderFaultsTest, ReadsOfAPngCutShortLeaveNoFileOpen) {
  const TestFile file(PngCutShortAfterItsPixels());
  // What the program holds but its decoders' sockets.
  const auto files_held = [] {
    int files = 0;
    for (const auto& entry : DescriptorsOf(getpid()))
      files += entry.second.rfind("socket:", 0) != 0;
    return files;
  };
  for (PictureUse use : {PictureUse::kIcon, PictureUse::kPage}) {
    ASSERT_FALSE(ReadBoundedPicture(file.path(), QSize(), Qt::KeepAspectRatio, use).isNull());
  }
  const int before = files_held();
  for (int i = 0; i < 20; ++i) {
    const PictureUse use = i % 2 ? PictureUse::kIcon : PictureUse::kPage;
    QString error;
    ASSERT_EQ(QSize(200, 100), ReadBoundedPicture(file.path(), QSize(), Qt::KeepAspectRatio, use, &error).size())
        << error.toStdString();
  }
  EXPECT_EQ(before, files_held());
}

// The program's end of a decoder's socket is closed when the program
// starts another: no program it starts holds a decoder, which would then
// outlive the program.
TEST(PictureReaderFaultsTest, TheSocketToADecoderIsClosedOnExec) {
  SetPictureDecoderProgramForTesting(QString());  // no decoder kept
  const std::map<int, std::string> before = OwnSockets();
  const QByteArray png = Encoded(QImage(40, 30, QImage::Format_RGB32), "PNG");
  for (PictureUse use : {PictureUse::kIcon, PictureUse::kPage}) {
    ASSERT_FALSE(ReadData(png, QSize(), Qt::KeepAspectRatio, use, nullptr).isNull());
  }
  int decoders = 0;
  for (const auto& entry : OwnSockets()) {
    const auto old = before.find(entry.first);
    if (old != before.end() && old->second == entry.second)
      continue;
    ++decoders;
    EXPECT_TRUE(IsCloseOnExec(entry.first)) << "descriptor " << entry.first << ", " << entry.second;
  }
  EXPECT_GE(decoders, 1) << "the decoders kept idle";
  SetPictureDecoderProgramForTesting(QString());
}

// A descriptor the program holds that is not closed on exec (another
// library's) never reaches a decoder.
TEST(PictureReaderFaultsTest, ADescriptorTheProgramHoldsNeverReachesADecoder) {
  const TestFile held_file(QByteArray("held"));
  char held_path[PATH_MAX] = {};
  ASSERT_TRUE(realpath(QFile::encodeName(held_file.path()).constData(), held_path));
  const int held = open(held_path, O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_FALSE(IsCloseOnExec(held));
  SetPictureDecoderProgramForTesting(QString());  // each decoder is started anew
  const QByteArray png = Encoded(QImage(40, 30, QImage::Format_RGB32), "PNG");
  const TestFile file(png);
  for (PictureUse use : {PictureUse::kIcon, PictureUse::kPage}) {
    for (bool by_path : {false, true}) {
      const QImage image = by_path ? ReadBoundedPicture(file.path(), QSize(), Qt::KeepAspectRatio, use)
                                   : ReadData(png, QSize(), Qt::KeepAspectRatio, use, nullptr);
      ASSERT_FALSE(image.isNull());
      const pid_t decoder = static_cast<pid_t>(LastPictureDecoderMeasure().decoder_pid);
      const std::map<int, std::string> descriptors = DescriptorsOf(decoder);
      EXPECT_FALSE(descriptors.empty()) << "decoder " << decoder << " is kept";
      for (const auto& entry : descriptors)
        EXPECT_NE(held_path, entry.second) << "decoder " << decoder << ", descriptor " << entry.first;
    }
  }
  close(held);
  SetPictureDecoderProgramForTesting(QString());
}

// A file of more bytes than its use allows is refused by path as it is
// from memory, before any decoder; one of as many is read.
TEST(PictureReaderFaultsTest, AFileOfMoreBytesThanItsUseAllowsIsRefusedByPath) {
  const QByteArray png = BlackPng(16, 16);
  for (PictureUse use : {PictureUse::kIcon, PictureUse::kPage}) {
    SCOPED_TRACE(use == PictureUse::kIcon ? "avatar" : "page");
    const qint64 bound = BoundsFor(use).max_file_bytes;
    const std::string refusal = "a file of more than " + std::to_string(bound) + " bytes";
    // The picture, then zeros up to the size.
    const TestFile at_bound(png, bound);
    const TestFile beyond(png, bound + 1);
    QString error;
    EXPECT_EQ(QSize(16, 16),
              ReadBoundedPicture(at_bound.path(), QSize(), Qt::KeepAspectRatio, use, &error).size())
        << error.toStdString();
    EXPECT_EQ(QSize(16, 16), ReadPictureHeaderSize(at_bound.path(), use, &error));
    EXPECT_TRUE(ReadBoundedPicture(beyond.path(), QSize(), Qt::KeepAspectRatio, use, &error).isNull());
    EXPECT_EQ(refusal, error.toStdString());
    EXPECT_EQ(-1, LastPictureDecoderMeasure().decoder_pid);
    EXPECT_FALSE(ReadPictureHeaderSize(beyond.path(), use, &error).isValid());
    EXPECT_EQ(refusal, error.toStdString());
  }
}

// A file that shrinks while its headers are read is refused, never
// checked on what was not read. The picture's transparency lies far past
// its header: read whole it has too many pixels for an avatar; cut to its
// first bytes it is no picture; cut between the two reads, without the
// transparency, it would pass the checks. Each round cuts it a little
// later after the read starts, until a cut has come between them.
TEST(PictureReaderFaultsTest, AFileThatShrinksWhileItsHeadersAreReadIsRefused) {
  // 6144 (0x1800) rows: whatever part of the rows' count is written, the
  // picture is of no size or of too many pixels.
  const QByteArray whole = PngHead(8000, 6144) +
                           Chunk("tEXt", QByteArray("Comment\0", 8) + QByteArray(100000, 'x')) +
                           Chunk("tRNS", QByteArray(6, '\0')) +
                           Chunk("IDAT", QByteArray("\x78\x9c\x63\x00", 4)) + Chunk("IEND", QByteArray());
  // Where the count of rows is: the file is cut there, keeping its
  // signature, its header chunk's length and kind and its width.
  constexpr int kRows = 20;
  const TestFile file(whole);
  const int writer = open(QFile::encodeName(file.path()).constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // Whole again: the rows' count last, once all after it is there.
  const auto restore = [&] {
    EXPECT_EQ(0, ftruncate(writer, whole.size()));
    EXPECT_EQ(whole.size() - kRows - 4,
              pwrite(writer, whole.constData() + kRows + 4, static_cast<size_t>(whole.size() - kRows - 4),
                     kRows + 4));
    EXPECT_EQ(4, pwrite(writer, whole.constData() + kRows, 4, kRows));
  };
  std::atomic<int> started{-1};
  std::atomic<int> cut{-1};
  std::atomic<bool> stop{false};
  std::atomic<std::chrono::steady_clock::rep> start_at{0};
  std::thread cutter([&] {
    for (int round = 0; !stop; ) {
      if (started.load() != round) {
        std::this_thread::yield();
        continue;
      }
      const auto at = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(start_at.load())) +
                      std::chrono::microseconds(round % 48);
      while (std::chrono::steady_clock::now() < at) {
      }
      EXPECT_EQ(0, ftruncate(writer, kRows));
      cut = round++;
    }
  });
  ScopedLogCapture log;
  int changed = 0;
  int decoded = 0;
  int rounds = 0;
  const auto deadline = Within();
  for (; changed < 3 && decoded == 0 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    restore();
    start_at = std::chrono::steady_clock::now().time_since_epoch().count();
    started = rounds;
    QString error;
    ReadBoundedPicture(file.path(), QSize(64, 64), Qt::KeepAspectRatio, PictureUse::kIcon, &error);
    while (cut.load() != rounds)
      std::this_thread::yield();
    if (LastPictureDecoderMeasure().decoder_pid != -1) {
      ++decoded;
      ADD_FAILURE() << "round " << rounds << " reached a decoder: " << error.toStdString();
    }
    changed += error == QLatin1String("a file that changed while its headers were read");
  }
  stop = true;
  cutter.join();
  close(writer);
  printf("[ shrink ] %d rounds, %d refused as changed\n", rounds, changed);
  EXPECT_EQ(0, decoded);
  EXPECT_GE(changed, 3) << "in " << rounds << " rounds";
}

// The checks reckon what the decoder makes before it scales: a declared
// size beyond any use's, a picture its decoder makes at its own size, a
// JPEG at the scale libjpeg decodes it at for its box (rounded up, as Qt
// asks for), a PNG with a transparency chunk (not scaled as it is read).
// What is beyond the avatar's pixels is refused before any decoder; what
// is within is read.
TEST(PictureReaderFaultsTest, TheChecksReckonThePixelsItsDecoderMakes) {
  QByteArray bmp = ui_test::Bmp(1, 1, 24);
  bmp.replace(18, 8, Little32(5000) + Little32(5000));
  const QByteArray rgb = BlackPng(5000, 5000, 8, 2);
  const QSize avatar(64, 64);
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize box;
    std::string refusal;  // empty: read at |read|
    QSize read;
  };
  const std::string beyond = " (at most 16777216 pixels)";
  const Case cases[] = {
      {"an RGB PNG declaring 70000 x 1000, read row by row",
       PngHead(70000, 1000) + Chunk("IDAT", QByteArray("\x78\x9c\x63\x00", 4)), avatar,
       "declared size 70000x1000 (at most 67108864 pixels)", QSize()},
      {"a grey PNG declaring 4097 x 4096", PngDeclaring(4097, 4096), avatar,
       "declared size 4097x4096 decoded at 4097x4096" + beyond, QSize()},
      {"a BMP declaring 5000 x 5000", bmp, avatar, "declared size 5000x5000 decoded at 5000x5000" + beyond,
       QSize()},
      {"an RGB PNG of 5000 x 5000 with a transparency chunk",
       PngWith(rgb, Chunk("tRNS", QByteArray(6, '\0'))), avatar,
       "declared size 5000x5000 decoded at 5000x5000" + beyond, QSize()},
      {"a JPEG of 6000 x 4000 into 4507 x 3005", CameraJpeg(6000, 4000, true, false), QSize(4507, 3005),
       "declared size 6000x4000 decoded at 5250x3500" + beyond, QSize()},
      {"a grey PNG of 4096 x 4096", BlackPng(4096, 4096, 8, 0), avatar, "", QSize(64, 64)},
      {"an RGB PNG of 5000 x 5000", rgb, avatar, "", QSize(64, 64)},
      {"a JPEG of 6000 x 4000 into 4000 x 2667", CameraJpeg(6000, 4000, true, false), QSize(4000, 2667),
       "",
       PictureReadSize(QSize(6000, 4000), QSize(4000, 2667), Qt::KeepAspectRatio)},
  };
  // A read that passes the checks is not refused because the machine is busy.
  SetPictureTimeBoundScaleForTesting(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    const QImage image = ReadData(c.bytes, c.box, Qt::KeepAspectRatio, PictureUse::kIcon, &error);
    if (c.refusal.empty()) {
      EXPECT_EQ(c.read, image.size()) << error.toStdString();
    } else {
      EXPECT_TRUE(image.isNull());
      EXPECT_EQ(c.refusal, error.toStdString());
      EXPECT_EQ(-1, LastPictureDecoderMeasure().decoder_pid) << "refused before any decoder";
    }
  }
  SetPictureTimeBoundScaleForTesting(1);
}

}  // namespace
}  // namespace picture_reader_faults
}  // namespace ui
