/*
 * Builds room members and meeting records from plain field values, turns observer callbacks into
 * short text lines, and sets up the process-wide state the meeting service needs under test. The
 * observers format their arguments through the small helpers below and append to a journal they do
 * not own, so several of them can share one and show the order of events across observers. The
 * fixture points client threads at the test's loop, installs a fake account and resets the talk
 * service; its destructor takes this down again. The peer adds a real file thread and a local IPC
 * server, and the pump drives both event loops while a test waits for a result.
 */
#include "ui/main_controller/test/meeting_ui_test_util.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "base/base_paths.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/voipsdk/protocol/talk_common_protocol.h"
#include "meeting_cgi.pb.h"
#include "login/login_util.h"
#include "model/account_profiles.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace meeting_ui_test {

namespace {

// A null member becomes the word "null", so an event that carries no member still leaves a line in
// the journal.
std::string Vid(const std::shared_ptr<meeting::MeetingMember>& member) {
  return member ? std::to_string(member->Vid()) : "null";
}

// Joins the vids with commas in the order given: 2000 and 3000 give "2000,3000". An empty list
// gives an empty string, so the event line then ends in the space after its name.
std::string Vids(const std::vector<uint64_t>& vids) {
  std::string out;
  for (uint64_t vid : vids)
    out += (out.empty() ? "" : ",") + std::to_string(vid);
  return out;
}

// Also takes flags, which come out as "1" or "0". Scoped enums do not convert on their own, hence
// the casts at the callers.
std::string Int(int value) {
  return std::to_string(value);
}

}  // namespace

// The values pass through the server's protobuf record and the VoipMember constructor, so a test
// member is parsed the way the constructor parses any such record.
std::shared_ptr<meeting::VoipMember> MakeMember(const MemberFields& fields) {
  meeting::voipsdk::pb::VoiceGroupMem record;
  record.mutable_qdxmember()->set_vid(fields.vid);
  record.set_status(static_cast<uint32_t>(fields.status));
  record.set_conference_ability_flag(fields.stage);
  record.set_reason(fields.reason);
  record.set_entertime(fields.enter_time);
  record.set_zfpalias(fields.alias);
  // The second argument marks the own member: true for vid 1000 (kSelfVid), false for kAda's 2000.
  auto member = std::make_shared<meeting::VoipMember>(record, fields.vid == kSelfVid);
  // The device states are set on the finished member, for others as well as for the own one. With
  // default fields the member is muted and its camera closed.
  member->audio_status = fields.muted ? meeting::VoipMember::kAudioMuted : meeting::VoipMember::kAudioOpen;
  member->camera_status = fields.camera ? meeting::VoipMember::kCameraOpen : meeting::VoipMember::kCameraClosed;
  return member;
}

// Fields without a parameter here keep the MemberFields defaults: muted, camera closed, enter time
// 0 and no alias. A test that needs another value fills a MemberFields itself.
std::shared_ptr<meeting::VoipMember> MakeMember(uint64_t vid,
                                                meeting::MemberStatus status,
                                                uint32_t stage,
                                                uint32_t reason) {
  MemberFields fields;
  fields.vid = vid;
  fields.status = status;
  fields.stage = stage;
  fields.reason = reason;
  return MakeMember(fields);
}

// JournalMeetingObserver --------------------------------------------------------

void JournalMeetingObserver::Add(const std::string& event) {
  // Without a tag the line starts at the event name, with no leading space: "joined 2000", but "a
  // joined 2000" for the tag "a".
  journal_->push_back(tag_.empty() ? event : tag_ + " " + event);
}

