// LumoraProtocolTask: one framework CGI. The request message travels as an
// HTTP POST to "<scheme>://<cgi host>/cgi-bin/<name>?outputf=pb&inputf=pb"
// inside the enciphered packet of login/auth/qdx_body_parser.h; the reply
// comes back in the same framing. The task fetches the account's keys
// before every send, judges the reply (error headers, session-ending codes,
// login expiry, notices) and retries network failures.
//
//   scoped_refptr<SimpleProtocolTask2<...>> task = ...;   // fills info()
//   common_protocol->DoTask(task.get(), /*track=*/true);
//
// States as in ProtocolTask: 1 keys, 2 send, 3 failed, 4 succeeded. A
// network failure is retried up to 10 times (n² × 300 ms) while the framed
// packet is at most 4999 bytes; header errors and rejected heads never
// are. A login-expired answer renews the keys once; a second one fails.
//
// A task that needs the SOCKS5 proxy (need_socks_proxy) stays on libcurl,
// the one road that carries the proxy account of the endpoint settings
// (protocol/task/cgi_endpoint_settings.h).
//
// CGIs always go over HTTPS: the process-wide HTTPS switch only decides
// whether the hand-made connections keep their sockets, so no server
// setting can move a CGI to plain HTTP.
//
// Threading: constructed anywhere, used on client thread 7 only; notices
// are posted to thread 0.

#ifndef PROTOCOL_TASK_LUMORA_PROTOCOL_TASK_H_
#define PROTOCOL_TASK_LUMORA_PROTOCOL_TASK_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/time/time.h"
#include "login/auth/qdxcgi.pb.h"
#include "login/proto/login_keys.pb.h"
#include "protocol/task/task_login_session.h"
#include "network/protocol_error_code.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/task/protocol_task.h"

namespace google {
namespace protobuf {
class Message;
}  // namespace protobuf
}  // namespace google

// What one family CGI sends and expects back.
class CgiProtocolInfo : public base::RefCountedThreadSafe<CgiProtocolInfo> {
 public:
  CgiProtocolInfo();

  std::string name;
  std::unique_ptr<google::protobuf::Message> request;
  // Null: the reply body is a qdxcgi::QdxResponse.
  std::unique_ptr<google::protobuf::Message> response;
  int32_t cmd = 0;
  // vid, device_id and vid_token go into the head and the "uin" header.
  lumora::LoginKeys login_keys;

 private:
  friend class base::RefCountedThreadSafe<CgiProtocolInfo>;
  ~CgiProtocolInfo();
};

// The process-wide hook that sees the transport result of every family
// CGI reply on client thread 7, made on first use and destroyed at exit.
// The program installs no callback; it is there for embedders and tests.
class SimpleProtocolTask_RespErrCodeHander {
 public:
  using Callback = base::Callback<void(network::ProtocolErrorCode)>;

  static SimpleProtocolTask_RespErrCodeHander* GetInstance();

  // For the lazy instance only; use GetInstance().
  SimpleProtocolTask_RespErrCodeHander();
  SimpleProtocolTask_RespErrCodeHander(const SimpleProtocolTask_RespErrCodeHander&) = delete;
  SimpleProtocolTask_RespErrCodeHander& operator=(const SimpleProtocolTask_RespErrCodeHander&) = delete;
  ~SimpleProtocolTask_RespErrCodeHander();

  // An empty callback removes the hook.
  void SetCallback(const Callback& callback);
  // Runs the hook, when one is set, with |code|.
  void Run(network::ProtocolErrorCode code);

 private:
  std::mutex mutex_;
  Callback callback_;
};

class LumoraProtocolTask : public ProtocolTask {
 public:
  // Requests above this never ride HTTP/2 or the long connection.
  static constexpr size_t kMaxFastChannelRequest = 256000;
  // Framed packets above this are not retried after a network failure.
  static constexpr size_t kMaxRetriedPacket = 4999;
  static constexpr int32_t kMaxRetries = 10;

  // send_channel values of the statistics.
  enum SendChannel {
    SEND_CHANNEL_CURL = 1,
    SEND_CHANNEL_LONG_CONNECTION = 2,
    SEND_CHANNEL_HTTP_MOCK = 3,
    SEND_CHANNEL_HTTP2 = 4,
  };

  LumoraProtocolTask(const std::string& name, scoped_refptr<TaskLoginSession> session);
  explicit LumoraProtocolTask(const std::string& name);

  // Disaster notices (notification 100) go out only while this is on; on
  // until set.
  static void SetDisasterNoticeSwitch(bool on);
  static bool GetDisasterNoticeSwitch();

