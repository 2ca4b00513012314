#include "conversation/protocol/bzt/bzt_download_task.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/md5.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/own_file_damage.h"
#include "base/test/test_timeouts.h"
#include "common/buffer/growable_buffer.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "conversation/protocol/bzt/bzt_download_url_task.h"
#include "conversation/protocol/bzt/bzt_file_util.h"
#include "conversation/protocol/bzt/bzt_packages.h"
#include "gtest/gtest.h"
#include "login/session/key_session_test_util.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "protocol/task/cgi_server_peer_test_util.h"

namespace conversation {
namespace protocol {
namespace {

using network::test::ChildProcess;
using network::test::PumpUntil;

std::string Bytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::string out;
  base::ReadFileToString(base::FilePath(path), &out);
  return out;
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  return base::WriteFile(base::FilePath(path), bytes.data(), static_cast<int>(bytes.size())) ==
         static_cast<int>(bytes.size());
}

bool Exists(const std::string& path) {
  return base::PathExists(base::FilePath(path));
}

// POSTs the bytes of |body_path| to |url| with Python's standard library
// (the stand-ins' own runtime) and writes the answer to |reply_path|.
bool Post(const std::string& url, const std::string& body_path, const std::string& reply_path) {
  const std::string command =
      "/usr/bin/python3 -c 'import sys, urllib.request as u; "
      "r = u.urlopen(u.Request(sys.argv[1], data=open(sys.argv[2], \"rb\").read(), "
      "headers={\"Content-Type\": \"application/octet-stream\"})); "
      "open(sys.argv[3], \"wb\").write(r.read())' '" +
      url + "' '" + body_path + "' '" + reply_path + "'";
  return system(command.c_str()) == 0;
}

// Every reading of the clock is 3 s after the one before: each progress
// report passes the throttle and rewrites the progress record.
std::atomic<uint64_t> g_fake_now{1000000};
uint64_t SteppingClock() {
  return g_fake_now.fetch_add(3001);
}

// nginx under a prefix of its own on a loopback port this process holds
// from Init() on (nginx binds it beside the hold), serving www/ with an
// optional per-connection rate; it can be stopped (killed mid-transfer)
// and started again on the same port, which nobody can take meanwhile.
class Nginx final {
 public:
  bool Init() {
    if (!dir_.CreateUniqueTempDir())
      return false;
    program_ = network::test::FindProgram("nginx");
    if (program_.empty() && access("/usr/sbin/nginx", X_OK) == 0)
      program_ = "/usr/sbin/nginx";
    return held_.Hold() && base::CreateDirectory(dir_.GetPath().Append("www")) &&
           base::CreateDirectory(dir_.GetPath().Append("tmp"));
  }
  const std::string& program() const { return program_; }
  uint16_t port() const { return held_.port(); }
  std::string Www(const std::string& name) const {
    return dir_.GetPath().Append("www").Append(name).value();
  }
  std::string Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port()) + "/" + name + "?sign=SECRET-TOKEN";
  }
  bool Start(const std::string& rate) {
    const std::string d = dir_.GetPath().value() + "/";
    const std::string config =
        "daemon off;\nmaster_process off;\npid " + d + "nginx.pid;\nerror_log " + d +
        "error.log warn;\nevents { worker_connections 64; }\nhttp {\n"
        "  log_format peer '$request_uri|$http_range|$status';\n"
        "  access_log " + d + "access.log peer;\n"
        "  client_body_temp_path " + d + "tmp/body;\n  proxy_temp_path " + d + "tmp/proxy;\n"
        "  fastcgi_temp_path " + d + "tmp/fastcgi;\n  uwsgi_temp_path " + d + "tmp/uwsgi;\n"
        "  scgi_temp_path " + d + "tmp/scgi;\n  default_type application/octet-stream;\n"
        "  server {\n    listen 127.0.0.1:" + std::to_string(port()) + " reuseport;\n    root " + d +
        "www;\n    limit_rate " + rate + ";\n  }\n}\n";
    if (!WriteAll(d + "nginx.conf", config))
      return false;
    if (!process_.Start({program_, "-p", d, "-c", d + "nginx.conf", "-e", d + "error.log"},
                        d + "nginx.out")) {
      return false;
    }
    const auto deadline = base::test::DeadlineFromNow();
    while (process_.IsRunning() && std::chrono::steady_clock::now() < deadline) {
      if (process_.ListensOn(port()))
        return true;
      usleep(10000);
    }
    process_.Stop();
    return false;
  }
  void Stop() { process_.Stop(); }
  // "uri|range|status" per request.
  std::vector<std::string> AccessLog() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_.GetPath().Append("access.log").value());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

 private:
  base::ScopedTempDir dir_;
  network::test::HeldLoopbackPort held_;
  ChildProcess process_;
  std::string program_;
};

// nginx's port is held from Init(): no other process can take it before
// the first start nor between a stop and the next start, and a connect
// there is refused while nginx is down.
TEST(BztNginxPeerTest, ThePortIsHeldBeforeTheFirstStartAndBetweenStarts) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const uint16_t port = nginx.port();
  ASSERT_NE(0, port);
  EXPECT_FALSE(network::test::AnotherCanListenOn("127.0.0.1", port));
  EXPECT_FALSE(network::test::CanConnectToLoopback(port));

  ASSERT_TRUE(nginx.Start("0"));
  EXPECT_TRUE(network::test::CanConnectToLoopback(port));
  nginx.Stop();
  EXPECT_FALSE(network::test::AnotherCanListenOn("127.0.0.1", port));
  EXPECT_FALSE(network::test::CanConnectToLoopback(port));

  ASSERT_TRUE(nginx.Start("0"));
  EXPECT_EQ(port, nginx.port());
  EXPECT_TRUE(network::test::CanConnectToLoopback(port));
}

struct Outcome {
  int results = 0;
  int32_t code = -1;
  std::string file_id;
  uint64_t last_downloaded = 0;
  uint64_t last_total = 0;
};

