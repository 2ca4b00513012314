#include "protocol/task/login_cgi_common.h"

#include <cstdlib>
#include <strings.h>

#include "base/base64.h"
#include "base/bind.h"
#include "base/location.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_service.h"
#include "protocol/task/app_version_text.h"
#include "common/utility/language.h"
#include "login/auth/qdx_body_parser.h"
#include "login/auth/qdxcgi.pb.h"
#include "login/proto/login_keys.pb.h"
#include "network/current_docker_id.h"
#include "protocol/task/lumora_protocol_task.h"

namespace login_cgi {

namespace {

constexpr uint32_t kHeadVersion = 1;
constexpr uint32_t kAppId = 6;
constexpr uint32_t kTermIdMac = 65538;

bool HeaderIs(const std::string& name, const char* known, size_t n) {
  return name.size() >= n && strncasecmp(name.c_str(), known, n) == 0;
}

void NotifyLoginDisaster(const void* source, uint64_t notice_id) {
  content::NotificationService* service = content::NotificationService::current();
  if (!service)
    return;
  service->Notify(kNotificationLoginDisasterNotice, content::NotificationSource(source),
                  content::Details<uint64_t>(&notice_id));
}

}  // namespace

std::string CgiUrl(bool https, const std::string& host, const std::string& cgi_path) {
  return std::string(https ? "https" : "http") + "://" + host + "/cgi-bin/" + cgi_path +
         "?inputf=pb&outputf=pb";
}

qdxcgi::QdxReqHead MakeRequestHead(const lumora::LoginKeys& keys,
                                   int32_t cmd,
                                   size_t body_len,
                                   bool with_device_id) {
  qdxcgi::QdxReqHead head;
  head.set_version(kHeadVersion);
  head.set_appid(kAppId);
  head.set_vid(keys.vid());
  head.set_termid(kTermIdMac);
  head.set_cmd(static_cast<uint32_t>(cmd));
  head.set_seq(1);
  head.set_bodylen(static_cast<uint32_t>(body_len));
  head.set_app_version(network::GetAppVersionText());
  head.set_vid_token(keys.vid_token());
  head.set_dockerid(network::GetCurrentDockerId());
  head.set_lang(static_cast<uint32_t>(GetLanguageType()));
  if (with_device_id)
    head.set_deviceid(keys.device_id());
  return head;
}

int FrameRequest(const std::string& hkey,
                 const std::string& sk2,
                 qdxcgi::QdxReqHead head,
                 const std::string& body,
                 FramedRequest* out) {
  CLSQdxBodyParser parser(hkey, sk2);
  std::string head_bytes;
  std::string packet;
  const int rc = parser.Serialize(&head_bytes, &packet, &head, body);
  if (rc != kQdxParseOk)
    return rc;
  out->head_hex = base::Base64Encode(head_bytes);
  out->packet = std::move(packet);
  return rc;
}

ErrorHeaders ReadErrorHeaders(const ProtocolTask::HeaderList& headers) {
  ErrorHeaders result;
  for (const auto& header : headers) {
    if (HeaderIs(header.first, "Error-Code", 10))
      result.code = static_cast<int32_t>(strtol(header.second.c_str(), nullptr, 10));
    else if (HeaderIs(header.first, "Error-Msg", 9))
      result.message = header.second;
    else if (HeaderIs(header.first, "noticeid", 8))
      result.notice_id = strtoull(header.second.c_str(), nullptr, 10);
  }
  return result;
}

bool DisasterNoticeSwitchOn() {
  return LumoraProtocolTask::GetDisasterNoticeSwitch();
}

void PostLoginDisasterNotice(const void* source, uint64_t notice_id) {
  if (notice_id == 0 || !DisasterNoticeSwitchOn())
    return;
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&NotifyLoginDisaster, source, notice_id));
}

}  // namespace login_cgi
