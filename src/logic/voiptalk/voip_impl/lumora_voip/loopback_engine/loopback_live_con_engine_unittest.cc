#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_live_con_engine.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/test/resident_memory.h"
#include "base/test/simple_test_tick_clock.h"
#include "base/test/test_timeouts.h"
#include "base/time/default_tick_clock.h"
#include "base/time/time.h"
#include "base/time/time_override.h"
#include "common/test/log_capture_test_util.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/engine_callback_test_util.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/media_relay_test_util.h"

#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_wire.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/vp8_codec.h"

namespace loopback {
namespace {

constexpr uint32_t kLoopbackIpv4 = 0x7F000001;  // 127.0.0.1
constexpr int kFrame = LoopbackLiveConEngine::kFrameSamples;

// A child process whose standard output the test reads; killed and reaped
// when destroyed.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
      close(out_);
  }

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    // Everything the child needs is built before fork: between fork and
    // exec only async-signal-safe calls are allowed.
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
      environment.push_back(*entry);
    for (const std::string& entry : env)
      environment.push_back(const_cast<char*>(entry.c_str()));
    environment.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
      return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execve(args[0], args.data(), environment.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    return pid_ > 0;
  }

  // The next line of output, waiting at most |timeout_ms|; empty at the end.
  std::string ReadLine(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return std::string();
      pollfd fd = {out_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
        continue;
      char chunk[512];
      const ssize_t got = read(out_, chunk, sizeof(chunk));
      if (got <= 0)
        return std::string();
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  // The exit status once it ended by itself.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// The rooms the tests' relay admits, as ROOM:KEY:MEMBER,MEMBER.
const std::vector<std::string> kRelayRooms = {"500:600:1,2,3", "500:601:2", "900:901:11,12"};

MultiMediaComponent::LiveConSvrAddrArray RelayAt(uint16_t port) {
  MultiMediaComponent::LiveConSvrAddrArray relays;
  memset(&relays, 0, sizeof(relays));
  relays.count = relays.count_again = 1;
  relays.ipv4[0] = kLoopbackIpv4;
  relays.ports[0] = port;
  return relays;
}

struct ReceivedFrame {
  int member_id;
  int type;
  int width;
  int height;
  std::vector<uint8_t> y;
};

class RecordingCallback final : public test::IgnoringEngineCallback {
 public:
  void OnOpenSuccess(bool) override { Record([this] { ++open_count_; }); }
  void OnError(int code, bool) override { Record([&] { error_ = code; }); }
  void EventNotify_MP(long frame, int size, int member_id, int type, int, uint64_t) override {
    const int width = size >> 16;
    const int height = size & 0xFFFF;
    const uint8_t* y = reinterpret_cast<const uint8_t*>(frame);
    Record([&] {
      frames_.push_back({member_id, type, width, height,
                         std::vector<uint8_t>(y, y + static_cast<size_t>(width) * height)});
    });
  }

  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, base::test::ScaledTimeout(), done);
  }
  int open_count() {
    std::lock_guard<std::mutex> hold(lock_);
    return open_count_;
  }
  int error() {
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
  }
  std::vector<ReceivedFrame> frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
  }
  int calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  // Unlocked views for WaitFor's predicates, which run under the lock.
  int open_count_locked() const { return open_count_; }
  int error_locked() const { return error_; }
  size_t frame_count_locked() const { return frames_.size(); }
  int frame_count_locked(int type) const {
    int count = 0;
    for (const ReceivedFrame& frame : frames_)
      count += frame.type == type;
    return count;
  }
  int frame_count(int type) {
    std::lock_guard<std::mutex> hold(lock_);
    return frame_count_locked(type);
  }

 private:
  void Record(const std::function<void()>& change) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      change();
      ++calls_;
    }
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  int open_count_ = 0;
  int error_ = 0;
  int calls_ = 0;
  std::vector<ReceivedFrame> frames_;
};

int OpenEngine(LoopbackLiveConEngine* engine,
               MultiMediaComponent::ILiveConEngineCallback* callback,
               uint16_t relay_port,
               uint32_t member_id,
               uint32_t room_id,
               uint64_t room_key,
               const std::vector<int>& members = {1, 2}) {
  MultiMediaComponent::LiveConSvrAddrArray relays = RelayAt(relay_port);
  return engine->Open(callback, 1, member_id, room_id, room_key, &relays, 0, members, nullptr, 0,
                      false, 4, 0, false, MultiMediaComponent::kWorkModeNormal,
                      MultiMediaComponent::ChannelConfig());
}

// One frame of a sine tone, continuing at *phase.
std::vector<int16_t> ToneFrame(double hz, double* phase) {
  std::vector<int16_t> frame(kFrame);
  const double step = 2 * M_PI * hz / LoopbackLiveConEngine::kSampleRate;
  for (int16_t& sample : frame) {
    sample = static_cast<int16_t>(8000 * std::sin(*phase));
    *phase += step;
  }
  return frame;
}

// The Goertzel power of |hz| in |samples|, per sample.
double ToneLevel(const std::vector<int16_t>& samples, double hz) {
  const double coefficient = 2 * std::cos(2 * M_PI * hz / LoopbackLiveConEngine::kSampleRate);
  double s1 = 0, s2 = 0;
  for (int16_t sample : samples) {
    const double s0 = sample + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return samples.empty() ? 0 : power / static_cast<double>(samples.size());
}

bool AllSilent(const std::vector<int16_t>& samples) {
  for (int16_t sample : samples) {
    if (sample != 0)
      return false;
  }
  return true;
}

// Sends a tone from each engine and plays both out, one 20 ms frame per
// step in real time; returns what each engine played.
void Talk(LoopbackLiveConEngine* a,
          double a_hz,
          LoopbackLiveConEngine* b,
          double b_hz,
          int frames,
          std::vector<int16_t>* a_heard,
          std::vector<int16_t>* b_heard) {
  double a_phase = 0, b_phase = 0;
  std::vector<int16_t> out(kFrame);
  for (int i = 0; i < frames; ++i) {
    std::vector<int16_t> a_frame = ToneFrame(a_hz, &a_phase);
    std::vector<int16_t> b_frame = ToneFrame(b_hz, &b_phase);
    a->Send(a_frame.data(), static_cast<uint16_t>(a_frame.size() * 2));
    b->Send(b_frame.data(), static_cast<uint16_t>(b_frame.size() * 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(LoopbackLiveConEngine::kFrameMs));
    a->GetAudioData(out.data(), static_cast<uint16_t>(out.size() * 2));
    a_heard->insert(a_heard->end(), out.begin(), out.end());
    b->GetAudioData(out.data(), static_cast<uint16_t>(out.size() * 2));
    b_heard->insert(b_heard->end(), out.begin(), out.end());
  }
}

class LoopbackEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(relay_.Start(kRelayRooms)) << "the media relay did not start: " << relay_.error();
  }

  // Opens both engines in one room and waits for the relay's answers.
  void OpenBoth(uint64_t b_room_key = 600) {
    ASSERT_EQ(0, OpenEngine(&a_, &a_callback_, relay_.port(), 1, 500, 600));
    ASSERT_EQ(0, OpenEngine(&b_, &b_callback_, relay_.port(), 2, 500, b_room_key));
    ASSERT_TRUE(a_callback_.WaitFor([this] { return a_callback_.open_count_locked() == 1; }));
    ASSERT_TRUE(b_callback_.WaitFor([this] { return b_callback_.open_count_locked() == 1; }));
  }

  test::MediaRelayPeer relay_;
  RecordingCallback a_callback_;
  RecordingCallback b_callback_;
  LoopbackLiveConEngine a_;
  LoopbackLiveConEngine b_;
};

TEST_F(LoopbackEngineTest, OpenSucceedsOnTheRelaysAnswerAndFailsWithoutARelay) {
  OpenBoth();
  EXPECT_EQ(0, a_callback_.error());
  EXPECT_EQ(-1, OpenEngine(&a_, &a_callback_, relay_.port(), 1, 500, 600))
      << "a second Open while open is refused";

  // Nothing listens on the relay port of a closed room.
  a_.Close();
  // The callback outlives the engine, whose thread calls it.
  RecordingCallback lonely_callback;
  LoopbackLiveConEngine lonely(300);
  const int unused_port = relay_.port() == 9 ? 10 : 9;  // discard, never a relay here
  ASSERT_EQ(0, OpenEngine(&lonely, &lonely_callback, static_cast<uint16_t>(unused_port), 3, 500,
                          600));
  ASSERT_TRUE(lonely_callback.WaitFor(
      [&] { return lonely_callback.error_locked() == LoopbackLiveConEngine::kOpenTimeoutError; }));
  EXPECT_EQ(0, lonely_callback.open_count());

  MultiMediaComponent::LiveConSvrAddrArray none;
  memset(&none, 0, sizeof(none));
  EXPECT_EQ(-1, lonely.Open(&lonely_callback, 1, 3, 500, 600, nullptr, 0, {}, nullptr, 0, false,
                            4, 0, false, MultiMediaComponent::kWorkModeNormal,
                            MultiMediaComponent::ChannelConfig()));
}

