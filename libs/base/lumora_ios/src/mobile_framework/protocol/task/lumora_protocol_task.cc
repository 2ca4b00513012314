/*
 * Carries one CGI from keys to answer. Process fetches login keys while the state is below
 * STATE_SEND, OnKeys checks them and frames the request with BuildPacket, and from then on the
 * base class drives the states. The transport asks for URL, headers and body through the Config
 * methods and hands the reply to OnResponse, which sends it to HandleRejectedHead or HandleBody.
 * Failures reach DoError, where CanRetry decides between DoRetry and the end. The packet, its hex
 * head and the two packet flags are shared state that holds for one set of keys, so new keys need
 * a fresh frame.
 */
#include "protocol/task/lumora_protocol_task.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <strings.h>

#include "base/bind.h"
#include "base/lazy_instance.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_service.h"
#include "common/utility/language.h"
#include "common/utility/zlib_util.h"
#include "login/auth/cgi_request_pack.h"
#include "login/auth/qdx_body_parser.h"
#include "network/curl_connection.h"
#include "network/current_docker_id.h"
#include "network/http_log_privacy.h"
#include "network/http_mock_connection.h"
#include "network/network_buffer.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/http2/http2_task.h"
#include "protocol/task/app_version_text.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/cgi_statistics.h"

namespace {

// Atomic because the setter is static and can be called on a thread other than the one where tasks
// read it.
std::atomic<bool> g_disaster_notice_switch{true};

constexpr int kNotificationCgiDisasterNotice = 100;
constexpr int kNotificationRefreshHcvToken = 124;
constexpr int kNotificationAntispamBan = 127;

// The kSysRsp values are compared with sys_rsp_code and the kRsp values with rsp_code; a head
// carries both fields, so the two groups must not be mixed.
constexpr int32_t kRspLoginExpired = -401;
constexpr int32_t kRspLoginInvalid = -11001;
constexpr int32_t kRspKickedOut = -11002;
constexpr int32_t kRspKickedOutElsewhere = -11004;
constexpr int32_t kSysRspDeviceBound = -18020002;
constexpr int32_t kSysRspDeviceForbidden = -18020001;
constexpr int32_t kSysRspDeviceCleared = -18020000;
constexpr int32_t kRspAntispamBan = -18000093;
constexpr int32_t kRspRefreshHcvToken = -18000088;
// Reported as the task's error when the envelope deciphers and parses but its own head has a
// nonzero errcode; the server's errcode stays readable in response_head_.
constexpr int32_t kQdxResponseHeadError = 13;

// Counters of the send statistics (key-value reports).
constexpr int kStatNetFailed = 78502570;
constexpr int kStatRetrySucceeded = 78502571;
constexpr int kStatDataFormatFail = 78502210;

base::LazyInstance<SimpleProtocolTask_RespErrCodeHander>::DestructorAtExit g_resp_err_code_hander =
    LAZY_INSTANCE_INITIALIZER;

// Names compare on their first |n| characters, case aside, so a name that
// merely starts with the known one matches too.
bool HeaderIs(const std::string& name, const char* known, size_t n) {
  // The length test comes first so that a short name cannot match. With "Error-Code" and 10,
  // "error-code" and "Error-Code-2" match and "Error" does not.
  return name.size() >= n && strncasecmp(name.c_str(), known, n) == 0;
}

// A reply that did not decrypt is outside text: its kind, length and
// what of its structure is known to be harmless.
std::string LogPrefix(const std::string& body) {
  return network::BodyForLog(body);
}

// Picks the details by what it was given: a text wins, then the notice id for a disaster notice,
// otherwise none. Details wraps a bare pointer, so observers may use the text or the id only
// during Notify and must copy what they keep.
void NotifyOnUi(int type, const void* source, std::shared_ptr<std::string> text, uint64_t notice_id) {
  content::NotificationService* service = content::NotificationService::current();
  if (!service)
    return;
  // A null source announces the event for all sources rather than for one task.
  const content::NotificationSource notification_source =
      source ? content::NotificationSource(source) : content::NotificationService::AllSources();
  if (text) {
    service->Notify(type, notification_source, content::Details<std::string>(text.get()));
  } else if (type == kNotificationCgiDisasterNotice) {
    service->Notify(type, notification_source, content::Details<uint64_t>(&notice_id));
  } else {
    service->Notify(type, notification_source, content::NotificationService::NoDetails());
  }
}

}  // namespace

