// Two clients in one room through the stand-in signalling server, which
// relays the members' share messages, converts documents and guards the
// room's share slot. Each client is a real talk service on its own long
// link, a real meeting service and a room with fake media engines; what
// their meeting listeners hear is checked.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/voip_lumora_test_util.h"
#include "logic/voiptalk/meeting/service/meeting_listener.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "logic/voiptalk/voipsdk/talk_service.h"
#include "logic/voiptalk/voipsdk/talk_session_store.h"
#include "login/login_util.h"
#include "network/loopback_peers_test_util.h"

namespace meeting {
namespace {

namespace rkv = ::meeting::voipsdk::cgi::pb;

constexpr char kKey[] = "0123456789abcdef";
constexpr uint64_t kVidA = 1000;
constexpr uint64_t kVidB = 2000;
constexpr uint32_t kUuidA = 55;
constexpr uint32_t kUuidB = 77;
constexpr uint64_t kFirstId = 1700000000001ULL;
constexpr uint64_t kSecondId = 1700000000002ULL;

// The share events one client's window would hear.
class ShareListener final : public MeetingListener {
 public:
  void OnDocShareStart(uint64_t vid, const std::string& topic,
                       std::vector<std::string> pages) override {
    std::string list;
    for (const std::string& page : pages)
      list += (list.empty() ? "" : "|") + page;
    heard.push_back("doc-start " + std::to_string(vid) + " " + topic + " [" + list + "]");
  }
  void OnDocShareEnd(uint64_t vid) override { heard.push_back("doc-end " + std::to_string(vid)); }
  void OnDocShareOperatePage(int page) override {
    heard.push_back("page " + std::to_string(page));
  }
  void OnDocShareOperateMove(int x, int y, int scale) override {
    heard.push_back("move " + std::to_string(x) + "," + std::to_string(y) + "," +
                    std::to_string(scale));
  }
  void OnDocShareOperateDrawLineOnPage(int page, int from_x, int from_y, int to_x, int to_y,
                                       bool end, std::string vid) override {
    heard.push_back("line " + std::to_string(page) + " " + std::to_string(from_x) + "," +
                    std::to_string(from_y) + "," + std::to_string(to_x) + "," +
                    std::to_string(to_y) + (end ? " done " : " open ") + vid);
  }
  void OnShareError(int code, const std::string& text) override {
    heard.push_back("error " + std::to_string(code) + " '" + text + "'");
  }
  void OnScreenShareStart(uint64_t vid, const std::string& title) override {
    heard.push_back("screen-start " + std::to_string(vid) + " " + title);
  }
  void OnScreenShareEnd(uint64_t vid) override {
    heard.push_back("screen-end " + std::to_string(vid));
  }

  bool Heard(const std::string& event) const {
    return std::find(heard.begin(), heard.end(), event) != heard.end();
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(heard);
    return out;
  }

  std::vector<std::string> heard;
};

// Message ids carry the millisecond and only six random bits, and the mock
// clock stands still: a clock that moves keeps two messages of one
// millisecond from being taken for one.
class MovingClockTalkService final : public talk::TalkService {
 public:
  using TalkService::TalkService;

 protected:
  uint64_t NowMilliseconds() const override { return ++now_ms_; }

 private:
  mutable uint64_t now_ms_ = 86400000;
};

// Meeting CGIs (the self-status check) stay on the client.
class OfflineCgiMeetingService final : public MeetingService {
 public:
  using MeetingService::MeetingService;

 protected:
  void RunCGITask(service::MeetingCgiTask* task) override { tasks_.push_back(task); }

 private:
  std::vector<scoped_refptr<service::MeetingCgiTask>> tasks_;
};

// One member's client: its profile, talk service, room and meeting service.
struct Client {
  Client(uint64_t vid, uint32_t uuid) : vid(vid), uuid(uuid) {}

