#include "ui/base/picture_reader.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QIODevice>

#include "base/logging.h"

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
    // Ten scans over a 4096 x 4096 picture without subsampling, twice over.
    16LL * 1000 * 1000,
};

// A page is shown up to its own size: an 8000 x 6000 progressive photo
// still reads, a 8192 x 8192 progressive one at its own size does not.
constexpr PictureBounds kPageBounds = {
    kMaxPicturePixels,
    4 * kMaxPicturePixels + kMiB,
    576 * kMiB,
    // About thirty scans over an 8000 x 6000 picture without subsampling.
    64LL * 1000 * 1000,
};

// What a byte of text costs once decoded: the decoder's buffer and its
// own copy, and Qt's, which keeps each text as UTF-16 twice and once more
// joined with the others.
constexpr int kTextCostPerByte = 8;
// What a byte of another kept chunk or marker costs: the decoder's buffer
// and its copy.
constexpr int kKeptCostPerByte = 2;
// What a byte of a PNG's suggested palette costs: libpng widens its
// entries (6 bytes) to 10.
constexpr int kPaletteCostPerByte = 4;
// The most libpng inflates a compressed chunk to: a text that inflates to
// more is dropped, and costs no more than its inflating.
constexpr qint64 kLibpngInflateLimit = 8000000;
// What a decoder and Qt's reader take whatever the picture.
constexpr qint64 kDecoderBytes = kMiB;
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

qint64 Pixels(const QSize& size) {
  return static_cast<qint64>(size.width()) * size.height();
}

// The layout Qt's decoder makes a picture in, in bits a pixel, and what
// scaling it converts it to first (0: scaled as it is).
struct Layout {
  int bits_per_pixel = 32;
  int converted_bytes_per_pixel = 0;
};

// What reading a picture will take, reckoned from its headers.
struct Reckoning {
  const char* format = nullptr;  // Qt's name for the decoder
  QSize size;                    // the picture as the decoder makes it
  // Bytes the decoder takes whatever size the picture is read at: its
  // copies of the file, its text, its buffers.
  qint64 fixed_bytes = 0;
  Layout layout;
  // An 8-bit colour PNG that is not interlaced is scaled row by row as it
  // is read.
  bool scaled_while_read = false;
  // A PNG's chunk that declared more than the file holds: the file is
  // decoded up to there, without it.
  qint64 png_cut_at = -1;
  // A JPEG's components and their sampling, for the decoder's own scaling.
  bool jpeg = false;
  int jpeg_components = 0;
  qint64 jpeg_scan_blocks = 0;
  int jpeg_scans = 0;
};

// What a byte of the use's cost bound leaves for text.
qint64 TextBudget(const PictureBounds& bounds, qint64 spent) {
  return std::max<qint64>(0, (bounds.max_cost_bytes - spent) / kTextCostPerByte);
}

// Inflates |size| bytes at |data| (zlib's format) only to count them, up
// to |*left|; false when they would be more, else |*left| is lowered by
// what they are.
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

// The layout Qt's PNG decoder makes of a colour type and depth, with a
// transparency chunk or not.
Layout PngLayout(int colour, int depth, bool transparency) {
  Layout layout;
  const bool alpha = transparency || colour == 4 || colour == 6;
  if (colour == 0 && !transparency) {
    layout.bits_per_pixel = depth == 1 ? 1 : depth == 16 ? 16 : 8;
    layout.converted_bytes_per_pixel = 4;
  } else if (colour == 3) {
    layout.bits_per_pixel = depth == 1 ? 1 : 8;
    layout.converted_bytes_per_pixel = 4;
  } else if (depth == 16) {
    layout.bits_per_pixel = 64;
    layout.converted_bytes_per_pixel = alpha ? 8 : 0;
  } else {
    layout.bits_per_pixel = 32;
    layout.converted_bytes_per_pixel = alpha ? 4 : 0;
  }
  return layout;
}

