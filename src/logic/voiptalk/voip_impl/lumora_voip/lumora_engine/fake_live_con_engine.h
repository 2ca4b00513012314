// A recording engine for tests: it keeps every setting and call it receives
// and calls its callback from a thread of its own ("FakeEngineThread"), as
// the engine library does.
//
//   FakeLiveConEngineMaker maker;                 // installed until destroyed
//   channel->Startup(nullptr);
//   channel->Join(config);
//   FakeLiveConEngine* engine = maker.last();
//   EXPECT_TRUE(engine->open_record().encrypt);
//   engine->PostOpenSuccess(false);               // reaches OnOpenSuccess on its thread
//   engine->Flush();                              // waits until it ran
//
// After Close the callback is dropped: later posts call nothing, as the
// library promises. Close waits for a callback that is running.
//
// Threading: any thread.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_FAKE_LIVE_CON_ENGINE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_FAKE_LIVE_CON_ENGINE_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/threading/thread.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/live_con_engine.h"

namespace imeeting {
namespace test {

class FakeLiveConEngine final : public MultiMediaComponent::ILiveConEngine {
 public:
  struct OpenRecord {
    uint32_t account_id = 0;
    uint32_t member_id = 0;
    uint32_t room_id = 0;
    uint64_t room_key = 0;
    MultiMediaComponent::LiveConSvrAddrArray relays{};
    std::vector<int> member_ids;
    std::vector<uint8_t> signatures;
    bool encrypt = false;
    int fixed_four = 0;
    uint32_t business_id = 0;
    bool flag = false;
    int work_mode = 0;
    MultiMediaComponent::ChannelConfig channel;
  };

  struct AppCommand {
    int command;
    std::vector<uint8_t> payload;
    int length;
    bool null_payload;
  };

  FakeLiveConEngine();
  ~FakeLiveConEngine() override;

  // Runs |call| with the open callback on the engine's thread; nothing
  // after Close.
  void PostToCallback(std::function<void(MultiMediaComponent::ILiveConEngineCallback*)> call);
  void PostOpenSuccess(bool is_ipv6);
  void PostError(int code);
  // An I420 frame of |width| × |height| handed over by EventNotify_MP.
  void PostFrame(std::vector<uint8_t> i420, int width, int height, int member_id, int type);
  // Waits until everything posted so far ran.
  void Flush();

  // What the engine received.
  std::vector<uint8_t> engine_info() const;
  uint64_t client_id() const;
  bool opened() const;
  OpenRecord open_record() const;
  std::vector<AppCommand> app_commands() const;
  int close_count() const;
  std::vector<std::vector<int>> member_changes() const;
  std::vector<bool> pause_calls() const;
  MultiMediaComponent::IChannelLogWriter* log_writer() const;

  // One SendVideo call; the planes only of the last.
  struct VideoSend {
    int mode;
    int length;
    int width;
    int height;
    int kind;
  };
  std::vector<VideoSend> video_sends() const;
  // The last sent frame's luma plane (width × height) and the chroma plane
  // behind the second pointer (width × height / 2).
  std::vector<uint8_t> last_sent_luma() const;
  std::vector<uint8_t> last_sent_chroma() const;

  // What it answers.
  void SetQosReport(const std::string& report);
  // GetVideoData's frame; an empty frame answers 0 (no frame).
  void SetVideoData(std::vector<uint8_t> frame, int width, int height, int member_id, int type);
  // The type word GetVideoData was called with last (-1 before any call).
  int video_request_type() const;
  // GetAudioFormat's answer (16000 Hz, 20 ms unless set).
  void SetAudioFormat(int sample_rate, int frame_ms);
  // The 16-bit sample GetAudioData repeats (0 unless set).
  void SetPlayoutSample(int16_t sample);
  // GetVoiceActivity's answer for |member_id| (0 unless set).
  void SetVoiceActivity(int member_id, int activity);
  // Every buffer Send received, in order.
  std::vector<std::vector<uint8_t>> sent_audio() const;

  // MultiMediaComponent::ILiveConEngine:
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
  int GetVideoData(unsigned char** frame, int* length, int* width, int* height, int* member_id,
                   int* type, int reserved) override;
  int GetQosReport(void* report, std::string& text) override;
  int GetQosReportForWin(void** data, int* length) override;

 private:
  void RunCallback(const std::function<void(MultiMediaComponent::ILiveConEngineCallback*)>& call);

  base::Thread thread_{"FakeEngineThread"};
  // Held while a callback runs and by Close.
  std::mutex callback_lock_;
  MultiMediaComponent::ILiveConEngineCallback* callback_ = nullptr;

  mutable std::mutex lock_;
  std::vector<uint8_t> engine_info_;
  uint64_t client_id_ = 0;
  bool opened_ = false;
  OpenRecord open_record_;
  std::vector<AppCommand> app_commands_;
  int close_count_ = 0;
  std::vector<std::vector<int>> member_changes_;
  std::vector<bool> pause_calls_;
  MultiMediaComponent::IChannelLogWriter* log_writer_ = nullptr;
  std::string qos_report_;
  std::vector<uint8_t> video_frame_;
  int video_width_ = 0;
  int video_height_ = 0;
  int video_member_id_ = 0;
  int video_type_ = 0;
  int video_request_type_ = -1;
  std::string handed_report_;
  int audio_rate_ = 16000;
  int audio_frame_ms_ = 20;
  int16_t playout_sample_ = 0;
  std::map<int, int> voice_activity_;
  std::vector<std::vector<uint8_t>> sent_audio_;
  std::vector<VideoSend> video_sends_;
  std::vector<uint8_t> last_sent_luma_;
  std::vector<uint8_t> last_sent_chroma_;
};

// Installs a maker of FakeLiveConEngines for its lifetime.
class FakeLiveConEngineMaker {
 public:
  FakeLiveConEngineMaker();
  ~FakeLiveConEngineMaker();
  FakeLiveConEngineMaker(const FakeLiveConEngineMaker&) = delete;
  FakeLiveConEngineMaker& operator=(const FakeLiveConEngineMaker&) = delete;

  // The engine made last, or null; alive while the channel keeps it.
  std::shared_ptr<FakeLiveConEngine> last() const;
  int made() const;

 private:
  struct State {
    std::mutex lock;
    std::weak_ptr<FakeLiveConEngine> last;
    int made = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace test
}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_FAKE_LIVE_CON_ENGINE_H_