  bool Start(const TalkProtocolSettings& settings) {
    if (!profile.CreateUniqueTempDir())
      return false;
    context.set_profile_path(profile.GetPath());
    context.mutable_user_info()->set_uin(vid);
    talk::TalkService::TalkSessionInfo record;
    record.set_openid(std::to_string(vid));
    record.set_uuin(uuid);
    record.set_session_key(kKey);
    record.set_device_id("device-" + std::to_string(vid));
    record.set_route_id(44);
    talk::TalkSessionStore store(profile.GetPath());
    if (!store.Save(record.SerializeAsString()))
      return false;
    talk.reset(new MovingClockTalkService(&context, settings));
    auto owned = std::make_unique<room_test::TestRoom>(&engine_log);
    room = owned.get();
    room->real_share_handlers = true;
    service = std::make_unique<OfflineCgiMeetingService>(&context, std::move(owned));
    context.mutable_services()->push_back(talk.get());
    context.mutable_services()->push_back(service.get());
    service->RegisterListener(&listener);
    return true;
  }
  void Stop() {
    if (service)
      service->RemoveListener(&listener);
    context.mutable_services()->clear();
    service.reset();
    talk.reset();
  }

  const uint64_t vid;
  const uint32_t uuid;
  base::ScopedTempDir profile;
  FakeServiceContext context;
  std::unique_ptr<talk::TalkService> talk;
  room_test::EventLog engine_log;
  room_test::TestRoom* room = nullptr;
  std::unique_ptr<MeetingService> service;
  ShareListener listener;
  int joined = -1;
};

class TwoClientShareTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    ASSERT_TRUE(app_data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data_.GetPath()));
    LoginUtil::ResetDeviceIdForTesting();
    lumora::voip_protocol::VoipKeyMaterial keys;
    std::string error;
    ASSERT_TRUE(lumora::voip_protocol::LoadVoipKeyMaterial(base::FilePath(LUMORA_VOIP_TEST_KEYS),
                                                           &keys, &error));
    lumora::voip_protocol::InstallVoipKeyMaterial(
        std::make_shared<const lumora::voip_protocol::VoipKeyMaterial>(std::move(keys)));
    ASSERT_TRUE(peer_.Start(false)) << peer_.error();
    ASSERT_TRUE(peer_.SetSessionKey(kKey));
    // Both members enter the ticket's room; the room's group id is the
    // ticket's server group id, as share messages name it.
    ASSERT_TRUE(peer_.ControlOk(
        R"({"op": "room", "group_id": "srv-group", "self": {"vid": 1000, "memberId": 3, "uuid": 55},)"
        R"( "members": [{"vid": 2000, "memberId": 4, "uuid": 77}], "sync_seq": 4})"));
    settings_.long_link.host = "127.0.0.1";
    settings_.long_link.port = peer_.link_port();
    settings_.short_link_host = "127.0.0.1";
    settings_.app_id = "0123456789abcdefghi";
    ASSERT_TRUE(a_.Start(settings_));
    ASSERT_TRUE(b_.Start(settings_));
    mock_->RunUntilIdle();
    ASSERT_TRUE(Pump([this] { return peer_.Clients() == 2; }));
  }
  void TearDown() override {
    a_.Stop();
    b_.Stop();
    mock_->RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    lumora::voip_protocol::InstallVoipKeyMaterial(nullptr);
  }

  bool Pump(const std::function<bool()>& done) {
    return network::test::PumpUntil(done, mock_.task_runner());
  }
  static std::string Ticket() {
    model::pb::PVMergeSdkBuff ticket;
    ticket.set_servergroupid("srv-group");
    ticket.set_routeid(77);
    ticket.set_roomid(901);
    ticket.set_roomkey(5555);
    return ticket.SerializeAsString();
  }
  void JoinBoth() {
    for (Client* client : {&a_, &b_}) {
      ASSERT_EQ(0, client->service->Join(Ticket(), VoipType::kLumora,
                                         [client](int code, const std::shared_ptr<MeetingInfo>&) {
                                           client->joined = code;
                                         }));
    }
    ASSERT_TRUE(Pump([this] { return a_.joined != -1 && b_.joined != -1; }));
    ASSERT_EQ(0, a_.joined);
    ASSERT_EQ(0, b_.joined);
    // Each knows the other with its uuid.
    ASSERT_TRUE(Pump([this] {
      return a_.room->GetMemberWithUuid(kUuidB) && b_.room->GetMemberWithUuid(kUuidA);
    }));
  }
  // The share requests (351) the server decoded.
  std::vector<rkv::DSShareReq> ShareRequests() {
    std::vector<rkv::DSShareReq> out;
    for (const test::FrameRecord& frame : peer_.Frames(1000)) {
      auto cmd = frame.head.find("cmd");
      if (cmd == frame.head.end() || cmd->second != "351")
        continue;
      rkv::DSShareReq request;
      if (request.ParseFromString(frame.request))
        out.push_back(request);
    }
    return out;
  }

  // The presenter's turn to page 1 follows its start message; when one
  // message sync brings both, operations are handled before states and
  // the turn finds no share yet. Either way the window starts on page 1.
  static std::vector<std::string> WithoutFirstPage(std::vector<std::string> events) {
    events.erase(std::remove(events.begin(), events.end(), "page 1"), events.end());
    return events;
  }

  static rkv::DSFileInfo Deck() {
    rkv::DSFileInfo file;
    file.set_type("pdf");
    file.set_name("deck.pdf");
    file.set_digesttype(rkv::DS_DIGEST_MD5);
    return file;
  }

  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir app_data_;
  TalkProtocolSettings settings_;
  test::SignallingPeer peer_;
  Client a_{kVidA, kUuidA};
  Client b_{kVidB, kUuidB};
};

