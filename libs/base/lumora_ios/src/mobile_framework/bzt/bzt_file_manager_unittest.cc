#include "bzt/bzt_file_manager.h"

#include <openssl/sha.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/md5.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "bzt/bzt_service.h"
#include "common/service/service_test_util.h"
#include "common/logging/logging_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "conversation/protocol/bzt/upload_stand_ins_test_util.h"
#include "gtest/gtest.h"
#include "network/curl_connection.h"
#include "protocol/common/io_context.h"
#include "protocol/task/protocol_task.h"

namespace {

using conversation::protocol::test::PatternBytes;
using conversation::protocol::test::ReadWhole;
using network::test::PumpUntil;

class TestIOContext final : public protocol::IOContext {
 public:
  TestIOContext(scoped_refptr<LoginSession> session,
                scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher)
      : session_(std::move(session)), dispatcher_(std::move(dispatcher)) {}
  scoped_refptr<LoginSession> GetLoginSession() override { return session_; }
  scoped_refptr<GapHubLogicTCP> GetGapHubLogic() override { return nullptr; }
  scoped_refptr<network::HttpCgiTaskDispatcher> GetCgiDispatcher() override {
    return dispatcher_;
  }

 private:
  scoped_refptr<LoginSession> session_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
};

struct Done {
  int calls = 0;
  int64_t code = -1;
  std::string id;
  std::string third;  // MD5 of an upload, path of a download
};

BztFileManager::DoneCallback Record(Done* done) {
  return base::Bind(
      [](Done* d, int64_t code, const std::string& id, const std::string& third) {
        ++d->calls;
        d->code = code;
        d->id = id;
        d->third = third;
      },
      done);
}

// Part uploads the stand-in holds unanswered ({"hold_parts": true}).
template <typename Requests>
int HeldParts(const Requests& requests) {
  int held = 0;
  for (const auto& seen : requests) {
    held += seen.status == 0 &&
            (seen.path == "/uploadpart" || seen.path.find("/bzt_handler/") == 0);
  }
  return held;
}

// Threads 0 and 7 both on the test's loop, the manager on a fake account
// whose protocol context reaches the stand-ins.
class BztFileManagerTest : public conversation::protocol::test::UploadStandInsTest {
 protected:
  BztFileManagerTest() : UploadStandInsTest(/*ui_on_loop=*/true) {}

  void SetUp() override {
    UploadStandInsTest::SetUp();
    if (HasFatalFailure())
      return;
    io_ = std::make_unique<TestIOContext>(session_, dispatcher_);
    context_.set_io_context(io_.get());
    context_.set_profile_path(dir_.GetPath().Append("profile"));
    manager_ = std::make_unique<BztFileManager>(&context_);
  }
  void TearDown() override {
    manager_.reset();
    context_.set_io_context(nullptr);
    io_.reset();
    base::RunLoop().RunUntilIdle();
    UploadStandInsTest::TearDown();
  }

  int UploadInits() {
    int inits = 0;
    for (const Seen& seen : Requests())
      inits += seen.path == "/uploadinit";
    return inits;
  }

