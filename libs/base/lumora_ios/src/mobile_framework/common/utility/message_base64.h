// Protobuf messages as text: the standard Base64 (RFC 4648, padded) of the
// serialized bytes. Text stores (settings, profile data, the network layer's
// stores) and the launch command carry messages this way.
//
//   std::string text = SerializeMessageToBase64(cmd_info);
//   ...
//   auto cmd_info = DeserializeMessageFromBase64<voipapp::CmdInfo>(text);
//
// Failures are logged at ERROR: "failed to serialize" (the result is then an
// empty text, like that of an empty message), "failed to base64 decode" (the
// result is an empty message) and "failed to deserialize " (the result holds
// whatever the parse filled in). Stateless; any thread.

#ifndef COMMON_UTILITY_MESSAGE_BASE64_H_
#define COMMON_UTILITY_MESSAGE_BASE64_H_

#include <string>

#include <google/protobuf/message_lite.h>

std::string SerializeMessageToBase64(
    const google::protobuf::MessageLite& message);

namespace internal {
// Decodes |text| and parses it into |message|, logging a failure.
void ParseMessageFromBase64Text(const std::string& text,
                                google::protobuf::MessageLite* message);
}  // namespace internal

template <typename T>
T DeserializeMessageFromBase64(const std::string& text) {
  T message;
  internal::ParseMessageFromBase64Text(text, &message);
  return message;
}

#endif  // COMMON_UTILITY_MESSAGE_BASE64_H_
