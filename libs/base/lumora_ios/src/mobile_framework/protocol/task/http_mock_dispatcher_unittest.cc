/*
 * Drives the pool of hand-made HTTP/1.1 connections on one thread, with a crafted loopback peer at
 * the far end or with raw replies given as strings. The fixture maps the IO thread onto its own
 * message loop, so replies and posted cancels arrive while a test pumps that loop, and dropping a
 * pool's last reference deletes it on the spot. Test tasks and callbacks write what they hear
 * through plain pointers into an Answer or a Heard owned by the test, which must therefore outlive
 * the answer. The lifetime tests rest on that split: they check first that nothing was heard
 * inside Close() or the destructor, then pump and count. The logging tests capture the log around
 * a parse or a transfer and compare the masked text.
 */
#include "protocol/task/http_mock_dispatcher.h"

#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/http_log_privacy.h"
#include "network/http_mock_connection.h"
#include "network/http_peers_test_util.h"
#include "network/log_privacy_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_buffer.h"
#include "protocol/task/http_task.h"

namespace network {
namespace {

using test::CraftedHttpPeer;
using test::PumpUntil;

// What a task was told.
struct Answer {
  bool done = false;
  // Starts at -1, so that a task never told cannot pass for one that succeeded with 0.
  int code = -1;
  ProtocolTask::HeaderList headers;
  std::string body;
  // Filled by the task's OnResponse() alone. A result callback carries no status, so it stays -1
  // when the answer came that way.
  int64_t status = -1;
};

// A GET of one URL on the hand-made route. With |waits_for_keys| it asks
// for its keys and waits until the test runs its auth callback.
class GetTask final : public ProtocolTask {
 public:
  // |answer| may be null only when the request is handed over with a callback, since OnResponse()
  // writes through it unchecked. |deleted| may be null; if given, it must outlive the task's last
  // reference.
  GetTask(const std::string& url, Answer* answer, bool* deleted = nullptr, bool waits_for_keys = false)
      : ProtocolTask("get"), url_(url), answer_(answer), deleted_(deleted), waits_for_keys_(waits_for_keys) {}

  // True sends AddTask() down its key-waiting branch; false takes it straight to ScheduleTask().
  bool NeedAuth() override { return waits_for_keys_; }
  // AddTask() calls this right after setting the auth callback. Doing nothing for a waiting task
  // parks it in the pool's list until the test gives or fails its keys.
  void Start() override {
    if (!waits_for_keys_)
      ProtocolTask::Start();
  }
  // Runs the closure AddTask() set, so the task must have been handed to a pool first. It may be
  // called after the pool went: the closure holds the KeyWait, which points at the pool weakly.
  void GiveKeys() { auth_callback().Run(); }
  // Its key request fails (its session went): it ends failed by itself,
  // as a CGI task does.
  void FailKeys() {
    // The pool recognises a task that ended by itself by its RUN_STATE_FINISHED. It looks twice:
    // before posting a cancel, and again in AnswerCancelled() when the posted cancel runs.
    set_state(STATE_FAILED);
    Process();
  }

  std::string CreateUrl() override { return url_; }
  void ConfigTaskAndConnection(network::CurlConnection*) override {}
  // RunTaskOnConnection() calls this after ResetForSend() and before the connection starts. The
  // pool passes its own connection type, so the libcurl overload above can stay empty.
  void ConfigTaskAndConnection(network::HttpMockConnection* connection) override {
    connection->SetUrl(url_, "");
    connection->SetPost(false);
    // Asks the peer to leave the connection open; TasksInARowShareConnectionZero expects two tasks
    // in a row to meet the same one.
    connection->AddHeader("Connection", "keep-alive");
    connection->SetRWTimeout(5000);
  }
  // Reached when the request was handed over without a callback. A second call would simply
  // overwrite the first, so tests that must catch a double answer count with Heard instead.
  int OnResponse(network::ProtocolErrorCode code,
                 const HeaderList& headers,
                 const std::string& body,
                 int64_t status) override {
    answer_->done = true;
    answer_->code = code;
    answer_->headers = headers;
    answer_->body = body;
    answer_->status = status;
    return 0;
  }
  void DoCommand() override {}
  // Left empty so that, in this class, OnResponse() alone fills the Answer: a task that fails by
  // itself leaves it untouched, and whatever shows up there came from the pool.
  void DoCallback(bool) override {}

