#include "protocol/task/protobuf_task.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "base/time/time.h"
#include "google/protobuf/message.h"
#include "login/auth/qdx_body_parser.h"
#include "login/auth/qdxcgi.pb.h"
#include "network/curl_connection.h"
#include "network/http_mock_connection.h"
#include "network/network_buffer.h"
#include "protocol/http2/http2_task.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/task/login_cgi_common.h"

namespace {

constexpr int32_t kCmdGetHkey = 10;
constexpr int32_t kCmdLongConnectionLogin = 3004;

constexpr int32_t kRspLoginInvalid = -11001;
constexpr int32_t kRspKickedOut = -11002;
constexpr int32_t kRspKickedOutElsewhere = -11004;
constexpr int32_t kCodeLoginLimit = -600011;
constexpr int32_t kCodeLoginLimitStrict = -600012;

bool IsLoginExpired(int32_t rsp_code) {
  return rsp_code == kRspLoginInvalid || rsp_code == kRspKickedOut ||
         rsp_code == kRspKickedOutElsewhere;
}

// The pec of a refusal in the "Error-Code" header.
int32_t HeaderCodePec(int32_t code) {
  switch (code) {
    case -2007:
      return ProtobufTask::PEC_FREQUENCY_LIMITED;
    case -2009:
      return ProtobufTask::PEC_SERVER_BUSY;
    default:
      return ProtobufTask::PEC_FAILED;
  }
}

}  // namespace

ProtobufTask::ProtobufTask(const std::string& name,
                           const std::string& cgi_path,
                           int32_t cmd,
                           std::unique_ptr<google::protobuf::Message> request,
                           std::unique_ptr<google::protobuf::Message> response)
    : ProtocolTask(name),
      cgi_path_(cgi_path),
      cmd_(cmd),
      request_(std::move(request)),
      response_(std::move(response)) {
  set_start_ticks(base::TimeTicks::Now());
}

ProtobufTask::~ProtobufTask() = default;

int32_t ProtobufTask::MapServerCode(int32_t code) {
  switch (code) {
    case kCodeLoginLimitStrict:
      return PEC_LOGIN_LIMIT_STRICT;
    case kCodeLoginLimit:
      return PEC_LOGIN_LIMIT;
    case -200001:
      return PEC_ACCOUNT_LOCKED;
    case -2050:
      return PEC_NEED_UPGRADE;
    case -2009:
      return PEC_SERVER_BUSY;
    case -2007:
      return PEC_FREQUENCY_LIMITED;
    default:
      return PEC_FAILED;
  }
}

uint64_t ProtobufTask::GetUin() {
  return uin_;
}

void ProtobufTask::SetUin(uint64_t uin) {
  uin_ = uin;
}

void ProtobufTask::SetLoginKeys(const lumora::LoginKeys& keys) {
  login_keys_ = keys;
}

void ProtobufTask::SetTargetVid(uint64_t vid) {
  target_vid_ = vid;
}

void ProtobufTask::set_key_provider(scoped_refptr<EncryptKeyProvider> provider) {
  key_provider_ = std::move(provider);
}

void ProtobufTask::FailWithoutSending(const LoginError& error) {
  error_ = error;
  set_state(STATE_FAILED);
  Process();
}

bool ProtobufTask::UsesDefaultHost() const {
  return host_.empty() || host_ == network::GetCgiServerHost();
}

std::string ProtobufTask::CreateUrl() {
  return login_cgi::CgiUrl(use_https_, host_.empty() ? network::GetCgiServerHost() : host_,
                           cgi_path_);
}

ProtocolTask::HeaderList ProtobufTask::GetHeaders() {
  HeaderList headers;
  headers.emplace_back("Expect", "");
  headers.emplace_back("Connection", "keep-alive");
  headers.emplace_back("Content-Type", "application/x-protobuf");
  return headers;
}

bool ProtobufTask::CanUseHttp2() {
  return use_https_ && UsesDefaultHost();
}

