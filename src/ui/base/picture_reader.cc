#include "ui/base/picture_reader.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <mutex>
#include <string>

#include <QFile>
#include <QIODevice>
#include <QImageReader>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/posix/eintr_wrapper.h"
#include "ui/picture_decoder/decoder_process.h"
#include "ui/picture_decoder/picture_wire.h"

namespace ui {

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// An avatar is drawn at most a few hundred pixels wide: a decode of
// 4096 x 4096 is several times that. Its file may be as large as the
// largest uncompressed picture of that many pixels.
constexpr PictureBounds kIconBounds = {
    4096LL * 4096,
    4 * 4096LL * 4096 + kMiB,
    96 * kMiB,
    2000,
};

// A page is shown up to its own size: an 8000 x 6000 progressive photo
// still reads.
constexpr PictureBounds kPageBounds = {
    kMaxPicturePixels,
    4 * kMaxPicturePixels + kMiB,
    576 * kMiB,
    5000,
};

// A picture of many declared pixels costs its decoder in proportion to
// them (the slowest ordinary one, a 64 Mpx photo as a PNG, about 20 ns a
// pixel of CPU here): each declared pixel adds this much to its use's
// bound, so a machine a few times slower still reads it.
constexpr qint64 kDecodeNsPerDeclaredPixel = 60;

// The wall-clock backstop of a read, in times its CPU bound: a decoder
// stopped or starved still ends, one slowed by the machine's load does not.
constexpr int kBackstopTimes = 8;

// A sanitizer's build runs the decoder's own code and every allocation
// slower.
#if defined(LUMORA_ASAN) || defined(LUMORA_TSAN)
constexpr int kBuildTimeScale = 3;
#else
constexpr int kBuildTimeScale = 1;
#endif

// How many pictures an ICO may hold.
constexpr int kMaxIcoEntries = 256;
// How far into a GIF its first picture is looked for.
constexpr qint64 kGifHeadLimit = 1 << 20;

const char kDecoderName[] = "lumora-picture-decoder";

// A picture's bytes, for its headers: those the caller holds, or a file's
// read through its descriptor a window at a time (a header is small, the
// file may not be). A read that finds less than the file said (it
// shrank) leaves the bytes not ok.
class HeaderBytes {
 public:
  explicit HeaderBytes(const QByteArray& bytes)
      : memory_(bytes.constData()), size_(bytes.size()) {}
  HeaderBytes(int descriptor, qint64 size) : descriptor_(descriptor), size_(size) {}

  HeaderBytes(const HeaderBytes&) = delete;
  HeaderBytes& operator=(const HeaderBytes&) = delete;

  qint64 size() const { return size_; }
  bool ok() const { return ok_; }
  bool Has(qint64 at, qint64 count) const {
    return at >= 0 && count >= 0 && at <= size_ && count <= size_ - at;
  }
  int U8(qint64 at) { return static_cast<uchar>(*At(at, 1)); }
  int Le16(qint64 at) {
    const char* p = At(at, 2);
    return static_cast<uchar>(p[0]) | static_cast<uchar>(p[1]) << 8;
  }
  int Be16(qint64 at) {
    const char* p = At(at, 2);
    return static_cast<uchar>(p[0]) << 8 | static_cast<uchar>(p[1]);
  }
  quint32 Le32(qint64 at) {
    const char* p = At(at, 4);
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
      value = value << 8 | static_cast<uchar>(p[i]);
    return value;
  }
  quint32 Be32(qint64 at) {
    const char* p = At(at, 4);
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
      value = value << 8 | static_cast<uchar>(p[i]);
    return value;
  }
  bool StartsWith(qint64 at, const char* text, int length) {
    return Has(at, length) && memcmp(At(at, length), text, static_cast<size_t>(length)) == 0;
  }

 private:
  static constexpr qint64 kWindow = 64 * 1024;
  static constexpr qint64 kMostAtOnce = 64;

  // |count| (at most kMostAtOnce) bytes at |at|, which the caller has made
  // sure lie within the bytes; zeros once a read came short.
  const char* At(qint64 at, qint64 count) {
    if (memory_)
      return memory_ + at;
    if (at < window_at_ || at + count > window_at_ + window_size_) {
      window_at_ = at;
      const qint64 want = std::min(kWindow, size_ - at);
      const ssize_t got = HANDLE_EINTR(pread(descriptor_, window_, static_cast<size_t>(want), at));
      window_size_ = got > 0 ? got : 0;
      if (window_size_ < std::min(want, count)) {
        ok_ = false;
        memset(window_, 0, sizeof(window_));
        window_size_ = std::min(want, count);
      }
    }
    return window_ + (at - window_at_);
  }

