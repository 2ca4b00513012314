/*
 * Builds one of two matched sets of channel, audio device, video device and renderer, picked by
 * engine type, and wires the four together before returning them. The four objects are made first
 * and linked afterwards, because the links run in both directions. In one set the devices are
 * given the channel itself, in the other the engine that the channel created.
 */
#include "logic/voiptalk/voip_impl/imeeting/meeting_factory.h"

#include "base/logging.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_channel_rkv_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_video_device_rkv_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_audio_device_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_device_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_render_lumora_impl.h"

namespace imeeting {

namespace {

MeetingEngine CreateLumoraEngine() {
  auto channel = std::make_shared<MeetingChannelLumoraImpl>();
  auto audio = std::make_shared<MeetingAudioDeviceLumoraImpl>();
  auto video = std::make_shared<MeetingVideoDeviceLumoraImpl>();
  auto render = std::make_shared<MeetingVideoRenderLumoraImpl>();
  // Weak both ways: each object dies with the room's pointer.
  channel->SetRender(render);
  channel->SetVideoDevice(video);
  channel->SetAudioDevice(audio);
  video->SetChannel(channel);
  audio->SetChannel(channel);
  return MeetingEngine{channel, audio, video, render};
}

MeetingEngine CreateRkvEngine() {
  auto channel = std::make_shared<MeetingChannelRkvImpl>();
  auto audio = std::make_shared<MeetingAudioDeviceRkvImpl>();
  auto video = std::make_shared<MeetingVideoDeviceRkvImpl>();
  auto render = std::make_shared<MeetingVideoRenderRkvImpl>();
  // The channel owns the engine; the devices reach it weakly.
  channel->SetAudio(audio);
  channel->SetVideo(video);
  channel->SetRender(render);
  // The channel's constructor has already made the engine, so the pointer is valid here, before
  // Startup. The device stores it weakly, and its operations return -1 once the channel has been
  // released.
  audio->SetRkvEngine(channel->GetRkvEngine());
  video->SetRkvEngine(channel->GetRkvEngine());
  return MeetingEngine{channel, audio, video, render};
}

}  // namespace

MeetingEngine IMeetingFactory::CreateMeetingEngine(MeetingType type) {
  switch (type) {
    case kMeetingTypeLumora:
      return CreateLumoraEngine();
    case kMeetingTypeRkv:
      return CreateRkvEngine();
    default:
      // Four empty pointers and no exception, so a caller has to test a pointer before use.
      return MeetingEngine();
  }
}

}  // namespace imeeting
