// The main client's notifications: dispatch by name, what each handler
// does with good and bad payloads, and the hand-over from the IPC link.

#include "main/noti_observer.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "base/base64.h"
#include "base/files/scoped_temp_dir.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "gtest/gtest.h"
#include "main/test/virtual_threads.h"
#include "utils/ipc/ipc_package.h"
#include "utils/ipc/lumora_ipc_delegate.h"
#include "utils/ipc/test/ipc_test_support.h"

namespace {

// Builds the form the avatar, dock-window and debug handlers decode: Base64 around JSON text.
// Cases that pass a raw string instead are meant to stop a handler before it reaches the JSON.
std::string Payload(const std::string& json) {
  return base::Base64Encode(json);
}

// Keeps each command text exactly as it came in, so a test can tell whether the observer changed
// it on the way.
class RecordingApp final : public ZuvApplicationNotiObserver::MainApp {
 public:
  void DoMacMeetingProtoNoti(const std::string& text) override { commands.push_back(text); }
  void QuitProcessMac() override { ++quits; }

  std::vector<std::string> commands;
  int quits = 0;
};

// Records notifications 7 and 501 of thread 0's bus.
class BusRecorder final : public content::NotificationObserver {
 public:
  // `at` is in seconds of the fixture's virtual clock. `avatar` is filled for notification 501 and
  // keeps its default values for 7.
  struct Seen {
    int type;
    double at;
    IPCAvatarDetails avatar;
  };

  // The clock is passed in because virtual time belongs to the fixture, which this class doesn't
  // know.
  explicit BusRecorder(const std::function<double()>& clock) : clock_(clock) {
    registrations_.Add(this, NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT,
                       content::NotificationService::AllSources());
    registrations_.Add(this, NOTIFICATION_USERINFO_UPDATED,
                       content::NotificationService::AllSources());
  }

  void Observe(int type,
               const content::NotificationSource& /*source*/,
               const content::NotificationDetails& details) override {
    Seen seen{type, clock_(), IPCAvatarDetails()};
    // The details are read as IPCAvatarDetails for 501 alone; for 7 the pointer is left untouched.
    // The avatar is copied during the call, so the record doesn't depend on the sender's object
    // afterwards.
    if (type == NOTIFICATION_USERINFO_UPDATED)
      seen.avatar = *content::Details<const IPCAvatarDetails>(details).ptr();
    seen_.push_back(seen);
  }

  const std::vector<Seen>& seen() const { return seen_; }

 private:
  const std::function<double()> clock_;
  std::vector<Seen> seen_;
  NotificationRegistrationList registrations_;
};

// Member order matters. The observer holds a plain pointer to app_, so app_ is declared first and
// destroyed after it. The recorder's clock calls Elapsed() of the base class, which is constructed
// before any member here.
class NotiObserverTest : public shell_test::VirtualThreadsTest {
 protected:
  NotiObserverTest() : bus_recorder_([this] { return Elapsed(); }) {
    observer_.setMainappPtr(&app_);
  }

