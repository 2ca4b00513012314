#include "av_sdk/av_sdk.h"

#include <algorithm>
#include <mutex>
#include <sstream>

#include <QPainter>

namespace pql {

namespace {

struct State {
  std::vector<std::string> calls;
  std::map<std::string, int> stream_states;
  std::vector<std::string> mics;
  std::vector<std::string> speakers;
  std::vector<std::string> cameras;
  std::vector<std::string> monitors;
  std::string selected_camera;
  std::string selected_monitor;
  bool face_beauty = false;
  bool low_light = false;
  bool started = false;
  int join_result = 0;
  Context::ExternalLog log = nullptr;
};

std::mutex& Lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

State& TheState() {
  static State* state = new State;
  return *state;
}

void Write(std::ostringstream&) {}

template <typename First, typename... Rest>
void Write(std::ostringstream& out, const First& first, const Rest&... rest) {
  out << ' ' << first;
  Write(out, rest...);
}

// Records one call; the caller holds no lock.
template <typename... Args>
void Record(const char* name, const Args&... args) {
  std::ostringstream line;
  line << name;
  Write(line, args...);
  std::lock_guard<std::mutex> hold(Lock());
  TheState().calls.push_back(line.str());
}

int Flag(bool value) {
  return value ? 1 : 0;
}

int StateOf(const std::string& id) {
  std::lock_guard<std::mutex> hold(Lock());
  auto found = TheState().stream_states.find(id);
  return found == TheState().stream_states.end() ? Stream::kStopped : found->second;
}

}  // namespace

template <typename Interface>
std::vector<Interface*>& ListenerStore() {
  static std::vector<Interface*>* listeners = new std::vector<Interface*>;
  return *listeners;
}

template <typename Interface>
void ListenerList<Interface>::Add(Interface* listener) {
  std::lock_guard<std::mutex> hold(Lock());
  std::vector<Interface*>& listeners = ListenerStore<Interface>();
  if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
    listeners.push_back(listener);
}

template <typename Interface>
void ListenerList<Interface>::Remove(Interface* listener) {
  std::lock_guard<std::mutex> hold(Lock());
  std::vector<Interface*>& listeners = ListenerStore<Interface>();
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

template <typename Interface>
std::vector<Interface*> ListenerList<Interface>::Listeners() {
  std::lock_guard<std::mutex> hold(Lock());
  return ListenerStore<Interface>();
}

template class ListenerList<Context::Listener::Interface>;
template class ListenerList<Channel::Listener::Interface>;
template class ListenerList<Stream::Audio::Listener::Interface>;
template class ListenerList<Stream::Video::Listener::Interface>;
template class ListenerList<Stream::Network::Listener::Interface>;
template class ListenerList<Device::Audio::Listener::Interface>;
template class ListenerList<Device::Video::Listener::Interface>;

void Context::SetPqlExternalLog(ExternalLog log) {
  Record("Context::SetPqlExternalLog", Flag(log != nullptr));
  std::lock_guard<std::mutex> hold(Lock());
  TheState().log = log;
}

void Context::SetVexilLogPath(const std::string& path) {
  Record("Context::SetVexilLogPath", path);
}

void Context::SetVexilRnnPath(const std::string& path) {
  Record("Context::SetVexilRnnPath", path);
}

void Context::SetKznPath(const std::string& path) {
  Record("Context::SetKznPath", path);
}

void Context::SetTavoConfigPath(const std::string& path) {
  Record("Context::SetTavoConfigPath", path);
}

void Context::SetSwitch(int key, bool on) {
  Record("Context::SetSwitch", key, Flag(on));
}

void Context::SetWorkerMode(bool on) {
  Record("Context::SetWorkerMode", Flag(on));
}

void Context::SetVexilFeatureSwitches(uint64_t switches) {
  Record("Context::SetVexilFeatureSwitches", switches);
}

void Context::SetVexilProxy(int kind,
                            const std::string& host,
                            int port,
                            const std::string& user,
                            const std::string& password) {
  // The password is a secret: the record says only whether one was given.
  Record("Context::SetVexilProxy", kind, host, port, user, password.empty() ? "-" : "***");
}

int Context::StartUp() {
  Record("Context::StartUp");
  std::lock_guard<std::mutex> hold(Lock());
  TheState().started = true;
  return 0;
}

void Context::ShutDown() {
  Record("Context::ShutDown");
  std::lock_guard<std::mutex> hold(Lock());
  TheState().started = false;
}

int Channel::Join(uint64_t creator_app_id,
                  uint64_t own_user_id,
                  uint64_t room_id,
                  const std::string& app_identifier,
                  const uint8_t* token,
                  uint64_t token_length,
                  int token_type,
                  const std::string& open_id,
                  bool encryption,
                  const std::string& access_url,
                  const std::string& command_app,
                  const std::string& command_info,
                  const AVSyncParam& sync) {
  (void)token;
  Record("Channel::Join", creator_app_id, own_user_id, room_id, app_identifier, token_length,
         token_type, open_id, Flag(encryption), access_url, command_app, command_info,
         Flag(sync.enabled), sync.low, sync.high);
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().join_result;
}

int Channel::Leave() {
  Record("Channel::Leave");
  return 0;
}

std::string Channel::GetErrMsg() {
  return "no AV SDK on this machine";
}

int Stream::Audio::Start(const std::string& id, bool start, void* extra) {
  Record("Stream::Audio::Start", id, Flag(start), Flag(extra != nullptr));
  return 0;
}

int Stream::Audio::GetState(const std::string& id) {
  return StateOf(id);
}

int Stream::Video::Start(const std::string& id, bool start) {
  Record("Stream::Video::Start", id, Flag(start));
  return 0;
}

int Stream::Video::Request(const std::string& id, bool request, int size_type) {
  Record("Stream::Video::Request", id, Flag(request), size_type);
  return 0;
}

int Stream::Video::GetState(const std::string& id) {
  return StateOf(id);
}

std::vector<std::string> Device::Audio::GetMicList() {
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().mics;
}

std::vector<std::string> Device::Audio::GetSpeakerList() {
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().speakers;
}

int Device::Audio::SelectMic(const std::string& name) {
  Record("Device::Audio::SelectMic", name);
  return 0;
}

int Device::Audio::SelectSpeaker(const std::string& name) {
  Record("Device::Audio::SelectSpeaker", name);
  return 0;
}

int Device::Audio::SetSpeakerMode(bool mode) {
  Record("Device::Audio::SetSpeakerMode", Flag(mode));
  return 0;
}

int Device::Audio::SetSpeakerVolume(const char* name, unsigned volume) {
  Record("Device::Audio::SetSpeakerVolume", name ? name : "-", volume);
  return 1;
}

int Device::Audio::EnableSpeaker(bool on) {
  Record("Device::Audio::EnableSpeaker", Flag(on));
  return 0;
}

int Device::Audio::EnableAutoUseMeidaMode(bool on) {
  Record("Device::Audio::EnableAutoUseMeidaMode", Flag(on));
  return 0;
}

int Device::Audio::EnableShareScreenAudio(bool on) {
  Record("Device::Audio::EnableShareScreenAudio", Flag(on));
  return 0;
}

std::vector<std::string> Device::Video::GetCameraList() {
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().cameras;
}

std::vector<std::string> Device::Video::GetMonitorList() {
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().monitors;
}

std::string Device::Video::GetSelectedCamera() {
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().selected_camera;
}

std::string Device::Video::GetSelectedMonitor() {
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().selected_monitor;
}

int Device::Video::Select(const std::string& camera) {
  Record("Device::Video::Select", camera);
  std::lock_guard<std::mutex> hold(Lock());
  TheState().selected_camera = camera;
  return 0;
}

int Device::Video::SelectMonitor(const std::string& monitor) {
  Record("Device::Video::SelectMonitor", monitor);
  std::lock_guard<std::mutex> hold(Lock());
  TheState().selected_monitor = monitor;
  return 0;
}

int Device::Video::SelectWindow(uint64_t window_id) {
  Record("Device::Video::SelectWindow", window_id);
  return 0;
}

int Device::Video::SetCameraCaptureConfig(const std::string& camera,
                                          int width,
                                          int height,
                                          int flags) {
  Record("Device::Video::SetCameraCaptureConfig", camera, width, height, flags);
  return 0;
}

int Device::Video::Preview(const std::string& camera, bool on) {
  Record("Device::Video::Preview", camera, Flag(on));
  return 0;
}

int Device::Video::PreviewMonitor(const std::string& monitor, bool on) {
  Record("Device::Video::PreviewMonitor", monitor, Flag(on));
  return 0;
}

bool Device::Video::IsSupportFaceBeauty() {
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().face_beauty;
}

int Device::Video::SetFaceBeautyLevel(int level) {
  Record("Device::Video::SetFaceBeautyLevel", level);
  return 0;
}

bool Device::Video::IsSupportLowLight() {
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().low_light;
}

int Device::Video::EnableLowLight(bool on) {
  Record("Device::Video::EnableLowLight", Flag(on));
  return 0;
}

RenderView::RenderView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::black);
  setPalette(colours);
}