// Counts the work of walking chunks, so that pictures that overlap in an
// ICO cannot make the walk longer than the file.
struct ChunkWalk {
  qint64 chunks_left = 0;
};

// A PNG at |at| in |b| (a whole file, or an ICO's entry of |length| bytes).
bool ReckonPng(const Bytes& b, qint64 at, qint64 length, const PictureBounds& bounds,
               ChunkWalk* walk, Reckoning* out, std::string* why) {
  if (!b.Has(at, 33) || length < 33 || b.Be32(at + 8) != 13 || !b.StartsWith(at + 12, "IHDR", 4)) {
    *why = "a PNG without its header";
    return false;
  }
  const quint32 width = b.Be32(at + 16);
  const quint32 height = b.Be32(at + 20);
  const int depth = b.U8(at + 24);
  const int colour = b.U8(at + 25);
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) {
    *why = "a PNG of no size";
    return false;
  }
  out->format = "png";
  out->size = QSize(static_cast<int>(width), static_cast<int>(height));
  const bool interlaced = b.U8(at + 28) != 0;
  // libpng keeps the chunks it knows (text inflated) whole, before the
  // pixels; a chunk that declares more than the file holds is where the
  // picture ends, before libpng would allocate what it declares.
  bool transparency = false;
  qint64 text = 0;
  qint64 kept = 0;
  const qint64 end = std::min<qint64>(b.size(), at + length);
  qint64 chunk = at + 8;
  while (chunk + 8 <= end) {
    if (--walk->chunks_left < 0) {
      *why = "an ICO whose pictures overlap";
      return false;
    }
    const qint64 size = b.Be32(chunk);
    const qint64 data = chunk + 8;
    if (b.StartsWith(chunk + 4, "IEND", 4))
      break;
    const bool pixels = b.StartsWith(chunk + 4, "IDAT", 4);
    if (size > end - data - 4) {
      // libpng reads pixel data in pieces, and stops at the file's end.
      if (!pixels)
        out->png_cut_at = chunk;
      break;
    }
    qint64 compressed = -1;
    bool profile = false;
    if (pixels) {
      // streamed
    } else if (b.StartsWith(chunk + 4, "tEXt", 4)) {
      text += size;
    } else if (b.StartsWith(chunk + 4, "zTXt", 4) || b.StartsWith(chunk + 4, "iCCP", 4)) {
      // keyword, 0, method, data
      const char* keyword_end = static_cast<const char*>(memchr(b.At(data), 0, static_cast<size_t>(size)));
      if (keyword_end)
        compressed = keyword_end - b.At(data) + 2;
      profile = b.StartsWith(chunk + 4, "iCCP", 4);
      kept += size;
    } else if (b.StartsWith(chunk + 4, "iTXt", 4)) {
      // keyword, 0, flag, method, language, 0, translated keyword, 0, text
      const char* keyword_end = static_cast<const char*>(memchr(b.At(data), 0, static_cast<size_t>(size)));
      const char* limit = b.At(data + size);
      if (keyword_end && keyword_end + 3 <= limit) {
        const char* p = keyword_end + 3;
        for (int zeros = 0; p < limit && zeros < 2; ++p)
          zeros += *p == 0;
        if (keyword_end[1] != 0)
          compressed = p - b.At(data);
        else
          text += limit - p;
      }
      kept += size;
    } else if (b.StartsWith(chunk + 4, "sPLT", 4)) {
      kept += size * kPaletteCostPerByte / kKeptCostPerByte;
    } else {
      transparency = transparency || b.StartsWith(chunk + 4, "tRNS", 4);
      kept += size;
    }
    if (compressed >= 0 && compressed <= size) {
      // Inflated only as far as the use can afford, and libpng would go.
      const qint64 budget = std::min(kLibpngInflateLimit + 1,
          TextBudget(bounds, text * kTextCostPerByte + kept * kKeptCostPerByte));
      qint64 left = budget;
      const bool within = InflatesWithin(b.At(data + compressed), size - compressed, &left);
      const qint64 inflated = within ? budget - left : budget;
      if (inflated <= kLibpngInflateLimit && !within) {
        *why = "a PNG whose text or colour profile would take more than the bound";
        return false;
      }
      if (inflated <= kLibpngInflateLimit) {
        if (profile)
          kept += inflated;
        else
          text += inflated;
      }
    }
    if (text * kTextCostPerByte + kept * kKeptCostPerByte > bounds.max_cost_bytes) {
      *why = "a PNG whose text and chunks would take more than the bound";
      return false;
    }
    chunk = data + size + 4;
  }
  out->layout = PngLayout(colour, depth, transparency);
  // Qt scales an 8-bit colour PNG that is not interlaced row by row as it
  // reads it; any other is decoded whole first.
  out->scaled_while_read = !interlaced && depth == 8 && !transparency &&
                           (colour == 2 || colour == 4 || colour == 6);
  // What it keeps, and libpng's rows: the one read and the one before it.
  out->fixed_bytes = text * kTextCostPerByte + kept * kKeptCostPerByte +
                     static_cast<qint64>(width) * 8 * 2;
  return true;
}

