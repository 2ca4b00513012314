#include "ui/picture_decoder/decoder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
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
// How far its data may stay above what it held once ready and what it
// keeps for the next picture, after a picture and beside the picture it
// sent, for it to read the next: the allocator's own small pieces.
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

// The CPU the process of |clock| has spent (its threads' user and system
// time); -1 once it is gone.
std::chrono::nanoseconds CpuOf(clockid_t clock) {
  timespec spent = {};
  if (clock_gettime(clock, &spent) != 0)
    return std::chrono::nanoseconds(-1);
  return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

// The decoder's frames from its socket, waited for while it has CPU left
// of its bound and the backstop has not passed, looking at its data size
// as it waits.
class SocketSource final : public ReplySource {
 public:
  SocketSource(int socket, pid_t pid, clockid_t cpu_clock, const DecodeTimeBound& bound,
               int stop = -1)
      : socket_(socket),
        stop_(stop),
        pid_(pid),
        cpu_clock_(cpu_clock),
        cpu_at_start_(CpuOf(cpu_clock)),
        cpu_bound_(bound.cpu),
        backstop_(DecoderClock::now() + bound.backstop) {}

  bool ReadExactly(void* into, size_t count, std::string* why) override {
    char* at = static_cast<char*>(into);
    while (count > 0) {
      // What has come is taken at once; the bounds are looked at before
      // each wait.
      const ssize_t got = HANDLE_EINTR(recv(socket_, at, count, MSG_DONTWAIT));
      if (got > 0) {
        at += got;
        count -= static_cast<size_t>(got);
        continue;
      }
      if (got == 0 || errno != EAGAIN) {
        ended_ = true;
        *why = "its socket closed";
        return false;
      }
      const int left = RemainingMs(backstop_);
      if (left == 0 || SpentItsCpu()) {
        timed_out_ = true;
        *why = "no answer in time";
        return false;
      }
      pollfd ready[] = {{socket_, POLLIN, 0}, {stop_, POLLIN, 0}};
      const int polled =
          HANDLE_EINTR(poll(ready, stop_ >= 0 ? 2 : 1, std::min(left, kLookEveryMs)));
      if (DecoderClock::now() >= next_look_)
        LookAtData();
      if (polled < 0) {
        *why = std::string("poll: ") + strerror(errno);
        return false;
      }
      if (stop_ >= 0 && ready[1].revents != 0) {
        stopped_ = true;
        *why = "the program ended the read";
        return false;
      }
    }
    return true;
  }

  void LookAtData() {
    data_peak_ = std::max(data_peak_, DataHeldBy(pid_));
    next_look_ = DecoderClock::now() + std::chrono::milliseconds(kLookEveryMs);
  }

  // The CPU the decoder has spent since this source was made.
  std::chrono::milliseconds cpu_spent() const {
    const std::chrono::nanoseconds now = CpuOf(cpu_clock_);
    if (now.count() < 0 || cpu_at_start_.count() < 0)
      return std::chrono::milliseconds(-1);
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - cpu_at_start_);
  }

  bool timed_out() const { return timed_out_; }
  bool ended() const { return ended_; }
  bool stopped() const { return stopped_; }
  int64_t data_peak() const { return data_peak_; }

 private:
  bool SpentItsCpu() const { return cpu_spent() >= cpu_bound_; }

  const int socket_;
  const int stop_;
  const pid_t pid_;
  const clockid_t cpu_clock_;
  const std::chrono::nanoseconds cpu_at_start_;
  const std::chrono::milliseconds cpu_bound_;
  const DecoderClock::time_point backstop_;
  bool timed_out_ = false;
  bool ended_ = false;
  bool stopped_ = false;
  int64_t data_peak_ = -1;
  DecoderClock::time_point next_look_ = DecoderClock::now() + std::chrono::milliseconds(kLookEveryMs);
};

// Whether |socket| holds anything to read or has ended: a decoder between
// pictures says nothing.
bool SaysAnything(int socket) {
  pollfd ready = {socket, POLLIN, 0};
  return HANDLE_EINTR(poll(&ready, 1, 0)) != 0;
}

