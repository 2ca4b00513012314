// A media engine for this machine that speaks the family engine's API: it
// carries a room's audio and video between the members' programs through
// the media relay (tools/media_relay) over UDP on loopback or a LAN.
//
//   MultiMediaComponent::SetLiveConEngineMaker(loopback::LoopbackEngineMaker());
//
// Open sends a hello (room id, key, member id) to the room's first relay
// and reports OnOpenSuccess when the relay acknowledges it, OnError with
// kOpenTimeoutError when it does not within kOpenTimeout. Captured PCM
// (48 kHz mono s16, 20 ms frames) goes out as Opus; each member's audio is
// decoded into a small jitter buffer and mixed for GetAudioData. Camera
// frames (I420) and shared screens (NV12; a length of 0 means the planes
// hold exactly the frame the info record names) go out as VP8 in datagrams under
// 60 KB; a received frame is decoded into one I420 buffer the engine owns
// and handed to EventNotify_MP (type 0 camera, 10 screen) on the engine's
// thread. The relay never returns a member's own datagrams, and the engine
// drops any that carry its own member id, and those of members not in the
// room's member list (Open's, then OnMemberChanged's).
//
// The video decoders of all members hold at most kMaxDecodedPixels
// together. A stream that pauses keeps its decoder, so it shows again
// from its first frame back however long it paused, until its room is
// needed: its member leaves the list, the room ends, or a key frame that
// finds no room takes that of the streams quiet for a second or more, and
// only when that makes the room (Vp8PixelBudget). A stream let go shows
// again from its next key frame that fits then; until then it shows
// nothing (the member's tile turns to the avatar after five seconds
// without a frame). Stream times come from the engine's clock.
//
// The first audio packet and the first video frame of each member since
// Open are logged as they arrive (the demo shows them as they happen):
//
//   loopback engine: first audio from member 2 of room 500
//   loopback engine: first video frame from member 2 of room 500
//
// Close ends with the room's statistics, one log line for the own member
// and one for each other member of the room, counted since Open:
//
//   loopback engine: statistics room 500 member 1 (self) audio_sent:250 video_sent:75
//   loopback engine: statistics room 500 member 2 audio_recv:248 video_recv:74
//
// Threading: the operations may be called from any thread; the callbacks
// run on the engine's thread ("LoopbackEngine"), never after Close
// returns. Close must not be called from a callback. The engine's thread
// receives and decodes at real-time priority where the system permits
// (base::RaiseCurrentThreadForAudio), as the audio device's threads that
// call Send and GetAudioData should.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_LOOPBACK_LIVE_CON_ENGINE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_LOOPBACK_LIVE_CON_ENGINE_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/threading/platform_thread.h"
#include "base/time/default_tick_clock.h"
#include "base/time/tick_clock.h"
#include "base/time/time.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/live_con_engine.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/audio_playout_mixer.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_wire.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/video_frame_assembler.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/vp8_codec.h"

struct OpusDecoder;
struct OpusEncoder;

