// libFuzzer target: a picture file the program opens from outside (a
// member's avatar, a shared document's page), read by the bounded picture
// reader in every format Qt reads here. The first input byte chooses the
// box it is shown in (modulo 5: an avatar's 64 x 64, a list's 320 x 180, a
// page's 1920 x 1080, a thin 4000 x 1, or the picture's own size), the
// second the aspect-ratio mode (modulo 3); the rest is the file.
//
// A picture that is read holds no more pixels than the reader allows, and
// reading one takes no more of the heap than a picture of that bound.

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>

#include "base/logging.h"
#include "ui/base/picture_reader.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t),
    void (*free_hook)(const volatile void*)) __attribute__((weak));

namespace {

// A picture at the bound, 4 bytes a pixel, twice over (the decoder's lines
// and the scaled copy), and some for the decoder's own tables.
constexpr size_t kHeapBound = static_cast<size_t>(ui::kMaxPicturePixels) * 4 * 2 + (size_t{64} << 20);

size_t HeapBytes() {
  if (__sanitizer_get_current_allocated_bytes)
    return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Under a sanitizer every allocation moves the peak; without one, only
// what the reading leaves is seen.
size_t g_peak = 0;

void NoteAllocation(const volatile void*, size_t) {
  const size_t now = __sanitizer_get_current_allocated_bytes();
  if (now > g_peak)
    g_peak = now;
}

void NoteFree(const volatile void*) {}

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
    if (__sanitizer_install_malloc_and_free_hooks && __sanitizer_get_current_allocated_bytes)
      __sanitizer_install_malloc_and_free_hooks(&NoteAllocation, &NoteFree);
    return new QCoreApplication(argc, argv);
  }();
  (void)application;
  if (size < 2)
    return 0;
  static const QSize kBoxes[] = {QSize(64, 64), QSize(320, 180), QSize(1920, 1080), QSize(4000, 1),
                                 QSize()};
  static const Qt::AspectRatioMode kModes[] = {Qt::IgnoreAspectRatio, Qt::KeepAspectRatio,
                                               Qt::KeepAspectRatioByExpanding};
  const QSize box = kBoxes[data[0] % 5];
  const Qt::AspectRatioMode mode = kModes[data[1] % 3];
  const QByteArray bytes(reinterpret_cast<const char*>(data + 2), static_cast<int>(size - 2));
  const size_t heap_at_start = HeapBytes();
  g_peak = heap_at_start;
  QImage picture = ui::ReadBoundedPictureData(bytes, QStringLiteral("fuzz input"), box, mode);
  const size_t peak = std::max(g_peak, HeapBytes());
  if (!picture.isNull() &&
      static_cast<qint64>(picture.width()) * picture.height() > ui::kMaxPicturePixels) {
    __builtin_trap();  // a picture beyond the bound was kept
  }
  if (peak - heap_at_start > kHeapBound)
    __builtin_trap();  // reading took more than a picture of the bound
  return 0;
}
