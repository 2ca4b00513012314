#include "ui/picture_decoder/decoder_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/test/resident_memory.h"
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

// A time bound no ordinary read reaches, of CPU and of the wall clock.
DecodeTimeBound Generous() {
  return {base::test::ScaledTimeout(milliseconds(60000)), base::test::ScaledTimeout(milliseconds(60000))};
}

std::unique_ptr<DecoderProcess> StartDecoder(int64_t bound = kIconBound) {
  std::string why;
  std::unique_ptr<DecoderProcess> process = DecoderProcess::Start(kDecoder, bound, Generous(), &why);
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
        decoder->Read(RequestFor(c.format, QSize(20, 10), c.bytes), file.descriptor(), Generous());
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
      RequestFor(PictureFormat::kPng, QSize(20, 10), garbage), file.descriptor(), Generous());
  EXPECT_FALSE(outcome.read);
  EXPECT_FALSE(outcome.decoder_failed);
  EXPECT_FALSE(outcome.reason.empty());
  EXPECT_TRUE(decoder->reusable());
}

// The limit is on the decoder's data, soft and hard alike (it cannot raise
// it), at what it held once ready plus its bound and what it keeps: its data, not its
// resident size, which a heap that keeps untouched room (glibc's top pad,
// here 64 MiB) leaves far below.
TEST(DecoderProcessTest, ItsDataIsLimitedToWhatItHeldOnceReadyPlusItsBound) {
  const QByteArray grey =
      ui_test::PngWith(ui_test::BlackPng(4000, 3000, 8, 0), ui_test::Chunk("tRNS", QByteArray(2, '\0')));
  ui_test::MemoryFile file(grey);
  for (const bool padded : {false, true}) {
    SCOPED_TRACE(padded ? "a heap with 64 MiB of room" : "as it starts");
    if (padded)
      setenv("GLIBC_TUNABLES", "glibc.malloc.top_pad=67108864", 1);
    std::unique_ptr<DecoderProcess> decoder = StartDecoder();
    unsetenv("GLIBC_TUNABLES");
    ASSERT_TRUE(decoder);
    const std::string limits = "/proc/" + std::to_string(decoder->pid()) + "/limits";
    FILE* limits_file = fopen(limits.c_str(), "re");
    ASSERT_TRUE(limits_file);
    char line[256];
    unsigned long long soft = 0, hard = 0;
    while (fgets(line, sizeof(line), limits_file))
      sscanf(line, "Max data size %llu %llu", &soft, &hard);
    fclose(limits_file);
    const std::string status = "/proc/" + std::to_string(decoder->pid()) + "/status";
    FILE* status_file = fopen(status.c_str(), "re");
    ASSERT_TRUE(status_file);
    long long data_kib = 0, resident_kib = 0;
    while (fgets(line, sizeof(line), status_file)) {
      sscanf(line, "VmData: %lld", &data_kib);
      sscanf(line, "VmRSS: %lld", &resident_kib);
    }
    fclose(status_file);
    EXPECT_EQ(soft, hard);
    // What it holds now, idle, is what it held once ready, but for the
    // allocator's own small pieces.
    EXPECT_NEAR(static_cast<double>(soft),
                static_cast<double>(data_kib * 1024 + kIconBound + DecoderKeptBytes(kIconBound)),
                1 << 20);
    if (padded && !kSanitized) {
      EXPECT_GT(data_kib - resident_kib, 32 * 1024) << "the room is there, untouched";
    }
    // And a photo that takes 60 MiB has all of its bound.
    const DecodeOutcome outcome = decoder->Read(
        RequestFor(PictureFormat::kPng, QSize(64, 64), grey), file.descriptor(), Generous());
    EXPECT_TRUE(outcome.read) << outcome.reason;
  }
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
        RequestFor(PictureFormat::kPng, QSize(64, 64), grey), file.descriptor(), Generous());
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
  // A program of the working folder is never run, nor one found on PATH.
  const Case cases[] = {
      {dir.GetPath().Append("absent").value(), milliseconds(60000),
       dir.GetPath().Append("absent").value() + ": No such file or directory"},
      {not_executable, milliseconds(60000), not_executable + ": Permission denied"},
      {"/bin/true", milliseconds(60000), "exited with 0 before it was ready"},
      {"sleeper", milliseconds(60000), "not an absolute path: sleeper"},
      {"", milliseconds(60000), "the folder of this program is unknown"},
      // It spends no CPU: the backstop ends it.
      {sleeper, milliseconds(300), "not ready in time"},
  };
  const std::vector<pid_t> children = ui_test::ChildPids();
  const int descriptors = ui_test::OpenDescriptorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::string why;
    const auto started = DecoderClock::now();
    EXPECT_FALSE(DecoderProcess::Start(c.program, kIconBound, {Generous().cpu, c.limit}, &why));
    EXPECT_EQ(c.why, why);
    EXPECT_GE(DecoderClock::now() - started, c.limit == milliseconds(300) ? c.limit : milliseconds(0));
    EXPECT_EQ(children, ui_test::ChildPids());
    EXPECT_EQ(descriptors, ui_test::OpenDescriptorCount());
  }
}

