#include "ui/picture_decoder/decoder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "base/posix/eintr_wrapper.h"

extern char** environ;

namespace ui {

namespace {

// How often the decoder's data size is looked at while a reply is awaited.
constexpr int kLookEveryMs = 10;
// How far its data may stay above what it held once ready, after a
// picture and beside the picture it sent, for it to read the next: the
// allocator's own small pieces.
constexpr int64_t kKeptGrowthBytes = 1 << 20;

// What /proc/<pid>/status says of a process's memory, in bytes (-1 where
// it says nothing).
struct MemoryStatus {
  int64_t data = -1;           // VmData: what RLIMIT_DATA counts
  int64_t resident = -1;       // VmRSS
  int64_t resident_peak = -1;  // VmHWM
};

MemoryStatus StatusOf(pid_t pid) {
  MemoryStatus memory;
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/status", static_cast<int>(pid));
  FILE* status = fopen(path, "re");
  if (!status)
    return memory;
  char line[256];
  while (fgets(line, sizeof(line), status)) {
    long long kib = 0;
    if (sscanf(line, "VmData: %lld", &kib) == 1)
      memory.data = kib * 1024;
    else if (sscanf(line, "VmRSS: %lld", &kib) == 1)
      memory.resident = kib * 1024;
    else if (sscanf(line, "VmHWM: %lld", &kib) == 1)
      memory.resident_peak = kib * 1024;
  }
  fclose(status);
  return memory;
}

// Sets the decoder's resident peak back to what it holds now, so the
// peak after a picture is that picture's.
void ResetResidentPeak(pid_t pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/clear_refs", static_cast<int>(pid));
  const int file = open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0)
    return;
  if (write(file, "5", 1) != 1) {
    // an older kernel: the peak is then the process's own
  }
  close(file);
}

std::string DescribeEnd(int status) {
  if (WIFSIGNALED(status))
    return "ended by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status))
    return "exited with " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

// Whole milliseconds to |deadline|, rounded up so a wait never ends before
// it; 0 once it has passed.
int RemainingMs(DecoderClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - DecoderClock::now());
  return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), 1 << 30)));
}

// The decoder's reply from its socket, waited for until the deadline,
// looking at its data size as it waits.
class SocketSource final : public ReplySource {
 public:
  SocketSource(int socket, pid_t pid, DecoderClock::time_point deadline)
      : socket_(socket), pid_(pid), deadline_(deadline) {}

  bool ReadExactly(void* into, size_t count, std::string* why) override {
    char* at = static_cast<char*>(into);
    while (count > 0) {
      const int left = RemainingMs(deadline_);
      if (left == 0) {
        timed_out_ = true;
        *why = "no answer in time";
        return false;
      }
      pollfd ready = {socket_, POLLIN, 0};
      const int polled = HANDLE_EINTR(poll(&ready, 1, std::min(left, kLookEveryMs)));
      if (DecoderClock::now() >= next_look_)
        LookAtData();
      if (polled < 0) {
        *why = std::string("poll: ") + strerror(errno);
        return false;
      }
      if (polled == 0)
        continue;
      const ssize_t got = HANDLE_EINTR(recv(socket_, at, count, MSG_DONTWAIT));
      if (got == 0 || (got < 0 && errno != EAGAIN)) {
        ended_ = true;
        *why = "its socket closed";
        return false;
      }
      if (got > 0) {
        at += got;
        count -= static_cast<size_t>(got);
      }
    }
    return true;
  }

  void LookAtData() {
    data_peak_ = std::max(data_peak_, StatusOf(pid_).data);
    next_look_ = DecoderClock::now() + std::chrono::milliseconds(kLookEveryMs);
  }

  bool timed_out() const { return timed_out_; }
  bool ended() const { return ended_; }
  int64_t data_peak() const { return data_peak_; }

