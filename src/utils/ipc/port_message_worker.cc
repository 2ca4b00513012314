#include "utils/ipc/port_message_worker.h"

#include "base/bind.h"
#include "base/logging.h"
#include "rapidjson/document.h"
#include "utils/ipc/ipc_delegate.h"
#include "utils/ipc/ipc_package.h"
#include "utils/ipc/port_listener.h"
#include "utils/ipc/server_port.h"
#include "utils/meeting_utils/json_utils.h"

namespace ipc {

namespace {

constexpr char kWorkerThreadName[] = "QafPortMessageWorker";

// Reads the meta of a message's second component: whether it marks the
// first component as a notification, and its name.
bool ReadNotificationMeta(const std::string& meta_text, std::string* name) {
  rapidjson::Document meta;
  const JsonParseResult parsed = ParseJsonText(meta_text, &meta);
  if (!parsed.ok()) {
    LOG(ERROR) << "parse json meta dic failed: parse error " << parsed.code << " at offset "
               << parsed.offset;
    return false;
  }
  if (!meta.IsObject())
    return false;
  std::string is_noti;
  auto member = meta.FindMember("isNoti");
  if (member != meta.MemberEnd()) {
    if (member->value.IsString())
      is_noti.assign(member->value.GetString(), member->value.GetStringLength());
    else
      LOG(WARNING) << "meta isNoti is not a string; ignored";
  }
  member = meta.FindMember("notiName");
  if (member != meta.MemberEnd()) {
    if (member->value.IsString())
      name->assign(member->value.GetString(), member->value.GetStringLength());
    else
      LOG(WARNING) << "meta notiName is not a string; ignored";
  }
  return is_noti == "true";
}

void HandOverToPackage(const std::weak_ptr<IPCPackage>& weak_package, const std::string& bytes) {
  std::shared_ptr<IPCPackage> package = weak_package.lock();
  if (!package) {
    LOG(WARNING) << "err no ipc pkg ptr";
    return;
  }
  package->HandleReceivedData(bytes);
}

void DispatchNotification(IPCDelegate* delegate,
                          const std::string& name,
                          const std::string& text) {
  delegate->OnIPCNotification(name, text);
}

}  // namespace

QafPortMessageWorkerThread::QafPortMessageWorkerThread(IPCDelegate* delegate)
    : base::Thread(kWorkerThreadName), delegate_(delegate) {
  p_refreshLocalPort();
}

QafPortMessageWorkerThread::~QafPortMessageWorkerThread() {
  Stop();
}

void QafPortMessageWorkerThread::p_refreshLocalPort() {
  std::string error;
  local_port_ = LocalPort::Create(&error);
  if (!local_port_)
    LOG(ERROR) << "[IPC] cannot open the local port: " << error;
}

bool QafPortMessageWorkerThread::Start() {
  if (IsRunning())
    return true;
  return StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0));
}

void QafPortMessageWorkerThread::Init() {
  if (!local_port_) {
    LOG(WARNING) << "no local port";
    return;
  }
  listener_ = std::make_unique<PortListener>(
      local_port_.get(), base::Bind(&QafPortMessageWorkerThread::handlePortMessage,
                                    base::Unretained(this)));
  if (!listener_->Start())
    LOG(ERROR) << "[IPC] cannot watch the local port";
}

void QafPortMessageWorkerThread::CleanUp() {
  listener_.reset();
  LOG(WARNING) << "ipc thread worker runed";
}

void QafPortMessageWorkerThread::SendPortMessageToServerWithData(const std::string& data,
                                                                 const base::Closure& on_failure) {
  const bool posted = ExecAsync(base::Bind(
      [](QafPortMessageWorkerThread* worker, const std::string& bytes,
         const base::Closure& failed) {
        if (!worker->sendPortMessageToServerWithData(bytes) && !failed.is_null())
          failed.Run();
      },
      base::Unretained(this), data, on_failure));
  if (!posted && !on_failure.is_null())
    on_failure.Run();
}

bool QafPortMessageWorkerThread::ExecAsync(const base::Closure& block) {
  if (block.is_null())
    return false;
  scoped_refptr<base::SingleThreadTaskRunner> runner = task_runner();
  return runner && runner->PostTask(FROM_HERE, block);
}

std::weak_ptr<IPCPackage> QafPortMessageWorkerThread::weakIPCPkgPtr() const {
  base::AutoLock hold(lock_);
  return package_;
}

void QafPortMessageWorkerThread::setWeakIPCPkgPtr(const std::weak_ptr<IPCPackage>& package) {
  base::AutoLock hold(lock_);
  package_ = package;
}

std::string QafPortMessageWorkerThread::local_port_name() const {
  return local_port_ ? local_port_->name() : std::string();
}

bool QafPortMessageWorkerThread::sendPortMessageToServerWithData(const std::string& data) {
  LOG(WARNING) << "send oc data : " << data.size();
  PortMessage message;
  message.message_id = kSendMessageId;
  message.reply_port = local_port_name();
  message.components.push_back(data);
  std::string server_name;
  std::string error;
  switch (SendToServerPort(message, kSendDeadline, &server_name, &error)) {
    case SendStatus::kSent:
      return true;
    case SendStatus::kNoPort:
      LOG(ERROR) << "no sendport with Name: " << server_name << " (" << error << ")";
      return false;
    case SendStatus::kFailed:
      LOG(ERROR) << "ipc, Send failed, dataSize: " << data.size() << ", sendport:" << server_name
                 << ", recvprot:" << local_port_name() << " (" << error << ")";
      return false;
  }
  return false;
}

void QafPortMessageWorkerThread::handlePortMessage(const PortMessage& message) {
  LOG(WARNING) << "Received Echo response: " << message.message_id
               << ", thread: " << base::PlatformThread::GetName();
  const std::string bytes = message.components.empty() ? std::string() : message.components[0];

  if (message.components.size() >= 2) {
    std::string name;
    if (ReadNotificationMeta(message.components[1], &name)) {
      LOG(WARNING) << "recv ipc noti: " << name;
      delegate_->PostToUIThread(FROM_HERE,
                                base::Bind(&DispatchNotification, delegate_, name, bytes));
      return;
    }
  }
  delegate_->PostToFileThread(FROM_HERE, base::Bind(&HandOverToPackage, weakIPCPkgPtr(), bytes));
}

}  // namespace ipc
