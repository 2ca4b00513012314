// IPCCommands through the process-wide IPC loop, against the stand-in main
// client running as a separate process.

#include "utils/ipc/ipc_commands.h"

#include <unistd.h>

#include <functional>
#include <mutex>

#include "base/bind.h"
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
using JsonObjectPtr = std::shared_ptr<lumora::json::JsonObject>;

class IPCCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    port_ = base::StringPrintf("cmd-%d-%d", static_cast<int>(getpid()), ++count);
    ASSERT_TRUE(stand_in_.Start(port_));
    ipc::setServerPortName(port_);
    ProcessTestDelegate()->Clear();
  }

  // A callback that counts its replies.
  IPCReplyCallback Counting() {
    return base::Bind(
        [](IPCCommandsTest* self, std::shared_ptr<rapidjson::Document> reply) {
          std::lock_guard<std::mutex> hold(self->lock_);
          self->replies_.push_back(reply);
        },
        base::Unretained(this));
  }
  size_t reply_count() {
    std::lock_guard<std::mutex> hold(lock_);
    return replies_.size();
  }

  // Replies are counted on the UI thread; the fixture outlives them because
  // every test waits for what it sent.
  void TearDown() override { ProcessTestDelegate()->FlushThreads(); }

  LogRecorder log_;
  MainClientStandIn stand_in_;
  std::string port_;
  std::mutex lock_;
  std::vector<std::shared_ptr<rapidjson::Document>> replies_;
};

JsonObjectPtr Marked() {
  JsonObjectPtr data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
  data->AddMember("marker", 7);
  return data;
}

TEST_F(IPCCommandsTest, EveryOperationSendsItsCommandAndLogsBothWays) {
  IPCCommands* commands = IPCCommands::GetInstance();
  using Send = std::function<void(const IPCReplyCallback&)>;
  struct Case {
    Send send;
    const char* command;
    const char* send_log;
    const char* reply_log;  // null when the operation logs no reply
  };
  const Case cases[] = {
      {[&](const IPCReplyCallback& cb) { commands->LoginByIPC(cb); }, "lumora_getSoloAppVCode",
       "[IPC] IPCCommands::LoginByIPC", "[IPC] fetchVCodeByIPC callback"},
      {[&](const IPCReplyCallback& cb) { commands->ShowUserInfoWindowByIPC(Marked(), cb); },
       "lumora_viewProfile", "[IPC] IPCCommands::ShowUserInfoWindowByIPC", nullptr},
      {[&](const IPCReplyCallback& cb) { commands->GetUserInfoByIPC(Marked(), cb); },
       "lumora_getContactsInfo", "[IPC] IPCCommands::GetUserInfoByIPC",
       "[IPC] GetUserInfoByIPC CreateNewRequestJSONCommand callback"},
      {[&](const IPCReplyCallback& cb) { commands->SelectUserByIPC(Marked(), cb); },
       "lumora_selectContacts", "[IPC] IPCCommands::SelectUserByIPC",
       "[IPC] SelectUserByIPC CreateNewRequestJSONCommand callback"},
      {[&](const IPCReplyCallback& cb) { commands->SelectConversationsByIPC(Marked(), cb); },
       "lumora_selectConversations", "[IPC] IPCCommands::SelectConversationsByIPC",
       "[IPC] SelectConversationsByIPC CreateNewRequestJSONCommand callback"},
      {[&](const IPCReplyCallback& cb) { commands->GetCommandInfo(Marked(), cb); },
       "lumora_getCommandInfo", "[IPC] IPCCommands::GetCommandInfo",
       "[IPC] GetCommandInfo CreateNewRequestJSONCommand callback"},
      {[&](const IPCReplyCallback& cb) { commands->GetHeartBeat(Marked(), cb); },
       "lumora_isActive", "[IPC] IPCCommands::GetHeartBeat",
       "[IPC] GetHeartBeat CreateNewRequestJSONCommand callback"},
      {[&](const IPCReplyCallback& cb) { commands->ShowMeetingSummary(Marked(), cb); },
       "lumora_showMeetingSummary", "[IPC] IPCCommands::ShowMeetingSummary",
       "[IPC] ShowMeetingSummary CreateNewRequestJSONCommand callback"},
  };
  // The commands sent through CommonIPCCommand by the program's senders.
  const char* common[] = {
      "lumora_meetingAppWindowShow", "lumora_rwConferenceQuitKey", "lumora_getZuvMeetingConfig",
      "lumora_setZuvMeetingConfig",  "lumora_getPlennoEnabled",    "lumora_showDockWindow",
      "lumora_closeDockWindow",      "lumora_showSelectWindow",    "lumora_selectDocuments",
      "lumora_hasMeetingDevice",     "lumora_showMeetingDevice",
  };

  for (const Case& c : cases)
    c.send(Counting());
  for (const char* command : common)
    commands->CommonIPCCommand(command, Marked(), Counting());
  const size_t total = sizeof(cases) / sizeof(cases[0]) + sizeof(common) / sizeof(common[0]);
  ASSERT_TRUE(ProcessTestDelegate()->WaitFor([&] { return reply_count() == total; }));

  for (const Case& c : cases) {
    EXPECT_TRUE(log_.Contains(c.send_log)) << c.command;
    if (c.reply_log) {
      EXPECT_EQ(1, log_.Count(c.reply_log)) << c.command;
    }
    auto records = stand_in_.Records(c.command);
    ASSERT_EQ(1u, records.size()) << c.command;
    const rapidjson::Value& data = (*records[0])["data"];
    EXPECT_EQ(c.command != std::string("lumora_getSoloAppVCode"), data.HasMember("marker"))
        << c.command;
  }
  EXPECT_FALSE(log_.Contains("ShowUserInfoWindowByIPC CreateNewRequestJSONCommand callback"));
  for (const char* command : common) {
    EXPECT_TRUE(log_.Contains(std::string("[IPC] IPCCommands for ") + command));
    EXPECT_EQ(1, log_.Count(std::string("[IPC] for ") + command +
                            " CreateNewRequestJSONCommand callback"));
    auto records = stand_in_.Records(command);
    ASSERT_EQ(1u, records.size()) << command;
    EXPECT_EQ(7, (*records[0])["data"]["marker"].GetInt());
  }
}