TEST_F(TwoClientShareTest, ADocumentReachesTheOtherMemberPageByPage) {
  ASSERT_TRUE(peer_.ControlOk(
      R"({"op": "share", "pages": ["p1.png", "p2.png", "p3.png"], "pic_cnt": 5,)"
      R"( "url_prefix": "https://cdn.stand-in.test/doc/", "auto_convert": false})"));
  JoinBoth();

  // Two starts: the conversion of the first arrives after the second began.
  a_.room->now_ms = kFirstId;
  ASSERT_TRUE(a_.service->DocShareStart(Deck()));
  ASSERT_TRUE(Pump([this] { return ShareRequests().size() == 1; }));
  a_.room->now_ms = kSecondId;
  ASSERT_TRUE(a_.service->DocShareStart(Deck()));
  ASSERT_TRUE(Pump([this] { return ShareRequests().size() == 2; }));
  EXPECT_EQ(static_cast<int64_t>(kFirstId), ShareRequests()[0].convertid());
  EXPECT_EQ("1700000000002", ShareRequests()[1].extdata());

  ASSERT_TRUE(peer_.ControlOk(R"({"op": "convert", "convert_id": 1700000000001,)"
                              R"( "pages": ["stale.png"]})"));
  ASSERT_TRUE(peer_.ControlOk(R"({"op": "convert", "convert_id": 1700000000002})"));
  const std::string started =
      "doc-start 1000 deck.pdf [https://cdn.stand-in.test/doc/p1.png|"
      "https://cdn.stand-in.test/doc/p2.png|https://cdn.stand-in.test/doc/p3.png]";
  ASSERT_TRUE(Pump([&] { return a_.listener.Heard(started); }));
  ASSERT_TRUE(Pump([&] { return b_.listener.Heard(started); }));
  EXPECT_EQ(std::vector<std::string>{started}, a_.listener.Take()) << "the stale result is ignored";
  b_.listener.Take();
  EXPECT_EQ(kVidA, b_.service->CurrentSharerClientVid());

  // Pages are those of the address list (3), not the announced count (5).
  EXPECT_FALSE(a_.service->DocShareOperatePage(4));
  EXPECT_TRUE(a_.service->DocShareOperatePage(3));
  ASSERT_TRUE(Pump([&] { return b_.listener.Heard("page 3"); }));
  EXPECT_EQ(std::vector<std::string>{"page 3"}, WithoutFirstPage(b_.listener.Take()));
  // The presenter's zoom is not checked when sent, but a receiver keeps to
  // the address list too.
  EXPECT_TRUE(a_.service->DocShareOperatePageScale(4, 10, 20, 30));
  EXPECT_TRUE(a_.service->DocShareOperatePageScale(2, 10, 20, 30));
  ASSERT_TRUE(Pump([&] { return b_.listener.Heard("move 10,20,30"); }));
  EXPECT_EQ((std::vector<std::string>{"page 2", "move 10,20,30"}), b_.listener.Take());

  // Any member draws; the presenter hears whose line it is.
  EXPECT_TRUE(b_.service->DocShareOperatePageDrawLine(2, 100, 200, 30000, 400, true));
  ASSERT_TRUE(Pump([&] { return !a_.listener.heard.empty(); }));
  EXPECT_EQ(std::vector<std::string>{"line 2 100,200,10000,400 done 2000"}, a_.listener.Take());

  // The other member cannot take over, and still sees the share.
  EXPECT_FALSE(b_.service->DocShareStart(Deck()));
  EXPECT_EQ(std::vector<std::string>{"error -1 ''"}, b_.listener.Take());
  EXPECT_EQ(VoipLumoraImpl::kShareDocument, b_.service->CurrentShareState());

  EXPECT_TRUE(a_.service->DocShareStop());
  EXPECT_EQ(std::vector<std::string>{"doc-end 1000"}, a_.listener.Take());
  ASSERT_TRUE(Pump([&] { return b_.listener.Heard("doc-end 1000"); }));
  EXPECT_EQ(VoipLumoraImpl::kShareNone, b_.service->CurrentShareState());
}

TEST_F(TwoClientShareTest, TheServersShareSlotRefusesASecondSharer) {
  ASSERT_TRUE(peer_.ControlOk(R"({"op": "share", "pages": ["p1.png"], "auto_convert": false})"));
  JoinBoth();
  // A's document waits for its conversion: B knows of no share yet, the
  // server does.
  ASSERT_TRUE(a_.service->DocShareStart(Deck()));
  ASSERT_TRUE(Pump([this] { return ShareRequests().size() == 1; }));
  ASSERT_TRUE(b_.service->ScreenShareStart("B's display"));
  ASSERT_TRUE(Pump([&] { return !b_.listener.heard.empty(); }));
  EXPECT_EQ(std::vector<std::string>{"error -400009 '2000'"}, b_.listener.Take());
  EXPECT_EQ(VoipLumoraImpl::kShareNone, b_.service->CurrentShareState());
  EXPECT_EQ(VoipLumoraImpl::kShareDocument, a_.service->CurrentShareState());
}

TEST_F(TwoClientShareTest, AScreenShareIsAnnouncedToTheOtherMemberAndEndedByItsSharer) {
  ASSERT_TRUE(peer_.ControlOk(R"({"op": "share"})"));
  JoinBoth();
  ASSERT_TRUE(a_.service->ScreenShareStart("Display 1"));
  ASSERT_TRUE(Pump([&] { return b_.listener.Heard("screen-start 1000 Display 1"); }));
  EXPECT_EQ(std::vector<std::string>{"screen-start 1000 Display 1"}, a_.listener.Take());
  EXPECT_EQ(kVidA, b_.service->CurrentSharerClientVid());
  const std::vector<rkv::DSShareReq> requests = ShareRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(rkv::ShareType_Screen, requests[0].sharetype());
  EXPECT_FALSE(requests[0].has_fileinfo());

  // B's own start is refused at once: A's share is known.
  b_.listener.Take();
  EXPECT_FALSE(b_.service->ScreenShareStart("B's display"));
  EXPECT_EQ(std::vector<std::string>{"error -400008 '55'"}, b_.listener.Take());
  EXPECT_EQ(1u, ShareRequests().size());

  EXPECT_TRUE(a_.service->ScreenShareStop());
  ASSERT_TRUE(Pump([&] { return b_.listener.Heard("screen-end 1000"); }));
  EXPECT_EQ(VoipLumoraImpl::kShareNone, b_.service->CurrentShareState());
  // The slot is free again for B.
  ASSERT_TRUE(b_.service->ScreenShareStart("B's display"));
  ASSERT_TRUE(Pump([&] { return a_.listener.Heard("screen-start 2000 B's display"); }));
}

}  // namespace
}  // namespace meeting
