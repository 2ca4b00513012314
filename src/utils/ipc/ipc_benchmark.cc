// Round trip of one request through IPCCommands to a main client and back to
// the reply callback on client thread 0, over the program's client threads,
// against two floors: a raw ping-pong of the same bytes over a Unix socket
// pair, and the fair one, plain C calls that, like the protocol, make a
// connection of their own for the request and another for the reply. The main client is either a small echo peer in plain socket calls
// (a thread of this process) or the stand-in (a Python process). Each runs
// several times; the median ratio of the echo-peer round trip to the
// ping-pong is printed at the end.
//
//   build/src/utils/meeting_utils_benchmarks

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/run_loop.h"
#include "base/test/median.h"
#include "common/lumora_main_loop.h"
#include "common/notification/notification_service_impl.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/ipc/package_frame.h"
#include "utils/ipc/port_transport.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace {

// The heartbeat as the program sends it, for the size of the raw messages.
constexpr char kHeartbeatBody[] =
    "{\"command\":\"lumora_isActive\",\"data\":{\"no_encrypt_response\":true,"
    "\"ac_id\":\"10001\",\"message\":\"\"}}";

void QuitOnReply(const base::Closure& quit, std::shared_ptr<rapidjson::Document>) {
  quit.Run();
}

void PutU32(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The main client reduced to what a round trip needs, in the socket calls a
// C peer makes: accept a connection to the server port, read its frame to
// the end, take the reply port and the request's "ac_id", and answer with
// one frame on a connection of its own.
class EchoPeer final {
 public:
  ~EchoPeer() {
    if (listen_fd_ >= 0)
      shutdown(listen_fd_, SHUT_RDWR);  // ends the blocking accept
    if (thread_.joinable())
      thread_.join();
    if (listen_fd_ >= 0)
      close(listen_fd_);
    if (!path_.empty())
      unlink(path_.c_str());
  }

  bool Start(const std::string& name) {
    std::string error;
    if (!ipc::EnsureSocketFolder(&folder_, &error))
      return false;
    path_ = folder_ + "/" + name;
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(path_);
    if (listen_fd_ < 0 ||
        bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listen_fd_, 64) != 0) {
      return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }

 private:
  static sockaddr_un Address(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
  }

  void Run() {
    std::string frame;
    char chunk[4096];
    while (true) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED)
          continue;
        return;
      }
      frame.clear();
      ssize_t n;
      while ((n = read(fd, chunk, sizeof(chunk))) > 0)
        frame.append(chunk, static_cast<size_t>(n));
      close(fd);
      Answer(frame);
    }
  }

  // "LPM1", id, name length and name, count, then the package component.
  void Answer(const std::string& frame) {
    if (frame.size() < 10)
      return;
    const size_t name_length = static_cast<uint8_t>(frame[8]) |
                               static_cast<size_t>(static_cast<uint8_t>(frame[9])) << 8;
    const size_t body_at = 10 + name_length + 4 + 4 + ipc::kPackageHeaderSize;
    if (frame.size() < body_at)
      return;
    const std::string reply_port = frame.substr(10, name_length);
    const size_t id_at = frame.find("\"ac_id\":\"", body_at);
    if (id_at == std::string::npos)
      return;
    const size_t id_from = id_at + 9;
    const std::string ac_id = frame.substr(id_from, frame.find('"', id_from) - id_from);
    const std::string body = "{\"command\":\"lumora_isActive\",\"data\":{\"ac_id\":\"" + ac_id +
                             "\",\"message\":\"\",\"data\":{\"vid\":\"0\"}}}";
    std::string reply("LPM1");
    PutU32(&reply, 1);
    reply.push_back(0);
    reply.push_back(0);
    PutU32(&reply, 1);
    PutU32(&reply, static_cast<uint32_t>(ipc::kPackageHeaderSize + body.size()));
    PutU32(&reply, static_cast<uint32_t>(body.size()));
    reply.push_back(0);
    reply += body;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(folder_ + "/" + reply_port);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
      (void)!write(fd, reply.data(), reply.size());
    if (fd >= 0)
      close(fd);
  }

  std::string folder_;
  std::string path_;
  int listen_fd_ = -1;
  std::thread thread_;
};

