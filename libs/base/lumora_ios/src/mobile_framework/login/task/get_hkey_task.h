// GetHkeyTask: fetches the session key hkey of a logged-in account with the
// CGI "get_hkey". The request is a jvkauth::LoginReq whose inner
// jvkauth::LoginReqPlain travels in the AES envelope under the account's
// sk2; the outer packet is framed without encipherment. The reply's
// jvkauth::LoginRspPlain is opened the same way and must echo the random
// number of the request plus one.
//
//   scoped_refptr<GetHkeyTask> task = new GetHkeyTask(
//       data_sign, key_id, alg_id, name, token, outlook, email, keys,
//       /*login_or_renew=*/true, login_dispatcher,
//       base::Bind(&Core::OnHkey, core));    // (LoginError, LoginKeys)
//   task->Start();
//
// The creator hears the keys with hkey, ttl, login_timestamp and the SOC
// fields updated on success, or unchanged with the failure. Not retried.
//
// Threading: client thread 7 only.

#ifndef LOGIN_TASK_GET_HKEY_TASK_H_
#define LOGIN_TASK_GET_HKEY_TASK_H_

#include <cstdint>
#include <string>

#include "login/task/login_task.h"

namespace lumora {
namespace login {

class GetHkeyTask : public LoginTask {
 public:
  static constexpr int32_t kCmdGetHkey = 10;

  GetHkeyTask(const std::string& data_sign,
              uint32_t key_id,
              uint32_t alg_id,
              const std::string& name,
              const std::string& token,
              const std::string& outlook,
              const std::string& email,
              const lumora::LoginKeys& keys,
              bool login_or_renew,
              scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
              const Callback& callback);

  // ProtocolTask:
  void ConfigTaskAndConnection(network::CurlConnection* connection) override;
  void ConfigTaskAndConnection(network::HttpMockConnection* connection) override;
  void ConfigHttp2Task(http2::Http2Task* task) override;
  void DoCommand() override;
  void DoCallback(bool success) override;

  // The random number of the last request.
  uint32_t rnum() const { return rnum_; }

 protected:
  ~GetHkeyTask() override;

 private:
  // Builds the request of one send: 0, or the code of what failed.
  int PrepareRequest();
  int OnSent(network::ProtocolErrorCode pec, const HeaderList& headers, const std::string& body);
  void OnHandlerCallback(const LoginError& error,
                         google::protobuf::Message* request,
                         google::protobuf::Message* response);

  std::string aes_key_;
  uint32_t rnum_ = 0;
  const std::string name_;
  const std::string token_;
  const std::string outlook_;
  const std::string email_;
  const bool login_or_renew_;
  const std::string data_sign_;
  const uint32_t key_id_;
  const uint32_t alg_id_;
};

}  // namespace login
}  // namespace lumora

#endif  // LOGIN_TASK_GET_HKEY_TASK_H_
