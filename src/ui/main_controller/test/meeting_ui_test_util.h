// What the meeting UI's tests share: member records of the room made from
// the server's fields, observers that write every event they hear into one
// journal, and a fixture with the registry's real meeting service and a
// logged-in account.

#ifndef UI_MAIN_CONTROLLER_TEST_MEETING_UI_TEST_UTIL_H_
#define UI_MAIN_CONTROLLER_TEST_MEETING_UI_TEST_UTIL_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/threading/thread.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "main/test/fake_login.h"
#include "ui/main_controller/meeting_observer.h"

namespace meeting {
class MeetingService;
}  // namespace meeting

namespace ipc {
namespace test {
class MainClientStandIn;
}  // namespace test
}  // namespace ipc

namespace meeting_ui_test {

constexpr uint64_t kSelfVid = 1000;
constexpr uint64_t kSelfCorpId = 77;
// The stand-in main client's account, and the members the tests seat.
constexpr uint64_t kAccountVid = 1688850001ULL;
constexpr uint64_t kAda = 2000;
constexpr uint64_t kBo = 3000;
constexpr uint64_t kCy = 4000;
// When the tests' meetings started, in seconds.
constexpr int32_t kTalkStart = 1700000000;
// How long a test waits for a condition on a busy machine.
constexpr int kWaitMs = 60000;
// The session keys the tests' CGI stand-in signs with, and the CGI of the
// host's control requests.
constexpr char kHkey[] = "0123456789abcdef";
constexpr char kSk2[] = "fedcba9876543210";
constexpr char kControlCgi[] = "CMD_MEETING_RKV_CONTROL_REQ";

using Journal = std::vector<std::string>;

// What a member record says; the room fills the same fields from the
// server's member records.
struct MemberFields {
  uint64_t vid = 0;
  meeting::MemberStatus status = meeting::MemberStatus::kInRoom;
  uint32_t stage = 0;   // conference ability: 0 off stage, 1 audio, 2 video
  uint32_t reason = 0;  // leave reason
  bool muted = true;    // the own member's microphone
  bool camera = false;  // the own member's camera
  uint32_t enter_time = 0;
  std::string alias;
};

// A member record as the room keeps it; the own member when |fields.vid| is
// kSelfVid.
std::shared_ptr<meeting::VoipMember> MakeMember(const MemberFields& fields);
std::shared_ptr<meeting::VoipMember> MakeMember(uint64_t vid,
                                                meeting::MemberStatus status,
                                                uint32_t stage = 0,
                                                uint32_t reason = 0);

// Writes each event as "name arguments" (a member as its vid).
class JournalMeetingObserver : public zuv::MeetingObserver {
 public:
  explicit JournalMeetingObserver(Journal* journal, std::string tag = std::string())
      : journal_(journal), tag_(std::move(tag)) {}

  void OnIncomingCall(const std::shared_ptr<meeting::MeetingInfo>&, const std::string& text) override;
  void OnError(meeting::ErrorType error) override;
  void OnMemberJoined(const std::shared_ptr<meeting::MeetingMember>& member) override;
  void OnMemberJoinedBatch(const std::vector<std::shared_ptr<meeting::MeetingMember>>& members) override;
  void OnMemberLeaved(const std::shared_ptr<meeting::MeetingMember>& member) override;
  void OnGroupChanged() override;
  void OnControlMsg(const meeting::cgi::pb::PVControlMsg& message) override;
  void OnControlApplyMsg(const meeting::cgi::pb::PVControlApplyMsg& message) override;
  void OnSelfJoinOk() override;
  void OnSelfDeviceError(const meeting::DeviceErrorType& type) override;
  void OnDocShareStart(uint64_t sharer, const std::string& topic, std::vector<std::string> pages) override;
  void OnDocShareEnd(uint64_t sharer) override;
  void OnDocShareOperatePage(int page) override;
  void OnDocShareOperateMove(int x, int y, int scale) override;
  void OnDocShareOperateDrawLineOnPage(int page, int from_x, int from_y, int to_x, int to_y, bool end,
                                       std::string color) override;
  void OnShareError(int code, const std::string& message) override;
  void OnScreenShareError(int code, const std::string& message) override;
  void OnScreenShareStart(uint64_t sharer, const std::string& topic) override;
  void OnScreenShareDataReceived(uint64_t sharer) override;
  void OnScreenShareSizeUpdated(int width, int height) override;
  void OnScreenShareEnd(uint64_t sharer) override;
  void OnPVControlApplyMessageChange() override;
  void OnAudioRecordDeviceChanged(const std::vector<std::string>& devices, bool changed) override;
  void OnAudioPlayDeviceChanged(const std::vector<std::string>& devices) override;
  void OnCameraDeviceChanged(const std::vector<std::string>& devices, bool changed) override;
  void OnSelectCameraChanged(const std::string& camera) override;
  void OnMeetingsChanged(const std::vector<uint64_t>& ids) override;
  void OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) override;
  void OnCameraDeviceOccupied() override;
  void OnStatusChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                       meeting::MemberStatus previous) override;
  void OnMuteChanged(const std::shared_ptr<meeting::MeetingMember>& member, bool muted) override;
  void OnCameraChanged(const std::shared_ptr<meeting::MeetingMember>& member, bool open) override;
  void OnStageStatusChanged(const std::shared_ptr<meeting::MeetingMember>& member, bool on) override;
  void OnVolumeChanged(const std::shared_ptr<meeting::MeetingMember>& member, unsigned int level) override;
  void OnSystemCall(const std::shared_ptr<meeting::MeetingMember>& member, bool started) override;
  void OnLumoraMemberInfoChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                 const meeting::LumoraMemberInfo& info) override;
  void OnD2DRedraw(const std::shared_ptr<meeting::MeetingMember>& member, meeting::VideoType type) override;
  void OnDrawBegin(const std::shared_ptr<meeting::MeetingMember>& member, meeting::VideoType type) override;
  void OnDrawEnd(const std::shared_ptr<meeting::MeetingMember>& member, meeting::VideoType type) override;
  void OnVideoSizeChange(const std::shared_ptr<meeting::MeetingMember>& member, int width,
                         int height) override;

 protected:
  void Add(const std::string& event);

 private:
  Journal* journal_;
  std::string tag_;
};

