/*
 * Gives network tests something to talk to on loopback: bound or listening sockets, an echo server
 * in the test process, and proxy or replay programs run as children. The free functions build
 * addresses and draw ports by binding port 0 and reading back what the kernel chose.
 * OnePortListeners puts one such number on several addresses, and FrameEchoServer runs on top of
 * it with a thread of its own, taking requests through a mutex and a wake pipe. ProgramPeer finds
 * a program, starts it with the arguments its subclass builds, and waits until a port answers or
 * is reported. After that FinishStart() has the last word on whether the start succeeded.
 */
#include "network/loopback_peers_test_util.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/test/test_timeouts.h"
#include "base/values.h"

extern char** environ;

namespace network {
namespace test {
namespace {

// The port and address are stored in network byte order. The structure starts zeroed, so its
// padding is zero too and LoopbackSockAddr() gives equal strings for equal ports.
sockaddr_in LoopbackV4(uint16_t port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool CanConnect(uint16_t port) {
  return CanConnectToLoopback(port);
}

// A TCP socket bound to a free loopback port, which goes to *|port|, not
// listening; -1 on failure.
int BindToAFreeLoopbackPort(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  // Port 0 asks the kernel for a free port. getsockname() then overwrites the same structure with
  // the number really bound.
  sockaddr_in address = LoopbackV4(0);
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

void SleepMs(int ms) {
  usleep(static_cast<useconds_t>(ms) * 1000);
}

// The socket address of |ip|:|port|; false when |ip| is no address.
bool MakeAddress(const std::string& ip, uint16_t port, sockaddr_storage* address, socklen_t* length) {
  *address = {};
  // The IPv4 reading is tried first, then IPv6. inet_pton() parses numeric addresses and resolves
  // no names, so "::1" succeeds in the second try and "localhost" in neither.
  auto* v4 = reinterpret_cast<sockaddr_in*>(address);
  if (inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    *length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(address);
  if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    *length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

// Reads back the port a socket was really bound to, which matters after a bind to port 0. 0 means
// the socket could not be asked; no bound TCP socket has that number.
uint16_t PortOf(int fd) {
  sockaddr_storage address = {};
  socklen_t length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 0;
  return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// Whether a bind failure says the machine lacks the address (no IPv6
// loopback) rather than that the port is taken.
bool AddressMissing(int error) {
  return error == EADDRNOTAVAIL || error == EAFNOSUPPORT;
}

}  // namespace

bool CanConnectToLoopback(uint16_t port) {
  // The connection is closed as soon as it is made, but the server still sees it: a probe of a
  // FrameEchoServer raises its accepted() count by one.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return false;
  sockaddr_in address = LoopbackV4(port);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

std::string LoopbackSockAddr(uint16_t port) {
  sockaddr_in address = LoopbackV4(port);
  return std::string(reinterpret_cast<const char*>(&address), sizeof(address));
}

uint16_t PickFreeLoopbackPort() {
  const std::vector<uint16_t> ports = PickFreeLoopbackPorts(1);
  return ports.empty() ? 0 : ports[0];
}

std::vector<uint16_t> PickFreeLoopbackPorts(size_t count) {
  // Every socket stays bound until all are read back, so no port is handed
  // out twice; closed, they are free for the peer (none listened, so none
  // lingers in TIME_WAIT).
  std::vector<int> sockets;
  std::vector<uint16_t> ports;
  while (ports.size() < count) {
    uint16_t port = 0;
    const int fd = BindToAFreeLoopbackPort(&port);
    if (fd < 0)
      break;
    sockets.push_back(fd);
    ports.push_back(port);
  }
  for (const int fd : sockets)
    close(fd);
  // The result is all or nothing: if three ports were wanted and the third bind failed, the two
  // already found are dropped and the caller gets an empty list. Every socket has been closed by
  // then in either case.
  if (ports.size() < count)
    ports.clear();
  return ports;
}

std::map<std::string, uint16_t> ReadReadyPorts(const std::string& path) {
  std::map<std::string, uint16_t> ports;
  std::string text;
  if (!base::ReadFileToString(base::FilePath(path), &text))
    return ports;
  // Text that does not parse, such as a file only half written, or a value that is not an object
  // gives a null report and so an empty map. A caller that polls simply tries again.
  std::unique_ptr<base::DictionaryValue> report =
      base::DictionaryValue::From(base::JSONReader::Read(text));
  if (!report)
    return ports;
  for (base::DictionaryValue::Iterator it(*report); !it.IsAtEnd(); it.Advance()) {
    // Entries that are no usable port are left out one by one, without failing the rest: {"port":
    // 5000, "extra": 70000} yields only "port". The range test comes before the cast, which would
    // otherwise turn 70000 into 4464.
    if (it.value().is_int() && it.value().GetInt() > 0 && it.value().GetInt() < 65536)
      ports[it.key()] = static_cast<uint16_t>(it.value().GetInt());
  }
  return ports;
}

bool AnotherCanListenOn(const char* ip, uint16_t port) {
  const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (other < 0)
    return false;
  // SO_REUSEADDR keeps old connections in TIME_WAIT from making the port look taken. The answer
  // describes this moment only, since the probing socket is closed again before returning.
  const int on = 1;
  setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, ip, &address.sin_addr);
  const bool listening = bind(other, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                         listen(other, 1) == 0;
  close(other);
  return listening;
}

// The lambda runs once per process, at the first call, and later calls return the stored number. A
// failure is stored as well, so a first 0 stays 0.
uint16_t ClosedLoopbackPort() {
  // A port only found free could be taken by another test's server before
  // the connect that should be refused. The socket is kept open on purpose.
  static const uint16_t port = [] {
    uint16_t bound = 0;
    return BindToAFreeLoopbackPort(&bound) >= 0 ? bound : uint16_t{0};
  }();
  return port;
}

// The caller owns the returned descriptor and has to close it. *|port| is written only on success.
int ListenOnLoopback(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address = LoopbackV4(0);
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

HeldLoopbackPort::~HeldLoopbackPort() {
  if (fd_ >= 0)
    close(fd_);
}

// A second call keeps the port already held. fd_ and port_ are set only when every step has
// worked, so a failed call leaves the object as it was and can be repeated.
bool HeldLoopbackPort::Hold() {
  if (fd_ >= 0)
    return true;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  const int on = 1;
  sockaddr_in address = LoopbackV4(0);
  // SO_REUSEPORT has to be set before bind(), because the kernel compares the option on both
  // sockets when the second one binds. The socket never listens, so it takes no connections away
  // from the program that shares the port.
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || PortOf(fd) == 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  port_ = PortOf(fd);
  return true;
}

OnePortListeners::OnePortListeners(std::vector<std::string> addresses, int backlog)
    : addresses_(std::move(addresses)), backlog_(backlog) {}

OnePortListeners::~OnePortListeners() {
  Close();
}

// Returns the object to its unopened state. Both ways of listening call it first, so an earlier
// set of listeners is closed before a new port is drawn. The -1 entries of missing addresses hold
// nothing to close.
void OnePortListeners::Close() {
  for (const int fd : fds_) {
    if (fd >= 0)
      close(fd);
  }
  fds_.clear();
  port_ = 0;
}

// Sorts each failure by what the caller can do about it: kTaken is worth another port, kMissing
// lets the address be skipped, and kFailed ends the attempt. why_ is set for all three, and *|fd|
// stays -1 unless the result is kListening.
OnePortListeners::Outcome OnePortListeners::OpenOne(size_t index, uint16_t port, int* fd) {
  *fd = -1;
  const std::string& ip = addresses_[index];
  sockaddr_storage address;
  socklen_t length = 0;
  if (!MakeAddress(ip, port, &address, &length)) {
    why_ = "\"" + ip + "\" is no address";
    return Outcome::kFailed;
  }
  const int listener = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    // errno is saved at once because the calls that follow may change it.
    const int error = errno;
    why_ = std::string("no socket for ") + ip + ": " + strerror(error);
    return index > 0 && AddressMissing(error) ? Outcome::kMissing : Outcome::kFailed;
  }
  if (address.ss_family == AF_INET6) {
    // Keeps an IPv6 listener off IPv4 traffic, so that it does not compete for the same port
    // number with an IPv4 address in the list.
    const int on = 1;
    setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
  }
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    const int error = errno;
    close(listener);
    why_ = ip + ":" + std::to_string(port) + ": " + strerror(error);
    if (error == EADDRINUSE)
      return Outcome::kTaken;
    return index > 0 && AddressMissing(error) ? Outcome::kMissing : Outcome::kFailed;
  }
  if (listen(listener, backlog_) != 0) {
    why_ = std::string("cannot listen on ") + ip + ": " + strerror(errno);
    close(listener);
    return Outcome::kFailed;
  }
  *fd = listener;
  return Outcome::kListening;
}

// Expects fds_ to hold exactly |first| entries on entry, so that positions in fds_ match those in
// addresses_. Listen() passes 1 with the first listener already stored, and ListenBeside() passes
// 0 after Close().
OnePortListeners::Outcome OnePortListeners::OpenFrom(size_t first, uint16_t port) {
  for (size_t i = first; i < addresses_.size(); ++i) {
    int fd = -1;
    const Outcome outcome = OpenOne(i, port, &fd);
    if (outcome != Outcome::kListening && outcome != Outcome::kMissing) {
      // Undoes only what this call added. Entries below |first| belong to the caller and stay
      // open.
      while (fds_.size() > first) {
        if (fds_.back() >= 0)
          close(fds_.back());
        fds_.pop_back();
      }
      return outcome;
    }
    // A missing address is stored as -1, which keeps the later entries at the index of their
    // address.
    fds_.push_back(fd);
  }
  return Outcome::kListening;
}

bool OnePortListeners::Listen() {
  Close();
  if (addresses_.empty()) {
    why_ = "no address";
    return false;
  }
  // The first listeners of the draws given up, held until the end.
  std::vector<int> given_up;
  // Starting from kTaken lets the loop run its first draw. Any other outcome ends it, so only a
  // port conflict leads to another draw.
  Outcome outcome = Outcome::kTaken;
  for (int draw = 0; draw < kPortDraws && outcome == Outcome::kTaken; ++draw) {
    int first = -1;
    // Port 0 lets the kernel choose for the first address. If it chooses 40000, the remaining
    // addresses are then bound to 40000 as well.
    outcome = OpenOne(0, 0, &first);
    if (outcome != Outcome::kListening)
      break;
    fds_.push_back(first);
    port_ = PortOf(first);
    outcome = OpenFrom(1, port_);
    if (outcome != Outcome::kListening) {
      // OpenFrom() has closed its own listeners by now, so only the first one is left. It moves to
      // given_up and stays open, which stops the kernel from offering the same number in the next
      // draw.
      given_up.push_back(first);
      fds_.clear();
      port_ = 0;
    }
  }
  for (const int fd : given_up)
    close(fd);
  if (outcome == Outcome::kTaken)
    why_ = "each of " + std::to_string(kPortDraws) + " ports drawn was taken somewhere; last: " + why_;
  return outcome == Outcome::kListening;
}

// Here the first address is served by whatever |draw| starts, so all of addresses_ is opened at
// the number it returns. A return of 0 ends the attempt at once, without using up the remaining
// draws.
bool OnePortListeners::ListenBeside(const std::function<uint16_t(std::string* why)>& draw) {
  Close();
  Outcome outcome = Outcome::kTaken;
  for (int attempt = 0; attempt < kPortDraws && outcome == Outcome::kTaken; ++attempt) {
    std::string why;
    const uint16_t number = draw(&why);
    if (number == 0) {
      why_ = "no port drawn: " + why;
      return false;
    }
    outcome = OpenFrom(0, number);
    // port_ is set only after every address has been opened, so it stays 0 when the call fails.
    if (outcome == Outcome::kListening)
      port_ = number;
  }
  if (outcome == Outcome::kTaken)
    why_ = "each of " + std::to_string(kPortDraws) + " ports drawn was taken somewhere; last: " + why_;
  return outcome == Outcome::kListening;
}

std::string Frame(const std::string& body) {
  // The length counts the body alone, without the four prefix bytes. Each cast to char keeps the
  // low eight bits, so a body of 258 bytes gets the prefix 00 00 01 02.
  const uint32_t length = static_cast<uint32_t>(body.size());
  std::string frame;
  frame.push_back(static_cast<char>(length >> 24));
  frame.push_back(static_cast<char>(length >> 16));
  frame.push_back(static_cast<char>(length >> 8));
  frame.push_back(static_cast<char>(length));
  return frame + body;
}

bool PumpUntil(const std::function<bool()>& done, base::TestMockTimeTaskRunner* mock) {
  // The deadline is in real time, so it passes even when the mock clock stands still. |done| is
  // checked before the clock, which means it is asked at least once and a result that arrives late
  // in the last round still counts.
  const auto deadline = base::test::DeadlineFromNow();
  while (true) {
    base::RunLoop().RunUntilIdle();
    if (mock)
      mock->RunUntilIdle();
    if (done())
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    SleepMs(1);
  }
}

std::string FindProgram(const std::string& program) {
  if (!program.empty() && program[0] == '/')
    return access(program.c_str(), X_OK) == 0 ? program : std::string();
  const char* path = getenv("PATH");
  // Servers such as nginx and nghttpd live in sbin, which a user's PATH
  // may leave out.
  std::string dirs = std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
  // Splits on ':' and takes the first match, so PATH entries win over the sbin folders added at
  // the end. For the last entry |end| is the length of the string, which puts |start| one past it
  // and ends the loop.
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return std::string();
}

FrameEchoServer::FrameEchoServer() : listeners_({"127.0.0.1", "::1"}, 16) {}

FrameEchoServer::~FrameEchoServer() {
  // The thread is joined before any descriptor is closed, because it polls and reads them without
  // expecting them to vanish. stop_ is set before Wake(), so the woken thread sees it. If Start()
  // failed there is no thread, and wake descriptors still at -1 are skipped.
  if (thread_.joinable()) {
    stop_ = true;
    Wake();
    thread_.join();
  }
  for (Client& client : clients_)
    close(client.fd);
  for (int fd : wake_fds_) {
    if (fd >= 0)
      close(fd);
  }
}

bool FrameEchoServer::Start() {
  if (!listeners_.Listen())
    return false;
  port_ = listeners_.port();
  if (pipe(wake_fds_) != 0)
    return false;
  // The thread starts last: Run() reads the listeners and the wake pipe without the lock, so both
  // have to be complete and stay unchanged from here on.
  thread_ = std::thread(&FrameEchoServer::Run, this);
  return true;
}

void FrameEchoServer::Wake() {
  const char byte = 1;
  if (write(wake_fds_[1], &byte, 1) < 0) {
    // The pipe is full: the thread wakes anyway.
  }
}

// Only leaves a request for the server thread, so the connections may still be open when this
// returns. A test that needs them gone can wait for connected_clients() to reach 0.
void FrameEchoServer::DropClients() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    drop_requested_ = true;
  }
  Wake();
}

void FrameEchoServer::SendToClients(const std::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Calls made before the thread wakes are joined in order and go out together. The bytes are
    // sent as given; a caller that wants a frame builds it with Frame().
    to_send_ += bytes;
  }
  Wake();
}

int FrameEchoServer::connected_clients() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(clients_.size());
}

std::vector<std::string> FrameEchoServer::frames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

void FrameEchoServer::Run() {
  while (!stop_) {
    // The poll set is rebuilt on each pass in a fixed order: the wake pipe at 0, then the open
    // listeners, then the clients from first_client on. With both loopback addresses open,
    // first_client is 3. The loops below rely on these ranges.
    std::vector<pollfd> fds;
    fds.push_back({wake_fds_[0], POLLIN, 0});
    for (int fd : listeners_.fds()) {
      if (fd >= 0)
        fds.push_back({fd, POLLIN, 0});
    }
    const size_t first_client = fds.size();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const Client& client : clients_)
        fds.push_back({client.fd, POLLIN, 0});
    }
    // The mutex is not held while waiting, so the accessors are not blocked by an idle server. The
    // one-second limit also lets the loop look at stop_ without a wake.
    if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
      return;

