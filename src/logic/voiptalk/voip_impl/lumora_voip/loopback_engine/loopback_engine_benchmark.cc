// Mouth-to-ear and camera-frame latency of the loopback media engine
// between two programs on this machine, with the CPU each one uses.
//
//   loopback_engine_benchmark [seconds] [--busy]
//
// --busy keeps every core busy with spinning child processes meanwhile,
// the load under which a meeting must still sound right. The relay stands
// for a server on another machine, which this load does not reach: it runs
// at real-time priority where the system permits.
//
// Starts the media relay and two copies of itself: the talker sends tone
// bursts (200 ms on, 300 ms off) and a 320x240 camera picture at 25 fps
// whose blocks spell a frame counter; the listener plays its audio out in
// real time and reads the counter back from the decoded frames. Both print
// monotonic time stamps, which this process pairs up. The audio figure
// includes the jitter buffer's prefill and the 20 ms playout step. Each
// program's loop stands for its audio device's I/O thread and is raised
// like one (base::RaiseCurrentThreadForAudio).

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/threading/thread_priority.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/audio_playout_mixer.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/engine_callback_test_util.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_live_con_engine.h"

namespace {

using loopback::LoopbackLiveConEngine;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Sixteen blocks of 20 pixels fill the width of 320 exactly. The counter can therefore show values
// up to 65535, about 43 minutes of frames at 25 per second.
constexpr int kBits = 16;       // counter bits, one 20x20 block each
constexpr int kBlock = 20;
constexpr uint32_t kRoom = 700;
constexpr uint64_t kKey = 701;

// Callbacks print from the engine's threads while the paced loop prints from its own; the lock
// keeps each line whole for the parent's parser.
std::mutex g_print_lock;

// The monotonic clock is common to all processes on the machine, so a stamp from the talker can be
// subtracted from one of the listener.
int64_t NowUs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void Print(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_print_lock);
  printf("%s\n", line.c_str());
  // Standard output is a pipe here and would otherwise be buffered in blocks.
  fflush(stdout);
}

// User and system time of the whole process, so the engine's own threads are counted along with
// the caller.
int64_t CpuUs() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

class Callback final : public test::IgnoringEngineCallback {
 public:
  void OnOpenSuccess(bool) override { opened_ = true; }
  void OnError(int code, bool) override { Print("ERROR " + std::to_string(code)); }
  // The size carries the width in its upper 16 bits and the height in the lower, and the frame
  // argument is the address of the luma plane. Pictures of another size are ignored, since the
  // block positions would not fit them.
  void EventNotify_MP(long frame, int size, int, int, int, uint64_t) override {
    if ((size >> 16) != kWidth || (size & 0xFFFF) != kHeight)
      return;
    const uint8_t* y = reinterpret_cast<const uint8_t*>(frame);
    uint32_t counter = 0;
    for (int bit = 0; bit < kBits; ++bit) {
      // Reads the centre of each block, away from edges that coding blurs: bit 3 is sampled at
      // column 70 of row 10. The threshold of 128 lies between the dark value 20 and the bright
      // value 230.
      const int x = bit * kBlock + kBlock / 2;
      if (y[(kBlock / 2) * kWidth + x] > 128)
        counter |= 1u << bit;
    }
    Print("GOT " + std::to_string(counter) + " " + std::to_string(NowUs()));
  }

  bool opened() const { return opened_; }

 private:
  // Set on an engine thread and polled by the thread that opened the engine, hence atomic.
  std::atomic<bool> opened_{false};
};

// The inverse of what the callback reads. Luma is a flat 60 with the counter's blocks along the
// top edge, lowest bit at the left, and chroma stays at the neutral 128. A counter of 5 paints
// blocks 0 and 2 bright and the rest dark.
std::vector<uint8_t> CounterPicture(uint32_t counter) {
  std::vector<uint8_t> picture(kWidth * kHeight * 3 / 2, 128);
  for (int row = 0; row < kHeight; ++row)
    memset(picture.data() + row * kWidth, 60, kWidth);
  for (int bit = 0; bit < kBits; ++bit) {
    const uint8_t value = (counter >> bit) & 1 ? 230 : 20;
    for (int row = 0; row < kBlock; ++row)
      memset(picture.data() + row * kWidth + bit * kBlock, value, kBlock);
  }
  return picture;
}