  const char* const memory_ = nullptr;
  const int descriptor_ = -1;
  const qint64 size_;
  bool ok_ = true;
  char window_[kWindow + kMostAtOnce];
  qint64 window_at_ = 0;
  qint64 window_size_ = 0;
};

qint64 Pixels(const QSize& size) {
  return static_cast<qint64>(size.width()) * size.height();
}

// A PNG's IEND chunk, which ends a file read cut short.
constexpr char kPngEnd[] = "\0\0\0\0IEND\xae\x42\x60\x82";

// What a picture's headers say.
struct Header {
  PictureFormat format = PictureFormat::kNone;
  QSize size;  // as the decoder makes it
  // An 8-bit colour PNG that is not interlaced is scaled row by row as it
  // is read.
  bool scaled_while_read = false;
  bool jpeg = false;
  // A PNG file whose chunk after the pixels declares more than the file
  // holds (a download cut short): the decoder reads it cut there and
  // ended, as libpng would refuse the whole picture for that chunk.
  qint64 png_cut_at = -1;
};

// How many chunks of a PNG its header walk reads, those of its pixels
// with them: writers put a few dozen before the pixels, and the largest
// file a page may have holds 65536 IDAT chunks of 4 KB. A file of more
// costs the caller no more than that: what lies past them is not looked
// at (the picture is reckoned at its own size, and not cut).
constexpr int kPngMostChunks = 1 << 16;

// A PNG chunk's kind, its four letters read as one number.
constexpr quint32 PngKind(const char (&name)[5]) {
  return static_cast<quint32>(name[0]) << 24 | static_cast<quint32>(name[1]) << 16 |
         static_cast<quint32>(name[2]) << 8 | static_cast<quint32>(name[3]);
}

// A PNG at |at| (a whole file, or an ICO's entry of |length| bytes): its
// size, and whether Qt scales it as it reads it, which a transparency
// chunk before the pixels rules out.
bool ReadPngHeader(HeaderBytes& b, qint64 at, qint64 length, Header* out, std::string* why) {
  if (!b.Has(at, 33) || length < 33 || b.Be32(at + 8) != 13 || !b.StartsWith(at + 12, "IHDR", 4)) {
    *why = "a PNG without its header";
    return false;
  }
  const quint32 width = b.Be32(at + 16);
  const quint32 height = b.Be32(at + 20);
  const int depth = b.U8(at + 24);
  const int colour = b.U8(at + 25);
  const bool interlaced = b.U8(at + 28) != 0;
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) {
    *why = "a PNG of no size";
    return false;
  }
  out->format = PictureFormat::kPng;
  out->size = QSize(static_cast<int>(width), static_cast<int>(height));
  bool transparency = false;
  const qint64 end = std::min(b.size(), at + length);
  qint64 chunk = at + 8;
  int chunks = 0;
  for (; chunk + 8 <= end; ++chunks) {
    if (chunks == kPngMostChunks) {
      transparency = true;  // for all the walk knows
      break;
    }
    const quint32 kind = b.Be32(chunk + 4);
    if (kind == PngKind("IDAT") || kind == PngKind("IEND"))
      break;
    transparency = transparency || kind == PngKind("tRNS");
    chunk += 12 + static_cast<qint64>(b.Be32(chunk));
  }
  // Only a file of its own is cut: an ICO's entry that overruns is refused.
  for (bool pixels = false; at == 0 && chunks < kPngMostChunks && chunk + 8 <= end; ++chunks) {
    const quint32 kind = b.Be32(chunk + 4);
    if (kind == PngKind("IEND"))
      break;
    const qint64 next = chunk + 12 + static_cast<qint64>(b.Be32(chunk));
    if (kind == PngKind("IDAT")) {
      pixels = true;
    } else if (pixels && next > end) {
      out->png_cut_at = chunk;
      break;
    }
    chunk = next;
  }
  out->scaled_while_read = !interlaced && depth == 8 && !transparency &&
                           (colour == 2 || colour == 4 || colour == 6);
  return true;
}

// How many steps (a segment, or a byte that is no marker) a JPEG's header
// walk takes to its frame: writers put a few dozen segments before it and
// no stray bytes. libjpeg would skip any number; a file of more is not
// read.
constexpr int kJpegMostSteps = 1 << 16;

