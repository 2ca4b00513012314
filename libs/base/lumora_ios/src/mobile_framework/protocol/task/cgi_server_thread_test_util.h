// A test against the stand-in CGI server over TLS under the test authority,
// with client thread 0 on the test's own loop and thread 7 a real IO thread
// whose CGI dispatcher (made there, into the context the test names) speaks
// HTTP/2.
//
//   class MyTest : public protocol::test::CgiServerThreadTest {
//    protected:
//     MyTest() : CgiServerThreadTest(kHkey, kSk2, &io_) {}
//     ...
//     login_test::ServerIo io_;
//   };
//
// A subclass's SetUp calls this SetUp and goes on only when started_; its
// TearDown drops what uses the dispatcher and then calls this TearDown,
// which releases the context's dispatcher and session on thread 7 before
// that thread ends (both are deleted there).

#ifndef PROTOCOL_TASK_CGI_SERVER_THREAD_TEST_UTIL_H_
#define PROTOCOL_TASK_CGI_SERVER_THREAD_TEST_UTIL_H_

#include <memory>
#include <string>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/synchronization/waitable_event.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "login/session/key_session_test_util.h"
#include "network/builtin_root_certificates.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http2_logic.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace protocol {
namespace test {

class CgiServerThreadTest : public testing::Test {
 protected:
  CgiServerThreadTest(const std::string& hkey, const std::string& sk2, login_test::ServerIo* io)
      : hkey_(hkey), sk2_(sk2), server_io_(io) {}

  void SetUp() override {
    StartUnderTestAuthority(&authority_, &server_, hkey_, sk2_);
    if (HasFatalFailure() || IsSkipped())
      return;
    network::SetTrustedRootsForTesting(&authority_.ca_pems());
    network::SetCgiServerHost(server_.host());
    network::SetHttpsSwitch(true);
    net::SetProxyInfoSource(nullptr);
    network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(1);
    ui_.reset(new LumoraThreadImpl(LumoraThread::UI, &loop_));
    io_.reset(new LumoraThreadImpl(LumoraThread::IO));
    ASSERT_TRUE(io_->StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0)));
    RunOnIo(base::Bind(
        [](scoped_refptr<network::HttpCgiTaskDispatcher>* dispatcher, scoped_refptr<http2::Http2Logic>* logic) {
          *dispatcher = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
          *logic = new http2::Http2Logic();
          (*logic)->Start();
          (*dispatcher)->SetHttp2Logic(*logic);
        },
        &server_io_->dispatcher, &logic_));
    started_ = true;
  }

  void TearDown() override {
    if (!started_)
      return;
    RunOnIo(base::Bind(
        [](login_test::ServerIo* io, scoped_refptr<http2::Http2Logic>* logic) {
          io->dispatcher->SetHttp2Logic(nullptr);
          (*logic)->Stop();
          *logic = nullptr;
          io->dispatcher = nullptr;
          io->session = nullptr;
        },
        server_io_, &logic_));
    io_.reset();
    ui_.reset();
    network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(0);
    network::SetCgiServerHost("");
    network::SetTrustedRootsForTesting(nullptr);
  }

  // Runs |step| on thread 7 and waits for it.
  void RunOnIo(const base::Closure& step) {
    base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
    io_->task_runner()->PostTask(FROM_HERE, base::Bind(
                                                [](const base::Closure& step, base::WaitableEvent* done) {
                                                  step.Run();
                                                  done->Signal();
                                                },
                                                step, &done));
    done.Wait();
  }

  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  network::test::TestAuthority authority_;
  CgiServerPeer server_;
  std::unique_ptr<LumoraThreadImpl> ui_;
  std::unique_ptr<LumoraThreadImpl> io_;
  scoped_refptr<http2::Http2Logic> logic_;
  bool started_ = false;

 private:
  const std::string hkey_;
  const std::string sk2_;
  login_test::ServerIo* const server_io_;
};

}  // namespace test
}  // namespace protocol

#endif  // PROTOCOL_TASK_CGI_SERVER_THREAD_TEST_UTIL_H_
