// talk::TalkService: the account's VoIP signalling service on client thread
// 0. It owns the signalling front end (TalkCommonProtocol), keeps the talk
// session record in the profile (sealed, talk_session_store.h) and the talk
// account, and is the one way room requests are sent:
//
//   SDKCMDConfig config;                           // route 0: the default route
//   talk_service->SdkRequest<CSVoiceAckReq, SCVoiceAckResp>(
//       ack, Cmd_RKV_CSVoiceAckReq,
//       base::Bind(&Room::OnAck, weak),            // (code, text, ret, time, reply)
//       config, /*post_to_main=*/true);
//
// Route rules: a configuration without a route gets defaultRouteId_ (12
// until the room logic sets its ticket's route; with 0 the task falls back
// to the session record's route). The reply's code is 0 when the task
// succeeded and its body parsed as the reply type, else 1.
//
// Threading: client thread 0; tasks run on 7. Replies posted to thread 0
// hold no reference to the service; callers bind weak pointers.

#ifndef LOGIC_VOIPTALK_VOIPSDK_TALK_SERVICE_H_
#define LOGIC_VOIPTALK_VOIPSDK_TALK_SERVICE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/memory/weak_ptr.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_observer.h"
#include "common/observer_wrapper.h"
#include "common/service/service_base.h"
#include "logic/voiptalk/voipsdk/protocol/talk_common_protocol.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_protocol_task.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "meeting_voipsdk_model.pb.h"

class NotificationRegistrationList;

namespace talk {

class TalkSessionStore;

// 0 success, 1 failure; nothing else.
using LogicErrorCode = int;

class TalkServiceObserver {
 public:
  virtual void OnVOIPSDKNewMessage(
      const std::map<uint32_t, std::vector<meeting::voipsdk::cgi::pb::ZhmMsgItem>>& messages) {}
  virtual void OnVOIPSDKRkvNewMessage(const std::string& room_id,
                                      const meeting::voipsdk::cgi::pb::MsgGnzVoiceGroupChg& change,
                                      const meeting::voipsdk::cgi::pb::VoipMemberInfoList& members) {}
  virtual void OnVOIPSDKRkvSync() {}

 protected:
  virtual ~TalkServiceObserver() = default;
};

// The reply step of one SdkRequest, on the thread where the task reports.
template <typename Resp>
class SdkReplyHandler {
 public:
  using Callback =
      base::Callback<void(LogicErrorCode, const std::string&, int, int64_t, const Resp&)>;

  SdkReplyHandler(const std::string& name, const Callback& callback, bool post_to_main)
      : name_(name), callback_(callback), post_to_main_(post_to_main) {}

  void Run(meeting::voipsdk::cgi::pb::Head& head, bool success, int, int, std::string body) const {
    LOG(WARNING) << name_ << ", suc: " << (success ? 1 : 0) << " ret: " << head.ret()
                 << " debugcode:" << head.debugcode();
    if (callback_.is_null())
      return;
    Resp reply;
    LogicErrorCode code = success ? 0 : 1;
    // Half a reply must not pass for a whole one.
    if (success && !reply.ParseFromString(body)) {
      LOG(ERROR) << name_ << ": reply body does not parse";
      reply.Clear();
      code = 1;
    }
    const int ret = head.ret();
    const int64_t checked = static_cast<int64_t>(head.checkedtimems());
    if (!post_to_main_) {
      callback_.Run(code, std::string(), ret, checked, reply);
      return;
    }
    LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                           base::Bind(&SdkReplyHandler::Deliver, callback_, code, ret, checked, reply));
  }

 private:
  static void Deliver(const Callback& callback, LogicErrorCode code, int ret, int64_t checked,
                      const Resp& reply) {
    callback.Run(code, std::string(), ret, checked, reply);
  }

  std::string name_;
  Callback callback_;
  bool post_to_main_;
};