// The test thread is client thread 7 with the two range dispatchers.
class BztDownloadTaskTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    root_ = dir_.GetPath().Append("profile").Append("qdxfiledownload").value();
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(root_)));
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    dispatcher_ = NewDispatcher();
    second_ = new network::HttpCgiTaskDispatcher(false, "dispatcher_for_file_extra", false, 1);
    session_ = new login_test::KeySession(5150, "0123456789abcdef", "fedcba9876543210");
  }
  void TearDown() override {
    SetBztClockForTesting(nullptr);
    // Deleted on client thread 7, this loop only until the end.
    dispatcher_ = nullptr;
    second_ = nullptr;
    session_ = nullptr;
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  scoped_refptr<BztDownloadTask> NewTask(const std::string& url,
                                         int64_t size,
                                         const std::string& path,
                                         bool two_ranges,
                                         Outcome* outcome) {
    return NewTaskOn(dispatcher_, two_ranges ? second_ : nullptr, url, size, path, outcome);
  }

  // |second| (may be null) downloads the second range.
  scoped_refptr<BztDownloadTask> NewTaskOn(scoped_refptr<network::HttpCgiTaskDispatcher> first,
                                           scoped_refptr<network::HttpCgiTaskDispatcher> second,
                                           const std::string& url,
                                           int64_t size,
                                           const std::string& path,
                                           Outcome* outcome) {
    scoped_refptr<BztDownloadTask> task = new BztDownloadTask(
        session_, "file-1", size, url, base::FilePath(path), first,
        base::Bind(
            [](Outcome* o, int32_t code, const std::string& id) {
              ++o->results;
              o->code = code;
              o->file_id = id;
            },
            outcome),
        base::Bind(
            [](Outcome* o, const std::string&, uint64_t downloaded, uint64_t total) {
              o->last_downloaded = downloaded;
              o->last_total = total;
            },
            outcome));
    if (second)
      task->SetSecondRangeDispatcher(second);
    return task;
  }

  // A download run in a child (RunInChild), where the fixture's
  // dispatchers have no threads: it has dispatchers of its own, closed
  // when it goes.
  class ChildDownload {
   public:
    ChildDownload(BztDownloadTaskTest* test,
                  const std::string& url,
                  int64_t size,
                  const std::string& target,
                  bool two_ranges)
        : first_(NewDispatcher()),
          second_(new network::HttpCgiTaskDispatcher(false, "dispatcher_for_file_extra", false, 1)),
          task_(test->NewTaskOn(first_, two_ranges ? second_ : nullptr, url, size, target,
                                &outcome_)) {}
    ~ChildDownload() {
      task_ = nullptr;
      first_->Close();
      second_->Close();
      base::RunLoop().RunUntilIdle();
    }
    ChildDownload(const ChildDownload&) = delete;
    ChildDownload& operator=(const ChildDownload&) = delete;

    // Starts it; false when it did not end.
    bool Run() {
      task_->Start();
      return PumpUntil([this] { return outcome_.results > 0; });
    }
    BztDownloadTask* task() const { return task_.get(); }
    const Outcome& outcome() const { return outcome_; }

   private:
    scoped_refptr<network::HttpCgiTaskDispatcher> first_;
    scoped_refptr<network::HttpCgiTaskDispatcher> second_;
    Outcome outcome_;
    scoped_refptr<BztDownloadTask> task_;
  };

  void RunToEnd(scoped_refptr<BztDownloadTask> task, Outcome* outcome) {
    task->Start();
    ASSERT_TRUE(PumpUntil([outcome] { return outcome->results > 0; }));
  }

  std::string Target(const std::string& name) { return root_ + "/sub/" + name; }

  // Starts a one-range download and closes the dispatcher once its first
  // bytes are in (the program's orderly end); returns once it has answered.
  // A new dispatcher takes the closed one's place.
  void CutByClosingTheDispatcher(const std::string& url,
                                 int64_t size,
                                 const std::string& target,
                                 Outcome* outcome) {
    NewTask(url, size, target, false, outcome)->Start();
    ASSERT_TRUE(PumpUntil([outcome] { return outcome->last_downloaded > 0 || outcome->results > 0; }));
    ASSERT_EQ(0, outcome->results) << "the download ended before the dispatcher closed";
    dispatcher_->Close();
    ASSERT_TRUE(PumpUntil([outcome] { return outcome->results > 0; }));
    dispatcher_ = NewDispatcher();
  }

  static scoped_refptr<network::HttpCgiTaskDispatcher> NewDispatcher() {
    return new network::HttpCgiTaskDispatcher(false, "lumora_conversation_handler", false, 1);
  }

  base::ShadowingAtExitManager exit_manager_;
  base::ScopedTempDir dir_;
  base::MessageLoopForIO loop_;
  std::string root_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  scoped_refptr<network::HttpCgiTaskDispatcher> second_;
  scoped_refptr<login_test::KeySession> session_;
};

// A sub-task that ends inside its own Cancel(): like a finish, it has its
// owner drop it from its slot. It records whether it was destroyed before
// its Cancel() returned.
class EndsInsideCancel final : public ProtocolTask {
 public:
  EndsInsideCancel(BztDownloadTask* owner, size_t slot, bool* destroyed, bool* gone_in_cancel)
      : ProtocolTask("ends_inside_cancel"),
        owner_(owner),
        slot_(slot),
        destroyed_(destroyed),
        gone_in_cancel_(gone_in_cancel) {}
  std::string CreateUrl() override { return std::string(); }
  void ConfigTaskAndConnection(network::CurlConnection*) override {}
  void DoCommand() override {}
  void DoCallback(bool) override {}
  void Cancel() override {
    ProtocolTask::Cancel();
    // Only locals after the slot is emptied: this object may be gone.
    bool* destroyed = destroyed_;
    bool* gone_in_cancel = gone_in_cancel_;
    owner_->SetSubTaskForTesting(slot_, nullptr);
    *gone_in_cancel = *destroyed;
  }

 private:
  ~EndsInsideCancel() override { *destroyed_ = true; }

  BztDownloadTask* const owner_;
  const size_t slot_;
  bool* const destroyed_;
  bool* const gone_in_cancel_;
};

// Cancelling a download cancels both range tasks, and one that ends (and
// leaves its slot) inside its Cancel() lives until that call returns.
TEST_F(BztDownloadTaskTest, CancelOutlivesASubTaskThatEndsInside) {
  Outcome outcome;
  scoped_refptr<BztDownloadTask> task =
      NewTask("http://127.0.0.1:9/a.bin", 100, Target("a.bin"), true, &outcome);
  bool destroyed[2] = {false, false};
  bool gone_in_cancel[2] = {false, false};
  for (size_t slot = 0; slot < 2; ++slot) {
    task->SetSubTaskForTesting(
        slot, new EndsInsideCancel(task.get(), slot, &destroyed[slot], &gone_in_cancel[slot]));
  }
  task->Cancel();
  EXPECT_TRUE(task->IsCanceled());
  for (size_t slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(gone_in_cancel[slot]) << "destroyed while its Cancel() ran";
    EXPECT_TRUE(destroyed[slot]) << "released once cancelled";
  }
}

// One range: nginx dies at 40 %, the partial file stays; the next attempt
// asks for the rest with "bytes=N-", gets 206 and the file is whole.
TEST_F(BztDownloadTaskTest, OneRangeKilledAt40PercentResumes) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const std::string source = Bytes(4 * 1048576 + 333, 11);
  ASSERT_TRUE(WriteAll(nginx.Www("doc.bin"), source));
  ASSERT_TRUE(nginx.Start("1m"));
  const std::string target = Target("doc.bin");

  Outcome first;
  bool killed = false;
  scoped_refptr<BztDownloadTask> task = NewTask(nginx.Url("doc.bin"), static_cast<int64_t>(source.size()), target, false, &first);
  task->Start();
  ASSERT_TRUE(PumpUntil([&] {
    if (!killed && first.last_downloaded * 10 >= source.size() * 4) {
      killed = true;
      nginx.Stop();
    }
    return first.results > 0;
  }));
  ASSERT_TRUE(killed);
  EXPECT_EQ(1, first.code);
  int64_t partial = 0;
  ASSERT_TRUE(base::GetFileSize(base::FilePath(target), &partial));
  EXPECT_GE(static_cast<uint64_t>(partial) * 10, source.size() * 4);
  EXPECT_LT(static_cast<uint64_t>(partial), source.size());
  EXPECT_TRUE(ReadAll(target) == source.substr(0, static_cast<size_t>(partial)));

  ASSERT_TRUE(nginx.Start("0"));
  Outcome second;
  task = NewTask(nginx.Url("doc.bin"), static_cast<int64_t>(source.size()), target, false, &second);
  {
    // At the program's level (WARNING and up) lines show host and path,
    // never the signed query.
    ScopedLogCapture logs;
    RunToEnd(task, &second);
    // (The connection's own libcurl trace of debug builds, lines that open
    // with its pool and task label, is the network layer's and left out.)
    for (const ScopedLogCapture::Line& line : logs.lines()) {
      if (line.message.rfind(" bzt_download_url:", 0) == 0)
        continue;
      EXPECT_EQ(std::string::npos, line.message.find("SECRET-TOKEN")) << line.message;
    }
    EXPECT_TRUE(logs.Contains(logging::LOG_WARNING, "BZT DOWNLOAD url: " +
                                                        nginx.Url("doc.bin").substr(0, nginx.Url("doc.bin").find('?'))));
  }
  EXPECT_EQ(0, second.code);
  EXPECT_TRUE(ReadAll(target) == source);
  EXPECT_EQ(2u, task->statistics()->resume_kind);
  const std::vector<std::string> log = nginx.AccessLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("/doc.bin?sign=SECRET-TOKEN|bytes=" + std::to_string(partial) + "-|206", log.back());
}