// A decoder that holds more data once ready than it says is not used: a
// limit set on what it said would bound nothing it held, and the looks at
// its data, capped at that limit, would hide what it held. Here a script
// says "ready" with 4 KiB held, holding a shell's 200 KiB or more, beside
// a bound of 16 KiB.
TEST(DecoderProcessTest, ADecoderHoldingMoreThanItSaidIsNotUsed) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string ready = dir.GetPath().Append("ready").value();
  const std::string script = dir.GetPath().Append("says-less").value();
  {
    QFile frame(QString::fromStdString(ready));
    ASSERT_TRUE(frame.open(QIODevice::WriteOnly));
    const std::string bytes = EncodeReady(4096);
    ASSERT_EQ(static_cast<qint64>(bytes.size()), frame.write(bytes.data(), static_cast<qint64>(bytes.size())));
    QFile file(QString::fromStdString(script));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // It waits on its socket, holding still, until it is ended.
    file.write(("#!/bin/sh\ncat '" + ready + "' >&3\nread -r line <&3\n").c_str());
  }
  ASSERT_EQ(0, chmod(script.c_str(), 0700));
  const std::vector<pid_t> children = ui_test::ChildPids();
  const int descriptors = ui_test::OpenDescriptorCount();
  std::string why;
  EXPECT_FALSE(DecoderProcess::Start(script, 16 << 10, Generous(), &why));
  EXPECT_EQ(0u, why.rfind("its memory could not be bounded: it holds ", 0)) << why;
  EXPECT_NE(std::string::npos, why.find("more than it said")) << why;
  EXPECT_EQ(children, ui_test::ChildPids());
  EXPECT_EQ(descriptors, ui_test::OpenDescriptorCount());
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
  const DecodeOutcome outcome = decoder->Read(request, file.descriptor(), Generous());
  EXPECT_FALSE(outcome.read);
  EXPECT_TRUE(outcome.decoder_failed);
  EXPECT_EQ("its decoder ended by signal 11", outcome.reason);
  EXPECT_FALSE(decoder->reusable());
  EXPECT_TRUE(ui_test::IsGone(pid));
  int status = 0;
  EXPECT_EQ(-1, waitpid(pid, &status, WNOHANG)) << "reaped";
  EXPECT_FALSE(decoder->Read(RequestFor(PictureFormat::kPng, QSize(8, 8), png), file.descriptor(),
                             Generous()).read);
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
                            file.descriptor(), Generous());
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

