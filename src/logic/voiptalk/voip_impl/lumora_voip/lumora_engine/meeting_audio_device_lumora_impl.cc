/*
 * Moves sound between the audio bridge and the engine of an open channel, in both directions.
 * Control calls start or stop the bridge, and the bridge then calls back into OnRecord and OnPlay
 * with raw PCM. Both reach the engine through OpenEngine, which yields nothing unless the channel,
 * held weakly, is still alive and open. OnPlay also compares voice activity per member and posts
 * changes to the UI thread, where DeliverVolume passes them to the room. Start errors travel the
 * same way to DeliverStartError, which also resets the muted and started flags.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_audio_device_lumora_impl.h"

#include <string.h>

#include "base/bind.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/audio_device_mac_impl.h"

namespace imeeting {

namespace {

// The engine of an open channel, or null.
std::shared_ptr<MultiMediaComponent::ILiveConEngine> OpenEngine(
    const std::shared_ptr<MeetingChannelLumoraImpl>& channel) {
  // The engine slot is process-wide and can be filled before this channel joins, so the channel's
  // own open flag decides, not the presence of an engine.
  if (!channel || !channel->IsOpen())
    return nullptr;
  return MeetingChannelLumoraImpl::GetEngine();
}

}  // namespace

MeetingAudioDeviceLumoraImpl::MeetingAudioDeviceLumoraImpl()
    : bridge_(new AudioDeviceMacImpl()), weak_this_(AsWeakPtr()) {}

MeetingAudioDeviceLumoraImpl::~MeetingAudioDeviceLumoraImpl() {
  // The bridge was given this object as its callback, so a running session is stopped before the
  // members go.
  if (started_)
    Shutdown();
}

void MeetingAudioDeviceLumoraImpl::SetCallback(ICallback* callback) {
  callback_.store(callback, std::memory_order_release);
}

MeetingAudioDeviceLumoraImpl::BridgeStart MeetingAudioDeviceLumoraImpl::StartBridge() {
  int sample_rate = 0;
  int frame_ms = 0;
  if (std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = OpenEngine(channel_.lock()))
    engine->GetAudioFormat(&sample_rate, &frame_ms);
  // Both values begin at 0, so a missing channel, a closed one and an engine that gives no format
  // all end here, with the bridge untouched.
  if (sample_rate <= 0 || frame_ms <= 0)
    return BridgeStart::kNoFormat;
  bridge_->Init(sample_rate, frame_ms, this);
  if (bridge_->Startup() != 0) {
    LOG(WARNING) << "MeetingAudioDevice the microphone did not start";
    return BridgeStart::kFailed;
  }
  started_ = true;
  return BridgeStart::kStarted;
}

int MeetingAudioDeviceLumoraImpl::Startup(const std::string& /*mic_name*/,
                                          const std::string& /*speaker_name*/) {
  // The result is dropped on purpose of the interface's 0: a caller learns of a failure from
  // OnStartError or from a later MuteInput(false).
  StartBridge();
  return 0;
}

int MeetingAudioDeviceLumoraImpl::Shutdown() {
  bridge_->Shutdown();
  bridge_->Uinit();
  {
    std::lock_guard<std::mutex> hold(activity_lock_);
    // A member who was speaking is reported afresh in the next session; a kept 1 would compare as
    // no change.
    last_activity_.clear();
  }
  muted_ = false;
  started_ = false;
  return 0;
}

int MeetingAudioDeviceLumoraImpl::SetSpeaker(bool /*on*/) {
  return 0;
}

bool MeetingAudioDeviceLumoraImpl::IsSpeaker() {
  return false;
}

int MeetingAudioDeviceLumoraImpl::MuteInput(bool mute) {
  // A microphone that cannot start stays muted, so the room does not show
  // it open.
  if (!mute && !started_ && StartBridge() == BridgeStart::kFailed)
    return -1;
  // kNoFormat is no failure. An unmute before Join gets here with no engine, clears muted_ and
  // answers 0; a second unmute after Join then starts the bridge.
  if (std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = OpenEngine(channel_.lock()))
    engine->PauseOrResumeAudio(mute);
  muted_ = mute;
  return 0;
}

bool MeetingAudioDeviceLumoraImpl::IsInputMuted() {
  return muted_;
}

std::vector<std::string> MeetingAudioDeviceLumoraImpl::GetAudioRecordDeviceList() {
  return bridge_->GetAudioRecordDeviceList();
}

std::vector<std::string> MeetingAudioDeviceLumoraImpl::GetAudioPlayDeviceList() {
  return bridge_->GetAudioPlayDeviceList();
}

void MeetingAudioDeviceLumoraImpl::OnRecord(const std::vector<uint8_t>& pcm) {
  // Taken before the open check, because CloseEngine holds this lock while it closes the engine
  // and clears the flag. A check made before the lock could be stale by the time of Send.
  std::lock_guard<std::mutex> hold(record_lock_);
  if (std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = OpenEngine(channel_.lock()))
    engine->Send(pcm.data(), static_cast<uint16_t>(pcm.size()));
}

void MeetingAudioDeviceLumoraImpl::OnPlay(std::vector<uint8_t>& pcm) {
  std::shared_ptr<MeetingChannelLumoraImpl> channel = channel_.lock();
  if (!OpenEngine(channel) || pcm.empty())
    return;
  // If the channel closes between the check above and the one under the lock, the buffer holds
  // silence.
  memset(pcm.data(), 0, pcm.size());
  {
    std::lock_guard<std::mutex> hold(play_lock_);
    if (std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = OpenEngine(channel))
      engine->GetAudioData(pcm.data(), static_cast<uint16_t>(pcm.size()));
  }
  const bool report = GetCallback() != nullptr;
  for (uint64_t member_id : channel->CopyMemberIds()) {
    // Stays 0 when the channel closes during the loop, so a speaking member is then reported as
    // silent.
    int32_t activity = 0;
    {
      std::lock_guard<std::mutex> hold(play_lock_);
      if (std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = OpenEngine(channel))
        activity = engine->GetVoiceActivity(static_cast<int32_t>(member_id));
    }
    bool changed = false;
    {
      std::lock_guard<std::mutex> hold(activity_lock_);
      // A new member starts at 0, so initial silence is not reported. The raw level is compared,
      // not the volume: levels 0, 1, 1, 2, 0 post 100, 0 and 0, the last because 2 to 0 is a
      // change too.
      int32_t& last = last_activity_[member_id];
      if (report && activity != last) {
        // Noted here rather than in the posted task, so a level that stays
        // is never reported twice while the task waits.
        last = activity;
        changed = true;
      }
    }
    if (changed) {
      LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                             base::Bind(&MeetingAudioDeviceLumoraImpl::DeliverVolume, weak_this_,
                                        member_id, activity == 1 ? 100 : 0));
    }
  }
}

void MeetingAudioDeviceLumoraImpl::OnStartError(int32_t code) {
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&MeetingAudioDeviceLumoraImpl::DeliverStartError, weak_this_, code));
}

void MeetingAudioDeviceLumoraImpl::DeliverVolume(uint64_t member_id, int volume) {
  // Read again at delivery, since the callback may have been cleared while the task waited.
  if (ICallback* room = GetCallback())
    room->OnAudioVolumeUpdate(member_id, volume);
}

void MeetingAudioDeviceLumoraImpl::DeliverStartError(int32_t code) {
  LOG(WARNING) << "MeetingAudioDevice start error:" << code;
  // The session is not running: the next unmute tries again.
  started_ = false;
  muted_ = true;
  if (ICallback* room = GetCallback())
    room->OnAudioDeviceStartError(code);
}

}  // namespace imeeting
