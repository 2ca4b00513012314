// An account's login session for tests against the stand-in CGI server,
// answering with fixed keys at once, and an IO context over it and a CGI
// dispatcher.
//
//   scoped_refptr<login_test::KeySession> session = new login_test::KeySession(kVid, kHkey, kSk2);
//   session->keys().set_vid_token("token-1");   // before the first request
//   login_test::ServerIo io;
//   io.session = session;
//   io.dispatcher = new network::HttpCgiTaskDispatcher(...);   // on thread 7
//
// Threading: set up on the test's thread; RequestLoginKeys and Cancel may
// then run on any thread.

#ifndef LOGIN_SESSION_KEY_SESSION_TEST_UTIL_H_
#define LOGIN_SESSION_KEY_SESSION_TEST_UTIL_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "login/session/login_session.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace login_test {

class KeySession final : public LoginSession {
 public:
  KeySession(uint64_t vid, const std::string& hkey, const std::string& sk2) {
    keys_.set_vid(vid);
    keys_.set_hkey(hkey);
    keys_.set_sk2(sk2);
    keys_.set_device_id("device-1");
  }

  // What every request answers; change before the first request.
  lumora::LoginKeys& keys() { return keys_; }
  CPlx_Jvk::UserInfo& user() { return user_; }

  void RequestLoginKeys(bool force_refresh, const KeysCallback& callback) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      force_flags_.push_back(force_refresh);
    }
    callback.Run(AuthError(), keys_, user_);
  }
  void Cancel(int type, const std::string&, int, int, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    cancels_.push_back(type);
  }

  // The force_refresh flag of each request, and the type of each cancel.
  std::vector<bool> Forces() {
    std::lock_guard<std::mutex> lock(mutex_);
    return force_flags_;
  }
  std::vector<int> Cancels() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancels_;
  }

 private:
  ~KeySession() override = default;

  lumora::LoginKeys keys_;
  CPlx_Jvk::UserInfo user_;
  std::mutex mutex_;
  std::vector<bool> force_flags_;
  std::vector<int> cancels_;
};

// An IO context over a session and a CGI dispatcher, without a gap link.
class ServerIo final : public protocol::IOContext {
 public:
  scoped_refptr<LoginSession> GetLoginSession() override { return session; }
  scoped_refptr<GapHubLogicTCP> GetGapHubLogic() override { return hub; }
  scoped_refptr<network::HttpCgiTaskDispatcher> GetCgiDispatcher() override { return dispatcher; }

  scoped_refptr<LoginSession> session;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher;
  // The long connection, when a test starts one (on thread 7); CGIs whose
  // front end allows it ride it while it is available.
  scoped_refptr<GapHubLogicTCP> hub;
};

}  // namespace login_test

#endif  // LOGIN_SESSION_KEY_SESSION_TEST_UTIL_H_