// A decoder that spends its CPU bound on a picture is ended then, no later.
TEST(DecoderProcessTest, ADecoderSpendingItsCpuBoundIsKilledThen) {
  std::unique_ptr<DecoderProcess> decoder = StartDecoder();
  ASSERT_TRUE(decoder);
  const pid_t pid = decoder->pid();
  ui_test::MemoryFile file(SlowGif());
  const DecodeOutcome outcome =
      decoder->Read(RequestFor(PictureFormat::kGif, QSize(1, 1), SlowGif()), file.descriptor(),
                    {milliseconds(300), Generous().backstop});
  EXPECT_FALSE(outcome.read);
  EXPECT_TRUE(outcome.timed_out);
  EXPECT_TRUE(outcome.decoder_failed);
  // Its own CPU decides, looked at every 10 ms.
  EXPECT_GE(outcome.cpu, milliseconds(300));
  EXPECT_LT(outcome.cpu, milliseconds(1000));
  EXPECT_TRUE(ui_test::IsGone(pid));
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
}

// A decoder that spends no CPU, stopped (SIGSTOP) idle or in the middle of
// a picture, ends at the backstop, and is reaped.
TEST(DecoderProcessTest, AStoppedDecoderEndsAtTheBackstop) {
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "stopped in the middle of a picture" : "stopped while idle");
    std::unique_ptr<DecoderProcess> decoder = StartDecoder();
    ASSERT_TRUE(decoder);
    const pid_t pid = decoder->pid();
    ui_test::MemoryFile file(SlowGif());
    DecodeOutcome outcome;
    if (!busy)
      kill(pid, SIGSTOP);
    // Time for a loaded machine to show it busy; a read that ends at the
    // backstop before it is stopped ends as this test says all the same.
    const milliseconds backstop(busy ? 2000 : 500);
    const DecoderClock::time_point started = DecoderClock::now();
    std::thread reader([&] {
      outcome = decoder->Read(RequestFor(PictureFormat::kGif, QSize(1, 1), SlowGif()),
                              file.descriptor(), {Generous().cpu, backstop});
    });
    if (busy && ui_test::BusyChild(Within()) == pid)
      kill(pid, SIGSTOP);
    reader.join();
    EXPECT_FALSE(outcome.read);
    EXPECT_TRUE(outcome.timed_out);
    EXPECT_TRUE(outcome.decoder_failed);
    EXPECT_GE(DecoderClock::now() - started, backstop);
    EXPECT_LT(outcome.cpu, Generous().cpu);
    EXPECT_TRUE(ui_test::IsGone(pid));
    EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
  }
}

// A decoder that answers "ready" in place of its reply, or sends its reply
// twice, is not believed for the next picture: the first is ended at
// once, the second reads no other picture after it (its extra reply is
// another request's), and each is reaped.
TEST(DecoderProcessTest, ADecoderAnsweringOutOfTurnReadsNoMore) {
  const QByteArray red = ui_test::Encoded(Red(40, 20), "PNG");
  QImage blue_picture(40, 20, QImage::Format_RGB32);
  blue_picture.fill(QColor(Qt::blue));
  const QByteArray blue = ui_test::Encoded(blue_picture, "PNG");
  ui_test::MemoryFile red_file(red);
  ui_test::MemoryFile blue_file(blue);
  {
    std::unique_ptr<DecoderProcess> decoder = StartDecoder();
    ASSERT_TRUE(decoder);
    const pid_t pid = decoder->pid();
    PictureRequest request = RequestFor(PictureFormat::kPng, QSize(20, 10), red);
    request.fault = DecoderFault::kAnswerReady;
    const DecodeOutcome outcome = decoder->Read(request, red_file.descriptor(), Generous());
    EXPECT_FALSE(outcome.read);
    EXPECT_TRUE(outcome.decoder_failed);
    EXPECT_FALSE(decoder->reusable());
    EXPECT_TRUE(ui_test::IsGone(pid));
    EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
  }
  {
    std::unique_ptr<DecoderProcess> decoder = StartDecoder();
    ASSERT_TRUE(decoder);
    const pid_t pid = decoder->pid();
    PictureRequest request = RequestFor(PictureFormat::kPng, QSize(20, 10), red);
    request.fault = DecoderFault::kExtraReply;
    const DecodeOutcome first = decoder->Read(request, red_file.descriptor(), Generous());
    ASSERT_TRUE(first.read) << first.reason;
    EXPECT_GT(first.image.pixelColor(10, 5).red(), 200);
    const DecodeOutcome next = decoder->Read(RequestFor(PictureFormat::kPng, QSize(20, 10), blue),
                                             blue_file.descriptor(), Generous());
    EXPECT_FALSE(next.read) << "the red picture again, in the blue one's place";
    EXPECT_TRUE(next.decoder_failed);
    EXPECT_FALSE(decoder->reusable());
    EXPECT_TRUE(ui_test::IsGone(pid));
  }
  // Through a pool, the picture after one sent twice is its own or, where
  // the extra reply came late, refused for a reason that passes.
  DecoderPool pool(kIconBound, 4);
  for (int i = 0; i < 20; ++i) {
    PictureRequest request = RequestFor(PictureFormat::kPng, QSize(20, 10), red);
    request.fault = DecoderFault::kExtraReply;
    ASSERT_TRUE(pool.Read(kDecoder, request, red_file.descriptor(), Generous()).read);
    const DecodeOutcome next = pool.Read(
        kDecoder, RequestFor(PictureFormat::kPng, QSize(20, 10), blue), blue_file.descriptor(), Generous());
    if (next.read) {
      EXPECT_GT(next.image.pixelColor(10, 5).blue(), 200);
      EXPECT_LT(next.image.pixelColor(10, 5).red(), 50);
    } else {
      EXPECT_TRUE(next.decoder_failed) << next.reason;
    }
  }
  pool.EndIdle();
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
}

