// The real lumora-meeting against the stand-in main client, each a process
// of its own: the start-up sequence in the scrambled log, the heartbeat's
// pace, the account switch, the quit rules, the warm-up instance and the
// main client's notifications over the IPC link.
//
// Every wait polls the stand-in's record or the program's log against a
// generous deadline, so that a loaded machine slows the tests down without
// failing them.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_enumerator.h"
#include "base/base64.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/test/peer_process.h"
#include "base/test/test_timeouts.h"
#include "base/values.h"
#include "common/logging/log_record.h"
#include "gtest/gtest.h"
#include "network/loopback_peers_test_util.h"
#include "utils/ipc/package_frame.h"
#include "utils/ipc/port_transport.h"
#include "utils/ipc/test/main_client_stand_in.h"

#ifndef LUMORA_MEETING_PROGRAM
#error "LUMORA_MEETING_PROGRAM names the program under test"
#endif
#ifndef LUMORA_FAMILY_STAND_INS
#error "LUMORA_FAMILY_STAND_INS names tools/family_stand_ins/family_stand_ins.py"
#endif
#ifndef LUMORA_PROTOC
#error "LUMORA_PROTOC names the protocol buffer compiler"
#endif
#ifndef LUMORA_BUILD_DIR
#error "LUMORA_BUILD_DIR names the build tree the stand-ins take their modules from"
#endif

namespace {

constexpr char kVid[] = "8444249301320681";

double UnixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The Unix time of a log line's prefix "[pid:MMDD/HH:MM:SS.mmm:...", read
// as local time of this year; 0 when the line has no such prefix.
double LogLineTime(const std::string& line) {
  int pid, month, day, hour, minute, second, millis;
  if (sscanf(line.c_str(), "[%d:%2d%2d/%2d:%2d:%2d.%3d:", &pid, &month, &day, &hour, &minute,
             &second, &millis) != 7) {
    return 0;
  }
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return static_cast<double>(mktime(&local)) + millis / 1000.0;
}

double RecordTime(const rapidjson::Document& record) {
  auto time = record.FindMember("time");
  return time != record.MemberEnd() && time->value.IsNumber() ? time->value.GetDouble() : 0;
}

// The index of the first line at or after |from| that contains |text|, or
// npos.
size_t FindLine(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos)
      return i;
  }
  return std::string::npos;
}

// One run of the program with folders of its own for data, settings and
// caches; its standard output and error go to a file.
class ProgramRun final {
 public:
  ProgramRun() {
    EXPECT_TRUE(home_.CreateUniqueTempDir());
    data_ = home_.GetPath().Append("data").value();
    mkdir(data_.c_str(), 0700);
    mkdir(home_.GetPath().Append("config").value().c_str(), 0700);
    mkdir(home_.GetPath().Append("cache").value().c_str(), 0700);
    output_ = home_.GetPath().Append("output.txt").value();
  }

  ~ProgramRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Another copy of the program: it reads its settings files from its own
  // folder.
  void set_program(const std::string& path) { program_ = path; }

  bool Launch(const std::string& port, const std::vector<std::string>& extra_args) {
    std::vector<std::string> args = {program_, "MAC_SERVER_PORT=" + port};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      if (text.rfind("XDG_DATA_HOME=", 0) != 0 && text.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
          text.rfind("XDG_CACHE_HOME=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
          text.rfind("HOME=", 0) != 0 && text.rfind("TMPDIR=", 0) != 0) {
        env.push_back(text);
      }
    }
    // The program keeps its profiles in Documents under HOME and makes a
    // temporary profile in TMPDIR.
    env.push_back("HOME=" + home_.GetPath().value());
    base::CreateDirectory(home_.GetPath().Append("tmp"));
    env.push_back("TMPDIR=" + home_.GetPath().Append("tmp").value());
    env.push_back("XDG_DATA_HOME=" + data_);
    env.push_back("XDG_CONFIG_HOME=" + home_.GetPath().Append("config").value());
    env.push_back("XDG_CACHE_HOME=" + home_.GetPath().Append("cache").value());
    env.push_back("QT_QPA_PLATFORM=offscreen");
#if defined(LUMORA_ASAN)
    // The leak check runs at the program's exit whatever the caller's
    // options say; a later option overrides an earlier one.
    auto asan = std::find_if(env.begin(), env.end(), [](const std::string& entry) {
      return entry.rfind("ASAN_OPTIONS=", 0) == 0;
    });
    if (asan == env.end())
      env.push_back("ASAN_OPTIONS=detect_leaks=1");
    else
      *asan += ":detect_leaks=1";
#endif
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env)
      envp.push_back(&entry[0]);
    envp.push_back(nullptr);

    const int out = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
      return false;
    launched_at_ = UnixNow();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      const int null_in = open("/dev/null", O_RDONLY);
      dup2(null_in, STDIN_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out);
    return pid_ > 0;
  }

  // Waits for the program to end; true with its wait status when it did
  // within |seconds| (times the test time factor).
  bool WaitForExit(double seconds, int* status) {
    const double deadline = UnixNow() + seconds * base::test::TestTimeScale();
    while (pid_ > 0) {
      const pid_t done = waitpid(pid_, status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        ended_at_ = UnixNow();
        return true;
      }
      if (UnixNow() > deadline)
        return false;
      usleep(50 * 1000);
    }
    return false;
  }

  bool running() {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
  }

  // Every record of the program's log files, decoded, in file order.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const std::string folder = data_ + "/Lumora/Log/MobileFramework";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
      return lines;
    std::vector<std::string> files;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0)
        files.push_back(folder + "/" + name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    for (const std::string& path : files) {
      FILE* file = fopen(path.c_str(), "rb");
      if (!file)
        continue;
      logging::LogRecordReader reader(file);
      std::string text;
      // A record still being written ends the reading.
      while (reader.Next(&text) == logging::LogRecordReader::Status::kRecord) {
        if (!text.empty() && text.back() == '\n')
          text.pop_back();
        lines.push_back(text);
      }
      fclose(file);
    }
    return lines;
  }

  // Within |seconds| times the test time factor.
  bool WaitForLogLine(const std::string& text, double seconds) const {
    const double deadline = UnixNow() + seconds * base::test::TestTimeScale();
    do {
      if (FindLine(LogLines(), text) != std::string::npos)
        return true;
      usleep(100 * 1000);
    } while (UnixNow() < deadline);
    return false;
  }

  // What the program wrote to its standard output and error.
  std::vector<std::string> OutputLines() const {
    std::vector<std::string> lines;
    std::ifstream in(output_);
    std::string line;
    while (std::getline(in, line))
      lines.push_back(line);
    return lines;
  }

  double launched_at() const { return launched_at_; }
  double ended_at() const { return ended_at_; }
  // The HOME the program ran with.
  const base::FilePath& home() const { return home_.GetPath(); }

 private:
  base::ScopedTempDir home_;
  std::string data_;
  std::string output_;
  std::string program_ = LUMORA_MEETING_PROGRAM;
  pid_t pid_ = -1;
  double launched_at_ = 0;
  double ended_at_ = 0;
};

