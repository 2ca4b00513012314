/*
 * Runs one member's side of a room: it encodes audio with Opus and pictures with a Vp8Encoder,
 * sends them to a relay over UDP, and decodes what other members send. Outgoing media is encoded
 * on the thread that calls Send or SendVideo, under a separate lock for each. Incoming datagrams
 * are read by one thread started in Open, filtered by room and membership, then mixed for
 * GetAudioData or pushed to the callback as pictures. After Open, media flows once the relay's
 * acknowledgement has set open_. Close joins the thread before freeing the state it uses without a
 * lock.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_live_con_engine.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include <libyuv/convert.h>
#include <opus/opus.h>

#include "base/logging.h"
#include "base/threading/thread_priority.h"

namespace loopback {

namespace {

// Requested for both directions. The fragments of a video frame leave in one unpaced burst on a
// non-blocking socket, so what the buffer cannot take is lost. The kernel may grant less.
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
// The largest Opus frame (120 ms) at 48 kHz.
constexpr int kMaxDecodedSamples = 5760;
constexpr int kMaxOpusPacket = 1500;
// A gap this long or shorter is filled by the decoder's concealment.
constexpr uint32_t kMaxConcealedFrames = 3;
// More members than any room holds: a bound, not a policy.
constexpr size_t kMaxDecoders = 256;
// Members counted for the statistics over a room's life, departed ones
// included; a bound, not a policy.
constexpr size_t kMaxCountedMembers = 4096;
constexpr int kCameraBitrateKbps = 1200;
constexpr int kScreenBitrateKbps = 2500;
constexpr int kKeyFrameInterval = 30;

// Counts from the origin of TimeTicks, so the result orders and spaces frames but is not a time of
// day.
int64_t NowMs() {
  return (base::TimeTicks::Now() - base::TimeTicks()).InMilliseconds();
}

}  // namespace

// State of one outgoing stream. Camera and screen have one each, so their frame numbers and
// encoder history do not mix. Close drops them, and the next room starts again at frame 0.
struct LoopbackLiveConEngine::VideoSender {
  explicit VideoSender(int bitrate_kbps) : encoder(bitrate_kbps, kKeyFrameInterval) {}

  Vp8Encoder encoder;
  std::vector<uint8_t> packet;
  uint32_t frame_id = 0;
};

// The clock serves video assembly and decoding; audio and the opening timeout read TimeTicks::Now
// themselves. max_decoded_pixels fills a single budget that the video decoders share through a
// pointer.
LoopbackLiveConEngine::LoopbackLiveConEngine(int open_timeout_ms,
                                             base::TickClock* clock,
                                             int64_t max_decoded_pixels)
    : open_timeout_ms_(open_timeout_ms),
      clock_(clock),
      video_budget_(max_decoded_pixels),
      mixer_(kSampleRate) {}

LoopbackLiveConEngine::~LoopbackLiveConEngine() {
  Close();
}

void LoopbackLiveConEngine::SetLogWriter(MultiMediaComponent::IChannelLogWriter* /*writer*/,
                                         int /*mode*/) {
  // This engine logs through the program's own log.
}

// The block itself is not read; a length of zero or less is refused.
int LoopbackLiveConEngine::SetEngintInfo(const void* /*block*/, int length) {
  return length > 0 ? 0 : -1;
}

int LoopbackLiveConEngine::SetClientID(uint64_t /*client_id*/) {
  return 0;
}

int LoopbackLiveConEngine::GetInviteInfo(void** data, int* length) {
  if (data)
    *data = nullptr;
  if (length)
    *length = 0;
  return 0;
}

