// Helpers for the push tests: a dispatcher that holds each CGI task so the
// test answers it, framed replies in the clear, a login session whose keys
// the test sets, and a protocol context that takes the service's hub.
//
//   scoped_refptr<push_test::HeldDispatcher> http = new push_test::HeldDispatcher();
//   context.dispatcher = http;
//   ... run a CGI ...
//   push_test::Answer(http->tasks[0].get(), reply.SerializeAsString());

#ifndef PUSH_PUSH_TEST_UTIL_H_
#define PUSH_PUSH_TEST_UTIL_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/memory/ref_counted.h"
#include "login/proto/login_keys.pb.h"
#include "login/session/login_session.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/lumora_protocol_task.h"

namespace push_test {

// Holds every task it is given; sends nothing. A held task's completion
// callback holds its backend, which holds this dispatcher: a test drops the
// tasks when done (DropTasks(), on the dispatcher's thread), or all leak.
class HeldDispatcher final : public network::HttpCgiTaskDispatcher {
 public:
  HeldDispatcher() : HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20) {}
  void ScheduleTask(scoped_refptr<ProtocolTask> task, const network::CgiResultCallback& callback) override;

  void DropTasks() { tasks.clear(); }

  std::vector<scoped_refptr<LumoraProtocolTask>> tasks;

 private:
  ~HeldDispatcher() override = default;
};

// A reply packet in the clear: |rsp_code| in the head, then |body|.
std::string PlainReply(int32_t rsp_code, const std::string& body);
// A pushed record as the server frames it: |cmd|, |seq| and |rsp_code| in
// the head, the head enciphered under |hkey| and |body| under |sk2|.
std::string Record(const std::string& hkey,
                   const std::string& sk2,
                   uint32_t cmd,
                   uint32_t seq,
                   int32_t rsp_code,
                   const std::string& body);

// Answers |task| with |body| (result 0) or fails it with a header error.
void Answer(LumoraProtocolTask* task, const std::string& body);
void Refuse(LumoraProtocolTask* task, const std::string& message);

// Answers every key request with the keys set last; counts the requests
// by kind. Thread-safe.
class ScriptedSession final : public LoginSession {
 public:
  void RequestLoginKeys(bool force_refresh, const KeysCallback& callback) override;
  void Cancel(int, const std::string&, int, int, bool) override {}

  void SetKeys(const lumora::LoginKeys& keys);
  int forced() const;
  int plain() const;

 private:
  ~ScriptedSession() override = default;
  mutable std::mutex mutex_;
  lumora::LoginKeys keys_;
  int forced_ = 0;
  int plain_ = 0;
};

class PushIOContext final : public protocol::IOContext {
 public:
  scoped_refptr<LoginSession> GetLoginSession() override { return session; }
  scoped_refptr<GapHubLogicTCP> GetGapHubLogic() override { return hub; }
  scoped_refptr<network::HttpCgiTaskDispatcher> GetCgiDispatcher() override { return dispatcher; }
  void SetGapHubLogic(scoped_refptr<GapHubLogicTCP> given) override { hub = given; }

  scoped_refptr<ScriptedSession> session = new ScriptedSession();
  scoped_refptr<GapHubLogicTCP> hub;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher;
};

}  // namespace push_test

#endif  // PUSH_PUSH_TEST_UTIL_H_