void ExpectCleanExit(int status) {
  EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
  if (WIFEXITED(status)) {
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
}

// In an AddressSanitizer build the program looks for leaks once Qt's loop
// has returned and its client threads have stopped, before the application
// object goes: what the application still holds, the meeting's windows
// among it, is not a leak then, and what its teardown would leave is
// ApplicationTeardownTest's to find. Other builds have no such report to
// look at.
void ExpectNoLeakReport(const ProgramRun& program) {
#if defined(LUMORA_ASAN)
  std::string output;
  for (const std::string& line : program.OutputLines())
    output += line + "\n";
  EXPECT_EQ(std::string::npos, output.find("LeakSanitizer")) << output;
#endif
}

bool CanSendAsAnotherUser() {
  return geteuid() == 0 && getpwnam("nobody") != nullptr;
}

TEST(StartupIntegrationTest, StartsBeatsSwitchesAccountAndQuitsWhenTheMainClientLeaves) {
  // No account at first (the beat agrees), the account from the third beat
  // on.
  const std::string scenario = std::string(R"({
    "extends": "default",
    "replies": {"lumora_isActive": {"data": {"vid": "0"}}},
    "steps": [{"after": {"command": "lumora_isActive", "count": 2}, "op": "set_reply",
               "command": "lumora_isActive", "reply": {"data": {"vid": ")") +
                               kVid + R"("}}}]})";
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-startup", scenario));
  ProgramRun program;
  ASSERT_TRUE(program.Launch(stand_in.port(), {}));

  ASSERT_TRUE(stand_in.WaitForPackages("lumora_getSoloAppVCode", 1, 60));
  const auto beats = stand_in.Records("lumora_isActive");
  const auto codes = stand_in.Records("lumora_getSoloAppVCode");
  ASSERT_GE(beats.size(), 3u);
  ASSERT_GE(codes.size(), 1u);
  {
    // One chain of beats: every code request answers a beat of its own.
    // Here the grand login fails at once (no CGI server), so the program
    // beats again and asks for a new code, as many times as the machine's
    // pace allows before these lines read the record; but two code
    // requests without a beat between them mean two chains of beats.
    std::string seen;
    int beats_since_code = 0;
    int codes_without_a_beat = 0;
    bool first_code = true;
    for (const auto& record : stand_in.Records()) {
      auto member = record->FindMember("command");
      if (member == record->MemberEnd() || !member->value.IsString())
        continue;
      const std::string command = member->value.GetString();
      seen += std::to_string(RecordTime(*record)) + " " + command + "\n";
      if (command == "lumora_isActive") {
        ++beats_since_code;
      } else if (command == "lumora_getSoloAppVCode") {
        if (!first_code && beats_since_code == 0)
          ++codes_without_a_beat;
        first_code = false;
        beats_since_code = 0;
      }
    }
    EXPECT_EQ(0, codes_without_a_beat) << "the main client saw:\n" << seen;
  }

  // The main client leaves: the next beat finds no server port.
  ASSERT_TRUE(stand_in.ControlOk(R"({"op":"close_server_port"})"));
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(60, &status));
  ExpectCleanExit(status);

  const std::vector<std::string> log = program.LogLines();
  const size_t app_launch = FindLine(log, "Lumora AppLaunch");
  ASSERT_NE(std::string::npos, app_launch);

  // The first beat goes out as the beat pump starts, not a period later:
  // sooner than the 5 s a scheduled beat waits. (From the pump's start: the
  // start-up steps before it take seconds on a loaded machine.)
  const size_t pump_start = FindLine(log, "[runtime] heart_beat_pump_->Init()", app_launch);
  ASSERT_NE(std::string::npos, pump_start);
  const double first_beat = RecordTime(*beats[0]);
  EXPECT_LT(first_beat - LogLineTime(log[pump_start]), 5.0);
  // The start itself, a few seconds, takes longer on a slow machine or in a
  // sanitizer build: that bound stretches with the test deadlines.
  EXPECT_LT(first_beat - program.launched_at(), 10.0 * base::test::TestTimeScale());
  // The next beat 5 s after the answer, which comes at once. A beat the
  // login forces (the grand session's start-up notice can land just after
  // the first beat on a busy machine) may come in between; the rhythm is
  // the first gap longer than such a hop.
  double gap = 0;
  for (size_t i = 1; i < beats.size() && gap < 1.0; ++i)
    gap = RecordTime(*beats[i]) - RecordTime(*beats[i - 1]);
  EXPECT_GE(gap, 4.95);
  EXPECT_LT(gap, 8.0);
  // The code is asked for only once the answer names an account.
  EXPECT_GT(RecordTime(*codes[0]), RecordTime(*beats[2]));
  EXPECT_NE(std::string::npos, FindLine(log, std::string("[IPC] ZuvApplication::HeartBeatPump(),SignalOverhaul:") + kVid));

  // Start-up: the two steps before the log file exists go to standard
  // error, the others to the log, all in order.
  const std::vector<std::string> output = program.OutputLines();
  const size_t begin = FindLine(output, "[runtime] InitCrossPlatformSDK BEGIN");
  ASSERT_NE(std::string::npos, begin);
  EXPECT_NE(std::string::npos, FindLine(output, "[runtime] lumoraRuntime->Initialize", begin + 1));
  size_t at = app_launch;
  for (const char* step :
       {"[runtime] Run()!!!!!!!!!!! with version:", "[runtime] lumora::Application::GetInstance()->Init()",
        "app start, ver ", "[runtime] InitDocker", "[runtime] DoCommandLineRequest",
        "[runtime] heart_beat_pump_->Init()", "[runtime] installNativeEventFilter",
        "[runtime] InitApplication", "[runtime] ShowMainWindow", "RegistMacNoti",
        "launchInfo[0], bundleId: ", "launchInfo[4], appLibraryPath: ",
        "[runtime] InitCrossPlatformSDK END", "login finish, vid:0",
        "[runtime] OnDisconnected & NO Lumora process exist"}) {
    const size_t next = FindLine(log, step, at + 1);
    EXPECT_NE(std::string::npos, next) << "missing or out of order: " << step;
    if (next != std::string::npos)
      at = next;
  }
  // The application data folder is the one the program was given.
  EXPECT_NE(std::string::npos, FindLine(log, "launchInfo[1], appSupportPath: /"));
}

