// What the room tests share: a talk service that keeps its tasks, a
// delegate and member listeners that write every event into one log, a
// room whose engine seams and share handlers write there too, and the
// fixture that joins a room on a mock clock.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_TEST_UTIL_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_TEST_UTIL_H_

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "logic/voiptalk/voipsdk/talk_session_store.h"
#include "login/login_util.h"

namespace meeting {
namespace room_test {

namespace rkv = ::meeting::voipsdk::cgi::pb;
namespace vpb = ::meeting::voipsdk::pb;

constexpr uint64_t kSelfVid = 1000;
constexpr uint64_t kOtherVid = 2000;
constexpr uint32_t kSelfUuin = 55;
constexpr char kGroup[] = "voip-group-1";

using EventLog = std::vector<std::string>;

inline std::string JoinVids(const std::vector<uint64_t>& values) {
  std::string out;
  for (uint64_t value : values)
    out += (out.empty() ? "" : ",") + std::to_string(value);
  return out;
}

class RecordingTalkService final : public talk::TalkService {
 public:
  RecordingTalkService(service::ServiceContext* context, const ::TalkProtocolSettings& settings)
      : TalkService(context, settings) {}
  void ScheduleTask(::VoipProtocolTask* task, bool) override { tasks.push_back(task); }

  std::vector<scoped_refptr<::VoipProtocolTask>> Of(rkv::CsCmd cmd) const {
    std::vector<scoped_refptr<::VoipProtocolTask>> out;
    for (const auto& task : tasks) {
      if (task->cmd() == cmd)
        out.push_back(task);
    }
    return out;
  }
  template <typename Req>
  Req RequestOf(const scoped_refptr<::VoipProtocolTask>& task) const {
    return static_cast<const Req&>(*task->request());
  }

  std::vector<scoped_refptr<::VoipProtocolTask>> tasks;
};

// One member's events, tagged with its vid.
class MemberEvents final : public MemberListener {
 public:
  MemberEvents(uint64_t vid, EventLog* log) : vid_(std::to_string(vid)), log_(log) {}
  void OnStatusChanged(MemberStatus previous) override {
    Add("status<-" + std::to_string(static_cast<int>(previous)));
  }
  void OnStageStatusChanged(bool on) override { Add(on ? "stage+" : "stage-"); }
  void OnMuteChanged(bool muted) override { Add(muted ? "mute+" : "mute-"); }
  void OnCameraChanged(bool open) override { Add(open ? "camera+" : "camera-"); }
  void OnVolumeChanged(uint32_t level) override { Add("volume " + std::to_string(level)); }
  void OnSystemCall(bool on) override { Add(on ? "call+" : "call-"); }
  void OnLumoraMemberInfoChanged(const LumoraMemberInfo& info) override {
    Add("info " + info.name);
  }
  void OnD2DRedraw(VideoType type) override {
    Add("redraw " + std::to_string(static_cast<int>(type)));
  }
  void OnDrawBegin(VideoType type) override {
    Add("draw-begin " + std::to_string(static_cast<int>(type)));
  }
  void OnDrawEnd(VideoType type) override {
    Add("draw-end " + std::to_string(static_cast<int>(type)));
  }
  void OnVideoSizeChange(int width, int height) override {
    Add("size " + std::to_string(width) + "x" + std::to_string(height));
  }

