#include "common/utility/message_base64.h"

#include "base/base64.h"
#include "base/logging.h"

std::string SerializeMessageToBase64(
    const google::protobuf::MessageLite& message) {
  // Serializing a message that lacks required fields is a fatal check in
  // some builds of the protobuf library, so it is refused here first.
  std::string bytes;
  if (!message.IsInitialized() || !message.SerializeToString(&bytes)) {
    LOG(ERROR) << "failed to serialize";
    return std::string();
  }
  return base::Base64Encode(bytes);
}

namespace internal {

void ParseMessageFromBase64Text(const std::string& text,
                                google::protobuf::MessageLite* message) {
  std::string bytes;
  if (!base::Base64Decode(text, &bytes)) {
    LOG(ERROR) << "failed to base64 decode";
    return;
  }
  if (!message->ParseFromString(bytes))
    LOG(ERROR) << "failed to deserialize " << message->GetTypeName();
}

}  // namespace internal