// The main client's own notifications are handled; its logout ends the
// program. |foreign| first sends the same notifications as the user
// "nobody": they are refused unread.
void CheckNotificationsComeOnlyFromTheMainClientsUser(bool foreign) {
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-noti", R"({"extends": "default",
      "replies": {"lumora_isActive": {"data": {"vid": "0"}}}})"));
  ProgramRun program;
  ASSERT_TRUE(program.Launch(stand_in.port(), {}));
  ASSERT_TRUE(stand_in.WaitForPackages("lumora_isActive", 1, 60));
  // The program's reply port is known once it has asked something.

  if (foreign) {
    // The stand-in may report a broken pipe: the program closes such a
    // connection unread.
    ASSERT_TRUE(stand_in.Control(R"({"op":"notify","name":"lumora_debugAction",
        "payload_json":{"action":"from-nobody"},"as_user":"nobody"})"));
    ASSERT_TRUE(stand_in.Control(
        R"({"op":"notify","name":"lumora_didLogout","payload":"","as_user":"nobody"})"));
    // A launch command ("CAE=": cmd_type 1, no config) would log its
    // default language at once.
    ASSERT_TRUE(stand_in.Control(
        R"({"op":"notify","name":"lumora_openIndieMeeting","payload":"CAE=","as_user":"nobody"})"));
  }
  ASSERT_TRUE(stand_in.ControlOk(R"({"op":"notify","name":"lumora_debugAction",
      "payload_json":{"action":"from-main-client"}})"));
  // Connections are served in order: once this one is handled, the
  // foreign ones were too.
  ASSERT_TRUE(program.WaitForLogLine("noti_debugAction: from-main-client", 60));
  std::vector<std::string> log = program.LogLines();
  EXPECT_EQ(std::string::npos, FindLine(log, "from-nobody"));
  EXPECT_EQ(std::string::npos, FindLine(log, "rec lumora noti logout now"));
  EXPECT_EQ(std::string::npos, FindLine(log, "CmdInfo:no config"));
  EXPECT_TRUE(program.running());
  if (foreign) {
    EXPECT_NE(std::string::npos, FindLine(log, "[IPC] refused a connection to the local port"));
  }
  // The main client's own launch command is taken.
  ASSERT_TRUE(stand_in.ControlOk(
      R"({"op":"notify","name":"lumora_openIndieMeeting","payload":"CAE="})"));
  ASSERT_TRUE(program.WaitForLogLine("CmdInfo:no config", 60));

  // The main client's own logout ends the program.
  ASSERT_TRUE(stand_in.ControlOk(R"({"op":"notify","name":"lumora_didLogout","payload":""})"));
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(60, &status));
  ExpectCleanExit(status);
  log = program.LogLines();
  const size_t logout = FindLine(log, "rec lumora noti logout now");
  ASSERT_NE(std::string::npos, logout);
  EXPECT_NE(std::string::npos, FindLine(log, "[logic] Observe NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT", logout));
}

TEST(StartupIntegrationTest, NotificationsOfTheMainClientsUserAreHandled) {
  CheckNotificationsComeOnlyFromTheMainClientsUser(false);
}

TEST(StartupIntegrationTest, NotificationsFromAnotherUserAreRefused) {
  if (!CanSendAsAnotherUser())
    GTEST_SKIP() << "needs root to act as the second user \"nobody\"";
  CheckNotificationsComeOnlyFromTheMainClientsUser(true);
}

TEST(StartupIntegrationTest, WarmupInstanceQuitsTenSecondsAfterStart) {
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-warm-silent", R"({"extends": "default",
      "replies": {"lumora_isActive": {"silent": true}}})"));
  ProgramRun program;
  ASSERT_TRUE(program.Launch(stand_in.port(), {"warmup_child_app"}));
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(60, &status));
  ExpectCleanExit(status);
  EXPECT_GE(program.ended_at() - program.launched_at(), 9.95);
  const std::vector<std::string> log = program.LogLines();
  EXPECT_NE(std::string::npos, FindLine(log, "warmup end, force quit"));
  EXPECT_EQ(std::string::npos, FindLine(log, "mac warmup, quit process"));
}

TEST(StartupIntegrationTest, WarmupInstanceQuitsAtItsFirstLogin) {
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-warm-login", R"({"extends": "default",
      "replies": {"lumora_isActive": {"data": {"vid": "0"}}}})"));
  ProgramRun program;
  ASSERT_TRUE(program.Launch(stand_in.port(), {"warmup_child_app"}));
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(60, &status));
  ExpectCleanExit(status);
  const std::vector<std::string> log = program.LogLines();
  EXPECT_NE(std::string::npos, FindLine(log, "mac warmup, quit process"));
  EXPECT_EQ(std::string::npos, FindLine(log, "warmup end, force quit"));
  EXPECT_EQ(std::string::npos, FindLine(log, "login finish"));
}

