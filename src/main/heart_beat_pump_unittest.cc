// The heartbeat in virtual time: its cadence after answers, missing and
// unusable answers, and the login road through the main client with fakes
// of the login services.

#include "main/heart_beat_pump.h"

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/strings/stringprintf.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/notification/notification_service.h"
#include "gtest/gtest.h"
#include "main/test/fake_login.h"
#include "main/test/virtual_threads.h"
#include "utils/ipc/test/ipc_test_support.h"

namespace {

using shell_test::FakeProfileRegistry;
using zuv::LoginBackoff;

constexpr uint64_t kVidA = 8444249301320681;
constexpr uint64_t kVidB = 8444249301320682;

// The whole reply package the IPC layer hands over.
std::string ReplyWithData(const std::string& inner) {
  return R"({"command":"lumora_isActive","data":{"ac_id":"10001","message":"","data":)" + inner +
         "}}";
}

std::string VidReply(const std::string& vid) {
  return ReplyWithData(R"({"vid":")" + vid + R"("})");
}

std::string CodeReply(const std::string& vcode, const std::string& code) {
  return ReplyWithData(R"({"vcode":")" + vcode + R"(","code":")" + code + R"("})");
}

// The main client as the pump sees it: records the requests and answers
// them after a delay with the current scripted reply (never when it is
// empty).
class ScriptedChannel final : public HeartBeatChannel {
 public:
  struct Request {
    std::string command;
    double at;  // virtual seconds
  };

  explicit ScriptedChannel(const std::function<double()>& clock) : clock_(clock) {}

  void Open() override { ++opened_; }
  void SendHeartBeat(const IPCReplyCallback& callback) override {
    Send("lumora_isActive", heart_beat_reply_, heart_beat_latency_, callback);
  }
  void RequestLoginCode(const IPCReplyCallback& callback) override {
    Send("lumora_getSoloAppVCode", login_code_reply_, login_code_latency_, callback);
  }

  void set_heart_beat_reply(const std::string& reply, double latency = 0.05) {
    heart_beat_reply_ = reply;
    heart_beat_latency_ = latency;
  }
  void set_login_code_reply(const std::string& reply, double latency = 0.05) {
    login_code_reply_ = reply;
    login_code_latency_ = latency;
  }

  int opened() const { return opened_; }
  const std::vector<Request>& requests() const { return requests_; }
  std::vector<double> TimesOf(const std::string& command) const {
    std::vector<double> times;
    for (const Request& request : requests_) {
      if (request.command == command)
        times.push_back(request.at);
    }
    return times;
  }

 private:
  static void Deliver(const IPCReplyCallback& callback, const std::string& text) {
    auto reply = std::make_shared<rapidjson::Document>();
    reply->Parse(text.c_str());
    callback.Run(reply);
  }

  void Send(const std::string& command,
            const std::string& reply,
            double latency,
            const IPCReplyCallback& callback) {
    requests_.push_back(Request{command, clock_()});
    if (reply.empty())
      return;
    base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
        FROM_HERE, base::Bind(&ScriptedChannel::Deliver, callback, reply),
        base::TimeDelta::FromMicroseconds(static_cast<int64_t>(latency * 1e6)));
  }

  const std::function<double()> clock_;
  int opened_ = 0;
  std::vector<Request> requests_;
  std::string heart_beat_reply_;
  double heart_beat_latency_ = 0.05;
  std::string login_code_reply_;
  double login_code_latency_ = 0.05;
};

class RecordingDelegate final : public HeartBeatPumpDelegate {
 public:
  explicit RecordingDelegate(const std::function<double()>& clock) : clock_(clock) {}

  void OnLogin() override { Record("login"); }
  void OnLogout() override { Record("logout"); }
  void OnDisconnected() override { Record("disconnected"); }
  bool HasLumoraProcess() override { return has_process; }