 private:
  ~GetTask() override {
    if (deleted_)
      *deleted_ = true;
  }
  const std::string url_;
  Answer* answer_;
  bool* const deleted_;
  const bool waits_for_keys_;
};

// The callback counterpart of GetTask::OnResponse(), without a status to record.
void OnCallback(Answer* answer, int32_t code, const ProtocolTask::HeaderList& headers, const std::string& body) {
  answer->done = true;
  answer->code = code;
  answer->headers = headers;
  answer->body = body;
}

class HttpMockDispatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    // Writing to a socket the peer has closed raises SIGPIPE, which by default kills the process.
    // Ignored, the write fails with an error the connection can report.
    signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(documents_.CreateUniqueTempDir());
    // Whatever is written under the documents directory lands in a temporary one that goes with
    // the fixture.
    ASSERT_TRUE(base::PathService::Override(base::DIR_USER_DOCUMENTS, documents_.GetPath()));
    // The pool is deleted through the IO thread, so this mapping has to stand before a pool can be
    // released, and must last until the final one is gone.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    // The name opens the log lines that tests below look for ("cgi connection pool busy!"), and
    // the size of 5 is what makes a sixth task wait.
    pool_ = new HttpMockDispatcher("cgi", 5);
  }
  void TearDown() override {
    // The order matters: releasing the pool may post cancels, the pump lets them run, and the IO
    // mapping goes last because tasks and pools still need it until then.
    pool_ = nullptr;
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  // The targets the crafted peer has received, one a line, read on a pool
  // of its own.
  std::string Seen() {
    // A separate pool lets this work while the pool under test is full or closed, and leaves its
    // connections alone. The reads of /seen do not show in the list: the Close test polls this and
    // still expects a single line.
    scoped_refptr<HttpMockDispatcher> reader = new HttpMockDispatcher("reader", 1);
    Answer seen;
    reader->AddTask(new GetTask(crafted_.Url("/seen"), &seen), HttpMockDispatcher::ResponseCallback());
    EXPECT_TRUE(PumpUntil([&] { return seen.done; }));
    return seen.body;
  }

  // Fails the test, with the peer's reason, when the peer does not start.
  void StartCrafted() {
    // A fatal assertion returns from this helper, not from the test that called it, which is why
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(crafted_.Start()) << "the crafted peer did not start: " << crafted_.error();
  }

  // Members are built in this order and destroyed in reverse, so the exit manager and the loop
  // exist before the notification service, the peer and the pool, and outlive them.
  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir documents_;
  CraftedHttpPeer crafted_;
  scoped_refptr<HttpMockDispatcher> pool_;
};

// How a raw reply is judged.
struct ParseCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases and made of
  // letters, digits or underscores.
  const char* name;
  std::string reply;
  bool ok;
  // 0 when no code could be read, because the test starts from 0.
  int64_t status;
  std::string body;
  // Counts the lines with a colon; a status line without one adds nothing.
  size_t header_count;
};

class HttpMockDispatcherParseTest : public HttpMockDispatcherTest,
                                    public testing::WithParamInterface<ParseCase> {};

// Needs no peer: ParseResponse() works on the string alone and takes just the pool's name for its
// log lines.
TEST_P(HttpMockDispatcherParseTest, SplitsStatusHeadersAndBody) {
  ProtocolTask::HeaderList headers;
  std::string body;
  // Must start at 0. ParseResponse() judges the value it finds here and stores one only when it
  // meets a status line with a space in it, so a leftover 200 could turn a reply without a status
  // into a success.
  int64_t status = 0;
  EXPECT_EQ(GetParam().ok, pool_->ParseResponse(GetParam().reply, &headers, &body, &status));
  EXPECT_EQ(GetParam().status, status);
  EXPECT_EQ(GetParam().body, body);
  EXPECT_EQ(GetParam().header_count, headers.size());
}

// The body is split off before the status is judged, so the 404 case fails and still yields
// "missing". "HTTP/1.1 OK" has no digit after its first space, which gives 0 and fails the 200-299
// test. "HTTP/1.1 200 OK" with a single CRLF has no header end and is refused before its status
// line is read, so its status stays 0 as well. "abc" is shorter than the four bytes of a header
// end.
INSTANTIATE_TEST_SUITE_P(
    Replies,
    HttpMockDispatcherParseTest,
    testing::Values(
        ParseCase{"Ok", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nbody", true, 200, "body", 1},
        ParseCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", true, 204, "", 0},
        ParseCase{"NotModified", "HTTP/1.1 304 Not Modified\r\n\r\n", false, 304, "", 0},
        ParseCase{"NotFoundKeepsBody", "HTTP/1.1 404 Not Found\r\nA: b\r\n\r\nmissing", false, 404, "missing", 1},
        // An empty reason phrase, with or without its space.
        ParseCase{"NoReasonPhrase", "HTTP/1.1 200\r\n\r\n", true, 200, "", 0},
        ParseCase{"SpaceAfterCode", "HTTP/1.1 200 \r\n\r\n", true, 200, "", 0},
        ParseCase{"NoCode", "HTTP/1.1 OK\r\n\r\n", false, 0, "", 0},
        ParseCase{"NoHeaderBlock", "HTTP/1.1 200 OK\r\n", false, 0, "", 0},
        ParseCase{"Short", "abc", false, 0, "", 0}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A line is trimmed at its two ends and then cut at the first colon, so the space after the colon
// stays in the value. Whoever reads a header from the list has to allow for it.
TEST_F(HttpMockDispatcherTest, HeaderValuesKeepTheirLeadingSpace) {
  ProtocolTask::HeaderList headers;
  std::string body;
  int64_t status = 0;
  ASSERT_TRUE(pool_->ParseResponse("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", &headers, &body, &status));
  ASSERT_EQ(1u, headers.size());
  EXPECT_EQ("Content-Type", headers.front().first);
  EXPECT_EQ(" text/plain", headers.front().second);
}

// Looks at lines of any severity, which the checks that a secret is absent need; Contains() is
// asked about one severity at a time.
bool AnyLineHas(const ScopedLogCapture& log, const std::string& text) {
  for (const ScopedLogCapture::Line& line : log.lines()) {
    if (line.message.find(text) != std::string::npos)
      return true;
  }
  return false;
}

// What |pool|'s ParseResponse logs of |reply| when the reply has no header
// end; the parse must fail.
void LoggedHeadOfReplyWithoutHeaderEnd(HttpMockDispatcher* pool, const std::string& reply, std::string* logged) {
  ProtocolTask::HeaderList headers;
  std::string body;
  int64_t status = 0;
  // Made right before the parse, so that the lines searched below come from this one reply.
  ScopedLogCapture log;
  ASSERT_FALSE(pool->ParseResponse(reply, &headers, &body, &status));
  const std::string marker = "response invalid(could not find CRLFCRLF)! ";
  std::string dumped;
  bool found = false;
  for (const ScopedLogCapture::Line& line : log.lines()) {
    const size_t at = line.message.find(marker);
    if (line.severity == logging::LOG_ERROR && at != std::string::npos) {
      dumped = line.message.substr(at + marker.size());
      found = true;
    }
  }
  // Tells a missing log line from one whose dump is empty.
  ASSERT_TRUE(found);
  // Drops the line end that logging appends, so callers can compare the whole text. A dump that
  // itself ends in newlines or spaces loses those too.
  while (!dumped.empty() && (dumped.back() == '\n' || dumped.back() == ' '))
    dumped.pop_back();
  *logged = dumped;
}

// Masking touches the log text alone: the header list is filled from the unmasked block before the
// 403 is judged and logged.
TEST_F(HttpMockDispatcherTest, FailedReplyLogsItsSecretHeadersByNameOnly) {
  ProtocolTask::HeaderList headers;
  std::string body;
  int64_t status = 0;
  ScopedLogCapture log;
  ASSERT_FALSE(pool_->ParseResponse(
      "HTTP/1.1 403 Forbidden\r\nSet-Cookie: sid=cookie-value-7\r\nContent-Type: text/plain\r\n\r\nno",
      &headers, &body, &status));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "http response code invalid! resp header: "));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Set-Cookie:"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Content-Type: text/plain"));
  EXPECT_FALSE(AnyLineHas(log, "cookie-value-7"));
  // The caller still gets the value.
  ASSERT_EQ(2u, headers.size());
  EXPECT_EQ(" sid=cookie-value-7", headers.front().second);
}

