// The IPC loop against the stand-in main client running as a separate
// process: requests and replies, pushed commands, notifications over the
// port, framing edge cases, foreign peers and a vanishing server port.

#include "utils/ipc/ipc_loop.h"

#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "base/bind.h"
#include "base/strings/stringprintf.h"
#include "gtest/gtest.h"
#include "utils/ipc/port_listener.h"
#include "utils/ipc/port_message_worker.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace {

using ipc::test::LogRecorder;
using ipc::test::MainClientStandIn;
using ipc::test::TestIPCDelegate;

constexpr char kSilentCommand[] = "lumora_getCommandInfo";
constexpr char kSilentScenario[] =
    R"({"extends": "default", "replies": {"lumora_getCommandInfo": {"silent": true}}})";

std::string UniquePortName() {
  static std::atomic<int> count{0};
  return base::StringPrintf("main-%d-%d", static_cast<int>(getpid()), ++count);
}

// Replies as they reach the UI thread.
class ReplyLog final {
 public:
  explicit ReplyLog(TestIPCDelegate* delegate) : delegate_(delegate) {}

  IPCReplyCallback Callback() {
    return base::Bind(
        [](ReplyLog* self, std::shared_ptr<rapidjson::Document> reply) { self->Add(reply); },
        base::Unretained(this));
  }

  void Add(const std::shared_ptr<rapidjson::Document>& reply) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      replies_.push_back(reply);
      on_ui_thread_.push_back(delegate_->ui_thread().RunsTasksOnCurrentThread());
    }
    delegate_->Signal();
  }

  size_t size() {
    std::lock_guard<std::mutex> hold(lock_);
    return replies_.size();
  }
  std::shared_ptr<rapidjson::Document> at(size_t i) {
    std::lock_guard<std::mutex> hold(lock_);
    return replies_.at(i);
  }
  bool all_on_ui_thread() {
    std::lock_guard<std::mutex> hold(lock_);
    for (bool on_ui : on_ui_thread_)
      if (!on_ui)
        return false;
    return true;
  }
  // The "ac_id" of each reply, in arrival order.
  std::vector<std::string> ac_ids() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> ids;
    for (const auto& reply : replies_) {
      const rapidjson::Value* data = nullptr;
      std::string ac_id;
      if (GetJsonObjectFromJsonObject(*reply, "data", &data))
        GetStringFromJsonObject(*data, "ac_id", ac_id);
      ids.push_back(ac_id);
    }
    return ids;
  }

 private:
  TestIPCDelegate* const delegate_;
  std::mutex lock_;
  std::vector<std::shared_ptr<rapidjson::Document>> replies_;
  std::vector<bool> on_ui_thread_;
};

// A reply package for the stand-in's "send" op.
std::string ReplyPackage(const std::string& ac_id, const std::string& extra = "") {
  return base::StringPrintf(
      R"({"json": {"command": "%s", "data": {"ac_id": "%s", "message": "", "data": {}}}%s})",
      kSilentCommand, ac_id.c_str(), extra.c_str());
}

constexpr char kLogoutPackage[] =
    R"({"json": {"command": "lumora_didLogout", "data": {"ac_id": "0", "message": "", "data": {}}}})";

// A package header announcing |length| body bytes.
std::string PackageHeader(uint32_t length) {
  std::string header;
  for (int shift = 0; shift < 32; shift += 8)
    header.push_back(static_cast<char>((length >> shift) & 0xFF));
  header.push_back('\0');
  return header;
}

class IPCLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    port_ = UniquePortName();
    ASSERT_TRUE(stand_in_.Start(port_, Scenario()));
    ipc::setServerPortName(port_);
    loop_.Start();
  }

  virtual std::string Scenario() { return std::string(); }

  void Send(const std::string& command) {
    auto data = loop_.CreateNewRequestJSONData();
    data->AddMember("no_encrypt_response", true);
    loop_.SendIPCRequest(loop_.CreateNewRequestJSONCommand(command, data, replies_.Callback()));
  }

  // One answered request, so that the stand-in learns our local port.
  void Introduce() {
    Send("lumora_isActive");
    ASSERT_TRUE(delegate_.WaitFor([this] { return replies_.size() == 1; }));
  }

  // Another process of this user writing one frame to our local port, as
  // anyone of the user may. False when the frame did not go through whole.
  bool SendFromPeer(std::vector<std::string> components) {
    ipc::PortMessage message;
    message.reply_port = "peer";
    message.components = std::move(components);
    std::string error;
    return ipc::SendPortMessage(loop_.impl()->local_port_name(), message, ipc::kSendDeadline,
                                &error);
  }

  size_t CountNotifications(int type) {
    size_t count = 0;
    for (const auto& notification : delegate_.notifications())
      count += notification.type == type;
    return count;
  }

  LogRecorder log_;
  ReplyLog replies_{&delegate_};  // outlives the UI thread that fills it
  TestIPCDelegate delegate_;
  IPCLoop loop_{&delegate_};
  MainClientStandIn stand_in_;
  std::string port_;
};

class SilentIPCLoopTest : public IPCLoopTest {
 protected:
  std::string Scenario() override { return kSilentScenario; }

  // |count| requests the stand-in leaves unanswered, ids 10001 and on.
  void SendSilent(int count) {
    for (int i = 0; i < count; ++i)
      Send(kSilentCommand);
    ASSERT_TRUE(stand_in_.WaitForPackages(kSilentCommand, count));
  }
};

TEST_F(IPCLoopTest, RequestGetsItsReplyOnTheUIThread) {
  Send("lumora_isActive");
  ASSERT_TRUE(delegate_.WaitFor([this] { return replies_.size() == 1; }));
  auto reply = replies_.at(0);
  std::string command;
  ASSERT_TRUE(GetStringFromJsonObject(*reply, "command", command));
  EXPECT_EQ("lumora_isActive", command);
  const rapidjson::Value* data = nullptr;
  const rapidjson::Value* payload = nullptr;
  ASSERT_TRUE(GetJsonObjectFromJsonObject(*reply, "data", &data));
  EXPECT_EQ("10001", GetStringFromJsonObjectDefault(*data, "ac_id", ""));
  ASSERT_TRUE(GetJsonObjectFromJsonObject(*data, "data", &payload));
  EXPECT_EQ("8444249301320681", GetStringFromJsonObjectDefault(*payload, "vid", ""));
  EXPECT_TRUE(replies_.all_on_ui_thread());
  EXPECT_EQ(0u, loop_.impl()->package()->pending_request_count_for_testing());

  // What the main client saw: the request with its id, from our local port.
  auto records = stand_in_.Records("lumora_isActive");
  ASSERT_EQ(1u, records.size());
  const rapidjson::Value& record = *records[0];
  EXPECT_STREQ("10001", record["ac_id"].GetString());
  EXPECT_STREQ("", record["data"]["message"].GetString());
  EXPECT_TRUE(record["data"]["no_encrypt_response"].GetBool());
  EXPECT_EQ(loop_.impl()->local_port_name(), record["reply_port"].GetString());

  EXPECT_TRUE(log_.Contains("send oc data : "));
  EXPECT_TRUE(log_.Contains("Received Echo response: 1, thread: QafPortMessageWorker"));
  EXPECT_TRUE(log_.Contains("[IPC] IPCLoopWin::SendIPCRequestData()"));
}

