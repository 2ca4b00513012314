// The user-information cache and its IPC fetch against the stand-in main
// client, and the meeting record filled from a launch command.

#include "logic/voiptalk/meeting/room/lumora_user_info.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/strings/stringprintf.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/voip_interface.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "rapidjson/document.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "utils/ipc/test/main_client_stand_in.h"
#include "voip_app.pb.h"

namespace meeting {
namespace {

using ipc::test::MainClientStandIn;
using ipc::test::ProcessTestDelegate;

constexpr uint64_t Vid(uint64_t kind, uint64_t low) {
  return (kind << 48) | low;
}

std::unique_ptr<rapidjson::Document> Parse(const std::string& text) {
  auto document = std::make_unique<rapidjson::Document>();
  document->Parse(text.c_str());
  EXPECT_FALSE(document->HasParseError()) << text;
  return document;
}

// A reply package with |lists| as the inner "data" object.
std::unique_ptr<rapidjson::Document> Reply(const std::string& lists) {
  return Parse(R"({"data": {"data": )" + lists + "}}");
}

TEST(LumoraUserInfoReplyTest, ElementsBecomeRecordsInListOrder) {
  auto reply = Reply(R"({
    "applyInnerVidList": [{"vid": "31", "name": "inner"}],
    "contacts": [{"vid": "11", "name": "Ann", "job": "eng", "corpName": "Corp",
                  "corpId": 42, "imagePath": "/big", "smallImagePath": "/small",
                  "colleague_remark": "team", "hcvFriend": "1", "circleId": "c"},
                 {"vid": "12", "imagePath": "/only-big", "hcvFriend": ""}],
    "applyHcvList": [{"vid": "21"}],
    "applyExternalVidList": [{"vid": "41"}]})");
  LumoraUserInfoList records = ParseLumoraUserInfoReply(*reply);
  ASSERT_EQ(5u, records.size());
  std::vector<uint64_t> order;
  for (const auto& record : records)
    order.push_back(record->vid);
  EXPECT_EQ((std::vector<uint64_t>{11, 12, 21, 31, 41}), order);

  const LumoraMemberInfo& ann = *records[0];
  EXPECT_EQ("Ann", ann.name);
  EXPECT_EQ("eng", ann.job);
  EXPECT_EQ("Corp", ann.corp_name);
  EXPECT_EQ(42, ann.corp_id);
  EXPECT_EQ("/big", ann.image_path);
  EXPECT_EQ("/small", ann.small_image_path);
  EXPECT_EQ("team", ann.colleague_remark);
  EXPECT_TRUE(ann.is_hcv_friend);
  EXPECT_TRUE(ann.reserved_text.empty());
  // No small image: the large one stands in; an empty friend mark is false.
  EXPECT_EQ("/only-big", records[1]->small_image_path);
  EXPECT_FALSE(records[1]->is_hcv_friend);
  for (uint64_t vid : order) {
    EXPECT_TRUE(GetCachedLumoraUserInfo(vid)) << vid;
    EraseCachedLumoraUserInfo(vid);
  }
}

TEST(LumoraUserInfoReplyTest, BadVidsAndMissingDataCacheNothing) {
  struct Case {
    const char* reply;
    size_t records;
  } cases[] = {
      {R"({"data": {"data": {"contacts": [{"vid": "abc"}, {"vid": "0"}, {"name": "x"},
                                          {"vid": "77xyz"}]}}})", 1},
      {R"({"data": {}})", 0},
      {R"({"data": {"data": "text"}})", 0},
      {R"({"other": 1})", 0},
      {R"([1, 2])", 0},
  };
  for (const Case& c : cases) {
    auto reply = Parse(c.reply);
    LumoraUserInfoList records = ParseLumoraUserInfoReply(*reply);
    ASSERT_EQ(c.records, records.size()) << c.reply;
  }
  // "77xyz" reads as 77, as a stream reads it.
  ASSERT_TRUE(GetCachedLumoraUserInfo(77));
  EraseCachedLumoraUserInfo(77);
  EXPECT_FALSE(GetCachedLumoraUserInfo(0));
}