bool ProtobufTask::CanUseLongConnection() {
  return uin_ != 0 && (cmd_ == kCmdGetHkey || cmd_ == kCmdLongConnectionLogin);
}

bool ProtobufTask::NeedAuth() {
  return key_provider_ != nullptr;
}

int ProtobufTask::GetRetryDelay() {
  // A request that cannot be framed fails the same way on every send.
  if (frame_failure_ != 0 || retry_count_ >= kMaxRetries)
    return -1;
  return 1 << retry_count_;
}

void ProtobufTask::PrepareRetry() {
  set_state(STATE_NONE);
  ++retry_count_;
  LOG(WARNING) << "retry Task " << GetLogText() << ", " << retry_count_;
}

void ProtobufTask::DoCommand() {
  if (NeedAuth() && !auth_callback().is_null())
    auth_callback().Run();
}

void ProtobufTask::Process() {
  if (state() != STATE_WAIT_AUTH) {
    ProtocolTask::Process();
    return;
  }
  if (!key_provider_) {
    LOG(ERROR) << "ProtobufTask no key provider to ask! task: " << GetLogText();
    error_ = LoginError(PEC_FAILED, kNoReplyCode);
    set_state(STATE_FAILED);
    ProtocolTask::Process();
    return;
  }
  key_provider_->GetEncryptKeys(
      force_key_refresh_,
      base::Bind(&ProtobufTask::OnRequestKeys, scoped_refptr<ProtobufTask>(this)));
}

void ProtobufTask::OnRequestKeys(const LoginError& result, const lumora::LoginKeys& keys) {
  if (result.pec != 0) {
    error_ = result;
    set_state(STATE_FAILED);
  } else if (keys.vid() != 0 && !keys.hkey().empty() && !keys.sk2().empty()) {
    SetLoginKeys(keys);
    force_key_refresh_ = false;
    // Keys that cannot frame the request fail the task here, unsent.
    std::string head_hex;
    std::string packet;
    const int rc = EncryptBody(&head_hex, &packet);
    if (rc == kQdxParseOk) {
      set_state(STATE_SEND);
    } else {
      error_ = LoginError(PEC_FAILED, rc);
      set_state(STATE_FAILED);
    }
  } else {
    LOG(ERROR) << "ProtobufTask OnRequestKeys vid/sk2/hkey invalid! task: " << GetLogText();
    error_ = LoginError(PEC_FAILED, kNoReplyCode);
    set_state(STATE_FAILED);
  }
  Process();
}

int ProtobufTask::EncryptBody(std::string* head_hex, std::string* packet) {
  std::string serialized;
  if (!request_ || !request_->SerializeToString(&serialized)) {
    LOG(ERROR) << "ProtobufTask serialize request failed! task: " << GetLogText();
    return kQdxSerializeHeadFailed;
  }
  const qdxcgi::QdxReqHead head =
      login_cgi::MakeRequestHead(login_keys_, cmd_, serialized.size(), send_device_id_);
  if (head.deviceid().empty())
    LOG(ERROR) << "ProtobufTask req_head deviceid 0!";
  login_cgi::FramedRequest framed;
  const int rc = login_cgi::FrameRequest(login_keys_.hkey(), login_keys_.sk2(), head, serialized,
                                         &framed);
  if (rc != kQdxParseOk)
    return rc;
  *head_hex = std::move(framed.head_hex);
  *packet = std::move(framed.packet);
  return rc;
}

bool ProtobufTask::PrepareSend(std::string* body, HeaderList* extra_headers) {
  std::string head_hex;
  std::string packet;
  const int rc = EncryptBody(&head_hex, &packet);
  if (rc != kQdxParseOk) {
    // The bare request must not travel in place of its enciphered form:
    // the send is cancelled and carries nothing.
    LOG(ERROR) << "ProtobufTask EncryptBody failed, send cancelled! task: " << GetLogText()
               << " ret: " << rc;
    frame_failure_ = rc;
    Cancel();
    body->clear();
    return false;
  }
  extra_headers->emplace_back("HeadHex", head_hex);
  if (login_keys_.vid() != 0)
    extra_headers->emplace_back("uin", std::to_string(login_keys_.vid()));
  *body = std::move(packet);
  return true;
}