  std::unique_ptr<TestIOContext> io_;
  FakeServiceContext context_;
  std::unique_ptr<BztFileManager> manager_;
};

// Two callers upload one document and share one transfer; the file id
// then downloads into the cache, and a second request is answered from
// the cache before the call returns.
TEST_F(BztFileManagerTest, UploadSharedThenDownloadedByFileId) {
  const std::string bytes = PatternBytes(2500000, 11);
  const std::string path = Local("slides.pdf", bytes);
  Done first;
  Done second;
  uint64_t last_progress = 0;
  manager_->UploadLocalFile(base::FilePath(path), false, Record(&first),
                            base::Bind([](uint64_t* last, const std::string&, uint64_t done,
                                          uint64_t) { *last = done; },
                                       &last_progress));
  ASSERT_TRUE(manager_->GetUploadJob(path));
  EXPECT_TRUE(manager_->GetUploadJob(path)->running);
  manager_->UploadLocalFile(base::FilePath(path), false, Record(&second),
                            BztFileManager::ProgressCallback());
  ASSERT_TRUE(PumpUntil([&] { return first.calls > 0 && second.calls > 0; }));
  EXPECT_EQ(0, first.code);
  EXPECT_EQ(first.id, second.id);
  EXPECT_EQ(first.third, second.third);
  EXPECT_EQ(1, UploadInits()) << "one transfer for both callers";
  EXPECT_GT(last_progress, 0u);
  EXPECT_FALSE(manager_->GetUploadJob(path)) << "a good upload leaves no job";

  pb::BztDownloadParam request;
  request.set_file_id(first.id);
  Done got;
  manager_->DownloadByBztParam(request, Record(&got), BztFileManager::ProgressCallback());
  ASSERT_TRUE(PumpUntil([&] { return got.calls > 0; }));
  ASSERT_EQ(0, got.code);
  EXPECT_EQ(manager_->GetDownloadDirectory().Append(BztFileManager::DownloadKey(first.id)).value(),
            got.third);
  EXPECT_TRUE(ReadWhole(got.third) == bytes);
  EXPECT_FALSE(base::PathExists(base::FilePath(got.third + ".tmp")));

  Done cached;
  manager_->DownloadByBztParam(request, Record(&cached), BztFileManager::ProgressCallback());
  EXPECT_EQ(1, cached.calls) << "answered before the call returns";
  EXPECT_EQ(0, cached.code);
  EXPECT_EQ(got.third, cached.third);
}

// A download the peer cuts at 40 % is not a file in the cache: the final
// path stays empty, and the next request for the same file fetches again,
// continuing from the partial ".tmp" file.
TEST_F(BztFileManagerTest, ACutDownloadIsContinuedNotServedAsComplete) {
  const std::string bytes = PatternBytes(1000000, 15);
  ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/page.bin", bytes));
  Control(R"({"cut_after": 400000, "count": 1})");
  const std::string url = plain_ + "/files/page.bin?token=t1";
  const base::FilePath final_path =
      manager_->GetDownloadDirectory().Append(BztFileManager::DownloadKey(url));
  Done cut;
  manager_->DownloadByUrl(url, Record(&cut), BztFileManager::ProgressCallback());
  ASSERT_TRUE(PumpUntil([&] { return cut.calls > 0; }));
  EXPECT_NE(0, cut.code);
  EXPECT_FALSE(base::PathExists(final_path)) << "a failed download is no file in the cache";
  EXPECT_EQ(400000u, ReadWhole(final_path.value() + ".tmp").size());
  std::string cached = "unset";
  manager_->GetDownloadedFilePath(
      url, base::Bind([](std::string* out, const std::string& path) { *out = path; }, &cached));
  EXPECT_EQ("", cached);

  Done again;
  manager_->DownloadByUrl(url, Record(&again), BztFileManager::ProgressCallback());
  EXPECT_EQ(0, again.calls) << "not answered from the cache";
  ASSERT_TRUE(PumpUntil([&] { return again.calls > 0; }));
  ASSERT_EQ(0, again.code);
  EXPECT_EQ(final_path.value(), again.third);
  EXPECT_TRUE(ReadWhole(again.third) == bytes);
  EXPECT_FALSE(base::PathExists(base::FilePath(final_path.value() + ".tmp")));
  std::vector<std::string> ranges;
  for (const Seen& seen : Requests()) {
    if (seen.path == "/files/page.bin")
      ranges.push_back(seen.range);
  }
  EXPECT_EQ((std::vector<std::string>{"", "bytes=400000-"}), ranges);
}

// A page by address (no size, no MD5) is cut at 400000 bytes; between the
// cut and the retry the file on the server changes, or the server answers
// the range its own way. The retry continues the partial file only when
// the answer proves it is the same file from the byte asked for; else the
// download starts over from byte 0, once. The caller gets the server's
// current file whole, and nothing of the attempts is left beside it.
TEST_F(BztFileManagerTest, AResumeContinuesOnlyTheSameFile) {
  const std::string before = PatternBytes(1000000, 21);
  struct Case {
    const char* what;
    const char* first_control;  // before the cut attempt
    std::string after;          // the file the retry finds
    const char* retry_control;
    bool same_mtime;  // the new file keeps the old one's date
    std::vector<std::string> ranges;
  };
  const std::vector<Case> cases = {
      {"unchanged: continued", "{}", before, "{}", false, {"", "bytes=400000-"}},
      {"changed, If-Range honoured: a 200 with the new file", "{}", PatternBytes(1000000, 22),
       "{}", false, {"", "bytes=400000-"}},
      {"changed, If-Range ignored: another ETag in the 206", "{}", PatternBytes(1000000, 23),
       R"({"ignore_if_range": true})", false, {"", "bytes=400000-", ""}},
      {"changed, Last-Modified only and the same date: another total", R"({"validators": "date"})",
       PatternBytes(1200000, 24), R"({"ignore_if_range": true})", true,
       {"", "bytes=400000-", ""}},
      {"changed, Range ignored: a 200 with the new file", "{}", PatternBytes(1000000, 25),
       R"({"ignore_range": true})", false, {"", "bytes=400000-"}},
      {"shrunk below the partial file: 416", "{}", PatternBytes(300000, 26),
       R"({"ignore_if_range": true})", false, {"", "bytes=400000-", ""}},
      {"no validator: not continued", R"({"validators": "none"})", PatternBytes(1000000, 27),
       R"({"ignore_if_range": true})", false, {"", ""}},
      // The stand-in honours If-Range, but the date cannot tell the files apart.
      {"changed, Last-Modified only within a second of Date: not continued",
       R"({"validators": "date", "answer_date": 0})", PatternBytes(1000000, 28), "{}", true,
       {"", ""}},
  };
  const std::string served = root_ + "/page.bin";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control(R"({"reset": true})");
    Control(c.first_control);
    Control(R"({"cut_after": 400000, "count": 1})");
    ASSERT_TRUE(conversation::protocol::test::WriteWhole(served, before));
    struct timeval dates[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(0, utimes(served.c_str(), dates));
    // Each case its own address, so its own cache entry.
    const std::string url = plain_ + "/files/page.bin?case=" + std::to_string(n++);
    const base::FilePath final_path =
        manager_->GetDownloadDirectory().Append(BztFileManager::DownloadKey(url));
    const base::FilePath partial(final_path.value() + ".tmp");
    const base::FilePath validator(final_path.value() + ".tmp.validator");
    Done cut;
    manager_->DownloadByUrl(url, Record(&cut), BztFileManager::ProgressCallback());
    ASSERT_TRUE(PumpUntil([&] { return cut.calls > 0; }));
    ASSERT_NE(0, cut.code);
    ASSERT_EQ(400000u, ReadWhole(partial.value()).size());
    // No validator, or only a weak date: nothing is kept to continue by.
    EXPECT_EQ(std::string(c.first_control).find("none") == std::string::npos &&
                  std::string(c.first_control).find("answer_date") == std::string::npos,
              base::PathExists(validator));

    ASSERT_TRUE(conversation::protocol::test::WriteWhole(served, c.after));
    if (c.same_mtime) {
      ASSERT_EQ(0, utimes(served.c_str(), dates));
    }
    Control(c.retry_control);
    Done again;
    manager_->DownloadByUrl(url, Record(&again), BztFileManager::ProgressCallback());
    ASSERT_TRUE(PumpUntil([&] { return again.calls > 0; }));
    EXPECT_EQ(0, again.code);
    EXPECT_TRUE(ReadWhole(final_path.value()) == c.after) << "not the server's file whole";
    EXPECT_FALSE(base::PathExists(partial));
    EXPECT_FALSE(base::PathExists(validator));
    std::vector<std::string> ranges;
    for (const Seen& seen : Requests()) {
      if (seen.path == "/files/page.bin") {
        ranges.push_back(seen.range);
        EXPECT_EQ(seen.range.empty(), seen.if_range.empty()) << "a range goes with If-Range";
      }
    }
    EXPECT_EQ(c.ranges, ranges);
  }
}

// A validator that does not describe the partial file beside it, or that
// cannot be read, is no validator: the retry starts over from byte 0.
TEST_F(BztFileManagerTest, AStaleOrUnreadableValidatorStartsOver) {
  const std::string bytes = PatternBytes(1000000, 31);
  ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/page.bin", bytes));
  struct Case {
    const char* what;
    std::function<void(const std::string& partial, const std::string& validator)> spoil;
  };
  const std::vector<Case> cases = {
      // A partial file longer than the validator's own length is a head
      // of the file (an attempt that ended without a completion), but not
      // one as long as the whole file.
      {"the partial file grew to the whole file's length",
       [](const std::string& partial, const std::string&) {
         std::ofstream(partial, std::ios::binary | std::ios::app) << std::string(600000, 'x');
       }},
      {"garbage", [](const std::string&, const std::string& validator) {
         ASSERT_TRUE(conversation::protocol::test::WriteWhole(validator, "tag\r\n\x01\x02"));
       }},
      {"a header value with a line break",
       [](const std::string&, const std::string& validator) {
         std::string text = ReadWhole(validator);
         text.replace(text.find("tag ") + 4, 0, "\"x\"\r\nCookie: y ");
         ASSERT_TRUE(conversation::protocol::test::WriteWhole(validator, text));
       }},
      {"too long", [](const std::string&, const std::string& validator) {
         ASSERT_TRUE(conversation::protocol::test::WriteWhole(
             validator, "tag \"" + std::string(100000, 'a') + "\"\ntotal 1000000\nlength 400000\n"));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control(R"({"reset": true})");
    Control(R"({"cut_after": 400000, "count": 1})");
    const std::string url = plain_ + "/files/page.bin?stale=" + std::to_string(n++);
    const base::FilePath final_path =
        manager_->GetDownloadDirectory().Append(BztFileManager::DownloadKey(url));
    const std::string partial = final_path.value() + ".tmp";
    const std::string validator = partial + ".validator";
    Done cut;
    manager_->DownloadByUrl(url, Record(&cut), BztFileManager::ProgressCallback());
    ASSERT_TRUE(PumpUntil([&] { return cut.calls > 0; }));
    ASSERT_NE(0, cut.code);
    ASSERT_TRUE(base::PathExists(base::FilePath(validator)));
    c.spoil(partial, validator);
    Done again;
    manager_->DownloadByUrl(url, Record(&again), BztFileManager::ProgressCallback());
    ASSERT_TRUE(PumpUntil([&] { return again.calls > 0; }));
    EXPECT_EQ(0, again.code);
    EXPECT_TRUE(ReadWhole(final_path.value()) == bytes);
    EXPECT_FALSE(base::PathExists(base::FilePath(validator)));
    std::vector<std::string> ranges;
    for (const Seen& seen : Requests()) {
      if (seen.path == "/files/page.bin")
        ranges.push_back(seen.range);
    }
    EXPECT_EQ((std::vector<std::string>{"", ""}), ranges);
  }
}

// The child's side of BztKilledDownloadTest: what it downloads, where
// and from whom, in its environment.
constexpr char kKilledChild[] = "LUMORA_BZT_KILLED_DOWNLOAD_CHILD";
constexpr char kChildProfile[] = "LUMORA_BZT_CHILD_PROFILE";
constexpr char kChildCgiHost[] = "LUMORA_BZT_CHILD_CGI_HOST";
constexpr char kChildAuthority[] = "LUMORA_BZT_CHILD_AUTHORITY";
constexpr char kChildUrl[] = "LUMORA_BZT_CHILD_URL";
constexpr char kChildFileId[] = "LUMORA_BZT_CHILD_FILE_ID";

std::string Setting(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

// The stand-in's ETag of |bytes|.
std::string StandInTag(const std::string& bytes) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 15]);
  }
  return "\"" + hex.substr(0, 20) + "\"";
}

