// LoginTask: the base of the login layer's CGI tasks. It sends one login
// CGI whose request and reply live in a LoginInfo, frames the request with
// login/auth/qdx_body_parser.h and turns the raw reply into a LoginError
// and a parsed reply message for the subclass's next step.
//
//   class GetHkeyTask : public LoginTask {
//     void DoCommand() override {
//       dispatcher()->ScheduleTask(this, base::Bind(&GetHkeyTask::OnSent, this));
//     }
//     int OnSent(pec, headers, body) {
//       OnHandlerCallback(base::Bind(&GetHkeyTask::OnReply, this), pec, headers, body);
//       return 0;
//     }
//   };
//
// The URL names the shared entry info()->cgi_path ("unkey") while the
// "cgi_name" header carries the task's name. The task fetches no keys: it
// sends under those it was built with, or unenciphered in its framing when
// plain_framing is set. A request that cannot be framed never goes out as
// it stands: the send carries nothing and the task fails with pec 100.
//
// Threading: client thread 7 only.

#ifndef LOGIN_TASK_LOGIN_TASK_H_
#define LOGIN_TASK_LOGIN_TASK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "login/proto/login_keys.pb.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/login_error.h"
#include "protocol/task/protocol_task.h"

namespace google {
namespace protobuf {
class Message;
}  // namespace protobuf
}  // namespace google

namespace qdxcgi {
class QdxRspHead;
}  // namespace qdxcgi

namespace lumora {
namespace login {

// The CGI a login task sends: path, command and both messages.
class LoginInfo : public base::RefCountedThreadSafe<LoginInfo> {
 public:
  LoginInfo();

  std::string cgi_path;
  int32_t cmd = 0;
  std::unique_ptr<google::protobuf::Message> request;
  std::unique_ptr<google::protobuf::Message> response;

 private:
  friend class base::RefCountedThreadSafe<LoginInfo>;
  ~LoginInfo();
};

class LoginTask : public ProtocolTask {
 public:
  // The creator's completion.
  using Callback = base::Callback<void(const LoginError&, const lumora::LoginKeys&)>;
  // The subclass's step after a reply was judged.
  using NextStep = base::Callback<
      void(const LoginError&, google::protobuf::Message*, google::protobuf::Message*)>;

  // pec and error_code values of the task level.
  static constexpr int32_t kPecLoginFailed = 13;
  static constexpr int32_t kPecFailed = 100;
  static constexpr int32_t kTransportFailedCode = 999;
  static constexpr int32_t kNoReplyCode = 1909;
  static constexpr int32_t kUnreadableReplyCode = 2909;

  // |name| is the CGI's name, sent as "cgi_name".
  LoginTask(const std::string& name,
            const lumora::LoginKeys& keys,
            bool encrypt,
            const Callback& callback,
            scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher);

  // The pec of a reply head's rsp_code.
  static int32_t MapLoginErrorCode(int32_t rsp_code);
  // The pec of an "Error-Code" header.
  static int32_t MapHeaderErrorCode(int32_t code);

  // ProtocolTask:
  uint64_t GetUin() override;
  std::string GetRequestBody() override;
  std::string CreateUrl() override;
  void ConfigTaskAndConnection(network::CurlConnection* connection) override;
  void ConfigTaskAndConnection(network::HttpMockConnection* connection) override;
  void ConfigHttp2Task(http2::Http2Task* task) override;
  bool CanUseHttp2() override;
  bool CanUseLongConnection() override;

  virtual HeaderList GetHeaders();

  // Frames |serialized|: 0 or the framing's code.
  int EncryptBody(const std::string& serialized, std::string* head_hex, std::string* packet);
  int Decrypt(const std::string& body, qdxcgi::QdxRspHead* head, std::string* plain);
  // True when the reply carries a non-zero "Error-Code".
  bool CheckResponseHeadersForError(const HeaderList& headers,
                                    int32_t* code,
                                    std::string* message,
                                    uint64_t* notice_id);
  void CheckAndPostDisasterNotice(uint64_t notice_id);
  // Judges transport, headers, framing and parse, then runs |next|.
  void OnHandlerCallback(const NextStep& next,
                         network::ProtocolErrorCode pec,
                         const HeaderList& headers,
                         const std::string& body);

  LoginInfo* info() const { return info_.get(); }
  const lumora::LoginKeys& login_keys() const { return login_keys_; }
  const LoginError& error() const { return error_; }
  bool plain_framing() const { return plain_framing_; }
  bool encrypt() const { return encrypt_; }

 protected:
  ~LoginTask() override;

  lumora::LoginKeys* mutable_login_keys() { return &login_keys_; }
  void set_error(const LoginError& error) { error_ = error; }
  LoginError* mutable_error() { return &error_; }
  void set_plain_framing(bool plain) { plain_framing_ = plain; }
  const Callback& callback() const { return callback_; }
  network::HttpCgiTaskDispatcher* dispatcher() const { return dispatcher_.get(); }
  // Marks this send as one whose request could not be prepared: it goes
  // out empty and cancelled, and the reply fails the task with |code|.
  void set_send_failure(int32_t code) { send_failure_ = code; }
  int32_t send_failure() const { return send_failure_; }

 private:
  // Body and extra headers of one send; false when the request cannot be
  // framed.
  bool PrepareSend(std::string* body, HeaderList* extra_headers);

  lumora::LoginKeys login_keys_;
  scoped_refptr<LoginInfo> info_;
  Callback callback_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  LoginError error_;
  bool plain_framing_ = false;
  const bool encrypt_;
  int32_t send_failure_ = 0;
};

}  // namespace login
}  // namespace lumora

#endif  // LOGIN_TASK_LOGIN_TASK_H_