void ProtobufTask::ConfigTaskAndConnection(network::CurlConnection* connection) {
  connection->SetUrl(CreateUrl(), /*pin_from_http_dns=*/true);
  connection->SetHeaders(GetHeaders());
  connection->SetPost(true);
  connection->SetTransferInfoCallback(
      base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  connection->SetIOTimeout(static_cast<uint64_t>(io_timeout() > 0 ? io_timeout() : 0));
  // Peers are always verified; this adds the built-in roots.
  if (use_https_ && UsesDefaultHost())
    connection->EnableSslVerify();
  std::string body;
  HeaderList extra;
  PrepareSend(&body, &extra);
  for (const auto& header : extra)
    connection->AddHeader(header.first, header.second);
  const size_t length = body.size();
  connection->SetSendBuffer(new network::NetWorkMemoryBuffer(body));
  connection->AddHeader("Content-Length", std::to_string(length));
}

void ProtobufTask::ConfigTaskAndConnection(network::HttpMockConnection* connection) {
  connection->SetUrl(CreateUrl(), std::string());
  connection->SetHeaders(GetHeaders());
  connection->SetPost(true);
  connection->SetAbortCallback(
      base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  connection->SetRWTimeout(static_cast<uint64_t>(io_timeout() > 0 ? io_timeout() : 0));
  std::string body;
  HeaderList extra;
  PrepareSend(&body, &extra);
  for (const auto& header : extra)
    connection->AddHeader(header.first, header.second);
  const size_t length = body.size();
  connection->SetRequestBody(new network::NetWorkMemoryBuffer(body));
  connection->AddHeader("Content-Length", std::to_string(length));
}

void ProtobufTask::ConfigHttp2Task(http2::Http2Task* task) {
  task->url = CreateUrl();
  const HeaderList headers = GetHeaders();
  task->request_headers.assign(headers.begin(), headers.end());
  task->method = http2::Http2Task::kMethodPost;
  task->cancel_check = base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this));
  task->io_timeout_ms = io_timeout() > 0 ? io_timeout() : 0;
  std::string body;
  HeaderList extra;
  PrepareSend(&body, &extra);
  for (const auto& header : extra)
    task->request_headers.push_back(header);
  task->request_headers.emplace_back("Content-Length", std::to_string(body.size()));
  task->request_body.reset(new network::NetWorkMemoryBuffer(body));
}

std::string ProtobufTask::GetRequestBody() {
  scoped_refptr<http2::Http2Task> scratch = new http2::Http2Task();
  ConfigHttp2Task(scratch.get());
  return scratch->request_body ? scratch->request_body->GetContent() : std::string();
}

int ProtobufTask::OnResponse(network::ProtocolErrorCode pec,
                             const HeaderList& headers,
                             const std::string& body,
                             int64_t /*extra*/) {
  if (pec != network::PROTOCOL_ERROR_OK)
    LOG(ERROR) << GetLogText() << " OnResponse failed! pec: " << pec;

  const login_cgi::ErrorHeaders header_error = login_cgi::ReadErrorHeaders(headers);
  uint64_t notice_id = header_error.notice_id;
  if (frame_failure_ != 0) {
    LOG(ERROR) << GetLogText() << " request could not be framed, not sent! ret: " << frame_failure_;
    error_ = LoginError(PEC_FAILED, frame_failure_);
    set_state(STATE_FAILED);
  } else if (header_error.code != 0) {
    LOG(ERROR) << "CheckResponseHeadersForError failed! header error code: " << header_error.code
               << " error msg: " << header_error.message << " task: " << GetLogText();
    error_ = LoginError(HeaderCodePec(header_error.code), header_error.code, header_error.message);
    set_state(STATE_FAILED);
  } else if (pec != network::PROTOCOL_ERROR_OK || body.empty()) {
    LOG(ERROR) << GetLogText() << " failed! pec: " << pec << " resp size: " << body.size();
    set_state(STATE_FAILED);
    if (pec != network::PROTOCOL_ERROR_OK)
      error_ = LoginError(pec, kTransportFailedCode);
    else
      error_ = LoginError(PEC_EMPTY_REPLY, kNoReplyCode);
  } else {
    JudgeBody(body, &notice_id);
  }

  if (notice_id != 0 && login_cgi::DisasterNoticeSwitchOn()) {
    LOG(WARNING) << "PostDisasterNotice noticeid:" << notice_id << ", errcode:" << error_.error_code
                 << ", cmd:" << cmd_;
    login_cgi::PostLoginDisasterNotice(this, notice_id);
  }
  Process();
  return 0;
}

