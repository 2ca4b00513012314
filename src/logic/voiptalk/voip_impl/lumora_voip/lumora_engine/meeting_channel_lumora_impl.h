// The family engine's media channel of a room. Startup makes the
// process-wide engine; Join configures and opens it from the room's
// QdxJoinConfig; the engine's join result and errors come back to the room
// on client thread 0, its reports and decoded remote frames on the engine's
// thread (frames go straight to the render object).
//
//   auto engine = IMeetingFactory::CreateMeetingEngine(kMeetingTypeLumora);
//   engine.channel->Startup(nullptr);
//   engine.channel->SetCallback(room);
//   engine.channel->Join(join_config);     // room->OnJoinSuccess() follows on thread 0
//   ...
//   engine.channel->Leave();               // closes the engine, clears the callback
//
// Server switches (voip_*) tune the engine; see engine_switches.h.
//
// Threading: Startup, Shutdown, Join, Leave, OnMemberChanged,
// OnVideoStatusChange and the destructor run on client thread 0. The engine
// callbacks, WriteLog and GetVideoFrame run on the engine's threads. The
// audio and video devices read the engine and the open flag from their
// capture and playout threads: the engine pointer is guarded by a lock and
// the flags are atomic.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_CHANNEL_LUMORA_IMPL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_CHANNEL_LUMORA_IMPL_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_channel.h"
#include "logic/voiptalk/voip_impl/imeeting/ivideo_render.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/live_con_engine.h"
#include "logic/voiptalk/voip_impl/voip_common/device_monitor.h"