// static
SimpleProtocolTask_RespErrCodeHander* SimpleProtocolTask_RespErrCodeHander::GetInstance() {
  return g_resp_err_code_hander.Pointer();
}

SimpleProtocolTask_RespErrCodeHander::SimpleProtocolTask_RespErrCodeHander() = default;
SimpleProtocolTask_RespErrCodeHander::~SimpleProtocolTask_RespErrCodeHander() = default;

void SimpleProtocolTask_RespErrCodeHander::SetCallback(const Callback& callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = callback;
}

// Copies the callback under the lock and runs it after release, so the hook may itself call
// SetCallback without deadlock. A hook replaced at that moment can therefore still run once more.
void SimpleProtocolTask_RespErrCodeHander::Run(network::ProtocolErrorCode code) {
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = callback_;
  }
  if (!callback.is_null())
    callback.Run(code);
}

CgiProtocolInfo::CgiProtocolInfo() = default;
CgiProtocolInfo::~CgiProtocolInfo() = default;

LumoraProtocolTask::LumoraProtocolTask(const std::string& name, scoped_refptr<TaskLoginSession> session)
    : ProtocolTask(name), info_(new CgiProtocolInfo()), login_session_(std::move(session)) {
  // HandleBody takes errcode 0 as success, so -1 keeps a task that has had no reply yet from
  // looking answered.
  response_head_.set_errcode(-1);
}

// Without a session the task runs on the keys given to SetLoginKeys.
LumoraProtocolTask::LumoraProtocolTask(const std::string& name)
    : LumoraProtocolTask(name, nullptr) {}

LumoraProtocolTask::~LumoraProtocolTask() = default;

// static
void LumoraProtocolTask::FlushOSS() {
  CgiStatistics::GetInstance()->Flush();
}

void LumoraProtocolTask::SetDisasterNoticeSwitch(bool on) {
  g_disaster_notice_switch = on;
}

bool LumoraProtocolTask::GetDisasterNoticeSwitch() {
  return g_disaster_notice_switch;
}

void LumoraProtocolTask::Start() {
  set_start_ticks(base::TimeTicks::Now());
  set_state(STATE_WAIT_AUTH);
  network_failed_ = false;
  Process();
}

// Reads the adopted keys, not info_->login_keys, so it changes only once OnKeys or SetLoginKeys
// has accepted a set.
uint64_t LumoraProtocolTask::GetUin() {
  return keys_.vid();
}

// Measures the bare message, before compression and framing, and builds no packet. A missing
// request counts as 0 bytes.
size_t LumoraProtocolTask::SerializedRequestSize() {
  return info_ && info_->request ? info_->request->ByteSizeLong() : 0;
}

// False means there is no request or protobuf refused to serialize it; BuildPacket turns either
// into a failed packet. An override must likewise leave only its own bytes in |out|.
bool LumoraProtocolTask::SerializeRequest(std::string* out) {
  out->clear();
  return info_ && info_->request && info_->request->SerializeToString(out);
}

// The answer travels in the request head as compress_allowed; an override can turn it off for one
// CGI.
bool LumoraProtocolTask::IsCompressAllowed() {
  return true;
}

// Remembers success and failure alike, so repeated calls frame at most once until ResetForSend or
// Process clears the flags. Change the request or the keys without clearing them and the old
// packet goes out.
bool LumoraProtocolTask::BuildPacket() {
  if (packet_built_)
    return true;
  if (packet_failed_)
    return false;
  std::string serialized;
  if (!SerializeRequest(&serialized)) {
    LOG(ERROR) << GetLogText() << " serialize request failed";
    packet_failed_ = true;
    return false;
  }
  cgi_packet::FamilyCgiHeadInfo head;
  head.cmd = static_cast<uint32_t>(info_->cmd);
  head.task_id = static_cast<uint64_t>(task_id());
  head.corpid = user_info_.corpid();
  head.gid = user_info_.gid();
  head.app_version = network::GetAppVersionText();
  head.dockerid = network::GetCurrentDockerId();
  head.lang = static_cast<uint32_t>(GetLanguageType());
  head.compress_allowed = IsCompressAllowed();
  // The cipher keys come from keys_, while vid, device_id and vid_token are taken from
  // info_->login_keys. Working on a copy leaves keys_ as it was received.
  lumora::LoginKeys keys = keys_;
  keys.set_vid(info_->login_keys.vid());
  keys.set_device_id(info_->login_keys.device_id());
  keys.set_vid_token(info_->login_keys.vid_token());
  cgi_packet::PackedCgiRequest packed;
  const int rc = cgi_packet::PackRequest(keys, head, serialized, &packed);
  if (rc != kQdxParseOk) {
    LOG(ERROR) << GetLogText() << " build packet failed! ret: " << rc;
    packet_failed_ = true;
    return false;
  }
  // Head and packet are stored together and only after success, so the "HeadHex" header belongs to
  // the body that is sent.
  head_hex_ = std::move(packed.head_hex);
  packet_ = std::move(packed.packet);
  packet_built_ = true;
  return true;
}

