#include "ui/base/picture_reader.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QIODevice>

#include "base/logging.h"

namespace ui {

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// An avatar is drawn at most a few hundred pixels wide: 4096 x 4096 is
// several times that, and a camera's 4000 x 3000 PNG still fits.
constexpr PictureBounds kIconBounds = {
    4096LL * 4096,
    32 * kMiB,
    96 * kMiB,
    // Ten scans over a 4096 x 4096 picture without subsampling, twice over.
    16LL * 1000 * 1000,
};

// A page is shown up to its own size: an 8000 x 6000 progressive photo
// still reads, a 8192 x 8192 progressive one at its own size does not.
constexpr PictureBounds kPageBounds = {
    kMaxPicturePixels,
    128 * kMiB,
    576 * kMiB,
    // About thirty scans over an 8000 x 6000 picture without subsampling.
    64LL * 1000 * 1000,
};

// What a PNG's compressed text and colour chunks may inflate to, together.
constexpr qint64 kMaxPngMetadataBytes = 4 * kMiB;
// How many scans a JPEG may have, whatever its size.
constexpr int kMaxJpegScans = 256;
// How many pictures an ICO may hold.
constexpr int kMaxIcoEntries = 256;
// How far into a GIF its first picture is looked for.
constexpr int kGifHeadLimit = 1 << 20;

// Bounds-checked little and big endian reads of |bytes|.
class Bytes {
 public:
  explicit Bytes(const QByteArray& bytes) : bytes_(bytes) {}

  int size() const { return bytes_.size(); }
  bool Has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at + count <= size(); }
  int U8(qint64 at) const { return static_cast<uchar>(bytes_[static_cast<int>(at)]); }
  int Le16(qint64 at) const { return U8(at) | U8(at + 1) << 8; }
  int Be16(qint64 at) const { return U8(at) << 8 | U8(at + 1); }
  quint32 Le32(qint64 at) const { return static_cast<quint32>(Le16(at)) | static_cast<quint32>(Le16(at + 2)) << 16; }
  quint32 Be32(qint64 at) const { return static_cast<quint32>(Be16(at)) << 16 | static_cast<quint32>(Be16(at + 2)); }
  bool StartsWith(qint64 at, const char* text, int length) const {
    return Has(at, length) && memcmp(bytes_.constData() + at, text, static_cast<size_t>(length)) == 0;
  }
  const char* At(qint64 at) const { return bytes_.constData() + at; }

 private:
  const QByteArray& bytes_;
};

// What reading a picture will take, reckoned from its headers.
struct Reckoning {
  const char* format = nullptr;  // Qt's name for the decoder
  QSize size;                    // the picture as the decoder makes it
  // Bytes the decoder takes whatever size the picture is read at.
  qint64 fixed_bytes = 0;
  // Bytes per pixel of the picture decoded at its own size (0 for a JPEG,
  // which the decoder scales itself), and what scaling it adds a pixel (a
  // picture of a byte a pixel is widened to four first; one of 16-bit
  // channels is converted).
  int bytes_per_pixel = 4;
  int scaling_bytes_per_pixel = 0;
  // A JPEG's components and their sampling, for the decoder's own scaling.
  bool jpeg = false;
  int jpeg_components = 0;
  qint64 jpeg_scan_blocks = 0;
  int jpeg_scans = 0;
};

// Inflates |size| bytes at |data| (zlib's format) only to count them; false
// when they would be more than |*left|, which is lowered by what they are.
bool InflatesWithin(const char* data, qint64 size, qint64* left) {
  z_stream stream = {};
  if (inflateInit(&stream) != Z_OK)
    return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(size);
  char out[16384];
  bool within = true;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = sizeof(out);
    const int result = inflate(&stream, Z_NO_FLUSH);
    *left -= static_cast<qint64>(sizeof(out) - stream.avail_out);
    if (*left < 0) {
      within = false;
      break;
    }
    if (result != Z_OK)  // the end, an error, or no more input
      break;
  }
  inflateEnd(&stream);
  return within;
}

