/*
 * Frames are built as strings in memory, by the encoders or by hand, and read back through
 * DecodeRequest or ReadReply, so no decoder process or socket takes part. Round trips come first:
 * a request, pictures, and the ready, asked and unreadable frames must come out with the values
 * they went in with. Frames that break one rule follow, and there the exact message is compared as
 * well as the refusal. Header and U32 spell the layout out by themselves, which lets a test state
 * numbers that EncodePictureHead would not write for a real image.
 */
#include "ui/picture_decoder/picture_wire.h"

#include <stdint.h>

#include <string>

#include <QColor>
#include <QImage>
#include <QSize>

#include "gtest/gtest.h"

namespace ui {
namespace {

// Lowest byte first, whatever the machine's own order: 7 becomes 07 00 00 00. It shares nothing
// with the encoders, so a change of byte order there shows up in the tests.
std::string U32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return bytes;
}

// The request the replies below answer.
constexpr uint32_t kId = 7;

// A reply's header: the magic, then |kind|, its request's id, the six
// numbers and the decoder's data (1 MiB).
std::string Header(uint32_t kind, uint32_t width, uint32_t height, uint32_t format,
                   uint32_t bytes_per_line, uint32_t colours, uint32_t reason, uint32_t id = kId) {
  // The length of 4 leaves out the literal's closing null. Eight numbers of 4 bytes and the two
  // halves of the data size, low half first, bring it to 4 + 32 + 8 = 44 bytes; a change of the
  // wire's layout has to be made here by hand.
  return std::string(kPictureWireMagic, 4) + U32(kind) + U32(id) + U32(width) + U32(height) +
         U32(format) + U32(bytes_per_line) + U32(colours) + U32(reason) + U32(1 << 20) + U32(0);
}

// The rows go out with their padding, as sizeInBytes() counts it: an indexed picture 5 wide has
// lines of 8 bytes, so 2 rows are 16 bytes. The 5 MiB of data is checked again by the round trip
// test.
std::string Whole(const QImage& image) {
  return EncodePictureHead(kId, image, 5 << 20) +
         std::string(reinterpret_cast<const char*>(image.constBits()),
                     static_cast<size_t>(image.sizeInBytes()));
}

bool Read(const std::string& bytes, const QSize& asked, PictureReply* reply, std::string* why,
          uint32_t id = kId) {
  // The source keeps only a pointer, so |bytes| has to outlive the read. Each call starts a new
  // source at the first byte, and bytes left over after the frame go unnoticed here.
  BytesReplySource source(bytes.data(), bytes.size());
  return ReadReply(&source, id, asked, reply, why);
}

// What a decoder keeps between pictures: a sixteenth of its bound, at
// most 32 MiB, never less than nothing.
TEST(PictureWireTest, ADecoderKeepsASixteenthOfItsBoundUpTo32MiB) {
  struct Case {
    int64_t bound;
    int64_t kept;
  };
  // 96 MiB / 16 is 6 MiB; 576 MiB / 16 would be 36 MiB and is cut to 32; 512 MiB meets the limit
  // exactly. 15 bytes round down to 0, and a negative bound must give 0 too.
  const Case cases[] = {
      {int64_t{96} << 20, int64_t{6} << 20},
      {int64_t{576} << 20, int64_t{32} << 20},
      {int64_t{512} << 20, int64_t{32} << 20},
      {15, 0},
      {0, 0},
      {-(int64_t{1} << 30), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.kept, DecoderKeptBytes(c.bound)) << c.bound;
}

// A request comes out as it went in; one that names no decoder or no size
// is not one.
TEST(PictureWireTest, ARequestComesOutAsItWentIn) {
  PictureRequest request;
  // The id has its top bit set and the two 64-bit numbers have bits in both halves, so a signed
  // read or a lost upper half would change them.
  request.id = 0xfedcba98;
  request.format = PictureFormat::kJpeg;
  request.size = QSize(64, 48);
  request.most_bytes = (uint64_t{1} << 33) + 5;
  request.fault = DecoderFault::kCrash;
  request.kept_bytes = (uint64_t{1} << 35) + 7;
  const std::string frame = EncodeRequest(request);
  ASSERT_EQ(kPictureWireHeaderBytes, frame.size());
  PictureRequest decoded;
  ASSERT_TRUE(DecodeRequest(frame.data(), &decoded));
  EXPECT_EQ(0xfedcba98, decoded.id);
  EXPECT_EQ(PictureFormat::kJpeg, decoded.format);
  EXPECT_EQ(QSize(64, 48), decoded.size);
  EXPECT_EQ(request.most_bytes, decoded.most_bytes);
  EXPECT_EQ(DecoderFault::kCrash, decoded.fault);
  EXPECT_EQ(request.kept_bytes, decoded.kept_bytes);

  struct Case {
    const char* name;
    PictureFormat format;
    QSize size;
  };
  // The list of formats ends at 5, so 6 is the first number past it.
  const Case refused[] = {
      {"no id", PictureFormat::kPng, QSize(4, 4)},
      {"no decoder", PictureFormat::kNone, QSize(4, 4)},
      {"a decoder beyond the list", static_cast<PictureFormat>(6), QSize(4, 4)},
      {"no width", PictureFormat::kPng, QSize(0, 4)},
      {"no height", PictureFormat::kPng, QSize(4, 0)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    PictureRequest wrong;
    // Only the first case gets id 0. The others need a valid id, or they would be refused for the
    // id and not for what their name says.
    wrong.id = std::string(c.name) == "no id" ? 0 : 1;
    wrong.format = c.format;
    wrong.size = c.size;
    EXPECT_FALSE(DecodeRequest(EncodeRequest(wrong).data(), &decoded));
  }
  // The frame was accepted above, so its first byte is the one thing that can make it fail.
  std::string other = frame;
  other[0] = 'X';
  EXPECT_FALSE(DecodeRequest(other.data(), &decoded));
  EXPECT_STREQ("png", QtDecoderName(PictureFormat::kPng));
  EXPECT_EQ(nullptr, QtDecoderName(static_cast<PictureFormat>(99)));
}

// A picture of the size asked for comes back whole, its colour table too.
TEST(PictureWireTest, APictureComesBackAsItWasSent) {
  QImage colour(7, 3, QImage::Format_ARGB32_Premultiplied);
  colour.fill(QColor(200, 10, 20, 255));
  PictureReply reply;
  std::string why;
  ASSERT_TRUE(Read(Whole(colour), QSize(7, 3), &reply, &why)) << why;
  EXPECT_EQ(FrameKind::kPicture, reply.kind);
  EXPECT_EQ(colour, reply.image);

  // Every pixel is colour 1, so colour 0 shows in no pixel; the count of 2 below proves that the
  // whole table came across.
  QImage indexed(5, 2, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgb(250, 251, 252)});
  indexed.fill(1);
  ASSERT_TRUE(Read(Whole(indexed), QSize(5, 2), &reply, &why)) << why;
  EXPECT_EQ(indexed, reply.image);
  EXPECT_EQ(2, reply.image.colorCount());

  EXPECT_EQ(int64_t{5} << 20, reply.data_bytes);

  // The ready frame belongs to no request, and says what the decoder holds
  // (a sanitizer's build maps terabytes); the asked frame to its request.
  ASSERT_TRUE(Read(EncodeReady((int64_t{40} << 40) + 1), QSize(), &reply, &why, 0)) << why;
  EXPECT_EQ(FrameKind::kReady, reply.kind);
  EXPECT_EQ((int64_t{40} << 40) + 1, reply.data_bytes);
  ASSERT_TRUE(Read(EncodeAsked(kId), QSize(), &reply, &why)) << why;
  EXPECT_EQ(FrameKind::kAsked, reply.kind);

  // A reason is the decoder's text without its control bytes, and cut to
  // its length.
  ASSERT_TRUE(Read(EncodeUnreadable(kId, "bad\x1b[31m\n data", 0), QSize(5, 2), &reply, &why));
  EXPECT_EQ(FrameKind::kUnreadable, reply.kind);
  // The escape and the newline each turn into one '?', and the printable rest of the sequence
  // stays, so the text keeps its length.
  EXPECT_EQ("bad?[31m? data", reply.reason);
  ASSERT_TRUE(Read(EncodeUnreadable(kId, std::string(5000, 'a'), 0), QSize(5, 2), &reply, &why));
  EXPECT_EQ(kMaxPictureReasonBytes, reply.reason.size());
}

// A reply that breaks a rule is refused before anything is made of it:
// the decoder had read hostile bytes.
TEST(PictureWireTest, AReplyThatBreaksARuleIsRefused) {
  const QSize asked(4, 2);
  const uint32_t rgb = QImage::Format_RGB32;
  const uint32_t indexed = QImage::Format_Indexed8;
  // Two rows of four 32-bit pixels, 32 bytes, which fits the 4x2 picture asked for.
  const std::string rows(4 * 4 * 2, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  // Each case keeps its other numbers in order, so that one rule decides: the picture 5 wide has
  // lines of 20 bytes to match. The huge height, the 257 colours and the reason of 1025 bytes come
  // with no bytes after the header, yet the message is not "cut short", so the numbers are checked
  // before anything more is read.
  const Case cases[] = {
      {"no magic", "LPD1" + Header(2, 4, 2, rgb, 16, 0, 0).substr(4) + rows, "a reply without its magic"},
      {"a picture for another request", Header(2, 4, 2, rgb, 16, 0, 0, kId - 1) + rows,
       "a reply for request 6 where 7 was asked"},
      {"the ready frame in the middle of a request", EncodeReady(1 << 20),
       "a reply for request 0 where 7 was asked"},
      {"another request's asked frame", EncodeAsked(kId + 1), "a reply for request 8 where 7 was asked"},
      {"an unknown kind", Header(7, 4, 2, rgb, 16, 0, 0) + rows, "a reply of an unknown kind"},
      {"another width", Header(2, 5, 2, rgb, 20, 0, 0) + rows, "a picture of 5x2 where 4x2 was asked for"},
      {"another height, of gigabytes",
       Header(2, 4, 0x7fffffff, rgb, 16, 0, 0), "a picture of 4x2147483647 where 4x2 was asked for"},
      {"rows of another length", Header(2, 4, 2, rgb, 20, 0, 0) + rows,
       "a picture whose rows are not of its format"},
      {"no format", Header(2, 4, 2, 0, 16, 0, 0) + rows, "a picture whose rows are not of its format"},
      {"a format Qt does not have", Header(2, 4, 2, 1000, 16, 0, 0) + rows,
       "a picture whose rows are not of its format"},
      {"a colour table beside colours", Header(2, 4, 2, rgb, 16, 2, 0) + U32(0) + U32(0) + rows,
       "a picture with a colour table or reason it may not have"},
      {"too many colours", Header(2, 4, 2, indexed, 4, 257, 0),
       "a picture with a colour table or reason it may not have"},
      {"a reason beside a picture", Header(2, 4, 2, rgb, 16, 0, 3) + "abc" + rows,
       "a picture with a colour table or reason it may not have"},
      {"a reason too long", Header(4, 0, 0, 0, 0, 0, kMaxPictureReasonBytes + 1),
       "a reply whose reason is too long"},
      {"rows cut short", Header(2, 4, 2, rgb, 16, 0, 0) + rows.substr(1), "a reply cut short"},
      {"a header cut short", Header(2, 4, 2, rgb, 16, 0, 0).substr(0, 43), "a reply cut short"},
      {"a reason cut short", Header(4, 0, 0, 0, 0, 0, 10) + "abc", "a reply cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reply for each case, so a null image at the end means that this read set none.
    PictureReply reply;
    std::string why;
    EXPECT_FALSE(Read(c.bytes, asked, &reply, &why));
    // The text ties the refusal to its rule; without it a case could pass because some other check
    // failed first.
    EXPECT_EQ(c.why, why);
    EXPECT_TRUE(reply.image.isNull());
  }
}

}  // namespace
}  // namespace ui
