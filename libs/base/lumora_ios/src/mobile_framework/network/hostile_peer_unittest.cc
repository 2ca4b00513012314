// Peers that trickle or flood on loopback: a request ends by its overall
// deadline however steadily a peer drips bytes into it, and a reply head
// without its end is refused once it passes the header cap, after reading
// little more than the cap.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "common/lumora_thread.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "gtest/gtest.h"
#include "network/curl_connection.h"
#include "network/http_mock_connection.h"
#include "network/network_buffer.h"
#include "network/protocol_error_code.h"
#include "network/proxy_info.h"

namespace network {
namespace {

// Runs the IO loop until |done|, for at most 60 s of real time: a safety
// net, never what a test decides by.
bool PumpWithin60s(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    base::RunLoop().RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A loopback HTTP/1.1 server for one connection at a time. It reads the
// request head, sends |head|, then |tail_bytes| bytes of 'a': all at once
// (flood) or one every |interval_ms| (trickle). It stops when the client
// goes away and counts what it managed to send.
class HostileServer final {
 public:
  HostileServer(std::string head, size_t tail_bytes, int interval_ms)
      : head_(std::move(head)), tail_bytes_(tail_bytes), interval_ms_(interval_ms) {}
  ~HostileServer() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    if (listener_ >= 0)
      close(listener_);
  }
  bool Start() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return false;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&HostileServer::Serve, this);
    return true;
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Bytes of the tail sent so far; whether the client went away.
  size_t tail_sent() const { return tail_sent_; }
  bool client_gone() const { return client_gone_; }

 private:
  void Serve() {
    int fd = -1;
    while (!stop_ && fd < 0) {
      pollfd waiting = {listener_, POLLIN, 0};
      if (poll(&waiting, 1, 20) > 0)
        fd = accept(listener_, nullptr, nullptr);
    }
    if (fd < 0)
      return;
    std::string request;
    char byte;
    while (request.find("\r\n\r\n") == std::string::npos && recv(fd, &byte, 1, 0) == 1)
      request += byte;
    bool ok = send(fd, head_.data(), head_.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(head_.size());
    const std::string piece(interval_ms_ > 0 ? 1 : 1 << 20, 'a');
    while (ok && !stop_ && tail_sent_ < tail_bytes_) {
      if (interval_ms_ > 0) {
        // The pace of the trickle; a closed client shows as readable.
        pollfd closed = {fd, POLLIN, 0};
        if (poll(&closed, 1, interval_ms_) > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) <= 0)
          break;
      }
      const size_t size = std::min(piece.size(), tail_bytes_ - tail_sent_);
      const ssize_t sent = send(fd, piece.data(), size, MSG_NOSIGNAL);
      ok = sent > 0;
      if (ok)
        tail_sent_ += static_cast<size_t>(sent);
    }
    if (!ok || tail_sent_ < tail_bytes_)
      client_gone_ = true;
    // Held open until the test ends: only the client may end the exchange.
    while (!stop_) {
      pollfd closed = {fd, POLLIN, 0};
      if (poll(&closed, 1, 20) > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) {
        client_gone_ = true;
        break;
      }
    }
    close(fd);
  }

  const std::string head_;
  const size_t tail_bytes_;
  const int interval_ms_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> tail_sent_{0};
  std::atomic<bool> client_gone_{false};
};

// One byte every 0.5 s for 120 s: a peer that never lets a 2 s read
// time-out pass. A request ends "well before the peer's end" when the peer
// sent less than a sixth of its bytes (20 s of trickle against a deadline
// of three time-outs): a slow machine only makes the trickle slower.
constexpr int kTrickleIntervalMs = 500;
constexpr size_t kTrickleBytes = 240;
constexpr size_t kWellBeforeTheEnd = kTrickleBytes / 6;
constexpr int kIoTimeoutMs = 2000;
const char kTrickledHead[] = "HTTP/1.1 200 OK\r\nContent-Length: 240\r\n\r\n";

bool NoProxy(net::ProxyInfo*) {
  return false;
}

class HostilePeerTest : public testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(documents_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_USER_DOCUMENTS, documents_.GetPath()));
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    net::SetProxyInfoSource(&NoProxy);
  }
  void TearDown() override {
    net::SetProxyInfoSource(nullptr);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  // A GET over the hand-made connection; false when it did not end
  // within the safety net.
  bool HandMadeGet(const std::string& url, int32_t* code) {
    HttpMockConnection connection;
    bool done = false;
    connection.set_state(HttpMockConnection::kStateBusy);
    connection.SetUrl(url, std::string());
    connection.SetPost(false);
    connection.SetRWTimeout(kIoTimeoutMs);
    connection.SetConnectTimeout(5000);
    connection.Start("hostile:1", base::Bind(
                                      [](bool* done, int32_t* code, int32_t result,
                                         const std::string&) {
                                        *done = true;
                                        *code = result;
                                      },
                                      &done, code));
    return PumpWithin60s([&] { return done; });
  }

  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir documents_;
};

