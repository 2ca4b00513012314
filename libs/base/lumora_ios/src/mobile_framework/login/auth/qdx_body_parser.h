// The framing of every framework CGI body: a marker byte, the big-endian
// length of the head section, the head (a serialized qdxcgi::QdxReqHead or
// QdxRspHead), the body and a closing marker. Head and body are enciphered
// with the AES envelope (options 3) under the account's two session keys:
//
//   offset 0      1  0x2F when the head is enciphered, else 0x1F
//   offset 1      4  L, length of the head section (big-endian)
//   offset 5      L  head section
//   offset 5+L    B  body section, B = the head's bodylen
//   offset 5+L+B  1  0x2F when the body is enciphered, else 0x1F
//
//   CLSQdxBodyParser parser(keys.hkey(), keys.sk2());
//   std::string head_bytes, packet;
//   if (parser.Serialize(&head_bytes, &packet, &head, body) != kQdxParseOk)
//     return;  // logged; fail the request
//   ...
//   qdxcgi::QdxRspHead rsp_head;
//   std::string rsp_body;
//   int rc = parser.Parser(reply, &rsp_head, &rsp_body);
//
// An empty key means that section travels in the clear. The envelope takes
// the first 16 bytes of a key; a key that is not empty but shorter than 16
// bytes cannot be used and fails the call (-10002 writing, -10007 reading).
//
// Every length read from a packet is checked against the bytes that arrived
// before anything is read. Failures are logged at ERROR (key bytes never
// are).
//
// Holds only its two keys; one parser belongs to one thread at a time.

#ifndef LOGIN_AUTH_QDX_BODY_PARSER_H_
#define LOGIN_AUTH_QDX_BODY_PARSER_H_

#include <cstdint>
#include <string>

namespace qdxcgi {
class QdxReqHead;
class QdxRspHead;
}  // namespace qdxcgi

// Result codes of the framing, in one range.
enum QdxParseResult : int {
  kQdxParseOk = 0,
  kQdxSerializeHeadFailed = -10001,
  kQdxEncryptFailed = -10002,
  // The head section is longer than the packet, or the head does not parse.
  kQdxDirtyData = -10003,
  // A bad first or last marker, or a body section shorter than bodylen.
  kQdxBadFrame = -10005,
  // The head is enciphered but no head key is known.
  kQdxNoHeadKey = -10006,
  kQdxDecryptFailed = -10007,
};

constexpr uint8_t kQdxMarkerEnciphered = 0x2F;
constexpr uint8_t kQdxMarkerPlain = 0x1F;

class CLSQdxBodyParser final {
 public:
  // |hkey| enciphers the head, |k2| the body; callers pass a LoginKeys'
  // hkey first and sk2 second.
  CLSQdxBodyParser(const std::string& hkey, const std::string& k2);
  ~CLSQdxBodyParser();

  CLSQdxBodyParser(const CLSQdxBodyParser&) = delete;
  CLSQdxBodyParser& operator=(const CLSQdxBodyParser&) = delete;

  // Writes the framed packet of |head| and |body| to |packet_out| and the
  // head for the "HeadHex" header to |head_out|. That copy keeps the
  // caller's bodylen; the packet's head, and |head| itself afterwards, carry
  // the length of the body section. Both outputs are empty after a failure.
  int Serialize(std::string* head_out,
                std::string* packet_out,
                qdxcgi::QdxReqHead* head,
                const std::string& body);

  // Reads a framed reply. Bytes after the body section are ignored.
  int Parser(const std::string& packet,
             qdxcgi::QdxRspHead* head_out,
             std::string* body_out);

 private:
  std::string m_sHKey;
  std::string m_sK2;
};

#endif  // LOGIN_AUTH_QDX_BODY_PARSER_H_