namespace fake {

std::vector<std::string> TakeCalls() {
  std::lock_guard<std::mutex> hold(Lock());
  std::vector<std::string> calls;
  calls.swap(TheState().calls);
  return calls;
}

void Reset() {
  std::lock_guard<std::mutex> hold(Lock());
  TheState() = State();
}

void SetStreamState(const std::string& id, int state) {
  std::lock_guard<std::mutex> hold(Lock());
  TheState().stream_states[id] = state;
}

void SetMicList(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> hold(Lock());
  TheState().mics = names;
}

void SetSpeakerList(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> hold(Lock());
  TheState().speakers = names;
}

void SetCameraList(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> hold(Lock());
  TheState().cameras = names;
}

void SetMonitorList(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> hold(Lock());
  TheState().monitors = names;
}

void SetFaceBeautySupported(bool supported) {
  std::lock_guard<std::mutex> hold(Lock());
  TheState().face_beauty = supported;
}

void SetLowLightSupported(bool supported) {
  std::lock_guard<std::mutex> hold(Lock());
  TheState().low_light = supported;
}

void SetJoinResult(int result) {
  std::lock_guard<std::mutex> hold(Lock());
  TheState().join_result = result;
}

bool Started() {
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().started;
}

Context::ExternalLog ExternalLog() {
  std::lock_guard<std::mutex> hold(Lock());
  return TheState().log;
}

}  // namespace fake

}  // namespace pql
