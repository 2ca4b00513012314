// The host-control panels' tests share one fixture: the real meeting
// window over the registry's meeting service, the stand-in main client
// and the stand-in CGI server (over TLS under a test authority), with
// every message box answered by the test and the host's controls and
// requests to speak delivered through the service as the server's pushes
// would be.

#ifndef UI_PV_CONTROL_PANELS_TEST_UTIL_H_
#define UI_PV_CONTROL_PANELS_TEST_UTIL_H_

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "common/test/log_capture_test_util.h"
#include "login/session/key_session_test_util.h"
#include "meeting_cgi.pb.h"
#include "network/http_peers_test_util.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/toolbar/zuv_ui_utils.h"

namespace meeting_ui_test {

constexpr char kGroup[] = "group-ui";

class PanelsInWindowTest : public MeetingServiceFixture {
 protected:
  struct Meeting {
    bool video = true;
    uint64_t presenter = kAda;
    MemberFields self;
    std::vector<MemberFields> others;
  };

  void SetUp() override;
  void TearDown() override;

  // Opens the window on the live record filled from |meeting|.
  zuv::ZuvVoipMeetingMainWindow* Open(const Meeting& meeting);
  zuv::ZuvVoipMeetingMainWindow* window() const { return window_.data(); }

  // A control message of the presenter (or of |sender|) for |group|, as
  // the meeting message sync hands it to the service.
  void DeliverControl(uint32_t type, uint32_t subtype, uint32_t scene, uint64_t sender = kAda,
                      const std::string& group = kGroup);
  // A request to speak of |vid| for the presenter's list.
  void DeliverApply(uint64_t vid, uint32_t type, uint32_t subtype);

  // The control requests the stand-in read, decoded.
  std::vector<meeting::cgi::pb::PVControlReq> ControlRequests();
  // Pumps until |count| control requests arrived.
  bool WaitForControlRequests(size_t count);

  // The boxes shown so far; each takes the next scripted answer (0 when
  // none is left: the cancel button).
  std::vector<zuv::UiUtils::Box> boxes_;
  std::deque<int> answers_;
  // The notices the host-control handler showed, in order.
  std::vector<std::string> Notices() const;
  // Whether the service's log says it did |operation| ("ShutdownMute",
  // "StartupMute", "StartupCamera", "ShutdownCamera"), and how often.
  int DeviceCalls(const std::string& operation) const;
  // Notices and device calls count from here on.
  void MarkLog() { log_mark_ = log_.lines().size(); }

  zuv::ZuvVoipMeetingMainWindow::Hooks hooks_;
  network::test::TestAuthority authority_;
  protocol::test::CgiServerPeer cgi_server_;
  login_test::ServerIo io_;
  MainClientPeer peer_;
  QPointer<zuv::ZuvVoipMeetingMainWindow> window_;
  ScopedLogCapture log_;
  size_t log_mark_ = 0;
};

}  // namespace meeting_ui_test

#endif  // UI_PV_CONTROL_PANELS_TEST_UTIL_H_
