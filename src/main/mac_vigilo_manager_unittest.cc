/*
 * Runs the crash and stall reporting manager from a seeded report file to an acknowledged upload,
 * against a real TLS service started on loopback. The fixture gives the manager a scratch folder
 * and one mock-time runner for its queues, so queued work waits until a test pumps it:
 * RunUntilIdle writes the report text beside the logs, and moving the clock four seconds on sends
 * it. Other tests cover the small files behind this, the refusal counts and the user defaults,
 * when they are damaged, briefly unreadable or owned by another user. Those bodies mostly run in a
 * child process and return a reason text when a check fails, so environment changes and injected
 * errors stay out of the parent. The rest checks the form, the log line, request ids and the
 * parsing of the upload host.
 */
#include "main/mac_vigilo_manager.h"

#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor_plugin.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_dump_interface.h"
#include "Vigilo/CrzMemoryStat/Main/crz_memory_stat_plugin.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"
#include "Vigilo/Vigilo/Util/vigilo.h"
#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"
#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/strings/string_util.h"
#include "base/test/file_mode.h"
#include "base/test/own_file_damage.h"
#include "base/test/peer_process.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/time/time.h"
#include "base/time/time_override.h"
#include "base/values.h"
#include "common/test/log_capture_test_util.h"
#include "crash_kit/crash_kit.h"
#include "gtest/gtest.h"
#include "login/login_util.h"
#include "main/crash_monitor.h"
#include "main/crash_upload_tries.h"
#include "main/log_upload_settings.h"
#include "main/report_zip.h"
#include "malloc_logger/malloc_logger.h"
#include "network/builtin_root_certificates.h"
#include "network/http_peers_test_util.h"

namespace {

using network::test::TestAuthority;

// The default id of the seeding helpers. Tests with two reports seed this one first and treat it
// as the oldest; it also sorts before the newer id by name.
constexpr char kReportID[] = "0123456789abcdef";
// The order is part of the check: form part i must be named kFormFields[i]. The archive follows as
// part 15, and the stall test reads "channelid" by its position, 6.
const char* const kFormFields[] = {"name",     "filename", "appid",    "authtype", "appversion",
                                   "platform", "channelid", "os",      "device",   "deviceid",
                                   "clitime",  "vid",       "corpid",  "rid",      "gid"};

using base::test::FileMode;

// The read's result is not checked: a file that is not there gives an empty text.
// LogUploadService::Request relies on this, since an empty text does not parse as JSON and so
// becomes a null record.
std::string ReadText(const std::string& path) {
  std::string text;
  base::ReadFileToString(base::FilePath(path), &text);
  return text;
}

// Lists the plain files directly inside the folder, without descending, so a stray subfolder does
// not show up. A missing folder gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  base::FileEnumerator files(base::FilePath(dir), false, base::FileEnumerator::FILES);
  // The enumerator marks its end with an empty path.
  for (base::FilePath file = files.Next(); !file.empty(); file = files.Next())
    names.push_back(file.BaseName().value());
  // The enumerator promises no order, and the callers compare whole vectors.
  std::sort(names.begin(), names.end());
  return names;
}

// The stand-in log-upload service on loopback, with its captures.
class LogUploadService {
 public:
  // Starts the service script with the given certificate and answer mode. The script picks the
  // port and writes it to the ready file; the callback reports "not ready" until that file yields
  // a port, and host_ is set at that moment. On failure the reason goes to |why|.
  bool Start(const std::string& dir, const std::string& mode, TestAuthority::Leaf leaf,
             const TestAuthority& authority, std::string* why) {
    // Counted over the whole process, so two services in one folder share no file. A test that
    // starts "fail" and then "ok" gets labels such as fail_1 and ok_2; with one shared ready file
    // the second could pick up the first one's port.
    static int started = 0;
    const std::string label = mode + "_" + std::to_string(++started);
    capture_ = dir + "/capture_" + label;
    const std::string ready = dir + "/ready_" + label + ".json";
    return base::test::StartPeerProgram(
        &process_,
        {"/usr/bin/python3", LUMORA_LOG_UPLOAD_SERVER, "--tls", authority.CertPath(leaf),
         authority.KeyPath(leaf), "--capture", capture_, "--ready-file", ready, "--mode", mode},
        dir + "/server_" + label + ".log",
        [&] {
          // A file that is missing, half written or without a port counts as not ready yet, not as
          // an error.
          std::string text;
          if (!base::ReadFileToString(base::FilePath(ready), &text))
            return false;
          std::unique_ptr<base::DictionaryValue> info =
              base::DictionaryValue::From(base::JSONReader::Read(text));
          int port = 0;
          if (!info || !info->GetInteger("port", &port))
            return false;
          host_ = "127.0.0.1:" + std::to_string(port);
          return true;
        },
        why);
  }
  const std::string& host() const { return host_; }
  const std::string& capture() const { return capture_; }
  // The record of request |n| (1-based); null when it did not arrive.
  std::unique_ptr<base::DictionaryValue> Request(int n) const {
    // The number counts the requests of this service over its whole life, across several starts of
    // the manager. From() gives null for a null value and for JSON that is not an object, so a
    // request that did not arrive is simply false in a condition.
    return base::DictionaryValue::From(
        base::JSONReader::Read(ReadText(capture_ + "/" + std::to_string(n) + ".json")));
  }

 private:
  base::test::ChildProcess process_;
  std::string host_;
  std::string capture_;
};

// Gives each test its own folder, certificate authority and virtual clock, and resets the
// process-wide state that would otherwise carry over from the test before.
class MacVigiloManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    // The report root is only named here; SeedCrashReport makes the report folder under it as a
    // private one. The log folder is created at once.
    root_ = dir_.GetPath().Append("Vigilo").value();
    logs_ = dir_.GetPath().Append("logs").value();
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(logs_)));
    // The crash kit is one shared object per process, so what an earlier test left in it has to go
    // before this one starts.
    crash_kit::CrashKit::Shared()->ResetForTesting();
    VigiloPathUtil::SetCacheRootForTesting(root_);
    VigiloAppRebootAnalyzer::ResetForTesting(nullptr, false);
    ASSERT_TRUE(authority_.Make()) << authority_.error();
    // This hands over the address of data inside authority_. TearDown replaces it with null while
    // authority_ still exists.
    network::SetTrustedRootsForTesting(&authority_.ca_pems());
    // Tasks posted here run when the test pumps the runner, and delays pass when the test moves
    // the clock, so a four second wait costs no real time.
    runner_ = new base::TestMockTimeTaskRunner();
  }

  // The manager goes first, while the crash kit and the trusted roots it was set up with are still
  // in place.
  void TearDown() override {
    manager_.reset();
    crash_kit::CrashKit::Shared()->ResetForTesting();
    network::SetTrustedRootsForTesting(nullptr);
  }

  // Builds a manager without starting it. The report queue and both plugin runners share one
  // runner, so their work runs on the test's thread in a repeatable order.
  std::shared_ptr<MacVigiloManager> MakeManager(const std::string& host) {
    auto manager = std::make_shared<MacVigiloManager>();
    manager->SetLogDirForTesting(logs_);
    manager->SetReportQueueForTesting(runner_);
    manager->SetPluginRunnersForTesting(runner_, runner_);
    manager->SetUploadHostForTesting(host);
    return manager;
  }

  std::string KitDir() const { return root_ + "/CrashBlock/Reports"; }
  // The part "-report-" plus the id is what the unreadable-file test matches to block one report
  // and leave the other readable.
  std::string ReportPath(const std::string& id = kReportID) const {
    return KitDir() + "/" + crash_kit::CrashKit::Shared()->bundle_name() + "-report-" + id + ".json";
  }

  // A crash report as the crash kit leaves it for the next start.
  void SeedCrashReport(const std::string& id = kReportID) {
    // The folder has to exist before the atomic write. A failed ASSERT in this helper ends the
    // helper, not the calling test, though the test is still marked as failed.
    ASSERT_TRUE(VigiloPathUtil::ensurePrivateDirectory(KitDir()));
    // The nested report.id is what the upload test reads back to show that the text sent is this
    // very report.
    ASSERT_TRUE(VigiloWriteFileAtomically(
        ReportPath(id), "{\"report\": {\"id\": \"" + id +
                            "\"}, \"crash\": {\"error\": {\"type\": \"signal\"}}, \"symbolicated\": true}"));
  }

  // One start of the program against the service at |host|, until its
  // crash upload is through.
  void StartOnce(const std::string& host) {
    // Stands for the end of the previous run: the old manager is gone before the kit is reset and
    // the new one is made, so nothing carries over in memory and what survives a start comes from
    // the disk.
    manager_.reset();
    crash_kit::CrashKit::Shared()->ResetForTesting();
    manager_ = MakeManager(host);
    manager_->startVigilo();
    // Two steps: the first runs what is due now, which writes the report text; the second passes
    // the upload delay. Callers look for the request right afterwards, so the upload has to finish
    // inside the delayed task.
    runner_->RunUntilIdle();
    runner_->FastForwardBy(base::TimeDelta::FromSeconds(MacVigiloManager::kReportDelaySeconds));
  }

  // Declared first and so destroyed last: the folder outlives the members that hold paths into it.
  base::ScopedTempDir dir_;
  std::string root_;
  std::string logs_;
  TestAuthority authority_;
  scoped_refptr<base::TestMockTimeTaskRunner> runner_;
  std::shared_ptr<MacVigiloManager> manager_;
};