TEST_F(HttpMockDispatcherTest, ReplyWithoutHeaderEndLogsAShortMaskedPrefix) {
  const std::string reply =
      "HTTP/1.1 200 OK\r\nCookie: sid=cookie-value-7\r\n" + std::string(1 << 20, 'x');
  std::string logged;
  ASSERT_NO_FATAL_FAILURE(LoggedHeadOfReplyWithoutHeaderEnd(pool_.get(), reply, &logged));
  // "sid=cookie-value-7" is 4 + 14 = 18 bytes, and the unfinished line of 1 << 20 letters is
  // 1048576. Both show as lengths, so the megabyte costs a few characters of log.
  EXPECT_EQ("HTTP/1.1 200 OK\r\nCookie: <18 bytes>\r\n<1048576 bytes>", logged);
}

// A reply without a header end shows its status line and each whole line
// of its head as the header roads do; a line the head's bound cuts, an
// address's with it, shows its length with the rest.
TEST_F(HttpMockDispatcherTest, AReplyWithoutHeaderEndIsMaskedBeforeItIsCut) {
  const std::string password = "SECRETPASSWORDSECRETPASSWORDSECRETPASSWORD";
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nLink: <https://user:" + password +
                            "@h.example/p>\r\n" + std::string(4096, 'x');
  std::string logged;
  ASSERT_NO_FATAL_FAILURE(LoggedHeadOfReplyWithoutHeaderEnd(pool_.get(), reply, &logged));
  // The Link line is whole, so it is shown, with the user part taken out of its address; the 4096
  // letters after it have no line end and are counted.
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nLink: <https://h.example/p>\r\n<4096 bytes>", logged);
  const std::string cut = "HTTP/1.1 200 OK\r\nLink: <https://user:" + password + std::string(20000, 'A') + "@h/p>";
  ASSERT_NO_FATAL_FAILURE(LoggedHeadOfReplyWithoutHeaderEnd(pool_.get(), cut, &logged));
  // The status line and its CRLF are 15 + 2 = 17 bytes. The Link line never ends, so everything
  // after those 17 bytes is given as one length.
  EXPECT_EQ("HTTP/1.1 200 OK\r\n<" + std::to_string(cut.size() - 17) + " bytes>", logged);
  for (const char* piece : {"SECRET", "PASSWORD", "user:"})
    EXPECT_EQ(std::string::npos, logged.find(piece)) << logged;
}

// A reply without its header end that stops inside an address: a user
// part cut before its "@", a token in a fragment or path parameter. The
// logged head shows none of it, and a host after an "@" in a query is
// not taken for the address's.
TEST_F(HttpMockDispatcherTest, AReplyCutInsideAnAddressLogsNoPieceOfIt) {
  // Each entry pairs a cut line with the text the log may show for it. The 302 plays no part:
  // without a header end the parse fails before any status is read.
  for (const network::test::CutLine& c : network::test::LinesCutInsideAnAddress()) {
    SCOPED_TRACE(c.line);
    std::string logged;
    ASSERT_NO_FATAL_FAILURE(
        LoggedHeadOfReplyWithoutHeaderEnd(pool_.get(), std::string("HTTP/1.1 302 Found\r\n") + c.line, &logged));
    EXPECT_EQ(std::string("HTTP/1.1 302 Found\r\n") + c.shown, logged);
  }
}

