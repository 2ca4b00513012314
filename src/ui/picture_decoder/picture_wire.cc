/*
 * Turns requests and replies into little-endian byte frames and back. A request is one flat block
 * that EncodeRequest writes and DecodeRequest reads by fixed offsets. A reply is a header from
 * Header(), followed by a reason, or by a colour table and then raw pixel rows. ReadReply pulls
 * those parts in that order from a ReplySource, and checks what the header claims before it takes
 * memory for it. Writer and reader share no layout description, so a field moved in one must move
 * in the other.
 */
#include "ui/picture_decoder/picture_wire.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include <QPixelFormat>
#include <QVector>

namespace ui {

namespace {

// Lowest byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU64(std::string* out, uint64_t value) {
  PutU32(out, static_cast<uint32_t>(value & 0xFFFFFFFFu));
  PutU32(out, static_cast<uint32_t>(value >> 32));
}

// Starts at the highest byte: 01 02 00 00 gives 0x0201, which is 513. Without the unsigned char
// cast, a byte of 0x80 or more could sign-extend and overwrite the bits above it.
uint32_t GetU32(const char* at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(at[i]);
  return value;
}

uint64_t GetU64(const char* at) {
  return static_cast<uint64_t>(GetU32(at)) | static_cast<uint64_t>(GetU32(at + 4)) << 32;
}

// The header of a frame: magic, kind, id, six numbers, the data size.
std::string Header(FrameKind kind, uint32_t id, const uint32_t (&numbers)[6], int64_t data_bytes) {
  std::string header(kPictureWireMagic, 4);
  PutU32(&header, static_cast<uint32_t>(kind));
  PutU32(&header, id);
  for (uint32_t number : numbers)
    PutU32(&header, number);
  // A negative size is sent as 0; as unsigned it would reach the reader as a huge number.
  PutU64(&header, static_cast<uint64_t>(std::max<int64_t>(0, data_bytes)));
  return header;
}

bool IsIndexed(QImage::Format format) {
  return format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
         format == QImage::Format_Indexed8;
}

// The bytes of a row of |width| pixels of |format| as QImage lays them out
// (32-bit aligned); 0 for a format QImage does not have.
uint64_t RowBytes(uint32_t width, uint32_t format) {
  // The number may come straight off the wire, so it is checked before it is used as a
  // QImage::Format.
  if (format == QImage::Format_Invalid || format >= QImage::NImageFormats)
    return 0;
  const uint64_t depth = QImage::toPixelFormat(static_cast<QImage::Format>(format)).bitsPerPixel();
  // Rounds the bits up to whole 32-bit words, then counts 4 bytes for each. Three pixels of 24
  // bits are 72 bits, so 3 words and 12 bytes. The 64-bit depth keeps the product from wrapping
  // for any 32-bit width.
  return ((width * depth + 31) >> 5) << 2;
}

}  // namespace

// The null result also serves as the validity test for a format number: DecodeRequest casts
// whatever it received, and a number that matches no case ends up there.
const char* QtDecoderName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng:
      return "png";
    case PictureFormat::kJpeg:
      return "jpeg";
    case PictureFormat::kGif:
      return "gif";
    case PictureFormat::kBmp:
      return "bmp";
    case PictureFormat::kIco:
      return "ico";
    case PictureFormat::kNone:
      break;
  }
  return nullptr;
}

// Field offsets: kind 4, id 8, format 12, width 16, height 20, most_bytes 24, fault 32, kept_bytes
// 36; 44 bytes in all.
std::string EncodeRequest(const PictureRequest& request) {
  std::string frame(kPictureWireMagic, 4);
  PutU32(&frame, static_cast<uint32_t>(FrameKind::kRead));
  PutU32(&frame, request.id);
  PutU32(&frame, static_cast<uint32_t>(request.format));
  PutU32(&frame, static_cast<uint32_t>(request.size.width()));
  PutU32(&frame, static_cast<uint32_t>(request.size.height()));
  PutU64(&frame, request.most_bytes);
  PutU32(&frame, static_cast<uint32_t>(request.fault));
  PutU64(&frame, request.kept_bytes);
  return frame;
}