namespace loopback {

class LoopbackLiveConEngine final : public MultiMediaComponent::ILiveConEngine,
                                    private base::PlatformThread::Delegate {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kFrameMs = 20;
  static constexpr int kFrameSamples = kSampleRate * kFrameMs / 1000;
  static constexpr int kOpenTimeoutError = 1001;
  static constexpr int kHelloIntervalMs = 200;
  // The room's relay answers a hello at once; this leaves room for a busy
  // machine.
  static constexpr int kOpenTimeoutMs = 5000;
  // Video stream types of EventNotify_MP.
  static constexpr uint8_t kCameraType = 0;
  static constexpr uint8_t kScreenType = 10;
  // The kind word of SendVideo's info record.
  static constexpr int32_t kCameraKind = 1;
  static constexpr int32_t kScreenKind = 10;
  static constexpr int kMaxVideoSide = 4096;
  // What the video decoders of all members may hold together: the camera
  // and the screen of two members at the largest side.
  static constexpr int64_t kMaxDecodedPixels = 4LL * kMaxVideoSide * kMaxVideoSide;

  // |clock| (not owned, outlives the engine) times the received video;
  // |max_decoded_pixels| bounds what its video decoders hold together
  // (tests and the fuzz target, whose frames are small, pass less).
  explicit LoopbackLiveConEngine(int open_timeout_ms = kOpenTimeoutMs,
                                 base::TickClock* clock = base::DefaultTickClock::GetInstance(),
                                 int64_t max_decoded_pixels = kMaxDecodedPixels);
  ~LoopbackLiveConEngine() override;
  LoopbackLiveConEngine(const LoopbackLiveConEngine&) = delete;
  LoopbackLiveConEngine& operator=(const LoopbackLiveConEngine&) = delete;

  void SetLogWriter(MultiMediaComponent::IChannelLogWriter* writer, int mode) override;
  int SetEngintInfo(const void* block, int length) override;
  int SetClientID(uint64_t client_id) override;
  int GetInviteInfo(void** data, int* length) override;
  int Open(MultiMediaComponent::ILiveConEngineCallback* callback,
           uint32_t account_id,
           uint32_t member_id,
           uint32_t room_id,
           uint64_t room_key,
           MultiMediaComponent::LiveConSvrAddrArray* relays,
           uint32_t reserved,
           const std::vector<int>& member_ids,
           unsigned char* signatures,
           int signature_count,
           bool encrypt,
           int fixed_four,
           uint32_t business_id,
           bool flag,
           MultiMediaComponent::WorkMode work_mode,
           const MultiMediaComponent::ChannelConfig& channel) override;
  int Close() override;
  int SetAppCmd(int command, unsigned char* payload, int length) override;
  int OnMemberChanged(const std::vector<int>& member_ids, uint32_t min_version) override;
  int GetAudioFormat(int* sample_rate, int* frame_ms) override;
  int Send(const void* data, uint16_t length) override;
  int GetAudioData(void* buffer, uint16_t length) override;
  int GetVoiceActivity(int member_id) override;
  int PauseOrResumeAudio(bool pause) override;
  int SendVideo(uint8_t mode, unsigned char* planes, int length, void* info) override;
  int GetVideoData(unsigned char** frame, int* length, int* width, int* height,
                   int* member_id, int* type, int reserved) override;
  int GetQosReport(void* report, std::string& text) override;
  int GetQosReportForWin(void** data, int* length) override;

  // For the fuzz target: the room as Open leaves it once the relay has
  // acknowledged, without a socket or a thread, and datagrams handed in on
  // the caller's thread as the engine's thread receives them. Close ends it.
  void OpenWithoutRelayForTesting(MultiMediaComponent::ILiveConEngineCallback* callback,
                                  uint32_t member_id,
                                  uint32_t room_id,
                                  uint64_t room_key,
                                  const std::vector<int>& member_ids);
  // The clock is read as the engine's thread reads it.
  void ReceiveForTesting(const uint8_t* data, size_t size);

  // Counters for the quality report and tests.
  uint64_t audio_packets_sent() const { return audio_packets_sent_.load(); }
  uint64_t video_frames_sent() const { return video_frames_sent_.load(); }
  uint64_t video_frames_received() const { return video_frames_received_.load(); }
  uint64_t audio_packets_received() const { return audio_packets_received_.load(); }

 private:
  // The room's members, ids and key, and no media of an earlier room.
  void EnterRoom(MultiMediaComponent::ILiveConEngineCallback* callback,
                 uint32_t member_id,
                 uint32_t room_id,
                 uint64_t room_key,
                 const std::vector<int>& member_ids);
  struct VideoSender;
  // What one other member sent us since Open.
  struct MemberCounts {
    uint64_t audio_packets = 0;
    uint64_t video_frames = 0;
  };

  // Engine thread: the counts of |member_id|, null past the bound.
  MemberCounts* CountsOf(uint32_t member_id);
  // Once the thread has stopped: the statistics lines Close writes.
  void LogRoomStatistics();

  void ThreadMain() override;
  void HandleDatagram(const uint8_t* data, size_t size);
  // Engine thread: whether |member_id| is in the room's member list; a
  // changed list first drops what departed members left behind.
  bool IsRoomMember(uint32_t member_id);
  void HandleAudio(const DatagramHeader& header, const uint8_t* payload, size_t size);
  void HandleVideo(const DatagramHeader& header, const uint8_t* payload, size_t size);
  void SendDatagram(const std::vector<uint8_t>& datagram);
  void SendHello(DatagramKind kind);
  DatagramHeader MakeHeader(DatagramKind kind, uint32_t sequence) const;
  void EncodeAudioFrame(const int16_t* samples);
  // Under send_video_lock_.
  bool SendVideoFrame(uint8_t stream_type,
                      const uint8_t* y,
                      const uint8_t* u,
                      const uint8_t* v,
                      int y_stride,
                      int uv_stride,
                      int width,
                      int height);
  void StopThread();

  const int open_timeout_ms_;
  base::TickClock* const clock_;
  // Fixed while the thread runs.
  MultiMediaComponent::ILiveConEngineCallback* callback_ = nullptr;
  uint32_t member_id_ = 0;
  uint32_t room_id_ = 0;
  uint64_t room_key_ = 0;
  std::mutex socket_lock_;
  int socket_ = -1;
  int wake_pipe_[2] = {-1, -1};
  base::PlatformThreadHandle thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> open_{false};
  std::atomic<bool> paused_{false};

  // Captured audio waiting for a full frame, and its encoder.
  std::mutex send_audio_lock_;
  std::vector<int16_t> capture_;
  OpusEncoder* encoder_ = nullptr;
  uint32_t audio_sequence_ = 0;

  // Engine thread only.
  std::map<uint32_t, OpusDecoder*> decoders_;
  std::map<uint32_t, uint32_t> last_audio_sequence_;
  // Outlives the decoders, which give their pixels back to it.
  Vp8PixelBudget video_budget_;
  std::map<std::pair<uint32_t, uint8_t>, std::unique_ptr<Vp8Decoder>> video_decoders_;
  VideoFrameAssembler assembler_;
  I420Frame decoded_;
  std::vector<uint8_t> frame_bytes_;

  AudioPlayoutMixer mixer_;

  std::mutex send_video_lock_;
  std::map<uint8_t, std::unique_ptr<VideoSender>> video_senders_;
  std::vector<uint8_t> screen_i420_;

  std::mutex members_lock_;
  std::vector<int> member_ids_;
  std::atomic<uint32_t> members_version_{0};
  // Engine thread: the list as of |room_members_version_|.
  std::vector<int> room_members_;
  uint32_t room_members_version_ = 0;
  uint64_t foreign_datagrams_ = 0;
  // Engine thread while it runs, then Close: decoded audio packets and
  // video frames per member since Open.
  std::map<uint32_t, MemberCounts> received_;
  // The sent counters as Open found them.
  uint64_t audio_sent_at_open_ = 0;
  uint64_t video_sent_at_open_ = 0;

  std::atomic<uint64_t> audio_packets_sent_{0};
  std::atomic<uint64_t> video_frames_sent_{0};
  std::atomic<uint64_t> video_frames_received_{0};
  std::atomic<uint64_t> audio_packets_received_{0};
};

// The maker to install with SetLiveConEngineMaker.
MultiMediaComponent::LiveConEngineMaker LoopbackEngineMaker();

}  // namespace loopback

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_LOOPBACK_LIVE_CON_ENGINE_H_
