// The hidden start-up window under the offscreen platform: its buttons, the
// start of a meeting without an account, and the quit-tips answer.

#include "ui/main/zuv_main_window.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "gtest/gtest.h"
#include "main/test/fake_login.h"
#include "main/test/virtual_threads.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "utils/meeting_utils/json_utils.h"

namespace {

constexpr uint64_t kLoggedInVid = 8444249301320681;

class ZuvMainWindowTest : public shell_test::VirtualThreadsTest {
 protected:
  ZuvMainWindowTest() {
    if (!QApplication::instance())
      app_ = std::make_unique<QApplication>(argc_, argv_);
    zuv::SetAccountProfilesForTesting(&registry_);
  }
  ~ZuvMainWindowTest() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(widget))
        delete widget;
    }
    zuv::SetAccountProfilesForTesting(nullptr);
  }
  static int MessageBoxes() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
        ++count;
    }
    return count;
  }

  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  shell_test::FakeProfileRegistry registry_;
};

TEST_F(ZuvMainWindowTest, FourButtonsInOrderUnderItsTitle) {
  zuv::ZuvMainWindow window;
  const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
  std::vector<std::string> captions;
  for (QPushButton* button : buttons)
    captions.push_back(button->text().toStdString());
  EXPECT_EQ((std::vector<std::string>{"Login", "Start voice meeting", "Start video meeting", "Other test button"}),
            captions);
  EXPECT_EQ(300, window.minimumWidth());
  EXPECT_EQ(300, window.maximumWidth());
  EXPECT_EQ("Lumora meeting", window.windowTitle().toStdString());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(12u, zuv::ZuvMainWindow::TestMemberVids().size());
}

TEST_F(ZuvMainWindowTest, StartingAMeetingWithoutAnAccountOnlyShowsTheNotice) {
  zuv::ZuvMainWindow window;
  EXPECT_FALSE(window.hasLogin());
  window.findChildren<QPushButton*>().at(1)->click();  // start voice meeting
  ASSERT_EQ(1, MessageBoxes());
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
      EXPECT_EQ("You haven't logged in，please login again!", box->text().toStdString());
      EXPECT_FALSE(box->isModal());
    }
  }
  // Logged in, but without a meeting service: nothing to start, no notice.
  registry_.LogIn(kLoggedInVid);
  EXPECT_TRUE(window.hasLogin());
  window.startMeeting(0);
  EXPECT_EQ(1, MessageBoxes());
}

TEST_F(ZuvMainWindowTest, TheQuitTipsAnswerIsReadTwoLevelsDown) {
  struct Case {
    const char* reply;
    const char* line;
  } cases[] = {
      {R"({"data": {"data": {"HasReadConferenceQuitTips": true}}})",
       "lumora_rwConferenceQuitKey HasReadConferenceQuitTips 1"},
      {R"({"data": {"data": {}}})", "lumora_rwConferenceQuitKey HasReadConferenceQuitTips 0"},
      {R"({"data": {}})", "lumora_rwConferenceQuitKey data 2 failed"},
      {R"({"data": 5})", "lumora_rwConferenceQuitKey data 1 failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    rapidjson::Document reply;
    ASSERT_TRUE(ParseJsonText(std::string(c.reply), &reply).ok());
    ipc::test::LogRecorder log;
    zuv::ReadConferenceQuitTips(reply);
    EXPECT_TRUE(log.Contains(c.line, logging::LOG_WARNING));
  }
}

}  // namespace
