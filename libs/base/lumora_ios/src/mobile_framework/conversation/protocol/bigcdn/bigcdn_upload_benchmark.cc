// A 20 MiB big-CDN upload's transport beside curl: the file cut into the
// upload's 3 MiB parts, framed as "uploadpart" packages and POSTed over
// TLS with two in flight by BigCdnUploadPieceTask (the pinned route, the
// piece dispatcher, libcurl on the IO loop), against the curl program
// POSTing the same file in one request to the same nginx location. nginx
// reads each body whole before it answers (it buffers the request for a
// proxied location). Prints each round and the median ratio ours / curl;
// the goal is 1.5 or less.
//
//   build/libs/base/lumora_ios/src/mobile_framework/framework_transfer_benchmarks [rounds]
//
// Log lines are formatted as in the program but not written anywhere.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "conversation/protocol/bigcdn/bigcdn_packages.h"
#include "conversation/protocol/bigcdn/bigcdn_upload_piece_task.h"
#include "network/benchmark_test_util.h"
#include "network/builtin_root_certificates.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace {

using conversation::protocol::BigCdnUploadPieceTask;
using network::benchmark::Median;
using network::benchmark::SecondsSince;

// With 3 MiB parts the file makes seven requests: six full parts and a last one of 2 MiB.
constexpr size_t kFileSize = 20 * 1048576;
constexpr size_t kPart = 3 * 1048576;

// WriteFile gives the number of bytes written, so a short write counts as a failure too.
bool WriteText(const std::string& path, const std::string& text) {
  return base::WriteFile(base::FilePath(path), text.data(), static_cast<int>(text.size())) ==
         static_cast<int>(text.size());
}

// nginx with a TLS server whose /uploadpart is proxied to a plain "ok".
class SinkNginx {
 public:
  bool Start(const network::test::TestAuthority& authority) {
    if (!dir_.CreateUniqueTempDir())
      return false;
    const std::string d = dir_.GetPath().value() + "/";
    base::CreateDirectory(dir_.GetPath().Append("tmp"));
    // Held until nginx binds them beside the holds.
    if (!held_http_.Hold() || !held_https_.Hold())
      return false;
    http_port_ = held_http_.port();
    https_port_ = held_https_.port();
    // The TLS server passes /uploadpart on to the plain server, which answers "ok". The reuseport
    // flag lets nginx bind the ports while the holds still have them. A body limit of 0 switches
    // the size check off, without which curl's 20 MiB request would be refused. The 4m buffer
    // holds a 3 MiB part in memory, while the 20 MiB body goes through the temporary directory.
    const std::string config =
        "daemon off;\nmaster_process off;\npid " + d + "nginx.pid;\nerror_log " + d +
        "error.log warn;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
        "  client_body_temp_path " + d + "tmp/body;\n  proxy_temp_path " + d + "tmp/proxy;\n"
        "  fastcgi_temp_path " + d + "tmp/fastcgi;\n  uwsgi_temp_path " + d + "tmp/uwsgi;\n"
        "  scgi_temp_path " + d + "tmp/scgi;\n  keepalive_requests 10000;\n  client_max_body_size 0;\n"
        "  server {\n    listen 127.0.0.1:" + std::to_string(http_port_) + " reuseport;\n"
        "    location = /ok { return 200 \"ok\"; }\n  }\n"
        "  server {\n    listen 127.0.0.1:" + std::to_string(https_port_) + " ssl reuseport;\n"
        "    ssl_certificate " + authority.CertPath(network::test::TestAuthority::kGoodLeaf) + ";\n"
        "    ssl_certificate_key " + authority.KeyPath(network::test::TestAuthority::kGoodLeaf) + ";\n"
        "    client_max_body_size 0;\n    client_body_buffer_size 4m;\n"
        "    location /uploadpart { proxy_pass http://127.0.0.1:" + std::to_string(http_port_) +
        "/ok; }\n  }\n}\n";
    if (!WriteText(d + "nginx.conf", config))
      return false;
    std::string nginx = network::test::FindProgram("nginx");
    // The sbin directory is often not on a user's PATH, so the usual location is tried as well.
    if (nginx.empty() && access("/usr/sbin/nginx", X_OK) == 0)
      nginx = "/usr/sbin/nginx";
    if (nginx.empty())
      return false;
    if (!process_.Start({nginx, "-p", d, "-c", d + "nginx.conf", "-e", d + "error.log"},
                        d + "nginx.out")) {
      return false;
    }
    // Waits for both ports, up to 600 checks 10 ms apart, or about 6 seconds. The first request
    // would otherwise race nginx's start.
    for (int i = 0; i < 600; ++i) {
      if (process_.ListensOn(https_port_) && process_.ListensOn(http_port_))
        return true;
      usleep(10000);
    }
    return false;
  }
  uint16_t https_port() const { return https_port_; }

