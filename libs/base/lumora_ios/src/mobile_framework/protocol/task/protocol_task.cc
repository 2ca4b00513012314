#include "protocol/task/protocol_task.h"

#include <atomic>

#include "base/guid.h"
#include "base/logging.h"

namespace {

// Tasks are constructed on threads 0 and 7 at once; the counter stays
// consistent through an atomic increment.
std::atomic<int64_t> g_next_task_id{1};
std::atomic<int64_t> g_live_tasks{0};

}  // namespace

ProtocolTask::ProtocolTask(const std::string& name)
    : task_id_(g_next_task_id.fetch_add(1)), guid_(base::GenerateGUID()), name_(name) {
  g_live_tasks.fetch_add(1);
}

ProtocolTask::~ProtocolTask() {
  g_live_tasks.fetch_sub(1);
}

// static
int64_t ProtocolTask::LiveCountForTesting() {
  return g_live_tasks.load();
}

void ProtocolTask::AddObserver(Observer* observer) {
  observers_.AddObserver(observer);
}

void ProtocolTask::RemoveObserver(Observer* observer) {
  observers_.RemoveObserver(observer);
}

bool ProtocolTask::HasObserver(Observer* observer) {
  return observers_.HasObserver(observer);
}

void ProtocolTask::Start() {
  state_ = NeedAuth() ? STATE_WAIT_AUTH : STATE_SEND;
  Process();
}

std::string ProtocolTask::GetGuid() {
  return guid_;
}

std::string ProtocolTask::GetName() {
  return name_;
}

std::string ProtocolTask::GetLogText() {
  return name_ + ":" + std::to_string(task_id_);
}

uint64_t ProtocolTask::GetUin() {
  return 0;
}

std::string ProtocolTask::GetRequestBody() {
  return std::string();
}

ProtocolTask::ConnectionInfo ProtocolTask::GetConnectionInfo() {
  ConnectionInfo info;
  info.channel_type = channel_type_;
  info.remote_ip = remote_ip_;
  info.ip_type = ip_type_;
  info.connect_time = connect_time_;
  return info;
}

bool ProtocolTask::IsRetryDisabled() {
  return retry_disabled_;
}

void ProtocolTask::SetRetryDisabled(bool disabled) {
  retry_disabled_ = disabled;
}

bool ProtocolTask::CanRetryOnHttpError() {
  return retry_on_http_error_;
}

void ProtocolTask::AllowRetryOnHttpError() {
  retry_on_http_error_ = true;
}

void ProtocolTask::ConfigTaskAndConnection(network::HttpMockConnection*) {}

void ProtocolTask::ConfigHttp2Task(http2::Http2Task*) {}

bool ProtocolTask::CanUseHttp2() {
  return false;
}

bool ProtocolTask::CanUseLongConnection() {
  return false;
}

void ProtocolTask::OnProgress(void*, int64_t, int64_t) {}

int ProtocolTask::OnResponse(network::ProtocolErrorCode,
                             const HeaderList&,
                             const std::string&,
                             int64_t) {
  return 0;
}

bool ProtocolTask::NeedAuth() {
  return false;
}

void ProtocolTask::SetAuthCallback(const base::Closure& callback) {
  auth_callback_ = callback;
}

int ProtocolTask::GetRetryDelay() {
  return -1;
}

void ProtocolTask::PrepareRetry() {}

bool ProtocolTask::IsCanceled() {
  return canceled_;
}

void ProtocolTask::Cancel() {
  canceled_ = true;
}

bool ProtocolTask::UseBodyReader() {
  return use_body_reader_;
}

void ProtocolTask::ResetForSend() {}

void ProtocolTask::SetNeedSocksProxy(bool need) {
  LOG(WARNING) << "Task: " << name_ << ", NEED SOCKS PROXY: " << (need ? 1 : 0);
  need_socks_proxy_ = need;
}

void ProtocolTask::Process() {
  // An owner that holds its tasks weakly may drop the last reference while
  // the task finishes (its observers do).
  scoped_refptr<ProtocolTask> self(this);
  if (finished_) {
    // A late second answer (a retry racing its original, a transport that
    // reports twice) must not call the owner back again.
    LOG(ERROR) << "Task: " << GetLogText() << " already finished, state: " << state_;
    return;
  }
  switch (state_) {
    case STATE_SUCCEEDED:
      DoSuccess();
      break;
    case STATE_FAILED:
      DoError();
      break;
    case STATE_SEND:
      start_ticks_ = base::TimeTicks::Now();
      LOG(WARNING) << "Task: " << GetLogText() << " DoCommand start!";
      DoCommand();
      break;
    default:
      // Waits for a later Process().
      break;
  }
}

void ProtocolTask::DoError() {
  DoCallback(false);
  Finish();
}

void ProtocolTask::DoSuccess() {
  DoCallback(true);
  Finish();
}

void ProtocolTask::Finish() {
  if (finished_)
    return;
  finished_ = true;
  // Keeps the task alive while observers drop their references.
  scoped_refptr<ProtocolTask> self(this);
  auth_callback_.Reset();
  LOG(WARNING) << "Task: " << GetLogText()
               << " cost: " << (base::TimeTicks::Now() - start_ticks_).InMilliseconds() << "ms";
  for (auto& observer : observers_)
    observer.OnTaskComplete(this);
  run_state_ = RUN_STATE_FINISHED;
  // Last: a dispatcher let go goes with its last request's hold.
  std::vector<scoped_refptr<Hold>> holds;
  holds.swap(holds_);
}
