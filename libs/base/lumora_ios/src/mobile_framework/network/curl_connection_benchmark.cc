// 100 sequential keep-alive GETs of a 10 KB file from the loopback nginx
// through CurlConnection on an IO loop, beside the curl command line doing
// the same over one connection (one invocation with 100 URLs, which
// includes its process start; the cost of a one-URL run is printed beside
// it). Prints each round and the median ratio.
//
//   build/libs/base/lumora_ios/src/mobile_framework/framework_network_benchmarks [rounds]
//
// Log lines are formatted as in the program but not written anywhere.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "network/benchmark_test_util.h"
#include "network/curl_connection.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_buffer.h"

namespace {

using network::benchmark::Median;
using network::benchmark::SecondsSince;

constexpr int kRequests = 100;



// The baseline: curl fetching the same URL 100 times over one connection.
double RunCurl(const std::string& curl, const std::string& url, int requests = kRequests) {
  std::vector<std::string> argv = {curl, "-s", "--fail"};
  for (int i = 0; i < requests; ++i)
    argv.push_back(url);
  const int null_out = open("/dev/null", O_WRONLY);
  const auto start = std::chrono::steady_clock::now();
  const int status = network::benchmark::RunProgram(argv, null_out);
  const double seconds = SecondsSince(start);
  close(null_out);
  if (status != 0) {
    fprintf(stderr, "curl failed\n");
    exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
  logging::SetLogMessageHandler(&network::benchmark::DropLogLine);
  const std::string curl = network::test::FindProgram("curl");
  network::test::NginxPeer nginx;
  if (curl.empty() || !nginx.Start()) {
    fprintf(stderr, "skipped: %s\n",
            curl.empty() ? "curl is not installed" : (nginx.skip_reason() + nginx.error()).c_str());
    return 0;
  }
  const std::string url = nginx.HttpUrl("/file_10k.bin");
  base::MessageLoopForIO loop;
  auto connection =
      std::make_unique<network::CurlConnection>(0, "bench", /*renew_idle_connection=*/true, nullptr);
  network::benchmark::TimeCurlConnectionGets(connection.get(), url, kRequests, 10240);  // warm-up: the connection is open from here on
  RunCurl(curl, url);

  std::vector<double> ratios, ours_times, curl_times, curl_single_times;
  for (int round = 0; round < rounds; ++round) {
    const double ours = network::benchmark::TimeCurlConnectionGets(connection.get(), url, kRequests, 10240);
    const double baseline = RunCurl(curl, url);
    ours_times.push_back(ours);
    curl_times.push_back(baseline);
    ratios.push_back(ours / baseline);
    curl_single_times.push_back(RunCurl(curl, url, 1));
    printf("round %d: CurlConnection %.2f ms, curl %.2f ms, ratio %.3f\n", round + 1,
           ours * 1000, baseline * 1000, ours / baseline);
  }
  printf("%d GETs of 10 KB: median CurlConnection %.2f ms, median curl %.2f ms\n", kRequests,
         Median(ours_times) * 1000, Median(curl_times) * 1000);
  printf("curl with one URL (its start and one GET): median %.2f ms\n",
         Median(curl_single_times) * 1000);
  printf("median ratio (CurlConnection / curl): %.3f (goal: at most 1.2)\n", Median(ratios));
  return 0;
}