TEST_F(LoopbackEngineTest, EachSideHearsOnlyTheOtherAndMuteSilencesWithin200Ms) {
  OpenBoth();
  std::vector<int16_t> a_heard, b_heard;
  Talk(&a_, 440, &b_, 1000, 40, &a_heard, &b_heard);
  EXPECT_GT(ToneLevel(b_heard, 440), 100 * ToneLevel(b_heard, 1000))
      << "B hears A's 440 Hz and not its own 1000 Hz";
  EXPECT_GT(ToneLevel(a_heard, 1000), 100 * ToneLevel(a_heard, 440));
  EXPECT_GT(ToneLevel(b_heard, 440), 1000.0);

  std::vector<int16_t> probe(kFrame);
  EXPECT_EQ(1, b_.GetVoiceActivity(1));
  EXPECT_EQ(0, b_.GetVoiceActivity(2)) << "no activity for the own member";

  // A mutes: its sends stop at once, and B's playout drains within 200 ms
  // of audio (10 frames) of A's last packet. On a busy machine the relay
  // may pass the packets sent before the mute on late: the 10 frames count
  // from the last one that came in.
  a_.PauseOrResumeAudio(true);
  const uint64_t sent_before = a_.audio_packets_sent();
  std::vector<int16_t> a_after, b_after;
  uint64_t received = b_.audio_packets_received();
  int frames_since_arrival = 0;
  const auto deadline = base::test::DeadlineFromNow();
  while (frames_since_arrival < 10 && std::chrono::steady_clock::now() < deadline) {
    b_after.clear();
    Talk(&a_, 440, &b_, 1000, 1, &a_after, &b_after);
    const uint64_t now_received = b_.audio_packets_received();
    frames_since_arrival = now_received == received ? frames_since_arrival + 1 : 0;
    received = now_received;
  }
  ASSERT_EQ(10, frames_since_arrival) << "A's packets kept coming after the mute";
  EXPECT_EQ(sent_before, a_.audio_packets_sent());
  EXPECT_TRUE(AllSilent(b_after)) << "B still plays A 200 ms after A's last packet";
  EXPECT_GT(ToneLevel(a_after, 1000), 1000.0) << "B keeps talking to A";

  a_.PauseOrResumeAudio(false);
  std::vector<int16_t> a_again, b_again;
  Talk(&a_, 440, &b_, 1000, 20, &a_again, &b_again);
  EXPECT_GT(ToneLevel(b_again, 440), 1000.0) << "unmuted, A is heard again";
}

TEST_F(LoopbackEngineTest, CameraAndScreenFramesReachOnlyTheOtherMember) {
  OpenBoth();
  // A camera frame of 320x240 in I420 with a counter-like pattern.
  const int width = 320, height = 240;
  std::vector<uint8_t> camera(width * height * 3 / 2, 128);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col)
      camera[row * width + col] = static_cast<uint8_t>(((col / 40) % 2) ? 200 : 40);
  }
  unsigned char* camera_planes[2] = {camera.data(), camera.data() + width * height};
  MultiMediaComponent::ILiveConEngine::VideoInfo camera_info = {width, height,
                                                                LoopbackLiveConEngine::kCameraKind};
  // A shared screen of 640x360 in NV12.
  const int screen_width = 640, screen_height = 360;
  std::vector<uint8_t> screen(screen_width * screen_height * 3 / 2, 128);
  for (int i = 0; i < screen_width * screen_height; ++i)
    screen[i] = static_cast<uint8_t>(i % screen_width < screen_width / 2 ? 30 : 220);
  unsigned char* screen_planes[2] = {screen.data(), screen.data() + screen_width * screen_height};
  MultiMediaComponent::ILiveConEngine::VideoInfo screen_info = {
      screen_width, screen_height, LoopbackLiveConEngine::kScreenKind};

  auto has_both = [this] {
    bool camera_seen = false, screen_seen = false;
    for (const ReceivedFrame& frame : b_callback_.frames()) {
      camera_seen |= frame.type == LoopbackLiveConEngine::kCameraType;
      screen_seen |= frame.type == LoopbackLiveConEngine::kScreenType;
    }
    return camera_seen && screen_seen;
  };
  for (int i = 0; i < 100 && !has_both(); ++i) {
    ASSERT_EQ(0, a_.SendVideo(7, reinterpret_cast<unsigned char*>(camera_planes),
                              static_cast<int>(camera.size()), &camera_info));
    ASSERT_EQ(0, a_.SendVideo(14, reinterpret_cast<unsigned char*>(screen_planes),
                              static_cast<int>(screen.size()), &screen_info));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(has_both());
  for (const ReceivedFrame& frame : b_callback_.frames()) {
    EXPECT_EQ(1, frame.member_id);
    const bool is_camera = frame.type == LoopbackLiveConEngine::kCameraType;
    const std::vector<uint8_t>& sent = is_camera ? camera : screen;
    ASSERT_EQ(is_camera ? width : screen_width, frame.width);
    ASSERT_EQ(is_camera ? height : screen_height, frame.height);
    double difference = 0;
    for (size_t i = 0; i < frame.y.size(); ++i)
      difference += std::abs(static_cast<int>(frame.y[i]) - sent[i]);
    EXPECT_LT(difference / static_cast<double>(frame.y.size()), 12.0)
        << "the picture survives the codec (type " << frame.type << ")";
  }
  EXPECT_TRUE(a_callback_.frames().empty()) << "the sender never sees its own frames";

  // Frames the engine cannot read are refused, not sent.
  MultiMediaComponent::ILiveConEngine::VideoInfo huge = {5000, 10,
                                                         LoopbackLiveConEngine::kCameraKind};
  EXPECT_EQ(-1, a_.SendVideo(7, reinterpret_cast<unsigned char*>(camera_planes),
                             static_cast<int>(camera.size()), &huge));
  MultiMediaComponent::ILiveConEngine::VideoInfo short_buffer = {
      width, height + 2, LoopbackLiveConEngine::kCameraKind};
  EXPECT_EQ(-1, a_.SendVideo(7, reinterpret_cast<unsigned char*>(camera_planes),
                             static_cast<int>(camera.size()), &short_buffer));
  MultiMediaComponent::ILiveConEngine::VideoInfo other_kind = {width, height, 3};
  EXPECT_EQ(-1, a_.SendVideo(7, reinterpret_cast<unsigned char*>(camera_planes),
                             static_cast<int>(camera.size()), &other_kind));
}

TEST_F(LoopbackEngineTest, RelayKeepsRoomsApartAndDropsASpoofedSender) {
  OpenBoth(/*b_room_key=*/601);  // same room id, other key: another room
  RecordingCallback c_callback;
  LoopbackLiveConEngine c;
  ASSERT_EQ(0, OpenEngine(&c, &c_callback, relay_.port(), 3, 500, 600));
  ASSERT_TRUE(c_callback.WaitFor([&] { return c_callback.open_count_locked() == 1; }));

  // A datagram that claims to be A's, from another socket, before A's own.
  int spoofer = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(spoofer, 0);
  sockaddr_in to;
  memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_port = htons(relay_.port());
  to.sin_addr.s_addr = htonl(kLoopbackIpv4);
  DatagramHeader header;
  header.kind = DatagramKind::kAudio;
  header.room_id = 500;
  header.room_key = 600;
  header.member_id = 1;
  const uint8_t silence_packet[] = {0xF8, 0xFF, 0xFE};  // an Opus packet
  std::vector<uint8_t> spoofed = EncodeDatagram(header, silence_packet, sizeof(silence_packet));
  ASSERT_GT(sendto(spoofer, spoofed.data(), spoofed.size(), 0, reinterpret_cast<sockaddr*>(&to),
                   sizeof(to)),
            0);
  close(spoofer);

  double phase = 0;
  std::vector<int16_t> frame = ToneFrame(440, &phase);
  a_.Send(frame.data(), static_cast<uint16_t>(frame.size() * 2));
  for (int i = 0; i < 500 && c.audio_packets_received() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1u, c.audio_packets_received()) << "only A's own packet reached C";
  EXPECT_EQ(0u, b_.audio_packets_received()) << "a member of another room hears nothing";
}

TEST_F(LoopbackEngineTest, CloseStopsCallbacksAndTheEngineOpensAgain) {
  OpenBoth();
  b_.Close();
  const int calls = b_callback_.calls();
  std::vector<uint8_t> camera(64 * 64 * 3 / 2, 90);
  unsigned char* planes[2] = {camera.data(), camera.data() + 64 * 64};
  MultiMediaComponent::ILiveConEngine::VideoInfo info = {64, 64, LoopbackLiveConEngine::kCameraKind};
  for (int i = 0; i < 5; ++i) {
    a_.SendVideo(7, reinterpret_cast<unsigned char*>(planes), static_cast<int>(camera.size()),
                 &info);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(calls, b_callback_.calls()) << "no callback after Close";

  ASSERT_EQ(0, OpenEngine(&b_, &b_callback_, relay_.port(), 2, 500, 600));
  ASSERT_TRUE(b_callback_.WaitFor([this] { return b_callback_.open_count_locked() == 2; }));
}

// A UDP socket on loopback that plays the relay by hand.
class ScriptedRelay {
 public:
  ~ScriptedRelay() {
    if (fd_ >= 0)
      close(fd_);
  }
  bool Start() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopbackIpv4);
    socklen_t length = sizeof(address);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
  }
  // Waits (at most 10 s) for a datagram; false on time-out.
  bool Receive(DatagramHeader* header) {
    pollfd waiting = {fd_, POLLIN, 0};
    if (poll(&waiting, 1, 10000) <= 0)
      return false;
    std::vector<uint8_t> buffer(kMaxDatagramSize + 1);
    socklen_t length = sizeof(peer_);
    const ssize_t size = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                  reinterpret_cast<sockaddr*>(&peer_), &length);
    const uint8_t* payload = nullptr;
    size_t payload_size = 0;
    return size > 0 && DecodeDatagram(buffer.data(), static_cast<size_t>(size), header, &payload,
                                      &payload_size);
  }
  void SendToPeer(const std::vector<uint8_t>& datagram) {
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&peer_),
           sizeof(peer_));
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  sockaddr_in peer_ = {};
};

