/*
 * Translates SDK events into callback calls, on whichever thread the SDK uses. An incoming audio
 * or video stream first passes through HeldBackStreams: it is announced at once if its member is
 * listed, otherwise its id waits until MemberChanged brings a list with that member. Events of the
 * own streams take another path and become engine status codes, with the local preview following
 * the video state. Device and network adapters mostly forward, keeping just the little state that
 * later queries need.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_engine_adapters.h"

#include <string.h>

#include <algorithm>
#include <sstream>
#include <utility>

namespace MultiMediaComponent {

namespace {

bool Contains(const std::vector<uint64_t>& members, uint64_t member) {
  return std::find(members.begin(), members.end(), member) != members.end();
}

// compare clips the count to the text's length, so a text shorter than the prefix is simply
// unequal.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

int Flag(bool value) {
  return value ? 1 : 0;
}

}  // namespace

// Lookup and hold happen under one lock. Were they separate, a new member list could slip in
// between and the stream would be held after its release had already run.
bool HeldBackStreams::ListedOrHold(uint64_t member, const std::string& id) {
  std::lock_guard<std::mutex> hold(lock_);
  if (Contains(members_, member))
    return true;
  held_back_[member] = id;
  return false;
}

// Streams of members still not listed stay held. With streams held for 5 and 9, the list {9, 3}
// releases that of 9 and keeps that of 5. The result is a separate copy, so callers can walk it
// and call out without the lock.
HeldBackStreams::Released HeldBackStreams::ReplaceMembers(const std::vector<uint64_t>& members) {
  Released released;
  std::lock_guard<std::mutex> hold(lock_);
  members_ = members;
  for (uint64_t member : members) {
    auto found = held_back_.find(member);
    if (found == held_back_.end())
      continue;
    released.emplace_back(member, found->second);
    // Erasing at once means that a member listed twice is released only once.
    held_back_.erase(found);
  }
  return released;
}

void MeetingChannelAdapter::OnConnected(const std::string& /*id*/) {
  callback_->OnOpenSuccess();
  callback_->OnEngineStatus(1);
}

// Only reports the code; the engine still counts as joined, so Close remains necessary to leave
// and clean up.
void MeetingChannelAdapter::OnDisconnected(const std::string& /*id*/,
                                           int code,
                                           const std::string& /*text*/) {
  callback_->OnError(code);
}

void MeetingAudioAdapter::OnUpAudioStream(const char* id, bool start) {
  // Streaming a null char pointer is undefined, so an event without an id is dropped before the
  // log line is built.
  if (!id)
    return;
  std::ostringstream line;
  line << "MeetingEngine OnUpAudioStream streamid:" << id << " start:" << Flag(start);
  callback_->WriteLog(line.str());
}

void MeetingAudioAdapter::OnDownAudioStream(const char* id, uint64_t member, bool start) {
  if (!id)
    return;
  std::ostringstream line;
  line << "MeetingEngine OnDownAudioStream streamid:" << id << " uin:" << member
       << " start:" << Flag(start);
  callback_->WriteLog(line.str());
  pql::Stream::Audio::Start(id, true, nullptr);
  if (!start)
    return;
  if (streams_.ListedOrHold(member, id)) {
    callback_->OnRecvAudio(member);
    return;
  }
  // Keeps an unlisted member silent; MemberChanged starts the stream again under the held id once
  // the member is listed.
  pql::Stream::Audio::Start(id, false, nullptr);
  std::ostringstream held;
  held << "MeetingEngine OnDownAudioStream forbidden stream:" << id << " uin:" << member;
  callback_->WriteLog(held.str());
}

void MeetingAudioAdapter::OnAudioStreamUpdate(const char* id,
                                              uint64_t member,
                                              int state,
                                              int /*extra*/) {
  if (!id)
    return;
  callback_->OnAudioStreamUpdate(member, state);
  // The conversion to a string makes this compare text; two char pointers would compare addresses.
  // Any state other than running is reported as 3.
  if (std::string(id) == "audio-out")
    callback_->OnEngineStatus(state == pql::Stream::kRunning ? 2 : 3);
}

void MeetingAudioAdapter::OnAudioVolumeUpdate(const char* id, uint64_t member, int volume) {
  if (!id)
    return;
  callback_->OnAudioVolumeUpdate(member, volume);
}

// Runs on the caller's thread. Each released stream is started before its member is announced,
// undoing the stop made when it was held.
void MeetingAudioAdapter::MemberChanged(const std::vector<uint64_t>& members) {
  for (const auto& entry : streams_.ReplaceMembers(members)) {
    std::ostringstream line;
    line << "MeetingEngine MemberChanged enable audiostream:" << entry.second
         << " uin:" << entry.first;
    callback_->WriteLog(line.str());
    pql::Stream::Audio::Start(entry.second, true, nullptr);
    callback_->OnRecvAudio(entry.first);
  }
}

void MeetingVideoAdapter::OnUpVideoStream(const char* id, bool add) {
  if (!id)
    return;
  std::ostringstream line;
  line << "MeetingEngine OnUpVideoStream streamid:" << id << " add:" << Flag(add);
  callback_->WriteLog(line.str());
}

// Unlike the audio case no stream call is made here: the stream is only announced, and
// RequestVideo or WatchVideo asks for the picture.
void MeetingVideoAdapter::OnDownVideoStream(const char* id, uint64_t member, bool add) {
  if (!id)
    return;
  std::ostringstream line;
  line << "MeetingEngine OnDownVideoStream streamid:" << id << " uin:" << member
       << " add:" << Flag(add);
  callback_->WriteLog(line.str());
  if (!add)
    return;
  if (streams_.ListedOrHold(member, id)) {
    callback_->OnRecvVideo(id, member, StartsWith(id, "sub-video"));
    return;
  }
  std::ostringstream held;
  held << "MeetingEngine OnDownVideoStream forbidden stream:" << id << " uin:" << member;
  callback_->WriteLog(held.str());
}

