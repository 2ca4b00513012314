// The packages of the big-CDN upload and the block bookkeeping behind them.
//
// Every request and reply is one package, the body of an HTTPS POST to
// CDN host + ":443/" + command:
//
//   offset 0  marker 0xBD
//          1  total length   (20 + head section + body section), big-endian
//          5  head length    (one serialized bigcdn::Chirrac2cMsg)
//          9  body length    (the block's bytes of an "uploadpart", else 0)
//         13  seven bytes of 0x01
//   then the head section, then the body section.
//
// A file of S bytes is cut into blocks of B bytes (1 MiB up to 6 MiB, 2 MiB
// up to 9 MiB, 3 MiB above); block i starts at (i - 1) * B. One SHA-1 runs
// over the file in order; each block but the last carries as its `sumsha`
// the chaining value after it (h0..h4, each least significant byte first),
// the last one the standard digest, which is also the whole-file SHA-1.
//
//   BigCdnBlockTables tables;
//   std::ifstream in(path, std::ios::binary);
//   if (!ComputeBlockSha(in, size, &tables)) Fail();
//   auto request = std::make_shared<BigCdnUploadRequestPackage>();
//   ... request->head = envelope.SerializeAsString();
//   std::string wire = BuildRequestBytes(*request);
//
// Threading: FillReqBaseBody's sequence counter is process-wide and atomic;
// everything else works on the caller's objects only.

#ifndef CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_PACKAGES_H_
#define CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_PACKAGES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conversation/protocol/bigcdn/protoc/bigcdn.pb.h"

namespace lumora {
namespace bigcdn_protocol {

constexpr uint8_t kBigCdnMarker = 0xBD;
constexpr size_t kBigCdnHeadSize = 20;
constexpr uint32_t kBigCdnFileType = 35;

struct BigCdnPackageHead {
  uint8_t marker = 0;
  uint32_t total_length = 0;
  uint32_t head_length = 0;
  uint32_t body_length = 0;

  static std::string Pack(uint32_t head_length, uint32_t body_length);
  // False unless |bytes| is exactly 20 bytes starting with 0xBD; the
  // reserved bytes are not checked.
  static bool Unpack(const std::string& bytes, BigCdnPackageHead* head);
};

struct BigCdnUploadRequestPackage {
  uint64_t file_size = 0;
  std::string head;  // a serialized bigcdn::Chirrac2cMsg
  std::string body;  // a block's bytes for "uploadpart"
  uint64_t queueIndex = 0;
  std::string command;  // "handshake", "uploadinit", "uploadpart", "uploadfinish"
  std::string host;
  bool use_https = true;
  std::string ip;
};

struct BigCdnUploadResponsePackage {
  std::string message;  // the reply's head section
  uint32_t part_number = 0;
};

// Head, head section, body section.
std::string BuildRequestBytes(const BigCdnUploadRequestPackage& package);
// Cuts a reply body: at least 20 bytes with the marker, at least the total
// length announced; the message is the head section. The body section is
// ignored.
bool CutReplyPackage(const std::string& reply,
                     uint32_t part_number,
                     std::shared_ptr<BigCdnUploadResponsePackage>* out);
// True when the reply's message parses as an envelope of |expected| type.
// A missing reply counts as one that does not parse.
bool ParseRspPackage(const std::shared_ptr<BigCdnUploadResponsePackage>& reply,
                     bigcdn::Chirrac2cMsg::Type expected,
                     bigcdn::Chirrac2cMsg* envelope);

// What every init, part and finish request carries.
struct ReqBaseContext {
  std::string authkey;
  uint64_t vid = 0;
  std::string filekey;
  std::string appid;
};
// Fills all nine fields; `seq` from a process-wide counter starting at 0.
void FillReqBaseBody(const ReqBaseContext& context, bigcdn::ReqBaseBody* body);

// 1, 2 or 3 MiB for a file of |file_size| bytes.
uint32_t BlockSizeFor(uint64_t file_size);

struct BigCdnBlockTables {
  std::map<uint32_t, std::shared_ptr<bigcdn::BlockShaInfo>> remaining;
  std::map<uint32_t, std::string> chaining;
  std::vector<std::shared_ptr<bigcdn::BlockEtagInfo>> etags;
  std::string file_sha1;  // 20 bytes
  std::string md5;        // 16 raw bytes
  std::string md5_hex;    // 32 lower-case digits
};

// One pass over |stream| from offset 0: every block into `remaining` and
// `chaining`, and the file digests. The stream is left cleared at offset 0.
// False, with an error line, when the file is 4 GiB or larger or the stream
// ends before |file_size| bytes (a short read would otherwise hash
// whatever the buffer held).
bool ComputeBlockSha(std::istream& stream, uint64_t file_size, BigCdnBlockTables* tables);

namespace bigcdn_utility {
bool ReadFileAndProcess(std::istream& stream,
                        size_t chunk_size,
                        const std::function<bool(const char*, size_t)>& processor);
bool ReadFileAndProcess(std::istream& stream,
                        size_t chunk_size,
                        const std::function<bool(const std::string&)>& processor);
}  // namespace bigcdn_utility

// "%d.%d.%d.%d" of an address whose most significant byte is the first
// number.
std::string IPv4ToString(uint32_t address);
// The text after the last '.', empty when there is none.
std::string GetExtensionAfterLastDot(const std::string& path);
std::string HexEncodeLower(const std::string& bytes);

}  // namespace bigcdn_protocol
}  // namespace lumora

#endif  // CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_PACKAGES_H_