// A request whose send fails is answered by the loop itself with an error,
// on the UI thread, and is no longer pending; so is one sent before the
// loop has its worker.
TEST_F(IPCLoopTest, ARequestThatCannotBeSentIsAnsweredWithAnError) {
  ipc::setServerPortName(UniquePortName() + "-nobody");
  Send("lumora_isActive");
  ASSERT_TRUE(delegate_.WaitFor([this] { return replies_.size() == 1; }));
  auto reply = replies_.at(0);
  std::string command;
  ASSERT_TRUE(GetStringFromJsonObject(*reply, "command", command));
  EXPECT_EQ("lumora_isActive", command);
  const rapidjson::Value* data = nullptr;
  ASSERT_TRUE(GetJsonObjectFromJsonObject(*reply, "data", &data));
  EXPECT_EQ("10001", GetStringFromJsonObjectDefault(*data, "ac_id", ""));
  ASSERT_TRUE(data->HasMember("errcode"));
  EXPECT_EQ(-1, (*data)["errcode"].GetInt());
  EXPECT_EQ("send failed", GetStringFromJsonObjectDefault(*data, "message", ""));
  EXPECT_TRUE(replies_.all_on_ui_thread());
  EXPECT_EQ(0u, loop_.impl()->package()->pending_request_count_for_testing());
  EXPECT_TRUE(log_.Contains("[IPC] request lumora_isActive not sent: send failed"));

  IPCLoop unstarted(&delegate_);
  auto request = unstarted.CreateNewRequestJSONCommand("lumora_getCommandInfo",
                                                       unstarted.CreateNewRequestJSONData(),
                                                       replies_.Callback());
  unstarted.SendIPCRequest(request);
  ASSERT_TRUE(delegate_.WaitFor([this] { return replies_.size() == 2; }));
  EXPECT_EQ(0u, unstarted.impl()->package()->pending_request_count_for_testing());
}

TEST_F(IPCLoopTest, PushedCommandsBecomeNotifications) {
  Introduce();
  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"logout"})"));
  ASSERT_TRUE(stand_in_.ControlOk(
      R"({"op":"avatar","vid":"8444249301320682","imagePath":"/i.png","smallImagePath":"/s.png"})"));
  ASSERT_TRUE(stand_in_.ControlOk(
      R"({"op":"invoke","command":"openMemberList","args":{"vid":"8444249301320682"}})"));
  ASSERT_TRUE(delegate_.WaitFor([this] { return delegate_.notifications().size() == 3; }));

  auto seen = delegate_.notifications();
  EXPECT_EQ(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT, seen[0].type);
  EXPECT_EQ(NOTIFICATION_USERINFO_UPDATED, seen[1].type);
  EXPECT_EQ(8444249301320682ull, seen[1].avatar.vid);
  EXPECT_EQ("/s.png", seen[1].avatar.smallImagePath);
  EXPECT_EQ(NOTIFICATION_MAIN_CLIENT_INVOKE, seen[2].type);
  EXPECT_EQ("openMemberList", seen[2].invoke.command);
  EXPECT_EQ("8444249301320682", seen[2].invoke.args["vid"]);
  for (const auto& notification : seen) {
    EXPECT_TRUE(notification.on_ui_thread);
    EXPECT_EQ(loop_.impl()->package().get(), notification.source);
  }
  EXPECT_TRUE(log_.Contains(
      "[IPC] IPCPackage::ParseResponseJSONPackage driven command==lumora_didLogout"));
}

TEST_F(SilentIPCLoopTest, SplitFramesAndTwoPackagesInOneChunk) {
  SendSilent(2);
  const std::string p1 = ReplyPackage("10001");
  ASSERT_TRUE(stand_in_.ControlOk(base::StringPrintf(
      R"({"op":"send","frames":[
           {"components":[{"packages":[%s],"slice":[0,3]}]},
           {"components":[{"packages":[%s],"slice":[3,20]}]},
           {"components":[{"packages":[%s],"slice":[20,null]}]},
           {"components":[{"packages":[%s,%s]}]}]})",
      p1.c_str(), p1.c_str(), p1.c_str(), ReplyPackage("10002").c_str(), kLogoutPackage)));
  ASSERT_TRUE(delegate_.WaitFor([this] {
    return replies_.size() == 2 && !delegate_.notifications().empty();
  }));
  delegate_.FlushThreads();
  EXPECT_EQ(std::vector<std::string>({"10001", "10002"}), replies_.ac_ids());
  EXPECT_EQ(1u, CountNotifications(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT));
  EXPECT_EQ(1, log_.Count("[IPC] No enough buffer: "));
}

