// The meeting report service: its set-up of the statistics log after login
// (identity, directory, period from "config.txt"), and its upload of
// batches to the stand-in CGI server (tools/cgi_server, handler
// "oss_report") over TLS on loopback. Thread 0 is the test's thread;
// thread 7 is a real thread.

#include "meeting_message/meeting_report_service.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/own_file_damage.h"
#include "common/lumora_thread_impl.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/builtin_root_certificates.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/proxy_info.h"
#include "protocol/task/app_version_text.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/dep/protocol/osslogbase/osslogbase.pb.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_format.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_report_adapter.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_oss_log_manager.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"

namespace meeting {
namespace {

using protocol::test::CgiServerPeer;

// The login account every test here uses. It comes back in three forms: as the number `vid` of a
// statistics line, as decimal text in the item's `skid`, and as `vid` in the header of an uploaded
// batch.
constexpr uint64_t kMeetingReportServiceUin = 1688850001ULL;

// The read's result is ignored, so a file that cannot be opened comes back as an empty string.
// Callers use that: a non-empty breakpoint text means the file exists and has content.
std::string ReadWhole(const base::FilePath& path) {
  std::string text;
  base::ReadFileToString(path, &text);
  return text;
}

// Thread 0 on the test's loop, thread 7 a real IO thread, a profile in a
// temporary folder and a log manager of the test's own.
class MeetingReportServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(profile_.CreateUniqueTempDir());
    context_.set_profile_path(profile_.GetPath());
    context_.mutable_user_info()->set_uin(kMeetingReportServiceUin);
    context_.mutable_user_info()->set_gid(77);
    context_.mutable_user_info()->set_corpid(88);
    // Thread 0 gets no thread of its own: it wraps the fixture's loop, so a task posted to it runs
    // only while the test pumps that loop. Thread 7 is started for real and runs at the same time
    // as the test body.
    ui_.reset(new LumoraThreadImpl(LumoraThread::UI, &loop_));
    io_.reset(new LumoraThreadImpl(LumoraThread::IO));
    ASSERT_TRUE(io_->StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0)));
    manager_.reset(new HbqOssLogManager());
  }
  // The service goes first because it was given raw pointers to the manager and the context. The
  // manager follows while both threads still exist, and the threads go last.
  void TearDown() override {
    service_.reset();
    manager_.reset();
    io_.reset();
    ui_.reset();
    // The host is static and would outlive this fixture. Clearing it lets a test such as the one
    // without a report host start from an empty setting.
    MeetingReportService::SetReportServiceHost("");
  }

  void StartService() {
    // On a repeated call the new service is constructed before the old one is destroyed, since
    // `reset` receives a finished object. Login then runs on the new one at once, so whatever it
    // should find, such as a config file or the host, has to be in place before this call.
    service_.reset(new MeetingReportService(&context_, manager_.get()));
    service_->OnLoginSuccess(false);
  }
  base::FilePath StatisticDir() const { return profile_.GetPath().Append("statistic"); }
  std::string Breakpoint() const { return ReadWhole(StatisticDir().Append(".rpos.brk")); }
  // Waits until thread 7 has handled everything posted so far.
  // The statistics lines written so far, from every period file.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // The search does not descend into folders and takes `*.log` only, which leaves out
    // `.rpos.brk` and `config.txt` in the same folder. The enumerator promises no order among
    // files, so the order of lines is dependable only within one file.
    base::FileEnumerator files(StatisticDir(), false, base::FileEnumerator::FILES, "*.log");
    for (base::FilePath path = files.Next(); !path.empty(); path = files.Next()) {
      std::istringstream in(ReadWhole(path));
      for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    }
    return lines;
  }
  void SyncIo() {
    std::atomic<bool> done{false};
    // The flag task queues behind everything already posted to thread 7, so once the flag is set
    // those earlier tasks have run. Thread 0 is pumped during the wait, which lets work that
    // thread 7 sends back proceed meanwhile.
    io_->task_runner()->PostTask(FROM_HERE,
                                 base::Bind([](std::atomic<bool>* flag) { *flag = true; }, &done));
    ASSERT_TRUE(network::test::PumpUntil([&done] { return done.load(); }));
    // Thread 7 may have posted replies to thread 0 just before setting the flag. This runs those
    // too, so the caller sees their effects.
    base::RunLoop().RunUntilIdle();
  }
  // The adapter's state, read on thread 7 where it lives.
  struct AdapterState {
    bool busy = false;
    int failures = 0;
  };
  // Copies the state by a round trip to thread 7 and returns it by value, so the result is a
  // snapshot that can be out of date as soon as the caller looks at it. Tests that need a settled
  // value call `WaitIdle()` first.
  AdapterState ReadAdapter() {
    AdapterState state;
    std::atomic<bool> done{false};
    io_->task_runner()->PostTask(
        FROM_HERE, base::Bind(
                       [](HbqLogReportAdapter* adapter, AdapterState* state, std::atomic<bool>* flag) {
                         // Both plain fields are written before the atomic flag is set. Thread 0
                         // reads them after it has seen the flag, so that store and load order the
                         // accesses and the fields need no lock.
                         state->busy = adapter->busy_for_testing();
                         state->failures = adapter->failure_count_for_testing();
                         *flag = true;
                       },
                       base::Unretained(manager_->adapter()), &state, &done));
    EXPECT_TRUE(network::test::PumpUntil([&done] { return done.load(); }));
    return state;
  }

  // Members are destroyed in reverse order of declaration. The at-exit manager therefore outlives
  // everything else, and the loop outlives the thread object that holds its address, even when a
  // test ends early.
  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  base::ScopedTempDir profile_;
  FakeServiceContext context_;
  std::unique_ptr<LumoraThreadImpl> ui_;
  std::unique_ptr<LumoraThreadImpl> io_;
  std::unique_ptr<HbqOssLogManager> manager_;
  std::unique_ptr<MeetingReportService> service_;
};