// Success means that the thread is running, not that the room is joined: that is told later
// through OnOpenSuccess, or OnError after the timeout. Socket, wake pipe and encoder are taken in
// that order, and a failure releases those taken before it. Only the first relay in the list is
// used.
int LoopbackLiveConEngine::Open(MultiMediaComponent::ILiveConEngineCallback* callback,
                                uint32_t /*account_id*/,
                                uint32_t member_id,
                                uint32_t room_id,
                                uint64_t room_key,
                                MultiMediaComponent::LiveConSvrAddrArray* relays,
                                uint32_t /*reserved*/,
                                const std::vector<int>& member_ids,
                                unsigned char* /*signatures*/,
                                int /*signature_count*/,
                                bool /*encrypt*/,
                                int /*fixed_four*/,
                                uint32_t /*business_id*/,
                                bool /*flag*/,
                                MultiMediaComponent::WorkMode /*work_mode*/,
                                const MultiMediaComponent::ChannelConfig& /*channel*/) {
  if (!thread_.is_null()) {
    LOG(WARNING) << "loopback engine: Open while open";
    return -1;
  }
  if (!callback || !relays || relays->count == 0 || relays->ports[0] == 0) {
    LOG(WARNING) << "loopback engine: Open without a callback or a relay";
    return -1;
  }
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    LOG(WARNING) << "loopback engine: socket" << ": " << strerror(errno);
    return -1;
  }
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof(kSocketBufferBytes));
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof(kSocketBufferBytes));
  sockaddr_in relay;
  memset(&relay, 0, sizeof(relay));
  relay.sin_family = AF_INET;
  relay.sin_port = htons(relays->ports[0]);
  // The relay list carries IPv4 addresses as numbers, most significant
  // byte first: 127.0.0.5 is 0x7F000005.
  relay.sin_addr.s_addr = htonl(relays->ipv4[0]);
  // Connected: the kernel then hands us only the relay's datagrams.
  if (connect(fd, reinterpret_cast<sockaddr*>(&relay), sizeof(relay)) != 0) {
    LOG(WARNING) << "loopback engine: connect" << ": " << strerror(errno);
    close(fd);
    return -1;
  }
  if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    LOG(WARNING) << "loopback engine: pipe" << ": " << strerror(errno);
    close(fd);
    return -1;
  }
  int error = 0;
  encoder_ = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  if (!encoder_) {
    LOG(WARNING) << "loopback engine: opus encoder: " << opus_strerror(error);
    close(fd);
    close(wake_pipe_[0]);
    close(wake_pipe_[1]);
    // Marked as closed, so that a later Close does not close descriptors that may by then belong
    // to something else.
    wake_pipe_[0] = wake_pipe_[1] = -1;
    return -1;
  }
  {
    std::lock_guard<std::mutex> hold(socket_lock_);
    socket_ = fd;
  }
  // What ThreadMain reads has to be in place before the thread is created below: the socket, the
  // callback, and the room and member numbers its first hello carries.
  EnterRoom(callback, member_id, room_id, room_key, member_ids);
  // The counters run on from room to room; these baselines let LogRoomStatistics report this room
  // alone. With 500 packets sent before and 620 at the end, it logs 120.
  audio_sent_at_open_ = audio_packets_sent_;
  video_sent_at_open_ = video_frames_sent_;
  // Has to be false before the thread starts, because the acknowledgement is reported only when it
  // turns open_ from false to true.
  open_ = false;
  paused_ = false;
  LOG(WARNING) << "loopback engine: open room " << room_id << " member " << member_id
               << " relay " << inet_ntoa(relay.sin_addr) << ":" << relays->ports[0];
  if (!base::PlatformThread::Create(0, this, &thread_)) {
    LOG(WARNING) << "loopback engine: no thread";
    // There is no thread to join, but the socket, pipe and encoder are held by now, and Close
    // releases them.
    Close();
    return -1;
  }
  return 0;
}

// Enters the room without socket, thread or encoder and counts as joined at once. Send then drops
// its samples for want of an encoder, and SendDatagram returns early.
void LoopbackLiveConEngine::OpenWithoutRelayForTesting(
    MultiMediaComponent::ILiveConEngineCallback* callback,
    uint32_t member_id,
    uint32_t room_id,
    uint64_t room_key,
    const std::vector<int>& member_ids) {
  EnterRoom(callback, member_id, room_id, room_key, member_ids);
  open_ = true;
}

void LoopbackLiveConEngine::EnterRoom(MultiMediaComponent::ILiveConEngineCallback* callback,
                                      uint32_t member_id,
                                      uint32_t room_id,
                                      uint64_t room_key,
                                      const std::vector<int>& member_ids) {
  {
    std::lock_guard<std::mutex> hold(members_lock_);
    member_ids_ = member_ids;
    ++members_version_;
  }
  room_members_.clear();
  // One behind the current version, so the first IsRoomMember call sees a difference and copies
  // the list.
  room_members_version_ = members_version_ - 1;
  received_.clear();
  callback_ = callback;
  member_id_ = member_id;
  room_id_ = room_id;
  room_key_ = room_key;
  stopping_ = false;
}

