#include "logic/voiptalk/voip_impl/imeeting/meeting_factory.h"

#include "base/logging.h"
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

}  // namespace

MeetingEngine IMeetingFactory::CreateMeetingEngine(MeetingType type) {
  switch (type) {
    case kMeetingTypeLumora:
      return CreateLumoraEngine();
    case kMeetingTypeRkv:
      // The sibling product's AV SDK is a closed library that this
      // platform does not have.
      LOG(ERROR) << "MeetingEngine the AV SDK is not available";
      return MeetingEngine();
    default:
      return MeetingEngine();
  }
}

}  // namespace imeeting
