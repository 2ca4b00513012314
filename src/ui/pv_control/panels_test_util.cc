/*
 * Runs a real meeting window inside the test process, with a local peer and CGI server on the
 * other end. SetUp puts the hooks, network settings and service context in place, and Open then
 * builds a meeting record and shows a window on it. The Deliver methods hand serialized messages
 * straight to the service, while the query methods read back what the CGI server recorded and what
 * the log captured. Much of this state is process-wide, so TearDown has to undo it before another
 * test runs.
 */
#include "ui/pv_control/panels_test_util.h"

#include <signal.h>

#include "base/run_loop.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "network/builtin_root_certificates.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "ui/main_controller/main_controller.h"
#include "ui/test/ui_test_util.h"

namespace meeting_ui_test {

void PanelsInWindowTest::SetUp() {
  // As the runtime does: a peer that went away is an error, not a signal.
  signal(SIGPIPE, SIG_IGN);
  // These stand in for dialogs that would wait for a user, and for an exit that would end the test
  // run.
  hooks_.run_exit_dialog = [](QWidget*, int) { return -1; };
  hooks_.show_message_box = [](QWidget*, const QString&, const QString&, int) {};
  hooks_.exit_application = [](int) {};
  zuv::ZuvVoipMeetingMainWindow::setHooksForTesting(&hooks_);
  // Every box is recorded, then answered from the front of the queue; an empty queue answers 0.
  // With answers 2 and 1 queued, three boxes get 2, 1 and 0.
  zuv::UiUtils::setMessageBoxHookForTesting([this](const zuv::UiUtils::Box& box) {
    boxes_.push_back(box);
    if (answers_.empty())
      return 0;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
  ASSERT_TRUE(peer_.Start());
  protocol::test::StartUnderTestAuthority(&authority_, &cgi_server_, kHkey, kSk2);
  // A fatal assertion inside a helper returns only from that helper, so SetUp must check before it
  // uses the server's host and certificates.
  if (HasFatalFailure())
    return;
  network::SetTrustedRootsForTesting(&authority_.ca_pems());
  network::SetCgiServerHost(cgi_server_.host());
  network::SetHttpsSwitch(true);
  net::SetProxyInfoSource(nullptr);
  io_.session = new login_test::KeySession(kSelfVid, kHkey, kSk2);
  io_.dispatcher = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
  context_.set_io_context(&io_);
  businiss::BusinissServiceImpl::GetInstance()->Reset(&context_);
  service()->SwitchVoipInterface(meeting::VoipType::kLumora);
}

void PanelsInWindowTest::TearDown() {
  // The window goes first, while the hooks, context and dispatcher it may use still stand.
  delete window_.data();
  zuv::UiUtils::setMessageBoxHookForTesting(nullptr);
  zuv::ZuvVoipMeetingMainWindow::stopForcedExitForTesting();
  zuv::ZuvVoipMeetingMainWindow::setHooksForTesting(nullptr);
  context_.set_io_context(nullptr);
  // As the account's closing does: what the meeting still has running
  // ends now, and the dispatcher goes with the last reference.
  if (io_.dispatcher)
    io_.dispatcher->Close();
  io_.dispatcher = nullptr;
  io_.session = nullptr;
  // Tasks already posted run here, before the host and trusted roots are cleared.
  base::RunLoop().RunUntilIdle();
  network::SetCgiServerHost("");
  network::SetTrustedRootsForTesting(nullptr);
}

// The record is filled in before the window is constructed from it. The self member always gets
// kSelfVid, whatever the meeting says, and a later member with the same vid replaces an earlier
// one. TearDown deletes the window, so callers only borrow the pointer.
zuv::ZuvVoipMeetingMainWindow* PanelsInWindowTest::Open(const Meeting& meeting) {
  auto record = live();
  MemberFields self = meeting.self;
  self.vid = kSelfVid;
  record->members[kSelfVid] = MakeMember(self);
  for (const MemberFields& other : meeting.others)
    record->members[other.vid] = MakeMember(other);
  record->conference.set_presenter_vid(meeting.presenter);
  record->start_now = true;
  record->creator = meeting.presenter;
  record->meeting_type = meeting.video ? 1 : 0;
  record->topic = "Weekly";
  record->voip_group_id = kGroup;
  record->conference.set_qdx_meeting_id(880123);
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.meetingInfo = record;
  window_ = new zuv::ZuvVoipMeetingMainWindow(options);
  window_->setStyleSheet(ui_test::DarkStyleSheet());
  window_->resize(903, 720);
  window_->show();
  window_->controller()->OnGroupChanged();
  // The talk session's authorisation answer is handled while the account's
  // road stands: the session must not meet it during the teardown, after
  // its road is gone.
  PumpUntil([this] { return log_.Contains(logging::LOG_WARNING, "CMD_SDK_Auth, pec:"); });
  return window_.data();
}

// The sender travels beside the message, not in it, and the group is a parameter so that a test
// can name one other than kGroup.
void PanelsInWindowTest::DeliverControl(uint32_t type, uint32_t subtype, uint32_t scene, uint64_t sender,
                                        const std::string& group) {
  meeting::cgi::pb::PVControlMsg message;
  message.set_control_type(type);
  message.set_subtype(subtype);
  message.set_scene(scene);
  message.set_groupid(group);
  service()->HandleControlMsg(message.SerializeAsString(), sender);
}

// The subtype also fills the apply type, and the vid doubles as the message time: vid 7 applies
// with time 7, so different applicants have different times.
void PanelsInWindowTest::DeliverApply(uint64_t vid, uint32_t type, uint32_t subtype) {
  meeting::cgi::pb::PVControlApplyMsg message;
  message.set_control_type(type);
  message.set_subtype(subtype);
  message.set_apply_type(subtype);
  message.set_apply_vid(vid);
  message.set_groupid(kGroup);
  message.set_msgtime(vid);
  service()->HandleControlApplyMsg(0, message.SerializeAsString());
}

// Rebuilt from the server's whole record on each call. The rfind from position 0 is a prefix test.
// A request that fails to parse fails the test but still counts in the result.
std::vector<meeting::cgi::pb::PVControlReq> PanelsInWindowTest::ControlRequests() {
  std::vector<meeting::cgi::pb::PVControlReq> requests;
  for (const auto& seen : cgi_server_.Requests()) {
    // Only requests the stand-in has answered: their records are whole.
    if (seen.cgi != kControlCgi || seen.result.rfind("rsp_code", 0) != 0)
      continue;
    meeting::cgi::pb::PVControlReq request;
    EXPECT_TRUE(request.ParseFromString(seen.plain));
    requests.push_back(request);
  }
  return requests;
}

// Counts from the server's first request, not from log_mark_: after one earlier request, waiting
// for one more means passing 2.
bool PanelsInWindowTest::WaitForControlRequests(size_t count) {
  return PumpUntil([this, count] { return ControlRequests().size() >= count; });
}

std::vector<std::string> PanelsInWindowTest::Notices() const {
  std::vector<std::string> notices;
  const std::string mark = "PvControlHandler: notice \"";
  const std::vector<ScopedLogCapture::Line> lines = log_.lines();
  for (size_t i = log_mark_; i < lines.size(); ++i) {
    const ScopedLogCapture::Line& line = lines[i];
    const size_t at = line.message.find(mark);
    if (at == std::string::npos)
      continue;
    std::string text = line.message.substr(at + mark.size());
    // The last quote ends the text, so quotes within a notice survive: say "hi" comes back whole.
    // Without a closing quote, the rest of the line is kept.
    const size_t end = text.rfind('"');
    notices.push_back(end == std::string::npos ? text : text.substr(0, end));
  }
  return notices;
}

// Counts matching lines from log_mark_ on, not occurrences. The colon ends the name, so an
// operation is not counted for a longer one that begins alike.
int PanelsInWindowTest::DeviceCalls(const std::string& operation) const {
  int count = 0;
  const std::string mark = "MeetingService, " + operation + ":";
  const std::vector<ScopedLogCapture::Line> lines = log_.lines();
  for (size_t i = log_mark_; i < lines.size(); ++i)
    count += lines[i].message.find(mark) != std::string::npos ? 1 : 0;
  return count;
}

}  // namespace meeting_ui_test
