/*
 * Drives the AV SDK for one meeting, with callback_, started_ and joined_ as the state that ties
 * the operations together. Startup, PreviewBeforeOpen or Open brings the SDK up, whichever comes
 * first, and Open then registers the adapters before it joins, so that events of the join find
 * their listeners. Requests go down as SDK calls, while events come back through the adapters and
 * log lines through a static sink. Close leaves the channel, reports, unregisters and shuts down.
 * Stream and device operations keep almost no state here and ask the SDK for the current
 * selection.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_engine.h"

#include <stdio.h>

#include <atomic>
#include <mutex>
#include <sstream>

#include "av_sdk/av_sdk.h"
#include "base/threading/platform_thread.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_engine_adapters.h"

namespace MultiMediaComponent {

namespace {

constexpr int kMaxLogLevel = 6;
// Preview and sending share this size, so a camera already previewing is not asked for another
// format when its stream starts.
constexpr int kCaptureWidth = 1280;
constexpr int kCaptureHeight = 720;
constexpr int kWatchSizeType = 2;

// The engine whose callback hears the SDK's log lines.
std::atomic<IMeetingEngine*> g_current_engine{nullptr};

// Allocated once and not deleted, like the identifier below, so both stay usable while other
// static objects are being destroyed at exit.
std::mutex& IdentifierLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::string& ApplicationIdentifier() {
  static std::string* identifier = new std::string("0000000000");
  return *identifier;
}

// Member 42 gives "video-in-42" for the camera and "sub-video-in-42" for the share.
std::string MemberStreamId(uint64_t member, bool screen) {
  return (screen ? "sub-video-in-" : "video-in-") + std::to_string(member);
}

}  // namespace

// The two sides are separate tests, not opposites: a name such as "USB Camera" matches neither, so
// a false for front does not mean back.
bool CameraNameMatchesSide(const std::string& name, bool front) {
  std::string lower = name;
  for (char& c : lower) {
    // Only the bytes of A to Z change, so the multi-byte characters of a UTF-8 name pass through
    // intact and the locale plays no part.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  // Both tables must keep the same length. The conditional in the loop yields an array only when
  // the two types are equal; with different sizes both decay to pointers, which a range-for cannot
  // walk.
  const char* const kFront[] = {"front", "前", "正"};
  const char* const kBack[] = {"back", "后", "背"};
  for (const char* word : front ? kFront : kBack) {
    if (lower.find(word) != std::string::npos)
      return true;
  }
  return false;
}

IMeetingEngine::IMeetingEngine() {
  // The sink is installed before the engine is published, so a line that arrives in between finds
  // the previous engine or none.
  pql::Context::SetPqlExternalLog(&IMeetingEngine::WritePqlLog);
  g_current_engine = this;
}

IMeetingEngine::~IMeetingEngine() {
  // Adapters still registered would outlive the engine that owns them.
  RemoveAdapters();
  pql::Context::ShutDown();
  IMeetingEngine* self = this;
  // Clears the pointer only if it still names this engine; if a newer engine has been constructed
  // meanwhile, its pointer stays. The exchange overwrites its first argument on failure, hence the
  // local copy of this.
  g_current_engine.compare_exchange_strong(self, nullptr);
  pql::Context::SetPqlExternalLog(nullptr);
}

// static
int IMeetingEngine::WritePqlLog(int level, const char* text, unsigned length) {
  // Takes exactly |length| bytes instead of reading up to a terminator; a null text becomes an
  // empty line.
  const std::string copy = text ? std::string(text, length) : std::string();
  IMeetingEngine* engine = g_current_engine.load();
  if (level > kMaxLogLevel || !engine)
    return 0;
  const std::string line =
      std::to_string(base::PlatformThread::CurrentId()) + " PqlLog " + copy;
  // Between construction and Open, and again after Close, there is no callback and the line is
  // dropped.
  if (engine->callback_)
    engine->callback_->WriteLog(line);
  return 0;
}

// static
void IMeetingEngine::SetLogWriter(const char* log_dir, const char* rnn_dir) {
  pql::Context::SetVexilLogPath(log_dir ? log_dir : "");
  pql::Context::SetVexilRnnPath(rnn_dir ? rnn_dir : "");
  pql::Context::SetSwitch(14, true);
}

// static
void IMeetingEngine::SetApplicationIdentifier(const std::string& identifier) {
  // The identifier is shared by all engines and read by Open under the same lock. A change affects
  // the next Open, not a channel already joined.
  std::lock_guard<std::mutex> hold(IdentifierLock());
  ApplicationIdentifier() = identifier;
}

int IMeetingEngine::Startup(const char* log_dir, const char* rnn_dir) {
  // A repeated call returns 0 without touching the SDK, until ShutDown or Close clears the flag.
  if (started_)
    return 0;
  started_ = true;
  // With both paths null the log settings are left as they are; with one given, the other is set
  // to an empty path.
  if (log_dir || rnn_dir)
    SetLogWriter(log_dir, rnn_dir);
  pql::Context::SetWorkerMode(true);
  return pql::Context::StartUp();
}

void IMeetingEngine::ShutDown() {
  pql::Context::ShutDown();
  started_ = false;
}

// |kind| and |port| are non-const references, so the caller has to pass variables, not literals.
void IMeetingEngine::SetProxyServer(int& kind,
                                    const std::string& host,
                                    int& port,
                                    const std::string& user,
                                    const std::string& password) {
  pql::Context::SetVexilProxy(kind, host, port, user, password);
}

// The callback is borrowed, not owned: the engine and its adapters keep the raw pointer, so it
// must stay valid until Close returns or the engine is destroyed. The result is that of the join,
// or -1 for a null callback, in which case nothing has been changed.
int IMeetingEngine::Open(IMeetingEngineCallback* callback,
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
                         uint64_t feature_switches) {
  if (!callback)
    return -1;
  pql::Context::SetTavoConfigPath(config_path);
  pql::Context::SetVexilFeatureSwitches(feature_switches);
  pql::Context::SetSwitch(14, true);
  pql::Context::SetKznPath(model_path);
  // Skipped when Startup or PreviewBeforeOpen has already started the SDK, so the settings above
  // then reach a running SDK.
  if (!started_) {
    pql::Context::SetWorkerMode(true);
    pql::Context::StartUp();
    started_ = true;
  }
  callback_ = callback;
  // An Open without Close in between: the old adapters must not stay
  // registered once deleted.
  RemoveAdapters();
  channel_adapter_.reset(new MeetingChannelAdapter(callback));
  audio_adapter_.reset(new MeetingAudioAdapter(callback));
  video_adapter_.reset(new MeetingVideoAdapter(callback));
  audio_device_adapter_.reset(new MeetingAudioDeviceAdapter(callback));
  video_device_adapter_.reset(new MeetingVideoDeviceAdapter(callback));
  network_adapter_.reset(new MeetingNetworkAdapter(callback));
  // The SDK gets raw pointers while the engine keeps ownership; RemoveAdapters must therefore run
  // before any of these objects goes away.
  pql::Channel::Listener::Add(channel_adapter_.get());
  pql::Stream::Audio::Listener::Add(audio_adapter_.get());
  pql::Stream::Video::Listener::Add(video_adapter_.get());
  pql::Device::Audio::Listener::Add(audio_device_adapter_.get());
  pql::Device::Video::Listener::Add(video_device_adapter_.get());
  pql::Stream::Network::Listener::Add(network_adapter_.get());
  context_adapter_.reset(new MeetingContextAdapter(callback));
  pql::Context::Listener::Add(context_adapter_.get());

  own_user_id_ = own_user_id;
  // Round-trip times arrive without a user id, so the adapter needs the own id before the join can
  // produce any.
  network_adapter_->SetSelfUin(own_user_id);
  std::string identifier;
  {
    // The identifier is copied inside this small scope so that the lock is not held during the
    // join.
    std::lock_guard<std::mutex> hold(IdentifierLock());
    identifier = ApplicationIdentifier();
  }
  const int result = pql::Channel::Join(creator_app_id, own_user_id, room_id, identifier, token,
                                        token_length, token_type, open_id, encryption_mode,
                                        access_url, command_app, command_info,
                                        pql::AVSyncParam{true, 150, 1000});
  // A refused join still counts as joined, so Close leaves and cleans up.
  joined_ = true;
  pql::Device::Audio::EnableSpeaker(true);
  return result;
}

// May be called again or without an Open: the leave is skipped once joined_ is false, and the
// status is skipped once callback_ is null. The return value is 0 in each case.
int IMeetingEngine::Close() {
  if (joined_) {
    joined_ = false;
    pql::Channel::Leave();
  }
  // Sent while callback_ is still set; after the lines below the engine has nobody left to tell.
  if (callback_)
    callback_->OnEngineStatus(8);
  RemoveAdapters();
  pql::Context::ShutDown();
  started_ = false;
  callback_ = nullptr;
  return 0;
}

// Each adapter is unregistered before it is deleted, since the SDK would otherwise hold a pointer
// to a dead object. On a first Open there are no adapters yet, and each Remove is passed null.
void IMeetingEngine::RemoveAdapters() {
  pql::Channel::Listener::Remove(channel_adapter_.get());
  channel_adapter_.reset();
  pql::Stream::Audio::Listener::Remove(audio_adapter_.get());
  audio_adapter_.reset();
  pql::Stream::Video::Listener::Remove(video_adapter_.get());
  video_adapter_.reset();
  pql::Device::Audio::Listener::Remove(audio_device_adapter_.get());
  audio_device_adapter_.reset();
  pql::Device::Video::Listener::Remove(video_device_adapter_.get());
  video_device_adapter_.reset();
  pql::Stream::Network::Listener::Remove(network_adapter_.get());
  network_adapter_.reset();
  pql::Context::Listener::Remove(context_adapter_.get());
  context_adapter_.reset();
}

// A null name keeps the device the SDK has selected. Devices are chosen before the stream starts,
// so it opens on the right one.
int IMeetingEngine::StartAudio(const char* mic, const char* speaker) {
  if (mic)
    pql::Device::Audio::SelectMic(mic);
  if (speaker)
    pql::Device::Audio::SelectSpeaker(speaker);
  return pql::Stream::Audio::Start("audio-out", true, nullptr);
}

// Stopping is Start with false; a stream that is already stopped counts as success and makes no
// call.
int IMeetingEngine::StopAudio() {
  if (pql::Stream::Audio::GetState("audio-out") == pql::Stream::kStopped)
    return 0;
  return pql::Stream::Audio::Start("audio-out", false, nullptr);
}

// Works on the same stream as StartAudio and StopAudio but leaves the device selection alone.
// IsMute reads that stream's state, so it does not distinguish a pause from a stop.
int IMeetingEngine::PauseOrResumeAudio(bool pause) {
  const int result = pql::Stream::Audio::Start("audio-out", !pause, nullptr);
  std::ostringstream line;
  line << "MeetingEngine PauseOrResumeAudio isPause: " << (pause ? 1 : 0) << " ret:" << result;
  PrintLog(line.str());
  return result;
}

bool IMeetingEngine::IsMute() {
  return pql::Stream::Audio::GetState("audio-out") == pql::Stream::kStopped;
}

int IMeetingEngine::StartVideo(const std::string& id) {
  pql::Device::Video::SetCameraCaptureConfig(pql::Device::Video::GetSelectedCamera(),
                                             kCaptureWidth, kCaptureHeight, 0);
  return pql::Stream::Video::Start(id, true);
}

// The local preview is ended along with the stream: the monitor's for the share id, the selected
// camera's for any other id.
int IMeetingEngine::StopVideo(const std::string& id) {
  if (id == "sub-video-out")
    pql::Device::Video::PreviewMonitor(pql::Device::Video::GetSelectedMonitor(), false);
  else
    pql::Device::Video::Preview(pql::Device::Video::GetSelectedCamera(), false);
  return pql::Stream::Video::Start(id, false);
}

int IMeetingEngine::PauseOrResumeVideo(bool pause) {
  return pql::Stream::Video::Start("video-out", !pause);
}

// Hands back the SDK's state number, not a yes or no; compare it with the pql::Stream constants.
int IMeetingEngine::IsOpneCamara() {
  return pql::Stream::Video::GetState("video-out");
}

void IMeetingEngine::RequestVideo(uint64_t member, int size_type, bool screen, bool request) {
  pql::Stream::Video::Request(MemberStreamId(member, screen), request, size_type);
}

// Drops are sent after watches, so a member named in both lists ends up dropped.
void IMeetingEngine::WatchVideo(const std::vector<uint64_t>& watch,
                                const std::vector<uint64_t>& drop,
                                bool screen) {
  for (uint64_t member : watch)
    pql::Stream::Video::Request(MemberStreamId(member, screen), true, kWatchSizeType);
  for (uint64_t member : drop)
    pql::Stream::Video::Request(MemberStreamId(member, screen), false, kWatchSizeType);
}

// Each list replaces the earlier one. With no adapters the call is ignored and not remembered, and
// a new Open makes adapters with empty lists, so the members must be given again after each Open.
void IMeetingEngine::OnMemberChanged(const std::vector<uint64_t>& audio_members,
                                     const std::vector<uint64_t>& video_members) {
  if (audio_adapter_)
    audio_adapter_->MemberChanged(audio_members);
  if (video_adapter_)
    video_adapter_->MemberChanged(video_members);
}

void IMeetingEngine::SetFaceBeautyLevel(int level) {
  // The SDK takes the level in both low bytes: 5 becomes 1285.
  if (IsSupportFaceBeauty())
    pql::Device::Video::SetFaceBeautyLevel(level | level << 8);
  PrintLog("MeetingEngine SetFaceBeautyLevel : " + std::to_string(level));
}

bool IMeetingEngine::IsSupportFaceBeauty() {
  return pql::Device::Video::IsSupportFaceBeauty();
}

bool IMeetingEngine::IsSupportLowLight() {
  return pql::Device::Video::IsSupportLowLight();
}

int IMeetingEngine::EnableLowLight(bool on) {
  return pql::Device::Video::EnableLowLight(on);
}

int IMeetingEngine::SetSpeakerMode(bool mode) {
  return pql::Device::Audio::SetSpeakerMode(mode);
}

// Reads what the adapter last heard from the SDK; without an open engine there is no adapter and
// the answer is 0.
int IMeetingEngine::GetSpeakerMode() {
  return audio_device_adapter_ ? audio_device_adapter_->GetSpeakerMode() : 0;
}

int IMeetingEngine::StartOrStopSpeaker(bool on) {
  return pql::Device::Audio::EnableSpeaker(on);
}

bool IMeetingEngine::SetSpeakerVolume(unsigned volume) {
  return pql::Device::Audio::SetSpeakerVolume(nullptr, volume) != 0;
}

// The first match in the SDK's list order wins; an empty string means that no camera name names
// that side.
std::string IMeetingEngine::PreviewDeviceId(bool front) {
  for (const std::string& camera : pql::Device::Video::GetCameraList()) {
    if (CameraNameMatchesSide(camera, front))
      return camera;
  }
  return std::string();
}

int IMeetingEngine::SetFrontOrBackCamera(bool front) {
  const std::string name = PreviewDeviceId(front);
  if (name.empty())
    return -1;
  const int result = pql::Device::Video::Select(name);
  pql::Device::Video::Preview(name, true);
  // Tells the user interface which device now shows the own picture: the id passed is the camera's
  // name, not a stream id. Before the first Open the own id is 0, and after Close there is no
  // callback.
  if (own_user_id_ != 0 && callback_)
    callback_->OnRecvVideo(name.c_str(), own_user_id_, false);
  return result;
}

bool IMeetingEngine::IsFrontCamera() {
  return CameraNameMatchesSide(pql::Device::Video::GetSelectedCamera(), true);
}

std::string IMeetingEngine::PreviewBeforeOpen(bool front) {
  if (!started_) {
    pql::Context::StartUp();
    // Open sees this flag and does not start the SDK a second time; Close or ShutDown clears it.
    started_ = true;
    pql::Device::Audio::EnableAutoUseMeidaMode(false);
  }
  const std::string name = PreviewDeviceId(front);
  pql::Device::Video::SetCameraCaptureConfig(name, kCaptureWidth, kCaptureHeight, 0);
  if (!name.empty())
    pql::Device::Video::Select(name);
  pql::Device::Video::Preview(name, true);
  return name;
}

int IMeetingEngine::SelectCamera(const std::string& name) {
  pql::Device::Video::SetCameraCaptureConfig(name, kCaptureWidth, kCaptureHeight, 0);
  // The old preview has to stop before Select, because afterwards GetSelectedCamera may already
  // name the new camera.
  pql::Device::Video::Preview(pql::Device::Video::GetSelectedCamera(), false);
  const int result = pql::Device::Video::Select(name);
  pql::Device::Video::Preview(name, true);
  return result;
}

std::string IMeetingEngine::GetSelectedCamera() {
  return pql::Device::Video::GetSelectedCamera();
}

// A non-zero window id wins and |monitor| is then ignored. Without a window, an empty or unknown
// monitor name falls back to the first monitor, and -1 means that there is none.
int IMeetingEngine::SelectScreen(uint64_t window_id, const std::string& monitor) {
  if (window_id != 0) {
    printf("MeetingEngine SelectScreen SelectWindow:%llu\n",
           static_cast<unsigned long long>(window_id));
    return pql::Device::Video::SelectWindow(window_id);
  }
  const std::vector<std::string> monitors = pql::Device::Video::GetMonitorList();
  if (monitors.empty())
    return -1;
  printf("MeetingEngine SelectScreen SelectMonitor:%s\n", monitor.c_str());
  std::string target = monitors.front();
  if (!monitor.empty()) {
    for (const std::string& candidate : monitors) {
      // An exact name ends the search and overrides a prefixed match found earlier. For "2" the
      // list {"DISPLAY_1", "DISPLAY_2"} gives "DISPLAY_2", while a list that also holds "2" gives
      // "2".
      if (candidate == monitor) {
        target = monitor;
        break;
      }
      if (candidate == "DISPLAY_" + monitor)
        target = candidate;
    }
  }
  return pql::Device::Video::SelectMonitor(target);
}

// |list| must not be null. Its content is replaced, not extended, and an unknown type leaves it
// untouched.
void IMeetingEngine::GetDeviceList(int type, std::vector<std::string>* list) {
  switch (type) {
    case kMicrophones:
      *list = pql::Device::Audio::GetMicList();
      return;
    case kSpeakers:
      *list = pql::Device::Audio::GetSpeakerList();
      return;
    case kCameras:
      *list = pql::Device::Video::GetCameraList();
      return;
    case kMonitors:
      *list = pql::Device::Video::GetMonitorList();
      return;
    default:
      return;
  }
}

std::string IMeetingEngine::GetErrMsg() {
  return pql::Channel::GetErrMsg();
}

void IMeetingEngine::PrintLog(const std::string& text) {
  if (callback_)
    callback_->WriteLog(text);
}

}  // namespace MultiMediaComponent