TEST_F(SilentIPCLoopTest, BodyAtTheLimitIsReadAndOneByteMoreIsSkippedExactly) {
  // Ten megabytes a frame: under a sanitizer on a busy machine they take
  // longer than the frame time limit, which is not what this test is about.
  struct LongFrameTimeLimit {
    LongFrameTimeLimit() { ipc::SetFrameTimeLimitForTesting(base::TimeDelta::FromSeconds(120)); }
    ~LongFrameTimeLimit() { ipc::SetFrameTimeLimitForTesting(base::TimeDelta()); }
  } long_limit;
  SendSilent(3);
  ASSERT_TRUE(stand_in_.ControlOk(base::StringPrintf(
      R"({"op":"send","frames":[{"components":[{"packages":[%s]}]}]})",
      ReplyPackage("10001", R"(, "pad_to": 10485760)").c_str())));
  ASSERT_TRUE(delegate_.WaitFor([this] { return replies_.size() == 1; }));
  std::string pad;
  const rapidjson::Value& data = (*replies_.at(0))["data"];
  ASSERT_TRUE(GetStringFromJsonObject(data, "pad", pad));
  EXPECT_GT(pad.size(), 10485000u);

  // The oversized package spans two messages; the reply behind it must
  // still be read.
  const std::string stream = ReplyPackage("10002", R"(, "pad_to": 10485761)") + "," +
                             ReplyPackage("10003");
  ASSERT_TRUE(stand_in_.ControlOk(base::StringPrintf(
      R"({"op":"send","frames":[
           {"components":[{"packages":[%s],"slice":[0,6000000]}]},
           {"components":[{"packages":[%s],"slice":[6000000,null]}]}]})",
      stream.c_str(), stream.c_str())));
  ASSERT_TRUE(delegate_.WaitFor([this] { return replies_.size() == 2; }));
  delegate_.FlushThreads();
  EXPECT_EQ(std::vector<std::string>({"10001", "10003"}), replies_.ac_ids());
  EXPECT_TRUE(log_.Contains("10485761 bytes is over the limit", logging::LOG_ERROR));
  EXPECT_EQ(1u, loop_.impl()->package()->pending_request_count_for_testing());
}

TEST_F(SilentIPCLoopTest, BadPackageHeadersOfAnotherPeerDoNotSwallowLaterReplies) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* header_log;
    const char* drop_log;
  } cases[] = {
      {"header of 0xFFFFFFFF", PackageHeader(0xFFFFFFFFu), "[IPC] Receive header: 4294967295",
       "bytes of an oversized package never came"},
      {"10,000,000 announced, one body byte sent", PackageHeader(10000000) + "{",
       "[IPC] Receive header: 10000000", "Unfinished package of 6 bytes dropped"},
      {"over the limit, with a little body", PackageHeader(10485761) + "{\"pad\":\"",
       "[IPC] Receive header: 10485761", "bytes of an oversized package never came"},
  };
  SendSilent(3);
  int answered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SendFromPeer({c.bytes}));
    ASSERT_TRUE(log_.WaitFor(c.header_log));
    const std::string ac_id = std::to_string(10001 + answered);
    ASSERT_TRUE(stand_in_.ControlOk(base::StringPrintf(
        R"({"op":"push","command":"%s","ac_id":"%s"})", kSilentCommand, ac_id.c_str())));
    ++answered;
    ASSERT_TRUE(delegate_.WaitFor([&] { return replies_.size() == static_cast<size_t>(answered); }));
    EXPECT_TRUE(log_.Contains(c.drop_log, logging::LOG_ERROR));
  }
  EXPECT_EQ(std::vector<std::string>({"10001", "10002", "10003"}), replies_.ac_ids());
}

