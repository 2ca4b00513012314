// The application object without the start-up sequence: its launch
// arguments, what a login and a lost heartbeat do, and the launch command
// kept until a login, and that nothing of it is left once it is gone.
// Thread 0 runs in virtual time; whether the quit task ended Qt's loop is
// read from exec()'s result.

#include "main/zuv_application.h"

#include <stdlib.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"
#include "main/test/fake_login.h"
#include "main/test/virtual_threads.h"
#include "utils/ipc/port_transport.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "profile/app_common.h"
#include "ui/main/zuv_main_window.h"
#include "ui/main/zuv_meeting_automation.h"
#include "voip_app.pb.h"

#if defined(LUMORA_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kNotQuit = 42;

// argv for a QApplication: the strings and the pointers live as long as
// the application.
class Args final {
 public:
  explicit Args(std::vector<std::string> args) : args_(std::move(args)) {
    for (std::string& arg : args_)
      pointers_.push_back(&arg[0]);
    pointers_.push_back(nullptr);
    argc_ = static_cast<int>(args_.size());
  }
  int& argc() { return argc_; }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
  int argc_ = 0;
};

std::unique_ptr<ZuvApplication> MakeApp(Args* args) {
  return std::make_unique<ZuvApplication>(args->argc(), args->argv());
}

class ZuvApplicationTest : public shell_test::VirtualThreadsTest {
 protected:
  ZuvApplicationTest() {
    ipc::ResetServerPortNameForTesting();
    zuv::SetAccountProfilesForTesting(&registry_);
    ResetLoginFinishStepForTesting();
  }
  ~ZuvApplicationTest() override {
    zuv::SetAccountProfilesForTesting(nullptr);
    ipc::ResetServerPortNameForTesting();
  }

  // Runs Qt's loop, and thread 0's tasks inside it, until the quit task
  // ends it or half a second has passed: 0 when it quit, kNotQuit when not.
  int RunQtLoop(ZuvApplication* app) {
    QTimer::singleShot(0, app, [this] { RunUntilIdle(); });
    QTimer::singleShot(500, app, [] { QCoreApplication::exit(kNotQuit); });
    return app->exec();
  }

  shell_test::FakeProfileRegistry registry_;
  ipc::test::LogRecorder log_;
};

