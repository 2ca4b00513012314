/*
 * Queues enciphered records from two sources, the long connection and the platform's receiver,
 * deciphers them in arrival order and sends each recognised one out as a notification.
 * ReceivedPackage and OnLoginKeysFetched both end in InterpretMessages, which empties the queue
 * until a record has to wait for keys. A second path keeps the account bound to the hub token: a
 * login, a changed token or the retry timer calls BindUser, and need_bind_ decides whether a
 * request goes out. State is touched on the service's own thread, while running hub work is posted
 * to the IO thread with a counted reference to the hub.
 */
#include "push/push_service.h"

#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/service/service_context.h"
#include "common/utility/message_base64.h"
#include "conversation/protocol/conv_proto.pb.h"
#include "login/auth/qdx_body_parser.h"
#include "login/auth/qdxcgi.pb.h"
#include "login/session/login_session.h"
#include "network/typed_key_value_storage.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "push/login_keys_sealer.h"
#include "push/protobuf/gap.pb.h"
#include "push/protocol/push_protocol.h"

namespace push {

namespace {

constexpr char kGapChannel[] = "gap";
constexpr char kVaskelChannel[] = "vaskel";
// The two throttle ids must differ, so that a request for missing keys and a forced renewal are
// limited separately.
constexpr int kKeyThrottleForced = 1;
constexpr int kKeyThrottleMissing = 2;
constexpr int32_t kRspInvalidKeys = -11002;
constexpr int32_t kRspSk2Expired = -11001;
constexpr int64_t kCountLogSeconds = 30;
constexpr int32_t kGapTipsKey = 80000148;

// The storage key of |name|: the class's run-time type name, ":" and the name.
std::string StorageKeyName(const char* name) {
  // The type name is part of the stored key, so renaming the class or its namespace makes values
  // saved earlier unreachable. With the Itanium C++ ABI a key reads
  // "N4push11PushServiceE:gap_hub_token_data".
  return std::string(typeid(PushService).name()) + ":" + name;
}

// The token is kept as decimal text because it has 64 bits and the storage's integer calls are
// used here for an int. The default "0" parses to token 0.
const TypedStorageKey<std::string>& TokenKey() {
  static const TypedStorageKey<std::string> key(StorageKeyName("gap_hub_token_data"), "0");
  return key;
}

const TypedStorageKey<std::string>& LoginKeysKey() {
  static const TypedStorageKey<std::string> key(StorageKeyName("gap_login_keys"), "");
  return key;
}

const TypedStorageKey<int>& TokenTimeKey() {
  static const TypedStorageKey<int> key(StorageKeyName("gap_hub_token_timestamp"), 0);
  return key;
}

// The notification of each notify command; 0: none.
int NotificationOfNotifyCommand(uint32_t cmd) {
  switch (cmd) {
    case 1001:
    case 1002:
    case 1003:
    case 1004:
      return 4;
    case 1005:
      return 5;
    case 1007:
      return NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT;
    case 1008:
      return 8;
    case 1009:
      return 6;
    case 1010:
      return 9;
    case 1011:
      return 10;
    case 1012:
      return 20;
    case 1013:
      return 30;
    case 1014:
      return 76;
    case 1015:
      return 51;
    case 1016:
      return 52;
    case 1017:
      return 57;
    case 1018:
      return 70;
    case 1020:
      return NOTIFICATION_MEETING_INFO_CHANGE;
    default:
      return 0;
  }
}

// The first test is a numeric range, so a status numbered between PC_ONLINE and PC_AWAY is
// reported without being named here. The two mobile states are matched one by one.
bool IsReportedStatus(int32_t stat) {
  return (stat >= jvkgapdef::STATUSTYPE_PC_ONLINE && stat <= jvkgapdef::STATUSTYPE_PC_AWAY) ||
         stat == jvkgapdef::STATUSTYPE_MOBILE_ONLINE || stat == jvkgapdef::STATUSTYPE_MOBILE_OFFLINE;
}

// This and the next helpers take the hub as a scoped_refptr, so a posted task holds its own
// reference and the hub outlives the service until the task has run.
void RunHubStart(scoped_refptr<GapHubLogicTCP> hub) {
  hub->Start();
}

void RunHubStop(scoped_refptr<GapHubLogicTCP> hub) {
  hub->Stop(false);
}

void RunHubTimeouts(scoped_refptr<GapHubLogicTCP> hub, uint32_t task, uint32_t read) {
  hub->SetTimeouts(task, read);
}

// Reads the state on the hub's thread and carries the answer to the UI thread as a bound bool. No
// weak pointer to the service is involved, so the callback runs even if the service has gone;
// callers guard their own lifetime.
void ReadHubConnected(scoped_refptr<GapHubLogicTCP> hub, const PushService::ConnectedCallback& callback) {
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE_WITH_EXPLICIT_FUNCTION("IsConnected"),
                         base::Bind(callback, hub->IsConnected()));
}

void RunTypingState(scoped_refptr<GapHubLogicTCP> hub, int32_t type, int state, uint64_t first,
                    uint64_t second, uint64_t third, uint64_t fourth) {
  hub->ReportTypingState(type, state, first, second, third, fourth);
}

void RunTypingRoom(scoped_refptr<GapHubLogicTCP> hub, int state, uint64_t first, uint64_t second,
                   uint64_t third, uint64_t fourth) {
  hub->ReportTypingRoom(state, first, second, third, fourth);
}

// On client thread 7: asks the session and posts the keys back.
void AskLoginSession(scoped_refptr<LoginSession> session,
                     bool expired,
                     scoped_refptr<base::SingleThreadTaskRunner> reply_runner,
                     const base::Callback<void(const lumora::LoginKeys&)>& reply) {
  // The lambda captures nothing, as base::Bind requires, so the runner and the reply are bound as
  // its leading arguments. The result code is ignored because OnLoginKeysFetched judges the keys
  // themselves.
  session->RequestLoginKeys(
      expired, base::Bind(
                   [](scoped_refptr<base::SingleThreadTaskRunner> runner,
                      const base::Callback<void(const lumora::LoginKeys&)>& reply, const AuthError& /*result*/,
                      const lumora::LoginKeys& keys, const CPlx_Jvk::UserInfo& /*user*/) {
                     // Binding copies the keys, so the task does not depend on the session's
                     // reference. The reply holds a weak pointer, which may be checked only on the
                     // service's own thread; hence the post to that runner.
                     runner->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION("OnLoginKeysFetched"),
                                      base::Bind(reply, keys));
                   },
                   reply_runner, reply));
}

}  // namespace

