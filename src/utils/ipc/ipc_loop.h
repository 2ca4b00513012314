// IPCLoop: the program's one IPC channel to the main client. It owns the
// package layer (IPCPackage) and the worker thread that carries packages
// over the port transport.
//
//   IPCLoop* loop = IPCLoop::GetInstance();
//   loop->Start();                                  // starts the worker once
//   auto data = loop->CreateNewRequestJSONData();
//   auto request = loop->CreateNewRequestJSONCommand("lumora_isActive", data, callback);
//   loop->SendIPCRequest(request);                  // returns at once
//
// IPCCommands is the usual caller. IPCLoopMac is the loop's implementation;
// it creates the worker "QafPortMessageWorker" on its first Start() and keeps
// it for the rest of its life, which in the program is the whole process.
//
// A request that cannot be sent (no worker, no server port, a failed send)
// is answered with an error reply (IPCPackage::FailRequest), so every
// caller hears back.
//
// Threading: any thread; sending only hands the bytes to the worker thread.

#ifndef UTILS_IPC_IPC_LOOP_H_
#define UTILS_IPC_IPC_LOOP_H_

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/synchronization/lock.h"
#include "utils/ipc/ipc_package.h"

namespace ipc {
class IPCDelegate;
class QafPortMessageWorkerThread;

// Replaces the delegate that IPCLoop::GetInstance() gives its loop (by
// default LumoraIPCDelegate, on the program's client threads). Only before
// the first IPC use, e.g. by tests; |delegate| must live until exit.
void SetIPCDelegate(IPCDelegate* delegate);
}  // namespace ipc

class IPCLoopMac final {
 public:
  // |delegate| must outlive the loop.
  explicit IPCLoopMac(ipc::IPCDelegate* delegate);
  ~IPCLoopMac();

  IPCLoopMac(const IPCLoopMac&) = delete;
  IPCLoopMac& operator=(const IPCLoopMac&) = delete;

  void Start();
  void Stop();
  void SendIPCRequest(const std::shared_ptr<lumora::json::JsonObject>& request);
  void SendIPCRequestData(const std::string& bytes);

  const std::shared_ptr<IPCPackage>& package() const { return package_; }
  // The worker's local port name; empty before Start().
  std::string local_port_name() const;

 private:
  // Hands |bytes| to the worker; |on_failure| (may be null) runs when they
  // cannot go out.
  void SendData(const std::string& bytes, const base::Closure& on_failure);

  ipc::IPCDelegate* const delegate_;
  std::shared_ptr<IPCPackage> package_;

  mutable base::Lock worker_lock_;
  std::unique_ptr<ipc::QafPortMessageWorkerThread> worker_;  // g_pmWorkerThread
};

class IPCLoop final {
 public:
  // Created on first use, never destroyed.
  static IPCLoop* GetInstance();

  // A loop of its own, for tests; |delegate| must outlive it.
  explicit IPCLoop(ipc::IPCDelegate* delegate);
  ~IPCLoop();

  IPCLoop(const IPCLoop&) = delete;
  IPCLoop& operator=(const IPCLoop&) = delete;

  void Start();
  void Stop();

  std::shared_ptr<lumora::json::JsonObject> CreateNewRequestJSONData();
  std::shared_ptr<lumora::json::JsonArray> CreateNewRequestJSONArray();
  std::shared_ptr<lumora::json::JsonObject> CreateNewRequestJSONCommand(
      const std::string& command,
      const std::shared_ptr<lumora::json::JsonObject>& data,
      const IPCReplyCallback& callback);
  void SendIPCRequest(const std::shared_ptr<lumora::json::JsonObject>& request);

  IPCLoopMac* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<IPCLoopMac> impl_;
};

#endif  // UTILS_IPC_IPC_LOOP_H_