// Two ranges: nginx dies at 40 %; the progress record and the data file
// stay, the next attempt resumes each range a little before where it
// stood, and the data file becomes the target byte for byte.
TEST_F(BztDownloadTaskTest, TwoRangesKilledAt40PercentResume) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  SetBztClockForTesting(&SteppingClock);
  const std::string source = Bytes(7 * 1048576 + 77, 12);
  ASSERT_TRUE(WriteAll(nginx.Www("big.bin"), source));
  ASSERT_TRUE(nginx.Start("1m"));
  const std::string target = Target("big.bin");

  Outcome first;
  scoped_refptr<BztDownloadTask> task =
      NewTask(nginx.Url("big.bin"), static_cast<int64_t>(source.size()), target, true, &first);
  bool killed = false;
  task->Start();
  ASSERT_TRUE(PumpUntil([&] {
    if (!killed && first.last_downloaded * 10 >= source.size() * 4) {
      killed = true;
      nginx.Stop();
    }
    return first.results > 0;
  }));
  ASSERT_TRUE(killed);
  EXPECT_EQ(1, first.code);
  EXPECT_TRUE(task->concurrent());
  EXPECT_TRUE(Exists(target + "-m"));
  EXPECT_TRUE(Exists(target + "-f"));

  ASSERT_TRUE(nginx.Start("0"));
  const size_t served_before = nginx.AccessLog().size();
  Outcome second;
  task = NewTask(nginx.Url("big.bin"), static_cast<int64_t>(source.size()), target, true, &second);
  RunToEnd(task, &second);
  EXPECT_EQ(0, second.code);
  EXPECT_TRUE(ReadAll(target) == source);
  EXPECT_FALSE(Exists(target + "-m"));
  EXPECT_FALSE(Exists(target + "-f"));
  EXPECT_EQ(2u, task->statistics()->resume_kind);
  const std::vector<std::string> log = nginx.AccessLog();
  ASSERT_EQ(served_before + 2, log.size());
  const uint64_t end0 = (source.size() - 1) / 2;
  for (size_t i = served_before; i < log.size(); ++i) {
    SCOPED_TRACE(log[i]);
    const size_t eq = log[i].find("bytes=");
    ASSERT_NE(std::string::npos, eq);
    const uint64_t begin = std::stoull(log[i].substr(eq + 6));
    // Both ranges continue well past their start.
    EXPECT_TRUE((begin > 0 && begin <= end0) || begin > end0 + 1) << begin;
    EXPECT_NE(std::string::npos, log[i].find("|206"));
  }
}

// A two-range progress record that is a FIFO, a link to a device, a
// directory or larger than any record is damaged: the download starts
// afresh at once, within the child's bound, and ends with the whole file
// and no record left. Each row runs in a child with dispatchers of its own.
TEST_F(BztDownloadTaskTest, ADamagedProgressRecordStartsTheTwoRangesAfresh) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const std::string source = Bytes(7 * 1048576 + 33, 21);
  ASSERT_TRUE(WriteAll(nginx.Www("big.bin"), source));
  ASSERT_TRUE(nginx.Start("0"));
  const std::string target = Target("big.bin");
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(target).DirName()));
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(target + "-f", damage, BztDownloadTask::kMaxCacheFile))
        return "cannot place the record";
      if (!WriteAll(target + "-m", std::string(source.size(), '\0')))
        return "cannot place the data file";
      ChildDownload download(this, nginx.Url("big.bin"), static_cast<int64_t>(source.size()), target,
                             true);
      if (!download.Run())
        return "the download did not end";
      const BztDownloadTask* task = download.task();
      if (download.outcome().code != 0)
        return "the download failed: " + std::to_string(download.outcome().code);
      if (!task->concurrent() || task->statistics()->resume_kind == 2)
        return "not two ranges started afresh";
      if (ReadAll(target) != source)
        return "the target is not the file";
      if (Exists(target + "-f") || Exists(target + "-m"))
        return "a record or data file is left";
      return "";
    }, std::chrono::seconds(60)));
    base::DeleteFile(base::FilePath(target), false);
  }
}

// A two-range progress record, or a one-range target's resume validator,
// that cannot be read now (no descriptor left) fails this attempt before
// any request and keeps the record and the bytes it vouches for, for the
// next one: starting afresh deleted both, or started the target over.
TEST_F(BztDownloadTaskTest, ARecordThatCannotBeReadNowIsKeptForTheNextAttempt) {
  struct Case {
    const char* what;
    bool two_ranges;
    const char* data_suffix;
    const char* record_suffix;
  } cases[] = {
      {"two ranges' progress record", true, "-m", "-f"},
      {"one range's resume validator", false, "", ".validator"},
  };
  const std::string target = Target("big.bin");
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(target).DirName()));
  const int64_t size = BztDownloadTask::kTwoRangeThreshold + 1;
  const std::string record = "a record of this download";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data_path = target + c.data_suffix;
    const std::string record_path = target + c.record_suffix;
    const std::string data = Bytes(static_cast<size_t>(c.two_ranges ? size : size / 2), 5);
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      // Nothing listens there: the attempt must end before it asks.
      if (!WriteAll(data_path, data) || !WriteAll(record_path, record))
        return "cannot write the record";
      ChildDownload download(this, "http://127.0.0.1:9/big.bin", size, target, c.two_ranges);
      {
        base::test::ScopedOwnFilesUnreadable unreadable;
        if (!download.Run())
          return "the download did not end";
      }
      if (download.outcome().code == 0)
        return "the download succeeded";
      if (!Exists(record_path) || ReadAll(record_path) != record)
        return "the record is gone";
      if (!Exists(data_path) || ReadAll(data_path) != data)
        return "the downloaded bytes are gone";
      return "";
    }, std::chrono::seconds(60)));
    base::DeleteFile(base::FilePath(data_path), false);
    base::DeleteFile(base::FilePath(record_path), false);
  }
}

// A two-range progress record, or a one-range target's resume validator,
// that the second user can never read (another user's, as a run under sudo
// leaves it) holds back no attempt: the download starts afresh and ends
// with the whole file. (Kept as it was, every attempt failed before its
// first request, for good.)
TEST_F(BztDownloadTaskTest, ARecordOfAnotherUserStartsTheDownloadAfresh) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const int64_t size = BztDownloadTask::kTwoRangeThreshold + 1;
  const std::string source = Bytes(static_cast<size_t>(size), 33);
  ASSERT_TRUE(WriteAll(nginx.Www("big.bin"), source));
  ASSERT_TRUE(nginx.Start("0"));
  const std::string target = Target("big.bin");
  struct Case {
    const char* what;
    bool two_ranges;
    const char* data_suffix;
    const char* record_suffix;
  } cases[] = {
      {"two ranges' progress record", true, "-m", "-f"},
      {"one range's resume validator", false, "", ".validator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(target).DirName()));
    const std::string data_path = target + c.data_suffix;
    const std::string record_path = target + c.record_suffix;
    ASSERT_TRUE(WriteAll(data_path, std::string(static_cast<size_t>(c.two_ranges ? size : size / 2), '\0')));
    ASSERT_TRUE(WriteAll(record_path, "another user's record"));
    ASSERT_TRUE(base::test::GiveToSecondUser(dir_.GetPath().value()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(record_path));
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      ChildDownload download(this, nginx.Url("big.bin"), size, target, c.two_ranges);
      if (!download.Run())
        return "the download did not end";
      if (download.outcome().code != 0)
        return "the download failed: " + std::to_string(download.outcome().code);
      if (ReadAll(target) != source)
        return "the target is not the file";
      return "";
    }, std::chrono::seconds(60)));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(target).DirName(), true));
  }
}