    if (fds[0].revents & POLLIN) {
      // The bytes carry no meaning; the requests themselves are in drop_requested_, to_send_ and
      // stop_. Several wakes may therefore be drained at once, and any bytes left over just make
      // the next poll return immediately.
      char drain[64];
      if (read(wake_fds_[0], drain, sizeof(drain)) < 0) {
        // Nothing to drain.
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (drop_requested_) {
      for (Client& client : clients_)
        close(client.fd);
      clients_.clear();
      drop_requested_ = false;
      // The client entries in fds now name closed descriptors, so the pass ends here and the set
      // is built anew. If a send was requested as well, its bytes find no clients in the next pass
      // and reach nobody.
      continue;
    }
    if (!to_send_.empty()) {
      // This runs before the accept loop, so the bytes go to clients accepted in earlier passes
      // and not to a connection still waiting in the queue. MSG_NOSIGNAL makes a vanished peer an
      // error here instead of a SIGPIPE that would end the test process.
      for (Client& client : clients_) {
        if (send(client.fd, to_send_.data(), to_send_.size(), MSG_NOSIGNAL) < 0) {
          // A client that went away is dropped below on its next read.
        }
      }
      to_send_.clear();
    }
    for (size_t i = 1; i < first_client; ++i) {
      if (!(fds[i].revents & POLLIN))
        continue;
      const int fd = accept(fds[i].fd, nullptr, nullptr);
      if (fd >= 0) {
        // A new client has no entry in fds yet, so its first bytes are read in the next pass.
        clients_.push_back({fd, std::string()});
        ++accepted_;
      }
    }
    for (size_t i = first_client; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      // Clients are found by descriptor, not by index, because an erase below shifts the rest of
      // clients_. The number is a reliable key: within a pass all accepts come before these
      // closes, so no newer client can have taken over a closed number.
      auto client = clients_.begin();
      while (client != clients_.end() && client->fd != fds[i].fd)
        ++client;
      if (client == clients_.end())
        continue;
      char buffer[65536];
      const ssize_t n = recv(client->fd, buffer, sizeof(buffer), 0);
      // 0 means the client closed its side and a negative value is an error. Both drop the client,
      // together with any incomplete frame in pending.
      if (n <= 0) {
        close(client->fd);
        clients_.erase(client);
        continue;
      }
      client->pending.append(buffer, static_cast<size_t>(n));
      // One read may bring several frames or part of one. With 00 00 00 02 'h' 'i' 00 00 in
      // pending, the length is 2 and 8 bytes cover the 6 needed, so "hi" is recorded; the two
      // bytes left wait for the rest of their prefix.
      while (client->pending.size() >= 4) {
        // Read as unsigned, since a plain char of 0x80 or more could be sign-extended and spoil
        // the length.
        const auto* bytes = reinterpret_cast<const unsigned char*>(client->pending.data());
        const uint32_t length = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                                (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
        if (client->pending.size() < length + 4u)
          break;
        frames_.push_back(client->pending.substr(4, length));
        if (!silent_) {
          size_t sent = 0;
          // send() may take only part of the frame, so the loop continues from |sent|. On an error
          // it stops, and the client is removed when a later read reports the failure.
          while (sent < length + 4u) {
            const ssize_t rv =
                send(client->fd, client->pending.data() + sent, length + 4u - sent, MSG_NOSIGNAL);
            if (rv <= 0)
              break;
            sent += static_cast<size_t>(rv);
          }
        }
        client->pending.erase(0, length + 4u);
      }
    }
  }
}

bool ProgramPeer::FindProgramAndLog(std::string* path, std::string* log_path) {
  error_.clear();
  *path = FindProgram(program_);
  if (path->empty()) {
    error_ = program_ + " is not installed (scripts/setup installs it)";
    return false;
  }
  // A folder that already exists is kept. SocatReplayPeer::Start() depends on this, as it has put
  // its reply file there beforehand.
  if (!dir_.IsValid() && !dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder for " + program_;
    return false;
  }
  *log_path = dir_.GetPath().Append(base::FilePath(program_).BaseName().value() + ".log").value();
  return true;
}

bool ProgramPeer::StartProgram() {
  std::string path;
  std::string log_path;
  if (!FindProgramAndLog(&path, &log_path))
    return false;
  // |wrong| separates a program that came up unsuitably from one that never came up. In the second
  // case it stays empty and error_ keeps what StartPeerProgram() wrote.
  std::string wrong;
  uint16_t port = 0;
  const bool ready = StartPeerProgram(
      &process_, MakeArgv(path, 0), log_path,
      [&] {
        const std::set<uint16_t> ports = process_.ListeningPorts();
        // More than one port leaves no way to tell which is meant. Returning true ends the wait at
        // once instead of running into the time-out, and |wrong| turns it into a failure
        // afterwards.
        if (ports.size() > 1) {
          wrong = program_ + " listens on " + std::to_string(ports.size()) + " ports, not one";
          return true;
        }
        port = ports.empty() ? 0 : *ports.begin();
        return port != 0 && CanConnect(port);
      },
      &error_);
  if (ready && wrong.empty()) {
    port_ = port;
    std::string why;
    if (FinishStart(&why))
      return true;
    wrong = why;
  }
  if (!wrong.empty()) {
    // The output is collected before the program is stopped, so the message shows what it had
    // printed up to the failure.
    error_ = wrong + "; " + program_ + "'s output:\n" + process_.OutputTail();
    process_.Stop();
  }
  return false;
}

bool ProgramPeer::StartProgramOnAPickedPort() {
  std::string path;
  std::string log_path;
  if (!FindProgramAndLog(&path, &log_path))
    return false;
  // A port picked free can be taken by another test's server before the
  // program binds it: then a fresh port.
  for (int draw = 0; draw < kPickedPortDraws; ++draw) {
    const uint16_t port = PickFreeLoopbackPort();
    if (port == 0) {
      error_ = "no free loopback port";
      continue;
    }
    bool taken = false;
    const bool ready = StartPeerProgram(
        &process_, MakeArgv(path, port), log_path,
        [&] {
          if (!CanConnect(port))
            return false;
          // A successful connect proves only that somebody listens on the port. If it is not this
          // program, |taken| is set and the wait ends, so that a fresh port can be drawn.
          taken = !process_.ListensOn(port);
          return true;
        },
        &error_);
    if (ready && !taken) {
      port_ = port;
      std::string why;
      if (FinishStart(&why)) {
        // Earlier draws may have left their reason in error_, which has to be empty after a good
        // start.
        error_.clear();
        return true;
      }
      error_ = why + "; " + program_ + "'s output:\n" + process_.OutputTail();
      process_.Stop();
      continue;
    }
    const std::string output = process_.OutputTail();
    process_.Stop();
    if (ready) {
      error_ = "another process took port " + std::to_string(port) + " from " + program_;
      continue;
    }
    // A program that failed for another reason than its port fails the
    // test at once.
    if (output.find("in use") == std::string::npos)
      return false;
  }
  return false;
}

bool ProgramPeer::StartReportingProgram(const std::string& ready_path) {
  std::string path;
  std::string log_path;
  if (!FindProgramAndLog(&path, &log_path))
    return false;
  // A file left by an earlier run would otherwise be read as this program's report, and port_
  // would get an outdated number.
  base::DeleteFile(base::FilePath(ready_path), false);
  reported_ports_.clear();
  if (!StartPeerProgram(&process_, MakeArgv(path, 0), log_path,
                        [&] {
                          reported_ports_ = ReadReadyPorts(ready_path);
                          // Waiting for the "port" entry, and not merely for the file, also covers
                          // a report that is still being written.
                          return reported_ports_.count("port") > 0;
                        },
                        &error_)) {
    return false;
  }
  port_ = reported_ports_["port"];
  std::string why;
  if (!FinishStart(&why)) {
    error_ = why + "; " + program_ + "'s output:\n" + process_.OutputTail();
    process_.Stop();
    return false;
  }
  return true;
}

uint16_t ProgramPeer::reported_port(const std::string& name) const {
  const auto found = reported_ports_.find(name);
  return found == reported_ports_.end() ? 0 : found->second;
}

bool TinyproxyPeer::Start(const std::string& user_name, const std::string& password) {
  user_name_ = user_name;
  password_ = password;
  return StartProgramOnAPickedPort();
}

// Called for each draw, so the configuration is rewritten with the new port every time. The folder
// exists by then, because FindProgramAndLog() runs first. "-d" keeps tinyproxy in the foreground,
// so the child that was started remains the process serving the port.
std::vector<std::string> TinyproxyPeer::MakeArgv(const std::string& path, uint16_t port) {
  std::string config = "Port " + std::to_string(port) +
                       "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                       "Allow 127.0.0.1\nLogLevel Error\n";
  if (!user_name_.empty())
    config += "BasicAuth " + user_name_ + " " + password_ + "\n";
  const base::FilePath file = dir_.GetPath().Append("tinyproxy.conf");
  base::WriteFile(file, config.data(), static_cast<int>(config.size()));
  return {path, "-d", "-c", file.value()};
}

bool MicrosocksPeer::Start(const std::string& user_name, const std::string& password) {
  user_name_ = user_name;
  password_ = password;
  return StartProgram();
}

std::vector<std::string> MicrosocksPeer::MakeArgv(const std::string& path, uint16_t port) {
  std::vector<std::string> argv = {path, "-i", "127.0.0.1", "-p", std::to_string(port)};
  // Without a user name no credentials are passed, and the password is ignored.
  if (!user_name_.empty()) {
    argv.insert(argv.end(), {"-u", user_name_, "-P", password_});
  }
  return argv;
}

bool SocatReplayPeer::Start(const std::string& bytes, bool then_close) {
  then_close_ = then_close;
  if (!dir_.IsValid() && !dir_.CreateUniqueTempDir())
    return false;
  // The reply is written to a file before the program starts, because each connection's child
  // reads it from there. This way the bytes may hold anything, including zeros and quotes, without
  // passing through a command line.
  const base::FilePath file = dir_.GetPath().Append("reply.bin");
  base::WriteFile(file, bytes.data(), static_cast<int>(bytes.size()));
  reply_path_ = file.value();
  return StartProgram();
}

std::vector<std::string> SocatReplayPeer::MakeArgv(const std::string& path, uint16_t port) {
  const std::string listen =
      "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
  // One child per connection. Closing a connection with the client's
  // bytes unread would reset it and could drop the reply, so the child
  // reads what the client sends: for a while before it closes, or (with
  // "tail -f", which never reads its input) by leaving it unread until the
  // client goes.
  std::vector<std::string> argv = {path};
  if (!capture_path_.empty())
    argv.insert(argv.end(), {"-r", capture_path_});
  argv.push_back(listen);
  // When closing, the child sends the reply, then reads and discards input for up to 0.2 seconds
  // before it ends. Otherwise "tail -c +1 -f" sends the file from its first byte and then keeps
  // waiting, which holds the connection open.
  if (then_close_)
    argv.push_back("SYSTEM:cat " + reply_path_ + "; timeout 0.2 cat >/dev/null");
  else
    argv.push_back("EXEC:tail -c +1 -f " + reply_path_);
  return argv;
}

}  // namespace test
}  // namespace network
