/*
 * Builds the bytes of a piece upload, reads the service's binary answers, and converts between its
 * protobuf messages and plain values. A request is made body first, because the head in front of
 * it carries the finished body's length. On the way back the caller cuts the answer at
 * kBztHeadSize and hands the two parts to separate parsers. Those parsers fill a local object and
 * assign it only on success, so a failed call leaves the caller's output as it was.
 */
#include "conversation/protocol/bzt/bzt_packages.h"

#include "conversation/protocol/bzt/bzt_cgi.pb.h"

namespace lumora {
namespace bzt_protocol {

namespace {

// Both halves have to use this same divisor, since the value is high * 0xFFFFFFFF + low.
// 0x100000005 splits into high 1 and low 6, where a 32-bit shift and mask would give 1 and 5.
constexpr uint64_t kSplitDivisor = 0xFFFFFFFFull;

// Only the low 16 bits go out, so a string measured with this prefix has to be shorter than 65536
// bytes.
void PutU16(uint32_t value, std::string* out) {
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
  out->push_back(static_cast<char>(value & 0xFF));
}

void PutU32(uint32_t value, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Does no bounds check: the caller must know that at + 4 bytes exist.
uint32_t GetU32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // The unsigned cast matters where char is signed: 0xCD would otherwise widen to 0xFFFFFFCD and
  // overwrite the bytes already shifted in.
  for (size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string BztPackageHead::Make(uint32_t command, uint32_t body_length) {
  std::string out;
  PutU32(kBztMagic, &out);
  PutU32(command, &out);
  PutU32(0, &out);
  PutU32(body_length, &out);
  return out;
}

bool BztPackageHead::Unpack(const std::string& bytes, BztPackageHead* head) {
  if (bytes.size() != kBztHeadSize)
    return false;
  BztPackageHead read;
  read.magic = GetU32(bytes, 0);
  read.command = GetU32(bytes, 4);
  read.reserved = GetU32(bytes, 8);
  read.body_length = GetU32(bytes, 12);
  // The reserved word and the body length are handed on unchecked, so true does not mean that the
  // whole body has arrived.
  if (read.magic != kBztMagic || read.command != 0)
    return false;
  *head = read;
  return true;
}

// Looks at the magic alone and accepts any command, so the head of a request passes here though
// Unpack refuses it. A null pointer counts as too short.
int BztPackageHead::Check(const char* bytes, size_t length) {
  if (!bytes || length < kBztHeadSize)
    return -1;
  return GetU32(std::string(bytes, 4), 0) == kBztMagic ? 0 : -2;
}

void BztUploadRequestPackage::PackFields(const BztUploadRequestPackage& package,
                                         std::string* out) {
  PutU16(static_cast<uint32_t>(package.upload_key.size()), out);
  out->append(package.upload_key);
  PutU16(static_cast<uint32_t>(package.file_sha1.size()), out);
  out->append(package.file_sha1);
  PutU32(static_cast<uint32_t>(package.file_size % kSplitDivisor), out);
  PutU32(static_cast<uint32_t>(package.offset % kSplitDivisor), out);
  // The data's length goes out before the high halves, while the data itself is left to the
  // caller, who must append it directly after this function's output.
  PutU32(static_cast<uint32_t>(package.data.size()), out);
  PutU32(static_cast<uint32_t>(package.file_size / kSplitDivisor), out);
  PutU32(static_cast<uint32_t>(package.offset / kSplitDivisor), out);
}

// A null package gives an empty string. The result has no head.
std::string BztUploadRequestPackage::Serialize(
    const std::shared_ptr<BztUploadRequestPackage>& package) {
  std::string out;
  if (!package)
    return out;
  PackFields(*package, &out);
  out.append(package->data);
  return out;
}

bool BztUploadResponsePackage::Parse(const std::string& body,
                                     std::shared_ptr<BztUploadResponsePackage>* out) {
  // The flag at 0 and the words at 1 and 5 fill exactly 9 bytes, and GetU32 relies on this test.
  if (body.size() < 9)
    return false;
  auto reply = std::make_shared<BztUploadResponsePackage>();
  reply->complete = body[0] != 0 ? 1 : 0;
  // Unsigned 32-bit difference, wrapping, then widened.
  reply->next_offset = static_cast<uint32_t>(GetU32(body, 1) - GetU32(body, 5));
  *out = reply;
  return true;
}

bool BztGetUploadConfigResponsePackage::Parse(
    const std::string& serialized,
    int32_t result_code,
    const std::string& result_message,
    std::shared_ptr<BztGetUploadConfigResponsePackage>* out) {
  CPlx_Jvk::BztCreateFileRsp reply;
  if (!reply.ParseFromString(serialized))
    return false;
  auto config = std::make_shared<BztGetUploadConfigResponsePackage>();
  // Code and message are the caller's, stored as given; a failure code does not make Parse return
  // false.
  config->result_code = result_code;
  config->result_message = result_message;
  config->ip = reply.ip();
  config->dns = reply.dns();
  // Decoding cannot fail, so malformed hex in the key or fid changes the bytes but not the result
  // of Parse.
  config->key = HexDecodePairs(reply.key());
  config->fid = HexDecodePairs(reply.fid());
  config->shakey = reply.shakey();
  config->mailid = reply.mailid();
  config->use_https = reply.use_https();
  config->https_force_ip = reply.https_force_ip();
  *out = config;
  return true;
}

std::string BuildPieceRequest(const BztUploadRequestPackage& package) {
  std::string body;
  BztUploadRequestPackage::PackFields(package, &body);
  body.append(package.data);
  return BztPackageHead::Make(kCommandPieceUpload, static_cast<uint32_t>(body.size())) + body;
}

// Gives (n + 1) / 2 bytes for n characters, whatever they are: "abc" becomes AB 0C, "4z" becomes
// 04 and "z4" becomes 00.
std::string HexDecodePairs(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    const int high = HexValue(text[i]);
    if (high >= 0) {
      value = high;
      if (i + 1 < text.size()) {
        const int low = HexValue(text[i + 1]);
        if (low >= 0)
          value = value * 16 + low;
      }
    }
    out.push_back(static_cast<char>(value));
  }
  return out;
}

std::string HexEncodeLowerBytes(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Taking the bytes as unsigned keeps c >> 4 within 0 to 15; a negative char would index in front
  // of the table.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

std::string MakeCreateFileRequest(const CreateFileFields& fields) {
  CPlx_Jvk::BztCreateFileReq request;
  request.set_pass(fields.pass);
  request.set_size(fields.size);
  request.set_md5(fields.md5);
  request.set_sha(fields.sha);
  request.set_sha3(fields.sha3);
  request.set_type(fields.type);
  request.set_appid(fields.appid);
  request.set_userpath(fields.userpath);
  return request.SerializeAsString();
}

// Both arguments are strings, so a swapped call would compile; the file name comes first.
std::string MakeDownUrlRequest(const std::string& filename, const std::string& mailid) {
  CPlx_Jvk::BztDownUrlReq request;
  request.set_mailid(mailid);
  request.set_filename(filename);
  return request.SerializeAsString();
}

}  // namespace bzt_protocol
}  // namespace lumora