// A one-fragment camera frame of |member| in room 500, key 600.
std::vector<uint8_t> CameraDatagram(uint32_t member, uint32_t frame_id) {
  const int width = 64, height = 48;
  std::vector<uint8_t> picture(width * height * 3 / 2, 100);
  Vp8Encoder encoder(600, 1);
  std::vector<uint8_t> packet;
  EXPECT_TRUE(encoder.Encode(picture.data(), picture.data() + width * height,
                             picture.data() + width * height * 5 / 4, width, width / 2, width,
                             height, &packet));
  DatagramHeader header;
  header.kind = DatagramKind::kVideo;
  header.room_id = 500;
  header.room_key = 600;
  header.member_id = member;
  VideoFragmentHeader fragment;
  fragment.frame_id = frame_id;
  fragment.count = 1;
  fragment.width = width;
  fragment.height = height;
  return EncodeVideoFragment(header, fragment, packet.data(), packet.size());
}

// Frames of members the room does not know are dropped before they take
// any memory; the room's list as it changes decides.
TEST(LoopbackEngineMembersTest, OnlyMembersOfTheRoomAreHeard) {
  ScriptedRelay relay;
  ASSERT_TRUE(relay.Start());
  RecordingCallback callback;
  LoopbackLiveConEngine engine;
  ASSERT_EQ(0, OpenEngine(&engine, &callback, relay.port(), 1, 500, 600));  // room {1, 2}
  DatagramHeader hello;
  ASSERT_TRUE(relay.Receive(&hello));
  ASSERT_EQ(DatagramKind::kHello, hello.kind);
  DatagramHeader ack = hello;
  ack.kind = DatagramKind::kHelloAck;
  relay.SendToPeer(EncodeDatagram(ack, nullptr, 0));
  ASSERT_TRUE(callback.WaitFor([&] { return callback.open_count_locked() == 1; }));

  // A stranger's frame first, then a member's: once the member's is in,
  // the stranger's was handled before it.
  relay.SendToPeer(CameraDatagram(7, 1));
  relay.SendToPeer(CameraDatagram(2, 1));
  ASSERT_TRUE(callback.WaitFor([&] { return callback.frame_count_locked() == 1; }));
  EXPECT_EQ(2, callback.frames()[0].member_id);

  // Member 7 joins the room: heard from then on.
  engine.OnMemberChanged({1, 2, 7}, 0);
  relay.SendToPeer(CameraDatagram(7, 2));
  ASSERT_TRUE(callback.WaitFor([&] { return callback.frame_count_locked() == 2; }));
  EXPECT_EQ(7, callback.frames()[1].member_id);
  engine.Close();
}

// An audio datagram of |member| in room 500, key 600, carrying one Opus
// packet.
std::vector<uint8_t> AudioDatagram(uint32_t member, uint32_t sequence) {
  DatagramHeader header;
  header.kind = DatagramKind::kAudio;
  header.room_id = 500;
  header.room_key = 600;
  header.member_id = member;
  header.sequence = sequence;
  const uint8_t silence_packet[] = {0xF8, 0xFF, 0xFE};
  return EncodeDatagram(header, silence_packet, sizeof(silence_packet));
}

// Opens |engine| as member 1 of room 500 at |relay| and answers its hello.
template <typename Callback>
void OpenAtScriptedRelay(LoopbackLiveConEngine* engine,
                         Callback* callback,
                         ScriptedRelay* relay,
                         const std::vector<int>& members) {
  ASSERT_EQ(0, OpenEngine(engine, callback, relay->port(), 1, 500, 600, members));
  // What the engine sent in an earlier room (its media, its bye) comes
  // first.
  DatagramHeader hello;
  do {
    ASSERT_TRUE(relay->Receive(&hello));
  } while (hello.kind != DatagramKind::kHello);
  DatagramHeader ack = hello;
  ack.kind = DatagramKind::kHelloAck;
  const int opened = callback->open_count();
  relay->SendToPeer(EncodeDatagram(ack, nullptr, 0));
  ASSERT_TRUE(callback->WaitFor([&] { return callback->open_count_locked() == opened + 1; }));
}

// A one-fragment frame of |member| in room 500, key 600, carrying |packet|.
std::vector<uint8_t> VideoDatagram(uint32_t member,
                                   uint32_t frame_id,
                                   uint8_t stream_type,
                                   const std::vector<uint8_t>& packet) {
  DatagramHeader header;
  header.kind = DatagramKind::kVideo;
  header.room_id = 500;
  header.room_key = 600;
  header.member_id = member;
  VideoFragmentHeader fragment;
  fragment.frame_id = frame_id;
  fragment.stream_type = stream_type;
  fragment.count = 1;
  fragment.width = 64;
  fragment.height = 48;
  return EncodeVideoFragment(header, fragment, packet.data(), packet.size());
}