// Where the entropy-coded data that starts at |at| ends: at the first
// marker that is neither a stuffed 0xFF nor a restart, as libjpeg reads it.
qint64 EndOfScanData(const Bytes& b, qint64 at) {
  if (at >= b.size())
    return b.size();  // a scan header that declares more than the file holds
  const char* p = b.At(at);
  const char* end = b.At(b.size());
  while ((p = static_cast<const char*>(memchr(p, 0xFF, static_cast<size_t>(end - p)))) != nullptr) {
    if (p + 1 >= end)
      return b.size();
    const int next = static_cast<uchar>(p[1]);
    if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
      return p - b.At(0);
    p += next == 0xFF ? 1 : 2;
  }
  return b.size();
}

// A JPEG, marker by marker as libjpeg reads it: the frame header, the
// scans of the picture (not those of a thumbnail inside an APP segment),
// and the segments libjpeg keeps for Qt (text, EXIF, a colour profile).
bool ReckonJpeg(const Bytes& b, const PictureBounds& bounds, Reckoning* out, std::string* why) {
  qint64 at = 2;
  qint64 frame = -1;
  int frame_marker = 0;
  int scans = 0;
  qint64 text = 0;
  qint64 kept = 0;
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
    if (marker == 0xD9)
      break;
    const int length = b.Be16(at + 2);
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof && frame < 0) {
      frame = at + 4;
      frame_marker = marker;
      if (length < 8 || !b.Has(frame, length - 2)) {
        frame = -1;
        break;
      }
    }
    if (marker == 0xFE)
      text += length;
    else if (marker >= 0xE0 && marker <= 0xEF)
      kept += length;
    if (text * kTextCostPerByte + kept * kKeptCostPerByte > bounds.max_cost_bytes) {
      *why = "a JPEG whose text and segments would take more than the bound";
      return false;
    }
    at += 2 + length;
    if (marker == 0xDA) {
      if (frame < 0)
        break;  // libjpeg refuses a scan before the frame
      ++scans;
      at = EndOfScanData(b, at);
    }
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
  const bool progressive = frame_marker == 0xC2 || frame_marker == 0xCA;
  out->format = "jpeg";
  out->size = QSize(width, height);
  out->jpeg = true;
  out->jpeg_components = components;
  out->jpeg_scans = scans;
  out->jpeg_scan_blocks = blocks * std::max(scans, 1);
  // libjpeg's rows of each component, as it decodes and upsamples them.
  out->fixed_bytes = text * kTextCostPerByte + kept * kKeptCostPerByte +
                     static_cast<qint64>(width) * components * 32;
  // The coefficients (64 of 2 bytes a block), for more than one scan.
  if (progressive || scans > 1)
    out->fixed_bytes += blocks * 128;
  return true;
}