  std::vector<double> TimesOf(const std::string& event) const {
    std::vector<double> times;
    for (const auto& entry : events)
      if (entry.first == event)
        times.push_back(entry.second);
    return times;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : events)
      names.push_back(entry.first);
    return names;
  }

  bool has_process = true;
  std::vector<std::pair<std::string, double>> events;

 private:
  void Record(const std::string& event) { events.emplace_back(event, clock_()); }

  const std::function<double()> clock_;
};

class HeartBeatPumpTest : public shell_test::VirtualThreadsTest {
 protected:
  HeartBeatPumpTest() : delegate_([this] { return Elapsed(); }) {
    zuv::SetAccountProfilesForTesting(&registry_);
    auto channel = std::make_unique<ScriptedChannel>([this] { return Elapsed(); });
    channel_ = channel.get();
    pump_ = std::make_unique<HeartBeatPump>(&delegate_, std::move(channel));
  }

  ~HeartBeatPumpTest() override {
    pump_.reset();
    zuv::SetAccountProfilesForTesting(nullptr);
  }

  FakeProfileRegistry registry_;
  RecordingDelegate delegate_;
  ScriptedChannel* channel_ = nullptr;  // owned by the pump
  std::unique_ptr<HeartBeatPump> pump_;
};

// Each time in |actual| lies within |slack| seconds after its |expected|.
void ExpectTimes(const std::vector<double>& expected,
                 const std::vector<double>& actual,
                 double slack = 0.001) {
  ASSERT_EQ(expected.size(), actual.size()) << testing::PrintToString(actual);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_GE(actual[i], expected[i] - 1e-6) << "entry " << i;
    EXPECT_LE(actual[i], expected[i] + slack) << "entry " << i;
  }
}

TEST_F(HeartBeatPumpTest, AnswerForTheAccountHereBeatsAgainFiveSecondsLater) {
  registry_.LogIn(kVidA);
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
  pump_->Init();
  EXPECT_EQ(1, channel_->opened());
  FastForwardSeconds(15.17);

  // A beat at once, then 5 s after each answer, which takes 0.05 s.
  ExpectTimes({0, 5.05, 10.10, 15.15}, channel_->TimesOf("lumora_isActive"));
  ExpectTimes({0.05, 5.10, 10.15}, delegate_.TimesOf("login"));
  EXPECT_TRUE(delegate_.TimesOf("disconnected").empty());
  EXPECT_TRUE(channel_->TimesOf("lumora_getSoloAppVCode").empty());
}

TEST_F(HeartBeatPumpTest, AnswerWithoutAccountAgreesWhateverIsLoggedIn) {
  // vid 0: the main client names no account; no login road, also while
  // an account is logged in here.
  registry_.LogIn(kVidA);
  channel_->set_heart_beat_reply(VidReply("0"), 0.05);
  pump_->Init();
  FastForwardSeconds(5.07);
  ExpectTimes({0, 5.05}, channel_->TimesOf("lumora_isActive"));
  ExpectTimes({0.05}, delegate_.TimesOf("login"));
  EXPECT_TRUE(registry_.current()->login_service().logouts().empty());
  EXPECT_EQ(0, registry_.grand().logout_count());
}

TEST_F(HeartBeatPumpTest, NoAnswerWithinTenSecondsDisconnectsAndBeatsAtOnce) {
  pump_->Init();  // the channel never answers
  FastForwardSeconds(30.5);
  ExpectTimes({0, 10, 20, 30}, channel_->TimesOf("lumora_isActive"));
  ExpectTimes({10, 20, 30}, delegate_.TimesOf("disconnected"));
  EXPECT_TRUE(delegate_.TimesOf("login").empty());
}

