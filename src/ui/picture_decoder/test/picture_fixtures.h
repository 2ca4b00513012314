// Pictures made in a moment for the tests of the picture reader and its
// decoder: ordinary ones as programs and cameras write them, and hostile
// ones, each as small as its bytes allow (a deflate stream of repeated
// blocks stands for gigabytes of zeros).
//
//   const QByteArray png = ui_test::BlackPng(4000, 3000, 8, 2);
//   const QByteArray slow = ui_test::GifExpandingWithoutEnd(8 << 20);

#ifndef UI_PICTURE_DECODER_TEST_PICTURE_FIXTURES_H_
#define UI_PICTURE_DECODER_TEST_PICTURE_FIXTURES_H_

#include <zlib.h>

#include <utility>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QtEndian>
#include <QtGlobal>

namespace ui_test {

// A stream of whole deflate blocks, each piece compressed once and
// repeated: a gigabyte of zeros in a megabyte, made in a moment.
class RepeatingDeflater final {
 public:
  RepeatingDeflater() { deflateInit2(&stream_, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); }
  ~RepeatingDeflater() { deflateEnd(&stream_); }
  RepeatingDeflater(const RepeatingDeflater&) = delete;
  RepeatingDeflater& operator=(const RepeatingDeflater&) = delete;

  void Add(const QByteArray& piece, qint64 times) {
    QByteArray compressed;
    std::vector<char> out(piece.size() + 1024);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
    stream_.avail_in = static_cast<uInt>(piece.size());
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(out.data());
      stream_.avail_out = static_cast<uInt>(out.size());
      deflate(&stream_, Z_FULL_FLUSH);  // independent of what came before
      compressed.append(out.data(), static_cast<int>(out.size() - stream_.avail_out));
    } while (stream_.avail_out == 0);
    const uLong piece_adler = adler32(1, reinterpret_cast<const Bytef*>(piece.constData()), piece.size());
    const uLong piece_crc = crc32(0, reinterpret_cast<const Bytef*>(piece.constData()), piece.size());
    for (qint64 i = 0; i < times; ++i) {
      blocks_.append(compressed);
      adler_ = adler32_combine(adler_, piece_adler, piece.size());
      crc_ = crc32_combine(crc_, piece_crc, piece.size());
      total_ += piece.size();
    }
  }
  // |count| bytes of |fill|.
  void AddFill(char fill, qint64 count) {
    constexpr int kPiece = 1 << 20;
    if (count >= kPiece)
      Add(QByteArray(kPiece, fill), count / kPiece);
    if (count % kPiece)
      Add(QByteArray(static_cast<int>(count % kPiece), fill), 1);
  }

  QByteArray Zlib() const {
    QByteArray bytes("\x78\x01", 2);
    bytes += blocks_ + QByteArray("\x01\x00\x00\xff\xff", 5);
    const quint32 big = qToBigEndian(static_cast<quint32>(adler_));
    bytes.append(reinterpret_cast<const char*>(&big), 4);
    return bytes;
  }
  QByteArray Gzip() const {
    QByteArray bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    bytes += blocks_ + QByteArray("\x01\x00\x00\xff\xff", 5);
    const quint32 little[2] = {qToLittleEndian(static_cast<quint32>(crc_)),
                               qToLittleEndian(static_cast<quint32>(total_))};
    bytes.append(reinterpret_cast<const char*>(little), 8);
    return bytes;
  }

 private:
  z_stream stream_ = {};
  QByteArray blocks_;
  uLong adler_ = 1;
  uLong crc_ = 0;
  qint64 total_ = 0;
};

// A PNG chunk of |type| holding |data|, appended to |png|, or alone.
void AppendChunk(QByteArray* png, const char* type, const QByteArray& data);
QByteArray Chunk(const char* type, const QByteArray& data);
// |png| with |chunks| after its header.
QByteArray PngWith(QByteArray png, const QByteArray& chunks);

// A PNG declaring |width| x |height| grey pixels with a few bytes of its
// pixel data: enough for a reader to say its size.
QByteArray PngDeclaring(quint32 width, quint32 height);
// A whole, valid PNG of black pixels: |colour| is the PNG's colour type.
QByteArray BlackPng(quint32 width, quint32 height, int depth = 8, int colour = 6,
                    bool interlaced = false);
// A chunk header that declares 0x7fffffff bytes of |type| with none after
// it: the whole file is 41 bytes.
QByteArray PngDeclaringAHugeChunk(const char* type);
// An RGB PNG of |width| x |height| whose first |noisy_rows| rows are noise,
// as a camera's photo compresses to: a file of nearly its raw size.
QByteArray NoisyPng(int width, int height, int noisy_rows);
// A PNG of 16 x 16 and |count| empty chunks of a kind no decoder knows.
QByteArray PngOfEmptyChunks(int count);
// |count| zTXt chunks, each of about 7.9 KB that inflate past libpng's
// limit on a chunk (8,000,000 bytes).
QByteArray ZtxtChunksPastLibpngsLimit(int count);