// Sends |bytes| with |descriptor| beside them, by |deadline|.
bool SendRequest(int socket, const std::string& bytes, int descriptor,
                 DecoderClock::time_point deadline, std::string* why) {
  pollfd ready = {socket, POLLOUT, 0};
  if (HANDLE_EINTR(poll(&ready, 1, RemainingMs(deadline))) <= 0 || (ready.revents & POLLOUT) == 0) {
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

int64_t DataHeldBy(pid_t pid) {
  const int64_t seen = StatusOf(pid).data;
  rlimit limit = {};
  if (seen < 0 || prlimit(pid, RLIMIT_DATA, nullptr, &limit) != 0 ||
      limit.rlim_max == RLIM_INFINITY) {
    return seen;
  }
  return std::min(seen, static_cast<int64_t>(limit.rlim_max));
}

std::unique_ptr<DecoderProcess> DecoderProcess::Start(const std::string& program,
                                                      int64_t memory_bound,
                                                      const DecodeTimeBound& bound,
                                                      std::string* why,
                                                      int stop) {
  // Never a program found by a search or relative to the working folder.
  if (program.empty() || program[0] != '/') {
    *why = program.empty() ? "the folder of this program is unknown"
                           : "not an absolute path: " + program;
    return nullptr;
  }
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
  if (clock_getcpuclockid(pid, &process->cpu_clock_) != 0) {
    *why = "no clock of its CPU";
    process->End();
    return nullptr;
  }
  SocketSource source(ends[0], pid, process->cpu_clock_, bound, stop);
  PictureReply reply;
  std::string wrong;
  const bool answered = ReadReply(&source, 0, QSize(), &reply, &wrong);
  if (!answered || reply.kind != FrameKind::kReady) {
    const std::string end = process->End();
    *why = !answered && source.stopped()             ? "the program ended its read"
           : !answered && source.timed_out()         ? "not ready in time"
           : !answered && source.ended()             ? end + " before it was ready"
           : answered && reply.kind == FrameKind::kUnreadable ? reply.reason
                                                      : "it answered before it was asked";
    return nullptr;
  }
  // What it holds once ready, as it says, and the bound above that with
  // what it keeps between pictures, fixed: it cannot raise a hard limit.
  process->baseline_data_bytes_ = reply.data_bytes;
  process->kept_bytes_ = DecoderKeptBytes(memory_bound);
  const rlim_t limit =
      static_cast<rlim_t>(process->baseline_data_bytes_ + memory_bound + process->kept_bytes_);
  const rlimit data = {limit, limit};
  if (process->baseline_data_bytes_ <= 0 || prlimit(pid, RLIMIT_DATA, &data, nullptr) != 0) {
    *why = std::string("its memory could not be bounded: ") +
           (process->baseline_data_bytes_ <= 0 ? "it did not say what it holds" : strerror(errno));
    process->End();
    return nullptr;
  }
  // A limit below what it already holds would bound nothing it held, and a
  // look at its data capped at the limit (DataHeldBy) would hide it. It is
  // idle now, so what it holds is what it is counted for.
  const int64_t holds = StatusOf(pid).data;
  if (holds > static_cast<int64_t>(limit)) {
    *why = "its memory could not be bounded: it holds " + std::to_string(holds) +
           " bytes of data, more than it said";
    process->End();
    return nullptr;
  }
  process->data_bound_bytes_ = memory_bound + process->kept_bytes_;
  process->reusable_ = true;
  return process;
}

DecoderProcess::DecoderProcess(pid_t pid, int socket) : pid_(pid), socket_(socket) {}

DecoderProcess::~DecoderProcess() {
  End();
}

bool DecoderProcess::Ended() const {
  return socket_ < 0 || SaysAnything(socket_);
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

DecodeOutcome DecoderProcess::Read(const PictureRequest& asked, int descriptor,
                                   const DecodeTimeBound& bound, int stop) {
  DecodeOutcome outcome;
  outcome.decoder = pid_;
  outcome.data_bound_bytes = data_bound_bytes_;
  if (!reusable_ || Ended()) {
    // It ended while idle, or said what it was not asked: the request
    // never reached it.
    End();
    outcome.decoder_failed = true;
    outcome.not_asked = true;
    outcome.reason = "its decoder may read no more";
    return outcome;
  }
  PictureRequest request = asked;
  request.id = ++last_id_;
  request.kept_bytes = static_cast<uint64_t>(kept_bytes_);
  ResetResidentPeak(pid_);
  const int64_t resident_before = StatusOf(pid_).resident;
  std::string why;
  SocketSource source(socket_, pid_, cpu_clock_, bound, stop);
  PictureReply reply;
  const bool sent = SendRequest(socket_, EncodeRequest(request), descriptor,
                                DecoderClock::now() + bound.backstop, &why);
  // It says at once that it has the request: a decoder that ends before
  // it never had it.
  const bool had = sent && ReadReply(&source, request.id, QSize(), &reply, &why) &&
                   reply.kind == FrameKind::kAsked;
  outcome.not_asked = !sent || (!had && source.ended());
  const bool answered = had && ReadReply(&source, request.id, request.size, &reply, &why) &&
                        (reply.kind == FrameKind::kPicture || reply.kind == FrameKind::kUnreadable);
  outcome.cpu = source.cpu_spent();
  const MemoryStatus after = StatusOf(pid_);
  outcome.data_peak_bytes = std::max(source.data_peak(), DataHeldBy(pid_));
  if (outcome.data_peak_bytes >= 0)
    outcome.data_peak_bytes -= baseline_data_bytes_;
  if (after.resident_peak >= 0 && resident_before >= 0)
    outcome.resident_peak_bytes = after.resident_peak - resident_before;
  if (!answered) {
    const std::string end = End();
    outcome.decoder_failed = true;
    outcome.timed_out = source.timed_out();
    outcome.stopped = source.stopped();
    if (outcome.stopped) {
      outcome.reason = "the program ended its read";
    } else if (outcome.timed_out) {
      outcome.reason = "its decoder took too long";
    } else if (source.ended() || why.rfind("its socket", 0) == 0) {
      outcome.reason = "its decoder " + end;
    } else {
      outcome.reason =
          "its decoder answered out of turn (" + (why.empty() ? "ready again" : why) + ")";
    }
    return outcome;
  }
  // It may still hold the picture it sent (it frees it once sent); and it
  // must have said nothing more.
  const int64_t held = reply.kind == FrameKind::kPicture ? reply.image.sizeInBytes() : 0;
  reusable_ = reply.data_bytes > 0 &&
              reply.data_bytes <= baseline_data_bytes_ + kept_bytes_ + kKeptGrowthBytes + held &&
              !SaysAnything(socket_);
  if (reply.kind == FrameKind::kPicture) {
    outcome.read = true;
    outcome.image = std::move(reply.image);
  } else {
    outcome.reason = reply.reason;
  }
  return outcome;
}

DecoderPool::DecoderPool(int64_t memory_bound, int most_decoders)
    : memory_bound_(memory_bound),
      most_decoders_(std::max(1, most_decoders)),
      stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      stop_process_(getpid()) {}

DecoderPool::~DecoderPool() {
  EndIdle(true);
  if (stop_ >= 0)
    close(stop_);
}

DecodeOutcome DecoderPool::Read(const std::string& program, const PictureRequest& request,
                                int descriptor, const DecodeTimeBound& bound) {
  std::unique_ptr<DecoderProcess> process;
  int stop = -1;
  {
    // Its turn: an idle decoder, or room for one more. The wait is no
    // part of its time bound.
    std::unique_lock<std::mutex> hold(lock_);
    stop = StopOfThisProcess();
    ++waiting_;
    room_.wait(hold, [&] { return stopping_ || !idle_.empty() || alive_ < most_decoders_; });
    --waiting_;
    // While the reads are ended, every read is refused at once.
    if (stopping_) {
      DecodeOutcome outcome;
      outcome.decoder_failed = true;
      outcome.stopped = true;
      outcome.reason = "the program ended its read";
      return outcome;
    }
    if (!idle_.empty()) {
      process = std::move(idle_.back());
      idle_.pop_back();
    } else {
      ++alive_;
      most_alive_ = std::max(most_alive_, alive_);
    }
  }
  DecodeOutcome outcome;
  if (process) {
    outcome = process->Read(request, descriptor, bound, stop);
    if (outcome.not_asked)
      process.reset();  // ended; its place goes to the new one
  }
  if (!process) {
    std::string why;
    process = DecoderProcess::Start(program, memory_bound_, bound, &why, stop);
    if (!process) {
      Ended();
      outcome = DecodeOutcome();
      outcome.decoder_failed = true;
      std::lock_guard<std::mutex> hold(lock_);
      outcome.stopped = stopping_;
      outcome.reason = outcome.stopped ? "the program ended its read"
                                       : "its decoder could not be started (" + why + ")";
      return outcome;
    }
    outcome = process->Read(request, descriptor, bound, stop);
  }
  if (outcome.timed_out) {
    outcome.reason = "its decoder spent more than " + std::to_string(bound.cpu.count()) +
                     " ms of its CPU or " + std::to_string(bound.backstop.count()) + " ms in all";
  }
  if (process->reusable()) {
    KeepIdle(std::move(process));
  } else {
    process.reset();
    Ended();
  }
  return outcome;
}

int DecoderPool::StopOfThisProcess() {
  // A child forked from this process ends its own reads, not its parent's:
  // it makes a descriptor of its own in place of its copy of its parent's.
  if (stop_process_ != getpid()) {
    if (stop_ >= 0)
      close(stop_);
    stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stop_process_ = getpid();
    stopping_ = false;
  }
  return stop_;
}

void DecoderPool::EndReads() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    const int stop = StopOfThisProcess();
    stopping_ = true;
    const uint64_t one = 1;
    // Readable until ResumeReads(): every wait of a read in flight ends.
    if (stop >= 0 && write(stop, &one, sizeof(one)) != sizeof(one)) {
      // already readable
    }
  }
  room_.notify_all();
}

void DecoderPool::ResumeReads() {
  std::lock_guard<std::mutex> hold(lock_);
  const int stop = StopOfThisProcess();
  stopping_ = false;
  uint64_t count = 0;
  if (stop >= 0 && read(stop, &count, sizeof(count)) < 0) {
    // it was not readable
  }
}

void DecoderPool::KeepIdle(std::unique_ptr<DecoderProcess> process) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Without the reaper an idle decoder that ended would stay a zombie.
    if (!closed_ && StartReaper()) {
      idle_.push_back(std::move(process));
      const uint64_t one = 1;
      if (write(wake_, &one, sizeof(one)) != sizeof(one)) {
        // already woken: it counts up to far more
      }
      room_.notify_one();
      return;
    }
  }
  process.reset();
  Ended();
}

