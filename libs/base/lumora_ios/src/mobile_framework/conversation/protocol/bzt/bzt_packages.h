// The packages of the service's piece upload. A piece travels as the body
// of an HTTP(S) POST: a 16-byte head (four big-endian words: magic
// 0xABCD9876, command, 0, body length) followed by the body; the server
// answers with a head whose command word is 0 and a body of at least 9
// bytes (a flag byte, then two words whose wrapping difference is the
// offset it wants next).
//
// Piece request body, nothing between the fields, integers big-endian:
//   key length (2) | key | SHA-1 length (2) | SHA-1 (20) | size low (4) |
//   offset low (4) | data length (4) | size high (4) | offset high (4) | data
// where low = value mod 0xFFFFFFFF and high = value / 0xFFFFFFFF (the
// divisor is 2^32 - 1, not 2^32; uploads stop below 0xFFFFFFFF bytes, so
// the high parts are 0 in practice).
//
//   auto piece = std::make_shared<BztUploadRequestPackage>();
//   ...
//   std::string wire = BuildPieceRequest(*piece);
//   BztPackageHead head;
//   std::shared_ptr<BztUploadResponsePackage> reply;
//   if (!BztPackageHead::Unpack(answer.substr(0, kBztHeadSize), &head) ||
//       !BztUploadResponsePackage::Parse(answer.substr(kBztHeadSize, head.body_length), &reply))
//     Fail();
//
// Pure functions of their arguments; any thread.

#ifndef CONVERSATION_PROTOCOL_BZT_BZT_PACKAGES_H_
#define CONVERSATION_PROTOCOL_BZT_BZT_PACKAGES_H_

#include <cstdint>
#include <memory>
#include <string>

namespace lumora {
namespace bzt_protocol {

constexpr uint32_t kBztMagic = 0xABCD9876u;
constexpr uint32_t kCommandPieceUpload = 1007;
constexpr uint32_t kCommandFixed1000 = 1000;
constexpr size_t kBztHeadSize = 16;

struct BztPackageHead {
  uint32_t magic = 0;
  uint32_t command = 0;
  uint32_t reserved = 0;
  uint32_t body_length = 0;

  static std::string Make(uint32_t command, uint32_t body_length);
  // False unless |bytes| is exactly 16 bytes with the magic and command 0.
  static bool Unpack(const std::string& bytes, BztPackageHead* head);
  // 0 when at least 16 bytes carry the magic; -1 when shorter; -2 when the
  // magic differs.
  static int Check(const char* bytes, size_t length);
};

struct BztUploadRequestPackage {
  std::string upload_key;
  std::string file_sha1;  // 20 raw bytes
  uint64_t file_size = 0;
  uint64_t offset = 0;
  std::string data;
  // These three steer the connection and stay off the wire.
  std::string upload_ip;
  bool use_https = false;
  std::string https_ip;

  // Fields 1 to 10 of the body.
  static std::string Serialize(const std::shared_ptr<BztUploadRequestPackage>& package);
  // Fields 1 to 9 (everything but the data) appended to |out|.
  static void PackFields(const BztUploadRequestPackage& package, std::string* out);
};

struct BztUploadResponsePackage {
  int32_t complete = 0;
  uint64_t next_offset = 0;

  // False for fewer than 9 bytes; bytes after the ninth are ignored.
  static bool Parse(const std::string& body, std::shared_ptr<BztUploadResponsePackage>* out);
};

// The upload configuration, built from a create-file reply.
struct BztGetUploadConfigResponsePackage {
  int32_t result_code = 0;
  std::string result_message;
  std::string ip;
  std::string dns;
  std::string key;  // hex-decoded
  std::string fid;  // hex-decoded
  std::string shakey;
  std::string mailid;
  bool use_https = false;
  std::string https_force_ip;

  // False when |serialized| is not a CPlx_Jvk::BztCreateFileRsp.
  static bool Parse(const std::string& serialized,
                    int32_t result_code,
                    const std::string& result_message,
                    std::shared_ptr<BztGetUploadConfigResponsePackage>* out);
};

// The head with command 1007 and the body of |package|.
std::string BuildPieceRequest(const BztUploadRequestPackage& package);

// Two characters at a time: the value of the pair's leading hex digits (0
// when it starts with none); a trailing single character alone.
std::string HexDecodePairs(const std::string& text);
std::string HexEncodeLowerBytes(const std::string& bytes);

struct CreateFileFields {
  std::string pass;
  uint32_t size = 0;
  std::string md5;
  std::string sha;
  std::string sha3;
  std::string type;
  std::string appid;
  std::string userpath;
};
// A serialized CPlx_Jvk::BztCreateFileReq with fields 1 to 8 set.
std::string MakeCreateFileRequest(const CreateFileFields& fields);
// A serialized CPlx_Jvk::BztDownUrlReq with `filename` and `mailid` set.
std::string MakeDownUrlRequest(const std::string& filename, const std::string& mailid);

}  // namespace bzt_protocol
}  // namespace lumora

#endif  // CONVERSATION_PROTOCOL_BZT_BZT_PACKAGES_H_
