/*
 * Connects the IPC code to the client threads, the notification bus and the handler that the shell
 * installs. Posting hands the task straight to LumoraThread and returns its answer, so the caller
 * learns when a task was not taken. Both notification paths log and drop what has no receiver.
 */
#include "utils/ipc/lumora_ipc_delegate.h"

#include "base/logging.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_service.h"

namespace ipc {

// static
LumoraIPCDelegate* LumoraIPCDelegate::GetInstance() {
  // A function-local static is initialized once even when several threads make the first call
  // together.
  static LumoraIPCDelegate* instance = new LumoraIPCDelegate();  // used until exit
  return instance;
}

LumoraIPCDelegate::LumoraIPCDelegate() = default;

LumoraIPCDelegate::~LumoraIPCDelegate() = default;

void LumoraIPCDelegate::SetNotificationHandler(const NotificationHandler& handler) {
  base::AutoLock hold(lock_);
  handler_ = handler;
}

bool LumoraIPCDelegate::PostToUIThread(const tracked_objects::Location& from,
                                       const base::Closure& task) {
  return LumoraThread::PostTask(LumoraThread::UI, from, task);
}

bool LumoraIPCDelegate::PostToFileThread(const tracked_objects::Location& from,
                                         const base::Closure& task) {
  return LumoraThread::PostTask(LumoraThread::FILE, from, task);
}

void LumoraIPCDelegate::Notify(int type, const void* source, const void* details) {
  content::NotificationService* service = content::NotificationService::current();
  if (!service) {
    LOG(ERROR) << "[IPC] no notification service on this thread; notification " << type
               << " dropped";
    return;
  }
  service->Notify(type, content::NotificationSource(source),
                  content::NotificationDetails(details));
}

void LumoraIPCDelegate::OnIPCNotification(const std::string& name, const std::string& text) {
  NotificationHandler handler;
  {
    base::AutoLock hold(lock_);
    // Copied under the lock and run after it is released, so a handler may call
    // SetNotificationHandler itself without blocking on lock_.
    handler = handler_;
  }
  if (handler.is_null()) {
    LOG(ERROR) << "[IPC] no handler for the notification " << name << "; dropped";
    return;
  }
  handler.Run(name, text);
}

}  // namespace ipc