// Frames on demand and ignores the result: after a failed build the body is empty. OnKeys has
// already failed such a task before it reaches the send state.
std::string LumoraProtocolTask::GetRequestBody() {
  BuildPacket();
  return packet_;
}

std::string LumoraProtocolTask::CreateUrl() {
  std::string url = cgi_packet::FamilyCgiUrl("https", network::GetCgiServerHost(), info_->name);
  // Caps the URL at 1023 characters; a longer one loses its tail, query included.
  if (url.size() > 1023)
    url.resize(1023);
  return url;
}

ProtocolTask::HeaderList LumoraProtocolTask::CreateHttpHeaders() {
  HeaderList headers;
  // In libcurl a header with a name and no value is removed from the request, which here avoids
  // the wait for "100 Continue" on larger posts.
  headers.emplace_back("Expect", "");
  if (!force_new_connection_)
    headers.emplace_back("Connection", "keep-alive");
  headers.emplace_back("uin", std::to_string(info_->login_keys.vid()));
  headers.emplace_back("Content-Type", "application/x-protobuf");
  return headers;
}

ProtocolTask::HeaderList LumoraProtocolTask::CreateSendHeaders() {
  // The body must be asked for first: building it is what fills head_hex_. The Config methods also
  // rely on this call to have filled packet_ before they copy it.
  const std::string body = GetRequestBody();
  HeaderList headers = CreateHttpHeaders();
  headers.emplace_back("Content-Length", std::to_string(body.size()));
  headers.emplace_back("HeadHex", head_hex_);
  return headers;
}

void LumoraProtocolTask::ConfigTaskAndConnection(network::CurlConnection* connection) {
  connection->SetUrl(CreateUrl(), /*pin_from_http_dns=*/true);
  connection->SetHeaders(CreateSendHeaders());
  connection->SetPost(true);
  // The bound reference keeps the task alive for as long as the connection holds the callback, so
  // the cancel check never reads a freed task.
  connection->SetTransferInfoCallback(
      base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  // A negative timeout becomes 0 before the cast; -1 as an unsigned 64-bit value would be an
  // enormous wait.
  connection->SetIOTimeout(static_cast<uint64_t>(io_timeout() > 0 ? io_timeout() : 0));
  // Uses the packet that CreateSendHeaders has just measured, so Content-Length and body agree.
  // Moving this above SetHeaders could send an empty or older packet.
  connection->SetSendBuffer(new network::NetWorkMemoryBuffer(packet_));
  connection->EnableSslVerify();
  if (force_new_connection_) {
    LOG(WARNING) << "[LUMORA_TASK]:强制使用新连接:" << GetLogText();
    // Both settings are needed: the first refuses a connection that is already open, the second
    // keeps this one from being reused later.
    connection->SetFreshConnect();
    connection->SetForbidReuse();
  }
  if (need_socks_proxy()) {
    LOG(WARNING) << "[LUMORA_TASK]:使用SOCKS5代理:" << GetLogText();
    network::CgiSocksProxyAccount account;
    if (network::GetCgiSocksProxyAccount(&account)) {
      net::ProxyInfo proxy;
      proxy.type = network::CurlConnection::kProxySocks5RemoteResolve;
      proxy.host = account.host;
      proxy.port = account.port;
      proxy.user_name = account.user_name;
      proxy.password = account.password;
      connection->SetProxy(proxy);
    } else {
      LOG(ERROR) << GetLogText() << " asks for the SOCKS5 proxy, but no proxy account is configured";
    }
  }
}

// Sends the same URL, headers and packet as the libcurl variant. Here too the headers come before
// the body, because creating them frames the packet.
void LumoraProtocolTask::ConfigTaskAndConnection(network::HttpMockConnection* connection) {
  connection->SetUrl(CreateUrl(), std::string());
  connection->SetHeaders(CreateSendHeaders());
  connection->SetPost(true);
  connection->SetAbortCallback(
      base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  connection->SetRWTimeout(static_cast<uint64_t>(io_timeout() > 0 ? io_timeout() : 0));
  connection->SetRequestBody(new network::NetWorkMemoryBuffer(packet_));
}

// Fills a plain task record instead of calling setters. The headers are copied into it, and the
// body is taken from packet_ only after CreateSendHeaders has built it.
void LumoraProtocolTask::ConfigHttp2Task(http2::Http2Task* task) {
  task->url = CreateUrl();
  const HeaderList headers = CreateSendHeaders();
  task->request_headers.assign(headers.begin(), headers.end());
  task->method = http2::Http2Task::kMethodPost;
  task->cancel_check = base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this));
  task->io_timeout_ms = io_timeout() > 0 ? io_timeout() : 0;
  task->request_body.reset(new network::NetWorkMemoryBuffer(packet_));
}

