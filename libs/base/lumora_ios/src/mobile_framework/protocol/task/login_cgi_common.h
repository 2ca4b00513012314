// What the protobuf CGI task and the login task share: their request head,
// the framing of head and body, the reading of the error headers of a
// reply and the login disaster notice.
//
//   qdxcgi::QdxReqHead head = login_cgi::MakeRequestHead(keys, cmd, body.size(), true);
//   login_cgi::FramedRequest framed;
//   int rc = login_cgi::FrameRequest(keys.hkey(), keys.sk2(), head, body, &framed);
//   ...
//   login_cgi::ErrorHeaders errors = login_cgi::ReadErrorHeaders(reply_headers);
//
// Pure functions apart from the notice, which posts to client thread 0.

#ifndef PROTOCOL_TASK_LOGIN_CGI_COMMON_H_
#define PROTOCOL_TASK_LOGIN_CGI_COMMON_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/task/protocol_task.h"

namespace lumora {
class LoginKeys;
}  // namespace lumora

namespace qdxcgi {
class QdxReqHead;
}  // namespace qdxcgi

namespace login_cgi {

// Notification type of the login disaster notice, observed on thread 0.
constexpr int kNotificationLoginDisasterNotice = 102;

// "<scheme>://<host>/cgi-bin/<path>?inputf=pb&outputf=pb"
std::string CgiUrl(bool https, const std::string& host, const std::string& cgi_path);

// The head of a protobuf or login CGI: version 1, appid 6, termid 65538,
// seq 1, the keys' vid and vid_token, the docker id, language and client
// version of this process; the device id only when |with_device_id|.
qdxcgi::QdxReqHead MakeRequestHead(const lumora::LoginKeys& keys,
                                   int32_t cmd,
                                   size_t body_len,
                                   bool with_device_id);

struct FramedRequest {
  std::string head_hex;  // Base64 of the head bytes, for "HeadHex"
  std::string packet;
};

// Frames |head| and |body| under |hkey| and |sk2| (empty keys: no
// encipherment). Returns the framing's result; |out| holds the packet only
// on success.
int FrameRequest(const std::string& hkey,
                 const std::string& sk2,
                 qdxcgi::QdxReqHead head,
                 const std::string& body,
                 FramedRequest* out);

struct ErrorHeaders {
  int32_t code = 0;
  std::string message;
  uint64_t notice_id = 0;
};

// "Error-Code", "Error-Msg" and "noticeid", names compared case aside on
// their first 10, 9 and 8 characters.
ErrorHeaders ReadErrorHeaders(const ProtocolTask::HeaderList& headers);

// Posts notification 102 to thread 0 with |source| and |notice_id| when
// |notice_id| is not 0 and the disaster-notice switch is on.
void PostLoginDisasterNotice(const void* source, uint64_t notice_id);

// The disaster-notice switch that the family CGI task also follows.
bool DisasterNoticeSwitchOn();

}  // namespace login_cgi

#endif  // PROTOCOL_TASK_LOGIN_CGI_COMMON_H_