 private:
  void Add(const std::string& event) { log_->push_back(vid_ + " " + event); }
  std::string vid_;
  EventLog* log_;
};

// The meeting service as the room sees it; it listens to every member it is
// told of, as the UI does.
class FakeDelegate final : public TalkServiceDelegate {
 public:
  ~FakeDelegate() {
    for (auto& entry : listening)
      entry.first->RemoveListener(entry.second.get());
  }
  talk::TalkService* GetTalkService() override { return talk; }
  void OnDocShareStart(uint64_t vid, const std::string& name,
                       const std::vector<std::string>& urls) override {
    std::string pages;
    for (const std::string& url : urls)
      pages += (pages.empty() ? "" : "|") + url;
    log.push_back("doc-share-start " + std::to_string(vid) + " " + name + " [" + pages + "]");
  }
  void OnDocShareEnd(uint64_t vid) override { log.push_back("doc-share-end " + std::to_string(vid)); }
  void OnDocShareOperatePage(int page) override {
    log.push_back("doc-page " + std::to_string(page));
  }
  void OnDocShareOperateMove(int x, int y, int scale) override {
    log.push_back("doc-move " + std::to_string(x) + "," + std::to_string(y) + "," +
                  std::to_string(scale));
  }
  void OnDocShareOperateDrawLineOnPage(int page, int from_x, int from_y, int to_x, int to_y,
                                       bool completed, std::string vid) override {
    log.push_back("doc-line " + std::to_string(page) + " " + std::to_string(from_x) + "," +
                  std::to_string(from_y) + "," + std::to_string(to_x) + "," +
                  std::to_string(to_y) + (completed ? " done " : " open ") + vid);
  }
  void OnShareError(int code, const std::string& text) override {
    log.push_back("share-error " + std::to_string(code) + " '" + text + "'");
  }
  void OnScreenShareError(int code, const std::string&) override {
    log.push_back("screen-error " + std::to_string(code));
  }
  void OnScreenShareStart(uint64_t vid, const std::string& title) override {
    log.push_back("screen-share-start " + std::to_string(vid) + " " + title);
  }
  void OnScreenShareDataReceived(uint64_t vid) override {
    log.push_back("screen-data " + std::to_string(vid));
  }
  void OnScreenShareSizeUpdated(int, int) override {}
  void OnScreenShareEnd(uint64_t vid) override {
    log.push_back("screen-share-end " + std::to_string(vid));
  }
  void OnError(ErrorType error) override {
    errors.push_back(error);
    log.push_back("error " + std::to_string(error));
  }
  void OnSignallingLinkChanged(bool connected) override { links.push_back(connected); }
  void OnMemberJoined(const std::shared_ptr<MeetingMember>& member) override {
    joined.push_back(member->Vid());
    log.push_back("joined " + std::to_string(member->Vid()));
    Listen(member);
  }
  void OnMemberJoinedBatch(const std::vector<std::shared_ptr<MeetingMember>>& members) override {
    std::vector<uint64_t> vids;
    for (const auto& member : members)
      vids.push_back(member->Vid());
    log.push_back("batch " + JoinVids(vids));
  }
  void OnMemberLeaved(const std::shared_ptr<MeetingMember>&) override {}
  void OnGroupChanged() override {
    ++group_changes;
    log.push_back("group-changed");
  }
  uint64_t GetSelfVid() override { return self_vid; }
  void OnEngineReady() override {
    ++engine_ready;
    log.push_back("engine-ready");
  }
  void OnAudioRecordDevicesChanged(const std::vector<std::string>& names) override {
    log.push_back("mics " + std::to_string(names.size()));
  }
  void OnAudioPlayDevicesChanged(const std::vector<std::string>& names) override {
    log.push_back("speakers " + std::to_string(names.size()));
  }
  void OnCameraDeviceChanged(const std::vector<std::string>& names) override {
    log.push_back("cameras " + std::to_string(names.size()));
  }
  void OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) override {
    log.push_back("info-ready " + JoinVids(vids));
  }
  void OnCameraDeviceOccupied() override { log.push_back("camera-occupied"); }
  void OnMicrophoneStartError(int code) override {
    log.push_back("microphone-error " + std::to_string(code));
  }

  void Listen(const std::shared_ptr<MeetingMember>& member) {
    for (const auto& entry : listening) {
      if (entry.first == member)
        return;
    }
    auto events = std::make_unique<MemberEvents>(member->Vid(), &log);
    member->RegisterListener(events.get());
    listening.emplace_back(member, std::move(events));
  }

