/*
 * Answers questions about a message by comparing plain numbers and masking bits. Range questions
 * go through Between and set questions through OneOf; both turn the enumerator into a number, so a
 * content type that no enumerator declares is compared like any other. The quote and revoke checks
 * build on HasFlag, and no state is kept.
 */
#include "model/proto/qdx_message_content.h"

#include <algorithm>
#include <initializer_list>

namespace lumora {
namespace message_model {

namespace {

bool OneOf(uint32_t content_type, std::initializer_list<pb::ContentType> set) {
  return std::any_of(set.begin(), set.end(), [content_type](pb::ContentType t) {
    return static_cast<uint32_t>(t) == content_type;
  });
}

// Strictly between two markers.
bool Between(uint32_t content_type, pb::ContentType low, pb::ContentType high) {
  // Both ends are excluded: for control content 1001 passes, while 1000 and 1999 do not.
  return content_type > static_cast<uint32_t>(low) &&
         content_type < static_cast<uint32_t>(high);
}

}  // namespace

bool IsNormalContent(uint32_t content_type) {
  // The type is unsigned, so 0 is the lowest value and no lower bound is needed.
  return content_type < static_cast<uint32_t>(pb::kControlBegin);
}

bool IsControlContent(uint32_t content_type) {
  return Between(content_type, pb::kControlBegin, pb::kControlEnd);
}

bool IsCommandContent(uint32_t content_type) {
  return Between(content_type, pb::kCmdBegin, pb::kCmdEnd);
}

bool IsAppCommandContent(uint32_t content_type) {
  // Such a type also satisfies IsCommandContent, so a dispatcher that tests both must ask this one
  // first.
  return Between(content_type, pb::kAppCmdBegin, pb::kAppCmdEnd);
}

bool IsImageContent(uint32_t content_type) {
  return OneOf(content_type,
               {pb::kContentImage, pb::kContentImageCDN,
                pb::kContentImageQdxBZT, pb::kContentImageQdxBZTEncrypt});
}

bool IsVoiceContent(uint32_t content_type) {
  return OneOf(content_type,
               {pb::kVoice, pb::kVoiceCDN, pb::kContentVoiceQdxBZT,
                pb::kContentVoiceQdxBZTEncrypt});
}

bool IsMediaOrFileContent(uint32_t content_type) {
  // The image and voice sets are repeated here, not reused: a type added to either must be added
  // to this list as well.
  return OneOf(content_type,
               {pb::kVideo,
                pb::kContentImage,
                pb::kContentFile,
                pb::kVoice,
                pb::kContentImageCDN,
                pb::kContentFileCDN,
                pb::kVoiceCDN,
                pb::kVideoCDN,
                pb::kContentImageQdxBZT,
                pb::kContentImageQdxBZTEncrypt,
                pb::kContentFileQdxBZT,
                pb::kContentFileQdxBZTEncrypt,
                pb::kContentFileQdxBZTQyDisk,
                pb::kContentVoiceQdxBZT,
                pb::kContentVoiceQdxBZTEncrypt,
                pb::kContentVideoQdxBZT,
                pb::kContentVideoQdxBZTEncrypt,
                pb::kVideoFullCDN});
}

bool HasFlag(int32_t flag, pb::MessageFlagField field) {
  const uint32_t bits = static_cast<uint32_t>(field);
  // Comparing with the whole mask matters for fields of several bits: flag 4096 against 4128
  // leaves 4096, which is nonzero but not a match.
  return (static_cast<uint32_t>(flag) & bits) == bits;
}

bool IsRevokedByAck(int32_t flag) {
  return HasFlag(flag, pb::kRevokeByAck);
}

bool IsQuoteMessage(const pb::Message& message) {
  return HasFlag(message.flag(), pb::kQuoteMessage) &&
         message.has_extra_content() &&
         message.extra_content().HasExtension(pb::QUOTE_MESSAGE);
}

}  // namespace message_model
}  // namespace lumora
