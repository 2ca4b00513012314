// ProtobufTask: one protobuf CGI of the login layer. The request travels as
// an HTTP POST to "<scheme>://<host>/cgi-bin/<cgi_path>?inputf=pb&outputf=pb"
// inside the framing of login/auth/qdx_body_parser.h, enciphered under the
// keys of this send; the reply is a CPlx_Jvk::LumoraResp whose data field
// holds the response message. The outcome is a LoginError.
//
//   scoped_refptr<ProtobufTask> task = new ProtobufTask(
//       "get_corp_list", "key", 86, std::move(request), std::move(response));
//   task->set_key_provider(grand_session_core);   // keys before every send
//   task->set_callback(base::Bind(&Owner::OnCorpList, owner));
//   dispatcher->ScheduleTask(task, network::CgiResultCallback());
//
// A task with a key provider asks it for keys before every send (state 1);
// one without sends under the keys given with SetLoginKeys, or unenciphered
// when there are none. Transport failures are retried by the dispatcher
// after 1, 2 and 4 seconds. An expired-login answer renews the keys and
// sends once more; a second one ends the task.
//
// A request that cannot be framed is never sent as it stands: the task
// fails with pec 100 and the framing's code.
//
// Threading: constructed on any thread, then used on client thread 7 only;
// the login disaster notice is posted to thread 0.

#ifndef PROTOCOL_TASK_PROTOBUF_TASK_H_
#define PROTOCOL_TASK_PROTOBUF_TASK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "login/proto/login_keys.pb.h"
#include "login/session/encrypt_key_provider.h"
#include "protocol/task/login_error.h"
#include "protocol/task/protocol_task.h"

namespace google {
namespace protobuf {
class Message;
}  // namespace protobuf
}  // namespace google

class ProtobufTask : public ProtocolTask {
 public:
  using Callback = base::Callback<
      void(const LoginError&, google::protobuf::Message*, google::protobuf::Message*)>;

  // pec values of the task level.
  enum Pec {
    PEC_EMPTY_REPLY = 10,
    PEC_FREQUENCY_LIMITED = 14,
    PEC_FAILED = 100,
    PEC_LOGIN_LIMIT = 1003,
    PEC_LOGIN_LIMIT_STRICT = 1004,
    PEC_ACCOUNT_LOCKED = 4000,
    PEC_SERVER_BUSY = 5200,
    PEC_NEED_UPGRADE = 8000,
  };
  // error_code values of the task level.
  static constexpr int32_t kTransportFailedCode = 999;
  static constexpr int32_t kNoReplyCode = 1909;
  static constexpr int32_t kUnreadableReplyCode = 2909;
  // Transport retries after 1, 2 and 4 seconds.
  static constexpr int32_t kMaxRetries = 3;

  // |name| serves logs only; |cgi_path| is the URL's last path element.
  // The task owns both messages.
  ProtobufTask(const std::string& name,
               const std::string& cgi_path,
               int32_t cmd,
               std::unique_ptr<google::protobuf::Message> request,
               std::unique_ptr<google::protobuf::Message> response);

  // Maps a server result code (reply wrapper or header) to its pec.
  static int32_t MapServerCode(int32_t code);

  // ProtocolTask:
  uint64_t GetUin() override;
  std::string GetRequestBody() override;
  std::string CreateUrl() override;
  void ConfigTaskAndConnection(network::CurlConnection* connection) override;
  void ConfigTaskAndConnection(network::HttpMockConnection* connection) override;
  void ConfigHttp2Task(http2::Http2Task* task) override;
  bool CanUseHttp2() override;
  bool CanUseLongConnection() override;
  int OnResponse(network::ProtocolErrorCode pec,
                 const HeaderList& headers,
                 const std::string& body,
                 int64_t extra) override;
  bool NeedAuth() override;
  int GetRetryDelay() override;
  void PrepareRetry() override;
  void DoCommand() override;
  void Process() override;
  void DoCallback(bool success) override;
  void Finish() override;

  virtual void SetUin(uint64_t uin);
  virtual HeaderList GetHeaders();
  virtual void SetLoginKeys(const lumora::LoginKeys& keys);
  // The vid this task serves, for its creator; not sent.
  virtual void SetTargetVid(uint64_t vid);
  uint64_t GetTargetVid() const { return target_vid_; }

  // Ends a task that cannot be sent: its callback hears |error|.
  void FailWithoutSending(const LoginError& error);

  void set_key_provider(scoped_refptr<EncryptKeyProvider> provider);
  EncryptKeyProvider* key_provider() const { return key_provider_.get(); }
  void set_callback(const Callback& callback) { callback_ = callback; }
  void set_send_device_id(bool send) { send_device_id_ = send; }
  bool send_device_id() const { return send_device_id_; }
  void set_use_https(bool use) { use_https_ = use; }
  void set_host(const std::string& host) { host_ = host; }
  const std::string& cgi_path() const { return cgi_path_; }
  int32_t cmd() const { return cmd_; }
  const lumora::LoginKeys& login_keys() const { return login_keys_; }
  const LoginError& error() const { return error_; }
  int32_t retry_count() const { return retry_count_; }
  google::protobuf::Message* request() const { return request_.get(); }
  google::protobuf::Message* response() const { return response_.get(); }

 protected:
  ~ProtobufTask() override;

  void set_error(const LoginError& error) { error_ = error; }

 private:
  void OnRequestKeys(const LoginError& result, const lumora::LoginKeys& keys);
  // Frames the serialized request under the current keys: 0 or the
  // framing's code.
  int EncryptBody(std::string* head_hex, std::string* packet);
  // Body and extra headers of one send; false when the request cannot be
  // framed, which cancels the send and fails the task.
  bool PrepareSend(std::string* body, HeaderList* extra_headers);
  // Handles a reply that passed the transport and header checks.
  void JudgeBody(const std::string& body, uint64_t* notice_id);
  bool UsesDefaultHost() const;

  uint64_t uin_ = 0;
  const std::string cgi_path_;
  const int32_t cmd_;
  scoped_refptr<EncryptKeyProvider> key_provider_;
  lumora::LoginKeys login_keys_;
  bool force_key_refresh_ = false;
  // An expired-login answer already renewed the keys once.
  bool keys_renewed_ = false;
  bool use_https_ = true;
  bool send_device_id_ = true;
  std::string host_;
  std::unique_ptr<google::protobuf::Message> request_;
  std::unique_ptr<google::protobuf::Message> response_;
  LoginError error_;
  int32_t retry_count_ = 0;
  uint64_t target_vid_ = 0;
  // Result of the last failed framing; 0 when the send went out framed.
  int32_t frame_failure_ = 0;
  Callback callback_;
};

#endif  // PROTOCOL_TASK_PROTOBUF_TASK_H_