// The ten bytes of a VP8 key frame declaring |width| x |height| and
// nothing more: 52 bytes on the wire with the headers.
std::vector<uint8_t> HugeKeyFrame(int width, int height) {
  std::vector<uint8_t> frame = {0x50, 0x00, 0x00, 0x9d, 0x01, 0x2a,
                                static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
  return frame;
}

// What hostile members send in the memory test's rows, one member after
// another: on the camera, then on the screen, key frames that declare
// pictures of each of |sides| in turn and carry nothing more.
struct HostileRow {
  const char* name;
  std::vector<uint32_t> members;
  std::vector<int> sides;  // in turn, each on the camera and then the screen
};

const HostileRow kHostileRows[] = {
    {"one member at 16383, ten at the largest side", {3}, {16383}},
    {"", {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {LoopbackLiveConEngine::kMaxVideoSide}},
    {"ten members at the largest side, then 0x0",
     {4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
     {LoopbackLiveConEngine::kMaxVideoSide, 0}},
    {"one member at the largest side, 0x0, and again",
     {3},
     {LoopbackLiveConEngine::kMaxVideoSide, 0, LoopbackLiveConEngine::kMaxVideoSide, 0,
      LoopbackLiveConEngine::kMaxVideoSide}},
};

// Run as a child by the memory test: the hostile members of the rows that
// LOOPBACK_HOSTILE names (its index, and the nameless rows after it) send
// their key frames while member 2 sends real camera frames. Prints the
// resident sizes before and at the peak, and how many of member 2's frames
// were shown.
TEST(LoopbackEngineChild, DISABLED_HugeKeyFramesPeer) {
  const char* row_index = getenv("LOOPBACK_HOSTILE");
  ASSERT_TRUE(row_index);
  ScriptedRelay relay;
  ASSERT_TRUE(relay.Start());
  RecordingCallback callback;
  LoopbackLiveConEngine engine;
  std::vector<int> members = {1, 2, 3};
  for (int member = 4; member <= 13; ++member)
    members.push_back(member);
  OpenAtScriptedRelay(&engine, &callback, &relay, members);
  relay.SendToPeer(CameraDatagram(2, 1));
  ASSERT_TRUE(callback.WaitFor([&] { return callback.frame_count_locked() == 1; }));
  const long before = base::test::ResidentKiB("VmRSS");

  uint32_t frame_id = 10;
  const size_t first = static_cast<size_t>(atoi(row_index));
  for (size_t row = first; row < sizeof(kHostileRows) / sizeof(kHostileRows[0]) &&
                           (row == first || !*kHostileRows[row].name);
       ++row) {
    for (uint32_t member : kHostileRows[row].members) {
      for (uint8_t stream :
           {LoopbackLiveConEngine::kCameraType, LoopbackLiveConEngine::kScreenType}) {
        for (int side : kHostileRows[row].sides)
          relay.SendToPeer(VideoDatagram(member, frame_id++, stream, HugeKeyFrame(side, side)));
      }
    }
  }
  // In order: once member 2's last frame is shown, all was handled.
  for (uint32_t frame = 2; frame <= 5; ++frame)
    relay.SendToPeer(CameraDatagram(2, frame));
  const bool shown = callback.WaitFor([&] { return callback.frame_count_locked() == 5; });
  int from_member_2 = 0;
  for (const ReceivedFrame& frame : callback.frames())
    from_member_2 += frame.member_id == 2 && frame.width == 64 && frame.height == 48;
  printf("RESIDENT %ld %ld %d %d\n", before, base::test::ResidentKiB("VmHWM"), from_member_2,
         shown ? 1 : 0);
  fflush(stdout);
  engine.Close();
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer keeps four bytes of shadow for every byte the program
// touches, and they count as resident.
constexpr long kResidentPerByte = 5;
#else
constexpr long kResidentPerByte = 1;
#endif

// Runs the child test |filter| with |env| and reads its line "|tag| ...",
// the numbers after the tag going into |values|.
void RunChild(const std::string& filter,
              const std::vector<std::string>& env,
              const char* tag,
              std::vector<long>* values) {
  Child peer;
  ASSERT_TRUE(peer.Start({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                          "--gtest_filter=" + filter},
                         env));
  const std::string prefix = std::string(tag) + " ";
  bool reported = false;
  for (std::string line = peer.ReadLine(static_cast<int>(base::test::ScaledTimeout().count()));
       !line.empty() && !reported;
       line = peer.ReadLine(static_cast<int>(base::test::ScaledTimeout().count()))) {
    if (line.rfind(prefix, 0) != 0)
      continue;
    reported = true;
    char* at = &line[prefix.size()];
    for (char* end = at;; at = end) {
      const long value = strtol(at, &end, 10);
      if (end == at)
        break;
      values->push_back(value);
    }
  }
  ASSERT_TRUE(reported) << "the child printed no result";
  EXPECT_EQ(0, peer.Wait());
}

// Key frames that declare huge pictures or none, from one member on both
// streams and from many members at the largest side, take no more than the
// decoders' bound, and another member's video goes on.
TEST(LoopbackEngineMembersTest, HugeKeyFramesKeepMemoryBoundedAndOtherVideoGoesOn) {
  for (size_t row = 0; row < sizeof(kHostileRows) / sizeof(kHostileRows[0]); ++row) {
    if (!*kHostileRows[row].name)
      continue;
    SCOPED_TRACE(kHostileRows[row].name);
    std::vector<long> values;
    RunChild("LoopbackEngineChild.DISABLED_HugeKeyFramesPeer",
             {"LOOPBACK_HOSTILE=" + std::to_string(row)}, "RESIDENT", &values);
    // RESIDENT before peak frames shown
    ASSERT_EQ(4u, values.size());
    const long before = values[0], peak = values[1];
    EXPECT_EQ(1, values[3]);
    EXPECT_EQ(5, values[2]) << "member 2's frames are all shown";
    // The decoders may hold four pictures of the largest side; libvpx keeps
    // a few frames of each. A key frame's header alone took about 470 MB of
    // resident memory per stream for 16383 x 16383, and ten members'
    // decoders kept 1.1 GB when each key frame of the largest side was
    // followed by one of 0x0.
    constexpr long kBoundKiB = 320 * 1024 * kResidentPerByte;
    EXPECT_LT(peak - before, kBoundKiB) << "resident before: " << before << " KiB, peak: " << peak
                                        << " KiB";
  }
}

// What the room showed: frames per member and stream, and the size last
// shown. Nothing of the pictures is kept.
class ShownFrames final : public test::IgnoringEngineCallback {
 public:
  void OnOpenSuccess(bool) override { Record([this] { ++open_count_; }); }
  void EventNotify_MP(long, int size, int member_id, int type, int, uint64_t) override {
    Record([&] {
      Stream& stream = streams_[{member_id, type}];
      ++stream.frames;
      stream.width = size >> 16;
      stream.height = size & 0xFFFF;
    });
  }

  struct Stream {
    int frames = 0;
    int width = 0;
    int height = 0;
  };

  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, base::test::ScaledTimeout(), done);
  }
  // Waits until |member|'s stream |type| was shown |frames| times.
  bool WaitForFrames(int member, int type, int frames) {
    return WaitFor([&] { return streams_[{member, type}].frames >= frames; });
  }
  Stream stream(int member, int type) {
    std::lock_guard<std::mutex> hold(lock_);
    return streams_[{member, type}];
  }
  int open_count() {
    std::lock_guard<std::mutex> hold(lock_);
    return open_count_;
  }
  int open_count_locked() const { return open_count_; }

 private:
  void Record(const std::function<void()>& change) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      change();
    }
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  int open_count_ = 0;
  std::map<std::pair<int, int>, Stream> streams_;
};

// A room of real video as the members' engines send it, over the scripted
// relay, on a clock the test moves: member 1 is this engine, the others'
// streams go out as their encoders made them.
//
//   Meeting meeting;
//   meeting.Prepare(1280, 720, 8);
//   meeting.Open({1, 2, 3});
//   meeting.At(500);
//   meeting.Send(2, LoopbackLiveConEngine::kCameraType, 1280, 720);
class Meeting {
 public:
  // |clock|, when given, is the engine's instead of the one At moves.
  explicit Meeting(int64_t max_decoded_pixels = LoopbackLiveConEngine::kMaxDecodedPixels,
                   base::TickClock* clock = nullptr)
      : engine_(LoopbackLiveConEngine::kOpenTimeoutMs, clock ? clock : &clock_,
                max_decoded_pixels) {}
  ~Meeting() { engine_.Close(); }

  // Encodes |frames| frames of a still picture at |width| x |height|: a key
  // frame and interframes, which each stream of that size sends in turn.
  void Prepare(int width, int height, int frames) {
    std::vector<std::vector<uint8_t>>& packets = encoded_[{width, height}];
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    std::vector<uint8_t> picture(luma + 2 * chroma, 128);
    for (size_t i = 0; i < luma; ++i)
      picture[i] = static_cast<uint8_t>((i % width) / 32 % 2 ? 200 : 40 + (i / width) % 64);
    Vp8Encoder encoder(2500, frames + 1);
    packets.resize(static_cast<size_t>(frames));
    for (std::vector<uint8_t>& packet : packets) {
      ASSERT_TRUE(encoder.Encode(picture.data(), picture.data() + luma,
                                 picture.data() + luma + chroma, width, (width + 1) / 2, width,
                                 height, &packet));
    }
  }

  void Open(const std::vector<int>& members) {
    ASSERT_TRUE(relay_.Start());
    OpenAtScriptedRelay(&engine_, &shown_, &relay_, members);
  }
  // Closes the room and opens the next one at the same relay.
  void Reopen(const std::vector<int>& members) {
    engine_.Close();
    OpenAtScriptedRelay(&engine_, &shown_, &relay_, members);
  }
  void At(int ms) { clock_.SetNowTicks(start_ + base::TimeDelta::FromMilliseconds(ms)); }
  void OnMemberChanged(const std::vector<int>& members) { engine_.OnMemberChanged(members, 0); }

  // Sends the next frame of |member|'s stream |type| at |width| x
  // |height|: a key frame when the stream starts or changes its size, or
  // when |key| asks for one.
  void Send(uint32_t member, uint8_t type, int width, int height, bool key = false) {
    const std::vector<uint8_t>* packet = NextPacket(member, type, width, height, key);
    ASSERT_TRUE(packet) << width << "x" << height << " not prepared";
    SendPacket(member, type, width, height, *packet);
  }
  // The next frame of the stream is lost on the way.
  void Lose(uint32_t member, uint8_t type, int width, int height) {
    ASSERT_TRUE(NextPacket(member, type, width, height, false));
  }
  // Sends |packet| as the next frame of |member|'s stream |type|, whatever
  // it holds.
  void SendPacket(uint32_t member, uint8_t type, int width, int height,
                  const std::vector<uint8_t>& packet) {
    ++senders_[{member, type}].sent;
    VideoFragmentHeader fragment;
    fragment.frame_id = ++frame_ids_[member];
    fragment.stream_type = type;
    fragment.count =
        static_cast<uint16_t>((packet.size() + kMaxVideoFragmentPayload - 1) / kMaxVideoFragmentPayload);
    fragment.width = static_cast<uint16_t>(width);
    fragment.height = static_cast<uint16_t>(height);
    DatagramHeader header;
    header.kind = DatagramKind::kVideo;
    header.room_id = 500;
    header.room_key = 600;
    header.member_id = member;
    header.sequence = fragment.frame_id;
    for (size_t index = 0, offset = 0; index < fragment.count; ++index) {
      const size_t size = std::min(kMaxVideoFragmentPayload, packet.size() - offset);
      fragment.index = static_cast<uint16_t>(index);
      relay_.SendToPeer(EncodeVideoFragment(header, fragment, packet.data() + offset, size));
      offset += size;
    }
    last_ = {member, type};
  }
  // Each of |members| starts sharing a screen of |width| x |height|, shown
  // before the next starts.
  bool StartScreens(const std::vector<uint32_t>& members, int width, int height) {
    for (uint32_t member : members) {
      Send(member, LoopbackLiveConEngine::kScreenType, width, height);
      if (!Settle())
        return false;
    }
    return true;
  }
  // Waits until the stream sent last is shown as often as it was sent: the
  // datagrams before it were handled by then.
  bool Settle() {
    return shown_.WaitForFrames(static_cast<int>(last_.first), last_.second,
                                senders_[last_].sent);
  }

  // Waits until |member|'s stream |type| was shown |frames| times.
  bool WaitShown(uint32_t member, uint8_t type, int frames) {
    return shown_.WaitForFrames(static_cast<int>(member), type, frames);
  }

  int sent(uint32_t member, uint8_t type) { return senders_[{member, type}].sent; }
  ShownFrames::Stream shown(uint32_t member, uint8_t type) { return shown_.stream(member, type); }
  LoopbackLiveConEngine* engine() { return &engine_; }

 private:
  struct Sender {
    int width = 0;
    int height = 0;
    size_t next = 0;
    int sent = 0;
  };

  // The stream's next packet from its encoder; null when its size was not
  // prepared.
  const std::vector<uint8_t>* NextPacket(uint32_t member, uint8_t type, int width, int height,
                                         bool key) {
    Sender& sender = senders_[{member, type}];
    const std::vector<std::vector<uint8_t>>& packets = encoded_[{width, height}];
    if (packets.empty())
      return nullptr;
    if (key || sender.width != width || sender.height != height)
      sender.next = 0;
    sender.width = width;
    sender.height = height;
    const std::vector<uint8_t>* packet = &packets[sender.next];
    sender.next = (sender.next + 1) % packets.size();
    return packet;
  }

  base::SimpleTestTickClock clock_;
  const base::TimeTicks start_ = clock_.NowTicks();
  ShownFrames shown_;
  ScriptedRelay relay_;
  LoopbackLiveConEngine engine_;
  std::map<std::pair<int, int>, std::vector<std::vector<uint8_t>>> encoded_;
  std::map<std::pair<uint32_t, uint8_t>, Sender> senders_;
  std::map<uint32_t, uint32_t> frame_ids_;
  std::pair<uint32_t, uint8_t> last_ = {0, 0};
};

// Resets the peak resident size that VmHWM reports to the size now.
bool ResetResidentPeak() {
  FILE* file = fopen("/proc/self/clear_refs", "we");
  if (!file)
    return false;
  const bool written = fputs("5", file) >= 0;
  return fclose(file) == 0 && written;
}

// The resident growth a room's video may take: libvpx's buffers for all
// the pixels the decoders may hold (about 8.5 bytes a pixel), the frame
// handed to the room and the assembler's fragments.
long MeetingBoundKiB() {
  long kib = (LoopbackLiveConEngine::kMaxDecodedPixels * 9 + (64 << 20)) / 1024;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks in quarantine, 256 MB of them.
  kib += 256 * 1024;
#endif
  return kib * kResidentPerByte;
}

constexpr uint8_t kCamera = LoopbackLiveConEngine::kCameraType;
constexpr uint8_t kScreen = LoopbackLiveConEngine::kScreenType;

// The rows of the presenters' test.
struct MeetingRow {
  int members;  // besides this one, each with a camera on
  int camera_width;
  int camera_height;
  int screen_width;
  int screen_height;
  int presenters;  // members who share their screen in turn
};

std::vector<MeetingRow> MeetingRows() {
  std::vector<MeetingRow> rows;
  const int cameras[][3] = {{25, 1920, 1080}, {25, 1280, 720}, {16, 1280, 720}};
  const int screens[][2] = {{3840, 2160}, {2560, 1440}};
  for (const auto& camera : cameras) {
    for (const auto& screen : screens) {
      for (int presenters : {10, 16})
        rows.push_back({camera[0], camera[1], camera[2], screen[0], screen[1], presenters});
    }
  }
  return rows;
}

// Run as a child by the presenters' test, for the row LOOPBACK_MEETING
// names: the presenters share their screen one after another, each a
// second after the last one's final frame, and every member's camera sends
// a frame just before each screen starts (a camera sends all along; the
// test sends only the frames the decoders' bound is judged at). Prints the camera frames sent and shown, the presenters
// whose screen was shown, and the resident sizes before and at the peak.
TEST(LoopbackEngineChild, DISABLED_PresentersPeer) {
  const char* row_index = getenv("LOOPBACK_MEETING");
  ASSERT_TRUE(row_index);
  const MeetingRow row = MeetingRows()[static_cast<size_t>(atoi(row_index))];
  Meeting meeting;
  constexpr int kTurnMs = 1000;
  meeting.Prepare(row.camera_width, row.camera_height, row.presenters + 1);
  meeting.Prepare(row.screen_width, row.screen_height, 1);
  std::vector<int> members;
  for (int member = 1; member <= row.members + 1; ++member)
    members.push_back(member);
  meeting.Open(members);
  const bool peak_reset = ResetResidentPeak();
  const long before = base::test::ResidentKiB("VmRSS");

  auto cameras = [&] {
    for (int member = 2; member <= row.members + 1; ++member)
      meeting.Send(member, kCamera, row.camera_width, row.camera_height);
    return meeting.Settle();
  };
  bool settled = true;
  meeting.At(0);
  for (int member = 2; member <= row.members + 1; ++member) {
    meeting.Send(member, kCamera, row.camera_width, row.camera_height);
    settled &= meeting.Settle();
  }
  for (int turn = 0; turn < row.presenters; ++turn) {
    meeting.At(kTurnMs / 2 + turn * kTurnMs);
    settled &= cameras();
    meeting.Send(2 + turn, kScreen, row.screen_width, row.screen_height);
    // The screen's frame was handled once the next camera frame is shown.
    meeting.Send(2, kCamera, row.camera_width, row.camera_height);
    settled &= meeting.Settle();
  }
  int cameras_sent = 0, cameras_shown = 0, screens_shown = 0;
  for (int member = 2; member <= row.members + 1; ++member) {
    cameras_sent += meeting.sent(member, kCamera);
    const ShownFrames::Stream camera = meeting.shown(member, kCamera);
    if (camera.width == row.camera_width && camera.height == row.camera_height)
      cameras_shown += camera.frames;
    const ShownFrames::Stream screen = meeting.shown(member, kScreen);
    screens_shown += screen.frames == 1 && screen.width == row.screen_width &&
                     screen.height == row.screen_height;
  }
  printf("MEETING %d %d %d %d %ld %ld\n", settled && peak_reset ? 1 : 0, cameras_sent,
         cameras_shown, screens_shown, before, base::test::ResidentKiB("VmHWM"));
  fflush(stdout);
}

// Members take turns presenting in meetings of many cameras: each screen
// that stopped gives its share of the decoders' bound back, so every
// screen and every camera is shown while it is on, and the video takes no
// more memory than the bound allows.
TEST(LoopbackEngineMembersTest, PresentersWhoTakeTurnsAreAllSeen) {
  const std::vector<MeetingRow> rows = MeetingRows();
  for (size_t index = 0; index < rows.size(); ++index) {
    const MeetingRow& row = rows[index];
    SCOPED_TRACE(std::to_string(row.members) + " cameras of " + std::to_string(row.camera_width) +
                 "x" + std::to_string(row.camera_height) + ", " + std::to_string(row.presenters) +
                 " screens of " + std::to_string(row.screen_width) + "x" +
                 std::to_string(row.screen_height));
    std::vector<long> values;
    RunChild("LoopbackEngineChild.DISABLED_PresentersPeer",
             {"LOOPBACK_MEETING=" + std::to_string(index)}, "MEETING", &values);
    ASSERT_EQ(6u, values.size());
    EXPECT_EQ(1, values[0]) << "the child's waits ended in time";
    EXPECT_EQ(values[1], values[2]) << "every camera frame is shown";
    EXPECT_EQ(row.presenters, values[3]) << "every presenter's screen is shown";
    EXPECT_LT(values[5] - values[4], MeetingBoundKiB())
        << "resident before: " << values[4] << " KiB, peak: " << values[5] << " KiB";
  }
}

// Run as a child by the join and leave test: a room of 16 cameras at
// 1280x720 where, once a second for 30 turns, the member who came first
// leaves and another joins; each joiner shares a screen of 3840x2160 for a
// moment and keeps its camera on at a size of its own; member 2 stays and
// changes its camera's size at every turn, up and down. The cameras send
// twice a turn, so that none has been quiet for a second when another's
// key frame asks for room. Prints what the presenters' child prints.
TEST(LoopbackEngineChild, DISABLED_JoinAndLeavePeer) {
  constexpr int kMembers = 16;
  constexpr int kTurns = 30;
  constexpr int kTurnMs = 1000;
  const std::pair<int, int> sizes[] = {{640, 360}, {1280, 720}, {1920, 1080}};
  Meeting meeting;
  for (const auto& size : sizes)
    meeting.Prepare(size.first, size.second, 12);
  meeting.Prepare(3840, 2160, 1);
  // Member 2 first, then the others in the order they came.
  std::vector<int> present;
  std::map<int, std::pair<int, int>> camera_size;
  for (int member = 2; member <= kMembers + 1; ++member) {
    present.push_back(member);
    camera_size[member] = sizes[1];
  }
  auto room = [&] {
    std::vector<int> members = present;
    members.push_back(1);
    return members;
  };
  meeting.Open(room());
  const bool peak_reset = ResetResidentPeak();
  const long before = base::test::ResidentKiB("VmRSS");

  auto cameras = [&] {
    for (int member : present)
      meeting.Send(member, kCamera, camera_size[member].first, camera_size[member].second);
    return meeting.Settle();
  };
  bool settled = true;
  meeting.At(0);
  for (int member : present) {
    meeting.Send(member, kCamera, camera_size[member].first, camera_size[member].second);
    settled &= meeting.Settle();
  }
  int screens_shown = 0;
  for (int turn = 0; turn < kTurns; ++turn) {
    meeting.At(kTurnMs / 2 + turn * kTurnMs);
    const int joiner = kMembers + 2 + turn;
    present.erase(present.begin() + 1);
    present.push_back(joiner);
    meeting.OnMemberChanged(room());
    camera_size[joiner] = sizes[turn % 3];
    camera_size[2] = sizes[(turn + 1) % 3];
    settled &= cameras();
    meeting.Send(joiner, kScreen, 3840, 2160);
    meeting.Send(2, kCamera, camera_size[2].first, camera_size[2].second);
    settled &= meeting.Settle();
    const ShownFrames::Stream screen = meeting.shown(joiner, kScreen);
    screens_shown += screen.frames == 1 && screen.width == 3840;
    meeting.At(kTurnMs + turn * kTurnMs);
    settled &= cameras();
  }
  int cameras_sent = 0, cameras_shown = 0;
  for (int member = 2; member <= kMembers + 1 + kTurns; ++member) {
    cameras_sent += meeting.sent(member, kCamera);
    cameras_shown += meeting.shown(member, kCamera).frames;
  }
  printf("MEETING %d %d %d %d %ld %ld\n", settled && peak_reset ? 1 : 0, cameras_sent,
         cameras_shown, screens_shown, before, base::test::ResidentKiB("VmHWM"));
  fflush(stdout);
}

// Members leave and join for 30 turns, cameras change their size, and
// every joiner shares its screen: each is shown, as is every camera frame.
TEST(LoopbackEngineMembersTest, MembersWhoLeaveAndJoinAreAllSeen) {
  std::vector<long> values;
  RunChild("LoopbackEngineChild.DISABLED_JoinAndLeavePeer", {}, "MEETING", &values);
  ASSERT_EQ(6u, values.size());
  EXPECT_EQ(1, values[0]) << "the child's waits ended in time";
  EXPECT_EQ(values[1], values[2]) << "every camera frame is shown";
  EXPECT_EQ(30, values[3]) << "every joiner's screen is shown";
  EXPECT_LT(values[5] - values[4], MeetingBoundKiB())
      << "resident before: " << values[4] << " KiB, peak: " << values[5] << " KiB";
}

bool HasLineStartingWith(const ScopedLogCapture& log, const std::string& start) {
  for (const ScopedLogCapture::Line& line : log.lines()) {
    if (line.message.rfind(start, 0) == 0)
      return true;
  }
  return false;
}

// A screen that stops keeps its share until the room needs it: its member
// leaves the room, the room ends, or another's key frame finds no room
// while it has been quiet a second. Quiet ten seconds, it shows again from
// its first frame back. The room's decoders may hold two screens here.
TEST(LoopbackEngineMembersTest, AStoppedScreenKeepsItsShareUntilTheRoomNeedsIt) {
  enum Way { kItsMemberLeaves, kTheRoomEnds, kItGoesQuiet };
  for (Way way : {kItsMemberLeaves, kTheRoomEnds, kItGoesQuiet}) {
    SCOPED_TRACE(way == kItsMemberLeaves ? "its member leaves"
                 : way == kTheRoomEnds   ? "the room ends"
                                         : "it goes quiet");
    constexpr int kWidth = 640, kHeight = 360;
    Meeting meeting(2 * kWidth * kHeight);
    meeting.Prepare(kWidth, kHeight, 4);
    meeting.Open({1, 2, 3, 4});
    ScopedLogCapture log;
    meeting.At(0);
    ASSERT_TRUE(meeting.StartScreens({2, 3}, kWidth, kHeight));
    // No room for a third, and the two send.
    meeting.Send(4, kScreen, kWidth, kHeight);
    meeting.Send(2, kScreen, kWidth, kHeight);
    ASSERT_TRUE(meeting.Settle());
    EXPECT_EQ(0, meeting.shown(4, kScreen).frames);
    if (way == kItsMemberLeaves) {
      meeting.OnMemberChanged({1, 2, 4});
      meeting.Send(4, kScreen, kWidth, kHeight, /*key=*/true);
      ASSERT_TRUE(meeting.WaitShown(4, kScreen, 1)) << "member 3's share went with it";
      continue;
    }
    if (way == kTheRoomEnds) {
      // The next room starts with every share free and no picture of the
      // last: member 3's interframe waits, member 4 and 2 are shown.
      meeting.Reopen({1, 2, 3, 4});
      meeting.Send(3, kScreen, kWidth, kHeight);
      meeting.Send(4, kScreen, kWidth, kHeight, /*key=*/true);
      meeting.Send(2, kScreen, kWidth, kHeight, /*key=*/true);
      ASSERT_TRUE(meeting.WaitShown(2, kScreen, 3));
      EXPECT_EQ(1, meeting.shown(4, kScreen).frames);
      EXPECT_EQ(1, meeting.shown(3, kScreen).frames);
      continue;
    }
    // Member 2's screen goes on; member 3's went quiet at 0.
    for (int ms = 500; ms <= 10000; ms += 500) {
      meeting.At(ms);
      meeting.Send(2, kScreen, kWidth, kHeight);
      ASSERT_TRUE(meeting.Settle());
    }
    // Its interframe is shown: nobody needed its room. Once member 2's
    // next frame is shown, it was handled.
    meeting.Send(3, kScreen, kWidth, kHeight);
    meeting.Send(2, kScreen, kWidth, kHeight);
    ASSERT_TRUE(meeting.Settle());
    EXPECT_EQ(2, meeting.shown(3, kScreen).frames);
    const std::string gave_way = "vp8 decoder of member 3 screen: quiet for ";
    EXPECT_FALSE(HasLineStartingWith(log, gave_way));
    // Quiet a second, it gives way to member 4's next key frame.
    meeting.At(11100);
    meeting.Send(2, kScreen, kWidth, kHeight);
    meeting.Send(4, kScreen, kWidth, kHeight, /*key=*/true);
    ASSERT_TRUE(meeting.WaitShown(4, kScreen, 1));
    EXPECT_TRUE(HasLineStartingWith(log, gave_way));
  }
}

// A key frame that finds no room even once the quiet streams gave theirs
// lets none of them go: a screen quiet 1.1 s shows its next ten frames,
// whether the key frame was a real picture of 1280x720 or a sender's
// ten bytes that declare it. The room's decoders may hold two screens
// of 640x360.
TEST(LoopbackEngineMembersTest, AKeyFrameThatStillFindsNoRoomLetsNoStreamGo) {
  constexpr int kWidth = 640, kHeight = 360;
  for (bool real_picture : {true, false}) {
    SCOPED_TRACE(real_picture ? "a real key frame" : "a key frame's header alone");
    Meeting meeting(2 * kWidth * kHeight);
    meeting.Prepare(kWidth, kHeight, 12);
    meeting.Prepare(1280, 720, 1);
    meeting.Open({1, 2, 3, 4});
    ScopedLogCapture log;
    meeting.At(0);
    ASSERT_TRUE(meeting.StartScreens({2, 3}, kWidth, kHeight));
    meeting.At(1100);
    meeting.Send(2, kScreen, kWidth, kHeight);
    if (real_picture)
      meeting.Send(4, kScreen, 1280, 720);
    else
      meeting.SendPacket(4, kScreen, 1280, 720, HugeKeyFrame(1280, 720));
    for (int frame = 0; frame < 10; ++frame)
      meeting.Send(3, kScreen, kWidth, kHeight);
    // Once member 2's next frame is shown, all before it was handled.
    meeting.Send(2, kScreen, kWidth, kHeight);
    ASSERT_TRUE(meeting.Settle());
    EXPECT_EQ(0, meeting.shown(4, kScreen).frames);
    EXPECT_EQ(11, meeting.shown(3, kScreen).frames) << "its first and its next ten";
    EXPECT_FALSE(HasLineStartingWith(log, "vp8 decoder of member 3 screen: quiet for "));
  }
}

// A screen that gave way shows nothing while the others who hold the room
// send, though its own key frames come (its member's tile shows the avatar
// after five seconds without a frame), and shows again at its first key
// frame that finds room, once one of them has been quiet a second. The
// room's decoders may hold two screens here.
TEST(LoopbackEngineMembersTest, AScreenThatGaveWayShowsAgainAtItsFirstKeyFrameThatFindsRoom) {
  constexpr int kWidth = 640, kHeight = 360;
  Meeting meeting(2 * kWidth * kHeight);
  // A key frame every 30 frames, as the engine's encoder makes them.
  meeting.Prepare(kWidth, kHeight, 30);
  meeting.Open({1, 2, 3, 4});
  meeting.At(0);
  ASSERT_TRUE(meeting.StartScreens({2, 3}, kWidth, kHeight));
  meeting.At(1100);
  meeting.Send(2, kScreen, kWidth, kHeight);
  meeting.Send(4, kScreen, kWidth, kHeight);
  ASSERT_TRUE(meeting.Settle()) << "member 3, quiet 1.1 s, gave way to member 4";
  // 60 frames over 6 s at 10 a second, two of them key frames, while
  // members 2 and 4 send as often.
  int ms = 1100;
  for (int frame = 0; frame < 60; ++frame) {
    meeting.At(ms += 100);
    meeting.Send(3, kScreen, kWidth, kHeight);
    for (uint32_t member : {2, 4})
      meeting.Send(member, kScreen, kWidth, kHeight);
    ASSERT_TRUE(meeting.Settle());
  }
  EXPECT_EQ(1, meeting.shown(3, kScreen).frames) << "only its frame before it gave way";
  EXPECT_EQ(meeting.sent(2, kScreen), meeting.shown(2, kScreen).frames);
  // Member 2 stops; a second later member 3's next key frame takes its room.
  for (int frame = 0; frame < 11; ++frame) {
    meeting.At(ms += 100);
    meeting.Send(3, kScreen, kWidth, kHeight);
    meeting.Send(4, kScreen, kWidth, kHeight);
    ASSERT_TRUE(meeting.Settle());
  }
  EXPECT_EQ(1, meeting.shown(3, kScreen).frames);
  meeting.Send(3, kScreen, kWidth, kHeight, /*key=*/true);
  meeting.Send(3, kScreen, kWidth, kHeight);
  ASSERT_TRUE(meeting.WaitShown(3, kScreen, 3));
  // Member 2 now waits for room as member 3 did.
  meeting.Send(2, kScreen, kWidth, kHeight);
  meeting.Send(4, kScreen, kWidth, kHeight);
  ASSERT_TRUE(meeting.Settle());
  EXPECT_EQ(meeting.sent(2, kScreen) - 1, meeting.shown(2, kScreen).frames);
}

// While one lives, what the engine reads as the real clock is the real
// clock moved on by the pauses skipped: a stream pauses for seconds that
// take none, and all else the engine times runs in real time.
class SkippedPauses {
 public:
  SkippedPauses() : overrides_(nullptr, &Now) {}
  ~SkippedPauses() { skipped_us().store(0); }
  SkippedPauses(const SkippedPauses&) = delete;
  SkippedPauses& operator=(const SkippedPauses&) = delete;

  void Skip(base::TimeDelta pause) { skipped_us() += pause.InMicroseconds(); }

 private:
  static std::atomic<int64_t>& skipped_us() {
    static std::atomic<int64_t> skipped{0};
    return skipped;
  }
  static base::TimeTicks Now() {
    return base::subtle::TimeTicksNowIgnoringOverride() +
           base::TimeDelta::FromMicroseconds(skipped_us().load());
  }

  base::subtle::ScopedTimeClockOverrides overrides_;
};

// A still picture as the program hands it to SendVideo: a camera's in
// I420, a shared screen's in NV12.
class Capture {
 public:
  Capture(int32_t kind, int width, int height)
      : info_{width, height, kind}, bytes_(static_cast<size_t>(width) * height * 3 / 2, 128) {
    for (int i = 0; i < width * height; ++i)
      bytes_[static_cast<size_t>(i)] = static_cast<uint8_t>((i % width) / 16 % 2 ? 200 : 40);
  }
  int SendTo(LoopbackLiveConEngine* engine) {
    unsigned char* planes[2] = {bytes_.data(),
                                bytes_.data() + static_cast<size_t>(info_.width) * info_.height};
    return engine->SendVideo(7, reinterpret_cast<unsigned char*>(planes),
                             static_cast<int>(bytes_.size()), &info_);
  }
  uint8_t type() const {
    return info_.kind == LoopbackLiveConEngine::kCameraKind ? kCamera : kScreen;
  }

 private:
  MultiMediaComponent::ILiveConEngine::VideoInfo info_;
  std::vector<uint8_t> bytes_;
};

// A camera turned off and on, or a share stopped and started at the same
// size, comes back as the sender's encoder goes on: interframes, its next
// key frame up to 30 frames away. Every one of them is shown however long
// the pause was, on the engines' real clock; the other stream of the same
// member, which went on, tells when all before it was handled.
TEST_F(LoopbackEngineTest, AStreamThatPausesShowsFromItsFirstFrameBack) {
  struct Row {
    const char* name;
    int32_t kind;
    int width;
    int height;
    int pause_s;
  };
  const Row rows[] = {
      {"a camera off for 11 s", LoopbackLiveConEngine::kCameraKind, 320, 240, 11},
      {"a camera off for ten minutes", LoopbackLiveConEngine::kCameraKind, 320, 240, 600},
      {"a share stopped for 11 s and started at the same size",
       LoopbackLiveConEngine::kScreenKind, 640, 360, 11},
  };
  SkippedPauses pauses;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackLiveConEngine sender, receiver;
    RecordingCallback sender_callback, shown;
    ASSERT_EQ(0, OpenEngine(&sender, &sender_callback, relay_.port(), 1, 500, 600));
    ASSERT_EQ(0, OpenEngine(&receiver, &shown, relay_.port(), 2, 500, 600));
    ASSERT_TRUE(sender_callback.WaitFor([&] { return sender_callback.open_count_locked() == 1; }));
    ASSERT_TRUE(shown.WaitFor([&] { return shown.open_count_locked() == 1; }));
    Capture paused(row.kind, row.width, row.height);
    Capture other(row.kind == LoopbackLiveConEngine::kCameraKind
                      ? LoopbackLiveConEngine::kScreenKind
                      : LoopbackLiveConEngine::kCameraKind,
                  row.width, row.height);
    for (int frame = 1; frame <= 3; ++frame) {
      ASSERT_EQ(0, paused.SendTo(&sender));
      ASSERT_TRUE(shown.WaitFor([&] { return shown.frame_count_locked(paused.type()) == frame; }));
    }
    pauses.Skip(base::TimeDelta::FromSeconds(row.pause_s));
    ASSERT_EQ(0, other.SendTo(&sender));
    ASSERT_TRUE(shown.WaitFor([&] { return shown.frame_count_locked(other.type()) == 1; }));
    for (int frame = 0; frame < 25; ++frame)
      ASSERT_EQ(0, paused.SendTo(&sender));
    ASSERT_EQ(0, other.SendTo(&sender));
    ASSERT_TRUE(shown.WaitFor([&] { return shown.frame_count_locked(other.type()) == 2; }));
    EXPECT_EQ(25, shown.frame_count(paused.type()) - 3) << "of the 25 frames after the pause";
    receiver.Close();
    sender.Close();
  }
}