// A download that the program's end cuts short: it runs in a child
// process of this binary, against this process's stand-ins and in its
// profile folder, and the child is killed with SIGKILL mid-transfer, so
// that no completion of any kind runs. In the child the fixture only sets
// up what the download needs.
class BztKilledDownloadTest : public BztFileManagerTest {
 protected:
  void SetUp() override {
    if (!getenv(kKilledChild)) {
      BztFileManagerTest::SetUp();
      return;
    }
    ASSERT_FALSE(conversation::protocol::test::TestDocuments().empty());
    std::string pem;
    ASSERT_TRUE(base::ReadFileToString(base::FilePath(Setting(kChildAuthority)), &pem));
    child_roots_.push_back(pem);
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
    network::SetTrustedRootsForTesting(&child_roots_);
    network::SetCgiServerHost(Setting(kChildCgiHost));
    network::SetHttpsSwitch(true);
    net::SetProxyInfoSource(nullptr);
    started_ = true;
    dispatcher_ =
        new network::HttpCgiTaskDispatcher(false, "lumora_conversation_handler", false, 1);
    session_ = new login_test::KeySession(5150, conversation::protocol::test::kUploadHkey,
                                          conversation::protocol::test::kUploadSk2);
    io_ = std::make_unique<TestIOContext>(session_, dispatcher_);
    context_.set_io_context(io_.get());
    context_.set_profile_path(base::FilePath(Setting(kChildProfile)));
    manager_ = std::make_unique<BztFileManager>(&context_);
  }

  // The child: the download, until the parent kills it.
  void RunChild() {
    Done done;
    if (Setting(kChildFileId).empty()) {
      manager_->DownloadByUrl(Setting(kChildUrl), Record(&done),
                              BztFileManager::ProgressCallback());
    } else {
      pb::BztDownloadParam request;
      request.set_file_id(Setting(kChildFileId));
      manager_->DownloadByBztParam(request, Record(&done), BztFileManager::ProgressCallback());
    }
    if (PumpUntil([&] { return done.calls > 0; }))
      printf("the download ended with %d\n", static_cast<int>(done.code));
  }