// A PNG at |at| in |b| (a whole file, or an ICO's entry of |length| bytes).
bool ReckonPng(const Bytes& b, qint64 at, qint64 length, Reckoning* out, std::string* why) {
  if (!b.Has(at, 33) || length < 33 || b.Be32(at + 8) != 13 || !b.StartsWith(at + 12, "IHDR", 4)) {
    *why = "a PNG without its header";
    return false;
  }
  const quint32 width = b.Be32(at + 16);
  const quint32 height = b.Be32(at + 20);
  const int depth = b.U8(at + 24);
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) {
    *why = "a PNG of no size";
    return false;
  }
  out->format = "png";
  out->size = QSize(static_cast<int>(width), static_cast<int>(height));
  // 16-bit channels decode to 8 bytes a pixel, grey and a palette to one,
  // the rest to 4.
  const int colour = b.U8(at + 25);
  // Scaling converts: 16-bit channels to a premultiplied copy and more,
  // a byte a pixel to four.
  if (depth == 16) {
    out->bytes_per_pixel = 8;
    out->scaling_bytes_per_pixel = 12;
  } else if (colour == 0 || colour == 3) {
    out->bytes_per_pixel = 1;
    out->scaling_bytes_per_pixel = 5;
  } else {
    out->bytes_per_pixel = 4;
  }
  // libpng inflates compressed text and colour profiles whole, before the
  // pixels; they are counted here, up to a bound.
  qint64 left = kMaxPngMetadataBytes;
  const qint64 end = std::min<qint64>(b.size(), at + length);
  qint64 chunk = at + 8;
  while (chunk + 12 <= end) {
    const qint64 size = b.Be32(chunk);
    const qint64 data = chunk + 8;
    if (size > end - data)
      break;
    qint64 compressed = -1;
    if (b.StartsWith(chunk + 4, "zTXt", 4) || b.StartsWith(chunk + 4, "iCCP", 4)) {
      // keyword, 0, method, data
      const char* keyword_end = static_cast<const char*>(memchr(b.At(data), 0, static_cast<size_t>(size)));
      if (keyword_end)
        compressed = keyword_end - b.At(data) + 2;
    } else if (b.StartsWith(chunk + 4, "iTXt", 4)) {
      // keyword, 0, flag, method, language, 0, translated keyword, 0, text
      const char* keyword_end = static_cast<const char*>(memchr(b.At(data), 0, static_cast<size_t>(size)));
      if (keyword_end && keyword_end + 3 <= b.At(data + size) && keyword_end[1] != 0) {
        const char* p = keyword_end + 3;
        const char* limit = b.At(data + size);
        for (int zeros = 0; p < limit && zeros < 2; ++p)
          zeros += *p == 0;
        compressed = p - b.At(data);
      }
    } else if (b.StartsWith(chunk + 4, "IEND", 4)) {
      break;
    }
    if (compressed >= 0 && compressed <= size &&
        !InflatesWithin(b.At(data + compressed), size - compressed, &left)) {
      *why = "a PNG whose compressed text or colour profile inflates beyond the bound";
      return false;
    }
    chunk = data + size + 4;
  }
  return true;
}

// A JPEG: its first frame header (what libjpeg decodes), and every scan
// marker anywhere in the file, so no way of hiding one from the count is
// left (an embedded thumbnail's scans count too, to be safe).
bool ReckonJpeg(const Bytes& b, Reckoning* out, std::string* why) {
  int at = 2;
  int frame = -1;
  int frame_marker = 0;
  while (at + 4 <= b.size()) {
    if (b.U8(at) != 0xFF) {
      ++at;  // libjpeg too skips what is not a marker
      continue;
    }
    const int marker = b.U8(at + 1);
    if (marker == 0xFF || marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA)
      break;
    const int length = b.Be16(at + 2);
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      frame = at + 4;
      frame_marker = marker;
      if (length < 8 || !b.Has(frame, length - 2))
        frame = -1;
      break;
    }
    at += 2 + length;
  }
  if (frame < 0) {
    *why = "a JPEG without its frame header";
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
  if (width == 0 || height == 0 || components < 1 || components > 4 ||
      !b.Has(frame + 6, 3 * components)) {
    *why = "a JPEG of no size";
    return false;
  }
  int max_h = 1;
  int max_v = 1;
  for (int i = 0; i < components; ++i) {
    const int sampling = b.U8(frame + 7 + 3 * i);
    max_h = std::max(max_h, std::min(4, std::max(1, sampling >> 4)));
    max_v = std::max(max_v, std::min(4, std::max(1, sampling & 15)));
  }
  // libjpeg keeps a coefficient block per 8 x 8 pixels of each component,
  // rounded up to whole MCUs, for a picture of more than one scan.
  qint64 blocks = 0;
  const qint64 mcus_wide = (width + 8 * max_h - 1) / (8 * max_h);
  const qint64 mcus_high = (height + 8 * max_v - 1) / (8 * max_v);
  for (int i = 0; i < components; ++i) {
    const int sampling = b.U8(frame + 7 + 3 * i);
    const int h = std::min(4, std::max(1, sampling >> 4));
    const int v = std::min(4, std::max(1, sampling & 15));
    blocks += mcus_wide * h * mcus_high * v;
  }
  int scans = 0;
  for (const char* p = b.At(0); (p = static_cast<const char*>(memchr(p, 0xFF, static_cast<size_t>(b.At(b.size()) - p)))) != nullptr && p + 1 < b.At(b.size()); ++p) {
    if (static_cast<uchar>(p[1]) == 0xDA)
      ++scans;
  }
  const bool progressive = frame_marker == 0xC2 || frame_marker == 0xCA;
  out->format = "jpeg";
  out->size = QSize(width, height);
  out->jpeg = true;
  out->jpeg_components = components;
  out->jpeg_scans = scans;
  out->jpeg_scan_blocks = blocks * std::max(scans, 1);
  out->bytes_per_pixel = 0;
  // The coefficients (64 of 2 bytes a block), for more than one scan.
  if (progressive || scans > 1)
    out->fixed_bytes = blocks * 128;
  return true;
}