// A network stall of 10 s, the sender's frames lost all along, on the
// engine's real clock: the stream shows from its first frame after it.
TEST(LoopbackEngineMembersTest, AStreamShowsFromItsFirstFrameAfterATenSecondStall) {
  constexpr int kWidth = 320, kHeight = 240;
  SkippedPauses pauses;
  Meeting meeting(LoopbackLiveConEngine::kMaxDecodedPixels, base::DefaultTickClock::GetInstance());
  // No key frame but the first.
  meeting.Prepare(kWidth, kHeight, 3 + 100 + 25);
  meeting.Open({1, 2, 3});
  for (int frame = 0; frame < 3; ++frame) {
    meeting.Send(2, kCamera, kWidth, kHeight);
    ASSERT_TRUE(meeting.Settle());
  }
  // Ten frames a second.
  for (int frame = 0; frame < 100; ++frame)
    meeting.Lose(2, kCamera, kWidth, kHeight);
  pauses.Skip(base::TimeDelta::FromSeconds(10));
  // Member 3's frames tell when all before them was handled.
  meeting.Send(3, kCamera, kWidth, kHeight);
  ASSERT_TRUE(meeting.Settle());
  for (int frame = 0; frame < 25; ++frame)
    meeting.Send(2, kCamera, kWidth, kHeight);
  meeting.Send(3, kCamera, kWidth, kHeight);
  ASSERT_TRUE(meeting.Settle());
  EXPECT_EQ(25, meeting.shown(2, kCamera).frames - 3) << "of the 25 frames after the stall";
}