// Follows one report through its whole life: text written, upload held back for the delay, request
// received, report deleted, archive removed, text kept.
TEST_F(MacVigiloManagerTest, CrashReportIsUploadedAsZipAndDeletedOnceAcknowledged) {
  LogUploadService service;
  std::string why;
  ASSERT_TRUE(service.Start(dir_.GetPath().value(), "ok", TestAuthority::kGoodLeaf, authority_, &why)) << why;
  SeedCrashReport();
  manager_ = MakeManager(service.host());
  manager_->startVigilo();
  runner_->RunUntilIdle();

  // Written beside the logs, not yet uploaded, still pending.
  const std::string crash_dir = logs_ + "/Crash";
  const std::string text_path = crash_dir + "/" + kReportID + "_crash.txt";
  ASSERT_TRUE(base::PathExists(base::FilePath(text_path)));
  EXPECT_EQ(0700, FileMode(crash_dir));
  EXPECT_EQ(0600, FileMode(text_path));
  EXPECT_TRUE(base::PathExists(base::FilePath(ReportPath())));
  // Pins the delay from both sides: nothing has arrived at 3999 ms, and one more millisecond makes
  // 4000 and sends the request.
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(3999));
  EXPECT_FALSE(service.Request(1));
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));

  std::unique_ptr<base::DictionaryValue> request = service.Request(1);
  ASSERT_TRUE(request) << "no upload arrived";
  EXPECT_FALSE(base::PathExists(base::FilePath(ReportPath()))) << "an acknowledged report stays";
  // The archive is gone, the text stays.
  EXPECT_EQ(std::vector<std::string>({std::string(kReportID) + "_crash.txt"}), FilesIn(crash_dir));

  std::string path, func, rid, content_type, content_length;
  EXPECT_TRUE(request->GetString("path", &path));
  EXPECT_EQ("/cgi-bin/log_upload", path);
  EXPECT_TRUE(request->GetString("query.func", &func));
  EXPECT_EQ("LogUploadNSid", func);
  // Must be present, because the expected archive name and the "rid" field are both compared with
  // it below.
  ASSERT_TRUE(request->GetString("query.rid", &rid));
  EXPECT_TRUE(request->GetString("headers.Content-Type", &content_type));
  // The header names the boundary with three leading dashes. A multipart delimiter in the body
  // puts two more in front, hence the five dashes below, and the last delimiter also ends in two.
  EXPECT_EQ("multipart/form-data;boundary=---lumora_crash_boundary", content_type);
  const std::string body = ReadText(service.capture() + "/1.body");
  EXPECT_TRUE(request->GetString("headers.Content-Length", &content_length));
  // The declared length is held against the bytes the service captured, so a body cut short or a
  // length counted wrongly shows here.
  EXPECT_EQ(std::to_string(body.size()), content_length);
  EXPECT_EQ(0u, body.find("-----lumora_crash_boundary\r\nContent-Disposition:form-data;name=\"name\"\r\n\r\nUploadFile\r\n"));
  const std::string closing = "-----lumora_crash_boundary--\r\n";
  // Guards the subtraction in the next check: with a shorter body the unsigned difference would
  // wrap round and substr would throw.
  ASSERT_GE(body.size(), closing.size());
  EXPECT_EQ(closing, body.substr(body.size() - closing.size()));

  // Fifteen text fields in their order, then the archive.
  base::ListValue* parts = nullptr;
  // The list and the dictionaries taken from it belong to |request|, which must stay alive while
  // they are used.
  ASSERT_TRUE(request->GetList("parts", &parts)) << "the body is not a multipart form";
  ASSERT_EQ(16u, parts->GetSize());
  std::map<std::string, std::string> values;
  for (size_t i = 0; i < 15; ++i) {
    base::DictionaryValue* part = nullptr;
    ASSERT_TRUE(parts->GetDictionary(i, &part));
    std::string name, value;
    // The results are not checked because a missing key leaves the string empty, and the
    // comparison with the expected name then fails.
    part->GetString("name", &name);
    part->GetString("value", &value);
    EXPECT_EQ(kFormFields[i], name);
    values[name] = value;
  }
  // The archive is named after the request id, while the text inside it is named after the report
  // id, so the two names differ.
  const std::string zip_name = rid + "_crash.zip";
  EXPECT_EQ("UploadFile", values["name"]);
  EXPECT_EQ(zip_name, values["filename"]);
  EXPECT_EQ("19", values["appid"]);
  EXPECT_EQ("1", values["authtype"]);
  EXPECT_EQ("6", values["platform"]);
  EXPECT_EQ("10014", values["channelid"]);
  EXPECT_EQ(rid, values["rid"]);
  base::DictionaryValue* file_part = nullptr;
  ASSERT_TRUE(parts->GetDictionary(15, &file_part));
  std::string file_name, name, type;
  file_part->GetString("name", &name);
  file_part->GetString("filename", &file_name);
  file_part->GetString("content_type", &type);
  EXPECT_EQ("UploadFile", name);
  EXPECT_EQ(zip_name, file_name);
  EXPECT_EQ("application/zip", type);

  // The archive as the service received it unpacks to the report text.
  const std::string unpacked = dir_.GetPath().Append("unpacked").value();
  // The service stores the uploaded file under the request number and the name that was sent. The
  // output of unzip goes to a log beside the target folder, not into it, so that the listing below
  // shows the archive's content alone.
  const std::string command = "/usr/bin/unzip -q -o '" + service.capture() + "/1." + zip_name + "' -d '" +
                              unpacked + "' > '" + unpacked + ".log' 2>&1";
  ASSERT_EQ(0, system(command.c_str())) << ReadText(unpacked + ".log");
  EXPECT_EQ(std::vector<std::string>({std::string(kReportID) + "_crash.txt"}), FilesIn(unpacked));
  // Compares the whole text, so the trip through zip, form and service has to keep every byte.
  EXPECT_EQ(ReadText(text_path), ReadText(unpacked + "/" + kReportID + "_crash.txt"));
  std::unique_ptr<base::DictionaryValue> report =
      base::DictionaryValue::From(base::JSONReader::Read(ReadText(text_path)));
  ASSERT_TRUE(report);
  std::string id;
  EXPECT_TRUE(report->GetString("report.id", &id));
  EXPECT_EQ(kReportID, id);
}

// One way for an upload to fail: how the service answers and which certificate it shows. A wrong
// certificate makes even the "ok" mode fail.
struct FailureCase {
  const char* mode;
  TestAuthority::Leaf leaf;
};

// Adds the failure case as a parameter to the ordinary fixture, so the same test body runs once
// per case.
class MacVigiloManagerFailureTest : public MacVigiloManagerTest,
                                    public testing::WithParamInterface<FailureCase> {};

// Two starts: the first meets the failure and must leave the report in place, the second meets a
// service that accepts it and must delete it.
TEST_P(MacVigiloManagerFailureTest, FailedUploadKeepsTheReportForTheNextStart) {
  LogUploadService failing;
  std::string why;
  ASSERT_TRUE(failing.Start(dir_.GetPath().value(), GetParam().mode, GetParam().leaf, authority_, &why)) << why;
  SeedCrashReport();
  manager_ = MakeManager(failing.host());
  manager_->startVigilo();
  runner_->RunUntilIdle();
  // Reaches the 4000 ms upload delay that the acknowledged case measures to the millisecond.
  runner_->FastForwardBy(base::TimeDelta::FromSeconds(4));
  EXPECT_TRUE(base::PathExists(base::FilePath(ReportPath())));
  // Nothing but the text is left beside the logs.
  EXPECT_EQ(std::vector<std::string>({std::string(kReportID) + "_crash.txt"}), FilesIn(logs_ + "/Crash"));

  // The next start uploads it to a service that takes it.
  manager_.reset();
  // Together with dropping the manager this imitates a new process: the report is found again on
  // disk and not in memory.
  crash_kit::CrashKit::Shared()->ResetForTesting();
  // The failing service is still running, but on its own port and with its own capture folder, so
  // request 1 here is the first one this service received.
  LogUploadService good;
  ASSERT_TRUE(good.Start(dir_.GetPath().value(), "ok", TestAuthority::kGoodLeaf, authority_, &why)) << why;
  manager_ = MakeManager(good.host());
  manager_->startVigilo();
  runner_->RunUntilIdle();
  runner_->FastForwardBy(base::TimeDelta::FromSeconds(4));
  EXPECT_TRUE(good.Request(1));
  EXPECT_FALSE(base::PathExists(base::FilePath(ReportPath())));
  EXPECT_EQ(std::vector<std::string>({std::string(kReportID) + "_crash.txt"}), FilesIn(logs_ + "/Crash"));
}

