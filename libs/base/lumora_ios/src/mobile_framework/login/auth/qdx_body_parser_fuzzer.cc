// libFuzzer target: replies of any shape through the CGI framing reader.
// The first input byte chooses: bits 0 and 1 whether the head and the body
// are enciphered (under a fixed key); bit 2 the clear mode. Without it the
// rest is the reply as it comes off the wire, which random bytes seldom
// get past the decipherment with. In the clear mode the rest is
// "[head length, 2 bytes big-endian][head][body]" before enciphering: the
// target enciphers and frames it (setting the head's bodylen when the head
// parses), so inputs reach what comes after the decipherment.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "login/auth/aes_envelope.h"
#include "login/auth/qdx_body_parser.h"
#include "login/auth/qdxcgi.pb.h"

namespace {

const std::string kKey("0123456789abcdef");

// The envelope of |plain| under kKey; false when it cannot be made.
bool Envelope(const std::string& plain, std::string* out) {
  unsigned char* buffer = nullptr;
  uint32_t length = 0;
  const int rc = AesEnvelope::Encrypt(reinterpret_cast<const unsigned char*>(kKey.data()),
                                      reinterpret_cast<const unsigned char*>(plain.data()),
                                      static_cast<uint32_t>(plain.size()), &buffer, &length,
                                      AesEnvelope::kOptionsAll);
  if (rc == AesEnvelope::kOk)
    out->assign(reinterpret_cast<const char*>(buffer), length);
  free(buffer);
  return rc == AesEnvelope::kOk;
}

void AppendBigEndian32(uint32_t value, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>(value >> shift));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  const uint8_t selector = data[0];
  const bool head_enciphered = selector & 1;
  const bool body_enciphered = selector & 2;
  CLSQdxBodyParser parser(head_enciphered ? kKey : std::string(),
                          body_enciphered ? kKey : std::string());
  qdxcgi::QdxRspHead head;
  std::string body;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!(selector & 4)) {
    parser.Parser(rest, &head, &body);
    return 0;
  }
  if (rest.size() < 2)
    return 0;
  const size_t head_length =
      std::min<size_t>((static_cast<uint8_t>(rest[0]) << 8) | static_cast<uint8_t>(rest[1]),
                       rest.size() - 2);
  std::string head_plain = rest.substr(2, head_length);
  std::string body_section = rest.substr(2 + head_length);
  if (body_enciphered && !Envelope(body_section, &body_section))
    return 0;
  qdxcgi::QdxRspHead framed;
  if (framed.ParseFromString(head_plain)) {
    framed.set_bodylen(static_cast<uint32_t>(body_section.size()));
    head_plain = framed.SerializeAsString();
  }
  std::string head_section = head_plain;
  if (head_enciphered && !Envelope(head_plain, &head_section))
    return 0;
  std::string packet(1, static_cast<char>(head_enciphered ? kQdxMarkerEnciphered
                                                          : kQdxMarkerPlain));
  AppendBigEndian32(static_cast<uint32_t>(head_section.size()), &packet);
  packet += head_section + body_section;
  packet.push_back(static_cast<char>(body_enciphered ? kQdxMarkerEnciphered : kQdxMarkerPlain));
  parser.Parser(packet, &head, &body);
  return 0;
}