TEST_F(IPCLoopTest, APeerTricklingAFrameHoldsUpNobodyAndIsCutOff) {
  Introduce();
  ipc::PortMessage message;
  message.components.push_back(ipc::EncodePackage("{\"command\":\"lumora_didLogout\",\"data\":{}}"));
  std::string frame;
  ASSERT_TRUE(ipc::EncodeFrame(message, &frame));
  std::string error;
  ipc::PortConnection trickler = ipc::PortConnection::Connect(
      loop_.impl()->local_port_name(), base::TimeTicks::Now() + ipc::kSendDeadline, &error);
  ASSERT_TRUE(trickler.is_valid()) << error;
  ASSERT_TRUE(trickler.WriteAll(frame.substr(0, 6), base::TimeTicks::Now() + ipc::kSendDeadline,
                                &error));

  // The main client's push goes through while the trickler's frame is open.
  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"avatar","vid":"1"})"));
  ASSERT_TRUE(delegate_.WaitFor([this] { return delegate_.notifications().size() == 1; }));

  // A byte a second keeps the frame going, but not past the frame's time
  // limit.
  bool cut_off = false;
  for (size_t at = 6; at < frame.size() && !cut_off; ++at) {
    usleep(1000 * 1000);
    cut_off = !trickler.WriteAll(frame.substr(at, 1), base::TimeTicks::Now() + ipc::kSendDeadline,
                                 &error);
  }
  EXPECT_TRUE(cut_off);
  EXPECT_TRUE(log_.WaitFor("bytes of a frame in 5 s and no more; closed", 1, logging::LOG_ERROR));
  delegate_.FlushThreads();
  EXPECT_EQ(0u, CountNotifications(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT));
}

TEST_F(IPCLoopTest, FrameOfMoreComponentsThanAMessageCarriesIsRefusedEarly) {
  Introduce();
  // 4 MB of empty components: refused from the count, before one is kept;
  // the write may then fail on the closed connection.
  SendFromPeer(std::vector<std::string>(1000000));
  ASSERT_TRUE(log_.WaitFor("frame of 1000000 components is over the limit of 16", 1,
                           logging::LOG_ERROR));
  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"logout"})"));
  ASSERT_TRUE(delegate_.WaitFor([this] { return delegate_.notifications().size() == 1; }));
  EXPECT_EQ(2, log_.Count("Received Echo response: 1"));  // the introduction and the logout
}

TEST_F(SilentIPCLoopTest, AcIdMatchesOnlyPlainDigits) {
  SendSilent(1);
  for (const char* ac_id : {"-1", "10001x", ""}) {
    ASSERT_TRUE(stand_in_.ControlOk(base::StringPrintf(
        R"({"op":"push","command":"%s","ac_id":"%s"})", kSilentCommand, ac_id)));
  }
  ASSERT_TRUE(log_.WaitFor(std::string("driven command==") + kSilentCommand, 3));
  EXPECT_EQ(0u, replies_.size());

  ASSERT_TRUE(stand_in_.ControlOk(base::StringPrintf(
      R"({"op":"push","command":"%s","ac_id":"0010001"})", kSilentCommand)));
  ASSERT_TRUE(delegate_.WaitFor([this] { return replies_.size() == 1; }));
  EXPECT_EQ(std::vector<std::string>({"0010001"}), replies_.ac_ids());

  // Answered once: the same id again is only a driven command.
  ASSERT_TRUE(stand_in_.ControlOk(base::StringPrintf(
      R"({"op":"push","command":"%s","ac_id":"10001"})", kSilentCommand)));
  ASSERT_TRUE(log_.WaitFor(std::string("driven command==") + kSilentCommand, 4));
  delegate_.FlushThreads();
  EXPECT_EQ(1u, replies_.size());
}