 private:
  const int socket_;
  const pid_t pid_;
  const DecoderClock::time_point deadline_;
  bool timed_out_ = false;
  bool ended_ = false;
  int64_t data_peak_ = -1;
  DecoderClock::time_point next_look_ = DecoderClock::now() + std::chrono::milliseconds(kLookEveryMs);
};

// Sends |bytes| with |descriptor| beside them, by |deadline|.
bool SendRequest(int socket, const std::string& bytes, int descriptor,
                 DecoderClock::time_point deadline, std::string* why) {
  pollfd ready = {socket, POLLOUT, 0};
  if (HANDLE_EINTR(poll(&ready, 1, RemainingMs(deadline))) <= 0) {
    *why = "no room to ask in time";
    return false;
  }
  iovec part = {const_cast<char*>(bytes.data()), bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message = {};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  cmsghdr* entry = CMSG_FIRSTHDR(&message);
  entry->cmsg_level = SOL_SOCKET;
  entry->cmsg_type = SCM_RIGHTS;
  entry->cmsg_len = CMSG_LEN(sizeof(int));
  memcpy(CMSG_DATA(entry), &descriptor, sizeof(int));
  // Whole: the socket is empty between pictures and holds far more.
  const ssize_t sent = HANDLE_EINTR(sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT));
  if (sent != static_cast<ssize_t>(bytes.size())) {
    *why = sent < 0 ? std::string("its socket: ") + strerror(errno) : "a request cut short";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<DecoderProcess> DecoderProcess::Start(const std::string& program,
                                                      int64_t memory_bound,
                                                      DecoderClock::time_point deadline,
                                                      std::string* why) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    *why = std::string("no socket: ") + strerror(errno);
    return nullptr;
  }
  // Its standard input and output are nothing of ours (a test's output
  // pipe held open by it would never end), its errors go where ours do,
  // and it has no other descriptor of this program's but its socket.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::vector<char> name(program.begin(), program.end());
  name.push_back('\0');
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, name.data(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    *why = program + ": " + strerror(spawned);
    return nullptr;
  }
  std::unique_ptr<DecoderProcess> process(new DecoderProcess(pid, ends[0]));
  SocketSource source(ends[0], pid, deadline);
  PictureReply reply;
  std::string wrong;
  const bool ready = ReadReply(&source, QSize(), &reply, &wrong) && reply.kind == FrameKind::kReady;
  if (!ready) {
    const std::string end = process->End();
    *why = source.timed_out() ? "not ready in time"
           : source.ended()   ? end + " before it was ready"
                              : "it answered before it was asked";
    return nullptr;
  }
  // What it holds once ready, and the bound above that, fixed: it cannot
  // raise a hard limit.
  process->baseline_data_bytes_ = StatusOf(pid).data;
  const rlim_t limit = static_cast<rlim_t>(process->baseline_data_bytes_ + memory_bound);
  const rlimit data = {limit, limit};
  if (process->baseline_data_bytes_ < 0 || prlimit(pid, RLIMIT_DATA, &data, nullptr) != 0) {
    *why = std::string("its memory could not be bounded: ") + strerror(errno);
    process->End();
    return nullptr;
  }
  process->data_bound_bytes_ = memory_bound;
  process->reusable_ = true;
  return process;
}

DecoderProcess::DecoderProcess(pid_t pid, int socket) : pid_(pid), socket_(socket) {}

DecoderProcess::~DecoderProcess() {
  End();
}

std::string DecoderProcess::End() {
  reusable_ = false;
  if (socket_ >= 0) {
    close(socket_);
    socket_ = -1;
  }
  if (pid_ <= 0)
    return "ended";
  kill(pid_, SIGKILL);
  int status = 0;
  const pid_t reaped = HANDLE_EINTR(waitpid(pid_, &status, 0));
  pid_ = -1;
  // Reaped by someone else's wait for any child: it is gone all the same.
  return reaped > 0 ? DescribeEnd(status) : "ended";
}

