/*
 * Runs a local HTTP DNS server as a child process and steers it through a JSON file, for tests
 * that resolve names over real sockets. The settings live in config_: Start fills it, the setters
 * edit it, and WriteConfig puts the whole of it on disk again. The server reports back through two
 * files, ready.json for its ports and requests.jsonl for what it was asked. The fixture binds
 * thread 7 to a mock-time runner on the test's own thread, so work posted there waits until the
 * test pumps or forwards it. Start has to succeed before Settings can give usable ports.
 */
#include "protocol/httpdns/httpdns_standin_test_util.h"

#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/base_paths.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/test/test_timeouts.h"
#include "common/lumora_thread_impl.h"
#include "network/builtin_root_certificates.h"
#include "network/curl_connection.h"
#include "network/http_mock_connection.h"
#include "network/network_context.h"

namespace {

std::unique_ptr<base::ListValue> StringList(const std::vector<std::string>& items) {
  auto list = std::make_unique<base::ListValue>();
  list->AppendStrings(items);
  return list;
}

}  // namespace

// Both listeners share the one port_, so the address alone tells them apart. The same strings are
// the keys under "listeners".
const char HttpDnsStandIn::kFirst[] = "127.0.0.2";
const char HttpDnsStandIn::kSecond[] = "127.0.0.3";

HttpDnsStandIn::HttpDnsStandIn() = default;

// The body runs before the members are destroyed, so the server is stopped while its folder still
// exists.
HttpDnsStandIn::~HttpDnsStandIn() {
  process_.Stop();
}

// On failure returns false with the reason in error_. Without an authority the "bgp" section is
// left out, yet ready.json must still name a bgp_port.
bool HttpDnsStandIn::Start(const network::test::TestAuthority* authority) {
  if (access(LUMORA_HTTPDNS_SERVER, R_OK) != 0) {
    error_ = std::string(LUMORA_HTTPDNS_SERVER) + " is missing";
    return false;
  }
  if (!dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder";
    return false;
  }
  const std::string d = dir_.GetPath().value() + "/";
  // The stand-in holds the service key of the repository's test settings.
  network::HttpDnsSettings settings;
  std::string error;
  if (!network::LoadHttpDnsSettings(base::FilePath(LUMORA_HTTPDNS_TEST_SETTINGS), &settings,
                                    &error)) {
    error_ = error;
    return false;
  }
  config_.SetString("key", settings.service_key);
  auto listeners = std::make_unique<base::DictionaryValue>();
  listeners->SetWithoutPathExpansion(kFirst, std::make_unique<base::Value>("normal"));
  listeners->SetWithoutPathExpansion(kSecond, std::make_unique<base::Value>("normal"));
  config_.SetDictionary("listeners", std::move(listeners));
  // Port 0 lets the system pick a free one; the real number comes back in ready.json.
  config_.SetInteger("port", 0);
  // Empty but present, since SetAnswer looks this dictionary up and fails without it.
  config_.SetDictionary("answers", std::make_unique<base::DictionaryValue>());
  auto wrong = std::make_unique<base::DictionaryValue>();
  // This address and the IPv6 one below come from ranges reserved for documentation, so they match
  // no real host.
  wrong->Set("a", StringList({"192.0.2.66"}));
  wrong->Set("aaaa", StringList({"2001:db8::66"}));
  config_.SetDictionary("wrong_answers", std::move(wrong));
  config_.SetInteger("hold_seconds", 30);
  config_.SetString("log", d + "requests.jsonl");
  if (authority) {
    auto bgp = std::make_unique<base::DictionaryValue>();
    bgp->SetString("address", "127.0.0.1");
    bgp->SetInteger("port", 0);
    bgp->SetString("cert", authority->CertPath(network::test::TestAuthority::kGoodLeaf));
    bgp->SetString("key", authority->KeyPath(network::test::TestAuthority::kGoodLeaf));
    bgp->SetString("body", std::string(kFirst) + ";" + kSecond + ";3");
    bgp->SetString("mode", "normal");
    config_.SetDictionary("bgp", std::move(bgp));
  }
  // The file has to be on disk before the launch below, which passes its path to the server.
  if (!WriteConfig()) {
    error_ = "cannot write the configuration";
    return false;
  }

  const base::FilePath ready = dir_.GetPath().Append("ready.json");
  const std::string log = d + "server.log";
  return network::test::StartPeerProgram(
      &process_, {network::test::kSystemPython, LUMORA_HTTPDNS_SERVER, d + "config.json", ready.value()},
      log,
      [&] {
        // A missing or half-written ready.json counts as not ready. The two ports are stored
        // together, once both have been read.
        std::string text;
        if (!base::ReadFileToString(ready, &text))
          return false;
        std::unique_ptr<base::DictionaryValue> values =
            base::DictionaryValue::From(base::JSONReader::Read(text));
        int port = 0;
        int bgp_port = 0;
        if (!values || !values->GetInteger("port", &port) || !values->GetInteger("bgp_port", &bgp_port))
          return false;
        port_ = static_cast<uint16_t>(port);
        bgp_port_ = static_cast<uint16_t>(bgp_port);
        return true;
      },
      &error_);
}