std::vector<std::string> StatisticsLines(const ScopedLogCapture& log) {
  std::vector<std::string> lines;
  for (const ScopedLogCapture::Line& line : log.lines()) {
    if (line.message.rfind("loopback engine: statistics ", 0) == 0)
      lines.push_back(line.message);
  }
  return lines;
}

// Close tells what went out and what came in from each member of the room
// since Open: a member who sent nothing is listed with zeros, a stranger
// whose datagrams were dropped is not, and the next room counts afresh.
TEST(LoopbackEngineStatisticsTest, CloseLogsWhatEachMemberSentUs) {
  ScriptedRelay relay;
  ASSERT_TRUE(relay.Start());
  RecordingCallback callback;
  LoopbackLiveConEngine engine;
  OpenAtScriptedRelay(&engine, &callback, &relay, {1, 2, 3});

  // Ours: two audio frames and one camera frame.
  std::vector<int16_t> silence(2 * kFrame, 0);
  ASSERT_EQ(static_cast<int>(silence.size() * 2),
            engine.Send(silence.data(), static_cast<uint16_t>(silence.size() * 2)));
  std::vector<uint8_t> camera(64 * 48 * 3 / 2, 90);
  unsigned char* planes[2] = {camera.data(), camera.data() + 64 * 48};
  MultiMediaComponent::ILiveConEngine::VideoInfo info = {64, 48,
                                                         LoopbackLiveConEngine::kCameraKind};
  ASSERT_EQ(0, engine.SendVideo(7, reinterpret_cast<unsigned char*>(planes), 0, &info));

  // Member 2: three audio packets and two camera frames; stranger 7: one
  // of each. The datagrams arrive in order, so once member 2's second
  // frame is shown everything before it was handled.
  relay.SendToPeer(AudioDatagram(7, 0));
  relay.SendToPeer(CameraDatagram(7, 1));
  for (uint32_t sequence = 0; sequence < 3; ++sequence)
    relay.SendToPeer(AudioDatagram(2, sequence));
  relay.SendToPeer(CameraDatagram(2, 1));
  relay.SendToPeer(CameraDatagram(2, 2));
  ASSERT_TRUE(callback.WaitFor([&] { return callback.frame_count_locked() == 2; }));

  {
    ScopedLogCapture log;
    engine.Close();
    EXPECT_EQ((std::vector<std::string>{
                  "loopback engine: statistics room 500 member 1 (self) audio_sent:2 video_sent:1",
                  "loopback engine: statistics room 500 member 2 audio_recv:3 video_recv:2",
                  "loopback engine: statistics room 500 member 3 audio_recv:0 video_recv:0",
              }),
              StatisticsLines(log));
  }

  // The next room: nothing sent or heard there yet; a second Close (as the
  // destructor makes) writes nothing more.
  OpenAtScriptedRelay(&engine, &callback, &relay, {1, 2});
  ScopedLogCapture log;
  engine.Close();
  engine.Close();
  EXPECT_EQ((std::vector<std::string>{
                "loopback engine: statistics room 500 member 1 (self) audio_sent:0 video_sent:0",
                "loopback engine: statistics room 500 member 2 audio_recv:0 video_recv:0",
            }),
            StatisticsLines(log));
}