TEST(StartupIntegrationTest, SecondLostHeartbeatOutsideAMeetingQuits) {
  // The first answer lacks the inner data object and is tolerated; every
  // later beat goes unanswered, so the reply time-out 10 s later is the
  // second loss, whenever the next beat starts.
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-two-strikes", R"({"extends": "default",
      "replies": {"lumora_isActive": {"body": {"command": "lumora_isActive",
                                               "data": {"ac_id": "$ac_id", "message": ""}}}},
      "steps": [{"after": {"command": "lumora_isActive", "count": 1}, "op": "set_reply",
                 "command": "lumora_isActive", "reply": {"silent": true}}]})"));
  ProgramRun program;
  ASSERT_TRUE(program.Launch(stand_in.port(), {}));
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(60, &status));
  ExpectCleanExit(status);
  EXPECT_GE(program.ended_at() - program.launched_at(), 10.0);
  const std::vector<std::string> log = program.LogLines();
  const size_t first = FindLine(log, "[IPC] ZuvApplication::HeartBeatPump(),param_json is valid, OnDisconnected");
  ASSERT_NE(std::string::npos, first);
  const size_t timeout = FindLine(log, "[IPC] ZuvApplication::HeartBeatPump(),timeout, OnDisconnected", first);
  ASSERT_NE(std::string::npos, timeout);
  EXPECT_NE(std::string::npos, FindLine(log, "[runtime] OnDisconnected & Not in any Meeting, count:2", timeout));
}

// Another process of this user writing one frame to the program's port.
// The write may fail once the program has closed a connection it refuses.
void SendFromPeer(const std::string& port, std::vector<std::string> components) {
  ipc::PortMessage message;
  message.reply_port = "peer";
  message.components = std::move(components);
  std::string error;
  ipc::SendPortMessage(port, message, ipc::kSendDeadline, &error);
}

std::string PackageHeader(uint32_t length) {
  std::string header;
  for (int shift = 0; shift < 32; shift += 8)
    header.push_back(static_cast<char>((length >> shift) & 0xFF));
  header.push_back('\0');
  return header;
}

TEST(StartupIntegrationTest, AHostilePeerOnItsPortCannotCutTheProgramOffFromTheMainClient) {
  ipc::test::MainClientStandIn stand_in;
  // The main client reports no account: the beats keep their 5 s pace and
  // no login runs beside the peer.
  ASSERT_TRUE(stand_in.Start("main-hostile-peer", R"({"extends": "default",
      "replies": {"lumora_isActive": {"data": {"vid": "0"}}}})"));
  ProgramRun program;
  ASSERT_TRUE(program.Launch(stand_in.port(), {}));
  ASSERT_TRUE(stand_in.WaitForPackages("lumora_isActive", 1, 60));
  const auto first_beats = stand_in.Records("lumora_isActive");
  const std::string port = (*first_beats[0])["reply_port"].GetString();

  // Package headers that announce bytes which never come, and a frame of
  // more components than any message carries.
  SendFromPeer(port, {PackageHeader(0xFFFFFFFFu)});
  SendFromPeer(port, {PackageHeader(10000000) + "{"});
  SendFromPeer(port, std::vector<std::string>(1000000));

  // Then it trickles a frame, a byte a second, connecting again whenever
  // the program cuts it off, while the main client goes on answering.
  ipc::PortMessage message;
  message.components.push_back(ipc::EncodePackage(R"({"command":"lumora_other","data":{}})"));
  std::string frame;
  ASSERT_TRUE(ipc::EncodeFrame(message, &frame));
  const size_t beats_before = stand_in.Records("lumora_isActive").size();
  const size_t beats_wanted = beats_before + 4;
  ipc::PortConnection trickler;
  size_t at = 0;
  const double give_up = UnixNow() + 90 * base::test::TestTimeScale();
  while (stand_in.Records("lumora_isActive").size() < beats_wanted && program.running() &&
         UnixNow() < give_up) {
    std::string error;
    const base::TimeTicks deadline = base::TimeTicks::Now() + ipc::kSendDeadline;
    if (!trickler.is_valid() || at >= frame.size()) {
      trickler = ipc::PortConnection::Connect(port, deadline, &error);
      at = 0;
    }
    if (trickler.is_valid() && !trickler.WriteAll(frame.substr(at++, 1), deadline, &error))
      trickler.Close();
    usleep(1000 * 1000);
  }
  trickler.Close();

  EXPECT_GE(stand_in.Records("lumora_isActive").size(), beats_wanted);
  EXPECT_TRUE(program.running());
  const std::vector<std::string> log = program.LogLines();
  EXPECT_EQ(std::string::npos, FindLine(log, "HeartBeatPump(),timeout"));
  EXPECT_EQ(std::string::npos, FindLine(log, "OnDisconnected"));
  EXPECT_NE(std::string::npos, FindLine(log, "bytes of an oversized package never came"));
  EXPECT_NE(std::string::npos, FindLine(log, "Unfinished package of 6 bytes dropped"));
  EXPECT_NE(std::string::npos, FindLine(log, "components is over the limit"));
  EXPECT_NE(std::string::npos, FindLine(log, "bytes of a frame in 5 s and no more; closed"));
}

// The family's stand-in servers (tools/family_stand_ins) with their
// settings files and a copy of the program in one folder, and the main
// client's scenario that goes with them, the HTTP DNS stand-in included.
class FamilyStandIns final {
 public:

  // |code|: the login code the main client hands out; |meeting|: a booked
  // meeting the stand-ins play (0: none). False with error() saying why.
  bool Start(const std::string& code, uint64_t meeting = 0) {
    if (!folder_.CreateUniqueTempDir()) {
      error_ = "no temporary folder";
      return false;
    }
    const std::string output = folder_.GetPath().Append("stand_ins.txt").value();
    std::vector<std::string> args = {base::test::kSystemPython, LUMORA_FAMILY_STAND_INS,
                                     "--build",                 LUMORA_BUILD_DIR,
                                     "--folder",                folder(),
                                     "--code",                  code,
                                     "--program",               LUMORA_MEETING_PROGRAM};
    if (meeting != 0) {
      args.push_back("--meeting");
      args.push_back(std::to_string(meeting));
    }
    // Ready once it has written the settings of all its servers.
    const base::FilePath ready = folder_.GetPath().Append("stand_ins.json");
    if (!base::test::StartPeerProgram(&process_, args, output,
                                      [&] { return base::PathExists(ready); }, &error_)) {
      error_ = "the stand-ins did not start: " + error_;
      return false;
    }
    if (meeting != 0 &&
        !base::ReadFileToString(folder_.GetPath().Append("launch_command.txt"), &launch_command_)) {
      error_ = "no launch_command.txt";
      return false;
    }
    while (!launch_command_.empty() && launch_command_.back() == '\n')
      launch_command_.pop_back();
    return base::ReadFileToString(folder_.GetPath().Append("main_client_scenario.json"),
                                  &scenario_);
  }

  // What show_stand_ins.py prints for |what| ("requests", "frames").
  std::string Show(const std::string& what) const {
    const std::string script =
        base::FilePath(LUMORA_FAMILY_STAND_INS).DirName().Append("show_stand_ins.py").value();
    const std::string command = std::string(base::test::kSystemPython) + " '" + script + "' " +
                                what + " '" + folder() + "'";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
      return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
      out.append(chunk, n);
    pclose(pipe);
    return out;
  }

  std::string folder() const { return folder_.GetPath().value(); }
  // The program's copy in the folder, which reads the settings there.
  std::string program() const { return folder_.GetPath().Append("lumora-meeting").value(); }
  const std::string& scenario() const { return scenario_; }
  // The Base64 launch command into the scripted meeting.
  const std::string& launch_command() const { return launch_command_; }
  const std::string& error() const { return error_; }

 private:
  base::ScopedTempDir folder_;
  base::test::ChildProcess process_;
  std::string scenario_;
  std::string launch_command_;
  std::string error_;
};

// The stand-in grand account's app account (tools/cgi_server).
constexpr char kStandInAccountVid[] = "5150";

// The heartbeat's login through the main client's code pair: the real grand
// profile exchanges it with the CGI stand-in (3016, the grand keys, the
// corporation list), the account's profile becomes current and its login
// starts; from then on the beats agree with the main client.
TEST(StartupIntegrationTest, LogsTheMainClientsAccountInThroughTheFamilyServers) {
  FamilyStandIns family;
  ASSERT_TRUE(family.Start("stand-in-code-0001")) << family.error();
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-login", family.scenario()));
  ProgramRun program;
  program.set_program(family.program());
  ASSERT_TRUE(program.Launch(stand_in.port(), {}));

  const std::string logged_in = std::string("login finish, vid:") + kStandInAccountVid;
  ASSERT_TRUE(program.WaitForLogLine(logged_in, 120));
  // The account's own login: its ST from the grand session, get_hkey.
  ASSERT_TRUE(program.WaitForLogLine("[Login] LoginForSoloApp callback", 120));
  // Then the account's talk service authenticates its talk session: the SDK
  // auth CGI, activation, key and certificate at the signalling stand-in.
  ASSERT_TRUE(program.WaitForLogLine("TalkSession::RefershCertComlteted:0", 60));
  ASSERT_TRUE(stand_in.ControlOk(R"({"op":"close_server_port"})"));
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(60, &status));
  ExpectCleanExit(status);

  // The account's profile stayed on disk: its keys, its settings and the
  // corporation and system configuration fetched at its load; beside it
  // the grand account's store and settings.
  const base::FilePath profiles = program.home().Append("Documents").Append("Profiles");
  EXPECT_TRUE(base::PathExists(profiles.Append("corp_data.json")));
  EXPECT_TRUE(base::PathExists(profiles.Append("grand_setting.json")));
  int account_profiles = 0;
  base::FileEnumerator folders(profiles, false, base::FileEnumerator::DIRECTORIES);
  for (base::FilePath folder = folders.Next(); !folder.empty(); folder = folders.Next()) {
    std::string text;
    if (!base::ReadFileToString(folder.Append("io_data.json"), &text))
      continue;
    ++account_profiles;
    EXPECT_TRUE(base::PathExists(folder.Append("setting.json"))) << folder.value();
    std::unique_ptr<base::Value> io_data = base::JSONReader::Read(text);
    ASSERT_TRUE(io_data && io_data->is_dict()) << text;
    const auto* stored = static_cast<const base::DictionaryValue*>(io_data.get());
    for (const char* key : {"corp_info", "system_info"}) {
      std::string value;
      EXPECT_TRUE(stored->GetString(key, &value) && !value.empty()) << key;
    }
  }
  EXPECT_EQ(1, account_profiles);

  const std::vector<std::string> log = program.LogLines();
  size_t at = 0;
  for (const std::string& step :
       {std::string("[IPC] ZuvApplication::HeartBeatPump(),SignalOverhaul:") + kStandInAccountVid,
        std::string("[Login] ZuvMainWindow::doIPCLogin() callback LoginBySoloAuthInfo:0"),
        std::string("GrandProfile登录完成"),
        std::string("[Login] LoginBySoloAuthInfo callback:") + kStandInAccountVid,
        std::string("[Login] ZuvMainWindow::LoginAccout():") + kStandInAccountVid,
        std::string("[Login] ZuvMainWindow::LoginAccout() LoginForSoloApp"), logged_in}) {
    const size_t next = FindLine(log, step, at);
    EXPECT_NE(std::string::npos, next) << "missing or out of order: " << step;
    if (next != std::string::npos)
      at = next + 1;
  }
  // One grand login, no failure, and the account's profile was there.
  const size_t grand = FindLine(log, "[Login] LoginBySoloAuthInfo callback:");
  ASSERT_NE(std::string::npos, grand);
  EXPECT_EQ(std::string::npos, FindLine(log, "[Login] LoginBySoloAuthInfo callback:", grand + 1));
  EXPECT_EQ(std::string::npos, FindLine(log, "failed lec="));
  EXPECT_EQ(std::string::npos, FindLine(log, "Can NOT find profile"));
  EXPECT_EQ(std::string::npos, FindLine(log, "LoginForSoloApp login is nil"));
  const size_t talk_auth = FindLine(log, "TalkSession::AuthCompleted:0", grand);
  EXPECT_NE(std::string::npos, talk_auth);
  if (talk_auth != std::string::npos) {
    EXPECT_NE(std::string::npos, FindLine(log, "TalkSession::RefershKeyComlteted:0", talk_auth));
    EXPECT_NE(std::string::npos, FindLine(log, "TalkService::Test Callback", talk_auth));
  }
}