TEST(LumoraUserInfoReplyTest, MemberTakesTheCachedEntryOnce) {
  const uint64_t vid = Vid(1, 500);
  MemberUserInfo member(vid);
  EXPECT_TRUE(member.Take().name.empty());
  EXPECT_EQ(vid, member.Take().vid);

  ParseLumoraUserInfoReply(*Reply(R"({"contacts": [{"vid": "281474976711156", "name": "first"}]})"));
  ParseLumoraUserInfoReply(*Reply(R"({"contacts": [{"vid": "281474976711156", "name": "second"}]})"));
  ASSERT_EQ("second", GetCachedLumoraUserInfo(vid)->name);
  EXPECT_EQ("second", member.Take().name);
  EXPECT_FALSE(GetCachedLumoraUserInfo(vid));
  // Taken already: the own copy stays.
  EXPECT_EQ("second", member.Take().name);

  ParseLumoraUserInfoReply(*Reply(R"({"contacts": [{"vid": "281474976711156", "name": "third"}]})"));
  EXPECT_EQ("third", member.Take().name);
}

TEST(VoipInterfaceTest, InstanceAndFreshMeetingRecord) {
  EXPECT_FALSE(VoipInterface::CreateInstance(static_cast<VoipType>(2)));
  EXPECT_FALSE(VoipInterface::CreateInstance(static_cast<VoipType>(0)));
  std::unique_ptr<VoipInterface> room = VoipInterface::CreateInstance(VoipType::kLumora);
  ASSERT_TRUE(room);
  std::shared_ptr<MeetingInfo> info = room->GetMeetingInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(kEngineTypeSiblingAv, info->engine_type);
  EXPECT_TRUE(info->start_now);
  EXPECT_TRUE(info->members.empty());
  EXPECT_EQ(info, room->GetMeetingInfo());
}

// A member of the room with only the queries this file needs.
class TestMember final : public MeetingMember {
 public:
  explicit TestMember(uint64_t vid) : vid_(vid), info_(vid) {}
  bool IsHcv() const override { return IsHcvVid(vid_); }
  uint32_t Uuid() const override { return 0; }
  int32_t MemberId() const override { return 0; }
  uint32_t ConferenceAbility() const override { return 0; }
  uint64_t Vid() const override { return vid_; }
  uint64_t EngineId(EngineType) const override { return 0; }
  MemberStatus Status() const override { return MemberStatus::kInRoom; }
  bool IsSystemCall() const override { return false; }
  bool IsCameraOpen() const override { return false; }
  bool IsMuted() const override { return false; }
  uint32_t VoiceLevel() const override { return 0; }
  uint32_t EnterTime() const override { return 0; }
  uint32_t OpenVoiceTimestamp() const override { return 0; }
  uint32_t VideoBeginTime() const override { return 0; }
  const meeting::LumoraMemberInfo& LumoraMemberInfo() override { return info_.Take(); }
  std::string CameraStreamId() const override { return {}; }
  std::string ScreenStreamId() const override { return {}; }
  bool HasScreenData() const override { return false; }
  uint32_t LeaveReason() const override { return 0; }
  bool IsOnStage() const override { return false; }
  std::string Alias() const override { return {}; }
  bool IsAudioAvailable() const override { return true; }
  bool IsCameraAvailable() const override { return true; }
  bool IsRemoved() const override { return false; }

 private:
  uint64_t vid_;
  MemberUserInfo info_;
};

class RecordingListener final : public MemberListener {
 public:
  void OnLumoraMemberInfoChanged(const LumoraMemberInfo& info) override {
    names.push_back(info.name);
  }
  std::vector<std::string> names;
};

class RecordingDelegate final : public TalkServiceDelegate {
 public:
  talk::TalkService* GetTalkService() override { return nullptr; }
  void OnDocShareStart(uint64_t, const std::string&, const std::vector<std::string>&) override {}
  void OnDocShareEnd(uint64_t) override {}
  void OnDocShareOperatePage(int) override {}
  void OnDocShareOperateMove(int, int, int) override {}
  void OnDocShareOperateDrawLineOnPage(int, int, int, int, int, bool, std::string) override {}
  void OnShareError(int, const std::string&) override {}
  void OnScreenShareError(int, const std::string&) override {}
  void OnScreenShareStart(uint64_t, const std::string&) override {}
  void OnScreenShareDataReceived(uint64_t) override {}
  void OnScreenShareSizeUpdated(int, int) override {}
  void OnScreenShareEnd(uint64_t) override {}
  void OnError(ErrorType) override {}
  void OnMemberJoined(const std::shared_ptr<MeetingMember>&) override {}
  void OnMemberJoinedBatch(const std::vector<std::shared_ptr<MeetingMember>>&) override {}
  void OnMemberLeaved(const std::shared_ptr<MeetingMember>&) override {}
  void OnGroupChanged() override {}
  uint64_t GetSelfVid() override { return 0; }
  void OnEngineReady() override {}
  void OnAudioRecordDevicesChanged(const std::vector<std::string>&) override {}
  void OnAudioPlayDevicesChanged(const std::vector<std::string>&) override {}
  void OnCameraDeviceChanged(const std::vector<std::string>&) override {}
  void OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) override {
    {
      std::lock_guard<std::mutex> hold(lock);
      ready.push_back(vids);
    }
    ProcessTestDelegate()->Signal();
  }
  void OnCameraDeviceOccupied() override {}
  // The test thread asks while the UI thread records.
  size_t ReadyCount() {
    std::lock_guard<std::mutex> hold(lock);
    return ready.size();
  }
  std::mutex lock;
  std::vector<std::vector<uint64_t>> ready;
};

