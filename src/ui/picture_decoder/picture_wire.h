// The wire between the program and its picture decoder (a process of its
// own, lumora-picture-decoder), over a stream socket of a socketpair.
//
// Every frame starts with the same 44 bytes: "LPD2", its kind, the id of
// the request it belongs to (0 for none), six numbers and the decoder's
// data size in bytes (a sanitizer's build maps terabytes). The decoder starts, loads its
// decoders and says it is ready, with the data it holds then (the program
// bounds it above that; the decoder tells it, as the program may have no
// /proc to read it from):
//
//   "LPD2" | kind u32 = 3 (ready) | id u32 = 0 | 0 u32 * 6 | data u64    44 bytes
//
// or that it cannot start, and why (an unreadable frame of id 0, below).
// Then, one at a time, the program asks for a picture and the decoder
// answers. A request travels with the picture's open descriptor beside it
// (SCM_RIGHTS): the file itself, or a memory file holding the bytes the
// caller had, so the program never hands the bytes over itself.
//
//   "LPD2" | kind u32 = 1 (read) | id u32 | format u32 | width u32
//          | height u32 | most bytes u64 | test fault u32
//          | kept bytes u64                                          44 bytes
//
// |id| is the program's own for the request, never 0, |format| names the
// one decoder the bytes are read with (PictureFormat), |width| x |height|
// the size the picture is read at, |most bytes| how far into the
// descriptor it may read, |kept bytes| how much of what the picture frees
// the decoder may keep for the next one (DecoderKeptBytes). The decoder says at once that it has the request
// (kind 5, asked, with its id and no numbers), so a request that never
// reached a decoder (it had ended) is known and sent to another; then it
// answers:
//
//   "LPD2" | kind u32 (2 picture, 4 unreadable) | id u32 | width u32
//          | height u32 | image format u32 | bytes per line u32
//          | colours u32 | reason length u32 | data u64             44 bytes
//          | reason | colours * u32 | height * bytes per line
//
// A picture holds QImage's format, colour table and rows as QImage keeps
// them in memory (the two ends are one machine); an unreadable one holds
// only its reason. |data| is what the decoder holds as it answers, the
// picture it sends included. All numbers are little endian. For example, a
// 64 x 64 avatar comes back as kind 2, its id, 64, 64, 6 (premultiplied
// ARGB), 256, 0, 0, its data, then 16384 bytes of rows.
//
// The program believes nothing of a reply it has not checked: it must be
// for the request asked, the picture of the size asked for, its rows
// QImage's own layout for its format, its reason and colour table short.
// The decoder read hostile bytes before it answered.
//
// Threading: free functions, any thread.

#ifndef UI_PICTURE_DECODER_PICTURE_WIRE_H_
#define UI_PICTURE_DECODER_PICTURE_WIRE_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

#include <QImage>
#include <QSize>

namespace ui {

constexpr char kPictureWireMagic[] = "LPD2";
constexpr size_t kPictureWireHeaderBytes = 44;
// Longer reasons are cut to this.
constexpr uint32_t kMaxPictureReasonBytes = 1024;
// An indexed picture has at most this many colours.
constexpr uint32_t kMaxPictureColours = 256;

// The formats pictures from outside come in, each read with its own
// decoder only.
enum class PictureFormat : uint32_t {
  kNone = 0,
  kPng = 1,
  kJpeg = 2,
  kGif = 3,
  kBmp = 4,
  kIco = 5,
};

// Qt's name for the decoder of |format|; null for kNone or a number that
// names none.
const char* QtDecoderName(PictureFormat format);

// What a test asks of the decoder, to see the program survive it.
enum class DecoderFault : uint32_t {
  kNone = 0,
  kCrash = 1,        // ends by SIGSEGV before reading
  kAnswerReady = 2,  // answers "ready" in place of its reply
  kExtraReply = 3,   // sends its reply twice
  kKeepMemory = 4,   // keeps 16 MiB of data after its reply
};

enum class FrameKind : uint32_t {
  kRead = 1,
  kPicture = 2,
  kReady = 3,
  kUnreadable = 4,
  kAsked = 5,
};

struct PictureRequest {
  uint32_t id = 0;
  PictureFormat format = PictureFormat::kNone;
  QSize size;
  uint64_t most_bytes = 0;
  DecoderFault fault = DecoderFault::kNone;
  uint64_t kept_bytes = 0;
};

// What a decoder of |memory_bound| keeps of the memory a picture freed,
// for the next picture to use again: given back at once, every page of the
// next one is faulted in anew, which on a virtual machine costs as much as
// a page's decode. A sixteenth of the bound, and no more than 32 MiB
// (glibc's largest threshold for its own mappings): 6 MiB for an avatar's
// decoder, 32 MiB for a page's. Its limit is raised by as much, so that
// the next picture still has its whole bound.
int64_t DecoderKeptBytes(int64_t memory_bound);

// The 44 bytes of |request|.
std::string EncodeRequest(const PictureRequest& request);
// |request| from the 44 bytes at |header|; false for any other frame, an id
// of 0, a format that names no decoder or a size that is empty.
bool DecodeRequest(const char* header, PictureRequest* request);

// The head of the reply to request |id| for |image| (kPicture: its header
// and colour table; its rows, image.constBits(), follow), the whole reply
// for a picture that could not be read and why (kUnreadable; of id 0, why
// the decoder cannot start), the frame saying the request has come
// (kAsked), or the ready frame (of id 0, but where a test asks otherwise);
// each with the decoder's |data_bytes|.
std::string EncodePictureHead(uint32_t id, const QImage& image, int64_t data_bytes);
std::string EncodeUnreadable(uint32_t id, const std::string& reason, int64_t data_bytes);
std::string EncodeAsked(uint32_t id);
std::string EncodeReady(int64_t data_bytes, uint32_t id = 0);

// Where a reply's bytes come from: a socket, or bytes in memory.
class ReplySource {
 public:
  virtual ~ReplySource() = default;
  // |count| bytes into |into|; false, with |why|, when they cannot be had.
  virtual bool ReadExactly(void* into, size_t count, std::string* why) = 0;
};

// A reply held in memory (the fuzz target's, a test's).
class BytesReplySource final : public ReplySource {
 public:
  BytesReplySource(const char* data, size_t size) : data_(data), size_(size) {}
  bool ReadExactly(void* into, size_t count, std::string* why) override;

 private:
  const char* const data_;
  const size_t size_;
  size_t at_ = 0;
};

struct PictureReply {
  FrameKind kind = FrameKind::kUnreadable;
  // What the decoder says it holds (kReady, kPicture, kUnreadable).
  int64_t data_bytes = 0;
  QImage image;        // kPicture
  std::string reason;  // kUnreadable: printable ASCII only
};

// Reads one frame of request |id| from |source| (0: the ready frame, or why
// the decoder cannot start): the ready or asked frame, or the answer to a
// request for |asked| (a picture of exactly that size). False, with |why|,
// for a frame of another request, one cut short or one that breaks a rule
// above; nothing is allocated for a picture before its header has been
// checked.
bool ReadReply(ReplySource* source, uint32_t id, const QSize& asked, PictureReply* reply,
               std::string* why);

}  // namespace ui

#endif  // UI_PICTURE_DECODER_PICTURE_WIRE_H_
