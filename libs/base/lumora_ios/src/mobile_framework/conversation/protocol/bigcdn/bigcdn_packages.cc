/*
 * Turns upload requests into wire bytes, cuts and checks the replies, and prepares the block
 * tables that the requests draw on. A request is framed by Pack and BuildRequestBytes; a reply
 * passes through CutReplyPackage, which checks lengths, and then ParseRspPackage, which checks the
 * message type. ComputeBlockSha reads the file once in order and feeds the same bytes to a running
 * MD5 and a running SHA-1, taking the SHA-1 state at each block boundary. Lengths and offsets are
 * 32-bit on the wire, so the size limit and the 64-bit comparisons have to stay in step with that.
 */
#include "conversation/protocol/bigcdn/bigcdn_packages.h"

#include <atomic>
#include <cstring>

#include "base/logging.h"
#include "base/md5.h"
#include "base/strings/stringprintf.h"
#include "conversation/protocol/bigcdn/bigcdn_parts.h"
#include "conversation/protocol/bzt/bzt_transfer_helpers.h"
#include "login/auth/sha1_digest.h"

namespace lumora {
namespace bigcdn_protocol {

namespace {

// Shared by all uploads in the process. fetch_add returns the value before the increment, so the
// first request carries 0, and after 4294967295 the count starts again at 0.
std::atomic<uint32_t> g_req_base_seq{0};

// Blocks, offsets and lengths of the protocol are 32-bit.
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;

void PutU32(uint32_t value, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t GetU32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // The cast to unsigned char matters: a signed 0xBD would widen to 0xFFFFFFBD and set all the
  // higher bits. The caller must make sure that four bytes exist from this position.
  for (size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// h0..h4 of the running SHA-1, each least significant byte first.
std::string ChainingValue(const Sha1Digest& sha1) {
  unsigned char raw[Sha1Digest::kDigestSize];
  // Only reads the running state, without padding or finishing, so hashing can continue with the
  // next block.
  sha1.GetState(raw, nullptr);
  uint32_t words[5];
  static_assert(sizeof(words) == sizeof(raw), "five 32-bit words");
  memcpy(words, raw, sizeof(words));
  std::string out;
  // Writes by value, not by memory layout: the word 0x67452301 becomes 01 23 45 67 on any host.
  for (uint32_t word : words) {
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<char>((word >> shift) & 0xFF));
  }
  return out;
}

}  // namespace

std::string BigCdnPackageHead::Pack(uint32_t head_length, uint32_t body_length) {
  std::string out;
  out.push_back(static_cast<char>(kBigCdnMarker));
  // The sum is taken in 32 bits, so the two sections together must stay below 4 GiB less the 20
  // header bytes. Lengths 4 and 5 give 29, written as 00 00 00 1D.
  PutU32(static_cast<uint32_t>(kBigCdnHeadSize) + head_length + body_length, &out);
  PutU32(head_length, &out);
  PutU32(body_length, &out);
  out.append(7, '\x01');
  return out;
}

bool BigCdnPackageHead::Unpack(const std::string& bytes, BigCdnPackageHead* head) {
  // Checking the size first also covers the GetU32 reads, the last of which ends at byte 12. The
  // output is left untouched on failure.
  if (bytes.size() != kBigCdnHeadSize || static_cast<uint8_t>(bytes[0]) != kBigCdnMarker)
    return false;
  head->marker = kBigCdnMarker;
  head->total_length = GetU32(bytes, 1);
  head->head_length = GetU32(bytes, 5);
  head->body_length = GetU32(bytes, 9);
  return true;
}

std::string BuildRequestBytes(const BigCdnUploadRequestPackage& package) {
  // Only the two sections go into the bytes; host, command and the other members of the package
  // are not sent here.
  return BigCdnPackageHead::Pack(static_cast<uint32_t>(package.head.size()),
                                 static_cast<uint32_t>(package.body.size())) +
         package.head + package.body;
}

bool CutReplyPackage(const std::string& reply,
                     uint32_t part_number,
                     std::shared_ptr<BigCdnUploadResponsePackage>* out) {
  BigCdnPackageHead head;
  if (reply.size() < kBigCdnHeadSize ||
      !BigCdnPackageHead::Unpack(reply.substr(0, kBigCdnHeadSize), &head)) {
    return false;
  }
  // 64-bit sums: lengths from the wire must not wrap.
  if (reply.size() < head.total_length ||
      reply.size() < kBigCdnHeadSize + static_cast<uint64_t>(head.head_length)) {
    // A head length of 0xFFFFFFF0 plus 20 would wrap to 4 in 32 bits and pass; in 64 bits it is
    // 4294967300 and is refused. The head needs its own check because the announced total is not
    // compared with it.
    return false;
  }
  auto cut = std::make_shared<BigCdnUploadResponsePackage>();
  cut->message = reply.substr(kBigCdnHeadSize, head.head_length);
  cut->part_number = part_number;
  *out = cut;
  return true;
}

bool ParseRspPackage(const std::shared_ptr<BigCdnUploadResponsePackage>& reply,
                     bigcdn::Chirrac2cMsg::Type expected,
                     bigcdn::Chirrac2cMsg* envelope) {
  // The envelope is overwritten before its type is known, so a caller may use it only after a true
  // result.
  if (!reply || !envelope->ParseFromString(reply->message)) {
    LOG(ERROR) << "BigCdnUploadFileTask: ParseRspPackage fail:ParseFromString";
    return false;
  }
  if (envelope->type() != expected) {
    LOG(ERROR) << "BigCdnUploadFileTask: OnInitFileFinished fail: cmd:" << expected
               << " ret cmd:" << envelope->type();
    return false;
  }
  return true;
}

void FillReqBaseBody(const ReqBaseContext& context, bigcdn::ReqBaseBody* body) {
  body->set_seq(g_req_base_seq.fetch_add(1));
  body->set_authkey(context.authkey);
  body->set_chirranum(std::to_string(context.vid));
  body->set_filetype(kBigCdnFileType);
  body->set_filekey(context.filekey);
  body->set_clientversion(0);
  // Set although empty: an explicit set marks the field as present, which leaving it out would not
  // do.
  body->set_clientostype(std::string());
  body->set_appid(context.appid);
  body->set_corpid(std::string());
}

uint32_t BlockSizeFor(uint64_t file_size) {
  return PartSizeFor(file_size);
}

bool ComputeBlockSha(std::istream& stream, uint64_t file_size, BigCdnBlockTables* tables) {
  tables->remaining.clear();
  // The limit itself is refused, so the largest file taken has 4294967294 bytes and the running
  // 32-bit offset cannot wrap.
  if (file_size >= kMaxFileSize) {
    LOG(ERROR) << "BigCdnUploadFileTask: file of " << file_size << " bytes is too large";
    return false;
  }
  const uint32_t block = BlockSizeFor(file_size);
  // Rounds up: 6291457 bytes in blocks of 2097152 make 4. An empty file gives 0 and skips the
  // loop.
  const uint64_t count = (file_size + block - 1) / block;
  std::vector<char> buffer(block);
  base::MD5Context md5;
  base::MD5Init(&md5);
  Sha1Digest sha1;
  // seekg does nothing useful on a stream whose fail bit is set, so the flags are cleared first.
  stream.clear();
  stream.seekg(0, std::ios::beg);
  uint32_t offset = 0;
  bool ok = true;
  for (uint64_t i = 1; i <= count; ++i) {
    // The last block takes what is left: 6291457 - 3 * 2097152 = 1. For an exact multiple that is
    // a full block, not 0.
    const uint32_t length = i < count ? block : static_cast<uint32_t>(file_size - (count - 1) * block);
    stream.read(buffer.data(), length);
    if (static_cast<uint64_t>(stream.gcount()) != length) {
      LOG(ERROR) << "BigCdnUploadFileTask: block " << i << " read " << stream.gcount() << " of "
                 << length << " bytes";
      ok = false;
      break;
    }
    base::MD5Update(&md5, std::string_view(buffer.data(), length));
    sha1.Update(reinterpret_cast<const unsigned char*>(buffer.data()), length);
    std::string sumsha;
    if (i < count) {
      // Block sizes are whole MiB, and 1 MiB is 16384 SHA-1 blocks of 64 bytes, so no partial
      // input is pending here and the five words describe the whole state.
      sumsha = ChainingValue(sha1);
    } else {
      // Final adds the padding and ends the hash, so it may run only after the last block.
      sha1.Final();
      unsigned char digest[Sha1Digest::kDigestSize];
      sha1.GetHash(digest);
      sumsha.assign(reinterpret_cast<const char*>(digest), sizeof(digest));
      tables->file_sha1 = sumsha;
    }
    auto info = std::make_shared<bigcdn::BlockShaInfo>();
    info->set_partnumber(static_cast<uint32_t>(i));
    info->set_offset(offset);
    info->set_blocksize(length);
    info->set_sumsha(sumsha);
    tables->remaining[static_cast<uint32_t>(i)] = info;
    tables->chaining[static_cast<uint32_t>(i)] = sumsha;
    offset += length;
  }
  if (ok && count == 0)
    tables->file_sha1.clear();
  // This also runs after a short read and then covers only the blocks read in full; the tables are
  // to be used only when the result is true.
  base::MD5Digest digest;
  base::MD5Final(&digest, &md5);
  tables->md5.assign(reinterpret_cast<const char*>(digest.a), sizeof(digest.a));
  tables->md5_hex = HexEncodeLower(tables->md5);
  // A short read leaves the end and fail bits set; clearing them lets the caller read the blocks
  // again from the start.
  stream.clear();
  stream.seekg(0, std::ios::beg);
  return ok;
}

namespace bigcdn_utility {

bool ReadFileAndProcess(std::istream& stream,
                        size_t chunk_size,
                        const std::function<bool(const char*, size_t)>& processor) {
  return conversation::protocol::ReadFileAndProcess(stream, chunk_size, processor);
}

bool ReadFileAndProcess(std::istream& stream,
                        size_t chunk_size,
                        const std::function<bool(const std::string&)>& processor) {
  return conversation::protocol::ReadFileAndProcess(stream, chunk_size, processor);
}

}  // namespace bigcdn_utility

std::string IPv4ToString(uint32_t address) {
  return base::StringPrintf("%d.%d.%d.%d", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                            (address >> 8) & 0xFF, address & 0xFF);
}

std::string GetExtensionAfterLastDot(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A name ending in a dot gives an empty text as well: for "doc." the dot is at 3, and substr(4)
  // on four characters is allowed.
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string HexEncodeLower(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Taking each byte as unsigned keeps the shift from giving a negative index for values of 0x80
  // and above.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

}  // namespace bigcdn_protocol
}  // namespace lumora