// The order matters. The bye needs the socket, so it goes first; the thread must be joined before
// the socket, pipe and decoders go. The encoders are freed under the send locks because Send and
// SendVideo may be running on other threads. While the thread runs, Close must not be called from
// a callback made on it, for a thread cannot join itself.
int LoopbackLiveConEngine::Close() {
  // Nothing was opened, or Close has already run. The callback is tested too, because a room
  // entered for testing has neither thread nor socket.
  if (thread_.is_null() && socket_ < 0 && !callback_)
    return 0;
  if (open_.exchange(false))
    SendHello(DatagramKind::kBye);
  StopThread();
  {
    std::lock_guard<std::mutex> hold(socket_lock_);
    if (socket_ >= 0)
      close(socket_);
    socket_ = -1;
  }
  LogRoomStatistics();
  for (int& end : wake_pipe_) {
    if (end >= 0)
      close(end);
    end = -1;
  }
  for (auto& entry : decoders_)
    opus_decoder_destroy(entry.second);
  decoders_.clear();
  last_audio_sequence_.clear();
  video_decoders_.clear();
  assembler_.Clear();
  mixer_.Clear();
  {
    std::lock_guard<std::mutex> hold(send_audio_lock_);
    if (encoder_)
      opus_encoder_destroy(encoder_);
    encoder_ = nullptr;
    capture_.clear();
  }
  {
    std::lock_guard<std::mutex> hold(send_video_lock_);
    video_senders_.clear();
  }
  callback_ = nullptr;
  LOG(WARNING) << "loopback engine: closed room " << room_id_;
  return 0;
}

// Finds or creates a member's counters. Null means that the table is full and the member is new:
// its media still plays, but uncounted.
LoopbackLiveConEngine::MemberCounts* LoopbackLiveConEngine::CountsOf(uint32_t member_id) {
  auto found = received_.find(member_id);
  if (found != received_.end())
    return &found->second;
  if (received_.size() >= kMaxCountedMembers)
    return nullptr;
  return &received_[member_id];
}

// Has to run after the thread has stopped, as received_ has no lock.
void LoopbackLiveConEngine::LogRoomStatistics() {
  LOG(WARNING) << "loopback engine: statistics room " << room_id_ << " member " << member_id_
               << " (self) audio_sent:" << audio_packets_sent_ - audio_sent_at_open_
               << " video_sent:" << video_frames_sent_ - video_sent_at_open_;
  // Every member the room lists now, and whoever was heard before leaving.
  std::map<uint32_t, MemberCounts> members = received_;
  {
    std::lock_guard<std::mutex> hold(members_lock_);
    // The subscript alone creates an entry with zero counts, so a listed member who sent nothing
    // still gets a line.
    for (int id : member_ids_)
      members[static_cast<uint32_t>(id)];
  }
  members.erase(member_id_);
  for (const auto& entry : members) {
    LOG(WARNING) << "loopback engine: statistics room " << room_id_ << " member " << entry.first
                 << " audio_recv:" << entry.second.audio_packets
                 << " video_recv:" << entry.second.video_frames;
  }
  received_.clear();
}

void LoopbackLiveConEngine::StopThread() {
  if (thread_.is_null())
    return;
  // Set before the byte is written, so the thread finds it true when poll returns. Without the
  // byte, poll could sleep on for up to a second.
  stopping_ = true;
  const char wake = 1;
  ssize_t ignored = write(wake_pipe_[1], &wake, 1);
  (void)ignored;
  base::PlatformThread::Join(thread_);
  thread_ = base::PlatformThreadHandle();
}

int LoopbackLiveConEngine::SetAppCmd(int command, unsigned char* /*payload*/, int length) {
  LOG(WARNING) << "loopback engine: app command " << command << " length " << length;
  return 0;
}

// Only stores the list and raises the version. The decoders of members who left belong to the
// receive thread and are freed there, when IsRoomMember next sees the new version.
int LoopbackLiveConEngine::OnMemberChanged(const std::vector<int>& member_ids,
                                           uint32_t /*min_version*/) {
  std::lock_guard<std::mutex> hold(members_lock_);
  member_ids_ = member_ids;
  ++members_version_;
  return 0;
}