void DecoderPool::Ended() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    --alive_;
  }
  room_.notify_one();
}

bool DecoderPool::StartReaper() {
  // A child forked from this process has none of its threads.
  if (reaper_running_ && reaper_process_ == getpid())
    return true;
  // Another one is still ending (EndIdle).
  if (reaper_stop_)
    return false;
  if (wake_ < 0)
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0)
    return false;
  // Near the user's limit of processes it may not start: then no decoder
  // is kept idle, and nothing is printed.
  if (pthread_create(&reaper_, nullptr, &DecoderPool::RunReaper, this) != 0)
    return false;
  pthread_setname_np(reaper_, "DecoderReaper");
  reaper_running_ = true;
  reaper_process_ = getpid();
  return true;
}

void* DecoderPool::RunReaper(void* pool) {
  static_cast<DecoderPool*>(pool)->Reap();
  return nullptr;
}

void DecoderPool::Reap() {
  std::vector<pollfd> watched;
  for (;;) {
    watched.assign(1, pollfd{wake_, POLLIN, 0});
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (reaper_stop_)
        return;
      for (const std::unique_ptr<DecoderProcess>& idle : idle_)
        watched.push_back({idle->socket(), POLLIN, 0});
    }
    // A socket closed and its number reused meanwhile only wakes it: each
    // is looked at again under the lock.
    HANDLE_EINTR(poll(watched.data(), watched.size(), -1));
    uint64_t count = 0;
    if (read(wake_, &count, sizeof(count)) < 0) {
      // nothing to take: a decoder's socket woke it
    }
    std::vector<std::unique_ptr<DecoderProcess>> ended;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto it = idle_.begin(); it != idle_.end();) {
        if ((*it)->Ended()) {
          ended.push_back(std::move(*it));
          it = idle_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (std::unique_ptr<DecoderProcess>& process : ended) {
      process.reset();
      Ended();
    }
  }
}

