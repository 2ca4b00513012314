#include "network/http_peers_test_util.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/files/file_util.h"

extern char** environ;

namespace network {
namespace test {

const char kTestHostName[] = "cgi.lumora.test";

namespace {

bool CanConnectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

bool WriteText(const base::FilePath& path, const std::string& text) {
  return base::WriteFile(path, text.data(), static_cast<int>(text.size())) ==
         static_cast<int>(text.size());
}

std::string FindNginx() {
  std::string path = FindProgram("nginx");
  if (path.empty() && access("/usr/sbin/nginx", X_OK) == 0)
    path = "/usr/sbin/nginx";
  return path;
}

}  // namespace

std::string ServedFileBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

NginxPeer::~NginxPeer() {
  Stop();
}

void NginxPeer::Stop() {
  process_.Stop();
}

std::string NginxPeer::HttpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + path;
}

std::string NginxPeer::HttpsUrl(Leaf leaf, const std::string& path, const std::string& host) const {
  return "https://" + host + ":" + std::to_string(https_ports_[leaf]) + path;
}

bool TestAuthority::RunOpenssl(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {openssl_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string log = dir_.GetPath().Append("openssl.log").value();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rv = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rv != 0)
    return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string text;
    base::ReadFileToString(base::FilePath(log), &text);
    error_ = "openssl " + arguments[0] + " failed: " + text;
    return false;
  }
  return true;
}

std::string TestAuthority::CertPath(Leaf leaf) const {
  static const char* const kNames[] = {"good", "wrong", "expired"};
  return dir_.GetPath().Append(std::string(kNames[leaf]) + ".pem").value();
}

std::string TestAuthority::KeyPath(Leaf leaf) const {
  static const char* const kNames[] = {"good", "wrong", "expired"};
  return dir_.GetPath().Append(std::string(kNames[leaf]) + ".key").value();
}

bool TestAuthority::Make() {
  openssl_ = FindProgram("openssl");
  if (openssl_.empty()) {
    error_ = "openssl is not installed (scripts/setup installs it)";
    return false;
  }
  if (!dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder";
    return false;
  }
  const std::string d = dir_.GetPath().value() + "/";
  const std::string ca_config =
      "[ca]\ndefault_ca = test_ca\n"
      "[test_ca]\ndir = " + d + "\ndatabase = " + d + "index.txt\nnew_certs_dir = " + d +
      "newcerts\ncertificate = " + d + "ca.pem\nprivate_key = " + d +
      "ca.key\nrand_serial = yes\ndefault_md = sha256\npolicy = any\n"
      "copy_extensions = none\nunique_subject = no\n"
      "[any]\ncommonName = supplied\n"
      "[good]\nbasicConstraints = CA:FALSE\nsubjectAltName = IP:127.0.0.1,DNS:localhost,DNS:" +
      std::string(kTestHostName) + "\n"
      "[wrong]\nbasicConstraints = CA:FALSE\nsubjectAltName = DNS:other.lumora.invalid\n";
  if (!WriteText(dir_.GetPath().Append("ca.cnf"), ca_config) ||
      !WriteText(dir_.GetPath().Append("index.txt"), "") ||
      !base::CreateDirectory(dir_.GetPath().Append("newcerts"))) {
    error_ = "cannot write the authority's files";
    return false;
  }
  if (!RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", d + "ca.key",
                   "-out", d + "ca.pem", "-days", "2", "-subj", "/CN=Lumora Test CA"})) {
    return false;
  }
  struct LeafSpec {
    const char* name;
    const char* extensions;
    const char* common_name;
    bool expired;
  } leaves[] = {
      {"good", "good", "127.0.0.1", false},
      {"wrong", "wrong", "other.lumora.invalid", false},
      {"expired", "good", "127.0.0.1", true},
  };
  for (const LeafSpec& leaf : leaves) {
    const std::string base = d + leaf.name;
    if (!RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", base + ".key", "-out",
                     base + ".csr", "-subj", std::string("/CN=") + leaf.common_name})) {
      return false;
    }
    std::vector<std::string> sign = {"ca", "-config", d + "ca.cnf", "-batch", "-notext",
                                     "-in", base + ".csr", "-out", base + ".pem",
                                     "-extensions", leaf.extensions};
    if (leaf.expired) {
      sign.insert(sign.end(), {"-startdate", "20200101000000Z", "-enddate", "20200102000000Z"});
    } else {
      sign.insert(sign.end(), {"-days", "2"});
    }
    if (!RunOpenssl(sign))
      return false;
  }
  std::string ca_pem;
  if (!base::ReadFileToString(dir_.GetPath().Append("ca.pem"), &ca_pem)) {
    error_ = "cannot read ca.pem";
    return false;
  }
  ca_pems_ = {ca_pem};
  return true;
}

bool NginxPeer::WriteSite() {
  const base::FilePath www = dir_.GetPath().Append("www");
  std::string text;
  while (text.size() < 20480)
    text += "The quick brown fox jumps over the lazy dog. ";
  text.resize(20480);
  return base::CreateDirectory(www) &&
         WriteText(www.Append("file_10k.bin"), ServedFileBytes(10240)) &&
         WriteText(www.Append("text_20k.txt"), text);
}

