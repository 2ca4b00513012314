/*
 * Picture files are made in memory, mostly byte by byte, so that a header can declare a size,
 * length or count that the bytes after it do not bear out. Small writers for numbers, PNG chunks
 * and JPEG segments keep lengths and checksums right, and the builders for each format join their
 * output in file order. Where ordinary or dense pictures are wanted, Qt, zlib or libjpeg encode
 * them. Noise comes from generators with fixed seeds, so a fixture has the same noise on every
 * run.
 */
#include "ui/picture_decoder/test/picture_fixtures.h"

#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QIODevice>
#include <QImageWriter>
#include <QtEndian>

#include "gtest/gtest.h"

namespace ui_test {

// The length counts the data alone, while the checksum covers type and data: an empty IEND has
// length 0 and a CRC over its four letters. |type| must have four characters.
void AppendChunk(QByteArray* png, const char* type, const QByteArray& data) {
  const quint32 length = qToBigEndian(static_cast<quint32>(data.size()));
  png->append(reinterpret_cast<const char*>(&length), 4);
  const QByteArray body = QByteArray(type, 4) + data;
  png->append(body);
  const quint32 crc = qToBigEndian(static_cast<quint32>(
      crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size()))));
  png->append(reinterpret_cast<const char*>(&crc), 4);
}

QByteArray PngDeclaring(quint32 width, quint32 height) {
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  quint32 big[2] = {qToBigEndian(width), qToBigEndian(height)};
  QByteArray header(reinterpret_cast<const char*>(big), 8);
  // Depth 8, grey, and the standard compression, filter and no interlacing.
  header.append("\x08\x00\x00\x00\x00", 5);
  AppendChunk(&png, "IHDR", header);
  // The pixel data is only the start of a zlib stream and no IEND follows, so the size can be read
  // from the header but the picture cannot be completed.
  AppendChunk(&png, "IDAT", QByteArray("\x78\x9c\x63\x00", 4));
  return png;
}

QByteArray GifOf(quint16 screen_width, quint16 screen_height, quint16 left, quint16 top,
                 quint16 width, quint16 height) {
  QByteArray gif("GIF89a", 6);
  auto little = [&gif](quint16 value) {
    gif.append(static_cast<char>(value & 0xFF));
    gif.append(static_cast<char>(value >> 8));
  };
  little(screen_width);
  little(screen_height);
  gif.append("\x80\x00\x00", 3);  // a global palette of two
  gif.append("\x00\x00\x00\xff\xff\xff", 6);
  // The literal is split because "\x03abc" would be read as one long hex escape.
  gif.append("\x21\xfe\x03" "abc" "\x00", 7);  // a comment before the picture
  gif.append('\x2c');
  for (quint16 value : {left, top, width, height})
    little(value);
  gif.append('\x00');
  // The pixel codes are 3 bits each, lowest bits first: 0x44 0x01 reads as 4 (clear), 0 (a pixel),
  // 5 (end). That is one pixel, whatever width and height were declared.
  gif.append("\x02\x02\x44\x01\x00\x3b", 6);  // the pixels, the end
  return gif;
}

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A failed save fails the test but still returns what was written.
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}



// Only the low 16 bits are kept: 640 becomes 02 80.
QByteArray Big16(int value) {
  return QByteArray(1, static_cast<char>(value >> 8)) + QByteArray(1, static_cast<char>(value & 0xFF));
}

QByteArray Little16(int value) {
  return QByteArray(1, static_cast<char>(value & 0xFF)) + QByteArray(1, static_cast<char>(value >> 8));
}

QByteArray Little32(quint32 value) {
  return Little16(static_cast<int>(value & 0xFFFF)) + Little16(static_cast<int>(value >> 16));
}