// A JPEG's frame header, marker by marker as libjpeg reads them up to it:
// a thumbnail inside an APP segment is skipped with its segment.
bool ReadJpegHeader(HeaderBytes& b, Header* out, std::string* why) {
  qint64 at = 2;
  qint64 frame = -1;
  int frame_marker = 0;
  int steps = 0;
  for (; frame < 0 && steps < kJpegMostSteps && b.Has(at, 4); ++steps) {
    if (b.U8(at) != 0xFF) {
      ++at;  // libjpeg too skips what is not a marker
      continue;
    }
    const int marker = b.U8(at + 1);
    if (marker == 0xFF || marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      ++at;
      continue;
    }
    // The end, or a scan before the frame (libjpeg refuses it).
    if (marker == 0xD9 || marker == 0xDA)
      break;
    const int length = b.Be16(at + 2);
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                     marker != 0xCC;
    if (sof) {
      if (length < 8 || !b.Has(at + 4, length - 2))
        break;
      frame = at + 4;
      frame_marker = marker;
    }
    at += 2 + length;
  }
  if (frame < 0) {
    *why = steps == kJpegMostSteps ? "a JPEG without its frame header near its start"
                                   : "a JPEG without its frame header";
    return false;
  }
  // Baseline, extended, progressive; Huffman or arithmetic coded. Lossless
  // and hierarchical JPEGs are not decoded here.
  if (frame_marker != 0xC0 && frame_marker != 0xC1 && frame_marker != 0xC2 &&
      frame_marker != 0xC9 && frame_marker != 0xCA) {
    *why = "a kind of JPEG that is not read";
    return false;
  }
  const int height = b.Be16(frame + 1);
  const int width = b.Be16(frame + 3);
  const int components = b.U8(frame + 5);
  if (width == 0 || height == 0 || components < 1 || components > 4) {
    *why = "a JPEG of no size";
    return false;
  }
  out->format = PictureFormat::kJpeg;
  out->size = QSize(width, height);
  out->jpeg = true;
  return true;
}

// A GIF: Qt's decoder draws its first picture on a canvas the size of the
// logical screen (or, without one, as far as the first picture reaches).
bool ReadGifHeader(HeaderBytes& b, Header* out, std::string* why) {
  const qint64 limit = std::min(b.size(), kGifHeadLimit);
  qint64 at = 13;
  if (limit >= 13 && (b.U8(10) & 0x80))
    at += 3 << ((b.U8(10) & 7) + 1);  // the global palette
  // Extensions (0x21, a label, sub-blocks up to an empty one) come before
  // the first picture's descriptor (0x2c).
  while (at < limit && b.U8(at) == 0x21) {
    at += 2;
    for (int block; at < limit && (block = b.U8(at)) != 0;)
      at += block + 1;
    ++at;
  }
  if (limit < 13 || at + 9 >= limit || b.U8(at) != 0x2c) {
    *why = "a GIF without its first picture near its start";
    return false;
  }
  const int screen_width = b.Le16(6);
  const int screen_height = b.Le16(8);
  out->format = PictureFormat::kGif;
  out->size = QSize(screen_width > 0 ? screen_width : b.Le16(at + 1) + b.Le16(at + 5),
                    screen_height > 0 ? screen_height : b.Le16(at + 3) + b.Le16(at + 7));
  if (out->size.isEmpty()) {
    *why = "a GIF of no size";
    return false;
  }
  return true;
}

// A device-independent bitmap's header at |at| (a BMP's, or an ICO
// entry's): its size, the height of an ICO's holding the mask too.
bool ReadDibHeader(HeaderBytes& b, qint64 at, bool in_icon, QSize* size, std::string* why) {
  if (!b.Has(at, 12)) {
    *why = "a bitmap without its header";
    return false;
  }
  const quint32 header = b.Le32(at);
  qint64 width = 0;
  qint64 height = 0;
  if (header == 12) {
    width = b.Le16(at + 4);
    height = b.Le16(at + 6);
  } else if (header >= 40 && b.Has(at, 40)) {
    width = static_cast<qint32>(b.Le32(at + 4));
    height = static_cast<qint32>(b.Le32(at + 8));
  } else {
    *why = "a bitmap with a header of an unknown kind";
    return false;
  }
  width = width < 0 ? -width : width;
  height = height < 0 ? -height : height;
  if (in_icon)
    height = (height + 1) / 2;
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) {
    *why = "a bitmap of no size";
    return false;
  }
  *size = QSize(static_cast<int>(width), static_cast<int>(height));
  return true;
}