bool HttpDnsStandIn::WriteConfig() {
  std::string json;
  if (!base::JSONWriter::Write(config_, &json))
    return false;
  // Written aside and renamed, so the stand-in never reads half a file.
  const base::FilePath path = dir_.GetPath().Append("config.json");
  const base::FilePath temp = dir_.GetPath().Append("config.json.tmp");
  // The rename is reached only when every byte was written, so a short write leaves the previous
  // config.json in place.
  return base::WriteFile(temp, json.data(), static_cast<int>(json.size())) ==
             static_cast<int>(json.size()) &&
         rename(temp.value().c_str(), path.value().c_str()) == 0;
}

// Replaces the whole answer for the name, both address families and the ttl; an empty vector is
// written as an empty list, not left out.
void HttpDnsStandIn::SetAnswer(const std::string& name,
                               const std::vector<std::string>& v4,
                               const std::vector<std::string>& v6,
                               int ttl) {
  base::DictionaryValue* answers = nullptr;
  // The pointer leads into config_, which keeps ownership, so edits through it are edits of
  // config_. A failed ASSERT leaves just this helper; the calling test runs on.
  ASSERT_TRUE(config_.GetDictionary("answers", &answers));
  auto answer = std::make_unique<base::DictionaryValue>();
  answer->Set("a", StringList(v4));
  answer->Set("aaaa", StringList(v6));
  answer->SetInteger("ttl", ttl);
  answers->SetWithoutPathExpansion(name, std::move(answer));
  ASSERT_TRUE(WriteConfig());
}

// Pass kFirst or kSecond: another string would add a new entry instead of changing a listener.
void HttpDnsStandIn::SetMode(const std::string& listener, const std::string& mode) {
  base::DictionaryValue* listeners = nullptr;
  ASSERT_TRUE(config_.GetDictionary("listeners", &listeners));
  listeners->SetWithoutPathExpansion(listener, std::make_unique<base::Value>(mode));
  ASSERT_TRUE(WriteConfig());
}

// Needs a Start that was given an authority; otherwise there is no "bgp" entry and the first
// assertion fails. Certificate, key and port entries stay as Start wrote them.
void HttpDnsStandIn::SetBgp(const std::string& body, const std::string& mode) {
  base::DictionaryValue* bgp = nullptr;
  ASSERT_TRUE(config_.GetDictionary("bgp", &bgp));
  bgp->SetString("body", body);
  bgp->SetString("mode", mode);
  ASSERT_TRUE(WriteConfig());
}

