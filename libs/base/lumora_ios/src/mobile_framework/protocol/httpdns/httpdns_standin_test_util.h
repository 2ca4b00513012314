// The stand-in HTTP DNS service (tools/httpdns_server) as a child process
// for the resolver's tests: query listeners on two loopback addresses
// sharing one port, and the server list over HTTPS with the test
// certificate authority.
//
//   network::test::TestAuthority authority;
//   ASSERT_TRUE(authority.Make());
//   HttpDnsStandIn dns;
//   ASSERT_TRUE(dns.Start(&authority)) << dns.error();
//   dns.SetAnswer("gap.lumora.invalid", {"10.0.0.1"}, {}, 600);
//   dns.SetMode(HttpDnsStandIn::kSecond, "empty");
//   network::InstallHttpDnsSettings(dns.Settings());
//   ... dns.Requests() ...
//
// Answers and faults are written to the stand-in's configuration file,
// which it reads on every request.
//
// Threading: the test's thread.

#ifndef PROTOCOL_HTTPDNS_HTTPDNS_STANDIN_TEST_UTIL_H_
#define PROTOCOL_HTTPDNS_HTTPDNS_STANDIN_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <functional>

#include "base/at_exit.h"
#include "base/files/scoped_temp_dir.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/values.h"
#include "common/notification/notification_service_impl.h"
#include "gtest/gtest.h"
#include "network/local_ip_stack_test_util.h"
#include "network/http_dns_settings.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"

class HttpDnsStandIn final {
 public:
  static const char kFirst[];   // "127.0.0.2"
  static const char kSecond[];  // "127.0.0.3"

  struct Request {
    std::string listener;  // kFirst, kSecond or "bgp"
    std::string name;      // empty when it did not decipher
    std::string type;
    std::string id;
    std::string mode;
    std::string path;
  };

  HttpDnsStandIn();
  HttpDnsStandIn(const HttpDnsStandIn&) = delete;
  HttpDnsStandIn& operator=(const HttpDnsStandIn&) = delete;
  ~HttpDnsStandIn();

  // Without |authority| there is no server-list listener. False with
  // error() saying why, a missing Python module included.
  bool Start(const network::test::TestAuthority* authority);
  const std::string& error() const { return error_; }
  // Always empty: scripts/setup installs the stand-in's interpreter and
  // modules, so a stand-in that does not start fails its test.
  const std::string& skip_reason() const { return skip_reason_; }

  uint16_t port() const { return port_; }
  uint16_t bgp_port() const { return bgp_port_; }

  void SetAnswer(const std::string& name,
                 const std::vector<std::string>& v4,
                 const std::vector<std::string>& v6,
                 int ttl);
  void SetMode(const std::string& listener, const std::string& mode);
  void SetBgp(const std::string& body, const std::string& mode = "normal");
  void SetHoldSeconds(int seconds);

  std::vector<Request> Requests() const;
  // Requests whose name deciphered, in order.
  std::vector<Request> Queries() const;

  // The repository's test settings pointing at this stand-in.
  std::shared_ptr<const network::HttpDnsSettings> Settings() const;

 private:
  bool WriteConfig();

  base::ScopedTempDir dir_;
  base::DictionaryValue config_;
  network::test::ChildProcess process_;
  std::string error_;
  const std::string skip_reason_;
  uint16_t port_ = 0;
  uint16_t bgp_port_ = 0;
};

// Client thread 7 as the test's loop, from Bind() until it is destroyed,
// after that loop. The loop's end closes the pools that still carry a
// request, as the end of the client's own thread 7 does, and runs on
// thread 7 too: what it lets go is deleted there (a thread that no longer
// was thread 7 would refuse to, and keep it for ever), and posts to thread
// 7 are refused from then on.
class TestThreadSeven final : public base::MessageLoop::DestructionObserver {
 public:
  TestThreadSeven();
  TestThreadSeven(const TestThreadSeven&) = delete;
  TestThreadSeven& operator=(const TestThreadSeven&) = delete;
  ~TestThreadSeven() override;

  // |runner| takes thread 7's tasks while the current loop lives.
  void Bind(scoped_refptr<base::SingleThreadTaskRunner> runner);

  // base::MessageLoop::DestructionObserver:
  void WillDestroyCurrentMessageLoop() override;

 private:
  base::MessageLoop* loop_ = nullptr;
  bool bound_ = false;
};

// The test's thread is client thread 7 with its notification bus; delayed
// tasks run in virtual time while sockets are real. The stand-in runs with
// the certificate authority that libcurl is told to trust, the settings
// point at it, and the machine is IPv4-only until a test says otherwise.
class HttpDnsTest : public testing::Test {
 protected:
  HttpDnsTest();
  ~HttpDnsTest() override;

  void SetUp() override;
  void TearDown() override;

  // Runs real IO and due tasks until |done|, for at most
  // base::test::ScaledTimeout() of real time.
  bool Pump(const std::function<bool()>& done);
  // Runs real IO for |ms| of real time; virtual time stands still. Only
  // for showing that nothing happens; a wait for something is Pump().
  void PumpFor(int ms);
  void Forward(int64_t ms);
  void SetLocalStack(int stack);
  // The stand-in's settings with the service hosts the test names; the
  // second is the framework CGI host.
  void InstallSettings(const std::vector<std::string>& service_hosts_gap_cgi_mail);

  base::ShadowingAtExitManager exit_manager_;
  // Outlives the loop.
  TestThreadSeven thread_seven_;
  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir documents_;
  network::test::TestAuthority authority_;
  std::unique_ptr<network::test::FakeLocalIPStack> stack_;
  HttpDnsStandIn dns_;
};

#endif  // PROTOCOL_HTTPDNS_HTTPDNS_STANDIN_TEST_UTIL_H_
