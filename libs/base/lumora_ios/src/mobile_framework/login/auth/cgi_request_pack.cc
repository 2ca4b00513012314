/*
 * Turns a serialized protobuf request into the pieces of an HTTP call: a URL, a header list and a
 * packet. PackRequest builds the head, deflates the body when that is allowed and worthwhile, and
 * has CLSQdxBodyParser serialize both under two of the login keys. Its PackedCgiRequest then feeds
 * FamilyCgiRequestHeaders, so packing must come first. Nothing is kept between calls.
 */
#include "login/auth/cgi_request_pack.h"

#include "base/base64.h"
#include "base/logging.h"
#include "common/utility/zlib_util.h"
#include "login/auth/qdx_body_parser.h"
#include "login/auth/qdxcgi.pb.h"
#include "login/proto/login_keys.pb.h"

namespace cgi_packet {

namespace {

constexpr uint32_t kHeadVersion = 1;
constexpr uint32_t kAppId = 6;
constexpr uint32_t kTermIdMac = 0x10002;

std::string CgiUrl(const std::string& scheme,
                   const std::string& host,
                   const std::string& cgi_name,
                   const char* query) {
  return scheme + "://" + host + "/cgi-bin/" + cgi_name + query;
}

}  // namespace

qdxcgi::QdxReqHead MakeFamilyCgiHead(const lumora::LoginKeys& keys,
                                     const FamilyCgiHeadInfo& info,
                                     size_t serialized_len) {
  qdxcgi::QdxReqHead head;
  head.set_version(kHeadVersion);
  head.set_appid(kAppId);
  head.set_vid(keys.vid());
  head.set_termid(kTermIdMac);
  head.set_cmd(info.cmd);
  // Keeps the low 32 bits of the task id, so ids that differ by a multiple of 2^32 share a
  // sequence number.
  head.set_seq(static_cast<uint32_t>(info.task_id));
  // This is the length before compression; PackRequest does not change it when it sends the
  // deflated body.
  head.set_bodylen(static_cast<uint32_t>(serialized_len));
  head.set_deviceid(keys.device_id());
  head.set_app_version(info.app_version);
  head.set_corpid(info.corpid);
  head.set_vid_token(keys.vid_token());
  head.set_accept_compress(true);
  head.set_is_compress(false);
  head.set_dockerid(info.dockerid);
  head.set_lang(info.lang);
  head.set_gid(info.gid);
  return head;
}

int PackRequest(const lumora::LoginKeys& keys,
                const FamilyCgiHeadInfo& info,
                const std::string& serialized_request,
                PackedCgiRequest* out) {
  CLSQdxBodyParser parser(keys.hkey(), keys.sk2());
  qdxcgi::QdxReqHead head =
      MakeFamilyCgiHead(keys, info, serialized_request.size());

  std::string deflated;
  // Points at whichever string is to be sent, which avoids copying the request. Both strings
  // outlive the Serialize call.
  const std::string* body = &serialized_request;
  if (info.compress_allowed && serialized_request.size() > kCompressThreshold) {
    const bool ok = ZlibCompress(serialized_request, &deflated);
    // The division is sound because a size above the threshold cannot be zero.
    LOG(WARNING) << "compress rate: "
                 << static_cast<double>(deflated.size()) /
                        static_cast<double>(serialized_request.size())
                 << ", " << deflated.size() << " : " << serialized_request.size()
                 << ", rc: " << (ok ? 1 : 0);
    // A failed deflate leaves nothing to send: the request goes out plain.
    if (ok) {
      // The flag and the body switch together, before the head is serialized, so that the head
      // describes the body actually sent.
      head.set_is_compress(true);
      body = &deflated;
    }
  }

  std::string head_bytes;
  std::string packet;
  const int rc = parser.Serialize(&head_bytes, &packet, &head, *body);
  // On failure the code is passed on and out is left as the caller gave it.
  if (rc != kQdxParseOk) {
    return rc;
  }
  // Despite the field's name, the value is Base64, not hex.
  out->head_hex = base::Base64Encode(head_bytes);
  out->packet = std::move(packet);
  out->packet_built = true;
  return kQdxParseOk;
}

std::string FamilyCgiUrl(const std::string& scheme,
                         const std::string& host,
                         const std::string& cgi_name) {
  return CgiUrl(scheme, host, cgi_name, "?outputf=pb&inputf=pb");
}

std::string ProtobufCgiUrl(const std::string& scheme,
                           const std::string& host,
                           const std::string& cgi_name) {
  return CgiUrl(scheme, host, cgi_name, "?inputf=pb&outputf=pb");
}

std::vector<std::pair<std::string, std::string>> FamilyCgiRequestHeaders(
    uint64_t vid,
    const PackedCgiRequest& packed,
    bool force_new_connection) {
  std::vector<std::pair<std::string, std::string>> headers;
  headers.emplace_back("Expect", "");
  // When a new connection is forced, the Connection header is left out entirely; no "close" is
  // sent in its place.
  if (!force_new_connection) {
    headers.emplace_back("Connection", "keep-alive");
  }
  // The id is printed as a signed number, so values from 2^63 upward appear negative: 2^64 - 1
  // becomes "-1".
  headers.emplace_back("uin", std::to_string(static_cast<int64_t>(vid)));
  headers.emplace_back("Content-Type", "application/x-protobuf");
  // Counts the finished packet, so the packet must be sent unchanged as the body.
  headers.emplace_back("Content-Length", std::to_string(packed.packet.size()));
  headers.emplace_back("HeadHex", packed.head_hex);
  return headers;
}

}  // namespace cgi_packet