class TalkService : public ObserverWrapper<TalkServiceObserver>,
                    public service::ServiceBase,
                    public content::NotificationObserver {
 public:
  using TalkSessionInfo = meeting::voipsdk::pb::TalkSessionInfo;
  using TalkAccounInfo = meeting::voipsdk::pb::TalkAccounInfo;
  using SDKCMDConfig = meeting::voipsdk::pb::SDKCMDConfig;
  using CsCmd = meeting::voipsdk::cgi::pb::CsCmd;

  static constexpr uint32_t kDefaultRouteId = 12;
  static constexpr uint32_t kRouteIdModulus = 5000;
  static constexpr uint32_t kShortLinkPort = 443;

  // |settings|: the signalling endpoints and application id.
  TalkService(service::ServiceContext* context, const TalkProtocolSettings& settings);
  ~TalkService() override;

  std::shared_ptr<TalkSessionInfo> LoadSessionInfo();
  void SaveSessionInfo(const std::shared_ptr<TalkSessionInfo>& info);
  void UpdateSessionInfo();
  const TalkAccounInfo* GetAccountInfo() const { return accountInfo_.get(); }
  // The corporation setting |key| as a whole decimal number; 0 when it is
  // absent, empty or anything else.
  int64_t GetCorpConfigInt64ValueByKey(const std::string& key);

  // Virtual so that tests see the tasks handed over.
  virtual void ScheduleTask(VoipProtocolTask* task, bool flag);

  // For observers that may outlive the service: the profile's registry
  // deletes it before the meeting service and its room.
  base::WeakPtr<TalkService> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  template <typename Req, typename Resp>
  void SdkRequest(const Req& request,
                  CsCmd cmd,
                  const typename SdkReplyHandler<Resp>::Callback& callback,
                  const SDKCMDConfig& config,
                  bool post_to_main) {
    const std::string name = meeting::voipsdk::cgi::pb::CsCmd_Name(cmd);
    auto handler = std::make_shared<SdkReplyHandler<Resp>>(name, callback, post_to_main);
    scoped_refptr<VoipProtocolTask> task =
        new VoipProtocolTask(cmd, base::Bind(&SdkReplyHandler<Resp>::Run, handler));
    task->set_request(std::make_shared<Req>(request));
    task->set_config(RoutedConfig(config));
    ScheduleTask(task.get(), false);
  }

  // Sends a certificate refresh whose task makes the session authenticate;
  // nothing while the previous one is still out.
  void Test();

  // Message sync (command 5): one request at a time; a DoSync while one
  // runs is done after it.
  static constexpr uint32_t kSyncKeyMessage = 7;
  static constexpr size_t kReceivedIdLimit = 5001;
  static constexpr size_t kReceivedIdTrim = 1000;
  static constexpr char kSyncKeyStorage[] = "TalkService:SyncRequestPackage";
  // Pages a continue flag may chain before the sync waits for the next
  // DoSync; a page that leaves the key as it was ends the chain at once.
  static constexpr int kMaxContinuedSyncs = 16;

  void DoSync();
  void SendMsg(const std::vector<meeting::voipsdk::cgi::pb::ZhmMsgItem>& msgs);
  uint64_t GenerateUniqueMsgId();
  std::string GetSyncKey(uint32_t type) const;
  void SetSyncKey(uint32_t type, const std::string& key);
  void ClearSyncKey();
  void MergeAndNotifyNewMsgs(const std::vector<meeting::voipsdk::cgi::pb::ZhmMsgItem>& msgs);
  void OnSyncReslt(int code,
                   const std::string& text,
                   int ret,
                   uint64_t time,
                   const meeting::voipsdk::cgi::pb::SCSyncResp& resp);
  void DoRkvSync(const std::string& room);
  void OnRkvSyncReslt(int code,
                      const std::string& text,
                      int ret,
                      uint64_t time,
                      const meeting::voipsdk::cgi::pb::SCVoiceSyncMemberResp& resp,
                      const std::string& room);

  bool is_syncing() const { return isSyncing_; }
  bool is_need_sync() const { return isNeedSync_; }
  size_t pending_count() const { return pendingMsgs_.size(); }
  size_t received_id_count() const { return receivedMsgIds_.size(); }

  // service::ServiceBase:
  void OnLoginSuccess(bool restored) override;
  void OnSessionInvalid() override {}
  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  // Set by the room logic from its join ticket before acknowledgements and
  // enter-room requests.
  uint32_t defaultRouteId_ = kDefaultRouteId;

 protected:
  // The configuration a task gets: |config| with the default route when it
  // names none.
  std::shared_ptr<SDKCMDConfig> RoutedConfig(const SDKCMDConfig& config) const;
  // The clock's Unix seconds, for the route draw.
  virtual int64_t NowSeconds() const;
  // The docker name of the application data.
  virtual std::string DockerName() const;
  // The clock in milliseconds (floating seconds times 1000, truncated) and a
  // uniform draw from 0 to 999999, for message ids.
  virtual uint64_t NowMilliseconds() const;
  virtual uint32_t RandomBelowMillion();

 private:
  void OnSyncReply(LogicErrorCode code,
                   const std::string& text,
                   int ret,
                   int64_t time,
                   const meeting::voipsdk::cgi::pb::SCSyncResp& resp);
  void OnRkvSyncReply(const std::string& room,
                      LogicErrorCode code,
                      const std::string& text,
                      int ret,
                      int64_t time,
                      const meeting::voipsdk::cgi::pb::SCVoiceSyncMemberResp& resp);
  void OnNewMessageNotify(const meeting::voipsdk::cgi::pb::NotifyInfo& notify);
  void OnTestReply(LogicErrorCode code,
                   const std::string& text,
                   int ret,
                   int64_t checked,
                   const meeting::voipsdk::cgi::pb::SCRefreshCertResp& reply);
  uint32_t DrawRouteId() const;

  TalkProtocolSettings settings_;
  std::unique_ptr<TalkSessionStore> store_;
  std::unique_ptr<NotificationRegistrationList> registrations_;
  std::unique_ptr<TalkCommonProtocol> protocol_;
  std::unique_ptr<TalkAccounInfo> accountInfo_;
  std::vector<uint64_t> receivedMsgIds_;
  std::vector<meeting::voipsdk::cgi::pb::ZhmMsgItem> pendingMsgs_;
  bool isSyncing_ = false;
  bool isNeedSync_ = false;
  uint32_t sentMsgCount_ = 0;
  int continuedSyncs_ = 0;
  bool probing_ = false;
  // The low 47 bits (time and random) of the last message id; ids only
  // grow, so none is handed out twice.
  bool hasLastMsgId_ = false;
  uint64_t lastMsgIdLow_ = 0;
  bool isRkvSyncing_ = false;
  bool isNeedRkvSync_ = false;
  uint64_t rkvMemberSeq_ = 0;
  uint64_t rkvGroupSeq_ = 0;
  std::string rkvRoomId_;
  base::WeakPtrFactory<TalkService> weak_factory_{this};
};

}  // namespace talk

#endif  // LOGIC_VOIPTALK_VOIPSDK_TALK_SERVICE_H_
