// Real peers on loopback for the socket and connection tests, started by a
// test and stopped when it ends.
//
//   FrameEchoServer echo;                       // in-process, its own thread
//   ASSERT_TRUE(echo.Start());
//   TinyproxyPeer proxy;                        // a child process
//   ASSERT_TRUE(proxy.Start("alice", "secret")) << proxy.error();
//
// Every port comes from the kernel to the socket that listens there (a
// peer binds port 0 itself), or is held by this process until the program
// that binds it does; a port found free and bound later could be taken by
// another process meanwhile. Readiness is seen by a connect that succeeds,
// never by a fixed sleep. Proxy configuration goes into a temporary folder
// removed with the peer.
//
// Every peer program starts through StartPeerProgram()
// (base/test/peer_process.h): it waits for the peer's own sign of readiness
// for base::test::ScaledTimeout() of real time and, when the peer does not
// come up, says why (its exit status and the end of its output).
// scripts/setup installs every peer, so a peer that does not start fails
// its test; it never skips it.
//
// Threading: construct, start and destroy a peer on the test's thread. The
// echo server's accessors may be called while its thread runs.

#ifndef NETWORK_LOOPBACK_PEERS_TEST_UTIL_H_
#define NETWORK_LOOPBACK_PEERS_TEST_UTIL_H_

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"

namespace base {
class TestMockTimeTaskRunner;
}

namespace network {
namespace test {

// The address string (sockaddr_in bytes) of 127.0.0.1:|port|.
std::string LoopbackSockAddr(uint16_t port);

// A loopback port that was free a moment ago, 0 when none could be found.
// Another process may take it before a peer binds it: a stand-in of ours
// binds port 0 itself and reports what it got (ReadReadyPorts()), another
// program binds port 0 (ProgramPeer::StartProgram()) or a port this
// process holds for it (HeldLoopbackPort). Only for a program that can do
// neither, drawn again when taken.
uint16_t PickFreeLoopbackPort();

// |count| distinct loopback ports that were free a moment ago, for a peer
// that listens on several; empty when they could not all be found. Ports
// picked one at a time may repeat: the kernel can hand a port that was just
// released out again.
std::vector<uint16_t> PickFreeLoopbackPorts(size_t count);

// The ports a stand-in that bound port 0 wrote to its ready file (a JSON
// object such as {"port": P, "control_port": C}), by name; empty while the
// file is missing or unreadable.
std::map<std::string, uint16_t> ReadReadyPorts(const std::string& path);

// A loopback port with nothing listening on it, the same for the process's
// life: a socket of this process holds it bound and never listens, so a
// connect there is refused and no other program can listen there meanwhile.
// 0 when none could be held.
uint16_t ClosedLoopbackPort();

// A socket listening on 127.0.0.1 at a free port, which goes to *|port|;
// -1 on failure.
int ListenOnLoopback(uint16_t* port);

// Whether another socket (of another process: not inherited by a program
// this one starts) could listen on |ip|:|port| now, as a server binds
// (SO_REUSEADDR, no SO_REUSEPORT).
bool AnotherCanListenOn(const char* ip, uint16_t port);

// A loopback port the kernel gave this process, held for a program that
// binds it with SO_REUSEPORT (nginx's "listen ... reuseport"): while held,
// no other program can bind it (one without SO_REUSEPORT, or of another
// user), the kernel hands it to no other socket, and where the program is
// not listening a connect there is refused. So the program can stop and
// start again on the same port.
class HeldLoopbackPort final {
 public:
  HeldLoopbackPort() = default;
  HeldLoopbackPort(const HeldLoopbackPort&) = delete;
  HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;
  ~HeldLoopbackPort();

  // False when no socket could be bound.
  bool Hold();
  // 0 until held.
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Listening sockets on one port number at each of several addresses
// ("127.0.0.2", "::1"), for a peer reached at that number on each. The
// kernel gives the first address its port, and the others bind the same
// number; where one of them has it taken (by another process, or by this
// one), the kernel draws again, at most kPortDraws times. A number drawn
// and given up stays held until the draw ends, so that it is not drawn
// twice.
class OnePortListeners final {
 public:
  static constexpr int kPortDraws = 16;