void DecoderPool::EndIdle(bool for_good) {
  std::vector<std::unique_ptr<DecoderProcess>> idle;
  bool stopping = false;
  bool join = false;
  pthread_t reaper{};
  {
    std::lock_guard<std::mutex> hold(lock_);
    idle.swap(idle_);
    closed_ = closed_ || for_good;
    // With none idle the reaper has nothing to watch: it ends, and starts
    // again with the next idle decoder.
    if (reaper_running_) {
      reaper_stop_ = true;
      reaper_running_ = false;
      stopping = true;
      join = reaper_process_ == getpid();
      reaper = reaper_;
      const uint64_t one = 1;
      if (write(wake_, &one, sizeof(one)) != sizeof(one)) {
        // already woken
      }
    }
  }
  if (join)
    pthread_join(reaper, nullptr);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping)
      reaper_stop_ = false;
    if (!reaper_running_ && !reaper_stop_ && wake_ >= 0) {
      close(wake_);
      wake_ = -1;
    }
  }
  for (std::unique_ptr<DecoderProcess>& process : idle) {
    process.reset();
    Ended();
  }
}

int DecoderPool::most_alive_so_far() {
  std::lock_guard<std::mutex> hold(lock_);
  return most_alive_;
}

void DecoderPool::CountForTesting(int* alive, int* waiting) {
  std::lock_guard<std::mutex> hold(lock_);
  *alive = alive_;
  *waiting = waiting_;
}

}  // namespace ui
