// Runs the stand-in main client (tools/main_client/main_client.py) as a child
// process for a test: it listens on a server port of its own in this
// process's socket folder, answers from a scenario, takes control requests
// on its stdin and records every package it receives.
//
//   ipc::test::MainClientStandIn stand_in;
//   ASSERT_TRUE(stand_in.Start("stand-in-1", R"({"replies": {...}})"));
//   ipc::setServerPortName(stand_in.port());
//   ... send a request ...
//   auto answer = stand_in.Control(R"({"op":"logout"})");
//   ASSERT_TRUE(answer && IsOk(*answer));
//   auto records = stand_in.Records();
//
// Threading: one test thread.

#ifndef UTILS_IPC_TEST_MAIN_CLIENT_STAND_IN_H_
#define UTILS_IPC_TEST_MAIN_CLIENT_STAND_IN_H_

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rapidjson/document.h"

namespace ipc {
namespace test {

class MainClientStandIn final {
 public:
  MainClientStandIn();
  ~MainClientStandIn();  // asks it to quit and reaps it

  MainClientStandIn(const MainClientStandIn&) = delete;
  MainClientStandIn& operator=(const MainClientStandIn&) = delete;

  // Starts it on |port| with |scenario| (JSON text; empty for the default
  // scenario) and waits for its "ready" line.
  bool Start(const std::string& port, const std::string& scenario = std::string());

  const std::string& port() const { return port_; }
  pid_t pid() const { return pid_; }

  // Every wait below lasts at most |seconds| times the factor in
  // LUMORA_TEST_TIME_SCALE (base/test/test_timeouts.h).

  // Sends one control request (a JSON object) and returns its answer, or
  // null when none came in time.
  std::shared_ptr<rapidjson::Document> Control(const std::string& request, int seconds = 60);
  // Control() that must answer {"ok": true}; failures are added to the test.
  bool ControlOk(const std::string& request, int seconds = 60);

  // Waits until the stand-in received |count| packages of |command|.
  bool WaitForPackages(const std::string& command, int count, int seconds = 60);

  // The record file's lines, each a parsed object.
  std::vector<std::shared_ptr<rapidjson::Document>> Records() const;
  // Records of |command| only.
  std::vector<std::shared_ptr<rapidjson::Document>> Records(const std::string& command) const;

 private:
  void ReadOutput();
  std::shared_ptr<rapidjson::Document> NextLine(int seconds);

  std::string port_;
  std::string record_path_;
  std::string scenario_path_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int next_id_ = 1;

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<rapidjson::Document>> lines_;
  bool ended_ = false;
  std::thread reader_;
};

// The JSON text of |value| for building control requests.
std::string JsonQuote(const std::string& value);

}  // namespace test
}  // namespace ipc

#endif  // UTILS_IPC_TEST_MAIN_CLIENT_STAND_IN_H_
