// The mirrored meeting settings against the stand-in main client. The
// stand-in leaves the fetch unanswered; each test answers it when it wants
// to, so the order of local reads and the fetch reply is fixed.

#include "utils/meeting_config/meeting_config.h"

#include <unistd.h>

#include <QDateTime>
#include <QStringList>

#include "base/strings/stringprintf.h"
#include "gtest/gtest.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace {

using ipc::test::LogRecorder;
using ipc::test::MainClientStandIn;
using ipc::test::ProcessTestDelegate;

constexpr char kGet[] = "lumora_getZuvMeetingConfig";
constexpr char kSet[] = "lumora_setZuvMeetingConfig";
const QString kLevel = QStringLiteral("meeting_facebeauty_level");
const QString kMirror = QStringLiteral("meeting_enable_video_mirror");

// Gives the fixture an object it constructs and destroys itself, so no stored setting carries over
// from one test to the next.
class TestMeetingConfig final : public zuv::MeetingConfig {
 public:
  TestMeetingConfig() = default;
};

class MeetingConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    const std::string port = base::StringPrintf("cfg-%d-%d", static_cast<int>(getpid()), ++count);
    ASSERT_TRUE(stand_in_.Start(port, R"({"extends": "default", "replies": {"lumora_getZuvMeetingConfig": {"silent": true}}})"));
    ipc::setServerPortName(port);
    // Made and used on the UI thread, where its replies arrive.
    OnUI([this] { config_ = std::make_unique<TestMeetingConfig>(); });
    // AnswerFetch looks up the recorded fetch to copy its ac_id, so the fetch must have arrived
    // before a test body runs.
    ASSERT_TRUE(stand_in_.WaitForPackages(kGet, 1));
  }

  // Destroys the config on the UI thread, where it was made. Left to the fixture's destructor, it
  // would go away on the test thread.
  void TearDown() override {
    OnUI([this] { config_.reset(); });
  }

  // Callers pass lambdas that capture locals by reference and read them straight afterwards, so
  // this must not return before the task has run.
  void OnUI(const std::function<void()>& task) { ProcessTestDelegate()->RunOnUIThread(task); }
  int GetInt(const QString& key, int fallback) {
    int value = 0;
    OnUI([&] { value = config_->GetIntValue(key, fallback); });
    return value;
  }
  bool GetBool(const QString& key, bool fallback) {
    bool value = false;
    OnUI([&] { value = config_->GetBoolValue(key, fallback); });
    return value;
  }

  // Answers the pending fetch with |payload| (a JSON object, or "" for an
  // answer without one) and waits until the reply was handled.
  void AnswerFetch(const std::string& payload) {
    auto records = stand_in_.Records(kGet);
    ASSERT_EQ(1u, records.size());
    // The reply echoes the ac_id of the recorded request, so the id is read from the record and
    // not made up here.
    const std::string ac_id = (*records[0])["ac_id"].GetString();
    // Builds the tail of the reply's data object. A payload of {"a":1} becomes ,"data":{"a":1}
    // after the message member; an empty payload adds nothing, so the object ends up with ac_id
    // and message alone.
    const std::string inner = payload.empty() ? std::string() : ",\"data\":" + payload;
    ASSERT_TRUE(stand_in_.ControlOk(base::StringPrintf(
        R"({"op":"send","frames":[{"components":[{"packages":[
             {"json":{"command":"%s","data":{"ac_id":"%s","message":""%s}}}]}]}]})",
        kGet, ac_id.c_str(), inner.c_str())));
    // The reply has been handled once its log line shows.
    const std::string handled =
        payload.empty() ? "[IPC] for lumora_getZuvMeetingConfig CreateNewRequestJSONCommand callback"
                        : "[UI] MeetingConfig::InitConfig finished.";
    // Without a payload InitConfig never logs that it finished, hence the more general callback
    // line to wait for in that case.
    ASSERT_TRUE(log_.WaitFor(handled));
    // The log line can show while the handler is still running; the flush lets work already queued
    // finish before the test reads any state.
    ProcessTestDelegate()->FlushThreads();
  }

  // The "data" of each set request the stand-in received, as compact text
  // without "ac_id" and "message".
  std::vector<std::string> Sets() {
    std::vector<std::string> sets;
    for (auto& record : stand_in_.Records(kSet)) {
      // RapidJSON's RemoveMember moves the last member into the gap, so the key order in the
      // resulting text can depend on where ac_id and message stood. Removing a member that is
      // already gone does nothing.
      rapidjson::Value& data = (*record)["data"];
      data.RemoveMember("ac_id");
      data.RemoveMember("message");
      lumora::json::JsonBuilder builder;
      sets.push_back(builder.Build(data));
    }
    return sets;
  }

  // Sends a marker set and waits for it, so that every set sent before it
  // has arrived too.
  void Settle() {
    // The number grows with each call because a set with an unchanged value is not sent: a second
    // marker with the same text would never arrive. The first call sends {"settle":"1"}, the next
    // {"settle":"2"}.
    OnUI([this] { config_->SetStringValue("settle", QString::number(++settles_)); });
    // Polls every 10 ms for at most 1500 rounds, about 15 seconds, then lets the assertion below
    // decide.
    for (int tries = 0; tries < 1500 && !SettledIn(Sets()); ++tries)
      usleep(10 * 1000);
    ASSERT_TRUE(SettledIn(Sets()));
  }
  // Looks at the last set only. This works as long as sets arrive in sending order and nothing is
  // set after the marker.
  bool SettledIn(const std::vector<std::string>& sets) {
    return !sets.empty() && sets.back() == base::StringPrintf("{\"settle\":\"%d\"}", settles_);
  }
  // Takes off just the newest marker; one from an earlier Settle in the same test would stay in
  // the list.
  std::vector<std::string> SetsBeforeSettle() {
    Settle();
    std::vector<std::string> sets = Sets();
    sets.pop_back();
    return sets;
  }

  LogRecorder log_;
  MainClientStandIn stand_in_;
  std::unique_ptr<TestMeetingConfig> config_;
  int settles_ = 0;
};