TEST_F(MeetingReportServiceTest, LoginStampsRecordsWithTheAccountAndUsesTheProfilesStatisticFolder) {
  // The version text is process-wide, so the old one is put back right after login. The record is
  // logged after that and still carries 3.1.2.1234, which shows that the version is taken during
  // login and not per record.
  const std::string previous_version = network::GetAppVersionText();
  network::SetAppVersionText("3.1.2.1234");
  StartService();
  network::SetAppVersionText(previous_version);
  EXPECT_TRUE(base::DirectoryExists(StatisticDir()));
  manager_->offlineLogKV(79505634, "meeting_see_member", 1.0);
  // The line is written on thread 7; without this wait the folder could be read before the line is
  // there.
  SyncIo();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(1u, lines.size());
  const HbqLogFormatStruct line = HbqLogFormatStruct::DecodeFromString(lines[0]);
  EXPECT_EQ(kMeetingReportServiceUin, line.vid);
  EXPECT_EQ(6u, line.platform);
  EXPECT_EQ("3.1.2.1234", line.app_version);  // the short version and the build
  // The system version depends on the machine, so only its form is checked: `sscanf` must convert
  // three numbers separated by dots.
  int major = -1, minor = -1, patch = -1;
  EXPECT_EQ(3, sscanf(line.os.c_str(), "%d.%d.%d", &major, &minor, &patch)) << line.os;
  OssItem item;
  // The payload is a serialized `OssItem` in base64, so it has to be decoded before it is parsed.
  // The account appears inside it again, apart from the `vid` of the line around it.
  ASSERT_TRUE(item.ParseFromString(osslog::base64_decode(line.payload)));
  EXPECT_EQ(std::to_string(kMeetingReportServiceUin), item.skid());
  EXPECT_EQ(77u, item.gid());
  EXPECT_EQ(88u, item.corpid());
  // The read position was set up in the folder at login.
  EXPECT_FALSE(Breakpoint().empty());
}

