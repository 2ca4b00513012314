/*
 * Runs the GAP server as a child process for tests and talks to it over a loopback TCP connection,
 * one JSON command and one JSON answer per line. Start launches the process, learns its ports from
 * a file and opens the control connection, which the other queries need. Events, Received and
 * Sessions all go through Control, which keeps bytes read beyond one answer for the next call.
 * After a failed Start, error() holds the reason.
 */
#include "protocol/gap/gap_server_test_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "base/files/file_path.h"
#include "base/json/json_reader.h"

namespace gap_test {

namespace {

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int ConnectLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

GapServerPeer::GapServerPeer() = default;

GapServerPeer::~GapServerPeer() {
  if (control_fd_ >= 0)
    close(control_fd_);
  // Stopped here by hand because dir_ is declared after process_ and so is destroyed before it;
  // the server's log and ready file lie in that folder.
  process_.Stop();
}

bool GapServerPeer::Start() {
  if (!dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder";
    return false;
  }
  const std::string log = dir_.GetPath().Append("gap_server.log").value();
  // The stand-in binds both ports itself and names them in its ready file:
  // a port picked here could be taken by another test before it bound it.
  const std::string ready = dir_.GetPath().Append("ready.json").value();
  // Filled by the lambda below through its reference capture and read again once the start has
  // succeeded.
  std::map<std::string, uint16_t> ports;
  if (!network::test::StartPeerProgram(
          &process_,
          {network::test::kSystemPython, LUMORA_GAP_SERVER, "--port", "0", "--control-port", "0",
           "--private-key", LUMORA_GAP_TEST_PRIVATE_KEY, "--ready-file", ready},
          log,
          [&] {
            ports = network::test::ReadReadyPorts(ready);
            // Both names must be there, so a ready file that lacks one does not count as ready.
            return ports.count("port") && ports.count("control_port");
          },
          &error_)) {
    return false;
  }
  port_ = ports["port"];
  control_port_ = ports["control_port"];
  if (!ConnectControl()) {
    error_ = "the control port " + std::to_string(control_port_) + " did not answer";
    return false;
  }
  return true;
}

bool GapServerPeer::ConnectControl() {
  // Closes any earlier connection first, which would otherwise leak when control_fd_ is
  // overwritten.
  DropControl();
  control_fd_ = ConnectLoopback(control_port_);
  if (control_fd_ < 0)
    return false;
  // Only the stand-in answers its own events command; another program may
  // answer nothing, so the check waits a bounded time.
  struct timeval limit = {30, 0};
  // When the 30 seconds run out, recv fails, Control returns null and the check below treats the
  // port as not answering.
  setsockopt(control_fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  std::unique_ptr<base::DictionaryValue> answer = Control(R"({"cmd": "events"})");
  const base::ListValue* events = nullptr;
  if (answer && answer->GetList("events", &events)) {
    // A zero timeout means no limit, so later commands wait as long as the server takes.
    struct timeval none = {0, 0};
    setsockopt(control_fd_, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof(none));
    return true;
  }
  DropControl();
  return false;
}

void GapServerPeer::DropControl() {
  if (control_fd_ >= 0)
    close(control_fd_);
  control_fd_ = -1;
  // Bytes left from the old connection would otherwise be read as the first answer on the next
  // one.
  pending_.clear();
}

std::unique_ptr<base::DictionaryValue> GapServerPeer::Control(const std::string& json_line) {
  if (control_fd_ < 0)
    return nullptr;
  // One command a line: line breaks inside the JSON text become blanks.
  std::string line = json_line;
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += "\n";
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
  // could end the test program. A partial send also counts as failure, since the server would not
  // see a whole line.
  if (send(control_fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
    return nullptr;
  // TCP keeps no line boundaries: an answer may come in several pieces, or one read may hold the
  // end of one line and the start of another.
  while (pending_.find('\n') == std::string::npos) {
    char buffer[65536];
    const ssize_t n = recv(control_fd_, buffer, sizeof(buffer), 0);
    // 0 means the server closed the connection, a negative value an error or the time limit.
    if (n <= 0)
      return nullptr;
    pending_.append(buffer, static_cast<size_t>(n));
  }
  const size_t end = pending_.find('\n');
  const std::string answer = pending_.substr(0, end);
  // Removes the answer with its line break; anything after it stays for the next call.
  pending_.erase(0, end + 1);
  // Null as well when the line is not JSON or not a dictionary.
  return base::DictionaryValue::From(base::JSONReader::Read(answer));
}

std::vector<std::unique_ptr<base::DictionaryValue>> GapServerPeer::Events() {
  std::vector<std::unique_ptr<base::DictionaryValue>> events;
  std::unique_ptr<base::DictionaryValue> answer = Control(R"({"cmd": "events"})");
  const base::ListValue* list = nullptr;
  // An empty result can therefore mean no events or no answer.
  if (!answer || !answer->GetList("events", &list))
    return events;
  for (const auto& value : *list) {
    const base::DictionaryValue* event = nullptr;
    // The list belongs to the answer, which is freed on return, so each event is copied.
    if (value->GetAsDictionary(&event))
      events.push_back(event->CreateDeepCopy());
  }
  return events;
}

std::vector<std::unique_ptr<base::DictionaryValue>> GapServerPeer::Received(int cmd) {
  std::vector<std::unique_ptr<base::DictionaryValue>> received;
  for (auto& event : Events()) {
    std::string dir;
    int event_cmd = -1;
    // Events without a direction or an integer command are passed over.
    if (event->GetString("dir", &dir) && dir == "in" && event->GetInteger("cmd", &event_cmd) &&
        event_cmd == cmd) {
      received.push_back(std::move(event));
    }
  }
  return received;
}

int GapServerPeer::Sessions() {
  std::unique_ptr<base::DictionaryValue> answer = Control(R"({"cmd": "events"})");
  // Stays -1 when there is no answer or it has no session count, which tells failure from zero
  // sessions.
  int sessions = -1;
  if (answer)
    answer->GetInteger("sessions", &sessions);
  return sessions;
}

GapSettings TestGapSettings(uint16_t port) {
  GapSettings settings;
  std::string error;
  LoadGapSettings(base::FilePath(LUMORA_GAP_TEST_SETTINGS), &settings, &error);
  // Set after loading, so it replaces whatever port the settings file gives.
  settings.port = port;
  return settings;
}

}  // namespace gap_test