TEST_F(HostilePeerTest, AHandMadeRequestEndsByItsDeadlineAgainstATricklingPeer) {
  HostileServer server(kTrickledHead, kTrickleBytes, kTrickleIntervalMs);
  ASSERT_TRUE(server.Start());
  int32_t code = -1;
  ASSERT_TRUE(HandMadeGet(server.Url("/trickle"), &code)) << "still running after 60 s";
  EXPECT_EQ(PROTOCOL_ERROR_TIMEOUT, code);
  EXPECT_LT(server.tail_sent(), kWellBeforeTheEnd);
}

TEST_F(HostilePeerTest, ALibcurlRequestEndsByItsDeadlineAgainstATricklingPeer) {
  HostileServer server(kTrickledHead, kTrickleBytes, kTrickleIntervalMs);
  ASSERT_TRUE(server.Start());
  CurlConnection connection(0, "hostile_pool", /*renew_idle_connection=*/true, nullptr);
  ASSERT_TRUE(connection.InitEasyHandle("hostile:1", true));
  connection.SetUrl(server.Url("/trickle"), /*pin_from_http_dns=*/false);
  connection.SetPost(false);
  connection.SetIOTimeout(kIoTimeoutMs);
  int code = -1;
  connection.Perform(base::Bind([](int* code, ProtocolErrorCode result) { *code = result; }, &code));
  ASSERT_EQ(CURLM_OK, connection.StartTransfer());
  ASSERT_TRUE(PumpWithin60s([&] { return code != -1; })) << "still running after 60 s";
  EXPECT_EQ(PROTOCOL_ERROR_TIMEOUT, code);
  EXPECT_LT(server.tail_sent(), kWellBeforeTheEnd);
}

// 60 MiB of head without its end: refused once past the cap, long before
// the peer could write it all; every read searched only its own bytes.
struct HeadCase {
  const char* name;
  std::string head;
  size_t tail_bytes;
  int32_t code;
};

class HostileHeadTest : public HostilePeerTest, public testing::WithParamInterface<HeadCase> {};

TEST_P(HostileHeadTest, AHeadBeyondTheCapIsRefusedAndOneWithinItIsRead) {
  HostileServer server(GetParam().head, GetParam().tail_bytes, /*interval_ms=*/0);
  ASSERT_TRUE(server.Start());
  int32_t code = -1;
  ASSERT_TRUE(HandMadeGet(server.Url("/head"), &code)) << "still running after 60 s";
  EXPECT_EQ(GetParam().code, code);
  if (code != PROTOCOL_ERROR_OK) {
    EXPECT_TRUE(PumpWithin60s([&] { return server.client_gone(); }));
    EXPECT_LT(server.tail_sent(), GetParam().tail_bytes);
  }
}

// The cap on a reply head: 64 KiB.
constexpr size_t kHeaderCap = 64u << 10;
const std::string kFillerHeader = "HTTP/1.1 200 OK\r\nX-Filler: ";

INSTANTIATE_TEST_SUITE_P(
    Heads,
    HostileHeadTest,
    testing::Values(
        HeadCase{"SixtyMiBWithoutEnd", kFillerHeader, 60u << 20, PROTOCOL_ERROR_BAD_RESPONSE},
        // Just within the cap, then the end of the head and a body of 2.
        HeadCase{"JustWithinTheCap",
                 kFillerHeader + std::string(kHeaderCap - 60, 'a') +
                     "\r\nContent-Length: 2\r\n\r\nok",
                 0, PROTOCOL_ERROR_OK},
        HeadCase{"ChunkedTrailerWithoutEnd",
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-Trailer: ",
                 8u << 20, PROTOCOL_ERROR_BAD_RESPONSE}),
    [](const testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace network