 private:
  // Members are destroyed in reverse order, so process_ goes before the port holds and the
  // directory with its config and logs.
  base::ScopedTempDir dir_;
  network::test::HeldLoopbackPort held_http_;
  network::test::HeldLoopbackPort held_https_;
  network::test::ChildProcess process_;
  uint16_t http_port_ = 0;
  uint16_t https_port_ = 0;
};

// The parts of the file, two in flight, each task's reply waited for.
class OurRun {
 public:
  // Cuts the file once and keeps the packages for all rounds, so the copying of part bodies out of
  // the file stays outside the measured time. Parts are numbered from 1: offset 0 is part 1,
  // offset 3 MiB is part 2.
  OurRun(const std::string& file, scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher)
      : dispatcher_(std::move(dispatcher)) {
    for (size_t offset = 0, n = 1; offset < file.size(); offset += kPart, ++n) {
      auto package = std::make_shared<lumora::bigcdn_protocol::BigCdnUploadRequestPackage>();
      package->command = "uploadpart";
      package->host = "localhost";
      package->ip = "127.0.0.1";
      package->queueIndex = n;
      package->head = std::string(180, 'h');  // about an envelope's size
      package->body = file.substr(offset, kPart);
      parts_.push_back(package);
    }
  }

  // Sends all parts once and returns the seconds taken. The two StartNext calls fill two slots,
  // and each finished part starts the next, so two stay in flight until the list runs out.
  double Run() {
    next_ = 0;
    done_ = 0;
    const auto start = std::chrono::steady_clock::now();
    StartNext();
    StartNext();
    // The requests progress inside RunUntilIdle on this thread. The 200 microsecond pause avoids a
    // busy loop, and its cost is part of the measured time.
    while (done_ < parts_.size()) {
      base::RunLoop().RunUntilIdle();
      usleep(200);
    }
    const double seconds = SecondsSince(start);
    if (failed_) {
      fprintf(stderr, "a part did not reach nginx\n");
      exit(1);
    }
    return seconds;
  }

 private:
  void StartNext() {
    if (next_ >= parts_.size())
      return;
    // The callback holds a bare pointer to this object. That works because Run does not return
    // before each started part has reported back.
    scoped_refptr<BigCdnUploadPieceTask> task = new BigCdnUploadPieceTask(
        parts_[next_++], dispatcher_, base::Bind(&OurRun::Finished, base::Unretained(this)),
        BigCdnUploadPieceTask::ProgressCallback());
    task->Start();
  }
  // The server's "ok" is not a framed package, so the success flag and check code say nothing
  // about the transport. The HTTP status alone decides whether the part arrived.
  void Finished(bool, int, int status, BigCdnUploadPieceTask::Reply) {
    // Failed parts are counted as well and the next one is still started; otherwise Run would wait
    // for ever.
    ++done_;
    if (status != 200 && !failed_)
      fprintf(stderr, "HTTP status %d\n", status);
    failed_ = failed_ || status != 200;
    StartNext();
  }

  std::vector<std::shared_ptr<lumora::bigcdn_protocol::BigCdnUploadRequestPackage>> parts_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  size_t next_ = 0;
  size_t done_ = 0;
  bool failed_ = false;
};

