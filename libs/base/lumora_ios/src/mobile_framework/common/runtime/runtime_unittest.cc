#include "common/runtime/lumora_runtime.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QEventLoop>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths_posix.h"
#include "base/bind.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/path_service.h"
#include "base/test/run_until_idle.h"
#include "base/time/time_override.h"
#include "common/logging/logging.h"
#include "common/logging/logging_test_util.h"
#include "common/lumora_main_loop.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_service.h"
#include "network/http_mock_connection.h"
#include "network/net_flow_stat.h"
#include "common/runtime/application.h"
#include "common/runtime/deferred_string.h"
#include "common/runtime/lumora_main_delegate.h"
#include "common/runtime/protobuf_log_handler.h"
#include "common/runtime/unique_id.h"
#include "gtest/gtest.h"

namespace {

class RecordingDelegate final : public LumoraMainDelegate {
 public:
  bool ShouldExitEarly(int* exit_code) override {
    events.push_back("ShouldExitEarly");
    *exit_code = early_exit_code;
    return early_exit_code != 0;
  }
  void OnStartup() override {
    events.push_back("OnStartup");
    LumoraMainDelegate::OnStartup();
  }
  void OnPreMainLoop() override {
    events.push_back(LumoraMainLoop::GetInstance() ? "OnPreMainLoop with loop"
                                                   : "OnPreMainLoop");
  }
  void OnThreadsCreated() override {
    events.push_back(LumoraThread::IsMessageLoopValid(LumoraThread::VIDEO)
                         ? "OnThreadsCreated"
                         : "OnThreadsCreated without threads");
  }
  void OnShutdown() override { events.push_back("OnShutdown"); }
  void SetLogEncrypt(bool encrypt_naming) override {
    events.push_back(encrypt_naming ? "SetLogEncrypt(true)" : "SetLogEncrypt(false)");
    LumoraMainDelegate::SetLogEncrypt(encrypt_naming);
  }

  int early_exit_code = 0;
  std::vector<std::string> events;
};

base::FilePath OnlyFileIn(const base::FilePath& folder) {
  base::FileEnumerator files(folder, false, base::FileEnumerator::FILES);
  base::FilePath first = files.Next();
  return files.Next().empty() ? first : base::FilePath();
}

// Runs client thread 0's tasks through Qt's event loop until |task| ran.
void RunOnMainThroughQt(const base::Closure& task) {
  QEventLoop qt_loop;
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE, task);
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind([](QEventLoop* loop) { loop->quit(); }, &qt_loop));
  qt_loop.exec();
}

// Waits until client thread |identifier| has run what was posted to it.
void WaitFor(LumoraThread::ID identifier) {
  ASSERT_TRUE(base::test::RunUntilIdle(LumoraThread::GetTaskRunnerForThread(identifier)));
}

base::TimeTicks g_fake_ticks = base::TimeTicks() + base::TimeDelta::FromSeconds(50);
base::TimeTicks FakeTicks() {
  return g_fake_ticks;
}

class LumoraRuntimeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders_.Init());
    runtime_.reset(LumoraRuntime::Create());
  }

  // Shuts down before the folders give logging and the paths back.
  void TearDown() override { runtime_.reset(); }

  base::FilePath LogFolder() const { return folders_.log_folder(); }

  std::vector<std::string> LogRecords() {
    logging::FlushLogFile();
    return ReadLogRecords(OnlyFileIn(LogFolder()));
  }

  bool Logged(const std::string& text) {
    for (const std::string& record : LogRecords()) {
      if (record.find(":W:") != std::string::npos && record.find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  ScopedTestLogFolders folders_;
  RecordingDelegate delegate_;
  std::unique_ptr<LumoraRuntime> runtime_;
};

TEST_F(LumoraRuntimeTest, StartsLoggingThreadsAndTheApplicationInOrder) {
  runtime_->SetProcessType(2);
  EXPECT_EQ(-1, runtime_->Initialize(&delegate_));
  EXPECT_EQ((std::vector<std::string>{"ShouldExitEarly", "SetLogEncrypt(true)", "OnStartup",
                                      "OnPreMainLoop", "OnThreadsCreated"}),
            delegate_.events);

  // Logging is set up: the day's "_encrypt" file holds the start-up line.
  const base::FilePath log_file = OnlyFileIn(LogFolder());
  EXPECT_TRUE(std::regex_match(log_file.BaseName().value(), std::regex(R"(\d{8}_encrypt\.log)")))
      << log_file.value();
  EXPECT_TRUE(Logged("] Lumora AppLaunch\n"));

  // Thread 0 is this thread, threads 1 to 9 run, the bus exists.
  EXPECT_TRUE(LumoraThread::CurrentlyOn(LumoraThread::UI));
  for (int id = 0; id < LumoraThread::ID_COUNT; ++id)
    EXPECT_TRUE(LumoraThread::IsMessageLoopValid(static_cast<LumoraThread::ID>(id))) << id;
  EXPECT_NE(nullptr, content::NotificationService::current());
  struct sigaction pipe_action;
  ASSERT_EQ(0, sigaction(SIGPIPE, nullptr, &pipe_action));
  EXPECT_EQ(SIG_IGN, pipe_action.sa_handler);

  // Run() attaches thread 0 to Qt's loop and returns at once.
  EXPECT_EQ(0, runtime_->Run());
  bool ran_in_qt = false;
  RunOnMainThroughQt(base::Bind([](bool* ran) { *ran = true; }, &ran_in_qt));
  EXPECT_TRUE(ran_in_qt);

  // The server settings files are read from the working folder (the
  // program's own); this one holds only the CGI endpoints.
  const base::FilePath settings_folder = folders_.root().Append("program");
  ASSERT_TRUE(base::CreateDirectory(settings_folder));
  const std::string endpoints = R"({"cgi_server_host": "127.0.0.9:8443"})";
  ASSERT_TRUE(base::WriteFile(settings_folder.Append("cgi_endpoints.json"), endpoints.data(),
                              static_cast<int>(endpoints.size())));
  base::FilePath working_folder;
  ASSERT_TRUE(base::GetCurrentDirectory(&working_folder));
  ASSERT_EQ(0, chdir(settings_folder.value().c_str()));

  // The profile manager keeps its profiles under the documents folder and
  // makes a temporary profile in the temporary folder: both in the test's.
  ASSERT_TRUE(base::PathService::Override(base::DIR_USER_DOCUMENTS,
                                          folders_.root().Append("documents")));
  const char* saved_tmpdir = getenv("TMPDIR");
  const std::string tmpdir_before = saved_tmpdir ? saved_tmpdir : "";
  const base::FilePath temp_folder = folders_.root().Append("tmp");
  ASSERT_TRUE(base::CreateDirectory(temp_folder));
  setenv("TMPDIR", temp_folder.value().c_str(), 1);

  lumora::Application* application = lumora::Application::GetInstance();
  EXPECT_EQ(nullptr, application->GetSettingManager());
  application->Init();
  ASSERT_EQ(0, chdir(working_folder.value().c_str()));
  EXPECT_EQ("127.0.0.9:8443", network::GetCgiServerHost());
  EXPECT_TRUE(Logged("] app start, ver " + lumora::GetClientVersion() + "\n"));
  EXPECT_NE(nullptr, application->GetSettingManager());
  EXPECT_NE(nullptr, application->GetNetworkMonitor());
  EXPECT_NE(nullptr, application->GetProfileManager());

  // The traffic statistics were made on thread 7 with the data folder.
  WaitFor(LumoraThread::IO);
  ASSERT_NE(nullptr, network::NetFlowStat::GetInstance());
  EXPECT_EQ(folders_.root().Append("data").Append("netflowstat.dat"),
            network::NetFlowStat::GetInstance()->file_path());

  // The slow-task observers watch threads 1 to 3 (virtual time), not 4.
  {
    base::subtle::ScopedTimeClockOverrides clock(nullptr, &FakeTicks);
    for (LumoraThread::ID id : {LumoraThread::DB, LumoraThread::DB_FEATURES,
                                LumoraThread::DB_USER, LumoraThread::RPC}) {
      LumoraThread::PostTask(
          id, tracked_objects::Location("Slow", "/x/slow_task.cc", 100 + id, nullptr),
          base::Bind([] { g_fake_ticks += base::TimeDelta::FromMilliseconds(750); }));
      WaitFor(id);
    }
  }
  EXPECT_TRUE(Logged("[ThreadTask] slow_task.cc:101 cost time: 750 ms!"));
  EXPECT_TRUE(Logged("[ThreadTask] slow_task.cc:102 cost time: 750 ms!"));
  EXPECT_TRUE(Logged("[ThreadTask] slow_task.cc:103 cost time: 750 ms!"));
  EXPECT_FALSE(Logged("[ThreadTask] slow_task.cc:104"));

  // The Profiles folder is where the test put it.
  EXPECT_TRUE(base::DirectoryExists(folders_.root().Append("documents").Append("Profiles")));

  application->Uninit(false);
  EXPECT_EQ(nullptr, application->GetProfileManager());
  // What the profiles left to thread 7, and what that hands back to this
  // thread, runs before the threads stop.
  WaitFor(LumoraThread::IO);
  RunOnMainThroughQt(base::Bind([] {}));
  WaitFor(LumoraThread::IO);
  base::PathService::RemoveOverride(base::DIR_USER_DOCUMENTS);
  if (saved_tmpdir)
    setenv("TMPDIR", tmpdir_before.c_str(), 1);
  else
    unsetenv("TMPDIR");

  // The program never shuts the runtime down. Here the application goes
  // while the threads still run, so that its observers are deleted on
  // their threads (after the threads stop, the deletion would be refused).
  base::AtExitManager::ProcessCallbacksNow();
  runtime_->Shutdown();
  EXPECT_EQ("OnShutdown", delegate_.events.back());
  EXPECT_FALSE(LumoraThread::IsMessageLoopValid(LumoraThread::IO));
  EXPECT_EQ(nullptr, LumoraMainLoop::GetInstance());
  EXPECT_EQ(nullptr, content::NotificationService::current());
}

TEST_F(LumoraRuntimeTest, PlainNamingForProcessTypeZero) {
  runtime_->SetProcessType(0);
  runtime_->Initialize(&delegate_);
  EXPECT_EQ("SetLogEncrypt(false)", delegate_.events[1]);
  EXPECT_TRUE(std::regex_match(OnlyFileIn(LogFolder()).BaseName().value(),
                               std::regex(R"(\d{8}\.log)")));
  EXPECT_EQ(1u, LogRecords().size()) << "scrambled records whatever the name";
}

TEST_F(LumoraRuntimeTest, EarlyExitStopsBeforeLoggingAndThreads) {
  delegate_.early_exit_code = 3;
  EXPECT_EQ(3, runtime_->Initialize(&delegate_));
  EXPECT_EQ(std::vector<std::string>{"ShouldExitEarly"}, delegate_.events);
  EXPECT_EQ(nullptr, LumoraMainLoop::GetInstance());
  EXPECT_FALSE(LumoraThread::IsMessageLoopValid(LumoraThread::DB));
  EXPECT_FALSE(base::PathExists(LogFolder()));
}

TEST(ProtobufLogHandlerTest, InformationToStandardErrorOthersToTheLog) {
  ScopedTestLogFile log;
  google::protobuf::LogHandler* previous = google::protobuf::SetLogHandler(&LogProtobufMessage);
  testing::internal::CaptureStderr();
  LogProtobufMessage(google::protobuf::LOGLEVEL_INFO, "descriptor.cc", 12, "just so");
  LogProtobufMessage(google::protobuf::LOGLEVEL_ERROR, "parser.cc", 34, "bad field");
  LogProtobufMessage(google::protobuf::LOGLEVEL_WARNING, nullptr, 5, "odd");
  const std::string err = testing::internal::GetCapturedStderr();
  google::protobuf::SetLogHandler(previous);

  EXPECT_EQ("[libprotobuf INFO descriptor.cc:12] just so\n", err);
  const std::vector<std::string> records = log.Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_NE(std::string::npos,
            records[0].find(":W:protobuf_log_handler.cc(") )
      << records[0];
  EXPECT_NE(std::string::npos,
            records[0].find("] [libprotobuf error level_names:ERROR filename:parser.cc line:34 "
                            "message:bad field]\n\n"))
      << records[0];
  EXPECT_NE(std::string::npos,
            records[1].find("level_names:WARNING filename:(null) line:5 message:odd]"));
}

TEST(UniqueIdTest, CounterInTheLowHalfTimeInTheHighHalf) {
  SetUniqueIdCounterForTesting(2147483647u);
  const uint64_t before = static_cast<uint64_t>(time(nullptr));
  const uint64_t first = GenerateUniqueId();
  const uint64_t second = GenerateUniqueId();
  const uint64_t after = static_cast<uint64_t>(time(nullptr));
  EXPECT_EQ(2147483647u, first & 0xFFFFFFFFu);
  EXPECT_EQ(2147483648u, second & 0xFFFFFFFFu);
  for (uint64_t id : {first, second}) {
    EXPECT_GE(id >> 32, before);
    EXPECT_LE(id >> 32, after);
  }
  SetUniqueIdCounterForTesting(0xFFFFFFFFu);
  GenerateUniqueId();
  EXPECT_EQ(0u, GenerateUniqueId() & 0xFFFFFFFFu) << "the low half wraps, the time stays apart";
}

TEST(DeferredStringTest, WaitersRunOnceWhenATextArrives) {
  DeferredString value;
  std::vector<std::string> seen;
  auto record = [](std::vector<std::string>* seen, const std::string& tag,
                   const std::string& text) { seen->push_back(tag + "=" + text); };
  value.RunWhenSet(base::Bind(record, &seen, std::string("first")));
  value.RunWhenSet(base::Bind(record, &seen, std::string("second")));
  value.Set("");
  EXPECT_TRUE(seen.empty()) << "an empty text is no value";
  value.Set("docker-7");
  EXPECT_EQ((std::vector<std::string>{"first=docker-7", "second=docker-7"}), seen);
  value.Set("docker-8");
  EXPECT_EQ(2u, seen.size()) << "waiters run once";
  value.RunWhenSet(base::Bind(record, &seen, std::string("late")));
  EXPECT_EQ("late=docker-8", seen.back());
}

}  // namespace