// At quit the downloads in flight are cancelled, not left half-way: a
// one-range and a two-range download each end with the cancel's result
// code and its statistics, keep exactly what the next attempt resumes from,
// and that attempt completes both byte for byte.
TEST_F(BztDownloadTaskTest, CancelRunningDownloadsEndsThemReadyToResume) {
  bool ended_at_once = false;
  BztDownloadTask::CancelRunningDownloads(base::Bind([](bool* ended) { *ended = true; },
                                                     &ended_at_once));
  EXPECT_TRUE(ended_at_once) << "with nothing running, the quit goes on at once";

  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  SetBztClockForTesting(&SteppingClock);
  const std::string small = Bytes(4 * 1048576 + 21, 15);
  const std::string big = Bytes(7 * 1048576 + 9, 16);
  ASSERT_TRUE(WriteAll(nginx.Www("small.bin"), small));
  ASSERT_TRUE(WriteAll(nginx.Www("big.bin"), big));
  ASSERT_TRUE(nginx.Start("256k"));
  const std::string one = Target("small.bin");
  const std::string two = Target("big.bin");

  Outcome one_outcome, two_outcome;
  scoped_refptr<BztDownloadTask> one_task =
      NewTask(nginx.Url("small.bin"), static_cast<int64_t>(small.size()), one, false,
              &one_outcome);
  scoped_refptr<BztDownloadTask> two_task =
      NewTask(nginx.Url("big.bin"), static_cast<int64_t>(big.size()), two, true, &two_outcome);
  one_task->Start();
  two_task->Start();
  ASSERT_TRUE(PumpUntil([&] {
    return one_outcome.last_downloaded > 0 && two_outcome.last_downloaded > 0;
  }));
  EXPECT_EQ(2u, BztDownloadTask::RunningDownloadCountForTesting());

  ScopedLogCapture logs;
  bool all_ended = false;
  BztDownloadTask::CancelRunningDownloads(base::Bind([](bool* ended) { *ended = true; },
                                                     &all_ended));
  ASSERT_TRUE(PumpUntil([&] { return all_ended; }));
  EXPECT_EQ(0u, BztDownloadTask::RunningDownloadCountForTesting());
  for (const Outcome* outcome : {&one_outcome, &two_outcome}) {
    EXPECT_EQ(1, outcome->results);
    EXPECT_EQ(1, outcome->code) << "a cancelled download's result code";
  }
  // The statistics count a failure as a success only when the user (here
  // the quit) cancelled it.
  EXPECT_TRUE(logs.Contains(logging::LOG_WARNING,
                            "BztDownloadTask osslog, is_concurrent:0 is_success:1"));
  EXPECT_TRUE(logs.Contains(logging::LOG_WARNING,
                            "BztDownloadTask osslog, is_concurrent:1 is_success:1"));

  // What stays: the partial target of the one range with its validator;
  // the data file, the progress record and the target of the two ranges.
  // Nothing else.
  std::vector<std::string> left;
  base::FileEnumerator files(base::FilePath(root_ + "/sub"), false, base::FileEnumerator::FILES);
  for (base::FilePath path = files.Next(); !path.empty(); path = files.Next())
    left.push_back(path.BaseName().value());
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"big.bin", "big.bin-f", "big.bin-m", "small.bin",
                                      "small.bin.validator"}),
            left);
  int64_t partial = 0;
  ASSERT_TRUE(base::GetFileSize(base::FilePath(one), &partial));
  EXPECT_GT(partial, 0);
  EXPECT_LT(static_cast<uint64_t>(partial), small.size());

  nginx.Stop();
  ASSERT_TRUE(nginx.Start("0"));
  Outcome one_again, two_again;
  RunToEnd(NewTask(nginx.Url("small.bin"), static_cast<int64_t>(small.size()), one, false,
                   &one_again),
           &one_again);
  RunToEnd(NewTask(nginx.Url("big.bin"), static_cast<int64_t>(big.size()), two, true,
                   &two_again),
           &two_again);
  EXPECT_EQ(0, one_again.code);
  EXPECT_EQ(0, two_again.code);
  EXPECT_TRUE(ReadAll(one) == small);
  EXPECT_TRUE(ReadAll(two) == big);
}

// A target path that leaves the download root is refused before any file
// is touched: the one-range start would otherwise delete P, P-f and P-m.
TEST_F(BztDownloadTaskTest, TargetWithDotDotIsRefusedBeforeAnyDelete) {
  const std::string outside = dir_.GetPath().Append("profile").Append("victim").value();
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(outside)));
  const std::string target = root_ + "/../victim/data.bin";
  for (const char* suffix : {"", "-f", "-m"})
    ASSERT_TRUE(WriteAll(outside + "/data.bin" + suffix, "keep me"));
  Outcome outcome;
  scoped_refptr<BztDownloadTask> task =
      NewTask("http://127.0.0.1:9/data.bin", 7, target, false, &outcome);
  RunToEnd(task, &outcome);
  EXPECT_EQ(1, outcome.code);
  for (const char* suffix : {"", "-f", "-m"})
    EXPECT_EQ("keep me", ReadAll(outside + "/data.bin" + suffix)) << suffix;
}

// The MD5 decides: a match succeeds, a mismatch fails and deletes the file.
// An enciphered file is deciphered in place; a wrong key fails and leaves
// neither a half-plain file nor the cipher text.
TEST_F(BztDownloadTaskTest, Md5AndDecryption) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const std::string plain = Bytes(2 * 1048576 + 40, 13);
  ASSERT_TRUE(WriteAll(nginx.Www("plain.bin"), plain));
  const std::string key = "0123456789abcdef";
  const std::string key_hex = "30313233343536373839616263646566";
  {
    ASSERT_TRUE(WriteAll(nginx.Www("plain.src"), plain));
    BztFileUtil::BlockFile in(nginx.Www("plain.src"), key, BztFileUtil::kModeRead);
    GrowableBuffer cipher(128);
    int error = 0;
    in.ReadAllEncrypted(&cipher, &error);
    ASSERT_EQ(0, error);
    ASSERT_TRUE(WriteAll(nginx.Www("cipher.bin"),
                         std::string(static_cast<const char*>(cipher.Ptr()), cipher.Length())));
  }
  ASSERT_TRUE(nginx.Start("0"));
  const std::string md5 = base::MD5String(plain);
  const int64_t cipher_size = static_cast<int64_t>(16 * (plain.size() / 16 + 1));

  struct Case {
    const char* what;
    std::string file;
    int64_t size;
    std::string aes_key;
    std::string md5;
    int32_t code;
    int md5_state;
  };
  std::string upper_md5 = md5;
  for (char& c : upper_md5)
    c = static_cast<char>(toupper(c));
  const std::vector<Case> cases = {
      {"md5 matches in any case", "plain.bin", 0, "", upper_md5, 0, kMd5Matched},
      {"md5 differs", "plain.bin", 0, "", std::string(32, '0'), 1, kMd5Differs},
      {"no md5 given", "plain.bin", 0, "", "", 0, kMd5NotCompared},
      {"deciphered", "cipher.bin", cipher_size, key_hex, md5, 0, kMd5Matched},
      {"wrong key", "cipher.bin", cipher_size, "00112233445566778899aabbccddeeff", md5, 1,
       kMd5NotCompared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = Target(std::string("out-") + c.file);
    BztFileUtil::RemoveFile(target);
    Outcome outcome;
    scoped_refptr<BztDownloadTask> task =
        NewTask(nginx.Url(c.file), c.size, target, false, &outcome);
    task->SetUrlReplyForTesting(c.aes_key, c.md5);
    RunToEnd(task, &outcome);
    EXPECT_EQ(c.code, outcome.code);
    EXPECT_EQ(c.md5_state, task->md5_state());
    EXPECT_FALSE(Exists(target + ".tmp"));
    if (c.code == 0)
      EXPECT_TRUE(ReadAll(target) == plain);
    else
      EXPECT_FALSE(Exists(target));
  }
}

// The failing opens of the MD5 row: from the line that says the bytes are
// all in to the one that says how the read went, so that the download
// itself writes and reads its records as ever.
std::unique_ptr<base::test::ScopedOwnFilesUnreadable>* g_md5_limit = nullptr;
logging::LogMessageHandlerFunction g_md5_next_handler = nullptr;
bool g_md5_read_under_limit = false;

bool LimitDescriptorsAroundTheMd5Read(logging::LogSeverity severity,
                                      const char* file,
                                      int line,
                                      logging::LogLine& log_line) {
  const std::string message = log_line.message();
  if (g_md5_limit && message.find("BztDownloadTask, finish download ") != std::string::npos) {
    g_md5_limit->reset(new base::test::ScopedOwnFilesUnreadable);
  } else if (g_md5_limit && message.find("BztDownloadTask, downloaded file ") != std::string::npos) {
    g_md5_read_under_limit = *g_md5_limit != nullptr;
    g_md5_limit->reset();
  }
  return g_md5_next_handler && g_md5_next_handler(severity, file, line, log_line);
}