  talk::TalkService* talk = nullptr;
  uint64_t self_vid = kSelfVid;
  EventLog log;
  std::vector<ErrorType> errors;
  std::vector<bool> links;
  std::vector<uint64_t> joined;
  int group_changes = 0;
  int engine_ready = 0;
  std::vector<std::pair<std::shared_ptr<MeetingMember>, std::unique_ptr<MemberEvents>>> listening;
};

// Media-engine objects that write what the room asks of them into the log
// and keep the settings it passes.
class FakeChannel final : public imeeting::IMeetingChannel {
 public:
  explicit FakeChannel(EventLog* log) : log_(log) {}
  void SetCallback(ICallback* callback) override {
    this->callback = callback;
    log_->push_back(callback ? "channel callback" : "channel callback null");
  }
  int Startup(const StartupConfig* config) override {
    rkv_startup = dynamic_cast<const RkvStartupConfig*>(config) != nullptr;
    log_->push_back(config ? "channel startup config" : "channel startup");
    return 0;
  }
  int Shutdown() override {
    log_->push_back("channel shutdown");
    return 0;
  }
  int Join(const JoinConfig& config) override {
    if (auto* qdx = dynamic_cast<const QdxJoinConfig*>(&config))
      qdx_join = *qdx;
    if (auto* rkv_config = dynamic_cast<const RkvJoinConfig*>(&config))
      rkv_join = *rkv_config;
    log_->push_back("channel join");
    return 0;
  }
  int Leave() override {
    log_->push_back("channel leave");
    return 0;
  }
  int OnMemberChanged(const std::vector<uint64_t>& ids, uint32_t min_version) override {
    log_->push_back("engine-members " + JoinVids(ids) + " v" + std::to_string(min_version));
    return 0;
  }
  int OnVideoStatusChange(uint64_t id, bool is_start, bool is_screen) override {
    log_->push_back("engine-video " + std::to_string(id) + (is_start ? " on" : " off") +
                    (is_screen ? " screen" : ""));
    return 0;
  }
  int GetQosReport(void*, std::string&) override { return -1; }
  int GetPbQosReport(std::string&, std::string&) override { return -1; }
  int GetQosReportForWin(void** data, int* length) override {
    if (qos_report.empty())
      return -1;
    *data = &qos_report[0];
    *length = static_cast<int>(qos_report.size());
    return 0;
  }
  void SetAppEngineData() override {}

  ICallback* callback = nullptr;
  bool rkv_startup = false;
  QdxJoinConfig qdx_join;
  RkvJoinConfig rkv_join;
  std::string qos_report;

 private:
  EventLog* log_;
};

class FakeAudioDevice final : public imeeting::IMeetingAudioDevice {
 public:
  explicit FakeAudioDevice(EventLog* log) : log_(log) {}
  void SetCallback(ICallback* callback) override {
    log_->push_back(callback ? "audio callback" : "audio callback null");
  }
  int Startup(const std::string& mic, const std::string& speaker) override {
    log_->push_back("audio startup '" + mic + "' '" + speaker + "'");
    return 0;
  }
  int Shutdown() override {
    log_->push_back("audio shutdown");
    return 0;
  }
  int SetSpeaker(bool) override { return 0; }
  bool IsSpeaker() override { return true; }
  int MuteInput(bool mute) override {
    log_->push_back(mute ? "audio mute" : "audio unmute");
    return mute_result;
  }
  bool IsInputMuted() override { return false; }
  std::vector<std::string> GetAudioRecordDeviceList() override { return mics; }
  std::vector<std::string> GetAudioPlayDeviceList() override { return speakers; }

  int mute_result = 0;
  std::vector<std::string> mics{"Built-in Microphone"};
  std::vector<std::string> speakers{"Built-in Output"};

