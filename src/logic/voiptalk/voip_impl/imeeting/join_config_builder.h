// The engines' join settings taken from the enter-room reply. The room adds
// what the reply does not hold: the talk account, the own member id and
// vid, the application proxy, the IP stack and the AV SDK's paths.
//
//   imeeting::IMeetingChannel::QdxJoinConfig config = imeeting::MakeQdxJoinConfig(reply);
//   config.account_id = account.uuin();
//   config.own_member_id = self->member_id();
//   channel->Join(config);

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_JOIN_CONFIG_BUILDER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_JOIN_CONFIG_BUILDER_H_

#include "logic/voiptalk/voip_impl/imeeting/imeeting_channel.h"

namespace meeting {
namespace voipsdk {
namespace cgi {
namespace pb {
class SCEnterVoiceRoomResp;
class RkvEnterMeetingInfo;
}  // namespace pb
}  // namespace cgi
}  // namespace voipsdk
}  // namespace meeting

namespace imeeting {

// Room id and key, relays (ports cut to 16 bits), member ids, the low byte
// of each head signature, bit 1 of the encryption switch, the business id.
IMeetingChannel::QdxJoinConfig MakeQdxJoinConfig(const meeting::voipsdk::cgi::pb::SCEnterVoiceRoomResp& reply);

// The AV SDK's room: decimal ids (0 when not a number), the Base64 token
// (empty when it does not decode), the encryption mode "2", the access and
// command texts, the feature switches.
IMeetingChannel::RkvJoinConfig MakeRkvJoinConfig(const meeting::voipsdk::cgi::pb::RkvEnterMeetingInfo& info);

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_JOIN_CONFIG_BUILDER_H_