TEST_F(IPCLoopTest, MetaWithIsNotiTrueIsANotificationAnythingElseIsPackageBytes) {
  Introduce();
  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"notify","name":"lumora_didLogout","payload":"bye"})"));
  ASSERT_TRUE(delegate_.WaitFor([this] { return delegate_.port_notifications().size() == 1; }));
  auto port_notifications = delegate_.port_notifications();
  EXPECT_EQ("lumora_didLogout", port_notifications[0].name);
  EXPECT_EQ("bye", port_notifications[0].text);
  EXPECT_TRUE(port_notifications[0].on_ui_thread);
  EXPECT_TRUE(log_.Contains("recv ipc noti: lumora_didLogout"));

  // Each of these carries a logout package in component 0 and must be read
  // as package bytes.
  const char* metas[] = {
      R"({"json": {"isNoti": true, "notiName": "lumora_didLogout"}})",
      R"({"json": {"isNoti": "yes", "notiName": "lumora_didLogout"}})",
      R"({"json": ["isNoti", "true"]})",
      R"({"text": "{\"isNoti\": \"tru"})",
  };
  for (const char* meta : metas) {
    ASSERT_TRUE(stand_in_.ControlOk(base::StringPrintf(
        R"({"op":"send","frames":[{"components":[{"packages":[%s]},%s]}]})", kLogoutPackage,
        meta)));
  }
  // A message without components hands over nothing.
  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"send","frames":[{"components":[]}]})"));
  ASSERT_TRUE(delegate_.WaitFor(
      [this] { return CountNotifications(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT) == 4; }));
  ASSERT_TRUE(log_.WaitFor("Received Echo response: 1", 7));
  delegate_.FlushThreads();
  EXPECT_EQ(1u, delegate_.port_notifications().size());
  EXPECT_EQ(4u, CountNotifications(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT));
  EXPECT_TRUE(log_.Contains("parse json meta dic failed"));
}

TEST_F(IPCLoopTest, HostileMetaIsRefusedAndItsPackageBytesStillArrive) {
  Introduce();
  const std::string metas[] = {
      base::StringPrintf(R"({"text": "%s"})", std::string(100000, '[').c_str()),
      R"({"text": "{\"isNoti\":\"true\",\"notiName\":\"lumora_didLogout\",\"n\":94061e306}"})",
  };
  for (const std::string& meta : metas) {
    ASSERT_TRUE(stand_in_.ControlOk(base::StringPrintf(
        R"({"op":"send","frames":[{"components":[{"packages":[%s]},%s]}]})", kLogoutPackage,
        meta.c_str())));
  }
  ASSERT_TRUE(delegate_.WaitFor(
      [this] { return CountNotifications(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT) == 2; }));
  EXPECT_TRUE(log_.Contains("JSON text refused: nested deeper than 200", logging::LOG_ERROR));
  EXPECT_TRUE(log_.Contains("JSON text refused: number out of range", logging::LOG_ERROR));
  EXPECT_EQ(2, log_.Count("parse json meta dic failed"));
  EXPECT_TRUE(delegate_.port_notifications().empty());
}

TEST_F(IPCLoopTest, PeerOfAnotherUserIsRefusedUnread) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as the second user \"nobody\"";
  Introduce();
  // The stand-in may report a broken pipe: the connection is closed unread.
  ASSERT_TRUE(stand_in_.Control(R"({"op":"logout","as_user":"nobody"})"));
  ASSERT_TRUE(log_.WaitFor("refused a connection to the local port", 1, logging::LOG_ERROR));
  // A later push of our own user still goes through, and nothing of the
  // foreign one was handled.
  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"avatar","vid":"1"})"));
  ASSERT_TRUE(delegate_.WaitFor([this] { return !delegate_.notifications().empty(); }));
  delegate_.FlushThreads();
  auto seen = delegate_.notifications();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(NOTIFICATION_USERINFO_UPDATED, seen[0].type);
  EXPECT_EQ(2, log_.Count("Received Echo response: 1"));
}

TEST_F(IPCLoopTest, VanishedServerPortMeansNoMainClient) {
  EXPECT_TRUE(ipc::hasMacQdxProcess());
  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"close_server_port"})"));
  EXPECT_FALSE(ipc::hasMacQdxProcess());
  Send("lumora_isActive");
  EXPECT_TRUE(log_.WaitFor("no sendport with Name: " + port_, 1, logging::LOG_ERROR));
}