int LoopbackLiveConEngine::GetAudioFormat(int* sample_rate, int* frame_ms) {
  if (sample_rate)
    *sample_rate = kSampleRate;
  if (frame_ms)
    *frame_ms = kFrameMs;
  return 0;
}

// Takes 16-bit samples in pieces of varying size, with length in bytes. Returns -1 for missing
// data or less than one sample, 0 when the samples are dropped, and length once they are buffered.
// An odd last byte is ignored.
int LoopbackLiveConEngine::Send(const void* data, uint16_t length) {
  if (!data || length < 2)
    return -1;
  std::lock_guard<std::mutex> hold(send_audio_lock_);
  if (!open_ || paused_ || !encoder_) {
    // Discarded, so that after a resume no stale part of a frame is joined to fresh sound.
    capture_.clear();
    return 0;
  }
  const int16_t* samples = static_cast<const int16_t*>(data);
  capture_.insert(capture_.end(), samples, samples + length / 2);
  // Whole frames are encoded in place and removed with one erase at the end. With two and a half
  // frames buffered, two are encoded and half a frame waits for the next call.
  size_t used = 0;
  while (capture_.size() - used >= static_cast<size_t>(kFrameSamples)) {
    EncodeAudioFrame(capture_.data() + used);
    used += kFrameSamples;
  }
  capture_.erase(capture_.begin(), capture_.begin() + static_cast<std::ptrdiff_t>(used));
  return length;
}

// Needs send_audio_lock_ held, since it uses encoder_ and audio_sequence_. A number is taken only
// after a successful encode, so receivers do not see a failed frame as a lost packet.
void LoopbackLiveConEngine::EncodeAudioFrame(const int16_t* samples) {
  uint8_t packet[kMaxOpusPacket];
  const opus_int32 size = opus_encode(encoder_, samples, kFrameSamples, packet, sizeof(packet));
  if (size <= 0) {
    LOG(WARNING) << "loopback engine: opus encode: " << opus_strerror(size);
    return;
  }
  SendDatagram(EncodeDatagram(MakeHeader(DatagramKind::kAudio, audio_sequence_++), packet,
                              static_cast<size_t>(size)));
  ++audio_packets_sent_;
}

// length is in bytes and the mixer counts 16-bit samples, hence the halving: 1920 bytes ask for
// 960 samples.
int LoopbackLiveConEngine::GetAudioData(void* buffer, uint16_t length) {
  if (!buffer)
    return -1;
  mixer_.Pull(static_cast<int16_t*>(buffer), length / 2);
  return length;
}

// Uses TimeTicks::Now and not clock_, because HandleAudio stamps the mixer's samples from the same
// source.
int LoopbackLiveConEngine::GetVoiceActivity(int member_id) {
  return mixer_.IsSpeaking(static_cast<uint32_t>(member_id), base::TimeTicks::Now()) ? 1 : 0;
}

// Affects sending only; other members are still heard. The next Send sees the flag and clears what
// was buffered.
int LoopbackLiveConEngine::PauseOrResumeAudio(bool pause) {
  paused_ = pause;
  LOG(WARNING) << "loopback engine: audio " << (pause ? "paused" : "resumed");
  return 0;
}