  // Starts the download of |url|, or of |file_id| when it is not empty, in
  // a child process of this binary against this process's stand-ins and in
  // its profile folder.
  void StartChild(const std::string& url,
                  const std::string& file_id,
                  network::test::ChildProcess* child) {
    const std::string authority = dir_.GetPath().Append("authority.pem").value();
    ASSERT_FALSE(authority_.ca_pems().empty());
    ASSERT_TRUE(conversation::protocol::test::WriteWhole(authority, authority_.ca_pems()[0]));
    // Whatever the child leaves in its temporary folder goes with ours.
    const base::FilePath child_tmp = dir_.GetPath().Append("child-tmp");
    ASSERT_TRUE(base::CreateDirectory(child_tmp));
    char self[4096];
    const ssize_t self_length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(self_length, 0);
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      if (strncmp(*entry, "TMPDIR=", 7) != 0)
        env.push_back(*entry);
    }
    env.push_back(std::string(kKilledChild) + "=1");
    env.push_back("TMPDIR=" + child_tmp.value());
    env.push_back(std::string(kChildProfile) + "=" + dir_.GetPath().Append("profile").value());
    env.push_back(std::string(kChildCgiHost) + "=" + server_.host());
    env.push_back(std::string(kChildAuthority) + "=" + authority);
    env.push_back(std::string(kChildUrl) + "=" + url);
    env.push_back(std::string(kChildFileId) + "=" + file_id);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_TRUE(child->Start({std::string(self, static_cast<size_t>(self_length)),
                              std::string("--gtest_filter=") + info->test_suite_name() + "." +
                                  info->name()},
                             dir_.GetPath().Append("child.log").value(), &env));
  }

  // Kills |child| with SIGKILL (no completion of any kind runs) once
  // |ready| holds, while it still runs.
  void KillWhen(network::test::ChildProcess* child, const std::function<bool()>& ready) {
    ASSERT_TRUE(PumpUntil([&] { return !child->IsRunning() || ready(); }));
    ASSERT_TRUE(child->IsRunning()) << "the child " << child->ExitDescription()
                                    << " before it was killed:\n" << child->OutputTail();
    ASSERT_EQ(0, kill(child->pid(), SIGKILL));
    child->Stop();
    EXPECT_EQ("was killed by signal 9", child->ExitDescription());
  }

  // The transfer stand-in's record of each fetch of |path|.
  std::vector<Seen> Fetches(const std::string& path) {
    std::vector<Seen> fetches;
    for (const Seen& seen : Requests()) {
      if (seen.path == path)
        fetches.push_back(seen);
    }
    return fetches;
  }

  std::vector<std::string> child_roots_;
};