// Against the stand-in main client; the room lives on the UI thread.
class UserInfoFetchTest : public testing::Test {
 protected:
  void StartStandIn(const std::string& scenario) {
    static int count = 0;
    const std::string port =
        base::StringPrintf("room-%d-%d", static_cast<int>(getpid()), ++count);
    ASSERT_TRUE(stand_in_.Start(port, scenario));
    ipc::setServerPortName(port);
  }
  void TearDown() override {
    ProcessTestDelegate()->RunOnUIThread([this] { room_.reset(); });
    ProcessTestDelegate()->FlushThreads();
  }

  ipc::test::LogRecorder log_;
  MainClientStandIn stand_in_;
  std::unique_ptr<VoipLumoraImpl> room_;
};

constexpr char kReplyLogLine[] = "[IPC] GetUserInfoByIPC in RefreshLumoraUserInfo callback";

constexpr char kContactsReply[] = R"({"replies": {"lumora_getContactsInfo": {"data": {
    "contacts": [{"vid": "281474976710657", "name": "Bea"}],
    "applyInnerVidList": [{"vid": "8444249301319681", "name": "Carl"}]}}}})";

TEST_F(UserInfoFetchTest, VidsAreSortedIntoListsByKind) {
  StartStandIn(kContactsReply);
  const std::vector<uint64_t> vids = {Vid(30, 1), Vid(28, 2), Vid(33, 3), Vid(34, 4), Vid(1, 5)};
  std::atomic<int> replies{0};
  std::atomic<size_t> records{0};
  ProcessTestDelegate()->RunOnUIThread([&] {
    FetchLumoraUserInfoThroIPC(vids, "conv-7",
                               base::Bind(
                                   [](std::atomic<int>* replies, std::atomic<size_t>* records,
                                      const LumoraUserInfoList& list) {
                                     *records = list.size();
                                     ++*replies;
                                     ProcessTestDelegate()->Signal();
                                   },
                                   &replies, &records));
  });
  ASSERT_TRUE(ProcessTestDelegate()->WaitFor([&] { return replies == 1; }));
  EXPECT_EQ(2u, records.load());

  auto sent = stand_in_.Records("lumora_getContactsInfo");
  ASSERT_EQ(1u, sent.size());
  const rapidjson::Value& data = (*sent[0])["data"];
  auto texts = [&](const char* list) {
    std::vector<std::string> out;
    for (const auto& v : data[list].GetArray())
      out.push_back(v.GetString());
    return out;
  };
  EXPECT_EQ(std::vector<std::string>{std::to_string(Vid(30, 1))}, texts("applyInnerVidList"));
  EXPECT_EQ(std::vector<std::string>{std::to_string(Vid(28, 2))}, texts("applyHcvList"));
  EXPECT_EQ((std::vector<std::string>{std::to_string(Vid(33, 3)), std::to_string(Vid(34, 4))}),
            texts("applyExternalVidList"));
  EXPECT_EQ(std::vector<std::string>{std::to_string(Vid(1, 5))}, texts("contacts"));
  EXPECT_STREQ("conv-7", data["meetingConvID"].GetString());
  EXPECT_STREQ("", data["docId"].GetString());
  EXPECT_TRUE(data["no_encrypt_response"].GetBool());

  ProcessTestDelegate()->RunOnUIThread([] {
    EraseCachedLumoraUserInfo(281474976710657u);
    EraseCachedLumoraUserInfo(8444249301319681u);
  });
}

