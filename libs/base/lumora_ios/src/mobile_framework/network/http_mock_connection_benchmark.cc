// Keep-alive request rate of the hand-made HTTP/1.1 client beside libcurl:
// 100 sequential GETs of a 10 KB file from the loopback nginx through one
// HttpMockConnection (its kept socket), then the same 100 through one
// CurlConnection (its kept connection), on the same IO loop. Prints each
// round and the median ratio of the request rates (hand-made / libcurl;
// goal: at least 1).
//
//   build/libs/base/lumora_ios/src/mobile_framework/framework_http_mock_benchmarks [rounds]
//
// Log lines are formatted as in the program but not written anywhere.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "network/curl_connection.h"
#include "network/benchmark_test_util.h"
#include "network/http_mock_connection.h"
#include "network/http_peers_test_util.h"
#include "network/network_buffer.h"

namespace {

using network::benchmark::Median;
using network::benchmark::SecondsSince;

constexpr int kRequests = 100;


void OnMockDone(base::RunLoop* loop, int* code, size_t* size, int32_t result, const std::string& reply) {
  *code = result;
  *size = reply.size();
  loop->Quit();
}

double RunHandMade(network::HttpMockConnection* connection, const std::string& url) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRequests; ++i) {
    connection->set_state(network::HttpMockConnection::kStateBusy);
    connection->SetUrl(url, "");
    connection->SetPost(false);
    connection->AddHeader("Connection", "keep-alive");
    base::RunLoop loop;
    int code = -1;
    size_t size = 0;
    connection->Start("bench", base::Bind(&OnMockDone, &loop, &code, &size));
    loop.Run();
    if (code != 0 || size < 10240) {
      fprintf(stderr, "hand-made request %d failed: %d\n", i, code);
      exit(1);
    }
    connection->ResetRequest();
    connection->ResetTransport();
    connection->set_state(network::HttpMockConnection::kStateIdle);
  }
  return SecondsSince(start);
}


}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
  logging::SetLogMessageHandler(&network::benchmark::DropLogLine);
  base::AtExitManager exit_manager;
  base::ScopedTempDir documents;
  if (!documents.CreateUniqueTempDir() ||
      !base::PathService::Override(base::DIR_USER_DOCUMENTS, documents.GetPath())) {
    fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  network::test::NginxPeer nginx;
  if (!nginx.Start()) {
    fprintf(stderr, "skipped: %s\n", (nginx.skip_reason() + nginx.error()).c_str());
    return 0;
  }
  const std::string url = nginx.HttpUrl("/file_10k.bin");
  base::MessageLoopForIO loop;
  content::NotificationServiceImpl notifications;
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop.task_runner());
  {
    auto hand_made = std::make_unique<network::HttpMockConnection>();
    auto curl = std::make_unique<network::CurlConnection>(0, "bench", /*renew_idle_connection=*/true, nullptr);
    // Warm-up: both connections are open from here on.
    RunHandMade(hand_made.get(), url);
    network::benchmark::TimeCurlConnectionGets(curl.get(), url, kRequests, 10240);

    std::vector<double> ratios, ours_times, curl_times;
    for (int round = 0; round < rounds; ++round) {
      const double ours = RunHandMade(hand_made.get(), url);
      const double baseline = network::benchmark::TimeCurlConnectionGets(curl.get(), url, kRequests, 10240);
      ours_times.push_back(ours);
      curl_times.push_back(baseline);
      ratios.push_back(baseline / ours);
      printf("round %d: hand-made %.2f ms, CurlConnection %.2f ms, rate ratio %.3f\n", round + 1, ours * 1000,
             baseline * 1000, baseline / ours);
    }
    printf("%d keep-alive GETs of 10 KB: median hand-made %.2f ms, median CurlConnection %.2f ms\n", kRequests,
           Median(ours_times) * 1000, Median(curl_times) * 1000);
    printf("median rate ratio (hand-made / CurlConnection): %.3f (goal: at least 1)\n", Median(ratios));
  }
  base::RunLoop().RunUntilIdle();
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  return 0;
}