// The order matters: the sealer must exist before LoadStoredValues opens the stored keys, and the
// token must be loaded before the hub is built with it. Start comes last, once the hub has its
// data path and timeouts.
PushService::PushService(service::ServiceContext* context)
    : ServiceBase(context),
      rebind_delay_(base::TimeDelta::FromSeconds(1)),
      key_throttle_(kKeyThrottleSeconds),
      sealer_(new LoginKeysSealer(context->GetProfilePath())),
      own_runner_(base::ThreadTaskRunnerHandle::Get()) {
  protocol_.reset(new protocol::PushProtocol(context->GetIOContext()));
  LoadStoredValues();
  LOG(INFO) << "PushService: last token " << hub_token_;

  received_count_ = 0;
  count_log_time_ = base::Time::Now();
  key_refresh_pending_ = false;

  registrar_.Add(this, NOTIFICATION_CORP_CONFIG_UPDATED,
                 content::Source<::protocol::IOContext>(context->GetIOContext()));

  base::WeakPtr<PushService> weak = weak_factory_.GetWeakPtr();
  // The lambda is no method of the service, so base::Bind does not drop its call for a dead weak
  // pointer and it tests the pointer itself. The two method callbacks get that check from
  // base::Bind.
  hub_ = new GapHubLogicTCP(
      hub_token_, static_cast<uint32_t>(hub_token_timestamp_),
      base::Bind(
          [](base::WeakPtr<PushService> service, uint64_t vid, const std::string& payload) {
            if (service)
              service->ReceivedPackage(kGapChannel, vid, payload);
          },
          weak),
      base::Bind(&PushService::OnNewToken, weak), base::Bind(&PushService::OnTyping, weak), 6, 2);
  hub_->SetDataPath(context->GetProfilePath());
  const CPlx_Jvk::CorpConfig& corp = context->GetCorpConfig();
  // Called directly because the hub has not been started yet; later changes go through Observe,
  // which posts to the IO thread.
  hub_->SetTimeouts(corp.gap_up_task_timeout(), corp.gap_up_read_timeout());
  if (context->GetIOContext())
    context->GetIOContext()->SetGapHubLogic(hub_);
  Start();
}