// The cases cover an error status, an accepted connection with an unusable answer, and a peer that
// fails verification.
INSTANTIATE_TEST_SUITE_P(
    Answers,
    MacVigiloManagerFailureTest,
    testing::Values(FailureCase{"fail", TestAuthority::kGoodLeaf},      // 503
                    FailureCase{"garbage", TestAuthority::kGoodLeaf},   // not the service's JSON
                    FailureCase{"ok", TestAuthority::kWrongName}),      // TLS peer not verified
    [](const testing::TestParamInfo<FailureCase>& info) {
      // Test names must differ and hold just letters, digits and underscores. Two cases could
      // share the mode "ok", so the certificate is added: the wrong-name case becomes
      // ok_wrong_name.
      return std::string(info.param.mode) + (info.param.leaf == TestAuthority::kWrongName ? "_wrong_name" : "");
    });

// The oldest report goes first, but one the service keeps refusing gives
// way to the next after a few starts and stays until the clean-up.
TEST_F(MacVigiloManagerTest, AReportTheServiceKeepsRefusingGivesWayToTheNext) {
  // Seeded second, and also later when sorted by name, so this is the newer report by either
  // order.
  constexpr char kNewerID[] = "fedcba9876543210";
  SeedCrashReport();
  SeedCrashReport(kNewerID);
  LogUploadService refusing;
  std::string why;
  ASSERT_TRUE(refusing.Start(dir_.GetPath().value(), "fail", TestAuthority::kGoodLeaf, authority_, &why))
      << why;
  // Each start sends one request. After start 1 the service holds request 1, after start 3 request
  // 3, and the crash folder still has the older report's text alone, so the newer one was not
  // touched yet.
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    StartOnce(refusing.host());
    EXPECT_TRUE(refusing.Request(start)) << "the oldest report is tried";
    EXPECT_EQ(std::vector<std::string>({std::string(kReportID) + "_crash.txt"}), FilesIn(logs_ + "/Crash"));
  }
  // Three starts made three requests: a refused upload is not repeated within the same start, nor
  // is the newer report sent in its place.
  EXPECT_FALSE(refusing.Request(4));

  LogUploadService service;
  ASSERT_TRUE(service.Start(dir_.GetPath().value(), "ok", TestAuthority::kGoodLeaf, authority_, &why)) << why;
  // The fourth start. Three refusals are on record for the oldest report, so it is passed over
  // although this service would have accepted it.
  StartOnce(service.host());
  EXPECT_TRUE(service.Request(1));
  EXPECT_FALSE(base::PathExists(base::FilePath(ReportPath(kNewerID)))) << "the newer one went through";
  EXPECT_TRUE(base::PathExists(base::FilePath(ReportPath()))) << "the refused one waits for the clean-up";
  EXPECT_TRUE(base::PathExists(base::FilePath(logs_ + "/Crash/" + kNewerID + "_crash.txt")));

  // Nothing else pending: the next start sends nothing.
  StartOnce(service.host());
  // The refused report is still on disk, so this shows that it is skipped because of its count and
  // not because it is gone.
  EXPECT_FALSE(service.Request(2));
}

// A failure that never reached the service does not count against the
// report: it stays first in line.
TEST_F(MacVigiloManagerTest, AnUnreachableServiceRefusesNothing) {
  SeedCrashReport();
  SeedCrashReport("fedcba9876543210");
  // Four starts, one more than the three refusals that make a report give way in the test above.
  // If failed connections counted, the older report would have lost its turn by now.
  for (int start = 0; start < 4; ++start)
    StartOnce("127.0.0.1:9");
  // Read through a separate object, so the answer comes from the file the manager uses and not
  // from the manager's memory.
  EXPECT_EQ(0, CrashUploadTries(root_ + "/CrashBlock/crash_upload_tries.json").Refusals(kReportID));
  LogUploadService service;
  std::string why;
  ASSERT_TRUE(service.Start(dir_.GetPath().value(), "ok", TestAuthority::kGoodLeaf, authority_, &why)) << why;
  StartOnce(service.host());
  // One start uploads one report: the oldest went, and the newer one waits for the next start.
  EXPECT_FALSE(base::PathExists(base::FilePath(ReportPath())));
  EXPECT_TRUE(base::PathExists(base::FilePath(ReportPath("fedcba9876543210"))));
}

// The oldest pending report cannot be read now, or can never be read (left
// by another user, as a run under sudo leaves it): it holds back no other.
// The newer one is uploaded in its turn; the oldest is passed over and
// uploaded once it reads (now), or set aside as a damaged one is (for
// good: renamed, never deleted).
// (Each start used to pick the same oldest report and upload nothing.)
TEST_F(MacVigiloManagerTest, AReportThatCannotBeReadHoldsBackNoOther) {
  // Two halves share one service, so the request numbers run on: 1 and 2 belong to the report that
  // is unreadable for a while, 3 to the one owned by another user.
  constexpr char kNewerID[] = "fedcba9876543210";
  LogUploadService service;
  std::string why;
  ASSERT_TRUE(service.Start(dir_.GetPath().value(), "ok", TestAuthority::kGoodLeaf, authority_, &why)) << why;
  const std::string crash_dir = logs_ + "/Crash";
  // Holds the user defaults for the child processes, so the settings of the account running the
  // tests play no part. It is made here, ahead of the hand-over, so that the second user gets it
  // with the rest of the tree.
  const std::string config = dir_.GetPath().Append("config").value();
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(config)));

  // Cannot be read now.
  SeedCrashReport();
  SeedCrashReport(kNewerID);
  // The child changes its own environment and its own file access; the capture files of the
  // service are on disk and can be read from there.
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    {
      // Blocks files whose name contains this id. The inner scope ends before the second start,
      // which therefore finds the oldest report readable again.
      base::test::ScopedOwnFilesUnreadable oldest(std::string("-report-") + kReportID);
      StartOnce(service.host());
    }
    if (!service.Request(1))
      return "nothing was uploaded";
    // Both signs are needed: the newer report was deleted on acknowledgement, and its text is the
    // only one written, so the blocked report produced no partial output.
    if (base::PathExists(base::FilePath(ReportPath(kNewerID))) ||
        FilesIn(crash_dir) != std::vector<std::string>({std::string(kNewerID) + "_crash.txt"}))
      return "the newer report was not the one uploaded";
    if (!base::PathExists(base::FilePath(ReportPath())))
      return "the oldest report was not kept";
    StartOnce(service.host());
    if (!service.Request(2) || base::PathExists(base::FilePath(ReportPath())))
      return "the oldest report does not go once it reads";
    return "";
  }));

  // Can never be read: another user's.
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  // The first half left the texts of both reports here, and the check in the second half expects
  // the newer one's alone.
  ASSERT_TRUE(base::DeleteFile(base::FilePath(crash_dir), true));
  // Both reports were uploaded and deleted in the first half, so both are seeded again.
  SeedCrashReport();
  SeedCrashReport(kNewerID);
  // The order matters: the whole tree is handed over first and then one report is taken out of it.
  // The other way round, the hand-over would include that report too.
  ASSERT_TRUE(base::test::GiveToSecondUser(dir_.GetPath().value()));
  ASSERT_TRUE(base::test::MakeFileOfAnotherUser(ReportPath()));
  EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    StartOnce(service.host());
    if (!service.Request(3))
      return "nothing was uploaded";
    if (base::PathExists(base::FilePath(ReportPath(kNewerID))) ||
        FilesIn(crash_dir) != std::vector<std::string>({std::string(kNewerID) + "_crash.txt"}))
      return "the newer report was not the one uploaded";
    // Setting the file aside works without being able to read it: a rename needs write access to
    // the folder, which the second user owns.
    if (base::PathExists(base::FilePath(ReportPath())))
      return "another user's report was not set aside";
    if (!base::PathExists(base::FilePath(ReportPath() + ".bad")))
      return "another user's report is gone";
    return "";
  }));
}