TEST_F(HeartBeatPumpTest, UnusableAnswers) {
  struct Case {
    const char* name;
    std::string reply;
    // An answer without the data objects disconnects at once; an unusable
    // vid is ignored and the time-out decides.
    std::vector<double> disconnects;
  };
  const Case cases[] = {
      {"no data", R"({"command":"lumora_isActive"})", {0.05, 10}},
      {"data not an object", R"({"command":"lumora_isActive","data":"x"})", {0.05, 10}},
      {"no inner data", R"({"command":"lumora_isActive","data":{"ac_id":"10001"}})", {0.05, 10}},
      {"no vid", ReplyWithData("{}"), {10}},
      {"empty vid", VidReply(""), {10}},
      {"letter after digits", VidReply("123a"), {10}},
      {"sign", VidReply("+123"), {10}},
      {"vid as a number", ReplyWithData(R"({"vid":123})"), {10}},
      {"more than 64 bits", VidReply("18446744073709551616"), {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_.events.clear();
    auto channel = std::make_unique<ScriptedChannel>([this] { return Elapsed(); });
    ScriptedChannel* channel_ptr = channel.get();
    pump_ = std::make_unique<HeartBeatPump>(&delegate_, std::move(channel));
    channel_ptr->set_heart_beat_reply(c.reply, 0.05);
    const double start = Elapsed();
    pump_->Init();
    FastForwardSeconds(10.02);
    std::vector<double> disconnects;
    for (double at : delegate_.TimesOf("disconnected"))
      disconnects.push_back(at - start);
    ExpectTimes(c.disconnects, disconnects);
    std::vector<double> beats;
    for (double at : channel_ptr->TimesOf("lumora_isActive"))
      beats.push_back(at - start);
    ExpectTimes({0, 10}, beats);
    EXPECT_TRUE(delegate_.TimesOf("login").empty());
  }
}

// The IPC loop answers a request it could not send with an error: a beat
// counts as lost at once (one disconnect, the next beat at once), and so
// does a code request, instead of waiting 10 s.
TEST_F(HeartBeatPumpTest, RequestsThatWereNotSentCountAsLostAtOnce) {
  const std::string unsent =
      R"({"command":"lumora_isActive","data":{"ac_id":"10001","errcode":-1,"message":"send failed"}})";
  channel_->set_heart_beat_reply(unsent, 0.05);
  pump_->Init();
  FastForwardSeconds(0.12);
  ExpectTimes({0.05, 0.1}, delegate_.TimesOf("disconnected"));
  ExpectTimes({0, 0.05, 0.1}, channel_->TimesOf("lumora_isActive"));

  delegate_.events.clear();
  auto channel = std::make_unique<ScriptedChannel>([this] { return Elapsed(); });
  ScriptedChannel* code_channel = channel.get();
  pump_ = std::make_unique<HeartBeatPump>(&delegate_, std::move(channel));
  code_channel->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
  code_channel->set_login_code_reply(
      R"({"command":"lumora_getSoloAppVCode","data":{"ac_id":"10002","errcode":-1,"message":"send failed"}})",
      0.05);
  const double start = Elapsed();
  pump_->Init();
  FastForwardSeconds(0.12);
  std::vector<double> disconnects;
  for (double at : delegate_.TimesOf("disconnected"))
    disconnects.push_back(at - start);
  ExpectTimes({0.1}, disconnects);
  std::vector<double> beats;
  for (double at : code_channel->TimesOf("lumora_isActive"))
    beats.push_back(at - start);
  ExpectTimes({0, 0.1}, beats);
  EXPECT_TRUE(registry_.grand().core().calls().empty());
}

TEST_F(HeartBeatPumpTest, LateAnswerLetsTheTimeOutFireFirst) {
  registry_.LogIn(kVidA);
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 6);
  pump_->Init();
  FastForwardSeconds(10.5);
  // The answer at 6 s schedules a beat for 11 s; the reply time-out of the
  // first beat still fires at 10 s and beats at once.
  ExpectTimes({6}, delegate_.TimesOf("login"));
  ExpectTimes({10}, delegate_.TimesOf("disconnected"));
  ExpectTimes({0, 10}, channel_->TimesOf("lumora_isActive"));
  FastForwardSeconds(1);
  ExpectTimes({0, 10, 11}, channel_->TimesOf("lumora_isActive"));
}

TEST_F(HeartBeatPumpTest, NoMainClientStopsThePumpUntilNotification17) {
  delegate_.has_process = false;
  pump_->Init();
  FastForwardSeconds(60);
  EXPECT_TRUE(channel_->requests().empty());
  ExpectTimes({0}, delegate_.TimesOf("disconnected"));

  delegate_.has_process = true;
  channel_->set_heart_beat_reply(VidReply("0"));
  content::NotificationService::current()->Notify(NOTIFICATION_PROFILE_IO_DATA_TGTINVALID,
                                                  content::NotificationService::AllSources(),
                                                  content::NotificationService::NoDetails());
  RunUntilIdle();
  ExpectTimes({60}, channel_->TimesOf("lumora_isActive"));
}

TEST_F(HeartBeatPumpTest, Notification17BeforeTheFirstBeatJoinsIt) {
  // A grand session without a ticket announces 17 during start-up, before
  // the first beat has run: one chain of beats, not two.
  channel_->set_heart_beat_reply(VidReply("0"), 0.05);
  pump_->Init();
  content::NotificationService::current()->Notify(NOTIFICATION_PROFILE_IO_DATA_TGTINVALID,
                                                  content::NotificationService::AllSources(),
                                                  content::NotificationService::NoDetails());
  FastForwardSeconds(5.07);
  ExpectTimes({0, 5.05}, channel_->TimesOf("lumora_isActive"));
}

TEST_F(HeartBeatPumpTest, Notification17WhileABeatAwaitsItsAnswerJoinsIt) {
  // Notification 17 lands after the first beat went out and before its
  // answer (the grand session's start-up notice on a busy machine): that
  // answer serves it, and one chain of beats goes on, not two.
  registry_.LogIn(kVidA);
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
  pump_->Init();
  FastForwardSeconds(0.01);
  content::NotificationService::current()->Notify(NOTIFICATION_PROFILE_IO_DATA_TGTINVALID,
                                                  content::NotificationService::AllSources(),
                                                  content::NotificationService::NoDetails());
  FastForwardSeconds(10.12);
  ExpectTimes({0, 5.05, 10.10}, channel_->TimesOf("lumora_isActive"));
  ExpectTimes({0.05, 5.10}, delegate_.TimesOf("login"));
}

TEST_F(HeartBeatPumpTest, ANewAccountIsAskedForOneCodeWhenNotification17JoinsTheBeat) {
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidB)), 0.05);
  channel_->set_login_code_reply(CodeReply("vc", "c"), 0.05);
  registry_.grand().core().SetResult(0, kVidB, base::TimeDelta::FromSeconds(30));
  pump_->Init();
  FastForwardSeconds(0.01);
  content::NotificationService::current()->Notify(NOTIFICATION_PROFILE_IO_DATA_TGTINVALID,
                                                  content::NotificationService::AllSources(),
                                                  content::NotificationService::NoDetails());
  FastForwardSeconds(1);
  ExpectTimes({0}, channel_->TimesOf("lumora_isActive"));
  ExpectTimes({0.05}, channel_->TimesOf("lumora_getSoloAppVCode"));
  EXPECT_EQ(1u, registry_.grand().core().calls().size());
}

