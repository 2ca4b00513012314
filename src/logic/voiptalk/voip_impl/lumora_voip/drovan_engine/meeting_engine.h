// The program's wrapper over the sibling product's AV SDK (av_sdk/av_sdk.h):
// it starts and stops the SDK, installs its log sink, registers the event
// adapters while open, joins and leaves the SDK channel, and turns the
// room's requests into SDK stream and device calls on fixed stream ids.
// Everything the SDK reports reaches one IMeetingEngineCallback.
//
//   auto engine = std::make_shared<MultiMediaComponent::IMeetingEngine>();
//   engine->Startup(log_dir, rnn_dir);
//   engine->Open(callback, app_id, user_id, room_id, token, ...);
//   engine->StartAudio(nullptr, nullptr);
//   engine->Close();
//
// Stream ids: "audio-out", "video-out", "sub-video-out" for the own
// microphone, camera and share; "video-in-"/"sub-video-in-" + member id for
// a member's camera and share.
//
// Threading: the room calls the operations on client thread 0 (a change of
// the default microphone arrives on an SDK thread). The SDK calls the log
// sink and the adapters on its own threads; the callback must cope. One
// engine exists at a time: the newest owns the log sink.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_ENGINE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_ENGINE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace MultiMediaComponent {

class MeetingChannelAdapter;
class MeetingAudioAdapter;
class MeetingVideoAdapter;
class MeetingAudioDeviceAdapter;
class MeetingVideoDeviceAdapter;
class MeetingNetworkAdapter;
class MeetingContextAdapter;

class IMeetingEngineCallback {
 public:
  virtual ~IMeetingEngineCallback() = default;
  virtual void WriteLog(const std::string& line) = 0;
  virtual void OnOpenSuccess() = 0;
  virtual void OnError(int code) = 0;
  virtual void OnRecvAudio(uint64_t member) = 0;
  virtual void OnRecvVideo(const char* id, uint64_t member, bool screen) = 0;
  virtual void OnVideoStoped(const char* id, uint64_t member, bool screen) = 0;
  virtual void OnVideoStreamUpdate(uint64_t member, const std::string& id, int state) = 0;
  virtual void OnAudioStreamUpdate(uint64_t member, int state) = 0;
  virtual void OnAudioVolumeUpdate(uint64_t member, int volume) = 0;
  virtual void OnNetworkState(uint64_t member, int state) = 0;
  virtual void OnAddMic(const char* name, bool added) = 0;
  virtual void OnAddSpeaker(const char* name, bool added) = 0;
  virtual void OnAddCamera(const char* name, bool added) = 0;
  virtual void OnAddMonitor(const char* name, bool added) = 0;
  virtual void OnMicDefaultDeviceChanged(const char* name, int kind) = 0;
  virtual void OnTips(const char* text) = 0;
  // 1 connected; 2/3 own audio running or not; 4/5 own camera; 6/7 own
  // share; 8 closing.
  virtual void OnEngineStatus(int code) { (void)code; }
};

class IMeetingEngine final {
 public:
  // GetDeviceList's types.
  enum DeviceType { kMicrophones = 1, kSpeakers = 2, kCameras = 3, kMonitors = 4 };

  IMeetingEngine();
  ~IMeetingEngine();
  IMeetingEngine(const IMeetingEngine&) = delete;
  IMeetingEngine& operator=(const IMeetingEngine&) = delete;

  // The SDK's log sink: lines above level 6, or with no engine, are dropped.
  static int WritePqlLog(int level, const char* text, unsigned length);
  static void SetLogWriter(const char* log_dir, const char* rnn_dir);
  // The 10-digit application identifier Open joins with; a setting of the
  // program, "0000000000" until set.
  static void SetApplicationIdentifier(const std::string& identifier);

  int Startup(const char* log_dir, const char* rnn_dir);
  void ShutDown();
  void SetProxyServer(int& kind,
                      const std::string& host,
                      int& port,
                      const std::string& user,
                      const std::string& password);
  int Open(IMeetingEngineCallback* callback,
           uint64_t creator_app_id,
           uint64_t own_user_id,
           uint64_t room_id,
           const uint8_t* token,
           uint64_t token_length,
           int token_type,
           const std::string& open_id,
           bool encryption_mode,
           const std::string& access_url,
           const std::string& command_app,
           const std::string& command_info,
           const std::string& config_path,
           const std::string& model_path,
           uint64_t feature_switches);
  int Close();

  int StartAudio(const char* mic, const char* speaker);
  int StopAudio();
  int PauseOrResumeAudio(bool pause);
  bool IsMute();

  int StartVideo(const std::string& id);
  int StopVideo(const std::string& id);
  int PauseOrResumeVideo(bool pause);
  int IsOpneCamara();
  void RequestVideo(uint64_t member, int size_type, bool screen, bool request);
  void WatchVideo(const std::vector<uint64_t>& watch,
                  const std::vector<uint64_t>& drop,
                  bool screen);
  void OnMemberChanged(const std::vector<uint64_t>& audio_members,
                       const std::vector<uint64_t>& video_members);

  void SetFaceBeautyLevel(int level);
  bool IsSupportFaceBeauty();
  bool IsSupportLowLight();
  int EnableLowLight(bool on);

  int SetSpeakerMode(bool mode);
  int GetSpeakerMode();
  int StartOrStopSpeaker(bool on);
  bool SetSpeakerVolume(unsigned volume);

  int SetFrontOrBackCamera(bool front);
  std::string PreviewDeviceId(bool front);
  bool IsFrontCamera();
  std::string PreviewBeforeOpen(bool front);
  int SelectCamera(const std::string& name);
  std::string GetSelectedCamera();
  int SelectScreen(uint64_t window_id, const std::string& monitor);
  void GetDeviceList(int type, std::vector<std::string>* list);
  std::string GetErrMsg();
  void PrintLog(const std::string& text);

  bool started() const { return started_; }
  bool joined() const { return joined_; }

 private:
  // Unregisters and deletes the adapters, in the order they were made.
  void RemoveAdapters();

  IMeetingEngineCallback* callback_ = nullptr;
  std::unique_ptr<MeetingChannelAdapter> channel_adapter_;
  std::unique_ptr<MeetingAudioAdapter> audio_adapter_;
  std::unique_ptr<MeetingVideoAdapter> video_adapter_;
  std::unique_ptr<MeetingAudioDeviceAdapter> audio_device_adapter_;
  std::unique_ptr<MeetingVideoDeviceAdapter> video_device_adapter_;
  std::unique_ptr<MeetingNetworkAdapter> network_adapter_;
  std::unique_ptr<MeetingContextAdapter> context_adapter_;
  uint64_t own_user_id_ = 0;
  bool started_ = false;
  bool joined_ = false;
};

// Whether a camera name names the front ("front", "前", "正") or the back
// ("back", "后", "背") camera, compared after lower-casing ASCII letters.
bool CameraNameMatchesSide(const std::string& name, bool front);

}  // namespace MultiMediaComponent

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_ENGINE_H_