  RecordingApp app_;
  ZuvApplicationNotiObserver observer_;
  BusRecorder bus_recorder_;
  ipc::test::LogRecorder log_;
};

// A bad vid doesn't hold the notification back: it arrives with vid 0 and whatever paths were
// readable. "123a" gives 0, not 123, and 18446744073709551616 is 2^64, one more than uint64_t can
// hold. A path that is missing from the JSON arrives as an empty string.
TEST_F(NotiObserverTest, AvatarRefreshNotifiesHalfASecondLater) {
  struct Case {
    const char* name;
    std::string json;
    uint64_t vid;
    std::string image;
    std::string small_image;
  };
  const Case cases[] = {
      {"all set", R"({"vid":"8444249301320682","imagePath":"/a.png","smallImagePath":"/s.png"})",
       8444249301320682u, "/a.png", "/s.png"},
      {"letter after digits", R"({"vid":"123a","imagePath":"/a.png"})", 0, "/a.png", ""},
      {"vid not a string", R"({"vid":5,"smallImagePath":"/s.png"})", 0, "", "/s.png"},
      {"vid over 64 bits", R"({"vid":"18446744073709551616"})", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder keeps its entries from one case to the next, so each case counts from here.
    const size_t before = bus_recorder_.seen().size();
    const double start = Elapsed();
    observer_.notiFromIPCName(zuv::kNotiDidRefreshAvatar, Payload(c.json));
    // The two steps bracket the delay: a notification sent after 0.4 s would fail the first check,
    // one sent after 0.6 s the second.
    FastForwardSeconds(0.499);
    EXPECT_EQ(before, bus_recorder_.seen().size());
    FastForwardSeconds(0.001);
    // ASSERT, because back() on an empty vector is undefined.
    ASSERT_EQ(before + 1, bus_recorder_.seen().size());
    const BusRecorder::Seen& seen = bus_recorder_.seen().back();
    EXPECT_EQ(NOTIFICATION_USERINFO_UPDATED, seen.type);
    EXPECT_NEAR(0.5, seen.at - start, 1e-6);
    EXPECT_EQ(c.vid, seen.avatar.vid);
    EXPECT_EQ(c.image, seen.avatar.imagePath);
    EXPECT_EQ(c.small_image, seen.avatar.smallImagePath);
  }
}

// Covers each stage at which a payload can fail: empty, not Base64, broken JSON, and JSON that
// isn't an object. Where the expected text ends at "err:", the JSON reader's own wording is left
// open.
TEST_F(NotiObserverTest, BadPayloadsAreLoggedAndIgnored) {
  struct Case {
    const char* name;
    std::string payload;
    const char* log_line;
  };
  const Case cases[] = {
      {zuv::kNotiDidRefreshAvatar, "", "invalid mac noti : "},
      {zuv::kNotiDidRefreshAvatar, "not base64!", "invalid refresh avatar message, err:not Base64"},
      {zuv::kNotiDidRefreshAvatar, Payload("{\"vid\":"), "invalid refresh avatar message, err:"},
      {zuv::kNotiDidRefreshAvatar, Payload("[1]"), "err:not a JSON object"},
      {zuv::kNotiDebugAction, "", "invalid mac noti : "},
      {zuv::kNotiDebugAction, Payload("nope"), "invalid noti_debugAction message, err:"},
      {zuv::kNotiOpenIndieMeeting, "", "invalid mac noti : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.payload);
    log_.Clear();
    observer_.notiFromIPCName(c.name, c.payload);
    // Longer than the avatar's 0.5 s delay, so a notification wrongly scheduled by a bad payload
    // would be recorded before the checks after the loop.
    FastForwardSeconds(1);
    EXPECT_TRUE(log_.Contains(c.log_line));
  }
  EXPECT_TRUE(bus_recorder_.seen().empty());
  EXPECT_TRUE(app_.commands.empty());
}

TEST_F(NotiObserverTest, HostileJsonPayloadsAreRefusedWithTheirReason) {
  struct Case {
    std::string json;
    const char* log_line;
  };
  // Depth is counted over arrays and objects together. In the first case the brackets at offsets 0
  // to 199 make 200 levels and the one at 200 is refused. In the second, the 7 characters of
  // {"vid": come first and the brace is level 1, so 199 brackets fit at offsets 7 to 205 and 206
  // is refused. 2e308 and 94061e306 (about 9.4e310) exceed the largest double, near 1.8e308; such
  // a number spoils the whole payload although the vid is good.
  const Case cases[] = {
      {std::string(100000, '['),
       "invalid refresh avatar message, err:nested deeper than 200 (offset 200)"},
      {"{\"vid\":" + std::string(100000, '['),
       "invalid refresh avatar message, err:nested deeper than 200 (offset 206)"},
      {"{\"vid\":\"1\",\"size\":2e308}", "invalid refresh avatar message, err:number out of range"},
      {"{\"vid\":\"1\",\"size\":94061e306}",
       "invalid refresh avatar message, err:number out of range"},
  };
  for (const Case& c : cases) {
    log_.Clear();
    observer_.notiFromIPCName(zuv::kNotiDidRefreshAvatar, Payload(c.json));
    FastForwardSeconds(1);
    EXPECT_TRUE(log_.Contains(c.log_line)) << c.log_line;
  }
  EXPECT_TRUE(bus_recorder_.seen().empty());

  // A payload with a number that once tripped the reader is read as usual.
  observer_.notiFromIPCName(zuv::kNotiDidRefreshAvatar,
                            Payload(R"({"vid":"7","imagePath":"/a.png","size":0e-35})"));
  FastForwardSeconds(1);
  ASSERT_EQ(1u, bus_recorder_.seen().size());
  EXPECT_EQ(7u, bus_recorder_.seen()[0].avatar.vid);
}

TEST_F(NotiObserverTest, LogoutBecomesNotification7OnThread0) {
  observer_.notiFromIPCName(zuv::kNotiDidLogout, "ignored");
  EXPECT_TRUE(log_.Contains("rec lumora noti logout now"));
  EXPECT_TRUE(bus_recorder_.seen().empty());  // posted, not sent in the call
  // No virtual time has to be advanced: unlike the avatar notification, this one is posted without
  // a delay.
  RunUntilIdle();
  ASSERT_EQ(1u, bus_recorder_.seen().size());
  EXPECT_EQ(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT, bus_recorder_.seen()[0].type);
}

// "QUJD" is Base64 for "ABC". It must reach the application still encoded, since decoding is not
// the observer's part.
TEST_F(NotiObserverTest, LaunchCommandGoesToTheApplication) {
  observer_.notiFromIPCName(zuv::kNotiOpenIndieMeeting, "QUJD");
  EXPECT_EQ(std::vector<std::string>({"QUJD"}), app_.commands);

  observer_.setMainappPtr(nullptr);
  observer_.notiFromIPCName(zuv::kNotiOpenIndieMeeting, "QUJD");
  // With no application set, the second command is dropped with a log line; the count stays at the
  // 1 from before.
  EXPECT_EQ(1u, app_.commands.size());
  EXPECT_TRUE(log_.Contains("invalid mainappPtr"));
}

// This fixture names no window finder, so the default one is used. The window is looked up before
// the action is carried out: without one, even "closeApp" doesn't quit.
TEST_F(NotiObserverTest, DockActionWithoutMeetingWindowChangesNothing) {
  observer_.notiFromIPCName(zuv::kNotiDockWindowAction,
                            Payload(R"({"windowAction":"closeApp"})"));
  EXPECT_TRUE(log_.Contains("no meetingwnd"));
  EXPECT_EQ(0, app_.quits);
}

// Dock-window actions on real windows (offscreen): the meeting window and
// another window of the program that is active at the start.
class DockWindowActionTest : public NotiObserverTest {
 protected:
  DockWindowActionTest() {
    // Qt allows a single application object per process, and widgets can't be created without one.
    // An instance that already exists is therefore used as it is.
    if (!QApplication::instance())
      qt_app_ = std::make_unique<QApplication>(argc_, argv_);
    meeting_window_ = std::make_unique<QWidget>();
    meeting_window_->setWindowTitle("meeting");
    meeting_window_->setGeometry(10, 10, 320, 240);
    other_window_ = std::make_unique<QWidget>();
    other_window_->setWindowTitle("other");
    other_window_->setGeometry(40, 40, 200, 100);
    // Reads the pointer anew at each call, so once a test resets meeting_window_ the finder
    // returns null.
    observer_.setMeetingWindowFinder([this] { return meeting_window_.get(); });
  }

  // Shows the windows, the other one last so that it is the active one.
  void ShowWindows(bool meeting_visible) {
    if (meeting_visible)
      meeting_window_->show();
    other_window_->show();
    other_window_->activateWindow();
    // Activation takes effect through events; until they are processed, focusWindow() can still
    // name the earlier window.
    QCoreApplication::processEvents();
  }

  void Act(const std::string& payload) {
    observer_.notiFromIPCName(zuv::kNotiDockWindowAction, payload);
    QCoreApplication::processEvents();
  }

  // Null until the widget has a native window, which show() creates. The tests therefore ask for
  // the meeting window's handle only in a case where it is visible.
  QWindow* Native(QWidget* widget) { return widget->windowHandle(); }

  // QApplication keeps references to argc and argv, so these members must outlive qt_app_ and are
  // declared before it. The windows come after it because widgets must be destroyed before the
  // application object.
  int argc_ = 1;
  char name_[20] = "noti_observer_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> qt_app_;
  std::unique_ptr<QWidget> meeting_window_;
  std::unique_ptr<QWidget> other_window_;
};

// A hidden meeting window is left hidden by both ordering actions, which then only log. "closeApp"
// quits in either state: it needs the window to exist, not to be visible. An unsupported action
// leaves focus and visibility alone.
TEST_F(DockWindowActionTest, ActionsOnTheMeetingWindow) {
  struct Case {
    const char* action;
    bool meeting_visible;
    bool meeting_active_after;
    int quits;
    const char* log_line;
  };
  const Case cases[] = {
      {"makeKeyOrderFront", true, true, 0, "noti_dockWindowAction: makeKeyOrderFront"},
      // Brought forward without taking the focus.
      {"orderOut", true, false, 0, "noti_dockWindowAction: orderOut"},
      {"makeKeyOrderFront", false, false, 0, "noti_dockWindowAction: makeKeyOrderFront"},
      {"orderOut", false, false, 0, "noti_dockWindowAction: orderOut"},
      {"closeApp", true, false, 1, "noti_dockWindowAction: closeApp"},
      {"closeApp", false, false, 1, "noti_dockWindowAction: closeApp"},
      {"miniaturize", true, false, 0, "un support window action : miniaturize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.meeting_visible ? " visible" : " hidden"));
    // Both windows are hidden first, so that each case starts from the same state whatever the one
    // before it activated.
    meeting_window_->hide();
    other_window_->hide();
    ShowWindows(c.meeting_visible);
    // If the other window weren't active here, the focus check at the end would say nothing about
    // the action.
    ASSERT_EQ(Native(other_window_.get()), QGuiApplication::focusWindow());
    app_.quits = 0;
    log_.Clear();

    Act(Payload(std::string(R"({"windowAction":")") + c.action + "\"}"));
    EXPECT_TRUE(log_.Contains(c.log_line));
    EXPECT_EQ(c.quits, app_.quits);
    EXPECT_EQ(c.meeting_visible, meeting_window_->isVisible()) << "never shown nor hidden";
    EXPECT_EQ(c.meeting_active_after ? Native(meeting_window_.get()) : Native(other_window_.get()),
              QGuiApplication::focusWindow());
  }
}

TEST_F(DockWindowActionTest, MalformedActionsAreLoggedAndChangeNothing) {
  struct Case {
    const char* name;
    std::string payload;
    const char* log_line;
  };
  // A missing "windowAction" and one that isn't a string both read as an empty action, so they end
  // in the unsupported branch and not in a parse error.
  const Case cases[] = {
      {"empty", "", "invalid mac noti : "},
      {"not Base64", "%%%", "invalid noti_dockWindowAction message, err:not Base64"},
      {"not JSON", Payload("{\"windowAction\":"), "invalid noti_dockWindowAction message, err:"},
      {"not an object", Payload(R"(["closeApp"])"),
       "invalid noti_dockWindowAction message, err:not a JSON object"},
      {"action missing", Payload("{}"), "un support window action : "},
      {"action not a string", Payload(R"({"windowAction":1})"), "un support window action : "},
  };
  ShowWindows(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    Act(c.payload);
    EXPECT_TRUE(log_.Contains(c.log_line));
    EXPECT_EQ(0, app_.quits);
    EXPECT_TRUE(meeting_window_->isVisible());
    EXPECT_EQ(Native(other_window_.get()), QGuiApplication::focusWindow());
  }
}

TEST_F(DockWindowActionTest, ClosingWithoutTheApplicationOrWithoutAWindow) {
  ShowWindows(true);
  // The window still exists here, so the action is recognised and logged, but there is no
  // application to ask to quit.
  observer_.setMainappPtr(nullptr);
  Act(Payload(R"({"windowAction":"closeApp"})"));
  EXPECT_TRUE(log_.Contains("noti_dockWindowAction: closeApp"));
  EXPECT_EQ(0, app_.quits);

  // A window that went away between two actions is no window.
  observer_.setMainappPtr(&app_);
  meeting_window_.reset();
  log_.Clear();
  Act(Payload(R"({"windowAction":"closeApp"})"));
  EXPECT_TRUE(log_.Contains("no meetingwnd"));
  EXPECT_EQ(0, app_.quits);
}

TEST_F(NotiObserverTest, DebugActionOtherThanCrashOnlyLogs) {
  observer_.notiFromIPCName(zuv::kNotiDebugAction, Payload(R"({"action":"zipLogs"})"));
  EXPECT_TRUE(log_.Contains("noti_debugAction: zipLogs"));
  // Gives a task the handler might have posted the chance to run before the bus is checked.
  RunUntilIdle();
  EXPECT_TRUE(bus_recorder_.seen().empty());
}

TEST_F(NotiObserverTest, UnknownNamesAreLoggedAndIgnored) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"lumora_didLogin", "lumora_didLogin"},
      {"lumora_ipc_noti", "lumora_ipc_noti"},
      {"", ""},
      {"lumora_didlogout", "lumora_didlogout"},
      {"lumora_didLogout ", "lumora_didLogout "},
      {std::string("bad\n\x01name", 9), "bad??name"},
      {std::string(100, 'n'), std::string(64, 'n') + "... (100 bytes)"},
  };
  for (const Case& c : cases) {
    log_.Clear();
    observer_.notiFromIPCName(c.name, Payload("{}"));
    const auto lines = log_.lines();
    // One line exactly, which also makes the lines[0] below valid.
    ASSERT_EQ(1u, lines.size()) << c.shown;
    const std::string prefix = "[logic] unknown notification from the main client: ";
    const size_t at = lines[0].message.find(prefix);
    ASSERT_NE(std::string::npos, at) << lines[0].message;
    std::string shown = lines[0].message.substr(at + prefix.size());
    // Strips the line end the log adds. A newline within the name can't be lost here, as it was
    // already turned into '?'.
    while (!shown.empty() && shown.back() == '\n')
      shown.pop_back();
    EXPECT_EQ(c.shown, shown);
  }
  FastForwardSeconds(1);
  EXPECT_TRUE(bus_recorder_.seen().empty());
  EXPECT_TRUE(app_.commands.empty());
}

// The link is a shared instance, while observer_ ends with the test. The checks before
// unregistDistNotis() are EXPECT, so a failing one doesn't leave the observer registered.
TEST_F(NotiObserverTest, TakesTheIPCLinksNotificationsOnlyWhileRegistered) {
  ipc::LumoraIPCDelegate* link = ipc::LumoraIPCDelegate::GetInstance();
  observer_.registDistNotis();
  link->OnIPCNotification(zuv::kNotiOpenIndieMeeting, "QUJD");
  EXPECT_EQ(1u, app_.commands.size());

  observer_.unregistDistNotis();
  link->OnIPCNotification(zuv::kNotiOpenIndieMeeting, "QUJD");
  EXPECT_EQ(1u, app_.commands.size());
  EXPECT_TRUE(log_.Contains("[IPC] no handler for the notification lumora_openIndieMeeting"));
}

using NotiObserverDeathTest = NotiObserverTest;

TEST_F(NotiObserverDeathTest, CrashActionEndsOnlyDebugBuilds) {
  const std::string payload = Payload(R"({"action":"doCrash"})");
#ifndef NDEBUG
  // In this style the child process runs the test binary afresh instead of going on from a bare
  // fork, which suits a process that may have other threads.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The crash comes from the main loop, after the handler returned: the
  // test trigger's exception, which nothing above the main loop catches.
  const auto crash = [this, &payload]() noexcept {
    // The lambda body runs in the child alone. It is noexcept so that an exception leaving
    // processEvents() ends the process; one that escaped into the death test would count as a
    // failure, not as a death.
    int argc = 1;
    char name[] = "noti_observer_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    observer_.notiFromIPCName(zuv::kNotiDebugAction, payload);
    QCoreApplication::processEvents();
  };
  // The crashing child cleans nothing up: its temporary files go to a
  // folder of this test's.
  base::ScopedTempDir child_tmp;
  ASSERT_TRUE(child_tmp.CreateUniqueTempDir());
  const char* tmpdir = getenv("TMPDIR");
  // Copied before setenv(), which may invalidate what getenv() returned. Afterwards tmpdir is only
  // compared with null, to tell a variable that was unset from one that was empty.
  const std::string saved_tmpdir = tmpdir ? tmpdir : "";
  // Set before EXPECT_DEATH, because the child takes over the environment as it is when it starts.
  setenv("TMPDIR", child_tmp.GetPath().value().c_str(), 1);
  EXPECT_DEATH(crash(), "Something bad happened");
  if (tmpdir)
    setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  else
    unsetenv("TMPDIR");
#else
  observer_.notiFromIPCName(zuv::kNotiDebugAction, payload);
  EXPECT_TRUE(log_.Contains("noti_debugAction: doCrash"));
#endif
}

}  // namespace