TEST_F(HttpMockDispatcherTest, FailedStatusGivesTenWithHeadersAndBody) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  Answer answer;
  // With a null callback the answer goes to the task's OnResponse(), the route that also carries
  // the status checked below.
  pool_->AddTask(new GetTask(crafted_.Url("/status/404"), &answer), HttpMockDispatcher::ResponseCallback());
  ASSERT_TRUE(PumpUntil([&] { return answer.done; }));
  // The transfer itself went well; ParseResponse() refusing the 404 is what turns its code into
  // PROTOCOL_ERROR_BAD_RESPONSE. Headers and body were filled before that and are still delivered.
  EXPECT_EQ(PROTOCOL_ERROR_BAD_RESPONSE, answer.code);
  EXPECT_EQ(404, answer.status);
  EXPECT_EQ("status 404", answer.body);
  EXPECT_FALSE(answer.headers.empty());

  // A callback receives the same, and a success.
  Answer via_callback;
  pool_->AddTask(new GetTask(crafted_.Url("/chunked"), &via_callback), base::Bind(&OnCallback, &via_callback));
  ASSERT_TRUE(PumpUntil([&] { return via_callback.done; }));
  EXPECT_EQ(0, via_callback.code);
  // ParseResponse() does no chunk decoding, so the body must reach it already joined by the
  // connection.
  EXPECT_EQ("hello, chunked", via_callback.body);
}

// The lines of |log| that hold |text|.
std::vector<ScopedLogCapture::Line> LinesWith(const ScopedLogCapture& log, const std::string& text) {
  std::vector<ScopedLogCapture::Line> found;
  for (const ScopedLogCapture::Line& line : log.lines()) {
    if (line.message.find(text) != std::string::npos)
      found.push_back(line);
  }
  return found;
}

// A failed reply from a real peer: its head is logged once, at ERROR, with
// its status and its body as the body's masking shows it.
TEST_F(HttpMockDispatcherTest, AFailedReplyIsLoggedOnceWithItsStatusAndBody) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  ScopedLogCapture log;
  Answer answer;
  pool_->AddTask(new GetTask(crafted_.Url("/status/404"), &answer), HttpMockDispatcher::ResponseCallback());
  ASSERT_TRUE(PumpUntil([&] { return answer.done; }));
  ASSERT_EQ(PROTOCOL_ERROR_BAD_RESPONSE, answer.code);
  // Searching for the status line itself, at any severity, catches a second copy of the head
  // wherever it is logged.
  const std::vector<ScopedLogCapture::Line> heads = LinesWith(log, "HTTP/1.1 404 ");
  ASSERT_EQ(1u, heads.size());
  EXPECT_EQ(logging::LOG_ERROR, heads[0].severity);
  // The reason phrase is masked to its length, one byte here, while the harmless Content-Length
  // field stays readable.
  EXPECT_NE(std::string::npos,
            heads[0].message.find("cgi http response code invalid! resp header: HTTP/1.1 404 <1 bytes>\r\nContent-Length: 10 "
                                  "status: 404 body: text, 10 bytes"))
      << heads[0].message;
  EXPECT_TRUE(LinesWith(log, " http resp headers: ").empty());
  // The size leaves out the closing CRLFCRLF: a 14-byte status line, its CRLF and the 18 bytes of
  // "Content-Length: 10" make 34. The body "status 404" is 10.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "cgi http resp header size: 34 body size: 10"));
}

// An ordinary reply keeps its two lines: the head at INFO, the sizes at
// WARNING, and no ERROR.
TEST_F(HttpMockDispatcherTest, AnOrdinaryReplyLogsItsHeadOnceAtInfo) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  ScopedLogCapture log;
  Answer answer;
  pool_->AddTask(new GetTask(crafted_.Url("/chunked"), &answer), HttpMockDispatcher::ResponseCallback());
  ASSERT_TRUE(PumpUntil([&] { return answer.done; }));
  ASSERT_EQ(0, answer.code);
  const std::vector<ScopedLogCapture::Line> heads = LinesWith(log, "HTTP/1.1 200 ");
  ASSERT_EQ(1u, heads.size());
  // A status within 200-299 sends the head to INFO and returns before the ERROR line is built, so
  // the two forms exclude each other.
  EXPECT_EQ(logging::LOG_INFO, heads[0].severity);
  EXPECT_NE(std::string::npos,
            heads[0].message.find("cgi http resp headers: HTTP/1.1 200 <1 bytes>\r\nTransfer-Encoding: chunked"))
      << heads[0].message;
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "cgi http resp header size: "));
  EXPECT_TRUE(LinesWith(log, "http response code invalid!").empty());
}