// The CGI stand-in refuses the code pair: the shell's failure path logs the
// error, beats again at once and asks for a new code; the program keeps
// running and quits cleanly when the main client leaves.
TEST(StartupIntegrationTest, ARefusedCodePairIsRetriedWithoutCrashOrHang) {
  FamilyStandIns family;
  ASSERT_TRUE(family.Start("refuse")) << family.error();
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-refused", family.scenario()));
  ProgramRun program;
  program.set_program(family.program());
  ASSERT_TRUE(program.Launch(stand_in.port(), {}));

  ASSERT_TRUE(program.WaitForLogLine("[Login] LoginBySoloAuthInfo failed lec=", 120));
  const size_t codes = stand_in.Records("lumora_getSoloAppVCode").size();
  ASSERT_TRUE(stand_in.WaitForPackages("lumora_getSoloAppVCode", codes + 1, 60));
  EXPECT_TRUE(program.running());
  ASSERT_TRUE(stand_in.ControlOk(R"({"op":"close_server_port"})"));
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(60, &status));
  ExpectCleanExit(status);

  const std::vector<std::string> log = program.LogLines();
  const size_t failed = FindLine(log, "[Login] LoginBySoloAuthInfo failed lec=");
  ASSERT_NE(std::string::npos, failed);
  EXPECT_NE(std::string::npos, FindLine(log, "[IPC] ZuvMainWindow::doIPCLogin() callback", failed));
  EXPECT_EQ(std::string::npos, FindLine(log, "[Login] ZuvMainWindow::LoginAccout()"));
  EXPECT_EQ(std::string::npos, FindLine(log, "login finish, vid:5150"));
}

// A warm-up instance quits at its first login, which is the end of a real
// login through the stand-ins: the account's CGIs that the login starts
// (configuration, talk session) are still on their way on the IO thread.
// The threads stop before the process's exit handlers run, every time.
// The login counts from the account's own login answer or, when a beat
// comes first, from the beat that finds the main client's account current
// here (a second code answer during the login schedules such a beat).
TEST(StartupIntegrationTest, AWarmupInstanceQuitsCleanlyWhileItsLoginsCgisAreInFlight) {
  FamilyStandIns family;
  if (!family.Start("stand-in-code-0001")) {
    FAIL() << "the stand-ins did not start: " << family.error();
  }
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-warm-cgi", family.scenario()));
  constexpr int kRuns = 20;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    ProgramRun program;
    program.set_program(family.program());
    ASSERT_TRUE(program.Launch(stand_in.port(), {"warmup_child_app"}));
    int status = 0;
    ASSERT_TRUE(program.WaitForExit(60, &status));
    ExpectCleanExit(status);
    std::string output;
    for (const std::string& line : program.OutputLines())
      output += line + "\n";
    EXPECT_EQ(std::string::npos, output.find("AddressSanitizer")) << output;
    const std::vector<std::string> log = program.LogLines();
    const size_t grand = FindLine(log, std::string("[Login] LoginBySoloAuthInfo callback:") + kStandInAccountVid);
    EXPECT_NE(std::string::npos, grand) << "no grand login";
    const size_t quit = FindLine(log, "mac warmup, quit process");
    EXPECT_NE(std::string::npos, quit) << "the warm-up did not quit at its login";
    if (grand != std::string::npos) {
      const size_t account = FindLine(log, "[Login] LoginForSoloApp callback", grand);
      const size_t beat = FindLine(log, std::string("[IPC] ZuvApplication::SignalOverhaul:") + kStandInAccountVid, grand);
      EXPECT_TRUE(std::min(account, beat) < quit) << "the warm-up quit before it was logged in";
    }
    size_t at = quit == std::string::npos ? 0 : quit;
    for (const char* step : {"[runtime] client threads stopped", "~ZuvApplication"}) {
      const size_t next = FindLine(log, step, at);
      EXPECT_NE(std::string::npos, next) << "missing or out of order: " << step;
      if (next != std::string::npos)
        at = next + 1;
    }
    EXPECT_EQ(std::string::npos, FindLine(log, "warmup end, force quit"));
    if (HasFailure()) {
      std::string steps;
      for (const std::string& line : log) {
        if (line.find("[Login]") != std::string::npos || line.find("[IPC]") != std::string::npos ||
            line.find("warmup") != std::string::npos)
          steps += line + "\n";
      }
      ADD_FAILURE() << "the run's login and beat lines:\n" << steps;
      break;
    }
  }
}