// |count| bytes of text that deflate poorly, as a photo's description may,
// in tEXt chunks; deflated.
QByteArray Text(qint64 count);
QByteArray TextChunks(qint64 count);
QByteArray Deflated(const QByteArray& bytes);

// A GIF whose logical screen is |screen_width| x |screen_height|, holding
// one picture of |width| x |height| at |left|, |top| (its pixel data that
// of a 2 x 2 picture).
QByteArray GifOf(quint16 screen_width, quint16 screen_height, quint16 left = 0, quint16 top = 0,
                 quint16 width = 2, quint16 height = 2);
// A GIF of two 2 x 2 frames, looping.
QByteArray AnimatedGif();
// A 1 x 1 GIF whose LZW codes, |count| bytes of them, go on after its one
// pixel: each string one longer than the last up to a full table, then the
// longest again and again.
QByteArray GifExpandingWithoutEnd(qint64 count);

// |image| in |format|, written by Qt.
QByteArray Encoded(const QImage& image, const char* format);
// A picture of |width| x |height| that looks like a photo (a gradient with
// some noise) in |format|, written by Qt: progressive when asked.
QByteArray Photo(int width, int height, const char* format, bool progressive = false);

QByteArray Big16(int value);
QByteArray Little16(int value);
QByteArray Little32(quint32 value);

// A JPEG of |width| x |height| with |components| components sampled
// alike, and |scans| scans of their first DC bits: a header is all that
// is needed for libjpeg to set up its buffers.
QByteArray JpegHeaders(int width, int height, int components, int scans, bool progressive = true);
// A JPEG's marker |marker| holding |data|.
QByteArray Segment(int marker, const QByteArray& data);
// An EXIF segment holding a 160 x 120 thumbnail, as a camera writes it.
QByteArray ExifWithAThumbnail();
// A camera's baseline JPEG of |width| x |height|, its colour subsampled
// (4:2:0) or not, with an EXIF thumbnail or not; its pixel data is cut
// short (libjpeg decodes the rest as grey), which costs the decoder the
// same.
QByteArray CameraJpeg(int width, int height, bool subsampled, bool thumbnail,
                      bool progressive = false, const QByteArray& segments = QByteArray());
// |count| bytes of COM segments.
QByteArray Comments(qint64 count);
// An arithmetic-coded JPEG of |width| x |height| of noise (4:4:4, quality
// 100), written by libjpeg: decoded about 17 times slower a byte than one
// coded with Huffman tables (a 4096 x 4096 one takes about 9 s).
QByteArray ArithmeticJpeg(int width, int height);
// A progressive JPEG of |width| x |height| (4:4:4) of noise: its DC scan,
// then |refinements| scans each refining every coefficient of every block
// by a bit, of dense data.
QByteArray DenseRefinedJpeg(int width, int height, int refinements);

// A BMP of |width| x |height| at |depth| bits a pixel, black, as a paint
// program writes it.
QByteArray Bmp(int width, int height, int depth);
// A BMP of |width| x |height| of 32 bits a pixel with an alpha mask in a
// V5 header, as ImageMagick writes it.
QByteArray BmpWithAlphaMask(int width, int height);

// An ICO of one entry that says 1 x 1 and holds |picture|, or says it
// holds |length| bytes.
QByteArray IcoHolding(const QByteArray& picture, quint32 length = 0);
// An ICO of one entry holding a black |side| x |side| bitmap of 32 bits a
// pixel and its mask.
QByteArray IcoHoldingBitmap(int side);
// A bitmap of an ICO's: |side| x |side| at 32 bits a pixel and its mask.
QByteArray IconBitmap(int side);
// An ICO holding |pictures| (PNGs or bitmaps) in this order, each entry
// saying its side (|sides|, 256 as 0).
QByteArray IcoOf(const std::vector<std::pair<int, QByteArray>>& pictures);
// The entries an icon tool writes: bitmaps of 16 to 64 and a PNG of 256.
QByteArray IcoAsToolsWrite();
// An ICO of 256 entries that all name one |png|; with |longer|, each
// entry's length one byte more than the one before.
QByteArray IcoNamingOnePng256Times(const QByteArray& png, bool longer = false);

// An SVGZ of |head|, |count| bytes of |fill| and |end|.
QByteArray SvgzOf(const QByteArray& head, char fill, qint64 count, const QByteArray& end);

}  // namespace ui_test

#endif  // UI_PICTURE_DECODER_TEST_PICTURE_FIXTURES_H_
