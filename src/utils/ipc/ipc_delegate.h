// What the IPC layer needs of the program around it: the two client threads
// it hands work to, the UI thread's notification bus, and the receiver of
// notifications that the main client sends over the port.
//
// In the program, thread 0 (the UI thread) runs reply callbacks, pushed
// commands and notifications, and thread 6 (the file thread) cuts received
// bytes into packages. Tests give threads of their own.
//
//   class MyDelegate final : public ipc::IPCDelegate { ... };
//   IPCPackage package(&my_delegate);
//
// Threading: PostToUIThread and PostToFileThread are called from any thread.
// Notify and OnIPCNotification are called on the UI thread only.

#ifndef UTILS_IPC_IPC_DELEGATE_H_
#define UTILS_IPC_IPC_DELEGATE_H_

#include <string>

#include "base/callback.h"
#include "base/location.h"

namespace ipc {

class IPCDelegate {
 public:
  virtual ~IPCDelegate() = default;

  // Both return false, and drop the task unrun, when the thread does not run.
  virtual bool PostToUIThread(const tracked_objects::Location& from,
                              const base::Closure& task) = 0;
  virtual bool PostToFileThread(const tracked_objects::Location& from,
                                const base::Closure& task) = 0;

  // Sends a notification of |type| on the UI thread's bus. |source| and
  // |details| are untyped, as the bus passes them.
  virtual void Notify(int type, const void* source, const void* details) = 0;

  // A notification that the main client sent over the port instead of as a
  // distributed notification: its name and its text.
  virtual void OnIPCNotification(const std::string& name, const std::string& text) = 0;
};

}  // namespace ipc

#endif  // UTILS_IPC_IPC_DELEGATE_H_