// A GIF: Qt's decoder draws its first picture on a canvas the size of the
// logical screen (or, without one, as far as the first picture reaches),
// and keeps a second one as large to restore from.
bool ReckonGif(const Bytes& b, Reckoning* out, std::string* why) {
  const int limit = std::min(b.size(), kGifHeadLimit);
  int at = 13;
  if (limit >= 13 && (b.U8(10) & 0x80))
    at += 3 << ((b.U8(10) & 7) + 1);  // the global palette
  // Extensions (0x21, a label, sub-blocks up to an empty one) come before
  // the first picture's descriptor (0x2c).
  while (at < limit && b.U8(at) == 0x21) {
    at += 2;
    while (at < limit && b.U8(at) != 0)
      at += b.U8(at) + 1;
    ++at;
  }
  if (limit < 13 || at + 9 >= limit || b.U8(at) != 0x2c) {
    *why = "a GIF without its first picture near its start";
    return false;
  }
  const int screen_width = b.Le16(6);
  const int screen_height = b.Le16(8);
  out->format = "gif";
  out->size = QSize(screen_width > 0 ? screen_width : b.Le16(at + 1) + b.Le16(at + 5),
                    screen_height > 0 ? screen_height : b.Le16(at + 3) + b.Le16(at + 7));
  if (out->size.isEmpty()) {
    *why = "a GIF of no size";
    return false;
  }
  out->bytes_per_pixel = 8;
  return true;
}