// An ICO: Qt reads its first entry, a PNG or a bitmap of whatever size its
// own header says, or the entry's if larger (0 means 256).
bool ReadIcoHeader(HeaderBytes& b, Header* out, std::string* why) {
  const int count = b.Has(0, 6) ? b.Le16(4) : 0;
  if (count < 1 || count > kMaxIcoEntries || !b.Has(6, 16 * count)) {
    *why = "an ICO without its entries, or with too many";
    return false;
  }
  const qint64 length = b.Le32(6 + 8);
  const qint64 offset = b.Le32(6 + 12);
  if (!b.Has(offset, length) || length < 12) {
    *why = "an ICO whose entry lies beyond the file";
    return false;
  }
  out->format = PictureFormat::kIco;
  if (b.StartsWith(offset, "\x89PNG\r\n\x1a\n", 8)) {
    Header inner;
    if (!ReadPngHeader(b, offset, length, &inner, why))
      return false;
    out->size = inner.size;
    return true;
  }
  QSize size;
  if (!ReadDibHeader(b, offset, true, &size, why))
    return false;
  const int entry_width = b.U8(6) ? b.U8(6) : 256;
  const int entry_height = b.U8(7) ? b.U8(7) : 256;
  out->size = size.expandedTo(QSize(entry_width, entry_height));
  return true;
}

// The format by content: only those pictures from outside come in.
bool ReadHeader(HeaderBytes& b, Header* out, std::string* why) {
  bool read = false;
  if (b.StartsWith(0, "\x89PNG\r\n\x1a\n", 8)) {
    read = ReadPngHeader(b, 0, b.size(), out, why);
  } else if (b.StartsWith(0, "\xFF\xD8\xFF", 3)) {
    read = ReadJpegHeader(b, out, why);
  } else if (b.StartsWith(0, "GIF87a", 6) || b.StartsWith(0, "GIF89a", 6)) {
    read = ReadGifHeader(b, out, why);
  } else if (b.StartsWith(0, "BM", 2)) {
    out->format = PictureFormat::kBmp;
    read = ReadDibHeader(b, 14, false, &out->size, why);
  } else if (b.StartsWith(0, "\0\0\1\0", 4)) {
    read = ReadIcoHeader(b, out, why);
  } else {
    *why = "not a picture of a format read from outside";
  }
  if (read && !b.ok()) {
    *why = "a file that changed while its headers were read";
    return false;
  }
  return read;
}

// The size libjpeg decodes |full| at for Qt asking for |read_size|: Qt
// asks for the smallest of 1/8 to 8/8 that is not below it.
QSize JpegDecodeSize(const QSize& full, const QSize& read_size) {
  if (read_size == full)
    return full;
  const double ratio = std::min(static_cast<double>(full.width()) / read_size.width(),
                                static_cast<double>(full.height()) / read_size.height());
  const int eighths = std::max(1, std::min(8, static_cast<int>(std::ceil(8 / ratio))));
  return QSize(static_cast<int>((static_cast<qint64>(full.width()) * eighths + 7) / 8),
               static_cast<int>((static_cast<qint64>(full.height()) * eighths + 7) / 8));
}

// The size the decoder makes a picture at before it is scaled.
QSize DecodeSize(const Header& header, const QSize& read_size) {
  if (header.jpeg)
    return JpegDecodeSize(header.size, read_size);
  if (header.scaled_while_read && read_size != header.size)
    return read_size;
  return header.size;
}