// The hidden start-up window is never closed; it goes with the
// application, so nothing of it is left at exit.
TEST_F(ZuvApplicationTest, TheStartUpWindowGoesWithTheApplication) {
  Args args({"prog"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  app->ShowMainWindow();
  QPointer<QWidget> window;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (dynamic_cast<zuv::ZuvMainWindow*>(widget))
      window = widget;
  }
  ASSERT_TRUE(window);
  app.reset();
  EXPECT_FALSE(window);
}

// The child of ApplicationTeardownTest: the application made, run until
// its quit task ends the loop and deleted, as the program does, with the
// start-up window and a launch command waiting for a login. The program
// looks for leaks while the application still exists; this looks once it
// has gone.
TEST_F(ZuvApplicationTest, DISABLED_TeardownLeakCheckChild) {
  voipapp::CmdInfo command;
  command.mutable_meeting_info()->set_meeting_id(4242);
  InitQtDpiSettings();
  Args args({"prog", "MAC_SERVER_PORT=p",
             "MAC_LAUNCH_MEETING_INFO=" + base::Base64Encode(command.SerializeAsString())});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  app->ShowMainWindow();
  app->DoCommandLineRequest(app->launch_command());
  ASSERT_TRUE(app->has_pending_launch_task());
  app->OnCloseWindow();
  ASSERT_EQ(0, RunQtLoop(app.get()));
  app.reset();
#if defined(LUMORA_ASAN)
  __lsan_do_leak_check();
#endif
}

// What the application made and its teardown left unreferenced is a leak.
// The child runs in a process of its own, where nothing of other tests is
// left. Without AddressSanitizer only its clean run is checked.
TEST(ApplicationTeardownTest, NothingIsLeftOnceTheApplicationHasGone) {
  base::ScopedTempDir folder;
  ASSERT_TRUE(folder.CreateUniqueTempDir());
  const std::string log = folder.GetPath().Append("child.log").value();
  // The check runs whatever the caller's options say; a later option
  // overrides an earlier one.
  std::vector<std::string> env;
  bool asan_options = false;
  for (char** entry = environ; *entry; ++entry) {
    env.push_back(*entry);
    if (env.back().rfind("ASAN_OPTIONS=", 0) == 0) {
      env.back() += ":detect_leaks=1";
      asan_options = true;
    }
  }
  if (!asan_options)
    env.push_back("ASAN_OPTIONS=detect_leaks=1");
  base::test::ChildProcess child;
  ASSERT_TRUE(child.Start({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                           "--gtest_filter=ZuvApplicationTest.DISABLED_TeardownLeakCheckChild"},
                          log, &env))
      << child.ExitDescription();
  const auto deadline = base::test::DeadlineFromNow();
  while (child.IsRunning()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the child did not end";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string output = child.OutputTail(100000);
  EXPECT_EQ("exited with status 0", child.ExitDescription()) << output;
  EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test"));
  EXPECT_EQ(std::string::npos, output.find("LeakSanitizer")) << output;
}

TEST_F(ZuvApplicationTest, ParseRunArgsReadsEveryArgument) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* port;
    const char* launch_command;
    bool warmup;
  };
  const Case cases[] = {
      {"port and command", {"prog", "MAC_SERVER_PORT=abc", "MAC_LAUNCH_MEETING_INFO=QUJD"},
       "abc", "QUJD", false},
      {"markers inside arguments", {"prog", "-p=MAC_SERVER_PORT=abc", "x=MAC_LAUNCH_MEETING_INFO=QUJD"},
       "abc", "QUJD", false},
      {"the program path is read too", {"/opt/MAC_SERVER_PORT=zero/prog"}, "zero/prog", "", false},
      {"a later argument wins", {"prog", "MAC_SERVER_PORT=a", "MAC_SERVER_PORT=b"}, "b", "", false},
      {"both markers set the port only", {"prog", "MAC_SERVER_PORT=pMAC_LAUNCH_MEETING_INFO=QUJD"},
       "pMAC_LAUNCH_MEETING_INFO=QUJD", "", false},
      {"warm-up", {"prog", "MAC_SERVER_PORT=p", "warmup_child_app"}, "p", "", true},
      {"not the warm-up argument", {"prog", "MAC_SERVER_PORT=p", "warmup_child_app "}, "p", "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ipc::ResetServerPortNameForTesting();
    Args args(c.args);
    std::unique_ptr<ZuvApplication> app = MakeApp(&args);
    EXPECT_EQ(c.launch_command, app->launch_command());
    EXPECT_EQ(c.warmup, app->is_warmup());
    EXPECT_EQ(c.port, ipc::serverPortName());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
  }
}

// The demo's and the tests' drivers act only in a program started with the
// switch; without it the same environment is never read.
TEST_F(ZuvApplicationTest, OnlyTheAutomationSwitchMakesTheAutomation) {
  setenv("LUMORA_SHARE_SCREEN_AFTER_SECONDS", "7", 1);
  struct Case {
    std::vector<std::string> args;
    bool automation;
  };
  const Case cases[] = {
      {{"prog", "MAC_SERVER_PORT=p"}, false},
      {{"prog", "MAC_SERVER_PORT=p", "--automation"}, true},
      {{"prog", "--automation", "--automation"}, true},
      {{"prog", "--automation=1"}, false},
      {{"prog", "x--automation"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Args args(c.args);
    std::unique_ptr<ZuvApplication> app = MakeApp(&args);
    ASSERT_EQ(c.automation, app->automation() != nullptr);
    if (c.automation) {
      EXPECT_EQ(7, app->automation()->script().shareScreenAfterSeconds);
    }
  }
  unsetenv("LUMORA_SHARE_SCREEN_AFTER_SECONDS");
}

TEST_F(ZuvApplicationTest, NoPortArgumentLeavesTheDefaultName) {
  Args args({"prog"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  EXPECT_EQ(ipc::kDefaultServerPortName, ipc::serverPortName());
}

TEST_F(ZuvApplicationTest, WarmupInstanceQuitsAtItsFirstLogin) {
  Args args({"prog", "MAC_SERVER_PORT=p", "warmup_child_app"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  app->OnLogin();
  EXPECT_TRUE(log_.Contains("mac warmup, quit process"));
  EXPECT_EQ(0, RunQtLoop(app.get()));
  EXPECT_FALSE(log_.Contains("login finish"));
}

TEST_F(ZuvApplicationTest, LoginFinishStepRunsOnceHoweverOftenLoginComes) {
  registry_.LogIn(8444249301320681);
  registry_.current()->set_corp_id(1001);
  Args args({"prog", "MAC_SERVER_PORT=p"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  for (int i = 0; i < 3; ++i)
    app->OnLogin();
  EXPECT_TRUE(app->is_logged_in());
  EXPECT_EQ(kNotQuit, RunQtLoop(app.get()));
  app->OnLogin();
  RunUntilIdle();
  EXPECT_EQ(1, log_.Count("login finish, vid:8444249301320681, gid:8444249301320682, corpId:1001"));
  app->OnLogout();
  EXPECT_FALSE(app->is_logged_in());
}

TEST_F(ZuvApplicationTest, LaunchCommandWaitsForTheNextLoginAndRunsOnce) {
  voipapp::CmdInfo command;
  command.mutable_meeting_info()->set_meeting_id(4242);
  command.mutable_sender_info()->set_vid(8444249301320681);
  const std::string text = base::Base64Encode(command.SerializeAsString());

  Args args({"prog", "MAC_SERVER_PORT=p"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  EXPECT_EQ(0, app->DoCommandLineRequest(std::string()));
  EXPECT_FALSE(app->has_pending_launch_task());
  EXPECT_EQ(0, app->DoCommandLineRequest(text));
  EXPECT_TRUE(app->has_pending_launch_task());
  EXPECT_FALSE(log_.Contains("[logic] DoProcessCommandInfo:"));

  app->OnLogin();
  RunUntilIdle();
  app->OnLogin();
  RunUntilIdle();
  EXPECT_EQ(1, log_.Count("[logic] DoProcessCommandInfo:"));
  EXPECT_FALSE(app->has_pending_launch_task());

  // From the account logged in here it runs before the call returns.
  registry_.LogIn(8444249301320681);
  app->DoCommandLineRequest(text);
  EXPECT_EQ(2, log_.Count("[logic] DoProcessCommandInfo:"));
  EXPECT_FALSE(app->has_pending_launch_task());

  // From another account it waits again.
  command.mutable_sender_info()->set_vid(1);
  app->DoCommandLineRequest(base::Base64Encode(command.SerializeAsString()));
  EXPECT_TRUE(app->has_pending_launch_task());
}

TEST_F(ZuvApplicationTest, SecondLostHeartbeatOutsideAMeetingQuits) {
  std::string error;
  std::unique_ptr<ipc::LocalPort> main_client = ipc::LocalPort::CreateNamed("main-alive", &error);
  ASSERT_TRUE(main_client) << error;
  Args args({"prog", "MAC_SERVER_PORT=main-alive"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  ASSERT_TRUE(app->HasLumoraProcess());

  app->OnDisconnected();
  EXPECT_TRUE(log_.Contains("[runtime] OnDisconnected & Not in any Meeting"));
  EXPECT_EQ(kNotQuit, RunQtLoop(app.get()));

  app->OnDisconnected();
  EXPECT_TRUE(log_.Contains("[runtime] OnDisconnected & Not in any Meeting, count:2"));
  EXPECT_EQ(0, RunQtLoop(app.get()));
}

TEST_F(ZuvApplicationTest, LostHeartbeatWithoutMainClientQuitsAtOnce) {
  Args args({"prog", "MAC_SERVER_PORT=main-gone"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  EXPECT_FALSE(app->HasLumoraProcess());
  app->OnDisconnected();
  EXPECT_TRUE(log_.Contains("[runtime] OnDisconnected & NO Lumora process exist"));
  EXPECT_EQ(0, RunQtLoop(app.get()));
}

TEST_F(ZuvApplicationTest, QuitTriggersOfTheMeetingSide) {
  Args args({"prog", "MAC_SERVER_PORT=p"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  app->OnCloseWindow();
  EXPECT_EQ(0, RunQtLoop(app.get()));
  app->OnPCLogout();
  EXPECT_EQ(0, RunQtLoop(app.get()));
  app->QuitProcessMac();
  EXPECT_EQ(0, RunQtLoop(app.get()));
  EXPECT_EQ(kNotQuit, RunQtLoop(app.get()));
}

std::string Encoded(const voipapp::CmdInfo& command) {
  return base::Base64Encode(command.SerializeAsString());
}

TEST_F(ZuvApplicationTest, LaunchCommandInstallsItsCatalogueWhenItArrives) {
  struct Case {
    const char* name;
    std::string text;
    std::string catalogue;
    const char* translated;  // "Meeting error" in the installed catalogue
  };
  voipapp::CmdInfo hk;
  hk.mutable_config()->set_language(2);
  voipapp::CmdInfo english;
  english.mutable_config()->set_language(0);
  voipapp::CmdInfo no_config;
  no_config.mutable_meeting_info()->set_meeting_id(1);
  const Case cases[] = {
      {"nothing yet", "", "", "Meeting error"},
      {"not Base64: none", "not base64!", "", "Meeting error"},
      {"traditional Chinese", Encoded(hk), ":/translations/zh_HK/zuv_zh.qm", "會議錯誤"},
      // English installs none: the catalogue of the command before stays.
      {"English", Encoded(english), ":/translations/zh_HK/zuv_zh.qm", "會議錯誤"},
      {"no config: simple Chinese", Encoded(no_config), ":/translations/zh_CN/zuv_zh.qm",
       "会议错误"},
  };
  Args args({"prog", "MAC_SERVER_PORT=p"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->DoCommandLineRequest(c.text);
    EXPECT_EQ(c.catalogue, app->installed_catalogue());
    EXPECT_EQ(c.translated, QCoreApplication::translate("QObject", "Meeting error").toStdString());
  }
  EXPECT_TRUE(log_.Contains("failed to base64 decode"));
  EXPECT_TRUE(log_.Contains("CmdInfo:no config, translate into SimpleChinese by default"));
}

TEST_F(ZuvApplicationTest, AnUndecodableCommandRunsAsAFailure) {
  Args args({"prog", "MAC_SERVER_PORT=p"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);
  // It waits like any other command and only logs when it runs.
  app->DoCommandLineRequest("not base64!");
  EXPECT_FALSE(log_.Contains("DoCommandLineRequest ParseFromString failed"));
  app->OnLogin();
  RunUntilIdle();
  EXPECT_TRUE(log_.Contains("DoCommandLineRequest ParseFromString failed"));
  EXPECT_FALSE(log_.Contains("[logic] DoProcessCommandInfo:"));
}

// A command's proxy and docker move the program's traffic: from the IPC
// link they wait for the command's action to be accepted, from the
// command line (the login needs them) they apply at once. The proxy
// account never reaches the log.
TEST_F(ZuvApplicationTest, ProxyAndDockerOfALinkCommandWaitForItsAcceptance) {
  const auto proxy_of = [](const std::string& server) {
    voipapp::CmdInfo command;
    command.mutable_sender_info()->set_vid(8444249301320681);
    voipapp::NetworkProxyInfo* proxy = command.mutable_proxy_info();
    proxy->set_server(server);
    proxy->set_port(1080);
    proxy->set_username("proxy-user-name");
    proxy->set_password("proxy-pass-word");
    proxy->set_type(3);
    command.mutable_config()->set_docker_name("docker-" + server);
    return command;
  };
  const auto kept_server = [] {
    const app_common::ProxyInfo* kept = app_common::AppCommon::GetInstance()->GetProxyInfo();
    return kept ? kept->server : std::string("none");
  };
  app_common::AppCommon::GetInstance()->SetProxyInfo(app_common::ProxyInfo());
  Args args({"prog", "MAC_SERVER_PORT=p"});
  std::unique_ptr<ZuvApplication> app = MakeApp(&args);

  // Nobody logged in: the link's command waits, and so do its settings; a
  // newer one replaces it, and the first one's never apply.
  app->HandleLaunchCommand(Encoded(proxy_of("first.proxy")),
                           ZuvApplication::LaunchOrigin::kMainClientLink);
  app->HandleLaunchCommand(Encoded(proxy_of("second.proxy")),
                           ZuvApplication::LaunchOrigin::kMainClientLink);
  EXPECT_EQ("none", kept_server());
  EXPECT_NE("docker-first.proxy", app_common::AppCommon::GetInstance()->GetDockerName());
  app->OnLogin();
  RunUntilIdle();
  EXPECT_EQ("second.proxy", kept_server());
  EXPECT_EQ("docker-second.proxy", app_common::AppCommon::GetInstance()->GetDockerName());

  // From the account logged in here it is accepted at once.
  registry_.LogIn(8444249301320681);
  app->HandleLaunchCommand(Encoded(proxy_of("third.proxy")),
                           ZuvApplication::LaunchOrigin::kMainClientLink);
  EXPECT_EQ("third.proxy", kept_server());

  // The command line's applies before any login.
  registry_.LogIn(0);
  app->DoCommandLineRequest(Encoded(proxy_of("start.proxy")));
  EXPECT_TRUE(app->has_pending_launch_task());
  EXPECT_EQ("start.proxy", kept_server());

  EXPECT_EQ(2, log_.Count("[logic] DoProcessCommandInfo:"));
  EXPECT_TRUE(log_.Contains("server: \"third.proxy\""));
  EXPECT_FALSE(log_.Contains("proxy-user-name"));
  EXPECT_FALSE(log_.Contains("proxy-pass-word"));
  app_common::AppCommon::GetInstance()->SetProxyInfo(app_common::ProxyInfo());
}

}  // namespace