// A 3 MB file, by address and by file id, is being fetched slowly when the
// program ends (SIGKILL: no completion, no cancel). The next attempt asks
// for the rest of the partial ".tmp" file with the right If-Range and gets
// only that; the cache holds the server's file whole. A file changed
// between the two attempts is fetched whole instead, nothing spliced.
TEST_F(BztKilledDownloadTest, ADownloadEndedWithTheProgramIsContinued) {
  if (getenv(kKilledChild)) {
    RunChild();
    return;
  }
  const size_t kSize = 3000000;
  const std::string bytes = PatternBytes(kSize, 51);
  const std::string changed = PatternBytes(kSize, 52);
  const std::string address = plain_ + "/files/long.bin?sign=SECRET";
  ASSERT_TRUE(server_.ControlHandler(
      "get_bzt_download_url",
      R"({"files": {"long-id": {"url": ")" + address + R"(", "size": )" + std::to_string(kSize) +
          R"(, "md5": ")" + base::MD5String(bytes) + R"("}}})"))
      << server_.last_error();

  struct Case {
    const char* what;
    std::string url;
    std::string file_id;
    bool changes;  // the server's file changes while the program is down
  };
  const std::vector<Case> cases = {
      {"by address", address, "", false},
      {"by file id", "", "long-id", false},
      {"by address, the file changed meanwhile", plain_ + "/files/long.bin?changed=1", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control(R"({"reset": true})");
    Control(R"({"rate": 100000})");
    ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/long.bin", bytes));
    const base::FilePath final_path = manager_->GetDownloadDirectory().Append(
        BztFileManager::DownloadKey(c.file_id.empty() ? c.url : c.file_id));
    const std::string partial = final_path.value() + ".tmp";

    network::test::ChildProcess child;
    ASSERT_NO_FATAL_FAILURE(StartChild(c.url, c.file_id, &child));
    int64_t held = 0;
    ASSERT_NO_FATAL_FAILURE(KillWhen(&child, [&] {
      return base::GetFileSize(base::FilePath(partial), &held) && held >= 300000;
    }));
    ASSERT_TRUE(base::GetFileSize(base::FilePath(partial), &held));
    ASSERT_LT(static_cast<size_t>(held), kSize);
    ASSERT_TRUE(ReadWhole(partial) == bytes.substr(0, static_cast<size_t>(held)));
    EXPECT_FALSE(base::PathExists(final_path));

    if (c.changes) {
      ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/long.bin", changed));
    }
    Control(R"({"rate": 0})");
    Done again;
    if (c.file_id.empty()) {
      manager_->DownloadByUrl(c.url, Record(&again), BztFileManager::ProgressCallback());
    } else {
      pb::BztDownloadParam request;
      request.set_file_id(c.file_id);
      manager_->DownloadByBztParam(request, Record(&again), BztFileManager::ProgressCallback());
    }
    ASSERT_TRUE(PumpUntil([&] { return again.calls > 0; }));
    EXPECT_EQ(0, again.code);
    EXPECT_TRUE(ReadWhole(final_path.value()) == (c.changes ? changed : bytes))
        << "not the server's file whole";
    EXPECT_FALSE(base::PathExists(base::FilePath(partial)));
    EXPECT_FALSE(base::PathExists(base::FilePath(partial + ".validator")));
    std::vector<Seen> fetches;
    for (const Seen& seen : Requests()) {
      if (seen.path == "/files/long.bin")
        fetches.push_back(seen);
    }
    ASSERT_EQ(2u, fetches.size());
    EXPECT_EQ("", fetches[0].range);
    const Seen& rest = fetches[1];
    if (c.changes) {
      // Either the range was not asked for or If-Range turned it down.
      EXPECT_EQ(200, rest.status);
      EXPECT_EQ(static_cast<int64_t>(kSize), rest.sent);
    } else {
      EXPECT_EQ("bytes=" + std::to_string(held) + "-", rest.range)
          << "the partial file of " << held << " bytes was not continued";
      EXPECT_EQ(StandInTag(bytes), rest.if_range);
      EXPECT_EQ(206, rest.status);
      EXPECT_EQ(static_cast<int64_t>(kSize) - held, rest.sent) << "more than the rest was sent";
    }
  }
}

// A file served with a Last-Modified date and no ETag is continued after
// the program's end (SIGKILL) only when that date is strong: the answer's
// Date is at least a second after it. Within a second the file can be
// replaced by another of the same length and date, and continuing would
// splice the two; such a partial file, and one whose answer had no Date,
// is fetched again from byte 0.
TEST_F(BztKilledDownloadTest, ADownloadEndedWithTheProgramIsContinuedOnAStrongDateOnly) {
  if (getenv(kKilledChild)) {
    RunChild();
    return;
  }
  const size_t kSize = 3000000;
  const std::string bytes = PatternBytes(kSize, 53);
  const std::string changed = PatternBytes(kSize, 54);
  // Fri, 14 Jul 2017 02:40:00 GMT.
  struct timeval dates[2] = {{1500000000, 0}, {1500000000, 0}};
  const std::string modified = "Fri, 14 Jul 2017 02:40:00 GMT";
  struct Case {
    const char* what;
    const char* answer_date;
    bool replaced;  // between two kills, by a file of the same length and date
    std::vector<std::string> ranges;  // "" for the whole file, else "held" for the rest
  };
  const std::vector<Case> cases = {
      {"a date within a second of Date, the file replaced between two kills", "0", true,
       {"", "", ""}},
      {"a date a minute before Date, the file unchanged", "60", false, {"", "held"}},
      {"no Date at all", "\"none\"", false, {"", ""}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control(R"({"reset": true})");
    Control(std::string(R"({"validators": "date", "rate": 100000, "answer_date": )") +
            c.answer_date + "}");
    ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/dated.bin", bytes));
    ASSERT_EQ(0, utimes((root_ + "/dated.bin").c_str(), dates));
    const std::string url = plain_ + "/files/dated.bin?sign=SECRET&case=" + std::to_string(n++);
    const base::FilePath final_path =
        manager_->GetDownloadDirectory().Append(BztFileManager::DownloadKey(url));
    const std::string partial = final_path.value() + ".tmp";

    network::test::ChildProcess first;
    ASSERT_NO_FATAL_FAILURE(StartChild(url, "", &first));
    int64_t held = 0;
    ASSERT_NO_FATAL_FAILURE(KillWhen(&first, [&] {
      return base::GetFileSize(base::FilePath(partial), &held) && held >= 300000;
    }));
    ASSERT_TRUE(base::GetFileSize(base::FilePath(partial), &held));
    ASSERT_LT(static_cast<size_t>(held), kSize);
    const std::string* served = &bytes;
    if (c.replaced) {
      ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/dated.bin", changed));
      ASSERT_EQ(0, utimes((root_ + "/dated.bin").c_str(), dates));
      served = &changed;
      network::test::ChildProcess second;
      ASSERT_NO_FATAL_FAILURE(StartChild(url, "", &second));
      ASSERT_NO_FATAL_FAILURE(KillWhen(&second, [&] {
        const std::vector<Seen> fetches = Fetches("/files/dated.bin");
        return fetches.size() == 2 && fetches[1].sent >= 300000;
      }));
    }

    Control(R"({"rate": 0})");
    Done again;
    manager_->DownloadByUrl(url, Record(&again), BztFileManager::ProgressCallback());
    ASSERT_TRUE(PumpUntil([&] { return again.calls > 0; }));
    EXPECT_EQ(0, again.code);
    EXPECT_TRUE(ReadWhole(final_path.value()) == *served) << "not the server's file whole";
    EXPECT_FALSE(base::PathExists(base::FilePath(partial)));
    EXPECT_FALSE(base::PathExists(base::FilePath(partial + ".validator")));
    const std::vector<Seen> fetches = Fetches("/files/dated.bin");
    std::vector<std::string> ranges;
    for (const Seen& seen : fetches)
      ranges.push_back(seen.range == "bytes=" + std::to_string(held) + "-" ? "held" : seen.range);
    EXPECT_EQ(c.ranges, ranges);
    if (c.ranges.back() == "held") {
      EXPECT_EQ(modified, fetches.back().if_range);
      EXPECT_EQ(206, fetches.back().status);
      EXPECT_EQ(static_cast<int64_t>(kSize) - held, fetches.back().sent)
          << "more than the rest was sent";
    } else {
      for (const Seen& seen : fetches)
        EXPECT_EQ("", seen.if_range);
      EXPECT_EQ(static_cast<int64_t>(kSize), fetches.back().sent);
    }
  }
}

// The program ends while a continued download waits for its answer: the
// partial file keeps its validator meanwhile, so the next attempt
// continues it. A download killed before its first byte simply starts
// again.
TEST_F(BztKilledDownloadTest, ADownloadEndedWhileItsAnswerIsAwaitedIsContinued) {
  if (getenv(kKilledChild)) {
    RunChild();
    return;
  }
  const size_t kSize = 3000000;
  const std::string bytes = PatternBytes(kSize, 55);
  ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/awaited.bin", bytes));
  struct Case {
    const char* what;
    bool continued;  // an earlier attempt left a head of the file
  };
  const std::vector<Case> cases = {
      {"a continued download", true},
      {"a download that holds no byte yet", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control(R"({"reset": true})");
    Control(R"({"rate": 100000})");
    const std::string url = plain_ + "/files/awaited.bin?sign=SECRET&case=" + std::to_string(n++);
    const base::FilePath final_path =
        manager_->GetDownloadDirectory().Append(BztFileManager::DownloadKey(url));
    const std::string partial = final_path.value() + ".tmp";
    const base::FilePath validator(partial + ".validator");
    int64_t held = 0;
    if (c.continued) {
      network::test::ChildProcess first;
      ASSERT_NO_FATAL_FAILURE(StartChild(url, "", &first));
      ASSERT_NO_FATAL_FAILURE(KillWhen(&first, [&] {
        return base::GetFileSize(base::FilePath(partial), &held) && held >= 300000;
      }));
      ASSERT_TRUE(base::GetFileSize(base::FilePath(partial), &held));
      ASSERT_TRUE(base::PathExists(validator));
    }

    Control(R"({"hold_answers": true})");
    network::test::ChildProcess waiting;
    ASSERT_NO_FATAL_FAILURE(StartChild(url, "", &waiting));
    const size_t asked = c.continued ? 2 : 1;
    ASSERT_NO_FATAL_FAILURE(
        KillWhen(&waiting, [&] { return Fetches("/files/awaited.bin").size() == asked; }));
    std::vector<Seen> fetches = Fetches("/files/awaited.bin");
    ASSERT_EQ(asked, fetches.size());
    EXPECT_EQ(0, fetches.back().sent);
    if (c.continued) {
      EXPECT_EQ("bytes=" + std::to_string(held) + "-", fetches.back().range);
      EXPECT_TRUE(base::PathExists(validator)) << "the validator went before the answer came";
      int64_t kept = 0;
      ASSERT_TRUE(base::GetFileSize(base::FilePath(partial), &kept));
      EXPECT_EQ(held, kept);
    }

    Control(R"({"hold_answers": false, "rate": 0})");
    Done again;
    manager_->DownloadByUrl(url, Record(&again), BztFileManager::ProgressCallback());
    ASSERT_TRUE(PumpUntil([&] { return again.calls > 0; }));
    EXPECT_EQ(0, again.code);
    EXPECT_TRUE(ReadWhole(final_path.value()) == bytes) << "not the server's file whole";
    EXPECT_FALSE(base::PathExists(base::FilePath(partial)));
    EXPECT_FALSE(base::PathExists(validator));
    fetches = Fetches("/files/awaited.bin");
    ASSERT_EQ(asked + 1, fetches.size());
    const Seen& last = fetches.back();
    if (c.continued) {
      EXPECT_EQ("bytes=" + std::to_string(held) + "-", last.range)
          << "the partial file of " << held << " bytes was not continued";
      EXPECT_EQ(StandInTag(bytes), last.if_range);
      EXPECT_EQ(206, last.status);
      EXPECT_EQ(static_cast<int64_t>(kSize) - held, last.sent);
    } else {
      EXPECT_EQ("", last.range);
      EXPECT_EQ(static_cast<int64_t>(kSize), last.sent);
    }
  }
}

// A whole download that cannot take its final place (here a directory
// stands there) is a failure: the caller hears it with a log line, and
// nothing at the final path is served from the cache afterwards.
TEST_F(BztFileManagerTest, AFinalPathThatCannotBeWrittenFails) {
  const std::string bytes = PatternBytes(600000, 41);
  ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/page.bin", bytes));
  Control(R"({"rate": 2000000})");
  const std::string url = plain_ + "/files/page.bin?blocked=1";
  const base::FilePath final_path =
      manager_->GetDownloadDirectory().Append(BztFileManager::DownloadKey(url));
  ScopedLogCapture log;
  Done done;
  bool blocked = false;
  manager_->DownloadByUrl(
      url, Record(&done),
      base::Bind(
          [](bool* blocked, const base::FilePath& place, const std::string&, uint64_t, uint64_t) {
            // Once the transfer runs, so that the cache check does not see it.
            if (!*blocked) {
              *blocked = base::CreateDirectory(place) &&
                         conversation::protocol::test::WriteWhole(place.Append("x").value(), "x");
            }
          },
          &blocked, final_path));
  ASSERT_TRUE(PumpUntil([&] { return done.calls > 0; }));
  ASSERT_TRUE(blocked);
  EXPECT_NE(0, done.code);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "BZTLOG BztDownloadFile cannot put the file in place"));
  EXPECT_FALSE(base::PathExists(final_path));
  std::string cached = "unset";
  manager_->GetDownloadedFilePath(
      url, base::Bind([](std::string* out, const std::string& path) { *out = path; }, &cached));
  EXPECT_EQ("", cached);
  Done again;
  manager_->DownloadByUrl(url, Record(&again), BztFileManager::ProgressCallback());
  EXPECT_EQ(0, again.calls) << "not answered from the cache";
  ASSERT_TRUE(PumpUntil([&] { return again.calls > 0; }));
  EXPECT_EQ(0, again.code);
  EXPECT_TRUE(ReadWhole(final_path.value()) == bytes);
}

// A request without a file id or an address is answered at once with
// code 1 and no path, and starts nothing.
TEST_F(BztFileManagerTest, ARequestWithoutIdOrAddressFailsAtOnce) {
  ScopedLogCapture log;
  pb::BztDownloadParam request;
  request.set_file_size(100);
  request.set_cookie("c");
  Done done;
  manager_->DownloadByBztParam(request, Record(&done), BztFileManager::ProgressCallback());
  EXPECT_EQ(1, done.calls);
  EXPECT_EQ(1, done.code);
  EXPECT_EQ("", done.id);
  EXPECT_EQ("", done.third);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR,
                           "BZTLOG DownloadByBztParam empty BZT file_id and file_url!"));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(0u, manager_->service_for_testing()->backend()->task_count());
  EXPECT_EQ(1, done.calls);
}

