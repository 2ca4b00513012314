#include "ui/picture_decoder/decoder_process.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"
#include "ui/picture_decoder/picture_wire.h"
#include "ui/picture_decoder/test/decoder_test_util.h"
#include "ui/picture_decoder/test/picture_fixtures.h"
#include "ui/test/child_run_test_util.h"

namespace ui {
namespace {

using std::chrono::milliseconds;

const char kDecoder[] = LUMORA_PICTURE_DECODER;
constexpr int64_t kIconBound = int64_t{96} << 20;

#if defined(LUMORA_ASAN) || defined(LUMORA_TSAN)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

DecoderClock::time_point Within(milliseconds limit = milliseconds(60000)) {
  return DecoderClock::now() + base::test::ScaledTimeout(limit);
}

std::unique_ptr<DecoderProcess> StartDecoder(int64_t bound = kIconBound) {
  std::string why;
  std::unique_ptr<DecoderProcess> process = DecoderProcess::Start(kDecoder, bound, Within(), &why);
  EXPECT_TRUE(process) << why;
  return process;
}

PictureRequest RequestFor(PictureFormat format, const QSize& size, const QByteArray& bytes) {
  PictureRequest request;
  request.format = format;
  request.size = size;
  request.most_bytes = static_cast<uint64_t>(bytes.size());
  return request;
}

QImage Red(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(Qt::red));
  return image;
}

// A 1 x 1 GIF whose codes take the decoder many seconds.
const QByteArray& SlowGif() {
  static const QByteArray* gif = new QByteArray(ui_test::GifExpandingWithoutEnd(8 << 20));
  return *gif;
}

// Each format is read with its own decoder at the size asked for, its
// pixels as they were.
TEST(DecoderProcessTest, ReadsEachFormatAtTheSizeAskedFor) {
  struct Case {
    PictureFormat format;
    QByteArray bytes;
  };
  const Case cases[] = {
      {PictureFormat::kPng, ui_test::Encoded(Red(40, 20), "PNG")},
      {PictureFormat::kJpeg, ui_test::Encoded(Red(40, 20), "JPEG")},
      {PictureFormat::kBmp, ui_test::Encoded(Red(40, 20), "BMP")},
      {PictureFormat::kIco, ui_test::Encoded(Red(40, 20), "ICO")},
      {PictureFormat::kGif, ui_test::GifOf(40, 20)},
  };
  std::unique_ptr<DecoderProcess> decoder = StartDecoder();
  ASSERT_TRUE(decoder);
  for (const Case& c : cases) {
    SCOPED_TRACE(QtDecoderName(c.format));
    ui_test::MemoryFile file(c.bytes);
    const DecodeOutcome outcome =
        decoder->Read(RequestFor(c.format, QSize(20, 10), c.bytes), file.descriptor(), Within());
    ASSERT_TRUE(outcome.read) << outcome.reason;
    EXPECT_EQ(QSize(20, 10), outcome.image.size());
    if (c.format != PictureFormat::kGif) {
      const QColor middle = outcome.image.pixelColor(10, 5);
      EXPECT_GT(middle.red(), 200);
      EXPECT_LT(middle.green(), 50);
    }
    EXPECT_TRUE(decoder->reusable());
  }
  // A picture its decoder cannot read is no fault of the decoder's.
  const char kGarbage[] = "\x89PNG\r\n\x1a\n and then nothing of a picture";
  const QByteArray garbage(kGarbage, sizeof(kGarbage) - 1);
  ui_test::MemoryFile file(garbage);
  const DecodeOutcome outcome = decoder->Read(
      RequestFor(PictureFormat::kPng, QSize(20, 10), garbage), file.descriptor(), Within());
  EXPECT_FALSE(outcome.read);
  EXPECT_FALSE(outcome.decoder_failed);
  EXPECT_FALSE(outcome.reason.empty());
  EXPECT_TRUE(decoder->reusable());
}

// The limit is on the decoder's data, soft and hard alike (it cannot raise
// it), at what it held once ready plus its bound.
TEST(DecoderProcessTest, ItsDataIsLimitedToWhatItHeldOnceReadyPlusItsBound) {
  std::unique_ptr<DecoderProcess> decoder = StartDecoder();
  ASSERT_TRUE(decoder);
  const std::string limits = "/proc/" + std::to_string(decoder->pid()) + "/limits";
  FILE* file = fopen(limits.c_str(), "re");
  ASSERT_TRUE(file);
  char line[256];
  unsigned long long soft = 0, hard = 0;
  while (fgets(line, sizeof(line), file))
    sscanf(line, "Max data size %llu %llu", &soft, &hard);
  fclose(file);
  const std::string status = "/proc/" + std::to_string(decoder->pid()) + "/status";
  file = fopen(status.c_str(), "re");
  ASSERT_TRUE(file);
  long long data_kib = 0;
  while (fgets(line, sizeof(line), file))
    sscanf(line, "VmData: %lld", &data_kib);
  fclose(file);
  EXPECT_EQ(soft, hard);
  // What it holds now, idle, is what it held once ready, but for the
  // allocator's own small pieces.
  EXPECT_NEAR(static_cast<double>(soft), static_cast<double>(data_kib * 1024 + kIconBound),
              1 << 20);
}

// A decode that would take more than the bound fails inside the decoder,
// whatever it takes it for, and its data never goes past the bound; with
// the bound above what it takes it reads. The grey PNG with transparency is
// an ordinary photo that takes about 60 MiB into an avatar.
TEST(DecoderProcessTest, APictureThatTakesMoreThanItsBoundFailsInsideTheDecoder) {
  const QByteArray grey =
      ui_test::PngWith(ui_test::BlackPng(4000, 3000, 8, 0), ui_test::Chunk("tRNS", QByteArray(2, '\0')));
  ui_test::MemoryFile file(grey);
  for (const int64_t bound : {int64_t{32} << 20, kIconBound}) {
    SCOPED_TRACE(bound);
    std::unique_ptr<DecoderProcess> decoder = StartDecoder(bound);
    ASSERT_TRUE(decoder);
    const DecodeOutcome outcome = decoder->Read(
        RequestFor(PictureFormat::kPng, QSize(64, 64), grey), file.descriptor(), Within());
    printf("[ bound %lld MiB ] %s, data peak %lld KiB, resident peak %lld KiB\n",
           static_cast<long long>(bound >> 20), outcome.read ? "read" : outcome.reason.c_str(),
           static_cast<long long>(outcome.data_peak_bytes / 1024),
           static_cast<long long>(outcome.resident_peak_bytes / 1024));
    EXPECT_EQ(bound == kIconBound, outcome.read) << outcome.reason;
    EXPECT_LE(outcome.data_peak_bytes, bound);
    // Its resident peak holds the pages of code and stack the decode
    // touches too.
    if (!kSanitized) {
      EXPECT_LE(outcome.resident_peak_bytes, bound + (1 << 20));
    }
    EXPECT_GT(outcome.resident_peak_bytes, bound == kIconBound ? 32 << 20 : 0);
  }
}

// A decoder that cannot be started, or ends or hangs before it is ready,
// says why and leaves no process behind.
TEST(DecoderProcessTest, ADecoderThatCannotBeStartedSaysWhyAndLeavesNothing) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string not_executable = dir.GetPath().Append("not-executable").value();
  const std::string sleeper = dir.GetPath().Append("sleeper").value();
  {
    QFile file(QString::fromStdString(not_executable));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    QFile script(QString::fromStdString(sleeper));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 1000\n");
  }
  ASSERT_EQ(0, chmod(sleeper.c_str(), 0700));
  struct Case {
    std::string program;
    milliseconds limit;
    std::string why;
  };
  const Case cases[] = {
      {dir.GetPath().Append("absent").value(), milliseconds(60000),
       dir.GetPath().Append("absent").value() + ": No such file or directory"},
      {not_executable, milliseconds(60000), not_executable + ": Permission denied"},
      {"/bin/true", milliseconds(60000), "exited with 0 before it was ready"},
      {sleeper, milliseconds(300), "not ready in time"},
  };
  const std::vector<pid_t> children = ui_test::ChildPids();
  const int descriptors = ui_test::OpenDescriptorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::string why;
    const auto started = DecoderClock::now();
    EXPECT_FALSE(DecoderProcess::Start(c.program, kIconBound, DecoderClock::now() + c.limit, &why));
    EXPECT_EQ(c.why, why);
    EXPECT_GE(DecoderClock::now() - started, c.limit == milliseconds(300) ? c.limit : milliseconds(0));
    EXPECT_EQ(children, ui_test::ChildPids());
    EXPECT_EQ(descriptors, ui_test::OpenDescriptorCount());
  }
}

