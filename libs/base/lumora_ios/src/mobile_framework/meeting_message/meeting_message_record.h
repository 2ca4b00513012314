// How the meeting message service reads one synced conversation record
// (conv_proto::msgdata2): the message it becomes, the conversation it
// belongs to, and the service notification it is handed on under.
//
//   scoped_refptr<model::Message> message = MessageFromSyncedRecord(record, own_uin);
//   const int type = ServiceNotificationTypeOf(*message);   // 0: none
//   if (type != 0)
//     notifier->Notify(type, &message->GetPbMessage());
//
// Notification types, tested in this order:
//   1001  conversation type 3 (an application) with an app command
//         (content type 2101 to 2498)
//   1002  any other command (2001 to 2998)
//   1003  one of the notice contents 111, 113, 115, 122, 134, 135, 512,
//         515, 518, 520, 537
// Every other record is still converted and counted; it is just not
// handed on.
//
// Pure functions, but for the new local id of each message; callable on
// any thread.

#ifndef MEETING_MESSAGE_MEETING_MESSAGE_RECORD_H_
#define MEETING_MESSAGE_MEETING_MESSAGE_RECORD_H_

#include <cstdint>

#include "base/memory/ref_counted.h"
#include "conversation/protocol/conv_proto.pb.h"
#include "profile/message_model.h"

namespace meeting {

inline constexpr int kAppCommandNotification = 1001;
inline constexpr int kCommandNotification = 1002;
inline constexpr int kNoticeNotification = 1003;

// A new message with a new process-unique local id, filled from |record|.
// Extra data that does not parse is kept as far as it parsed (logged).
// A conversation type that pb::ConvType does not name is kept as its
// number (model::ConvTypeNumber reads it).
scoped_refptr<model::Message> MessageFromSyncedRecord(const conv_proto::msgdata2& record,
                                                      uint64_t own_uin);

// The conversation of |record| for the account |own_uin|: for one-to-one
// kinds the party that is not the account (the account itself when it is
// neither party), for announcements the sender, else the room.
int64_t ConversationIdOf(const conv_proto::msgdata2& record, uint64_t own_uin);

// 1001, 1002, 1003, or 0 for a message handed on under none.
int ServiceNotificationTypeOf(const model::Message& message);

}  // namespace meeting

#endif  // MEETING_MESSAGE_MEETING_MESSAGE_RECORD_H_