  // Reports and empties the process's CGI transport statistics (the eight
  // throttled buffers); posted to client thread 7 when the application
  // goes to the background. Client thread 7.
  static void FlushOSS();

  // ProtocolTask:
  void Start() override;
  uint64_t GetUin() override;
  std::string GetRequestBody() override;
  std::string CreateUrl() override;
  void ConfigTaskAndConnection(network::CurlConnection* connection) override;
  void ConfigTaskAndConnection(network::HttpMockConnection* connection) override;
  void ConfigHttp2Task(http2::Http2Task* task) override;
  bool CanUseHttp2() override;
  bool CanUseLongConnection() override;
  int OnResponse(network::ProtocolErrorCode error_code,
                 const HeaderList& headers,
                 const std::string& body,
                 int64_t extra) override;
  void ResetForSend() override;
  void Process() override;
  void DoError() override;
  void Finish() override;

  virtual HeaderList CreateHttpHeaders();
  virtual void SetDispatcher(void* dispatcher);
  virtual void SetLoginSession(scoped_refptr<TaskLoginSession> session);
  virtual void SetLoginKeys(const lumora::LoginKeys& keys, const CPlx_Jvk::UserInfo& user_info);
  virtual int OnLumoraResponse(network::ProtocolErrorCode error_code,
                               google::protobuf::Message* request,
                               google::protobuf::Message* response);
  virtual void DoRetry();
  virtual bool IsCompressAllowed();
  virtual bool CanRetry();
  virtual bool SerializeRequest(std::string* out);
  virtual void OnErrorHead(const qdxcgi::QdxRspHead& head);
  virtual void ProcessCGIErrorCode(int32_t rsp_code, const std::string& error_msg);

  CgiProtocolInfo* info() const { return info_.get(); }
  void set_info(scoped_refptr<CgiProtocolInfo> info) { info_ = std::move(info); }
  int32_t error_code() const { return error_code_; }
  const std::string& error_message() const { return error_message_; }
  int32_t retry_count() const { return retry_count_; }
  int32_t send_channel() const { return send_channel_; }
  void set_send_channel(int32_t channel) { send_channel_ = channel; }
  int32_t transport_option() const { return transport_option_; }
  void set_transport_option(int32_t option) { transport_option_ = option; }
  bool force_new_connection() const { return force_new_connection_; }
  void set_force_new_connection(bool force) { force_new_connection_ = force; }
  const qdxcgi::QdxResponseHead& response_head() const { return response_head_; }
  const std::string& response_tail() const { return response_tail_; }
  // A reply as the server would have sent it, for tests that answer tasks
  // without a server.
  void SetResponseForTesting(const qdxcgi::QdxResponseHead& head, const std::string& tail) {
    response_head_ = head;
    response_tail_ = tail;
  }
  const lumora::LoginKeys& keys() const { return keys_; }
  const CPlx_Jvk::UserInfo& user_info() const { return user_info_; }

 protected:
  ~LumoraProtocolTask() override;

  void set_error(int32_t code, const std::string& message) {
    error_code_ = code;
    error_message_ = message;
  }

 private:
  void OnKeys(const AuthError& result, const lumora::LoginKeys& keys, const CPlx_Jvk::UserInfo& user_info);
  // Frames the request under the current keys; false when it cannot be
  // built (the task then fails instead of sending an empty body).
  bool BuildPacket();
  // Header list plus "Content-Length" and "HeadHex".
  HeaderList CreateSendHeaders();
  void HandleRejectedHead(const qdxcgi::QdxRspHead& head, bool deciphered, uint64_t header_notice_id);
  void HandleBody(network::ProtocolErrorCode code, const qdxcgi::QdxRspHead& head, std::string body);
  void CheckAndPostDisasterNotice(uint64_t notice_id);
  size_t SerializedRequestSize();

  scoped_refptr<CgiProtocolInfo> info_;
  lumora::LoginKeys keys_;
  CPlx_Jvk::UserInfo user_info_;
  scoped_refptr<TaskLoginSession> login_session_;
  bool keys_refreshed_ = false;
  int32_t error_code_ = 0;
  std::string error_message_;
  bool force_new_connection_ = false;
  std::string head_hex_;
  std::string packet_;
  bool packet_built_ = false;
  // The packet could not be framed under the current keys.
  bool packet_failed_ = false;
  int32_t retry_count_ = 0;
  bool network_failed_ = false;
  bool failed_once_ = false;
  std::string response_tail_;
  qdxcgi::QdxResponseHead response_head_;
  base::TimeTicks send_start_;
  base::TimeDelta last_send_duration_;
  int32_t send_channel_ = 0;
  int32_t transport_option_ = 0;
};

#endif  // PROTOCOL_TASK_LUMORA_PROTOCOL_TASK_H_