// A decoder that crashes costs its picture: it is reaped, says so, and is
// not used again.
TEST(DecoderProcessTest, ACrashCostsOnlyItsPicture) {
  std::unique_ptr<DecoderProcess> decoder = StartDecoder();
  ASSERT_TRUE(decoder);
  const pid_t pid = decoder->pid();
  const QByteArray png = ui_test::Encoded(Red(8, 8), "PNG");
  ui_test::MemoryFile file(png);
  PictureRequest request = RequestFor(PictureFormat::kPng, QSize(8, 8), png);
  request.fault = DecoderFault::kCrash;
  const DecodeOutcome outcome = decoder->Read(request, file.descriptor(), Within());
  EXPECT_FALSE(outcome.read);
  EXPECT_TRUE(outcome.decoder_failed);
  EXPECT_EQ("its decoder ended by signal 11", outcome.reason);
  EXPECT_FALSE(decoder->reusable());
  EXPECT_TRUE(ui_test::IsGone(pid));
  int status = 0;
  EXPECT_EQ(-1, waitpid(pid, &status, WNOHANG)) << "reaped";
  EXPECT_FALSE(decoder->Read(RequestFor(PictureFormat::kPng, QSize(8, 8), png), file.descriptor(),
                             Within()).read);
}

// A decoder killed in the middle of a picture ends that read at once, with
// the signal that ended it, and is reaped.
TEST(DecoderProcessTest, ADecoderKilledInTheMiddleOfAPictureIsReaped) {
  std::unique_ptr<DecoderProcess> decoder = StartDecoder();
  ASSERT_TRUE(decoder);
  const pid_t pid = decoder->pid();
  ui_test::MemoryFile file(SlowGif());
  DecodeOutcome outcome;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    outcome = decoder->Read(RequestFor(PictureFormat::kGif, QSize(1, 1), SlowGif()),
                            file.descriptor(), Within());
    done = true;
  });
  EXPECT_EQ(pid, ui_test::BusyChild(Within())) << "the decoder is busy with the picture";
  EXPECT_FALSE(done);
  kill(pid, SIGKILL);
  reader.join();
  EXPECT_FALSE(outcome.read);
  EXPECT_TRUE(outcome.decoder_failed);
  EXPECT_EQ("its decoder ended by signal 9", outcome.reason);
  EXPECT_TRUE(ui_test::IsGone(pid));
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
}

