#include "protocol/task/cgi_server_peer_test_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/test/test_timeouts.h"
#include "base/values.h"

namespace protocol {
namespace test {

namespace {

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

std::string Quote(const std::string& text) {
  std::string json;
  base::JSONWriter::Write(base::Value(text), &json);
  return json;
}

std::string ValueText(const base::Value& value) {
  std::string text;
  if (value.GetAsString(&text))
    return text;
  if (value.is_int())
    return std::to_string(value.GetInt());
  if (value.is_bool())
    return value.GetBool() ? "1" : "0";
  if (value.is_double()) {
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%.0f", value.GetDouble());
    return buffer;
  }
  return std::string();
}

std::map<std::string, std::string> FlatFields(const base::DictionaryValue* dict) {
  std::map<std::string, std::string> out;
  if (!dict)
    return out;
  for (base::DictionaryValue::Iterator it(*dict); !it.IsAtEnd(); it.Advance())
    out[it.key()] = ValueText(it.value());
  return out;
}

// One HTTP/1.1 exchange with Connection: close; the status and the body.
bool Exchange(uint16_t port, const std::string& request, int* status, std::string* body) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return false;
  timeval timeout = {static_cast<time_t>(base::test::ScaledSeconds()), 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  size_t sent = 0;
  while (ok && sent < request.size()) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    ok = n > 0;
    if (ok)
      sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buffer[65536];
  while (ok) {
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0)
      ok = false;
    if (n <= 0)
      break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  const size_t end = answer.find("\r\n\r\n");
  if (!ok || end == std::string::npos || answer.compare(0, 9, "HTTP/1.1 ") != 0)
    return false;
  *status = atoi(answer.c_str() + 9);
  *body = answer.substr(end + 4);
  return true;
}

}  // namespace

bool CgiServerPeer::Start(const network::test::TestAuthority* authority,
                          const std::string& hkey,
                          const std::string& sk2) {
  authority_ = authority;
  hkey_ = hkey;
  sk2_ = sk2;
  // A missing module of the server shows in its output, which error()
  // carries.
  if (!dir_.IsValid() && !dir_.CreateUniqueTempDir()) {
    last_error_ = "no temporary folder for the stand-in";
    return false;
  }
  // The stand-in binds both ports itself and names them in its ready file:
  // a port picked here could be taken by another test before it bound it.
  if (!StartReportingProgram(ReadyPath())) {
    last_error_ = error();
    return false;
  }
  return true;
}

std::string CgiServerPeer::ReadyPath() const {
  return dir_.GetPath().Append("cgi_server_ready.json").value();
}

bool CgiServerPeer::FinishStart(std::string* why) {
  control_port_ = reported_port("control_port");
  // Keys go over the control port, so any bytes will do.
  if (Control("POST", "/keys",
              "{\"hkey_hex\": \"" + ToHex(hkey_) + "\", \"sk2_hex\": \"" + ToHex(sk2_) + "\"}")) {
    return true;
  }
  *why = last_error_;
  return false;
}

std::vector<std::string> CgiServerPeer::MakeArgv(const std::string&, uint16_t port) {
  std::vector<std::string> argv = {network::test::kSystemPython,
                                   LUMORA_CGI_SERVER_SCRIPT,
                                   "--port",
                                   std::to_string(port),
                                   "--control-port",
                                   "0",
                                   "--ready-file",
                                   ReadyPath(),
                                   "--proto-dir",
                                   LUMORA_CGI_SERVER_PROTO_DIR};
  if (authority_) {
    argv.push_back("--tls");
    argv.push_back(authority_->CertPath(network::test::TestAuthority::kGoodLeaf));
    argv.push_back(authority_->KeyPath(network::test::TestAuthority::kGoodLeaf));
  }
  return argv;
}

std::string CgiServerPeer::host() const {
  return "127.0.0.1:" + std::to_string(port());
}

std::unique_ptr<base::DictionaryValue> CgiServerPeer::Control(const std::string& method,
                                                              const std::string& path,
                                                              const std::string& json) {
  const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                              "Content-Length: " + std::to_string(json.size()) +
                              "\r\nConnection: close\r\n\r\n" + json;
  int status = 0;
  std::string body;
  if (!Exchange(control_port_, request, &status, &body)) {
    last_error_ = "control port " + std::to_string(control_port_) + " did not answer " + path;
    return nullptr;
  }
  std::unique_ptr<base::DictionaryValue> answer =
      base::DictionaryValue::From(base::JSONReader::Read(body));
  if (status != 200 || !answer) {
    last_error_ = path + " gave " + std::to_string(status) + ": " + body;
    return nullptr;
  }
  return answer;
}

bool CgiServerPeer::AddFaults(const std::string& cgi, const std::string& rules_json) {
  return Control("POST", "/faults", "{\"cgi\": " + Quote(cgi) + ", \"rules\": " + rules_json + "}") !=
         nullptr;
}

bool CgiServerPeer::Reset() {
  return Control("POST", "/reset", "{}") != nullptr;
}

bool CgiServerPeer::Release() {
  return Control("POST", "/release", "{}") != nullptr;
}

bool CgiServerPeer::ControlHandler(const std::string& cgi, const std::string& data_json) {
  // Spliced as text: a round trip through base::Value would round numbers
  // above 2^53.
  const size_t open = data_json.find_first_not_of(" \t\r\n");
  if (open == std::string::npos || data_json[open] != '{') {
    last_error_ = "handler control data is no JSON object: " + data_json;
    return false;
  }
  const size_t rest = data_json.find_first_not_of(" \t\r\n", open + 1);
  const bool empty = rest != std::string::npos && data_json[rest] == '}';
  const std::string json =
      "{\"cgi\": " + Quote(cgi) + (empty ? "" : ", ") + data_json.substr(open + 1);
  return Control("POST", "/handler", json) != nullptr;
}

std::vector<CgiServerPeer::Seen> CgiServerPeer::Requests() {
  std::vector<Seen> out;
  std::unique_ptr<base::DictionaryValue> answer = Control("GET", "/requests", "");
  const base::ListValue* list = nullptr;
  if (!answer || !answer->GetList("requests", &list))
    return out;
  for (size_t i = 0; i < list->GetSize(); ++i) {
    const base::DictionaryValue* entry = nullptr;
    if (!list->GetDictionary(i, &entry))
      continue;
    Seen seen;
    entry->GetString("cgi", &seen.cgi);
    entry->GetString("channel", &seen.channel);
    entry->GetString("result", &seen.result);
    entry->GetInteger("unframe", &seen.unframe);
    entry->GetBoolean("head_hex_matches", &seen.head_hex_matches);
    std::string plain_hex;
    entry->GetString("plain_hex", &plain_hex);
    seen.plain = FromHex(plain_hex);
    const base::DictionaryValue* head = nullptr;
    entry->GetDictionary("head", &head);
    seen.head = FlatFields(head);
    const base::ListValue* headers = nullptr;
    if (entry->GetList("headers", &headers)) {
      for (size_t h = 0; h < headers->GetSize(); ++h) {
        const base::ListValue* pair = nullptr;
        std::string name;
        std::string value;
        if (headers->GetList(h, &pair) && pair->GetString(0, &name) && pair->GetString(1, &value)) {
          for (char& c : name)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
          seen.headers[name] = value;
        }
      }
    }
    out.push_back(std::move(seen));
  }
  return out;
}

bool CgiServerPeer::FrameReply(const std::string& head_json,
                               const std::string& body,
                               const std::string& hkey,
                               const std::string& sk2,
                               std::string* packet) {
  std::unique_ptr<base::DictionaryValue> answer =
      Control("POST", "/frame",
              "{\"head\": " + head_json + ", \"body_hex\": \"" + ToHex(body) + "\", \"hkey_hex\": \"" +
                  ToHex(hkey) + "\", \"sk2_hex\": \"" + ToHex(sk2) + "\"}");
  int code = -1;
  std::string hex;
  if (!answer || !answer->GetInteger("code", &code) || code != 0 ||
      !answer->GetString("packet_hex", &hex)) {
    return false;
  }
  *packet = FromHex(hex);
  return true;
}

bool CgiServerPeer::UnframeRequest(const std::string& packet,
                                   const std::string& hkey,
                                   const std::string& sk2,
                                   int* code,
                                   std::map<std::string, std::string>* head,
                                   std::string* body) {
  std::unique_ptr<base::DictionaryValue> answer =
      Control("POST", "/unframe",
              "{\"head\": \"req\", \"packet_hex\": \"" + ToHex(packet) + "\", \"hkey_hex\": \"" +
                  ToHex(hkey) + "\", \"sk2_hex\": \"" + ToHex(sk2) + "\"}");
  std::string hex;
  const base::DictionaryValue* fields = nullptr;
  if (!answer || !answer->GetInteger("code", code) || !answer->GetString("body_hex", &hex))
    return false;
  answer->GetDictionary("head", &fields);
  *head = FlatFields(fields);
  *body = FromHex(hex);
  return true;
}

}  // namespace test
}  // namespace protocol