TEST_F(IPCCommandsTest, LoginSendsOnlyTheIdAndMessage) {
  IPCCommands::GetInstance()->LoginByIPC(Counting());
  ASSERT_TRUE(ProcessTestDelegate()->WaitFor([&] { return reply_count() == 1; }));
  auto records = stand_in_.Records("lumora_getSoloAppVCode");
  ASSERT_EQ(1u, records.size());
  const rapidjson::Value& data = (*records[0])["data"];
  EXPECT_EQ(2u, data.MemberCount());
  EXPECT_TRUE(data["ac_id"].IsString());
  EXPECT_STREQ("", data["message"].GetString());
  // The caller gets the whole reply package.
  std::shared_ptr<rapidjson::Document> reply = replies_.at(0);
  EXPECT_STREQ("stand-in-vcode-0001", (*reply)["data"]["data"]["vcode"].GetString());
}

TEST_F(IPCCommandsTest, NullCallbackRepliesAreOnlyLogged) {
  IPCCommands::GetInstance()->GetHeartBeat(Marked(), IPCReplyCallback());
  ASSERT_TRUE(log_.WaitFor("[IPC] GetHeartBeat CreateNewRequestJSONCommand callback"));
}

TEST_F(IPCCommandsTest, OneInstanceStartsTheWorkerOnce) {
  IPCCommands* first = IPCCommands::GetInstance();
  log_.Clear();
  EXPECT_EQ(first, IPCCommands::GetInstance());
  const std::string local_port = IPCLoop::GetInstance()->impl()->local_port_name();
  EXPECT_FALSE(local_port.empty());
  first->EstablishIPC();
  EXPECT_TRUE(log_.Contains("IPCLoop::Start()"));
  EXPECT_FALSE(log_.Contains("[IPC] g_pmWorkerThread init"));
  EXPECT_EQ(local_port, IPCLoop::GetInstance()->impl()->local_port_name());
}

}  // namespace