bool LumoraProtocolTask::CanUseHttp2() {
  // Only the libcurl road carries the SOCKS5 proxy.
  if (!network::GetHttpsSwitch() || need_socks_proxy())
    return false;
  // The limit is inclusive: a message of 256000 bytes may go, one of 256001 may not.
  return SerializedRequestSize() <= kMaxFastChannelRequest;
}

bool LumoraProtocolTask::CanUseLongConnection() {
  // Transport options 0 and 2 admit the long connection; any other value rules it out whatever the
  // size.
  return (transport_option_ == 0 || transport_option_ == 2) && !need_socks_proxy() &&
         SerializedRequestSize() <= kMaxFastChannelRequest;
}

void LumoraProtocolTask::SetDispatcher(void* /*dispatcher*/) {}

void LumoraProtocolTask::SetLoginSession(scoped_refptr<TaskLoginSession> session) {
  login_session_ = std::move(session);
}

// Takes a set of keys whole or not at all: without vid, hkey or sk2 the call changes nothing and
// earlier keys stay. OnKeys applies the same test.
void LumoraProtocolTask::SetLoginKeys(const lumora::LoginKeys& keys,
                                      const CPlx_Jvk::UserInfo& user_info) {
  if (keys.vid() == 0 || keys.hkey().empty() || keys.sk2().empty())
    return;
  keys_ = keys;
  user_info_ = user_info;
}

// Drops the frame so that the next GetRequestBody builds one under the current keys. Restarting
// send_start_ makes Finish time the latest send alone, and the channel is 0 until set_send_channel
// names one.
void LumoraProtocolTask::ResetForSend() {
  head_hex_.clear();
  packet_.clear();
  packet_built_ = false;
  packet_failed_ = false;
  send_start_ = base::TimeTicks::Now();
  send_channel_ = 0;
}

// Every attempt passes through here for its keys. A retry comes back with STATE_NONE and an
// expired login with STATE_WAIT_AUTH, both below STATE_SEND, so neither resends the old packet.
void LumoraProtocolTask::Process() {
  if (state() >= STATE_SEND) {
    ProtocolTask::Process();
    return;
  }
  // A failure under the previous keys must not block a build under the next ones, so both flags
  // are cleared before asking.
  packet_built_ = false;
  packet_failed_ = false;
  if (login_session_) {
    // keys_refreshed_ is false on ordinary requests and true after an expired login answer, which
    // tells the session that the last keys were turned down. The bound reference keeps the task
    // alive while it waits.
    login_session_->RequestLoginKeys(
        keys_refreshed_,
        base::Bind(&LumoraProtocolTask::OnKeys, scoped_refptr<LumoraProtocolTask>(this)));
    return;
  }
  // Keys set by hand go through the same check as fetched ones, so a task with neither session nor
  // keys fails in OnKeys.
  OnKeys(AuthError(), keys_, user_info_);
}