// planes is not pixel data but an array of two plane pointers. For the camera they are Y and U,
// with V directly after U; for the screen they are Y and interleaved UV. Rows are taken to be
// packed. A frame that arrives while the room is not open is dropped and still returns 0.
int LoopbackLiveConEngine::SendVideo(uint8_t /*mode*/,
                                     unsigned char* planes,
                                     int length,
                                     void* info) {
  if (!planes || !info)
    return -1;
  const auto* record = static_cast<const VideoInfo*>(info);
  const int width = record->width;
  const int height = record->height;
  if (width <= 0 || height <= 0 || width > kMaxVideoSide || height > kMaxVideoSide) {
    LOG(WARNING) << "loopback engine: SendVideo size " << width << "x" << height << " refused";
    return -1;
  }
  const size_t luma = static_cast<size_t>(width) * height;
  // Odd sides round up. A 5x3 frame has 15 luma bytes and two chroma planes of 3x2, 6 bytes each,
  // 27 in all.
  const int chroma_width = (width + 1) / 2;
  const size_t chroma = static_cast<size_t>(chroma_width) * ((height + 1) / 2);
  // The camera path hands planes without a byte count (length 0): the
  // planes then hold what the info record says. A count that is given must
  // cover the frame.
  if (length < 0 || (length > 0 && static_cast<size_t>(length) < luma + 2 * chroma)) {
    LOG(WARNING) << "loopback engine: SendVideo " << length << " bytes for " << width << "x"
                 << height;
    return -1;
  }
  unsigned char** pointers = reinterpret_cast<unsigned char**>(planes);
  const uint8_t* y = pointers[0];
  const uint8_t* second = pointers[1];
  if (!y || !second)
    return -1;
  if (!open_)
    return 0;

  // Held until the last fragment is sent: it guards the encoders, their packets, the frame numbers
  // and screen_i420_.
  std::lock_guard<std::mutex> hold(send_video_lock_);
  if (record->kind == kCameraKind) {
    return SendVideoFrame(kCameraType, y, second, second + chroma, width, chroma_width, width,
                          height)
               ? 0
               : -1;
  }
  if (record->kind != kScreenKind) {
    LOG(WARNING) << "loopback engine: SendVideo kind " << record->kind << " refused";
    return -1;
  }
  // The encoder takes three separate planes, so the interleaved screen chroma is split into this
  // reused buffer.
  screen_i420_.resize(luma + 2 * chroma);
  uint8_t* u = screen_i420_.data() + luma;
  uint8_t* v = u + chroma;
  if (libyuv::NV12ToI420(y, width, second, 2 * chroma_width, screen_i420_.data(), width, u,
                         chroma_width, v, chroma_width, width, height) != 0) {
    return -1;
  }
  return SendVideoFrame(kScreenType, screen_i420_.data(), u, v, width, chroma_width, width,
                        height)
             ? 0
             : -1;
}

// Needs send_video_lock_ held. The fragments of a frame share its id and count, and each carries
// its own index. Nothing is sent twice, so true means encoded and offered to the socket, not
// delivered.
bool LoopbackLiveConEngine::SendVideoFrame(uint8_t stream_type,
                                           const uint8_t* y,
                                           const uint8_t* u,
                                           const uint8_t* v,
                                           int y_stride,
                                           int uv_stride,
                                           int width,
                                           int height) {
  std::unique_ptr<VideoSender>& sender = video_senders_[stream_type];
  if (!sender) {
    sender.reset(
        new VideoSender(stream_type == kScreenType ? kScreenBitrateKbps : kCameraBitrateKbps));
  }
  if (!sender->encoder.Encode(y, u, v, y_stride, uv_stride, width, height, &sender->packet))
    return false;
  // Rounds up: a packet one byte longer than two full payloads makes three fragments, the last
  // holding one byte.
  const size_t count =
      (sender->packet.size() + kMaxVideoFragmentPayload - 1) / kMaxVideoFragmentPayload;
  if (count > kMaxVideoFragments) {
    LOG(WARNING) << "loopback engine: a frame of " << sender->packet.size()
                 << " bytes is too large to send";
    return false;
  }
  VideoFragmentHeader fragment;
  // Taken after the size check, so a refused frame uses up no number.
  fragment.frame_id = sender->frame_id++;
  fragment.stream_type = stream_type;
  fragment.count = static_cast<uint16_t>(count);
  fragment.width = static_cast<uint16_t>(width);
  fragment.height = static_cast<uint16_t>(height);
  const DatagramHeader header = MakeHeader(DatagramKind::kVideo, fragment.frame_id);
  for (size_t index = 0; index < count; ++index) {
    fragment.index = static_cast<uint16_t>(index);
    const size_t offset = index * kMaxVideoFragmentPayload;
    const size_t size = std::min(kMaxVideoFragmentPayload, sender->packet.size() - offset);
    SendDatagram(EncodeVideoFragment(header, fragment, sender->packet.data() + offset, size));
  }
  ++video_frames_sent_;
  return true;
}

int LoopbackLiveConEngine::GetVideoData(unsigned char** frame, int* length, int* width,
                                        int* height, int* member_id, int* type,
                                        int /*reserved*/) {
  // Frames are pushed through EventNotify_MP; nothing waits to be pulled.
  if (frame)
    *frame = nullptr;
  if (length)
    *length = 0;
  if (width)
    *width = 0;
  if (height)
    *height = 0;
  if (member_id)
    *member_id = 0;
  if (type)
    *type = 0;
  return 0;
}

