#include "utils/ipc/ipc_loop.h"

#include <atomic>

#include "base/bind.h"
#include "base/logging.h"
#include "utils/ipc/ipc_delegate.h"
#include "utils/ipc/lumora_ipc_delegate.h"
#include "utils/ipc/package_frame.h"
#include "utils/ipc/port_message_worker.h"

namespace ipc {

namespace {

std::atomic<IPCDelegate*> g_delegate{nullptr};

IPCDelegate* CurrentDelegate() {
  IPCDelegate* delegate = g_delegate.load();
  return delegate ? delegate : LumoraIPCDelegate::GetInstance();
}

}  // namespace

void SetIPCDelegate(IPCDelegate* delegate) {
  g_delegate.store(delegate);
}

}  // namespace ipc

IPCLoopMac::IPCLoopMac(ipc::IPCDelegate* delegate)
    : delegate_(delegate), package_(std::make_shared<IPCPackage>(delegate)) {}

IPCLoopMac::~IPCLoopMac() {
  LOG(WARNING) << "~IPCLoopMac";
}

void IPCLoopMac::Start() {
  LOG(WARNING) << "IPCLoopMac::Start";
  base::AutoLock hold(worker_lock_);
  if (!worker_) {
    worker_ = std::make_unique<ipc::QafPortMessageWorkerThread>(delegate_);
    worker_->Start();
    LOG(WARNING) << "[IPC] g_pmWorkerThread init";
  }
  worker_->setWeakIPCPkgPtr(package_);
}

void IPCLoopMac::Stop() {
  // The worker and its port stay until the process ends.
  LOG(WARNING) << "IPCLoopMac::Stop";
}

void IPCLoopMac::SendIPCRequest(const std::shared_ptr<lumora::json::JsonObject>& request) {
  // A request that cannot go out is answered here, so its caller hears
  // back instead of waiting for an answer that never comes.
  std::weak_ptr<IPCPackage> weak_package = package_;
  SendData(ipc::EncodePackage(package_->Serialize(request)),
           base::Bind(
               [](const std::weak_ptr<IPCPackage>& weak,
                  const std::shared_ptr<lumora::json::JsonObject>& failed) {
                 if (std::shared_ptr<IPCPackage> package = weak.lock())
                   package->FailRequest(failed, "send failed");
               },
               weak_package, request));
}

void IPCLoopMac::SendIPCRequestData(const std::string& bytes) {
  SendData(bytes, base::Closure());
}

void IPCLoopMac::SendData(const std::string& bytes, const base::Closure& on_failure) {
  LOG(WARNING) << "[IPC] IPCLoopWin::SendIPCRequestData()";
  base::AutoLock hold(worker_lock_);
  if (!worker_) {
    LOG(WARNING) << "[IPC] g_pmWorkerThread null!!!";
    if (!on_failure.is_null())
      on_failure.Run();
    return;
  }
  worker_->SendPortMessageToServerWithData(bytes, on_failure);
}

std::string IPCLoopMac::local_port_name() const {
  base::AutoLock hold(worker_lock_);
  return worker_ ? worker_->local_port_name() : std::string();
}

// static
IPCLoop* IPCLoop::GetInstance() {
  static IPCLoop* instance = new IPCLoop(ipc::CurrentDelegate());  // never destroyed
  return instance;
}

IPCLoop::IPCLoop(ipc::IPCDelegate* delegate) : impl_(std::make_shared<IPCLoopMac>(delegate)) {
  LOG(WARNING) << "IPCLoop::IPCLoop()";
}

IPCLoop::~IPCLoop() {
  LOG(WARNING) << "IPCLoop::~IPCLoop()";
}

void IPCLoop::Start() {
  LOG(WARNING) << "IPCLoop::Start()";
  impl_->Start();
}

void IPCLoop::Stop() {
  LOG(WARNING) << "IPCLoop::Stop()";
  impl_->Stop();
}

std::shared_ptr<lumora::json::JsonObject> IPCLoop::CreateNewRequestJSONData() {
  return impl_->package()->CreateNewRequestJSONData();
}

std::shared_ptr<lumora::json::JsonArray> IPCLoop::CreateNewRequestJSONArray() {
  return impl_->package()->CreateNewRequestJSONArray();
}

std::shared_ptr<lumora::json::JsonObject> IPCLoop::CreateNewRequestJSONCommand(
    const std::string& command,
    const std::shared_ptr<lumora::json::JsonObject>& data,
    const IPCReplyCallback& callback) {
  return impl_->package()->CreateNewRequestJSONCommand(command, data, callback);
}

void IPCLoop::SendIPCRequest(const std::shared_ptr<lumora::json::JsonObject>& request) {
  impl_->SendIPCRequest(request);
}
