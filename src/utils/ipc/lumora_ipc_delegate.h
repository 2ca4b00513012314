// The program's IPC delegate: replies, pushed commands and notifications go
// to client thread 0 (LumoraThread::UI), received bytes to client thread 6
// (LumoraThread::FILE), notifications to thread 0's notification bus, and
// notifications that the main client sends over the port to the handler the
// shell installs.
//
//   ipc::LumoraIPCDelegate::GetInstance()->SetNotificationHandler(
//       base::Bind(&NotiObserver::NotiFromIPCName, base::Unretained(observer)));
//
// IPCLoop::GetInstance() uses it unless ipc::SetIPCDelegate() named another.
//
// Threading: posts from any thread; Notify and the handler on thread 0.

#ifndef UTILS_IPC_LUMORA_IPC_DELEGATE_H_
#define UTILS_IPC_LUMORA_IPC_DELEGATE_H_

#include <string>

#include "base/callback.h"
#include "base/synchronization/lock.h"
#include "utils/ipc/ipc_delegate.h"

namespace ipc {

class LumoraIPCDelegate final : public IPCDelegate {
 public:
  using NotificationHandler =
      base::Callback<void(const std::string& name, const std::string& text)>;

  // Process-wide, never destroyed.
  static LumoraIPCDelegate* GetInstance();

  LumoraIPCDelegate();
  ~LumoraIPCDelegate() override;

  LumoraIPCDelegate(const LumoraIPCDelegate&) = delete;
  LumoraIPCDelegate& operator=(const LumoraIPCDelegate&) = delete;

  // Receives the main client's notifications that came over the port; a
  // null handler drops them with a log line.
  void SetNotificationHandler(const NotificationHandler& handler);

  bool PostToUIThread(const tracked_objects::Location& from, const base::Closure& task) override;
  bool PostToFileThread(const tracked_objects::Location& from,
                        const base::Closure& task) override;
  void Notify(int type, const void* source, const void* details) override;
  void OnIPCNotification(const std::string& name, const std::string& text) override;

 private:
  base::Lock lock_;  // guards handler_
  NotificationHandler handler_;
};

}  // namespace ipc

#endif  // UTILS_IPC_LUMORA_IPC_DELEGATE_H_
