// The parts of a big-CDN upload, their running digests, the part requests
// built from them and the envelope check of a response.
//
// The content is cut into parts of one size (1, 2 or 3 MiB by the content
// length). One SHA-1 runs over the whole content in order; every part but
// the last carries the chaining value after its last byte (H0..H4, each
// least significant byte first, no padding), the last part the standard
// digest of the whole content, which is also the upload's `sha`.
//
//   lumora::bigcdn_protocol::PartDigester digester(file_size);
//   if (!digester.ok())
//     return Fail(kErrorFileTooLarge);
//   while (reading)
//     digester.Update(chunk, chunk_size);
//   std::string sha;
//   if (!digester.Finish(&sha, init_req.mutable_blockshainfo()))
//     return Fail(kErrorReadFile);
//
// Pure arithmetic and hashing; a PartDigester belongs to the caller that
// created it (not thread-safe).

#ifndef CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_PARTS_H_
#define CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_PARTS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/repeated_field.h>

#include "conversation/protocol/bigcdn/protoc/bigcdn.pb.h"

class Sha1Digest;

namespace lumora {
namespace bigcdn_protocol {

// Content of this many bytes or more is refused: every length and offset
// of the protocol must fit in 32 bits.
constexpr uint64_t kMaxContentLength = 0xFFFFFFFFull;

constexpr uint32_t kMiB = 1024 * 1024;

// The part size for content of |length| bytes: 1 MiB up to 6 MiB, 2 MiB up
// to 9 MiB, 3 MiB above. Every size is a multiple of the SHA-1 block.
uint32_t PartSizeFor(uint64_t length);

struct PartSpan {
  uint32_t number = 0;  // from 1
  uint64_t offset = 0;  // (number - 1) * part size
  uint32_t size = 0;    // the part size, or what remains for the last part
};

// The parts of content of |length| bytes cut at |part_size|. False, with an
// error line, for empty content (a part must hold at least one byte: its
// range end is inclusive), for content of kMaxContentLength bytes or more,
// and for a part size that is not a positive multiple of 64.
bool PlanParts(uint64_t length, uint32_t part_size, std::vector<PartSpan>* parts);
// The same with PartSizeFor(length).
bool PlanParts(uint64_t length, std::vector<PartSpan>* parts);

// Hashes the content in order, in chunks of any size, and records the
// digest of every part as its boundary passes.
class PartDigester final {
 public:
  // Plans with PartSizeFor(length).
  explicit PartDigester(uint64_t length);
  // Plans with |part_size|, which must be a positive multiple of 64.
  PartDigester(uint64_t length, uint32_t part_size);
  ~PartDigester();

  PartDigester(const PartDigester&) = delete;
  PartDigester& operator=(const PartDigester&) = delete;

  // False when the length or the part size was refused; every other call
  // then fails too.
  bool ok() const { return ok_; }
  const std::vector<PartSpan>& parts() const { return parts_; }

  // Hashes the next |size| bytes. False, hashing nothing, when they would
  // run past the announced length.
  bool Update(const unsigned char* bytes, size_t size);

  // Once every byte is hashed: |sha| takes the 20-byte digest of the whole
  // content and |out| one entry per part, in ascending part number. False
  // when bytes are missing (or after a failed start); the outputs are then
  // left alone. Call once.
  bool Finish(std::string* sha,
              google::protobuf::RepeatedPtrField<bigcdn::BlockShaInfo>* out);

 private:
  void HashWithinPart(const unsigned char* bytes, uint32_t size);

  bool ok_ = false;
  bool finished_ = false;
  uint64_t length_ = 0;
  uint64_t hashed_ = 0;
  std::vector<PartSpan> parts_;
  // Chaining values of the parts completed so far, but the last.
  std::vector<std::string> sums_;
  std::unique_ptr<Sha1Digest> sha1_;
};

// Fills the part fields of an UploadPart request: the content length, the
// inclusive byte range, the part number, the upload id, `presumsha` (the
// previous part's `sumsha`, present and empty for part 1, whose
// |previous| is null) and `sumsha`. The common head is the caller's.
void FillPartRequest(const bigcdn::BlockShaInfo& part,
                     const bigcdn::BlockShaInfo* previous,
                     uint64_t content_length,
                     const std::string& upload_id,
                     bigcdn::UploadPartReqMsg* request);

// The response type that answers a request type: the request's plus one.
bigcdn::Chirrac2cMsg::Type ExpectedResponseType(
    bigcdn::Chirrac2cMsg::Type request_type);

// Accepts a response body when it parses as an envelope whose present
// sub-messages hold all their required fields and whose `type` is
// |expected|. False, with an error line, otherwise; |out| then holds what
// was read.
bool ParseResponseEnvelope(const std::string& body,
                           bigcdn::Chirrac2cMsg::Type expected,
                           bigcdn::Chirrac2cMsg* out);

}  // namespace bigcdn_protocol
}  // namespace lumora

#endif  // CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_PARTS_H_
