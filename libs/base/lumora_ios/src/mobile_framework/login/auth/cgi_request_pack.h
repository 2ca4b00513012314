// The request side of a family CGI: its URL, its head, its framed packet and
// its header list. The family CGI task packs once per send and reuses the
// result for "Content-Length", "HeadHex" and the upload buffer:
//
//   cgi_packet::FamilyCgiHeadInfo info;
//   info.cmd = description.cmd;
//   info.task_id = task_id;
//   ...
//   cgi_packet::PackedCgiRequest packed;
//   if (cgi_packet::PackRequest(keys, info, SerializeRequest(), &packed) !=
//       kQdxParseOk)
//     return Fail();  // nothing is sent without its enciphered body
//   connection->SetUrl(cgi_packet::FamilyCgiUrl("https", host, name));
//   connection->SetHeaders(
//       cgi_packet::FamilyCgiRequestHeaders(keys.vid(), packed, false));
//
// Pure functions of their arguments; any thread.

#ifndef LOGIN_AUTH_CGI_REQUEST_PACK_H_
#define LOGIN_AUTH_CGI_REQUEST_PACK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumora {
class LoginKeys;
}  // namespace lumora

namespace qdxcgi {
class QdxReqHead;
}  // namespace qdxcgi

namespace cgi_packet {

// Requests longer than this are deflated before they are framed.
constexpr size_t kCompressThreshold = 100;

// What the head of a family CGI takes from outside the login keys.
struct FamilyCgiHeadInfo {
  uint32_t cmd = 0;
  uint64_t task_id = 0;       // the head's seq is its low 32 bits
  std::string app_version;    // the process-wide application version text
  std::string dockerid;       // the process-wide docker id text
  uint32_t lang = 0;          // the process-wide language type
  uint64_t corpid = 0;        // from the task's user record
  uint64_t gid = 0;           // from the task's user record
  bool compress_allowed = true;
};

struct PackedCgiRequest {
  std::string head_hex;  // Base64 of the head bytes, for "HeadHex"
  std::string packet;
  bool packet_built = false;
};

// The head of a family CGI request before framing: every field set, bodylen
// the length of the serialized request before compression.
qdxcgi::QdxReqHead MakeFamilyCgiHead(const lumora::LoginKeys& keys,
                                     const FamilyCgiHeadInfo& info,
                                     size_t serialized_len);

// Builds head, (possibly deflated) body and packet under the keys' hkey and
// sk2. Returns the framing's result; |out| is built only on kQdxParseOk and
// left untouched otherwise.
int PackRequest(const lumora::LoginKeys& keys,
                const FamilyCgiHeadInfo& info,
                const std::string& serialized_request,
                PackedCgiRequest* out);

// "<scheme>://<host>/cgi-bin/<name>?outputf=pb&inputf=pb"
std::string FamilyCgiUrl(const std::string& scheme,
                         const std::string& host,
                         const std::string& cgi_name);
// "<scheme>://<host>/cgi-bin/<name>?inputf=pb&outputf=pb" (protobuf and
// login tasks)
std::string ProtobufCgiUrl(const std::string& scheme,
                           const std::string& host,
                           const std::string& cgi_name);

// The request headers of a family CGI, in order. "Expect" is empty, which
// keeps the HTTP layer from sending its own; "Connection" is left out when
// the task forces a new connection.
std::vector<std::pair<std::string, std::string>> FamilyCgiRequestHeaders(
    uint64_t vid,
    const PackedCgiRequest& packed,
    bool force_new_connection);

}  // namespace cgi_packet

#endif  // LOGIN_AUTH_CGI_REQUEST_PACK_H_