// Only the text is journaled; the meeting record is left out of the line.
void JournalMeetingObserver::OnIncomingCall(const std::shared_ptr<meeting::MeetingInfo>&,
                                            const std::string& text) {
  Add("incoming-call " + text);
}
void JournalMeetingObserver::OnError(meeting::ErrorType error) {
  Add("error " + Int(error));
}
void JournalMeetingObserver::OnMemberJoined(const std::shared_ptr<meeting::MeetingMember>& member) {
  Add("joined " + Vid(member));
}
void JournalMeetingObserver::OnMemberJoinedBatch(
    const std::vector<std::shared_ptr<meeting::MeetingMember>>& members) {
  std::vector<uint64_t> vids;
  // The vid is read straight from the pointer, without the null case that Vid() handles, so a
  // batch must not hold a null member.
  for (const auto& member : members)
    vids.push_back(member->Vid());
  Add("batch " + Vids(vids));
}
void JournalMeetingObserver::OnMemberLeaved(const std::shared_ptr<meeting::MeetingMember>& member) {
  Add("left " + Vid(member));
}
void JournalMeetingObserver::OnGroupChanged() {
  Add("group");
}
void JournalMeetingObserver::OnControlMsg(const meeting::cgi::pb::PVControlMsg& message) {
  Add("control " + std::to_string(message.control_type()));
}
void JournalMeetingObserver::OnControlApplyMsg(const meeting::cgi::pb::PVControlApplyMsg& message) {
  Add("control-apply " + std::to_string(message.control_type()));
}
void JournalMeetingObserver::OnSelfJoinOk() {
  Add("join-ok");
}
void JournalMeetingObserver::OnSelfDeviceError(const meeting::DeviceErrorType& type) {
  Add("device-error " + Int(type));
}
// The pages are written as their count, not their names: three pages shared by 2000 under the
// topic "Plan" give "doc-start 2000 Plan 3".
void JournalMeetingObserver::OnDocShareStart(uint64_t sharer, const std::string& topic,
                                             std::vector<std::string> pages) {
  Add("doc-start " + std::to_string(sharer) + " " + topic + " " + Int(static_cast<int>(pages.size())));
}
void JournalMeetingObserver::OnDocShareEnd(uint64_t sharer) {
  Add("doc-end " + std::to_string(sharer));
}
void JournalMeetingObserver::OnDocShareOperatePage(int page) {
  Add("doc-page " + Int(page));
}
void JournalMeetingObserver::OnDocShareOperateMove(int x, int y, int scale) {
  Add("doc-move " + Int(x) + "," + Int(y) + "," + Int(scale));
}
void JournalMeetingObserver::OnDocShareOperateDrawLineOnPage(int page, int from_x, int from_y, int to_x,
                                                             int to_y, bool end, std::string color) {
  Add("doc-line " + Int(page) + " " + Int(from_x) + "," + Int(from_y) + "-" + Int(to_x) + "," +
      Int(to_y) + (end ? " end " : " ") + color);
}
void JournalMeetingObserver::OnShareError(int code, const std::string& message) {
  Add("share-error " + Int(code) + " " + message);
}
void JournalMeetingObserver::OnScreenShareError(int code, const std::string& message) {
  Add("screen-error " + Int(code) + " " + message);
}
void JournalMeetingObserver::OnScreenShareStart(uint64_t sharer, const std::string& topic) {
  Add("screen-start " + std::to_string(sharer) + " " + topic);
}
void JournalMeetingObserver::OnScreenShareDataReceived(uint64_t sharer) {
  Add("screen-data " + std::to_string(sharer));
}
void JournalMeetingObserver::OnScreenShareSizeUpdated(int width, int height) {
  Add("screen-size " + Int(width) + "x" + Int(height));
}
void JournalMeetingObserver::OnScreenShareEnd(uint64_t sharer) {
  Add("screen-end " + std::to_string(sharer));
}
void JournalMeetingObserver::OnPVControlApplyMessageChange() {
  Add("apply-list");
}
// Device lists are journaled by size, followed by the changed flag: two microphones with a change
// give "mics 2 1".
void JournalMeetingObserver::OnAudioRecordDeviceChanged(const std::vector<std::string>& devices,
                                                        bool changed) {
  Add("mics " + Int(static_cast<int>(devices.size())) + " " + Int(changed));
}
void JournalMeetingObserver::OnAudioPlayDeviceChanged(const std::vector<std::string>& devices) {
  Add("speakers " + Int(static_cast<int>(devices.size())));
}
void JournalMeetingObserver::OnCameraDeviceChanged(const std::vector<std::string>& devices,
                                                   bool changed) {
  Add("cameras " + Int(static_cast<int>(devices.size())) + " " + Int(changed));
}
void JournalMeetingObserver::OnSelectCameraChanged(const std::string& camera) {
  Add("camera-selected " + camera);
}
void JournalMeetingObserver::OnMeetingsChanged(const std::vector<uint64_t>& ids) {
  Add("meetings " + Vids(ids));
}
void JournalMeetingObserver::OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) {
  Add("info-ready " + Vids(vids));
}
void JournalMeetingObserver::OnCameraDeviceOccupied() {
  Add("camera-occupied");
}
// The number after the arrow is the status the member had before. The new one is not in the line,
// so a test reads it from the member.
void JournalMeetingObserver::OnStatusChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                             meeting::MemberStatus previous) {
  Add("status " + Vid(member) + " <-" + Int(static_cast<int>(previous)));
}
void JournalMeetingObserver::OnMuteChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                           bool muted) {
  Add("mute " + Vid(member) + " " + Int(muted));
}
void JournalMeetingObserver::OnCameraChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                             bool open) {
  Add("camera " + Vid(member) + " " + Int(open));
}
void JournalMeetingObserver::OnStageStatusChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                                  bool on) {
  Add("stage " + Vid(member) + " " + Int(on));
}
void JournalMeetingObserver::OnVolumeChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                             unsigned int level) {
  Add("volume " + Vid(member) + " " + std::to_string(level));
}
void JournalMeetingObserver::OnSystemCall(const std::shared_ptr<meeting::MeetingMember>& member,
                                          bool started) {
  Add("call " + Vid(member) + " " + Int(started));
}
// Of the whole info record only the name reaches the journal; a change in another field gives the
// same line.
void JournalMeetingObserver::OnLumoraMemberInfoChanged(
    const std::shared_ptr<meeting::MeetingMember>& member,
    const meeting::LumoraMemberInfo& info) {
  Add("info " + Vid(member) + " " + info.name);
}
void JournalMeetingObserver::OnD2DRedraw(const std::shared_ptr<meeting::MeetingMember>& member,
                                         meeting::VideoType type) {
  Add("redraw " + Vid(member) + " " + Int(static_cast<int>(type)));
}
void JournalMeetingObserver::OnDrawBegin(const std::shared_ptr<meeting::MeetingMember>& member,
                                         meeting::VideoType type) {
  Add("draw-begin " + Vid(member) + " " + Int(static_cast<int>(type)));
}
void JournalMeetingObserver::OnDrawEnd(const std::shared_ptr<meeting::MeetingMember>& member,
                                       meeting::VideoType type) {
  Add("draw-end " + Vid(member) + " " + Int(static_cast<int>(type)));
}
void JournalMeetingObserver::OnVideoSizeChange(const std::shared_ptr<meeting::MeetingMember>& member,
                                               int width, int height) {
  Add("size " + Vid(member) + " " + Int(width) + "x" + Int(height));
}