std::string g_stand_in_port;
std::string g_echo_port;

// The reply callback runs on client thread 0, which is this thread: each
// round trip runs its loop until the reply is in.
void RunRoundTrips(benchmark::State& state, const std::string& server_port) {
  ipc::setServerPortName(server_port);
  IPCCommands* commands = IPCCommands::GetInstance();
  for (auto _ : state) {
    base::RunLoop run_loop;
    auto data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
    data->AddMember("no_encrypt_response", true);
    commands->GetHeartBeat(data, base::Bind(&QuitOnReply, run_loop.QuitClosure()));
    run_loop.Run();
  }
}

void BM_IPCCommandsRoundTrip(benchmark::State& state) {
  RunRoundTrips(state, g_stand_in_port);
}
BENCHMARK(BM_IPCCommandsRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_IPCCommandsRoundTripEchoPeer(benchmark::State& state) {
  RunRoundTrips(state, g_echo_port);
}

void BM_SocketPairPingPong(benchmark::State& state) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  const std::string message = ipc::EncodePackage(kHeartbeatBody);
  std::thread echo([fd = pair[1], size = message.size()] {
    std::string buffer(size, '\0');
    while (true) {
      size_t got = 0;
      while (got < size) {
        const ssize_t n = read(fd, &buffer[got], size - got);
        if (n <= 0)
          return;
        got += static_cast<size_t>(n);
      }
      if (write(fd, buffer.data(), size) != static_cast<ssize_t>(size))
        return;
    }
  });
  std::string reply(message.size(), '\0');
  for (auto _ : state) {
    if (write(pair[0], message.data(), message.size()) != static_cast<ssize_t>(message.size()))
      break;
    size_t got = 0;
    while (got < reply.size()) {
      const ssize_t n = read(pair[0], &reply[got], reply.size() - got);
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
    }
  }
  shutdown(pair[0], SHUT_RDWR);
  close(pair[0]);
  echo.join();
  close(pair[1]);
}

int ListenAt(const std::string& path) {
  unlink(path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, 64) != 0) {
    if (fd >= 0)
      close(fd);
    return -1;
  }
  return fd;
}

// Connects to |path|, writes |message| and closes: one message, one connection.
bool SendOnce(const std::string& path, const std::string& message) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  bool ok = fd >= 0 &&
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
  if (fd >= 0)
    close(fd);
  return ok;
}

