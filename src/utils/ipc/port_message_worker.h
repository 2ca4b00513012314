// QafPortMessageWorkerThread: the thread "QafPortMessageWorker" that owns
// this program's local port, sends every package to the main client's
// server port and receives the main client's replies and pushes.
//
//   auto worker = std::make_unique<ipc::QafPortMessageWorkerThread>(delegate);
//   worker->setWeakIPCPkgPtr(package);      // received bytes go here
//   worker->Start();
//   worker->SendPortMessageToServerWithData(package_bytes);   // no waiting
//
// The thread runs an IO message loop that watches the local port
// (PortListener). Each send goes to the server port as it is named at that
// moment (ipc::SendToServerPort): one frame with message id 1 and the local
// port as the reply port, within 3 seconds. Each received message is
// package bytes for the file thread, or, when its second component is the
// meta {"isNoti": "true", "notiName": ...}, a notification for the UI
// thread.
//
// Threading: all port work runs on the worker thread, one thing at a time,
// sends in the order they were handed over. The public methods may be called
// from any thread. The program's worker lives for the whole process;
// destroying one stops and joins its thread.

#ifndef UTILS_IPC_PORT_MESSAGE_WORKER_H_
#define UTILS_IPC_PORT_MESSAGE_WORKER_H_

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/synchronization/lock.h"
#include "base/threading/thread.h"
#include "utils/ipc/port_transport.h"

class IPCPackage;

namespace ipc {

class IPCDelegate;
class PortListener;

class QafPortMessageWorkerThread final : private base::Thread {
 public:
  // |delegate| must outlive the worker.
  explicit QafPortMessageWorkerThread(IPCDelegate* delegate);
  ~QafPortMessageWorkerThread() override;

  QafPortMessageWorkerThread(const QafPortMessageWorkerThread&) = delete;
  QafPortMessageWorkerThread& operator=(const QafPortMessageWorkerThread&) = delete;

  // Starts the thread. False when it could not be created.
  bool Start();

  // Has the worker thread send |data| as one port message; does not wait.
  // |on_failure| (may be null) runs when the message cannot go out: on the
  // worker thread after a failed send, at once when the thread is not
  // running.
  void SendPortMessageToServerWithData(const std::string& data,
                                       const base::Closure& on_failure = base::Closure());

  // Runs |block| on the worker thread, without waiting; a null block is
  // ignored, and so is any block before Start(). False when not posted.
  bool ExecAsync(const base::Closure& block);

  std::weak_ptr<IPCPackage> weakIPCPkgPtr() const;
  void setWeakIPCPkgPtr(const std::weak_ptr<IPCPackage>& package);

  // The local port's name; empty when it could not be made.
  std::string local_port_name() const;

 private:
  // base::Thread, on the worker thread.
  void Init() override;
  void CleanUp() override;

  void p_refreshLocalPort();

  // On the worker thread. True when the message was sent.
  bool sendPortMessageToServerWithData(const std::string& data);
  void handlePortMessage(const PortMessage& message);

  IPCDelegate* const delegate_;
  std::unique_ptr<LocalPort> local_port_;  // made before the thread starts

  mutable base::Lock lock_;  // guards package_
  std::weak_ptr<IPCPackage> package_;

  // Worker thread only.
  std::unique_ptr<PortListener> listener_;
};

}  // namespace ipc

#endif  // UTILS_IPC_PORT_MESSAGE_WORKER_H_