QByteArray BlackPng(quint32 width, quint32 height, int depth, int colour, bool interlaced) {
  // Samples per pixel by PNG colour type: 2 is RGB, 4 grey with alpha, 6 RGB with alpha; grey (0)
  // and palette (3) have one.
  const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  const qint64 bits = static_cast<qint64>(channels) * depth;
  // One filter byte, then the pixels rounded up to whole bytes: 10 pixels of 1 bit take 1 + 2 = 3
  // bytes.
  auto row_bytes = [bits](qint64 pixels) { return 1 + (pixels * bits + 7) / 8; };
  qint64 raw = 0;
  if (interlaced) {
    // The seven passes of PNG's Adam7 interlacing, as {x, y}: where each starts and how far apart
    // its pixels are.
    static const int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static const int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    for (int pass = 0; pass < 7; ++pass) {
      // Rounds up, so a pass counts each column it touches: in the second pass a width of 5 gives
      // (5 + 7 - 4) / 8 = 1 column, a width of 4 gives 0. An empty pass has no rows in the stream,
      // not even filter bytes, hence the check below.
      const qint64 columns = (width + kStep[pass][0] - 1 - kStart[pass][0]) / kStep[pass][0];
      const qint64 rows = (height + kStep[pass][1] - 1 - kStart[pass][1]) / kStep[pass][1];
      if (columns > 0 && rows > 0)
        raw += rows * row_bytes(columns);
    }
  } else {
    raw = static_cast<qint64>(height) * row_bytes(width);
  }
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  quint32 big[2] = {qToBigEndian(width), qToBigEndian(height)};
  QByteArray header(reinterpret_cast<const char*>(big), 8);
  header.append(static_cast<char>(depth));
  header.append(static_cast<char>(colour));
  header.append("\x00\x00", 2);
  header.append(static_cast<char>(interlaced ? 1 : 0));
  AppendChunk(&png, "IHDR", header);
  // Colour type 3 must have a palette before its pixels. One black entry is enough, as each index
  // is 0.
  if (colour == 3)
    AppendChunk(&png, "PLTE", QByteArray(3, '\0'));
  RepeatingDeflater pixels;
  // Filter type 0 and black are both zero bytes, so one run of zeros is the whole picture. |raw|
  // has to match the declared size exactly or the stream would end early or late.
  pixels.AddFill('\0', raw);
  AppendChunk(&png, "IDAT", pixels.Zlib());
  AppendChunk(&png, "IEND", QByteArray());
  return png;
}

QByteArray JpegHeaders(int width, int height, int components, int scans, bool progressive) {
  QByteArray jpeg("\xFF\xD8", 2);
  // 67 is the length's own 2 bytes, the table's number and 64 steps of 1.
  jpeg += QByteArray("\xFF\xDB", 2) + Big16(67) + QByteArray(1, '\0') + QByteArray(64, '\x01');
  jpeg += QByteArray(progressive ? "\xFF\xC2" : "\xFF\xC0", 2) + Big16(8 + 3 * components) +
          QByteArray(1, '\x08') + Big16(height) + Big16(width) +
          QByteArray(1, static_cast<char>(components));
  for (int i = 0; i < components; ++i)
    jpeg += QByteArray(1, static_cast<char>(i + 1)) + QByteArray("\x11\x00", 2);
  // One DC code: a single bit for "no difference".
  jpeg += QByteArray("\xFF\xC4", 2) + Big16(2 + 1 + 16 + 1) + QByteArray("\x00\x01", 2) +
          QByteArray(15, '\0') + QByteArray(1, '\0');
  // Each scan has a single byte of data, so repeating it is cheap: with three components a scan is
  // 2 + 12 + 1 = 15 bytes, however large the picture it asks a decoder to go over.
  for (int scan = 0; scan < scans; ++scan) {
    jpeg += QByteArray("\xFF\xDA", 2) + Big16(6 + 2 * components) +
            QByteArray(1, static_cast<char>(components));
    for (int i = 0; i < components; ++i)
      jpeg += QByteArray(1, static_cast<char>(i + 1)) + QByteArray(1, '\0');
    // A progressive scan here covers coefficient 0 only, a baseline one 0 to 63.
    jpeg += progressive ? QByteArray("\x00\x00\x00", 3) : QByteArray("\x00\x3F\x00", 3);
    jpeg += QByteArray(1, '\0');
  }
  jpeg += QByteArray("\xFF\xD9", 2);
  return jpeg;
}

