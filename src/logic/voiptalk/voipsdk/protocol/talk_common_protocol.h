// The signalling's two halves. TalkCommonProtocol is the front end on the
// caller's thread (the talk service, thread 0): each call is posted to
// client thread 7, where TalkCommonProtocolBackend owns the talk session,
// the VoIP long link, the VoIP dispatcher and the dispatcher of the
// family's own CGIs.
//
//   auto info = std::make_shared<TalkSessionInfo>();
//   TalkCommonProtocol protocol(io_context, info, profile_dir, settings);
//   protocol.DoTask(voip_task, false);       // replies on thread 7
//
// The back end numbers every VoIP task, keep-alive, request frame and
// session packet from one counter, keeps tasks alive until they complete,
// sends the session packet (frame 1001, head command 135) when the long
// link connects while the session has a user number, and turns pushes
// (frame 10000) into notification 1002 on thread 0.
//
// Threading: the front end on its creating thread; the back end and all it
// owns on thread 7, where its last release deletes it.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_TALK_COMMON_PROTOCOL_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_TALK_COMMON_PROTOCOL_H_

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_observer.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_link_settings.h"
#include "meeting_voipsdk_model.pb.h"
#include "protocol/task/protocol_task.h"

class GapHubLogicTCP;
class HttpTask;
class LoginSession;
class LumoraProtocolTask;
class NotificationRegistrationList;
class VOIPLogicTCP;
class VOIPTcpPacket;
class VoipProtocolTask;

namespace network {
class CompoundCgiTaskDispatcher;
class CompoundVOIPTaskDispatcher;
class HttpCgiTaskDispatcher;
}  // namespace network

namespace protocol {
class IOContext;
}  // namespace protocol

namespace talk {
class TalkSession;
}  // namespace talk

// The settings the signalling needs besides its keys.
struct TalkProtocolSettings final {
  VoipLinkEndpoint long_link;
  std::string short_link_host;  // "voip_short_link_host"
  std::string app_id;           // "voip_sdk_app_id"
};

// Reads "voip_sdk_app_id", "voip_short_link_host" and the long-link endpoint
// from the settings file.
bool LoadTalkProtocolSettings(const base::FilePath& path,
                              TalkProtocolSettings* out,
                              std::string* error);

class TalkCommonProtocolBackend
    : public content::NotificationObserver,
      public base::RefCountedThreadSafe<TalkCommonProtocolBackend, LumoraThread::DeleteOnIOThread>,
      public ProtocolTask::Observer,
      public base::SupportsWeakPtr<TalkCommonProtocolBackend> {
 public:
  using TalkSessionInfo = meeting::voipsdk::pb::TalkSessionInfo;

  explicit TalkCommonProtocolBackend(const scoped_refptr<LoginSession>& login_session);

  void Init(const std::shared_ptr<TalkSessionInfo>& info,
            scoped_refptr<GapHubLogicTCP> gap_hub,
            scoped_refptr<network::HttpCgiTaskDispatcher> http_dispatcher,
            const base::FilePath& path,
            const TalkProtocolSettings& settings);

  // Virtual for the session's tests.
  virtual void DoVoipTask(const scoped_refptr<VoipProtocolTask>& task, bool flag);
  virtual void DoLumoraTask(const scoped_refptr<LumoraProtocolTask>& task);
  void DoHttpTask(const scoped_refptr<HttpTask>& task, bool track);
  // Cancels every running task whose id text is |task_id|.
  void CancelTask(const std::string& task_id);
  // Copies |info| into the shared record, which stays the same object.
  void ResetTalkSessionInfo(const std::shared_ptr<TalkSessionInfo>& info);

  scoped_refptr<network::CompoundVOIPTaskDispatcher> GetDispatcher();
  const scoped_refptr<talk::TalkSession>& talk_session() const { return talk_session_; }
  const scoped_refptr<VOIPLogicTCP>& tcp() const { return tcp_; }
  size_t running_task_count() const { return running_tasks_.size(); }
  uint32_t seq() const { return seq_; }

  // The long link's two handlers.
  void OnVOIPTcpLogicNotifyCallback(VOIPTcpPacket* packet);
  void MakeLongLinkPackage(VOIPTcpPacket* packet);

  // ProtocolTask::Observer:
  void OnTaskComplete(ProtocolTask* task) override;
  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

 protected:
  friend class base::RefCountedThreadSafe<TalkCommonProtocolBackend, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<TalkCommonProtocolBackend>;
  ~TalkCommonProtocolBackend() override;

  virtual void OnInitialized() {}

 private:
  void RemoveCompletedTask(ProtocolTask* task);
  void SendSessionPacket();

  scoped_refptr<LoginSession> login_session_;
  std::shared_ptr<TalkSessionInfo> session_info_;
  std::unique_ptr<NotificationRegistrationList> registrar_;
  scoped_refptr<talk::TalkSession> talk_session_;
  scoped_refptr<VOIPLogicTCP> tcp_;
  scoped_refptr<network::CompoundCgiTaskDispatcher> cgi_dispatcher_;
  scoped_refptr<network::CompoundVOIPTaskDispatcher> voip_dispatcher_;
  std::list<scoped_refptr<ProtocolTask>> running_tasks_;
  uint32_t seq_ = 0;
};

class TalkCommonProtocol {
 public:
  using TalkSessionInfo = meeting::voipsdk::pb::TalkSessionInfo;

  TalkCommonProtocol(protocol::IOContext* context,
                     const std::shared_ptr<TalkSessionInfo>& info,
                     const base::FilePath& profile_dir,
                     const TalkProtocolSettings& settings);
  TalkCommonProtocol(const TalkCommonProtocol&) = delete;
  TalkCommonProtocol& operator=(const TalkCommonProtocol&) = delete;
  virtual ~TalkCommonProtocol();

  void DoTask(VoipProtocolTask* task, bool flag);
  void DoTask(HttpTask* task, bool track);
  void CancelTask(const std::string& task_id);
  void ResetTalkSessionInfo(const std::shared_ptr<TalkSessionInfo>& info);

 private:
  scoped_refptr<TalkCommonProtocolBackend> backend_;
};

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_TALK_COMMON_PROTOCOL_H_