// A device-independent bitmap's header at |at| (a BMP's, or an ICO
// entry's): its size, the height of an ICO's holding the mask too.
bool ReckonDib(const Bytes& b, qint64 at, bool in_icon, QSize* size, std::string* why) {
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

bool ReckonBmp(const Bytes& b, Reckoning* out, std::string* why) {
  if (!ReckonDib(b, 14, false, &out->size, why))
    return false;
  out->format = "bmp";
  // Up to 8 bits a pixel a byte, widened to be scaled; more to 4 bytes.
  const int depth = b.Has(14, 16) ? b.Le16(14 + (b.Le32(14) == 12 ? 10 : 14)) : 32;
  out->bytes_per_pixel = 4;
  out->scaling_bytes_per_pixel = depth <= 8 ? 4 : 0;
  return true;
}

// An ICO: each entry holds a PNG or a bitmap of whatever size its own
// header says, whatever the entry says; the costliest counts. Each entry's
// bytes lie within the file, so the decoder never asks for more.
bool ReckonIco(const Bytes& b, const PictureBounds& bounds, Reckoning* out, std::string* why) {
  const int count = b.Has(0, 6) ? b.Le16(4) : 0;
  if (count < 1 || count > kMaxIcoEntries || !b.Has(6, 16 * count)) {
    *why = "an ICO without its entries, or with too many";
    return false;
  }
  out->format = "ico";
  qint64 most = -1;
  for (int i = 0; i < count; ++i) {
    const qint64 entry = 6 + 16 * i;
    const qint64 length = b.Le32(entry + 8);
    const qint64 offset = b.Le32(entry + 12);
    if (!b.Has(offset, length) || length < 12) {
      *why = "an ICO whose entry lies beyond the file";
      return false;
    }
    Reckoning inner;
    QSize size;
    int per_pixel = 0;
    if (b.StartsWith(offset, "\x89PNG\r\n\x1a\n", 8)) {
      if (!ReckonPng(b, offset, length, &inner, why))
        return false;
      size = inner.size;
      // The PNG as decoded, widened, and converted to 32 bits again.
      per_pixel = inner.bytes_per_pixel + inner.scaling_bytes_per_pixel + 4;
    } else {
      if (!ReckonDib(b, offset, true, &size, why))
        return false;
      // The picture, its mask, and the picture with the mask applied.
      per_pixel = 4 + 1 + 4;
      // The entry's own size may be larger (0 means 256).
      const int entry_width = b.U8(entry) ? b.U8(entry) : 256;
      const int entry_height = b.U8(entry + 1) ? b.U8(entry + 1) : 256;
      size = size.expandedTo(QSize(entry_width, entry_height));
    }
    if (static_cast<qint64>(size.width()) * size.height() > bounds.max_pixels) {
      *why = "an ICO holding a picture of too many pixels";
      return false;
    }
    // The scaled copy is counted by the caller.
    const qint64 cost = static_cast<qint64>(size.width()) * size.height() * per_pixel;
    if (i == 0)
      out->size = size;  // the one Qt reads
    most = std::max(most, cost);
  }
  // Qt scales an ICO's picture after it is read: the scaled copy is all
  // that the read size adds.
  out->fixed_bytes = most;
  out->bytes_per_pixel = 0;
  return true;
}

// The format by content: only those pictures from outside come in.
bool Reckon(const QByteArray& bytes, const PictureBounds& bounds, Reckoning* out, std::string* why) {
  const Bytes b(bytes);
  if (b.StartsWith(0, "\x89PNG\r\n\x1a\n", 8))
    return ReckonPng(b, 0, b.size(), out, why);
  if (b.StartsWith(0, "\xFF\xD8\xFF", 3))
    return ReckonJpeg(b, out, why);
  if (b.StartsWith(0, "GIF87a", 6) || b.StartsWith(0, "GIF89a", 6))
    return ReckonGif(b, out, why);
  if (b.StartsWith(0, "BM", 2))
    return ReckonBmp(b, out, why);
  if (b.StartsWith(0, "\0\0\1\0", 4))
    return ReckonIco(b, bounds, out, why);
  *why = "not a picture of a format read from outside";
  return false;
}

qint64 Pixels(const QSize& size) {
  return static_cast<qint64>(size.width()) * size.height();
}

// What decoding |r| at |read_size| takes beyond the file.
qint64 DecodeCost(const Reckoning& r, const QSize& read_size) {
  // The picture as the box asks for it, and a copy as it is scaled into it.
  const qint64 scaled = read_size == r.size ? 0 : Pixels(read_size) * 4 * 2;
  if (r.jpeg) {
    // Qt asks libjpeg for 1/2, 1/4 or 1/8 of the picture when the box is
    // that much smaller; counted here one step larger than it asks for.
    int denominator = 1;
    if (read_size != r.size) {
      const int ratio = std::min(r.size.width() / std::max(1, read_size.width()),
                                 r.size.height() / std::max(1, read_size.height()));
      denominator = ratio >= 16 ? 8 : ratio >= 8 ? 4 : ratio >= 4 ? 2 : 1;
    }
    const qint64 out_width = (r.size.width() + denominator - 1) / denominator;
    const qint64 out_height = (r.size.height() + denominator - 1) / denominator;
    // Grey decodes to a byte a pixel, and is widened to 4 to be scaled.
    const int per_pixel = r.jpeg_components == 1 ? 5 : 4;
    return r.fixed_bytes + out_width * out_height * per_pixel + scaled;
  }
  // Decoded at its own size, then scaled.
  const qint64 widened = read_size == r.size ? 0 : Pixels(r.size) * r.scaling_bytes_per_pixel;
  return r.fixed_bytes + Pixels(r.size) * r.bytes_per_pixel + widened + scaled;
}

QImage Refuse(const QString& name, const std::string& why, QString* error) {
  LOG(ERROR) << "picture refused before decoding, " << why << ": " << name.toStdString();
  if (error)
    *error = QString::fromStdString(why);
  return QImage();
}

std::string SizeText(const QSize& size) {
  return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Reads |device| whole into |bytes| and reckons it; false, with |why|, for
// a file beyond the bound or a picture that is not read.
bool ReadAndReckon(QIODevice* device, const PictureBounds& bounds, QByteArray* bytes,
                   Reckoning* reckoning, std::string* why) {
  // In pieces, one byte past the bound at most: a device may say any
  // size, and a file may grow while it is read.
  char piece[65536];
  while (bytes->size() <= bounds.max_file_bytes) {
    const qint64 want = std::min<qint64>(sizeof(piece), bounds.max_file_bytes + 1 - bytes->size());
    const qint64 got = device->read(piece, want);
    if (got <= 0)
      break;
    bytes->append(piece, static_cast<int>(got));
  }
  if (bytes->size() > bounds.max_file_bytes) {
    *why = "a file of more than " + std::to_string(bounds.max_file_bytes) + " bytes";
    return false;
  }
  return Reckon(*bytes, bounds, reckoning, why);
}

}  // namespace

const PictureBounds& BoundsFor(PictureUse use) {
  return use == PictureUse::kIcon ? kIconBounds : kPageBounds;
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
  const PictureBounds& bounds = BoundsFor(use);
  QByteArray bytes;
  Reckoning reckoning;
  std::string why;
  if (!ReadAndReckon(device, bounds, &bytes, &reckoning, &why))
    return Refuse(name, why, error);
  const QSize declared = reckoning.size;
  if (!declared.isValid() || declared.isEmpty() || Pixels(declared) > bounds.max_pixels) {
    return Refuse(name, "declared size " + SizeText(declared) + " (at most " +
                            std::to_string(bounds.max_pixels) + " pixels)", error);
  }
  const QSize read_size = PictureReadSize(declared, box, mode);
  if (!read_size.isValid() || read_size.isEmpty() || Pixels(read_size) > bounds.max_pixels) {
    return Refuse(name, "asked for at " + SizeText(read_size) + " (at most " +
                            std::to_string(bounds.max_pixels) + " pixels)", error);
  }
  if (reckoning.jpeg && (reckoning.jpeg_scans > kMaxJpegScans ||
                         reckoning.jpeg_scan_blocks > bounds.max_jpeg_scan_blocks)) {
    return Refuse(name, "a JPEG of " + std::to_string(reckoning.jpeg_scans) + " scans over " +
                            SizeText(declared), error);
  }
  // The file, and once more for what a decoder copies of it.
  const qint64 cost = 2 * static_cast<qint64>(bytes.size()) + DecodeCost(reckoning, read_size);
  if (cost > bounds.max_cost_bytes) {
    return Refuse(name, "reading " + SizeText(declared) + " " + reckoning.format + " at " +
                            SizeText(read_size) + " would take " + std::to_string(cost) +
                            " bytes (at most " + std::to_string(bounds.max_cost_bytes) + ")",
                  error);
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, reckoning.format);
  // That decoder only, never another one Qt would guess.
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  reader.setScaledSize(read_size);
  QImage image = reader.read();
  if (image.isNull()) {
    LOG(ERROR) << "picture unreadable: " << reader.errorString().toStdString() << ": "
               << name.toStdString();
    if (error)
      *error = reader.errorString();
    return image;
  }
  // Qt's GIF decoder answers with its canvas, a scaled read otherwise with
  // the box; anything larger is not what was reckoned.
  if (Pixels(image.size()) > std::max(Pixels(read_size), Pixels(declared)))
    return Refuse(name, "decoded larger than its header said", error);
  return image;
}

QImage ReadBoundedPicture(const QString& path,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          PictureUse use,
                          QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "picture unreadable: " << file.errorString().toStdString() << ": "
               << path.toStdString();
    if (error)
      *error = file.errorString();
    return QImage();
  }
  return ReadBoundedPicture(&file, path, box, mode, use, error);
}

QSize ReadPictureHeaderSize(const QString& path, PictureUse use, QString* error) {
  QFile file(path);
  std::string why;
  if (file.open(QIODevice::ReadOnly)) {
    QByteArray bytes;
    Reckoning reckoning;
    if (ReadAndReckon(&file, BoundsFor(use), &bytes, &reckoning, &why))
      return reckoning.size;
  } else {
    why = file.errorString().toStdString();
  }
  if (error)
    *error = QString::fromStdString(why);
  return QSize();
}

QImage ReadBoundedPictureData(const QByteArray& bytes,
                              const QString& name,
                              const QSize& box,
                              Qt::AspectRatioMode mode,
                              PictureUse use,
                              QString* error) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadBoundedPicture(&buffer, name, box, mode, use, error);
}

}  // namespace ui