// One side of the measurement: the talker is member 1 and the listener member 2. Opens the engine,
// waits for it, then runs steps of one audio frame each. A side that fails returns 1 without its
// measurements, which the parent notices as missing results.
int RunPeer(uint16_t relay_port, bool talker, int seconds) {
  LoopbackLiveConEngine engine;
  Callback callback;
  MultiMediaComponent::LiveConSvrAddrArray relays;
  memset(&relays, 0, sizeof(relays));
  relays.count = relays.count_again = 1;
  relays.ipv4[0] = 0x7F000001;
  relays.ports[0] = relay_port;
  if (engine.Open(&callback, 1, talker ? 1 : 2, kRoom, kKey, &relays, 0, {1, 2}, nullptr, 0,
                  false, 4, 0, false, MultiMediaComponent::kWorkModeNormal,
                  MultiMediaComponent::ChannelConfig()) != 0) {
    return 1;
  }
  // At most 500 waits of 10 ms, so about 5 seconds.
  for (int i = 0; i < 500 && !callback.opened(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!callback.opened())
    return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  base::RaiseCurrentThreadForAudio(talker ? "AudioCapture" : "AudioPlayout");

  const int frame_samples = LoopbackLiveConEngine::kFrameSamples;
  std::vector<int16_t> audio(frame_samples);
  // Both readings are taken after the engine has opened and settled, which keeps start-up out of
  // the CPU figure.
  const int64_t cpu_start = CpuUs();
  const int64_t start = NowUs();
  const int steps = seconds * 1000 / LoopbackLiveConEngine::kFrameMs;
  double phase = 0;
  bool was_loud = false;
  uint32_t counter = 0;
  for (int step = 0; step < steps; ++step) {
    // Each step is due at a time counted from the start, not from the previous step, so
    // oversleeping does not add up; a late loop skips the sleep until it has caught up.
    const int64_t due = start + static_cast<int64_t>(step) * LoopbackLiveConEngine::kFrameMs * 1000;
    const int64_t wait = due - NowUs();
    if (wait > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(wait));
    if (talker) {
      // With 20 ms steps a cycle is 10 steps of tone and 15 of silence, and an onset falls on
      // steps 0, 25, 50 and so on.
      const int position_ms = (step * LoopbackLiveConEngine::kFrameMs) % 500;
      const bool tone = position_ms < 200;
      if (tone && position_ms == 0)
        Print("ONSET " + std::to_string(NowUs()));
      for (int16_t& sample : audio) {
        sample = tone ? static_cast<int16_t>(8000 * std::sin(phase)) : 0;
        phase += 2 * M_PI * 1000 / LoopbackLiveConEngine::kSampleRate;
      }
      engine.Send(audio.data(), static_cast<uint16_t>(audio.size() * 2));
      // One picture for every second audio step gives the 25 frames per second.
      if (step % 2 == 0) {
        std::vector<uint8_t> picture = CounterPicture(counter);
        // The video call receives a table of two plane pointers in place of the pixels: luma, and
        // the chroma that starts 320 * 240 = 76800 bytes later.
        unsigned char* planes[2] = {picture.data(), picture.data() + kWidth * kHeight};
        MultiMediaComponent::ILiveConEngine::VideoInfo info = {kWidth, kHeight,
                                                               LoopbackLiveConEngine::kCameraKind};
        // The stamp is taken before sending, so encoding counts towards the frame's latency.
        Print("FRAME " + std::to_string(counter) + " " + std::to_string(NowUs()));
        engine.SendVideo(7, reinterpret_cast<unsigned char*>(planes),
                         static_cast<int>(picture.size()), &info);
        ++counter;
      }
    } else {
      engine.GetAudioData(audio.data(), static_cast<uint16_t>(audio.size() * 2));
      double energy = 0;
      for (int16_t sample : audio)
        energy += static_cast<double>(sample) * sample;
      // A sine of amplitude 8000 has an RMS near 5657, so even a frame that holds only a small
      // part of the tone passes 1000. Only the change from quiet to loud is printed, which makes a
      // second rise within one tone a sign of a dropout.
      const bool loud = std::sqrt(energy / frame_samples) > 1000;
      if (loud && !was_loud)
        Print("HEARD " + std::to_string(NowUs()));
      was_loud = loud;
    }
  }
  // Processor time over elapsed time; with several busy threads this can exceed 100.
  const double cpu_percent = 100.0 * static_cast<double>(CpuUs() - cpu_start) /
                             static_cast<double>(NowUs() - start);
  char line[64];
  snprintf(line, sizeof(line), "CPU %.1f", cpu_percent);
  Print(line);
  engine.Close();
  return 0;
}

// The defaults stand for a child that could not be started, and main tests the stream before
// reading the relay's first line.
struct Peer {
  pid_t pid = -1;
  FILE* out = nullptr;
};

// Starts a program with its standard output on a pipe the caller reads. The caller has to reap the
// process.
Peer Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int fds[2];
  Peer peer;
  if (pipe(fds) != 0)
    return peer;
  peer.pid = fork();
  if (peer.pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(args[0], args.data());
    _exit(127);
  }
  // End of file comes only when no process holds a write end, so without this close Lines would
  // never return.
  close(fds[1]);
  peer.out = fdopen(fds[0], "r");
  return peer;
}

