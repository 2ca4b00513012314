// What the media relay carries for rooms of 2, 4, 8 and 16 programs that
// all send at once: 50 audio datagrams a second and 25 camera frames a
// second each, every one forwarded to every other member.
//
//   media_relay_benchmark [seconds] [video_bytes]
//
// Starts the relay and, per room size, that many copies of itself. Each
// member sends from a common start time and counts what reaches it; this
// process adds up what was sent, what should have arrived and what did,
// beside the relay's own counts (its rule drops and the kernel's
// receive-queue drops). The floor is no loss at all.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRoom = 900;
constexpr uint64_t kKey = 901;
constexpr size_t kHeaderSize = 28;
constexpr size_t kAudioPayload = 160;
constexpr int kAudioEveryMs = 20;
constexpr int kVideoEveryMs = 40;
constexpr uint8_t kHello = 1, kAck = 2, kAudio = 3, kVideo = 4, kBye = 5;

int64_t NowUs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void PutBe(uint8_t* at, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8)
    at[i] = static_cast<uint8_t>(value & 0xFF);
}

void Header(std::vector<uint8_t>& datagram, uint8_t kind, uint32_t member, uint32_t sequence) {
  memcpy(datagram.data(), "LMR1", 4);
  datagram[4] = kind;
  datagram[5] = datagram[6] = datagram[7] = 0;
  PutBe(&datagram[8], kRoom, 4);
  PutBe(&datagram[12], kKey, 8);
  PutBe(&datagram[20], member, 4);
  PutBe(&datagram[24], sequence, 4);
}

// One member: joins, sends from |start_us| for |seconds|, then drains for a
// second and prints "SENT n RECEIVED m".
int RunMember(uint16_t port, uint32_t member, int64_t start_us, int seconds, size_t video_bytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0)
    return 1;
  const int buffer = 4 * 1024 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
  sockaddr_in relay = {};
  relay.sin_family = AF_INET;
  relay.sin_port = htons(port);
  relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&relay), sizeof(relay)) != 0)
    return 1;
  std::vector<uint8_t> hello(kHeaderSize), incoming(64 * 1024);
  Header(hello, kHello, member, 0);
  bool joined = false;
  for (int attempt = 0; attempt < 600 && !joined; ++attempt) {
    send(fd, hello.data(), hello.size(), 0);
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, 100) > 0 && recv(fd, incoming.data(), incoming.size(), 0) >= 5 &&
        incoming[4] == kAck)
      joined = true;
  }
  if (!joined)
    return 1;
  std::vector<uint8_t> audio(kHeaderSize + kAudioPayload, 0x55);
  std::vector<uint8_t> video(kHeaderSize + video_bytes, 0xAA);
  const int64_t end_us = start_us + static_cast<int64_t>(seconds) * 1000000;
  const int64_t drain_until = end_us + 1500000;
  int64_t sent = 0, received = 0;
  uint32_t sequence = 0;
  int step = 0;  // audio steps; video every other one
  for (;;) {
    const int64_t now = NowUs();
    const int64_t due = start_us + static_cast<int64_t>(step) * kAudioEveryMs * 1000;
    if (due < end_us && now >= due) {
      Header(audio, kAudio, member, ++sequence);
      if (send(fd, audio.data(), audio.size(), 0) > 0)
        ++sent;
      if (step % (kVideoEveryMs / kAudioEveryMs) == 0) {
        Header(video, kVideo, member, ++sequence);
        if (send(fd, video.data(), video.size(), 0) > 0)
          ++sent;
      }
      ++step;
      continue;
    }
    if (now >= drain_until)
      break;
    const int64_t next = due < end_us ? due : drain_until;
    pollfd wait = {fd, POLLIN, 0};
    const int timeout_ms = static_cast<int>(std::max<int64_t>(0, (next - now + 999) / 1000));
    if (poll(&wait, 1, timeout_ms) > 0) {
      while (recv(fd, incoming.data(), incoming.size(), MSG_DONTWAIT) > 0)
        ++received;
    }
  }
  Header(hello, kBye, member, ++sequence);
  send(fd, hello.data(), hello.size(), 0);
  printf("SENT %lld RECEIVED %lld\n", static_cast<long long>(sent),
         static_cast<long long>(received));
  fflush(stdout);
  close(fd);
  return 0;
}

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int fds[2];
  Child child;
  if (pipe(fds) != 0)
    return child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  child.out = fdopen(fds[0], "r");
  return child;
}

