// libFuzzer target: a picture file the program opens from outside (a
// member's avatar, a shared document's page), read by the bounded picture
// reader. The first input byte chooses the box it is shown in (modulo 5: an
// avatar's 64 x 64 and a list's 320 x 180, read as icons; a page's
// 1920 x 1080, a thin 4000 x 1, or the picture's own size, read as pages),
// the second the aspect-ratio mode (modulo 3); the rest is the file.
//
// A picture that is read holds no more pixels than its use allows, and
// reading one takes no more memory than its use's bound: under a sanitizer
// the heap's peak is followed allocation by allocation; without one, the
// growth of the resident peak around the read is measured, under a limit
// on the address space well above the largest use's bound, so an
// allocation of gigabytes still succeeds and shows in the peak, and the
// oracle fails in every build. A read that holds the thread longer than
// its use may (an avatar 2 s, a page 5 s; stretched as a sanitizer's
// build stretches every limit) fails it too.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>

#include "base/logging.h"
#include "base/test/resident_memory.h"
#include "base/test/test_timeouts.h"
#include "ui/base/picture_reader.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t),
    void (*free_hook)(const volatile void*)) __attribute__((weak));

namespace {

// The use's bound, and some for Qt's and the allocator's own.
size_t MemoryBound(ui::PictureUse use) {
  return static_cast<size_t>(ui::BoundsFor(use).max_cost_bytes) + (size_t{48} << 20);
}

bool HasHeapHooks() {
  return __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_current_allocated_bytes;
}

// Under a sanitizer every allocation moves the peak.
size_t g_peak = 0;

void NoteAllocation(const volatile void*, size_t) {
  const size_t now = __sanitizer_get_current_allocated_bytes();
  if (now > g_peak)
    g_peak = now;
}

void NoteFree(const volatile void*) {}

// The CPU one read may hold the UI thread for.
long CpuBoundMs(ui::PictureUse use) {
  const double ms = use == ui::PictureUse::kIcon ? 2000 : 5000;
  return static_cast<long>(ms * base::test::kBuildTimeScale);
}

long CpuMs() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec * 1000L + usage.ru_utime.tv_usec / 1000 +
         usage.ru_stime.tv_sec * 1000L + usage.ru_stime.tv_usec / 1000;
}

// Without a sanitizer (whose shadow needs the address space), what is
// mapped now, twice the largest use's bound and 2 GiB more: an allocation
// of the largest size a chunk may declare (2 GiB) succeeds, and shows;
// one of many gigabytes fails rather than take the machine.
void LimitAddressSpace() {
  const long mapped_kib = base::test::ResidentKiB("VmSize");
  if (mapped_kib <= 0)
    return;
  const rlim_t space = static_cast<rlim_t>(mapped_kib) * 1024 +
                       2 * static_cast<rlim_t>(ui::BoundsFor(ui::PictureUse::kPage).max_cost_bytes) +
                       (rlim_t{2} << 30);
  const rlimit limit = {space, space};
  setrlimit(RLIMIT_AS, &limit);
}

// Without one, the resident peak: set back to what is resident now, so
// what the read adds shows in it. False when the kernel does not allow it.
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
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    qputenv("QT_LOGGING_RULES", "*=false");
    return true;
  }();
  (void)quiet;
  static int argc = 1;
  static char name[] = "picture_reader_fuzzer";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* application = [] {
    if (HasHeapHooks())
      __sanitizer_install_malloc_and_free_hooks(&NoteAllocation, &NoteFree);
    auto* made = new QCoreApplication(argc, argv);
    if (!HasHeapHooks())
      LimitAddressSpace();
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

  size_t grown = 0;
  QImage picture;
  const long cpu_at_start = CpuMs();
  if (HasHeapHooks()) {
    const size_t at_start = __sanitizer_get_current_allocated_bytes();
    g_peak = at_start;
    picture = ui::ReadBoundedPictureData(bytes, QStringLiteral("fuzz input"), box, mode, use);
    grown = std::max(g_peak, __sanitizer_get_current_allocated_bytes()) - at_start;
  } else {
    static const bool resettable = ResetResidentPeak();
    if (resettable)
      ResetResidentPeak();
    // Without a reset, the peak so far: only a read beyond it is seen.
    const long at_start = base::test::ResidentKiB(resettable ? "VmRSS" : "VmHWM");
    picture = ui::ReadBoundedPictureData(bytes, QStringLiteral("fuzz input"), box, mode, use);
    const long peak = base::test::ResidentKiB("VmHWM");
    if (at_start >= 0 && peak > at_start)
      grown = static_cast<size_t>(peak - at_start) * 1024;
  }
  if (!picture.isNull() &&
      static_cast<qint64>(picture.width()) * picture.height() > ui::BoundsFor(use).max_pixels) {
    __builtin_trap();  // a picture beyond the bound was kept
  }
  if (grown > MemoryBound(use))
    __builtin_trap();  // reading took more than its use's bound
  if (CpuMs() - cpu_at_start > CpuBoundMs(use))
    __builtin_trap();  // reading held the thread longer than its use may
  return 0;
}