 private:
  EventLog* log_;
};

class FakeVideoDevice final : public imeeting::IMeetingVideoDevice {
 public:
  explicit FakeVideoDevice(EventLog* log) : log_(log) {}
  void SetCallback(ICallback* callback) override {
    log_->push_back(callback ? "video callback" : "video callback null");
  }
  int StartupCamera() override {
    log_->push_back("camera startup");
    return startup_result;
  }
  int ShutdownCamera() override {
    log_->push_back("camera shutdown");
    return shutdown_result;
  }
  int IsOpenCamera() override { return 0; }
  int StartupScreenCapture() override { return 0; }
  int ShutdownScreenCapture() override {
    log_->push_back("screen capture shutdown");
    return 0;
  }
  int RequestCameraVideo(uint64_t id, EVideoStreamSizeType size, bool on) override {
    log_->push_back(std::string(on ? "request " : "cancel ") + std::to_string(id) + " size " +
                    std::to_string(static_cast<int>(size)));
    return 0;
  }
  int RequestScreenVideo(uint64_t id) override {
    log_->push_back("request screen " + std::to_string(id));
    return 0;
  }
  int StartVideo(EVideoType) override { return 0; }
  int StopVideo(EVideoType) override { return 0; }
  int SetFrontOrBackCamera(bool) override { return 0; }
  std::list<std::string> GetMonitorList() override { return {"1"}; }
  int SelectScreenShare(uint64_t, const std::string&) override { return 7; }
  std::list<std::string> GetCameraList() override { return cameras; }
  int SelectCamera(const std::string& name) override {
    log_->push_back("select camera " + name);
    return select_result;
  }
  std::string GetCurrentCamera() override { return "cam"; }
  void SetFaceBeautyLevel(int) override {}
  bool IsSupportFaceBeauty() override { return true; }
  void EnableVirtualBackground(bool, const std::string&) override {}
  bool EnableLowLight(bool on) override {
    log_->push_back(on ? "low light on" : "low light off");
    return true;
  }

  int startup_result = 0;
  int shutdown_result = 0;
  int select_result = 0;
  std::list<std::string> cameras{"FaceTime HD Camera"};

 private:
  EventLog* log_;
};

class FakeRender final : public imeeting::IMeetingVideoRender {
 public:
  explicit FakeRender(EventLog* log) : log_(log) {}
  void SetCallback(ICallback* callback) override {
    log_->push_back(callback ? "render callback" : "render callback null");
  }
  std::shared_ptr<VideoRenerView> CreateRenderView(const std::string& id) override {
    log_->push_back("create view " + id);
    return std::make_shared<VideoRenerView>();
  }
  void SetViewScaleType(const std::string& id, uint32_t type) override {
    log_->push_back("scale " + id + " " + std::to_string(type));
  }
  void SetMirror(const std::string& id, bool mirror) override {
    log_->push_back("mirror " + id + (mirror ? " on" : " off"));
  }
  void DetroyRenderView(const std::string& id) override { log_->push_back("destroy view " + id); }

 private:
  EventLog* log_;
};

// A room whose member sync period comes from the test, whose engine is
// made of the fakes above (or the real factory's, |real_engine|), whose
// share handlers write into the log (or run, |real_share_handlers|), and
// whose share state and share clock the test can set.
class TestRoom final : public VoipLumoraImpl {
 public:
  explicit TestRoom(EventLog* log) : log_(log) {}

  int64_t freq = 0;
  // The period from the talk service's corporation setting instead of |freq|.
  bool setting_freq = false;
  bool real_engine = false;
  // The fakes of the engine made last.
  std::shared_ptr<FakeChannel> channel;
  std::shared_ptr<FakeAudioDevice> audio;
  std::shared_ptr<FakeVideoDevice> video;
  std::shared_ptr<FakeRender> render;
  int stop_audio_counts = 0;
  std::string resolved_proxy = "10.0.0.8";
  int32_t ip_stack = 3;
  // The share handlers of the room itself instead of log lines.
  bool real_share_handlers = false;
  // The wall clock of share identifiers; 0 the real one.
  uint64_t now_ms = 0;