TEST_F(IPCLoopTest, WorkerStartsOnceAndSendsNeedIt) {
  const std::string local_port = loop_.impl()->local_port_name();
  EXPECT_FALSE(local_port.empty());
  loop_.Start();
  EXPECT_EQ(1, log_.Count("[IPC] g_pmWorkerThread init"));
  EXPECT_EQ(2, log_.Count("IPCLoop::Start()"));
  EXPECT_EQ(local_port, loop_.impl()->local_port_name());

  IPCLoop idle(&delegate_);
  idle.SendIPCRequest(idle.CreateNewRequestJSONCommand("lumora_isActive",
                                                       idle.CreateNewRequestJSONData(),
                                                       IPCReplyCallback()));
  EXPECT_TRUE(log_.Contains("[IPC] g_pmWorkerThread null!!!"));
}

TEST_F(IPCLoopTest, BytesForAPackageThatIsGoneAreDropped) {
  auto package = std::make_shared<IPCPackage>(&delegate_);
  const std::string request = package->Serialize(package->CreateNewRequestJSONCommand(
      "lumora_isActive", package->CreateNewRequestJSONData(), IPCReplyCallback()));
  ipc::QafPortMessageWorkerThread worker(&delegate_);
  worker.setWeakIPCPkgPtr(package);
  package.reset();
  ASSERT_TRUE(worker.Start());
  worker.SendPortMessageToServerWithData(ipc::EncodePackage(request));
  EXPECT_TRUE(log_.WaitFor("err no ipc pkg ptr"));
}

TEST(ServerPortNameTest, DefaultIsUsedUntilANameIsSet) {
  LogRecorder log;
  ipc::ResetServerPortNameForTesting();
  EXPECT_EQ(ipc::kDefaultServerPortName, ipc::serverPortName());
  EXPECT_EQ(ipc::kDefaultServerPortName, ipc::serverPortName());
  EXPECT_EQ(1, log.Count("no config server name, use default"));
  EXPECT_NE(std::string::npos,
            std::string(ipc::kDefaultServerPortName).find(".LumoraMac.QafMachPortServerDebug"));

  ipc::setServerPortName("named-port");
  EXPECT_TRUE(log.Contains("sert server port name, port_name:named-port"));
  EXPECT_EQ("named-port", ipc::serverPortName());
  EXPECT_FALSE(ipc::hasMacQdxProcess());
}

// A socket file that nobody listens on, as a main client that died leaves.
int BindWithoutListening(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (fd >= 0)
      close(fd);
    return -1;
  }
  return fd;
}

TEST(ServerPortTest, StaleSocketCountsAsGoneOnceASendFindsItRefusing) {
  LogRecorder log;
  const std::string name = UniquePortName();
  ipc::setServerPortName(name);
  std::string folder;
  std::string error;
  ASSERT_TRUE(ipc::EnsureSocketFolder(&folder, &error)) << error;
  const std::string path = folder + "/" + name;
  EXPECT_FALSE(ipc::hasMacQdxProcess());

  const int stale = BindWithoutListening(path);
  ASSERT_GE(stale, 0);
  // Asking opens no connection, so the socket counts until a send finds
  // nobody behind it.
  EXPECT_TRUE(ipc::hasMacQdxProcess());
  ipc::PortMessage message;
  message.components.push_back("{}");
  std::string sent_to;
  EXPECT_EQ(ipc::SendStatus::kNoPort,
            ipc::SendToServerPort(message, ipc::kSendDeadline, &sent_to, &error));
  EXPECT_EQ(name, sent_to);
  EXPECT_FALSE(ipc::hasMacQdxProcess());
  EXPECT_EQ("", ipc::serverPort());

  // A main client started again under the name has a socket of its own.
  close(stale);
  unlink(path.c_str());
  std::unique_ptr<ipc::LocalPort> port = ipc::LocalPort::CreateNamed(name, &error);
  ASSERT_TRUE(port) << error;
  EXPECT_TRUE(ipc::hasMacQdxProcess());
  EXPECT_EQ(path, ipc::serverPort());
  EXPECT_FALSE(log.Contains("no config server name"));
}

}  // namespace
