#include "ui/picture_decoder/picture_decode.h"

#include <malloc.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImageReader>
#include <QImageWriter>
#include <QRunnable>
#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>

#include "base/debug/tsan_hand_off.h"
#include "base/posix/eintr_wrapper.h"

namespace ui {

namespace {

// The last warning Qt or a decoder gave (libpng's and libjpeg's come
// through Qt's), for the reason of a picture that is not read.
std::mutex g_message_lock;
std::string* g_last_message = nullptr;

void NoteMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
  std::lock_guard<std::mutex> hold(g_message_lock);
  if (g_last_message)
    *g_last_message = message.toStdString();
}

std::string TakeLastMessage() {
  std::lock_guard<std::mutex> hold(g_message_lock);
  std::string message;
  if (g_last_message)
    message.swap(*g_last_message);
  return message;
}

class Task final : public QRunnable {
 public:
  Task(std::function<void()> work, QSemaphore* done) : work_(std::move(work)), done_(done) {}
  void run() override {
    base::TakeOver(this);
    work_();
    base::HandOver(done_);
    done_->release();
  }

 private:
  std::function<void()> work_;
  QSemaphore* const done_;
};

// Set once the pool's thread could not start: no work would ever run.
std::string* g_no_thread = nullptr;

// Runs |work| on the global pool's one thread and waits for it; false,
// with g_no_thread saying why, when that thread cannot start (Qt then
// only warns, and would keep the work for ever).
bool RunOnDecodingThread(std::function<void()> work) {
  if (g_no_thread)
    return false;
  QSemaphore done;
  auto* task = new Task(std::move(work), &done);
  base::HandOver(task);
  {
    base::ScopedQtCall call;
    QThreadPool::globalInstance()->start(task);
  }
  const std::string warning = TakeLastMessage();
  if (warning.find("Thread creation error") != std::string::npos) {
    g_no_thread = new std::string("its threads could not start: " + warning);
    return false;
  }
  done.acquire();
  base::TakeOver(&done);
  return true;
}

// A 2 x 2 GIF: Qt has no GIF writer.
const char kSmallGif[] =
    "GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xfe\x03"
    "abc\x00\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x44\x01\x00\x3b";

QByteArray SmallPicture(PictureFormat format) {
  if (format == PictureFormat::kGif)
    return QByteArray(kSmallGif, sizeof(kSmallGif) - 1);
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(QColor(10, 200, 30, 128));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, QtDecoderName(format)).write(image);
  return bytes;
}

}  // namespace

std::string PrepareDecoding() {
  // One arena, and until the first request says what it may keep, large
  // blocks come from and go back to the system as they are freed.
  mallopt(M_ARENA_MAX, 1);
  KeepFreedMemory(0);
  {
    std::lock_guard<std::mutex> hold(g_message_lock);
    if (!g_last_message)
      g_last_message = new std::string;
  }
  qInstallMessageHandler(&NoteMessage);
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(1);
  pool->setExpiryTimeout(-1);
  // Each decoder loaded, and run once at its own size and scaled, so what
  // its first picture sets up is there before the bound.
  for (PictureFormat format : {PictureFormat::kPng, PictureFormat::kJpeg, PictureFormat::kGif,
                               PictureFormat::kBmp, PictureFormat::kIco}) {
    const QByteArray bytes = SmallPicture(format);
    for (const QSize& size : {QSize(2, 2), QSize(1, 1)}) {
      QBuffer buffer;
      buffer.setData(bytes);
      buffer.open(QIODevice::ReadOnly);
      DecodePicture(&buffer, format, size);
      if (g_no_thread)
        return *g_no_thread;
    }
  }
  TakeLastMessage();
  return std::string();
}

void KeepFreedMemory(uint64_t bytes) {
  // Fixed thresholds: glibc's own would rise with each block freed and
  // keep what the program never allowed.
  constexpr uint64_t kLeast = 128 * 1024;
  constexpr uint64_t kMost = 32 << 20;
  const int threshold = static_cast<int>(std::max(kLeast, std::min(kMost, bytes)));
  mallopt(M_MMAP_THRESHOLD, threshold);
  mallopt(M_TRIM_THRESHOLD, threshold);
}

DecodedPicture DecodePicture(QIODevice* device, PictureFormat format, const QSize& size) {
  DecodedPicture decoded;
  const char* name = QtDecoderName(format);
  if (!name || size.isEmpty()) {
    decoded.reason = "a request for no decoder or no size";
    return decoded;
  }
  TakeLastMessage();
  const bool ran = RunOnDecodingThread([&] {
    QImageReader reader(device, name);
    // That decoder only, never another one Qt would guess.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setScaledSize(size);
    try {
      decoded.image = reader.read();
      if (decoded.image.isNull())
        decoded.reason = reader.errorString().toStdString();
    } catch (const std::bad_alloc&) {
      decoded.image = QImage();
      decoded.reason = "out of memory";
    }
  });
  if (!ran) {
    decoded.reason = *g_no_thread;
    return decoded;
  }
  if (!decoded.image.isNull() && decoded.image.size() != size) {
    decoded.reason = "decoded at " + std::to_string(decoded.image.width()) + "x" +
                     std::to_string(decoded.image.height()) + ", not the size asked for";
    decoded.image = QImage();
  }
  const std::string message = TakeLastMessage();
  if (decoded.image.isNull() && !message.empty())
    decoded.reason += " (" + message + ")";
  return decoded;
}

DescriptorDevice::DescriptorDevice(int descriptor, uint64_t most_bytes) : descriptor_(descriptor) {
  struct stat info = {};
  if (fstat(descriptor_, &info) == 0 && info.st_size > 0) {
    size_ = static_cast<qint64>(
        std::min<uint64_t>(static_cast<uint64_t>(info.st_size), most_bytes));
  }
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

DescriptorDevice::~DescriptorDevice() = default;

bool DescriptorDevice::isSequential() const {
  return false;
}

qint64 DescriptorDevice::size() const {
  return size_;
}

bool DescriptorDevice::seek(qint64 position) {
  if (position < 0 || !QIODevice::seek(position))
    return false;
  offset_ = position;
  return true;
}

qint64 DescriptorDevice::readData(char* data, qint64 most) {
  // All that is asked for, across windows: Qt's PNG reader takes a short
  // read for the whole.
  constexpr qint64 kWindow = 64 * 1024;
  qint64 done = 0;
  while (done < most) {
    if (offset_ < window_at_ || offset_ >= window_at_ + window_.size()) {
      const qint64 want = std::min(kWindow, size_ - offset_);
      if (want <= 0)
        break;
      window_.resize(static_cast<int>(want));
      const ssize_t got =
          HANDLE_EINTR(pread(descriptor_, window_.data(), static_cast<size_t>(want), offset_));
      window_.resize(got > 0 ? static_cast<int>(got) : 0);
      window_at_ = offset_;
      if (got < 0)
        return done > 0 ? done : -1;
      if (got == 0)
        break;
    }
    const qint64 count = std::min(most - done, window_at_ + window_.size() - offset_);
    memcpy(data + done, window_.constData() + (offset_ - window_at_), static_cast<size_t>(count));
    offset_ += count;
    done += count;
  }
  return done;
}

qint64 DescriptorDevice::writeData(const char*, qint64) {
  return -1;
}

}  // namespace ui