// Accepts one connection on |listen_fd| and reads it to the end.
bool ReceiveOnce(int listen_fd, std::string* message) {
  const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0)
    return false;
  message->clear();
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof(chunk))) > 0)
    message->append(chunk, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

void BM_ConnectPerMessageRoundTrip(benchmark::State& state) {
  std::string folder, error;
  if (!ipc::EnsureSocketFolder(&folder, &error)) {
    state.SkipWithError("no socket folder");
    return;
  }
  const std::string request_path = folder + "/floor-req-" + std::to_string(getpid());
  const std::string reply_path = folder + "/floor-rep-" + std::to_string(getpid());
  const int request_fd = ListenAt(request_path);
  const int reply_fd = ListenAt(reply_path);
  if (request_fd < 0 || reply_fd < 0) {
    state.SkipWithError("listen failed");
    return;
  }
  const std::string message = ipc::EncodePackage(kHeartbeatBody);
  std::thread peer([request_fd, &reply_path] {
    std::string frame;
    while (ReceiveOnce(request_fd, &frame) && !frame.empty()) {
      if (!SendOnce(reply_path, frame))
        return;
    }
  });
  std::string reply;
  for (auto _ : state) {
    if (!SendOnce(request_path, message) || !ReceiveOnce(reply_fd, &reply)) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  SendOnce(request_path, std::string());  // an empty message ends the peer
  peer.join();
  close(request_fd);
  close(reply_fd);
  unlink(request_path.c_str());
  unlink(reply_path.c_str());
}

// The echo-peer round trip and the ping-pong take turns, so that both runs
// of a pair meet the same load on the machine; main() registers them.
constexpr int kPairs = 7;
constexpr char kEchoPeerRun[] = "BM_IPCCommandsRoundTripEchoPeer";
constexpr char kPingPongRun[] = "BM_SocketPairPingPong";
constexpr char kConnectRun[] = "BM_ConnectPerMessageRoundTrip";

// Shows the runs as usual and keeps the time of each repetition.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration)
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
      // Runs registered in turns carry their turn after a slash.
      const std::string& name = run.run_name.function_name;
      const size_t slash = name.find('/');
      if (slash != std::string::npos)
        times_[name.substr(0, slash)].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::vector<double>& times_of(const std::string& name) { return times_[name]; }

 private:
  std::map<std::string, std::vector<double>> times_;
};

using base::test::Median;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);

  base::ScopedTempDir runtime_dir;
  if (!runtime_dir.CreateUniqueTempDir())
    return 1;
  setenv("XDG_RUNTIME_DIR", runtime_dir.GetPath().value().c_str(), 1);
  // The program's client threads, with this thread as thread 0.
  LumoraMainLoop main_loop;
  main_loop.PrepareMainThread();
  content::NotificationServiceImpl main_bus;
  main_loop.StartClientThreads();
  // Keep the IPC log lines out of the measurement.
  logging::SetMinLogLevel(logging::LOG_ERROR);

  ipc::test::MainClientStandIn stand_in;
  if (!stand_in.Start("bench-" + std::to_string(getpid()))) {
    std::fprintf(stderr, "the stand-in main client did not start\n");
    return 1;
  }
  g_stand_in_port = stand_in.port();
  EchoPeer echo_peer;
  g_echo_port = "echo-" + std::to_string(getpid());
  if (!echo_peer.Start(g_echo_port)) {
    std::fprintf(stderr, "the echo peer did not start\n");
    return 1;
  }

  for (int turn = 1; turn <= kPairs; ++turn) {
    benchmark::RegisterBenchmark((std::string(kEchoPeerRun) + "/" + std::to_string(turn)).c_str(),
                                 BM_IPCCommandsRoundTripEchoPeer)
        ->UseRealTime()
        ->MinTime(0.5);
    benchmark::RegisterBenchmark((std::string(kPingPongRun) + "/" + std::to_string(turn)).c_str(),
                                 BM_SocketPairPingPong)
        ->UseRealTime()
        ->MinTime(0.5);
    benchmark::RegisterBenchmark((std::string(kConnectRun) + "/" + std::to_string(turn)).c_str(),
                                 BM_ConnectPerMessageRoundTrip)
        ->UseRealTime()
        ->MinTime(0.5);
  }

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const std::vector<double>& ipc_times = reporter.times_of(kEchoPeerRun);
  const std::vector<double>& raw_times = reporter.times_of(kPingPongRun);
  const std::vector<double>& connect_times = reporter.times_of(kConnectRun);
  std::vector<double> ratios;
  for (size_t i = 0; i < std::min(ipc_times.size(), raw_times.size()); ++i) {
    if (raw_times[i] > 0)
      ratios.push_back(ipc_times[i] / raw_times[i]);
  }
  if (!ratios.empty()) {
    std::printf(
        "IPCCommands round trip with an echo peer / socket-pair ping-pong, median of %zu: "
        "%.1f (%.1f us vs %.2f us)\n",
        ratios.size(), Median(ratios), Median(ipc_times) / 1000.0, Median(raw_times) / 1000.0);
  }
  std::vector<double> connect_ratios;
  for (size_t i = 0; i < std::min(ipc_times.size(), connect_times.size()); ++i) {
    if (connect_times[i] > 0)
      connect_ratios.push_back(ipc_times[i] / connect_times[i]);
  }
  if (!connect_ratios.empty()) {
    std::printf(
        "IPCCommands round trip with an echo peer / C connection per message, median of %zu: "
        "%.1f (%.1f us vs %.2f us; goal 2.0)\n",
        connect_ratios.size(), Median(connect_ratios), Median(ipc_times) / 1000.0,
        Median(connect_times) / 1000.0);
  }
  return 0;
}