// A reply not come by the deadline ends the decoder then, no later.
TEST(DecoderProcessTest, ADecoderLateWithItsReplyIsKilledAtTheDeadline) {
  std::unique_ptr<DecoderProcess> decoder = StartDecoder();
  ASSERT_TRUE(decoder);
  const pid_t pid = decoder->pid();
  ui_test::MemoryFile file(SlowGif());
  const auto started = DecoderClock::now();
  const DecodeOutcome outcome =
      decoder->Read(RequestFor(PictureFormat::kGif, QSize(1, 1), SlowGif()), file.descriptor(),
                    started + milliseconds(300));
  const auto took = DecoderClock::now() - started;
  EXPECT_FALSE(outcome.read);
  EXPECT_TRUE(outcome.timed_out);
  EXPECT_GE(took, milliseconds(300));
  EXPECT_LT(took, base::test::ScaledTimeout(milliseconds(60000)));
  EXPECT_TRUE(ui_test::IsGone(pid));
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
}

// Run as a child by the next test: starts a decoder on a slow picture and
// ends with its socket still open, in the middle of the picture, printing
// the decoder's pid.
TEST(DecoderProcessChild, DISABLED_EndsInTheMiddleOfAPicture) {
  std::unique_ptr<DecoderProcess> decoder = StartDecoder();
  ASSERT_TRUE(decoder);
  const pid_t pid = decoder->pid();
  ui_test::MemoryFile file(SlowGif());
  std::thread([&] {
    decoder->Read(RequestFor(PictureFormat::kGif, QSize(1, 1), SlowGif()), file.descriptor(),
                  Within());
  }).detach();
  ui_test::BusyChild(Within());
  printf("DECODER %d\n", static_cast<int>(pid));
  fflush(stdout);
  _exit(0);
}

// A decoder whose program ends reads the end of its socket and exits by
// itself, also in the middle of a picture.
TEST(DecoderProcessTest, ADecoderEndsWhenItsProgramEnds) {
  const ui_test::ScopedSubreaper subreaper;
  ASSERT_TRUE(subreaper.ok());
  const ui_test::ChildRun run = ui_test::RunDisabledTestInChild(
      "DecoderProcessChild.DISABLED_EndsInTheMiddleOfAPicture", {}, Within());
  ASSERT_TRUE(run.started) << run.failure;
  int pid = 0;
  const size_t at = run.output.find("DECODER ");
  ASSERT_NE(std::string::npos, at) << run.output;
  ASSERT_EQ(1, sscanf(run.output.c_str() + at, "DECODER %d", &pid));
  const int status = ui_test::WaitForEnd(pid, Within());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Callers at the same time each have a decoder: a small picture is read
// while another caller's decoder is still busy; of the two, one is kept
// idle, and the next caller reads with it.
TEST(DecoderPoolTest, TwoCallersAtOnceEachHaveTheirOwnDecoder) {
  DecoderPool pool(kIconBound);
  ui_test::MemoryFile slow(SlowGif());
  DecodeOutcome slow_outcome;
  std::atomic<bool> slow_done{false};
  std::thread slow_reader([&] {
    slow_outcome = pool.Read(kDecoder, RequestFor(PictureFormat::kGif, QSize(1, 1), SlowGif()),
                             slow.descriptor(), base::test::ScaledTimeout(milliseconds(60000)));
    slow_done = true;
  });
  ASSERT_TRUE(ui_test::WaitFor([] { return ui_test::ChildPids().size() == 1; }, Within()));
  const pid_t busy = ui_test::ChildPids()[0];
  const QByteArray png = ui_test::Encoded(Red(40, 20), "PNG");
  ui_test::MemoryFile file(png);
  const DecodeOutcome quick = pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(20, 10), png),
                                        file.descriptor(), base::test::ScaledTimeout(milliseconds(60000)));
  EXPECT_TRUE(quick.read) << quick.reason;
  EXPECT_NE(busy, quick.decoder);
  EXPECT_FALSE(slow_done) << "the small picture did not wait for the slow one";
  kill(busy, SIGKILL);
  slow_reader.join();
  EXPECT_EQ("its decoder ended by signal 9", slow_outcome.reason);
  EXPECT_EQ(std::vector<pid_t>{quick.decoder}, ui_test::ChildPids());
  const DecodeOutcome next = pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(20, 10), png),
                                       file.descriptor(), base::test::ScaledTimeout(milliseconds(60000)));
  EXPECT_EQ(quick.decoder, next.decoder);
  pool.EndIdle();
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
}

