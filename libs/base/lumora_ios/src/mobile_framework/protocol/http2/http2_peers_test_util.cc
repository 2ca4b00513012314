/*
 * Turns a test's choices (TLS or not, stream limit, ALPN) into the command line of a child server
 * program and starts it. Each Start() stores the choices in members before launching, because
 * MakeArgv() receives just a path and a port and reads the rest from there. The authority is kept
 * as a raw pointer, so it must stay alive while the peer is in use.
 */
#include "protocol/http2/http2_peers_test_util.h"

#include <cstdlib>

#include "base/files/file_util.h"

namespace http2 {
namespace test {

namespace {

// A short write counts as failure too: the number of bytes written must equal the size of the
// text.
bool WriteText(const base::FilePath& path, const std::string& text) {
  return base::WriteFile(path, text.data(), static_cast<int>(text.size())) ==
         static_cast<int>(text.size());
}

}  // namespace

bool NghttpdSitePeer::Start(const network::test::TestAuthority* certificates, int max_streams) {
  certificates_ = certificates;
  max_streams_ = max_streams;
  // A folder that already exists is reused, so a second Start() does not try to create another.
  if (!dir_.IsValid() && !dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder";
    return false;
  }
  const base::FilePath docroot = dir_.GetPath().Append("www");
  if (!base::CreateDirectory(docroot) ||
      !WriteText(docroot.Append("small.txt"), "sixteen bytes ok") ||
      !WriteText(docroot.Append("file_100k.bin"), network::test::ServedFileBytes(102400))) {
    error_ = "cannot write the served files";
    return false;
  }
  // Must be set before StartProgram(), as MakeArgv() passes it to nghttpd after -d.
  docroot_ = docroot.value();
  return StartProgram();
}

std::vector<std::string> NghttpdSitePeer::MakeArgv(const std::string& path, uint16_t port) {
  std::vector<std::string> argv = {path, "-d", docroot_, "--address=127.0.0.1"};
  if (!certificates_)
    argv.push_back("--no-tls");
  if (max_streams_ > 0)
    argv.push_back("--max-concurrent-streams=" + std::to_string(max_streams_));
  argv.insert(argv.end(), extra_arguments_.begin(), extra_arguments_.end());
  // nghttpd takes its positional arguments as port, private key, certificate, so options,
  // including the extra ones, go before the port. With no authority and a limit of 5 the tail is
  // --no-tls, --max-concurrent-streams=5, port.
  argv.push_back(std::to_string(port));
  if (certificates_) {
    argv.push_back(certificates_->KeyPath(network::test::TestAuthority::kGoodLeaf));
    argv.push_back(certificates_->CertPath(network::test::TestAuthority::kGoodLeaf));
  }
  return argv;
}

std::string NghttpdSitePeer::Url(const std::string& path) const {
  return std::string(certificates_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) +
         path;
}

bool H2FaultPeer::Start(const network::test::TestAuthority* certificates,
                        int max_streams,
                        bool offer_alpn) {
  certificates_ = certificates;
  max_streams_ = max_streams;
  offer_alpn_ = offer_alpn;
  if (!dir_.IsValid() && !dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder";
    return false;
  }
  // The server binds port 0 and names the port it got. A missing h2
  // module shows in the output that error() carries.
  return StartReportingProgram(ReadyPath());
}

// Start() and MakeArgv() both take the path from here, so the file awaited is the one the script
// is told to write. Needs dir_ to be valid.
std::string H2FaultPeer::ReadyPath() const {
  return dir_.GetPath().Append("h2_fault_ready.json").value();
}

std::vector<std::string> H2FaultPeer::MakeArgv(const std::string&, uint16_t port) {
  std::vector<std::string> argv = {network::test::kSystemPython, LUMORA_HTTP2_FAULT_SERVER,
                                   std::to_string(port), "--ready-file", ReadyPath()};
  if (max_streams_ > 0) {
    argv.push_back("--max-streams");
    argv.push_back(std::to_string(max_streams_));
  }
  if (certificates_) {
    // Certificate first, then key: the reverse of the nghttpd order above. The ALPN switch sits
    // inside this branch, so offer_alpn has no effect without TLS.
    argv.push_back("--tls");
    argv.push_back(certificates_->CertPath(network::test::TestAuthority::kGoodLeaf));
    argv.push_back(certificates_->KeyPath(network::test::TestAuthority::kGoodLeaf));
    if (!offer_alpn_)
      argv.push_back("--no-alpn");
  }
  return argv;
}

std::string H2FaultPeer::Url(const std::string& path) const {
  return std::string(certificates_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) +
         path;
}

}  // namespace test
}  // namespace http2