// Judges the keys by their content and ignores |result|. Whatever it decides, it sets the state
// first and then calls Process, which sends or fails accordingly.
void LumoraProtocolTask::OnKeys(const AuthError& /*result*/,
                                const lumora::LoginKeys& keys,
                                const CPlx_Jvk::UserInfo& user_info) {
  // Its pool may have answered it while it waited (its sender or the pool
  // closed): it has ended and been told, and keys that come later, or the
  // news that none will, change nothing.
  if (run_state() == RUN_STATE_FINISHED) {
    LOG(WARNING) << GetLogText() << " ended while it waited for its keys: they are not used";
    return;
  }
  if (keys.vid() != 0 && !keys.hkey().empty() && !keys.sk2().empty()) {
    keys_ = keys;
    user_info_ = user_info;
    set_state(STATE_SEND);
    // The packet is a function of request and keys: one that cannot be
    // framed now never can, so the task fails here, unsent and unretried.
    info_->login_keys.set_vid(keys.vid());
    info_->login_keys.set_device_id(keys.device_id());
    info_->login_keys.set_vid_token(keys.vid_token());
    // BuildPacket reads vid, device_id and vid_token from info_->login_keys, so the three copies
    // above must come first; otherwise the head would name the previous login.
    if (!BuildPacket()) {
      set_error(kQdxSerializeHeadFailed, "build packet failed");
      // On a retry this flag is still true from the failed send. Left so, CanRetry would accept
      // the task and frame the same request again.
      network_failed_ = false;
      set_state(STATE_FAILED);
    }
  } else {
    LOG(ERROR) << GetLogText() << " login keys incomplete";
    set_state(STATE_FAILED);
  }
  Process();
}

// Judges a reply from the outside in: error headers, transport code, frame, refusal codes in the
// head, compression, then the body. Each failing step sets the state, lets Process act on it and
// returns, so later steps may assume the earlier ones passed. Returns 1 only for an error header.
int LumoraProtocolTask::OnResponse(network::ProtocolErrorCode code,
                                   const HeaderList& headers,
                                   const std::string& body,
                                   int64_t /*extra*/) {
  if (code != network::PROTOCOL_ERROR_OK)
    LOG(ERROR) << "OnHandlerCallback Error! " << GetLogText() << " pec: " << code;

  int32_t header_code = 0;
  std::string header_message;
  uint64_t header_notice_id = 0;
  for (const auto& header : headers) {
    // Values are read as decimal numbers, and text without leading digits gives 0. "Error-Code: 0"
    // or "Error-Code: none" therefore counts as no error.
    if (HeaderIs(header.first, "Error-Code", 10))
      header_code = static_cast<int32_t>(strtol(header.second.c_str(), nullptr, 10));
    else if (HeaderIs(header.first, "Error-Msg", 9))
      header_message = header.second;
    else if (HeaderIs(header.first, "noticeid", 8))
      header_notice_id = strtoull(header.second.c_str(), nullptr, 10);
  }
  if (header_code != 0) {
    LOG(ERROR) << "CheckResponseHeadersForError failed! error code: " << header_code
               << " error msg: " << header_message << " task: " << GetLogText();
    set_error(header_code, header_message);
    CheckAndPostDisasterNotice(header_notice_id);
    // The server did answer, so this is no network failure. The flag may still be set from an
    // earlier attempt and would otherwise cause a retry.
    network_failed_ = false;
    set_state(STATE_FAILED);
    Process();
    return 1;
  }

  // Replaces the code left by an earlier attempt, also when the transport succeeded.
  error_code_ = code;
  // PROTOCOL_ERROR_BAD_RESPONSE means something did come back, so it fails the task without
  // counting as a network failure, and CanRetry turns it down.
  network_failed_ = code != network::PROTOCOL_ERROR_OK && code != network::PROTOCOL_ERROR_BAD_RESPONSE;
  SimpleProtocolTask_RespErrCodeHander::GetInstance()->Run(code);
  // failed_once_ limits the event to the task's first network failure. network_failed_ must be set
  // before this point because CanRetry reads it.
  if (network_failed_ && !failed_once_) {
    failed_once_ = true;
    if (CanRetry())
      CgiStatistics::GetInstance()->CountEvent(kStatNetFailed, "cli_cgi_net_failed");
  } else if (!network_failed_ && failed_once_ && retry_count_ > 0) {
    // Counts the transport only: the reply that got through may still be refused below.
    CgiStatistics::GetInstance()->CountEvent(kStatRetrySucceeded, "cli_cgi_retry_succ");
  }
  if (code != network::PROTOCOL_ERROR_OK) {
    set_state(STATE_FAILED);
    Process();
    return 0;
  }

  qdxcgi::QdxRspHead head;
  std::string plain;
  // The reply is deciphered with the keys the request was framed under, so keys_ must not change
  // between send and reply.
  CLSQdxBodyParser parser(keys_.hkey(), keys_.sk2());
  const int rc = parser.Parser(body, &head, &plain);
  if (rc != kQdxParseOk) {
    // Only a broken frame counts as a format failure; other parser errors are logged and rejected
    // without this event.
    if (rc == kQdxBadFrame)
      CgiStatistics::GetInstance()->CountEvent(kStatDataFormatFail, "Data_Format_Fail");
    LOG(ERROR) << GetName() << " DecryptCipher failed! ret: " << rc << " resp: " << LogPrefix(body);
    HandleRejectedHead(head, /*deciphered=*/false, header_notice_id);
    return 0;
  }
  // A head that carries a refusal is judged as one: its body is no answer.
  if (head.rsp_code() != 0 || head.sys_rsp_code() != 0) {
    HandleRejectedHead(head, /*deciphered=*/true, header_notice_id);
    return 0;
  }
  // The id in the HTTP header wins over the one in the head. With 7 and 9 the notice is 7, with 0
  // and 9 it is 9, and with two zeros none is posted.
  CheckAndPostDisasterNotice(header_notice_id ? header_notice_id : head.noticeid());
  // An empty body is left alone even when flagged as compressed: zero bytes are no zlib stream,
  // yet they are a valid protobuf message with no fields set.
  if (head.is_compress() && !plain.empty()) {
    std::string inflated;
    if (!ZlibUncompress(plain, &inflated)) {
      // A reply that does not inflate is no answer at all.
      LOG(ERROR) << GetLogText() << " decompress failed, task: " << GetName();
      // The transport code was OK, so network_failed_ is already false and this failure is final.
      set_error(network::PROTOCOL_ERROR_BAD_RESPONSE, "decompress failed");
      set_state(STATE_FAILED);
      Process();
      return 0;
    }
    // The rate is compressed size over inflated size: 200 bytes that grow to 1000 log 0.2. Taking
    // at least 1 as divisor avoids dividing by zero when the result is empty.
    LOG(INFO) << "decompress, rate "
              << static_cast<double>(plain.size()) / static_cast<double>(std::max<size_t>(inflated.size(), 1))
              << ", " << plain.size() << " : " << inflated.size() << ", rc 1, task: " << GetName();
    plain = std::move(inflated);
  }
  HandleBody(code, head, std::move(plain));
  return 0;
}