// The minor page faults |pid| has taken, from /proc (-1 where unknown).
long MinorFaultsOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* file = fopen(path.c_str(), "re");
  if (!file)
    return -1;
  char line[1024] = {};
  const bool got = fgets(line, sizeof(line), file) != nullptr;
  fclose(file);
  // The fields after the name in parentheses: state is the 3rd, minflt
  // the 10th.
  const char* after = got ? strrchr(line, ')') : nullptr;
  long faults = -1;
  if (!after || sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %ld", &faults) != 1)
    return -1;
  return faults;
}

// A page's decoder keeps what a picture freed for the next one: the next
// picture of that size reuses those pages, where a decoder that gave all
// back took every page of it in anew (2,025 pages of 4 KiB for a
// 1920 x 1080 picture; on a virtual machine as costly as its decode). Huge
// pages are off for the decoder, so the count is of 4 KiB pages on any
// machine. What it keeps stays within its limit, and it is reused.
TEST(DecoderProcessTest, APagesDecoderReusesWhatItsLastPictureFreed) {
  const QByteArray page = ui_test::Photo(1920, 1080, "JPEG");
  ui_test::MemoryFile file(page);
  const int64_t page_bound = int64_t{576} << 20;
  ASSERT_EQ(0, prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0));
  std::unique_ptr<DecoderProcess> decoder = StartDecoder(page_bound);
  ASSERT_EQ(0, prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0));
  ASSERT_TRUE(decoder);
  const PictureRequest request = RequestFor(PictureFormat::kJpeg, QSize(1920, 1080), page);
  const DecodeOutcome first = decoder->Read(request, file.descriptor(), Generous());
  ASSERT_TRUE(first.read) << first.reason;
  ASSERT_TRUE(decoder->reusable());
  const long before = MinorFaultsOf(decoder->pid());
  ASSERT_GE(before, 0);
  const DecodeOutcome second = decoder->Read(request, file.descriptor(), Generous());
  ASSERT_TRUE(second.read) << second.reason;
  const long faults = MinorFaultsOf(decoder->pid()) - before;
  const long picture_pages = 1920 * 1080 * 4 / 4096;
  printf("the second page took %ld minor faults (its picture is %ld pages)\n", faults,
         picture_pages);
  // A sanitizer's allocator keeps its own ways.
  if (!kSanitized) {
    EXPECT_LT(faults, picture_pages / 4);
  }
  EXPECT_TRUE(decoder->reusable());
  EXPECT_EQ(first.decoder, second.decoder);
  EXPECT_EQ(page_bound + DecoderKeptBytes(page_bound), second.data_bound_bytes);
  EXPECT_LE(second.data_peak_bytes, second.data_bound_bytes);
}