// An idle decoder killed from outside costs no picture: the next one is
// read by a new decoder, and the dead one is reaped.
TEST(DecoderPoolTest, AnIdleDecoderKilledFromOutsideCostsNoPicture) {
  DecoderPool pool(kIconBound);
  const QByteArray png = ui_test::Encoded(Red(8, 8), "PNG");
  ui_test::MemoryFile file(png);
  const auto read = [&] {
    return pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(8, 8), png), file.descriptor(),
                     base::test::ScaledTimeout(milliseconds(60000)));
  };
  const DecodeOutcome first = read();
  ASSERT_TRUE(first.read) << first.reason;
  kill(first.decoder, SIGKILL);
  ASSERT_TRUE(ui_test::WaitFor([&] { return ui_test::IsGone(first.decoder); }, Within()));
  const DecodeOutcome next = read();
  EXPECT_TRUE(next.read) << next.reason;
  EXPECT_NE(first.decoder, next.decoder);
  EXPECT_EQ(std::vector<pid_t>{next.decoder}, ui_test::ChildPids()) << "the dead one reaped";
  pool.EndIdle();
}

// A thousand pictures in a row, some unreadable and some whose decoder
// crashes, leave no process or descriptor behind.
TEST(DecoderPoolTest, AThousandPicturesLeaveNoProcessOrDescriptorBehind) {
  DecoderPool pool(kIconBound);
  const QByteArray png = ui_test::Encoded(Red(40, 20), "PNG");
  const QByteArray jpeg = ui_test::Encoded(Red(40, 20), "JPEG");
  const QByteArray garbage("\xFF\xD8\xFF no picture follows", 22);
  const int descriptors = ui_test::OpenDescriptorCount();
  int read = 0, unreadable = 0, failed = 0;
  for (int i = 0; i < 1000; ++i) {
    const QByteArray& bytes = i % 10 == 5 ? garbage : i % 2 ? png : jpeg;
    PictureRequest request = RequestFor(i % 2 && i % 10 != 5 ? PictureFormat::kPng : PictureFormat::kJpeg,
                                        QSize(20, 10), bytes);
    if (i % 100 == 50)
      request.fault = DecoderFault::kCrash;
    ui_test::MemoryFile file(bytes);
    const DecodeOutcome outcome =
        pool.Read(kDecoder, request, file.descriptor(), base::test::ScaledTimeout(milliseconds(60000)));
    read += outcome.read;
    unreadable += !outcome.read && !outcome.decoder_failed;
    failed += outcome.decoder_failed;
  }
  EXPECT_EQ(890, read);
  EXPECT_EQ(100, unreadable);
  EXPECT_EQ(10, failed);
  EXPECT_EQ(1u, ui_test::ChildPids().size()) << "the one idle decoder";
  pool.EndIdle();
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
  EXPECT_EQ(descriptors, ui_test::OpenDescriptorCount());
}

// Once closed (the program's exit), a pool keeps no decoder idle.
TEST(DecoderPoolTest, AClosedPoolKeepsNoDecoder) {
  DecoderPool pool(kIconBound);
  const QByteArray png = ui_test::Encoded(Red(4, 4), "PNG");
  ui_test::MemoryFile file(png);
  pool.EndIdle(true);
  EXPECT_TRUE(pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(4, 4), png), file.descriptor(),
                        base::test::ScaledTimeout(milliseconds(60000)))
                  .read);
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
}

}  // namespace
}  // namespace ui
