#include "logic/voiptalk/voipsdk/protoctask/voip_protocol_task.h"

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "logic/utility/crypto/rsa_crypt.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_helper.h"
#include "network/DetectLocalIPStack.h"
#include "network/curl_connection.h"
#include "network/network_buffer.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace pb = meeting::voipsdk::cgi::pb;

namespace {

bool IsDeliveredRet(int ret) {
  return ret == pb::E_SUCC || ret == pb::E_Talk_Create_Simultaneous ||
         ret == pb::E_Talk_Enter_AlreadyEnter;
}

std::string CommandName(pb::CsCmd cmd) {
  const google::protobuf::EnumValueDescriptor* value =
      pb::CsCmd_descriptor()->FindValueByNumber(cmd);
  return value ? value->name() : std::string();
}

}  // namespace

constexpr char VoipProtocolTask::kRequestPath[];

VoipProtocolTask::VoipProtocolTask(CsCmd cmd, const ResponseCallback& callback)
    : ProtocolTask(CommandName(cmd)), cmd_(cmd), callback_(callback), response_head_(new Head()) {}

VoipProtocolTask::~VoipProtocolTask() = default;

void VoipProtocolTask::SetTalkSession(std::shared_ptr<TalkSessionInfo> info,
                                      const scoped_refptr<talk::TalkSession>& session) {
  session_info_ = std::move(info);
  talk_session_ = session;
}

void VoipProtocolTask::SetDispatcher(
    const scoped_refptr<network::HttpCgiTaskDispatcher>& dispatcher) {
  dispatcher_ = dispatcher;
}

const VoipProtocolTask::TalkSessionInfo& VoipProtocolTask::session() const {
  return session_info_ ? *session_info_ : TalkSessionInfo::default_instance();
}

std::string VoipProtocolTask::GetLogText() {
  return GetName() + ":" + std::to_string(seq_no_);
}

bool VoipProtocolTask::NeedAuth() {
  return cmd_ != pb::Cmd_CSSDKActiveReq;
}

bool VoipProtocolTask::UseTcp() {
  return config_ && config_->force_tcp() != 0;
}

bool VoipProtocolTask::ShouldRetry() {
  // A cancel is the owner's: its send ends with 12 like a link reset, and
  // must not go again.
  return !IsCanceled() && !IsRetryDisabled() && can_retry_ &&
         request_data_.size() <= kMaxRetriedRequestSize && retry_times_ < kMaxRetryTimes;
}

std::string VoipProtocolTask::GetLongLinkData() {
  return request_data_;
}

std::string VoipProtocolTask::GetRequestBody() {
  return request_data_;
}

void VoipProtocolTask::Start() {
  set_start_ticks(base::TimeTicks::Now());
  set_state(STATE_WAIT_AUTH);
  can_retry_ = false;
  Process();
}

void VoipProtocolTask::Process() {
  if (state() == STATE_NONE || state() == STATE_WAIT_AUTH) {
    DoAuth();
    return;
  }
  ProtocolTask::Process();
}

void VoipProtocolTask::DoAuth() {
  if (NeedAuth()) {
    if (talk_session_ && talk_session_->NeedAuth()) {
      talk_session_->Auth(base::Bind(&VoipProtocolTask::OnAuth, scoped_refptr<VoipProtocolTask>(this)));
      return;
    }
    if (session().uuin() == 0 || session().session_key().empty()) {
      LOG(ERROR) << "Task: " << GetLogText() << " has no signalling session";
      FailFinally(network::PROTOCOL_ERROR_OK);
      return;
    }
  }
  PrepareAndProcess();
}

void VoipProtocolTask::OnAuth(int64_t code, const std::shared_ptr<TalkSessionInfo>& info) {
  if (code != 0 || !info || info->uuin() == 0 || info->session_key().empty()) {
    LOG(ERROR) << "Task: " << GetLogText() << " authentication failed, code " << code;
    FailFinally(network::PROTOCOL_ERROR_OK);
    return;
  }
  PrepareAndProcess();
}

void VoipProtocolTask::PrepareAndProcess() {
  if (!Prepare()) {
    FailFinally(kErrorEncodeFailed);
    return;
  }
  set_state(STATE_SEND);
  Process();
}