// The context lets go of the hub first, so nobody obtains it there while it is being stopped. The
// task posted by Stop keeps the hub alive until it has run.
PushService::~PushService() {
  if (GetContext()->GetIOContext())
    GetContext()->GetIOContext()->SetGapHubLogic(nullptr);
  Stop();
  registrar_.RemoveAll();
}

void PushService::LoadStoredValues() {
  TypedKeyValueStorage* storage = GetContext()->GetStorage();
  if (!storage)
    return;
  // Without storage the members keep their defaults: token 0, time 0 and empty keys, which
  // KeysUsable rejects.
  hub_token_ = std::strtoull(storage->GetValue(TokenKey()).c_str(), nullptr, 10);
  hub_token_timestamp_ = storage->GetIntValue(TokenTimeKey());
  // The stored text has two layers: the sealer opens it, then the Base64 message is parsed.
  // InterpretMessages checks the result with KeysUsable before relying on it.
  const std::string stored = storage->GetValue(LoginKeysKey());
  if (!stored.empty())
    login_keys_ = DeserializeMessageFromBase64<lumora::LoginKeys>(sealer_->Open(stored));
}

void PushService::StoreToken() {
  TypedKeyValueStorage* storage = GetContext()->GetStorage();
  if (!storage)
    return;
  storage->SetValue(TokenKey(), std::to_string(hub_token_));
  storage->CommitPendingWrite();
  storage->SetIntValue(TokenTimeKey(), hub_token_timestamp_);
  storage->CommitPendingWrite();
}

void PushService::StoreLoginKeys() {
  TypedKeyValueStorage* storage = GetContext()->GetStorage();
  if (!storage)
    return;
  const std::string sealed = sealer_->Seal(SerializeMessageToBase64(login_keys_));
  // Never fall back to the clear form.
  if (sealed.empty())
    storage->RemoveValue(LoginKeysKey());
  else
    storage->SetValue(LoginKeysKey(), sealed);
  storage->CommitPendingWrite();
}

void PushService::OnAppStateChanged(int state) {
  if (state == 0 || state == 2)
    Start();
}

void PushService::OnLoginSuccess(bool /*restored*/) {
  // A login asks for a new bind even if an earlier one succeeded, and BindUser would return at
  // once without this flag.
  need_bind_ = true;
  BindUser();
  // The session has usable keys now: records waiting for keys need not wait
  // for the throttled request.
  if (!pending_.empty())
    RequestLoginKeys(false);
}

void PushService::OnSessionInvalid() {
  // Sends nothing by itself; the flag lets the next BindUser call through.
  need_bind_ = true;
}

void PushService::Observe(int type,
                          const content::NotificationSource& /*source*/,
                          const content::NotificationDetails& /*details*/) {
  if (type != NOTIFICATION_CORP_CONFIG_UPDATED)
    return;
  const CPlx_Jvk::CorpConfig& corp = GetContext()->GetCorpConfig();
  // The timeouts are read here and bound as numbers, so the IO thread never touches the corp
  // config.
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("SetTimeouts"),
                         base::Bind(&RunHubTimeouts, hub_, corp.gap_up_task_timeout(),
                                    corp.gap_up_read_timeout()));
}