// A downloaded file that cannot be read for its MD5 (its open failing once
// its last bytes are in) fails the download unchecked, and stays: it
// used to be removed as though it were not the file written.
TEST_F(BztDownloadTaskTest, ADownloadThatCannotBeReadForItsMd5Stays) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const std::string plain = Bytes(1048576 + 40, 17);
  ASSERT_TRUE(WriteAll(nginx.Www("plain.bin"), plain));
  ASSERT_TRUE(nginx.Start("0"));
  const std::string target = Target("out-plain.bin");
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(target).DirName()));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    scoped_refptr<network::HttpCgiTaskDispatcher> first = NewDispatcher();
    std::unique_ptr<base::test::ScopedOwnFilesUnreadable> none_left;
    const auto new_task = [&](Outcome* outcome) {
      scoped_refptr<BztDownloadTask> task = new BztDownloadTask(
          session_, "file-1", static_cast<int64_t>(plain.size()), nginx.Url("plain.bin"),
          base::FilePath(target), first,
          base::Bind([](Outcome* o, int32_t code, const std::string&) {
            ++o->results;
            o->code = code;
          }, outcome),
          base::Bind([](Outcome*, const std::string&, uint64_t, uint64_t) {}, outcome));
      task->SetUrlReplyForTesting("", base::MD5String(plain));
      return task;
    };
    Outcome outcome;
    scoped_refptr<BztDownloadTask> task = new_task(&outcome);
    g_md5_limit = &none_left;
    g_md5_next_handler = logging::GetLogMessageHandler();
    logging::SetLogMessageHandler(&LimitDescriptorsAroundTheMd5Read);
    task->Start();
    const bool ended = PumpUntil([&outcome] { return outcome.results > 0; });
    logging::SetLogMessageHandler(g_md5_next_handler);
    g_md5_limit = nullptr;
    none_left.reset();
    const bool limited = g_md5_read_under_limit;
    std::string failure;
    if (!ended)
      failure = "the download did not end";
    else if (!limited)
      failure = "the file was not read under the limit";
    else if (outcome.code == 0)
      failure = "the download succeeded unchecked";
    else if (!Exists(target) || ReadAll(target) != plain)
      failure = "the downloaded file is gone";
    else if (task->md5_state() != kMd5NotCompared)
      failure = "the md5 state is " + std::to_string(task->md5_state());
    task = nullptr;
    first->Close();
    base::RunLoop().RunUntilIdle();
    return failure;
  }, std::chrono::seconds(60)));
}

// The failure a network folder gives the finished file once: armed where
// the line that says the bytes are all in is logged, so that the download
// itself writes and reads its records as ever.
struct FinishedFileFailure {
  base::OwnFileCall call = base::OwnFileCall::kOpen;
  int error = 0;
  std::string path;
  bool armed = false;
};
FinishedFileFailure* g_finished_file_failure = nullptr;
logging::LogMessageHandlerFunction g_finished_next_handler = nullptr;

bool FailTheFinishedFileOnce(logging::LogSeverity severity,
                             const char* file,
                             int line,
                             logging::LogLine& log_line) {
  if (g_finished_file_failure && !g_finished_file_failure->armed &&
      log_line.message().find("BztDownloadTask, finish download ") != std::string::npos) {
    base::FailOwnFileCallOnceForTesting(g_finished_file_failure->call,
                                        g_finished_file_failure->path,
                                        g_finished_file_failure->error);
    g_finished_file_failure->armed = true;
  }
  return g_finished_next_handler && g_finished_next_handler(severity, file, line, log_line);
}

// A finished download a network folder refuses once (one call of the
// opener or the reader failing with an error that passes, at its MD5
// check or as its cipher text is opened to be deciphered) fails the
// attempt unchecked and stays as the server sent it, for the next read.
// (Taken for lasting, it was deleted.)
TEST_F(BztDownloadTaskTest, AFinishedDownloadANetworkFolderRefusesOnceStays) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const std::string plain = Bytes(256 * 1024 + 40, 19);
  ASSERT_TRUE(WriteAll(nginx.Www("plain.bin"), plain));
  const std::string key = "0123456789abcdef";
  const std::string key_hex = "30313233343536373839616263646566";
  std::string cipher;
  {
    ASSERT_TRUE(WriteAll(nginx.Www("plain.src"), plain));
    BztFileUtil::BlockFile in(nginx.Www("plain.src"), key, BztFileUtil::kModeRead);
    GrowableBuffer buffer(128);
    int error = 0;
    in.ReadAllEncrypted(&buffer, &error);
    ASSERT_EQ(0, error);
    cipher.assign(static_cast<const char*>(buffer.Ptr()), buffer.Length());
    ASSERT_TRUE(WriteAll(nginx.Www("cipher.bin"), cipher));
  }
  ASSERT_TRUE(nginx.Start("0"));
  const std::string target = Target("out.bin");
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(target).DirName()));
  for (bool enciphered : {false, true}) {
    for (int error : base::test::kPassingOwnFileErrors) {
      for (base::OwnFileCall call : base::test::kOwnFileCalls) {
        SCOPED_TRACE(std::string(enciphered ? "deciphering, " : "md5 check, ") + strerror(error) +
                     " at " + base::test::OwnFileCallName(call));
        ASSERT_TRUE(BztFileUtil::RemoveFile(target));
        EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
          scoped_refptr<network::HttpCgiTaskDispatcher> first = NewDispatcher();
          Outcome outcome;
          scoped_refptr<BztDownloadTask> task = new BztDownloadTask(
              session_, "file-1",
              static_cast<int64_t>(enciphered ? cipher.size() : plain.size()),
              nginx.Url(enciphered ? "cipher.bin" : "plain.bin"), base::FilePath(target), first,
              base::Bind([](Outcome* o, int32_t code, const std::string&) {
                ++o->results;
                o->code = code;
              }, &outcome),
              base::Bind([](Outcome*, const std::string&, uint64_t, uint64_t) {}, &outcome));
          task->SetUrlReplyForTesting(enciphered ? key_hex : "", base::MD5String(plain));
          FinishedFileFailure failure;
          failure.call = call;
          failure.error = error;
          failure.path = target;
          g_finished_file_failure = &failure;
          g_finished_next_handler = logging::GetLogMessageHandler();
          logging::SetLogMessageHandler(&FailTheFinishedFileOnce);
          task->Start();
          const bool ended = PumpUntil([&outcome] { return outcome.results > 0; });
          logging::SetLogMessageHandler(g_finished_next_handler);
          g_finished_file_failure = nullptr;
          std::string why;
          if (!ended)
            why = "the download did not end";
          else if (!failure.armed || !base::OwnFileCallFailureMetForTesting())
            why = "the finished file did not meet the error";
          else if (outcome.code == 0)
            why = "the download succeeded unchecked";
          else if (task->md5_state() != kMd5NotCompared)
            why = "the md5 state is " + std::to_string(task->md5_state());
          else if (!Exists(target) || ReadAll(target) != (enciphered ? cipher : plain))
            why = "the downloaded file is gone";
          task = nullptr;
          first->Close();
          base::RunLoop().RunUntilIdle();
          return why;
        }, std::chrono::seconds(60)));
      }
    }
  }
}

// A finished download whose MD5 check meets a lasting refusal (its
// permissions deny it) is not what was written: the attempt fails, and the
// file is renamed aside (the newer replacing an older copy), never
// deleted.
TEST_F(BztDownloadTaskTest, AFinishedDownloadThatCanNeverBeReadIsSetAside) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const std::string plain = Bytes(64 * 1024 + 40, 23);
  ASSERT_TRUE(WriteAll(nginx.Www("plain.bin"), plain));
  ASSERT_TRUE(nginx.Start("0"));
  const std::string target = Target("out.bin");
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(target).DirName()));
  ASSERT_TRUE(WriteAll(target + ".bad", "older"));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    scoped_refptr<network::HttpCgiTaskDispatcher> first = NewDispatcher();
    Outcome outcome;
    scoped_refptr<BztDownloadTask> task = new BztDownloadTask(
        session_, "file-1", static_cast<int64_t>(plain.size()), nginx.Url("plain.bin"),
        base::FilePath(target), first,
        base::Bind([](Outcome* o, int32_t code, const std::string&) {
          ++o->results;
          o->code = code;
        }, &outcome),
        base::Bind([](Outcome*, const std::string&, uint64_t, uint64_t) {}, &outcome));
    task->SetUrlReplyForTesting("", base::MD5String(plain));
    FinishedFileFailure failure;
    failure.call = base::OwnFileCall::kOpen;
    failure.error = EACCES;
    failure.path = target;
    g_finished_file_failure = &failure;
    g_finished_next_handler = logging::GetLogMessageHandler();
    logging::SetLogMessageHandler(&FailTheFinishedFileOnce);
    task->Start();
    const bool ended = PumpUntil([&outcome] { return outcome.results > 0; });
    logging::SetLogMessageHandler(g_finished_next_handler);
    g_finished_file_failure = nullptr;
    std::string why;
    if (!ended)
      why = "the download did not end";
    else if (!failure.armed || !base::OwnFileCallFailureMetForTesting())
      why = "the finished file did not meet the refusal";
    else if (outcome.code == 0)
      why = "the download succeeded unchecked";
    else if (Exists(target))
      why = "the file stays in the target's place";
    else if (!Exists(target + ".bad") || ReadAll(target + ".bad") != plain)
      why = "the file was not renamed aside";
    task = nullptr;
    first->Close();
    base::RunLoop().RunUntilIdle();
    return why;
  }, std::chrono::seconds(60)));
  ASSERT_TRUE(BztFileUtil::RemoveFile(target + ".bad"));
}