bool VoipProtocolTask::Prepare() {
  const TalkSessionInfo& info = session();
  const int route = config_ && config_->route_id() != 0 ? static_cast<int>(config_->route_id())
                                                        : static_cast<int>(info.route_id());
  std::string body;
  if (request_ && !request_->SerializeToString(&body)) {
    LOG(ERROR) << "Task: " << GetLogText() << " request does not serialize";
    return false;
  }
  if (cmd_ == pb::Cmd_CSRefreshKeyReq) {
    body = lumora::utility::AESEncrptData(body, info.r_key());
    if (body.empty()) {
      LOG(ERROR) << "Task: " << GetLogText() << " refresh request cannot be enciphered";
      return false;
    }
  }
  std::string encoded = lumora::voip_protocol::EncodeVoipRequestBody(
      cmd_, static_cast<int>(seq_no_), info.uuin(), info.device_id(), route, info.session_key(),
      body, info.appver(), info.docker_name());
  if (encoded.empty()) {
    LOG(ERROR) << "Task: " << GetLogText() << " request cannot be encoded";
    return false;
  }
  request_data_ = std::move(encoded);
  sent_keys_.session_key = info.session_key();
  sent_keys_.r_key = info.r_key();
  sent_keys_.active_code = info.active_code();
  return true;
}

void VoipProtocolTask::DoCommand() {
  response_head_.reset(new Head());
  // Every send passes here, retries and resends after a refresh too.
  if (IsCanceled()) {
    LOG(WARNING) << "Task: " << GetLogText() << " is cancelled: not sent";
    FailFinally(network::PROTOCOL_ERROR_CANCELLED);
    return;
  }
  if (NeedAuth()) {
    if (auth_callback().is_null()) {
      LOG(ERROR) << "Task: " << GetLogText() << " has no dispatcher to send it";
      FailFinally(network::PROTOCOL_ERROR_OK);
      return;
    }
    base::Closure send = auth_callback();
    send.Run();
    return;
  }
  if (!dispatcher_) {
    LOG(ERROR) << "Task: " << GetLogText() << " has no dispatcher to send it";
    FailFinally(network::PROTOCOL_ERROR_OK);
    return;
  }
  dispatcher_->ScheduleTask(this, network::CgiResultCallback());
}

std::string VoipProtocolTask::CreateUrl() {
  const TalkSessionInfo& info = session();
  const std::string url = std::string(info.server_enable_ssl() ? "https://" : "http://") +
                          info.short_link_host() + ":" + std::to_string(info.short_link_port()) +
                          kRequestPath;
  LOG(INFO) << "VoipProtocolTask url" << url;
  return url;
}

ProtocolTask::HeaderList VoipProtocolTask::CreateHttpHeaders() {
  return {
      {"Content-Type", "application/x-protobuf"},
      {"Connection", "keep-alive"},
      {"Host", session().short_link_host()},
      {"Expect", ""},
  };
}

