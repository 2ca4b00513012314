// libFuzzer target: a picture file the program opens from outside (a
// member's avatar, a shared document's page), checked as the reader checks
// it and decoded in this process as its decoder process decodes it (from
// the bytes it is given: a PNG cut short after its pixels cut and ended),
// under the same bounds. The first input byte chooses the box it is shown in
// (modulo 5: an avatar's 64 x 64 and a list's 320 x 180, read as icons; a
// page's 1920 x 1080, a thin 4000 x 1, or the picture's own size, read as
// pages), the second the aspect-ratio mode (modulo 3); the rest is the
// file.
//
// As in the decoder, the data of this process may grow by the use's bound
// at most while a picture is decoded (RLIMIT_DATA), and the picture's
// bytes stop coming once the decode has run for the use's time bound (the
// program kills the decoder then). The oracle traps when a picture read
// holds more pixels than its use allows or another size than asked, when
// the decode took more memory than the use's bound (the heap's peak under
// a sanitizer, the resident peak without), and when it held the thread
// well past the time bound, in every build.

#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <QByteArray>
#include <QCoreApplication>
#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

#include "base/logging.h"
#include "base/test/resident_memory.h"
#include "ui/base/picture_reader.h"
#include "ui/picture_decoder/picture_decode.h"
#include "ui/picture_decoder/picture_wire.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t),
    void (*free_hook)(const volatile void*)) __attribute__((weak));

// An allocation beyond the bound fails, as in the decoder.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

bool HasHeapHooks() {
  return __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_current_allocated_bytes;
}

// Under a sanitizer every allocation moves the peak, on whichever thread.
std::atomic<size_t> g_peak{0};

void NoteAllocation(const volatile void*, size_t) {
  const size_t now = __sanitizer_get_current_allocated_bytes();
  size_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void NoteFree(const volatile void*) {}

long CpuMs() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec * 1000L + usage.ru_utime.tv_usec / 1000 +
         usage.ru_stime.tv_sec * 1000L + usage.ru_stime.tv_usec / 1000;
}

// The picture's bytes until the decode has run for |bound_ms| of CPU, read
// as from the decoder's file (Qt's JPEG decoder would take a QBuffer's
// bytes all at once). A JPEG's come a small piece at a time, which its
// decoder takes as they come (the others take a short read for the whole),
// so a decode that passes over the picture again and again between reads
// is seen soon after the bound.
class TimedDevice final : public QIODevice {
 public:
  TimedDevice(const QByteArray& bytes, ui::PictureFormat format, long bound_ms)
      : bytes_(bytes),
        piece_(format == ui::PictureFormat::kJpeg ? 512 : bytes.size()),
        bound_ms_(bound_ms),
        start_ms_(CpuMs()) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }

  bool isSequential() const override { return false; }
  qint64 size() const override { return bytes_.size(); }
  bool seek(qint64 position) override {
    if (position < 0 || !QIODevice::seek(position))
      return false;
    offset_ = position;
    return true;
  }

 protected:
  qint64 readData(char* data, qint64 most) override {
    if (CpuMs() - start_ms_ > bound_ms_)
      return -1;
    const qint64 count = std::min({most, piece_, bytes_.size() - offset_});
    if (count <= 0)
      return 0;
    memcpy(data, bytes_.constData() + offset_, static_cast<size_t>(count));
    offset_ += count;
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  const QByteArray& bytes_;
  const qint64 piece_;
  const long bound_ms_;
  const long start_ms_;
  qint64 offset_ = 0;
};

// This process's data may grow by |bound| bytes from now (the hard limit
// stays, so it can be set back).
void LimitData(int64_t bound) {
  rlimit limit = {};
  getrlimit(RLIMIT_DATA, &limit);
  const long data_kib = base::test::ResidentKiB("VmData");
  limit.rlim_cur = bound < 0 || data_kib < 0 ? limit.rlim_max
                                             : static_cast<rlim_t>(data_kib) * 1024 +
                                                   static_cast<rlim_t>(bound);
  setrlimit(RLIMIT_DATA, &limit);
}

// The resident peak set back to what is resident now, so what the decode
// adds shows in it. False when the kernel does not allow it.
bool ResetResidentPeak() {
  const int file = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (file < 0)
    return false;
  const bool reset = write(file, "5", 1) == 1;
  close(file);
  return reset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int argc = 1;
  static char name[] = "picture_reader_fuzzer";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* application = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    if (HasHeapHooks())
      __sanitizer_install_malloc_and_free_hooks(&NoteAllocation, &NoteFree);
    auto* made = new QCoreApplication(argc, argv);
    ui::PrepareDecoding();
    return made;
  }();
  (void)application;
  if (size < 2)
    return 0;
  static const QSize kBoxes[] = {QSize(64, 64), QSize(320, 180), QSize(1920, 1080), QSize(4000, 1),
                                 QSize()};
  static const Qt::AspectRatioMode kModes[] = {Qt::IgnoreAspectRatio, Qt::KeepAspectRatio,
                                               Qt::KeepAspectRatioByExpanding};
  const QSize box = kBoxes[data[0] % 5];
  const ui::PictureUse use = data[0] % 5 < 2 ? ui::PictureUse::kIcon : ui::PictureUse::kPage;
  const Qt::AspectRatioMode mode = kModes[data[1] % 3];
  const QByteArray bytes(reinterpret_cast<const char*>(data + 2), static_cast<int>(size - 2));

  ui::PictureFormat format;
  QSize read_size;
  QByteArray decoder_bytes;
  std::string why;
  if (!ui::CheckPictureBeforeDecoding(bytes, box, mode, use, &format, &read_size, &decoder_bytes,
                                      &why))
    return 0;
  const int64_t bound = ui::BoundsFor(use).max_decoder_bytes;
  const long time_bound_ms = static_cast<long>(ui::PictureTimeBound(use).count());
  size_t grown = 0;
  ui::DecodedPicture decoded;
  const long cpu_at_start = CpuMs();
  {
    TimedDevice device(decoder_bytes, format, time_bound_ms);
    if (HasHeapHooks()) {
      const size_t at_start = __sanitizer_get_current_allocated_bytes();
      g_peak = at_start;
      LimitData(bound);
      decoded = ui::DecodePicture(&device, format, read_size);
      LimitData(-1);
      grown = std::max(g_peak.load(), __sanitizer_get_current_allocated_bytes()) - at_start;
    } else {
      static const bool resettable = ResetResidentPeak();
      if (resettable)
        ResetResidentPeak();
      // Without a reset, the peak so far: only a decode beyond it is seen.
      const long at_start = base::test::ResidentKiB(resettable ? "VmRSS" : "VmHWM");
      LimitData(bound);
      decoded = ui::DecodePicture(&device, format, read_size);
      LimitData(-1);
      const long peak = base::test::ResidentKiB("VmHWM");
      if (at_start >= 0 && peak > at_start)
        grown = static_cast<size_t>(peak - at_start) * 1024;
    }
  }
  if (!decoded.image.isNull() &&
      (decoded.image.size() != read_size ||
       static_cast<qint64>(read_size.width()) * read_size.height() > ui::BoundsFor(use).max_pixels)) {
    __builtin_trap();  // a picture of another size, or beyond the use's pixels
  }
  if (grown > static_cast<size_t>(bound))
    __builtin_trap();  // the decode took more than its use's bound
  if (CpuMs() - cpu_at_start > time_bound_ms + time_bound_ms / 4)
    __builtin_trap();  // the decode held the thread well past its time bound
  return 0;
}