TEST_F(HeartBeatPumpTest, AnswersSlowerThanFiveSecondsKeepOneChain) {
  // Each answer takes 6 s: the first schedules a beat for 11 s while its
  // time-out beats at 10 s. The beat at 11 s supersedes the one at 10 s,
  // whose answer is dropped; so each round is one time-out's beat and one
  // scheduled beat, and the rounds do not multiply.
  registry_.LogIn(kVidA);
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 6);
  pump_->Init();
  FastForwardSeconds(33.5);
  ExpectTimes({0, 10, 11, 21, 22, 32, 33}, channel_->TimesOf("lumora_isActive"));
  ExpectTimes({6, 17, 28}, delegate_.TimesOf("login"));
}

TEST_F(HeartBeatPumpTest, AccountSwitchLogsTheOldAccountOutAndTheNewOneIn) {
  registry_.LogIn(kVidA);
  shell_test::FakeProfile* old_profile = registry_.current();
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidB)), 0.05);
  channel_->set_login_code_reply(CodeReply("vc-1", "c-1"), 0.05);
  // The grand login takes longer than the reply time-out: no time-out runs
  // while a login does.
  registry_.grand().core().SetResult(0, kVidB, base::TimeDelta::FromSeconds(12));
  registry_.ProfileOf(kVidB)->login_service().SetResult(0, base::TimeDelta::FromSeconds(1));
  ipc::test::LogRecorder log;

  pump_->Init();
  FastForwardSeconds(0.06);
  // Answer B at 0.05: A is logged out at once, then the code is fetched.
  ASSERT_EQ(1u, old_profile->login_service().logouts().size());
  EXPECT_FALSE(old_profile->login_service().logouts()[0]);
  EXPECT_EQ(1, registry_.grand().logout_count());
  ExpectTimes({0.05}, delegate_.TimesOf("logout"));
  ExpectTimes({0.05}, channel_->TimesOf("lumora_getSoloAppVCode"));

  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidB)), 0.05);
  FastForwardSeconds(13.1 - Elapsed());
  // Code at 0.10; grand login done at 12.10; account login done at 13.10.
  ASSERT_EQ(1u, registry_.grand().core().calls().size());
  EXPECT_EQ("vc-1", registry_.grand().core().calls()[0].vcode);
  EXPECT_EQ("c-1", registry_.grand().core().calls()[0].code);
  EXPECT_EQ(std::vector<uint64_t>({kVidB}), registry_.profile_changes());
  EXPECT_EQ(std::vector<uint64_t>({kVidB}), registry_.ProfileOf(kVidB)->login_service().logins());
  EXPECT_TRUE(delegate_.TimesOf("disconnected").empty());
  ExpectTimes({13.10}, delegate_.TimesOf("login"));
  EXPECT_FALSE(pump_->login_in_progress());

  // The finished login beats at once; B is now the account here.
  FastForwardSeconds(18.17 - Elapsed());
  ExpectTimes({0, 13.10, 18.15}, channel_->TimesOf("lumora_isActive"));
  ExpectTimes({13.10, 13.15}, delegate_.TimesOf("login"));
  EXPECT_EQ(kVidB, registry_.current()->GetVid());
  EXPECT_EQ(1u, channel_->TimesOf("lumora_getSoloAppVCode").size());
  EXPECT_EQ(std::vector<std::string>({"logout", "login", "login"}), delegate_.Names());
  EXPECT_TRUE(log.Contains("[Login] LoginForSoloApp callback"));
}

