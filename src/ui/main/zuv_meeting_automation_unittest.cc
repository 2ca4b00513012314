// The drivers of the demo and the end-to-end tests: read only by the
// automation, which only the automation switch makes; with it, the meeting
// window is pictured and shares, the presenter's pages turn and the host's
// controls go out; without it, the same environment does nothing.

#include "ui/main/zuv_meeting_automation.h"

#include <stdlib.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/share_doc/share_doc_test_util.h"
#include "ui/share_doc/zuv_voip_document_layout.h"
#include "ui/widgets/floating_scroll_bar.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;
using zuv::MeetingAutomationScript;
using zuv::ZuvMeetingAutomation;
using zuv::ZuvVoipMeetingMainWindow;

constexpr char kShareScreen[] = "[MainController::shareMyScreen]";
constexpr char kScreenPicker[] = "lumora_showSelectWindow";

QProcessEnvironment Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
  QProcessEnvironment environment;
  for (const auto& value : values)
    environment.insert(QLatin1String(value.first), QLatin1String(value.second));
  return environment;
}

TEST(MeetingAutomationScriptTest, ReadsEachDriverAndLeavesOutWhatItCannotUse) {
  constexpr int kNever = MeetingAutomationScript::kNever;
  struct Case {
    const char* name;
    const char* value;
    int screen;
    int document;
    int turns;
    int grab_seconds;
  };
  const Case cases[] = {
      {"LUMORA_SHARE_SCREEN_AFTER_SECONDS", "0", 0, kNever, kNever, 3},
      {"LUMORA_SHARE_SCREEN_AFTER_SECONDS", "3600", 3600, kNever, kNever, 3},
      {"LUMORA_SHARE_SCREEN_AFTER_SECONDS", "3601", kNever, kNever, kNever, 3},
      {"LUMORA_SHARE_SCREEN_AFTER_SECONDS", "-1", kNever, kNever, kNever, 3},
      {"LUMORA_SHARE_SCREEN_AFTER_SECONDS", "ten", kNever, kNever, kNever, 3},
      {"LUMORA_SHARE_SCREEN_AFTER_SECONDS", "", kNever, kNever, kNever, 3},
      {"LUMORA_SHARE_DOCUMENT_AFTER_SECONDS", "10", kNever, 10, kNever, 3},
      {"LUMORA_SHARE_DOCUMENT_TURN_SECONDS", "6", kNever, kNever, 6, 3},
      // A turn every 0 s would never end.
      {"LUMORA_SHARE_DOCUMENT_TURN_SECONDS", "0", kNever, kNever, kNever, 3},
      {"LUMORA_WINDOW_GRAB_SECONDS", "1", kNever, kNever, kNever, 1},
      {"LUMORA_WINDOW_GRAB_SECONDS", "0", kNever, kNever, kNever, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    const MeetingAutomationScript script =
        MeetingAutomationScript::FromEnvironment(Environment({{c.name, c.value}}));
    EXPECT_EQ(c.screen, script.shareScreenAfterSeconds);
    EXPECT_EQ(c.document, script.shareDocumentAfterSeconds);
    EXPECT_EQ(c.turns, script.turnPagesSeconds);
    EXPECT_EQ(c.grab_seconds, script.grabSeconds);
    EXPECT_TRUE(script.grabFolder.isEmpty());
    EXPECT_TRUE(script.hostControls.empty());
  }
}

TEST(MeetingAutomationScriptTest, HostControlsKeepTheirWellFormedEntriesInOrder) {
  const MeetingAutomationScript script = MeetingAutomationScript::FromEnvironment(Environment(
      {{"LUMORA_HOST_CONTROLS", "12:4:3:10,x:1:1:1,5:1:2,,20:3:1:-2,3601:1:1:1"},
       {"LUMORA_WINDOW_GRAB_DIR", "/tmp/shots"},
       {"LUMORA_WINDOW_GRAB_NAME", "ada"}}));
  ASSERT_EQ(2u, script.hostControls.size());
  EXPECT_EQ(12, script.hostControls[0].seconds);
  EXPECT_EQ(4u, script.hostControls[0].type);
  EXPECT_EQ(3u, script.hostControls[0].subtype);
  EXPECT_EQ(10, script.hostControls[0].scene);
  EXPECT_EQ(20, script.hostControls[1].seconds);
  EXPECT_EQ(-2, script.hostControls[1].scene);
  EXPECT_EQ("/tmp/shots", script.grabFolder);
  EXPECT_EQ("ada", script.grabName);
}

class MeetingAutomationTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shots_.isValid());
    hooks_.show_message_box = [](QWidget*, const QString&, const QString&, int) {};
    hooks_.exit_application = [](int) {};
    ZuvVoipMeetingMainWindow::setHooksForTesting(&hooks_);
    ASSERT_TRUE(peer_.Start());
    auto record = live();
    record->members[kSelfVid] = MakeMember(kSelfVid, MemberStatus::kInRoom, 2);
    record->members[kAda] = MakeMember(kAda, MemberStatus::kInRoom, 2);
    record->conference.set_presenter_vid(kSelfVid);
    record->start_now = true;
    record->creator = kSelfVid;
    record->meeting_type = 1;
    record->topic = "Weekly";
  }
  void TearDown() override {
    delete window_.data();
    automation_.reset();
    ZuvVoipMeetingMainWindow::stopForcedExitForTesting();
    ZuvVoipMeetingMainWindow::setHooksForTesting(nullptr);
  }

  ZuvVoipMeetingMainWindow* Open() {
    zuv::ZuvVoipMeetingMainWindowShowOptions options;
    options.meetingInfo = live();
    window_ = new ZuvVoipMeetingMainWindow(options);
    window_->show();
    return window_.data();
  }
  int Pictures() const { return QDir(shots_.path()).entryList({"*.png"}, QDir::Files).size(); }

  QTemporaryDir shots_;
  ZuvVoipMeetingMainWindow::Hooks hooks_;
  MainClientPeer peer_;
  QPointer<ZuvVoipMeetingMainWindow> window_;
  std::unique_ptr<ZuvMeetingAutomation> automation_;
  ScopedLogCapture log_;
};

