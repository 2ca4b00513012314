// talk::TalkSession: the signalling session of the logged-in account. It
// authenticates (the SDK auth CGI 2016, then the activation command 219),
// renews the session key (57) and the certificate (59), and announces every
// change of the shared session record with notification 1001 on thread 0.
//
//   if (session->NeedAuth()) {
//     session->Auth(base::Bind(&Task::OnAuth, task));   // code, session record
//     return;
//   }
//   session->RefershKey(base::Bind(&Task::OnRefreshed, weak_task));
//
// One exchange of each kind runs at a time; every caller that asked while it
// ran is answered when it ends, in arrival order, and each callback is
// dropped after it ran (a task's callback holds the task). Success is 0; a
// failed CGI passes its transport or result code, a failed signalling task
// 1, a signalling result its ret. A success runs the next step of the chain:
// authentication -> key refresh -> certificate refresh.
//
// Threading: client thread 7 only; the last release deletes it there.
// Replies that arrive after it is gone are dropped.

#ifndef LOGIC_VOIPTALK_VOIPSDK_TALKSESSION_TALK_SESSION_H_
#define LOGIC_VOIPTALK_VOIPSDK_TALKSESSION_TALK_SESSION_H_

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "common/lumora_thread.h"
#include "meeting_voipsdk_model.pb.h"

namespace meeting {
namespace cgi {
namespace pb {
class PVMergeAuthResp;
}  // namespace pb
}  // namespace cgi
namespace voipsdk {
namespace cgi {
namespace pb {
class Head;
class SCSDKActiveResp;
class SCRefreshKeyResp;
class SCRefreshCertResp;
}  // namespace pb
}  // namespace cgi
}  // namespace voipsdk
}  // namespace meeting

namespace google {
namespace protobuf {
class Message;
}  // namespace protobuf
}  // namespace google

class TalkCommonProtocolBackend;

namespace talk {

// The error of one signalling reply of the session: TalkSession::kTaskFailed
// when the task failed or |body| does not parse into |reply| (which is then
// left empty), else the head's ret.
int64_t ParseSessionReply(int cmd,
                          const meeting::voipsdk::cgi::pb::Head& head,
                          bool success,
                          const std::string& body,
                          google::protobuf::Message* reply);

class TalkSession
    : public base::SupportsWeakPtr<TalkSession>,
      public base::RefCountedThreadSafe<TalkSession, LumoraThread::DeleteOnIOThread> {
 public:
  using TalkSessionInfo = meeting::voipsdk::pb::TalkSessionInfo;
  using AuthCallback = base::Callback<void(int64_t, const std::shared_ptr<TalkSessionInfo>&)>;
  using RefreshCallback = base::Callback<void(int64_t, const std::string&)>;

  // The signalling's marker of a failed task of the session.
  static constexpr int64_t kTaskFailed = 1;
  static constexpr char kAuthCgiName[] = "CMD_SDK_Auth";

  TalkSession(std::shared_ptr<TalkSessionInfo> info, TalkCommonProtocolBackend* backend);

  // The application identifier sent in both authentication steps (a setting).
  void set_app_id(const std::string& app_id) { app_id_ = app_id; }

  virtual bool NeedAuth();
  virtual void Auth(const AuthCallback& callback);
  // The names are the signalling's own.
  virtual void RefershKey(const RefreshCallback& callback);
  virtual void RefershCert(const RefreshCallback& callback);

  // The ends of the exchanges. |error| is the CGI's code (first step) or,
  // for the signalling steps, kTaskFailed when the task did not succeed or
  // its reply did not parse, else the head's ret.
  void AuthCgiCompleted(int64_t error, uint64_t user_id, const meeting::cgi::pb::PVMergeAuthResp& reply);
  void AuthCompleted(uint64_t user_id,
                     int64_t error,
                     const meeting::voipsdk::cgi::pb::SCSDKActiveResp& reply);
  void RefershKeyComlteted(int64_t error, const meeting::voipsdk::cgi::pb::SCRefreshKeyResp& reply);
  void RefershCertComlteted(int64_t error, const meeting::voipsdk::cgi::pb::SCRefreshCertResp& reply);

  // The backend is going away: a step that would reach it fails instead
  // (an exchange may still be answered after the backend is gone), and the
  // tasks waiting for an exchange hear kTaskFailed now, as its answer
  // would come through the backend.
  void DetachBackend();

  // Sends notification 1001 on thread 0 with a copy of the record.
  void NotificationaAccountInfoChanged();

  bool authing() const { return authing_; }
  bool refreshing_key() const { return refreshing_key_; }
  bool refreshing_cert() const { return refreshing_cert_; }

 protected:
  // For test doubles of the interface.
  TalkSession();
  friend class base::RefCountedThreadSafe<TalkSession, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<TalkSession>;
  virtual ~TalkSession();

 private:
  void InnerAuth();
  void InnerActive(uint64_t user_id, const std::string& code);
  void InnerRefershKey();
  void InnerRefershCert();
  void OnActiveReply(uint64_t user_id,
                     meeting::voipsdk::cgi::pb::Head& head,
                     bool success,
                     int code,
                     int status,
                     std::string body);
  void OnRefreshKeyReply(meeting::voipsdk::cgi::pb::Head& head,
                         bool success,
                         int code,
                         int status,
                         std::string body);
  void OnRefreshCertReply(meeting::voipsdk::cgi::pb::Head& head,
                          bool success,
                          int code,
                          int status,
                          std::string body);
  void FinishAuth(int64_t error);
  void FinishRefresh(std::list<RefreshCallback>* callbacks, bool* flag, int64_t error);

  bool authing_ = false;
  bool refreshing_key_ = false;
  bool refreshing_cert_ = false;
  std::list<AuthCallback> auth_callbacks_;
  std::list<RefreshCallback> refresh_key_callbacks_;
  std::list<RefreshCallback> refresh_cert_callbacks_;
  std::shared_ptr<TalkSessionInfo> session_info_;
  TalkCommonProtocolBackend* backend_ = nullptr;
  std::string app_id_;
};

}  // namespace talk

#endif  // LOGIC_VOIPTALK_VOIPSDK_TALKSESSION_TALK_SESSION_H_