void HttpDnsStandIn::SetHoldSeconds(int seconds) {
  config_.SetInteger("hold_seconds", seconds);
  ASSERT_TRUE(WriteConfig());
}

// Reads the whole log again on each call, so the result covers everything logged so far, in file
// order. No log file yet gives an empty list.
std::vector<HttpDnsStandIn::Request> HttpDnsStandIn::Requests() const {
  std::vector<Request> requests;
  std::string text;
  if (!base::ReadFileToString(dir_.GetPath().Append("requests.jsonl"), &text))
    return requests;
  size_t start = 0;
  while (start < text.size()) {
    // With the text {}\n{"na the first newline is at 2, start becomes 3, no further newline is
    // found, and one request is returned.
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      break;  // a line still being written
    std::unique_ptr<base::DictionaryValue> line =
        base::DictionaryValue::From(base::JSONReader::Read(text.substr(start, end - start)));
    // Advanced before the check below, so a line that is not a JSON object is skipped instead of
    // being read forever.
    start = end + 1;
    if (!line)
      continue;
    Request request;
    // A missing field leaves its string empty, which Queries relies on to tell name lookups from
    // other requests.
    line->GetString("listener", &request.listener);
    line->GetString("name", &request.name);
    line->GetString("type", &request.type);
    line->GetString("id", &request.id);
    line->GetString("mode", &request.mode);
    line->GetString("path", &request.path);
    requests.push_back(request);
  }
  return requests;
}

std::vector<HttpDnsStandIn::Request> HttpDnsStandIn::Queries() const {
  std::vector<Request> queries;
  for (const Request& request : Requests()) {
    if (!request.name.empty())
      queries.push_back(request);
  }
  return queries;
}

// Loads the test settings afresh, then points them at the running server.
std::shared_ptr<const network::HttpDnsSettings> HttpDnsStandIn::Settings() const {
  network::HttpDnsSettings settings;
  std::string error;
  // EXPECT, because ASSERT returns without a value and would not compile in a function that
  // returns one.
  EXPECT_TRUE(network::LoadHttpDnsSettings(base::FilePath(LUMORA_HTTPDNS_TEST_SETTINGS), &settings,
                                           &error))
      << error;
  settings.servers = {kFirst, kSecond};
  settings.server_port = port_;
  settings.bgp_host = "127.0.0.1:" + std::to_string(bgp_port_);
  return std::make_shared<const network::HttpDnsSettings>(settings);
}

TestThreadSeven::TestThreadSeven() = default;

// Copes with either order of destruction: loop_ is null if the message loop went first, and the
// redirection is undone only if Bind was called.
TestThreadSeven::~TestThreadSeven() {
  if (loop_)
    loop_->RemoveDestructionObserver(this);
  if (bound_)
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
}

// The calling thread must already have a message loop, as current() is dereferenced at once.
void TestThreadSeven::Bind(scoped_refptr<base::SingleThreadTaskRunner> runner) {
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, std::move(runner));
  bound_ = true;
  loop_ = base::MessageLoop::current();
  loop_->AddDestructionObserver(this);
}

void TestThreadSeven::WillDestroyCurrentMessageLoop() {
  // The loop's own runner takes nothing more by now and still runs here:
  // thread 7 is this thread and refuses posts, as after its loop ran.
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_->task_runner());
  loop_->RemoveDestructionObserver(this);
  // Keeps the destructor from touching a destroyed loop; bound_ stays true, so the redirection is
  // still ended there.
  loop_ = nullptr;
}

HttpDnsTest::HttpDnsTest() = default;
HttpDnsTest::~HttpDnsTest() = default;

