// libFuzzer target: a picture file the program opens from outside (a
// member's avatar, a shared document's page), read as the program reads
// it: checked by the reader here, then decoded by the program's own
// decoder process (lumora-picture-decoder beside this target) under the
// bounds the program gives it, its data limited by the kernel and its
// time by the program. So what is found is what the decoder would do: no
// allocator of this process (a sanitizer's keeps what earlier inputs took
// mapped) stands between a picture and its bound. The first input byte
// chooses the box it is shown in (modulo 5: an avatar's 64 x 64 and a
// list's 320 x 180, read as icons; a page's 1920 x 1080, a thin 4000 x 1,
// or the picture's own size, read as pages), the second the aspect-ratio
// mode (modulo 3); the rest is the file.
//
// The oracle traps when a picture read holds more pixels than its use
// allows or another size than the checks gave, when the decoder's data
// grew past its bound, and when the decoder crashed or broke the wire. A
// picture refused by a bound (out of memory, out of time) is no finding.
// Under a sanitizer the decoder ends with a report for an allocation past
// its bound too (a sanitizer's operator new never returns one that
// failed): its reports go to files of this target's, which tell that bound
// apart from a real fault, and only a real one traps, with its report.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "base/logging.h"
#include "ui/base/picture_reader.h"

namespace {

#if defined(LUMORA_ASAN) || defined(LUMORA_TSAN)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The folder the decoders' sanitizer reports go to, one file a decoder
// ("report.<pid>"); empty without a sanitizer.
std::string g_reports;

void RemoveReports() {
  if (!g_reports.empty())
    rmdir(g_reports.c_str());
}

// Each decoder started from now on writes its sanitizer's report to a
// file of its own in a folder of this target's.
void SendReportsToFiles() {
  if (!kSanitized)
    return;
  const char* temp = getenv("TMPDIR");
  std::string folder = std::string(temp && *temp ? temp : "/tmp") + "/picture_reader_fuzzer.XXXXXX";
  if (!mkdtemp(&folder[0]))
    return;
  g_reports = folder;
  atexit(&RemoveReports);
  for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* old = getenv(name);
    const std::string options =
        (old && *old ? std::string(old) + ":" : std::string()) + "log_path=" + g_reports + "/report";
    setenv(name, options.c_str(), 1);
  }
}

// The report decoder |pid| wrote, taken away; empty when it wrote none.
std::string TakeReport(int64_t pid) {
  if (g_reports.empty() || pid <= 0)
    return std::string();
  const std::string path = g_reports + "/report." + std::to_string(pid);
  FILE* file = fopen(path.c_str(), "re");
  if (!file)
    return std::string();
  std::string report;
  char piece[4096];
  size_t got;
  while ((got = fread(piece, 1, sizeof(piece), file)) > 0)
    report.append(piece, got);
  fclose(file);
  unlink(path.c_str());
  return report;
}

// Whether a sanitizer's |report| is of an allocation its bound refused.
bool IsOutOfMemory(const std::string& report) {
  return report.find("out of memory") != std::string::npos ||
         report.find("allocation-size-too-big") != std::string::npos ||
         report.find("(error code: 12)") != std::string::npos ||
         report.find("Failed to mmap") != std::string::npos;
}

// Whether the decoder ended by itself, or answered what was not asked: a
// fault of its own, where a bound it keeps or the machine would not say
// so.
bool DecoderFault(const std::string& reason) {
  return reason.find("signal") != std::string::npos || reason.find("exited") != std::string::npos ||
         reason.find("out of turn") != std::string::npos;
}

// How far past its bound the decoder's data may be seen. The kernel holds
// it to the bound at every mapping it makes; a sanitizer's runtime also
// makes pages it reserved writable (mprotect), which the kernel counts but
// does not check, a few pages at a time.
#if defined(LUMORA_ASAN) || defined(LUMORA_TSAN)
constexpr int64_t kRuntimeDataSlack = 1 << 20;
#else
constexpr int64_t kRuntimeDataSlack = 0;
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    SendReportsToFiles();
    return true;
  }();
  (void)ready;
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
  QString error;
  const QImage image =
      ui::ReadBoundedPictureData(bytes, QStringLiteral("fuzz"), box, mode, use, &error);
  const ui::PictureDecoderMeasure measure = ui::LastPictureDecoderMeasure();
  if (!image.isNull() &&
      (image.size() != read_size ||
       static_cast<qint64>(read_size.width()) * read_size.height() > ui::BoundsFor(use).max_pixels)) {
    fprintf(stderr, "read at %dx%d where the checks gave %dx%d\n", image.width(), image.height(),
            read_size.width(), read_size.height());
    __builtin_trap();  // a picture of another size, or beyond the use's pixels
  }
  if (measure.data_bound_bytes >= 0 &&
      measure.data_peak_bytes > measure.data_bound_bytes + kRuntimeDataSlack) {
    fprintf(stderr, "the decoder's data grew to %lld bytes, past its bound of %lld\n",
            static_cast<long long>(measure.data_peak_bytes),
            static_cast<long long>(measure.data_bound_bytes));
    __builtin_trap();  // the decoder's data grew past its bound
  }
  const std::string report = TakeReport(measure.decoder_pid);
  if (!report.empty() && !IsOutOfMemory(report)) {
    fprintf(stderr, "the decoder's report:\n%s\n", report.c_str());
    __builtin_trap();  // a sanitizer found a fault in the decoder
  }
  if (measure.decoder_failed && report.empty() && DecoderFault(error.toStdString())) {
    fprintf(stderr, "the decoder failed: %s\n", error.toStdString().c_str());
    __builtin_trap();  // the decoder crashed or broke the wire
  }
  return 0;
}