void PushService::Start() {
  // A uin of 0 means there is no user to connect for; the call then leaves both the timer and the
  // hub as they are.
  if (GetContext()->GetUserInfo().uin() == 0)
    return;
  LOG(INFO) << "PushService Start";
  rebind_timer_.Stop();
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("Start"),
                         base::Bind(&RunHubStart, hub_));
}

void PushService::Stop() {
  rebind_timer_.Stop();
  // Whatever was bound before no longer counts, so a later BindUser sends a request again.
  need_bind_ = true;
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("Stop"),
                         base::Bind(&RunHubStop, hub_));
}

void PushService::IsConnected(const ConnectedCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("IsConnected"),
                         base::Bind(&ReadHubConnected, hub_, callback));
}

void PushService::ReportTypingState(int32_t type, bool state, uint64_t first, uint64_t second,
                                    uint64_t third, uint64_t fourth) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("ReportTypingState"),
                         base::Bind(&RunTypingState, hub_, type, state ? 1 : 0, first, second, third,
                                    fourth));
}

void PushService::ReportTypingRoom(bool state, uint64_t first, uint64_t second, uint64_t third,
                                   uint64_t fourth) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("ReportTypingRoom"),
                         base::Bind(&RunTypingRoom, hub_, state ? 1 : 0, first, second, third, fourth));
}

void PushService::VaskelReceivedPackage(uint64_t vid, const std::string& payload) {
  LOG(INFO) << "VaskelReceivedPackage: vid " << vid;
  // Takes the same queue as hub records, so both sources share the limits and the order. The
  // channel name does not affect decipherment, only logging and the tips count.
  ReceivedPackage(kVaskelChannel, vid, payload);
}

void PushService::ReportSepcialPush(uint32_t channel) {
  protocol_->ReportSepcialPush(channel);
  LOG(INFO) << "ReportSepcialPush: channel " << channel;
}

void PushService::OnNewToken(uint64_t token, uint32_t timestamp) {
  LOG(INFO) << "PushService: new token:" << token << ", old_token:" << hub_token_;
  const uint64_t old_token = hub_token_;
  hub_token_ = token;
  // The cast keeps all 32 bits, and the constructor casts back: 3000000000 is held as -1294967296
  // and reaches the hub as 3000000000 again.
  hub_token_timestamp_ = static_cast<int32_t>(timestamp);
  // Saved even when the token is unchanged, since its time may be newer. Only a different token
  // leads on to BindUser.
  StoreToken();
  if (token != old_token)
    BindUser();
}

void PushService::OnTyping(int type, bool flag, uint64_t first, uint64_t second, uint64_t third,
                           uint64_t fourth) {
  // The details live on the stack and are passed by pointer, so observers must copy what they need
  // during Notify. With first 10, second 20 and no flag, they see 10 in both fields.
  TypingDetails details;
  details.type = type;
  details.flag = flag;
  details.first = first;
  // Without the flag the packet's second id means nothing: the first again.
  details.second = flag ? second : first;
  details.third = third;
  details.fourth = fourth;
  content::NotificationService::current()->Notify(kTypingNotification, content::Source<PushService>(this),
                                                  content::Details<const TypingDetails>(&details));
}

void PushService::BindUser() {
  LOG(INFO) << "PushService: begin bind user:" << (need_bind_ ? 1 : 0) << ", token_data:" << hub_token_;
  if (!need_bind_)
    return;
  // Cleared before sending, so another call during the request does not send a second one. A
  // failure sets it again in RescheduleTimer. Success leaves it alone, so a session lost in the
  // meantime is not forgotten.
  need_bind_ = false;
  protocol_->GapBindUser(hub_token_, base::Bind(&PushService::OnBindUser, weak_factory_.GetWeakPtr()));
}

void PushService::OnBindUser(bool success,
                             const std::string& /*msgkey*/,
                             int32_t /*error_code*/,
                             const std::string& error_message) {
  if (success) {
    LOG(INFO) << "PushService: bind user success.";
    // Only a successful bind resets the wait; the next failure then starts from one second again.
    rebind_delay_ = base::TimeDelta::FromSeconds(1);
    rebind_timer_.Stop();
    return;
  }
  LOG(ERROR) << "PushService: bind user error: " << error_message;
  RescheduleTimer();
}

