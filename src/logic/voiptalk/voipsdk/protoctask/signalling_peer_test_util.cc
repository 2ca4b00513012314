#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/values.h"

namespace test {

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string ValueText(const base::Value& value) {
  if (value.is_string())
    return value.GetString();
  if (value.is_bool())
    return value.GetBool() ? "true" : "false";
  if (value.is_int())
    return std::to_string(value.GetInt());
  if (value.is_double()) {
    char text[64];
    snprintf(text, sizeof(text), "%.0f", value.GetDouble());
    return text;
  }
  return std::string();
}

std::map<std::string, std::string> TextMap(const base::DictionaryValue* dict) {
  std::map<std::string, std::string> out;
  if (!dict)
    return out;
  for (base::DictionaryValue::Iterator it(*dict); !it.IsAtEnd(); it.Advance())
    out[it.key()] = ValueText(it.value());
  return out;
}

uint32_t Number(const base::DictionaryValue& dict, const char* key) {
  const base::Value* value = nullptr;
  if (!dict.GetWithoutPathExpansion(key, &value))
    return 0;
  return value->is_int() ? static_cast<uint32_t>(value->GetInt())
                         : static_cast<uint32_t>(value->GetDouble());
}

std::string Text(const base::DictionaryValue& dict, const char* key) {
  std::string out;
  dict.GetString(key, &out);
  return out;
}

const base::DictionaryValue* Dict(const base::DictionaryValue& dict, const char* key) {
  const base::DictionaryValue* out = nullptr;
  dict.GetDictionary(key, &out);
  return out;
}

}  // namespace

SignallingPeer::SignallingPeer() = default;

SignallingPeer::~SignallingPeer() {
  Stop();
}

void SignallingPeer::Stop() {
  if (control_fd_ >= 0)
    close(control_fd_);
  control_fd_ = -1;
  process_.Stop();
}