// Lets the relay run ahead of the spinners.
bool RaiseRelay(pid_t pid) {
  // A pid of 0 would mean the calling process, so only positive ones are accepted. The reset flag
  // keeps anything the relay forks from inheriting real-time priority.
  sched_param param = {};
  param.sched_priority = base::kAudioRealtimePriority;
  return pid > 0 && sched_setscheduler(pid, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

std::vector<std::string> Lines(FILE* out) {
  std::vector<std::string> lines;
  char line[256];
  while (fgets(line, sizeof(line), out)) {
    lines.emplace_back(line);
    // For a line of nothing but line endings the search gives npos, and adding 1 wraps to 0, which
    // leaves an empty string.
    lines.back().erase(lines.back().find_last_not_of("\r\n") + 1);
  }
  return lines;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty())
    return -1;
  std::sort(values.begin(), values.end());
  // Rounds to the nearest rank instead of interpolating: the 95th percentile of 10 values is index
  // 9, the largest, and the median of 4 values is index 2, the upper of the middle two.
  const size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

double Median(std::vector<double> values) {
  return Percentile(std::move(values), 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  // The same program plays three parts; with this argument it is one of the two peers, and
  // otherwise the parent that starts them.
  if (argc >= 5 && std::string(argv[1]) == "--peer") {
    return RunPeer(static_cast<uint16_t>(atoi(argv[2])), std::string(argv[3]) == "talker",
                   atoi(argv[4]));
  }
  // Text that is not a number becomes 0 and is raised to 2 seconds, enough for several tones.
  const int seconds = argc >= 2 ? std::max(2, atoi(argv[1])) : 10;
  const bool busy = argc >= 3 && std::string(argv[2]) == "--busy";
  // Port 0 lets the system choose a free one, and the relay's first line tells which. Python's -u
  // makes that line arrive at once instead of waiting in a buffer.
  Peer relay = Spawn({"/usr/bin/python3", "-u", LUMORA_MEDIA_RELAY, "--host", "127.0.0.1",
                      "--port", "0", "--room",
                      std::to_string(kRoom) + ":" + std::to_string(kKey) + ":1,2"});
  // A server elsewhere, out of reach of this machine's load.
  const bool relay_apart = busy && RaiseRelay(relay.pid);
  char line[128] = {};
  // Blocks until the relay has printed its line, so no peer starts before there is a port to give
  // it.
  if (!relay.out || !fgets(line, sizeof(line), relay.out)) {
    fprintf(stderr, "the media relay did not start\n");
    return 1;
  }
  // The number after the last colon is the port; atoi stops at the line's end.
  const char* colon = strrchr(line, ':');
  const std::string port = colon ? std::to_string(atoi(colon + 1)) : "0";
  std::vector<pid_t> spinners;
  // The spinners start before the peers, so the load is there from the beginning and they hold no
  // copy of the peers' pipes.
  if (busy) {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < cores; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the benchmark
        // Volatile obliges the compiler to perform each addition, so the loop keeps its core busy.
        volatile uint64_t spin = 0;
        for (;;)
          spin = spin + 1;
      }
      if (pid > 0)
        spinners.push_back(pid);
    }
  }
  const std::string self = "/proc/self/exe";
  char path[4096];
  const ssize_t length = readlink(self.c_str(), path, sizeof(path) - 1);
  // readlink writes no terminating zero, so the returned length bounds the string.
  const std::string program = length > 0 ? std::string(path, static_cast<size_t>(length)) : self;
  // The listener starts first and runs a second longer, to still be playing when the talker's last
  // tone arrives.
  Peer listener = Spawn({program, "--peer", port, "listener", std::to_string(seconds + 1)});
  Peer talker = Spawn({program, "--peer", port, "talker", std::to_string(seconds)});
  const std::vector<std::string> talked = Lines(talker.out);
  const std::vector<std::string> heard = Lines(listener.out);
  waitpid(talker.pid, nullptr, 0);
  waitpid(listener.pid, nullptr, 0);
  // The relay is stopped only after both peers have exited, since until then they may still be
  // sending through it.
  kill(relay.pid, SIGTERM);
  waitpid(relay.pid, nullptr, 0);
  for (pid_t spinner : spinners) {
    kill(spinner, SIGKILL);
    waitpid(spinner, nullptr, 0);
  }

  std::vector<int64_t> onsets;
  // Keyed by the counter, because frames can be lost on the way and the order of lines alone would
  // not pair them.
  std::map<uint32_t, int64_t> frames_sent;
  std::string talker_cpu = "?", listener_cpu = "?";
  for (const std::string& text : talked) {
    long long stamp = 0;
    unsigned counter = 0;
    if (sscanf(text.c_str(), "ONSET %lld", &stamp) == 1)
      onsets.push_back(stamp);
    else if (sscanf(text.c_str(), "FRAME %u %lld", &counter, &stamp) == 2)
      frames_sent[counter] = stamp;
    else if (text.rfind("CPU ", 0) == 0)
      talker_cpu = text.substr(4);
  }
  std::vector<int64_t> heard_at;
  std::vector<double> video_ms;
  for (const std::string& text : heard) {
    long long stamp = 0;
    unsigned counter = 0;
    if (sscanf(text.c_str(), "HEARD %lld", &stamp) == 1) {
      heard_at.push_back(stamp);
    } else if (sscanf(text.c_str(), "GOT %u %lld", &counter, &stamp) == 2) {
      auto sent = frames_sent.find(counter);
      // A counter the talker never reported, such as one misread from a damaged picture, yields no
      // latency.
      if (sent != frames_sent.end())
        video_ms.push_back(static_cast<double>(stamp - sent->second) / 1000.0);
    } else if (text.rfind("CPU ", 0) == 0) {
      listener_cpu = text.substr(4);
    }
  }
  // Each tone is heard at the first rise of sound after its onset and
  // before the next tone's; a later rise inside the same tone (a dropout)
  // is counted as a dropout, never as a second onset.
  std::vector<double> audio_ms;
  size_t dropouts = 0;
  for (size_t i = 0; i < onsets.size(); ++i) {
    // The last tone has no successor, so its window is one full cycle of 500000 microseconds.
    const int64_t next = i + 1 < onsets.size() ? onsets[i + 1] : onsets[i] + 500000;
    auto first = std::lower_bound(heard_at.begin(), heard_at.end(), onsets[i]);
    auto after = std::lower_bound(heard_at.begin(), heard_at.end(), next);
    if (first == after)
      continue;
    // With an onset at 1000000 and rises at 1070000 and 1150000, the latency is 70 ms and the
    // second rise is one dropout. A tone with no rise in its window shows only as the gap between
    // heard and sent.
    audio_ms.push_back(static_cast<double>(*first - onsets[i]) / 1000.0);
    dropouts += static_cast<size_t>(after - first) - 1;
  }
  printf("loopback engine, %d s between two programs on this machine%s\n", seconds,
         busy ? ", every core kept busy" : "");
  if (busy) {
    printf("  the relay %s\n",
           relay_apart ? "ran at real-time priority, as if on a machine of its own"
                       : "shared the busy cores (real-time priority refused)");
  }
  printf("  mouth-to-ear latency: median %.1f ms, 95th percentile %.1f ms, over %zu tones heard "
         "(of %zu sent), %zu dropouts inside tones\n",
         Median(audio_ms), Percentile(audio_ms, 0.95), audio_ms.size(), onsets.size(), dropouts);
  printf("  design floor: %d ms prefill, then %d ms pulls\n", loopback::AudioPlayoutMixer::kPrefillMs,
         LoopbackLiveConEngine::kFrameMs);
  printf("  camera frame latency: median %.1f ms over %zu frames (of %zu sent)\n",
         Median(video_ms), video_ms.size(), frames_sent.size());
  printf("  CPU: talker %s%%, listener %s%% of one core\n", talker_cpu.c_str(),
         listener_cpu.c_str());
  // Fails when either kind of latency has no sample at all; slow results still count as success.
  return audio_ms.empty() || video_ms.empty() ? 1 : 0;
}
