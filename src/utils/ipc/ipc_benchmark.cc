// Round trip of one request through IPCCommands to the stand-in main client
// and back to the reply callback on client thread 0, over the program's
// client threads, against the floor of a raw ping-pong of the same bytes
// over a Unix socket pair. Both run in the same process and run; the ratio
// of their times is printed at the end.
//
//   build/src/utils/meeting_utils_benchmarks

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <thread>

#include <benchmark/benchmark.h>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/run_loop.h"
#include "common/lumora_main_loop.h"
#include "common/notification/notification_service_impl.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/ipc/package_frame.h"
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

// The reply callback runs on client thread 0, which is this thread: each
// round trip runs its loop until the reply is in.
void BM_IPCCommandsRoundTrip(benchmark::State& state) {
  IPCCommands* commands = IPCCommands::GetInstance();
  for (auto _ : state) {
    base::RunLoop run_loop;
    auto data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
    data->AddMember("no_encrypt_response", true);
    commands->GetHeartBeat(data, base::Bind(&QuitOnReply, run_loop.QuitClosure()));
    run_loop.Run();
  }
}
BENCHMARK(BM_IPCCommandsRoundTrip)->UseRealTime()->MinTime(2.0);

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
BENCHMARK(BM_SocketPairPingPong)->UseRealTime();

// Shows the runs as usual and keeps their times for the ratio.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double time_of(const std::string& name) const {
    auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> times_;
};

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
  ipc::setServerPortName(stand_in.port());

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double ipc_time = reporter.time_of("BM_IPCCommandsRoundTrip/min_time:2.000/real_time");
  const double raw_time = reporter.time_of("BM_SocketPairPingPong/real_time");
  if (ipc_time > 0 && raw_time > 0) {
    std::printf("IPCCommands round trip / socket-pair ping-pong: %.1f (%.1f us vs %.2f us)\n",
                ipc_time / raw_time, ipc_time / 1000.0, raw_time / 1000.0);
  }
  return 0;
}
