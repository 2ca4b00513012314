#include "login/task/login_task.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "google/protobuf/message.h"
#include "login/auth/qdx_body_parser.h"
#include "login/auth/qdxcgi.pb.h"
#include "network/curl_connection.h"
#include "network/http_mock_connection.h"
#include "network/network_buffer.h"
#include "protocol/http2/http2_task.h"
#include "protocol/task/login_cgi_common.h"

namespace lumora {
namespace login {

LoginInfo::LoginInfo() = default;
LoginInfo::~LoginInfo() = default;

LoginTask::LoginTask(const std::string& name,
                     const lumora::LoginKeys& keys,
                     bool encrypt,
                     const Callback& callback,
                     scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher)
    : ProtocolTask(name),
      login_keys_(keys),
      info_(new LoginInfo()),
      callback_(callback),
      dispatcher_(std::move(dispatcher)),
      encrypt_(encrypt) {}

LoginTask::~LoginTask() = default;

int32_t LoginTask::MapLoginErrorCode(int32_t rsp_code) {
  if (rsp_code >= -12010 && rsp_code <= -12001)
    return 2000 + (-12001 - rsp_code);
  switch (rsp_code) {
    case -18030001:
      return 3008;
    case -18030000:
      return 3007;
    case -18020003:
      return 3000;
    case -18020002:
      return 18020002;
    case -18020001:
      return 18020001;
    case -13000002:
      return 3009;
    case -600006:
      return 1001;
    case -600005:
      return 1000;
    case -600004:
      return 1002;
    case -300006:
      return 3006;
    case -300004:
      return 3004;
    case -300003:
      return 3003;
    case -300002:
      return 3002;
    case -300001:
      return 3001;
    case -200003:
      return 4002;
    case -200002:
      return 4001;
    case -200001:
      return 4000;
    case -12000:
      return kPecFailed;
    case -11015:
      return 2010;
    case -11012:
      return 16;
    case -11011:
      return 15;
    case -2009:
      return 14;
    default:
      return kPecLoginFailed;
  }
}

int32_t LoginTask::MapHeaderErrorCode(int32_t code) {
  switch (code) {
    case -13000002:
      return 3009;
    case -300006:
      return 3006;
    case -300004:
      return 3004;
    case -300003:
      return 3003;
    case -300002:
      return 3002;
    case -300001:
      return 3001;
    case -2009:
    case -2007:
      return 14;
    case -2006:
      return 4;
    default:
      return kPecLoginFailed;
  }
}

uint64_t LoginTask::GetUin() {
  return login_keys_.vid();
}

std::string LoginTask::CreateUrl() {
  return login_cgi::CgiUrl(true, network::GetCgiServerHost(), info_->cgi_path);
}

ProtocolTask::HeaderList LoginTask::GetHeaders() {
  HeaderList headers;
  headers.emplace_back("Expect", "");
  headers.emplace_back("Connection", "keep-alive");
  headers.emplace_back("Content-Type", "application/x-protobuf");
  return headers;
}

bool LoginTask::CanUseHttp2() {
  return true;
}

bool LoginTask::CanUseLongConnection() {
  return true;
}

int LoginTask::EncryptBody(const std::string& serialized,
                           std::string* head_hex,
                           std::string* packet) {
  const qdxcgi::QdxReqHead head =
      login_cgi::MakeRequestHead(login_keys_, info_->cmd, serialized.size(), true);
  LOG(WARNING) << "vid, " << head.vid() << ", devid size " << head.deviceid().size() << ", task "
               << GetName() << ", lang " << head.lang();
  login_cgi::FramedRequest framed;
  const int rc = plain_framing_
                     ? login_cgi::FrameRequest(std::string(), std::string(), head, serialized, &framed)
                     : login_cgi::FrameRequest(login_keys_.hkey(), login_keys_.sk2(), head,
                                               serialized, &framed);
  if (rc != kQdxParseOk)
    return rc;
  *head_hex = std::move(framed.head_hex);
  *packet = std::move(framed.packet);
  return rc;
}

int LoginTask::Decrypt(const std::string& body, qdxcgi::QdxRspHead* head, std::string* plain) {
  if (plain_framing_)
    return CLSQdxBodyParser(std::string(), std::string()).Parser(body, head, plain);
  return CLSQdxBodyParser(login_keys_.hkey(), login_keys_.sk2()).Parser(body, head, plain);
}

bool LoginTask::PrepareSend(std::string* body, HeaderList* extra_headers) {
  body->clear();
  if (send_failure_ == 0) {
    if (!info_->request || !info_->request->SerializeToString(body)) {
      LOG(ERROR) << "LoginTask serialize request failed! task: " << GetName();
      send_failure_ = kQdxSerializeHeadFailed;
    }
  }
  if (send_failure_ == 0 && encrypt_) {
    std::string head_hex;
    std::string packet;
    const int rc = EncryptBody(*body, &head_hex, &packet);
    if (rc != kQdxParseOk) {
      LOG(ERROR) << "LoginTask ConfigTaskAndConnection EncryptBody failed! task: " << GetName()
                 << " ret: " << rc;
      send_failure_ = rc;
    } else {
      extra_headers->emplace_back("HeadHex", head_hex);
      if (login_keys_.vid() != 0)
        extra_headers->emplace_back("uin", std::to_string(login_keys_.vid()));
      *body = std::move(packet);
    }
  }
  if (send_failure_ != 0) {
    // Nothing of a request that could not be prepared leaves the machine.
    body->clear();
    extra_headers->clear();
    Cancel();
    return false;
  }
  return true;
}

void LoginTask::ConfigTaskAndConnection(network::CurlConnection* connection) {
  connection->SetUrl(CreateUrl(), /*pin_from_http_dns=*/true);
  connection->SetHeaders(GetHeaders());
  connection->SetPost(true);
  // Peers are always verified; this adds the built-in roots.
  connection->EnableSslVerify();
  std::string body;
  HeaderList extra;
  if (!PrepareSend(&body, &extra)) {
    connection->SetTransferInfoCallback(
        base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  }
  for (const auto& header : extra)
    connection->AddHeader(header.first, header.second);
  connection->AddHeader("Content-Length", std::to_string(body.size()));
  connection->AddHeader("cgi_name", GetName());
  connection->SetSendBuffer(new network::NetWorkMemoryBuffer(body));
}

void LoginTask::ConfigTaskAndConnection(network::HttpMockConnection* connection) {
  connection->SetUrl(CreateUrl(), std::string());
  connection->SetHeaders(GetHeaders());
  connection->SetPost(true);
  std::string body;
  HeaderList extra;
  if (!PrepareSend(&body, &extra)) {
    connection->SetAbortCallback(
        base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  }
  for (const auto& header : extra)
    connection->AddHeader(header.first, header.second);
  connection->AddHeader("Content-Length", std::to_string(body.size()));
  connection->AddHeader("cgi_name", GetName());
  connection->SetRequestBody(new network::NetWorkMemoryBuffer(body));
}

void LoginTask::ConfigHttp2Task(http2::Http2Task* task) {
  task->url = CreateUrl();
  const HeaderList headers = GetHeaders();
  task->request_headers.assign(headers.begin(), headers.end());
  task->method = http2::Http2Task::kMethodPost;
  std::string body;
  HeaderList extra;
  if (!PrepareSend(&body, &extra)) {
    LOG(ERROR) << "LoginTask ConfigHttp2Task EncryptBody failed! task: " << GetName()
               << " ret: " << send_failure_;
    task->cancel_check = base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this));
  }
  for (const auto& header : extra)
    task->request_headers.push_back(header);
  task->request_headers.emplace_back("Content-Length", std::to_string(body.size()));
  task->request_headers.emplace_back("cgi_name", GetName());
  task->request_body.reset(new network::NetWorkMemoryBuffer(body));
}

std::string LoginTask::GetRequestBody() {
  scoped_refptr<http2::Http2Task> scratch = new http2::Http2Task();
  ConfigHttp2Task(scratch.get());
  return scratch->request_body ? scratch->request_body->GetContent() : std::string();
}

bool LoginTask::CheckResponseHeadersForError(const HeaderList& headers,
                                             int32_t* code,
                                             std::string* message,
                                             uint64_t* notice_id) {
  const login_cgi::ErrorHeaders found = login_cgi::ReadErrorHeaders(headers);
  *code = found.code;
  *message = found.message;
  *notice_id = found.notice_id;
  if (found.code == 0)
    return false;
  LOG(ERROR) << "LoginTask CheckResponseHeadersForError failed! Error code: " << found.code
             << " Error msg: " << found.message;
  return true;
}

void LoginTask::CheckAndPostDisasterNotice(uint64_t notice_id) {
  login_cgi::PostLoginDisasterNotice(this, notice_id);
}

void LoginTask::OnHandlerCallback(const NextStep& next,
                                  network::ProtocolErrorCode pec,
                                  const HeaderList& headers,
                                  const std::string& body) {
  LoginError error;
  uint64_t notice_id = 0;
  int32_t header_code = 0;
  std::string header_message;
  if (send_failure_ != 0) {
    LOG(ERROR) << "LoginTask " << GetName() << " request could not be prepared, not sent! ret: "
               << send_failure_;
    error = LoginError(kPecFailed, send_failure_);
  } else if (pec != network::PROTOCOL_ERROR_OK) {
    error = LoginError(pec, kTransportFailedCode);
  } else if (body.empty()) {
    error = LoginError(kPecFailed, kNoReplyCode);
  } else if (CheckResponseHeadersForError(headers, &header_code, &header_message, &notice_id)) {
    error = LoginError(MapHeaderErrorCode(header_code), header_code, header_message);
  } else {
    std::string plain = body;
    bool parse = true;
    if (encrypt_) {
      qdxcgi::QdxRspHead head;
      plain.clear();
      const int r = Decrypt(body, &head, &plain);
      if (r != kQdxParseOk || head.rsp_code() != 0) {
        LOG(ERROR) << "LoginTask " << GetName() << " Decrypt failed! ret: " << r
                   << " head errorcode: " << head.rsp_code() << " sys_rsp_code "
                   << head.sys_rsp_code() << "head.error_msg: " << head.error_msg()
                   << " rsp_code_detail_type:" << head.rsp_code_detail_type();
        error = head.rsp_code() != 0
                    ? LoginError(MapLoginErrorCode(head.rsp_code()), head.rsp_code())
                    : LoginError(kPecFailed, r);
        error.error_msg = head.error_msg();
        error.detail_type = head.rsp_code_detail_type();
        if (notice_id == 0)
          notice_id = head.noticeid();
        parse = false;
      }
    }
    if (parse && (!info_->response || !info_->response->ParseFromString(plain))) {
      LOG(ERROR) << "LoginTask OnHandlerCallback parse response failed!";
      error = LoginError(kPecLoginFailed, kUnreadableReplyCode);
    }
  }
  CheckAndPostDisasterNotice(notice_id);
  next.Run(error, info_->request.get(), info_->response.get());
}

}  // namespace login
}  // namespace lumora