// Ending the pool's reads ends the one in flight at once with its decoder,
// though the decoder never answers (stopped) and its bounds are an hour;
// a read asked meanwhile is refused at once, with no decoder started for
// it, and once the reads resume, a read reads.
TEST(DecoderProcessTest, EndingThePoolsReadsEndsTheReadInFlightAndItsDecoder) {
  const DecodeTimeBound hour = {std::chrono::hours(1), std::chrono::hours(1)};
  ui_test::MemoryFile slow(SlowGif());
  DecoderPool pool(kIconBound, 2);
  std::future<DecodeOutcome> in_flight = std::async(std::launch::async, [&] {
    return pool.Read(kDecoder, RequestFor(PictureFormat::kGif, QSize(1, 1), SlowGif()),
                     slow.descriptor(), hour);
  });
  const pid_t busy = ui_test::BusyChild(Within());
  ASSERT_GT(busy, 0);
  ASSERT_EQ(0, kill(busy, SIGSTOP));
  pool.EndReads();
  const bool ended = in_flight.wait_for(base::test::ScaledTimeout(milliseconds(60000))) ==
                     std::future_status::ready;
  if (!ended)
    kill(busy, SIGKILL);  // so that the read ends and the test with it
  const DecodeOutcome outcome = in_flight.get();
  ASSERT_TRUE(ended) << "the read waited for its bound";
  EXPECT_FALSE(outcome.read);
  EXPECT_TRUE(outcome.decoder_failed);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(busy, outcome.decoder);
  EXPECT_TRUE(ui_test::IsGone(busy));

  const QByteArray png = ui_test::Encoded(Red(40, 20), "PNG");
  ui_test::MemoryFile file(png);
  const DecodeOutcome later = pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(20, 10), png),
                                        file.descriptor(), Generous());
  EXPECT_FALSE(later.read);
  EXPECT_TRUE(later.stopped);
  EXPECT_EQ(-1, later.decoder);
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());

  pool.ResumeReads();
  const DecodeOutcome resumed = pool.Read(
      kDecoder, RequestFor(PictureFormat::kPng, QSize(20, 10), png), file.descriptor(), Generous());
  EXPECT_TRUE(resumed.read) << resumed.reason;
  pool.EndIdle();
}