// A signed address's token never reaches the log file, on any road of a
// download: the request line, the transfer, its end and a stop by address.
TEST_F(BztFileManagerTest, SignedAddressesStayOutOfTheLog) {
  ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/signed.bin",
                                                       PatternBytes(300000, 16)));
  const std::string url = plain_ + "/files/signed.bin?sign=SECRET-TOKEN&t=1";
  std::vector<std::string> records;
  {
    ScopedTestLogFile log;
    Done done;
    manager_->DownloadByUrl(url, Record(&done), BztFileManager::ProgressCallback());
    ASSERT_TRUE(PumpUntil([&] { return done.calls > 0; }));
    ASSERT_EQ(0, done.code);
    manager_->service_for_testing()->StopDownload(url);
    ASSERT_TRUE(PumpUntil([&] {
      return log.HasLine(":E:", "Bzt stop download failed! file_id: " + plain_ +
                                    "/files/signed.bin");
    }));
    records = log.Records();
  }
  bool started = false;
  for (const std::string& record : records) {
    EXPECT_EQ(std::string::npos, record.find("SECRET-TOKEN")) << record;
    started = started || record.find("Bzt download start!") != std::string::npos;
  }
  EXPECT_TRUE(started) << "the download's lines are in the file";
}

// A download named by its URL is stopped by its URL: the task in the back
// end ends, so the caller hears the end long before the slow file is in.
TEST_F(BztFileManagerTest, StopDownloadByUrlCancelsTheTransfer) {
  ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/slow.bin",
                                                       PatternBytes(3000000, 12)));
  Control(R"({"rate": 50000})");
  const std::string url = plain_ + "/files/slow.bin?token=x";
  Done done;
  bool progressed = false;
  manager_->DownloadByUrl(url, Record(&done),
                          base::Bind([](bool* p, const std::string&, uint64_t, uint64_t) { *p = true; },
                                     &progressed));
  ASSERT_TRUE(PumpUntil([&] { return progressed; }));
  EXPECT_TRUE(manager_->StopDownload(url));
  ASSERT_TRUE(PumpUntil([&] { return done.calls > 0; }));
  EXPECT_NE(0, done.code);
  ASSERT_TRUE(PumpUntil([&] { return manager_->service_for_testing()->backend()->task_count() == 0; }));
  EXPECT_FALSE(manager_->StopDownload(url)) << "the finished job is gone";
}

