// The HTTP/2 logic carrying protocol tasks to real HTTP/2 peers on
// loopback (nghttpd and the h2 fault server); the abandon checks run in
// virtual time.

#include "protocol/task/http2_logic.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/builtin_root_certificates.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/http2/http2_connection.h"
#include "protocol/http2/http2_peers_test_util.h"
#include "protocol/task/http_task.h"

namespace http2 {
namespace {

using network::test::TestAuthority;

// A peer that does not start fails the test with its reason.
#define ASSERT_STARTS(peer, start) \
  ASSERT_TRUE(start) << #peer " did not start: " << (peer).error()

struct Answer {
  int calls = 0;
  int code = -1;
  std::string body;
};

class Http2LogicTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO,
                                                   base::ThreadTaskRunnerHandle::Get());
    ASSERT_TRUE(authority_.Make()) << authority_.error();
    network::SetTrustedRootsForTesting(&authority_.ca_pems());
    logic_ = new Http2Logic();
    logic_->Start();
  }

  void TearDown() override {
    logic_ = nullptr;
    network::SetTrustedRootsForTesting(nullptr);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  scoped_refptr<HttpTask> NewTask(const std::string& url, bool post = false) {
    scoped_refptr<HttpTask> task = new HttpTask("h2_test");
    task->url = url;
    task->is_get = post ? 0 : 1;
    task->allow_http2 = true;
    return task;
  }

  int OnAnswer(Answer* answer,
               network::ProtocolErrorCode code,
               const ProtocolTask::HeaderList&,
               const std::string& body) {
    ++answer->calls;
    answer->code = code;
    answer->body = body;
    return 0;
  }

  network::CgiResultCallback CallbackFor(Answer* answer) {
    return base::Bind(&Http2LogicTest::OnAnswer, base::Unretained(this), answer);
  }

  // Fetches |path| from a fault peer with the log at INFO while it runs;
  // the answer must be a bad response.
  void FetchBadResponseAtInfo(const std::string& path) {
    test::H2FaultPeer server;
    ASSERT_STARTS(server, server.Start(&authority_));
    const logging::LogSeverity level = logging::GetMinLogLevel();
    logging::SetMinLogLevel(logging::LOG_INFO);
    Answer answer;
    logic_->RunTask(NewTask(server.Url(path)), CallbackFor(&answer));
    const bool answered = Pump([&] { return answer.calls > 0; });
    logging::SetMinLogLevel(level);
    ASSERT_TRUE(answered);
    EXPECT_EQ(network::PROTOCOL_ERROR_BAD_RESPONSE, answer.code);
  }

  bool Pump(const std::function<bool()>& done) {
    return network::test::PumpUntil(done, mock_.task_runner());
  }
  void Forward(int64_t ms) { mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(ms)); }

  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  TestAuthority authority_;
  scoped_refptr<Http2Logic> logic_;
};