DecodeOutcome DecoderProcess::Read(const PictureRequest& request, int descriptor,
                                   DecoderClock::time_point deadline) {
  DecodeOutcome outcome;
  outcome.decoder = pid_;
  outcome.data_bound_bytes = data_bound_bytes_;
  if (!reusable_) {
    outcome.decoder_failed = true;
    outcome.reason = "its decoder may read no more";
    return outcome;
  }
  ResetResidentPeak(pid_);
  const int64_t resident_before = StatusOf(pid_).resident;
  std::string why;
  SocketSource source(socket_, pid_, deadline);
  PictureReply reply;
  outcome.not_asked = !SendRequest(socket_, EncodeRequest(request), descriptor, deadline, &why);
  const bool answered = !outcome.not_asked && ReadReply(&source, request.size, &reply, &why) &&
                        reply.kind != FrameKind::kReady;
  const MemoryStatus after = StatusOf(pid_);
  outcome.data_peak_bytes = std::max(source.data_peak(), after.data);
  if (outcome.data_peak_bytes >= 0)
    outcome.data_peak_bytes -= baseline_data_bytes_;
  if (after.resident_peak >= 0 && resident_before >= 0)
    outcome.resident_peak_bytes = after.resident_peak - resident_before;
  if (!answered) {
    const std::string end = End();
    outcome.decoder_failed = true;
    outcome.timed_out = source.timed_out();
    if (outcome.timed_out) {
      outcome.reason = "its decoder took too long";
    } else if (source.ended() || why.rfind("its socket", 0) == 0) {
      outcome.reason = "its decoder " + end;
    } else {
      outcome.reason =
          "its decoder answered out of turn (" + (why.empty() ? "ready again" : why) + ")";
    }
    return outcome;
  }
  // It may still hold the picture it sent (it frees it once sent).
  const int64_t held = reply.kind == FrameKind::kPicture ? reply.image.sizeInBytes() : 0;
  reusable_ = after.data >= 0 && after.data <= baseline_data_bytes_ + kKeptGrowthBytes + held;
  if (reply.kind == FrameKind::kPicture) {
    outcome.read = true;
    outcome.image = std::move(reply.image);
  } else {
    outcome.reason = reply.reason;
  }
  return outcome;
}

DecoderPool::DecoderPool(int64_t memory_bound) : memory_bound_(memory_bound) {}

DecoderPool::~DecoderPool() = default;

DecodeOutcome DecoderPool::Read(const std::string& program, const PictureRequest& request,
                                int descriptor, std::chrono::milliseconds time_bound) {
  std::unique_ptr<DecoderProcess> process;
  {
    std::lock_guard<std::mutex> hold(lock_);
    process = std::move(idle_);
  }
  const bool was_idle = process != nullptr;
  DecodeOutcome outcome;
  if (process)
    outcome = process->Read(request, descriptor, DecoderClock::now() + time_bound);
  if (!was_idle || outcome.not_asked) {
    std::string why;
    process = DecoderProcess::Start(program, memory_bound_, DecoderClock::now() + time_bound, &why);
    if (!process) {
      outcome = DecodeOutcome();
      outcome.decoder_failed = true;
      outcome.reason = "its decoder could not be started (" + why + ")";
      return outcome;
    }
    outcome = process->Read(request, descriptor, DecoderClock::now() + time_bound);
  }
  if (outcome.timed_out)
    outcome.reason = "its decoder took longer than " + std::to_string(time_bound.count()) + " ms";
  if (process->reusable()) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!closed_ && !idle_)
      idle_ = std::move(process);
  }
  // Any other ends here, out of the lock.
  process.reset();
  return outcome;
}

void DecoderPool::EndIdle(bool for_good) {
  std::unique_ptr<DecoderProcess> idle;
  {
    std::lock_guard<std::mutex> hold(lock_);
    idle = std::move(idle_);
    closed_ = closed_ || for_good;
  }
}

}  // namespace ui