  // |backlog| as for listen(2).
  OnePortListeners(std::vector<std::string> addresses, int backlog);
  OnePortListeners(const OnePortListeners&) = delete;
  OnePortListeners& operator=(const OnePortListeners&) = delete;
  ~OnePortListeners();

  // Draws the port for every address. False, with why(), when every draw
  // had the number taken somewhere or a socket could not be made.
  bool Listen();
  // For a peer that serves a first address on its own: |draw| starts one
  // on a port the kernel gives it and returns that port (0, with
  // *|why|, when it cannot), and every address here takes the number. The
  // peers of the draws given up are |draw|'s to keep until the end.
  bool ListenBeside(const std::function<uint16_t(std::string* why)>& draw);

  uint16_t port() const { return port_; }
  // One listener per address, in their order; -1 for an address this
  // machine lacks (no IPv6 loopback), which is left out.
  const std::vector<int>& fds() const { return fds_; }
  const std::string& why() const { return why_; }

 private:
  enum class Outcome { kListening, kMissing, kTaken, kFailed };

  // A listener on address |index| at |port| (0: the kernel's choice) in
  // *|fd|; why_ says why not.
  Outcome OpenOne(size_t index, uint16_t port, int* fd);
  // Listeners on the addresses from |first| on at |port|, added to fds_;
  // kTaken or kFailed adds none.
  Outcome OpenFrom(size_t first, uint16_t port);
  void Close();

  const std::vector<std::string> addresses_;
  const int backlog_;
  std::vector<int> fds_;
  uint16_t port_ = 0;
  std::string why_;
};

// The 4-byte big-endian length prefix and |body|.
std::string Frame(const std::string& body);

// Runs the current IO loop (and the due tasks of |mock| when given) until
// |done| holds, for at most base::test::ScaledTimeout() of real time; false
// on time-out. Virtual time does not move.
bool PumpUntil(const std::function<bool()>& done, base::TestMockTimeTaskRunner* mock = nullptr);

// The full path of |program| on PATH, or empty.
std::string FindProgram(const std::string& program);

// The child process, the start helper and the interpreter of the
// stand-ins live in base/test/peer_process.h; these names stay for the
// tests that use them from here.
using base::test::ChildProcess;
using base::test::kSystemPython;
using base::test::StartPeerProgram;

// Whether a TCP connect to 127.0.0.1:|port| succeeds.
bool CanConnectToLoopback(uint16_t port);

// A length-prefix frame echo server: every whole frame a client sends comes
// back to it unchanged, unless the server is silent. It listens on
// 127.0.0.1 and, where the machine has it, on ::1 with the same port, so a
// peer that resolves "localhost" to either reaches it.
class FrameEchoServer final {
 public:
  FrameEchoServer();
  FrameEchoServer(const FrameEchoServer&) = delete;
  FrameEchoServer& operator=(const FrameEchoServer&) = delete;
  ~FrameEchoServer();

  bool Start();
  uint16_t port() const { return port_; }
  std::string address() const { return LoopbackSockAddr(port_); }

  // While silent, frames are recorded but not answered.
  void SetSilent(bool silent) { silent_ = silent; }
  // Closes every client connection.
  void DropClients();
  // Sends |bytes| to every connected client.
  void SendToClients(const std::string& bytes);

  int accepted() const { return accepted_; }
  int connected_clients();
  // The bodies of the frames received so far, in order.
  std::vector<std::string> frames();

 private:
  struct Client {
    int fd;
    std::string pending;
  };

  void Run();
  void Wake();

  // 127.0.0.1 and, where the machine has it, ::1.
  OnePortListeners listeners_;
  int wake_fds_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> silent_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;