// The order matters: the authority must exist before Start asks for its certificate paths, and the
// server must be up before Settings reads its ports.
void HttpDnsTest::SetUp() {
  ASSERT_TRUE(documents_.CreateUniqueTempDir());
  ASSERT_TRUE(base::PathService::Override(base::DIR_USER_DOCUMENTS, documents_.GetPath()));
  thread_seven_.Bind(mock_.task_runner());
  SetLocalStack(ELocalIPStack_IPv4);
  ASSERT_TRUE(authority_.Make()) << authority_.error();
  network::SetTrustedRootsForTesting(&authority_.ca_pems());
  network::CurlConnection::SetTrustedRootsForTesting(&authority_.ca_pems());
  ASSERT_TRUE(dns_.Start(&authority_)) << "the HTTP DNS stand-in did not start: " << dns_.error();
  network::InstallHttpDnsSettings(dns_.Settings());
  // Names under .invalid are reserved never to resolve in public DNS, so an address for them has
  // to come from the test.
  network::SetCgiServerHost("cgi.lumora.invalid");
  network::SetGapServerHost("gap.lumora.invalid");
}

void HttpDnsTest::TearDown() {
  // Whatever the test still holds goes on thread 7, which is this one;
  // thread 7 stays bound until the loop has gone.
  base::RunLoop().RunUntilIdle();
  mock_->RunUntilIdle();
  // These settings are process-wide and would carry over into the next test. They are cleared
  // after the loops have drained, so leftover tasks still run with the test's values.
  network::InstallHttpDnsSettings(nullptr);
  network::SetCgiServerHost("");
  network::SetGapServerHost("");
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(nullptr);
  network::SetTrustedRootsForTesting(nullptr);
  network::CurlConnection::SetTrustedRootsForTesting(nullptr);
  stack_.reset();
  base::PathService::RemoveOverride(base::DIR_USER_DOCUMENTS);
}

// Returns true as soon as done() holds and false once the deadline has passed. The condition is
// tested before the clock, so success in the last round still counts.
bool HttpDnsTest::Pump(const std::function<bool()>& done) {
  // Generous: sanitizer builds under a loaded machine answer slowly.
  const auto deadline = base::test::DeadlineFromNow();
  while (true) {
    base::RunLoop().RunUntilIdle();
    // Runs what is due without moving mock time; delayed tasks on this runner wait for Forward.
    mock_->RunUntilIdle();
    if (done())
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // Real time has to pass for the server process to answer; the short sleep avoids a busy loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Waits in real time, not mock time. The result is ignored, so a span longer than Pump's deadline
// is cut short there.
void HttpDnsTest::PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  Pump([&] { return std::chrono::steady_clock::now() >= end; });
}

// Moves mock time only: Forward(60000) runs the tasks due within the next minute without a real
// wait, and the server sees no time pass.
void HttpDnsTest::Forward(int64_t ms) {
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(ms));
}

void HttpDnsTest::SetLocalStack(int stack) {
  // The old fake unregisters itself as it goes, so it goes first.
  stack_.reset();
  // Assigning without the reset would build the new fake while the old one was still registered.
  stack_ = std::make_unique<network::test::FakeLocalIPStack>(stack);
}

// Hosts are taken by position and missing ones become empty: a single entry sets the gap host and
// clears cgi and mail. Replaces what SetUp installed.
void HttpDnsTest::InstallSettings(const std::vector<std::string>& service_hosts_gap_cgi_mail) {
  auto settings = std::make_shared<network::HttpDnsSettings>(*dns_.Settings());
  network::SetGapServerHost(service_hosts_gap_cgi_mail.size() > 0 ? service_hosts_gap_cgi_mail[0]
                                                                    : "");
  network::SetCgiServerHost(service_hosts_gap_cgi_mail.size() > 1 ? service_hosts_gap_cgi_mail[1]
                                                                    : "");
  settings->mail_host = service_hosts_gap_cgi_mail.size() > 2 ? service_hosts_gap_cgi_mail[2] : "";
  // Cleared so that hosts from the settings file do not join those the test listed.
  settings->call_short_link_host.clear();
  settings->call_long_link_host.clear();
  network::InstallHttpDnsSettings(settings);
}