std::string SizeText(const QSize& size) {
  return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// The size |header|'s picture is read at for |box| and |mode| within
// |bounds|, or false with |why|.
bool CheckPixels(const Header& header, const QSize& box, Qt::AspectRatioMode mode,
                 const PictureBounds& bounds, QSize* read_size, std::string* why) {
  if (!IsPictureSizeAllowed(header.size)) {
    *why = "declared size " + SizeText(header.size) + " (at most " +
           std::to_string(kMaxPicturePixels) + " pixels)";
    return false;
  }
  *read_size = PictureReadSize(header.size, box, mode);
  if (!read_size->isValid() || read_size->isEmpty() || Pixels(*read_size) > bounds.max_pixels) {
    *why = "asked for at " + SizeText(*read_size) + " (at most " +
           std::to_string(bounds.max_pixels) + " pixels)";
    return false;
  }
  // What the decoder makes before it is scaled is what the use bounds.
  const QSize decoded = DecodeSize(header, *read_size);
  if (Pixels(decoded) > bounds.max_pixels) {
    *why = "declared size " + SizeText(header.size) + " decoded at " + SizeText(decoded) +
           " (at most " + std::to_string(bounds.max_pixels) + " pixels)";
    return false;
  }
  return true;
}

QImage Refuse(const QString& name, const std::string& why, QString* error) {
  LOG(ERROR) << "picture refused before decoding, " << why << ": " << name.toStdString();
  if (error)
    *error = QString::fromStdString(why);
  return QImage();
}

QImage Unreadable(const QString& name, const std::string& why, QString* error) {
  LOG(ERROR) << "picture unreadable: " << why << ": " << name.toStdString();
  if (error)
    *error = QString::fromStdString(why);
  return QImage();
}

std::mutex g_program_lock;
std::string* g_program_for_testing = nullptr;
std::atomic<bool> g_crash_for_testing{false};
std::atomic<int> g_time_scale_for_testing{1};
thread_local PictureDecoderMeasure g_last_measure;

// The decoder beside this program's executable (none from outside input
// ever names one); empty where that folder cannot be known (no /proc), so
// that no program of the working folder is ever run.
std::string DecoderProgram() {
  {
    std::lock_guard<std::mutex> hold(g_program_lock);
    if (g_program_for_testing && !g_program_for_testing->empty())
      return *g_program_for_testing;
  }
  // Never destroyed: a thread may still read a picture as the program
  // exits.
  static const std::string* const beside = [] {
    base::FilePath folder;
    if (!base::PathService::Get(base::DIR_EXE, &folder) || !folder.IsAbsolute())
      return new std::string();
    return new std::string(folder.Append(kDecoderName).value());
  }();
  return *beside;
}

DecoderPool& PoolFor(PictureUse use);

void EndDecodersAtExit() {
  PoolFor(PictureUse::kIcon).EndIdle(true);
  PoolFor(PictureUse::kPage).EndIdle(true);
}

// The decoders of each use, for the program's whole life; at its exit the
// idle ones are killed and reaped.
DecoderPool& PoolFor(PictureUse use) {
  static DecoderPool* const pools[] = {
      new DecoderPool(kIconBounds.max_decoder_bytes, MostPictureDecodersPerUse()),
      new DecoderPool(kPageBounds.max_decoder_bytes, MostPictureDecodersPerUse()),
  };
  static const bool ended_at_exit = [] { return atexit(&EndDecodersAtExit) == 0; }();
  (void)ended_at_exit;
  return *pools[use == PictureUse::kIcon ? 0 : 1];
}

// The program's own pictures (a placeholder) are in its resources: read
// here, so that they show whatever becomes of a decoder.
bool IsResource(const QString& path) {
  return path.startsWith(QLatin1Char(':'));
}

QImage ReadResource(const QString& path, const QSize& box, Qt::AspectRatioMode mode,
                    QString* error) {
  QImageReader reader(path);
  reader.setScaledSize(PictureReadSize(reader.size(), box, mode));
  QImage image = reader.read();
  if (image.isNull())
    return Unreadable(path, reader.errorString().toStdString(), error);
  return image;
}

std::string FileTooLarge(qint64 bound) {
  return "a file of more than " + std::to_string(bound) + " bytes";
}

// The size |bytes|' headers declare; invalid, with |why|, for a file that
// is not a picture of a format read from outside.
QSize DeclaredSize(HeaderBytes&& bytes, std::string* why) {
  Header header;
  return ReadHeader(bytes, &header, why) ? header.size : QSize();
}

// A picture's file, open for its headers and its decoder. It is opened
// without waiting for a writer or a device: only a regular file has a size
// to bound and bytes that stay.
class PictureFile final {
 public:
  explicit PictureFile(const QString& path)
      : descriptor_(open(QFile::encodeName(path).constData(),
                         O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
    struct stat info = {};
    if (descriptor_ < 0 || fstat(descriptor_, &info) != 0) {
      why_ = strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
      opened_ = true;
      why_ = "not a regular file";
    } else {
      opened_ = true;
      regular_ = true;
      size_ = info.st_size;
    }
  }
  ~PictureFile() {
    if (descriptor_ >= 0)
      close(descriptor_);
  }
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  bool opened() const { return opened_; }
  bool regular() const { return regular_; }
  // Why it cannot be read, or is not a regular file.
  const std::string& why() const { return why_; }
  int descriptor() const { return descriptor_; }
  qint64 size() const { return size_; }

 private:
  const int descriptor_;
  bool opened_ = false;
  bool regular_ = false;
  qint64 size_ = 0;
  std::string why_;
};

// The request for the picture |bytes| holds, read for |use| at the size
// |box| and |mode| give; false, with |why|, for one refused here.
bool CheckPicture(HeaderBytes& bytes, const QSize& box, Qt::AspectRatioMode mode, PictureUse use,
                  PictureRequest* request, std::string* why, qint64* png_cut_at = nullptr,
                  qint64* declared_pixels = nullptr) {
  const PictureBounds& bounds = BoundsFor(use);
  if (bytes.size() > bounds.max_file_bytes) {
    *why = FileTooLarge(bounds.max_file_bytes);
    return false;
  }
  Header header;
  QSize read_size;
  if (!ReadHeader(bytes, &header, why) || !CheckPixels(header, box, mode, bounds, &read_size, why))
    return false;
  request->format = header.format;
  request->size = read_size;
  request->most_bytes = static_cast<uint64_t>(bytes.size());
  if (png_cut_at)
    *png_cut_at = header.png_cut_at;
  if (declared_pixels)
    *declared_pixels = Pixels(header.size);
  if (header.png_cut_at >= 0)
    request->most_bytes = static_cast<uint64_t>(header.png_cut_at) + sizeof(kPngEnd) - 1;
  request->fault = g_crash_for_testing ? DecoderFault::kCrash : DecoderFault::kNone;
  return true;
}

// |request|'s picture from |descriptor|, read by a decoder of |use|
// within the time its |declared_pixels| allow.
QImage Decode(const PictureRequest& request, int descriptor, const QString& name, PictureUse use,
              qint64 declared_pixels, QString* error) {
  const std::chrono::milliseconds cpu = PictureTimeBound(use, declared_pixels);
  DecodeOutcome outcome =
      PoolFor(use).Read(DecoderProgram(), request, descriptor, {cpu, kBackstopTimes * cpu});
  g_last_measure.decoder_pid = outcome.decoder;
  g_last_measure.resident_peak_bytes = outcome.resident_peak_bytes;
  g_last_measure.data_peak_bytes = outcome.data_peak_bytes;
  g_last_measure.data_bound_bytes = outcome.data_bound_bytes;
  g_last_measure.decoder_failed = outcome.decoder_failed;
  g_last_measure.spent_cpu_bound = outcome.timed_out && outcome.cpu >= cpu;
  g_last_measure.asked_size = request.size;
  g_last_measure.cpu_ms = outcome.cpu.count();
  g_last_measure.cpu_bound_ms = cpu.count();
  if (outcome.read)
    return outcome.image;
  if (!outcome.decoder_failed)
    return Unreadable(name, outcome.reason, error);
  LOG(ERROR) << "picture refused, " << outcome.reason << ": " << name.toStdString();
  if (error)
    *error = QString::fromStdString(outcome.reason);
  return QImage();
}

// Reads |device| whole, one byte past the bound at most: a device may say
// any size, and a file may grow while it is read.
bool ReadWhole(QIODevice* device, qint64 bound, QByteArray* bytes) {
  const qint64 said = device->size();
  if (said > 0)
    bytes->reserve(static_cast<int>(std::min(said, bound + 1)));
  char piece[65536];
  while (bytes->size() <= bound) {
    const qint64 want = std::min<qint64>(sizeof(piece), bound + 1 - bytes->size());
    const qint64 got = device->read(piece, want);
    if (got <= 0)
      break;
    bytes->append(piece, static_cast<int>(got));
  }
  return bytes->size() <= bound;
}

bool WriteAll(int file, const char* at, qint64 left) {
  while (left > 0) {
    const ssize_t written = HANDLE_EINTR(write(file, at, static_cast<size_t>(left)));
    if (written <= 0)
      return false;
    at += written;
    left -= written;
  }
  return true;
}

// A memory file holding |bytes| (up to |cut_at| and a PNG's end where
// |cut_at| is not -1), for the decoder; -1 with |why| when none can be
// made.
int MemoryFileOf(const QByteArray& bytes, qint64 cut_at, std::string* why) {
  const int file = memfd_create("picture", MFD_CLOEXEC);
  if (file < 0) {
    *why = std::string("no memory file: ") + strerror(errno);
    return -1;
  }
  const bool cut = cut_at >= 0;
  if (!WriteAll(file, bytes.constData(), cut ? cut_at : bytes.size()) ||
      (cut && !WriteAll(file, kPngEnd, sizeof(kPngEnd) - 1))) {
    *why = std::string("no memory file: ") + strerror(errno);
    close(file);
    return -1;
  }
  return file;
}

// A memory file holding the first |cut_at| bytes of the file |source| and
// a PNG's end, copied by the kernel: the program never holds the file.
int CutPngFileOf(int source, qint64 cut_at, std::string* why) {
  const int file = memfd_create("picture", MFD_CLOEXEC);
  if (file < 0) {
    *why = std::string("no memory file: ") + strerror(errno);
    return -1;
  }
  off_t from = 0;
  while (from < cut_at) {
    const ssize_t sent = HANDLE_EINTR(sendfile(file, source, &from, static_cast<size_t>(cut_at - from)));
    if (sent <= 0) {
      *why = std::string("cannot read the picture: ") + (sent < 0 ? strerror(errno) : "it shrank");
      close(file);
      return -1;
    }
  }
  if (!WriteAll(file, kPngEnd, sizeof(kPngEnd) - 1)) {
    *why = std::string("no memory file: ") + strerror(errno);
    close(file);
    return -1;
  }
  return file;
}

}  // namespace

// The most decoders of each use alive at once: each reads one picture on
// one core, so as many as the machine has cores up to 4 keep a member
// list's avatars coming at 4 cores' pace and leave the rest to the
// meeting, with at most 4 x 608 MiB of pages' decoders (576 MiB and what
// each keeps between pictures).
int MostPictureDecodersPerUse() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<int>(std::max(1L, std::min(4L, cores)));
}