QByteArray IcoHolding(const QByteArray& picture, quint32 length) {
  QByteArray ico("\x00\x00\x01\x00\x01\x00", 6);
  ico += QByteArray("\x01\x01\x00\x00\x01\x00\x20\x00", 8);
  // A |length| of 0 stands for the picture's real size; any other value is declared as it is, true
  // or not. The picture starts at 22, after the 6 bytes of the header and the one entry of 16.
  ico += Little32(length ? length : static_cast<quint32>(picture.size())) + Little32(22);
  return ico + picture;
}

QByteArray IcoHoldingBitmap(int side) {
  // An icon's bitmap gives twice its height, because the rows of the mask follow those of the
  // colours.
  QByteArray dib = Little32(40) + Little32(static_cast<quint32>(side)) +
                   Little32(static_cast<quint32>(2 * side)) + Little16(1) + Little16(32) +
                   QByteArray(24, '\0');
  dib += QByteArray(side * side * 4, '\0');
  // The mask has 1 bit per pixel in rows padded to 4 bytes: a side of 48 takes 8 bytes a row.
  dib += QByteArray(((side + 31) / 32) * 4 * side, '\0');
  QByteArray ico = IcoHolding(dib);
  // Bytes 6 and 7 are the entry's width and height, where 0 stands for 256. They stay so for any
  // |side|, so the entry and the bitmap can disagree.
  ico[6] = 0;  // the entry says 256 x 256
  ico[7] = 0;
  return ico;
}

QByteArray SvgzOf(const QByteArray& head, char fill, qint64 count, const QByteArray& end) {
  RepeatingDeflater text;
  // Head, filling and end go through one deflater in this order, so they unpack as one text.
  text.Add(head, 1);
  text.AddFill(fill, count);
  text.Add(end, 1);
  return text.Gzip();
}

QByteArray AnimatedGif() {
  QByteArray gif = GifOf(2, 2);
  gif.chop(1);  // the end
  // 13 bytes of signature and screen, then 6 of palette: the loop extension goes right behind
  // them, before the comment. Its count of 0 means to repeat for ever.
  gif.insert(13 + 6, QByteArray("\x21\xff\x0b" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19));
  // The delay is in hundredths of a second and belongs to the picture that follows it, the second
  // one.
  gif += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);  // 100 ms
  gif += QByteArray("\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);
  gif += QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
  return gif;
}

QByteArray Photo(int width, int height, const char* format, bool progressive) {
  QByteArray bytes;
  {
    // The inner block ends the writer and the buffer before |bytes|, which they write to, is
    // returned.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x)
        line[x] = qRgb((x * 255) / width, (y * 255) / height, ((x ^ y) * 37) & 0xFF);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  }
  return bytes;
}

QByteArray Chunk(const char* type, const QByteArray& data) {
  QByteArray chunk;
  AppendChunk(&chunk, type, data);
  return chunk;
}

QByteArray PngWith(QByteArray png, const QByteArray& chunks) {
  // The signature is 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so the chunks land right
  // after the header, before any palette or pixels. |png| must start with those 33 bytes.
  png.insert(8 + 25, chunks);
  return png;
}

QByteArray PngDeclaringAHugeChunk(const char* type) {
  QByteArray header("\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00", 13);
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(&png, "IHDR", header);
  // 0x7fffffff is the greatest length PNG allows a chunk. The file ends after the type, with none
  // of the data declared.
  return png + QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(type, 4);
}

