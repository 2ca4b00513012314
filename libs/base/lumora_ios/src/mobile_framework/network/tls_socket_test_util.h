// A fixture for the TLS socket tests: an IO loop on the test's thread as
// client thread 7, a test authority, the socket's results and the lines it
// reported through its log callback.

#ifndef NETWORK_TLS_SOCKET_TEST_UTIL_H_
#define NETWORK_TLS_SOCKET_TEST_UTIL_H_

#include <signal.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "gtest/gtest.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/tls_client_socket.h"

namespace net {
namespace test {

struct TlsResults {
  std::vector<int> connects;
  std::vector<int> reads;
  std::vector<int> writes;
  std::vector<std::pair<int, std::string>> log;

  void OnConnect(int rv) { connects.push_back(rv); }
  void OnRead(int rv) { reads.push_back(rv); }
  void OnWrite(int rv) { writes.push_back(rv); }
  void OnLog(int severity, const std::string& text) { log.emplace_back(severity, text); }
  bool Logged(int severity, const std::string& text) const {
    for (const auto& line : log) {
      if (line.first == severity && line.second.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
};

class TlsSocketTest : public testing::Test {
 protected:
  void SetUp() override {
    // As the runtime does: a peer that went away is an error, not a signal.
    signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(authority_.Make()) << authority_.error();
  }

  TlsLogCallback LogCallback() { return base::Bind(&TlsResults::OnLog, base::Unretained(&results_)); }

  // Connects |socket_| and waits for the result.
  bool ConnectAndWait() {
    socket_->Connect(base::Bind(&TlsResults::OnConnect, base::Unretained(&results_)), AttemptCallback());
    return network::test::PumpUntil([this] { return !results_.connects.empty(); });
  }

  // Writes |bytes|, then reads until |expected| bytes came back or a read
  // ended the stream.
  std::string WriteAndRead(const std::string& bytes, size_t expected) {
    scoped_refptr<IOBuffer> out = new IOBuffer(bytes);
    socket_->Write(out.get(), static_cast<int>(bytes.size()),
                   base::Bind(&TlsResults::OnWrite, base::Unretained(&results_)));
    std::string received;
    while (received.size() < expected) {
      scoped_refptr<IOBuffer> in = new IOBuffer(4096);
      const size_t before = results_.reads.size();
      socket_->Read(in.get(), 4096, base::Bind(&TlsResults::OnRead, base::Unretained(&results_)));
      if (!network::test::PumpUntil([&] { return results_.reads.size() > before; }))
        break;
      const int rv = results_.reads.back();
      if (rv <= 0)
        break;
      received.append(in->data(), static_cast<size_t>(rv));
    }
    return received;
  }

  base::MessageLoopForIO loop_;
  network::test::TestAuthority authority_;
  TlsResults results_;
  std::unique_ptr<TlsClientSocket> socket_;
};

}  // namespace test
}  // namespace net

#endif  // NETWORK_TLS_SOCKET_TEST_UTIL_H_