// The CGI host refuses every connection, so each login through the main
// client fails at once. The next login waits 1 s after the first failure,
// 2 s after the second, ...: a handful a minute, not one per answer of the
// main client. The beats go on meanwhile and the program quits cleanly.
TEST(StartupIntegrationTest, LoginsAgainstAHostThatRefusesConnectionsBackOff) {
  FamilyStandIns family;
  if (!family.Start("stand-in-code-0001")) {
    FAIL() << "the stand-ins did not start: " << family.error();
  }
  // Held by this process, so that no other can listen there meanwhile.
  const int port = network::test::ClosedLoopbackPort();
  ASSERT_NE(0, port);
  const std::string endpoints = "{\"cgi_server_host\": \"127.0.0.1:" + std::to_string(port) +
                                "\", \"trusted_roots_file\": \"trusted_roots.pem\"}";
  ASSERT_TRUE(base::WriteFile(base::FilePath(family.folder()).Append("cgi_endpoints.json"),
                              endpoints.data(), static_cast<int>(endpoints.size())) ==
              static_cast<int>(endpoints.size()));
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-refusing-host", family.scenario()));
  ProgramRun program;
  program.set_program(family.program());
  ASSERT_TRUE(program.Launch(stand_in.port(), {}));

  ASSERT_TRUE(stand_in.WaitForPackages("lumora_getSoloAppVCode", 4, 60));
  const auto codes = stand_in.Records("lumora_getSoloAppVCode");
  const double waits[] = {1, 2, 4};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GE(RecordTime(*codes[i + 1]) - RecordTime(*codes[i]), waits[i])
        << "login " << i + 2;
  }
  EXPECT_TRUE(program.running());
  ASSERT_TRUE(stand_in.ControlOk(R"({"op":"close_server_port"})"));
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(60, &status));
  ExpectCleanExit(status);

  const std::vector<std::string> log = program.LogLines();
  const size_t failed = FindLine(log, "[Login] LoginBySoloAuthInfo failed lec=");
  ASSERT_NE(std::string::npos, failed);
  EXPECT_NE(std::string::npos, FindLine(log, "[Login] login retry in", failed));
  EXPECT_EQ(std::string::npos, FindLine(log, "login finish, vid:"));
}

// The Base64 launch command of |text|, a voipapp.CmdInfo in protobuf text
// form, encoded by protoc from the schema; empty when protoc fails.
std::string EncodeLaunchCommand(const std::string& text) {
  base::ScopedTempDir folder;
  if (!folder.CreateUniqueTempDir())
    return std::string();
  const base::FilePath input = folder.GetPath().Append("command.txt");
  if (base::WriteFile(input, text.data(), static_cast<int>(text.size())) !=
      static_cast<int>(text.size())) {
    return std::string();
  }
  const std::string command = std::string("'") + LUMORA_PROTOC +
                              "' --encode=voipapp.CmdInfo -I'" + LUMORA_LAUNCH_SCHEMA_DIR +
                              "' voip_app.proto < '" + input.value() + "'";
  std::string bytes;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return std::string();
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
    bytes.append(chunk, n);
  if (pclose(pipe) != 0)
    return std::string();
  return base::Base64Encode(bytes);
}

constexpr uint64_t kScriptedMeeting = 880042;

// The main client starts the program into a booked meeting: after the
// login the program shows its window, adds the account at the CGI
// stand-in and enters the room at the signalling stand-in. The main
// client's logout then leaves the room and ends the program.
TEST(StartupIntegrationTest, JoinsTheMeetingOfItsLaunchCommandAndLeavesAtLogout) {
  FamilyStandIns family;
  ASSERT_TRUE(family.Start("stand-in-code-0001", kScriptedMeeting)) << family.error();
  ASSERT_FALSE(family.launch_command().empty());
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-join", family.scenario()));
  ProgramRun program;
  program.set_program(family.program());
  ASSERT_TRUE(program.Launch(stand_in.port(),
                             {"MAC_LAUNCH_MEETING_INFO=" + family.launch_command()}));

  const std::string added = "[logic] InviteSelf MeetingAddMember callback with id == " +
                            std::to_string(kScriptedMeeting) + " errCode == 0";
  ASSERT_TRUE(program.WaitForLogLine(added, 180));
  ASSERT_TRUE(stand_in.WaitForPackages("lumora_meetingAppWindowShow", 1, 30));
  // The room: acknowledged, then entered.
  std::string frames;
  const double deadline = UnixNow() + 60 * base::test::TestTimeScale();
  do {
    frames = family.Show("frames");
    if (frames.find("cmd 415") != std::string::npos)
      break;
    usleep(200 * 1000);
  } while (UnixNow() < deadline);
  EXPECT_NE(std::string::npos, frames.find("cmd 423")) << frames;
  ASSERT_NE(std::string::npos, frames.find("cmd 415")) << frames;
  const std::string requests = family.Show("requests");
  EXPECT_NE(std::string::npos, requests.find("CMD_MEETING_RKV_ADD_MEMBER")) << requests;
  // The account's CGIs travel over the GAP link once it is up, and the GAP
  // stand-in hands each to the CGI stand-in by its command.
  std::string gap;
  const double gap_deadline = UnixNow() + 60 * base::test::TestTimeScale();
  do {
    gap = family.Show("gap");
    if (gap.find(" cmd ") != std::string::npos)
      break;
    usleep(200 * 1000);
  } while (UnixNow() < gap_deadline);
  EXPECT_NE(std::string::npos, gap.find(" cmd ")) << "no CGI over the GAP link\n" << gap;
  EXPECT_EQ(std::string::npos, gap.find("gap error")) << gap;
  // The room's hello runs the talk service's message sync, whose log lines
  // the key check below covers too.
  EXPECT_TRUE(program.WaitForLogLine("[voip logic] DoSync req is", 60));

  ASSERT_TRUE(stand_in.ControlOk(R"({"op":"notify","name":"lumora_didLogout","payload":""})"));
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(60, &status));
  ExpectCleanExit(status);
  EXPECT_NE(std::string::npos, family.Show("frames").find("cmd 417"));
  ExpectNoLeakReport(program);

  const std::vector<std::string> log = program.LogLines();
  size_t at = 0;
  for (const std::string& step :
       {std::string("login finish, vid:") + kStandInAccountVid,
        std::string("[logic] DoProcessCommandInfo:"),
        "[logic] JoinIn with id == " + std::to_string(kScriptedMeeting), added,
        std::string("[logic] Observe NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT"),
        // The quit leaves the meeting window open; it and its controller
        // go with the application.
        std::string("~ZuvApplication"),
        std::string("[UI] ZuvVoipMeetingMainWindow::~ZuvVoipMeetingMainWindow()"),
        std::string("[MainController::~MainController]")}) {
    const size_t next = FindLine(log, step, at);
    EXPECT_NE(std::string::npos, next) << "missing or out of order: " << step;
    if (next != std::string::npos)
      at = next + 1;
  }
  EXPECT_EQ(std::string::npos, FindLine(log, "[JoinInMeeting::ShowErrorMessage]"));
  // The room key of the stand-ins' ticket (the meeting id times 7) is in no
  // line of the whole run.
  const std::string room_key = std::to_string(kScriptedMeeting * 7);
  for (const std::string& line : log)
    EXPECT_EQ(std::string::npos, line.find(room_key)) << line;
}