QByteArray Text(qint64 count) {
  QByteArray text(static_cast<int>(count), 'a');
  quint32 state = 12345;
  for (char& c : text) {
    state = state * 1103515245 + 12345;
    // The low bits of this generator repeat after a few steps, so the letter is taken from higher
    // ones.
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  return text;
}

QByteArray Deflated(const QByteArray& bytes) {
  // compressBound gives room for the worst case; compress2 then sets |size| to what it used, and
  // the array is cut to it.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  QByteArray out(static_cast<int>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uLong>(bytes.size()), 6);
  out.resize(static_cast<int>(size));
  return out;
}

QByteArray TextChunks(qint64 count) {
  QByteArray chunks;
  // The 8 bytes are the keyword and its closing null, which |count| does not include.
  const QByteArray piece = QByteArray("Comment", 8) + Text(std::min<qint64>(count, 16 << 20));
  // 20 MiB of text becomes one chunk of 16 MiB and one of 4 MiB, each with its own keyword. A
  // count of 0 gives no chunk.
  for (qint64 left = count; left > 0; left -= piece.size() - 8)
    chunks += Chunk("tEXt", left >= piece.size() - 8 ? piece : piece.left(static_cast<int>(left) + 8));
  return chunks;
}

QByteArray NoisyPng(int width, int height, int noisy_rows) {
  QByteArray raw(static_cast<int>(static_cast<qint64>(height) * (1 + 3 * width)), '\0');
  quint32 state = 1;
  // |noisy_rows| must not exceed |height|, or the noise would run past the end of |raw|. The rows
  // after it stay black.
  for (int y = 0; y < noisy_rows; ++y) {
    char* row = raw.data() + static_cast<qint64>(y) * (1 + 3 * width);
    // Starts at 1 because byte 0 of a row is its filter type, which must stay 0.
    for (int x = 1; x <= 3 * width; ++x) {
      state = state * 1103515245 + 12345;
      row[x] = static_cast<char>(state >> 24);
    }
  }
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  const quint32 big[2] = {qToBigEndian(static_cast<quint32>(width)),
                          qToBigEndian(static_cast<quint32>(height))};
  AppendChunk(&png, "IHDR", QByteArray(reinterpret_cast<const char*>(big), 8) +
                                QByteArray("\x08\x02\x00\x00\x00", 5));
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  QByteArray pixels(static_cast<int>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(pixels.data()), &size,
            reinterpret_cast<const Bytef*>(raw.constData()), static_cast<uLong>(raw.size()), 1);
  pixels.resize(static_cast<int>(size));
  AppendChunk(&png, "IDAT", pixels);
  AppendChunk(&png, "IEND", QByteArray());
  return png;
}

// The length includes its own two bytes, so |data| can be at most 65533 bytes long.
QByteArray Segment(int marker, const QByteArray& data) {
  return QByteArray(1, '\xFF') + QByteArray(1, static_cast<char>(marker)) + Big16(data.size() + 2) +
         data;
}

QByteArray ExifWithAThumbnail() {
  const QByteArray thumbnail = Photo(160, 120, "JPEG");
  // A TIFF header, IFD0 of no entries, IFD1 naming the thumbnail.
  QByteArray tiff("II*\0", 4);
  // Offsets count from the start of the TIFF header. IFD0 at 8 has a count of 0 and then the
  // offset of the next directory, 2 + 4 bytes, which puts IFD1 at 14.
  tiff += Little32(8) + Little16(0) + Little32(14);
  tiff += Little16(2);
  // IFD1 has a count, two entries of 12 bytes and a closing offset, so the thumbnail starts at 14
  // + 2 + 24 + 4 = 44. With these 44 bytes and the 6 of "Exif" it has to fit into one segment.
  tiff += Little16(0x201) + Little16(4) + Little32(1) + Little32(14 + 2 + 24 + 4);
  tiff += Little16(0x202) + Little16(4) + Little32(1) + Little32(static_cast<quint32>(thumbnail.size()));
  tiff += Little32(0);
  return Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff + thumbnail);
}