// Tests in order of precedence: device rules on sys_rsp_code, then kick-out, then login expiry on
// rsp_code, then everything else. Each branch only sets the state; the shared tail runs the hook,
// the notice and Process. A head that was never filled has no known code and ends in the last
// branch.
void LumoraProtocolTask::HandleRejectedHead(const qdxcgi::QdxRspHead& head,
                                            bool /*deciphered*/,
                                            uint64_t header_notice_id) {
  LOG(ERROR) << GetLogText() << " rsp_code: " << head.rsp_code()
             << " sys_rsp_code: " << head.sys_rsp_code() << ", noitice_id:" << head.noticeid()
             << " rsp_code_detail_type:" << head.rsp_code_detail_type();
  const int32_t sys = head.sys_rsp_code();
  const int32_t rsp = head.rsp_code();
  struct DeviceRule {
    int32_t code;
    int type;
    const char* text;
  };
  static const DeviceRule kDeviceRules[] = {
      {kSysRspDeviceBound, TaskLoginSession::CANCEL_DEVICE_BOUND_ELSEWHERE, "deviceid bind by other account"},
      {kSysRspDeviceForbidden, TaskLoginSession::CANCEL_DEVICE_FORBIDDEN, "deviceid forbidden"},
      {kSysRspDeviceCleared, TaskLoginSession::CANCEL_DEVICE_CLEARED, "deviceid cleared"},
  };
  const DeviceRule* device_rule = nullptr;
  for (const DeviceRule& rule : kDeviceRules) {
    // Only sys_rsp_code is compared, so a device rule applies whatever rsp_code says. The codes
    // differ, so at most one rule matches.
    if (rule.code == sys)
      device_rule = &rule;
  }
  if (device_rule) {
    set_state(STATE_FAILED);
    set_error(sys, head.error_msg());
    if (login_session_)
      login_session_->Cancel(device_rule->type, device_rule->text, sys, head.rsp_code_detail_type(),
                             false);
  } else if (rsp == kRspKickedOut || rsp == kRspKickedOutElsewhere) {
    LOG(ERROR) << GetLogText() << " 被踢下线: " << head.error_msg();
    set_state(STATE_FAILED);
    // Must precede Cancel, which is handed error_message_ and error_code_ as set here.
    set_error(rsp, head.error_msg());
    if (login_session_)
      login_session_->Cancel(TaskLoginSession::CANCEL_KICKED_OUT, error_message_, error_code_,
                             head.rsp_code_detail_type(), false);
  } else if (rsp == kRspLoginExpired || rsp == kRspLoginInvalid) {
    // Records no code: a second expiry fails the task as "unknown" (100).
    LOG(ERROR) << GetLogText() << " 登录态过期!" << " code: " << rsp;
    if (keys_refreshed_) {
      LOG(ERROR) << GetLogText() << " 连续两次返回登录态过期错误，任务失败!";
      set_state(STATE_FAILED);
    } else {
      // Never cleared again, so the task gets one renewal in its whole life, not one per send.
      // This resend has no delay and does not use up a retry; without a session it goes out under
      // the same keys.
      keys_refreshed_ = true;
      set_state(STATE_WAIT_AUTH);
    }
  } else {
    LOG(ERROR) << GetLogText() << " OnHandlerCallback DecryptCipher failed! error code: " << rsp;
    // The server's refusal code when it gave one. A reply that did not
    // decipher records none (reported as 100), unlike a failed HTTP status.
    if (rsp != 0 || sys != 0)
      set_error(rsp != 0 ? rsp : sys, head.error_msg());
    set_state(STATE_FAILED);
    // The ban and token notices depend on rsp_code alone, so a refusal that carries only a
    // sys_rsp_code raises neither.
    ProcessCGIErrorCode(rsp, head.error_msg());
  }
  // Called on every branch, including a first login expiry after which the task goes on, so an
  // override must not take it as the end of the task.
  OnErrorHead(head);
  CheckAndPostDisasterNotice(header_notice_id ? header_notice_id : head.noticeid());
  Process();
}

