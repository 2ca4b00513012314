// The stand-ins of an upload for the transfer tests: the CGI stand-in
// (create-file, auth key and conversion; TLS under the test authority) and
// the transfer stand-in (pieces and the big-CDN routes over TLS on
// 127.0.0.1 to 127.0.0.3, downloads in the clear), with client thread 7
// (and, when asked, thread 0) on the test's IO loop.
//
//   class MyTest : public UploadStandInsTest { ... };
//   TEST_F(MyTest, X) {
//     Control(R"({"route_faults": {"127.0.0.2": {"handshake": {"retcode": 1}}}})");
//     ...
//     std::vector<Seen> seen = Requests();
//   }
//
// Threading: the test's thread only.

#ifndef CONVERSATION_PROTOCOL_BZT_UPLOAD_STAND_INS_TEST_UTIL_H_
#define CONVERSATION_PROTOCOL_BZT_UPLOAD_STAND_INS_TEST_UTIL_H_

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/path_service.h"
#include "base/test/test_timeouts.h"
#include "base/values.h"
#include "conversation/protocol/bigcdn/bigcdn_upload_piece_task.h"
#include "gtest/gtest.h"
#include "login/session/key_session_test_util.h"
#include "network/curl_connection.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace conversation {
namespace protocol {
namespace test {

constexpr char kUploadHkey[] = "0123456789abcdef";
constexpr char kUploadSk2[] = "fedcba9876543210";

inline std::string PatternBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

inline std::string ReadWhole(const std::string& path) {
  std::string out;
  base::ReadFileToString(base::FilePath(path), &out);
  return out;
}

inline bool WriteWhole(const std::string& path, const std::string& bytes) {
  return base::WriteFile(base::FilePath(path), bytes.data(), static_cast<int>(bytes.size())) ==
         static_cast<int>(bytes.size());
}

// One documents folder for the whole process: the network context keeps
// the key-value file it opened first. The process that made it removes it
// at exit (a forked child leaves it to its parent).
inline const base::FilePath& TestDocuments() {
  static const pid_t owner = getpid();
  static base::ScopedTempDir* dir = [] {
    auto* made = new base::ScopedTempDir;
    if (made->CreateUniqueTempDir()) {
      base::PathService::Override(base::DIR_USER_DOCUMENTS, made->GetPath());
      std::atexit([] {
        if (getpid() == owner)
          base::DeleteFile(TestDocuments(), true);
      });
    }
    return made;
  }();
  return dir->GetPath();
}

class UploadStandInsTest : public ::protocol::test::CgiServerLoopTest {
 protected:
  struct Seen {
    std::string path;
    std::string range;  // the request's Range header
    std::string if_range;
    std::string address;
    bool tls = false;
    int status = 0;
    int64_t sent = -1;  // body bytes of a download sent so far
    int64_t offset = -1;
    int part = 0;
    std::vector<int> held;  // the parts an upload init named as held
  };

  explicit UploadStandInsTest(bool ui_on_loop = false)
      : CgiServerLoopTest(kUploadHkey, kUploadSk2, ui_on_loop) {}