// How many pixels the LZW codes of the GIF picture whose data (its code
// size, then sub-blocks) starts at |at| expand to, counted without
// decoding them, up to |limit|; -1 when they would be more. Qt's decoder
// writes every pixel a code expands to, also past the picture's end.
qint64 GifExpansion(const Bytes& b, qint64 at, qint64 limit) {
  if (!b.Has(at, 1))
    return 0;
  const int code_size = b.U8(at);
  if (code_size < 1 || code_size > 11)
    return 0;  // Qt's decoder stops at such a picture
  const int clear = 1 << code_size;
  std::vector<quint16> lengths(4096, 1);
  int width = code_size + 1;
  int next = clear + 2;
  int previous = -1;
  qint64 pixels = 0;
  quint32 accumulator = 0;
  int bits = 0;
  qint64 block = at + 1;
  while (b.Has(block, 1) && b.U8(block) != 0) {
    const qint64 count = b.U8(block);
    const qint64 stop = std::min<qint64>(b.size(), block + 1 + count);
    for (qint64 i = block + 1; i < stop; ++i) {
      accumulator |= static_cast<quint32>(b.U8(i)) << bits;
      bits += 8;
      while (bits >= width) {
        const int code = static_cast<int>(accumulator & ((1u << width) - 1));
        accumulator >>= width;
        bits -= width;
        if (code == clear) {
          width = code_size + 1;
          next = clear + 2;
          previous = -1;
          continue;
        }
        if (code == clear + 1)
          return pixels;
        int length = 1;
        if (code < clear)
          length = 1;
        else if (code < next)
          length = lengths[static_cast<size_t>(code)];
        else if (previous >= 0)
          length = lengths[static_cast<size_t>(previous)] + 1;
        if (previous >= 0 && next < 4096) {
          lengths[static_cast<size_t>(next)] =
              static_cast<quint16>(std::min(4095, lengths[static_cast<size_t>(previous)] + 1));
          if (++next == 1 << width && width < 12)
            ++width;
        }
        previous = code;
        pixels += length;
        if (pixels > limit)
          return -1;
      }
    }
    block = stop;
  }
  return pixels;
}

