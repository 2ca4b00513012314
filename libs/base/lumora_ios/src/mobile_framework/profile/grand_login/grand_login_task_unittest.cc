#include "profile/grand_login/grand_login_task.h"

#include <atomic>
#include <memory>
#include <string>

#include "base/bind.h"
#include "base/threading/thread.h"
#include "base/threading/platform_thread.h"
#include "profile/grand_login/grand_login.pb.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_test_util.h"
#include "setting/common_no_session_task.h"
#include "setting/proto/allconfig.pb.h"

namespace grand_login_task_unittest {
namespace {

using grand_test::GrandServerTest;

// Answers every key request with fixed keys.
class FixedKeys final : public EncryptKeyProvider {
 public:
  explicit FixedKeys(const lumora::LoginKeys& keys) : keys_(keys) {}
  void GetEncryptKeys(bool, const KeysCallback& callback) override {
    ++asked;
    callback.Run(LoginError(), keys_);
  }
  int asked = 0;

 private:
  ~FixedKeys() override = default;
  lumora::LoginKeys keys_;
};

template <typename Req, typename Rsp>
struct Answer {
  // Written last, on the answering thread.
  std::atomic<int> calls{0};
  LoginError error;
  Rsp reply;
  base::PlatformThreadId thread = base::kInvalidThreadId;
};

template <typename Req, typename Rsp>
void Record(Answer<Req, Rsp>* answer, const LoginError& error, Req*, Rsp* reply) {
  answer->error = error;
  answer->reply = *reply;
  answer->thread = base::PlatformThread::CurrentId();
  ++answer->calls;
}

using LoginAnswer = Answer<CPlx_Jvk::SlaveAppLoginReq, CPlx_Jvk::SalveAppLoginRsp>;

class GrandLoginTaskTest : public GrandServerTest {
 protected:
  void SendSoloLogin(const std::string& code, LoginAnswer* answer) {
    std::unique_ptr<CPlx_Jvk::SlaveAppLoginReq> request(new CPlx_Jvk::SlaveAppLoginReq());
    request->set_vcode(grand_test::kVcode);
    request->set_code(code);
    auto task = grand_cgi::MakeTask<CPlx_Jvk::SlaveAppLoginReq, CPlx_Jvk::SalveAppLoginRsp>(
        grand_cgi::kSlaveAppLogin, std::move(request));
    task->set_completion(base::Bind(
        &Record<CPlx_Jvk::SlaveAppLoginReq, CPlx_Jvk::SalveAppLoginRsp>, answer));
    dispatcher()->ScheduleTask(task, network::CgiResultCallback());
  }
};

TEST_F(GrandLoginTaskTest, UnkeyTaskReachesTheStandInAndBringsTheTicket) {
  LoginAnswer answer;
  SendSoloLogin("one-time", &answer);
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  EXPECT_EQ(0, answer.error.pec);
  EXPECT_EQ(grand_test::kGid, answer.reply.gid());
  EXPECT_EQ(grand_test::kTgt, answer.reply.tgt());
  EXPECT_EQ(grand_test::kSk1, answer.reply.sk1());
  EXPECT_EQ(grand_test::kVid, answer.reply.vid());
  std::vector<protocol::test::CgiServerPeer::Seen> seen = server_.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("unkey", seen[0].cgi);
  EXPECT_EQ("3016", seen[0].head["cmd"]);
}

TEST_F(GrandLoginTaskTest, ARefusedCodeIsAServerError) {
  LoginAnswer answer;
  SendSoloLogin("refuse", &answer);
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  EXPECT_EQ(100, answer.error.pec);
  EXPECT_EQ(-20001, answer.error.error_code);
  EXPECT_EQ(0u, answer.reply.gid());
}

TEST_F(GrandLoginTaskTest, KeyTaskIsSealedUnderTheProvidersKeys) {
  lumora::LoginKeys keys;
  keys.set_vid(grand_test::kGid);
  keys.set_sk2(grand_test::kSk2);
  keys.set_hkey(grand_test::kHkey);
  keys.set_device_id("device-9");
  scoped_refptr<FixedKeys> provider = new FixedKeys(keys);
  std::unique_ptr<CPlx_Jvk::GetAllConfigReq> request(new CPlx_Jvk::GetAllConfigReq());
  request->set_cmd(1003);
  using ConfigAnswer = Answer<CPlx_Jvk::GetAllConfigReq, CPlx_Jvk::GetAllConfigRsp>;
  ConfigAnswer answer;
  auto task = grand_cgi::MakeTask<CPlx_Jvk::GetAllConfigReq, CPlx_Jvk::GetAllConfigRsp>(
      grand_cgi::kGetGidAllConfig, std::move(request));
  task->set_key_provider(provider);
  task->set_completion(
      base::Bind(&Record<CPlx_Jvk::GetAllConfigReq, CPlx_Jvk::GetAllConfigRsp>, &answer));
  dispatcher()->ScheduleTask(task, network::CgiResultCallback());
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  EXPECT_EQ(0, answer.error.pec) << FormatProtocolError(answer.error);
  EXPECT_EQ(1003u, answer.reply.cmd());
  EXPECT_EQ(1, provider->asked);
  std::vector<protocol::test::CgiServerPeer::Seen> seen = server_.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("key", seen[0].cgi);
  EXPECT_EQ("236", seen[0].head["cmd"]);
}

TEST_F(GrandLoginTaskTest, KeyTaskWithoutSk2FailsUnsent) {
  lumora::LoginKeys keys;
  keys.set_vid(grand_test::kGid);
  keys.set_hkey(grand_test::kHkey);
  scoped_refptr<FixedKeys> provider = new FixedKeys(keys);
  using ListAnswer = Answer<CPlx_Jvk::GetCorpListReq, CPlx_Jvk::GetCorpListRsp>;
  ListAnswer answer;
  auto task = grand_cgi::MakeTask<CPlx_Jvk::GetCorpListReq, CPlx_Jvk::GetCorpListRsp>(
      grand_cgi::kGetCorpList, std::unique_ptr<CPlx_Jvk::GetCorpListReq>(
                                   new CPlx_Jvk::GetCorpListReq()));
  task->set_key_provider(provider);
  task->set_completion(
      base::Bind(&Record<CPlx_Jvk::GetCorpListReq, CPlx_Jvk::GetCorpListRsp>, &answer));
  dispatcher()->ScheduleTask(task, network::CgiResultCallback());
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  EXPECT_EQ(100, answer.error.pec);
  EXPECT_EQ(1909, answer.error.error_code);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(GrandLoginTaskTest, NoSessionTaskAnswersOnItsRunnersThread) {
  base::Thread target("grand_target");
  ASSERT_TRUE(target.Start());
  using InfoAnswer = Answer<CPlx_Jvk::SlaveAppGetAuthInfoReq, CPlx_Jvk::SlaveAppGetAuthInfoRsp>;
  InfoAnswer answer;
  std::unique_ptr<CPlx_Jvk::SlaveAppGetAuthInfoReq> request(new CPlx_Jvk::SlaveAppGetAuthInfoReq());
  request->set_appid(CPlx_Jvk::SLAVE_APPID_MEETING);
  scoped_refptr<CommonNoSessionTask<CPlx_Jvk::SlaveAppGetAuthInfoReq,
                                    CPlx_Jvk::SlaveAppGetAuthInfoRsp>>
      task = new CommonNoSessionTask<CPlx_Jvk::SlaveAppGetAuthInfoReq,
                                     CPlx_Jvk::SlaveAppGetAuthInfoRsp>(
          grand_cgi::kSlaveAppGetAuthInfo.name, grand_cgi::kSlaveAppGetAuthInfo.path,
          grand_cgi::kSlaveAppGetAuthInfo.cmd, std::move(request),
          std::unique_ptr<CPlx_Jvk::SlaveAppGetAuthInfoRsp>(new CPlx_Jvk::SlaveAppGetAuthInfoRsp()),
          target.task_runner());
  task->set_completion(base::Bind(
      &Record<CPlx_Jvk::SlaveAppGetAuthInfoReq, CPlx_Jvk::SlaveAppGetAuthInfoRsp>, &answer));
  dispatcher()->ScheduleTask(task, network::CgiResultCallback());
  task = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  EXPECT_EQ(target.GetThreadId(), answer.thread);
  EXPECT_EQ(0, answer.error.pec);
  EXPECT_EQ("code-for-1", answer.reply.code());
  target.Stop();
}

TEST_F(GrandLoginTaskTest, NoSessionTaskForAThreadThatHasQuitLetsGoOfItsMessages) {
  base::Thread target("grand_gone");
  ASSERT_TRUE(target.Start());
  scoped_refptr<base::SingleThreadTaskRunner> runner = target.task_runner();
  target.Stop();
  using InfoAnswer = Answer<CPlx_Jvk::SlaveAppGetAuthInfoReq, CPlx_Jvk::SlaveAppGetAuthInfoRsp>;
  InfoAnswer answer;
  using Task =
      CommonNoSessionTask<CPlx_Jvk::SlaveAppGetAuthInfoReq, CPlx_Jvk::SlaveAppGetAuthInfoRsp>;
  scoped_refptr<Task> task = new Task(
      grand_cgi::kSlaveAppGetAuthInfo.name, grand_cgi::kSlaveAppGetAuthInfo.path,
      grand_cgi::kSlaveAppGetAuthInfo.cmd,
      std::unique_ptr<CPlx_Jvk::SlaveAppGetAuthInfoReq>(new CPlx_Jvk::SlaveAppGetAuthInfoReq()),
      std::unique_ptr<CPlx_Jvk::SlaveAppGetAuthInfoRsp>(new CPlx_Jvk::SlaveAppGetAuthInfoRsp()),
      runner);
  task->set_completion(base::Bind(
      &Record<CPlx_Jvk::SlaveAppGetAuthInfoReq, CPlx_Jvk::SlaveAppGetAuthInfoRsp>, &answer));
  dispatcher()->ScheduleTask(task, network::CgiResultCallback());
  ASSERT_TRUE(PumpUntil([&] { return !server_.Requests().empty() && task->HasOneRef(); }))
      << "the answer that could not be posted holds nothing";
  EXPECT_EQ(0, answer.calls);
}

}  // namespace
}  // namespace grand_login_task_unittest
