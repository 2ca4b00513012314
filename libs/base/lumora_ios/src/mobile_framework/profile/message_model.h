// model::Message: one conversation message in memory. It owns its record
// (pb::Message, the stored and transmitted form), answers what kind of
// message it is and which flag bits it carries, and tells its observers
// when its state changes.
//
//   scoped_refptr<model::Message> message = new model::Message(record);
//   if (message->IsAppCmdMessage())
//     notifier->Notify(1001, &message->GetPbMessage());
//   message->AddObserver(&bubble);
//   message->SetState(pb::kMsgState_SendFailed);  // bubble hears it
//   LOG(WARNING) << *message;  // "[r7, e0, s12, c42 3, f0, t2210, as0]"
//
// Content types (a plain number on the wire, so any value may arrive):
//   normal       below 1000
//   control      1001 to 1998
//   command      2001 to 2998
//   app command  2101 to 2498 (a part of the commands)
// The markers 1000, 1999, 2000 and 2999 belong to no kind.
//
// Flag tests read the bits of pb::MessageFlagField. Two need more than their
// bit: a quote also carries the QUOTE_MESSAGE extension in its extra
// content, and a third-party message failed to decrypt unless its
// extras.decrypt_ret is 0 (a record not yet decrypted reads -1, so it
// counts as failed).
//
// Threading: the reference count is thread-safe; otherwise a message is
// used on one thread at a time (client thread 0 on the meeting side).
// Observers are told on the thread that calls SetState and are not owned.

#ifndef PROFILE_MESSAGE_MODEL_H_
#define PROFILE_MESSAGE_MODEL_H_

#include <cstdint>
#include <memory>
#include <ostream>

#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "common/observer_wrapper.h"
#include "model/proto/qdx_message.pb.h"

namespace model {

class Message;

class MessageObserver {
 public:
  virtual void OnMessageStateChanged(const Message& message, int32_t state) = 0;

 protected:
  virtual ~MessageObserver() = default;
};

class Message : public base::RefCountedThreadSafe<Message>,
                public base::SupportsWeakPtr<Message>,
                public ObserverWrapper<MessageObserver> {
 public:
  // An empty record.
  Message();
  // A copy of |record|.
  explicit Message(const pb::Message& record);

  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  // The owned record; the message keeps it.
  pb::Message& GetPbMessage() { return *record_; }
  const pb::Message& GetPbMessage() const { return *record_; }

  int32_t GetState() const;
  // Sets the state and tells every observer, in the order they were added.
  // A number that pb::MessageState does not name is refused: logged,
  // nothing changes and nobody is told.
  void SetState(int32_t state);

  bool IsNormalMessage() const;
  bool IsControlMessage() const;
  bool IsCmdMessage() const;
  bool IsAppCmdMessage() const;
  bool IsImage() const;
  bool IsVoice() const;
  // Video, image, file and voice in their plain, CDN, file-transfer and
  // encrypted forms, and files on the corporate disk.
  bool IsMediaMessage() const;
  static bool IsCmdContentType(uint32_t content_type);
  static bool IsAppCmdContentType(uint32_t content_type);

  bool IsDeleted() const;
  bool IsAck() const;
  bool HasRead() const;
  bool HadAck() const;
  bool IsRevoked() const;
  bool IsRevokedByAck() const;
  bool IsQuoteMessage() const;
  bool IsAnonymous() const;
  bool IsThirdPartyDecryptFailed() const;
  bool IsRoomNotice() const;
  bool IsReadReceipt() const;

  // Each setter marks the flag present, even when no bit changes.
  void SetAck();
  void SetHasRead();
  void SetHadAck(bool on);
  void SetRevoked(bool on);
  void SetQuoteMessage(bool on);
  void SetAnonymous(bool on);

 protected:
  virtual ~Message();

 private:
  friend class base::RefCountedThreadSafe<Message>;

  bool HasFlagBit(pb::MessageFlagField bit) const;
  void SetFlagBit(pb::MessageFlagField bit, bool on);

  const std::unique_ptr<pb::Message> record_;
};

// The conversation type as the record carries it, a number that
// pb::ConvType does not name included (it then lives among the record's
// unknown fields); 0 when absent.
int64_t ConvTypeNumber(const pb::Message& record);
// Sets the conversation type; a number that pb::ConvType does not name is
// kept among the unknown fields, as parsing a record would keep it.
void SetConvTypeNumber(pb::Message* record, uint32_t conv_type);

// "[r" remote_id ", e" referid ", s" seq ", c" conversation_id " " conv_type
// ", f" flag ", t" content_type ", as" as_id "]", numbers in decimal.
std::ostream& operator<<(std::ostream& out, const Message& message);

}  // namespace model

#endif  // PROFILE_MESSAGE_MODEL_H_