// Decodes into info_->response when the caller supplied a message, otherwise into a QdxResponse
// envelope. |code| is rewritten on failure so that OnLumoraResponse learns of it. Unlike
// HandleRejectedHead, this method does not call Process itself.
void LumoraProtocolTask::HandleBody(network::ProtocolErrorCode code,
                                    const qdxcgi::QdxRspHead& head,
                                    std::string body) {
  if (info_->response) {
    if (!info_->response->ParseFromString(body)) {
      // A reply that does not parse is no answer: fail, never retry.
      LOG(ERROR) << "OnHandlerCallback deserialize response failed! task: " << GetLogText();
      set_error(network::PROTOCOL_ERROR_BAD_RESPONSE, "deserialize response failed");
      code = network::PROTOCOL_ERROR_BAD_RESPONSE;
      set_state(STATE_FAILED);
    }
  } else {
    qdxcgi::QdxResponse reply;
    if (!reply.ParseFromString(body)) {
      LOG(ERROR) << "OnHandlerCallback deserialize response failed! task: " << GetLogText();
      set_error(network::PROTOCOL_ERROR_BAD_RESPONSE, "deserialize response failed");
      code = network::PROTOCOL_ERROR_BAD_RESPONSE;
      set_state(STATE_FAILED);
    } else {
      // A reply without a head gets a default one, which replaces the -1 set at construction.
      response_head_ = reply.has_head() ? reply.head() : qdxcgi::QdxResponseHead();
      if (response_head_.errcode() != 0) {
        LOG(ERROR) << "response_head_ error: " << response_head_.ShortDebugString();
        LOG(ERROR) << "task_name:" << GetName() << ", head error: " << head.error_msg();
        // The task reports 13 with the message of the outer head. With an errcode of 5, for
        // example, error_code() gives 13 and response_head().errcode() gives 5.
        set_error(kQdxResponseHeadError, head.error_msg());
        set_state(STATE_FAILED);
        OnErrorHead(head);
        code = static_cast<network::ProtocolErrorCode>(kQdxResponseHeadError);
      }
      // Kept even when the head reports an error, so the tail can be read alongside it.
      response_tail_ = reply.tail();
    }
  }
  // OnResponse passes on only heads whose rsp_code is 0, so the base version posts nothing here,
  // but an override still sees the call.
  ProcessCGIErrorCode(head.rsp_code(), head.error_msg());
  // Runs for failed decodes too, so an override must check |code| before using the message. The
  // response pointer is null when the envelope form was used.
  OnLumoraResponse(code, info_->request.get(), info_->response.get());
}

// Posts to the UI thread, where observers are notified. The ban text goes into a shared string of
// its own because the reply's head may be gone by the time the notice runs.
void LumoraProtocolTask::ProcessCGIErrorCode(int32_t rsp_code, const std::string& error_msg) {
  if (rsp_code == kRspAntispamBan) {
    LOG(WARNING) << "[antispam_ban] cgi fail for ban: " << rsp_code;
    LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                           base::Bind(&NotifyOnUi, kNotificationAntispamBan, nullptr,
                                      std::make_shared<std::string>(error_msg), uint64_t{0}));
  } else if (rsp_code == kRspRefreshHcvToken) {
    LOG(WARNING) << "[auth] refresh hcv token: " << rsp_code;
    LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                           base::Bind(&NotifyOnUi, kNotificationRefreshHcvToken, nullptr,
                                      std::shared_ptr<std::string>(), uint64_t{0}));
  }
}