// A person's program: the drivers in its environment act on nothing.
TEST_F(MeetingAutomationTest, WithoutTheAutomationTheEnvironmentDoesNothing) {
  const std::string folder = shots_.path().toStdString();
  setenv("LUMORA_SHARE_SCREEN_AFTER_SECONDS", "0", 1);
  setenv("LUMORA_SHARE_DOCUMENT_AFTER_SECONDS", "0", 1);
  setenv("LUMORA_HOST_CONTROLS", "0:4:3:10", 1);
  setenv("LUMORA_WINDOW_GRAB_DIR", folder.c_str(), 1);
  setenv("LUMORA_WINDOW_GRAB_SECONDS", "1", 1);
  Open();
  // Past the first picture's second, and the zero-second timers.
  PumpUntil([] { return false; }, 1500);
  for (const char* name : {"LUMORA_SHARE_SCREEN_AFTER_SECONDS", "LUMORA_SHARE_DOCUMENT_AFTER_SECONDS",
                           "LUMORA_HOST_CONTROLS", "LUMORA_WINDOW_GRAB_DIR", "LUMORA_WINDOW_GRAB_SECONDS"}) {
    unsetenv(name);
  }
  EXPECT_FALSE(log_.Contains(logging::LOG_WARNING, kShareScreen));
  EXPECT_FALSE(log_.Contains(logging::LOG_WARNING, "[MainController::shareMyDocument]"));
  EXPECT_FALSE(log_.Contains(logging::LOG_WARNING, "host control"));
  EXPECT_TRUE(peer_.stand_in()->Records(kScreenPicker).empty());
  EXPECT_EQ(0, Pictures());
}

TEST_F(MeetingAutomationTest, WithItTheWindowIsPicturedSharesAndControlsOnce) {
  MeetingAutomationScript script;
  script.grabFolder = shots_.path();
  script.grabName = "ada";
  script.grabSeconds = 1;
  script.shareScreenAfterSeconds = 0;
  script.hostControls.push_back({0, 4, 3, 10});
  automation_ = std::make_unique<ZuvMeetingAutomation>(script, qApp);
  ZuvVoipMeetingMainWindow* window = Open();
  // Shown again: no second set of drivers.
  window->hide();
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return log_.Contains(logging::LOG_WARNING, kShareScreen); }));
  ASSERT_TRUE(PumpUntil([&] { return Pictures() >= 1; }));
  EXPECT_TRUE(QFile::exists(shots_.filePath("ada-0001.png")));
  ASSERT_TRUE(PumpUntil([&] { return log_.Contains(logging::LOG_WARNING, "[automation] host control 4/3 for 1 members"); }));
  ASSERT_TRUE(peer_.stand_in()->WaitForPackages(kScreenPicker, 1));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(1u, peer_.stand_in()->Records(kScreenPicker).size());
  int controls = 0;
  for (const ScopedLogCapture::Line& line : log_.lines())
    controls += line.message.find("host control 4/3 for") != std::string::npos ? 1 : 0;
  EXPECT_EQ(1, controls);
}

TEST_F(MeetingAutomationTest, ThePresentersPagesTurnToTheLastAndAViewersNever) {
  share_doc_test::FakeShareDocFiles files;
  share_doc_test::ScopedShareDocFiles scoped_files(&files);
  MeetingAutomationScript script;
  script.turnPagesSeconds = 1;
  automation_ = std::make_unique<ZuvMeetingAutomation>(script, qApp);
  auto controller = std::make_shared<zuv::MainController>(live());
  const std::vector<std::string> urls = {"https://127.0.0.6/p1.png", "https://127.0.0.6/p2.png",
                                         "https://127.0.0.6/p3.png"};
  zuv::ZuvVoipDocumentLayout viewer(nullptr, controller);
  viewer.setOperateMode(zuv::ZuvVoipDocumentLayout::DOC_SHARE_MODE_VIEWER);
  viewer.loadDocumentList(urls);
  viewer.show();
  zuv::ZuvVoipDocumentLayout presenter(nullptr, controller);
  presenter.setOperateMode(zuv::ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER);
  presenter.loadDocumentList(urls);
  ASSERT_EQ(3, presenter.thumbnailList()->count());
  presenter.show();
  ASSERT_TRUE(PumpUntil([&] { return presenter.thumbnailList()->currentRow() == 2; }));
  EXPECT_LE(viewer.thumbnailList()->currentRow(), 0);
}

}  // namespace
}  // namespace meeting_ui_test