// JournalMemberObserver ---------------------------------------------------------

void JournalMemberObserver::Add(const std::string& event) {
  // The tag and its space are written unconditionally, unlike in JournalMeetingObserver. These
  // events carry no member, so the tag is what tells observers of different members apart.
  journal_->push_back(tag_ + " " + event);
}

void JournalMemberObserver::OnStatusChanged(meeting::MemberStatus previous) {
  Add("status <-" + Int(static_cast<int>(previous)));
}
void JournalMemberObserver::OnStageStatusChanged(bool on) {
  Add("stage " + Int(on));
}
void JournalMemberObserver::OnMuteChanged(bool muted) {
  Add("mute " + Int(muted));
}
void JournalMemberObserver::OnCameraChanged(bool open) {
  Add("camera " + Int(open));
}
void JournalMemberObserver::OnVolumeChanged(uint32_t level) {
  Add("volume " + std::to_string(level));
}
void JournalMemberObserver::OnSystemCall(bool started) {
  Add("call " + Int(started));
}
void JournalMemberObserver::OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) {
  Add("info " + info.name);
}
void JournalMemberObserver::OnD2DRedraw(meeting::VideoType type) {
  Add("redraw " + Int(static_cast<int>(type)));
}
void JournalMemberObserver::OnDrawBegin(meeting::VideoType type) {
  Add("draw-begin " + Int(static_cast<int>(type)));
}
void JournalMemberObserver::OnDrawEnd(meeting::VideoType type) {
  Add("draw-end " + Int(static_cast<int>(type)));
}
void JournalMemberObserver::OnVideoSizeChange(int width, int height) {
  Add("size " + Int(width) + "x" + Int(height));
}

// MeetingServiceFixture ---------------------------------------------------------

MeetingServiceFixture::MeetingServiceFixture() {
  // loop_ is a member and so already exists when this body runs, which is what gives the current
  // thread a task runner. With both ids on it, tasks posted to either run only when the test pumps
  // its loop.
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and cannot
  // be used in a constructor.
  EXPECT_TRUE(profile_dir_.CreateUniqueTempDir());
  EXPECT_TRUE(app_data_dir_.CreateUniqueTempDir());
  // The folder is replaced before the device id is reset and the talk service starts, since both
  // keep files there and must not touch the user's own.
  EXPECT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data_dir_.GetPath()));
  LoginUtil::ResetDeviceIdForTesting();
  context_.set_profile_path(profile_dir_.GetPath());
  profiles_.LogIn(kSelfVid);
  // The registry gets a pointer to a fixture member, so the destructor has to clear it before
  // profiles_ goes away.
  zuv::SetAccountProfilesForTesting(&profiles_);
  context_.mutable_user_info()->set_uin(kSelfVid);
  context_.mutable_user_info()->set_corpid(kSelfCorpId);
  TalkProtocolSettings settings;
  settings.long_link.host = "127.0.0.1";
  settings.long_link.port = 9;  // closed: nothing leaves the host
  settings.short_link_host = "127.0.0.1";
  settings.app_id = "0123456789abcdefghi";
  // The service is a process-wide singleton: the settings go in first, then Reset hands it this
  // fixture's context.
  businiss::BusinissServiceImpl::GetInstance()->set_talk_settings(settings);
  businiss::BusinissServiceImpl::GetInstance()->Reset(&context_);
  service()->SwitchVoipInterface(meeting::VoipType::kLumora);
}