// These totals are not reset by Open or Close, unlike the figures for one room in
// LogRoomStatistics.
int LoopbackLiveConEngine::GetQosReport(void* /*report*/, std::string& text) {
  text = "loopback audio_sent:" + std::to_string(audio_packets_sent_.load()) +
         " video_sent:" + std::to_string(video_frames_sent_.load()) +
         " video_recv:" + std::to_string(video_frames_received_.load());
  return 0;
}

int LoopbackLiveConEngine::GetQosReportForWin(void** data, int* length) {
  if (data)
    *data = nullptr;
  if (length)
    *length = 0;
  return 0;
}

DatagramHeader LoopbackLiveConEngine::MakeHeader(DatagramKind kind, uint32_t sequence) const {
  DatagramHeader header;
  header.kind = kind;
  header.room_id = room_id_;
  header.room_key = room_key_;
  header.member_id = member_id_;
  header.sequence = sequence;
  return header;
}

void LoopbackLiveConEngine::SendHello(DatagramKind kind) {
  SendDatagram(EncodeDatagram(MakeHeader(kind, 0), nullptr, 0));
}

// Called from the receive thread and from senders that already hold a send lock. socket_lock_ is
// thus the innermost lock: code holding it must not take send_audio_lock_ or send_video_lock_.
// Close sets socket_ to -1 under it, so a late sender finds no socket instead of a closed
// descriptor.
void LoopbackLiveConEngine::SendDatagram(const std::vector<uint8_t>& datagram) {
  std::lock_guard<std::mutex> hold(socket_lock_);
  if (socket_ < 0)
    return;
  // A full socket buffer or a relay that went away costs this datagram only.
  if (send(socket_, datagram.data(), datagram.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
      errno != ECONNREFUSED) {
    LOG(WARNING) << "loopback engine: send" << ": " << strerror(errno);
  }
}

// Repeats the hello until the relay answers or time runs out, reading datagrams throughout.
// Callbacks are made from here, so a slow one holds up reception.
void LoopbackLiveConEngine::ThreadMain() {
  base::PlatformThread::SetName("LoopbackEngine");
  // The audio received here must reach the playout buffer before the
  // device's next pull; behind a busy core's other work it arrives in
  // bursts, and the buffer grows to cover them.
  base::RaiseCurrentThreadForAudio("LoopbackEngine");
  const base::TimeTicks start = base::TimeTicks::Now();
  base::TimeTicks last_hello = start;
  bool gave_up = false;
  SendHello(DatagramKind::kHello);
  // recv cuts a longer datagram to the buffer; the extra byte keeps it from passing as one of
  // exactly the maximum size.
  std::vector<uint8_t> buffer(kMaxDatagramSize + 1);
  while (!stopping_) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    // While opening, the loop wakes at least every 20 ms to check the hello interval and the
    // deadline. Afterwards neither applies, and the wake pipe ends the wait on stop.
    const int timeout_ms = (open_ || gave_up) ? 1000 : 20;
    // After an interrupted poll the pass goes on. fds is built anew each time with revents at
    // zero, so no read is tried then.
    if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) {
      LOG(WARNING) << "loopback engine: poll" << ": " << strerror(errno);
      break;
    }
    if (stopping_)
      break;
    // POLLERR leads to a read as well, because recv collects the pending socket error; left there,
    // it would make poll return at once again and again.
    if (fds[0].revents & (POLLIN | POLLERR)) {
      for (;;) {
        const ssize_t size = recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (size < 0) {
          // ECONNREFUSED: the relay is not there (yet); the hello repeats.
          break;
        }
        HandleDatagram(buffer.data(), static_cast<size_t>(size));
      }
    }
    if (open_ || gave_up)
      continue;
    const base::TimeTicks now = base::TimeTicks::Now();
    if (now - start >= base::TimeDelta::FromMilliseconds(open_timeout_ms_)) {
      // The error is reported once and the hellos end, but the loop goes on receiving: an
      // acknowledgement that comes later still opens the room.
      gave_up = true;
      LOG(WARNING) << "loopback engine: the relay did not answer in " << open_timeout_ms_ << " ms";
      callback_->OnError(kOpenTimeoutError, false);
    } else if (now - last_hello >= base::TimeDelta::FromMilliseconds(kHelloIntervalMs)) {
      last_hello = now;
      SendHello(DatagramKind::kHello);
    }
  }
}