std::vector<std::string> FirstMediaLines(const ScopedLogCapture& log) {
  std::vector<std::string> lines;
  for (const ScopedLogCapture::Line& line : log.lines()) {
    if (line.message.rfind("loopback engine: first ", 0) == 0)
      lines.push_back(line.message);
  }
  return lines;
}

// A member's first audio packet and first video frame are logged as they
// arrive, once each per room; a stranger's dropped datagrams are not.
TEST(LoopbackEngineStatisticsTest, TheFirstAudioAndFrameOfEachMemberAreLoggedOnce) {
  ScriptedRelay relay;
  ASSERT_TRUE(relay.Start());
  RecordingCallback callback;
  LoopbackLiveConEngine engine;
  ScopedLogCapture log;
  OpenAtScriptedRelay(&engine, &callback, &relay, {1, 2, 3});
  // In order: once member 2's second frame is shown, all was handled.
  relay.SendToPeer(AudioDatagram(7, 0));
  relay.SendToPeer(CameraDatagram(7, 1));
  for (uint32_t sequence = 0; sequence < 3; ++sequence)
    relay.SendToPeer(AudioDatagram(2, sequence));
  relay.SendToPeer(AudioDatagram(3, 0));
  relay.SendToPeer(CameraDatagram(2, 1));
  relay.SendToPeer(CameraDatagram(2, 2));
  ASSERT_TRUE(callback.WaitFor([&] { return callback.frame_count_locked() == 2; }));
  engine.Close();
  EXPECT_EQ((std::vector<std::string>{
                "loopback engine: first audio from member 2 of room 500",
                "loopback engine: first audio from member 3 of room 500",
                "loopback engine: first video frame from member 2 of room 500",
            }),
            FirstMediaLines(log));

  // The next room logs its first media again.
  OpenAtScriptedRelay(&engine, &callback, &relay, {1, 2});
  relay.SendToPeer(AudioDatagram(2, 10));
  relay.SendToPeer(CameraDatagram(2, 3));
  ASSERT_TRUE(callback.WaitFor([&] { return callback.frame_count_locked() == 3; }));
  engine.Close();
  const std::vector<std::string> lines = FirstMediaLines(log);
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ("loopback engine: first audio from member 2 of room 500", lines[3]);
  EXPECT_EQ("loopback engine: first video frame from member 2 of room 500", lines[4]);
}