// A failed reply with the longest head a peer can make of many small
// lines costs one line of a few KiB, whatever its shape.
TEST_F(HttpMockDispatcherTest, AFailedReplyWithAHugeHeadCostsOneBoundedLine) {
  // Three shapes that strain the bound differently: 16000 lines of 3 bytes, 6000 fields of 8
  // bytes, and 1109 fields of 101 bytes padded with spaces.
  std::string one_byte_lines, short_fields, long_fields;
  while (one_byte_lines.size() < 48000)
    one_byte_lines += "a\r\n";
  while (short_fields.size() < 48000)
    short_fields += "X-A: b\r\n";
  while (long_fields.size() < 112000)
    long_fields += "Content-Type: text/plain; charset=utf-8" + std::string(60, ' ') + "\r\n";
  for (const std::string* head : {&one_byte_lines, &short_fields, &long_fields}) {
    ProtocolTask::HeaderList headers;
    std::string body;
    int64_t status = 0;
    ScopedLogCapture log;
    // |head| already ends with a CRLF, so the one added here completes the CRLFCRLF that ends the
    // header block.
    ASSERT_FALSE(pool_->ParseResponse("HTTP/1.1 500 X\r\n" + *head + "\r\n{\"note\":\"busy\"}", &headers, &body,
                                      &status));
    size_t logged = 0;
    for (const ScopedLogCapture::Line& line : log.lines())
      logged += line.message.size();
    // The sum covers all captured lines, the one with the sizes included; the extra 1024 leaves
    // room for it and for the status and body text around the head.
    EXPECT_LE(logged, kLongestLoggedHead + 1024);
    const std::vector<ScopedLogCapture::Line> failed = LinesWith(log, "http response code invalid! resp header: ");
    ASSERT_EQ(1u, failed.size());
    EXPECT_NE(std::string::npos, failed[0].message.find(" lines, ")) << failed[0].message.substr(0, 200);
    // The status and body must survive however much of the head is left out. The JSON body is 15
    // bytes, and its value "busy" shows as a string of 4.
    EXPECT_NE(std::string::npos, failed[0].message.find("status: 500 body: JSON, 15 bytes: {\"note\":<string 4>}"))
        << failed[0].message.substr(failed[0].message.size() - std::min<size_t>(failed[0].message.size(), 300));
  }
}

TEST_F(HttpMockDispatcherTest, TasksInARowShareConnectionZero) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  std::vector<std::string> connection_ids;
  for (int i = 0; i < 2; ++i) {
    Answer answer;
    pool_->AddTask(new GetTask(crafted_.Url("/conn_id"), &answer), HttpMockDispatcher::ResponseCallback());
    // The flag is set inside OnTaskFinish(), which puts the connection back to idle before it
    // returns to the loop, so the next AddTask() finds connection 0 free instead of making a
    // second one.
    ASSERT_TRUE(PumpUntil([&] { return answer.done; }));
    EXPECT_EQ(0, answer.code);
    connection_ids.push_back(answer.body);
  }
  // One TCP connection for both.
  EXPECT_EQ(connection_ids[0], connection_ids[1]);
  EXPECT_EQ(1u, pool_->connection_count());
}

TEST_F(HttpMockDispatcherTest, ASixthTaskWaitsForAConnectionAndRunsWhenOneFrees) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  ScopedLogCapture log;
  // Sized at once, because the tasks keep pointers to the elements and a growing vector would move
  // them.
  std::vector<Answer> answers(6);
  for (Answer& answer : answers)
    pool_->AddTask(new GetTask(crafted_.Url("/slow?ms=200"), &answer), HttpMockDispatcher::ResponseCallback());
  // No turn of the loop has run since the first AddTask(), so none of the six can have finished.
  // The first five each made a connection; the sixth found 5 of 5 busy and was queued.
  EXPECT_EQ(5u, pool_->connection_count());
  EXPECT_EQ(1u, pool_->pending_count());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "cgi connection pool busy! current pending task count: 1"));
  ASSERT_TRUE(PumpUntil([&] {
    for (const Answer& answer : answers) {
      if (!answer.done)
        return false;
    }
    return true;
  }));
  for (const Answer& answer : answers) {
    EXPECT_EQ(0, answer.code);
    EXPECT_EQ("slow", answer.body);
  }
  // The count is logged after the waiting task is taken off the queue, hence 0.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "cgi connection pool idle! current pending task count: 0"));
  EXPECT_EQ(5u, pool_->connection_count());
}

// Tells when it is deleted.
class WatchedDispatcher final : public HttpMockDispatcher {
 public:
  explicit WatchedDispatcher(bool* deleted) : HttpMockDispatcher("watched", 5), deleted_(deleted) {}

 private:
  // Runs before the base destructor, so the flag is already true when the open requests are being
  // cancelled.
  ~WatchedDispatcher() override { *deleted_ = true; }
  bool* deleted_;
};

TEST_F(HttpMockDispatcherTest, ThePoolGoesWithItsLastReferenceAfterItsTasksFinish) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  bool deleted = false;
  scoped_refptr<HttpMockDispatcher> pool = new WatchedDispatcher(&deleted);
  std::vector<Answer> answers(2);
  for (Answer& answer : answers)
    pool->AddTask(new GetTask(crafted_.Url("/conn_id"), &answer), HttpMockDispatcher::ResponseCallback());
  ASSERT_TRUE(PumpUntil([&] { return answers[0].done && answers[1].done; }));
  // Both tasks were handed over before the loop ran, so the second found connection 0 busy and got
  // one of its own.
  EXPECT_EQ(2u, pool->connection_count());
  // Idle connections hold nothing that keeps their pool alive.
  pool = nullptr;
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(deleted);
}

// Counts the answers a request hears.
struct Heard {
  // Shows a second answer, which the flag of an Answer would hide.
  int calls = 0;
  int code = -1;
};

// |heard| is bound as a plain pointer and must stay alive until the request is answered or its
// callback is destroyed.
HttpMockDispatcher::ResponseCallback CountInto(Heard* heard) {
  return base::Bind(
      [](Heard* heard, int32_t code, const ProtocolTask::HeaderList&, const std::string&) {
        ++heard->calls;
        heard->code = code;
      },
      heard);
}