void VoipProtocolTask::ConfigTaskAndConnection(network::CurlConnection* connection) {
  // Each HTTP send carries freshly encoded bytes; should that fail, the
  // bytes of the last good encoding go.
  Prepare();
  const std::string url = CreateUrl();
  LOG(WARNING) << "VoipProtocolTask: " << url << " localIPStack: " << DetectLocalIPStack();
  LOG(INFO) << "VoipProtocolTask, bodysize " << request_data_.size();
  connection->SetUrl(url, true);
  connection->SetHeaders(CreateHttpHeaders());
  connection->SetPost(true);
  // The peer and its name are checked, against the family's roots as well.
  if (session().server_enable_ssl())
    connection->EnableSslVerify();
  connection->SetSendBuffer(new network::NetWorkMemoryBuffer(request_data_));
  connection->AddHeader("Content-Length", std::to_string(request_data_.size()));
  connection->SetTransferInfoCallback(
      base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  connection->SetIOTimeout(static_cast<uint64_t>(timeout_ms_));
  connection->set_log_details(true);
}

int VoipProtocolTask::OnResponse(network::ProtocolErrorCode code,
                                 const HeaderList& headers,
                                 const std::string& data,
                                 int64_t status) {
  svr_error_ = code;
  http_status_ = static_cast<int>(status);
  if (IsCanceled()) {
    // Whatever came back, the owner hears its own cancel: no success, no
    // refresh and no resend.
    FailFinally(network::PROTOCOL_ERROR_CANCELLED);
    return 0;
  }
  if (code != network::PROTOCOL_ERROR_OK) {
    set_state(STATE_FAILED);
    // A closed dispatcher's owner gave the task up: it is not sent again. A
    // live one's cancellation (the long link reset under it) is a transport
    // failure like any other.
    can_retry_ = code != network::PROTOCOL_ERROR_BAD_RESPONSE && code != kErrorUnusableReply &&
                 !(dispatcher_ && dispatcher_->closed());
    Process();
    return 0;
  }

  pb::Package package;
  if (!package.ParseFromString(data))
    package.Clear();
  response_head_.reset(new Head(package.head()));
  const int ret = static_cast<int>(response_head_->ret());
  if (ret == pb::E_SKEY_EXPIRE && cmd_ != pb::Cmd_CSRefreshKeyReq && talk_session_) {
    talk_session_->RefershKey(base::Bind(&VoipProtocolTask::OnRefreshed, AsWeakPtr()));
    return 0;
  }
  if (ret == pb::E_RSA_EXPIRE && cmd_ != pb::Cmd_CSRefreshCertReq && talk_session_) {
    talk_session_->RefershCert(base::Bind(&VoipProtocolTask::OnRefreshed, AsWeakPtr()));
    return 0;
  }

  // The reply is read under the keys its request went with: the session
  // record may have been replaced since.
  std::string body;
  int decoded_ret = 0;
  uint64_t checked_time_ms = 0;
  const bool decoded = lumora::voip_protocol::DecodeVoipResponseBody(
      data, sent_keys_.session_key, body, decoded_ret, checked_time_ms);
  if (!decoded) {
    // A delivered result whose body cannot be read is unusable; any other
    // result is the server's refusal.
    FailFinally(IsDeliveredRet(ret) ? kErrorUnusableReply : network::PROTOCOL_ERROR_OK);
    return 0;
  }
  const std::string* inner_key = nullptr;
  if (response_head_->cmd() == pb::Cmd_SCSDKActiveResp)
    inner_key = &sent_keys_.active_code;
  else if (cmd_ == pb::Cmd_CSRefreshCertReq)
    inner_key = &sent_keys_.session_key;
  else if (cmd_ == pb::Cmd_CSRefreshKeyReq)
    inner_key = &sent_keys_.r_key;
  if (inner_key && !body.empty()) {
    body = lumora::utility::AESDecryptData(body, *inner_key);
    if (body.empty()) {
      LOG(ERROR) << "Task: " << GetLogText() << " reply body cannot be deciphered";
      FailFinally(kErrorUnusableReply);
      return 0;
    }
  }
  response_body_ = std::move(body);
  set_state(STATE_SUCCEEDED);
  Process();
  return 0;
}

void VoipProtocolTask::OnRefreshed(int64_t code, const std::string& message) {
  if (code != 0) {
    LOG(ERROR) << "Task: " << GetLogText() << " refresh failed, code " << code;
    FailFinally(network::PROTOCOL_ERROR_OK);
    return;
  }
  if (retry_times_ >= kMaxRetryTimes) {
    LOG(ERROR) << "Task: " << GetLogText() << " asked to refresh once more after "
               << retry_times_ << " resends";
    FailFinally(network::PROTOCOL_ERROR_OK);
    return;
  }
  DoRetry();
}

void VoipProtocolTask::FailFinally(int svr_error) {
  svr_error_ = svr_error;
  can_retry_ = false;
  set_state(STATE_FAILED);
  Process();
}

void VoipProtocolTask::DoError() {
  LOG(ERROR) << "CGI " << GetLogText() << " failed,svr_error_: " << svr_error_
             << ", http_status_: " << http_status_;
  if (ShouldRetry()) {
    DoRetry();
    return;
  }
  ProtocolTask::DoError();
}

void VoipProtocolTask::DoRetry() {
  set_state(STATE_NONE);
  ++retry_times_;
  const int delay_ms = retry_times_ * retry_times_ * kRetryDelayUnitMs;
  LOG(WARNING) << "retry Task " << GetLogText() << ", " << retry_times_ << ", delay " << delay_ms;
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE, base::Bind(&VoipProtocolTask::Process, scoped_refptr<VoipProtocolTask>(this)),
      base::TimeDelta::FromMilliseconds(delay_ms));
}

void VoipProtocolTask::DoCallback(bool success) {
  LOG(WARNING) << "DoCallback:success:" << (success ? 1 : 0) << " http_status_:" << http_status_
               << " svr_error_:" << svr_error_;
  if (!callback_.is_null())
    callback_.Run(*response_head_, success, svr_error_, http_status_, response_body_);
}