bool DecodeRequest(const char* header, PictureRequest* request) {
  if (memcmp(header, kPictureWireMagic, 4) != 0 ||
      GetU32(header + 4) != static_cast<uint32_t>(FrameKind::kRead)) {
    return false;
  }
  const uint32_t id = GetU32(header + 8);
  const auto format = static_cast<PictureFormat>(GetU32(header + 12));
  const uint32_t width = GetU32(header + 16);
  const uint32_t height = GetU32(header + 20);
  // The upper limit keeps the casts to int below positive: a width of -1 is encoded as 0xffffffff
  // and refused here. Nothing is stored in |request| until these checks pass.
  if (id == 0 || !QtDecoderName(format) || width == 0 || height == 0 || width > 0x7fffffff ||
      height > 0x7fffffff) {
    return false;
  }
  request->id = id;
  request->format = format;
  request->size = QSize(static_cast<int>(width), static_cast<int>(height));
  request->most_bytes = GetU64(header + 24);
  request->fault = static_cast<DecoderFault>(GetU32(header + 32));
  request->kept_bytes = GetU64(header + 36);
  return true;
}

// A sixteenth of the bound, from 0 to 32 MiB: 256 MiB gives 16 MiB, and from 512 MiB up it stays
// at 32 MiB.
int64_t DecoderKeptBytes(int64_t memory_bound) {
  return std::max<int64_t>(0, std::min<int64_t>(memory_bound / 16, int64_t{32} << 20));
}

// Gives only the header and colour table. The pixel rows must follow as image.sizeInBytes() bytes,
// row padding included, since ReadReply reads that many next.
std::string EncodePictureHead(uint32_t id, const QImage& image, int64_t data_bytes) {
  const QVector<QRgb> colours = IsIndexed(image.format()) ? image.colorTable() : QVector<QRgb>();
  std::string frame = Header(
      FrameKind::kPicture, id,
      {static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height()),
       static_cast<uint32_t>(image.format()), static_cast<uint32_t>(image.bytesPerLine()),
       static_cast<uint32_t>(colours.size()), 0},
      data_bytes);
  for (QRgb colour : colours)
    PutU32(&frame, colour);
  return frame;
}

std::string EncodeUnreadable(uint32_t id, const std::string& reason, int64_t data_bytes) {
  // Cut to the limit ReadReply enforces, as a longer reason would get the whole reply refused. The
  // cut may split a UTF-8 character, but the reader turns non-ASCII bytes into '?' anyway.
  const std::string cut = reason.substr(0, kMaxPictureReasonBytes);
  return Header(FrameKind::kUnreadable, id, {0, 0, 0, 0, 0, static_cast<uint32_t>(cut.size())},
                data_bytes) +
         cut;
}

std::string EncodeAsked(uint32_t id) {
  return Header(FrameKind::kAsked, id, {0, 0, 0, 0, 0, 0}, 0);
}

std::string EncodeReady(int64_t data_bytes, uint32_t id) {
  return Header(FrameKind::kReady, id, {0, 0, 0, 0, 0, 0}, data_bytes);
}

bool BytesReplySource::ReadExactly(void* into, size_t count, std::string* why) {
  // Compares with what is left instead of adding |count| to at_, which could wrap. A read that
  // does not fit copies nothing and leaves at_ where it was.
  if (count > size_ - at_) {
    *why = "a reply cut short";
    return false;
  }
  memcpy(into, data_ + at_, count);
  at_ += count;
  return true;
}