bool NginxPeer::WriteConfig() {
  const std::string d = dir_.GetPath().value() + "/";
  std::string common =
      "    root " + d + "www;\n"
      "    location = /redirect { return 302 /file_10k.bin; }\n";
  std::string config =
      "daemon off;\nmaster_process off;\npid " + d + "nginx.pid;\nerror_log " + d +
      "error.log warn;\n"
      "events { worker_connections 128; }\n"
      "http {\n"
      "  log_format peer '$connection $request';\n"
      "  access_log " + d + "access.log peer;\n"
      "  client_body_temp_path " + d + "tmp/body;\n"
      "  proxy_temp_path " + d + "tmp/proxy;\n"
      "  fastcgi_temp_path " + d + "tmp/fastcgi;\n"
      "  uwsgi_temp_path " + d + "tmp/uwsgi;\n"
      "  scgi_temp_path " + d + "tmp/scgi;\n"
      "  types { text/plain txt; application/octet-stream bin; }\n"
      "  default_type application/octet-stream;\n"
      "  keepalive_requests 10000;\n  keepalive_timeout 60s;\n"
      "  gzip on;\n  gzip_types text/plain;\n  gzip_min_length 1;\n"
      "  server {\n    listen 127.0.0.1:" + std::to_string(http_port_) + " reuseport;\n" + common + "  }\n";
  for (int i = 0; i < 3; ++i) {
    const Leaf leaf = static_cast<Leaf>(i);
    config += "  server {\n    listen 127.0.0.1:" + std::to_string(https_ports_[i]) +
              (http2_ ? " ssl http2" : " ssl") + " reuseport;\n    ssl_certificate " + authority_.CertPath(leaf) + ";\n" +
              "    ssl_certificate_key " + authority_.KeyPath(leaf) + ";\n" + common + "  }\n";
  }
  config += "}\n";
  return base::CreateDirectory(dir_.GetPath().Append("tmp")) &&
         base::CreateDirectory(dir_.GetPath().Append("logs")) &&
         WriteText(dir_.GetPath().Append("nginx.conf"), config);
}

bool NginxPeer::Start() {
  const std::string nginx = FindNginx();
  if (nginx.empty()) {
    error_ = "nginx is not installed (scripts/setup installs it)";
    return false;
  }
  if (!authority_.Make()) {
    error_ = authority_.error();
    return false;
  }
  if (!dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder";
    return false;
  }
  if (!WriteSite()) {
    error_ = "cannot write the served files";
    return false;
  }
  // Four distinct ports, held from the kernel until nginx binds them
  // beside the holds (a port found free could be taken meanwhile). A port
  // repeated would merge a plain server and a TLS one on one address,
  // which nginx refuses.
  for (HeldLoopbackPort& held : held_ports_) {
    if (!held.Hold()) {
      error_ = "no loopback port to hold";
      return false;
    }
  }
  http_port_ = held_ports_[0].port();
  for (size_t i = 0; i < 3; ++i)
    https_ports_[i] = held_ports_[i + 1].port();
  if (!WriteConfig()) {
    error_ = "cannot write nginx.conf";
    return false;
  }
  const std::string d = dir_.GetPath().value() + "/";
  const bool ready = StartPeerProgram(
      &process_, {nginx, "-p", d, "-c", d + "nginx.conf", "-e", d + "error.log"}, d + "nginx.out",
      [&] {
        for (const HeldLoopbackPort& held : held_ports_) {
          if (!process_.ListensOn(held.port()) || !CanConnectTo(held.port()))
            return false;
        }
        return true;
      },
      &error_);
  if (ready)
    return true;
  std::string log;
  base::ReadFileToString(dir_.GetPath().Append("error.log"), &log);
  error_ = "nginx did not start: " + error_ + "\nerror.log:\n" + log;
  return false;
}

bool CraftedHttpPeer::Start() {
  if (access(LUMORA_CRAFTED_HTTP_SERVER, R_OK) != 0) {
    error_ = std::string(LUMORA_CRAFTED_HTTP_SERVER) + " is missing";
    return false;
  }
  if (!dir_.IsValid() && !dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder for the crafted server";
    return false;
  }
  // The server binds port 0 and names the port it got.
  return StartReportingProgram(ReadyPath());
}

std::string CraftedHttpPeer::ReadyPath() const {
  return dir_.GetPath().Append("crafted_ready.json").value();
}

std::string CraftedHttpPeer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<std::string> CraftedHttpPeer::MakeArgv(const std::string& path, uint16_t port) {
  return {path, LUMORA_CRAFTED_HTTP_SERVER, std::to_string(port), "--ready-file", ReadyPath()};
}

std::vector<std::string> NginxPeer::AccessLog() const {
  std::string text;
  base::ReadFileToString(dir_.GetPath().Append("access.log"), &text);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    if (end > start)
      lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool SocatTlsEchoPeer::Start(TestAuthority::Leaf leaf) {
  leaf_ = leaf;
  return StartProgram();
}

std::vector<std::string> SocatTlsEchoPeer::MakeArgv(const std::string& path, uint16_t port) {
  return {path,
          "OPENSSL-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" +
              authority_->CertPath(leaf_) + ",key=" + authority_->KeyPath(leaf_),
          "PIPE"};
}

bool OpensslServerPeer::Start(TestAuthority::Leaf leaf, const std::vector<std::string>& options) {
  leaf_ = leaf;
  options_ = options;
  return StartProgram();
}

std::vector<std::string> OpensslServerPeer::MakeArgv(const std::string& path, uint16_t port) {
  std::vector<std::string> argv = {path, "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                   "-cert", authority_->CertPath(leaf_), "-key",
                                   authority_->KeyPath(leaf_), "-www", "-quiet"};
  argv.insert(argv.end(), options_.begin(), options_.end());
  return argv;
}

bool NghttpdPeer::Start() {
  return StartProgram();
}

std::vector<std::string> NghttpdPeer::MakeArgv(const std::string& path, uint16_t port) {
  return {path, "--address=127.0.0.1", std::to_string(port),
          authority_->KeyPath(TestAuthority::kGoodLeaf), authority_->CertPath(TestAuthority::kGoodLeaf)};
}

}  // namespace test
}  // namespace network