// Sets need_bind_ again, without which the timer's BindUser would do nothing, and starts the timer
// before lengthening the delay. So rebind_delay_ holds the next wait, not the running one.
void PushService::RescheduleTimer() {
  need_bind_ = true;
  rebind_timer_.Stop();
  LOG(INFO) << "PushService: will rebind after " << rebind_delay_.InSeconds() << " secs.";
  rebind_timer_.Start(FROM_HERE_WITH_EXPLICIT_FUNCTION("RescheduleTimer"), rebind_delay_,
                      base::Bind(&PushService::BindUser, weak_factory_.GetWeakPtr()));
  const base::TimeDelta most = base::TimeDelta::FromSeconds(kMaxRebindDelaySeconds);
  // Doubles up to the limit: 1, 2, 4 and so on to 512, then 900, because 1024 is cut to the
  // maximum. After that it stays at 900.
  rebind_delay_ = rebind_delay_ >= most ? most : std::min(rebind_delay_ * 2, most);
}

void PushService::ReceivedPackage(const std::string& channel, uint64_t vid, const std::string& payload) {
  // A server that pushes faster than keys arrive must not grow the queue
  // without end: the oldest records give way.
  while (!pending_.empty() && (pending_.size() >= kMaxPendingRecords ||
                               pending_bytes_ + payload.size() > kMaxPendingBytes)) {
    LOG(WARNING) << "PushService: pending records full, dropping the oldest of "
                 << pending_.size();
    pending_bytes_ -= pending_.front().payload.size();
    pending_.pop_front();
    // The flag says that the front record has already caused a key refresh. That record has just
    // gone, so the new front gets its own retry.
    key_refresh_pending_ = false;
  }
  PushedRecord record;
  record.vid = vid;
  record.payload = payload;
  record.channel = channel;
  // The size is added before the move, since a moved-from string has no dependable length. Every
  // removal subtracts the same size, so the unsigned total cannot wrap.
  pending_bytes_ += record.payload.size();
  pending_.push_back(std::move(record));
  ++received_count_;

  const base::Time now = base::Time::Now();
  // Checked only when a record arrives, so the interval logged is longer than 30 seconds, and the
  // count includes the record just queued.
  if (now - count_log_time_ > base::TimeDelta::FromSeconds(kCountLogSeconds)) {
    LOG(INFO) << "PushService: has interpreted " << received_count_ << " messages.";
    received_count_ = 0;
    count_log_time_ = now;
  }
  InterpretMessages();
}

// All three parts are needed: the vid is compared with each record's, and hkey and sk2 go to the
// parser. An unset vid reads as 0.
bool PushService::KeysUsable(const lumora::LoginKeys& keys) {
  return keys.vid() != 0 && !keys.hkey().empty() && !keys.sk2().empty();
}

void PushService::InterpretMessages() {
  if (!KeysUsable(login_keys_)) {
    // Missing keys are asked for at once, then at most once a period, so
    // records arriving meanwhile do not each start a request.
    key_throttle_.Do(kKeyThrottleMissing,
                     base::Bind(&PushService::RequestLoginKeys, weak_factory_.GetWeakPtr(), false));
    LOG(ERROR) << "PushService Push error: Dec InterpretMessages return : vid " << login_keys_.vid();
    return;
  }
  // A true result must mean that the front record was removed, or this loop would not end. On
  // false the rest stay queued behind the waiting record, which keeps their order.
  while (!pending_.empty()) {
    if (!InterpretFirst())
      return;
  }
}

