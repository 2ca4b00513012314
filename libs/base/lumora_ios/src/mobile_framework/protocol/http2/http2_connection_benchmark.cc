// 100 concurrent GETs of a 16-byte file on one HTTP/2 connection to a
// loopback nghttpd over TLS, through Http2Connection on an IO loop, beside
// h2load doing the same (one client, 100 streams at once). h2load's times
// are those it reports itself, so its process start is not counted. The
// main figure leaves the connect out on both sides (ours reuses an open
// connection, h2load's connect time is subtracted); a first series with a
// new connection each round, connect included on both sides, is printed
// too. Prints each round and the median ratios. Timings mean something in
// an optimized build; a debug build spends most of them in its own code.
//
//   build/libs/base/lumora_ios/src/mobile_framework/framework_http2_benchmarks [rounds]
//
// Log lines are formatted as in the program but not written anywhere.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "network/benchmark_test_util.h"
#include "network/builtin_root_certificates.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/http2/http2_connection.h"
#include "protocol/http2/http2_peers_test_util.h"

namespace {

using network::benchmark::Median;

constexpr int kRequests = 100;

struct Batch {
  int done = 0;
  int failed = 0;
  base::RunLoop* loop = nullptr;
};

void OnDone(Batch* batch, int32_t code, http2::Http2Task* task) {
  if (code != 0 || task->status != 200)
    ++batch->failed;
  if (++batch->done == kRequests)
    batch->loop->Quit();
}

// Our path: 100 tasks given at once to |connection|.
double RunOurs(http2::Http2Connection* connection, const std::string& url) {
  const auto start = std::chrono::steady_clock::now();
  base::RunLoop loop;
  Batch batch;
  batch.loop = &loop;
  std::vector<scoped_refptr<http2::Http2Task>> tasks;
  for (int i = 0; i < kRequests; ++i) {
    scoped_refptr<http2::Http2Task> task = new http2::Http2Task();
    task->url = url;
    task->label = "bench";
    task->completion = base::Bind(&OnDone, &batch);
    tasks.push_back(task);
    connection->ExecuteTask(task);
  }
  loop.Run();
  const double seconds = network::benchmark::SecondsSince(start);
  if (batch.failed != 0) {
    fprintf(stderr, "%d requests failed\n", batch.failed);
    exit(1);
  }
  return seconds;
}

// Reads h2load's "<number><unit>" at |at|, in seconds.
double ReadDuration(const char* at) {
  char* end = nullptr;
  const double value = strtod(at, &end);
  if (end && strncmp(end, "ms", 2) == 0)
    return value / 1000;
  if (end && strncmp(end, "us", 2) == 0)
    return value / 1000000;
  return value;
}

// The baseline: h2load's own measure of the same work, and of its connect
// (TCP and TLS) within it.
double RunH2load(const std::string& h2load, const std::string& url, double* connect) {
  char out_path[] = "/tmp/h2load_XXXXXX";
  const int out = mkstemp(out_path);
  std::vector<std::string> argv = {h2load, "-n", std::to_string(kRequests), "-c", "1", "-m",
                                   std::to_string(kRequests), url};
  network::benchmark::RunProgram(argv, out);  // judged by its report below
  std::string text;
  char buffer[4096];
  lseek(out, 0, SEEK_SET);
  ssize_t n;
  while ((n = read(out, buffer, sizeof(buffer))) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(out);
  unlink(out_path);
  // "finished in 12.34ms, ..." (or "s" / "us")
  const size_t at = text.find("finished in ");
  const size_t succeeded = text.find(std::to_string(kRequests) + " succeeded");
  if (at == std::string::npos || succeeded == std::string::npos) {
    fprintf(stderr, "h2load failed:\n%s\n", text.c_str());
    exit(1);
  }
  const size_t connect_at = text.find("time for connect:");
  *connect = connect_at == std::string::npos
                 ? 0
                 : ReadDuration(text.c_str() + text.find_first_not_of(' ', connect_at + 17));
  return ReadDuration(text.c_str() + at + 12);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  base::AtExitManager exit_manager;
  logging::SetLogMessageHandler(&network::benchmark::DropLogLine);
  const std::string h2load = network::test::FindProgram("h2load");
  network::test::TestAuthority authority;
  if (h2load.empty() || !authority.Make()) {
    fprintf(stderr, "skipped: %s\n",
            h2load.empty() ? "h2load is not installed" : authority.skip_reason().c_str());
    return 0;
  }
  http2::test::NghttpdSitePeer nghttpd;
  // The connection keeps 10 streams below the server's limit: with 110 it
  // may run all 100 at once, as h2load does.
  if (!nghttpd.Start(&authority, kRequests + 10)) {
    fprintf(stderr, "skipped: %s\n", nghttpd.skip_reason().c_str());
    return 0;
  }
  network::SetTrustedRootsForTesting(&authority.ca_pems());
  const std::string url = nghttpd.Url("/small.txt");
  base::MessageLoopForIO loop;
  double connect = 0;
  RunH2load(h2load, url, &connect);  // warm-up

  // Cold: a new connection each round, its connect included on both sides.
  std::vector<double> cold_ratios;
  for (int round = 0; round < rounds; ++round) {
    http2::Http2Connection connection;
    const double ours = RunOurs(&connection, url);
    const double baseline = RunH2load(h2load, url, &connect);
    cold_ratios.push_back(ours / baseline);
    printf("cold round %d: Http2Connection %.2f ms, h2load %.2f ms, ratio %.3f\n", round + 1,
           ours * 1000, baseline * 1000, ours / baseline);
  }

  // Warm: one connection that stays up; h2load's connect is taken out of
  // its time.
  http2::Http2Connection connection;
  RunOurs(&connection, url);
  std::vector<double> ratios, ours_times, h2load_times;
  for (int round = 0; round < rounds; ++round) {
    const double ours = RunOurs(&connection, url);
    const double baseline = RunH2load(h2load, url, &connect) - connect;
    ours_times.push_back(ours);
    h2load_times.push_back(baseline);
    ratios.push_back(ours / baseline);
    printf("warm round %d: Http2Connection %.2f ms, h2load %.2f ms, ratio %.3f\n", round + 1,
           ours * 1000, baseline * 1000, ours / baseline);
  }
  printf("median ratio with the connect (new connection each round): %.3f\n", Median(cold_ratios));
  printf("%d concurrent GETs on one connection: median Http2Connection %.2f ms, "
         "median h2load %.2f ms\n",
         kRequests, Median(ours_times) * 1000, Median(h2load_times) * 1000);
  printf("median ratio (Http2Connection / h2load): %.3f (goal: at most 1.5)\n", Median(ratios));
  network::SetTrustedRootsForTesting(nullptr);
  return 0;
}