TEST_F(MeetingReportServiceTest, TheReportPeriodComesFromConfigTxt) {
  const struct {
    const char* content;  // null: no file
    // Leading blanks are skipped and text after the number is ignored, so "  45 minutes" gives 45.
    // Zero, a negative number, an empty file and text without a number all fall back to 3600
    // seconds, and a number too large for an int is capped at 2147483647.
    int seconds;
  } cases[] = {
      {nullptr, 3600}, {"120", 120}, {"120\n", 120}, {"  45 minutes", 45}, {"0", 3600},
      {"", 3600},      {"abc", 3600}, {"-5", 3600},   {"99999999999999", 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    // The folder is made by hand because the file must be there before login reads it; on the
    // first pass no service has created the folder yet.
    ASSERT_TRUE(base::CreateDirectory(StatisticDir()));
    const base::FilePath config = StatisticDir().Append("config.txt");
    // Removes the file of the previous case. Without this the cases would depend on their order,
    // and a case with a null content would not be a case without a file.
    base::DeleteFile(config, false);
    if (c.content) {
      ASSERT_EQ(static_cast<int>(strlen(c.content)),
                base::WriteFile(config, c.content, static_cast<int>(strlen(c.content))));
    }
    StartService();
    EXPECT_TRUE(service_->timer_running_for_testing());
    EXPECT_EQ(base::TimeDelta::FromSeconds(c.seconds), service_->report_period_for_testing());
  }
}

// A period file that is a FIFO, a link to a device, a directory or longer
// than the bytes read of it gives no period at once (the default applies);
// a sound file put in its place is read again.
TEST(MeetingReportPeriodTest, ADamagedPeriodFileGivesNoPeriodAndASoundOneIsRead) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath config = dir.GetPath().Append(MeetingReportService::kConfigFileName);
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    // The lambda returns an empty text when every step held, and otherwise names the step that
    // failed.
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(config.value(), damage, 64))  // the bytes read
        return "cannot place the file";
      // Zero means that the file gave no period. The default of 3600 seconds is not visible at
      // this level; the service applies it at login.
      if (MeetingReportService::ReadConfiguredPeriod(dir.GetPath()) != 0)
        return "the damaged file gave a period";
      // The delete is recursive because one kind of damage is a directory. `WriteFile` returns the
      // number of bytes written, hence the comparison with 3, the length of "120".
      if (!base::DeleteFile(config, true) || base::WriteFile(config, "120", 3) != 3)
        return "cannot write the sound file";
      if (MeetingReportService::ReadConfiguredPeriod(dir.GetPath()) != 120)
        return "the sound file was not read";
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(config, true));
  }
}

TEST_F(MeetingReportServiceTest, AnEmptyBatchIsAcknowledgedAtOnceWithoutARequest) {
  // With a host that cannot answer, a success can only come from the service itself, without any
  // transfer.
  MeetingReportService::SetReportServiceHost("127.0.0.1:9");  // nothing listens there
  StartService();
  ScopedLogCapture log;
  int calls = 0;
  bool delivered = false;
  EXPECT_EQ(0, service_->reportLogBuffer(
                   std::string(), base::Bind(
                                      [](int* calls, bool* delivered, bool ok) {
                                        ++*calls;
                                        *delivered = ok;
                                      },
                                      &calls, &delivered)));
  // The loop has not been pumped since the call, so the callback must have run inside
  // `reportLogBuffer`, and exactly once.
  EXPECT_EQ(1, calls);
  EXPECT_TRUE(delivered);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "UploadBuffer, size: %llu0"));
  EXPECT_EQ("", service_->reportExtraInfo());
  EXPECT_EQ("", service_->reportExtraTag());
}

TEST_F(MeetingReportServiceTest, WithoutAReportHostTheBatchFailsAndIsKept) {
  StartService();
  bool answered = false;
  // Both flags start at the opposite of what is expected, so a callback that never runs cannot
  // pass for a failed delivery.
  bool delivered = true;
  service_->reportLogBuffer("batch", base::Bind(
                                         [](bool* answered, bool* delivered, bool ok) {
                                           *answered = true;
                                           *delivered = ok;
                                         },
                                         &answered, &delivered));
  EXPECT_TRUE(answered);
  EXPECT_FALSE(delivered);
}

