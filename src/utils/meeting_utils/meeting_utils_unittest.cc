// The host and invitation flows over the registry's meeting service: the
// picker's answer becoming the add-member request (read back with protoc
// --decode), the vids the host role may pass to, and the transfer that
// finds nobody.

#include "utils/meeting_utils/meeting_utils.h"

#include <stdio.h>

#include <memory>

#include <QApplication>
#include <QPointer>
#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "meeting_cgi.pb.h"
#include "model/ipc_requests.h"
#include "ui/base/toast_widget2.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "utils/meeting_flows/create_meeting.h"
#include "utils/meeting_utils/meeting_window_flows.h"
#include "meeting_model.pb.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;

// The three vids rise in this order, which lets a test insert them out of order and still check
// for a sorted result.
constexpr uint64_t kAda = 2000;
constexpr uint64_t kBo = 3000;
constexpr uint64_t kCy = 4000;

// The returned document owns the memory its values live in, so a test has to keep it in a variable
// for as long as it passes references to it.
rapidjson::Document Parse(const char* text) {
  rapidjson::Document document;
  document.Parse(text);
  return document;
}

// The request as protoc prints it.
std::string Decode(const meeting::cgi::pb::VoipMeetingAddMemberReq& request) {
  // Reading the bytes back through protoc and the schema directory checks what goes over the wire
  // against the .proto files, not against the generated class that wrote it. The directory is
  // removed when dir leaves scope, after the output has been read.
  base::ScopedTempDir dir;
  EXPECT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath input = dir.GetPath().Append("request.bin");
  const std::string bytes = request.SerializeAsString();
  EXPECT_EQ(static_cast<int>(bytes.size()),
            base::WriteFile(input, bytes.data(), static_cast<int>(bytes.size())));
  const std::string command = std::string("'") + LUMORA_PROTOC +
                              "' --decode=meeting.cgi.pb.VoipMeetingAddMemberReq -I '" +
                              LUMORA_MEETING_SCHEMA_DIR + "' meeting_cgi.proto < '" +
                              input.value() + "'";
  // popen hands the command to a shell, which is why the paths stand in single quotes and the
  // input can come in by redirection.
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_TRUE(pipe);
  std::string text;
  char buffer[512];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    text.append(buffer, n);
  // pclose waits for protoc and returns its exit status, so a message that cannot be decoded fails
  // here with the command printed. A pipe that never opened counts as -1 and fails too.
  EXPECT_EQ(0, pipe ? pclose(pipe) : -1) << command;
  return text;
}

// Compares the whole printed text, so an extra, missing or reordered entry fails. Contacts come
// before external users, both as members, while messenger users land in hcvidlists. An absent name
// or corpName is still written, as an empty string, and "12ab" gives vid 12 from its leading
// digits.
TEST(MeetingUtilsTest, PickedUsersBecomeTheAddMemberRequestWithoutTheExcluded) {
  const rapidjson::Document contacts = Parse(R"([
      {"id": "2000", "name": "Ada", "corpName": "Example Corp", "circleId": 4242, "imageUrl": "https://x/a.png"},
      {"id": "3000", "name": "Bo"},
      {"id": "12ab", "name": "Digits first"},
      {"id": "none", "name": "No digits"},
      7])");
  const rapidjson::Document external = Parse(R"([{"id": "5000", "name": "Guest", "corpName": "Partner"}])");
  const rapidjson::Document chirra = Parse(R"([{"id": "123", "gid": "456"}, {"id": "3000", "gid": "1"}])");
  std::shared_ptr<meeting::cgi::pb::VoipMeetingAddMemberReq> request =
      zuv::CreateAddMemberRequest(880042, {3000}, contacts, external, chirra);
  // 3000 is excluded from every list; an entry that is no object (7) and
  // one whose id has no digits read as vid 0.
  EXPECT_EQ(
      "members {\n"
      "  vid: 2000\n  username: \"Ada\"\n  corpname: \"Example Corp\"\n"
      "  headurl: \"https://x/a.png\"\n  corpid: 4242\n}\n"
      "members {\n  vid: 12\n  username: \"Digits first\"\n  corpname: \"\"\n  headurl: \"\"\n  corpid: 0\n}\n"
      "members {\n  vid: 0\n  username: \"No digits\"\n  corpname: \"\"\n  headurl: \"\"\n  corpid: 0\n}\n"
      "members {\n  vid: 0\n  username: \"\"\n  corpname: \"\"\n  headurl: \"\"\n  corpid: 0\n}\n"
      "members {\n  vid: 5000\n  username: \"Guest\"\n  corpname: \"Partner\"\n  headurl: \"\"\n  corpid: 0\n}\n"
      "add_type: 2\n"
      "meeting_id: 880042\n"
      "hcvidlists {\n  xid: 123\n  gid: 456\n}\n",
      Decode(*request));

  // Vid 0 excluded drops the entries that read as 0; missing lists read
  // as empty.
  const rapidjson::Document null_value;
  // Here contacts stands in the place of the external list, and the contacts argument is a null
  // value.
  std::shared_ptr<meeting::cgi::pb::VoipMeetingAddMemberReq> only_chirra =
      zuv::CreateAddMemberRequest(7, {0}, null_value, contacts, chirra);
  // From contacts, 2000, 3000 and 12 remain, as "none" and 7 both read as the excluded 0. With the
  // two messenger users 123 and 3000 that makes 3 + 2 = 5.
  EXPECT_EQ(5, only_chirra->members_size() + only_chirra->hcvidlists_size());
}

