// The push CGIs: "gap_bind_user" binds the account to the long
// connection's hub token, "report_special_push" reports the channel of a
// special mobile push, "set_push_stat" switches pushes on or off.
//
//   push::protocol::PushProtocol protocol(context->GetIOContext());
//   protocol.GapBindUser(token, base::Bind(&PushService::OnBindUser, weak));
//
// The front end lives on the caller's thread and only posts; the back end
// builds and runs the tasks on client thread 7 through its compound
// dispatcher (the GAP long connection when its hub is up, else HTTP) and
// posts every reply to the thread that built it.

#ifndef PUSH_PROTOCOL_PUSH_PROTOCOL_H_
#define PUSH_PROTOCOL_PUSH_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"
#include "protocol/common/common_protocol.h"
#include "protocol/task/simple_protocol_task2.h"

namespace protocol {
class IOContext;
}  // namespace protocol

namespace push {
namespace protocol {

// (success, msgkey, error_code, error_message)
using BindUserCallback = base::Callback<void(bool, const std::string&, int32_t, const std::string&)>;
using PushStatCallback = base::Callback<void(bool)>;

enum PushCgiCommand : int32_t {
  kGapBindUserCmd = 25,
  kSetPushStatCmd = 43,
  kReportSpecialPushCmd = 1010,
};
constexpr uint32_t kPushAppId = 6;

// "manufacturer;model;os version" of this machine.
std::string MachineType();

class PushProtocolBackend : public CommonProtocolBackend {
 public:
  using Task = ::protocol::SimpleProtocolTask2<::protocol::SimpleProtocolTask2CallbackTraitsDefault>;

  // Remembers the calling thread's runner for the replies.
  explicit PushProtocolBackend(scoped_refptr<LoginSession> login_session);

  // On client thread 7.
  void GapBindUser(uint64_t hubtoken, const BindUserCallback& callback);
  void ReportSpecialPush(uint32_t channel);
  void SetPushStat(bool open, const PushStatCallback& callback);

 protected:
  ~PushProtocolBackend() override;

 private:
  void OnGapBindUserCallback(const BindUserCallback& callback, Task* task, int result);
  void OnReportSpecailPushCallback(Task* task, int result);
  void OnSetPushStatCallback(const PushStatCallback& callback, Task* task, int result);

  scoped_refptr<base::SingleThreadTaskRunner> reply_runner_;
};

class PushProtocol final {
 public:
  explicit PushProtocol(::protocol::IOContext* io_context);
  ~PushProtocol();
  PushProtocol(const PushProtocol&) = delete;
  PushProtocol& operator=(const PushProtocol&) = delete;

  void GapBindUser(uint64_t hubtoken, const BindUserCallback& callback);
  void ReportSepcialPush(uint32_t channel);
  // |callback| may be null.
  void SetPushStat(bool open, const PushStatCallback& callback);

  PushProtocolBackend* backend() const { return backend_.get(); }

 private:
  scoped_refptr<PushProtocolBackend> backend_;
};

}  // namespace protocol
}  // namespace push

#endif  // PUSH_PROTOCOL_PUSH_PROTOCOL_H_
