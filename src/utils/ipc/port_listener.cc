#include "utils/ipc/port_listener.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "base/logging.h"
#include "base/posix/eintr_wrapper.h"

namespace ipc {

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;
// Reads per readiness call, so that queued sends are not held up by a long
// message.
constexpr int kReadsPerTurn = 16;

}  // namespace

struct PortListener::Connection {
  ~Connection() {
    watcher.StopWatchingFileDescriptor();
    close(fd);
  }

  int fd = -1;
  pid_t pid = 0;
  FrameReader reader;
  base::MessageLoopForIO::FileDescriptorWatcher watcher;
};

PortListener::PortListener(const LocalPort* port, const MessageCallback& on_message)
    : port_(port), on_message_(on_message) {}

PortListener::~PortListener() = default;

bool PortListener::Start() {
  return WatchPort();
}

bool PortListener::WatchPort() {
  return base::MessageLoopForIO::current()->WatchFileDescriptor(
      port_->fd(), true, base::MessageLoopForIO::WATCH_READ, &port_watcher_, this);
}

void PortListener::OnFileCanReadWithoutBlocking(int fd) {
  if (fd == port_->fd())
    AcceptConnection();
  else if (connection_ && fd == connection_->fd)
    ReadConnection();
}

void PortListener::AcceptConnection() {
  if (connection_)
    return;
  const int fd = accept4(port_->fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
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
  auto connection = std::make_unique<Connection>();
  connection->fd = fd;
  connection->pid = pid;
  if (!base::MessageLoopForIO::current()->WatchFileDescriptor(
          fd, true, base::MessageLoopForIO::WATCH_READ, &connection->watcher, this)) {
    LOG(ERROR) << "[IPC] cannot watch the connection from pid " << pid << "; closed";
    return;
  }
  connection_ = std::move(connection);
  // While a connection is being read, later ones wait in the backlog so
  // that messages are handled in the order they were sent.
  port_watcher_.StopWatchingFileDescriptor();
  idle_timer_.Start(FROM_HERE, kConnectionIdleLimit,
                    base::Bind(&PortListener::OnIdle, base::Unretained(this)));
  ReadConnection();
}

void PortListener::ReadConnection() {
  char chunk[kReadChunkBytes];
  for (int turn = 0; turn < kReadsPerTurn && connection_; ++turn) {
    const ssize_t n = HANDLE_EINTR(read(connection_->fd, chunk, sizeof(chunk)));
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        return;
      LOG(ERROR) << "[IPC] reading from pid " << connection_->pid
                 << " failed: " << strerror(errno);
      CloseConnection();
      return;
    }
    if (n == 0) {
      if (connection_->reader.pending_bytes()) {
        LOG(ERROR) << "[IPC] connection from pid " << connection_->pid
                   << " ended inside a frame (" << connection_->reader.pending_bytes()
                   << " bytes dropped)";
      }
      CloseConnection();
      return;
    }
    idle_timer_.Reset();
    std::vector<PortMessage> frames;
    std::string error;
    const bool ok = connection_->reader.Feed(chunk, static_cast<size_t>(n), &frames, &error);
    for (const PortMessage& frame : frames)
      on_message_.Run(frame);
    if (!ok) {
      LOG(ERROR) << "[IPC] closing the connection from pid " << connection_->pid << ": "
                 << error;
      CloseConnection();
      return;
    }
  }
}

void PortListener::OnIdle() {
  if (!connection_)
    return;
  LOG(ERROR) << "[IPC] connection from pid " << connection_->pid << " idle for "
             << kConnectionIdleLimit.InSeconds() << " s; closed";
  CloseConnection();
}

void PortListener::CloseConnection() {
  idle_timer_.Stop();
  connection_.reset();
  if (!WatchPort())
    LOG(ERROR) << "[IPC] cannot watch the local port any more";
}

}  // namespace ipc
