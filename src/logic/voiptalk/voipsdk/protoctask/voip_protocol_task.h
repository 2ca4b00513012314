// VoipProtocolTask: one signalling request in flight: a command, its request
// message and the callback that receives the reply.
//
//   scoped_refptr<VoipProtocolTask> task = new VoipProtocolTask(
//       pb::Cmd_RKV_CSVoiceAckReq, base::Bind(&OnAck, ...));
//   task->set_request(std::make_shared<pb::CSVoiceAckReq>(ack));
//   task->set_config(config);                        // route, force_tcp; may be null
//   task->SetTalkSession(session_info, talk_session);
//   task->SetSeqNo(seq);                              // the head's seqNo
//   dispatcher->ScheduleTask(task, network::CgiResultCallback());
//
// Every command but the activation (219) waits for an authenticated talk
// session first. The request is encoded with the package codec; the
// compound VoIP dispatcher sends it over the long link or as an HTTP POST
// to "/yxqcontacts/csreq". The reply's ret decides:
//   0, 14085, 14204  success: the decoded reply body reaches the callback
//   5 / 4            refresh the session key / the certificate, then send
//                    again (not for the refresh requests 57 / 59 themselves)
//   anything else    failure, with the reply head
//
// Transport failures are retried after 300, 1200, 2700 and 4800 ms (five
// sends at most; the resends after a key or certificate refresh count too).
// Not retried: HTTP statuses outside 200 to 299 (10), unusable replies
// (13), a send that fails once the dispatcher given by SetDispatcher (the
// compound VoIP dispatcher sets itself) is closed, requests over 4999 bytes
// and every failure that is not a transport failure (a server result, no
// session, a failed refresh). A send the long link cancels when it resets
// (12) is retried. A task its owner cancelled (ProtocolTask::Cancel) is
// never sent again: it ends with 12, whatever its send brings back. A body
// that cannot be enciphered fails the task unsent (2); a reply body that
// cannot be deciphered or inflated fails it with 13.
// A reply is deciphered under the keys its request was encoded with, even
// when the session record changed while it was on its way.
//
// The callback gets (reply head, success, transport code, HTTP status, reply
// body) on client thread 7, once.
//
// Threading: created on any thread, used on client thread 7 only.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIP_PROTOCOL_TASK_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIP_PROTOCOL_TASK_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/voipsdk/talksession/talk_session.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "meeting_voipsdk_model.pb.h"
#include "protocol/task/protocol_task.h"

namespace google {
namespace protobuf {
class Message;
}  // namespace protobuf
}  // namespace google

namespace network {
class HttpCgiTaskDispatcher;
}  // namespace network

class VoipProtocolTask : public ProtocolTask, public base::SupportsWeakPtr<VoipProtocolTask> {
 public:
  using Head = meeting::voipsdk::cgi::pb::Head;
  using CsCmd = meeting::voipsdk::cgi::pb::CsCmd;
  using TalkSessionInfo = meeting::voipsdk::pb::TalkSessionInfo;
  using SDKCMDConfig = meeting::voipsdk::pb::SDKCMDConfig;
  using ResponseCallback = base::Callback<void(Head&, bool, int, int, std::string)>;

  static constexpr int kMaxRetryTimes = 4;
  static constexpr size_t kMaxRetriedRequestSize = 4999;
  static constexpr int kRetryDelayUnitMs = 300;
  static constexpr int kHttpTimeoutMs = 60000;
  static constexpr char kRequestPath[] = "/yxqcontacts/csreq";
  // A reply arrived but cannot be used; final, like an HTTP error.
  static constexpr network::ProtocolErrorCode kErrorUnusableReply =
      static_cast<network::ProtocolErrorCode>(13);
  // The request could not be encoded; nothing was sent.
  static constexpr network::ProtocolErrorCode kErrorEncodeFailed =
      network::PROTOCOL_ERROR_START_FAILED;

  VoipProtocolTask(CsCmd cmd, const ResponseCallback& callback);

  void set_request(std::shared_ptr<google::protobuf::Message> request) {
    request_ = std::move(request);
  }
  void set_config(std::shared_ptr<SDKCMDConfig> config) { config_ = std::move(config); }
  const std::shared_ptr<SDKCMDConfig>& config() const { return config_; }
  const std::shared_ptr<google::protobuf::Message>& request() const { return request_; }
  void SetTalkSession(std::shared_ptr<TalkSessionInfo> info,
                      const scoped_refptr<talk::TalkSession>& session);
  virtual void SetDispatcher(const scoped_refptr<network::HttpCgiTaskDispatcher>& dispatcher);
  // The back end's number of this task: the head's seqNo.
  void SetSeqNo(uint32_t seq_no) { seq_no_ = seq_no; }
  uint32_t seq_no() const { return seq_no_; }

  CsCmd cmd() const { return cmd_; }
  // The reply step, for tests that answer a task themselves.
  const ResponseCallback& callback() const { return callback_; }
  bool UseTcp();
  int RetryTimes() { return retry_times_; }
  bool ShouldRetry();
  virtual std::string GetLongLinkData();
  virtual ProtocolTask::HeaderList CreateHttpHeaders();
  virtual void DoRetry();

  // ProtocolTask:
  std::string GetLogText() override;
  std::string GetRequestBody() override;
  void Start() override;
  std::string CreateUrl() override;
  void ConfigTaskAndConnection(network::CurlConnection* connection) override;
  int OnResponse(network::ProtocolErrorCode code,
                 const HeaderList& headers,
                 const std::string& data,
                 int64_t status) override;
  bool NeedAuth() override;
  void DoCommand() override;
  void Process() override;
  void DoError() override;
  void DoCallback(bool success) override;

  int svr_error() const { return svr_error_; }
  int http_status() const { return http_status_; }

 protected:
  ~VoipProtocolTask() override;

 private:
  const TalkSessionInfo& session() const;
  void DoAuth();
  void OnAuth(int64_t code, const std::shared_ptr<TalkSessionInfo>& info);
  // Encodes the request into request_data_; false (request_data_ kept) when
  // it cannot be encoded.
  bool Prepare();
  // State 2 after a good Prepare(), else a final failure; then Process().
  void PrepareAndProcess();
  void OnRefreshed(int64_t code, const std::string& message);
  // A failure that is not retried, whatever came before.
  void FailFinally(int svr_error);

  const CsCmd cmd_;
  std::shared_ptr<google::protobuf::Message> request_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  ResponseCallback callback_;
  std::string request_data_;
  // The session's keys when request_data_ was encoded; its reply is read
  // under them.
  struct SentKeys {
    std::string session_key;
    std::string r_key;
    std::string active_code;
  };
  SentKeys sent_keys_;
  std::string response_body_;
  std::unique_ptr<Head> response_head_;
  bool can_retry_ = false;
  int retry_times_ = 0;
  int http_status_ = 200;
  int svr_error_ = 0;
  const int timeout_ms_ = kHttpTimeoutMs;
  std::shared_ptr<SDKCMDConfig> config_;
  std::shared_ptr<TalkSessionInfo> session_info_;
  scoped_refptr<talk::TalkSession> talk_session_;
  uint32_t seq_no_ = 0;
};

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIP_PROTOCOL_TASK_H_