TEST_F(BztFileManagerTest, StopUploadAnswersByJob) {
  EXPECT_FALSE(manager_->StopUpload("/no/such/job"));
  const std::string path = Local("gone.bin", "x");
  base::DeleteFile(base::FilePath(path), false);
  Done done;
  manager_->UploadLocalFile(base::FilePath(path), false, Record(&done),
                            BztFileManager::ProgressCallback());
  ASSERT_TRUE(PumpUntil([&] { return done.calls > 0; }));
  EXPECT_NE(0, done.code);
  ASSERT_TRUE(manager_->GetUploadJob(path)) << "a failed upload keeps its job";
  EXPECT_FALSE(manager_->GetUploadJob(path)->running);
  EXPECT_TRUE(manager_->StopUpload(path)) << "an idle job answers true";
}

// A stopped upload ends through the cancelled task: the caller hears a
// failure and the job stays, idle, for a later start.
TEST_F(BztFileManagerTest, StopUploadCancelsTheRunningUpload) {
  const std::string path = Local("long.bin", PatternBytes(24 * 1048576, 13));
  Done done;
  bool progressed = false;
  manager_->UploadLocalFile(base::FilePath(path), false, Record(&done),
                            base::Bind([](bool* p, const std::string&, uint64_t, uint64_t) { *p = true; },
                                       &progressed));
  ASSERT_TRUE(PumpUntil([&] { return progressed || done.calls > 0; }));
  ASSERT_EQ(0, done.calls) << "the upload ended before it could be stopped";
  EXPECT_TRUE(manager_->StopUpload(path));
  EXPECT_TRUE(manager_->GetUploadJob(path)->stopped);
  ASSERT_TRUE(PumpUntil([&] { return done.calls > 0; }));
  EXPECT_EQ(1, done.code);
  EXPECT_TRUE(done.id.empty());
  ASSERT_TRUE(manager_->GetUploadJob(path));
  EXPECT_FALSE(manager_->GetUploadJob(path)->running);
}

// Requests and connections alive in the whole process: a transfer that
// ended or was let go leaves none of its own behind.
struct Alive {
  int64_t tasks = ProtocolTask::LiveCountForTesting();
  int64_t connections = network::CurlConnection::LiveCountForTesting();
};

void ExpectNoneLeftSince(const Alive& before) {
  const Alive now;
  EXPECT_EQ(before.tasks, now.tasks) << "requests are still alive";
  EXPECT_EQ(before.connections, now.connections) << "connections are still alive";
}

// The stop lands while the stand-in holds the answers of the two parts in
// flight. The upload ends inside the stop: the caller hears one failure,
// and by then neither part, nor the upload, nor a connection of theirs is
// left, whatever turn the parts' transfers were at.
TEST_F(BztFileManagerTest, AStoppedUploadWithItsPartsAnswersOutLeavesNothingInFlight) {
  const Alive before;
  Control(R"({"hold_parts": true})");
  const std::string path = Local("held.bin", PatternBytes(24 * 1048576, 17));
  Done done;
  manager_->UploadLocalFile(base::FilePath(path), false, Record(&done),
                            BztFileManager::ProgressCallback());
  ASSERT_TRUE(PumpUntil([&] { return HeldParts(Requests()) >= 2 || done.calls > 0; }));
  ASSERT_EQ(0, done.calls) << "the upload ended before it could be stopped";
  EXPECT_TRUE(manager_->StopUpload(path));
  // The stop and the answer it posts; no transfer's turn comes meanwhile.
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, done.calls) << "the stop did not end the upload";
  ASSERT_TRUE(PumpUntil([&] { return done.calls > 0; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, done.calls);
  EXPECT_EQ(1, done.code);
  EXPECT_EQ(0u, manager_->service_for_testing()->backend()->task_count());
  EXPECT_EQ(before.tasks, ProtocolTask::LiveCountForTesting())
      << "a request of the stopped upload is still in flight";
  // The back end's own dispatchers keep their idle connections until it goes.
  manager_.reset();
  base::RunLoop().RunUntilIdle();
  ExpectNoneLeftSince(before);
  Control(R"({"release": true})");
}

// The account's file manager goes while a transfer runs: an upload whose
// parts' answers the stand-in holds, a download the stand-in paces. Its
// transfers go with it at once, requests and connections, and no result
// reaches the callers.
TEST_F(BztFileManagerTest, AManagerLetGoTakesItsRunningTransfersWithIt) {
  ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/paced.bin",
                                                       PatternBytes(3000000, 18)));
  const struct {
    const char* what;
    bool upload;
  } cases[] = {{"an upload", true}, {"a download", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!manager_)
      manager_ = std::make_unique<BztFileManager>(&context_);
    base::RunLoop().RunUntilIdle();
    const Alive before;
    Control(R"({"reset": true})");
    Done done;
    bool progressed = false;
    if (c.upload) {
      Control(R"({"hold_parts": true})");
      const std::string path = Local("held.bin", PatternBytes(24 * 1048576, 19));
      manager_->UploadLocalFile(base::FilePath(path), false, Record(&done),
                                BztFileManager::ProgressCallback());
      ASSERT_TRUE(PumpUntil([&] { return HeldParts(Requests()) >= 2 || done.calls > 0; }));
    } else {
      Control(R"({"rate": 50000})");
      manager_->DownloadByUrl(
          plain_ + "/files/paced.bin", Record(&done),
          base::Bind([](bool* p, const std::string&, uint64_t, uint64_t) { *p = true; },
                     &progressed));
      ASSERT_TRUE(PumpUntil([&] { return progressed || done.calls > 0; }));
    }
    ASSERT_EQ(0, done.calls) << "the transfer ended before the manager went";

    manager_.reset();
    base::RunLoop().RunUntilIdle();
    ExpectNoneLeftSince(before);
    EXPECT_EQ(0, done.calls) << "a result reached a caller of a manager gone";
    Control(R"({"reset": true})");
  }
}