TEST_F(HeartBeatPumpTest, FirstLoginDoesNotLogAnybodyOut) {
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
  channel_->set_login_code_reply(CodeReply("vc", "c"), 0.05);
  registry_.grand().core().SetResult(0, kVidA, base::TimeDelta::FromMilliseconds(100));
  pump_->Init();
  FastForwardSeconds(1);
  EXPECT_EQ(0, registry_.grand().logout_count());
  EXPECT_EQ(std::vector<uint64_t>({kVidA}), registry_.ProfileOf(kVidA)->login_service().logins());
  // The login, then the beat it starts, which now agrees.
  EXPECT_EQ(std::vector<std::string>({"logout", "login", "login"}), delegate_.Names());
  EXPECT_EQ(kVidA, registry_.current()->GetVid());
}

TEST_F(HeartBeatPumpTest, SecondLoginCodeDuringALoginRetriesTheBeatIn900Ms) {
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidB)), 0.05);
  channel_->set_login_code_reply(CodeReply("vc", "c"), 0.05);
  registry_.grand().core().SetResult(0, kVidB, base::TimeDelta::FromSeconds(30));
  ipc::test::LogRecorder log;
  pump_->Init();
  FastForwardSeconds(0.2);
  EXPECT_TRUE(pump_->login_in_progress());

  // The ticket turns invalid while the login runs: a beat, the same
  // account, a second code, and no second login.
  content::NotificationService::current()->Notify(NOTIFICATION_PROFILE_IO_DATA_TGTINVALID,
                                                  content::NotificationService::AllSources(),
                                                  content::NotificationService::NoDetails());
  FastForwardSeconds(2.05);
  EXPECT_EQ(1u, registry_.grand().core().calls().size());
  // Beats: 0, 0.2 (forced), then 0.9 s after each code (0.2 + 0.1 + 0.9 ...).
  ExpectTimes({0, 0.2, 1.2, 2.2}, channel_->TimesOf("lumora_isActive"));
  EXPECT_TRUE(log.Contains("[Login] ZuvMainWindow::doIPCLogin() callback LoginBySoloAuthInfo:1"));
  EXPECT_TRUE(delegate_.TimesOf("disconnected").empty());
}