// The early read stores its fallback 20 as a local value. When the fetch brings 35, the local 20
// stays, while the mirror setting, never read before, takes the fetched false. The merged map
// differs from the fetched one, so it is dirty and goes back whole in a single set.
TEST_F(MeetingConfigTest, EarlyReadKeepsTheDefaultAndWritesTheWholeMapBack) {
  EXPECT_EQ(20, GetInt(kLevel, 20));
  EXPECT_TRUE(log_.Contains("[UI] WMeetingConfig::GetIntValue Not initialize"));
  AnswerFetch(R"({"meeting_facebeauty_level": 35, "meeting_enable_video_mirror": false})");
  EXPECT_TRUE(log_.Contains("[UI] MeetingConfig::InitConfig finished. is_dirty:1"));
  // A fallback of 99 tells the cases apart: 20 is the stored value, 35 would be the fetched one
  // and 99 would mean nothing was stored.
  EXPECT_EQ(20, GetInt(kLevel, 99));
  EXPECT_FALSE(GetBool(kMirror, true));
  EXPECT_EQ(std::vector<std::string>(
                {"{\"meeting_enable_video_mirror\":false,\"meeting_facebeauty_level\":20}"}),
            SetsBeforeSettle());
  EXPECT_TRUE(log_.WaitFor("[UI] WMeetingConfig::WriteMeetingConfigByIPC Finished."));
  // Only one fetch, however often reads ran before it answered.
  EXPECT_EQ(1u, stand_in_.Records(kGet).size());
}

TEST_F(MeetingConfigTest, FetchedValuesAnswerReads) {
  AnswerFetch(R"({"meeting_facebeauty_level": 35, "meeting_enable_video_mirror": false})");
  EXPECT_TRUE(log_.Contains("is_dirty:0"));
  EXPECT_EQ(35, GetInt(kLevel, 20));
  EXPECT_FALSE(GetBool(kMirror, true));
  EXPECT_FALSE(log_.Contains("Not initialize"));
  EXPECT_TRUE(SetsBeforeSettle().empty());
}

// The merge goes key by key: the mirror keeps its local true against the fetched false, while the
// level, which has no local value, becomes 35.
TEST_F(MeetingConfigTest, LocalMirrorWinsEvenWithoutALocalLevel) {
  EXPECT_TRUE(GetBool(kMirror, true));
  AnswerFetch(R"({"meeting_facebeauty_level": 35, "meeting_enable_video_mirror": false})");
  EXPECT_TRUE(log_.Contains("is_dirty:1"));
  EXPECT_EQ(35, GetInt(kLevel, 20));
  EXPECT_TRUE(GetBool(kMirror, false));
  EXPECT_EQ(std::vector<std::string>(
                {"{\"meeting_enable_video_mirror\":true,\"meeting_facebeauty_level\":35}"}),
            SetsBeforeSettle());
}