// A child forked from a process whose reads are ended reads as ever: the
// stop is its parent's, not its own.
TEST(DecoderProcessTest, AForkedChildReadsWhileItsParentsReadsAreEnded) {
  const QByteArray png = ui_test::Encoded(Red(40, 20), "PNG");
  ui_test::MemoryFile file(png);
  const PictureRequest request = RequestFor(PictureFormat::kPng, QSize(20, 10), png);
  DecoderPool pool(kIconBound, 2);
  ASSERT_TRUE(pool.Read(kDecoder, request, file.descriptor(), Generous()).read);
  pool.EndIdle();
  pool.EndReads();
  const pid_t child = fork();
  if (child == 0) {
    const DecodeOutcome outcome = pool.Read(kDecoder, request, file.descriptor(), Generous());
    pool.EndIdle();
    _exit(outcome.read ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  const int status = ui_test::WaitForEnd(child, Within());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_FALSE(pool.Read(kDecoder, request, file.descriptor(), Generous()).read);
  pool.ResumeReads();
  EXPECT_TRUE(pool.Read(kDecoder, request, file.descriptor(), Generous()).read);
  pool.EndIdle();
}

// A decoder whose data has not come back to what it held once ready has
// less room under its limit: it reads no more, and the next picture of
// its pool has a new decoder with the whole bound.
TEST(DecoderProcessTest, ADecoderWhoseDataGrewIsNotReused) {
  const QByteArray png = ui_test::Encoded(Red(40, 20), "PNG");
  ui_test::MemoryFile file(png);
  PictureRequest keeping = RequestFor(PictureFormat::kPng, QSize(20, 10), png);
  keeping.fault = DecoderFault::kKeepMemory;
  {
    std::unique_ptr<DecoderProcess> decoder = StartDecoder();
    ASSERT_TRUE(decoder);
    EXPECT_TRUE(decoder->Read(keeping, file.descriptor(), Generous()).read);
    EXPECT_FALSE(decoder->reusable());
  }
  DecoderPool pool(kIconBound, 4);
  const DecodeOutcome kept = pool.Read(kDecoder, keeping, file.descriptor(), Generous());
  ASSERT_TRUE(kept.read) << kept.reason;
  const DecodeOutcome next = pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(20, 10), png),
                                       file.descriptor(), Generous());
  ASSERT_TRUE(next.read) << next.reason;
  EXPECT_NE(kept.decoder, next.decoder);
  EXPECT_TRUE(ui_test::IsGone(kept.decoder));
  pool.EndIdle();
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
                  Generous());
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
  DecoderPool pool(kIconBound, 4);
  ui_test::MemoryFile slow(SlowGif());
  DecodeOutcome slow_outcome;
  std::atomic<bool> slow_done{false};
  std::thread slow_reader([&] {
    slow_outcome = pool.Read(kDecoder, RequestFor(PictureFormat::kGif, QSize(1, 1), SlowGif()),
                             slow.descriptor(), Generous());
    slow_done = true;
  });
  ASSERT_TRUE(ui_test::WaitFor([] { return ui_test::ChildPids().size() == 1; }, Within()));
  const pid_t busy = ui_test::ChildPids()[0];
  const QByteArray png = ui_test::Encoded(Red(40, 20), "PNG");
  ui_test::MemoryFile file(png);
  const DecodeOutcome quick = pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(20, 10), png),
                                        file.descriptor(), Generous());
  EXPECT_TRUE(quick.read) << quick.reason;
  EXPECT_NE(busy, quick.decoder);
  EXPECT_FALSE(slow_done) << "the small picture did not wait for the slow one";
  kill(busy, SIGKILL);
  slow_reader.join();
  EXPECT_EQ("its decoder ended by signal 9", slow_outcome.reason);
  EXPECT_EQ(std::vector<pid_t>{quick.decoder}, ui_test::ChildPids());
  const DecodeOutcome next = pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(20, 10), png),
                                       file.descriptor(), Generous());
  EXPECT_EQ(quick.decoder, next.decoder);
  pool.EndIdle();
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
}

// An idle decoder killed from outside is reaped when it ends, with no read
// to find it, and costs no picture: the next one is read by a new decoder.
TEST(DecoderPoolTest, AnIdleDecoderKilledFromOutsideIsReapedAndCostsNoPicture) {
  DecoderPool pool(kIconBound, 4);
  const QByteArray png = ui_test::Encoded(Red(8, 8), "PNG");
  ui_test::MemoryFile file(png);
  const auto read = [&] {
    return pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(8, 8), png), file.descriptor(),
                     Generous());
  };
  const DecodeOutcome first = read();
  ASSERT_TRUE(first.read) << first.reason;
  kill(first.decoder, SIGKILL);
  EXPECT_TRUE(ui_test::WaitFor([] { return ui_test::ChildPids().empty(); }, Within()))
      << "no zombie left";
  const DecodeOutcome next = read();
  EXPECT_TRUE(next.read) << next.reason;
  EXPECT_NE(first.decoder, next.decoder);
  EXPECT_EQ(std::vector<pid_t>{next.decoder}, ui_test::ChildPids());
  pool.EndIdle();
}