// The second argument lists the reports still pending. A write drops the counts of ids outside
// that list, which keeps the file from growing with reports long gone.
TEST(CrashUploadTriesTest, CountsPerReportAndKeepsOnlyPendingOnes) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().Append("tries.json").value();
  CrashUploadTries tries(path);
  EXPECT_EQ(0, tries.Refusals("a")) << "no file";
  // Two refusals for "a" and one for "b", recorded alternately with both ids pending, must give 2
  // and 1: one report's count does not disturb the other's.
  tries.RecordRefusal("a", {"a", "b"});
  tries.RecordRefusal("a", {"a", "b"});
  tries.RecordRefusal("b", {"a", "b"});
  EXPECT_EQ(2, tries.Refusals("a"));
  EXPECT_EQ(1, tries.Refusals("b"));
  EXPECT_EQ(0600, FileMode(path));
  // "b" was deleted meanwhile: it leaves the file with the next write.
  tries.Forget("a", {"a"});
  EXPECT_EQ(0, tries.Refusals("a"));
  EXPECT_EQ(0, tries.Refusals("b"));
  // Text that is not JSON, JSON that is not an object, and counts that are no number or below
  // zero. These read as zero refusals, and the next refusal brings the count to 1, so the file
  // becomes usable again.
  for (const char* text : {"not json", "[1, 2]", "{\"a\": \"many\", \"b\": -4}"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(base::WriteFile(base::FilePath(path), text, static_cast<int>(strlen(text))) > 0);
    EXPECT_EQ(0, tries.Refusals("a"));
    EXPECT_EQ(0, tries.Refusals("b"));
    tries.RecordRefusal("a", {"a"});
    EXPECT_EQ(1, tries.Refusals("a"));
  }
}

// Refusal counts in a FIFO, a link to a device, a directory or a file over
// its bound: counted afresh at once, renamed aside (never deleted), and the
// next refusal is counted in a file made anew. The FIFO's open used to
// block the upload for good.
TEST(CrashUploadTriesTest, ACountFileThatIsNoRegularFileIsCountedAfresh) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().Append("tries.json").value();
  // The same path is damaged in a different way in each round, and the whole sequence has to work:
  // read as zero, rename, count, and read back.
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(path, damage, 64 * 1024))  // its bound
        return "cannot place the file";
      struct stat placed, aside;
      // lstat looks at the entry itself, so a link gives the link's own inode. The same inode
      // under the ".bad" name proves a rename; a copy would have a new one.
      if (lstat(path.c_str(), &placed) != 0)
        return "cannot look at the file";
      CrashUploadTries tries(path);
      // Asking for a count is enough to meet the damage and move the file away; no write is needed
      // for it.
      if (tries.Refusals("a") != 0)
        return "the damaged file gave a count";
      if (lstat((path + ".bad").c_str(), &aside) != 0 || aside.st_ino != placed.st_ino)
        return "the damaged file was not renamed aside";
      tries.RecordRefusal("a", {"a"});
      if (tries.Refusals("a") != 1)
        return "the refusal was not counted";
      // A second object starts without the first one's memory, so a count of 1 here must have come
      // from the file.
      if (CrashUploadTries(path).Refusals("a") != 1)
        return "the count was not kept";
      return "";
    }));
    // Recursive, because one of the damages is a directory. Both names must be free before the
    // next damage is placed.
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path), true));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path + ".bad"), true));
  }
}

// Upload tries a network folder refuses once (one call of the opener or
// the reader failing with an error that passes) are not written over: the
// refusal meanwhile is counted in memory and joins the file's counts at
// the next read, which the next start reads.
TEST(CrashUploadTriesTest, TriesANetworkFolderRefusesOnceAreKept) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().Append("tries.json").value();
  const std::string stored = "{\"a\": 2}";
  for (int error : base::test::kPassingOwnFileErrors) {
    for (base::OwnFileCall call : base::test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(strerror(error)) + " at " + base::test::OwnFileCallName(call));
      // Written anew in each round, since the round before ended with other counts in the file.
      ASSERT_EQ(static_cast<int>(stored.size()),
                base::WriteFile(base::FilePath(path), stored.data(), static_cast<int>(stored.size())));
      EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
        CrashUploadTries tries(path);
        // Arms a single failure for the named call on this file. The refusal recorded next has to
        // read the file first and runs into it.
        base::FailOwnFileCallOnceForTesting(call, "tries.json", error);
        tries.RecordRefusal("b", {"a", "b"});
        // Without this check a round whose error was not met would pass while testing nothing.
        if (!base::OwnFileCallFailureMetForTesting())
          return "the read did not meet the error";
        std::string now;
        // The file must be unchanged here: writing what is known in memory, just "b", would lose
        // the two refusals of "a".
        if (!base::ReadFileToString(base::FilePath(path), &now) || now != stored)
          return "the tries became " + now;
        // The read works now, so the two sources are added up: 2 for "a" from the file and 1 for
        // "b" from memory.
        if (tries.Refusals("a") != 2 || tries.Refusals("b") != 1)
          return "the counts do not read on";
        tries.RecordRefusal("a", {"a", "b"});  // reads the file again
        return "";
      }));
      // Another child, so nothing is left in memory. It must find 3 for "a", the stored 2 and the
      // one added after the error, and 1 for "b", counted while the read failed.
      EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
        CrashUploadTries next_start(path);
        if (next_start.Refusals("a") != 3 || next_start.Refusals("b") != 1)
          return "the next start does not read the counts";
        return "";
      }));
    }
  }
}

// A report to upload (zipped or put in the form whole) that is a FIFO, a
// link to a device, a directory or over the 1 GiB bound is refused at once
// with a reason, and a sound report at that path goes again. The oversized
// file is sparse: its size is what is refused.
TEST(ReportUploadFilesTest, ADamagedReportIsRefusedAtOnceAndASoundOneGoes) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().Append("report.dump").value();
  const std::string zip = dir.GetPath().Append("report.zip").value();
  // 1073741824 bytes. The 64-bit type lets the size be passed on without narrowing, also for the
  // one byte more used below.
  constexpr int64_t kBound = int64_t{1} << 30;
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (damage == base::test::OwnFileDamage::kOversized) {
        // Writes one byte and stretches the file to the bound plus one. The added part is a hole,
        // so the test needs no gigabyte of disk.
        if (base::WriteFile(base::FilePath(path), "x", 1) != 1 || truncate(path.c_str(), kBound + 1) != 0)
          return "cannot place the file";
      } else if (!base::test::PlaceOwnFileDamage(path, damage, kBound)) {
        return "cannot place the file";
      }
      std::string error;
      // A refusal has to come with a reason: returning false with an empty error fails the check
      // as well.
      if (macvigilo::ZipSingleFile(path, zip, &error) || error.empty())
        return "the damaged report was zipped";
      if (base::PathExists(base::FilePath(zip)))
        return "a zip was left";
      const auto manager = std::make_shared<MacVigiloManager>();
      std::string body;
      // The form must be left as it was: a part header already appended for a file that is then
      // refused would spoil the body.
      if (manager->addFormFile(&body, path, "file", "report.dump", true) || !body.empty())
        return "the damaged report went into the form";

      // The same path is used again, so a refusal must not be remembered against the path.
      if (!base::DeleteFile(base::FilePath(path), true) ||
          base::WriteFile(base::FilePath(path), "sound", 5) != 5)
        return "cannot write the sound report";
      if (!macvigilo::ZipSingleFile(path, zip, &error))
        return "the sound report was not zipped: " + error;
      // The plain word is found in the body because this way of sending puts the file's bytes in
      // as they are, not compressed.
      if (!manager->addFormFile(&body, path, "file", "report.dump", true) ||
          body.find("sound") == std::string::npos)
        return "the sound report did not go into the form";
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path), true));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(zip), false));
  }
}

// The clock the user defaults' read-agains are paced by, in a test's
// child process.
base::TimeTicks g_defaults_ticks = base::TimeTicks() + base::TimeDelta::FromHours(1);
// A plain function, since the clock override takes a function pointer and a pointer cannot carry a
// captured variable; the time therefore lives in a global. It begins one hour past zero because a
// zero tick value means "not set".
base::TimeTicks DefaultsTicks() {
  return g_defaults_ticks;
}

// The user defaults' file under the configuration folder |config|, its
// folder made private.
base::FilePath PrivateUserDefaultsFile(const base::FilePath& config) {
  // Prepares the folder and returns the path; the file itself is left to the caller. The checks
  // are EXPECT ones because ASSERT needs a function that returns nothing.
  const base::FilePath file = config.Append("lumora-meeting").Append("user_defaults.json");
  EXPECT_TRUE(base::CreateDirectory(file.DirName()));
  EXPECT_EQ(0, chmod(file.DirName().value().c_str(), 0700));
  return file;
}