std::string Self() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : "/proc/self/exe";
}

// Runs one room of |members|; returns false when the relay or a member failed.
bool RunRoom(int members, int seconds, size_t video_bytes) {
  Child relay = Spawn({"/usr/bin/python3", "-u", LUMORA_MEDIA_RELAY, "--host", "127.0.0.1",
                       "--port", "0"});
  char line[256] = {};
  if (!relay.out || !fgets(line, sizeof(line), relay.out)) {
    fprintf(stderr, "the media relay did not start\n");
    return false;
  }
  const char* colon = strrchr(line, ':');
  const std::string port = colon ? std::to_string(atoi(colon + 1)) : "0";
  // Every member starts sending at the same moment, once all have joined.
  const int64_t start_us = NowUs() + 3000000;
  std::vector<Child> children;
  for (int member = 1; member <= members; ++member) {
    children.push_back(Spawn({Self(), "--member", port, std::to_string(member),
                              std::to_string(start_us), std::to_string(seconds),
                              std::to_string(video_bytes)}));
  }
  long long sent_total = 0, received_total = 0;
  std::vector<long long> sent, received;
  bool ok = true;
  for (Child& child : children) {
    long long s = 0, r = 0;
    if (!child.out || !fgets(line, sizeof(line), child.out) ||
        sscanf(line, "SENT %lld RECEIVED %lld", &s, &r) != 2) {
      ok = false;
    }
    sent.push_back(s);
    received.push_back(r);
    sent_total += s;
    received_total += r;
    if (child.out)
      fclose(child.out);
    waitpid(child.pid, nullptr, 0);
  }
  kill(relay.pid, SIGTERM);
  std::string counts = "(no counts)";
  while (fgets(line, sizeof(line), relay.out)) {
    if (strncmp(line, "media_relay counts:", 19) == 0) {
      counts = line + 20;
      counts.erase(counts.find_last_not_of("\r\n") + 1);
    }
  }
  fclose(relay.out);
  waitpid(relay.pid, nullptr, 0);
  // Each member should get what every other member sent.
  long long expected = 0;
  for (size_t i = 0; i < sent.size(); ++i)
    expected += sent_total - sent[i];
  const long long lost = expected - received_total;
  printf("  %2d programs: sent %lld, expected %lld, received %lld, lost %lld (%.2f%%); relay: %s%s\n",
         members, sent_total, expected, received_total, lost,
         expected > 0 ? 100.0 * static_cast<double>(lost) / static_cast<double>(expected) : 0.0,
         counts.c_str(), ok ? "" : "  [a member failed]");
  fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 7 && std::string(argv[1]) == "--member") {
    return RunMember(static_cast<uint16_t>(atoi(argv[2])),
                     static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)),
                     strtoll(argv[4], nullptr, 10), atoi(argv[5]),
                     static_cast<size_t>(strtoul(argv[6], nullptr, 10)));
  }
  const int seconds = argc >= 2 ? std::max(1, atoi(argv[1])) : 5;
  const size_t video_bytes =
      argc >= 3 ? std::min<size_t>(std::max(1, atoi(argv[2])), 60 * 1024 - 1 - kHeaderSize)
                : 4000;
  printf("media relay, %d s per room, 50 audio (%zu B) + 25 video (%zu B) datagrams/s per program\n",
         seconds, kAudioPayload, video_bytes);
  printf("  floor: no loss\n");
  bool ok = true;
  for (int members : {2, 4, 8, 16})
    ok = RunRoom(members, seconds, video_bytes) && ok;
  return ok ? 0 : 1;
}