// An empty array and a null value both add nothing, and the comparison with the full text proves
// that no members block slips in.
TEST(MeetingUtilsTest, OneMessengerUserAloneGivesOneHcvIdAndNoMembers) {
  const rapidjson::Document none = Parse("[]");
  const rapidjson::Document null_value;
  const rapidjson::Document chirra = Parse(R"([{"id": "123", "gid": "456"}])");
  auto request = zuv::CreateAddMemberRequest(1, {}, none, null_value, chirra);
  EXPECT_EQ("add_type: 2\nmeeting_id: 1\nhcvidlists {\n  xid: 123\n  gid: 456\n}\n", Decode(*request));
}

// No entry is dropped: "x" has no digits but keeps its place as 0, so positions match the picker's
// list. The external value is an object instead of an array, so its "9" is not read.
TEST(MeetingUtilsTest, PickedIdsComeInListOrder) {
  const rapidjson::Document contacts = Parse(R"([{"id": "2"}, {"id": "x"}])");
  const rapidjson::Document external = Parse(R"({"id": "9"})");
  const rapidjson::Document chirra = Parse(R"([{"id": "5", "gid": "1"}])");
  EXPECT_EQ((std::vector<unsigned long long>{2, 0, 5}),
            zuv::GetIpcSelectUserIds(contacts, external, chirra));
  // This is 2^64 - 1, the largest vid the type can hold; parsing through a signed 64-bit number
  // would not return it.
  EXPECT_EQ(18446744073709551615ull, zuv::IdFromPickerText("18446744073709551615"));
}

// Supplies live(), the meeting record that the tests below fill with members, and kSelfVid, the
// user's own vid.
class MeetingFlowsTest : public MeetingServiceFixture {};

TEST_F(MeetingFlowsTest, TheHostRolePassesOnlyToJoinedMembersOtherThanTheHost) {
  // Asked before live() is called, when there is nobody to offer.
  EXPECT_TRUE(zuv::GetAvaliablePresentIds().empty());
  auto record = live();
  record->members[kSelfVid] = MakeMember(kSelfVid, MemberStatus::kInRoom);
  // 4000 goes in before 2000, yet the result must be 2000, 4000. Bo is left out for the kLeft
  // status, and the user's own vid because it is the presenter, although it is in the room.
  record->members[kCy] = MakeMember(kCy, MemberStatus::kInRoom);
  record->members[kAda] = MakeMember(kAda, MemberStatus::kInRoom);
  record->members[kBo] = MakeMember(kBo, MemberStatus::kLeft);
  record->conference.set_presenter_vid(kSelfVid);
  EXPECT_EQ((std::vector<unsigned long long>{kAda, kCy}), zuv::GetAvaliablePresentIds());
}

// The sole member is the presenter, so the list of candidates is empty and DoTransfer must stop at
// a toast.
TEST_F(MeetingFlowsTest, ATransferWithNobodyToTakeTheRoleOpensNoPicker) {
  auto record = live();
  record->members[kSelfVid] = MakeMember(kSelfVid, MemberStatus::kInRoom);
  record->conference.set_presenter_vid(kSelfVid);
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.meetingInfo = record;
  zuv::ZuvVoipMeetingMainWindow window(options);
  window.show();
  // Capturing starts after the window is shown, so only lines logged from here on count.
  ScopedLogCapture log;
  bool done = false;
  zuv::DoTransfer(&window, [&] { done = true; });
  zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
  ASSERT_TRUE(toast);
  EXPECT_EQ("No available member", toast->text());
  // The picker request would carry this name in the log; its absence, the enabled window and the
  // untouched done flag together show that the transfer ended early.
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "lumora_selectContacts"));
  EXPECT_TRUE(window.isEnabled());  // no picker holds it
  EXPECT_FALSE(done);
}