// A GIF: Qt's decoder draws its first picture on a canvas the size of the
// logical screen (or, without one, as far as the first picture reaches),
// and keeps a second one as large to restore from.
bool ReckonGif(const Bytes& b, const PictureBounds& bounds, Reckoning* out, std::string* why) {
  const int limit = std::min(b.size(), kGifHeadLimit);
  int at = 13;
  if (limit >= 13 && (b.U8(10) & 0x80))
    at += 3 << ((b.U8(10) & 7) + 1);  // the global palette
  // Extensions (0x21, a label, sub-blocks up to an empty one) come before
  // the first picture's descriptor (0x2c); its control block says whether
  // it is transparent and whether what it covers is kept to restore.
  bool transparent = false;
  bool restored = false;
  while (at < limit && b.U8(at) == 0x21) {
    if (at + 6 < limit && b.U8(at + 1) == 0xF9 && b.U8(at + 2) >= 4) {
      transparent = b.U8(at + 3) & 1;
      restored = ((b.U8(at + 3) >> 2) & 7) == 3;
    }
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
  // The decoder's work is a step per pixel its codes expand to: no more
  // than the use's pixels are asked of it, whatever the file's length.
  qint64 data = at + 10;
  if (b.Has(at + 9, 1) && (b.U8(at + 9) & 0x80))
    data += 3 << ((b.U8(at + 9) & 7) + 1);  // the picture's own palette
  if (GifExpansion(b, data, bounds.max_pixels) < 0) {
    *why = "a GIF whose first picture expands to more than " +
           std::to_string(bounds.max_pixels) + " pixels";
    return false;
  }
  // The canvas (of 32 bits, with alpha for a transparent picture, which
  // is converted to be scaled), and what the picture covers of it when
  // that is to be restored.
  out->layout.bits_per_pixel = 32;
  out->layout.converted_bytes_per_pixel = transparent ? 4 : 0;
  if (restored)
    out->fixed_bytes = Pixels(QSize(b.Le16(at + 5), b.Le16(at + 7))) * 4;
  return true;
}

// A device-independent bitmap's header at |at| (a BMP's, or an ICO
// entry's): its size, the height of an ICO's holding the mask too.
bool ReckonDib(const Bytes& b, qint64 at, bool in_icon, QSize* size, int* depth, std::string* why) {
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
    *depth = b.Le16(at + 10);
  } else if (header >= 40 && b.Has(at, 40)) {
    width = static_cast<qint32>(b.Le32(at + 4));
    height = static_cast<qint32>(b.Le32(at + 8));
    *depth = b.Le16(at + 14);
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
  int depth = 32;
  if (!ReckonDib(b, 14, false, &out->size, &depth, why))
    return false;
  out->format = "bmp";
  // Up to 8 bits a pixel a byte, widened to be scaled; more to 4 bytes.
  if (depth <= 8) {
    out->layout.bits_per_pixel = depth == 1 ? 1 : 8;
    out->layout.converted_bytes_per_pixel = 4;
  }
  return true;
}

qint64 LayoutBytes(const QSize& size, const Layout& layout) {
  return (Pixels(size) * layout.bits_per_pixel + 7) / 8;
}

// An ICO: each entry holds a PNG or a bitmap of whatever size its own
// header says, whatever the entry says; the costliest counts, each picture
// once however many entries name it. Each entry's bytes lie within the
// file, so the decoder never asks for more.
bool ReckonIco(const Bytes& b, const PictureBounds& bounds, Reckoning* out, std::string* why) {
  const int count = b.Has(0, 6) ? b.Le16(4) : 0;
  if (count < 1 || count > kMaxIcoEntries || !b.Has(6, 16 * count)) {
    *why = "an ICO without its entries, or with too many";
    return false;
  }
  out->format = "ico";
  // Pictures that do not overlap hold a chunk in 12 bytes at most.
  ChunkWalk walk;
  walk.chunks_left = b.size() / 12 + 1;
  std::set<std::pair<qint64, qint64>> seen;
  qint64 most = -1;
  for (int i = 0; i < count; ++i) {
    const qint64 entry = 6 + 16 * i;
    const qint64 length = b.Le32(entry + 8);
    const qint64 offset = b.Le32(entry + 12);
    if (!b.Has(offset, length) || length < 12) {
      *why = "an ICO whose entry lies beyond the file";
      return false;
    }
    const bool first = i == 0;
    if (!seen.insert({offset, length}).second)
      continue;
    Reckoning inner;
    // The pixels are bounded before the cost is reckoned from them, which
    // a declared size near 2^31 by 2^31 would overflow.
    QSize size;
    qint64 cost = 0;
    if (b.StartsWith(offset, "\x89PNG\r\n\x1a\n", 8)) {
      if (!ReckonPng(b, offset, length, bounds, &walk, &inner, why))
        return false;
      if (inner.png_cut_at >= 0) {
        *why = "an ICO whose PNG has a chunk beyond its entry";
        return false;
      }
      size = inner.size;
      if (Pixels(size) > bounds.max_pixels) {
        *why = "an ICO holding a picture of too many pixels";
        return false;
      }
      // The entry's bytes copied for the PNG decoder, the PNG as decoded
      // at its own size, converted to 32 bits, and once more to be scaled.
      cost = length + inner.fixed_bytes + LayoutBytes(size, inner.layout) + Pixels(size) * 8;
    } else {
      int depth = 32;
      if (!ReckonDib(b, offset, true, &size, &depth, why))
        return false;
      // The entry's own size may be larger (0 means 256).
      const int entry_width = b.U8(entry) ? b.U8(entry) : 256;
      const int entry_height = b.U8(entry + 1) ? b.U8(entry + 1) : 256;
      size = size.expandedTo(QSize(entry_width, entry_height));
      if (Pixels(size) > bounds.max_pixels) {
        *why = "an ICO holding a picture of too many pixels";
        return false;
      }
      // The picture, its mask, the picture with the mask applied, and
      // converted to be scaled.
      cost = Pixels(size) * (4 + 1 + 4 + 4);
    }
    if (first)
      out->size = size;  // the one Qt reads
    most = std::max(most, cost);
  }
  // Qt scales an ICO's picture after it is read (32 bits a pixel).
  out->fixed_bytes = most;
  out->layout.bits_per_pixel = 0;
  out->layout.converted_bytes_per_pixel = 0;
  return true;
}

// The format by content: only those pictures from outside come in.
bool Reckon(const QByteArray& bytes, const PictureBounds& bounds, Reckoning* out, std::string* why) {
  const Bytes b(bytes);
  if (b.StartsWith(0, "\x89PNG\r\n\x1a\n", 8)) {
    ChunkWalk walk;
    walk.chunks_left = b.size();
    return ReckonPng(b, 0, b.size(), bounds, &walk, out, why);
  }
  if (b.StartsWith(0, "\xFF\xD8\xFF", 3))
    return ReckonJpeg(b, bounds, out, why);
  if (b.StartsWith(0, "GIF87a", 6) || b.StartsWith(0, "GIF89a", 6))
    return ReckonGif(b, bounds, out, why);
  if (b.StartsWith(0, "BM", 2))
    return ReckonBmp(b, out, why);
  if (b.StartsWith(0, "\0\0\1\0", 4))
    return ReckonIco(b, bounds, out, why);
  *why = "not a picture of a format read from outside";
  return false;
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
QSize DecodeSize(const Reckoning& r, const QSize& read_size) {
  if (r.jpeg)
    return JpegDecodeSize(r.size, read_size);
  if (r.scaled_while_read && read_size != r.size)
    return read_size;
  return r.size;
}

// What decoding |r| at |read_size| takes beyond the file.
qint64 DecodeCost(const Reckoning& r, const QSize& read_size) {
  const QSize decoded = DecodeSize(r, read_size);
  Layout layout = r.layout;
  if (r.jpeg) {
    // Grey decodes to a byte a pixel, and is widened to 4 to be scaled.
    layout.bits_per_pixel = r.jpeg_components == 1 ? 8 : 32;
    layout.converted_bytes_per_pixel = r.jpeg_components == 1 ? 4 : 0;
  }
  if (r.scaled_while_read && read_size != r.size) {
    // Rows of the picture at its own width, at most 8 bytes a pixel, and
    // the scaled picture (32 bits).
    return r.fixed_bytes + static_cast<qint64>(r.size.width()) * 8 * 4 + Pixels(read_size) * 4;
  }
  qint64 cost = r.fixed_bytes + LayoutBytes(decoded, layout);
  if (decoded != read_size) {
    // Converted at the decoded size to be scaled, then the scaled picture
    // (of 16-bit channels when the decoded one has them), made through a
    // copy as large when it is larger than the decoded one.
    const int scaled_per_pixel = layout.bits_per_pixel == 64 ? 8 : 4;
    cost += Pixels(decoded) * layout.converted_bytes_per_pixel + Pixels(read_size) * scaled_per_pixel;
    if (read_size.width() > decoded.width() || read_size.height() > decoded.height())
      cost += Pixels(read_size) * 4;
  }
  return cost;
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
  // size, and a file may grow while it is read. Room for what it says it
  // holds is made first, so the bytes are not copied as they grow.
  const qint64 said = device->size();
  if (said > 0)
    bytes->reserve(static_cast<int>(std::min(said, bounds.max_file_bytes + 1)));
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

// Whether |r| may be read at the size |box| and |mode| give within
// |bounds|: the size it is read at and the cost, or false with |why|.
bool CheckCost(const Reckoning& r, qint64 file_bytes, const QSize& box, Qt::AspectRatioMode mode,
               const PictureBounds& bounds, QSize* read_size, qint64* cost, std::string* why) {
  const QSize declared = r.size;
  if (!IsPictureSizeAllowed(declared)) {
    *why = "declared size " + SizeText(declared) + " (at most " + std::to_string(kMaxPicturePixels) +
           " pixels)";
    return false;
  }
  *read_size = PictureReadSize(declared, box, mode);
  if (!read_size->isValid() || read_size->isEmpty() || Pixels(*read_size) > bounds.max_pixels) {
    *why = "asked for at " + SizeText(*read_size) + " (at most " +
           std::to_string(bounds.max_pixels) + " pixels)";
    return false;
  }
  // What the decoder makes before it is scaled is what the use bounds.
  const QSize decoded = DecodeSize(r, *read_size);
  if (Pixels(decoded) > bounds.max_pixels) {
    *why = "declared size " + SizeText(declared) + " decoded at " + SizeText(decoded) +
           " (at most " + std::to_string(bounds.max_pixels) + " pixels)";
    return false;
  }
  if (r.jpeg && (r.jpeg_scans > kMaxJpegScans || r.jpeg_scan_blocks > bounds.max_jpeg_scan_blocks)) {
    *why = "a JPEG of " + std::to_string(r.jpeg_scans) + " scans over " + SizeText(declared);
    return false;
  }
  // The file, the decoder's own, and what decoding it takes.
  *cost = file_bytes + kDecoderBytes + DecodeCost(r, *read_size);
  if (*cost > bounds.max_cost_bytes) {
    *why = "reading " + SizeText(declared) + " " + r.format + " at " + SizeText(*read_size) +
           " would take " + std::to_string(*cost) + " bytes (at most " +
           std::to_string(bounds.max_cost_bytes) + ")";
    return false;
  }
  return true;
}

QImage ReadWithin(QIODevice* device, const QString& name, const QSize& box,
                  Qt::AspectRatioMode mode, const PictureBounds& bounds, QString* error) {
  QByteArray bytes;
  Reckoning reckoning;
  std::string why;
  if (!ReadAndReckon(device, bounds, &bytes, &reckoning, &why))
    return Refuse(name, why, error);
  QSize read_size;
  qint64 cost = 0;
  if (!CheckCost(reckoning, bytes.size(), box, mode, bounds, &read_size, &cost, &why))
    return Refuse(name, why, error);
  if (reckoning.png_cut_at >= 0) {
    // Up to the chunk that declares more than the file holds, and the end.
    bytes.truncate(static_cast<int>(reckoning.png_cut_at));
    bytes.append("\0\0\0\0IEND\xae\x42\x60\x82", 12);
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
  if (Pixels(image.size()) > std::max(Pixels(read_size), Pixels(reckoning.size)))
    return Refuse(name, "decoded larger than its header said", error);
  return image;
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
  return ReadWithin(device, name, box, mode, BoundsFor(use), error);
}

QImage ReadBoundedPicture(const QString& path,
                          const QSize& box,
                          Qt::AspectRatioMode mode,
                          PictureUse use,
                          QString* error) {
  return ReadPictureWithin(path, box, mode, BoundsFor(use), error);
}

QImage ReadPictureWithin(const QString& path,
                         const QSize& box,
                         Qt::AspectRatioMode mode,
                         const PictureBounds& bounds,
                         QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "picture unreadable: " << file.errorString().toStdString() << ": "
               << path.toStdString();
    if (error)
      *error = file.errorString();
    return QImage();
  }
  return ReadWithin(&file, path, box, mode, bounds, error);
}

qint64 ReckonPictureCost(const QByteArray& bytes,
                         const QSize& box,
                         Qt::AspectRatioMode mode,
                         const PictureBounds& bounds,
                         QString* error) {
  Reckoning reckoning;
  std::string why;
  QSize read_size;
  qint64 cost = -1;
  if (bytes.size() > bounds.max_file_bytes)
    why = "a file of more than " + std::to_string(bounds.max_file_bytes) + " bytes";
  else if (Reckon(bytes, bounds, &reckoning, &why))
    CheckCost(reckoning, bytes.size(), box, mode, bounds, &read_size, &cost, &why);
  if (error)
    *error = QString::fromStdString(why);
  return why.empty() ? cost : -1;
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