// The idle decoder killed just before each request, with no time for the
// reaper to see it: every picture reads all the same, sent once more to
// a new decoder.
TEST(DecoderPoolTest, AnIdleDecoderKilledJustBeforeARequestCostsNoPicture) {
  DecoderPool pool(kIconBound, 4);
  const QByteArray png = ui_test::Encoded(Red(8, 8), "PNG");
  ui_test::MemoryFile file(png);
  DecodeOutcome outcome =
      pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(8, 8), png), file.descriptor(), Generous());
  ASSERT_TRUE(outcome.read) << outcome.reason;
  int read = 0;
  for (int i = 0; i < 100; ++i) {
    kill(outcome.decoder, SIGKILL);
    outcome = pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(8, 8), png), file.descriptor(),
                        Generous());
    read += outcome.read;
    if (!outcome.read)
      ADD_FAILURE() << outcome.reason;
  }
  EXPECT_EQ(100, read);
  pool.EndIdle();
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
}

// 32 callers at once: each has its picture, never more decoders alive
// than the pool's number (zombies counted), and more than one kept idle
// after.
TEST(DecoderPoolTest, ThirtyTwoCallersAtOnceShareTheirPoolsDecoders) {
  constexpr int kMost = 4;
  DecoderPool pool(kIconBound, kMost);
  const QByteArray png = ui_test::Encoded(Red(600, 400), "PNG");
  std::atomic<bool> done{false};
  std::atomic<size_t> most_seen{0};
  std::thread watcher([&] {
    while (!done) {
      const size_t now = ui_test::ChildPids().size();
      if (now > most_seen)
        most_seen = now;
    }
  });
  std::atomic<int> read{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 32; ++i) {
    callers.emplace_back([&] {
      ui_test::MemoryFile file(png);
      const DecodeOutcome outcome = pool.Read(
          kDecoder, RequestFor(PictureFormat::kPng, QSize(60, 40), png), file.descriptor(), Generous());
      read += outcome.read;
    });
  }
  for (std::thread& caller : callers)
    caller.join();
  done = true;
  watcher.join();
  EXPECT_EQ(32, read);
  EXPECT_LE(pool.most_alive_so_far(), kMost);
  EXPECT_LE(most_seen, static_cast<size_t>(kMost));
  EXPECT_GT(most_seen, 1u);
  EXPECT_GT(ui_test::ChildPids().size(), 1u) << "more than one kept idle";
  pool.EndIdle();
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
}

// A caller that waits its turn behind busy decoders is not bounded by that
// wait: it waits longer than its backstop and reads once a decoder is
// free.
TEST(DecoderPoolTest, TheWaitForADecoderIsNoPartOfTheTimeBound) {
  DecoderPool pool(kIconBound, 1);
  ui_test::MemoryFile slow(SlowGif());
  std::thread slow_reader([&] {
    pool.Read(kDecoder, RequestFor(PictureFormat::kGif, QSize(1, 1), SlowGif()), slow.descriptor(),
              Generous());
  });
  const pid_t busy = ui_test::BusyChild(Within());
  ASSERT_GT(busy, 0);
  const QByteArray png = ui_test::Encoded(Red(40, 20), "PNG");
  ui_test::MemoryFile file(png);
  const DecoderClock::time_point asked = DecoderClock::now();
  std::atomic<bool> quick_done{false};
  DecodeOutcome quick;
  std::thread quick_reader([&] {
    quick = pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(20, 10), png), file.descriptor(),
                      {Generous().cpu, milliseconds(300)});
    quick_done = true;
  });
  // Its wait is the subject: it outlasts the backstop.
  EXPECT_TRUE(ui_test::WaitFor([&] { return DecoderClock::now() - asked > milliseconds(600); }, Within()));
  EXPECT_FALSE(quick_done) << "it waits for the one decoder";
  EXPECT_EQ(std::vector<pid_t>{busy}, ui_test::ChildPids());
  kill(busy, SIGKILL);
  slow_reader.join();
  quick_reader.join();
  EXPECT_TRUE(quick.read) << quick.reason;
  pool.EndIdle();
}