// The open requests of a pool of one connection: one in flight, one queued
// behind it, one waiting for its keys.
struct OpenRequests {
  Heard in_flight;
  Heard queued;
  Heard waiting;
  // Keeps the waiting task alive. The pool holds a plain pointer to its KeyWait and no reference
  // to the task, so without this the task would go at the end of HandTo() and leave the pool's
  // list.
  scoped_refptr<GetTask> waiting_task;

  // Needs a pool of size 1 and this order: the slow request takes the connection, the second is
  // queued behind it, and the third waits for its keys without asking for a connection. Null
  // Answers are fine because each request has a callback.
  void HandTo(HttpMockDispatcher* pool, const CraftedHttpPeer& peer) {
    pool->AddTask(new GetTask(peer.Url("/slow?ms=60000"), nullptr), CountInto(&in_flight));
    pool->AddTask(new GetTask(peer.Url("/echo"), nullptr), CountInto(&queued));
    waiting_task = new GetTask(peer.Url("/echo"), nullptr, nullptr, /*waits_for_keys=*/true);
    pool->AddTask(waiting_task, CountInto(&waiting));
  }
  void ExpectNotYetAnswered() const {
    EXPECT_EQ(0, in_flight.calls + queued.calls + waiting.calls) << "answered on a later turn";
  }
  void ExpectCancelledOnce() const {
    for (const Heard* heard : {&in_flight, &queued, &waiting}) {
      EXPECT_EQ(1, heard->calls);
      EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, heard->code);
    }
  }
};

TEST_F(HttpMockDispatcherTest, ReleasedWithRequestsOpenThePoolGoesAtOnceAndEachHearsTwelveOnce) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  bool pool_deleted = false;
  bool task_deleted = false;
  scoped_refptr<HttpMockDispatcher> pool = new WatchedDispatcher(&pool_deleted);
  Answer answer;
  pool->AddTask(new GetTask(crafted_.Url("/slow?ms=60000"), &answer, &task_deleted),
                HttpMockDispatcher::ResponseCallback());
  ASSERT_EQ(1u, pool->connection_count());
  // Its connection and the task it carries hold no reference to the pool.
  pool = nullptr;
  // Holds without pumping: this thread stands for the IO thread, and the connection's finish
  // callback points at the pool weakly.
  EXPECT_TRUE(pool_deleted);
  EXPECT_FALSE(answer.done) << "not inside the destructor";
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(answer.done);
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, answer.code);
  // The posted cancel carried the task's last reference, so the task goes once that closure has
  // run.
  EXPECT_TRUE(task_deleted);

  // A full pool: in flight, queued and waiting for keys alike.
  scoped_refptr<HttpMockDispatcher> small = new HttpMockDispatcher("small", 1);
  OpenRequests open;
  open.HandTo(small.get(), crafted_);
  ASSERT_EQ(1u, small->pending_count());
  ASSERT_EQ(1u, small->waiting_for_keys_count());
  small = nullptr;
  open.ExpectNotYetAnswered();
  base::RunLoop().RunUntilIdle();
  open.ExpectCancelledOnce();
  // Its keys come after the pool went: it was answered already.
  ScopedLogCapture log;
  // The destructor marked the KeyWait as answered, so OnKeysReady() logs and returns. With the
  // pool gone its message names the connection pool and not the sender.
  open.waiting_task->GiveKeys();
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "got its keys after its connection pool closed, answered then"));
  open.ExpectCancelledOnce();
}

// A task waiting for its keys may fail to get them, and so end by itself,
// on the turn its pool ends it: before the pool's 12 is posted, or after
// it is posted and before it runs. Either way it has been told once; the
// 12 is heard only by a task still waiting when it runs.
TEST_F(HttpMockDispatcherTest, AWaitingTaskThatEndsByItselfHearsNoCancelAfterwards) {
  enum class Ending { kClose, kItsSenderCloses, kPoolLetGo };
  enum class Keys { kFailBeforeTheEnd, kFailAfterTheEnd, kStillAwaited };
  struct Case {
    const char* what;
    Ending ending;
    Keys keys;
  };
  const Case cases[] = {
      {"closed, keys failed before", Ending::kClose, Keys::kFailBeforeTheEnd},
      {"closed, keys failed before the 12 ran", Ending::kClose, Keys::kFailAfterTheEnd},
      {"closed, keys still awaited", Ending::kClose, Keys::kStillAwaited},
      {"sender closed, keys failed before", Ending::kItsSenderCloses, Keys::kFailBeforeTheEnd},
      {"sender closed, keys failed before the 12 ran", Ending::kItsSenderCloses, Keys::kFailAfterTheEnd},
      {"sender closed, keys still awaited", Ending::kItsSenderCloses, Keys::kStillAwaited},
      {"let go, keys failed before the 12 ran", Ending::kPoolLetGo, Keys::kFailAfterTheEnd},
      {"let go, keys still awaited", Ending::kPoolLetGo, Keys::kStillAwaited},
  };
  for (const Case& c : cases) {
    for (const bool with_callback : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (with_callback ? ", with a callback" : ", told through the task"));
      scoped_refptr<HttpMockDispatcher> pool = new HttpMockDispatcher("ending", 1);
      scoped_refptr<ProtocolTask::Sender> sender = new ProtocolTask::Sender();
      Answer answer;
      Heard heard;
      // The address is never contacted: a task still waiting for its keys has no connection.
      scoped_refptr<GetTask> task =
          new GetTask("http://127.0.0.1:1/never", &answer, nullptr, /*waits_for_keys=*/true);
      // Has to be set before the sender closes, since EndRequestsOf() picks its requests by
      // SentBy().
      task->SetSender(sender);
      pool->AddTask(task, with_callback ? CountInto(&heard) : HttpMockDispatcher::ResponseCallback());
      ASSERT_EQ(1u, pool->waiting_for_keys_count());
      // Ends the task before the pool looks: its run state is then finished, so the pool forgets
      // it without posting a cancel.
      if (c.keys == Keys::kFailBeforeTheEnd)
        task->FailKeys();
      switch (c.ending) {
        case Ending::kClose:
          pool->Close();
          break;
        case Ending::kItsSenderCloses:
          sender->Close();
          pool->EndRequestsOf(sender.get());
          break;
        case Ending::kPoolLetGo:
          pool = nullptr;
          break;
      }
      // Falls between the post and its run. The cancel is already on the loop, and
      // AnswerCancelled() drops it on finding the task finished.
      if (c.keys == Keys::kFailAfterTheEnd)
        task->FailKeys();
      base::RunLoop().RunUntilIdle();
      // Through the task just a flag is kept, so this reads 0 or 1; the callback rounds count real
      // calls.
      const int heard_calls = with_callback ? heard.calls : (answer.done ? 1 : 0);
      const int heard_code = with_callback ? heard.code : answer.code;
      if (c.keys == Keys::kStillAwaited) {
        EXPECT_EQ(1, heard_calls);
        EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, heard_code);
      } else {
        EXPECT_EQ(0, heard_calls) << "answered after it had ended";
      }
      if (pool) {
        // Holds for a task that failed too: it leaves the list although the pool has nothing to
        // tell it.
        EXPECT_EQ(0u, pool->waiting_for_keys_count());
      }
    }
  }
}