// An id of 0 means no notice. The task's address serves as the notification source, so an observer
// can tell which task raised it.
void LumoraProtocolTask::CheckAndPostDisasterNotice(uint64_t notice_id) {
  if (notice_id == 0 || !g_disaster_notice_switch)
    return;
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&NotifyOnUi, kNotificationCgiDisasterNotice,
                                    static_cast<const void*>(this), std::shared_ptr<std::string>(),
                                    notice_id));
}

// Hook for subclasses. It receives the outer head in both uses: for rejected replies and for
// envelopes whose own head reports an error.
void LumoraProtocolTask::OnErrorHead(const qdxcgi::QdxRspHead& /*head*/) {}

// Default for a task without an override: it logs and leaves the state as it is. HandleBody
// ignores the return value.
int LumoraProtocolTask::OnLumoraResponse(network::ProtocolErrorCode /*error_code*/,
                                         google::protobuf::Message* /*request*/,
                                         google::protobuf::Message* /*response*/) {
  LOG(ERROR) << "Not implemented reached in virtual int LumoraProtocolTask::OnLumoraResponse("
                "network::ProtocolErrorCode, google::protobuf::Message *, "
                "google::protobuf::Message *)"
             << GetLogText();
  return 1;
}

bool LumoraProtocolTask::CanRetry() {
  // A cancelled send, or one its dispatcher gave up when it closed or went,
  // fails as a network error; sending it again would only hold the owner's
  // answer back for the whole retry schedule.
  if (IsRetryDisabled() || !network_failed_ || IsCanceled() || given_up_by_dispatcher())
    return false;
  // Both bounds are on this attempt: a framed packet of 4999 bytes passes and one of 5000 does
  // not, and retry_count_ 9 allows the tenth and last retry. The size test comes after the flags
  // because it may have to build the packet.
  return GetRequestBody().size() <= kMaxRetriedPacket && retry_count_ < kMaxRetries;
}

// The counter rises before the delay is computed, so the waits are 300, 1200, 2700 ms and so on up
// to 30000 ms for the tenth, 115.5 seconds in all. STATE_NONE makes the delayed Process fetch keys
// again, and the bound reference keeps the task alive until then.
void LumoraProtocolTask::DoRetry() {
  set_state(STATE_NONE);
  ++retry_count_;
  const base::TimeDelta delay =
      base::TimeDelta::FromMilliseconds(int64_t{retry_count_} * retry_count_ * 300);
  LOG(WARNING) << "retry Task " << GetLogText() << ", " << retry_count_ << ", delay "
               << delay.InMilliseconds();
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE, base::Bind(&LumoraProtocolTask::Process, scoped_refptr<LumoraProtocolTask>(this)),
      delay);
}

// The base class handles the error only when no retry follows, so an attempt that will be repeated
// is logged here and goes no further.
void LumoraProtocolTask::DoError() {
  LOG(ERROR) << "CGI " << GetLogText() << " failed " << error_code_
             << ", error_msg: " << error_message_;
  if (CanRetry()) {
    DoRetry();
    return;
  }
  ProtocolTask::DoError();
}

void LumoraProtocolTask::Finish() {
  ProtocolTask::Finish();
  // send_start_ is null if no send was ever prepared, for example when the keys were incomplete;
  // the time then runs from Start.
  const base::TimeTicks from = send_start_.is_null() ? start_ticks() : send_start_;
  last_send_duration_ = base::TimeTicks::Now() - from;

  CgiSendRecord send;
  send.channel = send_channel_;
  send.duration_ms = last_send_duration_.InMilliseconds();
  // Marks network failures only: a reply the server refused is recorded as not failed, with its
  // code in error_code.
  send.failed = network_failed_;
  send.error_code = error_code_;
  send.task_name = GetName();
  const ConnectionInfo connection = GetConnectionInfo();
  send.connect_time_ms = connection.connect_time;
  send.ip_type = connection.ip_type;
  send.https_switch = network::GetHttpsSwitch();
  CgiStatistics::GetInstance()->Record(send);
}
