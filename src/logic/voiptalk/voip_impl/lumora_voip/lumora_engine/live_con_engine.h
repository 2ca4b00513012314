// The family's VoIP engine as the binding calls it: one process-wide engine
// object that opens a room's media channel, takes captured audio and video
// and hands out playout audio, decoded video and quality reports. Records
// and command payloads are laid out by the callers (meeting_channel_lumora_impl.h
// and the video device).
//
// The engine calls ILiveConEngineCallback and IChannelLogWriter on its own
// threads. An engine is made through the maker installed with
// SetLiveConEngineMaker; without one (no engine library on this machine)
// there is no engine and every operation that needs it fails.
//
// Threading: an engine object may be called from any thread; its callbacks
// come on its own threads.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_LIVE_CON_ENGINE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_LIVE_CON_ENGINE_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MultiMediaComponent {

// The relay addresses of a room: six entries at most, zero-filled.
struct LiveConSvrAddrArray {
  static constexpr int kMaxEntries = 6;
  static constexpr int kIpv6TextSize = 64;

  uint16_t count;
  uint16_t count_again;
  uint16_t ports[kMaxEntries];
  uint32_t ipv4[kMaxEntries];
  char ipv6[kMaxEntries][kIpv6TextSize];
};
static_assert(sizeof(LiveConSvrAddrArray) == 424, "the engine reads 424 bytes");

enum WorkMode : int32_t {
  kWorkModeNormal = 0,
};

struct ChannelConfig {
  int32_t proxy_type = 0;
  std::string proxy_host;
  uint16_t proxy_port = 0;
  std::string proxy_user;
  std::string proxy_password;
  int32_t enable_ipv6 = 0;
  int32_t ip_stack = 0;
  uint8_t reserved[32] = {};
};

class ILiveConEngineCallback {
 public:
  virtual void OnOpenSuccess(bool is_ipv6) = 0;
  virtual void OnError(int code, bool is_ipv6) = 0;
  virtual void OnNotify(int event) = 0;
  virtual void OnReportEngineRecv(const std::string& report, int value) = 0;
  virtual void OnReportEngineSend(const std::string& report) = 0;
  virtual void OnReportChannel(const std::string& report) = 0;
  virtual void OnNetLevelChange(int level, char kind, bool is_ipv6) = 0;
  virtual void EventNotify(long event, int value) = 0;
  virtual void RecveVideoPacket(void* packet, int length) = 0;
  virtual void OnChannelSampleReport(bool is_ipv6, int a, int b, int c) = 0;
  // A decoded I420 frame: |size| is width << 16 | height; |type| 8, 10, 14
  // and 26 mark a shared screen. The frame is valid during the call only.
  virtual void EventNotify_MP(long frame, int size, int member_id, int type, int extra,
                              uint64_t time_stamp) = 0;
  virtual void StatusNotify_MP(int a, int b, int c) = 0;
  virtual void OnRecvRawData(unsigned char* data, int length, int kind) = 0;

 protected:
  ~ILiveConEngineCallback() = default;
};

class IChannelLogWriter {
 public:
  virtual int WriteLog(int level, const char* tag, const char* text, int length) = 0;

 protected:
  ~IChannelLogWriter() = default;
};

class ILiveConEngine {
 public:
  // The video kinds the video device's info record names.
  struct VideoInfo {
    int32_t width;
    int32_t height;
    int32_t kind;
  };

  virtual ~ILiveConEngine() = default;

  // The library's log hook; |mode| is 2.
  virtual void SetLogWriter(IChannelLogWriter* writer, int mode) = 0;

  virtual int SetEngintInfo(const void* block, int length) = 0;
  virtual int SetClientID(uint64_t client_id) = 0;
  virtual int GetInviteInfo(void** data, int* length) = 0;
  virtual int Open(ILiveConEngineCallback* callback,
                   uint32_t account_id,
                   uint32_t member_id,
                   uint32_t room_id,
                   uint64_t room_key,
                   LiveConSvrAddrArray* relays,
                   uint32_t reserved,
                   const std::vector<int>& member_ids,
                   unsigned char* signatures,
                   int signature_count,
                   bool encrypt,
                   int fixed_four,
                   uint32_t business_id,
                   bool flag,
                   WorkMode work_mode,
                   const ChannelConfig& channel) = 0;
  virtual int Close() = 0;
  virtual int SetAppCmd(int command, unsigned char* payload, int length) = 0;
  virtual int OnMemberChanged(const std::vector<int>& member_ids, uint32_t min_version) = 0;

  // Audio.
  virtual int GetAudioFormat(int* sample_rate, int* frame_ms) = 0;
  virtual int Send(const void* data, uint16_t length) = 0;
  virtual int GetAudioData(void* buffer, uint16_t length) = 0;
  // 1 while the member speaks.
  virtual int GetVoiceActivity(int member_id) = 0;
  virtual int PauseOrResumeAudio(bool pause) = 0;

  // Video: |planes| points to two plane pointers {Y, U}, |info| to a VideoInfo.
  virtual int SendVideo(uint8_t mode, unsigned char* planes, int length, void* info) = 0;
  // Stores a frame pointer in *frame; above 0 when there is a frame.
  virtual int GetVideoData(unsigned char** frame, int* length, int* width, int* height,
                           int* member_id, int* type, int reserved) = 0;

  // Reports.
  virtual int GetQosReport(void* report, std::string& text) = 0;
  virtual int GetQosReportForWin(void** data, int* length) = 0;
};

// Makes an engine; |codec_mode| and |engine_mode| are 2.
using LiveConEngineMaker =
    std::function<std::shared_ptr<ILiveConEngine>(int codec_mode, int engine_mode)>;

// The maker of the engine library; an empty maker removes it. Any thread.
void SetLiveConEngineMaker(LiveConEngineMaker maker);
// A new engine, or null without a maker.
std::shared_ptr<ILiveConEngine> MakeLiveConEngine(int codec_mode, int engine_mode);

}  // namespace MultiMediaComponent

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_LIVE_CON_ENGINE_H_