// A thousand pictures in a row, some unreadable and some whose decoder
// crashes, leave no process or descriptor behind.
TEST(DecoderPoolTest, AThousandPicturesLeaveNoProcessOrDescriptorBehind) {
  DecoderPool pool(kIconBound, 4);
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
        pool.Read(kDecoder, request, file.descriptor(), Generous());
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
  DecoderPool pool(kIconBound, 4);
  const QByteArray png = ui_test::Encoded(Red(4, 4), "PNG");
  ui_test::MemoryFile file(png);
  pool.EndIdle(true);
  EXPECT_TRUE(pool.Read(kDecoder, RequestFor(PictureFormat::kPng, QSize(4, 4), png), file.descriptor(),
                        Generous())
                  .read);
  EXPECT_EQ(std::vector<pid_t>(), ui_test::ChildPids());
}


// Run in a forked child: maps |bytes| of data, and where |limited| limits
// its data, soft and hard alike, to what it then holds and 1 MiB; writes
// what it holds and that limit (0 for none) to |report|, then moves the
// block from place to place until it is killed, as a realloc that grows a
// block by moving it does.
[[noreturn]] void MoveDataWithoutEnd(size_t bytes, bool limited, int report) {
  char* block = static_cast<char*>(
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  // Two places to move it between, reserved (no data until it is there).
  char* room = static_cast<char*>(mmap(nullptr, 4 * bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (block == MAP_FAILED || room == MAP_FAILED)
    _exit(1);
  madvise(block, bytes, MADV_NOHUGEPAGE);
  memset(block, 1, bytes);
  const long held_kib = base::test::ResidentKiB("VmData");
  int64_t held_and_limit[2] = {held_kib < 0 ? -1 : int64_t{held_kib} * 1024, 0};
  if (limited) {
    held_and_limit[1] = held_and_limit[0] + (1 << 20);
    const rlimit data = {static_cast<rlim_t>(held_and_limit[1]), static_cast<rlim_t>(held_and_limit[1])};
    if (setrlimit(RLIMIT_DATA, &data) != 0)
      _exit(1);
  }
  if (write(report, held_and_limit, sizeof(held_and_limit)) != sizeof(held_and_limit))
    _exit(1);
  for (char* to = room;; to = to == room ? room + 2 * bytes : room) {
    block = static_cast<char*>(mremap(block, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, to));
    if (block == MAP_FAILED)
      _exit(1);
  }
}

// The kernel counts a block twice for the moment it moves it, and a look
// at a decoder's data in that moment saw more than its limit lets it hold
// (a page's decoder on a busy machine seemed 32 MiB over). Within its
// limit the block moving is counted once; what a process holds is never
// taken for less, with a limit or without.
TEST(DecoderDataTest, ABlockMovingIsCountedOnceAndWhatIsHeldInFull) {
  constexpr size_t kBlock = size_t{32} << 20;
  for (const bool limited : {true, false}) {
    SCOPED_TRACE(limited ? "under a limit" : "without a limit");
    int report[2];
    ASSERT_EQ(0, pipe2(report, O_CLOEXEC));
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      close(report[0]);
      MoveDataWithoutEnd(kBlock, limited, report[1]);
    }
    close(report[1]);
    int64_t held_and_limit[2] = {-1, -1};
    const bool reported =
        read(report[0], held_and_limit, sizeof(held_and_limit)) == sizeof(held_and_limit);
    close(report[0]);
    int64_t least = -1, most = -1;
    int at_the_limit = 0;
    for (int look = 0; reported && look < 5000; ++look) {
      const int64_t data = DataHeldBy(child);
      least = look == 0 ? data : std::min(least, data);
      most = std::max(most, data);
      at_the_limit += limited && data == held_and_limit[1];
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(reported) << "the child did not start moving its data";
    if (limited)
      printf("looks that fell as the block moved, counted once: %d of 5000\n", at_the_limit);
    EXPECT_GE(least, held_and_limit[0]);
    if (limited) {
      EXPECT_LE(most, held_and_limit[1]);
    }
  }
  // Of a process that is gone, nothing is known.
  const pid_t gone = fork();
  ASSERT_NE(-1, gone);
  if (gone == 0)
    _exit(0);
  ASSERT_EQ(gone, waitpid(gone, nullptr, 0));
  EXPECT_EQ(-1, DataHeldBy(gone));
}

}  // namespace
}  // namespace ui
