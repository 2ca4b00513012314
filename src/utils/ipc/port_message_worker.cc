#include "utils/ipc/port_message_worker.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/logging.h"
#include "base/posix/eintr_wrapper.h"
#include "base/strings/stringprintf.h"
#include "rapidjson/document.h"
#include "utils/ipc/ipc_delegate.h"
#include "utils/ipc/ipc_package.h"
#include "utils/ipc/server_port.h"
#include "utils/meeting_utils/json_utils.h"

namespace ipc {

namespace {

constexpr char kWorkerThreadName[] = "QafPortMessageWorker";
constexpr size_t kReadChunkBytes = 64 * 1024;
// Senders write and close within 3 s; a connection idle for longer is
// dropped so that it cannot hold up the connections queued behind it.
constexpr base::TimeDelta kConnectionIdleLimit = base::TimeDelta::FromSeconds(5);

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

struct QafPortMessageWorkerThread::Connection {
  int fd = -1;
  pid_t pid = 0;
  FrameReader reader;
  base::TimeTicks last_activity;
};

QafPortMessageWorkerThread::QafPortMessageWorkerThread(IPCDelegate* delegate)
    : delegate_(delegate) {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0)
    LOG(ERROR) << "[IPC] cannot make the worker's wake-up fd: " << strerror(errno);
  p_refreshLocalPort();
}

QafPortMessageWorkerThread::~QafPortMessageWorkerThread() {
  stopping_ = true;
  Wake();
  if (!thread_.is_null())
    base::PlatformThread::Join(thread_);
  CloseConnection();
  if (wake_fd_ >= 0)
    close(wake_fd_);
}

void QafPortMessageWorkerThread::p_refreshLocalPort() {
  std::string error;
  local_port_ = LocalPort::Create(&error);
  if (!local_port_)
    LOG(ERROR) << "[IPC] cannot open the local port: " << error;
}

bool QafPortMessageWorkerThread::Start() {
  if (!thread_.is_null())
    return true;
  return base::PlatformThread::Create(0, this, &thread_);
}

void QafPortMessageWorkerThread::SendPortMessageToServerWithData(const std::string& data) {
  ExecAsync(base::Bind(
      [](QafPortMessageWorkerThread* worker, const std::string& bytes) {
        worker->sendPortMessageToServerWithData(bytes);
      },
      base::Unretained(this), data));
}

void QafPortMessageWorkerThread::ExecAsync(const base::Closure& block) {
  if (block.is_null())
    return;
  {
    base::AutoLock hold(lock_);
    tasks_.push_back(block);
  }
  Wake();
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

void QafPortMessageWorkerThread::Wake() {
  if (wake_fd_ < 0)
    return;
  const uint64_t one = 1;
  ssize_t ignored = write(wake_fd_, &one, sizeof(one));
  (void)ignored;  // a full counter still wakes the loop
}

void QafPortMessageWorkerThread::ThreadMain() {
  base::PlatformThread::SetName(kWorkerThreadName);
  if (!local_port_ || wake_fd_ < 0) {
    LOG(WARNING) << "no local port";
    return;
  }
  RunLoop();
  LOG(WARNING) << "ipc thread worker runed";
}

bool QafPortMessageWorkerThread::RunQueuedTasks() {
  std::deque<base::Closure> tasks;
  {
    base::AutoLock hold(lock_);
    tasks.swap(tasks_);
  }
  for (const base::Closure& task : tasks) {
    if (stopping_)
      return false;
    task.Run();
  }
  return true;
}

void QafPortMessageWorkerThread::RunLoop() {
  while (!stopping_) {
    if (!RunQueuedTasks())
      break;

    pollfd fds[2];
    fds[0] = {wake_fd_, POLLIN, 0};
    // While a connection is being read, later ones wait in the backlog so
    // that messages are handled in the order they were sent.
    fds[1] = {connection_ ? connection_->fd : local_port_->fd(), POLLIN, 0};
    int timeout_ms = -1;
    if (connection_) {
      const base::TimeDelta left =
          connection_->last_activity + kConnectionIdleLimit - base::TimeTicks::Now();
      timeout_ms = static_cast<int>(std::max<int64_t>(left.InMillisecondsRoundedUp(), 0));
    }
    const int ready = poll(fds, 2, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      LOG(ERROR) << "[IPC] worker poll failed: " << strerror(errno);
      break;
    }
    if (fds[0].revents) {
      uint64_t count;
      ssize_t ignored = read(wake_fd_, &count, sizeof(count));
      (void)ignored;
    }
    if (connection_) {
      if (fds[1].revents) {
        ReadConnection();
      } else if (base::TimeTicks::Now() - connection_->last_activity >= kConnectionIdleLimit) {
        LOG(ERROR) << "[IPC] connection from pid " << connection_->pid << " idle for "
                   << kConnectionIdleLimit.InSeconds() << " s; closed";
        CloseConnection();
      }
    } else if (fds[1].revents) {
      AcceptConnection();
    }
  }
}

void QafPortMessageWorkerThread::AcceptConnection() {
  const int fd = accept4(local_port_->fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
      LOG(ERROR) << "[IPC] accept on the local port failed: " << strerror(errno);
    return;
  }
  pid_t pid = 0;
  uid_t uid = 0;
  std::string error;
  if (!PeerIsSameUser(fd, &pid, &uid, &error)) {
    LOG(ERROR) << "[IPC] refused a connection to the local port: " << error
               << "; closed without reading";
    close(fd);
    return;
  }
  connection_ = std::make_unique<Connection>();
  connection_->fd = fd;
  connection_->pid = pid;
  connection_->last_activity = base::TimeTicks::Now();
}

bool QafPortMessageWorkerThread::ReadConnection() {
  char chunk[kReadChunkBytes];
  // A bounded number of reads per turn, so that queued sends are not held up
  // by a long message.
  for (int turn = 0; turn < 16 && connection_; ++turn) {
    const ssize_t n = HANDLE_EINTR(read(connection_->fd, chunk, sizeof(chunk)));
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        return true;
      LOG(ERROR) << "[IPC] reading from pid " << connection_->pid
                 << " failed: " << strerror(errno);
      CloseConnection();
      return false;
    }
    if (n == 0) {
      if (connection_->reader.pending_bytes()) {
        LOG(ERROR) << "[IPC] connection from pid " << connection_->pid
                   << " ended inside a frame (" << connection_->reader.pending_bytes()
                   << " bytes dropped)";
      }
      CloseConnection();
      return false;
    }
    connection_->last_activity = base::TimeTicks::Now();
    std::vector<PortMessage> frames;
    std::string error;
    const bool ok = connection_->reader.Feed(chunk, static_cast<size_t>(n), &frames, &error);
    for (const PortMessage& frame : frames)
      handlePortMessage(frame);
    if (!ok) {
      LOG(ERROR) << "[IPC] closing the connection from pid " << connection_->pid << ": "
                 << error;
      CloseConnection();
      return false;
    }
  }
  return connection_ != nullptr;
}

void QafPortMessageWorkerThread::CloseConnection() {
  if (!connection_)
    return;
  close(connection_->fd);
  connection_.reset();
}

bool QafPortMessageWorkerThread::sendPortMessageToServerWithData(const std::string& data) {
  LOG(WARNING) << "send oc data : " << data.size();
  const base::TimeTicks deadline = base::TimeTicks::Now() + kSendDeadline;
  const std::string server_name = serverPortName();
  std::string error;
  PortConnection connection = PortConnection::Connect(server_name, deadline, &error);
  if (!connection.is_valid()) {
    if (base::TimeTicks::Now() >= deadline) {
      LOG(ERROR) << "ipc, Send failed, dataSize: " << data.size() << ", sendport:" << server_name
                 << ", recvprot:" << local_port_name() << " (" << error << ")";
    } else {
      LOG(ERROR) << "no sendport with Name: " << server_name << " (" << error << ")";
    }
    return false;
  }
  PortMessage message;
  message.message_id = kSendMessageId;
  message.reply_port = local_port_name();
  message.components.push_back(data);
  std::string frame;
  if (!EncodeFrame(message, &frame) || !connection.WriteAll(frame, deadline, &error)) {
    LOG(ERROR) << "ipc, Send failed, dataSize: " << data.size() << ", sendport:" << server_name
               << ", recvprot:" << local_port_name() << " (" << error << ")";
    return false;
  }
  return true;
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
