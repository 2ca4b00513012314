/*
 * Turns the messages of an enter-room reply into the join records of two engines, one stateless
 * builder for each. Fields are copied by value, so a record outlives its message. Neither builder
 * reports failure: bad text becomes 0 or an empty token in an otherwise filled record, and fields
 * not set here keep their defaults.
 */
#include "logic/voiptalk/voip_impl/imeeting/join_config_builder.h"

#include <cctype>
#include <cstdlib>

#include "base/base64.h"
#include "base/logging.h"
#include "meeting_voipsdk_cgi.pb.h"

namespace imeeting {

namespace {

// The leading decimal number, as the C library reads it: blanks and a sign
// before it and any tail after it are allowed; no digits give 0. A negative
// number wraps as a signed one would; a positive one keeps the full range.
uint64_t LeadingDecimal(const std::string& text) {
  const char* start = text.c_str();
  // The cast matters because isspace is undefined for negative char values; the terminating zero
  // is no blank, so the loop ends there.
  while (std::isspace(static_cast<unsigned char>(*start)))
    ++start;
  // strtoll would clamp ids above 2^63-1, so only negative text takes it: "-1" becomes 2^64-1,
  // while "12ab" goes below and gives 12.
  if (*start == '-')
    return static_cast<uint64_t>(std::strtoll(start, nullptr, 10));
  return std::strtoull(start, nullptr, 10);
}

}  // namespace

IMeetingChannel::QdxJoinConfig MakeQdxJoinConfig(const meeting::voipsdk::cgi::pb::SCEnterVoiceRoomResp& reply) {
  IMeetingChannel::QdxJoinConfig config;
  config.room_id = static_cast<uint32_t>(reply.roomid());
  config.room_key = static_cast<uint64_t>(reply.roomkey());
  for (const auto& addr : reply.addrlist()) {
    IMeetingChannel::RelayAddress relay;
    relay.ipv4 = addr.ip();
    relay.ipv6 = addr.ipv6();
    relay.port = static_cast<uint16_t>(addr.port());
    config.relay_addresses.push_back(relay);
  }
  for (const auto& member : reply.members())
    config.member_ids.push_back(member.memberid());
  // Masking works for negative values too: -1 gives 255, and 0x1FF also gives 255.
  for (int32_t sign : reply.headsigns())
    config.signature_bytes.push_back(static_cast<uint8_t>(sign & 0xFF));
  config.encrypt = (reply.encrypt_switch() & 0x2) != 0;
  config.business_id = reply.businessid();
  return config;
}

IMeetingChannel::RkvJoinConfig MakeRkvJoinConfig(const meeting::voipsdk::cgi::pb::RkvEnterMeetingInfo& info) {
  IMeetingChannel::RkvJoinConfig config;
  const auto& platform = info.media_platform_info_meeting();
  const auto& xinfo = platform.xinfo();
  config.creator_app_id = LeadingDecimal(info.creator_sdk_appid());
  config.own_sdk_user_id = LeadingDecimal(info.media_platform_tiny_id());
  config.sdk_room_id = LeadingDecimal(platform.room_id());
  // A failed decode is only logged; the remaining fields are still filled.
  if (!base::Base64Decode(platform.auth_token(), &config.token)) {
    LOG(ERROR) << "MeetingEngine the room's token is not Base64";
    config.token.clear();
  }
  config.token_type = static_cast<int32_t>(platform.auth_token_type());
  config.open_id = info.openid();
  config.encryption_mode = xinfo.encryption_mode() == "2";
  config.access_url = xinfo.access_url();
  config.command_app = xinfo.cmd_multi_app();
  config.command_info = xinfo.cmd_multi_info();
  config.feature_switches = info.av_feature_switches();
  return config;
}

}  // namespace imeeting