PictureDecoderPoolState PictureDecoderPoolStateForTesting(PictureUse use) {
  PictureDecoderPoolState state;
  PoolFor(use).CountForTesting(&state.alive, &state.waiting);
  return state;
}

const PictureBounds& BoundsFor(PictureUse use) {
  return use == PictureUse::kIcon ? kIconBounds : kPageBounds;
}

std::chrono::milliseconds PictureTimeBound(PictureUse use, qint64 declared_pixels) {
  const int64_t own_ms = BoundsFor(use).max_decode_ms + std::max<qint64>(0, declared_pixels) *
                                                             kDecodeNsPerDeclaredPixel / 1000000;
  return std::chrono::milliseconds(own_ms * kBuildTimeScale * g_time_scale_for_testing.load());
}

std::chrono::milliseconds PictureBackstop(PictureUse use, qint64 declared_pixels) {
  return kBackstopTimes * PictureTimeBound(use, declared_pixels);
}

bool IsPictureSizeAllowed(const QSize& size) {
  return size.width() > 0 && size.height() > 0 && Pixels(size) <= kMaxPicturePixels;
}

QSize PictureReadSize(const QSize& full, const QSize& box, Qt::AspectRatioMode mode) {
  if (!box.isValid())
    return full;
  if (mode == Qt::IgnoreAspectRatio || box.isEmpty())
    return box;
  if (full.width() <= box.width() && full.height() <= box.height())
    return full;
  QSize scaled = full.scaled(box, mode);
  // Expanding into the box may ask for more than the picture has on one
  // side; scaling only ever shrinks.
  if (scaled.width() > full.width() || scaled.height() > full.height())
    return full;
  return scaled.expandedTo(QSize(1, 1));
}