// False means |why| is set and the stream may be partly consumed, so the next bytes need not be
// the start of a frame. |reply| gets its kind, image or reason only once that reply is fully read,
// but data_bytes may already have changed.
bool ReadReply(ReplySource* source, uint32_t id, const QSize& asked, PictureReply* reply,
               std::string* why) {
  char header[kPictureWireHeaderBytes];
  if (!source->ReadExactly(header, sizeof(header), why))
    return false;
  if (memcmp(header, kPictureWireMagic, 4) != 0) {
    *why = "a reply without its magic";
    return false;
  }
  const uint32_t kind = GetU32(header + 4);
  const uint32_t reply_id = GetU32(header + 8);
  const uint32_t width = GetU32(header + 12);
  const uint32_t height = GetU32(header + 16);
  const uint32_t format = GetU32(header + 20);
  const uint32_t bytes_per_line = GetU32(header + 24);
  const uint32_t colour_count = GetU32(header + 28);
  const uint32_t reason_bytes = GetU32(header + 32);
  if (reply_id != id) {
    *why = "a reply for request " + std::to_string(reply_id) + " where " + std::to_string(id) +
           " was asked";
    return false;
  }
  // Capped before the cast, so a size above INT64_MAX does not turn negative.
  reply->data_bytes = static_cast<int64_t>(std::min<uint64_t>(GetU64(header + 36), INT64_MAX));
  if (kind == static_cast<uint32_t>(FrameKind::kReady) ||
      kind == static_cast<uint32_t>(FrameKind::kAsked)) {
    reply->kind = static_cast<FrameKind>(kind);
    return true;
  }
  if (kind == static_cast<uint32_t>(FrameKind::kUnreadable)) {
    // Checked before the string is made, so the sender cannot choose how much is allocated.
    if (reason_bytes > kMaxPictureReasonBytes) {
      *why = "a reply whose reason is too long";
      return false;
    }
    std::string reason(reason_bytes, '\0');
    if (reason_bytes && !source->ReadExactly(&reason[0], reason_bytes, why))
      return false;
    // Shown in the log: the decoder's text, never its control bytes.
    for (char& c : reason) {
      // Holds for signed and unsigned char alike: a byte such as 0xC3 is either negative, so below
      // 0x20, or above 0x7e. A line break becomes '?' too.
      if (c < 0x20 || c > 0x7e)
        c = '?';
    }
    reply->kind = FrameKind::kUnreadable;
    reply->reason = reason;
    return true;
  }
  if (kind != static_cast<uint32_t>(FrameKind::kPicture)) {
    *why = "a reply of an unknown kind";
    return false;
  }
  // Comes before the image is made, so its dimensions are the caller's and not the sender's.
  if (width != static_cast<uint32_t>(asked.width()) ||
      height != static_cast<uint32_t>(asked.height())) {
    *why = "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
           " where " + std::to_string(asked.width()) + "x" + std::to_string(asked.height()) +
           " was asked for";
    return false;
  }
  const uint64_t row_bytes = RowBytes(width, format);
  // Also proves |format| is one QImage has, which the casts below rely on.
  if (row_bytes == 0 || row_bytes != bytes_per_line) {
    *why = "a picture whose rows are not of its format";
    return false;
  }
  const bool indexed = IsIndexed(static_cast<QImage::Format>(format));
  // A format without indexes must announce no colours; an indexed one may have up to
  // kMaxPictureColours, which bounds the vector below.
  if (colour_count > (indexed ? kMaxPictureColours : 0) || reason_bytes != 0) {
    *why = "a picture with a colour table or reason it may not have";
    return false;
  }
  QVector<QRgb> colours(static_cast<int>(colour_count));
  for (QRgb& colour : colours) {
    char bytes[4];
    if (!source->ReadExactly(bytes, sizeof(bytes), why))
      return false;
    colour = GetU32(bytes);
  }
  QImage image(static_cast<int>(width), static_cast<int>(height),
               static_cast<QImage::Format>(format));
  // The real stride must equal the announced one, because the pixels are read in a single block
  // straight into the image's memory.
  if (image.isNull() || static_cast<uint64_t>(image.bytesPerLine()) != row_bytes) {
    *why = "no memory for a picture of " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  if (!source->ReadExactly(image.bits(), static_cast<size_t>(image.sizeInBytes()), why))
    return false;
  if (indexed)
    image.setColorTable(colours);
  // Set last: when the pixels are cut short, the half-filled image is dropped with the local
  // variable and never reaches the caller.
  reply->kind = FrameKind::kPicture;
  reply->image = std::move(image);
  return true;
}

}  // namespace ui