// Times one whole curl process, including its start and TLS handshake. Exits the benchmark on
// failure, since a ratio against a failed request would mean nothing.
double RunCurl(const std::string& curl,
               const std::string& file_path,
               const std::string& ca_path,
               uint16_t port) {
  const std::string host = "localhost:" + std::to_string(port);
  std::vector<std::string> argv = {curl,      "-s",
                                   "--fail",  "--cacert",
                                   ca_path,   "--resolve",
                                   host + ":127.0.0.1",
                                   "-H",      "Content-Type: application/octet-stream",
                                   "-H",      "Expect:",
                                   "--data-binary", "@" + file_path,
                                   "https://" + host + "/uploadpart"};
  const int null_out = open("/dev/null", O_WRONLY);
  const auto start = std::chrono::steady_clock::now();
  const int status = network::benchmark::RunProgram(argv, null_out);
  const double seconds = SecondsSince(start);
  close(null_out);
  if (status != 0) {
    fprintf(stderr, "curl failed (%d)\n", status);
    exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0 from atoi and is raised to one round, so Median does not get
  // an empty list.
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  logging::SetLogMessageHandler(&network::benchmark::DropLogLine);
  const std::string curl = network::test::FindProgram("curl");
  network::test::TestAuthority authority;
  SinkNginx nginx;
  // The order matters: the authority must have made its certificate files before nginx is started
  // with their paths.
  if (curl.empty() || !authority.Make() || !nginx.Start(authority)) {
    fprintf(stderr, "not run: %s\n",
            curl.empty() ? "curl is not installed" : "nginx or the test authority did not start");
    return 1;
  }
  base::ScopedTempDir dir;
  if (!dir.CreateUniqueTempDir())
    return 1;
  // Fills the file with varying bytes that are the same on each run. For i = 1 the product shifted
  // by 13 is 324027, whose low byte is 0xBB.
  std::string file(kFileSize, '\0');
  for (size_t i = 0; i < file.size(); ++i)
    file[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string file_path = dir.GetPath().Append("upload.bin").value();
  const std::string ca_path = dir.GetPath().Append("ca.pem").value();
  if (!WriteText(file_path, file) || !WriteText(ca_path, authority.ca_pems()[0]))
    return 1;

  // IO thread work is redirected to this loop, so the dispatcher's transfers run on the main
  // thread whenever OurRun::Run pumps it.
  base::MessageLoopForIO loop;
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop.task_runner());
  // Must be set before the first request, because the server's certificate is signed by the test
  // authority. A pointer is handed over, so it is reset below while authority still exists.
  network::SetTrustedRootsForTesting(&authority.ca_pems());
  conversation::protocol::SetBigCdnPort(nginx.https_port());
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher =
      new network::HttpCgiTaskDispatcher(false, "BigCdn_upload_piece_task", false, 5);

  OurRun ours_run(file, dispatcher);
  ours_run.Run();  // warm-up: connections open from here on
  // One unmeasured curl run as well, so both sides start the first round after a warm-up.
  RunCurl(curl, file_path, ca_path, nginx.https_port());
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    // The two runs of a round follow each other directly, so a change in machine load tends to hit
    // both, and the median damps single odd rounds.
    const double ours = ours_run.Run();
    const double theirs = RunCurl(curl, file_path, ca_path, nginx.https_port());
    ratios.push_back(ours / theirs);
    // The 20.0 is the file size in MiB and has to follow kFileSize: 0.1 s prints as 200 MiB/s.
    printf("round %d: ours %.3f s (%.1f MiB/s), curl %.3f s (%.1f MiB/s), ratio %.2f\n", round + 1,
           ours, 20.0 / ours, theirs, 20.0 / theirs, ours / theirs);
  }
  const double median = Median(ratios);
  printf("median ratio ours / curl for a 20 MiB upload: %.2f (goal: 1.5 or less)\n", median);
  dispatcher = nullptr;
  // Lets queued work finish while the test roots and the thread redirection are still in place.
  base::RunLoop().RunUntilIdle();
  network::SetTrustedRootsForTesting(nullptr);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  return 0;
}