QImage ReadBoundedPicture(QIODevice* device,
                          const QString& name,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          PictureUse use,
                          QString* error) {
  g_last_measure = PictureDecoderMeasure();
  QByteArray bytes;
  const qint64 bound = BoundsFor(use).max_file_bytes;
  if (!ReadWhole(device, bound, &bytes))
    return Refuse(name, FileTooLarge(bound), error);
  return ReadBoundedPictureData(bytes, name, box, mode, use, error);
}

QImage ReadBoundedPicture(const QString& path,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          PictureUse use,
                          QString* error) {
  g_last_measure = PictureDecoderMeasure();
  if (IsResource(path))
    return ReadResource(path, box, mode, error);
  std::string why;
  const PictureFile file(path);
  if (!file.opened())
    return Unreadable(path, file.why(), error);
  if (!file.regular())
    return Refuse(path, file.why(), error);
  HeaderBytes bytes(file.descriptor(), file.size());
  PictureRequest request;
  qint64 cut_at = -1;
  qint64 declared_pixels = 0;
  if (!CheckPicture(bytes, box, mode, use, &request, &why, &cut_at, &declared_pixels))
    return Refuse(path, why, error);
  if (cut_at < 0)
    return Decode(request, file.descriptor(), path, use, declared_pixels, error);
  const int cut = CutPngFileOf(file.descriptor(), cut_at, &why);
  if (cut < 0)
    return Unreadable(path, why, error);
  const QImage image = Decode(request, cut, path, use, declared_pixels, error);
  close(cut);
  return image;
}