// User defaults that are a FIFO, a link to a device, a directory or over
// their 1 MiB bound read as none at once and are renamed aside (never
// deleted), and the next setting stored is kept and read.
TEST(UserDefaultsTest, ADamagedFileReadsAsNoneAndTheNextSettingIsKept) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath config = dir.GetPath().Append("config");
  const base::FilePath file = PrivateUserDefaultsFile(config);
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      // The environment decides which defaults file is read, and a value under the key in the
      // environment outranks the stored one. Without the unset, the answers below might not come
      // from the file.
      setenv("XDG_CONFIG_HOME", config.value().c_str(), 1);
      unsetenv(MacVigiloManager::kDisableKey);
      if (!base::test::PlaceOwnFileDamage(file.value(), damage, 1 << 20))
        return "cannot place the file";
      struct stat placed, aside;
      if (lstat(file.value().c_str(), &placed) != 0)
        return "cannot look at the file";
      if (MacVigiloManager::isDisabled())
        return "the damaged file gave a setting";
      // The same inode under the ".bad" name shows that the damaged entry was moved and not
      // deleted or copied.
      if (lstat((file.value() + ".bad").c_str(), &aside) != 0 || aside.st_ino != placed.st_ino)
        return "the damaged file was not renamed aside";
      // The damaged entry is out of the way, so the setting goes to a new file at the same path.
      MacVigiloManager::updateIsDisable(true);
      if (!MacVigiloManager::isDisabled())
        return "the next setting was not kept";
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(file, true));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(file.value() + ".bad"), true));
  }
}

// User defaults a network folder refuses once (one call of the opener or
// the reader failing with an error that passes) are kept as they are: a
// setting stored meanwhile holds in memory and is written beside the rest
// at the next read, which the next start reads.
TEST(UserDefaultsTest, DefaultsANetworkFolderRefusesOnceAreKept) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath config = dir.GetPath().Append("config");
  const base::FilePath file = PrivateUserDefaultsFile(config);
  // A key this test does not set itself. If it is missing later, the file was replaced and not
  // merged.
  const std::string stored = "{\"another\":\"kept\"}";
  for (int error : base::test::kPassingOwnFileErrors) {
    for (base::OwnFileCall call : base::test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(strerror(error)) + " at " + base::test::OwnFileCallName(call));
      ASSERT_EQ(static_cast<int>(stored.size()),
                base::WriteFile(file, stored.data(), static_cast<int>(stored.size())));
      EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
        setenv("XDG_CONFIG_HOME", config.value().c_str(), 1);
        unsetenv(MacVigiloManager::kDisableKey);
        // Puts the read-again pacing on the test's clock for the rest of the child's body, so the
        // waiting time passes by adding to a variable.
        base::subtle::ScopedTimeClockOverrides clock(nullptr, &DefaultsTicks);
        base::FailOwnFileCallOnceForTesting(call, "user_defaults.json", error);
        // Storing a setting reads the file first, and that read meets the armed error. The setting
        // can then be held in memory only.
        MacVigiloManager::updateIsDisable(true);
        if (!base::OwnFileCallFailureMetForTesting())
          return "the read did not meet the error";
        std::string text;
        if (!base::ReadFileToString(file, &text) || text != stored)
          return "the defaults became " + text;
        // Without this step the next use would still be within the pace and would answer from
        // memory, leaving the file unread and the merge untested.
        g_defaults_ticks += base::OwnFileRetryPacer::kInterval;
        if (!MacVigiloManager::isDisabled())
          return "the setting is lost";
        // Asking for the setting was enough to write it: the successful read also stores what was
        // waiting, beside the old value.
        if (!base::ReadFileToString(file, &text) || text.find("kept") == std::string::npos ||
            text.find(MacVigiloManager::kDisableKey) == std::string::npos)
          return "the setting was not written beside the rest: " + text;
        return "";
      }));
    }
  }
}

// User defaults that cannot be read now (no descriptor left for the open)
// are not replaced by a setting stored meanwhile: what else they hold
// stays, the setting holds for this process, and it is written beside the
// rest once they read again.
TEST(UserDefaultsTest, DefaultsThatCannotBeReadNowAreKept) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath config = dir.GetPath().Append("config");
  const base::FilePath file = PrivateUserDefaultsFile(config);
  const std::string stored = "{\"another\":\"kept\"}";
  ASSERT_EQ(static_cast<int>(stored.size()),
            base::WriteFile(file, stored.data(), static_cast<int>(stored.size())));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    setenv("XDG_CONFIG_HOME", config.value().c_str(), 1);
    unsetenv(MacVigiloManager::kDisableKey);
    base::subtle::ScopedTimeClockOverrides clock(nullptr, &DefaultsTicks);
    {
      // Given no name, it covers the user defaults too. The inner scope ends before the file is
      // compared, so the comparison itself can open it.
      base::test::ScopedOwnFilesUnreadable unreadable;
      MacVigiloManager::updateIsDisable(true);
      if (!MacVigiloManager::isDisabled())
        return "the setting does not hold while the defaults cannot be read";
    }
    std::string text;
    if (!base::ReadFileToString(file, &text) || text != stored)
      return "the defaults became " + text;
    // The failed try started the pace, so the time has to move on before the file is read again,
    // even though it can be opened by now.
    g_defaults_ticks += base::OwnFileRetryPacer::kInterval;
    if (!MacVigiloManager::isDisabled())
      return "the setting is lost";
    if (!base::ReadFileToString(file, &text) || text.find("kept") == std::string::npos ||
        text.find(MacVigiloManager::kDisableKey) == std::string::npos)
      return "the setting was not written beside the rest once they read: " + text;
    return "";
  }));
}

// User defaults a network folder refused are read again at a use 5 s
// after the last try and not a millisecond sooner, however many uses come
// meanwhile (a try that meets the refusal again waits 5 s more); until
// then the settings stored meanwhile hold in memory, and once the file
// reads they are written beside its other values. (Before, every use read
// the file again.)
TEST(UserDefaultsTest, DefaultsRefusedAreReadAgainAtAPaceAndTheSettingsMeanwhileJoinThem) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath config = dir.GetPath().Append("config");
  const base::FilePath file = PrivateUserDefaultsFile(config);
  // The file turns one setting on and the test stores another, so the two answers show separately
  // whether the file was read and whether memory held.
  const std::string stored = std::string("{\"") + MacVigiloManager::kBlockMonitorKey + "\":true}";
  ASSERT_EQ(static_cast<int>(stored.size()),
            base::WriteFile(file, stored.data(), static_cast<int>(stored.size())));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    setenv("XDG_CONFIG_HOME", config.value().c_str(), 1);
    unsetenv(MacVigiloManager::kDisableKey);
    unsetenv(MacVigiloManager::kBlockMonitorKey);
    base::subtle::ScopedTimeClockOverrides clock(nullptr, &DefaultsTicks);
    const base::TimeTicks start = g_defaults_ticks;
    const base::TimeDelta ms = base::TimeDelta::FromMilliseconds(1);
    // The first refusal, at the start time, begins the pace that the table below follows.
    base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, "user_defaults.json", ENOTCONN);
    if (MacVigiloManager::isBlockMonitorOn())
      return "a refused file gave its setting";
    // Each use armed with the refusal again: met only where it reads.
    const struct {
      // Offsets from the first refusal, and whether a read is expected there. No read comes at
      // 4999 ms and one at 5000; that one is refused too and restarts the wait, so 9999 brings
      // none and 10000 the next.
      base::TimeDelta at;
      bool read;
    } uses[] = {
        {base::TimeDelta(), false},
        {base::TimeDelta::FromSeconds(5) - ms, false},
        {base::TimeDelta::FromSeconds(5), true},
        {base::TimeDelta::FromSeconds(10) - ms, false},
        {base::TimeDelta::FromSeconds(10), true},
    };
    for (const auto& use : uses) {
      const std::string at = std::to_string(use.at.InMilliseconds()) + " ms on: ";
      // Armed before each use, so "failure met" means the same as "the file was read". Armed just
      // once, a later read would go unnoticed.
      base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, "user_defaults.json", ENOTCONN);
      g_defaults_ticks = start + use.at;
      MacVigiloManager::updateIsDisable(true);
      if (base::OwnFileCallFailureMetForTesting() != use.read)
        return at + (use.read ? "not read again" : "read again sooner than the pace");
      // While the file is refused its own setting must stay unknown and the stored one must hold.
      if (MacVigiloManager::isBlockMonitorOn() || !MacVigiloManager::isDisabled())
        return at + "the settings do not hold while the file is refused";
      std::string text;
      if (!base::ReadFileToString(file, &text) || text != stored)
        return at + "the defaults became " + text;
    }
    // Aimed at a name that no file here has, so the coming read of the defaults succeeds.
    base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, "nothing of these", ENOTCONN);
    // The last refusal was at 10 s, so the next read is due at 15 s. At 14999 ms the file's
    // setting must still be unknown, although a read would now work.
    g_defaults_ticks = start + base::TimeDelta::FromSeconds(15) - ms;
    if (MacVigiloManager::isBlockMonitorOn())
      return "read again sooner than the pace";
    g_defaults_ticks = start + base::TimeDelta::FromSeconds(15);
    // One read brings in the file's setting and keeps the one from memory, and the checks below
    // show that both are written.
    if (!MacVigiloManager::isBlockMonitorOn() || !MacVigiloManager::isDisabled())
      return "the file's setting and the one stored meanwhile do not both hold";
    std::string text;
    if (!base::ReadFileToString(file, &text) ||
        text.find(MacVigiloManager::kBlockMonitorKey) == std::string::npos ||
        text.find(MacVigiloManager::kDisableKey) == std::string::npos)
      return "the setting was not written beside the rest: " + text;
    return "";
  }));
}