// The main client goes while the code request is on its way, so it is never
// answered: 10 s later that counts as a lost beat and the pump beats again,
// instead of waiting for ever.
TEST_F(HeartBeatPumpTest, UnansweredLoginCodeDisconnectsAfterTenSeconds) {
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
  channel_->set_login_code_reply(std::string());  // never answered
  pump_->Init();
  FastForwardSeconds(10.07);  // before the new beat's answer
  ExpectTimes({0.05}, channel_->TimesOf("lumora_getSoloAppVCode"));
  ExpectTimes({10.05}, delegate_.TimesOf("disconnected"));
  ExpectTimes({0, 10.05}, channel_->TimesOf("lumora_isActive"));
  EXPECT_TRUE(registry_.grand().core().calls().empty());
}

TEST_F(HeartBeatPumpTest, UnusableLoginCodesDisconnect) {
  const std::string cases[] = {
      R"({"command":"lumora_getSoloAppVCode"})",
      ReplyWithData("{}"),
      CodeReply("", "c"),
      CodeReply("vc", ""),
      ReplyWithData(R"({"vcode":"vc"})"),
      ReplyWithData(R"({"vcode":"vc","code":7})"),
  };
  for (const std::string& reply : cases) {
    SCOPED_TRACE(reply);
    delegate_.events.clear();
    auto channel = std::make_unique<ScriptedChannel>([this] { return Elapsed(); });
    channel->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
    channel->set_login_code_reply(reply, 0.05);
    pump_ = std::make_unique<HeartBeatPump>(&delegate_, std::move(channel));
    pump_->Init();
    FastForwardSeconds(0.2);
    EXPECT_EQ(std::vector<std::string>({"logout", "disconnected"}), delegate_.Names());
    EXPECT_TRUE(registry_.grand().core().calls().empty());
    EXPECT_FALSE(pump_->login_in_progress());
  }
}