// The engine's thread runs as an audio thread: one log line per Open says
// what the system granted, and the kernel shows that on the thread.
TEST(LoopbackEngineSchedulingTest, TheEnginesThreadAsksForAudioScheduling) {
  ScriptedRelay relay;
  ASSERT_TRUE(relay.Start());
  RecordingCallback callback;
  LoopbackLiveConEngine engine;
  ScopedLogCapture log;
  OpenAtScriptedRelay(&engine, &callback, &relay, {1, 2});
  int policy = -1;
  DIR* tasks = opendir("/proc/self/task");
  ASSERT_NE(nullptr, tasks);
  while (dirent* entry = readdir(tasks)) {
    char comm[32] = {};
    FILE* file = fopen(("/proc/self/task/" + std::string(entry->d_name) + "/comm").c_str(), "r");
    if (!file)
      continue;
    if (fgets(comm, sizeof(comm), file) && std::string(comm) == "LoopbackEngine\n")
      policy = sched_getscheduler(atoi(entry->d_name));
    fclose(file);
  }
  closedir(tasks);
  engine.Close();

  std::vector<std::string> lines;
  for (const ScopedLogCapture::Line& line : log.lines()) {
    if (line.message.rfind("thread LoopbackEngine: ", 0) == 0)
      lines.push_back(line.message);
  }
  ASSERT_EQ(1u, lines.size());
  ASSERT_NE(-1, policy) << "no thread named LoopbackEngine";
  const bool realtime = lines[0].find(": real-time scheduling") != std::string::npos;
  EXPECT_EQ(realtime ? SCHED_RR : SCHED_OTHER, policy & ~SCHED_RESET_ON_FORK) << lines[0];
}

// The relay acknowledges a hello only for a member of the room's list,
// given on its command line or by the signalling stand-in over the control
// connection on the relay's own port number (TCP). A room no list names
// is open.
TEST_F(LoopbackEngineTest, TheRelayAdmitsOnlyTheRoomsMembers) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to;
  memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_port = htons(relay_.port());
  to.sin_addr.s_addr = htonl(kLoopbackIpv4);
  auto hello = [&](uint32_t member, uint32_t room_id = 500) {
    DatagramHeader header;
    header.kind = DatagramKind::kHello;
    header.room_id = room_id;
    header.room_key = 600;
    header.member_id = member;
    const std::vector<uint8_t> datagram = EncodeDatagram(header, nullptr, 0);
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  };
  // The relay answers in order: the ack of member 1 comes after whatever
  // it made of member 9's hello.
  auto next_ack = [&]() -> int64_t {
    pollfd waiting = {fd, POLLIN, 0};
    if (poll(&waiting, 1, 10000) <= 0)
      return -1;
    uint8_t buffer[256];
    const ssize_t size = recv(fd, buffer, sizeof(buffer), 0);
    DatagramHeader header;
    const uint8_t* payload = nullptr;
    size_t payload_size = 0;
    if (size <= 0 || !DecodeDatagram(buffer, static_cast<size_t>(size), &header, &payload,
                                     &payload_size) ||
        header.kind != DatagramKind::kHelloAck) {
      return -1;
    }
    return header.member_id;
  };
  hello(9);
  hello(1);
  EXPECT_EQ(1, next_ack()) << "member 9 is not in room 500";
  hello(9, 777);
  EXPECT_EQ(9, next_ack()) << "room 777 has no list";

  // The signalling stand-in tells the relay of member 9.
  const int control = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(control, 0);
  ASSERT_EQ(0, connect(control, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
  const std::string line = R"({"op": "members", "room_id": 500, "room_key": 600, "members": [9]})"
                           "\n";
  ASSERT_EQ(static_cast<ssize_t>(line.size()), send(control, line.data(), line.size(), 0));
  std::string answer;
  char byte;
  while (answer.find('\n') == std::string::npos && recv(control, &byte, 1, 0) == 1)
    answer += byte;
  EXPECT_EQ("{\"ok\": true}\n", answer);
  close(control);
  hello(9);
  EXPECT_EQ(9, next_ack());
  hello(1);
  EXPECT_EQ(1, next_ack()) << "the members told before stay";
  close(fd);
}

// Run as a child by the two-process test: joins the room, talks a tone
// and prints the levels of both tones in what it heard.
TEST(LoopbackEngineChild, DISABLED_TonePeer) {
  const char* port = getenv("LOOPBACK_RELAY_PORT");
  const char* member = getenv("LOOPBACK_MEMBER");
  const char* tone = getenv("LOOPBACK_TONE_HZ");
  ASSERT_TRUE(port && member && tone);
  RecordingCallback callback;
  LoopbackLiveConEngine engine;
  ASSERT_EQ(0, OpenEngine(&engine, &callback, static_cast<uint16_t>(atoi(port)),
                          static_cast<uint32_t>(atoi(member)), 900, 901, {11, 12}));
  ASSERT_TRUE(callback.WaitFor([&] { return callback.open_count_locked() == 1; }));
  double phase = 0;
  std::vector<int16_t> heard, out(kFrame);
  for (int i = 0; i < 150; ++i) {
    std::vector<int16_t> frame = ToneFrame(atof(tone), &phase);
    engine.Send(frame.data(), static_cast<uint16_t>(frame.size() * 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(LoopbackLiveConEngine::kFrameMs));
    engine.GetAudioData(out.data(), static_cast<uint16_t>(out.size() * 2));
    heard.insert(heard.end(), out.begin(), out.end());
  }
  printf("TONES %.0f %.0f\n", ToneLevel(heard, 440), ToneLevel(heard, 1000));
  fflush(stdout);
  engine.Close();
}

TEST_F(LoopbackEngineTest, TwoProcessesHearEachOtherOnly) {
  const std::string port = std::to_string(relay_.port());
  Child low, high;
  auto start = [&](Child* child, const char* member, const char* hz) {
    return child->Start({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                         "--gtest_filter=LoopbackEngineChild.DISABLED_TonePeer"},
                        {"LOOPBACK_RELAY_PORT=" + port, std::string("LOOPBACK_MEMBER=") + member,
                         std::string("LOOPBACK_TONE_HZ=") + hz});
  };
  ASSERT_TRUE(start(&low, "11", "440"));
  ASSERT_TRUE(start(&high, "12", "1000"));
  auto levels = [](Child* child, double* at440, double* at1000) {
    for (std::string line = child->ReadLine(static_cast<int>(base::test::ScaledTimeout().count())); !line.empty();
         line = child->ReadLine(static_cast<int>(base::test::ScaledTimeout().count()))) {
      if (sscanf(line.c_str(), "TONES %lf %lf", at440, at1000) == 2)
        return true;
    }
    return false;
  };
  double low440 = 0, low1000 = 0, high440 = 0, high1000 = 0;
  ASSERT_TRUE(levels(&low, &low440, &low1000));
  ASSERT_TRUE(levels(&high, &high440, &high1000));
  EXPECT_EQ(0, low.Wait());
  EXPECT_EQ(0, high.Wait());
  EXPECT_GT(low1000, 100 * low440) << "the 440 Hz side hears 1000 Hz only";
  EXPECT_GT(high440, 100 * high1000) << "the 1000 Hz side hears 440 Hz only";
  EXPECT_GT(low1000, 1000.0);
  EXPECT_GT(high440, 1000.0);
}

}  // namespace
}  // namespace loopback