// The reply lacks the mirror key, so reading it yields the fallback. That read sends no set, which
// the empty list at the end confirms.
TEST_F(MeetingConfigTest, OnlyALevelAndNoLocalValuesWritesNothing) {
  AnswerFetch(R"({"meeting_facebeauty_level": 35})");
  EXPECT_TRUE(log_.Contains("[UI] MeetingConfig::InitConfig finished. is_dirty:0"));
  EXPECT_EQ(35, GetInt(kLevel, 20));
  EXPECT_TRUE(GetBool(kMirror, true));  // the default, now stored
  EXPECT_TRUE(SetsBeforeSettle().empty());
}

TEST_F(MeetingConfigTest, ReplyWithoutSettingsLeavesItUninitialised) {
  AnswerFetch("");
  EXPECT_EQ(20, GetInt(kLevel, 20));
  EXPECT_TRUE(GetBool(kMirror, true));
  EXPECT_EQ(1, log_.Count("[UI] WMeetingConfig::GetIntValue Not initialize"));
  EXPECT_EQ(1, log_.Count("[UI] WMeetingConfig::GetBoolValue Not initialize"));
  EXPECT_FALSE(log_.Contains("InitConfig finished"));
  // The marker set goes out although the config was never initialised. Once it has arrived, a
  // second fetch caused by the reads above would have been recorded too.
  Settle();
  EXPECT_EQ(1u, stand_in_.Records(kGet).size());
}

// All writes run before the fetch is answered. Of the eight calls five send something: the
// repeated true is dropped, and the list and the date are types AddVariantData refuses, each
// logging one UnknownType line. The last false is sent because it differs from the stored true.
TEST_F(MeetingConfigTest, WritesSendOneKeyAndSkipUnchangedValues) {
  OnUI([this] {
    config_->SetBoolValue(kMirror, true);
    config_->SetBoolValue(kMirror, true);  // unchanged: nothing is sent
    config_->SetIntegerValue(kLevel, 40);
    config_->SetStringValue("theme", "dark");
    config_->SetMeetingConfig("ratio", QVariant(1.5));
    config_->SetMeetingConfig("list", QVariant(QStringList{"a"}));
    config_->SetMeetingConfig("when", QVariant(QDateTime::currentDateTime()));
    config_->SetBoolValue(kMirror, false);
  });
  EXPECT_EQ(std::vector<std::string>({
                "{\"meeting_enable_video_mirror\":true}",
                "{\"meeting_facebeauty_level\":40}",
                "{\"theme\":\"dark\"}",
                "{\"ratio\":1.5}",
                "{\"meeting_enable_video_mirror\":false}",
            }),
            SetsBeforeSettle());
  EXPECT_EQ(2, log_.Count("[UI] AddVariantData UnknownType"));
  EXPECT_EQ(40, GetInt(kLevel, 20));
}

// Four values are added and four refused, plus the null target below. Five refusals but only two
// UnknownType lines mean that a refusal is not necessarily logged.
TEST(MeetingConfigVariantTest, AddVariantDataTypes) {
  lumora::json::JsonBuilder builder;
  auto data = builder.CreateObject();
  LogRecorder log;
  struct Case {
    QString key;
    QVariant value;
    bool added;
  } cases[] = {
      {"b", QVariant(true), true},
      {"i", QVariant(-3), true},
      {"d", QVariant(0.25), true},
      {"s", QVariant(QString::fromUtf8("t\xC3\xA9xt")), true},
      {"", QVariant(1), false},
      {"invalid", QVariant(), false},
      {"ll", QVariant(static_cast<qlonglong>(1)), false},
      {"list", QVariant(QStringList()), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.added, zuv::MeetingConfig::AddVariantData(data, c.key, c.value))
        << c.key.toStdString();
  EXPECT_FALSE(zuv::MeetingConfig::AddVariantData(nullptr, "x", QVariant(1)));
  EXPECT_EQ("{\"b\":true,\"i\":-3,\"d\":0.25,\"s\":\"t\xC3\xA9xt\"}", builder.Build(data));
  EXPECT_EQ(2, log.Count("[UI] AddVariantData UnknownType"));
}

}  // namespace