namespace imeeting {

class MeetingAudioDeviceLumoraImpl;
class MeetingVideoDeviceLumoraImpl;
class MeetingVideoRenderLumoraImpl;

// The engine-info block that SetEngintInfo takes (little-endian).
constexpr int kEngineInfoSize = 76;
using EngineInfoBlock = std::array<uint8_t, kEngineInfoSize>;

// Application commands of SetAppCmd.
enum AppCommand : int {
  kAppCmdNetworkParams = 404,
  kAppCmdNoiseReduceOn = 408,
  kAppCmdNoiseReduceOff = 409,
  kAppCmdScreenShare = 602,
  kAppCmdAbility = 718,
};

// The engine's ability mask from the server switches.
int32_t GetVoipAbility();
// "voip_enable_howlsupr" when it lies in 0..3, else 0.
int32_t GetHowlingSuprMode();
bool IsEnableOpus();
// The block with the given settings; GetDefaultEngineInfo reads them from
// the switches.
EngineInfoBlock MakeEngineInfo(int32_t ability, int32_t howling_mode, bool opus);
EngineInfoBlock GetDefaultEngineInfo();

// The process's CPU use in percent since the previous sample (since start
// for the first), -1 when /proc cannot be read.
int32_t GetCpuUsage();

class MeetingChannelLumoraImpl final : public IMeetingChannel,
                                       public MultiMediaComponent::ILiveConEngineCallback,
                                       public MultiMediaComponent::IChannelLogWriter,
                                       public base::SupportsWeakPtr<MeetingChannelLumoraImpl>,
                                       public IVideoRender::IVideoDataDalegate,
                                       public lumora::ui::DeviceChangeObserver {
 public:
  static constexpr uint32_t kNoMember = 0xFFFFFFFFu;

  MeetingChannelLumoraImpl();
  // Closes the engine when the room did not leave, so that it never calls
  // back into a dead channel.
  ~MeetingChannelLumoraImpl();
  MeetingChannelLumoraImpl(const MeetingChannelLumoraImpl&) = delete;
  MeetingChannelLumoraImpl& operator=(const MeetingChannelLumoraImpl&) = delete;

  // Wiring by the factory.
  void SetRender(const std::weak_ptr<MeetingVideoRenderLumoraImpl>& render) { render_ = render; }
  void SetVideoDevice(const std::weak_ptr<MeetingVideoDeviceLumoraImpl>& video) { video_device_ = video; }
  void SetAudioDevice(const std::weak_ptr<MeetingAudioDeviceLumoraImpl>& audio) { audio_device_ = audio; }

  // The process-wide engine, or null before the first Startup. Any thread.
  static std::shared_ptr<MultiMediaComponent::ILiveConEngine> GetEngine();
  // Drops the process-wide engine (tests: between cases).
  static void ResetEngineForTesting();

  // Any thread.
  bool IsOpen() const { return open_.load(std::memory_order_acquire); }
  uint32_t own_member_id() const { return own_member_id_.load(std::memory_order_acquire); }
  bool remote_screen_active() const { return remote_screen_active_.load(std::memory_order_acquire); }
  // Thread 0.
  const std::vector<uint64_t>& member_ids() const { return member_ids_; }
  // A copy of the member ids for the audio threads.
  std::vector<uint64_t> CopyMemberIds() const;
  // Started (true) or stopped (false); absent ids are not in the map.
  std::map<std::string, bool> CopyStreamStates() const;

  // The render step: draws an I420 frame in the stream's view when the
  // render object is alive. Any thread.
  void RenderFrame(const std::string& stream_id, const uint8_t* frame, int width, int height);

  // The ybq_voip_ability_* switches as command 718, in name order.
  void SetYbqAbility();

  // IMeetingChannel:
  void SetCallback(ICallback* callback) override;
  int Startup(const StartupConfig* config) override;
  int Shutdown() override;
  int Join(const JoinConfig& config) override;
  int Leave() override;
  int OnMemberChanged(const std::vector<uint64_t>& member_ids, uint32_t min_version) override;
  int OnVideoStatusChange(uint64_t member_id, bool is_start, bool is_screen) override;
  int GetQosReport(void* report, std::string& text) override;
  int GetPbQosReport(std::string& report, std::string& extra) override;
  int GetQosReportForWin(void** data, int* length) override;
  void SetAppEngineData() override;

  // MultiMediaComponent::ILiveConEngineCallback (engine threads):
  void OnOpenSuccess(bool is_ipv6) override;
  void OnError(int code, bool is_ipv6) override;
  void OnNotify(int event) override {}
  void OnReportEngineRecv(const std::string& report, int value) override;
  void OnReportEngineSend(const std::string& report) override;
  void OnReportChannel(const std::string& report) override;
  void OnNetLevelChange(int level, char kind, bool is_ipv6) override {}
  void EventNotify(long event, int value) override {}
  void RecveVideoPacket(void* packet, int length) override {}
  void OnChannelSampleReport(bool is_ipv6, int a, int b, int c) override {}
  void EventNotify_MP(long frame, int size, int member_id, int type, int extra,
                      uint64_t time_stamp) override;
  void StatusNotify_MP(int a, int b, int c) override {}
  void OnRecvRawData(unsigned char* data, int length, int kind) override {}

  // MultiMediaComponent::IChannelLogWriter:
  int WriteLog(int level, const char* tag, const char* text, int length) override;

  // IVideoRender::IVideoDataDalegate:
  std::shared_ptr<IVideoRender::Frame> GetVideoFrame(const std::string& stream_id) override;

  // lumora::ui::DeviceChangeObserver:
  void OnVideoCameraChange(const std::wstring& device, bool flag) override;
  void OnAudioPlayerChange(const std::wstring& device, bool flag) override;
  void OnAudioRecorderChange(const std::wstring& device, bool flag) override;

 private:
  ICallback* callback() const { return callback_.load(std::memory_order_acquire); }
  // On thread 0, while this channel lives.
  void DeliverJoinSuccess();
  void DeliverError(int code);
  // Closes the engine with the audio device's play and record locks and the
  // video device's screen lock held.
  void CloseEngine();

  std::atomic<ICallback*> callback_{nullptr};
  std::atomic<uint32_t> own_member_id_{kNoMember};
  std::weak_ptr<MeetingVideoRenderLumoraImpl> render_;
  std::weak_ptr<MeetingVideoDeviceLumoraImpl> video_device_;
  std::weak_ptr<MeetingAudioDeviceLumoraImpl> audio_device_;
  // The engine this channel's Startup made; it holds our log writer.
  std::weak_ptr<MultiMediaComponent::ILiveConEngine> started_engine_;
  // The engine this channel's Join opened; it holds us as its callback.
  std::weak_ptr<MultiMediaComponent::ILiveConEngine> opened_engine_;
  std::vector<uint64_t> member_ids_;
  mutable std::mutex member_ids_lock_;  // writes on thread 0, copies anywhere
  std::atomic<bool> open_{false};
  std::atomic<bool> remote_screen_active_{false};
  std::map<std::string, bool> stream_states_;
  mutable std::mutex stream_states_lock_;
  // Made on thread 0, copied on the engine's threads.
  const base::WeakPtr<MeetingChannelLumoraImpl> weak_this_;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_CHANNEL_LUMORA_IMPL_H_