TEST_F(UserInfoFetchTest, LaunchCommandFillsTheRecordAndOnlyTheCache) {
  StartStandIn(kContactsReply);
  voipapp::CmdInfo command;
  voipapp::MeetingInfo* launch = command.mutable_meeting_info();
  launch->set_topic("Weekly");
  launch->set_default_video_mode(1);
  launch->set_open_video(false);
  launch->set_conversation_id("conv-9");
  launch->set_meeting_type(2);
  launch->set_creator_id(99);
  launch->add_vid_list(Vid(1, 1));
  launch->add_hcv_idlist(Vid(28, 2));

  auto member = std::make_shared<TestMember>(281474976710657u);
  RecordingListener listener;
  RecordingDelegate delegate;
  ProcessTestDelegate()->RunOnUIThread([&] {
    room_ = std::make_unique<VoipLumoraImpl>();
    room_->SetTalkServiceDelegate(&delegate);
    room_->GetMeetingInfo()->members[member->Vid()] = member;
    member->RegisterListener(&listener);
    room_->MakeDummyMeetingInfo(command, true);
  });
  ASSERT_TRUE(stand_in_.WaitForPackages("lumora_getContactsInfo", 1));
  ProcessTestDelegate()->RunOnUIThread([&] {
    const MeetingInfo& info = *room_->GetMeetingInfo();
    EXPECT_EQ("Weekly", info.topic);
    EXPECT_EQ(1, info.meeting_type);
    EXPECT_TRUE(info.camera_off);
    EXPECT_EQ("conv-9", info.conversation_id);
    EXPECT_FALSE(info.start_now);
    EXPECT_EQ(99u, info.creator);
  });
  // The records outlive the reference into them.
  const auto records = stand_in_.Records("lumora_getContactsInfo");
  const rapidjson::Value& data = (*records[0])["data"];
  EXPECT_STREQ("conv-9", data["meetingConvID"].GetString());
  EXPECT_EQ(1u, data["contacts"].Size());
  EXPECT_EQ(1u, data["applyHcvList"].Size());

  // The reply fills the cache and tells nobody.
  ASSERT_TRUE(log_.WaitFor(kReplyLogLine));
  ProcessTestDelegate()->FlushThreads();
  ProcessTestDelegate()->RunOnUIThread(
      [] { EXPECT_TRUE(GetCachedLumoraUserInfo(281474976710657u)); });
  EXPECT_TRUE(listener.names.empty());
  EXPECT_EQ(0u, delegate.ReadyCount());

  // A notifying refresh tells the member's listeners and the delegate.
  ProcessTestDelegate()->RunOnUIThread([&] { room_->RefreshLumoraUserInfo({member->Vid(), 5}, true); });
  ASSERT_TRUE(ProcessTestDelegate()->WaitFor([&] { return delegate.ReadyCount() == 1; }));
  ProcessTestDelegate()->RunOnUIThread([&] {
    EXPECT_EQ(std::vector<std::string>{"Bea"}, listener.names);
    EXPECT_EQ((std::vector<uint64_t>{member->Vid(), 5}), delegate.ready[0]);
    EXPECT_EQ("Bea", member->LumoraMemberInfo().name);
    EXPECT_FALSE(GetCachedLumoraUserInfo(member->Vid()));
    member->RemoveListener(&listener);
    EraseCachedLumoraUserInfo(8444249301319681u);
  });
}

TEST_F(UserInfoFetchTest, ReplyAfterTheRoomIsGoneIsDropped) {
  StartStandIn(R"({"replies": {"lumora_getContactsInfo": {"delay": 0.3, "data": {
      "contacts": [{"vid": "281474976710999", "name": "Late"}]}}}})");
  RecordingDelegate delegate;
  ProcessTestDelegate()->RunOnUIThread([&] {
    room_ = std::make_unique<VoipLumoraImpl>();
    room_->SetTalkServiceDelegate(&delegate);
    room_->RefreshLumoraUserInfo({281474976710999u}, true);
    room_.reset();
  });
  // The records still reach the cache; the room's handler does not run.
  ASSERT_TRUE(log_.WaitFor(kReplyLogLine));
  ProcessTestDelegate()->FlushThreads();
  EXPECT_EQ(0u, delegate.ReadyCount());
  ProcessTestDelegate()->RunOnUIThread([] {
    EXPECT_TRUE(GetCachedLumoraUserInfo(281474976710999u));
    EraseCachedLumoraUserInfo(281474976710999u);
  });
}

}  // namespace
}  // namespace meeting
