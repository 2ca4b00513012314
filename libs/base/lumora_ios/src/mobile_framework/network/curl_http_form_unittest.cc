#include "network/curl_http_form.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"
#include "network/curl_library.h"
#include "network/loopback_peers_test_util.h"

namespace network {
namespace {

// Accepts one HTTP request on loopback, keeps it and answers 200.
class OneRequestServer {
 public:
  OneRequestServer() {
    listener_ = test::ListenOnLoopback(&port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneRequestServer() {
    if (thread_.joinable())
      thread_.join();
    close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
  // Waits for the request to be answered.
  const std::string& request() {
    thread_.join();
    return request_;
  }

 private:
  void Serve() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0)
      return;
    char buffer[4096];
    size_t wanted = std::string::npos;
    while (request_.size() < wanted) {
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0)
        break;
      request_.append(buffer, static_cast<size_t>(n));
      size_t end = request_.find("\r\n\r\n");
      size_t length_at = request_.find("Content-Length: ");
      if (end != std::string::npos && length_at != std::string::npos && length_at < end)
        wanted = end + 4 + std::strtoul(request_.c_str() + length_at + 16, nullptr, 10);
    }
    const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(fd, reply, sizeof(reply) - 1, 0);
    close(fd);
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::string request_;
};

std::string Post(const CurlHttpForm& form, OneRequestServer* server) {
  CURL* easy = network::curl::EasyInit();
  network::curl::EasySetopt(easy, CURLOPT_URL, server->url().c_str());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  network::curl::EasySetopt(easy, CURLOPT_HTTPPOST, form.GetFirstPart());
#pragma GCC diagnostic pop
  curl_slist* headers = network::curl::SlistAppend(nullptr, "Expect:");
  network::curl::EasySetopt(easy, CURLOPT_HTTPHEADER, headers);
  network::curl::EasySetopt(easy, CURLOPT_NOPROXY, "*");
  EXPECT_EQ(CURLE_OK, network::curl::EasyPerform(easy));
  network::curl::SlistFreeAll(headers);
  network::curl::EasyCleanup(easy);
  return server->request();
}

TEST(CurlHttpFormTest, PartsAsTheServerSeesThem) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath log_file = dir.GetPath().Append("20240310.log.gz");
  const base::FilePath image = dir.GetPath().Append("shot.png");
  ASSERT_EQ(9, base::WriteFile(log_file, "gz-bytes!", 9));
  ASSERT_EQ(4, base::WriteFile(image, "png!", 4));

  CurlHttpForm form;
  EXPECT_EQ(nullptr, form.GetFirstPart());
  // 0 is CURL_FORMADD_OK, whose name libcurl marks deprecated.
  EXPECT_EQ(0, form.AddContent("uin", "1234"));
  EXPECT_EQ(0, form.AddFile("log", log_file.value(), ""));
  EXPECT_EQ(0, form.AddFile("pic", image.value(), "image/png"));
  ASSERT_NE(nullptr, form.GetFirstPart());

  OneRequestServer server;
  const std::string request = Post(form, &server);
  EXPECT_NE(std::string::npos, request.find("multipart/form-data; boundary="));
  EXPECT_NE(std::string::npos, request.find("name=\"uin\"\r\n\r\n1234\r\n"));
  // Without a content type the file goes as "log.gz".
  EXPECT_NE(std::string::npos,
            request.find("name=\"log\"; filename=\"log.gz\"\r\n"
                         "Content-Type: application/octet-stream\r\n\r\ngz-bytes!"));
  // With one, the name comes from the path.
  EXPECT_NE(std::string::npos, request.find("name=\"pic\"; filename=\"shot.png\"\r\n"
                                            "Content-Type: image/png\r\n\r\npng!"));
}

}  // namespace
}  // namespace network