// The back end on its own: two downloads of one file id are stopped oldest
// first; a third stop finds nothing and says so. Log lines of a request
// leave its cookie and check code out.
class BztServiceBackendTest : public conversation::protocol::test::UploadStandInsTest {};

TEST_F(BztServiceBackendTest, StopsCancelTheOldestRunningDownloadOfTheId) {
  ASSERT_TRUE(conversation::protocol::test::WriteWhole(root_ + "/slow.bin",
                                                       PatternBytes(2000000, 14)));
  Control(R"({"rate": 40000})");
  ScopedLogCapture log;
  scoped_refptr<BztServiceBackend> backend = new BztServiceBackend(session_, nullptr);
  backend->Init(dispatcher_);
  const std::string folder = dir_.GetPath().Append("qdxfiledownload").value();
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(folder)));
  Done older;
  Done newer;
  for (Done* done : {&older, &newer}) {
    pb::BztDownloadParam request;
    request.set_file_id("same-id");
    request.set_file_url(plain_ + "/files/slow.bin");
    request.set_temp_path(folder + (done == &older ? "/older" : "/newer"));
    request.set_cookie("SECRET-COOKIE");
    request.set_check_code("SECRET-CHECK");
    backend->StartDownload(
        request,
        base::Bind([](Done* d, int32_t code, const std::string& id) {
          ++d->calls;
          d->code = code;
          d->id = id;
        }, done),
        BztServiceBackend::DownloadProgress());
  }
  EXPECT_EQ(2u, backend->task_count());
  backend->StopDownload("same-id");
  ASSERT_TRUE(PumpUntil([&] { return older.calls > 0; }));
  EXPECT_NE(0, older.code);
  EXPECT_EQ(0, newer.calls) << "the newer download runs on";
  backend->StopDownload("same-id");
  ASSERT_TRUE(PumpUntil([&] { return newer.calls > 0; }));
  EXPECT_NE(0, newer.code);
  backend->StopDownload("same-id");
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Bzt stop download failed! file_id: same-id"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Bzt download start! ["));
  for (const ScopedLogCapture::Line& line : log.lines()) {
    EXPECT_EQ(std::string::npos, line.message.find("SECRET-COOKIE")) << line.message;
    EXPECT_EQ(std::string::npos, line.message.find("SECRET-CHECK")) << line.message;
  }
  ASSERT_TRUE(PumpUntil([&] { return backend->task_count() == 0; }));
}

// The back end let go while the stand-in holds the answer of a piece of
// the service's piece upload: the upload, its piece and their connections
// go with it, and nothing is posted to the caller.
TEST_F(BztServiceBackendTest, ABackEndLetGoMidPieceUploadTakesItWithIt) {
  const Alive before;
  Control(R"({"hold_parts": true})");
  const std::string path = Local("pieces.bin", PatternBytes(600000, 20));
  scoped_refptr<BztServiceBackend> backend = new BztServiceBackend(session_, nullptr);
  backend->Init(dispatcher_);
  pb::BztUploadParam request;
  request.set_file_path(path);
  request.set_use_big_cdn(false);
  int results = 0;
  backend->StartUpload(
      request,
      base::Bind([](int* results, int32_t, const std::string&, const std::string&) { ++*results; },
                 &results),
      BztServiceBackend::UploadProgress());
  ASSERT_TRUE(PumpUntil([&] { return HeldParts(Requests()) >= 1 || results > 0; }));
  ASSERT_EQ(0, results) << "the upload ended before the back end went";
  ASSERT_EQ(1u, backend->task_count());

  backend = nullptr;
  base::RunLoop().RunUntilIdle();
  ExpectNoneLeftSince(before);
  EXPECT_EQ(0, results);
  Control(R"({"release": true})");
}

// Without a running IO thread every start fails at once: no caller waits
// for a transfer that can never run.
TEST(BztFileManagerStoppedTest, StoppedIOThreadFailsTheJobAtOnce) {
  base::MessageLoopForIO loop;
  ScopedThreadZero thread_zero;
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  FakeServiceContext context;
  context.set_profile_path(dir.GetPath());
  std::unique_ptr<BztFileManager> manager(new BztFileManager(&context));
  Done upload;
  manager->UploadLocalFile(dir.GetPath().Append("a.txt"), false, Record(&upload),
                           BztFileManager::ProgressCallback());
  Done download;
  pb::BztDownloadParam request;
  request.set_file_id("file-1");
  manager->DownloadByBztParam(request, Record(&download), BztFileManager::ProgressCallback());
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, upload.calls);
  EXPECT_EQ(1, upload.code);
  EXPECT_EQ(1, download.calls);
  EXPECT_EQ(1, download.code);
  EXPECT_FALSE(manager->GetUploadJob(dir.GetPath().Append("a.txt").value())->running);
  // Its back ends are deleted on client thread 7: up at last, for that.
  ScopedThreadSeven thread_seven;
  manager.reset();
}

}  // namespace