// A partial target longer than the file now on the server: nginx answers
// the range 416 (with a body of its own, which is not written). The target
// is dropped and the download starts over once, without a range; the
// target ends up the server's file and no validator is left.
TEST_F(BztDownloadTaskTest, A416DropsThePartialTargetAndStartsOverOnce) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const std::string source = Bytes(300000, 17);
  ASSERT_TRUE(WriteAll(nginx.Www("short.bin"), source));
  // 1500000000 s: Fri, 14 Jul 2017 02:40:00 GMT, nginx's Last-Modified.
  struct timeval dates[2] = {{1500000000, 0}, {1500000000, 0}};
  ASSERT_EQ(0, utimes(nginx.Www("short.bin").c_str(), dates));
  ASSERT_TRUE(nginx.Start("0"));
  const std::string target = Target("short.bin");
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(target).DirName()));
  ASSERT_TRUE(WriteAll(target, Bytes(400000, 18)));
  // The date matches, so nginx does not turn the range into a 200.
  ASSERT_TRUE(WriteAll(target + ".validator",
                       "tag Fri, 14 Jul 2017 02:40:00 GMT\ntotal 1000000\nlength 400000\n"));

  Outcome outcome;
  RunToEnd(NewTask(nginx.Url("short.bin"), 0, target, false, &outcome), &outcome);
  EXPECT_EQ(0, outcome.code);
  EXPECT_TRUE(ReadAll(target) == source);
  EXPECT_FALSE(Exists(target + ".validator"));
  const std::vector<std::string> log = nginx.AccessLog();
  EXPECT_EQ((std::vector<std::string>{"/short.bin?sign=SECRET-TOKEN|bytes=400000-|416",
                                      "/short.bin?sign=SECRET-TOKEN|-|200"}),
            log);
}

// The stand-in transfer server cuts the body at 40 %, then answers a range
// with the whole file (200): the first attempt fails and keeps its bytes,
// the second starts over from byte 0, and the file is whole.
TEST_F(BztDownloadTaskTest, StandInServerCutsAndIgnoresRanges) {
  base::ScopedTempDir server_dir;
  ASSERT_TRUE(server_dir.CreateUniqueTempDir());
  const std::string source = Bytes(1048576 + 5, 14);
  ASSERT_TRUE(WriteAll(server_dir.GetPath().Append("f.bin").value(), source));
  const std::string ready = server_dir.GetPath().Append("ready.json").value();
  ChildProcess server;
  ASSERT_TRUE(server.Start({"/usr/bin/python3", LUMORA_TRANSFER_SERVER, "--root",
                            server_dir.GetPath().value(), "--port", "0", "--ready-file", ready},
                           server_dir.GetPath().Append("server.log").value()));
  ASSERT_TRUE(PumpUntil([&] { return Exists(ready); }));
  const uint16_t port = network::test::ReadReadyPorts(ready)["port"];
  const std::string base_url = "http://127.0.0.1:" + std::to_string(port);
  auto control = [&](const std::string& json) {
    const std::string body = server_dir.GetPath().Append("control.json").value();
    ASSERT_TRUE(WriteAll(body, json));
    ASSERT_TRUE(Post(base_url + "/control", body, server_dir.GetPath().Append("answer").value()));
  };
  const std::string target = Target("f.bin");
  const std::string url = base_url + "/files/f.bin?token=SECRET";

  control("{\"cut_after\": " + std::to_string(source.size() * 4 / 10) + ", \"count\": 1}");
  Outcome first;
  RunToEnd(NewTask(url, static_cast<int64_t>(source.size()), target, false, &first), &first);
  EXPECT_EQ(1, first.code);
  int64_t partial = 0;
  ASSERT_TRUE(base::GetFileSize(base::FilePath(target), &partial));
  EXPECT_EQ(static_cast<int64_t>(source.size() * 4 / 10), partial);

  control("{\"ignore_range\": true}");
  Outcome second;
  RunToEnd(NewTask(url, static_cast<int64_t>(source.size()), target, false, &second), &second);
  EXPECT_EQ(0, second.code);
  EXPECT_TRUE(ReadAll(target) == source);
}

// A partial target whose stored validator holds a date with a two-digit
// year, in the form servers write it (RFC 1123's shape or asctime), is
// continued: the answer to its range carries that date again and is read
// as the same strong validator, so only the rest is fetched and nothing
// starts over.
TEST_F(BztDownloadTaskTest, AStoredValidatorWithATwoDigitYearDateIsContinued) {
  struct Case {
    const char* form;
    const char* tag;
  };
  // 784111777 s: Sun, 06 Nov 1994 08:49:37 GMT.
  const std::vector<Case> cases = {
      {"rfc1123_yy", "Sun, 06 Nov 94 08:49:37 GMT"},
      {"asctime_yy", "Sun Nov  6 08:49:37 94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    base::ScopedTempDir server_dir;
    ASSERT_TRUE(server_dir.CreateUniqueTempDir());
    const std::string source = Bytes(300000, 23);
    const std::string served = server_dir.GetPath().Append("dated.bin").value();
    ASSERT_TRUE(WriteAll(served, source));
    struct timeval dates[2] = {{784111777, 0}, {784111777, 0}};
    ASSERT_EQ(0, utimes(served.c_str(), dates));
    const std::string ready = server_dir.GetPath().Append("ready.json").value();
    ChildProcess server;
    ASSERT_TRUE(server.Start({"/usr/bin/python3", LUMORA_TRANSFER_SERVER, "--root",
                              server_dir.GetPath().value(), "--port", "0", "--ready-file", ready},
                             server_dir.GetPath().Append("server.log").value()));
    ASSERT_TRUE(PumpUntil([&] { return Exists(ready); }));
    const uint16_t port = network::test::ReadReadyPorts(ready)["port"];
    const std::string base_url = "http://127.0.0.1:" + std::to_string(port);
    const std::string control = server_dir.GetPath().Append("control.json").value();
    ASSERT_TRUE(WriteAll(control, std::string(R"({"validators": "date", "answer_date": 60, "date_form": ")") +
                                      c.form + "\"}"));
    ASSERT_TRUE(Post(base_url + "/control", control, server_dir.GetPath().Append("answer").value()));

    const std::string target = Target(std::string(c.form) + ".bin");
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(target).DirName()));
    ASSERT_TRUE(WriteAll(target, source.substr(0, 100000)));
    ASSERT_TRUE(WriteAll(target + ".validator", std::string("tag ") + c.tag + "\ntotal 300000\nlength 100000\n"));

    ScopedLogCapture logs;
    Outcome outcome;
    RunToEnd(NewTask(base_url + "/files/dated.bin", static_cast<int64_t>(source.size()), target, false, &outcome),
             &outcome);
    EXPECT_EQ(0, outcome.code);
    EXPECT_TRUE(ReadAll(target) == source) << "not the server's file whole";
    for (const ScopedLogCapture::Line& line : logs.lines())
      EXPECT_EQ(std::string::npos, line.message.find("starting over")) << line.message;

    // What the server was asked: the rest, once, under the stored date.
    const std::string requests = server_dir.GetPath().Append("requests.json").value();
    const std::string fetch =
        "/usr/bin/python3 -c 'import sys, json, urllib.request as u; "
        "open(sys.argv[2], \"w\").write(\"\\n\".join(\"%s|%s|%s|%d\" % (r[\"path\"], r[\"range\"], "
        "r[\"if_range\"], r[\"status\"]) for r in json.load(u.urlopen(sys.argv[1]))))' '" +
        base_url + "/requests' '" + requests + "'";
    ASSERT_EQ(0, system(fetch.c_str()));
    EXPECT_EQ(std::string("/files/dated.bin|bytes=100000-|") + c.tag + "|206", ReadAll(requests));
  }
}

