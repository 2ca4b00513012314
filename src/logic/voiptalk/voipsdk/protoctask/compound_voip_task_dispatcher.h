// network::CompoundVOIPTaskDispatcher: chooses, for every send of a
// VoipProtocolTask, the VoIP long link or HTTP. The long link carries the
// first attempt and the first retry whenever it is available; later retries,
// and every send while the link is down, go as an HTTP POST through the
// dispatcher's HTTP dispatcher (libcurl, one connection at a time unless a
// shared one is given). A send that finds the link down also starts it.
//
//   voip_dispatcher_ = new network::CompoundVOIPTaskDispatcher(
//       false, "task_voip_protocol_handler", tcp, shared_http, false, 1);
//   voip_dispatcher_->ScheduleTask(task, network::CgiResultCallback());
//
// With an empty callback a reply of either road reaches the task's
// OnResponse (a long-link reply with status 200 and no headers). Tasks of
// other kinds always go over HTTP. A VoIP task learns the dispatcher that
// schedules it (VoipProtocolTask::SetDispatcher): once that is closed, its
// failed sends are not tried again.
//
// Threading: client thread 7 only; released there.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_COMPOUND_VOIP_TASK_DISPATCHER_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_COMPOUND_VOIP_TASK_DISPATCHER_H_

#include <cstddef>
#include <string>

#include "base/memory/ref_counted.h"
#include "logic/voiptalk/voipsdk/protoctask/voiplogictcp.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace network {

class CompoundVOIPTaskDispatcher : public HttpCgiTaskDispatcher {
 public:
  // Attempts with fewer retries than this may use the long link.
  static constexpr int kLongLinkAttempts = 2;
  // Payloads above this still go, with an ERROR line.
  static constexpr size_t kMaxLongLinkPayload = 256000;

  CompoundVOIPTaskDispatcher(bool allow_shared,
                             const std::string& name,
                             scoped_refptr<VOIPLogicTCP> tcp,
                             scoped_refptr<HttpCgiTaskDispatcher> global,
                             bool fifo_for_equal_priority,
                             int max_connections);

  // HttpCgiTaskDispatcher:
  void ScheduleTask(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback) override;
  // AsyncTaskDispatcher: closes its own HTTP dispatcher too.
  void Close() override;

  virtual void SetTCPEnabled(bool enabled);
  // The name is shared with the GAP compound dispatcher.
  virtual void SetGapHubLogic(const scoped_refptr<VOIPLogicTCP>& tcp);
  virtual void SetGlobalHttpDispatcher(const scoped_refptr<HttpCgiTaskDispatcher>& dispatcher);

  bool TCPAvailable();
  bool TCPEnable(ProtocolTask* task);
  HttpCgiTaskDispatcher* SuitableHttpDispatcher() const;

 protected:
  ~CompoundVOIPTaskDispatcher() override;

 private:
  void ScheduleTCPTask(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback);
  void OnAuthCallback(scoped_refptr<ProtocolTask> task, const CgiResultCallback& callback);

  scoped_refptr<HttpCgiTaskDispatcher> own_dispatcher_;
  scoped_refptr<HttpCgiTaskDispatcher> global_dispatcher_;
  scoped_refptr<VOIPLogicTCP> tcp_;
  bool tcp_enabled_ = true;
};

}  // namespace network

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_COMPOUND_VOIP_TASK_DISPATCHER_H_