TEST_F(Http2LogicTest, PostCarriesTheTaskAndRecordsTheConnection) {
  test::H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  scoped_refptr<HttpTask> task = NewTask(server.Url("/echo"), true);
  task->body = "request body";
  task->content_type = "application/x-protobuf";
  Answer answer;
  logic_->RunTask(task, CallbackFor(&answer));
  ASSERT_TRUE(Pump([&] { return answer.calls > 0; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, answer.code);
  EXPECT_NE(std::string::npos, answer.body.find("\"body_length\": 12"));
  EXPECT_NE(std::string::npos, answer.body.find("[\"content-type\", \"application/x-protobuf\"]"));
  EXPECT_EQ(std::string::npos, answer.body.find("connection"));
  const ProtocolTask::ConnectionInfo info = task->GetConnectionInfo();
  EXPECT_EQ(ProtocolTask::CHANNEL_HTTP2, info.channel_type);
  EXPECT_EQ("127.0.0.1", info.remote_ip);
  EXPECT_EQ(1, info.ip_type);
}

TEST_F(Http2LogicTest, FailedStatusIsCode10WithAndWithoutACallback) {
  test::H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  Answer answer;
  logic_->RunTask(NewTask(server.Url("/status/500")), CallbackFor(&answer));
  ASSERT_TRUE(Pump([&] { return answer.calls > 0; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_BAD_RESPONSE, answer.code);
  EXPECT_EQ("status 500", answer.body);

  // Without a callback the task hears it, with the status as extra.
  scoped_refptr<HttpTask> task = NewTask(server.Url("/status/404"));
  logic_->RunTask(task, network::CgiResultCallback());
  ASSERT_TRUE(Pump([&] { return task->status != 0; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_BAD_RESPONSE, task->result_code);
  EXPECT_EQ(404, task->status);
}

TEST_F(Http2LogicTest, FailedStatusLogsACookieByNameOnly) {
  test::H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  ScopedLogCapture log;
  Answer answer;
  logic_->RunTask(NewTask(server.Url("/denied")), CallbackFor(&answer));
  ASSERT_TRUE(Pump([&] { return answer.calls > 0; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_BAD_RESPONSE, answer.code);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "content-type: application/octet-stream"));
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR, "set-cookie:"));
  for (const ScopedLogCapture::Line& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("top-secret")) << line.message;
}

// Every answer's fields reach the log, at INFO too, with addresses cut to
// scheme, host and path.
TEST_F(Http2LogicTest, AnswerFieldsLogNoSignedAddress) {
  ScopedLogCapture log;
  FetchBadResponseAtInfo("/signed_redirect?ticket=QUERY-TOKEN");
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: location hValue: https://files.example.test/doc.pdf"));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: content-location hValue: /doc.pdf"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "location: https://files.example.test/doc.pdf"));
  for (const ScopedLogCapture::Line& line : log.lines()) {
    for (const char* secret : {"SIGNED-TOKEN", "CONTENT-TOKEN", "QUERY-TOKEN"})
      EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
  }
}

// Signed addresses in fields that are no address fields (refresh, link)
// and a set-cookie field inside the value of a field off the harmless
// list reach no log line, at INFO or at ERROR; the rest of those values
// still shows, and the other field its value's length.
TEST_F(Http2LogicTest, AnswerFieldsLogNoSecretInsideAValue) {
  ScopedLogCapture log;
  FetchBadResponseAtInfo("/secret_fields");
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: refresh hValue: 0; url=https://files.example.test/doc.pdf"));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: link hValue: <https://files.example.test/doc.pdf?<15 bytes>>; rel=preload"));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: x-plain hValue: <32 bytes>"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "refresh: 0; url=https://files.example.test/doc.pdf"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "link: <https://files.example.test/doc.pdf?<15 bytes>>; rel=preload"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "x-plain: <32 bytes>"));
  for (const ScopedLogCapture::Line& line : log.lines()) {
    for (const char* secret : {"JOINED-SECRET", "REFRESH-TOKEN", "LINK-TOKEN"})
      EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
  }
}

// An address with a user and password in a field that is no address
// field loses its user part on every line, at INFO and at ERROR.
TEST_F(Http2LogicTest, AnswerFieldsLogNoAddressesUserPart) {
  ScopedLogCapture log;
  FetchBadResponseAtInfo("/user_parts");
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: refresh hValue: 0; url=https://files.example.test/doc.pdf"));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: link hValue: <https://files.example.test/doc.pdf>; rel=preload"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "refresh: 0; url=https://files.example.test/doc.pdf"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "link: <https://files.example.test/doc.pdf>; rel=preload"));
  for (const ScopedLogCapture::Line& line : log.lines()) {
    for (const char* secret : {"REFRESH-PASSWORD", "LINK-PASSWORD"})
      EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
  }
}

// Addresses with a user and password in other spellings, and fields
// named for a credential that are not the usual ones, reach no log line
// at INFO or at ERROR; an address in a spelling no address has shows its
// length, and a "?" or "#" in a password ends the authority, which then
// shows its length; the fields' names show.
TEST_F(Http2LogicTest, AnswerFieldsInAnySpellingLogNoUserPartOrCredential) {
  ScopedLogCapture log;
  FetchBadResponseAtInfo("/any_spelling");
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: location hValue: <58 bytes>"));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: refresh hValue: 0; url=<60 bytes>"));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: link hValue: <//<15 bytes>#<32 bytes>>; rel=preload"));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: x-api-key"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "location: <58 bytes>"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "refresh: 0; url=<60 bytes>"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "link: <//<15 bytes>#<32 bytes>>; rel=preload"));
  for (const char* name : {"x-api-key:", "www-authenticate:", "authentication-info:"})
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, name)) << name;
  // A token68 with one "=" and a word after it is no parameter's name.
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: www-authenticate hValue: Negotiate <18 bytes>"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "www-authenticate: Negotiate <18 bytes>"));
  for (const ScopedLogCapture::Line& line : log.lines()) {
    for (const char* secret :
         {"ALICEUSER", "PWSEC", "RETPW", "KEY-SECRET", "TOKEN-SECRET", "NONCE-SECRET", "NEGO-SECRET"})
      EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
  }
}

