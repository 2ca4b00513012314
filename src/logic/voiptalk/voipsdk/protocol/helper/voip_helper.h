// The signalling package codec. Every request leaves as one serialized
// Package: a Head naming the command, the session and the body's coding, and
// the serialized command message, deflated (bodies over 200 bytes of the
// commands that allow it) and then enciphered as its command requires.
// Replies come back the same way.
//
//   std::string package = lumora::voip_protocol::EncodeVoipRequestBody(
//       cmd, seq, uuid, device_id, route_id, session_key,
//       request.SerializeAsString(), version_name, docker_info);
//   if (package.empty()) return Fail();  // logged; nothing is sent
//   ...
//   std::string body;
//   int ret = 0;
//   uint64_t checked_time_ms = 0;
//   if (lumora::voip_protocol::DecodeVoipResponseBody(reply, session_key,
//                                                     body, ret, checked_time_ms))
//     response.ParseFromString(body);
//
// Crypt methods 3, 5 and 7 use the process-wide key material
// (voip_key_material.h); without it installed they fail. An empty body is
// neither compressed nor enciphered: it travels empty.
//
// Pure functions over their arguments and the immutable key material; any
// thread may call them at the same time.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_HELPER_VOIP_HELPER_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_HELPER_VOIP_HELPER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "meeting_voipsdk_cgi.pb.h"

namespace lumora {
namespace voip_protocol {

using meeting::voipsdk::cgi::pb::CompressMethod;
using meeting::voipsdk::cgi::pb::CryptMethod;
using meeting::voipsdk::cgi::pb::CsCmd;
using meeting::voipsdk::cgi::pb::Head;

// Bodies of this many bytes or fewer are sent uncompressed.
constexpr size_t kCompressThreshold = 200;

// Fills every field of a request head but dockerinfo and osVer.
void SetupHead(CsCmd cmd,
               int seqNo,
               uint32_t uuid,
               const std::string& deviceId,
               int routeId,
               Head& head,
               const std::string& versionName);

// The per-command tables; commands they do not name get 0 and 0. |uuid|
// matters only to the client report (31, 32): 0 selects the constant AES
// key, any other value the session key.
CompressMethod GetCompressMethod(CsCmd cmd);
CryptMethod GetCryptMethod(CsCmd cmd, uint32_t uuid);

// Method 1 is a zlib stream; other methods copy |data|. No size threshold.
// Uncompress returns an empty string when the stream is damaged.
std::string Compress(CompressMethod method, const std::string& data);
std::string Uncompress(CompressMethod method, const std::string& data);

// Methods 3 and 4 are AES-128-CBC under the constant key and under |key|;
// Crypt also does 5 and 7 (RSA under the two public keys). Every other
// method copies |data|. An empty string when the routine fails.
std::string Crypt(CryptMethod method, const std::string& key, const std::string& data);
std::string Decrypt(CryptMethod method, const std::string& key, const std::string& data);

// The serialized Package of one request; |body| is the serialized command
// message and |key| the session key. An empty string when the body cannot
// be compressed or enciphered: such a request must not be sent.
std::string EncodeVoipRequestBody(CsCmd cmd,
                                  int seqNo,
                                  uint32_t uuid,
                                  const std::string& deviceId,
                                  int routeId,
                                  const std::string& key,
                                  const std::string& body,
                                  const std::string& versionName,
                                  const std::string& dockerinfo);

// Reads the serialized Package of one reply. |ret| and |checkedTimeMs| are
// set from its head whenever it parses. True only when |body| now holds the
// decoded reply message: the head's ret is 0, 14085 or 14204 and the body
// was deciphered and uncompressed; |body| is untouched otherwise.
bool DecodeVoipResponseBody(const std::string& data,
                            const std::string& key,
                            std::string& body,
                            int& ret,
                            uint64_t& checkedTimeMs);

}  // namespace voip_protocol
}  // namespace lumora

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_HELPER_VOIP_HELPER_H_