// The upload to the stand-in CGI server.
class MeetingReportUploadTest : public MeetingReportServiceTest {
 protected:
  // The order matters: the server must be running before its host is known, and the host and the
  // trusted root are set before the service starts. A test body therefore begins with a logged-in
  // service that can already upload.
  void SetUp() override {
    MeetingReportServiceTest::SetUp();
    ASSERT_TRUE(authority_.Make()) << authority_.error();
    ASSERT_TRUE(server_.Start(&authority_, "", "")) << "the stand-in did not start: " << server_.last_error();
    network::SetTrustedRootsForTesting(&authority_.ca_pems());
    net::SetProxyInfoSource(nullptr);
    MeetingReportService::SetReportServiceHost(server_.host());
    StartService();
    // Tests take the breakpoint's content as their "before" value. Without the wait they could
    // read it before it exists, and any later content would look like a moved position.
    SyncIo();  // the read position is made on thread 7
  }
  void TearDown() override {
    // Lets go of a reply that is still held, which happens when a test stops at a failed assertion
    // before its own `Release()`.
    server_.Release();
    MeetingReportServiceTest::TearDown();
    // Cleared while `authority_`, whose certificates were handed over, still exists, and so that
    // the next test does not trust this test's root.
    network::SetTrustedRootsForTesting(nullptr);
  }

  // Logs |names| and asks for a report; returns once the server has seen
  // |requests| uploads.
  bool LogAndReport(const std::vector<std::string>& names, size_t requests) {
    for (const std::string& name : names)
      manager_->offlineLogKV(79505634, name, 1.0);
    manager_->reportLog();
    // `requests` is the total the server has seen, not the number added by this call. Reaching it
    // means that the upload arrived; the reply may still be under way, so callers go on with
    // `WaitIdle()` before they check the read position or the failures.
    return network::test::PumpUntil([this, requests] { return server_.Requests().size() >= requests; });
  }
  // Waits until thread 7 has settled the batch that is out.
  bool WaitIdle() {
    return network::test::PumpUntil([this] {
      // Each poll is itself a round trip to thread 7 that pumps thread 0, so the reply can be
      // handled while the test waits.
      return !ReadAdapter().busy;
    });
  }

  network::test::TestAuthority authority_;
  CgiServerPeer server_;
};

TEST_F(MeetingReportUploadTest, ABatchIsPostedWithExactlyItsHeadersAndMovesTheReadPosition) {
  const std::string before = Breakpoint();
  ASSERT_TRUE(LogAndReport({"meeting_see_member", "meeting_click_mute"}, 1));
  ASSERT_TRUE(WaitIdle());
  // The list is copied after the batch has settled, so an unwanted second upload made up to then
  // would show in the count below.
  const std::vector<CgiServerPeer::Seen> seen = server_.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("oss_report", seen[0].cgi);
  EXPECT_EQ("raw 200", seen[0].result);
  EXPECT_EQ(std::to_string(seen[0].plain.size()), seen[0].headers.at("content-length"));
  EXPECT_EQ("application/octet-stream", seen[0].headers.at("content-type"));
  EXPECT_EQ(0u, seen[0].headers.count("expect")) << "no 100-continue: the body follows at once";
  OssItems batch;
  ASSERT_TRUE(batch.ParseFromString(seen[0].plain));
  EXPECT_EQ("19", batch.info().product());
  EXPECT_EQ(kMeetingReportServiceUin, batch.info().vid());
  EXPECT_EQ("6", batch.info().platform());
  // Both records travel in one upload and keep the order in which they were logged.
  ASSERT_EQ(2, batch.items_size());
  EXPECT_EQ("meeting_see_member", batch.items(0).osskv().itemname());
  EXPECT_EQ("meeting_click_mute", batch.items(1).osskv().itemname());
  EXPECT_NE(before, Breakpoint()) << "a delivered batch moves the read position";
  EXPECT_EQ(0, ReadAdapter().failures);
}