// User defaults the second user can never read (another user's file, or a
// link to one) read as none, are set aside (the link itself, never its
// target), and the next setting is stored in a file of the user's own and
// kept. (Kept as they were, every setting was refused at every start.)
TEST(UserDefaultsTest, DefaultsOfAnotherUserAreSetAsideAndTheNextSettingIsKept) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  // Runs once with the defaults file itself owned by the other user, and once with a link of the
  // user's own pointing to such a file.
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to another user's file" : "another user's file");
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath config = dir.GetPath().Append("config");
    const base::FilePath file = PrivateUserDefaultsFile(config);
    const base::FilePath others = dir.GetPath().Append("root's");
    const std::string stored = std::string("{\"") + MacVigiloManager::kDisableKey + "\":true}";
    ASSERT_EQ(static_cast<int>(stored.size()),
              base::WriteFile(link ? others : file, stored.data(), static_cast<int>(stored.size())));
    if (link) {
      ASSERT_EQ(0, symlink(others.value().c_str(), file.value().c_str()));
    }
    // The tree goes to the second user first and the one file is taken back after it; the reverse
    // order would hand over that file as well.
    ASSERT_TRUE(base::test::GiveToSecondUser(dir.GetPath().value()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser((link ? others : file).value()));
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      setenv("XDG_CONFIG_HOME", config.value().c_str(), 1);
      unsetenv(MacVigiloManager::kDisableKey);
      // The other user's file says "disabled", so a true answer here would mean that its content
      // had been used.
      if (MacVigiloManager::isDisabled())
        return "another user's defaults gave a setting";
      MacVigiloManager::updateIsDisable(true);
      struct stat info;
      // lstat does not follow links: had the setting been written through the link, the entry
      // would still be a link and not a regular file of this user.
      if (lstat(file.value().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
          info.st_uid != geteuid())
        return "the setting is not in a file of the user's";
      if (!MacVigiloManager::isDisabled())
        return "the setting was not kept";
      return "";
    }));
    if (link) {
      // The target must hold its old text, which shows that setting the link aside and storing the
      // setting did not reach through it.
      std::string text;
      ASSERT_TRUE(base::ReadFileToString(others, &text));
      EXPECT_EQ(stored, text);
    }
  }
}

// Upload tries that cannot be read now (no descriptor left for the open)
// are not written over: a refusal or a forgotten report meanwhile leaves
// the file as it was, is counted in memory, and joins the file's counts
// once it reads again.
TEST(CrashUploadTriesTest, TriesThatCannotBeReadNowAreKept) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().Append("tries.json").value();
  CrashUploadTries tries(path);
  // One refusal each for "a" and "b" are in the file before the child starts; the numbers below
  // build on them.
  tries.RecordRefusal("a", {"a", "b", "c"});
  tries.RecordRefusal("b", {"a", "b", "c"});
  std::string before;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &before));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      // While the file is closed to us the answer covers what was counted meanwhile, so "a" gives
      // 1 and not 2. The forgotten "b" has to be remembered as well, or its stored count would
      // return later.
      tries.RecordRefusal("a", {"a", "b", "c"});
      tries.Forget("b", {"a", "b", "c"});
      if (tries.Refusals("a") != 1)
        return "the refusal meanwhile is not counted";
    }
    std::string now;
    if (!base::ReadFileToString(base::FilePath(path), &now) || now != before)
      return "the tries became " + now;
    // For "a" the stored 1 and the 1 from memory make 2. For "b" the file still says 1, but the
    // forgetting that was held back brings it to 0.
    if (tries.Refusals("a") != 2 || tries.Refusals("b") != 0)
      return "what was counted meanwhile is lost";
    // This further refusal also writes the merged counts; the fresh objects below then read them
    // from the file, where "b" must no longer appear.
    tries.RecordRefusal("c", {"a", "b", "c"});
    if (CrashUploadTries(path).Refusals("a") != 2 || CrashUploadTries(path).Refusals("b") != 0 ||
        CrashUploadTries(path).Refusals("c") != 1 || !base::ReadFileToString(base::FilePath(path), &now) ||
        now.find("\"b\"") != std::string::npos)
      return "the file did not take in what was counted meanwhile: " + now;
    return "";
  }));
}

// Upload tries the second user can never read (another user's file, or a
// link to one) count no refusal, are set aside (the link itself, never its
// target), and the next refusal is counted in a file of the user's.
// (Kept as they were, no refusal was ever counted, and a report the
// service refuses held back the newer ones for good.)
TEST(CrashUploadTriesTest, TriesOfAnotherUserAreSetAsideAndCountedAfresh) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to another user's file" : "another user's file");
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const std::string path = dir.GetPath().Append("tries.json").value();
    const std::string others = dir.GetPath().Append("root's").value();
    const std::string stored = "{\"a\": 2}";
    ASSERT_EQ(static_cast<int>(stored.size()), base::WriteFile(base::FilePath(link ? others : path),
                                                               stored.data(), static_cast<int>(stored.size())));
    if (link) {
      ASSERT_EQ(0, symlink(others.c_str(), path.c_str()));
    }
    ASSERT_TRUE(base::test::GiveToSecondUser(dir.GetPath().value()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(link ? others : path));
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      CrashUploadTries tries(path);
      if (tries.Refusals("a") != 0)
        return "another user's tries gave a count";
      // Counts up to the limit and reads each step through a new object. A count that lived in
      // memory alone would start from zero at every start and the report would not give way.
      for (int refusal = 1; refusal <= CrashUploadTries::kMaxRefusals; ++refusal) {
        tries.RecordRefusal("a", {"a"});
        if (CrashUploadTries(path).Refusals("a") != refusal)
          return "refusal " + std::to_string(refusal) + " was not counted";
      }
      struct stat info;
      // The count file must be a regular one of this user's, not the link and not the other user's
      // file.
      if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
        return "the counts are not in a file of the user's";
      return "";
    }));
    if (link) {
      std::string text;
      ASSERT_TRUE(base::ReadFileToString(base::FilePath(others), &text));
      EXPECT_EQ(stored, text);
    }
  }
}

// A count at the top of its range, as a damaged file may hold it, stays a
// count of many refusals when one more comes.
TEST(CrashUploadTriesTest, CountAtTheTopOfItsRangeStaysThere) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().Append("tries.json").value();
  // The highest value of a 32-bit signed int and the one below it. One more refusal leaves "a"
  // where it is and takes "b" up to the top; a second one for "b" changes nothing.
  const std::string text = "{\"a\": 2147483647, \"b\": 2147483646}";
  ASSERT_EQ(static_cast<int>(text.size()),
            base::WriteFile(base::FilePath(path), text.data(), static_cast<int>(text.size())));
  CrashUploadTries tries(path);
  tries.RecordRefusal("a", {"a", "b"});
  EXPECT_EQ(2147483647, tries.Refusals("a"));
  tries.RecordRefusal("b", {"a", "b"});
  EXPECT_EQ(2147483647, tries.Refusals("b"));
  tries.RecordRefusal("b", {"a", "b"});
  EXPECT_EQ(2147483647, tries.Refusals("b"));
  // This is why the count must not wrap: a negative one reads as zero, as the counting test shows,
  // and a report refused many times would move to the front again.
  EXPECT_LE(CrashUploadTries::kMaxRefusals, tries.Refusals("a"));
}