  void SetShare(int32_t kind, uint32_t owner_uuid, const std::string& kept = std::string()) {
    share_info_.state = kind;
    share_info_.shareOwnerUuid = owner_uuid;
    pending_share_info_ = kept;
  }
  void SetScreenVid(uint64_t vid) { requested_screen_vid_ = vid; }
  // The engine without a channel, as a room on a platform without it.
  void DropChannel() { channel_.reset(); }
  const std::string& kept_share_state() const { return pending_share_info_; }
  const ShareInfo& share_info() const { return share_info_; }
  uint64_t requested_screen_vid() const { return requested_screen_vid_; }
  using VoipLumoraImpl::CheckShareLogicWithGroupInfoChange;
  bool share_state_pushed_flag() const { return accept_express_box_; }
  int32_t engine_type() const { return engine_type_; }
  const std::unordered_map<std::string, uint64_t>& stream_map() const { return streamid_vid_; }

 protected:
  int64_t SyncMemberFreqSetting() const override {
    return setting_freq ? VoipLumoraImpl::SyncMemberFreqSetting() : freq;
  }
  imeeting::MeetingEngine CreateEngine(imeeting::MeetingType type) override {
    log_->push_back("create engine " + std::to_string(static_cast<int>(type)));
    if (real_engine)
      return VoipLumoraImpl::CreateEngine(type);
    channel = std::make_shared<FakeChannel>(log_);
    audio = std::make_shared<FakeAudioDevice>(log_);
    video = std::make_shared<FakeVideoDevice>(log_);
    render = std::make_shared<FakeRender>(log_);
    return imeeting::MeetingEngine{channel, audio, video, render};
  }
  std::string ResolveProxyHost(const std::string& host, uint16_t port) override {
    log_->push_back("resolve " + host + ":" + std::to_string(port));
    return resolved_proxy;
  }
  int32_t LocalIPStack() override { return ip_stack; }
  void CountStopAudio() override { ++stop_audio_counts; }
  void HandleShareOperationMsg(const rkv::MsgShareDocOps& msg) override {
    if (real_share_handlers)
      return VoipLumoraImpl::HandleShareOperationMsg(msg);
    log_->push_back("share-ops " + std::to_string(msg.memberid()));
  }
  void HandleShareStateMsg(const rkv::MsgShareDocState& msg) override {
    if (real_share_handlers)
      return VoipLumoraImpl::HandleShareStateMsg(msg);
    log_->push_back("share-state " + std::to_string(msg.type()));
  }
  void HandleShareDocConvertResultMsg(const rkv::DSConvertFinishedNotify& msg) override {
    if (real_share_handlers)
      return VoipLumoraImpl::HandleShareDocConvertResultMsg(msg);
    log_->push_back("share-convert " + std::to_string(msg.convertid()));
  }
  uint64_t NowMilliseconds() const override {
    return now_ms != 0 ? now_ms : VoipLumoraImpl::NowMilliseconds();
  }

