// Makes the four media-engine objects of an engine type:
//
//   imeeting::MeetingEngine engine =
//       imeeting::IMeetingFactory::CreateMeetingEngine(imeeting::kMeetingTypeLumora);
//   if (engine.channel) engine.channel->Startup(nullptr);
//
// The objects refer to each other only weakly, so each dies with the
// caller's pointer; an operation that needs a sibling skips its step when
// the sibling is gone.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_MEETING_FACTORY_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_MEETING_FACTORY_H_

#include <stdint.h>

#include <memory>

#include "logic/voiptalk/voip_impl/imeeting/imeeting_audio_device.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_channel.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_device.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_render.h"

namespace imeeting {

enum MeetingType : int32_t {
  kMeetingTypeRkv = 0,     // the sibling product's AV SDK
  kMeetingTypeLumora = 1,  // the family's VoIP engine
};

// All four empty for a type without an engine.
struct MeetingEngine {
  std::shared_ptr<IMeetingChannel> channel;
  std::shared_ptr<IMeetingAudioDevice> audio_device;
  std::shared_ptr<IMeetingVideoDevice> video_device;
  std::shared_ptr<IMeetingVideoRender> render;
};

class IMeetingFactory {
 public:
  IMeetingFactory() = delete;

  static MeetingEngine CreateMeetingEngine(MeetingType type);
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_MEETING_FACTORY_H_