// Splits by stream id. Streams other than the own camera and share are passed on and end there; an
// own one also drives its local preview and status. When the own camera stops, the callback gets
// OnVideoStoped, the preview is turned off and status 5 follows.
void MeetingVideoAdapter::OnVideoStreamUpdate(const char* id, uint64_t member, int state) {
  if (!id)
    return;
  const std::string stream(id);
  std::ostringstream line;
  line << "MeetingEngine OnVideoStreamUpdate streamid:" << stream << " uin:" << member
       << " state:" << state;
  callback_->WriteLog(line.str());
  const bool own_screen = stream == "sub-video-out";
  if (state == pql::Stream::kStopped)
    callback_->OnVideoStoped(id, member, own_screen);
  if (stream != "video-out" && !own_screen) {
    callback_->OnVideoStreamUpdate(member, stream, state);
    return;
  }
  const bool running = state == pql::Stream::kRunning;
  // For an own stream the callback gets the name of the selected device in place of the stream id,
  // the same form SetFrontOrBackCamera passes.
  const std::string name = own_screen ? pql::Device::Video::GetSelectedMonitor()
                                      : pql::Device::Video::GetSelectedCamera();
  if (running)
    callback_->OnRecvVideo(name.c_str(), member, own_screen);
  if (own_screen) {
    pql::Device::Video::PreviewMonitor(name, running);
    callback_->OnEngineStatus(running ? 6 : 7);
  } else {
    pql::Device::Video::Preview(name, running);
    callback_->OnEngineStatus(running ? 4 : 5);
  }
}

// Announces the released streams without starting them, as OnDownVideoStream does for listed
// members.
void MeetingVideoAdapter::MemberChanged(const std::vector<uint64_t>& members) {
  for (const auto& entry : streams_.ReplaceMembers(members)) {
    std::ostringstream line;
    line << "MeetingEngine MemberChanged enable videostream:" << entry.second
         << " uin:" << entry.first;
    callback_->WriteLog(line.str());
    callback_->OnRecvVideo(entry.second.c_str(), entry.first,
                           entry.second.find("sub-video") != std::string::npos);
  }
}

void MeetingAudioDeviceAdapter::OnAddMic(const char* name, bool added) {
  callback_->OnAddMic(name, added);
}

void MeetingAudioDeviceAdapter::OnAddSpeaker(const char* name, bool added) {
  callback_->OnAddSpeaker(name, added);
}

void MeetingAudioDeviceAdapter::OnMicDefaultDeviceChanged(const char* name, int kind) {
  callback_->OnMicDefaultDeviceChanged(name, kind);
}

void MeetingAudioDeviceAdapter::OnSpeakerDefaultDeviceChanged(const char* name, int kind) {
  // Atomic because the SDK writes it on its own thread while the engine's GetSpeakerMode may read
  // it on another.
  speaker_kind_ = kind;
  // The SDK follows the system's new default speaker.
  pql::Device::Audio::SelectSpeaker(name ? name : "");
}

int MeetingAudioDeviceAdapter::GetSpeakerMode() const {
  switch (speaker_kind_.load()) {
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
    case 5:
      return 3;
    // Also the answer until the first default-speaker event, as the kind starts at 0; the engine's
    // SetSpeakerMode does not change it.
    default:
      return 0;
  }
}

void MeetingVideoDeviceAdapter::OnAddCamera(const char* name, bool added) {
  const std::string camera = name ? name : "";
  {
    // Repeated events are harmless to the list: a camera is stored once, and removing an unknown
    // one does nothing. The callback below still hears each event, outside the lock and with the
    // name as received, even if null.
    std::lock_guard<std::mutex> hold(lock_);
    auto found = std::find(cameras_.begin(), cameras_.end(), camera);
    if (added && found == cameras_.end())
      cameras_.push_back(camera);
    else if (!added && found != cameras_.end())
      cameras_.erase(found);
  }
  callback_->OnAddCamera(name, added);
}

void MeetingVideoDeviceAdapter::OnAddMonitor(const char* name, bool added) {
  callback_->OnAddMonitor(name, added);
}

// Searches in the order the cameras were reported; one that is removed and added again moves to
// the end.
std::string MeetingVideoDeviceAdapter::GetCameraId(bool front) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const std::string& camera : cameras_) {
    if (camera.find(front ? "front" : "back") != std::string::npos)
      return camera;
  }
  return std::string();
}

void MeetingNetworkAdapter::OnNetworkState(const char* id, uint64_t member, int state) {
  if (!id)
    return;
  const std::string stream(id);
  // Only the own outgoing streams count; states of members' incoming streams are dropped.
  if (stream == "audio-out" || stream == "video-out" || stream == "sub-video-out")
    callback_->OnNetworkState(member, state);
}

// Shares the callback with the stream states above, under the own user id.
void MeetingNetworkAdapter::OnNetRtt(int milliseconds) {
  callback_->OnNetworkState(self_uin_, RttLevel(milliseconds));
}

// static
int MeetingNetworkAdapter::RttLevel(int milliseconds) {
  // The two limits clamp both ends, and division covers 100 to 599: 99 gives 1, 250 gives 2, 599
  // gives 5 and 600 stays at 5. The lower limit also keeps the level from reaching 0.
  if (milliseconds > 599)
    return 5;
  if (milliseconds < 100)
    return 1;
  return milliseconds / 100;
}

}  // namespace MultiMediaComponent