TEST_F(HttpMockDispatcherTest, ATaskWaitingForItsKeysDoesNotKeepThePool) {
  bool pool_deleted = false;
  bool task_deleted = false;
  scoped_refptr<HttpMockDispatcher> pool = new WatchedDispatcher(&pool_deleted);
  Answer answer;
  scoped_refptr<GetTask> task =
      new GetTask("http://127.0.0.1:1/never", &answer, &task_deleted, /*waits_for_keys=*/true);
  pool->AddTask(task, HttpMockDispatcher::ResponseCallback());
  pool = nullptr;
  EXPECT_TRUE(pool_deleted);
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(answer.done);
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, answer.code);
  // Cleared so that a second answer, if the late keys caused one, would set the flag again.
  answer = Answer();
  task->GiveKeys();  // too late: nothing runs
  base::RunLoop().RunUntilIdle();
  EXPECT_FALSE(answer.done);
  task = nullptr;
  EXPECT_TRUE(task_deleted);
}

// A waiting task's answer may hold the pool, as the CGI dispatcher that
// owns it does: once the task's holder lets it go, task and pool both go.
TEST_F(HttpMockDispatcherTest, AWaitingTaskWhoseAnswerHoldsThePoolLeavesNoCycle) {
  bool pool_deleted = false;
  bool task_deleted = false;
  scoped_refptr<HttpMockDispatcher> pool = new WatchedDispatcher(&pool_deleted);
  scoped_refptr<GetTask> task =
      new GetTask("http://127.0.0.1:1/never", nullptr, &task_deleted, /*waits_for_keys=*/true);
  // The chain runs one way: the task owns its auth closure, which holds the KeyWait, whose
  // callback holds the pool. The pool's way back is a plain pointer in its list, so no cycle
  // forms.
  pool->AddTask(task, base::Bind([](scoped_refptr<HttpMockDispatcher>, int32_t, const ProtocolTask::HeaderList&,
                                    const std::string&) {},
                                 pool));
  pool = nullptr;
  EXPECT_FALSE(pool_deleted) << "the waiting task's answer holds it";
  // Unwinds that chain. The KeyWait's destructor takes itself off the pool's list first, while its
  // own callback still keeps the pool, and the pool goes when that callback is destroyed.
  task = nullptr;
  EXPECT_TRUE(task_deleted);
  EXPECT_TRUE(pool_deleted);
}

TEST_F(HttpMockDispatcherTest, CloseAnswersTheOpenRequestsTwelveOnceAndSendsNothingMore) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  scoped_refptr<HttpMockDispatcher> pool = new HttpMockDispatcher("closing", 1);
  OpenRequests open;
  open.HandTo(pool.get(), crafted_);
  // Waits until the peer has really received the first request; otherwise Close() could come
  // before it was sent and the list read at the end would be empty.
  ASSERT_TRUE(PumpUntil([&] { return !Seen().empty(); }));
  pool->Close();
  EXPECT_TRUE(pool->closed());
  open.ExpectNotYetAnswered();
  base::RunLoop().RunUntilIdle();
  open.ExpectCancelledOnce();
  EXPECT_EQ(0u, pool->pending_count());
  EXPECT_EQ(0u, pool->waiting_for_keys_count());

  // Keys that come later, and a request handed over afterwards, send
  // nothing; the late one hears 12 too.
  open.waiting_task->GiveKeys();
  Heard late;
  // A closed pool skips the key step and goes straight to ScheduleTask(), which posts the cancel.
  pool->AddTask(new GetTask(crafted_.Url("/echo"), nullptr), CountInto(&late));
  EXPECT_EQ(0, late.calls);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, late.calls);
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, late.code);
  open.ExpectCancelledOnce();
  // Close() drops the connections that carried a request; this pool had one, and the late request
  // made no other.
  EXPECT_EQ(0u, pool->connection_count()) << "the connection that carried a request went with it";
  // Neither a posted cancel nor a connection may still hold the pool.
  EXPECT_TRUE(pool->HasOneRef());

  // The peer saw the one request sent before the pool closed.
  EXPECT_EQ("/slow?ms=60000\n", Seen());
}