 private:
  EventLog* log_;
};

struct JoinResult {
  int calls = 0;
  int code = -1;
  std::shared_ptr<MeetingInfo> record;
  void On(int c, const std::shared_ptr<MeetingInfo>& r) {
    ++calls;
    code = c;
    record = r;
  }
};

struct LeaveResult {
  std::vector<int> codes;
  void On(int c) { codes.push_back(c); }
};

inline std::string Ticket(int32_t roomid,
                          const std::string& server_group = "srv-group",
                          uint32_t route = 77) {
  model::pb::PVMergeSdkBuff ticket;
  ticket.set_servergroupid(server_group);
  ticket.set_routeid(route);
  ticket.set_roomid(roomid);
  ticket.set_roomkey(5555);
  return ticket.SerializeAsString();
}

inline vpb::VoiceGroupMem Member(uint64_t vid, int32_t member_id, uint32_t status = 10) {
  vpb::VoiceGroupMem member;
  member.set_memberid(member_id);
  member.set_status(status);
  member.mutable_qdxmember()->set_vid(vid);
  return member;
}

class RoomTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    ASSERT_TRUE(profile_.CreateUniqueTempDir());
    ASSERT_TRUE(app_data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data_.GetPath()));
    LoginUtil::ResetDeviceIdForTesting();
    context_.set_profile_path(profile_.GetPath());
    context_.mutable_user_info()->set_uin(1688850001ULL);
    // A closed loopback port: nothing leaves the host.
    settings_.long_link.host = "127.0.0.1";
    settings_.long_link.port = 9;
    settings_.short_link_host = "127.0.0.1";
    settings_.app_id = "0123456789abcdefghi";
    if (own_uuin_ != 0)
      SaveOwnUuin(own_uuin_);
    talk_.reset(new RecordingTalkService(&context_, settings_));
    talk_->LoadSessionInfo();
    delegate_.talk = talk_.get();
    room_.reset(new TestRoom(&delegate_.log));
    room_->SetTalkServiceDelegate(&delegate_);
  }
  void TearDown() override {
    room_.reset();
    talk_.reset();
    mock_->RunUntilIdle();
    // Later tasks (a request's retry) hold what is deleted on threads 0 and
    // 7: dropped while both are still this thread.
    mock_->ClearPendingTasks();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  // The talk account's uuin, which the room compares member records with,
  // as the talk service finds it stored.
  void SaveOwnUuin(uint32_t uuin) {
    talk::TalkService::TalkSessionInfo record;
    record.set_openid("1688850001");
    record.set_uuin(uuin);
    record.set_session_key("0123456789abcdef");
    record.set_device_id("device-1");
    record.set_route_id(44);
    talk::TalkSessionStore store(profile_.GetPath());
    ASSERT_TRUE(store.Save(record.SerializeAsString()));
    mock_->RunUntilIdle();
  }

  template <typename Resp>
  void Answer(const scoped_refptr<::VoipProtocolTask>& task, const Resp& reply, int ret = 0,
              bool success = true) {
    rkv::Head head;
    head.set_ret(ret);
    task->callback().Run(head, success, 0, 200, reply.SerializeAsString());
    mock_->RunUntilIdle();
  }
  // The room's group id travels in the appointment; the reply's own group
  // field names another group, so a room that read it would go astray.
  rkv::SCVoiceAckResp AckReply(const std::string& group = kGroup,
                               model::pb::MeetingAppoint appoint = {}) {
    rkv::SCVoiceAckResp reply;
    reply.set_groupid("ack-reply-group");
    appoint.set_voip_groupid(group);
    reply.mutable_groupinfo()->mutable_conferenceinfo()->set_meeting_info(
        appoint.SerializeAsString());
    return reply;
  }
  rkv::SCEnterVoiceRoomResp EnterReply() {
    rkv::SCEnterVoiceRoomResp reply;
    reply.set_groupid(kGroup);
    *reply.add_members() = Member(kSelfVid, 3);
    *reply.add_members() = Member(kOtherVid, 4);
    return reply;
  }
  // Joins to state 3 through the answers of 423 and 415.
  void JoinRoom(JoinResult* result, const std::string& group = kGroup,
                const rkv::SCEnterVoiceRoomResp* entered = nullptr,
                const std::string& ticket = Ticket(901)) {
    ASSERT_EQ(0, room_->Join(ticket, base::Bind(&JoinResult::On, base::Unretained(result))));
    Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), AckReply(group));
    rkv::SCEnterVoiceRoomResp enter = entered ? *entered : EnterReply();
    enter.set_groupid(group);
    Answer(talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).back(), enter);
    ASSERT_EQ(VoipLumoraImpl::kRoomJoined, room_->room_status());
  }
  // Applies one member list and returns the events it raised.
  EventLog Apply(const std::vector<vpb::VoiceGroupMem>& records) {
    google::protobuf::RepeatedPtrField<vpb::VoiceGroupMem> list;
    for (const auto& record : records)
      *list.Add() = record;
    delegate_.log.clear();
    room_->HandleMemberChanged(list);
    return delegate_.log;
  }

  uint32_t own_uuin_ = 0;  // set before SetUp
  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir profile_;
  base::ScopedTempDir app_data_;
  FakeServiceContext context_;
  ::TalkProtocolSettings settings_;
  std::unique_ptr<RecordingTalkService> talk_;
  FakeDelegate delegate_;
  std::unique_ptr<TestRoom> room_;
};

}  // namespace room_test
}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_TEST_UTIL_H_