// Two dumps of the same kind go out together in one report, and both are deleted when that one
// upload is acknowledged.
TEST_F(MacVigiloManagerTest, StallDumpsGoOnceTheirUploadIsAcknowledged) {
  LogUploadService service;
  std::string why;
  ASSERT_TRUE(service.Start(dir_.GetPath().value(), "ok", TestAuthority::kGoodLeaf, authority_, &why)) << why;
  manager_ = MakeManager(service.host());
  manager_->startVigilo();
  runner_->RunUntilIdle();
  const std::string first = CrzDumpInterface::dumpReportWithReportType(2001, 0, "main thread stuck");
  const std::string second = CrzDumpInterface::dumpReportWithReportType(2001, 0, "again");
  ASSERT_TRUE(base::PathExists(base::FilePath(first)));
  EXPECT_EQ(0600, FileMode(first));

  manager_->handleBlock();
  runner_->RunUntilIdle();
  // Written, and out for upload.
  ASSERT_EQ(1u, FilesIn(logs_ + "/Block").size());
  EXPECT_EQ(2u, manager_->monitorPlugin()->uploadingFileIDArray().size());
  EXPECT_TRUE(base::PathExists(base::FilePath(first)));
  runner_->FastForwardBy(base::TimeDelta::FromSeconds(4));

  std::unique_ptr<base::DictionaryValue> request = service.Request(1);
  ASSERT_TRUE(request);
  std::string content_type;
  request->GetString("headers.Content-Type", &content_type);
  // A stall report has a boundary of its own, unlike the crash report's, but the same fields in
  // the same places: the channel at 6 and the archive at 15.
  EXPECT_EQ("multipart/form-data;boundary=---lumora_log_boundary", content_type);
  base::ListValue* parts = nullptr;
  ASSERT_TRUE(request->GetList("parts", &parts));
  base::DictionaryValue* channel = nullptr;
  ASSERT_TRUE(parts->GetDictionary(6, &channel));
  std::string value;
  channel->GetString("value", &value);
  EXPECT_EQ("10009", value);
  base::DictionaryValue* file_part = nullptr;
  ASSERT_TRUE(parts->GetDictionary(15, &file_part));
  std::string file_name;
  file_part->GetString("filename", &file_name);
  EXPECT_NE(std::string::npos, file_name.find("_crash.zip"));
  // The dumps went after the acknowledgement, before the full pass's
  // removal would have.
  EXPECT_FALSE(base::PathExists(base::FilePath(first)));
  EXPECT_FALSE(base::PathExists(base::FilePath(second)));
  EXPECT_TRUE(manager_->monitorPlugin()->uploadingFileIDArray().empty());
}

// The counterpart of the test above: a refused upload keeps the dump on disk but still clears its
// id from the upload list.
TEST_F(MacVigiloManagerTest, StallDumpsStayWhenTheUploadFails) {
  LogUploadService service;
  std::string why;
  ASSERT_TRUE(service.Start(dir_.GetPath().value(), "fail", TestAuthority::kGoodLeaf, authority_, &why)) << why;
  manager_ = MakeManager(service.host());
  manager_->startVigilo();
  runner_->RunUntilIdle();
  const std::string dump = CrzDumpInterface::dumpReportWithReportType(2002, 0, "background");
  manager_->handleBlock();
  runner_->RunUntilIdle();
  // Half a second past the four second delay, so the upload has been tried and answered.
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(4500));
  EXPECT_TRUE(service.Request(1));
  EXPECT_TRUE(base::PathExists(base::FilePath(dump)));
  EXPECT_TRUE(manager_->monitorPlugin()->uploadingFileIDArray().empty());
}

TEST_F(MacVigiloManagerTest, StallTitleNamesItsKind) {
  ScopedLogCapture log;
  manager_ = MakeManager("127.0.0.1:9");
  VigiloIssue issue;
  issue.issueTag = "VigiloCrashBlock";
  issue.reportType = 2;
  issue.dataType = 1;
  // The first type has a name for its title. The second has none and falls back to the bare
  // number, so an unlisted type can still be told apart in the log.
  for (int type : {2001, 2005}) {
    auto info = std::make_shared<base::DictionaryValue>();
    info->SetInteger("dumptype", type);
    issue.customInfo = info;
    manager_->handlerBlock(issue);  // no data: titled, nothing written
  }
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[Vigilo issue] Lag:  [Foreground Main Thread Block]"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[Vigilo issue] Lag:  [2005]"));
  EXPECT_FALSE(base::PathExists(base::FilePath(logs_ + "/Block")));
}

// A stall issue whose data is not in memory has nothing for us to upload,
// and is confirmed at once: its ids leave the upload list.
TEST_F(MacVigiloManagerTest, AStallIssueOfAnotherDataTypeIsConfirmed) {
  manager_ = MakeManager("127.0.0.1:9");
  manager_->startVigilo();
  runner_->RunUntilIdle();
  ASSERT_TRUE(base::PathExists(base::FilePath(CrzDumpInterface::dumpReportWithReportType(2001, 0, "stuck"))));
  const std::vector<std::string> ids = CrzCrashBlockFileHandler::getLagReportIDWithType(2001, "");
  ASSERT_EQ(1u, ids.size());
  // Put on the list by hand, as if an upload had taken it. Otherwise the list would be empty from
  // the start and the final check would prove nothing.
  manager_->monitorPlugin()->addReportIDToUploadingArray(ids[0]);

  VigiloIssue issue;
  issue.issueTag = CrzCrashBlockMonitorPlugin::Tag();
  issue.issueID = ids[0];
  issue.reportType = CrzCrashBlockMonitorPlugin::kLagReportType;
  // Differs from the title test, where the data type is 1. That is the one difference in kind that
  // should lead to confirmation without a file.
  issue.dataType = 2;
  auto info = std::make_shared<base::DictionaryValue>();
  info->SetDouble("dumptype", 2001);
  auto id_list = std::make_unique<base::ListValue>();
  id_list->AppendString(ids[0]);
  // The list passes into the dictionary here, so id_list must not be used afterwards.
  info->Set("reportID", std::move(id_list));
  issue.customInfo = info;
  manager_->onReportIssue(issue);
  runner_->RunUntilIdle();
  EXPECT_TRUE(manager_->monitorPlugin()->uploadingFileIDArray().empty());
  EXPECT_FALSE(base::PathExists(base::FilePath(logs_ + "/Block"))) << "nothing written";
}

// The form's log line names neither the machine nor the account.
TEST_F(MacVigiloManagerTest, TheFormsLogLineMasksTheMachineAndTheAccount) {
  ScopedLogCapture log;
  manager_ = MakeManager("127.0.0.1:9");
  const std::string archive = dir_.GetPath().Append("x_crash.zip").value();
  ASSERT_EQ(3, base::WriteFile(base::FilePath(archive), "zip", 3));
  // Builds the request without sending it, so the body and the log line can be compared directly.
  // The ids are numbers unlikely to occur elsewhere in the text, which the search further down
  // needs.
  std::unique_ptr<macvigilo::LogUploadRequest> request = manager_->genLumoraLogUploadTask(
      MacVigiloManager::kCrashChannel, "730001", "", archive, "x_crash.zip", "RID-1",
      {{"KEY_CONTEXTDIC_CORPID", "730002"}, {"KEY_CONTEXTDIC_GID", "730003"}});
  ASSERT_TRUE(request);
  char host[256] = {};
  // One byte less than the buffer, which starts as zeros, so a host name that is cut off still
  // ends in a terminator.
  gethostname(host, sizeof(host) - 1);
  const std::string device_id = LoginUtil::GetDeviceID(std::string());
  const struct {
    const char* name;
    std::string value;
  } fields[] = {
      {"device", host}, {"deviceid", device_id}, {"vid", "730001"}, {"corpid", "730002"}, {"gid", "730003"},
  };
  std::string logged;
  for (const ScopedLogCapture::Line& line : log.lines()) {
    // Keeps the last matching line; the ASSERT below stops the test if there was none, since an
    // empty text would pass the "not found" checks.
    if (line.message.find("[Vigilo][report] postData: ") != std::string::npos)
      logged = line.message;
  }
  ASSERT_FALSE(logged.empty());
  for (const auto& field : fields) {
    SCOPED_TRACE(field.name);
    // A field's name line, the blank line and then its value. Searching for the name and value
    // together ties the masking to the right field.
    const std::string named = std::string("name=\"") + field.name + "\"\r\n\r\n";
    EXPECT_NE(std::string::npos, request->body.find(named + field.value + "\r\n")) << "sent as it is";
    EXPECT_NE(std::string::npos, logged.find(named + "***\r\n")) << logged;
  }
  // Being masked in its own field is not enough: the value must not appear in another part of the
  // line either.
  EXPECT_EQ(std::string::npos, logged.find(device_id));
  for (const char* number : {"730001", "730002", "730003"})
    EXPECT_EQ(std::string::npos, logged.find(number)) << number;
  EXPECT_NE(std::string::npos, logged.find("name=\"rid\"\r\n\r\nRID-1\r\n")) << "the rest as sent";
}