// The dispatcher closes mid-transfer (the program's orderly end): the
// download ends as cancelled and keeps its partial target with the
// validator; the next attempt, on a dispatcher of its own, asks for the
// rest only and the target is whole.
TEST_F(BztDownloadTaskTest, ADispatcherClosedMidTransferLeavesTheTargetToContinue) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const std::string source = Bytes(4 * 1048576 + 7, 19);
  ASSERT_TRUE(WriteAll(nginx.Www("closed.bin"), source));
  ASSERT_TRUE(nginx.Start("512k"));
  const std::string target = Target("closed.bin");

  Outcome first;
  ASSERT_NO_FATAL_FAILURE(CutByClosingTheDispatcher(
      nginx.Url("closed.bin"), static_cast<int64_t>(source.size()), target, &first));
  EXPECT_EQ(1, first.code);
  int64_t partial = 0;
  ASSERT_TRUE(base::GetFileSize(base::FilePath(target), &partial));
  ASSERT_GT(partial, 0);
  ASSERT_LT(static_cast<uint64_t>(partial), source.size());
  EXPECT_TRUE(ReadAll(target) == source.substr(0, static_cast<size_t>(partial)));
  EXPECT_TRUE(Exists(target + ".validator"));

  nginx.Stop();
  ASSERT_TRUE(nginx.Start("0"));
  Outcome second;
  RunToEnd(NewTask(nginx.Url("closed.bin"), static_cast<int64_t>(source.size()), target, false,
                   &second),
           &second);
  EXPECT_EQ(0, second.code);
  EXPECT_TRUE(ReadAll(target) == source);
  EXPECT_FALSE(Exists(target + ".validator"));
  const std::vector<std::string> log = nginx.AccessLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("/closed.bin?sign=SECRET-TOKEN|bytes=" + std::to_string(partial) + "-|206",
            log.back());
}

// A download still waiting for the dispatcher's one connection when the
// dispatcher closes was never sent: the partial target and the validator an
// earlier attempt left stay as they were, and the next attempt continues them.
TEST_F(BztDownloadTaskTest, ADownloadQueuedWhenItsDispatcherClosesKeepsItsValidator) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const std::string source = Bytes(4 * 1048576 + 7, 21);
  ASSERT_TRUE(WriteAll(nginx.Www("queued.bin"), source));
  ASSERT_TRUE(WriteAll(nginx.Www("blocker.bin"), Bytes(4 * 1048576, 22)));
  ASSERT_TRUE(nginx.Start("512k"));
  const std::string target = Target("queued.bin");

  // An earlier attempt, cut by a close, leaves a head of the file.
  Outcome first;
  ASSERT_NO_FATAL_FAILURE(CutByClosingTheDispatcher(
      nginx.Url("queued.bin"), static_cast<int64_t>(source.size()), target, &first));
  int64_t partial = 0;
  ASSERT_TRUE(base::GetFileSize(base::FilePath(target), &partial));
  ASSERT_GT(partial, 0);
  ASSERT_TRUE(Exists(target + ".validator"));

  // The blocker holds the new dispatcher's one connection; the download
  // waits behind it when the dispatcher closes.
  Outcome blocker, queued;
  NewTask(nginx.Url("blocker.bin"), 4 * 1048576, Target("blocker.bin"), false, &blocker)->Start();
  ASSERT_TRUE(PumpUntil([&] { return blocker.last_downloaded > 0 || blocker.results > 0; }));
  ASSERT_EQ(0, blocker.results) << "the blocker ended before the dispatcher closed";
  NewTask(nginx.Url("queued.bin"), static_cast<int64_t>(source.size()), target, false, &queued)
      ->Start();
  base::RunLoop().RunUntilIdle();
  dispatcher_->Close();
  ASSERT_TRUE(PumpUntil([&] { return blocker.results > 0 && queued.results > 0; }));
  EXPECT_NE(0, queued.code);
  int64_t kept = 0;
  ASSERT_TRUE(base::GetFileSize(base::FilePath(target), &kept));
  EXPECT_EQ(partial, kept);
  EXPECT_TRUE(Exists(target + ".validator")) << "the queued download dropped the validator";

  nginx.Stop();
  ASSERT_TRUE(nginx.Start("0"));
  dispatcher_ = NewDispatcher();
  Outcome last;
  RunToEnd(NewTask(nginx.Url("queued.bin"), static_cast<int64_t>(source.size()), target, false,
                   &last),
           &last);
  EXPECT_EQ(0, last.code);
  EXPECT_TRUE(ReadAll(target) == source);
  const std::vector<std::string> log = nginx.AccessLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("/queued.bin?sign=SECRET-TOKEN|bytes=" + std::to_string(partial) + "-|206",
            log.back());
}

// A one-range attempt is cut and leaves its partial target with a
// validator; the next attempt goes as two ranges and completes the file.
// No validator of the older attempt stays beside the whole target, where
// it would outlive the file into the cache.
TEST_F(BztDownloadTaskTest, TwoRangesAfterAOneRangeAttemptLeaveNoValidator) {
  base::ScopedTempDir server_dir;
  ASSERT_TRUE(server_dir.CreateUniqueTempDir());
  const std::string source = Bytes(6 * 1048576 + 3, 20);
  ASSERT_TRUE(WriteAll(server_dir.GetPath().Append("two.bin").value(), source));
  const std::string ready = server_dir.GetPath().Append("ready.json").value();
  ChildProcess server;
  ASSERT_TRUE(server.Start({"/usr/bin/python3", LUMORA_TRANSFER_SERVER, "--root",
                            server_dir.GetPath().value(), "--port", "0", "--ready-file", ready},
                           server_dir.GetPath().Append("server.log").value()));
  ASSERT_TRUE(PumpUntil([&] { return Exists(ready) || !server.IsRunning(); }));
  ASSERT_TRUE(Exists(ready)) << "the stand-in transfer server " << server.ExitDescription()
                             << ": " << server.OutputTail();
  const uint16_t port = network::test::ReadReadyPorts(ready)["port"];
  const std::string base_url = "http://127.0.0.1:" + std::to_string(port);
  const std::string body = server_dir.GetPath().Append("control.json").value();
  ASSERT_TRUE(WriteAll(body, "{\"cut_after\": 1000000, \"count\": 1}"));
  ASSERT_TRUE(Post(base_url + "/control", body, server_dir.GetPath().Append("answer").value()));
  const std::string target = Target("two.bin");
  const std::string url = base_url + "/files/two.bin?token=SECRET";

  Outcome first;
  RunToEnd(NewTask(url, static_cast<int64_t>(source.size()), target, false, &first), &first);
  EXPECT_EQ(1, first.code);
  ASSERT_TRUE(Exists(target + ".validator"));

  Outcome second;
  scoped_refptr<BztDownloadTask> task =
      NewTask(url, static_cast<int64_t>(source.size()), target, true, &second);
  RunToEnd(task, &second);
  EXPECT_EQ(0, second.code);
  EXPECT_TRUE(task->concurrent());
  EXPECT_TRUE(ReadAll(target) == source);
  for (const char* suffix : {".validator", "-m", "-f"})
    EXPECT_FALSE(Exists(target + suffix)) << suffix;
}

}  // namespace
}  // namespace protocol
}  // namespace conversation