bool SignallingPeer::Start(bool tls) {
  if (!dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder";
    return false;
  }
  const std::string ready = dir_.GetPath().Append("ready.json").value();
  std::vector<std::string> argv = {network::test::kSystemPython,
                                   LUMORA_SIGNALLING_SERVER,
                                   "--ready-file",
                                   ready,
                                   "--public-keys",
                                   LUMORA_VOIP_TEST_KEYS,
                                   "--private-keys",
                                   LUMORA_VOIP_TEST_PRIVATE_KEYS,
                                   "--pypath",
                                   LUMORA_SIGNALLING_PY_DIR};
  if (tls) {
    if (!authority_.Make()) {
      error_ = authority_.error();
      return false;
    }
    argv.insert(argv.end(), {"--tls-cert", authority_.CertPath(network::test::TestAuthority::kGoodLeaf),
                             "--tls-key", authority_.KeyPath(network::test::TestAuthority::kGoodLeaf)});
  }
  const std::string log = dir_.GetPath().Append("server.log").value();
  std::string text;
  if (!network::test::StartPeerProgram(
          &process_, argv, log,
          [&] { return base::ReadFileToString(base::FilePath(ready), &text) && !text.empty(); },
          &error_)) {
    error_ = "the signalling server did not start: " + error_;
    return false;
  }
  std::unique_ptr<base::Value> ports = base::JSONReader::Read(text);
  const base::DictionaryValue* dict = nullptr;
  if (!ports || !ports->GetAsDictionary(&dict)) {
    error_ = "unreadable ready file: " + text;
    return false;
  }
  link_port_ = static_cast<uint16_t>(Number(*dict, "link_port"));
  http_port_ = static_cast<uint16_t>(Number(*dict, "http_port"));
  https_port_ = static_cast<uint16_t>(Number(*dict, "https_port"));
  control_port_ = static_cast<uint16_t>(Number(*dict, "control_port"));

  control_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(control_port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (control_fd_ < 0 ||
      connect(control_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    error_ = "cannot reach the control port";
    return false;
  }
  return true;
}

std::unique_ptr<base::Value> SignallingPeer::Control(const std::string& json) {
  if (control_fd_ < 0)
    return nullptr;
  // One request per line: line breaks inside the JSON become blanks.
  std::string line = json;
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += "\n";
  size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = send(control_fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return nullptr;
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char c = 0;
  while (true) {
    const ssize_t n = recv(control_fd_, &c, 1, 0);
    if (n <= 0)
      return nullptr;
    if (c == '\n')
      break;
    answer.push_back(c);
  }
  return base::JSONReader::Read(answer);
}

bool SignallingPeer::ControlOk(const std::string& json) {
  std::unique_ptr<base::Value> answer = Control(json);
  const base::DictionaryValue* dict = nullptr;
  bool ok = false;
  return answer && answer->GetAsDictionary(&dict) && dict->GetBoolean("ok", &ok) && ok;
}

bool SignallingPeer::SetSessionKey(const std::string& key) {
  return ControlOk(R"({"op": "session", "session_key": )" + Quoted(Hex(key)) + "}");
}

bool SignallingPeer::Script(const std::string& road, const std::string& actions_json) {
  return ControlOk(R"({"op": "script", "road": )" + Quoted(road) + R"(, "actions": )" +
                   actions_json + "}");
}

bool SignallingPeer::SetKeepAliveAnswers(bool on) {
  return ControlOk(std::string(R"({"op": "keepalive_answers", "on": )") + (on ? "true" : "false") +
                   "}");
}

bool SignallingPeer::Push(int type, const std::string& data) {
  return ControlOk(R"({"op": "push", "type": )" + std::to_string(type) + R"(, "data": )" +
                   Quoted(Hex(data)) + "}");
}

bool SignallingPeer::SendRaw(const std::string& bytes) {
  return ControlOk(R"({"op": "send_raw", "hex": )" + Quoted(Hex(bytes)) + "}");
}

bool SignallingPeer::DropClients() {
  return ControlOk(R"({"op": "drop_clients"})");
}

bool SignallingPeer::Clear() {
  return ControlOk(R"({"op": "clear"})");
}

bool SignallingPeer::Log(std::unique_ptr<base::Value>* log) {
  *log = Control(R"({"op": "log"})");
  return *log && (*log)->is_dict();
}

std::vector<FrameRecord> SignallingPeer::Frames() {
  std::vector<FrameRecord> out;
  std::unique_ptr<base::Value> log;
  const base::DictionaryValue* dict = nullptr;
  const base::ListValue* frames = nullptr;
  if (!Log(&log) || !log->GetAsDictionary(&dict) || !dict->GetList("frames", &frames))
    return out;
  for (size_t i = 0; i < frames->GetSize(); ++i) {
    const base::DictionaryValue* frame = nullptr;
    if (!frames->GetDictionary(i, &frame))
      continue;
    FrameRecord record;
    record.command = Number(*frame, "command");
    record.seq = Number(*frame, "seq");
    record.total = Number(*frame, "total");
    record.header_length = Number(*frame, "header_length");
    record.version = Number(*frame, "version");
    record.body = Unhex(Text(*frame, "body"));
    record.head = TextMap(Dict(*frame, "head"));
    record.request = Unhex(Text(*frame, "request"));
    record.error = Text(*frame, "error");
    out.push_back(std::move(record));
  }
  return out;
}

std::vector<FrameRecord> SignallingPeer::Frames(uint32_t command) {
  std::vector<FrameRecord> out;
  for (FrameRecord& record : Frames()) {
    if (record.command == command)
      out.push_back(std::move(record));
  }
  return out;
}

std::vector<HttpRecord> SignallingPeer::HttpRequests() {
  std::vector<HttpRecord> out;
  std::unique_ptr<base::Value> log;
  const base::DictionaryValue* dict = nullptr;
  const base::ListValue* requests = nullptr;
  if (!Log(&log) || !log->GetAsDictionary(&dict) || !dict->GetList("http", &requests))
    return out;
  for (size_t i = 0; i < requests->GetSize(); ++i) {
    const base::DictionaryValue* request = nullptr;
    if (!requests->GetDictionary(i, &request))
      continue;
    HttpRecord record;
    record.method = Text(*request, "method");
    record.path = Text(*request, "path");
    record.headers = TextMap(Dict(*request, "headers"));
    const base::ListValue* lines = nullptr;
    if (request->GetList("header_lines", &lines)) {
      for (size_t j = 0; j < lines->GetSize(); ++j) {
        std::string line;
        if (lines->GetString(j, &line))
          record.header_lines.push_back(line);
      }
    }
    record.head = TextMap(Dict(*request, "head"));
    record.request = Unhex(Text(*request, "request"));
    record.error = Text(*request, "error");
    out.push_back(std::move(record));
  }
  return out;
}

int SignallingPeer::Accepted() {
  std::unique_ptr<base::Value> log;
  const base::DictionaryValue* dict = nullptr;
  if (!Log(&log) || !log->GetAsDictionary(&dict))
    return -1;
  return static_cast<int>(Number(*dict, "accepted"));
}

int SignallingPeer::Clients() {
  std::unique_ptr<base::Value> log;
  const base::DictionaryValue* dict = nullptr;
  if (!Log(&log) || !log->GetAsDictionary(&dict))
    return -1;
  return static_cast<int>(Number(*dict, "clients"));
}

}  // namespace test