// Needs a non-empty queue. The server's answer code is judged before the parser's result. Example:
// a first -11001 sets key_refresh_pending_ and leaves the record in front; if it fails with -11001
// again on the next pass, the flag is cleared and the record dropped, so one bad record cannot
// block the queue.
bool PushService::InterpretFirst() {
  PushedRecord& record = pending_.front();
  // Keeps pending_bytes_ in step with the queue. It ends the life of what record refers to, so
  // nothing may read record afterwards.
  auto drop = [this] {
    pending_bytes_ -= pending_.front().payload.size();
    pending_.pop_front();
  };
  if (record.vid != login_keys_.vid()) {
    LOG(WARNING) << "PushService InterpretMessages vid不一致，抛弃这次push消息！msg vid: " << record.vid
                 << " msg size: " << record.payload.size() << " current user vid: " << login_keys_.vid();
    drop();
    return true;
  }
  CLSQdxBodyParser parser(login_keys_.hkey(), login_keys_.sk2());
  qdxcgi::QdxRspHead head;
  std::string body;
  const int rc = parser.Parser(record.payload, &head, &body);
  const size_t cipher_size = record.payload.size();

  // Invalid keys get no retry: the branch falls through to the common end, which drops the record.
  if (head.rsp_code() == kRspInvalidKeys) {
    LOG(ERROR) << "PushService Push Error: Invalid login keys";
  } else if (head.rsp_code() == kRspSk2Expired && key_refresh_pending_) {
    LOG(ERROR) << "PushService Push Error: sk2 expired -- skip";
  } else if (head.rsp_code() == kRspSk2Expired) {
    LOG(ERROR) << "PushService Push Error: sk2 expired -- retry";
    // Returning false keeps the record queued, and the flag limits it to this one refresh. An
    // expired sk2 asks for a forced renewal, while the decrypt failure below asks for the
    // session's keys without forcing.
    key_refresh_pending_ = true;
    RefreshLoginKeys(true);
    return false;
  } else if (head.rsp_code() != 0) {
    LOG(ERROR) << "PushService Push Error: Unexpected rsp code (" << head.rsp_code() << ")";
  } else if (rc == kQdxDecryptFailed && key_refresh_pending_) {
    LOG(ERROR) << "PushService Push Error: Decrypt fail -- skip, ciphertext size: " << cipher_size;
  } else if (rc == kQdxDecryptFailed) {
    LOG(ERROR) << "PushService Push Error: Decrypt fail -- retry, ciphertext size: " << cipher_size;
    key_refresh_pending_ = true;
    RefreshLoginKeys(false);
    return false;
  } else if (rc != kQdxParseOk) {
    LOG(ERROR) << "PushService Push Error: Cannot parse push raw data (" << rc << ")";
  } else {
    key_refresh_pending_ = false;
    // The channel is copied because drop() destroys the record. Dropping before Dispatch means the
    // record has left the queue when observers run, so it cannot be interpreted twice.
    const std::string channel = record.channel;
    drop();
    LOG(WARNING) << "PushService Push succ: Dec head.seq: " << head.seq() << " head.cmd: " << head.cmd()
                 << " type: " << channel;
    if (channel == kGapChannel)
      QdxOssUtil::LogOfflineKV(kGapTipsKey, "gap_tips", head.seq());
    Dispatch(head.cmd(), body);
    return true;
  }
  // Common end of the branches that give up: the flag is cleared so that the following record may
  // have its own refresh.
  key_refresh_pending_ = false;
  drop();
  return true;
}

void PushService::Dispatch(uint32_t cmd, const std::string& body) {
  switch (cmd) {
    case jvkgapdef::CMD_PUSH_NOTIFY:
      ReceiveConversationMessageLegacy(body);
      return;
    case jvkgapdef::CMD_PUSH_STATUS:
      HandlePushStatus(body);
      return;
    case jvkgapdef::CMD_JUST_NOTIFY:
      HandleJustNotify(body);
      return;
    case jvkgapdef::CMD_PUSH_NOTIFY_MOB:
      HandlePushNotifyMob(body);
      return;
    default:
      // The record has already left the queue, so an unknown command is logged and skipped, and
      // the records behind it continue.
      LOG(ERROR) << "PushService Push Error: Unrecognized msg_type " << cmd;
  }
}

