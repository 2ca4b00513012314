#include "utils/ipc/test/main_client_stand_in.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "base/files/file_util.h"
#include "base/posix/eintr_wrapper.h"
#include "base/strings/stringprintf.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

#if !defined(LUMORA_MAIN_CLIENT_SCRIPT) || !defined(LUMORA_PYTHON3)
#error "LUMORA_MAIN_CLIENT_SCRIPT and LUMORA_PYTHON3 must name the stand-in and python3"
#endif

namespace ipc {
namespace test {

namespace {

std::string TempFolder() {
  const char* runtime_dir = getenv("XDG_RUNTIME_DIR");
  return runtime_dir && *runtime_dir ? runtime_dir : "/tmp";
}

std::shared_ptr<rapidjson::Document> ParseLine(const std::string& line) {
  auto doc = std::make_shared<rapidjson::Document>();
  doc->Parse(line.c_str());
  if (doc->HasParseError() || !doc->IsObject())
    return nullptr;
  return doc;
}

bool IsOk(const rapidjson::Document& answer) {
  auto ok = answer.FindMember("ok");
  return ok != answer.MemberEnd() && ok->value.IsBool() && ok->value.GetBool();
}

std::string ToText(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return buffer.GetString();
}

}  // namespace

std::string JsonQuote(const std::string& value) {
  rapidjson::Value text(rapidjson::StringRef(value.data(), value.size()));
  return ToText(text);
}

MainClientStandIn::MainClientStandIn() = default;

MainClientStandIn::~MainClientStandIn() {
  if (pid_ > 0) {
    Control(R"({"op":"quit"})", 5);
    close(stdin_fd_);
    int status = 0;
    bool reaped = false;
    for (int i = 0; i < 100 && !reaped; ++i) {
      reaped = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!reaped)
        usleep(50 * 1000);
    }
    if (!reaped) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  if (reader_.joinable())
    reader_.join();
  if (stdout_fd_ >= 0)
    close(stdout_fd_);
}

bool MainClientStandIn::Start(const std::string& port, const std::string& scenario) {
  port_ = port;
  const std::string folder = TempFolder();
  record_path_ = folder + "/record-" + port + ".jsonl";
  std::vector<std::string> args = {LUMORA_PYTHON3, LUMORA_MAIN_CLIENT_SCRIPT, "-q",
                                   "--port",  port,                      "--record",
                                   record_path_};
  if (!scenario.empty()) {
    scenario_path_ = folder + "/scenario-" + port + ".json";
    std::ofstream(scenario_path_) << scenario;
    args.push_back("--scenario");
    args.push_back(scenario_path_);
  }
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  int to_child[2];
  int from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0)
    return false;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return false;
  }
  setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    execv(LUMORA_PYTHON3, argv.data());
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  if (pid_ < 0) {
    close(to_child[1]);
    close(from_child[0]);
    return false;
  }
  stdin_fd_ = to_child[1];
  stdout_fd_ = from_child[0];
  reader_ = std::thread(&MainClientStandIn::ReadOutput, this);

  // The first line is the "ready" event.
  auto ready = NextLine(60);
  if (!ready)
    return false;
  auto event = ready->FindMember("event");
  return event != ready->MemberEnd() && event->value.IsString() &&
         std::string(event->value.GetString()) == "ready";
}

void MainClientStandIn::ReadOutput() {
  std::string pending;
  char chunk[4096];
  while (true) {
    const ssize_t n = HANDLE_EINTR(read(stdout_fd_, chunk, sizeof(chunk)));
    if (n <= 0)
      break;
    pending.append(chunk, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      auto doc = ParseLine(pending.substr(0, end));
      pending.erase(0, end + 1);
      if (!doc)
        continue;
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(doc);
      changed_.notify_all();
    }
  }
  std::lock_guard<std::mutex> hold(lock_);
  ended_ = true;
  changed_.notify_all();
}

std::shared_ptr<rapidjson::Document> MainClientStandIn::NextLine(int seconds) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!changed_.wait_for(hold, base::test::ScaledTimeout(std::chrono::seconds(seconds)),
                         [this] { return !lines_.empty() || ended_; })) {
    return nullptr;
  }
  if (lines_.empty())
    return nullptr;
  auto line = lines_.front();
  lines_.pop_front();
  return line;
}

std::shared_ptr<rapidjson::Document> MainClientStandIn::Control(const std::string& request,
                                                                int seconds) {
  if (pid_ <= 0 || request.empty() || request[0] != '{')
    return nullptr;
  const int id = next_id_++;
  // One request per line: requests written over several lines are joined.
  std::string one_line = request;
  for (char& c : one_line) {
    if (c == '\n')
      c = ' ';
  }
  std::string line = base::StringPrintf("{\"id\":%d%s", id, one_line.size() > 2 ? "," : "") +
                     one_line.substr(1) + "\n";
  if (!base::WriteFileDescriptor(stdin_fd_, line))
    return nullptr;
  const auto deadline = base::test::DeadlineFromNow(std::chrono::seconds(seconds));
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
    // NextLine() scales again: the deadline above is what counts.
    auto answer = NextLine(static_cast<int>(left.count()) + 1);
    if (!answer)
      return nullptr;
    auto answer_id = answer->FindMember("id");
    if (answer_id != answer->MemberEnd() && answer_id->value.IsInt() &&
        answer_id->value.GetInt() == id)
      return answer;
  }
  return nullptr;
}

bool MainClientStandIn::ControlOk(const std::string& request, int seconds) {
  auto answer = Control(request, seconds);
  if (!answer) {
    ADD_FAILURE() << "stand-in gave no answer to " << request;
    return false;
  }
  if (!IsOk(*answer)) {
    ADD_FAILURE() << "stand-in refused " << request << ": " << ToText(*answer);
    return false;
  }
  return true;
}

bool MainClientStandIn::WaitForPackages(const std::string& command, int count, int seconds) {
  const int scaled = base::test::ScaledSeconds(seconds);
  return ControlOk(base::StringPrintf(R"({"op":"wait","command":%s,"count":%d,"timeout":%d})",
                                      JsonQuote(command).c_str(), count, scaled),
                   seconds + 5);
}

std::vector<std::shared_ptr<rapidjson::Document>> MainClientStandIn::Records() const {
  std::vector<std::shared_ptr<rapidjson::Document>> records;
  std::ifstream file(record_path_);
  std::string line;
  while (std::getline(file, line)) {
    if (auto doc = ParseLine(line))
      records.push_back(doc);
  }
  return records;
}

std::vector<std::shared_ptr<rapidjson::Document>> MainClientStandIn::Records(
    const std::string& command) const {
  std::vector<std::shared_ptr<rapidjson::Document>> matching;
  for (auto& record : Records()) {
    auto member = record->FindMember("command");
    if (member != record->MemberEnd() && member->value.IsString() &&
        command == member->value.GetString())
      matching.push_back(record);
  }
  return matching;
}

}  // namespace test
}  // namespace ipc