void LoopbackLiveConEngine::ReceiveForTesting(const uint8_t* data, size_t size) {
  HandleDatagram(data, size);
}

// Must not run on two threads at once: the decoders, the assembler and the received counters it
// leads to have no lock.
void LoopbackLiveConEngine::HandleDatagram(const uint8_t* data, size_t size) {
  DatagramHeader header;
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
  if (!DecodeDatagram(data, size, &header, &payload, &payload_size)) {
    LOG(WARNING) << "loopback engine: a datagram of " << size << " bytes dropped";
    return;
  }
  if (header.room_id != room_id_ || header.room_key != room_key_)
    return;
  switch (header.kind) {
    case DatagramKind::kHelloAck:
      // Repeated hellos can bring several acknowledgements; the exchange lets only the first
      // report success.
      if (header.member_id == member_id_ && !open_.exchange(true)) {
        LOG(WARNING) << "loopback engine: joined room " << room_id_;
        callback_->OnOpenSuccess(false);
      }
      return;
    case DatagramKind::kAudio:
      if (open_ && header.member_id != member_id_ && IsRoomMember(header.member_id))
        HandleAudio(header, payload, payload_size);
      return;
    case DatagramKind::kVideo:
      if (open_ && header.member_id != member_id_ && IsRoomMember(header.member_id))
        HandleVideo(header, payload, payload_size);
      return;
    case DatagramKind::kHello:
    case DatagramKind::kBye:
      return;
  }
}