void PushService::ReceiveConversationMessageLegacy(const std::string& body) {
  conv_proto::msgdata2 message;
  if (!message.ParseFromString(body)) {
    LOG(ERROR) << "PushService Push Error: Cannot parse conversation message";
    return;
  }
  LOG(WARNING) << "PushService Push succ: Dec ReceiveConversationMessageLegacy ";
  content::NotificationService::current()->Notify(
      NOTIFICATION_PUSH_CONVERSATION_MESSAGE, content::Source<PushService>(this),
      content::Details<const conv_proto::msgdata2>(&message));
}

void PushService::HandlePushStatus(const std::string& body) {
  CPlx_Jvk::OnlineStat status;
  if (!status.ParseFromString(body)) {
    LOG(ERROR) << "PushService Push Error: Cannot parse online status";
    return;
  }
  // Other states end here without a notification or a log line.
  if (!IsReportedStatus(status.stat()))
    return;
  OnlineStatusDetails details;
  details.vid = status.vid();
  details.stat = status.stat();
  content::NotificationService::current()->Notify(kOnlineStatusNotification,
                                                  content::Source<PushService>(this),
                                                  content::Details<const OnlineStatusDetails>(&details));
}

void PushService::HandleJustNotify(const std::string& body) {
  jvkgapdef::NotifyMessage notify;
  if (!notify.ParseFromString(body)) {
    LOG(ERROR) << "PushService Push Error: Cannot parse NotifyMessage";
    return;
  }
  LOG(WARNING) << "PushService Push succ: notify cmd: " << notify.cmd();
  const int type = NotificationOfNotifyCommand(notify.cmd());
  if (type == 0) {
    LOG(WARNING) << "unrecognized notify cmd " << notify.cmd();
    return;
  }
  content::NotificationService::current()->Notify(type, content::Source<PushService>(this),
                                                  content::Details<const jvkgapdef::NotifyMessage>(&notify));
}

void PushService::HandlePushNotifyMob(const std::string& body) {
  jvkgapdef::MobileChatMsg message;
  if (!message.ParseFromString(body)) {
    LOG(ERROR) << "PushService Push Error: Cannot parse conversation message";
    return;
  }
  // Channel 0 is also what an unset field reads, so nothing is reported for it. The report goes
  // out before observers see the message.
  if (message.channel() != 0)
    ReportSepcialPush(message.channel());
  content::NotificationService::current()->Notify(kMobileChatNotification, content::Source<PushService>(this),
                                                  content::Details<const jvkgapdef::MobileChatMsg>(&message));
}

// Only forced renewals pass through the throttle; the unforced request runs at once, limited by
// the one retry per record in InterpretFirst.
void PushService::RefreshLoginKeys(bool expired) {
  const base::Closure task = base::Bind(&PushService::RequestLoginKeys, weak_factory_.GetWeakPtr(), expired);
  if (expired)
    key_throttle_.Do(kKeyThrottleForced, task);
  else
    task.Run();
}

void PushService::RequestLoginKeys(bool expired) {
  ::protocol::IOContext* io_context = GetContext()->GetIOContext();
  scoped_refptr<LoginSession> session = io_context ? io_context->GetLoginSession() : nullptr;
  // Without an IO context or a session the request ends here and the queued records stay; a later
  // record or login tries again.
  if (!session) {
    LOG(ERROR) << "PushService: no login session to ask for keys";
    return;
  }
  LumoraThread::PostTask(
      LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("RequestLoginKeys"),
      base::Bind(&AskLoginSession, session, expired, own_runner_,
                 base::Bind(&PushService::OnLoginKeysFetched, weak_factory_.GetWeakPtr())));
}

void PushService::OnLoginKeysFetched(const lumora::LoginKeys& keys) {
  // An unusable answer leaves the current keys and the queue unchanged.
  if (!KeysUsable(keys))
    return;
  // The new keys must be in place before InterpretMessages tries the waiting records again. If
  // they belong to another vid, records queued for the former one are dropped there.
  login_keys_.CopyFrom(keys);
  StoreLoginKeys();
  InterpretMessages();
}

}  // namespace push