QSize ReadPictureHeaderSize(const QString& path, PictureUse use, QString* error) {
  const qint64 bound = BoundsFor(use).max_file_bytes;
  std::string why;
  QSize size;
  if (IsResource(path)) {
    const QImageReader resource(path);
    size = resource.size();
    if (!size.isValid())
      why = resource.errorString().toStdString();
  } else {
    const PictureFile file(path);
    if (!file.opened() || !file.regular())
      why = file.why();
    else if (file.size() > bound)
      why = FileTooLarge(bound);
    else
      size = DeclaredSize(HeaderBytes(file.descriptor(), file.size()), &why);
  }
  if (error)
    *error = QString::fromStdString(why);
  return size;
}

QImage ReadBoundedPictureData(const QByteArray& bytes,
                              const QString& name,
                              const QSize& box,
                              Qt::AspectRatioMode mode,
                              PictureUse use,
                              QString* error) {
  g_last_measure = PictureDecoderMeasure();
  HeaderBytes header_bytes(bytes);
  PictureRequest request;
  std::string why;
  qint64 cut_at = -1;
  qint64 declared_pixels = 0;
  if (!CheckPicture(header_bytes, box, mode, use, &request, &why, &cut_at, &declared_pixels))
    return Refuse(name, why, error);
  // The memory file is made only for a picture that passes its checks.
  const int file = MemoryFileOf(bytes, cut_at, &why);
  if (file < 0)
    return Unreadable(name, why, error);
  const QImage image = Decode(request, file, name, use, declared_pixels, error);
  close(file);
  return image;
}

bool CheckPictureBeforeDecoding(const QByteArray& bytes,
                                const QSize& box,
                                Qt::AspectRatioMode mode,
                                PictureUse use,
                                PictureFormat* format,
                                QSize* read_size,
                                QByteArray* decoder_bytes,
                                std::string* why) {
  HeaderBytes header_bytes(bytes);
  PictureRequest request;
  qint64 png_cut_at = -1;
  if (!CheckPicture(header_bytes, box, mode, use, &request, why, &png_cut_at))
    return false;
  *format = request.format;
  *read_size = request.size;
  *decoder_bytes = bytes;
  if (png_cut_at >= 0) {
    decoder_bytes->truncate(static_cast<int>(png_cut_at));
    decoder_bytes->append(kPngEnd, sizeof(kPngEnd) - 1);
  }
  return true;
}

PictureDecoderMeasure LastPictureDecoderMeasure() {
  return g_last_measure;
}

void EndPictureReads() {
  PoolFor(PictureUse::kIcon).EndReads();
  PoolFor(PictureUse::kPage).EndReads();
}

void ResumePictureReads() {
  PoolFor(PictureUse::kIcon).ResumeReads();
  PoolFor(PictureUse::kPage).ResumeReads();
}

void SetPictureDecoderProgramForTesting(const QString& path) {
  {
    std::lock_guard<std::mutex> hold(g_program_lock);
    if (!g_program_for_testing)
      g_program_for_testing = new std::string;
    *g_program_for_testing = path.toStdString();
  }
  PoolFor(PictureUse::kIcon).EndIdle();
  PoolFor(PictureUse::kPage).EndIdle();
}

void SetPictureTimeBoundScaleForTesting(int scale) {
  g_time_scale_for_testing = std::max(1, scale);
}

void SetPictureDecoderCrashForTesting(bool crash) {
  g_crash_for_testing = crash;
  PoolFor(PictureUse::kIcon).EndIdle();
  PoolFor(PictureUse::kPage).EndIdle();
}

}  // namespace ui