// Feeds the picker's answer straight into OnSelectUserResult, so no main client is needed. The
// hidden panel is checked through the log line with show:0.
TEST_F(MeetingFlowsTest, AMessengerUserPickedShowsTheTipAndHidesTheInvitePanel) {
  auto record = live();
  record->members[kSelfVid] = MakeMember(kSelfVid, MemberStatus::kInRoom);
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.meetingInfo = record;
  zuv::ZuvVoipMeetingMainWindow window(options);
  window.show();
  ScopedLogCapture log;
  const rapidjson::Document none = Parse("[]");
  const rapidjson::Document chirra = Parse(R"([{"id": "123", "gid": "456"}])");
  zuv::SelectUsersOptions picked;
  zuv::OnSelectUserResult(picked, none, none, chirra);
  zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
  ASSERT_TRUE(toast);
  EXPECT_EQ("Invitation sent", toast->text());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "ZuvVoipMeetingMainWindow::updateInviteShareButtons show:0"));
}

TEST_F(MeetingFlowsTest, TheProgramsFlowHooksShowTheErrorAndOpenTheJoinedMeetingsWindow) {
  auto record = live();
  record->members[kSelfVid] = MakeMember(kSelfVid, MemberStatus::kInRoom);
  const zuv::MeetingFlowHooks hooks = zuv::MeetingWindowFlowHooks();
  ASSERT_TRUE(hooks.show_error);
  ASSERT_TRUE(hooks.show_main_window);
  // Counts the meeting windows among all top-level widgets; qobject_cast gives null for the
  // others, such as toasts.
  const auto windows = [] {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      count += qobject_cast<zuv::ZuvVoipMeetingMainWindow*>(widget) ? 1 : 0;
    return count;
  };
  // The test compares against this count instead of 1, so windows that already exist do not
  // disturb it.
  const int before = windows();
  zuv::onJoinMeetingCallback(hooks, 0, record);
  ASSERT_EQ(before + 1, windows());
  // A refused step ends with its notice over the meeting's window.
  zuv::onAppointMeetingCallback(hooks, 18900, 0);
  zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_BOTTOM);
  ASSERT_TRUE(toast);
  EXPECT_EQ("Incorrect return value", toast->text());
  // A window takes its toasts (top-level windows too) with it.
  std::vector<QPointer<QWidget>> open_windows;
  // The windows are gathered first and deleted afterwards, because deleting one also destroys
  // other top-level widgets and would leave dangling pointers in the list being walked. A QPointer
  // turns null when its widget goes, and deleting null does nothing.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<zuv::ZuvVoipMeetingMainWindow*>(widget))
      open_windows.emplace_back(widget);
  }
  for (const QPointer<QWidget>& window : open_windows)
    delete window.data();
}

// Covers each way to get 0 before the one that succeeds: no appointment, no buffer, and a buffer
// that is no valid message.
TEST(MeetingWindowFlowsTest, ThePresenterComesFromTheAppointmentsRoomOnly) {
  EXPECT_EQ(0u, zuv::GetMeegingPresenter(nullptr));
  auto appoint = std::make_shared<meeting::model::pb::MeetingAppoint>();
  EXPECT_EQ(0u, zuv::GetMeegingPresenter(appoint));  // no voipbuffer
  // Each 0xff byte says that another byte of the number follows, so the buffer ends in the middle
  // of its first tag and parsing fails.
  appoint->set_voipbuffer("\xff\xff\xff");
  EXPECT_EQ(0u, zuv::GetMeegingPresenter(appoint));  // does not parse
  meeting::model::pb::PVMergeCreateMsg create;
  create.set_createvid(5150);
  appoint->set_voipbuffer(create.SerializeAsString());
  EXPECT_EQ(5150u, zuv::GetMeegingPresenter(appoint));
  EXPECT_FALSE(zuv::HasVOIPMainWindow());
}

// Showing the same record twice must give two distinct windows, as nothing looks for one that is
// already open.
TEST_F(MeetingFlowsTest, EachShowOpensOneMoreWindow) {
  auto record = live();
  record->members[kSelfVid] = MakeMember(kSelfVid, MemberStatus::kInRoom);
  QPointer<zuv::ZuvVoipMeetingMainWindow> first = zuv::ShowVoipMainWindow(record);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
  // A second window of the process makes a controller of its own.
  QPointer<zuv::ZuvVoipMeetingMainWindow> second = zuv::ShowVoipMainWindow(record);
  ASSERT_TRUE(second);
  EXPECT_NE(first.data(), second.data());
  // The instance is now the controller of the newer window, not that of the first.
  EXPECT_EQ(second->controller().get(), zuv::MainController::instance());
  delete second.data();
  delete first.data();
}

}  // namespace
}  // namespace meeting_ui_test