  std::mutex mutex_;
  std::vector<Client> clients_;
  std::vector<std::string> frames_;
  bool drop_requested_ = false;
  std::string to_send_;
};

// A proxy or replay program on a loopback port.
class ProgramPeer {
 public:
  explicit ProgramPeer(std::string program) : program_(std::move(program)) {}
  virtual ~ProgramPeer() = default;

  // The program's name, as it is looked for on PATH (an absolute path is
  // taken as it is).
  const std::string& program() const { return program_; }
  uint16_t port() const { return port_; }
  // Why Start() failed: a missing program, its exit status and output, or
  // the time-out. Empty after a good start.
  const std::string& error() const { return error_; }
  // Always empty: every peer is installed by scripts/setup, so a peer that
  // does not start is a failure (error()), never a reason to skip. Kept
  // for callers written before that rule.
  const std::string& skip_reason() const { return skip_reason_; }

 protected:
  // Finds the program and runs MakeArgv(path, 0): the program binds a
  // port the kernel gives it, and port() is the one port the program
  // itself then listens on (ChildProcess::ListeningPorts()), once it
  // accepts connections; then FinishStart(). No port is chosen before the
  // program binds it.
  bool StartProgram();
  // For a program that refuses port 0 (tinyproxy): runs MakeArgv() on a
  // port picked free until the program itself listens there and
  // FinishStart() succeeds. Another process may take a picked port before
  // the program binds it: a fresh one then, at most kPickedPortDraws times.
  bool StartProgramOnAPickedPort();
  static constexpr int kPickedPortDraws = 5;
  virtual std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) = 0;
  // For a stand-in of ours, which binds port 0 itself and names its ports
  // in the ready file |ready_path| (ReadReadyPorts()): runs MakeArgv(path,
  // 0) once, waits for the file, takes port() from its "port" and then
  // runs FinishStart(). No port is chosen before the program binds it.
  bool StartReportingProgram(const std::string& ready_path);
  // A port the ready file named (0 when it named none).
  uint16_t reported_port(const std::string& name) const;
  // Runs once the port accepts: a program with more ports than port()
  // checks them here. False (with |why|) fails the start, or, on a picked
  // port, starts the program again on a fresh one.
  virtual bool FinishStart(std::string* /*why*/) { return true; }

  base::ScopedTempDir dir_;
  std::string error_;
  const std::string skip_reason_;

 private:
  // The program's path and its output file; false with error() when the
  // program is missing or no folder can be made.
  bool FindProgramAndLog(std::string* path, std::string* log_path);

  const std::string program_;
  ChildProcess process_;
  uint16_t port_ = 0;
  std::map<std::string, uint16_t> reported_ports_;
};

// An HTTP proxy answering CONNECT; with a user name it requires Basic
// authentication. tinyproxy refuses port 0, so it starts on a picked port.
class TinyproxyPeer final : public ProgramPeer {
 public:
  TinyproxyPeer() : ProgramPeer("tinyproxy") {}
  bool Start(const std::string& user_name = std::string(),
             const std::string& password = std::string());

 private:
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override;
  std::string user_name_;
  std::string password_;
};

// A SOCKS5 proxy; with a user name it requires user name and password
// authentication.
class MicrosocksPeer final : public ProgramPeer {
 public:
  MicrosocksPeer() : ProgramPeer("microsocks") {}
  bool Start(const std::string& user_name = std::string(),
             const std::string& password = std::string());

 private:
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override;
  std::string user_name_;
  std::string password_;
};

// Sends the same bytes to every connection and ignores what it receives;
// with |then_close| it closes the connection shortly afterwards, else it
// keeps it open.
class SocatReplayPeer final : public ProgramPeer {
 public:
  SocatReplayPeer() : ProgramPeer("socat") {}
  bool Start(const std::string& bytes, bool then_close = false);
  // Before Start(): every byte clients send is also written to |path|.
  void set_capture_path(const std::string& path) { capture_path_ = path; }

 private:
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override;
  std::string reply_path_;
  std::string capture_path_;
  bool then_close_ = false;
};

}  // namespace test
}  // namespace network

#endif  // NETWORK_LOOPBACK_PEERS_TEST_UTIL_H_