// A second start on the same manager must keep the installed plugin. Comparing the pointers shows
// that it is the same object and not an equal new one.
TEST_F(MacVigiloManagerTest, SecondStartReusesThePlugin) {
  ScopedLogCapture log;
  manager_ = MakeManager("127.0.0.1:9");
  manager_->startVigilo();
  std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = manager_->monitorPlugin();
  ASSERT_TRUE(plugin);
  manager_->startVigilo();
  EXPECT_EQ(plugin, manager_->monitorPlugin());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[Vigilo] start and install"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[Vigilo] start"));
  runner_->RunUntilIdle();
}

TEST_F(MacVigiloManagerTest, DisabledMonitorDoesNothing) {
  const base::FilePath config = dir_.GetPath().Append("config");
  // This test changes the environment of the test process itself, so both variables are removed
  // again at the end; otherwise later tests would read this folder's settings.
  setenv("XDG_CONFIG_HOME", config.value().c_str(), 1);
  unsetenv(MacVigiloManager::kDisableKey);
  EXPECT_FALSE(MacVigiloManager::isDisabled());
  MacVigiloManager::updateIsDisable(true);
  EXPECT_TRUE(MacVigiloManager::isDisabled());
  EXPECT_EQ(0600, FileMode(config.Append("lumora-meeting/user_defaults.json").value()));
  macvigilo::startVigilo();
  // No plugin on the shared manager means that the start was turned away before anything was
  // installed.
  EXPECT_FALSE(MacVigiloManager::sharedInstance()->monitorPlugin());
  MacVigiloManager::updateIsDisable(false);
  EXPECT_FALSE(MacVigiloManager::isDisabled());
  // The stored setting was just turned off, so a true answer here comes from the environment
  // alone. The start is then tried again under that setting.
  setenv(MacVigiloManager::kDisableKey, "1", 1);
  EXPECT_TRUE(MacVigiloManager::isDisabled());
  macvigilo::startVigilo();
  EXPECT_FALSE(MacVigiloManager::sharedInstance()->monitorPlugin());
  setenv(MacVigiloManager::kDisableKey, "0", 1);
  EXPECT_FALSE(MacVigiloManager::isDisabled());
  unsetenv(MacVigiloManager::kDisableKey);
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(MacVigiloManagerTest, StallDetectorIsOffUnlessTheDeveloperSettingIsOn) {
  const base::FilePath config = dir_.GetPath().Append("config");
  setenv("XDG_CONFIG_HOME", config.value().c_str(), 1);
  unsetenv(MacVigiloManager::kBlockMonitorKey);
  EXPECT_FALSE(MacVigiloManager::isBlockMonitorOn());
  manager_ = MakeManager("127.0.0.1:9");
  manager_->startVigilo();
  // The plugin is installed even with the setting off; it is the stall detection inside it that
  // must be disabled in its configuration.
  ASSERT_TRUE(manager_->monitorPlugin());
  auto plugin_config =
      std::static_pointer_cast<CrzCrashBlockMonitorConfig>(manager_->monitorPlugin()->pluginConfig());
  ASSERT_TRUE(plugin_config);
  EXPECT_FALSE(plugin_config->enableBlockMonitor);
  struct Case {
    const char* value;
    bool on;
  };
  // Both the numeric and the word form are accepted, and "0" and "false" must mean off: merely
  // having the variable set does not turn the detector on.
  for (const Case& c : {Case{"1", true}, Case{"true", true}, Case{"0", false}, Case{"false", false}}) {
    setenv(MacVigiloManager::kBlockMonitorKey, c.value, 1);
    EXPECT_EQ(c.on, MacVigiloManager::isBlockMonitorOn()) << c.value;
  }
  unsetenv(MacVigiloManager::kBlockMonitorKey);
  unsetenv("XDG_CONFIG_HOME");
  runner_->RunUntilIdle();
}

TEST_F(MacVigiloManagerTest, MemoryStatisticsRunOnlyWithTheDeveloperSetting) {
  const base::FilePath config = dir_.GetPath().Append("config");
  setenv("XDG_CONFIG_HOME", config.value().c_str(), 1);
  unsetenv(MacVigiloManager::kMemoryStatKey);
  EXPECT_FALSE(MacVigiloManager::isMemoryStatOn());
  manager_ = MakeManager("127.0.0.1:9");
  manager_->startVigilo();
  EXPECT_FALSE(manager_->memoryStatPlugin());
  EXPECT_FALSE(memstat::memory_logging_enabled());
  runner_->RunUntilIdle();

  // The second half repeats the start with the setting on. Assigning the new manager releases the
  // first, so the two starts do not share one.
  setenv(MacVigiloManager::kMemoryStatKey, "1", 1);
  manager_ = MakeManager("127.0.0.1:9");
  manager_->startVigilo();
  std::shared_ptr<CrzMemoryStatPlugin> plugin = manager_->memoryStatPlugin();
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin, Vigilo::sharedInstance()->getPluginWithTag("MemoryStat"));
  // Recording depends on the allocation logger being available. Without it the plugin still
  // exists, so the checks on the record apply just where it can run.
  if (malloc_logger::Available()) {
    ASSERT_TRUE(plugin->currentRecord());
    EXPECT_TRUE(memstat::memory_logging_enabled());
  }
  manager_->stopVigilo();
  // The test still holds the plugin, so this shows that stopping ends the record itself and not
  // merely the manager's hold on the plugin.
  EXPECT_FALSE(plugin->currentRecord());
  EXPECT_FALSE(memstat::memory_logging_enabled());
  runner_->RunUntilIdle();
  unsetenv(MacVigiloManager::kMemoryStatKey);
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(MacVigiloManagerTest, MemoryReportsAreWrittenBesideTheLogs) {
  ScopedLogCapture log;
  manager_ = MakeManager("127.0.0.1:9");
  VigiloIssue issue;
  issue.issueTag = "MemoryStat";
  issue.issueID = "1702800000";
  issue.dataType = 1;
  // The report arrives as shared text in memory and is handed in without a start. The file is
  // expected at once, with no pumping of the runner in between.
  issue.issueData = std::make_shared<const std::string>("{\"head\": {}, \"items\": []}");
  manager_->onReportIssue(issue);
  EXPECT_EQ("{\"head\": {}, \"items\": []}", ReadText(logs_ + "/MemoryStat/1702800000_MemoryStat.json"));
  // An id that is not a launch time never names a file.
  issue.issueID = "../../escape";
  manager_->onReportIssue(issue);
  EXPECT_EQ(std::vector<std::string>{"1702800000_MemoryStat.json"}, FilesIn(logs_ + "/MemoryStat"));
  // Where the id would lead if it were used in a path: from logs/MemoryStat two levels up is the
  // scratch folder itself.
  EXPECT_FALSE(base::PathExists(dir_.GetPath().Append("escape_MemoryStat.json")));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[Vigilo][MemoryStat] report not kept"));
}

// A request id is 36 characters of upper-case identifier, a dash and a counter. The first part
// differs from call to call and the counter rises by one.
TEST(MacVigiloRidTest, RidsCountUpWithinTheProcess) {
  const std::string first = MacVigiloManager::newRid();
  const std::string second = MacVigiloManager::newRid();
  // Searched from the end, because the identifier contains dashes of its own and the counter
  // follows the last one.
  const size_t dash = first.rfind('-');
  ASSERT_NE(std::string::npos, dash);
  const int n = std::stoi(first.substr(dash + 1));
  EXPECT_EQ(first.substr(0, 36), base::ToUpperASCII(first.substr(0, 36)));
  EXPECT_EQ("-" + std::to_string(n + 1), second.substr(second.rfind('-')));
  EXPECT_NE(first.substr(0, 36), second.substr(0, 36));
}

// A plain host with or without a port is accepted. An empty or missing host, one carrying a path
// or a user part, JSON that is not an object and text that is not JSON are refused, and a refusal
// must give a reason.
TEST(LogUploadSettingsTest, HostIsRequiredAndChecked) {
  struct Case {
    const char* json;
    bool ok;
  } cases[] = {
      {R"({"log_upload_host": "127.0.0.1:8443"})", true},
      {R"({"log_upload_host": "logs.example.test"})", true},
      {R"({"log_upload_host": ""})", false},
      {R"({"log_upload_host": "evil.test/path?x=1"})", false},
      {R"({"log_upload_host": "user@evil.test"})", false},
      {R"({"other": 1})", false},
      {R"([1])", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    macvigilo::LogUploadSettings settings;
    std::string error;
    EXPECT_EQ(c.ok, macvigilo::ParseLogUploadSettings(c.json, &settings, &error)) << c.json << " " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