  void SetUp() override {
    ASSERT_FALSE(TestDocuments().empty());
    // The stand-ins' TLS handshakes can take seconds on a loaded machine:
    // the product's connect and I/O limits (5 s, 8 s) would then pass a live
    // route for a dead one and the upload would move on to the next. No
    // limit is shorter than the test's own wait.
    network::CurlConnection::SetTimeoutFloorForTesting(base::test::ScaledTimeout().count());
    CgiServerLoopTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    root_ = dir_.GetPath().Append("server").value();
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(root_)));
    const std::string ready = dir_.GetPath().Append("ready.json").value();
    const std::string log = dir_.GetPath().Append("transfer_server.log").value();
    std::string why;
    // The stand-in binds its ports itself and names them in the ready file:
    // a port picked here could be taken by another test before it bound it.
    std::map<std::string, uint16_t> ports;
    ASSERT_TRUE(network::test::StartPeerProgram(
        &transfer_,
        {network::test::kSystemPython, LUMORA_TRANSFER_SERVER, "--root", root_, "--port", "0",
         "--ready-file", ready, "--tls-cert",
         authority_.CertPath(network::test::TestAuthority::kGoodLeaf), "--tls-key",
         authority_.KeyPath(network::test::TestAuthority::kGoodLeaf), "--tls-bind",
         "127.0.0.1,127.0.0.2,127.0.0.3"},
        log,
        [&] {
          ports = network::test::ReadReadyPorts(ready);
          return ports.count("port") && ports.count("tls_port");
        },
        &why))
        << "the stand-in transfer server did not start: " << why;
    const uint16_t port = ports["port"];
    const uint16_t tls_port = ports["tls_port"];
    plain_ = "http://127.0.0.1:" + std::to_string(port);
    tls_port_ = tls_port;
    SetBigCdnPort(tls_port);
    dispatcher_ = new network::HttpCgiTaskDispatcher(false, "lumora_conversation_handler", false, 1);
    session_ = new login_test::KeySession(5150, kUploadHkey, kUploadSk2);
    ASSERT_TRUE(server_.ControlHandler(
        "bzt_create_file",
        R"({"upload_host": "127.0.0.1:)" + std::to_string(tls_port) +
            R"(", "appid": "app-1", "download_base": ")" + plain_ +
            R"(/files/", "route": {"front": ["127.0.0.2", "127.0.0.3"], "domain": "localhost"}})"))
        << server_.last_error();
  }

  void TearDown() override {
    SetBigCdnPort(0);
    network::CurlConnection::SetTimeoutFloorForTesting(0);
    // Deleted on client thread 7, which the base's end runs once more.
    dispatcher_ = nullptr;
    session_ = nullptr;
    CgiServerLoopTest::TearDown();
  }

  // A control call to the transfer stand-in.
  void Control(const std::string& json) {
    const std::string body = dir_.GetPath().Append("control.json").value();
    ASSERT_TRUE(WriteWhole(body, json));
    ASSERT_EQ(0, Python("import sys, urllib.request as u; u.urlopen(u.Request(sys.argv[1] + "
                        "'/control', data=open(sys.argv[2], 'rb').read())).read()",
                        {plain_, body}));
  }

  std::vector<Seen> Requests() {
    const std::string out = dir_.GetPath().Append("requests.json").value();
    std::vector<Seen> seen;
    if (Python("import sys, urllib.request as u; open(sys.argv[2], 'wb').write("
               "u.urlopen(sys.argv[1] + '/requests').read())",
               {plain_, out}) != 0) {
      ADD_FAILURE() << "no request list from the transfer stand-in";
      return seen;
    }
    std::unique_ptr<base::Value> value = base::JSONReader::Read(ReadWhole(out));
    const base::ListValue* list = nullptr;
    if (!value || !value->GetAsList(&list))
      return seen;
    for (size_t i = 0; i < list->GetSize(); ++i) {
      const base::DictionaryValue* entry = nullptr;
      if (!list->GetDictionary(i, &entry))
        continue;
      Seen one;
      entry->GetString("path", &one.path);
      entry->GetString("range", &one.range);
      entry->GetString("if_range", &one.if_range);
      entry->GetString("address", &one.address);
      entry->GetBoolean("tls", &one.tls);
      entry->GetInteger("status", &one.status);
      int sent = -1;
      if (entry->GetInteger("sent", &sent))
        one.sent = sent;
      int offset = -1;
      if (entry->GetInteger("offset", &offset))
        one.offset = offset;
      entry->GetInteger("part", &one.part);
      const base::ListValue* held = nullptr;
      if (entry->GetList("held", &held)) {
        for (size_t j = 0; j < held->GetSize(); ++j) {
          int part = 0;
          if (held->GetInteger(j, &part))
            one.held.push_back(part);
        }
      }
      seen.push_back(one);
    }
    return seen;
  }

  int Python(const std::string& code, const std::vector<std::string>& args) {
    std::string command = "/usr/bin/python3 -c \"" + code + "\"";
    for (const std::string& arg : args)
      command += " '" + arg + "'";
    return system(command.c_str());
  }

  std::string Local(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.GetPath().Append(name).value();
    EXPECT_TRUE(WriteWhole(path, bytes));
    return path;
  }

  base::ScopedTempDir dir_;
  network::test::ChildProcess transfer_;
  std::string root_;
  std::string plain_;
  uint16_t tls_port_ = 0;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  scoped_refptr<LoginSession> session_;
};

}  // namespace test
}  // namespace protocol
}  // namespace conversation

#endif  // CONVERSATION_PROTOCOL_BZT_UPLOAD_STAND_INS_TEST_UTIL_H_