// Without the signalling settings (voip_settings.json) the room cannot be
// reached: the window that opened for the launch command shows why, in
// words, before it goes.
TEST(StartupIntegrationTest, AJoinWithoutSignallingSettingsShowsItsReason) {
  FamilyStandIns family;
  ASSERT_TRUE(family.Start("stand-in-code-0001", kScriptedMeeting)) << family.error();
  ASSERT_TRUE(base::DeleteFile(base::FilePath(family.folder()).Append("voip_settings.json"), false));
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-join-no-voip", family.scenario()));
  ProgramRun program;
  program.set_program(family.program());
  ASSERT_TRUE(program.Launch(stand_in.port(),
                             {"MAC_LAUNCH_MEETING_INFO=" + family.launch_command()}));

  const std::string shown = "[JoinInMeeting::ShowErrorMessage] shown box: ";
  ASSERT_TRUE(program.WaitForLogLine(shown, 180));
  EXPECT_EQ(1u, stand_in.Records("lumora_meetingAppWindowShow").size());
  ASSERT_TRUE(stand_in.ControlOk(R"({"op":"notify","name":"lumora_didLogout","payload":""})"));
  int status = 0;
  EXPECT_TRUE(program.WaitForExit(60, &status));

  const std::vector<std::string> log = program.LogLines();
  const size_t error = FindLine(log, "[JoinInMeeting::ShowErrorMessage] errcode:1 Enter Meeting:");
  ASSERT_NE(std::string::npos, error);
  const size_t box = FindLine(log, shown, error);
  ASSERT_NE(std::string::npos, box);
  // The network failure's own text, not an empty one.
  EXPECT_NE(std::string::npos,
            log[box].find(std::string(shown) + "Network exception. Check your network connection."))
      << log[box];
}

// A launch command over the IPC link from the logged-in account runs at
// once. The server refuses to open a meeting without id: the program shows
// the error, closes the meeting window 2 s later and, with it, ends. The
// proxy account in the command never reaches the log.
TEST(StartupIntegrationTest, ALaunchCommandOverTheLinkThatFailsShowsItsErrorAndClosesAfterTwoSeconds) {
  FamilyStandIns family;
  ASSERT_TRUE(family.Start("stand-in-code-0001")) << family.error();
  const std::string command = EncodeLaunchCommand(
      std::string("cmd_type: 0 meeting_info { meeting_id: 0 meeting_type: 1 topic: \"Now\" } "
                  "sender_info { vid: ") + kStandInAccountVid + " } "
      "proxy_info { server: \"127.0.0.9\" port: 1080 username: \"proxy-user-name\" "
      "password: \"proxy-pass-word\" type: 0 } config { language: 1 }");
  ASSERT_FALSE(command.empty()) << "protoc --encode failed";
  ipc::test::MainClientStandIn stand_in;
  ASSERT_TRUE(stand_in.Start("main-link-cmd", family.scenario()));
  ProgramRun program;
  program.set_program(family.program());
  ASSERT_TRUE(program.Launch(stand_in.port(), {}));
  ASSERT_TRUE(program.WaitForLogLine(std::string("login finish, vid:") + kStandInAccountVid, 180));

  ASSERT_TRUE(stand_in.ControlOk(
      R"({"op":"notify","name":"lumora_openIndieMeeting","payload":")" + command + R"("})"));
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(60, &status));
  ExpectCleanExit(status);

  const std::vector<std::string> log = program.LogLines();
  const size_t create = FindLine(log, "[logic] JoinAfterCreation with id == 0");
  ASSERT_NE(std::string::npos, create);
  const size_t error = FindLine(log, "[JoinInMeeting::ShowErrorMessage] errcode:", create);
  ASSERT_NE(std::string::npos, error);
  EXPECT_NE(std::string::npos, log[error].find("Create Meeting:")) << log[error];
  // The window's close ends the program, 2 s after the error.
  EXPECT_GE(program.ended_at() - LogLineTime(log[error]), 1.9);
  EXPECT_EQ(std::string::npos, FindLine(log, "proxy-user-name"));
  EXPECT_EQ(std::string::npos, FindLine(log, "proxy-pass-word"));
  EXPECT_NE(std::string::npos, FindLine(log, "[logic] DoProcessCommandInfo:"));
  EXPECT_EQ(1u, stand_in.Records("lumora_meetingAppWindowShow").size());
}

// libcurl and libpulse, with the many libraries they need, are opened at
// the first transfer and the first look for a sound server: none of them
// is mapped before the program's first heartbeat. The dynamic loader lists
// what it would load with the program, without running it.
TEST(StartupIntegrationTest, NetworkAndSoundLibrariesAreNotLoadedWithTheProgram) {
  int out[2];
  ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
    execl(LUMORA_MEETING_PROGRAM, LUMORA_MEETING_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  close(out[1]);
  std::string listed;
  char chunk[4096];
  ssize_t n;
  while ((n = read(out[0], chunk, sizeof(chunk))) > 0)
    listed.append(chunk, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ExpectCleanExit(status);
  // Those it does need are listed.
  ASSERT_NE(std::string::npos, listed.find("libQt5Core.so")) << listed;
  for (const char* library : {"libcurl.so", "libpulse.so", "libpulsecommon", "libsndfile.so"})
    EXPECT_EQ(std::string::npos, listed.find(library)) << library << " in:\n" << listed;
}

}  // namespace