// The user information cache and the singletons outlive the fixture, so what this test put there
// is removed here or it would show up in the next test.
MeetingServiceFixture::~MeetingServiceFixture() {
  for (uint64_t vid : supplied_vids_)
    meeting::EraseCachedLumoraUserInfo(vid);
  // Detaches the service from context_, which is destroyed right after this body.
  businiss::BusinissServiceImpl::GetInstance()->Reset(nullptr);
  // Runs the tasks that the reset and the test left behind. The thread redirections and the
  // account profiles are still in place at this point, so those tasks find what they were posted
  // for.
  base::RunLoop().RunUntilIdle();
  zuv::SetAccountProfilesForTesting(nullptr);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
}

meeting::MeetingService* MeetingServiceFixture::service() const {
  return meeting::MeetingService::GetInstance();
}

std::shared_ptr<meeting::MeetingInfo> MeetingServiceFixture::live() const {
  return service()->GetMeetingInfo();
}

// Takes the JSON array as text and wraps it in the reply's nested "data" objects, so "[]" is a
// valid input that supplies nobody. Text that does not parse fails the test and leaves this method
// early, with no vid noted.
void MeetingServiceFixture::SupplyUserInfo(const std::string& contacts) {
  rapidjson::Document reply;
  const std::string text = R"({"data": {"data": {"contacts": )" + contacts + "}}}";
  ASSERT_FALSE(reply.Parse(text.c_str()).HasParseError()) << text;
  // The vids of the parsed records are kept for the destructor, which erases them from the cache.
  for (const auto& record : meeting::ParseLumoraUserInfoReply(reply))
    supplied_vids_.push_back(record->vid);
}

// static
std::shared_ptr<meeting::MeetingInfo> MeetingServiceFixture::Record(
    const std::vector<std::shared_ptr<meeting::VoipMember>>& members,
    uint8_t meeting_type) {
  // Members are keyed by vid: with two of the same vid the later one replaces the earlier. The vid
  // is read from the member, so none may be null.
  auto info = std::make_shared<meeting::MeetingInfo>();
  info->voip_group_id = "group-ui";
  info->meeting_type = meeting_type;
  for (const auto& member : members)
    info->members[member->Vid()] = member;
  return info;
}

// MainClientPeer -----------------------------------------------------------------

MainClientPeer::MainClientPeer() {
  // The thread needs an IO message loop because IPC sockets are watched through file descriptors,
  // which a default loop does not support.
  base::Thread::Options options;
  options.message_loop_type = base::MessageLoop::TYPE_IO;
  EXPECT_TRUE(file_thread_.StartWithOptions(options));
  // Follows the start, since a base::Thread has a task runner only while it is running.
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::FILE, file_thread_.task_runner());
}

MainClientPeer::~MainClientPeer() {
  stand_in_.reset();
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::FILE);
  file_thread_.Stop();
}

bool MainClientPeer::Start(const std::string& replies_json) {
  static int count = 0;
  const std::string port = "ui-peer-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  stand_in_ = std::make_unique<ipc::test::MainClientStandIn>();
  // The replies are pasted in as they are, so they must be a complete JSON object.
  const std::string scenario =
      replies_json.empty() ? std::string()
                           : R"({"extends": "default", "replies": )" + replies_json + "}";
  if (!stand_in_->Start(port, scenario))
    return false;
  ipc::setServerPortName(port);
  return true;
}

// The condition is tested before the clock, so one that already holds returns true without running
// anything, and one met in the last pass still counts. The limit is looked at between passes, so a
// slow pass can run past it.
bool PumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms)
      return false;
    // Chromium tasks and Qt events sit in separate queues here, and a reply may need both: a task
    // delivers it and a Qt event then updates the widget.
    base::RunLoop().RunUntilIdle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents does not carry out deleteLater() when no Qt event loop is running, so the
    // deferred deletions are sent by hand. Without this a test waiting for a widget to go away
    // would time out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Gives the file thread and other processes time to work, instead of spinning while both
    // queues are empty.
    usleep(2000);
  }
  return true;
}

}  // namespace meeting_ui_test