// Secrets in the spellings once missed reach no log line at INFO or at
// ERROR: a token in a fragment or a path parameter, user parts written
// with HTML character references or without "//", fields named for a
// credential by words on no list. A location with an "@" in its query
// shows its real host; the fields on the harmless list show their values,
// the others their values' lengths.
// Fields named for a credential in ways no list of secret words held
// whole show their values' lengths on the HTTP/2 connection's field lines
// and the logic's error lines; the fields on the harmless list show.
TEST_F(Http2LogicTest, AnswerFieldsOffTheHarmlessListLogTheirLengthsOnly) {
  ScopedLogCapture log;
  FetchBadResponseAtInfo("/unlisted_fields");
  const char* const names[] = {"x-devicetoken", "x-pushtoken", "x-logintoken", "x-ssotoken", "x-oauth", "x-basicauth",
                               "x-proxyauth", "x-sesskey", "x-loginkey", "x-hmac", "x-hmac-sha256", "x-mfa-code",
                               "x-2fa", "x-totp", "x-pin", "x-nonce", "x-access", "x-secure-hash", "x-macaroon",
                               "x-saml-response", "x-recaptcha-response", "x-invite-code"};
  for (size_t n = 1; n <= sizeof(names) / sizeof(names[0]); ++n) {
    const std::string name = names[n - 1];
    SCOPED_TRACE(name);
    const std::string value = (name == "x-access" ? "Bearer " : "") + std::string("FIELD-SECRET-") + std::to_string(n);
    const std::string length = "<" + std::to_string(value.size()) + " bytes>";
    EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: " + name + " hValue: " + length));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, name + ": " + length));
  }
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "hName: x-request-id hValue: r-139"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "vary: accept-encoding"));
  for (const ScopedLogCapture::Line& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("FIELD-SECRET")) << line.message;
}

TEST_F(Http2LogicTest, AnswerFieldsInTheSpellingsOnceMissedLogNoSecret) {
  ScopedLogCapture log;
  FetchBadResponseAtInfo("/missed_spellings");
  const char* const shown[] = {
      "location: https://api.example.com",
      "refresh: 0; url=https://files.example.test/cb",
      "link: <https://files.example.test/app;<22 bytes>>; rel=preload",
      "content-location: <67 bytes>",
      "x-proxy: <28 bytes>",
      "x-request-id: r-134",
      "public-key-pins: max-age=10",
  };
  for (const char* line : shown) {
    SCOPED_TRACE(line);
    const std::string field = line;
    const size_t colon = field.find(':');
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, field));
    EXPECT_TRUE(log.Contains(logging::LOG_INFO,
                             "hName: " + field.substr(0, colon) + " hValue:" + field.substr(colon + 1)));
  }
  for (const char* name : {"x-credentials", "x-passwd", "x-api-sig"}) {
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, std::string(name) + ":")) << name;
    EXPECT_TRUE(log.Contains(logging::LOG_INFO, std::string("hName: ") + name)) << name;
  }
  for (const ScopedLogCapture::Line& line : log.lines()) {
    for (const char* secret : {"FRAGMENT-TOKEN", "PARAM-TOKEN", "ENTITY-PASSWORD", "CRED-SECRET", "PASSWD-SECRET",
                               "SIG-SECRET", "PROXY-PASSWORD", "//corp.example"})
      EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
  }
}

TEST_F(Http2LogicTest, TransportCodesPassUnchanged) {
  test::H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  Answer reset;
  logic_->RunTask(NewTask(server.Url("/rst")), CallbackFor(&reset));
  ASSERT_TRUE(Pump([&] { return reset.calls > 0; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_OTHER, reset.code);
  // A connection that cannot connect: the next connection's first task.
  logic_->Stop();
  Answer refused;
  logic_->RunTask(NewTask("https://127.0.0.1:" +
                          std::to_string(network::test::ClosedLoopbackPort()) + "/"),
                  CallbackFor(&refused));
  ASSERT_TRUE(Pump([&] { return refused.calls > 0; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_CONNECT_FAILED, refused.code);
}

TEST_F(Http2LogicTest, The901stTaskGoesToANewConnectionAndTheOldOneIsReleasedWhenIdle) {
  test::NghttpdSitePeer nghttpd;
  ASSERT_STARTS(nghttpd, nghttpd.Start(&authority_));
  std::vector<Answer> answers(900);
  for (Answer& answer : answers)
    logic_->RunTask(NewTask(nghttpd.Url("/small.txt")), CallbackFor(&answer));
  ASSERT_TRUE(Pump([&] {
    for (const Answer& answer : answers) {
      if (answer.calls == 0)
        return false;
    }
    return true;
  }));
  for (const Answer& answer : answers)
    ASSERT_EQ(network::PROTOCOL_ERROR_OK, answer.code);
  Http2Connection* first = logic_->connection();
  const int32_t first_id = first->GetConnectionId();
  EXPECT_EQ(900u, first->execute_task_count());
  EXPECT_EQ(0u, logic_->abandoned_count());

  // The 901st retires the connection and goes out on a new one; the old
  // one is released by the first check, 2 s later, that finds it idle.
  Answer last;
  logic_->RunTask(NewTask(nghttpd.Url("/small.txt")), CallbackFor(&last));
  EXPECT_EQ(1u, logic_->abandoned_count());
  EXPECT_NE(first_id, logic_->connection()->GetConnectionId());
  ASSERT_TRUE(Pump([&] { return last.calls > 0; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, last.code);
  EXPECT_EQ(1u, logic_->connection()->execute_task_count());
  Forward(1999);
  EXPECT_EQ(1u, logic_->abandoned_count());
  Forward(1);
  EXPECT_EQ(0u, logic_->abandoned_count());
}

}  // namespace
}  // namespace http2
