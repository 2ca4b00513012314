#include "conversation/protocol/bigcdn/bigcdn_parts.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"
#include "login/auth/sha1_digest.h"

namespace lumora {
namespace bigcdn_protocol {

namespace {

constexpr uint32_t kSha1BlockSize = 64;

// H0..H4 of a running SHA-1, each word least significant byte first.
std::string ChainingValue(const Sha1Digest& sha1) {
  unsigned char raw[Sha1Digest::kDigestSize];
  sha1.GetState(raw, nullptr);
  uint32_t words[5];
  static_assert(sizeof(words) == sizeof(raw), "five 32-bit words");
  memcpy(words, raw, sizeof(words));  // GetState copies them in host order
  std::string out;
  out.reserve(Sha1Digest::kDigestSize);
  for (uint32_t word : words) {
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<char>((word >> shift) & 0xFF));
  }
  return out;
}

}  // namespace

uint32_t PartSizeFor(uint64_t length) {
  if (length <= 6ull * kMiB)
    return kMiB;
  if (length <= 9ull * kMiB)
    return 2 * kMiB;
  return 3 * kMiB;
}

bool PlanParts(uint64_t length, uint32_t part_size, std::vector<PartSpan>* parts) {
  parts->clear();
  if (length == 0) {
    LOG(ERROR) << "big-CDN upload: empty content has no part to send";
    return false;
  }
  if (length >= kMaxContentLength) {
    LOG(ERROR) << "big-CDN upload: content of " << length
               << " bytes is too large";
    return false;
  }
  if (part_size == 0 || part_size % kSha1BlockSize != 0) {
    LOG(ERROR) << "big-CDN upload: part size " << part_size
               << " is not a multiple of " << kSha1BlockSize;
    return false;
  }
  const uint64_t count = (length + part_size - 1) / part_size;
  parts->reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    PartSpan span;
    span.number = static_cast<uint32_t>(i + 1);
    span.offset = i * part_size;
    span.size = static_cast<uint32_t>(
        std::min<uint64_t>(part_size, length - span.offset));
    parts->push_back(span);
  }
  return true;
}

bool PlanParts(uint64_t length, std::vector<PartSpan>* parts) {
  return PlanParts(length, PartSizeFor(length), parts);
}

PartDigester::PartDigester(uint64_t length)
    : PartDigester(length, PartSizeFor(length)) {}

PartDigester::PartDigester(uint64_t length, uint32_t part_size)
    : length_(length), sha1_(std::make_unique<Sha1Digest>()) {
  ok_ = PlanParts(length, part_size, &parts_);
}

PartDigester::~PartDigester() = default;

bool PartDigester::Update(const unsigned char* bytes, size_t size) {
  if (!ok_ || finished_)
    return false;
  if (size == 0)
    return true;
  if (!bytes || size > length_ - hashed_) {
    LOG(ERROR) << "big-CDN upload: " << size << " more bytes after "
               << hashed_ << " of " << length_;
    return false;
  }
  while (size > 0) {
    // Parts are at most 3 MiB, so every step fits the digest's 32-bit count.
    const PartSpan& part = parts_[sums_.size()];
    const uint64_t part_end = part.offset + part.size;
    const uint32_t step =
        static_cast<uint32_t>(std::min<uint64_t>(size, part_end - hashed_));
    HashWithinPart(bytes, step);
    bytes += step;
    size -= step;
  }
  return true;
}

void PartDigester::HashWithinPart(const unsigned char* bytes, uint32_t size) {
  sha1_->Update(bytes, size);
  hashed_ += size;
  const PartSpan& part = parts_[sums_.size()];
  // The last part's value is the final digest, taken in Finish.
  if (hashed_ == part.offset + part.size && part.number < parts_.size())
    sums_.push_back(ChainingValue(*sha1_));
}

bool PartDigester::Finish(
    std::string* sha,
    google::protobuf::RepeatedPtrField<bigcdn::BlockShaInfo>* out) {
  if (!ok_ || finished_)
    return false;
  if (hashed_ != length_) {
    LOG(ERROR) << "big-CDN upload: only " << hashed_ << " of " << length_
               << " bytes hashed";
    return false;
  }
  finished_ = true;
  sha1_->Final();
  unsigned char digest[Sha1Digest::kDigestSize];
  sha1_->GetHash(digest);
  sha->assign(reinterpret_cast<const char*>(digest), sizeof(digest));

  out->Clear();
  for (const PartSpan& part : parts_) {
    bigcdn::BlockShaInfo* info = out->Add();
    info->set_partnumber(part.number);
    info->set_offset(part.offset);
    info->set_blocksize(part.size);
    info->set_sumsha(part.number < parts_.size() ? sums_[part.number - 1]
                                                 : *sha);
  }
  return true;
}

void FillPartRequest(const bigcdn::BlockShaInfo& part,
                     const bigcdn::BlockShaInfo* previous,
                     uint64_t content_length,
                     const std::string& upload_id,
                     bigcdn::UploadPartReqMsg* request) {
  request->set_filesize(content_length);
  request->set_rangestart(part.offset());
  // Inclusive; parts are never empty, so this cannot wrap.
  request->set_rangeend(part.offset() + part.blocksize() - 1);
  request->set_partnumber(part.partnumber());
  request->set_uploadid(upload_id);
  // Part 1 sends the field present and empty: the initial state.
  request->set_presumsha(previous ? previous->sumsha() : std::string());
  request->set_sumsha(part.sumsha());
}

bigcdn::Chirrac2cMsg::Type ExpectedResponseType(
    bigcdn::Chirrac2cMsg::Type request_type) {
  return static_cast<bigcdn::Chirrac2cMsg::Type>(request_type + 1);
}

bool ParseResponseEnvelope(const std::string& body,
                           bigcdn::Chirrac2cMsg::Type expected,
                           bigcdn::Chirrac2cMsg* out) {
  if (!out->ParseFromString(body)) {
    LOG(ERROR) << "big-CDN response of " << body.size()
               << " bytes does not parse or lacks a required field";
    return false;
  }
  if (out->type() != expected) {
    LOG(ERROR) << "big-CDN response of type " << out->type()
               << " where " << expected << " was expected";
    return false;
  }
  return true;
}

}  // namespace bigcdn_protocol
}  // namespace lumora