TEST_F(HttpMockDispatcherTest, CloseFromInsideAnAnswerLeavesThatRequestAnsweredOnce) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  // One connection, so that the second request is certain to be queued while the first is
  // answered.
  scoped_refptr<HttpMockDispatcher> pool = new HttpMockDispatcher("closing", 1);
  Heard first;
  Heard queued;
  pool->AddTask(new GetTask(crafted_.Url("/conn_id"), nullptr),
                base::Bind(
                    [](scoped_refptr<HttpMockDispatcher>* owner, Heard* heard, int32_t code,
                       const ProtocolTask::HeaderList&, const std::string&) {
                      ++heard->calls;
                      heard->code = code;
                      (*owner)->Close();
                      *owner = nullptr;
                    },
                    &pool, &first));
  pool->AddTask(new GetTask(crafted_.Url("/echo"), nullptr), CountInto(&queued));
  ASSERT_TRUE(PumpUntil([&] { return first.calls > 0 && queued.calls > 0; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, first.calls);
  // OnTaskFinish() takes the request off the running list before answering it. Close() inside the
  // answer therefore neither cancels it nor deletes the connection whose call is still on the
  // stack.
  EXPECT_EQ(0, first.code);
  EXPECT_EQ(1, queued.calls);
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, queued.code);
}

TEST_F(HttpMockDispatcherTest, AnOwnerLettingGoInsideTheAnswerEndsThePoolAfterTheCall) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  bool deleted = false;
  scoped_refptr<HttpMockDispatcher> pool = new WatchedDispatcher(&deleted);
  bool answered = false;
  pool->AddTask(new GetTask(crafted_.Url("/conn_id"), nullptr),
                base::Bind(
                    [](scoped_refptr<HttpMockDispatcher>* owner, bool* answered, bool* deleted, int32_t code,
                       const ProtocolTask::HeaderList&, const std::string&) {
                      EXPECT_EQ(0, code);
                      *owner = nullptr;
                      // OnTaskFinish() holds a reference of its own during the answer. When that
                      // turns out to be the last, it is posted to the loop, so the pool and its
                      // connections go on a later turn.
                      EXPECT_FALSE(*deleted) << "not under its own connection's call";
                      *answered = true;
                    },
                    &pool, &answered, &deleted));
  ASSERT_TRUE(PumpUntil([&] { return answered; }));
  // Runs the posted closure that carries the pool's last reference.
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(deleted);
}

TEST_F(HttpMockDispatcherTest, AnHttpTaskRidesTheHandMadeRoute) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  scoped_refptr<HttpTask> task = new HttpTask("echo");
  task->url = crafted_.Url("/echo");
  task->body = "hello body";
  task->request_headers = {{"X-Test", "1"}};
  Answer answer;
  // The test keeps its own reference to the task, because the connection info is read from it
  // after the answer.
  pool_->AddTask(task, base::Bind(&OnCallback, &answer));
  ASSERT_TRUE(PumpUntil([&] { return answer.done; }));
  EXPECT_EQ(0, answer.code);
  // /echo sends back the request as it arrived, so position 0 checks the request line and the Host
  // field with its port. A task with a body goes out as a POST.
  EXPECT_EQ(0u, answer.body.find("POST /echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(crafted_.port())));
  EXPECT_NE(std::string::npos, answer.body.find("X-Test: 1"));
  EXPECT_NE(std::string::npos, answer.body.find("Content-Length: 10"));
  // "hello body" is the 10 bytes that Content-Length announces, and must close the request.
  EXPECT_EQ("hello body", answer.body.substr(answer.body.size() - 10));
  // The channel is noted before the send, in RunTaskOnConnection(); the remote address is copied
  // from the connection in OnTaskFinish(), before the answer.
  EXPECT_EQ(ProtocolTask::CHANNEL_HTTP_MOCK, task->GetConnectionInfo().channel_type);
  EXPECT_EQ("127.0.0.1", task->GetConnectionInfo().remote_ip);
}

// A reply without a header end whose head ends with an empty line of
// another kind: its page is a body, shown by its kind and length; its
// head's fields masked.
TEST_F(HttpMockDispatcherTest, AReplyWithoutHeaderEndLogsItsPageAsText) {
  // Bare line feeds: the empty line here is LF LF, which the search for CRLFCRLF does not match,
  // so the reply counts as one without a header end.
  const std::string reply =
      "HTTP/1.0 503 Service Unavailable\nSet-Cookie: sid=SECRET-1\n\nreason: maintenance window 02:00-04:00 UTC";
  std::string logged;
  ASSERT_NO_FATAL_FAILURE(LoggedHeadOfReplyWithoutHeaderEnd(pool_.get(), reply, &logged));
  EXPECT_EQ("HTTP/1.0 503 Service Unavailable\nSet-Cookie: <12 bytes>\n\ntext, 42 bytes", logged);
}

}  // namespace
}  // namespace network