// The deployment names the report host in its endpoint settings file,
// read at start-up beside the CGI host.
TEST_F(MeetingReportUploadTest, TheReportHostComesFromTheEndpointSettings) {
  // `SetUp()` has already set the host directly. It is cleared first, so that the value found
  // below can only come from the settings file.
  MeetingReportService::SetReportServiceHost("");
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath file = dir.GetPath().Append("cgi_endpoints.json");
  const std::string text = "{\"cgi_server_host\": \"" + server_.host() +
                           "\", \"report_service_host\": \"" + server_.host() + "\"}";
  ASSERT_EQ(static_cast<int>(text.size()), base::WriteFile(file, text.data(), static_cast<int>(text.size())));
  network::CgiEndpointSettings settings;
  std::string error;
  ASSERT_TRUE(network::LoadCgiEndpointSettings(file, &settings, &error)) << error;
  network::InstallCgiEndpointSettings(settings);
  EXPECT_EQ(server_.host(), MeetingReportService::GetReportServiceHost());
  // The outcome is stored instead of asserted here, so the process-wide settings are put back on
  // the next line even when the upload failed.
  const bool uploaded = LogAndReport({"meeting_see_member"}, 1) && WaitIdle();
  network::InstallCgiEndpointSettings(network::CgiEndpointSettings());
  ASSERT_TRUE(uploaded);
  const std::vector<CgiServerPeer::Seen> seen = server_.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("oss_report", seen[0].cgi);
  EXPECT_EQ("raw 200", seen[0].result);
  EXPECT_EQ(0, ReadAdapter().failures);
  // Installing default settings also emptied the report host; it does not keep the earlier value.
  EXPECT_EQ("", MeetingReportService::GetReportServiceHost());
}

TEST_F(MeetingReportUploadTest, AClosedConnectionOrANonZeroErrorCodeKeepsTheBatch) {
  const std::string before = Breakpoint();
  // The fault makes the server drop the connection after it has seen the request, so
  // `LogAndReport` still counts one upload although no reply comes.
  ASSERT_TRUE(server_.AddFaults("oss_report", R"([{"close": true}])"));
  ScopedLogCapture log;
  ASSERT_TRUE(LogAndReport({"kept_once"}, 1));
  ASSERT_TRUE(WaitIdle());
  // One failure is counted and the breakpoint file is unchanged, so the same records are due again
  // with the next report.
  EXPECT_EQ(1, ReadAdapter().failures);
  EXPECT_EQ(before, Breakpoint());
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING, "[HbqLogReport] uploadbuffer fail. err: "));

  // The transfer succeeds, but the reply says the report failed.
  ASSERT_TRUE(server_.Reset());
  manager_->offlineLogKV(79505634, "stand_in_error_code=-5", 1.0);
  manager_->reportLog();  // the retry is 30 s away; ask now
  ASSERT_TRUE(network::test::PumpUntil([this] { return server_.Requests().size() >= 1; }));
  ASSERT_TRUE(WaitIdle());
  // Failures add up across both kinds: one for the closed connection and one for the error code.
  EXPECT_EQ(2, ReadAdapter().failures);
  EXPECT_EQ(before, Breakpoint());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "error_code: -5"));
}

TEST_F(MeetingReportUploadTest, AHeldReplyKeepsTheBatchOutUntilItArrives) {
  const std::string before = Breakpoint();
  ASSERT_TRUE(server_.AddFaults("oss_report", R"([{"hold": true}])"));
  ASSERT_TRUE(LogAndReport({"held"}, 1));
  SyncIo();
  EXPECT_TRUE(ReadAdapter().busy);
  // Two reports were asked for but the server must have seen one request, so at most one batch is
  // out at a time.
  manager_->reportLog();  // ignored while the batch is out
  SyncIo();
  EXPECT_EQ(1u, server_.Requests().size());
  ASSERT_TRUE(server_.Release());
  ASSERT_TRUE(WaitIdle());
  // The position moves only now that the reply has come; sending the batch alone does not move it.
  EXPECT_NE(before, Breakpoint());
}

TEST_F(MeetingReportUploadTest, AfterTheServiceIsGoneNothingIsSent) {
  // The manager outlives the service here, so it can still log and read a batch but has nobody
  // left to upload it.
  service_.reset();
  manager_->offlineLogKV(79505634, "orphan", 1.0);
  manager_->reportLog();
  SyncIo();  // the batch was read and handed to thread 0
  // That nothing is sent cannot be waited for, so thread 0 is pumped for a fixed 300 ms to give a
  // stray upload time to show up. The result of `PumpUntil` does not matter.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  network::test::PumpUntil([&until] { return std::chrono::steady_clock::now() > until; });
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(ReadAdapter().busy) << "the log's time-out settles it later";
}

}  // namespace
}  // namespace meeting