TEST_F(HeartBeatPumpTest, FailedLoginsBeatAgainAtOnce) {
  struct Case {
    const char* name;
    int32_t grand_error;
    int32_t account_error;
    double failed_at;  // when the failure comes back
  };
  const Case cases[] = {
      {"grand login", 7, 0, 0.2},
      {"account login", 0, 9, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_.events.clear();
    ipc::test::LogRecorder log;
    auto channel = std::make_unique<ScriptedChannel>([this] { return Elapsed(); });
    ScriptedChannel* channel_ptr = channel.get();
    channel->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
    channel->set_login_code_reply(CodeReply("vc", "c"), 0.05);
    pump_ = std::make_unique<HeartBeatPump>(&delegate_, std::move(channel));
    registry_.grand().core().SetResult(c.grand_error, kVidA,
                                       base::TimeDelta::FromMilliseconds(100));
    registry_.ProfileOf(kVidA)->login_service().SetResult(
        c.account_error, base::TimeDelta::FromMilliseconds(100));
    const double start = Elapsed();
    pump_->Init();
    FastForwardSeconds(c.failed_at + 0.01);
    std::vector<double> beats;
    for (double at : channel_ptr->TimesOf("lumora_isActive"))
      beats.push_back(at - start);
    ExpectTimes({0, c.failed_at}, beats);
    EXPECT_TRUE(delegate_.TimesOf("login").empty());
    EXPECT_FALSE(pump_->login_in_progress());
    EXPECT_TRUE(log.Contains(c.grand_error ? "[Login] LoginBySoloAuthInfo failed lec=7"
                                           : "[Login] LoginForSoloApp failed lec=9"));
    pump_.reset();
    FastForwardSeconds(1);  // drops what is left
    registry_.grand().set_login_status(0);
  }
}

// The CGI host refuses every connection, so each grand login fails within
// milliseconds. The logins are spaced 1, 2, 4, 8 s apart instead of
// following each other as fast as the main client answers; the beats go on
// meanwhile, never more than 5 s apart.
TEST_F(HeartBeatPumpTest, LoginsThatFailAtOnceAreSpacedByADoublingBackOff) {
  constexpr int32_t kConnectionRefused = -10001;
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
  channel_->set_login_code_reply(CodeReply("vc", "c"), 0.05);
  registry_.grand().core().SetResult(kConnectionRefused, 0, base::TimeDelta::FromMilliseconds(5));
  ipc::test::LogRecorder log;
  pump_->Init();
  FastForwardSeconds(30);

  // A login: the beat at t, its answer at t + 0.05, the code at t + 0.10,
  // the failure at t + 0.105. The next login's beat comes when the wait
  // that failure started has passed.
  ExpectTimes({0.05, 1.155, 3.26, 7.365, 15.47}, channel_->TimesOf("lumora_getSoloAppVCode"));
  EXPECT_EQ(5u, registry_.grand().core().calls().size());
  const std::vector<double> beats = channel_->TimesOf("lumora_isActive");
  EXPECT_LE(beats.size(), 16u);
  for (size_t i = 1; i < beats.size(); ++i)
    EXPECT_LE(beats[i] - beats[i - 1], 5.05 + 1e-6) << "beat " << i;
  EXPECT_TRUE(log.Contains("[Login] login retry in 950 ms"));
  EXPECT_TRUE(delegate_.TimesOf("login").empty());
  EXPECT_TRUE(delegate_.TimesOf("disconnected").empty());
  // Each login, and only a login, announced the switch.
  EXPECT_EQ(5u, delegate_.TimesOf("logout").size());
}

TEST_F(HeartBeatPumpTest, ForcedBeatsDuringABackOffAddNoChainOfBeats) {
  // The ticket turns invalid again and again while a login waits: each
  // forced beat is answered, and one beat stays scheduled after it.
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
  channel_->set_login_code_reply(CodeReply("vc", "c"), 0.05);
  registry_.grand().core().SetResult(7, 0, base::TimeDelta::FromMilliseconds(5));
  pump_->Init();
  FastForwardSeconds(7.5);  // four failed logins: the next one waits 8 s
  ASSERT_EQ(4u, registry_.grand().core().calls().size());
  for (int i = 0; i < 3; ++i) {
    content::NotificationService::current()->Notify(NOTIFICATION_PROFILE_IO_DATA_TGTINVALID,
                                                    content::NotificationService::AllSources(),
                                                    content::NotificationService::NoDetails());
    FastForwardSeconds(0.1);
  }
  const size_t before = channel_->TimesOf("lumora_isActive").size();
  FastForwardSeconds(5);
  // From the last forced beat: one beat 5 s later, not one per forced beat.
  EXPECT_EQ(before + 1, channel_->TimesOf("lumora_isActive").size());
}

TEST_F(HeartBeatPumpTest, ASuccessfulLoginResetsTheBackOff) {
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
  channel_->set_login_code_reply(CodeReply("vc", "c"), 0.05);
  registry_.grand().core().SetResult(7, 0, base::TimeDelta::FromMilliseconds(5));
  pump_->Init();
  FastForwardSeconds(7.4);  // failures at 0.105, 1.21, 3.315: the next waits 8 s
  ASSERT_EQ(3u, registry_.grand().core().calls().size());
  EXPECT_EQ(base::TimeDelta::FromSeconds(8), pump_->login_backoff().next_delay());

  // The fourth login succeeds; the account is logged in and beats agree.
  registry_.grand().core().SetResult(0, kVidA, base::TimeDelta::FromMilliseconds(5));
  FastForwardSeconds(0.2);
  ASSERT_EQ(4u, registry_.grand().core().calls().size());
  // The login, then the beat it starts, which agrees.
  EXPECT_EQ(2u, delegate_.TimesOf("login").size());
  EXPECT_EQ(LoginBackoff::kFirstDelay, pump_->login_backoff().next_delay());

  // The main client switches to B, whose login fails: 1 s to the next one.
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidB)), 0.05);
  registry_.grand().core().SetResult(7, 0, base::TimeDelta::FromMilliseconds(5));
  const double switched = Elapsed();
  FastForwardSeconds(7);
  const std::vector<double> codes = channel_->TimesOf("lumora_getSoloAppVCode");
  ASSERT_EQ(6u, codes.size());
  EXPECT_NEAR(1.105, codes[5] - codes[4], 0.001);
  EXPECT_GT(codes[4], switched);
}