QByteArray CameraJpeg(int width, int height, bool subsampled, bool thumbnail, bool progressive,
                      const QByteArray& segments) {
  QByteArray jpeg("\xFF\xD8", 2);
  jpeg += Segment(0xE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
  if (thumbnail)
    jpeg += ExifWithAThumbnail();
  jpeg += segments;
  jpeg += Segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));
  QByteArray frame = QByteArray(1, '\x08') + Big16(height) + Big16(width) + QByteArray(1, '\x03');
  // 0x22 gives the brightness two samples each way for one of each colour component, 0x11 one for
  // one.
  frame += QByteArray(subsampled ? "\x01\x22\x00" : "\x01\x11\x00", 3);
  frame += QByteArray("\x02\x11\x00\x03\x11\x00", 6);
  jpeg += Segment(progressive ? 0xC2 : 0xC0, frame);
  // One DC code: a single bit for "no difference".
  jpeg += Segment(0xC4, QByteArray("\x00\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\0'));
  QByteArray scan = QByteArray("\x03\x01\x00\x02\x00\x03\x00", 7);
  scan += progressive ? QByteArray("\x00\x00\x00", 3) : QByteArray("\x00\x3F\x00", 3);
  // The scan has 64 zero bytes whatever the size: 512 codes of one bit, far fewer than a large
  // picture has blocks.
  jpeg += Segment(0xDA, scan) + QByteArray(64, '\0');
  return jpeg + QByteArray("\xFF\xD9", 2);
}

QByteArray Bmp(int width, int height, int depth) {
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, so 16 bytes.
  const qint64 row = ((static_cast<qint64>(width) * depth + 31) / 32) * 4;
  const int colours = depth <= 8 ? 1 << depth : 0;
  // Depths up to 8 have a palette of 4 bytes a colour before the pixels: at depth 8 they start at
  // 14 + 40 + 1024 = 1078.
  const quint32 offset = 14 + 40 + 4 * colours;
  const qint64 size = offset + row * height;
  QByteArray bmp(static_cast<int>(size), '\0');
  const QByteArray header = QByteArray("BM", 2) + Little32(static_cast<quint32>(size)) + Little32(0) +
                            Little32(offset) + Little32(40) + Little32(static_cast<quint32>(width)) +
                            Little32(static_cast<quint32>(height)) + Little16(1) + Little16(depth) +
                            Little32(0) + Little32(static_cast<quint32>(row * height)) +
                            Little32(2835) + Little32(2835) + Little32(static_cast<quint32>(colours)) +
                            Little32(0);
  // Only the first 54 bytes are overwritten; palette and pixels stay zero, and the size stays as
  // declared.
  bmp.replace(0, header.size(), header);
  return bmp;
}

// The same header, colours and mask as in IcoHoldingBitmap, without a directory: a side of 16
// gives 40 + 1024 + 64 = 1128 bytes.
QByteArray IconBitmap(int side) {
  QByteArray dib = Little32(40) + Little32(static_cast<quint32>(side)) +
                   Little32(static_cast<quint32>(2 * side)) + Little16(1) + Little16(32) +
                   QByteArray(24, '\0');
  dib += QByteArray(side * side * 4, '\0');
  return dib + QByteArray(((side + 31) / 32) * 4 * side, '\0');
}

QByteArray IcoOf(const std::vector<std::pair<int, QByteArray>>& pictures) {
  QByteArray ico("\x00\x00\x01\x00", 4);
  ico += Little16(static_cast<int>(pictures.size()));
  // The first picture follows the whole directory: with six entries it starts at 6 + 96 = 102.
  // Entries and data grow in the same order, so each offset is the sum of the sizes before it.
  quint32 offset = static_cast<quint32>(6 + 16 * pictures.size());
  QByteArray data;
  for (const auto& picture : pictures) {
    const char side = static_cast<char>(picture.first >= 256 ? 0 : picture.first);
    ico += QByteArray(1, side) + QByteArray(1, side) + QByteArray("\x00\x00\x01\x00\x20\x00", 6);
    ico += Little32(static_cast<quint32>(picture.second.size())) + Little32(offset);
    offset += static_cast<quint32>(picture.second.size());
    data += picture.second;
  }
  return ico + data;
}

QByteArray IcoAsToolsWrite() {
  std::vector<std::pair<int, QByteArray>> pictures;
  for (int side : {16, 24, 32, 48, 64})
    pictures.push_back({side, IconBitmap(side)});
  // The largest picture is held as a PNG, the smaller ones as bitmaps, so a reader meets both
  // kinds in one file.
  pictures.push_back({256, Encoded(QImage(256, 256, QImage::Format_ARGB32), "PNG")});
  return IcoOf(pictures);
}

QByteArray IcoNamingOnePng256Times(const QByteArray& png, bool longer) {
  QByteArray ico("\x00\x00\x01\x00", 4);
  ico += Little16(256);
  // All the entries point at the same bytes, at 6 + 16 * 256 = 4102. With |longer|, entry i
  // declares i bytes more, so no two lengths are equal; the 255 zeros at the end keep the longest
  // one inside the file.
  for (int i = 0; i < 256; ++i)
    ico += QByteArray("\x01\x01\x00\x00\x01\x00\x20\x00", 8) +
           Little32(static_cast<quint32>(png.size() + (longer ? i : 0))) + Little32(6 + 16 * 256);
  return ico + png + QByteArray(longer ? 255 : 0, '\0');
}

QByteArray GifExpandingWithoutEnd(qint64 count) {
  QByteArray codes;
  quint32 accumulator = 0;
  int bits = 0;
  int width = 9;
  auto put = [&](int code) {
    // Codes are packed from the lowest bit up, and whole bytes leave as soon as they are full.
    accumulator |= static_cast<quint32>(code) << bits;
    bits += width;
    while (bits >= 8) {
      codes.append(static_cast<char>(accumulator & 0xFF));
      accumulator >>= 8;
      bits -= 8;
    }
  };
  put(256);  // clear
  put(0);
  // Each code is the one the decoder is just about to define, so its string is one pixel longer
  // than the last: 258 is 2 pixels, 259 is 3, and 4095 is 3839.
  for (int next = 258; next < 4096; ++next) {
    put(next);  // the last string and its first pixel again
    // The width has to grow in step with the decoder's table: after code 511 the next code takes
    // 10 bits. It stops at 12, the most GIF allows.
    if (next + 1 == 1 << width && width < 12)
      ++width;
  }
  // From here every 12 bits stand for 3839 pixels, for a picture declared as 1x1. No end code
  // (257) is written, and the codes that fill the table are there even for a small |count|.
  while (codes.size() < count)
    put(4095);
  QByteArray gif("GIF89a\x01\x00\x01\x00\xf7\x00\x00", 13);
  gif += QByteArray(3 * 256, '\0');
  gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x08", 11);
  // GIF keeps the codes in blocks of at most 255 bytes, each after its length; a block of length 0
  // ends them.
  for (int at = 0; at < codes.size(); at += 255) {
    const QByteArray block = codes.mid(at, 255);
    gif += QByteArray(1, static_cast<char>(block.size())) + block;
  }
  return gif + QByteArray("\x00\x3b", 2);
}

QByteArray Comments(qint64 count) {
  // 65533 bytes is the most one segment can hold. Whole segments are added until |count| is
  // reached, so 100000 gives two of them, 131074 bytes.
  const QByteArray segment = Segment(0xFE, Text(65533));
  QByteArray comments;
  comments.reserve(static_cast<int>(count + segment.size()));
  while (comments.size() < count)
    comments += segment;
  return comments;
}

QByteArray PngOfEmptyChunks(int count) {
  // The small first letter marks the chunk as one a decoder may skip if it does not know it.
  // Empty, it takes 12 bytes: length, type and checksum.
  const QByteArray empty = Chunk("abCd", QByteArray());
  QByteArray chunks;
  chunks.reserve(empty.size() * count);
  for (int i = 0; i < count; ++i)
    chunks += empty;
  return PngWith(BlackPng(16, 16), chunks);
}

QByteArray ZtxtChunksPastLibpngsLimit(int count) {
  RepeatingDeflater text;
  // Each chunk unpacks to 8004096 bytes. The text is compressed once and the finished chunk
  // repeated, so the file stays small beside what it unpacks to.
  text.AddFill('a', 8000000 + 4096);
  const QByteArray chunk = Chunk("zTXt", QByteArray("Comment\0\0", 9) + text.Zlib());
  QByteArray chunks;
  chunks.reserve(chunk.size() * count);
  for (int i = 0; i < count; ++i)
    chunks += chunk;
  return chunks;
}

namespace {

// |count| bytes of noise with no 0xFF, which would end a JPEG's scan.
QByteArray ScanNoise(qint64 count, quint32 seed) {
  QByteArray noise(static_cast<int>(count), '\0');
  quint32 state = seed;
  for (char& c : noise) {
    state = state * 1103515245 + 12345;
    const int byte = static_cast<int>(state >> 23) & 0xFF;
    // With no 0xFF there is also no need for the zero byte JPEG puts after one, so |count| is the
    // exact length in the file.
    c = static_cast<char>(byte == 0xFF ? 0xFE : byte);
  }
  return noise;
}

QByteArray JpegFrame(int marker, int width, int height) {
  // Three components of equal sampling, which share a table of steps of 1.
  QByteArray frame = QByteArray(1, '\x08') + Big16(height) + Big16(width) + QByteArray(1, '\x03');
  frame += QByteArray("\x01\x11\x00\x02\x11\x00\x03\x11\x00", 9);
  return Segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01')) + Segment(marker, frame);
}

// A Huffman table of class and number |table| (0x00 DC 0, 0x10 AC 0, ...)
// of |symbols|, |lengths[i]| of them |i + 1| bits long.
QByteArray HuffmanTable(int table, const std::vector<int>& lengths, const QByteArray& symbols) {
  // |lengths| may have at most 16 entries, and their sum must be the number of |symbols|, as a
  // reader takes that many bytes.
  QByteArray counts(16, '\0');
  for (size_t i = 0; i < lengths.size(); ++i)
    counts[static_cast<int>(i)] = static_cast<char>(lengths[i]);
  return Segment(0xC4, QByteArray(1, static_cast<char>(table)) + counts + symbols);
}

// A scan of |components| (ids) with Huffman tables |tables| (DC << 4 |
// AC) from |start| to |end| of the zigzag order, successive approximation
// |high| and |low|, and |data_bytes| of noise.
QByteArray Scan(const QByteArray& components, int tables, int start, int end, int high, int low,
                qint64 data_bytes, quint32 seed) {
  QByteArray header(1, static_cast<char>(components.size()));
  for (char id : components)
    header += QByteArray(1, id) + QByteArray(1, static_cast<char>(tables));
  // |high| goes in the upper four bits: 2 and 1 give 0x21, a scan that refines bit 1.
  header += QByteArray(1, static_cast<char>(start)) + QByteArray(1, static_cast<char>(end)) +
            QByteArray(1, static_cast<char>(high << 4 | low));
  return Segment(0xDA, header) + ScanNoise(data_bytes, seed);
}

}  // namespace

QByteArray ArithmeticJpeg(int width, int height) {
  jpeg_compress_struct jpeg = {};
  jpeg_error_mgr errors = {};
  // The error handler must be set before the compressor is created. libjpeg's standard one ends
  // the process on a fatal error, so nothing here checks for failure.
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null |out| libjpeg allocates the buffer itself and leaves it to the caller to free.
  jpeg_mem_dest(&jpeg, &out, &size);
  jpeg.image_width = static_cast<JDIMENSION>(width);
  jpeg.image_height = static_cast<JDIMENSION>(height);
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_RGB;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 100, TRUE);
  // These settings have to follow jpeg_set_defaults, which sets the coding and the sampling
  // itself. Sampling of 1 for all three keeps the colour components at full size.
  jpeg.arith_code = TRUE;
  for (int i = 0; i < 3; ++i) {
    jpeg.comp_info[i].h_samp_factor = 1;
    jpeg.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&jpeg, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  quint32 state = 1;
  while (jpeg.next_scanline < jpeg.image_height) {
    for (unsigned char& byte : row) {
      state = state * 1103515245 + 12345;
      byte = static_cast<unsigned char>(state >> 24);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&jpeg, rows, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  // |out| and |size| are final only after jpeg_finish_compress; the bytes are copied before the
  // buffer is freed.
  const QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<int>(size));
  free(out);
  return bytes;
}

QByteArray DenseRefinedJpeg(int width, int height, int refinements) {
  // Blocks of 8 x 8, with partial ones counted whole: 20 x 10 has 3 * 2 = 6.
  const qint64 blocks = ((width + 7) / 8) * static_cast<qint64>((height + 7) / 8);
  QByteArray jpeg("\xFF\xD8", 2);
  jpeg += JpegFrame(0xC2, width, height);
  // DC: sizes 0 to 11, four bits each.
  jpeg += HuffmanTable(0x00, {0, 0, 0, 12}, QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b", 12));
  // AC of a first scan: every run with a size of 1 to 10 and no end of
  // block, so each block is filled to its last coefficient.
  QByteArray first_symbols;
  for (int run = 0; run < 16; ++run) {
    for (int size = 1; size <= 10; ++size)
      first_symbols += static_cast<char>(run << 4 | size);
  }
  // 95 codes of 7 bits and 65 of 8 make the 160 symbols, and together leave only the code of all
  // ones free, which JPEG forbids. So nearly any noise reads as a valid symbol.
  jpeg += HuffmanTable(0x10, {0, 0, 0, 0, 0, 0, 95, 65}, first_symbols);
  // AC of a refinement: a new coefficient after each run.
  QByteArray refining_symbols;
  for (int run = 0; run < 16; ++run)
    refining_symbols += static_cast<char>(run << 4 | 1);
  jpeg += HuffmanTable(0x11, {0, 0, 0, 15, 1}, refining_symbols);
  const int components = 3;
  // Rounds up and shares the scans out evenly: 7 refinements become 3 for each component, 9 in
  // all, and 0 still gives 1 each.
  const int per_component = std::max(1, (refinements + components - 1) / components);
  jpeg += Scan(QByteArray("\x01\x02\x03", 3), 0x00, 0, 0, 0, 0, blocks * components, 1);
  quint32 seed = 2;
  for (int c = 1; c <= components; ++c) {
    const QByteArray id(1, static_cast<char>(c));
    // The first scan leaves out the lowest |per_component| bits of each coefficient.
    jpeg += Scan(id, 0x00, 1, 63, 0, per_component, blocks * 13, ++seed);
    // Each pass adds the next lower bit. With 3 the pairs are 3 to 2, 2 to 1 and 1 to 0; the order
    // matters, as a scan must take up where the one before it stopped.
    for (int bit = per_component; bit > 0; --bit)
      jpeg += Scan(id, 0x01, 1, 63, bit, bit - 1, blocks * 9, ++seed);
  }
  return jpeg + QByteArray("\xFF\xD9", 2);
}

QByteArray BmpWithAlphaMask(int width, int height) {
  // The file header and the 124 bytes of the longest Windows bitmap header, which has room for an
  // alpha mask.
  const quint32 offset = 14 + 124;
  const qint64 pixels = static_cast<qint64>(width) * height * 4;
  QByteArray bmp(static_cast<int>(offset + pixels), '\0');
  // Compression 3 says that the masks give the place of each colour in a pixel. At 32 bits a row
  // is always a multiple of 4 bytes, so there is no padding to count.
  QByteArray header = QByteArray("BM", 2) + Little32(static_cast<quint32>(offset + pixels)) +
                      Little32(0) + Little32(offset) + Little32(124) +
                      Little32(static_cast<quint32>(width)) + Little32(static_cast<quint32>(height)) +
                      Little16(1) + Little16(32) + Little32(3) +
                      Little32(static_cast<quint32>(pixels)) + Little32(2835) + Little32(2835) +
                      Little32(0) + Little32(0);
  // The red, green, blue and alpha masks, then sRGB.
  header += Little32(0x00FF0000) + Little32(0x0000FF00) + Little32(0x000000FF) +
            Little32(0xFF000000) + QByteArray("BGRs", 4);
  // The rest of the long header stays zero, and so do the pixels, whose alpha is therefore 0.
  bmp.replace(0, header.size(), header);
  return bmp;
}

}  // namespace ui_test
