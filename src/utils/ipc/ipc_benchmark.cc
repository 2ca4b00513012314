// Round trip of one request through IPCCommands to the stand-in main client
// and back to the reply callback on the UI thread, against the floor of a
// raw ping-pong of the same bytes over a Unix socket pair. Both run in the
// same process and run; the ratio of their times is printed at the end.
//
//   build/src/utils/meeting_utils_benchmarks

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/ipc/package_frame.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace {

// The heartbeat as the program sends it, for the size of the raw messages.
constexpr char kHeartbeatBody[] =
    "{\"command\":\"lumora_isActive\",\"data\":{\"no_encrypt_response\":true,"
    "\"ac_id\":\"10001\",\"message\":\"\"}}";

class Waiter final {
 public:
  void Done() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ++done_;
    }
    cv_.notify_all();
  }
  void WaitFor(long count) {
    std::unique_lock<std::mutex> hold(lock_);
    cv_.wait(hold, [&] { return done_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  long done_ = 0;
};

void BM_IPCCommandsRoundTrip(benchmark::State& state) {
  Waiter waiter;
  const IPCReplyCallback callback =
      base::Bind([](Waiter* w, std::shared_ptr<rapidjson::Document>) { w->Done(); },
                 base::Unretained(&waiter));
  IPCCommands* commands = IPCCommands::GetInstance();
  long sent = 0;
  for (auto _ : state) {
    auto data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
    data->AddMember("no_encrypt_response", true);
    commands->GetHeartBeat(data, callback);
    waiter.WaitFor(++sent);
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
  ipc::SetIPCDelegate(ipc::test::ProcessTestDelegate());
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