// Writes each event of its member as "tag name arguments".
class JournalMemberObserver : public zuv::MemberObserver {
 public:
  JournalMemberObserver(Journal* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}

  void OnStatusChanged(meeting::MemberStatus previous) override;
  void OnStageStatusChanged(bool on) override;
  void OnMuteChanged(bool muted) override;
  void OnCameraChanged(bool open) override;
  void OnVolumeChanged(uint32_t level) override;
  void OnSystemCall(bool started) override;
  void OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) override;
  void OnD2DRedraw(meeting::VideoType type) override;
  void OnDrawBegin(meeting::VideoType type) override;
  void OnDrawEnd(meeting::VideoType type) override;
  void OnVideoSizeChange(int width, int height) override;

 private:
  void Add(const std::string& event);

  Journal* journal_;
  std::string tag_;
};

// Client threads 0 and 7 on the test's loop, the account kSelfVid logged
// in (corporation kSelfCorpId), and the registry's real meeting service
// over the room of VoIP type 1, whose current record the test fills.
class MeetingServiceFixture : public testing::Test {
 protected:
  MeetingServiceFixture();
  ~MeetingServiceFixture() override;

  meeting::MeetingService* service() const;
  // The service's current record.
  std::shared_ptr<meeting::MeetingInfo> live() const;
  // Caches user information as the main client's reply to a contacts query
  // would: |contacts| is the JSON array of its "contacts" list. The members
  // of those vids take it on their next read.
  void SupplyUserInfo(const std::string& contacts);
  // A record of its own (not the service's) holding |members|.
  static std::shared_ptr<meeting::MeetingInfo> Record(
      const std::vector<std::shared_ptr<meeting::VoipMember>>& members,
      uint8_t meeting_type = 1);

  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  // The profile's and the application's folders: the talk service and the
  // device id keep files there.
  base::ScopedTempDir profile_dir_;
  base::ScopedTempDir app_data_dir_;
  FakeServiceContext context_;
  shell_test::FakeProfileRegistry profiles_;
  std::vector<uint64_t> supplied_vids_;
};

// The stand-in main client (tools/main_client) on a port of its own, with
// the IPC loop's file thread running, so that the meeting UI's requests
// reach it and its replies come back on client thread 0 (the test's loop).
// Make it inside a test whose loop is thread 0 (MeetingServiceFixture).
class MainClientPeer {
 public:
  MainClientPeer();
  ~MainClientPeer();

  // Starts the stand-in with the default scenario extended by
  // |replies_json|, a JSON object of command -> reply ("" for none).
  bool Start(const std::string& replies_json = std::string());
  ipc::test::MainClientStandIn* stand_in() const { return stand_in_.get(); }

 private:
  base::Thread file_thread_{"FileThread"};
  std::unique_ptr<ipc::test::MainClientStandIn> stand_in_;
};

// Runs Qt's loop and thread 0's tasks until |done| or |ms| have passed.
bool PumpUntil(const std::function<bool()>& done, int ms = 60000);

}  // namespace meeting_ui_test

#endif  // UI_MAIN_CONTROLLER_TEST_MEETING_UI_TEST_UTIL_H_