void ProtobufTask::JudgeBody(const std::string& body, uint64_t* notice_id) {
  qdxcgi::QdxRspHead head;
  std::string plain;
  CLSQdxBodyParser parser(login_keys_.hkey(), login_keys_.sk2());
  const int r = parser.Parser(body, &head, &plain);
  const int32_t rsp_code = head.rsp_code();
  const int32_t c = rsp_code != 0 ? rsp_code : r;
  if (*notice_id == 0)
    *notice_id = head.noticeid();

  if (r != kQdxParseOk) {
    set_state(STATE_FAILED);
    LOG(ERROR) << GetLogText() << " Decrypt failed! ret: " << r << " head rsp_code: " << rsp_code;
    error_ = LoginError(PEC_FAILED, c, head.error_msg());
    if (IsLoginExpired(rsp_code)) {
      LOG(ERROR) << GetLogText() << " 登录态过期!";
      // One renewal per task: a second expired answer, or a task that has
      // no one to renew its keys, ends here.
      if (key_provider_ && !keys_renewed_) {
        keys_renewed_ = true;
        force_key_refresh_ = true;
        set_state(STATE_WAIT_AUTH);
      } else {
        LOG(ERROR) << GetLogText() << " login expired again or no key provider, task failed!";
      }
    }
    return;
  }

  CPlx_Jvk::LumoraResp reply;
  if (!reply.ParseFromString(plain)) {
    LOG(ERROR) << GetLogText() << " 反序列化失败! cgi_error_code: " << c;
    set_state(STATE_FAILED);
    error_ = LoginError(PEC_FAILED, c != 0 ? c : kUnreadableReplyCode);
    return;
  }
  const int32_t errcode = reply.result().errcode();
  if (errcode != 0) {
    set_state(STATE_FAILED);
    error_ = LoginError(MapServerCode(errcode), errcode, reply.result().message());
    LOG(ERROR) << GetLogText() << " failed! LoginError: " << FormatProtocolError(error_);
    return;
  }
  if (c == kCodeLoginLimit || c == kCodeLoginLimitStrict) {
    // These end the task with their own pec; left in the sending state the
    // task would be sent again and again.
    set_state(STATE_FAILED);
    error_ = LoginError(MapServerCode(c), c, head.error_msg());
    LOG(ERROR) << GetLogText() << " failed! LoginError: " << FormatProtocolError(error_);
    return;
  }
  if (c != 0) {
    LOG(ERROR) << GetLogText() << " failed! cgi_error_code: " << c;
    set_state(STATE_FAILED);
    error_ = LoginError(PEC_FAILED, c);
    return;
  }
  if (response_ && !response_->ParseFromString(reply.data())) {
    // A reply that does not parse is no answer.
    LOG(ERROR) << GetLogText() << " response ParseFromString failed!";
    set_state(STATE_FAILED);
    error_ = LoginError(PEC_FAILED, kUnreadableReplyCode);
    return;
  }
  set_state(STATE_SUCCEEDED);
  error_ = LoginError();
  key_provider_ = nullptr;
}

void ProtobufTask::DoCallback(bool /*success*/) {
  if (!callback_.is_null())
    callback_.Run(error_, request_.get(), response_.get());
}

void ProtobufTask::Finish() {
  ProtocolTask::Finish();
  key_provider_ = nullptr;
}