// Answers from room_members_, the receive side's own copy, so the lock is taken only when the
// version has moved on. That refresh is also where the state of departed members is let go.
bool LoopbackLiveConEngine::IsRoomMember(uint32_t member_id) {
  const uint32_t version = members_version_;
  if (version != room_members_version_) {
    {
      std::lock_guard<std::mutex> hold(members_lock_);
      room_members_ = member_ids_;
      // Read again under the lock, so the stored version belongs to the list just copied even if
      // that changed after the first look.
      room_members_version_ = members_version_;
    }
    auto departed = [this](uint32_t id) {
      return std::find(room_members_.begin(), room_members_.end(), static_cast<int>(id)) ==
             room_members_.end();
    };
    assembler_.KeepOnly(room_members_);
    for (auto it = decoders_.begin(); it != decoders_.end();) {
      // The map holds bare pointers, so the decoder is destroyed before its entry goes. The
      // sequence goes too, so a member who returns with lower numbers is not taken for late.
      if (departed(it->first)) {
        opus_decoder_destroy(it->second);
        last_audio_sequence_.erase(it->first);
        it = decoders_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = video_decoders_.begin(); it != video_decoders_.end();)
      it = departed(it->first.first) ? video_decoders_.erase(it) : std::next(it);
  }
  if (std::find(room_members_.begin(), room_members_.end(), static_cast<int>(member_id)) !=
      room_members_.end()) {
    return true;
  }
  // Logged now and then: a flood must not become one of log lines.
  if (foreign_datagrams_++ % 1000 == 0) {
    LOG(WARNING) << "loopback engine: a datagram of member " << member_id
                 << ", who is not in the room, dropped (" << foreign_datagrams_ << " so far)";
  }
  return false;
}

void LoopbackLiveConEngine::HandleAudio(const DatagramHeader& header,
                                        const uint8_t* payload,
                                        size_t size) {
  // The subscript inserts a null entry for a new member, so the size below already counts it: the
  // 256th fits, the 257th is taken out again. Both failures erase the entry, so no null is left
  // behind.
  OpusDecoder*& decoder = decoders_[header.member_id];
  if (!decoder) {
    if (decoders_.size() > kMaxDecoders) {
      decoders_.erase(header.member_id);
      return;
    }
    int error = 0;
    decoder = opus_decoder_create(kSampleRate, 1, &error);
    if (!decoder) {
      decoders_.erase(header.member_id);
      return;
    }
  }
  int16_t pcm[kMaxDecodedSamples];
  const base::TimeTicks now = base::TimeTicks::Now();
  auto last = last_audio_sequence_.find(header.member_id);
  if (last != last_audio_sequence_.end()) {
    // The signed difference survives wrap-around: after 0xFFFFFFFF, number 0 gives a step of 1.
    const int32_t step = static_cast<int32_t>(header.sequence - last->second);
    if (step <= 0)
      return;  // late or repeated
    // From 10 to 13 the step is 3, and two frames are made up for 11 and 12 before 13 is decoded;
    // null data asks Opus for concealment. A step of 4 is the largest filled, and from 5 on the
    // gap is skipped.
    if (step > 1 && static_cast<uint32_t>(step - 1) <= kMaxConcealedFrames) {
      for (int32_t missing = 1; missing < step; ++missing) {
        const int concealed = opus_decode(decoder, nullptr, 0, pcm, kFrameSamples, 0);
        if (concealed > 0)
          mixer_.Push(header.member_id, pcm, static_cast<size_t>(concealed), now);
      }
    }
  }
  // Stored before decoding, so a packet that fails to decode still counts as seen and is not
  // concealed later.
  last_audio_sequence_[header.member_id] = header.sequence;
  const int samples = opus_decode(decoder, payload, static_cast<opus_int32>(size), pcm,
                                  kMaxDecodedSamples, 0);
  if (samples <= 0) {
    LOG(WARNING) << "loopback engine: opus decode: " << opus_strerror(samples);
    return;
  }
  ++audio_packets_received_;
  if (MemberCounts* counts = CountsOf(header.member_id)) {
    if (++counts->audio_packets == 1) {
      LOG(WARNING) << "loopback engine: first audio from member " << header.member_id
                   << " of room " << room_id_;
    }
  }
  mixer_.Push(header.member_id, pcm, static_cast<size_t>(samples), now);
}

void LoopbackLiveConEngine::HandleVideo(const DatagramHeader& header,
                                        const uint8_t* payload,
                                        size_t size) {
  VideoFragmentHeader fragment;
  const uint8_t* data = nullptr;
  size_t data_size = 0;
  // The stream type becomes part of the decoder's key, and the label below takes whatever is not
  // camera for screen, so other values must stop here.
  if (!DecodeVideoFragment(payload, size, &fragment, &data, &data_size) ||
      (fragment.stream_type != kCameraType && fragment.stream_type != kScreenType)) {
    LOG(WARNING) << "loopback engine: a video fragment from member " << header.member_id
                 << " dropped";
    return;
  }
  const base::TimeTicks now = clock_->NowTicks();
  if (!assembler_.Add(header.member_id, fragment, data, data_size, now, &frame_bytes_)) {
    return;
  }
  // The limit counts streams here, not members: one who sends both camera and screen takes two of
  // the 256 places.
  std::unique_ptr<Vp8Decoder>& decoder =
      video_decoders_[{header.member_id, fragment.stream_type}];
  if (!decoder) {
    if (video_decoders_.size() > kMaxDecoders) {
      video_decoders_.erase({header.member_id, fragment.stream_type});
      return;
    }
    decoder.reset(new Vp8Decoder(
        kMaxVideoSide, &video_budget_,
        "member " + std::to_string(header.member_id) +
            (fragment.stream_type == kCameraType ? " camera" : " screen")));
  }
  if (!decoder->Decode(frame_bytes_.data(), frame_bytes_.size(), now, &decoded_))
    return;
  ++video_frames_received_;
  if (MemberCounts* counts = CountsOf(header.member_id)) {
    if (++counts->video_frames == 1) {
      LOG(WARNING) << "loopback engine: first video frame from member " << header.member_id
                   << " of room " << room_id_;
    }
  }
  // Width in the high half, height in the low: 640x480 gives 0x028001E0. The size is that of the
  // decoded picture, not the one in the fragment header.
  const int size_word = (decoded_.width << 16) | (decoded_.height & 0xFFFF);
  // The pointer leads into decoded_, which is reused for the next frame, so the callback has to
  // finish with the pixels or copy them before it returns.
  callback_->EventNotify_MP(reinterpret_cast<long>(decoded_.data.data()), size_word,
                            static_cast<int>(header.member_id), fragment.stream_type, 0,
                            static_cast<uint64_t>(NowMs()));
}

// Both modes are ignored: each call makes a new engine with the constructor's default arguments,
// owned by the returned pointer.
MultiMediaComponent::LiveConEngineMaker LoopbackEngineMaker() {
  return [](int /*codec_mode*/, int /*engine_mode*/) {
    return std::shared_ptr<MultiMediaComponent::ILiveConEngine>(new LoopbackLiveConEngine);
  };
}

}  // namespace loopback