namespace conversation {
namespace protocol {
namespace {

// Our piece packages against the stand-in's own reading of them: two
// pieces of one file, the second completing it.
TEST(BztPieceUploadStandInTest, PiecesRoundTrip) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string ready = dir.GetPath().Append("ready.json").value();
  ChildProcess server;
  ASSERT_TRUE(server.Start({"/usr/bin/python3", LUMORA_TRANSFER_SERVER, "--root",
                            dir.GetPath().value(), "--port", "0", "--ready-file", ready},
                           dir.GetPath().Append("server.log").value()));
  base::MessageLoopForIO loop;
  ASSERT_TRUE(PumpUntil([&] { return Exists(ready); }));
  const uint16_t port = network::test::ReadReadyPorts(ready)["port"];
  const std::string file = Bytes(3000, 21);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/bzt_handler/m?bmd5=m";
  struct Step {
    uint64_t offset;
    size_t length;
    int32_t complete;
    uint64_t next;
  };
  for (const Step& step : std::vector<Step>{{0, 1000, 0, 1000}, {1000, 2000, 1, 3000}}) {
    lumora::bzt_protocol::BztUploadRequestPackage piece;
    piece.upload_key = "\x01\x02key";
    piece.file_sha1 = std::string(20, '\x33');
    piece.file_size = file.size();
    piece.offset = step.offset;
    piece.data = file.substr(step.offset, step.length);
    const std::string request_path = dir.GetPath().Append("piece").value();
    const std::string reply_path = dir.GetPath().Append("reply").value();
    ASSERT_TRUE(WriteAll(request_path, lumora::bzt_protocol::BuildPieceRequest(piece)));
    ASSERT_TRUE(Post(url, request_path, reply_path));
    const std::string answer = ReadAll(reply_path);
    lumora::bzt_protocol::BztPackageHead head;
    ASSERT_TRUE(lumora::bzt_protocol::BztPackageHead::Unpack(
        answer.substr(0, lumora::bzt_protocol::kBztHeadSize), &head));
    ASSERT_EQ(lumora::bzt_protocol::kBztHeadSize + head.body_length, answer.size());
    std::shared_ptr<lumora::bzt_protocol::BztUploadResponsePackage> reply;
    ASSERT_TRUE(lumora::bzt_protocol::BztUploadResponsePackage::Parse(
        answer.substr(lumora::bzt_protocol::kBztHeadSize), &reply));
    EXPECT_EQ(step.complete, reply->complete);
    EXPECT_EQ(step.next, reply->next_offset);
  }
  EXPECT_TRUE(ReadAll(dir.GetPath().Append("uploads").Append("01026b6579").value()) == file);
}

}  // namespace
}  // namespace protocol
}  // namespace conversation

namespace conversation {
namespace protocol {
namespace {

constexpr char kHkey[] = "0123456789abcdef";
constexpr char kSk2[] = "fedcba9876543210";

// The address comes from "get_bzt_download_url" of the stand-in CGI
// server (TLS, the session keys); the bytes from nginx.
class BztDownloadCgiTest : public BztDownloadTaskTest {
 protected:
  void SetUp() override {
    BztDownloadTaskTest::SetUp();
    if (!authority_.Make()) {
      FAIL() << "no test certificate authority: " << authority_.error() << authority_.skip_reason();
    }
    ASSERT_TRUE(server_.Start(&authority_, kHkey, kSk2))
        << "the stand-in CGI server did not start: " << server_.last_error() << " "
        << server_.skip_reason();
    network::SetTrustedRootsForTesting(&authority_.ca_pems());
    network::SetCgiServerHost(server_.host());
  }
  void TearDown() override {
    network::SetTrustedRootsForTesting(nullptr);
    BztDownloadTaskTest::TearDown();
  }

  network::test::TestAuthority authority_;
  ::protocol::test::CgiServerPeer server_;
};

TEST_F(BztDownloadCgiTest, AddressKeyAndResultCodesFromTheCgi) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Init());
  ASSERT_FALSE(nginx.program().empty()) << "nginx is not installed (scripts/setup installs it)";
  const std::string plain = Bytes(300000, 31);
  ASSERT_TRUE(WriteAll(nginx.Www("p.src"), plain));
  std::string cipher;
  ASSERT_TRUE(BztFileUtil::AesEcbEncrypt(kHkey, plain, true, &cipher));
  ASSERT_TRUE(WriteAll(nginx.Www("c.bin"), cipher));
  ASSERT_TRUE(nginx.Start("0"));
  ASSERT_TRUE(server_.ControlHandler(
      "get_bzt_download_url",
      R"({"files": {"enc-1": {"url": ")" + nginx.Url("c.bin") +
          R"(", "aeskey": "30313233343536373839616263646566", "md5": ")" +
          base::MD5String(plain) + R"(", "size": )" + std::to_string(cipher.size()) + "}}}"))
      << server_.last_error();
  ASSERT_TRUE(server_.AddFaults("get_bzt_download_url",
                                R"([{"result": {"errCode": -9012, "message": "gone"}}])"));

  struct Case {
    const char* what;
    const char* file_id;
    int64_t size;  // what the caller believes
    int32_t code;
  };
  const std::vector<Case> cases = {
      {"head code -9012", "enc-1", 0, 410},
      {"unknown file", "nobody", 0, 400},
      // The caller's size is stale: the reply's wins and the leftover
      // bytes of the target are thrown away.
      {"deciphered, size from the reply", "enc-1", 17, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = Target("cgi.bin");
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(target).DirName()));
    ASSERT_TRUE(WriteAll(target, "leftover"));
    Outcome outcome;
    scoped_refptr<BztDownloadTask> task = new BztDownloadTask(
        session_, c.file_id, c.size, std::string(), base::FilePath(target), dispatcher_,
        base::Bind(
            [](Outcome* o, int32_t code, const std::string&) {
              ++o->results;
              o->code = code;
            },
            &outcome),
        BztDownloadTask::ProgressCallback());
    RunToEnd(task, &outcome);
    EXPECT_EQ(c.code, outcome.code);
    if (c.code == 0) {
      EXPECT_TRUE(ReadAll(target) == plain);
      EXPECT_EQ(kMd5Matched, task->md5_state());
      EXPECT_EQ("enc-1", task->statistics()->request_file_id);
      EXPECT_EQ(std::string::npos, task->statistics()->download_url.find("SECRET"));
    }
  }
}

}  // namespace
}  // namespace protocol
}  // namespace conversation

namespace conversation {
namespace protocol {
namespace {

// An address served over TLS by a server whose certificate chains to an
// authority the program trusts through its settings (not the system's
// store): such a file downloads, and only while that authority is trusted.
TEST_F(BztDownloadTaskTest, TlsAddressesAreCheckedAgainstTheProgramsTrustedRoots) {
  network::test::TestAuthority authority;
  ASSERT_TRUE(authority.Make()) << "no test certificate authority: " << authority.error();
  base::ScopedTempDir server_dir;
  ASSERT_TRUE(server_dir.CreateUniqueTempDir());
  const std::string source = Bytes(70000, 21);
  ASSERT_TRUE(WriteAll(server_dir.GetPath().Append("page.png").value(), source));
  const std::string ready = server_dir.GetPath().Append("ready.json").value();
  ChildProcess server;
  ASSERT_TRUE(server.Start(
      {"/usr/bin/python3", LUMORA_TRANSFER_SERVER, "--root", server_dir.GetPath().value(),
       "--port", "0", "--ready-file", ready, "--tls-cert",
       authority.CertPath(network::test::TestAuthority::kGoodLeaf), "--tls-key",
       authority.KeyPath(network::test::TestAuthority::kGoodLeaf), "--tls-bind", "127.0.0.1"},
      server_dir.GetPath().Append("server.log").value()));
  ASSERT_TRUE(PumpUntil([&] { return Exists(ready); }));
  const uint16_t tls_port = network::test::ReadReadyPorts(ready)["tls_port"];
  const std::string url = "https://127.0.0.1:" + std::to_string(tls_port) + "/files/page.png";

  Outcome untrusted;
  RunToEnd(NewTask(url, 0, Target("untrusted.png"), false, &untrusted), &untrusted);
  EXPECT_NE(0, untrusted.code);

  network::SetTrustedRootsForTesting(&authority.ca_pems());
  Outcome trusted;
  RunToEnd(NewTask(url, 0, Target("trusted.png"), false, &trusted), &trusted);
  network::SetTrustedRootsForTesting(nullptr);
  EXPECT_EQ(0, trusted.code);
  EXPECT_TRUE(ReadAll(Target("trusted.png")) == source);
}

}  // namespace
}  // namespace protocol
}  // namespace conversation
