// What kind of message a record holds: the ranges of its content type, the
// media sets among the content types, and the flag bits that take more
// than one bit or more than the flag to read.
//
// The content type travels as a plain number, so any value may arrive; the
// markers of pb::ContentType split the numbers into ranges:
//   ordinary content  below kControlBegin (0 to 999, kNormalEnd included)
//   control message   strictly between kControlBegin and kControlEnd
//   command           strictly between kCmdBegin and kCmdEnd
//   app command       strictly between kAppCmdBegin and kAppCmdEnd (a
//                     sub-range of the commands)
// The markers themselves other than kNormalEnd, kAppCmdBegin and
// kAppCmdEnd belong to no range.
//
//   if (lumora::message_model::IsAppCommandContent(message.content_type()))
//     HandleAppCommand(message);
//   if (lumora::message_model::IsQuoteMessage(message))
//     ShowQuote(message);
//
// Pure functions; callable on any thread.

#ifndef MODEL_PROTO_QDX_MESSAGE_CONTENT_H_
#define MODEL_PROTO_QDX_MESSAGE_CONTENT_H_

#include <cstdint>

#include "model/proto/qdx_message.pb.h"

namespace lumora {
namespace message_model {

bool IsNormalContent(uint32_t content_type);
bool IsControlContent(uint32_t content_type);
bool IsCommandContent(uint32_t content_type);
bool IsAppCommandContent(uint32_t content_type);

// The four image contents: plain, CDN, file store, encrypted file store.
bool IsImageContent(uint32_t content_type);
// The four voice contents, in the same four forms.
bool IsVoiceContent(uint32_t content_type);
// The eighteen contents that carry a media file or a file.
bool IsMediaOrFileContent(uint32_t content_type);

// Whether every bit of |field| is set in |flag|.
bool HasFlag(int32_t flag, pb::MessageFlagField field);
// kRevokeByAck is kRevoke together with a bit of its own: both must be set.
bool IsRevokedByAck(int32_t flag);
// A quote carries kQuoteMessage in its flag and the QUOTE_MESSAGE
// extension in its extra content.
bool IsQuoteMessage(const pb::Message& message);

}  // namespace message_model
}  // namespace lumora

#endif  // MODEL_PROTO_QDX_MESSAGE_CONTENT_H_