TEST_F(HeartBeatPumpTest, GrandLoginWithoutVidTakesTheLastCorporation) {
  registry_.grand().AddCorp(kVidA, 1);
  registry_.grand().AddCorp(kVidB, 2);
  pump_->LoginAccout(0);
  EXPECT_EQ(std::vector<uint64_t>({kVidB}), registry_.profile_changes());
  RunUntilIdle();
  EXPECT_EQ(std::vector<uint64_t>({kVidB}), registry_.ProfileOf(kVidB)->login_service().logins());
}

TEST_F(HeartBeatPumpTest, ProfileWithoutLoginServiceStopsThePump) {
  registry_.ProfileOf(kVidA)->set_has_login_service(false);
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 0.05);
  channel_->set_login_code_reply(CodeReply("vc", "c"), 0.05);
  registry_.grand().core().SetResult(0, kVidA, base::TimeDelta::FromMilliseconds(100));
  ipc::test::LogRecorder log;
  pump_->Init();
  FastForwardSeconds(60);
  EXPECT_TRUE(log.Contains("[Login] ZuvMainWindow::LoginAccout() LoginForSoloApp login is nil"));
  EXPECT_EQ(1u, channel_->TimesOf("lumora_isActive").size());
  EXPECT_FALSE(pump_->login_in_progress());
  EXPECT_TRUE(delegate_.TimesOf("disconnected").empty());
}

TEST_F(HeartBeatPumpTest, ProfileThatCannotBeLoadedIsReported) {
  registry_.set_can_load_profiles(false);
  ipc::test::LogRecorder log;
  pump_->LoginAccout(kVidA);
  EXPECT_TRUE(log.Contains("[Login] Can NOT find profile!!!!", logging::LOG_ERROR));
}

TEST_F(HeartBeatPumpTest, NothingRunsAfterThePumpIsGone) {
  registry_.LogIn(kVidA);
  channel_->set_heart_beat_reply(VidReply(std::to_string(kVidA)), 1);
  pump_->Init();
  RunUntilIdle();  // the beat is out, its answer comes at 1 s
  pump_.reset();
  FastForwardSeconds(30);
  EXPECT_TRUE(delegate_.events.empty());
}

}  // namespace
